// DBF tables of the project definition: any bytes as "znacky.dbf", read as a legacy symbol-key table by the import
// wizard of the project definition editor, and as the source of a column's allowed values by the column dialog
// (a text column and an integer column, each from the field the input's last byte picks). A table the wizard
// cannot use ends without rows and with its reason shown; reading never changes the table or its folder. The
// table definitions and the values that were read go into the project file's definition and read back from it to
// the same definition.
#include "fuzz/uFuzzTarget.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "platform/uProgramInfo.h"
#include "projectdef/fGetField.h"
#include "projectdef/fImportZDBF.h"
#include "projectdef/fNewDBItem.h"
#include "projectdef/fZnackyDBF.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeWidget>

namespace dbftables_fuzz {

class TApplication : public IZnackyDBFApplication {
public:
    TProjectDef_ Definition;
    TSymbolLibsList Libs;
    TStyleLibsList Styles;
    ComPtr<IMRLanguageManager> Language;
    ComPtr<IDataConvertMR> Converter = CoDataConvertMR::Create();

    ComPtr<IMRLanguageManager> LanguageManager() override { return Language; }
    TProjectDef_ *ProjectDef() override { return &Definition; }
    void MarkProjectModified() override {}
    IColSymApplication *ColSymApplication() override { return nullptr; }
    QStringList ColorTransferNames() override { return {}; }
    QStringList SymbolTransferNames() override { return {}; }
    QStringList StyleTransferNames() override { return {}; }
    TSymbolLibsList *SymbolLibs() override { return &Libs; }
    TStyleLibsList *StyleLibs() override { return &Styles; }
    ComPtr<IDataConvertMR> DataConverter() override { return Converter; }
    ComPtr<ISubstPathManager> SubstPathManager() override { return {}; }
    void ShowMsg(quint32, qint32, const QString &, const QString &) override {}
    bool ShowExpressList(QWidget *, const QString &, QString &) override { return false; }
    void PushCursor(qint32) override {}
    void PopCursor() override {}
    qint32 DriveForDBFTable() override { return 0; }
};

// The user of the dialogs: picks the table as the DBF file, the field the input chooses, and counts the messages.
class TDialogs : public TFuzzModalHandler {
public:
    QString File;
    quint8 Field = 0;
    int Messages = 0;
    int ShowModal(QDialog &Form) override
    {
        if (auto *fields = qobject_cast<TGetFieldF *>(&Form); fields && fields->ListBox1->count() > 0) {
            fields->ListBox1->setCurrentRow(Field % fields->ListBox1->count());
            return mrOk;
        }
        return mrCancel;
    }
    int Message(TMessageCall &Call) override
    {
        ++Messages;
        return TFuzzModalHandler::Message(Call);
    }
    bool FileDialog(TFileDialogCall &Call) override
    {
        Call.FileName = File;
        Call.Files = {File};
        return true;
    }
};

struct TState {
    TApplication App;
    std::unique_ptr<TZnackyDBFF> Editor;
    std::unique_ptr<TImportZDBFF> Wizard;
    TColumnDef_ TextColumn, NumberColumn;
    std::unique_ptr<TNewDBItemF> TextValues, NumberValues;
};
TState *State = nullptr;

QString Folder() { return FuzzFolder() + QStringLiteral("/keys"); }

// The definition as the project file holds it.
QString Written(const TProjectDef_ &Def)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    Def.SaveToXML(root, nullptr);
    return doc.toString(1);
}

// Written, read back and written again: the same text.
void CheckReadsBack(const TProjectDef_ &Def)
{
    const QString first = Written(Def);
    QDomDocument doc;
    FUZZ_CHECK(bool(doc.setContent(first)));
    TProjectDef_ again;
    FUZZ_CHECK(again.LoadFromXML(doc.documentElement().firstChildElement(QStringLiteral("ProjectDef")), nullptr));
    FUZZ_CHECK(Written(again) == first);
}

// The folder's files with their bytes.
QMap<QString, QByteArray> FolderContent()
{
    QMap<QString, QByteArray> content;
    const QDir dir(Folder());
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        QFile f(dir.filePath(name));
        content.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return content;
}

std::unique_ptr<TNewDBItemF> ValuesDialog(TColumnDef_ &Column, const QString &Name, qint32 Type)
{
    Column.Name = Name;
    Column.Type = Type;
    Column.Precision = Type == adInteger ? 4 : 40;
    auto dialog = std::make_unique<TNewDBItemF>(nullptr, &State->App, &Column, 1);
    dialog->LoadColumn();
    dialog->rbColRes3->setChecked(true);
    return dialog;
}

// Allowed values read into the dialog's list (cleared first); their count.
int ImportValues(TNewDBItemF &Dialog, TDialogs &Dialogs)
{
    Dialog.Values->Clear();
    Dialog.lvValues->clear();
    Dialogs.Messages = 0;
    Dialog.acImportVExecute();
    const qint32 type = Dialog.SelectedType();
    for (int i = 0; i < Dialog.Values->Count(); ++i)
        FUZZ_CHECK(Dialog.Values->GetValue(i)->Type == type);
    FUZZ_CHECK(Dialog.lvValues->topLevelItemCount() == Dialog.Values->Count());
    return Dialog.Values->Count();
}

void Setup()
{
    RegisterOutsideDrawServers();
    State = new TState;
    State->App.Language = CoMRLanguageManager::Create();
    State->App.Language->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
    State->App.Libs.AddSymbolLibrary(QStringLiteral("Standard"), QString(), PROJECTDEF_STDLIB,
                                     std::shared_ptr<const TSymbolLibrary_>(BuildStandardSymbolLibrary()));
    State->Editor = std::make_unique<TZnackyDBFF>(nullptr, &State->App);
    State->Editor->FillTree(&State->App.Definition);
    State->Wizard = std::make_unique<TImportZDBFF>(State->Editor.get(), &State->App, State->Editor->RootNode);
    State->TextValues = ValuesDialog(State->TextColumn, QStringLiteral("NAME"), adVarWChar);
    State->NumberValues = ValuesDialog(State->NumberColumn, QStringLiteral("CODE"), adInteger);
    QDir().mkpath(Folder());
}

void Teardown()
{
    delete std::exchange(State, nullptr);
}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    // The folder holds the table alone (whatever else came into it failed the input that put it there).
    const QString table = WriteFuzzFile(QStringLiteral("keys/znacky.dbf"), Input);
    const QMap<QString, QByteArray> before{{QStringLiteral("znacky.dbf"), Input}};

    TDialogs dialogs;
    dialogs.File = table;
    dialogs.Field = Input.isEmpty() ? 0 : quint8(Input.back());
    IModalHandler *previous = SetModalHandler(&dialogs);
    struct TRestore {
        IModalHandler *Previous;
        ~TRestore() { SetModalHandler(Previous); }
    } restore{previous};

    // The symbol-key table: rows, or none and the reason.
    TImportZDBFF &wizard = *State->Wizard;
    wizard.eZDBFFile->setText(table);
    const bool read = wizard.ReadZDBF();
    FUZZ_CHECK(read == !wizard.Rows.empty());
    FUZZ_CHECK(int(wizard.Rows.size()) == wizard.lbTabs->count());
    FUZZ_CHECK(read || dialogs.Messages > 0);
    TProjectDef_ keys;
    for (const TImportZDBFF::TRow &row : wizard.Rows) {
        const TTableDef_ &t = *row.Table;
        FUZZ_CHECK(t.Geometry >= 1 && t.Geometry <= 3 && !t.Text && t.NameIsNumber);
        FUZZ_CHECK(t.Description == t.Description.trimmed());
        TTableDef_ *copy = keys.AddFreeTable(t.Geometry, false, t.Name);
        copy->Assign(t);
    }
    if (read)
        CheckReadsBack(keys);

    // Allowed values of a text and of an integer column.
    TProjectDef_ values;
    TTableDef_ *owner = values.AddFreeTable(1, false, OleVariant::FromI4(1));
    int count = 0;
    for (TNewDBItemF *dialog : {State->TextValues.get(), State->NumberValues.get()}) {
        count += ImportValues(*dialog, dialogs);
        dialog->Apply();
        auto column = std::make_unique<TColumnDef_>();
        column->Assign(dialog == State->TextValues.get() ? State->TextColumn : State->NumberColumn);
        owner->Append(std::move(column));
    }
    // Without values the columns are the dialogs' own, the same for every input.
    if (count > 0)
        CheckReadsBack(values);
    FUZZ_CHECK(FolderContent() == before);
    // What the input left in the wizard and the dialogs goes with it: an input that ends holding more than it began
    // with is run again by libFuzzer, which looks for a leak.
    wizard.Rows.clear();
    wizard.lbTabs->clear();
    for (TNewDBItemF *dialog : {State->TextValues.get(), State->NumberValues.get()}) {
        dialog->Values->Clear();
        dialog->lvValues->clear();
    }
    State->TextColumn.Restriction.reset();
    State->NumberColumn.Restriction.reset();
    // What the dialogs left to the event loop (the widgets' gestures) goes now: no loop runs between inputs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace dbftables_fuzz

extern const TFuzzTarget FuzzDbfTables{"dbftables", dbftables_fuzz::Setup, dbftables_fuzz::Run, dbftables_fuzz::Teardown};
