/*
 * Asks for a library file, its name and description, and the details of an optional transfer, and
 * hands the answers back through reference parameters. Both entry functions build a TOpenSymLibF
 * in the wanted mode and pass it to RunOpenLibraryDialog, which loads the controls, shows the
 * dialog modally and copies the controls back only on OK. Pressing OK runs CloseQuery, which tests
 * the fields against the open libraries and existing transfers and lets Refuse report the first
 * one that fails. SymbolMode decides the texts, the file filter, the help topic and the type to
 * which Libraries is cast.
 */
#include "transfers/fOpenSymLib.h"

#include "foundation/uClassesEx.h"
#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uSysUtils.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Sets English texts first and replaces them only when a language manager is given, so the dialog
// can be used without one. ASymbolMode must match the list passed as ALibraries: CloseQuery casts
// that list to TSymbolLibsList when it is true and to TStyleLibsList when it is false, with no
// check at run time.
TOpenSymLibF::TOpenSymLibF(QWidget *Owner, bool ASymbolMode, TSymbolTransfersList *ATransfers, TObjectList *ALibraries,
                           IMRLanguageManager *ALanguageManager)
    : QDialog(Owner), SymbolMode(ASymbolMode), Transfers(ATransfers), Libraries(ALibraries),
      LanguageManager(ALanguageManager), HelpContext(ASymbolMode ? 3051 : 3065)
{
    setObjectName(QStringLiteral("OpenSymLibF"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    laFile = NamedControl(new QLabel(QStringLiteral("Library file:"), this), "laFile");
    eFile = NamedControl(new QLineEdit(this), "eFile");
    btBrowse = NamedControl(new QPushButton(QStringLiteral("..."), this), "btBrowse");
    // Push buttons in a QDialog are auto-default from the start; without this, Enter in a line
    // edit could open the file dialog instead of pressing OK.
    btBrowse->setAutoDefault(false);
    laName = NamedControl(new QLabel(QStringLiteral("Name:"), this), "laName");
    eName = NamedControl(new QLineEdit(this), "eName");
    laDescr = NamedControl(new QLabel(QStringLiteral("Description:"), this), "laDescr");
    eDescr = NamedControl(new QLineEdit(this), "eDescr");
    cbCreate = NamedControl(new QCheckBox(QStringLiteral("Create transfer"), this), "cbCreate");
    laTrfName = NamedControl(new QLabel(QStringLiteral("Transfer name:"), this), "laTrfName");
    eTrfName = NamedControl(new QLineEdit(this), "eTrfName");
    laTrfDescr = NamedControl(new QLabel(QStringLiteral("Transfer description:"), this), "laTrfDescr");
    eTrfDescr = NamedControl(new QLineEdit(this), "eTrfDescr");
    cbAddStd = NamedControl(new QCheckBox(QStringLiteral("Add standard symbols to the transfer"), this), "cbAddStd");
    cbDef = NamedControl(new QCheckBox(QStringLiteral("Set as default"), this), "cbDef");

    auto *grid = new QGridLayout;
    grid->addWidget(laFile, 0, 0);
    grid->addWidget(eFile, 0, 1);
    grid->addWidget(btBrowse, 0, 2);
    grid->addWidget(laName, 1, 0);
    grid->addWidget(eName, 1, 1, 1, 2);
    grid->addWidget(laDescr, 2, 0);
    grid->addWidget(eDescr, 2, 1, 1, 2);
    grid->addWidget(cbCreate, 3, 0, 1, 3);
    grid->addWidget(laTrfName, 4, 0);
    grid->addWidget(eTrfName, 4, 1, 1, 2);
    grid->addWidget(laTrfDescr, 5, 0);
    grid->addWidget(eTrfDescr, 5, 1, 1, 2);
    grid->addWidget(cbAddStd, 6, 0, 1, 3);
    grid->addWidget(cbDef, 7, 0, 1, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    // This call supplies btOK, btCancel and btHelp, so it has to come before the texts, help
    // topics and connections below that use them.
    layout->addLayout(CreateButtonRow(this, btOK, btCancel, &btHelp));
    setWindowTitle(SymbolMode ? QStringLiteral("Open symbol library") : QStringLiteral("Open text style library"));

    OpenD.Kind = TFileDialogCall::Open;
    OpenD.FileMustExist = true;
    OpenD.Filter = QStringLiteral("*.MRS|*.MRS|*.*|*.*");
    if (LanguageManager) {
        const auto text = [this](const char *Key) { return LanguageManager->getText(QLatin1String(Key)); };
        setWindowTitle(text(SymbolMode ? "caOpenSLCaption" : "caOpenStyleLibCaption"));
        laFile->setText(text(SymbolMode ? "caOpenSLLibPath" : "caOpenStyleLibPath"));
        laName->setText(text("caName"));
        laDescr->setText(text("caDescription"));
        cbCreate->setText(text(SymbolMode ? "msOpenSLCreateTrf" : "caOpenStyleLibCreateTrf"));
        laTrfName->setText(text("caOpenStyleLibTrfName"));
        laTrfDescr->setText(text("caOpenStyleLibTrfDescr"));
        cbAddStd->setText(text("caOpenStyleLibAddStdSymToTrf"));
        cbDef->setText(text("caOpenStyleLibSetAsDefault"));
        btOK->setText(text("btOK"));
        btCancel->setText(text("btCancel"));
        btHelp->setText(text("btHelp"));
        // The filter is a run of label and pattern pairs split by bars: symbol mode offers two
        // entries, the library formats and all files, while style mode offers one.
        OpenD.Filter = SymbolMode ? QStringLiteral("*.MRS; *.SLI;*.XML|*.MRS; *.SLI;*.XML|*.*|*.*")
                                  : QStringLiteral("*.TTS|*.TTS");
    }
    SetHelpContext(this, HelpContext);
    for (QWidget *w : std::initializer_list<QWidget *>{eFile, btBrowse, eName, eDescr, cbCreate, btOK, btCancel, btHelp})
        SetHelpContext(w, HelpContext);
    connect(btHelp, &QPushButton::clicked, this, [this] { ApplicationHelpContext(HelpContext); });
    connect(btBrowse, &QPushButton::clicked, this, [this] { btBrowseClick(); });
    connect(cbCreate, &QCheckBox::clicked, this, [this] { UpdateTransferControls(); });
    // The OK button asks CloseQuery first; while that leaves CanClose false, the dialog stays open
    // with the entries as typed.
    ConnectOKButton(this, btOK, [this](bool &CanClose) { CloseQuery(CanClose); });
}

// Has to run after every change of cbCreate, whether by a click or from code. The standard-symbols
// box needs both a transfer to be created and symbol mode, so it stays disabled for style
// libraries.
void TOpenSymLibF::UpdateTransferControls()
{
    const bool create = cbCreate->isChecked();
    for (QLineEdit *edit : {eTrfName, eTrfDescr}) {
        edit->setEnabled(create);
        // The window colour while enabled, the button face while not.
        QPalette palette = edit->palette();
        // The colour comes from the dialog's palette and not from the edit's own, because an
        // earlier call has already overwritten the edit's Base colour and the normal one could not
        // be recovered from there.
        palette.setColor(QPalette::Base, QWidget::palette().color(create ? QPalette::Base : QPalette::Button));
        edit->setPalette(palette);
    }
    cbDef->setEnabled(create);
    cbAddStd->setEnabled(create && SymbolMode);
}

// Works on a copy of OpenD, so a cancelled choice leaves the stored settings alone and an accepted
// one passes on only the filter index. A path already in the file field overrides the initial
// folder and file name that RunOpenLibraryDialog stored.
void TOpenSymLibF::btBrowseClick()
{
    TFileDialogCall call = OpenD;
    const QFileInfo current(eFile->text());
    if (!eFile->text().isEmpty()) {
        call.InitialDir = current.path();
        call.FileName = current.fileName();
    }
    if (!ExecuteFileDialog(call))
        return;
    OpenD.FilterIndex = call.FilterIndex;
    eFile->setText(call.FileName);
    // Only the last extension is cut off: "roads.v2.MRS" proposes "roads.v2". The proposal goes
    // into empty name fields only, so a second browse changes neither typed names nor those
    // proposed by the first.
    const QString base = QFileInfo(call.FileName).completeBaseName();
    if (eName->text().isEmpty())
        eName->setText(base);
    if (eTrfName->text().isEmpty())
        eTrfName->setText(base);
}

// Reports one failed check. Args fill the placeholders of the message found under Key, and Focus
// must be a valid edit: it gets the focus after the message has closed, with its text selected so
// that typing replaces it.
void TOpenSymLibF::Refuse(const char *Key, const QStringList &Args, QLineEdit *Focus)
{
    Beep();
    // Without a language manager the check fails silently: beep and focus only.
    if (LanguageManager)
        MessageBox(this, FormatMessage(LanguageManager->getText(QLatin1String(Key)), Args), QString(),
                   MB_OK | MB_ICONERROR);
    Focus->setFocus();
    Focus->selectAll();
}

void TOpenSymLibF::CloseQuery(bool &CanClose)
{
    // Refusal is the starting answer, so each early return below keeps the dialog open and only
    // the last line lets it close.
    CanClose = false;
    const QString file = eFile->text();
    // isFile is false for a folder and for an empty path as well as for a missing file, so all
    // three get the same message.
    if (!QFileInfo(file).isFile()) {
        Refuse("msFileNotExists", {file}, eFile);
        return;
    }
    if (eName->text().trimmed().isEmpty()) {
        Refuse("msOpenSLNoName", {}, eName);
        return;
    }
    if (Libraries) {
        if (Libraries->IndexOfName(eName->text()) >= 0) {
            Refuse("msOpenSLDuplicateName", {eName->text()}, eName);
            return;
        }
        const bool fileOpen = SymbolMode ? static_cast<TSymbolLibsList *>(Libraries)->IndexOfFile(file) >= 0
                                         : static_cast<TStyleLibsList *>(Libraries)->IndexOfFile(file) >= 0;
        if (fileOpen) {
            Refuse(SymbolMode ? "msSymbolLibsDuplicate" : "msStyleLibsDuplicate",
                   {file}, eFile);
            return;
        }
        if (eTrfName->text().trimmed().isEmpty()) {
            Refuse("msCTWNoName", {}, eTrfName);
            return;
        }
        // A name already taken by another transfer matters only when a transfer is to be created.
        if (cbCreate->isChecked() && Transfers && Transfers->IndexOfName(eTrfName->text()) >= 0) {
            Refuse("msCTWDuplicatesName", {eTrfName->text()}, eTrfName);
            return;
        }
    }
    CanClose = true;
}

namespace {
// Shared run of both modes. AddStandard is null in style mode: the box is then shown unchecked and
// no value is written back. The reference parameters serve as input and output, and a cancelled
// dialog returns before the first of them is assigned.
bool RunOpenLibraryDialog(TOpenSymLibF &Form, const QString &InitialFolder, QString &FileName, QString &Name,
                          QString &Description, bool &CreateTransfer, QString &TransferName,
                          QString &TransferDescription, bool *AddStandard, bool &SetAsDefault)
{
    // Browse falls back on this folder and file name only while the file field is empty.
    Form.OpenD.InitialDir = InitialFolder;
    Form.OpenD.FileName = QFileInfo(FileName).fileName();
    Form.eFile->setText(FileName);
    Form.eName->setText(Name);
    Form.eDescr->setText(Description);
    Form.cbCreate->setChecked(CreateTransfer);
    Form.eTrfName->setText(TransferName);
    Form.eTrfDescr->setText(TransferDescription);
    Form.cbAddStd->setChecked(AddStandard ? *AddStandard : false);
    Form.cbDef->setChecked(SetAsDefault);
    // setChecked does not send the clicked signal to which the constructor connected this method,
    // so it is called here to match the controls to the loaded state of cbCreate.
    Form.UpdateTransferControls();
    if (ShowModal(&Form) != mrOk)
        return false;
    FileName = Form.eFile->text();
    Name = Form.eName->text();
    Description = Form.eDescr->text();
    CreateTransfer = Form.cbCreate->isChecked();
    TransferName = Form.eTrfName->text();
    TransferDescription = Form.eTrfDescr->text();
    if (AddStandard)
        *AddStandard = Form.cbAddStd->isChecked();
    SetAsDefault = Form.cbDef->isChecked();
    return true;
}
} // namespace

bool OpenSymbolLibraryByDialog(QWidget *Owner, const QString &InitialFolder, QString &FileName, QString &Name,
                               QString &Description, bool &CreateTransfer, QString &TransferName,
                               QString &TransferDescription, bool &AddStandard, bool &SetAsDefault,
                               TSymbolTransfersList *SymbolTransfers, TObjectList *SymbolLibraries,
                               IMRLanguageManager *LanguageManager)
{
    TOpenSymLibF form(Owner, true, SymbolTransfers, SymbolLibraries, LanguageManager);
    return RunOpenLibraryDialog(form, InitialFolder, FileName, Name, Description, CreateTransfer, TransferName,
                                TransferDescription, &AddStandard, SetAsDefault);
}

bool OpenStyleLibraryByDialog(QWidget *Owner, const QString &InitialFolder, QString &FileName, QString &Name,
                              QString &Description, bool &CreateTransfer, QString &TransferName,
                              QString &TransferDescription, bool &SetAsDefault, TSymbolTransfersList *StyleTransfers,
                              TObjectList *StyleLibraries, IMRLanguageManager *LanguageManager)
{
    // The false makes CloseQuery treat StyleLibraries as a TStyleLibsList; the nullptr below
    // stands for the missing add-standard answer.
    TOpenSymLibF form(Owner, false, StyleTransfers, StyleLibraries, LanguageManager);
    return RunOpenLibraryDialog(form, InitialFolder, FileName, Name, Description, CreateTransfer, TransferName,
                                TransferDescription, nullptr, SetAsDefault);
}
