/*
 * Runs a small modal dialog that asks for a WFS server address, a user name and a password, and
 * remembers confirmed addresses in the registry. GetWFSParamsByDialog drives it in a fixed order:
 * captions, the caller's user name, the stored history, the modal run, and after OK the copying
 * back and saving of the texts. The address box is the shared state: LoadHistory fills its list,
 * and SaveHistory writes that list back behind the confirmed address. Registry failures are logged
 * and never stop the dialog.
 */
#include "datatree/fAddWFS.h"

#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

const char *const WFSHistoryKey = "Software\\Mirel Software\\Mirel 2001\\WFS";

namespace {
// A history longer than this is not a history but damage; it is read no further.
constexpr qint32 MaxHistoryCount = 10000;
} // namespace

TGetWFSParamsF::TGetWFSParamsF(QWidget *Owner, IMRLanguageManager *LanguageManager)
    : TFormEx(Owner), FLanguageManager(LanguageManager)
{
    setObjectName(QStringLiteral("GetWFSParamsF"));
    laWFS = new QLabel(QStringLiteral("WFS server:"), this);
    laWFS->setObjectName(QStringLiteral("laWFS"));
    cbUrl = new QComboBox(this);
    cbUrl->setObjectName(QStringLiteral("cbUrl"));
    cbUrl->setEditable(true);
    // Enter must not add the typed text to the list: SaveHistory takes the items as the old
    // history and writes the current text ahead of them itself.
    cbUrl->setInsertPolicy(QComboBox::NoInsert);
    cbUrl->setMinimumWidth(320);
    laWFS->setBuddy(cbUrl);
    laUserID = new QLabel(QStringLiteral("User:"), this);
    laUserID->setObjectName(QStringLiteral("laUserID"));
    eUserID = new QLineEdit(this);
    eUserID->setObjectName(QStringLiteral("eUserID"));
    laUserID->setBuddy(eUserID);
    laPassword = new QLabel(QStringLiteral("Password:"), this);
    laPassword->setObjectName(QStringLiteral("laPassword"));
    ePassword = new QLineEdit(this);
    ePassword->setObjectName(QStringLiteral("ePassword"));
    ePassword->setEchoMode(QLineEdit::Password);
    laPassword->setBuddy(ePassword);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto *form = new QFormLayout;
    form->addRow(laWFS, cbUrl);
    form->addRow(laUserID, eUserID);
    form->addRow(laPassword, ePassword);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setSizeGripEnabled(false);
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

void TGetWFSParamsF::SetCaptions()
{
    // Without a language manager the English captions set by the constructor stay.
    if (!FLanguageManager)
        return;
    const auto text = [this](const char *Key) { return FLanguageManager->getText(QString::fromLatin1(Key)); };
    setWindowTitle(text("caWFSParams"));
    btOK->setText(text("btOK"));
    btCancel->setText(text("btCancel"));
    laWFS->setText(text("caWFSParamsServer"));
    laUserID->setText(text("caWFSParamsUser"));
    laPassword->setText(text("caWFSParamPassword"));
}

void TGetWFSParamsF::btOKClick()
{
    // FormCloseQuery can only withdraw this consent, so it has to start as true.
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        SetModalResult(this, mrOk);
}

void TGetWFSParamsF::FormCloseQuery(bool &CanClose)
{
    if (cbUrl->currentText().isEmpty()) {
        CanClose = false;
        cbUrl->setFocus();
    }
}

// Fills the address list and, if still empty, the user name. The list is built outside the try
// block, so addresses read before a failure are still offered.
void TGetWFSParamsF::LoadHistory()
{
    QStringList list;
    try {
        TRegistry reg(true);
        if (!reg.OpenKeyReadOnly(QString::fromLatin1(WFSHistoryKey)))
            return;
        // Value is left untouched, and false returned, when the entry is missing or is not a text.
        const auto readString = [&reg](const QString &Name, QString &Value) {
            if (reg.GetDataType(Name) != TRegDataType::rdString && reg.GetDataType(Name) != TRegDataType::rdExpandString)
                return false;
            Value = reg.ReadString(Name);
            return true;
        };
        QString user;
        // A user name given by the caller wins over the stored one, which is why it has to be set
        // before this method runs.
        if (eUserID->text().isEmpty() && readString(QStringLiteral("User"), user))
            eUserID->setText(user);
        qint32 count = 0;
        if (reg.GetDataType(QStringLiteral("Count")) == TRegDataType::rdInteger)
            count = reg.ReadInteger(QStringLiteral("Count"));
        // Only the values present are read, whatever the count claims.
        const QStringList names = reg.GetValueNames();
        // A negative count becomes 0. With User, Count and three addresses stored there are five
        // names, so a count of 1000000 gives five rounds, and the last two find no address and are
        // skipped.
        count = qBound(0, count, qMin<qint32>(MaxHistoryCount, qint32(names.size())));
        for (qint32 i = 0; i < count; ++i) {
            QString url;
            if (!readString(QStringLiteral("WFSServer") + QString::number(i), url))
                continue;
            if (!list.contains(url, Qt::CaseInsensitive))
                list.append(url);
        }
    } catch (const Exception &) {
        // A damaged store gives no history.
        DebugLogException(QStringLiteral("TGetWFSParamsF.LoadHistory"));
    }
    cbUrl->clear();
    cbUrl->addItems(list);
    // Adding items to an empty combo box selects the first one; this undoes it, so the dialog
    // opens with an empty address.
    cbUrl->setCurrentIndex(-1);
    cbUrl->setEditText(QString());
}

// Writes the confirmed address as number 0 and moves the listed ones up by one. With A and B
// listed and B confirmed, the store holds B, A, B and a count of 3; the next LoadHistory drops the
// repeated B.
void TGetWFSParamsF::SaveHistory()
{
    try {
        TRegistry reg;
        if (!reg.OpenKey(QString::fromLatin1(WFSHistoryKey), true))
            return;
        const qint32 items = cbUrl->count();
        reg.WriteString(QStringLiteral("User"), eUserID->text());
        reg.WriteInteger(QStringLiteral("Count"), items + 1);
        reg.WriteString(QStringLiteral("WFSServer0"), cbUrl->currentText());
        for (qint32 i = 0; i < items; ++i)
            reg.WriteString(QStringLiteral("WFSServer") + QString::number(i + 1), cbUrl->itemText(i));
        reg.CloseKey();
    } catch (const Exception &) {
        // The history is a convenience: when it cannot be written the confirmed texts still go back.
        DebugLogException(QStringLiteral("TGetWFSParamsF.SaveHistory"));
    }
}

bool GetWFSParamsByDialog(QWidget *Owner, IMRLanguageManager *LanguageManager, QString &URL, QString &User,
                          QString &Password)
{
    TGetWFSParamsF form(Owner, LanguageManager);
    form.SetCaptions();
    if (!User.isEmpty())
        form.eUserID->setText(User);
    form.LoadHistory();
    if (ShowModal(&form) != mrOk)
        return false;
    // The caller's texts are changed from here on only, after OK, and before saving, so a failing
    // registry cannot lose them.
    URL = form.cbUrl->currentText();
    User = form.eUserID->text();
    Password = form.ePassword->text();
    form.SaveHistory();
    return true;
}
