// The application's open symbol and text-style libraries: one entry per library with its file path, its library
// object and the ready-made samples of its symbols (points, lines and areas) or styles. The samples are drawn by
// TSymbolTransferDraw, which renders every item of one kind of a transfer into a strip of small pictures.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransferIntf.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

class TSymbolLibrary_;

// The samples of one geometry kind of a transfer (or of a whole library, seen through a standard transfer that
// covers it): one picture per item and one item per picture, whose Obj is the item's value (for a library: the
// symbol number) and whose Data is the second value (the upper end of a range).
class TSymbolTransferDraw {
public:
    TSymbolTransferDraw() = default;
    TSymbolTransferDraw(const ComPtr<IMRLanguageManager> &LanguageManager, const ComPtr<ISymbolTransfer> &Transfer,
                        qint32 ImageHeight, qint32 ImageWidth);
    TSymbolTransferDraw(const TSymbolTransferDraw &) = delete;
    TSymbolTransferDraw &operator=(const TSymbolTransferDraw &) = delete;

    qint32 StyleOption = 0;
    TColor BackColor = 0xFFFFFF;
    TColor SymbolColor = 0;
    qint32 GeometryKind = 1;
    qint32 DrawOption = -1;
    QList<QImage> Images;
    TObjectList Items;
    ComPtr<IMRLanguageManager> LanguageManager;
    ComPtr<ISymbolPaint> Painter;
    ComPtr<ISymbolTransfer> Transfer;
    ComPtr<ISymbolTransferIterator> Iterator;
    // The text scales the style samples were drawn with while no project gives its own (1000 each).
    static inline qint32 ProjectTextScale = 1000;
    static inline qint32 ProjectTextRelScale = 1000;

    qint32 GetCount() const { return Items.Count(); }
    qint32 GetImageHeight() const { return FImageHeight; }
    qint32 GetImageWidth() const { return FImageWidth; }
    // Renders every item of the transfer for GeometryKind.
    void BuildSymbols();
    // Renders every item of a text-style transfer with the text scales (below 0: the project's; 0: unchanged).
    void BuildStyles(qint32 Scale, qint32 RelScale);
    void SetPaintSize1(qint32 Value);
    void SetPaintSize2(qint32 Value);
    // Empty, "" or 0 for an index outside the draw.
    OleVariant GetItemValue(int Index) const;
    QString GetItemSymbolName(int Index) const;
    QString GetItemStyleName(int Index) const;
    qint32 GetValueType() const;
    bool IsRange() const;
    // One item per symbol of the library's list of GeometryKind, in list order; a painter over the library object
    // (a library already read by its owner, without pictures).
    void BuildSymbols(const std::shared_ptr<const TSymbolLibrary_> &Library, const ComPtr<ISymbolLibrary> &Object);

private:
    qint32 FImageHeight = 24;
    qint32 FImageWidth = 80;
    qint32 FRelScale = -1;
    qint32 FScale = -1;
    QStringList FNames;
    void Reset();
};

// An entry of the symbol-library list. Obj holds the library object (as LibraryObject).
class TSymbolLibsItem : public TObjectItem {
public:
    ~TSymbolLibsItem() override;

    qint32 Flags = 0; // bit 0 the default library, bit 6 protected
    QString FileName; // the library's file path ("STDLIB" for the standard library)
    std::shared_ptr<const TSymbolLibrary_> Library; // the model, when the owner read it itself
    ComPtr<ISymbolLibrary> LibraryObject; // the library server, for painters and transfers
    std::unique_ptr<TSymbolTransferDraw> PointsDraw;
    std::unique_ptr<TSymbolTransferDraw> LinesDraw;
    std::unique_ptr<TSymbolTransferDraw> AreasDraw;
    void FreeDraws();
};

// Kind 1 or 4 points draw, 2 or 5 lines draw, 3 or 6 areas draw; nil for any other kind or entry.
TSymbolTransferDraw *GetSymLibDraw(const TObjectItem *Entry, qint32 Kind);
QString GetSymLibFileName(const TObjectItem *Entry);
// The entry's library object; nil for another entry.
ComPtr<ISymbolLibrary> GetSymLibLibrary(const TObjectItem *Entry);
// The first and last symbol number of the kind; false (the numbers untouched) when the kind has none. A failure of
// the library raises.
bool GetSymLibSymbolRange(const TObjectItem *Entry, qint32 Kind, qint32 &First, qint32 &Last);

class TSymbolLibsList : public TObjectList {
public:
    TSymbolLibsList() = default;

    TSymbolLibsItem *GetItem(int Index) const { return static_cast<TSymbolLibsItem *>(TObjectList::GetItem(Index)); }
    // An entry for a library object (no draws yet); -1 when the name is in use.
    int Add(const QString &Name, const QString &Description, const ComPtr<ISymbolLibrary> &Library);
    using TObjectList::Add;
    // Adds an entry for a library its owner read itself and builds its three draws; ID (when not 0) replaces the
    // stamp the entry gets (a project file keeps its libraries' ids); a stamp already in use is moved on to a free
    // one. The index of the new entry, -1 when the name is in use.
    int AddSymbolLibrary(const QString &Name, const QString &Description, const QString &FileName,
                         std::shared_ptr<const TSymbolLibrary_> Library, qint32 ID = 0);
    // Frees the draws of every entry first, then the entries.
    void Clear() override;
    // The entry whose file path equals Path without regard to case; -1 when none.
    int IndexOfFile(const QString &Path) const;
    // The first entry whose file name (without folders) equals Name, else matches it as a file mask; case ignored.
    int IndexOfFileName(const QString &Name) const;
    int IndexOfLibrary(const ISymbolLibrary *Library) const;
    // The first entry whose draw of the kind holds the symbol number; -1 when none.
    int IndexOfSymbol(qint32 Number, qint32 Kind) const;
    TSymbolTransferDraw *FindDrawBySymbol(qint32 Number, qint32 Kind) const;
    // The draw of the kind of the entry holding Library; nil when none.
    TSymbolTransferDraw *GetLibraryDraw(qint32 Kind, const TSymbolLibrary_ *Library) const;

protected:
    std::unique_ptr<TObjectItem> NewItem() override;
};

// ---------------------------------------------------------------------------------------------------------------
// Text-style libraries

class TStyleLibsList;

class TStyleLibsItem : public TObjectItem {
public:
    ~TStyleLibsItem() override;

    qint32 Flags = 0;
    QString FileName;
    std::unique_ptr<TSymbolTransferDraw> Draw;
    TStyleLibsList *Owner = nullptr;
    // The library reported a change (its styles were loaded again); the flags travel to the style transfers.
    void Changed(qint32 Flags);
};

ComPtr<ITTFTextStyleLibrary> GetStyleLibLibrary(const TObjectItem *Entry);
QString GetStyleLibFileName(const TObjectItem *Entry);
TSymbolTransferDraw *GetStyleLibDraw(const TObjectItem *Entry);

class TStyleLibsList : public TObjectList {
public:
    using TLibraryChangedEvent = std::function<void(TStyleLibsItem *Item, qint32 Flags)>;

    TStyleLibsList() = default;

    // A change reported by an entry (ItemChanged).
    TLibraryChangedEvent OnLibraryChanged;
    // Builds the draw of the entry at an index again (set by the application).
    std::function<void(int Index)> OnRebuildDraw;

    TStyleLibsItem *GetItem(int Index) const { return static_cast<TStyleLibsItem *>(TObjectList::GetItem(Index)); }
    // -1 and nothing added when the name is in use.
    int AddLibrary(const QString &Name, const QString &Description, const ComPtr<IDispatch> &Library);
    void ItemChanged(TStyleLibsItem *Item, qint32 Flags);
    // The entry whose file path equals Path without regard to case; nil / -1 when none.
    TStyleLibsItem *ItemByFile(const QString &Path) const;
    int IndexOfFile(const QString &Path) const;
    int IndexOfLibrary(const IUnknown *Library) const;
    int IndexOfStyle(qint32 Number) const;
    // Frees the entry's draw and lets the application build a new one.
    void LibraryChanged(TStyleLibsItem *Item, qint32 Flags);
    void Clear() override;

protected:
    std::unique_ptr<TObjectItem> NewItem() override;
};

// ---------------------------------------------------------------------------------------------------------------
// Probes on outside symbol transfers

bool IsStdSymbolTransfer(const ComPtr<IUnknown> &Transfer);
bool IsTableSymbolTransfer(const ComPtr<IUnknown> &Transfer);
bool IsRangeSymbolTransfer(const ComPtr<IUnknown> &Transfer);
bool IsStdColorTransfer(const ComPtr<IUnknown> &Transfer);
// 3 or 8 for number and string kinds, the first value type of kinds 1..3 of a transfer by variant; 0 otherwise.
qint32 GetSymbolTransferValueType(const ComPtr<IUnknown> &Transfer);
// The transfer's collection of items (standard: code ranges) of the kind (4..6 as 1..3); nil for no known kind.
ComPtr<ITransferItems> GetSymbolTransferKindItems(const ComPtr<IUnknown> &Transfer, qint32 Kind);
// Sets the kind's default symbol; the transfer's success answer, false for a transfer of no known kind.
bool SetSymbolTransferDefaultSymbol(const ComPtr<IUnknown> &Transfer, qint32 Kind, qint32 Number,
                                    const OleVariant &Library);
