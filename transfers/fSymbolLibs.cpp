// The symbol library window and the text-style library window (TLibraryListWindowF in its two modes).
#include "transfers/fTransferLists.h"

#include "foundation/uConvertTools.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "outside/uMRTransfers.h"
#include "platform/uSysUtils.h"
#include "transfers/fOpenSymLib.h"
#include "transfers/fPreviewStyleTrf.h"
#include "transfers/fPreviewSymTrf.h"
#include "transfers/fTrfDescr.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"
#include "transfers/uTransfersHost.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>

namespace {
// Shows the open symbol libraries or the open text-style libraries as rows of a list and runs the
// commands on them, one window class serving both through FSymbolMode. The application owns the
// lists; a row stands for a list entry, and SetApplication must supply the application before
// there are rows to act on. Opening and importing meet in OpenWithDialog, which asks for the
// settings, has the application load the library and, if wanted, create a transfer for it.
// Deleting first checks that the library is not in use, then removes the entry from the list and
// the row after it. A change of selection decides which commands are enabled.
const QString LibsWindowCountFallback = QStringLiteral("Count : ");

// A library without a draw object for a kind shows 0 in that column instead of an empty cell.
QString LibsWindowCount(const TSymbolTransferDraw *Draw)
{
    return QString::number(Draw ? Draw->GetCount() : 0);
}
} // namespace

// The column keys given to the base, the headers set in ApplyTexts and the texts built in FillRow
// must keep the same order and number: six columns for symbols, four for styles. acHelp is created
// in symbol mode only, so other code has to test it before use.
TLibraryListWindowF::TLibraryListWindowF(QWidget *Owner, bool SymbolMode)
    : TSymbolListWindowF(Owner, SymbolMode ? QStringLiteral("SymbolLibsF") : QStringLiteral("StyleLibsF"),
                         SymbolMode ? QStringLiteral("caSymbolLibsWindow") : QStringLiteral("caStyleLibsWindow"),
                         SymbolMode ? QStringList{QStringLiteral("txName"), QStringLiteral("txDescription"),
                                                  QStringLiteral("txPoints"), QStringLiteral("txLines"),
                                                  QStringLiteral("txAreas"), QStringLiteral("caSymbolLibsFile")}
                                    : QStringList{QStringLiteral("txName"), QStringLiteral("txDescription"),
                                                  QStringLiteral("txItemsCount"), QStringLiteral("caSymbolLibsFile")},
                         SymbolMode ? QStringLiteral("_symbolLibrary") : QStringLiteral("_styleLibrary")),
      FSymbolMode(SymbolMode)
{
    // lvLibs is a second name for the base's list widget, not another widget, so calls through
    // either name act on the same rows.
    lvLibs = lvItems;
    lvLibs->setObjectName(QStringLiteral("lvLibs"));
    // The commands work on FirstSelectedRow, that is on one library at a time, which single
    // selection matches.
    lvLibs->setSelectionMode(QAbstractItemView::SingleSelection);
    lvLibs->header()->setMinimumSectionSize(20);
    // The symbol library window's commands stay active while it is closed.
    FSuspendCommands = !SymbolMode;

    acImport = AddCommand("acImport", QKeySequence(), [this] { ImportClick(); });
    acOpen = AddCommand("acOpen", QKeySequence(), [this] { OpenClick(); });
    acPreview = AddCommand("acPreview", QKeySequence(), [this] { PreviewClick(); });
    acDescr = AddCommand("acDescr", QKeySequence(), [this] { DescrClick(); });
    acDelete = AddCommand("acDelete", QKeySequence(), [this] { DeleteClick(); });
    FCommandImages = {{acImport, QStringLiteral("_import")},
                      {acOpen, QStringLiteral("_open")},
                      {acPreview, QStringLiteral("_preview")},
                      {acDescr, QStringLiteral("_properties")},
                      {acDelete, QStringLiteral("_delete")}};
    QList<QAction *> items = {acImport, acOpen, nullptr, acPreview, nullptr, acDescr, acDelete};
    if (SymbolMode) {
        acHelp = AddCommand("acHelp", QKeySequence(), [this] { HelpClick(); });
        FCommandImages << qMakePair(acHelp, QStringLiteral("_help"));
        items << nullptr << acHelp;
        SetHelpContext(this, 3050);
    }
    SetupBars("TBMenu", "tbLibs", "Toolbar", items, items);
    // These English titles remain in place when there is no language manager; otherwise ApplyTexts
    // replaces them.
    ListMenu->setTitle(SymbolMode ? QStringLiteral("Symbol libraries") : QStringLiteral("Style libraries"));
    connect(lvLibs, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // Sets the starting state by hand, as no selection signal has come yet: without a selected
    // entry preview, properties and delete are disabled.
    SelectionChanged();
}

TSymbolLibsF::TSymbolLibsF(QWidget *Owner) : TLibraryListWindowF(Owner, true)
{
}

TStyleLibsF::TStyleLibsF(QWidget *Owner) : TLibraryListWindowF(Owner, false)
{
}

TSymbolLibsList *TSymbolLibsF::List() const
{
    return Application ? Application->SymbolLibs() : nullptr;
}

TStyleLibsList *TStyleLibsF::List() const
{
    return Application ? Application->StyleLibs() : nullptr;
}

// The casts bring the two list types to their common base, so that code for both modes can share
// one pointer. The result is null without an application, and callers test for that.
TObjectList *TLibraryListWindowF::LibraryList() const
{
    if (!Application)
        return nullptr;
    return FSymbolMode ? static_cast<TObjectList *>(Application->SymbolLibs())
                       : static_cast<TObjectList *>(Application->StyleLibs());
}

// A null application is ignored and the earlier one stays in use. The language manager has to be
// taken over before ApplyTexts, which reads it, and the old rows are cleared first so that a
// second call does not show libraries twice.
void TLibraryListWindowF::SetApplication(ITransfersApplication *AApplication)
{
    if (!AApplication)
        return;
    Application = AApplication;
    LanguageManager = Application->LanguageManager();
    ClearRows();
    if (TObjectList *list = LibraryList())
        for (int i = 0; i < list->Count(); ++i)
            AddListItem(list->GetItem(i));
    ApplyTexts();
    BuildMenu();
    UpdateStatus(LibsWindowCountFallback);
    // Needed for an empty list too, where no added row would bring the commands up to date.
    SelectionChanged();
}

// Without a language manager the texts stay as they are, but the column widths are still loaded.
// The text keys are partly shared by both modes and partly put together from the mode's prefix.
void TLibraryListWindowF::ApplyTexts()
{
    if (LanguageManager) {
        const auto text = [this](const char *Key) { return LText(QLatin1String(Key), QString()); };
        const char *prefix = FSymbolMode ? "Symbol" : "Style";
        // Puts the mode's word into the middle of a key: "lh" and "LibsImport" give
        // lhSymbolLibsImport in symbol mode and lhStyleLibsImport in style mode.
        const auto keyed = [&](const char *Head, const char *Tail) {
            return LText(QLatin1String(Head) + QLatin1String(prefix) + QLatin1String(Tail), QString());
        };
        SetCommandText(acImport, text("miImport"), text("shImport") + QLatin1Char('|') + keyed("lh", "LibsImport"));
        SetCommandText(acOpen, text("miOpen"), text("shOpen") + QLatin1Char('|') + keyed("lh", "LibsOpen"));
        SetCommandText(acPreview, keyed("mi", "LibsPreview"), keyed("sh", "LibsPreview") + QLatin1Char('|') +
                                                                  keyed("lh", "LibsPreview"));
        SetCommandText(acDescr, text("miProperties"), text("shProperties"));
        SetCommandText(acDelete, text("miDelete"), text("shDelete") + QLatin1Char('|') + keyed("lh", "LibsDelete"));
        // The hint repeats the caption, with the accelerator mark taken out because it would show
        // as a plain character there.
        if (acHelp)
            SetCommandText(acHelp, text("btHelp"), RemoveAccelChar(text("btHelp")));
        ListMenu->setTitle(keyed("ca", "LibsMenu"));
        setWindowTitle(keyed("ca", "LibsWindow"));
        QStringList headers = {text("txName"), text("txDescription")};
        if (FSymbolMode)
            headers << text("txPoints") << text("txLines") << text("txAreas");
        else
            headers << text("txItemsCount");
        headers << text("caSymbolLibsFile");
        lvLibs->setHeaderLabels(headers);
        ApplyBarTexts();
    }
    LoadColumnWidths();
}

// Bit 0x40 of the library's flags marks it as protected, whatever the other bits are: 0x41 counts
// as protected, 0x21 does not. A null entry fails both casts and gives false, so callers may pass
// the result of a row lookup unchecked.
bool TLibraryListWindowF::IsProtected(const TObjectItem *Entry) const
{
    if (const auto *symbols = dynamic_cast<const TSymbolLibsItem *>(Entry))
        return (symbols->Flags & 0x40) != 0;
    if (const auto *styles = dynamic_cast<const TStyleLibsItem *>(Entry))
        return (styles->Flags & 0x40) != 0;
    return false;
}

QString TLibraryListWindowF::RowImageName(int Row) const
{
    if (!FSymbolMode)
        return QStringLiteral("_styleLibrary");
    return IsProtected(RowItem(Row)) ? QStringLiteral("_mirelSymbolLibrary") : QStringLiteral("_symbolLibrary");
}

// Writes the texts of a row from its entry; both adding and changing a row go through here, so the
// columns cannot differ between the two. The file name is put last in both modes, which the
// alignment below relies on.
void TLibraryListWindowF::FillRow(TObjectItem *Entry, QTreeWidgetItem *Row)
{
    QStringList texts = {Entry->Name, Entry->Description};
    if (FSymbolMode)
        texts << LibsWindowCount(GetSymLibPointsDraw(Entry)) << LibsWindowCount(GetSymLibLinesDraw(Entry))
              << LibsWindowCount(GetSymLibAreasDraw(Entry)) << GetSymLibFileName(Entry);
    else
        texts << LibsWindowCount(GetStyleLibDraw(Entry)) << GetStyleLibFileName(Entry);
    // Name and description come before column 2 and the file name is last, so the counts lie
    // between: columns 2 to 4 of six for symbols, column 2 of four for styles.
    for (int c = 0; c < texts.size(); ++c) {
        Row->setText(c, texts.at(c));
        // The counts stand right-aligned.
        if (c >= 2 && c < texts.size() - 1)
            Row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
}

// Null entries are skipped. The newly added row becomes the selected one, so after SetApplication
// has filled the list the last library is selected.
void TLibraryListWindowF::AddListItem(TObjectItem *Entry)
{
    if (!Entry)
        return;
    QTreeWidgetItem *row = AppendRow(Entry, {});
    FillRow(Entry, row);
    // RowCount() - 1 is the index of the row just appended. The image is chosen from the entry
    // bound to that row, so this has to follow AppendRow.
    SetRowImage(row, CurrentImages(), RowImageName(RowCount() - 1));
    lvLibs->setCurrentItem(row);
    row->setSelected(true);
    UpdateStatus(LibsWindowCountFallback);
}

// Finds rows by the entry's address and rewrites their texts; an entry without a row changes
// nothing. The row image is not chosen again here.
void TLibraryListWindowF::ChangeItem(TObjectItem *Entry)
{
    for (int i = RowCount() - 1; i >= 0; --i)
        if (RowItem(i) == Entry)
            FillRow(Entry, lvLibs->topLevelItem(i));
}

// Stops standard exceptions from a failed refresh here and logs them, so they do not reach the
// code that reported the change. The message comes from Exception where the error is one,
// otherwise from what(), read as UTF-8.
void TSymbolLibsF::ChangeItem(TObjectItem *Entry)
{
    LogLine(64, QStringLiteral("ChangeItem"));
    try {
        TLibraryListWindowF::ChangeItem(Entry);
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const Exception *>(&e);
        LogLine(16, QStringLiteral("ChangeItem Error: ") + (error ? error->Message() : QString::fromUtf8(e.what())));
    }
}

// Takes away the row only; the library list is left untouched, so the entry itself must be deleted
// separately, as DeleteClick does.
void TLibraryListWindowF::RemoveListItem(TObjectItem *Entry)
{
    RemoveRow(Entry);
    UpdateStatus(LibsWindowCountFallback);
}

void TLibraryListWindowF::SelectionChanged()
{
    const TObjectItem *entry = RowItem(FirstSelectedRow());
    acPreview->setEnabled(entry != nullptr);
    // The style library window has no properties of a library to edit.
    acDescr->setEnabled(FSymbolMode && entry != nullptr);
    // Protected libraries are kept from deletion here, by disabling the command; DeleteClick
    // itself tests only whether the library is in use.
    acDelete->setEnabled(entry != nullptr && !IsProtected(entry));
}

// The arguments are just the dialog's starting values; the dialog works on the local copies, and
// those are what the application receives. Cancelling leaves before anything is opened. No row is
// added here.
void TLibraryListWindowF::OpenWithDialog(const QString &InitialFolder, const QString &FileName, const QString &Name,
                                         const QString &TransferName)
{
    if (!Application)
        return;
    QString file = FileName, name = Name, description, transferName = TransferName, transferDescription;
    // Starting choices handed to the dialog. addStandard has a meaning for symbol libraries only
    // and is not passed on in style mode.
    bool create = true, addStandard = true, asDefault = true;
    const bool confirmed =
        FSymbolMode ? OpenSymbolLibraryByDialog(this, InitialFolder, file, name, description, create, transferName,
                                                transferDescription, addStandard, asDefault,
                                                Application->SymbolTransfers(), LibraryList(), LanguageManager.get())
                    : OpenStyleLibraryByDialog(this, InitialFolder, file, name, description, create, transferName,
                                               transferDescription, asDefault, Application->StyleTransfers(),
                                               LibraryList(), LanguageManager.get());
    if (!confirmed)
        return;
    // Puts the translated step name into the general message pattern. The fallback pattern "%s"
    // yields the step name alone.
    const auto status = [this](const char *Key) {
        return FormatMessage(TransfersText(Application, "msRunningCommand", "%s"),
                             {TransfersText(Application, Key, "")});
    };
    Application->PushCursor(-11);
    // The destructor undoes the cursor and the status text on each way out below, including the
    // early return when no transfer is wanted and an exception while the library is read. It must
    // therefore be declared directly after PushCursor, to keep push and pop paired.
    struct TRestore {
        ITransfersApplication *Application;
        ~TRestore()
        {
            Application->PopCursor();
            Application->ClearStatusText();
        }
    } restore{Application};
    Application->ShowStatusText(status(FSymbolMode ? "msReadingSymLib" : "msReadingStyleLib"));
    // The library is opened whether or not a transfer was asked for; the index matters only for
    // creating the transfer.
    const qint32 index = FSymbolMode ? Application->OpenSymbolLibrary(file, name, description)
                                     : Application->OpenStyleLibrary(file, name, description);
    if (!create)
        return;
    Application->ShowStatusText(status("msInitSymTrf"));
    // The index goes on as returned, also -1: the application then fails, logs and creates nothing.
    if (FSymbolMode)
        Application->NewSymbolTransferForLibrary(index, transferName, asDefault, addStandard, transferDescription);
    else
        Application->NewStyleTransferForLibrary(index, transferName, asDefault, transferDescription);
}

void TLibraryListWindowF::OpenClick()
{
    OpenWithDialog(QString(), QString(), QString(), QString());
}

// Converts a foreign file with the importer of the mode, then offers the result in the same dialog
// as a normal open. The importer gets the kernel before it is executed, and it reports the path
// and its success through the two variables; without success nothing is opened.
void TLibraryListWindowF::ImportClick()
{
    if (!Application)
        return;
    const ComPtr<ILibraryImport> import = FSymbolMode ? CoMRSImport::Create() : CoTTSImport::Create();
    import->setKernel(Application->Kernel());
    QString path;
    bool success = false;
    import->execute(path, success);
    if (!success)
        return;
    // Splits the imported path into dialog defaults: "/data/roads.v2.abc" gives the folder
    // "/data", the library name "roads.v2" (only the last suffix is dropped) and the transfer name
    // "roads.v2.abc".
    const QFileInfo info(path);
    OpenWithDialog(info.path(), path, info.completeBaseName(), info.fileName());
}

void TLibraryListWindowF::PreviewClick()
{
    TObjectItem *entry = RowItem(FirstSelectedRow());
    if (!entry || !Application)
        return;
    if (!FSymbolMode) {
        PreviewStyleTransfer(this, GetStyleLibSharedDraw(entry), LanguageManager.get(), Application);
        return;
    }
    RunHidden([&] {
        // A false result is reported to the user as a library without symbols.
        if (!PreviewSymbolLibrary(this, Application, entry, 3052, -1, LanguageManager.get()))
            AddWarning("msNoSymbolsInLib", "The library has no symbols.");
    });
}

// Edits name and description of a symbol library. The mode is tested here as well as in
// SelectionChanged, so a call in style mode does nothing.
void TLibraryListWindowF::DescrClick()
{
    TObjectList *list = LibraryList();
    TObjectItem *entry = RowItem(FirstSelectedRow());
    if (!FSymbolMode || !list || !entry)
        return;
    const int index = list->IndexOf(entry);
    if (index < 0)
        return;
    // The dialog changes these copies, so the entry keeps its old values when the user cancels.
    QString name = entry->Name, description = entry->Description;
    if (!EditLibraryDescrByDialog(this, list, index, 3053, LanguageManager.get(), description, name))
        return;
    // The entry's change event refreshes the row and marks the project modified.
    entry->SetName(name);
    entry->SetDescription(description);
}

// Refuses with a message while the library is still used; otherwise deletes the entry from the
// application's list and makes the row follow.
void TLibraryListWindowF::DeleteClick()
{
    TObjectList *list = LibraryList();
    const int row = FirstSelectedRow();
    TObjectItem *entry = RowItem(row);
    if (!list || !entry)
        return;
    // The name is taken from the row's first column, for use in the refusal messages.
    const QString caption = lvLibs->topLevelItem(row)->text(0);
    const auto refuse = [&](const char *Key, const char *BuiltIn) {
        MessageBox(this, FormatMessage(TransfersText(Application, Key, BuiltIn), {caption}), QString(),
                   MB_OK | MB_ICONERROR);
    };
    if (FSymbolMode) {
        TSymbolTransfersList *transfers = Application->SymbolTransfers();
        // Use by a transfer is tested on the library object, whereas the project's default
        // settings hold library IDs, so the second test compares the entry's ID instead.
        const ComPtr<ISymbolLibrary> library = GetSymLibLibrary(entry);
        if (transfers && library && transfers->UsesLibrary(library.get())) {
            refuse("msSymbolLibsNoDelete", "The library %s is used by a transfer.");
            return;
        }
        if (Application->DefaultSymbolLibraryIDs().contains(quint32(entry->ID))) {
            refuse("msSymbolLibsNoDelete2", "The library %s is used by a default setting of the project.");
            return;
        }
    } else {
        TSymbolTransfersList *transfers = Application->StyleTransfers();
        const ComPtr<ITTFTextStyleLibrary> styles = GetStyleLibLibrary(entry);
        // UsesLibrary expects the general symbol library interface, so the text-style library is
        // queried for it. If there is no library object or it lacks that interface, the test is
        // skipped and the deletion goes on.
        const ComPtr<ISymbolLibrary> library = styles ? styles.query<ISymbolLibrary>() : ComPtr<ISymbolLibrary>();
        if (transfers && library && transfers->UsesLibrary(library.get())) {
            refuse("msStyleLibsNoDelete", "The library %s is used by a transfer.");
            return;
        }
    }
    // The application's deleting handler removes the row; a deletion it refuses keeps the row with its entry.
    const int index = list->IndexOf(entry);
    if (index >= 0)
        list->Delete(index);
    // After a successful Delete the entry may be gone, so from here on the pointer serves to
    // identify the row and must not be dereferenced.
    if (list->IndexOf(entry) < 0)
        RemoveListItem(entry);
    // Brings the commands in line with whatever is selected now, also when the deletion was
    // refused and the row stayed.
    SelectionChanged();
}

void TLibraryListWindowF::HelpClick()
{
    // The same topic number as the window's help context set in the constructor; the two should be
    // changed together.
    ApplicationHelpContext(3050);
}
