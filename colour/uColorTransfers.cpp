/*
 * Holds the list of colour transfers and its items, and gives the application interface defaults
 * that do nothing. An item wraps one transfer and takes its ID from it; adding and renaming pass
 * the same name check of the list. The list and its items each make an automation twin that is
 * given a pointer to them, and unlink it when they are destroyed. The kind of a transfer is found
 * by asking which interfaces it supports, and the resulting key leads to the display text.
 */
#include "colour/uColorTransfers.h"
#include "colour/uTransferCommon.h"

#include <QHash>

#include "foundation/uStringList.h"
#include "platform/uSysUtils.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRFormixIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRLanguageIntf.h"

// ---------------------------------------------------------------------------------------------------------------
// The defaults of what the window, the wizard and the exchange files ask of the application

ComPtr<ISubstPathManager> IColorTransferApplication::SubstPathManager() { return {}; }
// An application that does not override these simply lacks the service: the answers are empty,
// false or zero, or a failure code where the call returns a result.
bool IColorTransferApplication::EditColorTransfer(qint32) { return false; }
bool IColorTransferApplication::UsesColorTransfer(const ComPtr<IUnknown> &) { return false; }
void IColorTransferApplication::RemoveFromWindowList(QWidget *) { }
void IColorTransferApplication::WriteLog(qint32, qint32, const QString &, const QString &) { }
ComPtr<ITDataCollection> IColorTransferApplication::DataCollection() { return {}; }
QList<IColorTransferApplication::TNamedExpression> IColorTransferApplication::NamedExpressions() { return {}; }
qint32 IColorTransferApplication::ShowNamedExpressions(QWidget *, const ComPtr<IUnknown> &, const QString &)
{
    return -1;
}
HRESULT IColorTransferApplication::PrepareExpressionHandler(const ComPtr<IUnknown> &, const QString &,
                                                            ComPtr<IFormixHandler> &)
{
    // The handler argument is left untouched, so a caller has to test the result before using it.
    return E_UNEXPECTED;
}
ComPtr<IUnknown> IColorTransferApplication::LegendItemData(TMapLegendItem_ *) { return {}; }
qint32 IColorTransferApplication::VirtualKeyboardAvailable() { return 0; }
HRESULT IColorTransferApplication::GetVirtKeyboardText(QString &) { return E_FAIL; }

TColorTransferItem::TColorTransferItem(TColorTransfersList *AOwner, const ComPtr<IColorTransfer> &ATransfer)
    : TTransferItemBase(AOwner), Transfer(ATransfer)
{
    ID = TransferIdentity(ComPtr<IUnknown>(Transfer));
    Automation = TColorTransferItemTwin::Make(this);
}

TColorTransferItem::~TColorTransferItem()
{
    // The twin was given a pointer to this item, so the tie is cut before the item goes.
    TColorTransferItemTwin::Unlink(Automation);
}

void TColorTransferItem::SetName(const QString &AName)
{
    // A refused name is dropped silently: Name stays and Changed is not called, so a caller has to
    // read Name back to find out. An item without an owner takes any name.
    if (AName == Name || (Owner && !Owner->IsNameValid(AName, this)))
        return;
    Name = AName;
    Changed();
}

// The first interface that answers decides, so the order matters: a transfer that supports both
// IRangeColorTransferByVariant and INumberRangeColorTransfer is a "caVariantRangeTransfer". No
// transfer, or one with none of these interfaces, gives an empty key.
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

TColorTransfersList::TColorTransfersList()
{
    CreateTwin();
}

void TColorTransfersList::CreateTwin()
{
    // Unlinking the previous twin first lets this be called again to replace it.
    TColorTransfersTwin::Unlink(Automation);
    Automation = TColorTransfersTwin::Make(this);
}

TColorTransfersList::~TColorTransfersList()
{
    TColorTransfersTwin::Unlink(Automation);
    // The handlers are dropped before Clear, so emptying the list does not call listeners while it
    // is being destroyed.
    OnDelete = nullptr;
    OnAdd = nullptr;
    OnItemChange = nullptr;
    Clear();
}

int TColorTransfersList::Add(const QString &Name, const QString &Description, const ComPtr<IColorTransfer> &Transfer)
{
    // A refused name gives -1, and no item is created.
    if (!IsNameValid(Name))
        return -1;
    auto item = std::make_unique<TColorTransferItem>(this, Transfer);
    // Set directly, since SetName would repeat the check and report a change for an item that is
    // not yet in the list.
    item->Name = Name;
    item->Description = Description;
    return Append(std::move(item));
}

QString ColorTransferKindText(const TColorTransferItem *Item, IMRLanguageManager *LanguageManager)
{
    // Used without a language manager. The texts do not follow from the keys by a rule
    // ("caMirelTransfer" gives "Mirel Transfer", with a space), so a key added to GetKindKey needs
    // an entry here, or its text is empty.
    static const QHash<QString, QString> stored = {
        {QStringLiteral("caVariantRangeTransfer"), QStringLiteral("VariantRangeTransfer")},
        {QStringLiteral("caVariantTableTransfer"), QStringLiteral("variantTableTransfer")},
        {QStringLiteral("caMirelTransfer"), QStringLiteral("Mirel Transfer")},
        {QStringLiteral("caNumberTableTransfer"), QStringLiteral("NumberTableTransfer")},
        {QStringLiteral("caNumberRangeTransfer"), QStringLiteral("NumberRangerTransfer")},
        {QStringLiteral("caStringTableTransfer"), QStringLiteral("StringTableTransfer")},
        {QStringLiteral("caStringRangeTransfer"), QStringLiteral("StringRangeTransfer")},
    };
    const QString key = Item ? Item->GetKindKey() : QString();
    if (key.isEmpty())
        return QString();
    return LanguageManager ? LanguageManager->getText(key) : stored.value(key);
}
