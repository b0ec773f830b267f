// Cells, symbols and symbol lists of the symbol library.
//
// A list (points, lines or areas) owns its symbols; a symbol owns one cell per scale range; a cell is a picture or
// a shape (point cells) or a stack of layers (line and area cells). Every object links to its container through
// Owner. Copying a symbol or a cell is its Assign followed by ReattachOwners of the copy; the copies made here
// already point at their own containers, except the copied cell's Owner, which is the source's symbol until the
// caller appends the cell somewhere and reattaches it.
//
// Binary form (both binary forms; booleans are 1 byte in the file and 4 in an IStream):
//   list:   int32 count, the symbols
//   symbol: int32 Id, string Description, int32 cell count, the cells
//   cell:   int32 Kind, uint32 size (the bytes after it, counted for the file form), byte Default, byte Draft,
//           int32 MinScale, int32 MaxScale, int32 SizeType, the cell's own part
// XML: "Points" / "Lines" / "Areas" > "Symbol" ("Description", "Id") > "Cell" (header attributes) > the content.
//
// Ids: AddNewSymbol refuses an Id in use (SYM_E_DUPLICATE_ID). A list read keeps every symbol it reads, but a
// symbol whose Id is already in the list makes the read return SYM_E_DUPLICATE_ID once the whole list was read.
#pragma once

#include "symbolmodel/uSymObjects8Layers.h"

#include <QSet>
#include <memory>
#include <vector>

class TSymbolItem_;
class TSymbolList_;

// Units of a cell's lengths (SizeType).
constexpr qint32 SIZE_TYPE_PAPER_MM = 0;
constexpr qint32 SIZE_TYPE_GROUND_M = 1;
constexpr qint32 SIZE_TYPE_REFERENCE_MM = 2;
constexpr qint32 SIZE_TYPE_PIXELS = 3;

// The Id of the first symbol of an empty list.
constexpr qint32 SYM_FIRST_ID = 1001;

// Flags of GetSymbolCell.
constexpr qint32 SYM_CELL_DRAFT = 1;

// ---------------------------------------------------------------------------------------------------------------
// The header every cell has. Reads and writes return 0, E_UNEXPECTED after an exception, SYM_E_NO_CONVERTER for an
// XML read without number converter and SYM_E_BAD_FORMAT for a bad "SizeType".
class TSymbolCell_ {
public:
    explicit TSymbolCell_(TSymbolItem_ *Owner);
    virtual ~TSymbolCell_();
    TSymbolCell_(const TSymbolCell_ &) = delete;
    TSymbolCell_ &operator=(const TSymbolCell_ &) = delete;

    bool Default = false; // drawn when no scale range matches
    bool Draft = false; // drawn when draft drawing is asked for
    qint32 Kind = 0; // kept as read; point cells keep their picture kind in it
    qint32 MinScale = 0; // smallest scale denominator the cell applies at, 0 none
    qint32 MaxScale = 0; // largest, 0 open upwards when MinScale is positive
    TSymbolItem_ *Owner; // not owned
    qint32 SizeType = SIZE_TYPE_PAPER_MM;
    qint32 PreviewInvalid = 0;
    qint32 PreviewImage = 0;

    // Bytes written after the record's kind and size: 14 for the header values, plus the cell's own part.
    virtual quint32 GetSize() const;
    // The header values and Owner (not the preview state); cells of the same class copy their content too.
    virtual void Assign(const TSymbolCell_ &Source);
    virtual void Scale(float Factor) = 0;
    virtual void SetPreviewInvalid(qint32 Value);
    virtual void SetPreviewImage(qint32 Value);
    // Points the cell's own parts at the cell (after a copy).
    virtual void ReattachOwners();

    // Makes this the owner's only default / draft cell (nothing without an owner).
    void SetAsDefault();
    void SetAsDraft();

    // From the Default flag on (the symbol has read the kind and size).
    HRESULT ReadFromStream(TFileStreamEx *Stream);
    HRESULT ReadFromIStream(IStream *Stream);
    // Node is the cell's "Cell" element.
    HRESULT ReadFromXML(const TXmlNode &Node);
    // Kind, size, header and the cell's own part.
    HRESULT WriteToStream(TFileStreamEx *Stream);
    HRESULT WriteToIStream(IStream *Stream);
    // Appends the "Cell" element; Node is null after a failure (and nothing stays appended).
    void WriteToXML(const TXmlOut &Parent, TXmlOut &Node);
    void WriteToXML(const QDomNode &Parent, QDomElement &Node)
    {
        TXmlOut out;
        WriteToXML(TXmlOut(Parent), out);
        Node = out;
    }
    TXmlOut WriteToXML(const TXmlOut &Parent);

    HRESULT ReadFrom(TSymStream &Stream);
    HRESULT WriteTo(TSymStream &Stream);

protected:
    virtual HRESULT ReadPayload(TSymStream &Stream);
    virtual HRESULT WritePayload(TSymStream &Stream);
    virtual HRESULT ReadXML(const TXmlNode &Node);
    virtual TXmlOut WriteXML(const TXmlOut &Parent);
};

// ---------------------------------------------------------------------------------------------------------------
// A symbol: Id, Description and its cells. The first cell added to a symbol without cells becomes its default and
// draft cell.
class TSymbolItem_ {
public:
    explicit TSymbolItem_(TSymbolList_ *Owner);
    virtual ~TSymbolItem_();
    TSymbolItem_(const TSymbolItem_ &) = delete;
    TSymbolItem_ &operator=(const TSymbolItem_ &) = delete;

    QString Description;
    qint32 Id = 0;
    TSymbolList_ *Owner; // not owned
    qint32 PreviewInvalid = 0;
    qint32 PreviewImage = 0;

    qint32 Count() const { return qint32(FItems.size()); }
    // Raises EListError for an index outside the list.
    TSymbolCell_ *GetCell(qint32 Index) const;
    qint32 IndexOf(const TSymbolCell_ *Cell) const;
    // Takes ownership; returns the index.
    qint32 Add(std::unique_ptr<TSymbolCell_> Cell);
    void Insert(qint32 Index, std::unique_ptr<TSymbolCell_> Cell);
    void Delete(qint32 Index);
    void Move(qint32 CurIndex, qint32 NewIndex);
    void Exchange(qint32 Index1, qint32 Index2);
    void Clear();
    // Removes and frees Cell; false when the symbol does not hold it.
    bool DeleteCell(TSymbolCell_ *Cell);

    // The only cell of a one-cell symbol, else the first cell flagged Default; null when none.
    TSymbolCell_ *GetDefaultCell() const;
    // The first cell flagged Draft; null when none.
    TSymbolCell_ *GetDraftCell() const;
    // Clears the flag on every cell, then sets it on Cell.
    void SetDefaultCell(TSymbolCell_ *Cell);
    void SetDraftCell(TSymbolCell_ *Cell);
    // The index of the cell to draw at 1:Scale; -1 when there is none.
    qint32 FindCellByScale(qint32 Scale) const;

    void SetPreviewInvalid(qint32 Value);
    void SetPreviewImage(qint32 Value);

    // A new, empty cell of this symbol's class owned by it.
    virtual std::unique_ptr<TSymbolCell_> CreateCell() = 0;

    // Description, PreviewImage and copies of Source's cells with their flags as they are in Source (Id is not
    // copied). The copied cells and their parts point at this symbol.
    virtual void Assign(const TSymbolItem_ &Source);
    // Every cell's Owner := this symbol, and each cell's own parts relinked.
    void ReattachOwners();
    // The sum of the cells' sizes.
    quint32 GetSize() const;
    void Scale(float Factor);

    // Id, Description, then the cells; a cell that fails to read is dropped.
    HRESULT ReadFromStream(TFileStreamEx *Stream);
    HRESULT ReadFromIStream(IStream *Stream);
    // Node is the "Symbol" element: SYM_E_BAD_FORMAT for a missing, non-numeric or negative "Id".
    HRESULT ReadFromXML(const TXmlNode &Node);
    HRESULT WriteToStream(TFileStreamEx *Stream);
    HRESULT WriteToIStream(IStream *Stream);
    void WriteToXML(const TXmlOut &Parent, TXmlOut &Node);
    void WriteToXML(const QDomNode &Parent, QDomElement &Node)
    {
        TXmlOut out;
        WriteToXML(TXmlOut(Parent), out);
        Node = out;
    }
    TXmlOut WriteToXML(const TXmlOut &Parent);

    HRESULT ReadFrom(TSymStream &Stream);
    HRESULT WriteTo(TSymStream &Stream);

protected:
    // Id and Description alone.
    HRESULT ReadIdentity(TSymStream &Stream);
    HRESULT ReadIdentityXML(const TXmlNode &Node);

private:
    void CheckIndex(qint32 Index) const;
    void CellAdded(TSymbolCell_ *Cell);
    std::vector<std::unique_ptr<TSymbolCell_>> FItems;
};

// ---------------------------------------------------------------------------------------------------------------
// The symbols of one kind.
class TSymbolList_ {
public:
    TSymbolList_();
    virtual ~TSymbolList_();
    TSymbolList_(const TSymbolList_ &) = delete;
    TSymbolList_ &operator=(const TSymbolList_ &) = delete;

    qint32 Count() const { return qint32(FItems.size()); }
    // Raises EListError for an index outside the list.
    TSymbolItem_ *GetSymbol(qint32 Index) const;
    qint32 IndexOf(const TSymbolItem_ *Symbol) const;
    // Takes ownership, without an Id check (see AddNewSymbol); returns the index.
    qint32 Add(std::unique_ptr<TSymbolItem_> Symbol);
    void Insert(qint32 Index, std::unique_ptr<TSymbolItem_> Symbol);
    void Delete(qint32 Index);
    void Move(qint32 CurIndex, qint32 NewIndex);
    void Exchange(qint32 Index1, qint32 Index2);
    void Clear();
    // Removes and frees Symbol; false when the list does not hold it.
    bool DeleteSymbol(TSymbolItem_ *Symbol);

    // The first symbol with that Id; -1 when none.
    qint32 IndexOfId(qint32 Id) const;
    // The same, passing over Except.
    qint32 IndexOfIdExcept(qint32 Id, const TSymbolItem_ *Except) const;
    // The Ids that more than one symbol of the list carries, in the order they first occur.
    QList<qint32> DuplicateIds() const;
    // 1001 for an empty list; otherwise from the last symbol's Id + 1 upwards, the first Id no symbol has. Never
    // negative.
    qint32 GetNewId() const;
    // Stable sort by Id.
    void SortById(bool Ascending);
    void SetPreviewInvalid(qint32 Value);
    void SetPreviewImage(qint32 Value);

    // The cell to draw for the symbol Id at 1:Scale: its draft cell when Flags has SYM_CELL_DRAFT and it has one,
    // otherwise FindCellByScale's; null for an unknown Id.
    virtual TSymbolCell_ *GetSymbolCell(qint32 Flags, qint32 Id, qint32 Scale) const;

    // A new, empty symbol of this list's class owned by it.
    virtual std::unique_ptr<TSymbolItem_> CreateSymbol() = 0;
    // The list's XML element name: "Points", "Lines" or "Areas".
    virtual QString XMLName() const = 0;

    // The only checked way to add a symbol: a negative Id becomes GetNewId; SYM_E_DUPLICATE_ID (nothing added,
    // Index untouched) when the Id is in use; else a new empty symbol is appended and Index is its position.
    HRESULT AddNewSymbol(const QString &Description, qint32 Id, qint32 &Index);
    // Reads a "Symbol" element into a new symbol and appends it; null (nothing added) when it does not read.
    // Result (optional) receives the read's result, or SYM_E_DUPLICATE_ID when the symbol was appended but its Id
    // was already in the list.
    TSymbolItem_ *ReadSymbolFromXML(const TXmlNode &Node, HRESULT *Result = nullptr);

    // 4 + the sum of the symbols' sizes.
    quint32 GetSize() const;
    void Scale(float Factor);

    // The readers append to the symbols there; a symbol that fails to read is dropped. 0, or SYM_E_DUPLICATE_ID
    // when a symbol read has an Id already in the list (every symbol is kept), or E_UNEXPECTED.
    HRESULT ReadFromStream(TFileStreamEx *Stream);
    HRESULT ReadFromIStream(IStream *Stream);
    // Node is the list's element; its "Symbol" children are read.
    HRESULT ReadFromXML(const TXmlNode &Node);
    HRESULT WriteToStream(TFileStreamEx *Stream);
    HRESULT WriteToIStream(IStream *Stream);
    // Appends the list's element with every symbol's; Node is null after a failure.
    void WriteToXML(const TXmlOut &Parent, TXmlOut &Node);
    void WriteToXML(const QDomNode &Parent, QDomElement &Node)
    {
        TXmlOut out;
        WriteToXML(TXmlOut(Parent), out);
        Node = out;
    }
    TXmlOut WriteToXML(const TXmlOut &Parent);

    HRESULT ReadFrom(TSymStream &Stream);
    HRESULT WriteTo(TSymStream &Stream);

protected:
    // Appends a symbol that was read; SYM_E_DUPLICATE_ID when its Id was already in the list.
    HRESULT AppendRead(std::unique_ptr<TSymbolItem_> Symbol);

    // While a list is read, the Ids in it are kept in a hash set, so that finding a duplicate takes one look-up
    // instead of a pass over the list. Nothing else changes the list while it is read.
    class TReadingIds {
    public:
        explicit TReadingIds(TSymbolList_ &List);
        ~TReadingIds();
        TReadingIds(const TReadingIds &) = delete;
        TReadingIds &operator=(const TReadingIds &) = delete;

    private:
        TSymbolList_ &FList;
        bool FOwner = false;
    };

private:
    void CheckIndex(qint32 Index) const;
    std::vector<std::unique_ptr<TSymbolItem_>> FItems;
    std::unique_ptr<QSet<qint32>> FReadIds; // set while a read runs
};

// ---------------------------------------------------------------------------------------------------------------
// Areas

class TAreaItem_;
class TLineItem_;
class TPointItem_;

// A cell drawn as a stack of layers (areas and lines). TLayers is the cell's kind of layer list.
template<class TLayers>
class TLayeredCell_ : public TSymbolCell_ {
public:
    ~TLayeredCell_() override;

    const std::unique_ptr<TLayers> Layers; // never null

    quint32 GetSize() const override; // 14 + the layer list's
    // The header, then copies of Source's layers; the copied layers belong to this cell.
    void Assign(const TSymbolCell_ &Source) override;
    void Scale(float Factor) override;
    void SetPreviewInvalid(qint32 Value) override;
    void SetPreviewImage(qint32 Value) override;
    void ReattachOwners() override;

protected:
    explicit TLayeredCell_(TSymbolItem_ *Owner);
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

class TAreaCell_ : public TLayeredCell_<TAreaLayers_> {
public:
    explicit TAreaCell_(TAreaItem_ *Owner);
};

class TAreaItem_ : public TSymbolItem_ {
public:
    explicit TAreaItem_(TSymbolList_ *Owner);
    TAreaCell_ *GetCell(qint32 Index) const;
    std::unique_ptr<TSymbolCell_> CreateCell() override;
};

class TAreaList_ : public TSymbolList_ {
public:
    TAreaList_();
    TAreaItem_ *GetSymbol(qint32 Index) const;
    std::unique_ptr<TSymbolItem_> CreateSymbol() override;
    QString XMLName() const override; // "Areas"
};

// ---------------------------------------------------------------------------------------------------------------
// Lines

class TLineCell_ : public TLayeredCell_<TLineLayers_> {
public:
    explicit TLineCell_(TLineItem_ *Owner);
};

class TLineItem_ : public TSymbolItem_ {
public:
    explicit TLineItem_(TSymbolList_ *Owner);
    TLineCell_ *GetCell(qint32 Index) const;
    std::unique_ptr<TSymbolCell_> CreateCell() override;
};

class TLineList_ : public TSymbolList_ {
public:
    TLineList_();
    TLineItem_ *GetSymbol(qint32 Index) const;
    std::unique_ptr<TSymbolItem_> CreateSymbol() override;
    QString XMLName() const override; // "Lines"
};

// ---------------------------------------------------------------------------------------------------------------
// Points

// ImageType of a point cell.
constexpr qint32 POINT_IMAGE_PICTURE = 0;
constexpr qint32 POINT_IMAGE_SHAPE = 1;

// A picture (Data, of the picture kind Kind) or a vector shape (Shape), drawn around a base point. Both parts are
// kept whichever ImageType says; the binary forms hold both, XML the one in use.
class TPointCell_ : public TSymbolCell_ {
public:
    explicit TPointCell_(TPointItem_ *Owner);
    ~TPointCell_() override;

    float BaseX = 0;
    float BaseY = 0;
    qint32 ImageType = POINT_IMAGE_PICTURE;
    float SizeX = 5; // the picture's frame
    float SizeY = 5;
    const std::unique_ptr<TDataElement_> Data; // never null
    const std::unique_ptr<TShapeDef_> Shape; // never null

    // "WMF" ... "VXS", "???" for another kind.
    void GetKindName(QString &Name) const;
    QString GetKindName() const;
    // The picture's size in pixels; 0 x 0 without bytes or when they cannot be decoded.
    void GetPictureSize(qint32 &Width, qint32 &Height) const;

    quint32 GetSize() const override; // 14 + 12 + Data + Shape + 8
    void Assign(const TSymbolCell_ &Source) override;
    void Scale(float Factor) override;

    // The older layouts of the file form. V80001 returns S_FALSE, reading nothing, for another Version.
    HRESULT ReadFromStreamV80000(TFileStreamEx *Stream);
    HRESULT ReadFromStreamV80001(TFileStreamEx *Stream, qint32 Version);
    HRESULT ReadFromV80000(TSymStream &Stream);
    HRESULT ReadFromV80001(TSymStream &Stream, qint32 Version);

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

class TPointItem_ : public TSymbolItem_ {
public:
    explicit TPointItem_(TSymbolList_ *Owner);
    TPointCell_ *GetCell(qint32 Index) const;
    std::unique_ptr<TSymbolCell_> CreateCell() override;

    // The older layouts of the file form. V80001 returns S_FALSE, reading nothing, for another Version.
    HRESULT ReadFromStreamV80000(TFileStreamEx *Stream);
    HRESULT ReadFromStreamV80001(TFileStreamEx *Stream, qint32 Version);
    HRESULT ReadFromV80000(TSymStream &Stream);
    HRESULT ReadFromV80001(TSymStream &Stream, qint32 Version);
};

class TPointList_ : public TSymbolList_ {
public:
    TPointList_();
    TPointItem_ *GetSymbol(qint32 Index) const;
    std::unique_ptr<TSymbolItem_> CreateSymbol() override;
    QString XMLName() const override; // "Points"

    // The older layouts of the file form (results as ReadFromStream). V80001 returns S_FALSE, reading nothing, for
    // another Version.
    HRESULT ReadFromStreamV80000(TFileStreamEx *Stream);
    HRESULT ReadFromStreamV80001(TFileStreamEx *Stream, qint32 Version);
    HRESULT ReadFromV80000(TSymStream &Stream);
    HRESULT ReadFromV80001(TSymStream &Stream, qint32 Version);
};
