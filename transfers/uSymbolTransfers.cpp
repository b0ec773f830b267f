#include "transfers/uSymbolTransfers.h"

#include "foundation/uStringList.h"
#include "platform/uSysUtils.h"

#include <algorithm>

QString TrimmedName(const QString &Name)
{
    int from = 0, to = int(Name.size());
    while (from < to && Name.at(from) <= QLatin1Char(' '))
        ++from;
    while (to > from && Name.at(to - 1) <= QLatin1Char(' '))
        --to;
    return Name.mid(from, to - from);
}

bool SameComObject(const ComPtr<IUnknown> &A, const ComPtr<IUnknown> &B)
{
    if (!A || !B)
        return false;
    const ComPtr<IDispatch> a = A.query<IDispatch>();
    const ComPtr<IDispatch> b = B.query<IDispatch>();
    if (a && b)
        return static_cast<IUnknown *>(a.get()) == static_cast<IUnknown *>(b.get());
    return A.get() == B.get();
}

qint32 TransferIdentity(const ComPtr<IUnknown> &Transfer)
{
    const ComPtr<ITransferIdentity> identity = Transfer ? Transfer.query<ITransferIdentity>()
                                                        : ComPtr<ITransferIdentity>();
    return identity ? identity->transferID() : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// TSymbolTransfersItem

TSymbolTransfersItem::TSymbolTransfersItem(const ComPtr<IMRLanguageManager> &ALanguageManager, bool AIsStyle,
                                           const ComPtr<ISymbolTransfer> &ATransfer, TSymbolTransfersList *AOwner)
    : LanguageManager(ALanguageManager), Owner(AOwner), Transfer(ATransfer), IsStyle(AIsStyle)
{
    ID = TransferIdentity(ComPtr<IUnknown>(Transfer));
    ComPtr<TTransferItemTwin> twin(new TTransferItemTwin);
    twin->Item = this;
    if (IsStyle)
        StyleAutomation = twin;
    else
        SymbolAutomation = twin;
    if (!Owner || Owner->BuildItemDraws)
        BuildDraws();
}

TSymbolTransfersItem::~TSymbolTransfersItem()
{
    if (StyleAutomation)
        StyleAutomation->Item = nullptr;
    if (SymbolAutomation)
        SymbolAutomation->Item = nullptr;
}

void TSymbolTransfersItem::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TSymbolTransfersItem::SetName(const QString &AName)
{
    if (AName == Name)
        return;
    Name = AName;
    Changed();
}

void TSymbolTransfersItem::SetDescription(const QString &Text)
{
    if (Text == Description)
        return;
    Description = Text;
    Changed();
}

bool TSymbolTransfersItem::Rename(const QString &AName)
{
    if (Owner && !Owner->IsNameValid(AName, this))
        return false;
    SetName(AName);
    return true;
}

qint32 TSymbolTransfersItem::GetFlags() const
{
    return (Default ? TRF_DEFAULT : 0) | (ByVariant ? TRF_BYVARIANT : 0) | (Table ? TRF_TABLE : 0)
        | (Range ? TRF_RANGE : 0) | (Protected ? TRF_PROTECTED : 0) | (Standard ? TRF_STANDARD : 0);
}

void TSymbolTransfersItem::SetFlags(qint32 Flags)
{
    if (Flags == GetFlags())
        return;
    Protected = Flags & TRF_PROTECTED;
    Standard = Flags & TRF_STANDARD;
    Default = Flags & TRF_DEFAULT;
    Table = Flags & TRF_TABLE;
    Range = Flags & TRF_RANGE;
    ByVariant = Flags & TRF_BYVARIANT;
    if (Default && Owner)
        Owner->SetDefaultItem(this);
}

void TSymbolTransfersItem::SetAsDefault()
{
    if (Owner)
        Owner->SetDefaultItem(this);
}

QString TSymbolTransfersItem::GetKindKey() const
{
    const ComPtr<IUnknown> t(Transfer);
    if (IsStdSymbolTransfer(t))
        return QStringLiteral("caMirelTransfer");
    if (IsTableSymbolTransfer(t))
        return QStringLiteral("caVariantTableTransfer");
    if (IsRangeSymbolTransfer(t))
        return QStringLiteral("caVariantRangeTransfer");
    return QString();
}

TSymbolTransferDraw *TSymbolTransfersItem::GetDraw(qint32 Kind) const
{
    switch (NormalizeGeometryKind(Kind)) {
    case 1: return PointsDraw.get();
    case 2: return LinesDraw.get();
    case 3: return AreasDraw.get();
    default: return nullptr;
    }
}

void TSymbolTransfersItem::BuildDraws()
{
    if (IsStyle) {
        auto draw = std::make_unique<TSymbolTransferDraw>(LanguageManager, Transfer, 70, 230);
        draw->GeometryKind = 1;
        draw->BuildStyles(-1, -1);
        PointsDraw = std::move(draw);
        return;
    }
    std::unique_ptr<TSymbolTransferDraw> *draws[3] = {&AreasDraw, &LinesDraw, &PointsDraw};
    for (int i = 0; i < 3; ++i) {
        auto draw = std::make_unique<TSymbolTransferDraw>(LanguageManager, Transfer, 24, 80);
        draw->GeometryKind = 3 - i;
        draw->BuildSymbols();
        *draws[i] = std::move(draw);
    }
}

void TSymbolTransfersItem::FreeDraws()
{
    PointsDraw.reset();
    LinesDraw.reset();
    AreasDraw.reset();
}

void TSymbolTransfersItem::RebuildDraws()
{
    FreeDraws();
    BuildDraws();
}

bool TSymbolTransfersItem::UsesLibrary(ISymbolLibrary *Library) const
{
    return Transfer && Library && Transfer->usesLibrary(Library);
}

// ---------------------------------------------------------------------------------------------------------------
// TSymbolTransfersList

TSymbolTransfersList::TSymbolTransfersList(const ComPtr<IMRLanguageManager> &ALanguageManager, qint32 Kind)
    : IsStyle(Kind == 1), LanguageManager(ALanguageManager)
{
}

TSymbolTransfersList::~TSymbolTransfersList()
{
    OnDelete = nullptr;
    OnAdd = nullptr;
    OnItemChange = nullptr;
    Clear();
}

TSymbolTransfersItem *TSymbolTransfersList::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    return FItems[size_t(Index)].get();
}

int TSymbolTransfersList::IndexOf(const TSymbolTransfersItem *Item) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == Item)
            return i;
    return -1;
}

void TSymbolTransfersList::Delete(int Index)
{
    TSymbolTransfersItem *item = GetItem(Index);
    bool allow = true;
    if (OnDelete)
        OnDelete(item, allow);
    if (!allow)
        return;
    const int at = IndexOf(item);
    if (at >= 0)
        FItems.erase(FItems.begin() + at);
}

void TSymbolTransfersList::Clear()
{
    for (int i = Count() - 1; i >= 0; --i)
        if (i < Count())
            Delete(i);
}

bool TSymbolTransfersList::IsNameValid(const QString &Name, const TSymbolTransfersItem *Except) const
{
    if (TrimmedName(Name).isEmpty())
        return false;
    if (!Except)
        return IndexOfName(Name) < 0;
    for (const auto &item : FItems)
        if (item.get() != Except && AnsiCompareText(item->Name, Name) == 0)
            return false;
    return true;
}

int TSymbolTransfersList::AddTransfer(const QString &Name, const QString &Description, bool MakeUnique,
                                      const ComPtr<ISymbolTransfer> &Transfer)
{
    QString name = Name;
    if (MakeUnique && !IsNameValid(name))
        for (int n = 2; !IsNameValid(name); ++n)
            name = Name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
    if (!IsNameValid(name))
        return -1;
    auto item = std::make_unique<TSymbolTransfersItem>(LanguageManager, IsStyle, Transfer, this);
    item->Name = name;
    item->Description = Description;
    item->OnChange = [this](TSymbolTransfersItem *changed) {
        if (OnItemChange)
            OnItemChange(changed);
    };
    const ComPtr<IUnknown> t(Transfer);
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
    TSymbolTransfersItem *added = item.get();
    FItems.push_back(std::move(item));
    if (OnAdd)
        OnAdd(added);
    return IndexOf(added);
}

TSymbolTransfersItem *TSymbolTransfersList::DefaultItem() const
{
    for (const auto &item : FItems)
        if (item->Default)
            return item.get();
    return nullptr;
}

void TSymbolTransfersList::SetDefaultItem(TSymbolTransfersItem *Item)
{
    for (const auto &item : FItems)
        item->Default = item.get() == Item;
}

void TSymbolTransfersList::SetDefaultIndex(int Index)
{
    SetDefaultItem(GetItem(Index));
}

void TSymbolTransfersList::EnsureDefault()
{
    if (!DefaultItem())
        SetDefaultItem(GetItem(0));
}

int TSymbolTransfersList::IndexOfID(qint32 ID) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->ID == ID)
            return i;
    return -1;
}

int TSymbolTransfersList::IndexOfName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(FItems[size_t(i)]->Name, Name) == 0)
            return i;
    return -1;
}

int TSymbolTransfersList::IndexOfTransfer(const ComPtr<IUnknown> &Transfer) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameComObject(ComPtr<IUnknown>(FItems[size_t(i)]->Transfer), Transfer))
            return i;
    return -1;
}

int TSymbolTransfersList::IndexOfStyleItemTwin(const ComPtr<IUnknown> &Twin) const
{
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
        if (!item->Standard || !item->UsesLibrary(Library))
            continue;
        const ComPtr<IStdSymbolTransfer> std = item->Transfer.query<IStdSymbolTransfer>();
        if (!std)
            continue;
        qint32 number = 0;
        OleVariant library;
        OleCheck(std->symbolOfCode(kind, Number, number, library));
        ComPtr<ISymbolLibrary> lib;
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
    const ComPtr<ITTFTextStyleLibrary> styles = ComPtr<IUnknown>(Library).query<ITTFTextStyleLibrary>();
    for (const auto &item : FItems) {
        const ComPtr<IStdSymbolTransfer> std = item->Transfer ? item->Transfer.query<IStdSymbolTransfer>()
                                                              : ComPtr<IStdSymbolTransfer>();
        if (!std || !std->usesLibrary(Library))
            continue;
        const ComPtr<ITransferItems> ranges = GetSymbolTransferKindItems(ComPtr<IUnknown>(std), 1);
        struct TRange {
            qint32 First, Last;
        };
        QList<TRange> ours;
        for (qint32 r = 0; ranges && r < ranges->count(); ++r) {
            TTransferItem range;
            OleCheck(ranges->item(r, range));
            if (range.Library.get() == Library && range.Symbol == 0)
                ours.append({range.Value.AsInteger(), range.Value2.AsInteger()});
        }
        for (const TRange &range : ours) {
            OleCheck(std->removeRange(1, range.First, range.Last));
            qint32 min = 0, max = -1;
            if (styles)
                OleCheck(styles->getStyleRange(min, max));
            else
                OleCheck(Library->getSymbolRange(1, min, max));
            if (min > max)
                continue;
            const qint32 first = std::max(range.First, min), last = std::min(range.Last, max);
            if (first <= last)
                OleCheck(std->addRange(1, first, last, 0, LibraryVariant(Library)));
        }
        item->RebuildDraws();
    }
}
