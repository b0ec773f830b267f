/*
 * Builds the sample pictures of symbol and text-style transfers and keeps the lists of libraries.
 * BuildSymbols or BuildStyles walks a transfer through an iterator, paints its items with the
 * draw's painter and stores pictures, values and names side by side, so one index serves the
 * getters until the next build. Symbol samples are shared between draws through one store for the
 * whole process; style samples are not. The searches by symbol or style number look into the draws
 * held by the list entries, so they find a library only after its samples are built. The last
 * routines query a transfer's interfaces for its kind, count and default symbol, and paint stored
 * samples into cells.
 */
#include "transfers/uSymbolLibs.h"

#include "foundation/uStringGrid.h"
#include "foundation/uSysColors.h"
#include "foundation/uVariantTools.h"
#include "outside/uComFactory.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "transfers/uTextDrawScale.h"

#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QListView>
#include <QPainter>
#include <QRegularExpression>
#include <QTableView>
#include <mutex>

// ---------------------------------------------------------------------------------------------------------------
// Samples already drawn

namespace {

// The painter's settings a sample depends on, with the symbol, the content it comes from and the picture's size.
struct TSampleKey {
    // Only the address is compared. Later content may get the same address again; the weak pointer
    // in the stored sample tells the two apart.
    const TSymbolLibrarySnapshot *Content = nullptr;
    qint32 Kind = 0, Number = 0, Width = 0, Height = 0;
    TColor Back = 0, Color = 0;
    bool ColorFromSymbol = false;
    qint32 SampleForm = 0, PainterOption = 0, PointMode = 0, PaintMode = 0, StyleOption = 0;
    qint32 RelTextScale = 0, TextScale = 0;
    double SizeFactor = 1;
    QString SampleText;

    // The comparison covers each field, so a setting added to the struct separates samples at
    // once, provided BuildSymbols also fills it in.
    bool operator==(const TSampleKey &) const = default;
};

// Some fields, such as ColorFromSymbol and TextScale, are left out of the hash: keys that differ
// only there get the same hash and are told apart by operator==. The reverse is not allowed: a
// value hashed here must also be compared, or equal keys could get different hashes.
size_t qHash(const TSampleKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.Content, k.Kind, k.Number, k.Width, k.Height, k.Back, k.Color, k.SampleForm,
                      k.SizeFactor, k.SampleText);
}

// The samples drawn so far, by the library content they show. Every transfer over the same content takes the
// pictures the first one drew: a library's own samples and those of a transfer over it are the same, and the
// standard library's content is one for the whole run, so a project opened after another draws none of its
// samples again. An entry holds its content weakly: once the content is gone (the library reloaded, closed or
// opened anew) the entry no longer answers, and the next build drops it.
class TDrawnSamples {
public:
    static TDrawnSamples &Instance()
    {
        static TDrawnSamples samples;
        return samples;
    }
    // Picture is written on a hit only. An expired entry is a miss even though its key matches,
    // because the address in the key may by now belong to other content; the caller then draws the
    // sample and Keep replaces the entry.
    bool Find(const TSampleKey &Key, QImage &Picture)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        const auto it = FSamples.constFind(Key);
        if (it == FSamples.constEnd() || it->Content.expired())
            return false;
        Picture = it->Picture;
        return true;
    }
    void Keep(const TSampleKey &Key, const TSymbolLibrarySnapshotPtr &Content, const QImage &Picture)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        // A picture of 80 by 24 pixels at four bytes each takes 7680 bytes, so 1092 of them fit
        // into the 8388608 allowed. The next one empties the store and becomes its first entry.
        if (FBytes + Picture.sizeInBytes() > kMostBytes) {
            FSamples.clear();
            FBytes = 0;
        }
        const auto it = FSamples.find(Key);
        // insert replaces the entry of an equal key, so the old picture's bytes come off first;
        // otherwise the sum would grow with each replacement and the store would be emptied too
        // early.
        if (it != FSamples.end())
            FBytes -= it->Picture.sizeInBytes();
        FSamples.insert(Key, TSample{Content, Picture});
        FBytes += Picture.sizeInBytes();
    }
    // Drops the samples of content that is gone.
    void Sweep()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FSamples.removeIf([this](const auto &it) {
            if (!it.value().Content.expired())
                return false;
            // The entry is gone once true is returned, so its size is taken off here.
            FBytes -= it.value().Picture.sizeInBytes();
            return true;
        });
    }

private:
    struct TSample {
        std::weak_ptr<const TSymbolLibrarySnapshot> Content;
        QImage Picture;
    };
    // The pictures of a closed library stay until the next build; past this size (large libraries, several
    // sample sizes) all go and are drawn again when asked. The standard library's samples take a twentieth of it.
    static constexpr qsizetype kMostBytes = 8 * 1024 * 1024;
    std::mutex FLock;
    QHash<TSampleKey, TSample> FSamples;
    // The sum of the picture sizes in FSamples; it changes together with the table, under FLock.
    qsizetype FBytes = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TSymbolTransferDraw

TSymbolDrawEvents &TSymbolDrawEvents::Instance()
{
    static TSymbolDrawEvents events;
    return events;
}

namespace {
// Reports a build of the draw when it ends, also by a failure.
struct TRebuiltNotice {
    const TSymbolTransferDraw *Draw;
    // Directly connected slots run inside this destructor, which is noexcept by default, so they
    // must let no exception out.
    ~TRebuiltNotice() { emit TSymbolDrawEvents::Instance().Rebuilt(Draw); }
};
} // namespace

TSymbolTransferDraw::TSymbolTransferDraw(const ComPtr<IMRLanguageManager> &LanguageManager,
                                         const ComPtr<ISymbolTransfer> &Transfer, qint32 ImageHeight,
                                         qint32 ImageWidth)
    : LanguageManager(LanguageManager), Transfer(Transfer), FImageHeight(std::max(1, ImageHeight)),
      FImageWidth(std::max(1, ImageWidth))
{
    Items.AllowDuplicates = true;
    // Comes before the painter and the iterator are created, as AddSymbolLibrary does before it
    // creates a transfer.
    RegisterOutsideDrawServers();
    Painter = CoSymbolPaint::Create();
    // Kept to notice a later exchange of Painter: BuildSymbols shares samples only while the two
    // are the same.
    FOwnPainter = Painter;
    Iterator = CoSymbolTransferIterator::Create();
    SetPaintSize1(600);
    SetPaintSize2(1000);
    // The painter has its starting scales, but the fields go back to -1, meaning not set. So the
    // first BuildStyles with positive scales cannot take its early return, and the next positive
    // scale set is passed to the painter even if it is 600 or 1000 again.
    FRelScale = -1;
    FScale = -1;
}

// The painter hears of a changed value only; the value is noted even when there is no painter.
void TSymbolTransferDraw::SetPaintSize1(qint32 Value)
{
    if (Painter && Value != FRelScale)
        Painter->setRelTextScale(Value);
    FRelScale = Value;
}

void TSymbolTransferDraw::SetPaintSize2(qint32 Value)
{
    if (Painter && Value != FScale)
        Painter->setTextScale(Value);
    FScale = Value;
}

// Pictures, items, names and the number index belong together by position, so they are emptied
// together. The scales are kept.
void TSymbolTransferDraw::Reset()
{
    Images.clear();
    Items.Clear();
    FSymbolNames.clear();
    FStyleNames.clear();
    FValueIndex.clear();
    FIndexed = 0;
}

void TSymbolTransferDraw::AddItem(qint32 I, const QImage &Picture, const QString &SymbolName,
                                  const QString &StyleName)
{
    TTransferItem item;
    OleCheck(Iterator->getItem(I, item));
    const int index = Items.Add(QString::number(I), QString(), item.Value);
    Items.GetItem(index)->Data = item.Value2;
    // The number index is extended only while it covers the items before this one. The first of
    // equal values wins: values 5, 7, 5 give 5 at index 0 and 7 at index 1. Values that are not
    // ordinal are counted but not entered.
    if (FIndexed == index) {
        if (item.Value.IsOrdinal() && !FValueIndex.contains(item.Value.AsInt64()))
            FValueIndex.insert(item.Value.AsInt64(), index);
        ++FIndexed;
    }
    // Both name lists grow with each item, one of them by an empty string, so that either can be
    // read with the item's index.
    FSymbolNames << SymbolName;
    FStyleNames << StyleName;
    Images << Picture;
}

// Rebuilds the symbol samples from the draw's current settings. A failing setter, iterator or
// transfer call throws and leaves the draw with the items added so far; a failure in painting one
// symbol is reported and the loop goes on.
void TSymbolTransferDraw::BuildSymbols()
{
    // Declared first and therefore destroyed last, so listeners see the finished lists. It also
    // covers the early return below, where they find an emptied draw.
    const TRebuiltNotice notice{this};
    Reset();
    if (!Painter || !Iterator || !Transfer)
        return;
    Painter->setBackColor(BackColor);
    OleCheck(Painter->setGeometryKind(GeometryKind));
    Painter->setColor(SymbolColor);
    Painter->setSampleForm(DrawOption);
    OleCheck(Painter->setTransfer(OleVariant(ComPtr<IDispatch>(Transfer))));
    Painter->setPainterOption(-1);
    QImage bitmap(FImageWidth, FImageHeight, QImage::Format_RGB32);
    const QColor back = ColorToQColor(BackColor);
    OleCheck(Iterator->setKind(GeometryKind));
    OleCheck(Iterator->attach(ComPtr<IUnknown>(Transfer)));
    const qint32 n = Iterator->count();
    TDrawnSamples &drawn = TDrawnSamples::Instance();
    // The painter finds each value's symbol through the transfer as this does; a sample is taken from those drawn
    // before when the symbol's content and every setting of the painter are the same. Another painter set on the
    // draw may paint otherwise than its settings say: its samples are its own.
    const bool share = Painter == FOwnPainter;
    if (share)
        drawn.Sweep();
    const TSymbolResolverPtr resolver = share ? Transfer->symbolResolver() : nullptr;
    TSampleKey key;
    // Filled once for the whole loop, in which only Content and Number change. It has to follow
    // the setters above, since most values are read back from the painter.
    if (share) {
        key.Kind = Painter->geometryKind();
        key.Width = FImageWidth;
        key.Height = FImageHeight;
        key.Back = BackColor;
        key.Color = Painter->color();
        key.ColorFromSymbol = Painter->colorFromSymbol();
        key.SampleForm = Painter->sampleForm();
        key.PainterOption = Painter->painterOption();
        key.PointMode = Painter->pointMode();
        key.PaintMode = Painter->paintMode();
        key.StyleOption = Painter->styleOption();
        key.RelTextScale = Painter->relTextScale();
        key.TextScale = Painter->textScale();
        key.SizeFactor = Painter->sizeFactor();
        key.SampleText = Painter->sampleText();
    }
    for (qint32 i = 0; i < n; ++i) {
        QString name;
        TSymbolLibrarySnapshotPtr content;
        // An item whose value, library or name cannot be read still gets its sample, without a name.
        try {
            TTransferItem item;
            OleCheck(Iterator->getItem(i, item));
            Painter->setValue(item.Value);
            if (item.Library) {
                OleCheck(item.Library->getSymbolName(GeometryKind, item.Symbol, name));
                // Between bars stands a text for the language manager: "|abc|" has 5 characters,
                // and mid(1, 3) gives "abc". A single "|" stays as it is, and without a manager
                // the bars stay too.
                if (LanguageManager && name.size() > 1 && name.startsWith(QLatin1Char('|')))
                    name = LanguageManager->getText(name.mid(1, name.size() - 2));
            }
            TResolvedSymbol symbol;
            // Without a resolver, a symbol or a library, content stays null; the item is then
            // painted anew and its picture is not shared. A failure to read the name has the same
            // effect, because it skips this step.
            if (resolver && resolver->SymbolOf(item.Value, key.Kind, symbol) && symbol.Library) {
                content = symbol.Library->snapshot();
                key.Number = symbol.Number;
            }
        } catch (...) {
            name.clear();
        }
        // content holds the snapshot until the end of this round, so the address in the key stays
        // valid for Find and Keep.
        key.Content = content.get();
        QImage picture;
        if (content && drawn.Find(key, picture)) {
            AddItem(i, picture, name, QString());
            continue;
        }
        // Copies of a QImage share their pixels until one is written to. The picture stored in the
        // round before therefore keeps its own when the bitmap is filled again, and one bitmap
        // serves the whole loop.
        bitmap.fill(back);
        bool painted = true;
        {
            QPainter canvas(&bitmap);
            try {
                OleCheck(Painter->paint(canvas, QRect(0, 0, FImageWidth, FImageHeight)));
            } catch (const Exception &e) {
                // Painting on the bitmap ends before the message is shown. The picture, as far as
                // it got, still becomes the item's sample.
                canvas.end();
                painted = false;
                ShowMessage(QStringLiteral("Init, paint symbol: ") + e.Message());
            }
        }
        // A picture whose painting failed stays in this draw and is not offered to others.
        if (content && painted)
            drawn.Keep(key, content, bitmap);
        AddItem(i, bitmap, name, QString());
    }
}

// A positive scale is taken as given, a negative one stands for the default, and 0 keeps the one
// in force. Repeating the positive scales in force returns at once, without a rebuild or a notice:
// after (1000, 600) a second (1000, 600) keeps the samples. Zero for both rebuilds them at the
// current scales, which suits a change of colour or transfer.
void TSymbolTransferDraw::BuildStyles(qint32 Scale, qint32 RelScale)
{
    if (RelScale == FRelScale && Scale == FScale && RelScale >= 1 && Scale >= 1)
        return;
    // Comes after the early return, so listeners hear nothing when the samples were kept.
    const TRebuiltNotice notice{this};
    Reset();
    if (!Painter || !Iterator || !Transfer)
        return;
    if (Scale < 0)
        SetPaintSize2(DefaultTextDrawScale());
    else if (Scale > 0)
        SetPaintSize2(Scale);
    if (RelScale < 0)
        SetPaintSize1(DefaultTextDrawRelScale());
    else if (RelScale > 0)
        SetPaintSize1(RelScale);
    Painter->setStyleOption(StyleOption);
    Painter->setBackColor(BackColor);
    OleCheck(Painter->setGeometryKind(GeometryKind));
    Painter->setColor(SymbolColor);
    Painter->setPainterOption(-1);
    Painter->setSampleForm(DrawOption);
    OleCheck(Painter->setTransfer(OleVariant(ComPtr<IDispatch>(Transfer))));
    Painter->setPaintMode(-1);
    Painter->setPointMode(-1);
    QImage bitmap(FImageWidth, FImageHeight, QImage::Format_RGB32);
    const QColor back = ColorToQColor(BackColor);
    OleCheck(Iterator->setKind(GeometryKind));
    OleCheck(Iterator->attach(ComPtr<IUnknown>(Transfer)));
    const qint32 n = Iterator->count();
    QFont nameFont(QStringLiteral("Tahoma"));
    nameFont.setPointSize(8);
    for (qint32 i = 0; i < n; ++i) {
        bitmap.fill(back);
        QString name;
        // Until both scales are known the samples stay blank.
        if (FRelScale > 0 && FScale > 0) {
            TTransferItem item;
            OleCheck(Iterator->getItem(i, item));
            // The value must be set first: resolvedNumber below is asked for the style that
            // belongs to it.
            Painter->setValue(item.Value);
            if (item.Library)
                OleCheck(item.Library->getSymbolName(1, Painter->resolvedNumber(), name));
            Painter->setSampleText(name.isEmpty() ? QStringLiteral("Text") : name);
            QPainter canvas(&bitmap);
            // The first text line stays free for the style's name.
            const int h = canvas.fontMetrics().size(Qt::TextSingleLine, QStringLiteral("\u016Fj")).height();
            OleCheck(Painter->paint(canvas, QRect(0, h, FImageWidth, FImageHeight - h)));
            if (!name.isEmpty()) {
                canvas.setFont(nameFont);
                canvas.setPen(ColorToQColor(clWindowText));
                canvas.drawText(QRect(3, 1, FImageWidth - 3, FImageHeight - 1),
                                int(Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine), name);
            }
        }
        // The item is added even when its picture is blank, so the count and the values are right
        // before the scales are known.
        AddItem(i, bitmap, QString(), name);
    }
}

// An index outside the items gives an empty variant; the text getters below give an empty string
// in the same way.
OleVariant TSymbolTransferDraw::GetItemValue(int Index) const
{
    return Index >= 0 && Index < Items.Count() ? Items.GetItem(Index)->Obj : OleVariant();
}

QString TSymbolTransferDraw::GetItemValueText(int Index) const
{
    return Index >= 0 && Index < Items.Count()
        ? TransferValueToText(Items.GetItem(Index)->Obj, QStringLiteral("true"), QStringLiteral("false"))
        : QString();
}

// Data holds the item's second value, put there by AddItem; for a range it is the upper end.
QString TSymbolTransferDraw::GetItemValue2Text(int Index) const
{
    return Index >= 0 && Index < Items.Count()
        ? TransferValueToText(Items.GetItem(Index)->Data, QStringLiteral("true"), QStringLiteral("false"))
        : QString();
}

QString TSymbolTransferDraw::GetItemSymbolName(int Index) const
{
    return Index >= 0 && Index < FSymbolNames.size() ? FSymbolNames.at(Index) : QString();
}

QString TSymbolTransferDraw::GetItemStyleName(int Index) const
{
    return Index >= 0 && Index < FStyleNames.size() ? FStyleNames.at(Index) : QString();
}

// The index answers only while it covers the whole of Items. If items were added or removed
// without AddItem and the counts differ, the list is searched line by line. Both ways give the
// first item with the number, or -1.
int TSymbolTransferDraw::IndexOfValue(qint32 Number) const
{
    if (FIndexed == Items.Count())
        return FValueIndex.value(Number, -1);
    for (int i = 0; i < Items.Count(); ++i) {
        const OleVariant &value = Items.GetItem(i)->Obj;
        if (value.IsOrdinal() && value.AsInt64() == Number)
            return i;
    }
    return -1;
}

// The first item speaks for the whole draw; an empty draw gives 0.
qint32 TSymbolTransferDraw::GetValueType() const
{
    return Items.Count() > 0 ? Items.GetItem(0)->Obj.BaseType() : 0;
}

bool TSymbolTransferDraw::IsRange() const
{
    return Transfer && Transfer.query<IRangeSymbolTransferByVariant>();
}

// Asks the transfer through the iterator, so the value need not be among the items. Without an
// iterator the answer is 0; a failing call throws.
qint32 TSymbolTransferDraw::SymbolOfValue(const OleVariant &Value) const
{
    if (!Iterator)
        return 0;
    qint32 number = 0;
    OleVariant library;
    OleCheck(Iterator->symbolOfValue(Value, number, library));
    return number;
}

// Reads the symbol from the iterator by the item's index, not from the stored samples, so the
// iterator must still be attached to the transfer the items came from. Number and FileName stay
// untouched when the result is false.
bool TSymbolTransferDraw::GetItemSymbol(int Index, qint32 &Number, QString &FileName) const
{
    if (Index < 0 || Index >= Items.Count() || !Iterator)
        return false;
    TTransferItem item;
    OleCheck(Iterator->getItem(Index, item));
    if (!item.Library)
        return false;
    Number = item.Symbol;
    FileName = item.Library->fileName();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol libraries

TSymbolLibsItem::~TSymbolLibsItem() = default;

void TSymbolLibsItem::FreeDraws()
{
    PointsDraw.reset();
    LinesDraw.reset();
    AreasDraw.reset();
}

// The pointer is borrowed from the entry and ends with the entry's last hold on the draw. A null
// entry, one of another type or a draw not yet built gives null.
TSymbolTransferDraw *GetSymLibDraw(const TObjectItem *Entry, qint32 Kind)
{
    const auto *item = dynamic_cast<const TSymbolLibsItem *>(Entry);
    if (!item)
        return nullptr;
    switch (NormalizeGeometryKind(Kind)) {
    case 1: return item->PointsDraw.get();
    case 2: return item->LinesDraw.get();
    case 3: return item->AreasDraw.get();
    default: return nullptr;
    }
}

TSymbolTransferDraw *GetSymLibPointsDraw(const TObjectItem *Entry)
{
    return GetSymLibDraw(Entry, 1);
}

TSymbolTransferDraw *GetSymLibLinesDraw(const TObjectItem *Entry)
{
    return GetSymLibDraw(Entry, 2);
}

TSymbolTransferDraw *GetSymLibAreasDraw(const TObjectItem *Entry)
{
    return GetSymLibDraw(Entry, 3);
}

QString GetSymLibFileName(const TObjectItem *Entry)
{
    const auto *item = dynamic_cast<const TSymbolLibsItem *>(Entry);
    return item ? item->FileName : QString();
}

ComPtr<ISymbolLibrary> GetSymLibLibrary(const TObjectItem *Entry)
{
    const auto *item = dynamic_cast<const TSymbolLibsItem *>(Entry);
    return item ? item->LibraryObject : ComPtr<ISymbolLibrary>();
}

// An entry without a library throws, while a library without symbols of the kind only gives false
// and leaves First and Last alone. The starting values 0 and -1 already mean an empty range.
bool GetSymLibSymbolRange(const TObjectItem *Entry, qint32 Kind, qint32 &First, qint32 &Last)
{
    const ComPtr<ISymbolLibrary> library = GetSymLibLibrary(Entry);
    if (!library)
        throw Exception(QStringLiteral("The entry holds no symbol library"));
    qint32 first = 0, last = -1;
    OleCheck(library->getSymbolRange(Kind, first, last));
    if (last < first)
        return false;
    First = first;
    Last = last;
    return true;
}

// Gives the transfer the library's own number range for each of the three kinds. A kind with range
// 1 to 40 is added as 1 to 40; one with last below first holds no symbols and is left out.
void AddSymbolLibraryRanges(const ComPtr<IStdSymbolTransfer> &Transfer, const ComPtr<ISymbolLibrary> &Library)
{
    if (!Transfer || !Library)
        throw Exception(QStringLiteral("No transfer or library"));
    for (qint32 kind = 1; kind <= 3; ++kind) {
        qint32 first = 0, last = -1;
        OleCheck(Library->getSymbolRange(kind, first, last));
        if (first <= last)
            OleCheck(Transfer->addRange(kind, first, last, 0, LibraryVariant(Library.get())));
    }
}

// Builds the draws for points (1), lines (2) and areas (3), with samples 80 wide and 24 high. An
// existing draw is filled anew rather than replaced, so pointers to it stay valid.
void BuildSymLibDraws(TSymbolLibsItem *Entry, const ComPtr<IStdSymbolTransfer> &Transfer,
                      const ComPtr<IMRLanguageManager> &LanguageManager)
{
    TSymbolTransferDrawPtr *draws[3] = {&Entry->PointsDraw, &Entry->LinesDraw, &Entry->AreasDraw};
    for (qint32 kind = 1; kind <= 3; ++kind) {
        TSymbolTransferDrawPtr draw = *draws[kind - 1];
        if (!draw)
            draw = std::make_shared<TSymbolTransferDraw>(LanguageManager, ComPtr<ISymbolTransfer>(Transfer), 24, 80);
        draw->LanguageManager = LanguageManager;
        draw->Transfer = ComPtr<ISymbolTransfer>(Transfer);
        draw->BackColor = 0xFFFFFF;
        draw->SymbolColor = 0;
        draw->GeometryKind = kind;
        draw->DrawOption = -1;
        draw->BuildSymbols();
        if (Entry->LibraryObject)
            OleCheck(draw->Painter->setLibrary(LibraryVariant(Entry->LibraryObject.get())));
        *draws[kind - 1] = std::move(draw);
    }
}

// The methods of this list read FileName, LibraryObject and the draws from their entries, so
// entries have to be of this type.
std::unique_ptr<TObjectItem> TSymbolLibsList::NewItem()
{
    return std::make_unique<TSymbolLibsItem>();
}

// Returns a negative index when the base list takes no entry; nothing else is touched then.
int TSymbolLibsList::Add(const QString &Name, const QString &Description, const ComPtr<ISymbolLibrary> &Library)
{
    const int index = TObjectList::Add(Name, Description, OleVariant(ComPtr<IDispatch>(Library)));
    if (index < 0)
        return index;
    TSymbolLibsItem *item = GetItem(index);
    // Entries added within the same tick would share their stamp; the settings find libraries by it.
    while (IndexOfID(item->ID) != index)
        ++item->ID;
    item->LibraryObject = Library;
    return index;
}

// Adds a loaded library together with its three draws. ID 0 keeps the stamp given by Add; any
// other value replaces it. The draws get no language manager, so symbol names between bars are not
// translated.
int TSymbolLibsList::AddSymbolLibrary(const QString &Name, const QString &Description, const QString &FileName,
                                      std::shared_ptr<const TSymbolLibrary_> Library, qint32 ID)
{
    RegisterOutsideDrawServers();
    const ComPtr<ISymbolLibrary> object = MakeLoadedSymbolLibrary(FileName, Library);
    const int index = Add(Name, Description, object);
    if (index < 0)
        return index;
    TSymbolLibsItem *item = GetItem(index);
    if (ID != 0)
        item->ID = ID;
    item->FileName = FileName;
    // Moved only now, because the library object above was made from the same pointer.
    item->Library = std::move(Library);
    const ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    AddSymbolLibraryRanges(transfer, object);
    BuildSymLibDraws(item, transfer, nullptr);
    return index;
}

// The draws are let go while the entries are still there; a draw that somebody else shares lives
// on without its entry.
void TSymbolLibsList::Clear()
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->FreeDraws();
    TObjectList::Clear();
}

// Compares the stored path as text, ignoring case, so another spelling of the same path is not
// found.
int TSymbolLibsList::IndexOfFile(const QString &Path) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(GetItem(i)->FileName, Path) == 0)
            return i;
    return -1;
}

// Looks for the file name without its folder, first as plain text, then as a mask. The plain pass
// matters for names with mask characters: "map[1].sym" read as a mask would match "map1.sym" and
// not itself.
int TSymbolLibsList::IndexOfFileName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(QFileInfo(GetItem(i)->FileName).fileName(), Name) == 0)
            return i;
    const QRegularExpression mask(QRegularExpression::wildcardToRegularExpression(
                                      Name, QRegularExpression::UnanchoredWildcardConversion),
                                  QRegularExpression::CaseInsensitiveOption);
    if (!mask.isValid())
        return -1;
    // The conversion above leaves the pattern open at both ends; anchoring makes the mask cover
    // the whole file name, so "a*.sym" does not match "map.sym".
    const QRegularExpression anchored(QRegularExpression::anchoredPattern(mask.pattern()),
                                      QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < Count(); ++i)
        if (anchored.match(QFileInfo(GetItem(i)->FileName).fileName()).hasMatch())
            return i;
    return -1;
}

// Compares interface pointers directly, and null finds nothing. The text-style list compares
// object identity instead.
int TSymbolLibsList::IndexOfLibrary(const ISymbolLibrary *Library) const
{
    for (int i = 0; i < Count(); ++i)
        if (Library && GetItem(i)->LibraryObject.get() == Library)
            return i;
    return -1;
}

// When several libraries have the number, the first in list order wins. An entry whose draw of
// this kind is not built is passed over.
int TSymbolLibsList::IndexOfSymbol(qint32 Number, qint32 Kind) const
{
    for (int i = 0; i < Count(); ++i) {
        const TSymbolTransferDraw *draw = GetSymLibDraw(GetItem(i), Kind);
        if (draw && draw->IndexOfValue(Number) >= 0)
            return i;
    }
    return -1;
}

TSymbolTransferDraw *TSymbolLibsList::FindDrawBySymbol(qint32 Number, qint32 Kind) const
{
    const int index = IndexOfSymbol(Number, Kind);
    return index < 0 ? nullptr : GetSymLibDraw(GetItem(index), Kind);
}

TSymbolTransferDraw *TSymbolLibsList::GetLibraryDraw(qint32 Kind, const ISymbolLibrary *Library) const
{
    const int index = IndexOfLibrary(Library);
    return index < 0 ? nullptr : GetSymLibDraw(GetItem(index), Kind);
}

// ---------------------------------------------------------------------------------------------------------------
// Text-style libraries

TStyleLibsItem::TStyleLibsItem()
{
    CreateTwin();
}

// No exception may leave a destructor, hence the catch around the release of the draw. The twin is
// unlinked after it, whether or not that failed.
TStyleLibsItem::~TStyleLibsItem()
{
    try {
        Draw.reset();
    } catch (const std::exception &e) {
        // The entry and its twin go in any case.
        qDebug() << "TStyleLibsItem: freeing the style samples failed:" << e.what();
    }
    TStyleLibsItemTwin::Unlink(Automation);
}

// The earlier twin is unlinked before its pointer is overwritten, so the entry never has two
// linked ones.
void TStyleLibsItem::CreateTwin()
{
    TStyleLibsItemTwin::Unlink(Automation);
    Automation = TStyleLibsItemTwin::Make(this);
}

// Passes the change up to the list, whose ItemChanged calls OnLibraryChanged. An entry that
// NewItem did not make has no owner unless one is set, and then nothing happens.
void TStyleLibsItem::Changed(qint32 AFlags)
{
    if (Owner)
        Owner->ItemChanged(this, AFlags);
}

// A style entry keeps its library in Obj, unlike a symbol entry, which has LibraryObject. The
// result is null when Obj holds no interface or an object of another kind.
ComPtr<ITTFTextStyleLibrary> GetStyleLibLibrary(const TObjectItem *Entry)
{
    if (!Entry || !Entry->Obj.IsInterface())
        return {};
    return Entry->Obj.AsUnknown().query<ITTFTextStyleLibrary>();
}

QString GetStyleLibFileName(const TObjectItem *Entry)
{
    const auto *item = dynamic_cast<const TStyleLibsItem *>(Entry);
    return item ? item->FileName : QString();
}

TSymbolTransferDraw *GetStyleLibDraw(const TObjectItem *Entry)
{
    const auto *item = dynamic_cast<const TStyleLibsItem *>(Entry);
    return item ? item->Draw.get() : nullptr;
}

// Unlike GetStyleLibDraw this shares ownership, so the draw stays alive after the entry drops or
// replaces it.
TSymbolTransferDrawPtr GetStyleLibSharedDraw(const TObjectItem *Entry)
{
    const auto *item = dynamic_cast<const TStyleLibsItem *>(Entry);
    return item ? item->Draw : nullptr;
}

// True means that the library could be asked, not that it has styles: an empty range also gives
// true, with Last below First. GetSymLibSymbolRange gives false there.
bool GetStyleLibraryRange(const ComPtr<IUnknown> &Library, qint32 &First, qint32 &Last)
{
    if (!Library)
        return false;
    qint32 first = 0, last = -1;
    // The newer interface is asked first; the other serves only libraries that do not offer it.
    if (const ComPtr<ITextStyleLibrary2> second = Library.query<ITextStyleLibrary2>())
        OleCheck(second->getStyleRange(first, last));
    else if (const ComPtr<ITTFTextStyleLibrary> styles = Library.query<ITTFTextStyleLibrary>())
        OleCheck(styles->getStyleRange(first, last));
    else
        return false;
    First = first;
    Last = last;
    return true;
}

TStyleLibsList::TStyleLibsList()
{
    CreateTwin();
}

TStyleLibsList::~TStyleLibsList()
{
    TEntryTwin<TStyleLibsList>::Unlink(Automation);
}

void TStyleLibsList::CreateTwin()
{
    TEntryTwin<TStyleLibsList>::Unlink(Automation);
    Automation = TEntryTwin<TStyleLibsList>::Make(this);
}

std::unique_ptr<TObjectItem> TStyleLibsList::NewItem()
{
    auto item = std::make_unique<TStyleLibsItem>();
    // Needed for TStyleLibsItem::Changed, which reaches the list through this pointer.
    item->Owner = this;
    return item;
}

int TStyleLibsList::AddLibrary(const QString &Name, const QString &Description, const ComPtr<IDispatch> &Library)
{
    return TObjectList::Add(Name, Description, OleVariant(Library));
}

void TStyleLibsList::ItemChanged(TStyleLibsItem *Item, qint32 Flags)
{
    if (OnLibraryChanged)
        OnLibraryChanged(Item, Flags);
}

// A string is looked up as a name and a varInteger is taken as an index. Keys of other types,
// unknown names and indexes out of range give null.
TStyleLibsItem *TStyleLibsList::Item(const OleVariant &Key) const
{
    int index = -1;
    if (Key.IsString())
        index = IndexOfName(Key.AsString());
    else if (Key.VType() == varInteger)
        index = Key.AsInteger();
    return index >= 0 && index < Count() ? GetItem(index) : nullptr;
}

TStyleLibsItem *TStyleLibsList::ItemByFile(const QString &Path) const
{
    const int index = IndexOfFile(Path);
    return index < 0 ? nullptr : GetItem(index);
}

int TStyleLibsList::IndexOfFile(const QString &Path) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(GetItem(i)->FileName, Path) == 0)
            return i;
    return -1;
}

int TStyleLibsList::IndexOfLibrary(const IUnknown *Library) const
{
    if (!Library)
        return -1;
    for (int i = 0; i < Count(); ++i) {
        const OleVariant &obj = GetItem(i)->Obj;
        // The same object whatever interface of it the caller holds.
        if (obj.IsInterface() && SameObject(obj.AsUnknown().get(), const_cast<IUnknown *>(Library)))
            return i;
    }
    return -1;
}

// Searches the built samples, so an entry without a draw is passed over even if its library has
// the style.
int TStyleLibsList::IndexOfStyle(qint32 Number) const
{
    for (int i = 0; i < Count(); ++i) {
        const TSymbolTransferDraw *draw = GetItem(i)->Draw.get();
        if (draw && draw->IndexOfValue(Number) >= 0)
            return i;
    }
    return -1;
}

// Renews the samples of a changed library; an entry that is not in this list is ignored. Without
// OnRebuildDraw the outdated draw is dropped, and the entry has none until somebody sets a new
// one.
void TStyleLibsList::LibraryChanged(TStyleLibsItem *Item, qint32)
{
    const int index = IndexOf(Item);
    if (index < 0)
        return;
    if (OnRebuildDraw)
        OnRebuildDraw(index);
    else
        Item->Draw.reset();
}

void TStyleLibsList::Clear()
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Draw.reset();
    TObjectList::Clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Routines on outside symbol transfers

namespace {

// The first of the interfaces Kinds that the transfer offers, as a symbol transfer; nil when none (or no transfer).
template<class... Kinds>
ComPtr<ISymbolTransfer> FirstKindOf(const ComPtr<IUnknown> &Transfer)
{
    ComPtr<ISymbolTransfer> found;
    // The fold over || stops at the first interface that is found, so the order of Kinds decides
    // when a transfer offers several.
    if (Transfer)
        (void)(bool(found = ComPtr<ISymbolTransfer>(Transfer.template query<Kinds>())) || ...);
    return found;
}

// The first value type of kinds 1, 2, 3 that is not 0.
qint32 FirstValueType(const ComPtr<ISymbolTransferByVariant> &Transfer)
{
    qint32 type = 0;
    for (qint32 kind = 1; kind <= 3 && type == 0; ++kind)
        OleCheck(Transfer->getValueType(kind, type));
    return type;
}

} // namespace

// The two boolean words serve the listed types only; other values go through VarToStr. One that
// has no text gives an empty string, so a single odd value does not stop a list from being
// painted.
QString TransferValueToText(const OleVariant &Value, const QString &TrueText, const QString &FalseText)
{
    switch (Value.VType()) {
    case varInteger:
    case varDouble:
    case varOleStr:
    case varBoolean: return VariantToDisplayText(Value, TrueText, FalseText);
    default:
        try {
            return VarToStr(Value);
        } catch (const EVariantError &e) {
            qDebug() << "TransferValueToText: a value without text:" << e.Message();
            return QString();
        }
    }
}

bool IsStdSymbolTransfer(const ComPtr<IUnknown> &Transfer)
{
    return bool(FirstKindOf<IStdSymbolTransfer>(Transfer));
}

bool IsTableSymbolTransfer(const ComPtr<IUnknown> &Transfer)
{
    return bool(FirstKindOf<INumberTableSymbolTransfer, IStringTableSymbolTransfer, ITableSymbolTransferByVariant>(
        Transfer));
}

bool IsRangeSymbolTransfer(const ComPtr<IUnknown> &Transfer)
{
    return bool(FirstKindOf<INumberRangeSymbolTransfer, IStringRangeSymbolTransfer, IRangeSymbolTransferByVariant>(
        Transfer));
}

bool IsStdColorTransfer(const ComPtr<IUnknown> &Transfer)
{
    return Transfer && Transfer.query<IMirelColorTransfer>();
}

// Number interfaces stand for type 3 and string interfaces for 8 without asking the transfer; only
// the variant ones are asked. Tables are tried before ranges, and 0 means no transfer or none of
// these kinds.
qint32 GetSymbolTransferValueType(const ComPtr<IUnknown> &Transfer)
{
    if (!Transfer)
        return 0;
    if (Transfer.query<INumberTableSymbolTransfer>())
        return 3;
    if (Transfer.query<IStringTableSymbolTransfer>())
        return 8;
    if (const ComPtr<ITableSymbolTransferByVariant> table = Transfer.query<ITableSymbolTransferByVariant>())
        return FirstValueType(table);
    if (Transfer.query<INumberRangeSymbolTransfer>())
        return 3;
    if (Transfer.query<IStringRangeSymbolTransfer>())
        return 8;
    if (const ComPtr<IRangeSymbolTransferByVariant> range = Transfer.query<IRangeSymbolTransferByVariant>())
        return FirstValueType(range);
    return 0;
}

// Null when the transfer offers none of the interfaces. Kind is normalized before the call; a
// failing call throws.
ComPtr<ITransferItems> GetSymbolTransferKindItems(const ComPtr<IUnknown> &Transfer, qint32 Kind)
{
    const ComPtr<ISymbolTransfer> t =
        FirstKindOf<INumberTableSymbolTransfer, IStringTableSymbolTransfer, INumberRangeSymbolTransfer,
                    IStringRangeSymbolTransfer, IStdSymbolTransfer, ITableSymbolTransferByVariant,
                    IRangeSymbolTransferByVariant>(Transfer);
    if (!t)
        return {};
    ComPtr<ITransferItems> items;
    OleCheck(t->items(NormalizeGeometryKind(Kind), items));
    return items;
}

// -1 means that no count can be had, 0 that there are no items. A transfer that is itself a
// collection gives its own count, whatever Kind is.
qint32 GetSymbolTransferItemCount(const ComPtr<IUnknown> &Transfer, qint32 Kind)
{
    if (!Transfer)
        return -1;
    if (const ComPtr<IMRCollection> collection = Transfer.query<IMRCollection>())
        return collection->count();
    const ComPtr<ITransferItems> items = GetSymbolTransferKindItems(Transfer, Kind);
    return items ? items->count() : -1;
}

namespace {
// The kinds in the order in which the default symbol is asked and set.
ComPtr<ISymbolTransfer> DefaultSymbolKind(const ComPtr<IUnknown> &Transfer)
{
    return FirstKindOf<IStdSymbolTransfer, INumberTableSymbolTransfer, INumberRangeSymbolTransfer,
                       IStringTableSymbolTransfer, IStringRangeSymbolTransfer, ITableSymbolTransferByVariant,
                       IRangeSymbolTransferByVariant>(Transfer);
}
} // namespace

// Library is emptied in any case. Number goes into the call with the caller's value and is
// overwritten only after success, so without a suitable transfer the caller's number remains as
// the default.
void GetSymbolTransferDefaultSymbol(const ComPtr<IUnknown> &Transfer, qint32 Kind, qint32 &Number,
                                    OleVariant &Library)
{
    Library = OleVariant();
    const ComPtr<ISymbolTransfer> t = DefaultSymbolKind(Transfer);
    if (!t)
        return;
    qint32 number = Number;
    OleVariant library;
    OleCheck(t->getDefaultSymbol(Kind, number, library));
    Number = number;
    Library = library;
}

// Only S_OK counts as set: another success code gives false, and a failure code throws.
bool SetSymbolTransferDefaultSymbol(const ComPtr<IUnknown> &Transfer, qint32 Kind, qint32 Number,
                                    const OleVariant &Library)
{
    const ComPtr<ISymbolTransfer> t = DefaultSymbolKind(Transfer);
    return t && OleCheck(t->setDefaultSymbol(Kind, Number, Library)) == S_OK;
}

// The type of Low decides whether the ends belong to the range. With doubles they do not: 1.0 is
// outside 1.0 to 2.0. With other types they do: the integer 1 is inside 1 to 2.
bool VariantInRange(const OleVariant &Value, const OleVariant &Low, const OleVariant &High)
{
    const int low = CompareVariants(Value, Low, true);
    const int high = CompareVariants(Value, High, true);
    if (Low.VType() == varDouble)
        return low > 0 && high < 0;
    return low >= 0 && high <= 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Owner drawing

namespace {

// The cell's background and picture Index at 5, 1.
void DrawSampleCell(QPainter &Canvas, int Index, const QRect &Rect, const TSymbolTransferDraw *Draw)
{
    Canvas.fillRect(Rect, ColorToQColor(clWindow));
    if (Draw && Index >= 0 && Index < Draw->Images.size())
        Canvas.drawImage(QPoint(Rect.left() + 5, Rect.top() + 1), Draw->Images.at(Index));
}

// The text part of a cell: 5 pixels in from the sides, 1 from the top and 2 from the bottom.
QRect SampleTextRect(const QRect &Rect)
{
    // Both corners belong to the result. A cell of 100 by 26 at 0, 0 has right 99 and bottom 25,
    // so the text part runs from 5, 1 to 94, 23.
    return QRect(QPoint(Rect.left() + 5, Rect.top() + 1), QPoint(Rect.right() - 5, Rect.bottom() - 2));
}

// The value text right-aligned in the text part (a range's as "low..high").
void DrawSampleValue(QPainter &Canvas, int Index, const QRect &TextRect, const TSymbolTransferDraw *Draw)
{
    if (!Draw)
        return;
    QString text = Draw->GetItemValueText(Index);
    if (Draw->IsRange())
        text += QStringLiteral("..") + Draw->GetItemValue2Text(Index);
    // The pen stays set after the return; DrawSymbolTransferItem writes the symbol name with it.
    Canvas.setPen(ColorToQColor(clWindowText));
    Canvas.drawText(TextRect, int(Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

bool IsSampleListControl(QWidget *Control)
{
    return qobject_cast<QListView *>(Control) || qobject_cast<QComboBox *>(Control)
        || qobject_cast<QTableView *>(Control) || qobject_cast<TStringGrid *>(Control);
}

} // namespace

void DrawSymbolTransferItem(QWidget *Control, QPainter *Canvas, int Index, const QRect &Rect, qint32 State,
                            const TSymbolTransferDraw *Draw, bool ShowLines, bool ShowName)
{
    // Any other control, null included, gets nothing painted, not even the background.
    if (!Canvas || !IsSampleListControl(Control))
        return;
    Canvas->save();
    DrawSampleCell(*Canvas, Index, Rect, Draw);
    const QRect text = SampleTextRect(Rect);
    DrawSampleValue(*Canvas, Index, text, Draw);
    if (ShowName && Draw)
        Canvas->drawText(text, int(Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine),
                         Draw->GetItemSymbolName(Index));
    if (ShowLines) {
        // The edit part of a combo box is no line of a list and gets no separator below it.
        if (!(State & odComboBoxEdit)) {
            Canvas->setPen(QPen(ColorToQColor(cl3DLight), 1, Qt::SolidLine));
            Canvas->drawLine(QPoint(Rect.left(), Rect.bottom()), QPoint(Rect.right(), Rect.bottom()));
        }
        if (State & (odSelected | odFocused)) {
            Canvas->setPen(QPen(ColorToQColor(cl3DDkShadow), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            Canvas->setBrush(Qt::NoBrush);
            // The pen is two pixels wide and lies centred on the outline, so an inset of one pixel
            // makes the frame end exactly at the cell's edge and keeps it off the neighbouring
            // lines.
            Canvas->drawRect(QRectF(Rect).adjusted(1, 1, -1, -1));
        }
    }
    Canvas->restore();
}

// For callers that paint outside the list controls: there is no control to check, and no text,
// separator or selection frame.
void DrawSymbolTransferImage(QPainter *Canvas, int Index, const QRect &Rect, const TSymbolTransferDraw *Draw)
{
    if (!Canvas)
        return;
    Canvas->save();
    DrawSampleCell(*Canvas, Index, Rect, Draw);
    Canvas->restore();
}

// Paints picture and value without the symbol name; as with the image alone, selection is not
// shown.
void DrawSymbolTransferValueCell(QPainter *Canvas, int Index, const QRect &Rect, const TSymbolTransferDraw *Draw)
{
    if (!Canvas)
        return;
    Canvas->save();
    DrawSampleCell(*Canvas, Index, Rect, Draw);
    DrawSampleValue(*Canvas, Index, SampleTextRect(Rect), Draw);
    Canvas->restore();
}
