#include "transfers/fTrfDescr.h"

#include "colour/uColorTransfers.h"
#include "foundation/uClassesEx.h"
#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolTransfers.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TTrfDescrF::TTrfDescrF(QWidget *Owner, bool Library, qint32 HelpContext, IMRLanguageManager *ALanguageManager)
    : QDialog(Owner), LanguageManager(ALanguageManager)
{
    setObjectName(QStringLiteral("TrfDescrF"));
    laName = NamedControl(new QLabel(QStringLiteral("&Name:"), this), "laName");
    eName = NamedControl(new QLineEdit(this), "eName");
    laName->setBuddy(eName);
    laDescr = NamedControl(new QLabel(QStringLiteral("&Description:"), this), "laDescr");
    eDescr = NamedControl(new QLineEdit(this), "eDescr");
    laDescr->setBuddy(eDescr);
    auto *fields = new QFormLayout;
    fields->addRow(laName, eName);
    fields->addRow(laDescr, eDescr);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(CreateButtonRow(this, btOK, btCancel, &btHelp));
    setWindowTitle(Library ? QStringLiteral("Library") : QStringLiteral("Transfer"));
    resize(380, 120);
    if (LanguageManager) {
        setWindowTitle(LanguageManager->getText(Library ? QStringLiteral("caTNDCaptionLib")
                                                        : QStringLiteral("caTNDCaptionTrf")));
        btOK->setText(LanguageManager->getText(QStringLiteral("btOK")));
        btCancel->setText(LanguageManager->getText(QStringLiteral("btCancel")));
        btHelp->setText(LanguageManager->getText(QStringLiteral("btHelp")));
        laName->setText(LanguageManager->getText(QStringLiteral("caName")));
        laDescr->setText(LanguageManager->getText(QStringLiteral("caDescription")));
    }
    SetHelpContext(this, HelpContext);
    for (QWidget *w : findChildren<QWidget *>())
        SetHelpContext(w, HelpContext);
    connect(btHelp, &QPushButton::clicked, this, [HelpContext] { ApplicationHelpContext(HelpContext); });
    ConnectOKButton(this, btOK, [this](bool &CanClose) { CloseQuery(CanClose); });
}

void TTrfDescrF::Refuse(const QString &Text)
{
    Beep();
    MessageBox(this, Text, QString(), MB_OK | MB_ICONERROR);
    eName->selectAll();
    eName->setFocus();
}

void TTrfDescrF::CloseQuery(bool &CanClose)
{
    const auto text = [this](const char *Key, const char *BuiltIn) {
        return LanguageManager ? LanguageManager->getText(QLatin1String(Key)) : QString::fromLatin1(BuiltIn);
    };
    const QString name = eName->text();
    if (name.trimmed().isEmpty()) {
        CanClose = false;
        Refuse(text("msCTWNoName", "Enter a name."));
        return;
    }
    if (NameTaken && NameTaken(name)) {
        CanClose = false;
        Refuse(FormatMessage(text("msCTWDuplicatesName", "The name '%s' is used already."), {name}));
    }
}

namespace {

// The items' names of a list compared with the typed one, ignoring case in the user's locale.
template<class List> std::function<bool(const QString &)> NameTakenIn(List *Items, int Index)
{
    if (!Items)
        return {};
    return [Items, Index](const QString &Name) {
        for (int i = 0; i < Items->Count(); ++i)
            if (i != Index && AnsiCompareText(Items->GetItem(i)->Name, Name) == 0)
                return true;
        return false;
    };
}

bool RunDescrDialog(QWidget *Owner, bool Library, const std::function<bool(const QString &)> &NameTaken,
                    qint32 HelpContext, IMRLanguageManager *LanguageManager, QString &Description, QString &Name)
{
    TTrfDescrF form(Owner, Library, HelpContext, LanguageManager);
    form.NameTaken = NameTaken;
    form.eName->setText(Name);
    form.eDescr->setText(Description);
    if (ShowModal(&form) != mrOk)
        return false;
    Name = form.eName->text();
    Description = form.eDescr->text();
    return true;
}

} // namespace

bool EditSymbolTransferDescrByDialog(QWidget *Owner, TSymbolTransfersList *List, int Index, qint32 HelpContext,
                                     IMRLanguageManager *LanguageManager, QString &Description, QString &Name)
{
    return RunDescrDialog(Owner, false, NameTakenIn(List, Index), HelpContext, LanguageManager, Description, Name);
}

bool EditColorTransferDescrByDialog(QWidget *Owner, TColorTransfersList *List, int Index, qint32 HelpContext,
                                    IMRLanguageManager *LanguageManager, QString &Description, QString &Name)
{
    return RunDescrDialog(Owner, false, NameTakenIn(List, Index), HelpContext, LanguageManager, Description, Name);
}

bool EditLibraryDescrByDialog(QWidget *Owner, TObjectList *List, int Index, qint32 HelpContext,
                              IMRLanguageManager *LanguageManager, QString &Description, QString &Name)
{
    return RunDescrDialog(Owner, true, NameTakenIn(List, Index), HelpContext, LanguageManager, Description, Name);
}
