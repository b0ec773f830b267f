// The application's open symbol and text-style libraries: one entry per library with its file path, its library
// object and the ready-made samples of its symbols (points, lines and areas) or styles. The samples are drawn by
// TSymbolTransferDraw, which renders every item of one kind of a transfer into a strip of small pictures; every
// list, combo box, grid and picker of symbols and styles shows these pictures instead of painting on demand.
//
// Beside them the routines that work on any outside symbol transfer: the probes of its kind and value type, its
// default symbol per geometry kind, its item collections, the range test, the text of a value, and the owner-draw
// routines that lay a sample out in a list line or a grid cell. Failures of the outside servers reach the caller as
// EOleError.
#pragma once

#include "foundation/uClassesEx.h"
#include "foundation/uNamedItemList.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransferIntf.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QPainter;
class QWidget;
class TSymbolLibrary_;

class TSymbolTransferDraw;
// A draw is shared by its owner (a library entry, a transfer item) and the windows that show it; a draw made again
// keeps its address (its items change in place), and a window that holds one keeps it alive after its owner went.
using TSymbolTransferDrawPtr = std::shared_ptr<TSymbolTransferDraw>;

// Tells the windows that show draws that one was built again: its items, their count and pictures may differ now.
class TSymbolDrawEvents : public QObject {
    Q_OBJECT
public:
    static TSymbolDrawEvents &Instance();
signals:
    void Rebuilt(const TSymbolTransferDraw *Draw);
};

// The samples of one geometry kind of a transfer (or of a whole library, seen through a standard transfer that
// covers it): one picture per item and one item per picture, whose Obj is the item's value (for a library: the
// symbol number) and whose Data is the second value (the upper end of a range).
class TSymbolTransferDraw {
public:
    // Creates the painter and the iterator; the painter starts at relative text scale 600 and text scale 1000, and
    // the first BuildStyles hands its scales over in any case.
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

    qint32 GetCount() const { return Items.Count(); }
    qint32 GetImageHeight() const { return FImageHeight; }
    qint32 GetImageWidth() const { return FImageWidth; }
    // Renders every item of the transfer for GeometryKind. A symbol name "|key|" shows the language text of the key.
    // An item whose value, library or name cannot be read is added without a name; a painting failure is shown
    // ("Init, paint symbol: ") and the build goes on. With the painter the draw made, a sample another draw of the
    // run painted with the same settings from the same library content is taken over instead of painted again.
    void BuildSymbols();
    // Renders every item of a text-style transfer at the text scale Scale and the relative text scale RelScale
    // (below 0: the project's text drawing scales; 0: the painter keeps its scale). Nothing happens when both are
    // positive and equal to those of the last build. A failure ends the build; the items made so far stay.
    void BuildStyles(qint32 Scale, qint32 RelScale);
    // Hand the relative text scale (1) or the text scale (2) to the painter when it differs from the last one.
    void SetPaintSize1(qint32 Value);
    void SetPaintSize2(qint32 Value);
    // The accessors answer empty, "" or 0 for an index outside the draw.
    OleVariant GetItemValue(int Index) const;
    QString GetItemValueText(int Index) const;
    QString GetItemValue2Text(int Index) const;
    QString GetItemSymbolName(int Index) const;
    QString GetItemStyleName(int Index) const;
    // The first item whose value is the integer Number; -1 when none.
    int IndexOfValue(qint32 Number) const;
    // The variant type of item 0's value; 0 for an empty draw.
    qint32 GetValueType() const;
    bool IsRange() const;
    // The number of the symbol the transfer gives the value (after a build).
    qint32 SymbolOfValue(const OleVariant &Value) const;
    // Item Index's symbol number in its library and the library's file path; false when the item has no library or
    // the index is outside the draw.
    bool GetItemSymbol(int Index, qint32 &Number, QString &FileName) const;

private:
    qint32 FImageHeight = 24;
    qint32 FImageWidth = 80;
    qint32 FRelScale = -1;
    qint32 FScale = -1;
    // The painter the draw made; only its samples are shared with other draws (see BuildSymbols).
    ComPtr<ISymbolPaint> FOwnPainter;
    QStringList FSymbolNames;
    QStringList FStyleNames;
    // The first item of each integer value, kept by the builds for the lookups of the library lists; it serves while
    // Items holds the FIndexed items the builds added.
    QHash<qint64, int> FValueIndex;
    int FIndexed = 0;
    void Reset();
    // Appends item I of the iterator (its value read again) with its picture and names.
    void AddItem(qint32 I, const QImage &Picture, const QString &SymbolName, const QString &StyleName);
};

// An entry of the symbol-library list. Obj holds the library object (as LibraryObject).
class TSymbolLibsItem : public TObjectItem {
public:
    ~TSymbolLibsItem() override;

    qint32 Flags = 0; // bit 0 the default library, bit 6 protected
    QString FileName; // the library's file path ("STDLIB" for the standard library)
    std::shared_ptr<const TSymbolLibrary_> Library; // the model, when the owner read it itself
    ComPtr<ISymbolLibrary> LibraryObject; // the library server, for painters and transfers
    TSymbolTransferDrawPtr PointsDraw;
    TSymbolTransferDrawPtr LinesDraw;
    TSymbolTransferDrawPtr AreasDraw;
    void FreeDraws();
};

// Kind 1 or 4 points draw, 2 or 5 lines draw, 3 or 6 areas draw; nil for any other kind or entry.
TSymbolTransferDraw *GetSymLibDraw(const TObjectItem *Entry, qint32 Kind);
TSymbolTransferDraw *GetSymLibPointsDraw(const TObjectItem *Entry);
TSymbolTransferDraw *GetSymLibLinesDraw(const TObjectItem *Entry);
TSymbolTransferDraw *GetSymLibAreasDraw(const TObjectItem *Entry);
QString GetSymLibFileName(const TObjectItem *Entry);
// The entry's library object; nil for another entry.
ComPtr<ISymbolLibrary> GetSymLibLibrary(const TObjectItem *Entry);
// The first and last symbol number of the kind; false (the numbers untouched) when the kind has none. A failure of
// the library raises.
bool GetSymLibSymbolRange(const TObjectItem *Entry, qint32 Kind, qint32 &First, qint32 &Last);

// Adds to a standard transfer, for each geometry kind the library has symbols of, one range over its whole symbol
// numbers (delta 0): the transfer through which a library's samples are drawn.
void AddSymbolLibraryRanges(const ComPtr<IStdSymbolTransfer> &Transfer, const ComPtr<ISymbolLibrary> &Library);
// Builds the three draws of an entry as 24 x 80 samples over a standard transfer that covers its library; their
// painters then draw the library's symbols by number (the previews of single symbols). Draws the entry has already
// are built again in place, so that every window showing them keeps valid draws and shows the library as it is now.
void BuildSymLibDraws(TSymbolLibsItem *Entry, const ComPtr<IStdSymbolTransfer> &Transfer,
                      const ComPtr<IMRLanguageManager> &LanguageManager);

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
    // The first entry whose file name (without folders) equals Name, else matches it as a file mask ("*", "?" and
    // bracketed sets); case ignored.
    int IndexOfFileName(const QString &Name) const;
    int IndexOfLibrary(const ISymbolLibrary *Library) const;
    // The first entry whose draw of the kind holds the symbol number; -1 when none.
    int IndexOfSymbol(qint32 Number, qint32 Kind) const;
    TSymbolTransferDraw *FindDrawBySymbol(qint32 Number, qint32 Kind) const;
    // The draw of the kind of the entry holding Library; nil when none.
    TSymbolTransferDraw *GetLibraryDraw(qint32 Kind, const ISymbolLibrary *Library) const;

protected:
    std::unique_ptr<TObjectItem> NewItem() override;
};

// ---------------------------------------------------------------------------------------------------------------
// Text-style libraries

class TStyleLibsList;
class TStyleLibsItem;
using TStyleLibsItemTwin = TEntryTwin<TStyleLibsItem>;

class TStyleLibsItem : public TObjectItem {
public:
    TStyleLibsItem();
    ~TStyleLibsItem() override;

    qint32 Flags = 0;
    QString FileName;
    TSymbolTransferDrawPtr Draw;
    TStyleLibsList *Owner = nullptr;
    // The automation twin of the entry (made by CreateTwin; nil without automation).
    ComPtr<TStyleLibsItemTwin> Automation;

    void CreateTwin();
    // The library reported a change (its styles were loaded again); the flags travel to the style transfers.
    void Changed(qint32 Flags);
};

ComPtr<ITTFTextStyleLibrary> GetStyleLibLibrary(const TObjectItem *Entry);
QString GetStyleLibFileName(const TObjectItem *Entry);
TSymbolTransferDraw *GetStyleLibDraw(const TObjectItem *Entry);
// The entry's draw shared, for a window that shows it while the library may change or go; nil for another entry.
TSymbolTransferDrawPtr GetStyleLibSharedDraw(const TObjectItem *Entry);
// The first and last style number of a text-style library, asked through the second text-style library server's
// interface when the library offers it, else through ITTFTextStyleLibrary; false when it offers neither (First and
// Last untouched). A failure of the library raises.
bool GetStyleLibraryRange(const ComPtr<IUnknown> &Library, qint32 &First, qint32 &Last);

class TStyleLibsList : public TObjectList {
public:
    using TLibraryChangedEvent = std::function<void(TStyleLibsItem *Item, qint32 Flags)>;

    TStyleLibsList();
    ~TStyleLibsList() override;

    // The list's automation twin (made by CreateTwin; nil without automation).
    ComPtr<TEntryTwin<TStyleLibsList>> Automation;
    void CreateTwin();

    // A change reported by an entry (ItemChanged).
    TLibraryChangedEvent OnLibraryChanged;
    // Builds the draw of the entry at an index again (set by the application).
    std::function<void(int Index)> OnRebuildDraw;

    TStyleLibsItem *GetItem(int Index) const { return static_cast<TStyleLibsItem *>(TObjectList::GetItem(Index)); }
    // -1 and nothing added when the name is in use.
    int AddLibrary(const QString &Name, const QString &Description, const ComPtr<IDispatch> &Library);
    void ItemChanged(TStyleLibsItem *Item, qint32 Flags);
    using TObjectList::ItemChanged;
    // A text key by name, an integer key (type 3) by index; nil for an unknown name, an index outside the list or a
    // key of another type.
    TStyleLibsItem *Item(const OleVariant &Key) const;
    // The entry whose file path equals Path without regard to case; nil / -1 when none.
    TStyleLibsItem *ItemByFile(const QString &Path) const;
    int IndexOfFile(const QString &Path) const;
    int IndexOfLibrary(const IUnknown *Library) const;
    int IndexOfStyle(qint32 Number) const;
    // Lets the application build the entry's draw again in place (the windows showing it keep a valid draw and
    // show the styles as they are now); without the application's handler the entry lets its draw go.
    void LibraryChanged(TStyleLibsItem *Item, qint32 Flags);
    void Clear() override;

protected:
    std::unique_ptr<TObjectItem> NewItem() override;
};

// ---------------------------------------------------------------------------------------------------------------
// Routines on outside symbol transfers (nil transfers give false, 0 or -1)

// Integers with thousands separators and no decimals, doubles with the decimals they need, strings as they are,
// booleans as TrueText or FalseText, any other value as its plain text.
QString TransferValueToText(const OleVariant &Value, const QString &TrueText, const QString &FalseText);
bool IsStdSymbolTransfer(const ComPtr<IUnknown> &Transfer);
// A number table, a string table or a table by variant.
bool IsTableSymbolTransfer(const ComPtr<IUnknown> &Transfer);
// A number range, a string range or a range by variant.
bool IsRangeSymbolTransfer(const ComPtr<IUnknown> &Transfer);
bool IsStdColorTransfer(const ComPtr<IUnknown> &Transfer);
// 3 for number kinds, 8 for string kinds, the first value type of kinds 1..3 of a transfer by variant; 0 otherwise.
qint32 GetSymbolTransferValueType(const ComPtr<IUnknown> &Transfer);
// The transfer's collection of items (standard: code ranges) of the kind (4..6 as 1..3); nil for no known kind.
ComPtr<ITransferItems> GetSymbolTransferKindItems(const ComPtr<IUnknown> &Transfer, qint32 Kind);
// The count of the transfer as a collection, else that of its items of the kind; -1 when neither gives one.
qint32 GetSymbolTransferItemCount(const ComPtr<IUnknown> &Transfer, qint32 Kind);
// The kind's default symbol: its number and library (an interface, or empty). For a transfer of no known kind
// Library is emptied and Number left as it was.
void GetSymbolTransferDefaultSymbol(const ComPtr<IUnknown> &Transfer, qint32 Kind, qint32 &Number,
                                    OleVariant &Library);
// Sets the kind's default symbol; the transfer's success answer, false for a transfer of no known kind.
bool SetSymbolTransferDefaultSymbol(const ComPtr<IUnknown> &Transfer, qint32 Kind, qint32 Number,
                                    const OleVariant &Library);
// Low <= Value <= High; strictly between them when Low is a double. Texts compare case-sensitively; a value of
// another type than the bounds counts as inside a closed range and outside an open one.
bool VariantInRange(const OleVariant &Value, const OleVariant &Low, const OleVariant &High);

// Owner-draw state of a list line, a combo box line or a grid cell.
enum TOwnerDrawStateFlag : qint32 {
    odSelected = 0x0001,
    odFocused = 0x0010,
    odComboBoxEdit = 0x1000, // the edit part of a combo box
};

// Draws item Index of Draw as a line of a list view, a combo box, a table view or a string grid (any other
// control: nothing): the picture, the value text on the right (a range as "low..high"), with ShowName the symbol
// name at the bottom, with ShowLines a separator line under it (not in a combo box's edit part) and a 2-pixel frame
// around a selected or focused line.
void DrawSymbolTransferItem(QWidget *Control, QPainter *Canvas, int Index, const QRect &Rect, qint32 State,
                            const TSymbolTransferDraw *Draw, bool ShowLines, bool ShowName);
// Only picture Index in a cell.
void DrawSymbolTransferImage(QPainter *Canvas, int Index, const QRect &Rect, const TSymbolTransferDraw *Draw);
// Picture Index and its value text in a cell.
void DrawSymbolTransferValueCell(QPainter *Canvas, int Index, const QRect &Rect, const TSymbolTransferDraw *Draw);
