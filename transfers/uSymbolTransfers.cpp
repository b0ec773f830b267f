/*
 * Keeps lists of symbol or style transfers, where an item pairs one outside transfer with its
 * flags and its drawn samples. AddTransfer settles the name, creates the item, classifies the
 * transfer and appends the item; the item's constructor makes an automation twin and, unless the
 * list has cleared BuildItemDraws, the samples. The lookups walk the items in order and answer the
 * first match. When a style library changes, the list rewrites the ranges inside the standard
 * transfers that use it and then has their items redraw.
 */
#include "transfers/uSymbolTransfers.h"

#include "foundation/uStringList.h"
#include "platform/uSysUtils.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------------------------
// TSymbolTransfersItem

TSymbolTransfersItem::TSymbolTransfersItem(const ComPtr<IMRLanguageManager> &ALanguageManager, bool AIsStyle,
                                           const ComPtr<ISymbolTransfer> &ATransfer, TSymbolTransfersList *AOwner)
    : TTransferItemBase(AOwner), LanguageManager(ALanguageManager), Transfer(ATransfer), IsStyle(AIsStyle)
{
    ID = TransferIdentity(ComPtr<IUnknown>(Transfer));
    // One of the two twin fields is filled, by the item's type, and the other stays nil.
    const ComPtr<TTransferItemTwin> twin = TTransferItemTwin::Make(this, IsStyle ? 1 : 0);
    if (IsStyle)
        StyleAutomation = twin;
    else
        SymbolAutomation = twin;
    // An item without an owner draws at once. When the owner has cleared BuildItemDraws, GetDraw
    // answers nil until BuildDraws or RebuildDraws has run.
    if (!Owner || Owner->BuildItemDraws)
        BuildDraws();
}

TSymbolTransfersItem::~TSymbolTransfersItem()
{
    // The twin was made with a pointer to this item and is reference-counted, so an outside holder
    // may keep it longer than the item lives; it has to be unlinked before the item goes.
    TTransferItemTwin::Unlink(StyleAutomation);
    TTransferItemTwin::Unlink(SymbolAutomation);
}

void TSymbolTransfersItem::SetName(const QString &AName)
{
    if (AName == Name)
        return;
    Name = AName;
    Changed();
}

QString TSymbolTransfersItem::GetKindKey() const
{
    // The kind is told by the interfaces the transfer answers, asked in a fixed order: a transfer
    // that answers more than one gets the key of the first.
    if (!Transfer)
        return QString();
    if (Transfer.query<IStdSymbolTransfer>())
        return QStringLiteral("caMirelTransfer");
    if (Transfer.query<ITableSymbolTransferByVariant>())
        return QStringLiteral("caVariantTableTransfer");
    if (Transfer.query<IRangeSymbolTransferByVariant>())
        return QStringLiteral("caVariantRangeTransfer");
    return QString();
}

TSymbolTransferDraw *TSymbolTransfersItem::GetDraw(qint32 Kind) const
{
    // A style item fills PointsDraw alone, so the other two draws are nil for it.
    switch (NormalizeGeometryKind(Kind)) {
    case 1: return PointsDraw.get();
    case 2: return LinesDraw.get();
    case 3: return AreasDraw.get();
    default: return nullptr;
    }
}

void TSymbolTransfersItem::BuildDraws()
{
    // A draw the item has already is built again in place: the windows that show it keep a valid draw.
    if (IsStyle) {
        if (!PointsDraw)
            PointsDraw = std::make_shared<TSymbolTransferDraw>(LanguageManager, Transfer, 70, 230);
        // A draw kept from an earlier build still holds the transfer it was made with, so the
        // item's current one is set before the samples are built.
        PointsDraw->Transfer = Transfer;
        PointsDraw->GeometryKind = 1;
        PointsDraw->BuildStyles(-1, -1);
        return;
    }
    TSymbolTransferDrawPtr *draws[3] = {&AreasDraw, &LinesDraw, &PointsDraw};
    for (int i = 0; i < 3; ++i) {
        TSymbolTransferDrawPtr &draw = *draws[i];
        if (!draw)
            draw = std::make_shared<TSymbolTransferDraw>(LanguageManager, Transfer, 24, 80);
        draw->Transfer = Transfer;
        // The array runs areas, lines, points, so 3 - i gives the matching kind: i = 0 is
        // AreasDraw with kind 3, i = 2 is PointsDraw with kind 1. The array's order and this
        // formula must change together.
        draw->GeometryKind = 3 - i;
        draw->BuildSymbols();
    }
}

void TSymbolTransfersItem::FreeDraws()
{
    // This drops the item's own references. A holder that shares a draw keeps it alive, but the
    // next BuildDraws makes new objects and no longer updates that one.
    PointsDraw.reset();
    LinesDraw.reset();
    AreasDraw.reset();
}

void TSymbolTransfersItem::RebuildDraws()
{
    BuildDraws();
}

bool TSymbolTransfersItem::UsesLibrary(ISymbolLibrary *Library) const
{
    if (!Transfer || !Library)
        return false;
    const bool answers = Transfer.query<IStdSymbolTransfer>() || Transfer.query<ITableSymbolTransferByVariant>()
        || Transfer.query<IRangeSymbolTransferByVariant>();
    return answers && Transfer->usesLibrary(Library);
}

// ---------------------------------------------------------------------------------------------------------------
// TSymbolTransfersList

TSymbolTransfersList::TSymbolTransfersList(const ComPtr<IMRLanguageManager> &ALanguageManager, qint32 Kind)
    : IsStyle(Kind == 1), LanguageManager(ALanguageManager)
{
    CreateTwin();
}

TSymbolTransfersList::~TSymbolTransfersList()
{
    TTransfersListTwin::Unlink(Automation);
    // The handlers are emptied before Clear, so that removing the items cannot call into an owner
    // that may be going away itself.
    OnDelete = nullptr;
    OnAdd = nullptr;
    OnItemChange = nullptr;
    Clear();
}

void TSymbolTransfersList::CreateTwin()
{
    // Unlinking first lets CreateTwin run again on a list that has a twin: the former one is
    // detached before its reference is replaced.
    TTransfersListTwin::Unlink(Automation);
    Automation = TTransfersListTwin::Make(this, IsStyle ? 1 : 0);
}

int TSymbolTransfersList::AddTransfer(const QString &Name, const QString &Description, bool MakeUnique,
                                      const ComPtr<ISymbolTransfer> &Transfer)
{
    QString name = Name;
    // The number is put after the original name, so suffixes do not pile up: with "Road" and
    // "Road(2)" taken, n = 2 is refused and n = 3 gives "Road(3)".
    if (MakeUnique && !IsNameValid(name))
        for (int n = 2; !IsNameValid(name); ++n)
            name = Name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
    if (!IsNameValid(name))
        return -1;
    auto item = std::make_unique<TSymbolTransfersItem>(LanguageManager, IsStyle, Transfer, this);
    // The name is written directly, because SetName would call Changed for an item the list does
    // not hold yet.
    item->Name = name;
    item->Description = Description;
    const ComPtr<IUnknown> t(Transfer);
    // The branches exclude each other, so at most one flag is set here. A transfer of none of
    // these kinds keeps value type 0.
    if (IsStdSymbolTransfer(t)) {
        item->Standard = true;
        item->ValueType = 3;
    } else if (IsRangeSymbolTransfer(t)) {
        item->Range = true;
        item->ValueType = GetSymbolTransferValueType(t);
    } else if (IsTableSymbolTransfer(t)) {
        item->Table = true;
        item->ValueType = GetSymbolTransferValueType(t);
    }
    return Append(std::move(item));
}

void TSymbolTransfersList::SetDefaultIndex(int Index)
{
    SetDefaultItem(GetItem(Index));
}

int TSymbolTransfersList::IndexOfStyleItemTwin(const ComPtr<IUnknown> &Twin) const
{
    // A nil twin is refused first, since items of a symbol list have a nil StyleAutomation that it
    // could be compared with.
    if (!Twin)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (SameComObject(ComPtr<IUnknown>(FItems[size_t(i)]->StyleAutomation), Twin))
            return i;
    return -1;
}

int TSymbolTransfersList::IndexOfStdTransferForSymbol(ISymbolLibrary *Library, qint32 Kind, qint32 Number) const
{
    const qint32 kind = NormalizeGeometryKind(Kind);
    for (int i = 0; i < Count(); ++i) {
        TSymbolTransfersItem *item = FItems[size_t(i)].get();
        // UsesLibrary is false for a nil library, so such a search ends with -1.
        if (!item->Standard || !item->UsesLibrary(Library))
            continue;
        const ComPtr<IStdSymbolTransfer> std = item->Transfer.query<IStdSymbolTransfer>();
        if (!std)
            continue;
        qint32 number = 0;
        OleVariant library;
        OleCheck(std->symbolOfCode(kind, Number, number, library));
        ComPtr<ISymbolLibrary> lib;
        // The code must give the same number in the same library. If code 105 stands for symbol 5,
        // a search for 105 passes this item over.
        if (library.IsInterface() && SUCCEEDED(LibraryOfVariant(library, lib)) && lib.get() == Library
            && number == Number)
            return i;
    }
    return -1;
}

bool TSymbolTransfersList::UsesLibrary(ISymbolLibrary *Library) const
{
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto &item) { return item->UsesLibrary(Library); });
}

void TSymbolTransfersList::StyleLibraryChanged(ISymbolLibrary *Library, qint32 Flags)
{
    if (!IsStyle || !(Flags & 1) || !Library)
        return;
    for (const auto &item : FItems) {
        const ComPtr<IStdSymbolTransfer> std = item->Transfer ? item->Transfer.query<IStdSymbolTransfer>()
                                                              : ComPtr<IStdSymbolTransfer>();
        if (!std || !std->usesLibrary(Library))
            continue;
        // Every range of the library is read before any is removed or added, so a range added again is not met
        // once more.
        struct TRange {
            qint32 First, Last, Delta;
        };
        QList<TRange> ours;
        if (const ComPtr<ITransferItems> ranges = GetSymbolTransferKindItems(ComPtr<IUnknown>(std), 1))
            for (qint32 r = 0; r < ranges->count(); ++r) {
                TTransferItem range;
                OleCheck(ranges->item(r, range));
                if (range.Library && SameObject(range.Library.get(), Library))
                    ours.append({range.Value.AsInteger(), range.Value2.AsInteger(), range.Symbol});
            }
        // These bounds start as an empty interval. If the library reports min above max, its
        // ranges are removed and none is added back.
        qint32 min = 0, max = -1;
        // A library that tells no style range keeps the ranges it has.
        if (!ours.isEmpty() && GetStyleLibraryRange(ComPtr<IUnknown>(Library), min, max))
            for (const TRange &range : ours) {
                OleCheck(std->removeRange(1, range.First, range.Last));
                // Codes F..L stand for the styles F - D..L - D.
                const qint64 first = std::max<qint64>(qint64(range.First) - range.Delta, min);
                // Codes 101..120 with delta 100 are styles 1..20. If the library now has styles
                // 5..12, first is 5 and last is 12, and codes 105..112 are added. With styles
                // 30..40, first is 30 and last is 20, so the range goes. The 64-bit values keep
                // the subtraction from overflowing.
                const qint64 last = std::min<qint64>(qint64(range.Last) - range.Delta, max);
                if (min <= max && first <= last)
                    OleCheck(std->addRange(1, qint32(first + range.Delta), qint32(last + range.Delta), range.Delta,
                                           LibraryVariant(Library)));
            }
        // The samples are built again even if no range was rewritten.
        item->RebuildDraws();
    }
}
