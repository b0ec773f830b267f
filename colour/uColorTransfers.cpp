#include "colour/uColorTransfers.h"

#include "foundation/uStringList.h"
#include "platform/uSysUtils.h"
#include "transfers/uSymbolTransfers.h"

TColorTransferItem::TColorTransferItem(TColorTransfersList *AOwner, const ComPtr<IColorTransfer> &ATransfer)
    : Transfer(ATransfer), Owner(AOwner)
{
    ID = TransferIdentity(ComPtr<IUnknown>(Transfer));
}

void TColorTransferItem::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TColorTransferItem::SetName(const QString &AName)
{
    if (AName == Name || (Owner && !Owner->IsNameValid(AName, this)))
        return;
    Name = AName;
    Changed();
}

void TColorTransferItem::SetDescription(const QString &Text)
{
    if (Text == Description)
        return;
    Description = Text;
    Changed();
}

bool TColorTransferItem::Rename(const QString &AName)
{
    if (Owner && !Owner->IsNameValid(AName, this))
        return false;
    SetName(AName);
    return true;
}

qint32 TColorTransferItem::GetFlags() const
{
    return (Default ? TRF_DEFAULT : 0) | (ByVariant ? TRF_BYVARIANT : 0) | (Table ? TRF_TABLE : 0)
        | (Range ? TRF_RANGE : 0) | (Protected ? TRF_PROTECTED : 0) | (Standard ? TRF_STANDARD : 0);
}

void TColorTransferItem::SetFlags(qint32 Flags)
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

void TColorTransferItem::SetAsDefault()
{
    if (Owner)
        Owner->SetDefaultItem(this);
}

QString TColorTransferItem::GetKindKey() const
{
    if (!Transfer)
        return QString();
    if (Transfer.query<IRangeColorTransferByVariant>())
        return QStringLiteral("caVariantRangeTransfer");
    if (Transfer.query<ITableColorTransferByVariant>())
        return QStringLiteral("caVariantTableTransfer");
    if (Transfer.query<IMirelColorTransfer>())
        return QStringLiteral("caMirelTransfer");
    return QString();
}

// ---------------------------------------------------------------------------------------------------------------

TColorTransfersList::~TColorTransfersList()
{
    OnDelete = nullptr;
    OnAdd = nullptr;
    OnItemChange = nullptr;
    Clear();
}

TColorTransferItem *TColorTransfersList::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    return FItems[size_t(Index)].get();
}

int TColorTransfersList::IndexOf(const TColorTransferItem *Item) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == Item)
            return i;
    return -1;
}

void TColorTransfersList::Delete(int Index)
{
    TColorTransferItem *item = GetItem(Index);
    bool allow = true;
    if (OnDelete)
        OnDelete(item, allow);
    if (!allow)
        return;
    const int at = IndexOf(item);
    if (at >= 0)
        FItems.erase(FItems.begin() + at);
}

void TColorTransfersList::Clear()
{
    for (int i = Count() - 1; i >= 0; --i)
        if (i < Count())
            Delete(i);
}

bool TColorTransfersList::IsNameValid(const QString &Name, const TColorTransferItem *Except) const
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

int TColorTransfersList::Add(const QString &Name, const QString &Description, const ComPtr<IColorTransfer> &Transfer)
{
    if (!IsNameValid(Name))
        return -1;
    auto item = std::make_unique<TColorTransferItem>(this, Transfer);
    item->Name = Name;
    item->Description = Description;
    item->OnChange = [this](TColorTransferItem *changed) {
        if (OnItemChange)
            OnItemChange(changed);
    };
    TColorTransferItem *added = item.get();
    FItems.push_back(std::move(item));
    if (OnAdd)
        OnAdd(added);
    return IndexOf(added);
}

TColorTransferItem *TColorTransfersList::DefaultItem() const
{
    for (const auto &item : FItems)
        if (item->Default)
            return item.get();
    return nullptr;
}

void TColorTransfersList::SetDefaultItem(TColorTransferItem *Item)
{
    for (const auto &item : FItems)
        item->Default = item.get() == Item;
}

void TColorTransfersList::EnsureDefault()
{
    if (!DefaultItem() && Count() > 0)
        SetDefaultItem(GetItem(0));
}

void TColorTransfersList::FillStrings(TStringList &Strings) const
{
    Strings.Clear();
    for (const auto &item : FItems)
        Strings.AddObject(item->Name, item.get());
}

int TColorTransfersList::IndexOfID(qint32 ID) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->ID == ID)
            return i;
    return -1;
}

int TColorTransfersList::IndexOfName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(FItems[size_t(i)]->Name, Name) == 0)
            return i;
    return -1;
}

int TColorTransfersList::IndexOfTransfer(const ComPtr<IUnknown> &Transfer) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameComObject(ComPtr<IUnknown>(FItems[size_t(i)]->Transfer), Transfer))
            return i;
    return -1;
}

TColorTransferItem *TColorTransfersList::Item(const OleVariant &Key) const
{
    if (Key.IsString()) {
        const int index = IndexOfName(Key.AsString());
        return index < 0 ? nullptr : GetItem(index);
    }
    if (Key.VType() == varInteger)
        return GetItem(Key.AsInteger());
    return nullptr;
}
