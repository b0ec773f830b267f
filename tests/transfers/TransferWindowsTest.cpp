// The symbol and style transfer windows, the library windows and the open-library dialog, over lists of a test
// application.
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"
#include "TransferTestSupport.h"
#include "support/EnglishTexts.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "transfers/fOpenSymLib.h"
#include "transfers/fTransferLists.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"
#include "transfers/uTransfersHost.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Fetches the text for Key from the English catalogue and fills in Args, so expectations follow
// the catalogue's wording instead of repeating it here.
QString WMsg(const char *Key, const QStringList &Args = {})
{
    return FormatMessage(EnglishTexts()->getText(QLatin1String(Key)), Args);
}

// The lists and what the windows ask of the application, recorded.
class TWindowsApplication : public ITransfersApplication {
public:
    // Both lists have the same class and differ in the number passed: 0 for symbols, 1 for styles.
    // They get Texts() directly, so they have a catalogue even when WithTexts is false.
    TWindowsApplication() : Symbols(Texts(), 0), Styles(Texts(), 1)
    {
        // The servers have to be registered first, because the next line creates the library by
        // its ProgID.
        RegisterSymbolLibraryServers();
        Library = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
        Library->open(QString(), 1);
    }
    // When false, LanguageManager() returns null and the windows have to manage without a
    // catalogue.
    bool WithTexts = true;
    TSymbolTransfersList Symbols, Styles;
    TSymbolLibsList SymbolLibraries;
    TStyleLibsList StyleLibraries;
    // One library object stands behind the entries the tests add, so a transfer built over it
    // counts as using whichever entry holds it.
    ComPtr<ISymbolLibrary> Library;
    // Calls are kept as plain strings in the order they arrive, so a test can check the sequence
    // as well as the arguments.
    QStringList Calls;
    // Library IDs reported as used by default settings; a test fills this to block a delete
    // without creating a transfer.
    QList<quint32> DefaultIDs;
    QList<ComPtr<IUnknown>> UsedTransfers;
    int Modified = 0;

    ComPtr<IMRLanguageManager> Texts() { return EnglishTexts(); }
    ComPtr<IMRLanguageManager> LanguageManager() override { return WithTexts ? Texts() : nullptr; }
    TSymbolLibsList *SymbolLibs() override { return &SymbolLibraries; }
    TStyleLibsList *StyleLibs() override { return &StyleLibraries; }
    TSymbolTransfersList *SymbolTransfers() override { return &Symbols; }
    TSymbolTransfersList *StyleTransfers() override { return &Styles; }
    void MarkProjectModified() override { ++Modified; }
    void AddMessage(quint32 Type, qint32 Mode, const QString &Text, const QString &) override
    {
        // Text is inserted last, so a percent sign followed by a digit in it is not taken for a
        // further placeholder.
        Calls << QStringLiteral("message %1 %2 %3").arg(Type).arg(Mode).arg(Text);
    }
    void WriteLog(qint32 Level, qint32, const QString &Source, const QString &Text) override
    {
        // Source and Text go in through one arg call, which replaces both at once; a
        // placeholder-like piece of Source therefore cannot swallow Text.
        Calls << QStringLiteral("log %1 %2 %3").arg(Level).arg(Source, Text);
    }
    bool UsesSymbolTransfer(const ComPtr<IUnknown> &Transfer) override
    {
        // Searches the transfers a test has put in UsedTransfers; with that list empty, no
        // transfer counts as used.
        for (const ComPtr<IUnknown> &t : UsedTransfers)
            if (SameComObject(t, Transfer))
                return true;
        return false;
    }
    bool EditSymbolTransfer(qint32 Index, qint32 Mode) override
    {
        // Nothing is edited: the call is recorded and success reported, so a test sees which index
        // and mode the window passed.
        Calls << QStringLiteral("edit symbol %1 %2").arg(Index).arg(Mode);
        return true;
    }
    bool EditStyleTransfer(qint32 Index) override
    {
        Calls << QStringLiteral("edit style %1").arg(Index);
        return true;
    }
    qint32 OpenSymbolLibrary(const QString &FileName, const QString &Name, const QString &Description) override
    {
        // The folder is dropped from the record, because the temporary folder has a different name
        // on each run.
        Calls << QStringLiteral("open %1|%2|%3").arg(QFileInfo(FileName).fileName(), Name, Description);
        // The file is not read. The shared library is added under the given name, and the index
        // returned is what the caller hands on to NewSymbolTransferForLibrary.
        return SymbolLibraries.Add(Name, Description, Library);
    }
    qint32 NewSymbolTransferForLibrary(qint32 LibIndex, const QString &Name, bool AsDefault, bool WithStandard,
                                       const QString &Description) override
    {
        // The two flags are recorded as 1 or 0. No transfer is added to Symbols, hence the -1
        // returned below.
        Calls << QStringLiteral("transfer %1|%2|%3|%4|%5").arg(LibIndex).arg(Name).arg(AsDefault).arg(WithStandard).arg(Description);
        return -1;
    }
    void ShowStatusText(const QString &Text) override { Calls << QStringLiteral("status ") + Text; }
    void ClearStatusText() override { Calls << QStringLiteral("status cleared"); }
    void PushCursor(qint32 Cursor) override { Calls << QStringLiteral("cursor %1").arg(Cursor); }
    void PopCursor() override { Calls << QStringLiteral("cursor back"); }
    QList<quint32> DefaultSymbolLibraryIDs() override { return DefaultIDs; }
};

// Shared ground for the window tests: a temporary folder that is removed with the fixture, and
// small builders for transfers, files and selections.
class TransferWindows : public testing::Test {
protected:
    QTemporaryDir Dir{TestTempFolder() + QStringLiteral("/windows-XXXXXX")};
    // Registration comes before the test body, since the builders below create their transfers
    // from this server.
    void SetUp() override { RegisterTransferServer(); }

    // A table transfer without rows refers to no library and yields no symbols, which the preview
    // test depends on.
    static ComPtr<ISymbolTransfer> Table() { return ComPtr<ISymbolTransfer>(CoTableSymbolTransferByVariant::Create()); }
    // With a library, the transfer gets that library's ranges and so counts as using it. With null
    // it stays without ranges, which is enough for entries of the style list.
    static ComPtr<ISymbolTransfer> Standard(const ComPtr<ISymbolLibrary> &Library)
    {
        const ComPtr<IStdSymbolTransfer> t = CoStdSymbolTransfer::Create();
        if (Library)
            AddSymbolLibraryRanges(t, Library);
        return ComPtr<ISymbolTransfer>(t);
    }
    // Creates a one-byte file and returns its full path. The content is no library, which does not
    // matter because the test application does not read it.
    QString File(const QString &Name)
    {
        const QString path = Dir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return path;
    }
    // Leaves exactly the given rows selected. Rows must exist, since topLevelItem returns null for
    // an index out of range, and selecting two rows needs a list that permits multiple selection.
    static void Select(TTransferListWindowF &Window, const QList<int> &Rows)
    {
        Window.lvItems->clearSelection();
        for (int r : Rows)
            Window.lvItems->topLevelItem(r)->setSelected(true);
    }
};

TEST_F(TransferWindows, SymbolWindowCommandsFollowTheSelection)
{
    TWindowsApplication app;
    ASSERT_EQ(app.Symbols.AddTransfer(QStringLiteral("Standard"), QString(), false, Standard(app.Library)), 0);
    // The flags are set before the window is filled. They make row 0 the bold default entry, and
    // the table of cases below depends on them for what it may and may not do.
    app.Symbols.GetItem(0)->SetFlags(TRF_STANDARD | TRF_PROTECTED | TRF_DEFAULT);
    ASSERT_EQ(app.Symbols.AddTransfer(QStringLiteral("Roads"), QStringLiteral("by kind"), false, Table()), 1);
    TSymbolTransfersF window(nullptr);
    // The rows come from the lists at this call, so entries added later need AddListItem.
    window.SetApplication(&app);
    ASSERT_EQ(window.RowCount(), 2);
    EXPECT_EQ(window.lvSymTrfs->objectName(), QStringLiteral("lvSymTrfs"));
    EXPECT_EQ(window.RowTexts(0), QStringList({QStringLiteral("Standard"), WMsg("caMirelTransfer"), QString()}));
    EXPECT_EQ(window.RowTexts(1),
              QStringList({QStringLiteral("Roads"), WMsg("caVariantTableTransfer"), QStringLiteral("by kind")}));
    EXPECT_TRUE(window.RowFont(0).bold());
    EXPECT_FALSE(window.RowFont(1).bold());
    EXPECT_EQ(window.StatusText(), WMsg("txItemsCount") + QStringLiteral(" 2"));
    EXPECT_EQ(window.windowTitle(), WMsg("caSymbolTransfersWindow"));
    EXPECT_EQ(window.acHelp->statusTip(), EnglishTexts()->getFormText(QStringLiteral("btHelp"), 9));
    // The submenu is the toolbar's items, a separator and Close.
    EXPECT_EQ(window.ListMenu->actions().size(), window.CommandBar->actions().size() + 2);

    // Expected command states for a selection. With both rows selected, SetDefault is enabled
    // thanks to row 0 and Delete thanks to row 1, so one suitable row is enough for these two;
    // Edit is off. Descr stands for the preview command too.
    struct {
        QList<int> Rows;
        bool Edit, Descr, SetDefault, Delete, Export;
    } cases[] = {{{}, false, false, false, false, false},
                 {{1}, true, true, false, true, true},
                 {{0}, false, true, true, false, true},
                 {{0, 1}, false, true, true, true, true}};
    // The case with both rows must stay last: the deletion after the loop works on the selection
    // it leaves behind.
    for (const auto &c : cases) {
        Select(window, c.Rows);
        EXPECT_EQ(window.aEdit->isEnabled(), c.Edit) << c.Rows.size();
        EXPECT_EQ(window.aDescr->isEnabled(), c.Descr) << c.Rows.size();
        EXPECT_EQ(window.aPreview->isEnabled(), c.Descr) << c.Rows.size();
        EXPECT_EQ(window.aSetDefault->isEnabled(), c.SetDefault) << c.Rows.size();
        EXPECT_EQ(window.aDelete->isEnabled(), c.Delete) << c.Rows.size();
        EXPECT_EQ(window.acExport->isEnabled(), c.Export) << c.Rows.size();
    }
    // With both selected, Delete takes the table transfer only; the row goes with it.
    ModalScript script;
    window.aDelete->trigger();
    EXPECT_EQ(app.Symbols.Count(), 1);
    EXPECT_EQ(window.RowCount(), 1);
    EXPECT_EQ(window.StatusText(), WMsg("txItemsCount") + QStringLiteral(" 1"));
    // No message appears, neither a question before deleting nor a refusal for the protected row
    // that stays.
    EXPECT_TRUE(script.messages().isEmpty());
    // Edit opens the application's editor on the item's index.
    ASSERT_EQ(app.Symbols.AddTransfer(QStringLiteral("Rivers"), QString(), false, Table()), 1);
    // The row is added by hand, because the test does not connect the list's add event to the
    // window.
    window.AddListItem(app.Symbols.GetItem(1));
    Select(window, {1});
    window.aEdit->trigger();
    // The first number is the item's index in the list, 1 for Rivers, and the second is the edit
    // mode.
    EXPECT_EQ(app.Calls.last(), QStringLiteral("edit symbol 1 0"));
}

// Every key the symbol transfers window's menu shows runs its command when pressed in the window.
TEST_F(TransferWindows, EveryKeyTheSymbolWindowsMenuShowsRunsItsCommand)
{
    TWindowsApplication app;
    ASSERT_EQ(app.Symbols.AddTransfer(QStringLiteral("Roads"), QString(), false, Table()), 0);
    TSymbolTransfersF window(nullptr);
    window.SetApplication(&app);
    // A row has to be selected, because the shortcut of a disabled action does not fire in Qt.
    Select(window, {0});
    // Counting the keys first keeps the last check meaningful: a menu without shortcuts would also
    // give an empty list of misses.
    int keyed = 0;
    for (QAction *a : window.ListMenu->actions())
        keyed += a->shortcut().isEmpty() ? 0 : 1;
    EXPECT_GE(keyed, 2) << "Edit and the others that carry a key";
    EXPECT_EQ(MenuKeysThatMissTheirCommand(window, *window.ListMenu, window.lvItems), QStringList());
}

TEST_F(TransferWindows, StyleWindowRefusesStyleNamesDeletesUntilALegendUsesOne)
{
    TWindowsApplication app;
    ASSERT_EQ(app.Styles.AddTransfer(QStringLiteral("Labels"), QString(), false, Standard(nullptr)), 0);
    ASSERT_EQ(app.Styles.AddTransfer(QStringLiteral("Names"), QString(), false, Standard(nullptr)), 1);
    // This name exists among the symbol transfers alone, so accepting it for a style later shows
    // that the two lists are checked separately.
    ASSERT_EQ(app.Symbols.AddTransfer(QStringLiteral("Roads"), QString(), false, Table()), 0);
    TStyleTransfersF window(nullptr);
    window.SetApplication(&app);
    EXPECT_EQ(window.objectName(), QStringLiteral("StyleTransfersF"));
    // The style window has no plain New command and leaves the pointer null, so shared code must
    // not use aNew unchecked.
    EXPECT_EQ(window.aNew, nullptr);
    // Export stays enabled without a selection, and then writes nothing.
    Select(window, {});
    EXPECT_TRUE(window.acExport->isEnabled());
    {
        // The script lives in its own block, so what it records is kept apart from the scripts
        // that follow.
        ModalScript script;
        window.acExport->trigger();
        EXPECT_TRUE(script.fileDialogs().isEmpty());
    }
    // New standard: a style transfer's name in other letter case is refused; a symbol transfer's name is not.
    {
        // Both attempts run in one form: LABELS is refused and leaves it open, then Roads is
        // accepted and closes it.
        ModalScript script([](QDialog &form) {
            setText(form, QStringLiteral("eName"), QStringLiteral("LABELS"));
            click(form, QStringLiteral("btOK"));
            setText(form, QStringLiteral("eName"), QStringLiteral("Roads"));
            click(form, QStringLiteral("btOK"));
        });
        script.form([](QDialog &form) { form.reject(); }); // the standard style transfer editor
        window.aNewStd->trigger();
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, WMsg("msCTWDuplicatesName", {QStringLiteral("LABELS")}));
        // The two forms are the name dialog and the editor that opens after it, which the second
        // handler rejects.
        EXPECT_EQ(script.formsShown().size(), 2);
    }
    // Both selected, the upper one used by a legend: the lower goes, then the message names the upper.
    app.UsedTransfers << ComPtr<IUnknown>(app.Styles.GetItem(0)->Transfer);
    Select(window, {0, 1});
    ModalScript script;
    window.aDelete->trigger();
    // Deleting is not all or nothing: Names is gone although Labels was refused.
    ASSERT_EQ(app.Styles.Count(), 1);
    EXPECT_EQ(app.Styles.GetItem(0)->Name, QStringLiteral("Labels"));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, WMsg("msStyleTransferNoDelete", {QStringLiteral("Labels")}));
    EXPECT_EQ(script.beeps(), 1);
}

TEST_F(TransferWindows, LibraryWindowsShowCountsAndRefuseDeletingWhatIsUsed)
{
    TWindowsApplication app;
    // Without a catalogue the window falls back on its own wording, seen below as "Count : 2".
    app.WithTexts = false;
    // Both entries hold the same library object. A transfer over it therefore blocks the deletion
    // of Roads as well.
    ASSERT_EQ(app.SymbolLibraries.Add(QStringLiteral("Standard"), QString(), app.Library), 0);
    ASSERT_EQ(app.SymbolLibraries.Add(QStringLiteral("Roads"), QStringLiteral("lines"), app.Library), 1);
    TSymbolLibsF symbols(nullptr);
    symbols.SetApplication(&app);
    ASSERT_EQ(symbols.RowCount(), 2);
    // No draws yet: every count is "0"; the last row added is the selected one.
    EXPECT_EQ(symbols.RowTexts(1).mid(0, 5), QStringList({"Roads", "lines", "0", "0", "0"}));
    // The delete commands below rely on this selection; they act on Roads without a Select call.
    EXPECT_EQ(symbols.FirstSelectedRow(), 1);
    EXPECT_EQ(symbols.StatusText(), QStringLiteral("Count : 2"));
    EXPECT_EQ(symbols.lvLibs->columnCount(), 6);
    EXPECT_TRUE(symbols.acDescr->isEnabled());

    // A default setting uses the library although no transfer does; then a transfer uses it.
    app.DefaultIDs = {0, quint32(app.SymbolLibraries.GetItem(1)->ID)};
    app.WithTexts = true;
    // The window was given a null manager earlier, so it is handed the catalogue directly; the
    // refusals can then be compared with WMsg.
    symbols.LanguageManager = app.LanguageManager();
    {
        ModalScript script;
        symbols.acDelete->trigger();
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, WMsg("msSymbolLibsNoDelete2", {QStringLiteral("Roads")}));
    }
    // DefaultIDs still names the library at this point, so both reasons apply. The message
    // expected below is the one about transfers, which shows that this reason comes first.
    ASSERT_EQ(app.Symbols.AddTransfer(QStringLiteral("Std"), QString(), false, Standard(app.Library)), 0);
    {
        ModalScript script;
        symbols.acDelete->trigger();
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, WMsg("msSymbolLibsNoDelete", {QStringLiteral("Roads")}));
    }
    EXPECT_EQ(app.SymbolLibraries.Count(), 2);
    // Both uses have to be removed before the delete goes through.
    app.DefaultIDs.clear();
    app.Symbols.Clear();
    symbols.acDelete->trigger();
    EXPECT_EQ(app.SymbolLibraries.Count(), 1);
    EXPECT_EQ(symbols.RowCount(), 1);

    // A changed entry is shown again and logged.
    app.SymbolLibraries.GetItem(0)->Name = QStringLiteral("Base");
    // Changing the entry does not touch the row by itself; ChangeItem finds the row of this entry
    // and writes it anew.
    symbols.ChangeItem(app.SymbolLibraries.GetItem(0));
    EXPECT_EQ(symbols.RowTexts(0).at(0), QStringLiteral("Base"));
    EXPECT_TRUE(app.Calls.contains(QStringLiteral("log 64 TSymbolLibsF ChangeItem")));

    // The style library window is the smaller one, with four columns instead of six and no Help
    // action. Its list is empty here, so there is nothing to describe.
    TStyleLibsF styles(nullptr);
    styles.SetApplication(&app);
    EXPECT_EQ(styles.lvLibs->columnCount(), 4);
    EXPECT_EQ(styles.acHelp, nullptr);
    EXPECT_FALSE(styles.acDescr->isEnabled());
}

TEST_F(TransferWindows, OpenLibraryDialogChecksInOrder)
{
    TWindowsApplication app;
    const QString roads = File(QStringLiteral("roads.xml"));
    ASSERT_EQ(app.SymbolLibraries.Add(QStringLiteral("Roads"), QString(), app.Library), 0);
    // Add takes no file name, so it is set by hand; the dialog compares the chosen file with it.
    app.SymbolLibraries.GetItem(0)->FileName = roads;
    ASSERT_EQ(app.Symbols.AddTransfer(QStringLiteral("Std"), QString(), false, Table()), 0);
    const QString rivers = File(QStringLiteral("rivers.xml"));
    // Where the file system tells case apart, this is a second file on disk, so the refusal must
    // come from comparing the names.
    const QString upper = File(QStringLiteral("ROADS.XML")); // the open file's name in other letter case

    // The handler runs while the dialog is open. A refused OK leaves the form standing, so one
    // form passes through the checks in turn and the last click closes it.
    ModalScript script([&](QDialog &form) {
        auto *create = findControl<QCheckBox>(form, QStringLiteral("cbCreate"));
        EXPECT_TRUE(findControl<QLineEdit>(form, QStringLiteral("eTrfName"))->isEnabled());
        // The open file, in other letter case.
        setText(form, QStringLiteral("eFile"), upper);
        // The name is free, so the file is the one thing left to refuse.
        setText(form, QStringLiteral("eName"), QStringLiteral("Other"));
        click(form, QStringLiteral("btOK"));
        // A name like an open library's.
        setText(form, QStringLiteral("eFile"), rivers);
        // Now the file is free and the name clashes with Roads, whatever the letter case.
        setText(form, QStringLiteral("eName"), QStringLiteral("ROADS"));
        click(form, QStringLiteral("btOK"));
        // Create unticked and no transfer name.
        setText(form, QStringLiteral("eName"), QString());
        // The box starts ticked, so this click clears it and disables the fields that belong to
        // the new transfer.
        create->click();
        EXPECT_FALSE(findControl<QLineEdit>(form, QStringLiteral("eTrfName"))->isEnabled());
        EXPECT_FALSE(findControl<QCheckBox>(form, QStringLiteral("cbAddStd"))->isEnabled());
        setText(form, QStringLiteral("eName"), QStringLiteral("Rivers"));
        // File and library name are acceptable by now. The refusal concerns the empty transfer
        // name, which is required even while its field is disabled.
        click(form, QStringLiteral("btOK"));
        // Browsing fills the empty transfer name from the file; a transfer's name is checked only when created.
        setText(form, QStringLiteral("eName"), QString());
        // The file dialog opened here is answered by the path queued with script.file below. Its
        // base name then fills both empty fields: rivers.xml gives rivers.
        click(form, QStringLiteral("btBrowse"));
        EXPECT_EQ(findControl<QLineEdit>(form, QStringLiteral("eName"))->text(), QStringLiteral("rivers"));
        EXPECT_EQ(findControl<QLineEdit>(form, QStringLiteral("eTrfName"))->text(), QStringLiteral("rivers"));
        create->click();
        setText(form, QStringLiteral("eTrfName"), QStringLiteral("STD"));
        click(form, QStringLiteral("btOK"));
        // The trailing space is kept on the way to the application, as the recorded "Rivers "
        // shows.
        setText(form, QStringLiteral("eTrfName"), QStringLiteral("Rivers "));
        click(form, QStringLiteral("btOK"));
    });
    // The answer must be queued before the trigger, which does not return until the dialog has
    // closed.
    script.file(rivers);
    TSymbolLibsF window(nullptr);
    window.SetApplication(&app);
    window.acOpen->trigger();
    QStringList texts;
    for (const TMessageCall &m : script.messages())
        texts << m.Text;
    // Five clicks on OK give four refusals, and their order is the order of the checks.
    EXPECT_EQ(texts, QStringList({WMsg("msSymbolLibsDuplicate", {upper}),
                                  WMsg("msOpenSLDuplicateName", {QStringLiteral("ROADS")}), WMsg("msCTWNoName"),
                                  WMsg("msCTWDuplicatesName", {QStringLiteral("STD")})}));
    // The library opened under its name, then the transfer over it, with the status texts and the cursor.
    const QString reading = WMsg("msRunningCommand", {WMsg("msReadingSymLib")});
    const QString making = WMsg("msRunningCommand", {WMsg("msInitSymTrf")});
    // Comparison starts at the first cursor call, leaving earlier records aside. Roads holds index
    // 0, so the new library gets 1, and that index reaches the transfer call; the two ones after
    // the name are AsDefault and WithStandard.
    EXPECT_EQ(app.Calls.mid(app.Calls.indexOf(QStringLiteral("cursor -11"))),
              QStringList({QStringLiteral("cursor -11"), QStringLiteral("status ") + reading,
                           QStringLiteral("open rivers.xml|rivers|"), QStringLiteral("status ") + making,
                           QStringLiteral("transfer 1|Rivers |1|1|"), QStringLiteral("cursor back"),
                           QStringLiteral("status cleared")}));
    EXPECT_EQ(window.RowCount(), 1); // the row arrives through the list's add event, which the test does not route
}

TEST_F(TransferWindows, PreviewsWithoutSymbolsLeaveAWarningLine)
{
    TWindowsApplication app;
    ASSERT_EQ(app.SymbolLibraries.Add(QStringLiteral("Empty"), QString(), app.Library), 0);
    ASSERT_EQ(app.Symbols.AddTransfer(QStringLiteral("Roads"), QString(), false, Table()), 0);
    TSymbolLibsF libraries(nullptr);
    libraries.SetApplication(&app);
    TSymbolTransfersF transfers(nullptr);
    transfers.SetApplication(&app);
    // The library window selected its row itself when it was filled; here the row is selected
    // explicitly.
    Select(transfers, {0});
    ModalScript script; // no preview form opens
    libraries.acPreview->trigger();
    transfers.aPreview->trigger();
    // The filter drops other records such as log lines, leaving one warning per window in the
    // order of the two triggers.
    EXPECT_EQ(app.Calls.filter(QStringLiteral("message ")),
              QStringList({QStringLiteral("message 48 0 ") + WMsg("msNoSymbolsInLib"),
                           QStringLiteral("message 48 0 ") + WMsg("msNoSymbolsInTrf")}));
    EXPECT_TRUE(script.formsShown().isEmpty());
}

TEST_F(TransferWindows, ColumnWidthsAreKeptUnderTheFormsName)
{
    TWindowsApplication app;
    {
        // The inner block destroys this window before the next one is built, so the width has to
        // come from stored settings and not from a live window.
        TStyleLibsF window(nullptr);
        window.SetApplication(&app);
        window.lvLibs->setColumnWidth(3, 77);
    }
    TStyleLibsF window(nullptr);
    window.SetApplication(&app);
    EXPECT_EQ(window.lvLibs->columnWidth(3), 77);
    TSymbolLibsF other(nullptr);
    other.SetApplication(&app);
    // The symbol library window has a column 3 too, so a width stored without the form's name
    // would show up here.
    EXPECT_NE(other.lvLibs->columnWidth(3), 77);
}

TEST_F(TransferWindows, ImportWithoutSuccessDoesNothing)
{
    TWindowsApplication app;
    TSymbolLibsF window(nullptr);
    window.SetApplication(&app);
    ModalScript script;
    script.cancelFile();
    window.acImport->trigger();
    EXPECT_EQ(script.fileDialogs().size(), 1);
    EXPECT_TRUE(script.formsShown().isEmpty());
    // In the dialog test this cursor call comes before a library is opened, so its absence shows
    // that the import stopped at the cancelled file dialog.
    EXPECT_FALSE(app.Calls.contains(QStringLiteral("cursor -11")));
}

} // namespace
