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
    if (Transfer.query<INumberTableColorTransfer>())
        return QStringLiteral("caNumberTableTransfer");
    if (Transfer.query<INumberRangeColorTransfer>())
        return QStringLiteral("caNumberRangeTransfer");
    if (Transfer.query<IStringTableColorTransfer>())
        return QStringLiteral("caStringTableTransfer");
    if (Transfer.query<IStringRangeColorTransfer>())
        return QStringLiteral("caStringRangeTransfer");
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

int TColorTransfersList::Add(const QString &Name, const QString &Description, const ComPtr<IColorTransfer> &Transfer)
{
    if (!IsNameValid(Name))
        return -1;
    auto item = std::make_unique<TColorTransferItem>(this, Transfer);
    item->Name = Name;
    item->Description = Description;
    return Append(std::move(item));
}
