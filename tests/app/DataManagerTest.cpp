// The data manager dialog in the running application: which data it lists, the sort chain by header clicks, the
// action states, closing with and without the save-data dialog, and the connection check box.
#include "StartedAppTest.h"
#include "ShapeDatabase.h"

#include "datatree/fDataMgr.h"
#include "datatree/uDataTree.h"
#include "foundation/uHTMLHelpHook.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "support/RecordingKernel.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QTreeWidget>

namespace {

// The helpers find the dialog's controls by object name at every call, so a test keeps no pointer
// into a form that is gone once ShowDataManager has returned. The captions given to Shapes are
// what column 0 shows and what SelectRows matches.
class DataManagerTest : public StartedTreeTest {
protected:
    TDataItem_ *Shapes(const QString &Caption) { return AddShapeDatabase(*App, Dir.path(), Caption); }

    static QTreeWidget *List(QDialog &Form) { return findControl<QTreeWidget>(Form, QStringLiteral("lvData")); }
    // Reads column C from the top row down in the order now shown, so comparing the result with a
    // list checks the sort order as well as the contents.
    static QStringList Column(QDialog &Form, int C)
    {
        QStringList texts;
        for (int i = 0; i < List(Form)->topLevelItemCount(); ++i)
            texts << List(Form)->topLevelItem(i)->text(C);
        return texts;
    }
    // findChild gives null for an unknown name and the callers use the result directly, so Name
    // must be the exact object name of an action.
    static QAction *Action(QDialog &Form, const char *Name)
    {
        return Form.findChild<QAction *>(QString::fromLatin1(Name));
    }
    // Clears first, so the selection ends as exactly the named rows. Captions are compared with
    // their letter case, and a name without a row is passed over silently.
    static void SelectRows(QDialog &Form, const QStringList &Names)
    {
        QTreeWidget *list = List(Form);
        list->clearSelection();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (Names.contains(list->topLevelItem(i)->text(0)))
                list->topLevelItem(i)->setSelected(true);
    }
    // The script is built before the call so that it is in place when the dialog opens. It ends
    // with this method, so one Show leaves nothing behind for the next.
    void Show(std::function<void(QDialog &)> Script)
    {
        ModalScript script(Script);
        ShowDataManager(nullptr, App.get());
    }
};

} // namespace

TEST_F(DataManagerTest, ListsDataSourcesSortedByTheHeaderChain)
{
    TDataItem_ *b = Shapes(QStringLiteral("b"));
    TDataItem_ *a = Shapes(QStringLiteral("A"));
    ASSERT_TRUE(a && b);
    Tree->AddGrid(QStringLiteral("a"), 0, 0, 0, 10, 10);
    Tree->AddMapSheetByParams(QStringLiteral("m"), QStringLiteral("JTSK"), QString(), 5000);
    Show([&](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), En("caDataMgrCaption"));
        EXPECT_EQ(HelpContextOf(&form), 2115);
        // Tables are not listed; names equal but for case follow the type ("Grid" before "Shapefiles").
        EXPECT_EQ(Column(form, 0), QStringList({"a", "A", "b", "m"}));
        EXPECT_EQ(Column(form, 1), QStringList({En("caDIGrid"), En("caDISHPDB"), En("caDISHPDB"), En("caDIMapSheet")}));
        QHeaderView *header = List(form)->header();
        // Emitting the signal stands for a mouse click on the header. The list opens ascending by
        // caption, so this first click turns it round, the tie included: a, A, b, m becomes m, b,
        // A, a.
        emit header->sectionClicked(0);
        EXPECT_EQ(Column(form, 0), QStringList({"m", "b", "A", "a"}));
        // A column clicked for the first time starts ascending, and a further click on it flips
        // the order: grid first, then shapefiles, then grid again.
        emit header->sectionClicked(1);
        EXPECT_EQ(Column(form, 1).first(), En("caDIGrid"));
        emit header->sectionClicked(1);
        EXPECT_EQ(Column(form, 1).first(), En("caDISHPDB"));
        emit header->sectionClicked(1);
        EXPECT_EQ(Column(form, 1).first(), En("caDIGrid"));
        EXPECT_EQ(Action(form, "acClose")->toolTip(), En("shCloseData"));
        // The Hint property joins the short and the long text with a bar, while the tooltip takes
        // the short one alone.
        EXPECT_EQ(Action(form, "acClose")->property("Hint").toString(), En("shCloseData") + "|" + En("lhCloseData"));
    });
}

TEST_F(DataManagerTest, ActionStatesFollowSelectionAndMapWindows)
{
    Shapes(QStringLiteral("roads"));
    // Without a map window the actions for the active and for all windows must stay disabled
    // whatever is selected. Events are processed before the count is asserted, so that the closing
    // has run its course.
    App->MapWindows->CloseAll();
    processEvents();
    ASSERT_EQ(App->MapWindows->Count(), 0);
    Show([&](QDialog &form) {
        for (const char *name : {"acClose", "acProperties", "acShowInNewMW", "acShowInActiveMW", "acShowInAllMW"})
            EXPECT_FALSE(Action(form, name)->isEnabled()) << name;
        EXPECT_TRUE(Action(form, "acSelAll")->isEnabled());
        Action(form, "acSelAll")->trigger();
        // The dialog passes its selection on through the tree: SelectedInList must be the item
        // behind the only row.
        EXPECT_EQ(Tree->SelectedInList, TDataMgrF::RowItem(List(form)->topLevelItem(0)));
        for (const char *name : {"acClose", "acProperties", "acShowInNewMW"})
            EXPECT_TRUE(Action(form, name)->isEnabled()) << name;
        for (const char *name : {"acShowInActiveMW", "acShowInAllMW", "acUndisplayInActiveMW", "acUndisplayInAllMW",
                                 "acRemoveFromActiveMW", "acRemoveFromAllMW"})
            EXPECT_FALSE(Action(form, name)->isEnabled()) << name;
        // The one row is selected at this point, so inverting leaves an empty selection.
        Action(form, "acInvertSel")->trigger();
        EXPECT_TRUE(List(form)->selectedItems().isEmpty());
    });
}

TEST_F(DataManagerTest, ClosingAsksOnlyForModifiedDataAndHonoursTheAnswer)
{
    TDataItem_ *clean = Shapes(QStringLiteral("clean"));
    TDataItem_ *dirty = Shapes(QStringLiteral("dirty"));
    ASSERT_TRUE(clean && dirty);
    // One of the two sources is marked as modified, which is why the save dialog below must list
    // one item although two rows are selected.
    dirty->Entry.query<ITDataEntry>()->setModified(true);
    // Counts on each call, from the start of the test, the recorded kernel commands that mention
    // saveEditDataEx.
    const auto saves = [&] { return RecKernel->CallsOf(QStringLiteral("executeCommand")).filter("saveEditDataEx").size(); };

    // Cancelled save dialog: nothing closed, not even the clean data.
    {
        // The constructor's handler serves the data manager, and the one added with form() serves
        // the save dialog that opens on top of it from inside trigger(). The lines after trigger()
        // therefore see the answer already applied.
        ModalScript script([&](QDialog &form) {
            SelectRows(form, {"clean", "dirty"});
            Action(form, "acClose")->trigger();
            EXPECT_EQ(Column(form, 0), QStringList({"clean", "dirty"}));
        });
        script.form([&](QDialog &save) {
            EXPECT_EQ(itemCount(save, QStringLiteral("lbItems")), 1);
            click(save, QStringLiteral("btCancel"));
        });
        ShowDataManager(nullptr, App.get());
    }
    EXPECT_TRUE(Tree->Items.contains(clean));
    EXPECT_TRUE(Tree->Items.contains(dirty));

    // Unticked in the save dialog: closed without saving.
    {
        ModalScript script([&](QDialog &form) {
            SelectRows(form, {"dirty"});
            Action(form, "acClose")->trigger();
            EXPECT_EQ(Column(form, 0), QStringList({"clean"}));
        });
        script.form([&](QDialog &save) {
            click(save, QStringLiteral("btUnselect"));
            click(save, QStringLiteral("btOK"));
        });
        ShowDataManager(nullptr, App.get());
    }
    EXPECT_FALSE(Tree->Items.contains(dirty));
    // The count runs over both rounds, so it also shows that the cancelled one saved nothing.
    EXPECT_EQ(saves(), 0);

    // Unmodified: no save dialog at all.
    Show([&](QDialog &form) {
        SelectRows(form, {"clean"});
        Action(form, "acClose")->trigger();
        EXPECT_EQ(List(form)->topLevelItemCount(), 0);
    });
    EXPECT_FALSE(Tree->Items.contains(clean));
}

TEST_F(DataManagerTest, TickedModifiedDataAreSavedBeforeClosing)
{
    TDataItem_ *dirty = Shapes(QStringLiteral("dirty"));
    dirty->Entry.query<ITDataEntry>()->setModified(true);
    {
        ModalScript script([&](QDialog &form) {
            SelectRows(form, {"dirty"});
            Action(form, "acClose")->trigger();
        });
        script.form([&](QDialog &save) { click(save, QStringLiteral("btOK")); });
        ShowDataManager(nullptr, App.get());
    }
    // OK without touching the ticks saves, so the items come ticked by default. One modified
    // source gives one command.
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("executeCommand")).filter("saveEditDataEx").size(), 1);
    EXPECT_FALSE(Tree->Items.contains(dirty));
}

TEST_F(DataManagerTest, CheckBoxTogglesTheConnectionAndRenameReachesTheItem)
{
    TDataItem_ *db = Shapes(QStringLiteral("roads"));
    ASSERT_EQ(db->GetConnectStatus(), 1);
    Show([&](QDialog &form) {
        QTreeWidgetItem *row = List(form)->topLevelItem(0);
        EXPECT_EQ(row->checkState(0), Qt::Checked);
        // Changing the row in code raises the same itemChanged signal as a user's click, and
        // through it the dialog reaches the connection.
        row->setCheckState(0, Qt::Unchecked);
        EXPECT_NE(db->GetConnectStatus(), 1);
        EXPECT_EQ(row->checkState(0), Qt::Unchecked);
        row->setCheckState(0, Qt::Checked);
        EXPECT_EQ(db->GetConnectStatus(), 1);
        // A new text raises itemChanged just as a new check state does, so the dialog has to tell
        // a rename from a toggle. The result is read from the item after the dialog has closed.
        row->setText(0, QStringLiteral("streets"));
    });
    EXPECT_EQ(db->GetCaption(), QStringLiteral("streets"));
}

TEST_F(DataManagerTest, RefusedRemovalKeepsTheRowAndRemovedItemsAreLeftAlone)
{
    TDataItem_ *kept = Shapes(QStringLiteral("kept"));
    TDataItem_ *gone = Shapes(QStringLiteral("gone"));
    // With this restriction the tree refuses to close a database, so the row must survive the
    // close action.
    Tree->DataRestriction = dr_noCloseDatabase;
    Show([&](QDialog &form) {
        SelectRows(form, {"kept"});
        Action(form, "acClose")->trigger();
        EXPECT_EQ(Column(form, 0), QStringList({"gone", "kept"}));
        // An item taken out of the tree while the dialog is open is no longer acted on.
        Tree->DataRestriction = 0;
        Tree->DeleteItem(gone);
        SelectRows(form, {"gone"});
        Action(form, "acProperties")->trigger();
        // Row 0 belonged to the removed item, since "gone" sorts before "kept". The test passes if
        // neither the action nor the edit reaches the deleted item and the other one is still in
        // the tree.
        List(form)->topLevelItem(0)->setText(0, QStringLiteral("renamed"));
    });
    EXPECT_TRUE(Tree->Items.contains(kept));
}

TEST_F(DataManagerTest, ARenameThroughThePropertiesDialogShowsInTheRow)
{
    TDataItem_ *db = Shapes(QStringLiteral("roads"));
    ModalScript script([&](QDialog &form) {
        SelectRows(form, {"roads"});
        // The properties dialog opens inside trigger() and is answered by the second handler, so
        // the row must show the new name as soon as the call returns, without the list being
        // opened again.
        Action(form, "acProperties")->trigger();
        EXPECT_EQ(Column(form, 0), QStringList({"streets"}));
        EXPECT_EQ(Column(form, 2), QStringList({db->GetFullPath()}));
    });
    script.form([&](QDialog &info) {
        setText(info, "eName", "streets");
        click(info, "btOK");
    });
    ShowDataManager(nullptr, App.get());
    EXPECT_EQ(db->GetCaption(), QStringLiteral("streets"));
}
