// The colour transfers window over a real colour transfer list: rows, kinds, the bold default, the status bar,
// command states, deleting with a legend's veto, properties, export and import through exchange files, placement.
#include "TransferTestSupport.h"
#include "support/EnglishTexts.h"
#include "transfers/fColorTransfers.h"
#include "colour/uColorTransfers.h"
#include "foundation/uFormPlacement.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "transfers/uSymbolTransfers.h"

#include <QAction>
#include <QMenu>
#include <QDomDocument>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Stands in for the application behind the window, over a real transfer list. Tests set WithTexts
// and UsedByLegend before an action, then read Edited and Modified to see what the window asked
// for.
class TWindowApplication : public IColorTransferApplication {
public:
    TColorTransfersList Transfers;
    // When false, LanguageManager returns null, which makes the window use its fallback texts.
    bool WithTexts = true;
    // Names of the transfers to report as in use. They are matched exactly, including case,
    // against the item's name in the list.
    QStringList UsedByLegend;
    QList<int> Edited;
    int Modified = 0;

    TColorTransfersList *ColorTransfers() override { return &Transfers; }
    ComPtr<IMRLanguageManager> LanguageManager() override { return WithTexts ? EnglishTexts() : nullptr; }
    void PushCursor(qint32) override { }
    void PopCursor() override { }
    TColorLists_ *ColorLists() override { return nullptr; }
    qint32 CurrentActionHelpContext() override { return 0; }
    void MarkProjectModified() override { ++Modified; }
    // Records the index and reports success without opening an editor. It leaves Modified alone,
    // so a raised count after an edit comes from a separate MarkProjectModified call.
    bool EditColorTransfer(qint32 Index) override
    {
        Edited << Index;
        return true;
    }
    bool UsesColorTransfer(const ComPtr<IUnknown> &Transfer) override
    {
        const int index = Transfers.IndexOfTransfer(Transfer);
        // A transfer that is not in the list gives a negative index and counts as unused. The
        // check must come before GetItem.
        return index >= 0 && UsedByLegend.contains(Transfers.GetItem(index)->Name);
    }
};

class ColorTransfersWindow : public testing::Test {
protected:
    // Declared before Window, so it is destroyed after it. The window holds this object's address
    // from SetApplication.
    TWindowApplication App;
    std::unique_ptr<TColorTransfersF> Window;
    QTemporaryDir Dir{TestTempFolder() + QStringLiteral("/colwin-XXXXXX")};

    // Fills the list but does not open the window, so a test can still add transfers or change App
    // before it calls Open.
    void SetUp() override
    {
        RegisterTransferServer();
        // The standard colour transfer, as the application adds it.
        const int std = App.Transfers.Add(QStringLiteral("MirelColorTransfer"), QString(),
                                          ComPtr<IColorTransfer>(CoMirelColorTransfer::Create()));
        TColorTransferItem *item = App.Transfers.GetItem(std);
        // Puts the standard transfer at index 0, so the tables a test adds start at 1. Default
        // makes its row bold, and Protected is what the OnDelete handler in Open checks.
        item->Default = item->Table = item->Protected = true;
    }
    // Connects the list's events to the window before handing over the application. The handlers
    // look up the Window member at each call, so after a second Open they reach the new window.
    void Open()
    {
        Window = std::make_unique<TColorTransfersF>(nullptr);
        App.Transfers.OnAdd = [this](TColorTransferItem *Item) { Window->AddListItem(Item); };
        App.Transfers.OnItemChange = [this](TColorTransferItem *Item) { Window->ChangeItem(Item); };
        // Allow is the answer to the list: a protected item is refused and keeps its row, while
        // the row of any other item is removed here.
        App.Transfers.OnDelete = [this](TColorTransferItem *Item, bool &Allow) {
            Allow = !Item->Protected;
            if (Allow)
                Window->RemoveListItem(Item);
        };
        Window->SetApplication(&App);
    }
    // Adds a table or range transfer and returns its list index. It works before Open as well as
    // after it, when OnAdd brings the row.
    int AddTable(const QString &Name, bool Range = false)
    {
        ComPtr<IColorTransfer> t = Range ? ComPtr<IColorTransfer>(CoRangeColorTransferByVariant::Create())
                                         : ComPtr<IColorTransfer>(CoTableColorTransferByVariant::Create());
        t.query<IColorTransferByVariant>()->setValueType(3);
        const int index = App.Transfers.Add(Name, Name + QStringLiteral(" description"), t);
        // The flags must agree with the class created above, since Range picks both. The import
        // test expects TRF_BYVARIANT and TRF_TABLE back for a plain table.
        App.Transfers.GetItem(index)->SetFlags(TRF_BYVARIANT | (Range ? TRF_RANGE : TRF_TABLE));
        return index;
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < Window->lvColTrfs->topLevelItemCount(); ++i)
            names << Window->lvColTrfs->topLevelItem(i)->text(0);
        return names;
    }
    // Makes the selection exactly these rows by clearing the old one first. Each row must exist,
    // because topLevelItem returns null outside the range.
    void Select(std::initializer_list<int> Rows)
    {
        Window->lvColTrfs->clearSelection();
        for (int r : Rows)
            Window->lvColTrfs->topLevelItem(r)->setSelected(true);
    }
};

TEST_F(ColorTransfersWindow, RowsKindsBoldDefaultAndStatus)
{
    AddTable(QStringLiteral("Roads"));
    AddTable(QStringLiteral("Heights"), true);
    Open();
    ASSERT_EQ(Names(), QStringList({"MirelColorTransfer", "Roads", "Heights"}));
    EXPECT_EQ(Window->lvColTrfs->objectName(), QStringLiteral("lvColTrfs"));
    EXPECT_EQ(Window->RowTexts(1), QStringList({"Roads", EnglishMessage("caVariantTableTransfer"), "Roads description"}));
    EXPECT_EQ(Window->RowTexts(2).at(1), EnglishMessage("caVariantRangeTransfer"));
    EXPECT_EQ(Window->RowTexts(0).at(1), EnglishMessage("caMirelTransfer"));
    EXPECT_TRUE(Window->RowFont(0).bold());
    EXPECT_FALSE(Window->RowFont(1).bold());
    // The test does not refresh the window here, so both the new bold row and the old one losing
    // its bold must follow from this call.
    App.Transfers.GetItem(1)->SetAsDefault();
    EXPECT_TRUE(Window->RowFont(1).bold());
    EXPECT_FALSE(Window->RowFont(0).bold());
    EXPECT_EQ(Window->StatusText(), EnglishMessage("txItemsCount") + QStringLiteral(" 3"));
    EXPECT_EQ(Window->windowTitle(), EnglishMessage("caColorTransfersWindow"));
    // The menu holds the toolbar's items, a separator and Close.
    const QList<QAction *> menu = Window->tbColTrf->actions();
    // Stops the test when the menu is empty, as last() must not be called on an empty list.
    ASSERT_FALSE(menu.isEmpty());
    EXPECT_EQ(menu.last()->text(), EnglishMessage("miClose"));
    // A change of the item follows through the list's event; the kind stays.
    App.Transfers.GetItem(1)->SetName(QStringLiteral("Streets"));
    EXPECT_EQ(Window->RowTexts(1).at(0), QStringLiteral("Streets"));
}

// Every key the window's menu shows runs its command when pressed in the window.
TEST_F(ColorTransfersWindow, EveryKeyTheMenuShowsRunsItsCommand)
{
    AddTable(QStringLiteral("Roads"));
    Open();
    int keyed = 0;
    // Counts the shortcuts first, so that the empty list expected below cannot come from a menu
    // without any keys.
    for (QAction *a : Window->tbColTrf->actions())
        keyed += a->shortcut().isEmpty() ? 0 : 1;
    EXPECT_GE(keyed, 6) << "New, Wizard, Properties, Delete, Edit, Help";
    // Row 1 and not 0: with the standard transfer alone Delete is disabled, and the shortcut of a
    // disabled action does not run.
    Select({1});
    EXPECT_EQ(MenuKeysThatMissTheirCommand(*Window, *Window->tbColTrf, Window->lvColTrfs), QStringList());
}

TEST_F(ColorTransfersWindow, WithoutTextsTheStatusAndKindsUseTheirFallbacks)
{
    App.WithTexts = false;
    AddTable(QStringLiteral("Roads"));
    Open();
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Count: 2"));
    EXPECT_EQ(Window->RowTexts(1).at(1), QStringLiteral("variantTableTransfer"));
    EXPECT_EQ(Window->RowTexts(0).at(1), QStringLiteral("Mirel Transfer"));
    EXPECT_EQ(Window->miClose->text(), QStringLiteral("Close"));
}

TEST_F(ColorTransfersWindow, CommandStatesFollowTheSelection)
{
    // Cleared before Open, while no OnDelete handler is set that would refuse the protected
    // standard transfer.
    App.Transfers.Clear();
    Open();
    // An empty list: New, New by wizard, Import and Help only.
    for (QAction *a : {Window->aNew, Window->aNewWithWizard, Window->acLoadExternal, Window->acHelp})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction *a : {Window->aEdit, Window->aDescr, Window->aDelete, Window->acExportXML})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(ColorTransfersWindow, DeleteSkipsTheStandardTransferAndStopsAtATransferInUse)
{
    AddTable(QStringLiteral("A"));
    AddTable(QStringLiteral("B"));
    AddTable(QStringLiteral("C"));
    Open();
    Select({0});
    EXPECT_FALSE(Window->aDelete->isEnabled());
    // One deletable row is enough to enable Delete. The command then removes A and passes over the
    // standard transfer without a message.
    Select({0, 1});
    EXPECT_TRUE(Window->aDelete->isEnabled());
    Window->aDelete->trigger();
    EXPECT_EQ(Names(), QStringList({"MirelColorTransfer", "B", "C"}));

    // Added while the window is open, so the rows are now the standard transfer, B, C and D, at 0
    // to 3.
    AddTable(QStringLiteral("D"));
    App.UsedByLegend = {QStringLiteral("C")};
    Select({1, 2, 3}); // B, C (in use), D
    ModalScript script;
    Window->aDelete->trigger();
    // Deletion runs from the bottom up: D goes, C is refused and ends the run, and B stays
    // although it was selected and unused. That leaves three of the four rows.
    EXPECT_EQ(Names(), QStringList({"MirelColorTransfer", "B", "C"}));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msColorTransferNoDelete", {QStringLiteral("C")}));
    EXPECT_EQ(script.beeps(), 1);
    EXPECT_EQ(App.Transfers.Count(), 3);
    EXPECT_EQ(Window->StatusText(), EnglishMessage("txItemsCount") + QStringLiteral(" 3"));
}

TEST_F(ColorTransfersWindow, EditAndPropertiesGoThroughTheApplicationAndTheNameDialog)
{
    AddTable(QStringLiteral("A"));
    AddTable(QStringLiteral("B"));
    Open();
    Select({2});
    Window->aEdit->trigger();
    EXPECT_EQ(App.Edited, QList<int>({2}));
    EXPECT_EQ(App.Modified, 1);

    // The steps run inside the name dialog that aDescr opens, so the script must exist before the
    // trigger.
    ModalScript script([](QDialog &form) {
        // "a" collides with "A", so the comparison ignores case. The refused OK leaves the dialog
        // open for the second name.
        setText(form, QStringLiteral("eName"), QStringLiteral("a")); // the other row's name
        click(form, QStringLiteral("btOK"));
        setText(form, QStringLiteral("eName"), QStringLiteral(" Bee"));
        setText(form, QStringLiteral("eDescr"), QStringLiteral("new"));
        click(form, QStringLiteral("btOK"));
    });
    Window->aDescr->trigger();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msCTWDuplicatesName", {QStringLiteral("a")}));
    EXPECT_EQ(App.Transfers.GetItem(2)->Name, QStringLiteral(" Bee")); // kept as typed
    EXPECT_EQ(Window->RowTexts(2), QStringList({" Bee", EnglishMessage("caVariantTableTransfer"), "new"}));
    // One for the edit and one for the accepted properties; the refused name adds nothing.
    EXPECT_EQ(App.Modified, 2);
}

TEST_F(ColorTransfersWindow, ExportWritesTheSelectedTransfersAndImportBringsThemBack)
{
    AddTable(QStringLiteral("Roads"));
    AddTable(QStringLiteral("Heights"), true);
    App.Transfers.GetItem(2)->Transfer.query<IRangeColorTransferByVariant>()->addEntry(OleVariant(1), OleVariant(5),
                                                                                        0x123456);
    Open();
    // The standard transfer alone writes nothing.
    Select({0});
    {
        ModalScript script;
        // The chosen .txt extension is replaced by .xml, which is why the check below looks for
        // std.xml.
        script.file(Dir.filePath(QStringLiteral("std.txt")));
        Window->acExportXML->trigger();
        EXPECT_TRUE(script.messages().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("std.xml"))));
    Select({0, 1, 2});
    {
        ModalScript script;
        script.file(Dir.filePath(QStringLiteral("a.txt")));
        Window->acExportXML->trigger();
        EXPECT_TRUE(script.messages().isEmpty());
    }
    ASSERT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("a.xml"))));
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("a.txt"))));
    {
        QFile f(Dir.filePath(QStringLiteral("a.xml")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QDomDocument doc;
        ASSERT_TRUE(bool(doc.setContent(&f)));
        // Three rows were selected, but the standard transfer is left out, so two elements remain.
        EXPECT_EQ(doc.documentElement().elementsByTagName(QStringLiteral("ColorTransfer")).count(), 2);
    }
    // A folder that cannot be written: the failure names the file.
    {
        ModalScript script;
        // The folder "gone" is never created, so the file cannot be opened. The message shows the
        // name with .xml already added.
        script.file(Dir.filePath(QStringLiteral("gone/b")));
        Window->acExportXML->trigger();
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages().at(0).Text.contains(Dir.filePath(QStringLiteral("gone/b.xml"))));
    }

    // Importing into the same project: the names collide until the rows are renamed or unchecked.
    ModalScript script([](QDialog &form) {
        auto *rows = findControl<QTreeWidget>(form, QStringLiteral("lvTrfs"));
        ASSERT_EQ(rows->topLevelItemCount(), 2);
        EXPECT_EQ(rows->topLevelItem(0)->checkState(0), Qt::Checked);
        // Roads and Heights are both still in the list, so a single message names the two,
        // separated by a line break.
        click(form, QStringLiteral("btOK")); // both collide
        rows->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        rows->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        click(form, QStringLiteral("btOK")); // nothing checked: stays, no message
        rows->topLevelItem(0)->setCheckState(0, Qt::Checked);
        // Rename works on the current row, not on the checked ones, so Roads is made current
        // first.
        rows->setCurrentItem(rows->topLevelItem(0));
        form.findChild<QAction *>(QStringLiteral("acRename"))->trigger(); // answered below
        // Only the renamed Roads is checked now. Heights still has a name in use, but an unchecked
        // row does not block the import.
        click(form, QStringLiteral("btOK"));
    });
    // Answers the rename dialog that opens on top of the import dialog. It has to be queued before
    // acLoadExternal is triggered, because that call returns only after both dialogs are done.
    script.form([](QDialog &form) {
        setText(form, QStringLiteral("eName"), QStringLiteral("Roads 2"));
        click(form, QStringLiteral("btOK"));
    });
    script.file(Dir.filePath(QStringLiteral("a.xml")));
    const int before = App.Modified;
    Window->acLoadExternal->trigger();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text,
              EnglishMessage("msImportColorTrfs_DuplicityNames", {QStringLiteral("Roads\r\nHeights")}));
    // Three transfers plus the one imported, which is appended at index 3.
    ASSERT_EQ(App.Transfers.Count(), 4);
    const TColorTransferItem *imported = App.Transfers.GetItem(3);
    EXPECT_EQ(imported->Name, QStringLiteral("Roads 2"));
    EXPECT_EQ(imported->GetFlags(), TRF_BYVARIANT | TRF_TABLE);
    // The whole import marks the project once, and the refused attempts do not count.
    EXPECT_EQ(App.Modified, before + 1);
    EXPECT_EQ(Names().last(), QStringLiteral("Roads 2"));
}

TEST_F(ColorTransfersWindow, PlacementAndColumnWidthsAreKept)
{
    TRegistry reg;
    // Removes any stored placement, so that the first Open shows the default size and not one left
    // by an earlier run.
    reg.DeleteKey(QLatin1Char('\\') + FormPlacementKey + QStringLiteral("\\ColorTransfersF"));
    Open();
    EXPECT_EQ(Window->size(), QSize(500, 350));
    Window->lvColTrfs->setColumnWidth(1, 77);
    // The old window must be gone before Open. Assigning a new one in Open would build it first
    // and destroy the old one afterwards, too late for the new window to read the saved width.
    Window.reset();
    Open();
    EXPECT_EQ(Window->lvColTrfs->columnWidth(1), 77);
}

} // namespace
