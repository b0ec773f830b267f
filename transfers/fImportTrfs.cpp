/*
 * Imports symbol, style or colour transfers from an exchange file through a dialog with checkable
 * rows. RunImport drives it: the form reads the file into a private list, shows one row per
 * transfer, and after OK copies the checked ones into the project's list. The base form owns the
 * rows, commands and checks and reaches the transfers through virtual methods, which the symbol
 * and colour forms implement over their own list types. Row number and private list index are the
 * same throughout, and the project is changed only in Adopt. FileName must be set before ReadFile
 * and ApplyTexts.
 */
#include "transfers/fImportTrfs.h"

#include "foundation/uClassesEx.h"
#include "transfers/fColorTransfers.h"
#include "colour/fPreviewColorTrf.h"
#include "colour/uColorTransfers.h"
#include "foundation/uConvertTools.h"
#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRTransferIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "transfers/fPreviewStyleTrf.h"
#include "transfers/fPreviewSymTrf.h"
#include "transfers/fTrfDescr.h"
#include "transfers/uTransferEditing.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolTransfers.h"
#include "transfers/uTransfersHost.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

// These defaults return empty pointers, so an application that does not override them is still
// complete; callers get null for the service.
ComPtr<ISubstPathManager> ITransfersApplication::SubstPathManager() { return {}; }
ComPtr<ITViewObjList> ITransfersApplication::SymbolLibsViewObjList() { return {}; }
ComPtr<ITViewObjList> ITransfersApplication::StyleLibsViewObjList() { return {}; }
ComPtr<IMirelKernel> ITransfersApplication::Kernel() { return {}; }

namespace {

// In each array the order is window title, file label, preview command. ApplyTexts reads them by
// index 0, 1 and 2, so a new array must follow the same order.
const char *const SymbolKeys[3] = {"caImportSymbolTrfs", "caImportSymbolTrfsFile", "caImportSymbolTrfs_Preview"};
const char *const StyleKeys[3] = {"caImportStyleTrfs", "caImportStyleTrfsFile", "caImportStyleTrfs_Preview"};
const char *const ColorKeys[3] = {"caImportColorTrfs", "caImportColorTrfsFile", "caImportColorTrfs_Preview"};

// The kind's messages: file not read, no transfer in it.
QString BadFileKey(TExchangeKind Kind)
{
    switch (Kind) {
    case TExchangeKind::Color: return QStringLiteral("msImportColorTrfs_BadFile");
    case TExchangeKind::Symbol: return QStringLiteral("msImportSymbolTrfs_BadFile");
    case TExchangeKind::Style: return QStringLiteral("msImportStyleTrfs_BadFile");
    }
    // Reached only for a value outside the enumeration; the key is then empty.
    return {};
}

QString NoTransfersKey(TExchangeKind Kind)
{
    switch (Kind) {
    case TExchangeKind::Color: return QStringLiteral("msImportColorTrfs_NoTrfsInFile");
    case TExchangeKind::Symbol: return QStringLiteral("msImportSymbolTrfs_NoTrfsInFile");
    case TExchangeKind::Style: return QStringLiteral("msImportStyleTrfs_NoTrfsInFile");
    }
    return {};
}

// The reason a name of the file was refused.
class ERefusedName : public Exception {
public:
    using Exception::Exception;
};

} // namespace

// Only the pointer to Keys is stored, so the array must live as long as the form; the constant
// arrays above do. The texts are not set here, because the file label needs FileName, which is
// assigned after construction.
TImportTrfF::TImportTrfF(QWidget *Owner, TExchangeKind Kind, const ComPtr<IMRLanguageManager> &ALanguageManager,
                         qint32 HelpContext, const char *const Keys[3])
    : QDialog(Owner), LanguageManager(ALanguageManager), FKind(Kind), FHelpContext(HelpContext), FKeys(Keys)
{
    setObjectName(Kind == TExchangeKind::Color    ? QStringLiteral("ImportColorTrfF")
                  : Kind == TExchangeKind::Symbol ? QStringLiteral("ImportSymbolTrfF")
                                                  : QStringLiteral("ImportStyletrfF"));
    laFile = NamedControl(new QLabel(this), "laFile");
    tbCommands = NamedControl(new QToolBar(this), "tbCommands");
    tbCommands->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const auto command = [this](const char *Name) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(Name));
        addAction(a);
        return a;
    };
    acPreview = command("acPreview");
    acRename = command("acRename");
    acSelAll = command("acSelAll");
    acUnSelAll = command("acUnSelAll");
    acInvert = command("acInvert");
    acPreview->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    acRename->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    tbCommands->addAction(acPreview);
    tbCommands->addAction(acRename);
    tbCommands->addSeparator();
    tbCommands->addAction(acSelAll);
    tbCommands->addAction(acUnSelAll);
    tbCommands->addAction(acInvert);

    lvTrfs = NamedControl(new QTreeWidget(this), "lvTrfs");
    lvTrfs->setRootIsDecorated(false);
    lvTrfs->setItemsExpandable(false);
    lvTrfs->setColumnCount(3);
    lvTrfs->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at most is selected, and the selection serves Preview and Rename alone. Which
    // transfers are imported is decided by the check marks.
    lvTrfs->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTrfs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTrfs->setAllColumnsShowFocus(true);
    lvTrfs->header()->setSectionsClickable(false);
    // Sorting has to stay off, since a row's number is used directly as the index in the private
    // list.
    lvTrfs->setSortingEnabled(false);
    lvTrfs->setColumnWidth(0, 150);
    lvTrfs->setColumnWidth(1, 150);
    lvTrfs->setColumnWidth(2, 300);
    SetReportGridLines(lvTrfs);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(laFile);
    layout->addWidget(tbCommands);
    layout->addWidget(lvTrfs, 1);
    layout->addLayout(CreateButtonRow(this, btOK, btCancel, &btHelp));
    resize(640, 360);

    SetHelpContext(this, HelpContext);
    connect(btHelp, &QPushButton::clicked, this, [this] { ApplicationHelpContext(FHelpContext); });
    ConnectOKButton(this, btOK, [this](bool &CanClose) { CloseQuery(CanClose); });
    // The selection is tested again here, so a trigger without a selected row does nothing.
    connect(acPreview, &QAction::triggered, this, [this] {
        if (SelectedRow() >= 0)
            Preview(SelectedRow());
    });
    connect(acRename, &QAction::triggered, this, [this] {
        if (SelectedRow() >= 0)
            Rename(SelectedRow());
    });
    // The argument is the mode of SetChecks: 0 checks all rows, 1 clears all, 2 inverts each.
    connect(acSelAll, &QAction::triggered, this, [this] { SetChecks(0); });
    connect(acUnSelAll, &QAction::triggered, this, [this] { SetChecks(1); });
    connect(acInvert, &QAction::triggered, this, [this] { SetChecks(2); });
    connect(lvTrfs, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
    // No signal has come yet, so the call is needed to start with Preview and Rename disabled.
    UpdateCommands();
}

TImportTrfF::~TImportTrfF() = default;

QString TImportTrfF::Text(const QString &Key, const QString &BuiltIn) const
{
    // The built-in text is used only when there is no language manager; otherwise the manager's
    // answer is taken as it is.
    return LanguageManager ? LanguageManager->getText(Key) : BuiltIn;
}

// Called after FileName is set, because the file label contains it; RunImport calls it only for a
// file that was read with success.
void TImportTrfF::ApplyTexts()
{
    setWindowTitle(Text(QLatin1String(FKeys[0]), QStringLiteral("Import")));
    laFile->setText(FormatMessage(Text(QLatin1String(FKeys[1]), QStringLiteral("File: %s")), {FileName}));
    const QString preview = Text(QLatin1String(FKeys[2]), QStringLiteral("Preview"));
    acPreview->setText(preview);
    acPreview->setToolTip(RemoveAccelChar(preview));
    // The tool tip is the action's own text with the accelerator mark removed, so it must be made
    // after the text is set.
    const auto texts = [this](QAction *Action, const char *Key, const char *BuiltIn) {
        Action->setText(Text(QLatin1String(Key), QLatin1String(BuiltIn)));
        Action->setToolTip(RemoveAccelChar(Action->text()));
    };
    texts(acRename, "caAORenameToolbar", "Rename");
    texts(acSelAll, "caZDBFReadSLAllYes", "Check all");
    texts(acUnSelAll, "caZDBFReadSLAllNo", "Uncheck all");
    texts(acInvert, "caZDBFReadSLInvert", "Invert");
    btOK->setText(Text(QStringLiteral("btOK"), QStringLiteral("OK")));
    btCancel->setText(Text(QStringLiteral("btCancel"), QStringLiteral("Cancel")));
    btHelp->setText(Text(QStringLiteral("btHelp"), QStringLiteral("Help")));
    lvTrfs->setHeaderLabels({Text(QStringLiteral("txName"), QStringLiteral("Name")),
                             Text(QStringLiteral("txType"), QStringLiteral("Type")),
                             Text(QStringLiteral("txDescription"), QStringLiteral("Description"))});
}

void TImportTrfF::BadFile(const QString &Reason)
{
    MessageBox(this, FormatMessage(Text(BadFileKey(FKind), QStringLiteral("The file %s cannot be read: %s")),
                                   {FileName, Reason}),
               QString(), MB_OK | MB_ICONERROR);
}

// Fills the private list and then the rows; true means there is at least one transfer to show.
// Each failure is reported to the user here, so the caller only has to stop on false.
bool TImportTrfF::ReadFile()
{
    QList<TExchangeTransfer> transfers;
    try {
        transfers = ReadTransfers();
        // A refusal by the private list is turned into an exception, so that it ends in the same
        // message as an unreadable file. A name that is empty after trimming is reported as
        // missing, any other refused name as repeated. One refused name rejects the whole file,
        // even when earlier transfers were already added.
        for (const TExchangeTransfer &t : transfers)
            if (!AddToPrivateList(t))
                throw ERefusedName(
                    TrimmedName(t.Name).isEmpty()
                        ? Text(QStringLiteral("msImportTrfs_BlankName"), QStringLiteral("A transfer has no name."))
                        : FormatMessage(Text(QStringLiteral("msImportTrfs_RepeatedName"),
                                             QStringLiteral("The name %s is given to more transfers.")),
                                        {t.Name}));
    } catch (const std::exception &e) {
        // The file is not read at all, a name is refused, or the transfer server failed: nothing is imported.
        const auto *error = dynamic_cast<const Exception *>(&e);
        // The project's own Exception carries its message as a QString; for other standard
        // exceptions what() is read as UTF-8.
        BadFile(error ? error->Message() : QString::fromUtf8(e.what()));
        return false;
    }
    // Reading can succeed and still give nothing, which has its own message instead of the one for
    // a bad file.
    if (ItemCount() == 0) {
        MessageBox(this,
                   FormatMessage(Text(NoTransfersKey(FKind), QStringLiteral("The file %s holds no transfers.")),
                                 {FileName}),
                   QString(), MB_OK | MB_ICONERROR);
        return false;
    }
    MakeRows();
    return true;
}

// By default a row has no icon; the colour form overrides this.
QIcon TImportTrfF::ItemIcon(int) const
{
    return {};
}

// Rows are created in list order, which makes row i stand for transfer i. Each one starts checked,
// so OK without further action imports the whole file.
void TImportTrfF::MakeRows()
{
    lvTrfs->clear();
    for (int i = 0; i < ItemCount(); ++i) {
        auto *row = new QTreeWidgetItem(lvTrfs);
        // The check box is added to the flags the item already has, and editing in place is taken
        // away, so a name changes only through Rename.
        row->setFlags((row->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        row->setCheckState(0, Qt::Checked);
        RefreshRow(i);
    }
    // The old rows and their selection are gone, so the commands are set to match.
    UpdateCommands();
}

// Reads the texts anew through the virtual methods, which is why Rename calls it after changing
// the item. The check mark is left alone.
void TImportTrfF::RefreshRow(int Index)
{
    QTreeWidgetItem *row = lvTrfs->topLevelItem(Index);
    if (!row)
        return;
    row->setText(0, ItemName(Index));
    row->setText(1, ItemKindText(Index));
    row->setText(2, ItemDescription(Index));
    row->setIcon(0, ItemIcon(Index));
}

int TImportTrfF::RowCount() const
{
    return lvTrfs->topLevelItemCount();
}

// A row that does not exist counts as unchecked.
bool TImportTrfF::IsRowChecked(int Row) const
{
    const QTreeWidgetItem *row = lvTrfs->topLevelItem(Row);
    return row && row->checkState(0) == Qt::Checked;
}

// Returns -1 without a selection; callers test for that before using the index.
int TImportTrfF::SelectedRow() const
{
    const QList<QTreeWidgetItem *> rows = lvTrfs->selectedItems();
    return rows.isEmpty() ? -1 : lvTrfs->indexOfTopLevelItem(rows.first());
}

void TImportTrfF::UpdateCommands()
{
    const bool selected = SelectedRow() >= 0;
    acPreview->setEnabled(selected);
    acRename->setEnabled(selected);
}

void TImportTrfF::SetChecks(int Mode)
{
    for (int i = 0; i < RowCount(); ++i) {
        QTreeWidgetItem *row = lvTrfs->topLevelItem(i);
        // In mode 2 a checked row becomes unchecked and the other way round; mode 1 makes both
        // conditions false and clears the row.
        const bool checked = Mode == 0 || (Mode == 2 && row->checkState(0) != Qt::Checked);
        row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Refuses OK when nothing is checked or when a checked name is already used in the project.
// CanClose is only ever set to false here, so on success the value passed in stands.
void TImportTrfF::CloseQuery(bool &CanClose)
{
    QStringList colliding;
    bool any = false;
    for (int i = 0; i < RowCount(); ++i) {
        // Unchecked rows are not compared with the project, so a collision can be resolved by
        // unchecking the row as well as by renaming it.
        if (!IsRowChecked(i))
            continue;
        any = true;
        // All colliding names are gathered first and shown in one message, one per line.
        if (NameInProject(ItemName(i)))
            colliding << ItemName(i);
    }
    if (!any) {
        CanClose = false;
        return;
    }
    if (!colliding.isEmpty()) {
        CanClose = false;
        MessageBox(this,
                   FormatMessage(Text(DuplicityKey(), QStringLiteral("These names are used already:\r\n%s")),
                                 {colliding.join(QStringLiteral("\r\n"))}),
                   QString(), MB_OK | MB_ICONERROR);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol and style transfers

TImportSymbolTrfF::TImportSymbolTrfF(QWidget *Owner, ITransfersApplication *AApplication, bool Style)
    : TImportTrfF(Owner, Style ? TExchangeKind::Style : TExchangeKind::Symbol,
                  AApplication ? AApplication->LanguageManager() : nullptr, Style ? 3150 : 3151,
                  Style ? StyleKeys : SymbolKeys),
      Application(AApplication)
{
    // The list belongs to the form and receives the file's transfers, so a cancelled import leaves
    // the project's list as it was. The second argument is 1 for styles and 0 for symbols.
    List = std::make_unique<TSymbolTransfersList>(LanguageManager, Style ? 1 : 0);
}

TImportSymbolTrfF::~TImportSymbolTrfF() = default;

// Gives the list that names are checked against and that Adopt adds to, chosen by the form's kind;
// null without an application.
TSymbolTransfersList *TImportSymbolTrfF::ProjectList() const
{
    if (!Application)
        return nullptr;
    return IsStyle() ? Application->StyleTransfers() : Application->SymbolTransfers();
}

QList<TExchangeTransfer> TImportSymbolTrfF::ReadTransfers()
{
    // Both smart pointers are kept in locals so that the plain pointers passed below stay valid
    // during the read.
    const ComPtr<ISubstPathManager> paths = Application ? Application->SubstPathManager() : nullptr;
    const ComPtr<ITViewObjList> libraries =
        !Application ? nullptr : IsStyle() ? Application->StyleLibsViewObjList() : Application->SymbolLibsViewObjList();
    return ReadTransfersExchangeFile(FileName, FKind, paths.get(), libraries.get());
}

bool TImportSymbolTrfF::AddToPrivateList(const TExchangeTransfer &Transfer)
{
    // The transfer comes as a general interface and is queried for the symbol one before it is
    // stored.
    const int index =
        List->AddTransfer(Transfer.Name, Transfer.Description, false, Transfer.Transfer.query<ISymbolTransfer>());
    // A negative index means the list refused the entry; ReadFile then works out the message from
    // the name.
    if (index < 0)
        return false;
    TSymbolTransfersItem *item = List->GetItem(index);
    item->SetFlags(Transfer.Type);
    // The variant read from the file is used as value type only for a symbol transfer without the
    // standard flag; styles and standard transfers keep what the new item has.
    if (!IsStyle() && !(Transfer.Type & TRF_STANDARD))
        item->ValueType = Transfer.Variant;
    return true;
}

int TImportSymbolTrfF::ItemCount() const
{
    return List->Count();
}

QString TImportSymbolTrfF::ItemName(int Index) const
{
    return List->GetItem(Index)->Name;
}

QString TImportSymbolTrfF::ItemDescription(int Index) const
{
    return List->GetItem(Index)->Description;
}

QString TImportSymbolTrfF::ItemKindText(int Index) const
{
    // The kind is compared by its text key. A style form names only one kind, a symbol form three,
    // and any other key leaves the column empty.
    const QString key = List->GetItem(Index)->GetKindKey();
    if (IsStyle())
        return key == QLatin1String("caMirelTransfer") ? Text(key, QStringLiteral("Mirel Transfer")) : QString();
    if (key == QLatin1String("caMirelTransfer"))
        return Text(key, QStringLiteral("Mirel Transfer"));
    if (key == QLatin1String("caVariantTableTransfer"))
        return Text(key, QStringLiteral("VariantTableTransfer"));
    if (key == QLatin1String("caVariantRangeTransfer"))
        return Text(key, QStringLiteral("VariantRangeTransfer"));
    return QString();
}

bool TImportSymbolTrfF::NameInProject(const QString &Name) const
{
    const TSymbolTransfersList *project = ProjectList();
    // Without a project list no name counts as taken.
    return project && project->IndexOfName(Name) >= 0;
}

void TImportSymbolTrfF::Preview(int Index)
{
    TSymbolTransfersItem *item = List->GetItem(Index);
    if (IsStyle()) {
        PreviewStyleTransferItem(this, item, LanguageManager.get(), Application);
        return;
    }
    // A false answer means that no preview was shown, and the user is told by a warning message,
    // provided there is an application to carry it.
    if (!PreviewSymbolTransfer(this, Application, item, 3047, -1, LanguageManager.get()) && Application)
        Application->AddMessage(MB_ICONWARNING, 0,
                                Text(QStringLiteral("msNoSymbolsInTrf"), QStringLiteral("The transfer has no symbols.")),
                                Text(QStringLiteral("txWarning"), QStringLiteral("Warning")));
}

void TImportSymbolTrfF::Rename(int Index)
{
    TSymbolTransfersItem *item = List->GetItem(Index);
    // The dialog works on copies, so leaving it without OK changes neither the item nor its row.
    QString name = item->Name, description = item->Description;
    if (!EditSymbolTransferDescrByDialog(this, List.get(), Index, IsStyle() ? 0 : 3046, LanguageManager.get(),
                                         description, name))
        return;
    item->SetName(name);
    item->SetDescription(description);
    // Only this row's texts are rebuilt; its check mark and the other rows stay as they are.
    RefreshRow(Index);
}

// Copies the checked transfers into the project's list. It is meant to run after CloseQuery has
// accepted the names, since it reports nothing itself.
void TImportSymbolTrfF::Adopt()
{
    TSymbolTransfersList *project = ProjectList();
    if (!project)
        return;
    for (int i = 0; i < RowCount(); ++i) {
        // The row number is used as the index in the private list just below, so the two must
        // still match at this point.
        if (!IsRowChecked(i))
            continue;
        const TSymbolTransfersItem *source = List->GetItem(i);
        const int index = project->AddTransfer(source->Name, source->Description, false, source->Transfer);
        // An entry the project list refuses is skipped and the rest are still added.
        if (index < 0)
            continue;
        TSymbolTransfersItem *item = project->GetItem(index);
        // The kind flags are carried over one by one, because AddTransfer is given only the name,
        // description and transfer.
        item->ByVariant = true;
        item->Table = source->Table;
        item->Range = source->Range;
        item->Standard = source->Standard;
        if (!IsStyle())
            item->ValueType = source->ValueType;
    }
    // Application cannot be null here, since a null one gives no project list and returns at the
    // top. The project is marked once, after the loop.
    Application->MarkProjectModified();
}

TImportStyletrfF::TImportStyletrfF(QWidget *Owner, ITransfersApplication *AApplication)
    : TImportSymbolTrfF(Owner, AApplication, true)
{
}

// ---------------------------------------------------------------------------------------------------------------
// Colour transfers

TImportColorTrfF::TImportColorTrfF(QWidget *Owner, IColorTransferApplication *AApplication)
    : TImportTrfF(Owner, TExchangeKind::Color, AApplication ? AApplication->LanguageManager() : nullptr, 3030,
                  ColorKeys),
      Application(AApplication)
{
    List = std::make_unique<TColorTransfersList>();
}

TImportColorTrfF::~TImportColorTrfF() = default;

QList<TExchangeTransfer> TImportColorTrfF::ReadTransfers()
{
    const ComPtr<ISubstPathManager> paths = Application ? Application->SubstPathManager() : nullptr;
    // Colour transfers are read without a library list, so null is passed in its place.
    return ReadTransfersExchangeFile(FileName, FKind, paths.get(), nullptr);
}

bool TImportColorTrfF::AddToPrivateList(const TExchangeTransfer &Transfer)
{
    const int index = List->Add(Transfer.Name, Transfer.Description, Transfer.Transfer.query<IColorTransfer>());
    if (index < 0)
        return false;
    TColorTransferItem *item = List->GetItem(index);
    // The file's flags are applied first, so that the assignments of Table and Range below have
    // the last word.
    item->SetFlags(Transfer.Type);
    // The class read decides: a table transfer is no range and the other way round.
    const bool table = bool(Transfer.Transfer.query<ITableColorTransferByVariant>());
    // Exactly one of the two is true: a transfer that answers to the table interface is a table,
    // any other is a range.
    item->Table = table;
    item->Range = !table;
    return true;
}

int TImportColorTrfF::ItemCount() const
{
    return List->Count();
}

QString TImportColorTrfF::ItemName(int Index) const
{
    return List->GetItem(Index)->Name;
}

QString TImportColorTrfF::ItemDescription(int Index) const
{
    return List->GetItem(Index)->Description;
}

QString TImportColorTrfF::ItemKindText(int Index) const
{
    return ColorTransferKindText(List->GetItem(Index), LanguageManager.get());
}

QIcon TImportColorTrfF::ItemIcon(int Index) const
{
    return ColorTransferRowIcon(List->GetItem(Index));
}

bool TImportColorTrfF::NameInProject(const QString &Name) const
{
    // Without an application there is no list to collide with, and the answer is false.
    const TColorTransfersList *project = Application ? Application->ColorTransfers() : nullptr;
    return project && project->IndexOfName(Name) >= 0;
}

void TImportColorTrfF::Preview(int Index)
{
    ShowColorTransferPreview(this, List->GetItem(Index), Application);
}

void TImportColorTrfF::Rename(int Index)
{
    TColorTransferItem *item = List->GetItem(Index);
    // Name and description are edited as copies and stored only after the dialog is confirmed, so
    // a cancelled edit leaves the item alone.
    QString name = item->Name, description = item->Description;
    if (!EditColorTransferDescrByDialog(this, List.get(), Index, 3036, LanguageManager.get(), description, name))
        return;
    item->SetName(name);
    item->SetDescription(description);
    RefreshRow(Index);
}

void TImportColorTrfF::Adopt()
{
    // Works like the symbol form's Adopt, but a colour item takes over only the table and range
    // flags. Without a project list it returns before anything is marked as modified.
    TColorTransfersList *project = Application ? Application->ColorTransfers() : nullptr;
    if (!project)
        return;
    for (int i = 0; i < RowCount(); ++i) {
        if (!IsRowChecked(i))
            continue;
        const TColorTransferItem *source = List->GetItem(i);
        const int index = project->Add(source->Name, source->Description, source->Transfer);
        // A refused entry is passed over; those added before and after it stay in the project.
        if (index < 0)
            continue;
        TColorTransferItem *item = project->GetItem(index);
        item->ByVariant = true;
        item->Table = source->Table;
        item->Range = source->Range;
    }
    Application->MarkProjectModified();
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// The sequence shared by the three imports; Form has to be constructible from the owner and App.
// True is returned only when the user confirmed the dialog and Adopt finished. An exception from
// reading or adopting goes on to the caller after the cursor is restored.
template<class Form, class App> bool RunImport(QWidget *Owner, App *Application, const QString &FileName)
{
    if (!Application)
        return false;
    Form form(Owner, Application);
    form.FileName = FileName;
    // Each PushCursor must be matched by one PopCursor on every way out, which is why the failure,
    // the exception and the normal path each pop it.
    Application->PushCursor(HourGlassCursor);
    bool read = false;
    try {
        read = form.ReadFile();
    } catch (...) {
        Application->PopCursor();
        throw;
    }
    if (!read) {
        Application->PopCursor();
        return false;
    }
    form.ApplyTexts();
    // The wait cursor is taken off before the dialog opens, because the user works in it from here
    // on.
    Application->PopCursor();
    if (ShowModal(&form) != mrOk)
        return false;
    // The dialog is closed but the form still exists, so its private list and check marks can be
    // read by Adopt.
    Application->PushCursor(HourGlassCursor);
    try {
        form.Adopt();
    } catch (...) {
        Application->PopCursor();
        throw;
    }
    Application->PopCursor();
    return true;
}

} // namespace

// False covers a missing application, a file that was not accepted and a cancelled dialog alike; a
// bad or empty file has already been reported by the form.
bool ImportSymbolTransfersByDialog(QWidget *Owner, ITransfersApplication *Application, const QString &FileName)
{
    return RunImport<TImportSymbolTrfF>(Owner, Application, FileName);
}

bool ImportStyleTransfersByDialog(QWidget *Owner, ITransfersApplication *Application, const QString &FileName)
{
    return RunImport<TImportStyletrfF>(Owner, Application, FileName);
}

// Colour transfers use their own application interface, which is why the template takes the
// application's type as a parameter too.
bool ImportColorTransfersByDialog(QWidget *Owner, IColorTransferApplication *Application, const QString &FileName)
{
    return RunImport<TImportColorTrfF>(Owner, Application, FileName);
}
