// The window chooser, the map window properties, linked windows, window groups, preview layers, full-screen
// options and custom toolbars, over a started application with a recording kernel.
#include "BareAppTest.h"

#include "app/fFullScreen.h"
#include "app/fLayersInPW.h"
#include "app/fLinkedWindows.h"
#include "app/fMWProperties.h"
#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/fWindowList.h"
#include "app/uMRCustomToolbars.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/ButtonsEx.h"
#include "foundation/uClassesEx.h"
#include "foundation/uMirelParams.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uComFactory.h"
#include "project/uMRProject.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

// Every test begins with a started application and without automatic map windows, so captions,
// indexes and counts in the tests refer to what AddWindows made.
class WindowDialogsTest : public BareAppTest<> {
protected:
    int Modified = 0;

    void SetUp() override
    {
        // The base fixture is set up first, then the application is started, and only then is the
        // option changed, because it is set on the running application's own options.
        BareAppTest::SetUp();
        Start();
        // The tests count the windows they add themselves.
        App->Options->Common()->SetAutoCreatemapWindow(false);
    }

    // Map windows captioned A, B, C ...
    QList<TMapWindow_ *> AddWindows(int Count)
    {
        // The position in the list is the order of creation, which the tests use as w[0] for A,
        // w[1] for B and so on. These are plain pointers that keep no window alive, so an entry
        // must not be used once its window has been closed.
        QList<TMapWindow_ *> result;
        for (int i = 0; i < Count; ++i) {
            TMapWindow_ *w = App->MapWindows->Add(0);
            // With a Count of 6 the captions run from A to F. From 26 windows on the characters
            // would no longer be letters.
            w->SetCaption(QString(QChar('A' + i)));
            result << w;
        }
        return result;
    }

    // Without a project the answer is false as well. A true answer therefore proves both that a
    // project exists and that it is marked as changed.
    bool ProjectModified() const { return App->Project && App->Project->Changed(); }
    // Call it after the windows and layers are prepared and right before the action under test,
    // otherwise the flag may stem from the preparation.
    void ClearModified()
    {
        if (App->Project)
            App->Project->SetChanged(false);
    }

    // The captions of a tree, each child after its parent, indented by one '.' per level.
    static QStringList TreeOf(QTreeWidget *Tree)
    {
        QStringList out;
        // The lambda calls itself, so it needs a named std::function captured by reference; auto
        // would not do. A node at depth 2 captioned C is written as "..C".
        std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *n, int depth) {
            out << QString(depth, QLatin1Char('.')) + n->text(0);
            for (int i = 0; i < n->childCount(); ++i)
                walk(n->child(i), depth + 1);
        };
        for (int i = 0; i < Tree->topLevelItemCount(); ++i)
            walk(Tree->topLevelItem(i), 0);
        return out;
    }

    // Nth counts from 0 among equal captions, and too few matches give nullptr. A null target
    // means the root in Drop, so a misspelt caption there acts as a drop onto the root instead of
    // failing at once.
    static QTreeWidgetItem *Find(QTreeWidget *Tree, const QString &Text, int Nth = 0)
    {
        const QList<QTreeWidgetItem *> items = Tree->findItems(Text, Qt::MatchExactly | Qt::MatchRecursive);
        return Nth < items.size() ? items.at(Nth) : nullptr;
    }

    static void Select(QTreeWidget *Tree, QTreeWidgetItem *Node)
    {
        // Current item and selection are separate states in Qt. Setting both makes the node count
        // as chosen whichever of them a form reads. Node must not be null, since it is
        // dereferenced next.
        Tree->setCurrentItem(Node);
        Node->setSelected(true);
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Window chooser

TEST_F(WindowDialogsTest, ChoosersWithoutEntriesAnswerMinusOneWithoutADialog)
{
    // Emptying the list makes the first call meet no entries at all. The second call asks for row
    // 0 to be preselected, yet with no map window the answer has to be -1 and not the 0 passed in.
    App->VariantList->Clear();
    EXPECT_EQ(ChooseWindowByDialog(Main.get(), App.get()), -1);
    EXPECT_EQ(SelectMapWindowByDialog(Main.get(), App.get(), 0), -1);
    EXPECT_EQ(App->MapWindows->GetMapWindowByDialog(nullptr), nullptr);
}

TEST_F(WindowDialogsTest, ChooseWindowAnswersTheEntrysIndexInTheWindowList)
{
    AddWindows(3);
    // The position is looked up and not assumed to be 1, because this list is not limited to the
    // windows added here. The assertion keeps a failed lookup from being used as a row number.
    const int index = App->VariantList->IndexOf(QStringLiteral("B"));
    ASSERT_GE(index, 0);
    // The script is registered before the call, as the chooser returns only after its form has
    // closed. The lambda plays the user while the form is open.
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), App->GetLangText(QStringLiteral("caWListCaption")));
        EXPECT_EQ(itemCount(form, QStringLiteral("lvWindows")), App->VariantList->Count());
        EXPECT_FALSE(isEnabled(form, QStringLiteral("btOK")));
        // The button is disabled, so the result is set directly to reach the form's own check. The
        // form must stay open, and the same script then selects a row and closes it the normal
        // way.
        form.done(mrOk);
        EXPECT_TRUE(form.isVisible()) << "OK without a selection is refused";
        selectItem(form, QStringLiteral("lvWindows"), index);
        click(form, QStringLiteral("btOK"));
    });
    EXPECT_EQ(ChooseWindowByDialog(Main.get(), App.get()), index);
}

TEST_F(WindowDialogsTest, DoubleClickOnARowClosesWithOKOnTheEmptyPartItDoesNot)
{
    AddWindows(2);
    ModalScript script([&](QDialog &form) {
        auto *list = findControl<QListWidget>(form, QStringLiteral("lvWindows"));
        // The height leaves free space below the two rows, so a point 5 pixels above the lower
        // edge of the viewport hits no item. Events are processed first so that the new size is in
        // effect when the viewport is measured.
        form.resize(300, 400);
        processEvents();
        const QPoint empty(10, list->viewport()->height() - 5);
        ASSERT_EQ(list->itemAt(empty), nullptr);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, empty);
        EXPECT_TRUE(form.isVisible());
        const QPoint row = list->visualItemRect(list->item(1)).center();
        // The plain click selects the row before the double click, as OK needs a selection. The
        // chooser is opened with -1, so the 1 it answers can come only from this row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_EQ(SelectMapWindowByDialog(Main.get(), App.get(), -1), 1);
}

TEST_F(WindowDialogsTest, MapWindowChooserPreselection)
{
    const QList<TMapWindow_ *> windows = AddWindows(3);
    struct Case {
        int Index;
        int Selected;
    };
    // The cases are the last valid row, no row, the first index past the end and one far past it.
    // Only the first may preselect a row and enable OK; the others are left through Cancel.
    for (const Case c : {Case{2, 2}, Case{-1, -1}, Case{3, -1}, Case{99, -1}}) {
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(form.windowTitle(), App->GetLangText(QStringLiteral("caWListMapWindows")));
            EXPECT_EQ(itemText(form, QStringLiteral("lvWindows"), 0), QStringLiteral("A"));
            EXPECT_EQ(static_cast<TWindowListF &>(form).SelectedIndex(), c.Selected) << c.Index;
            EXPECT_EQ(isEnabled(form, QStringLiteral("btOK")), c.Selected >= 0) << c.Index;
            if (c.Selected >= 0)
                click(form, QStringLiteral("btOK"));
            else
                click(form, QStringLiteral("btCancel"));
        });
        // Index 2 stands for window C, which must come back after OK. Index -1 becomes a null
        // window, and cancelling then gives null again. For 3 and 99 there is no window to pass,
        // so those go to the function that takes an index.
        TMapWindow_ *current = c.Index >= 0 && c.Index < 3 ? windows[c.Index] : nullptr;
        if (c.Index < 3)
            EXPECT_EQ(App->MapWindows->GetMapWindowByDialog(current), current);
        else
            EXPECT_EQ(SelectMapWindowByDialog(Main.get(), App.get(), c.Index), -1);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Map window properties

TEST_F(WindowDialogsTest, PropertiesCancelKeepsEverythingOKWritesValuesAndSwitches)
{
    TMapWindow_ *window = AddWindows(1).at(0);
    TMirOcxCtr *map = window->MapOcx();
    const QList<qint32> ids = RecKernel->csManager()->ids();
    // Two coordinate systems are needed, otherwise a change from the first to the second could not
    // be seen.
    ASSERT_GE(ids.size(), 2);
    // The 5 is deliberately neither 0 nor 1. Cancel must keep exactly 5, whereas OK with the box
    // checked writes 1, so the check box does not carry the old number along.
    map->DrawMtd = 5;
    map->ScrollBar = 1;
    QString caption = QStringLiteral("Map");
    TColor colour = 0x123456;
    qint32 cs = ids.at(0);
    qint32 scale = 1000;

    ModalScript script;
    script.form([&](QDialog &form) {
        EXPECT_EQ(text(form, QStringLiteral("eCaption")), QStringLiteral("Map"));
        EXPECT_EQ(text(form, QStringLiteral("eCoord")), RecKernel->csManager()->csName(ids.at(0)));
        EXPECT_TRUE(isChecked(form, QStringLiteral("cbDrawMtd"))) << "any value but 0 is checked";
        EXPECT_TRUE(isChecked(form, QStringLiteral("cbScrollbars")));
        setText(form, QStringLiteral("eCaption"), QStringLiteral("Other"));
        check(form, QStringLiteral("cbDrawMtd"), false);
        check(form, QStringLiteral("cbScrollbars"), false);
        click(form, QStringLiteral("btBcg"));
        click(form, QStringLiteral("btCancel"));
    });
    script.color(0x00FF00);
    // The form was edited and a colour was picked before Cancel. The variables passed in and both
    // switches of the map must still hold their old values, so the form may not write to them
    // while it is open.
    EXPECT_FALSE(EditMapWindowPropertiesByDialog(window->Form, caption, colour, cs, scale, App.get(), window));
    EXPECT_EQ(caption, QStringLiteral("Map"));
    EXPECT_EQ(colour, 0x123456u);
    EXPECT_EQ(cs, ids.at(0));
    EXPECT_EQ(scale, 1000);
    EXPECT_EQ(map->DrawMtd, 5);
    EXPECT_EQ(map->ScrollBar, 1);

    // The answers follow the order in which the dialogs open: the properties form, the coordinate
    // chooser that is cancelled, the one that takes row 1, and the colour dialog behind btBcg. The
    // choosers open inside the clicks on btCoord, so the text can be checked right after each
    // click.
    script.form([&](QDialog &form) {
        click(form, QStringLiteral("btCoord")); // cancelled: the system stays
        EXPECT_EQ(text(form, QStringLiteral("eCoord")), RecKernel->csManager()->csName(ids.at(0)));
        click(form, QStringLiteral("btCoord"));
        EXPECT_EQ(text(form, QStringLiteral("eCoord")), RecKernel->csManager()->csName(ids.at(1)));
        setText(form, QStringLiteral("eCaption"), QStringLiteral("Other"));
        setText(form, QStringLiteral("eRelScale"), QStringLiteral("2500"));
        click(form, QStringLiteral("btBcg"));
        check(form, QStringLiteral("cbDrawMtd"), false);
        check(form, QStringLiteral("cbScrollbars"), false);
        click(form, QStringLiteral("btOK"));
    });
    script.form([](QDialog &form) { click(form, QStringLiteral("btCancel")); });
    script.form([&](QDialog &form) {
        // Row 1 must be ids.at(1), so the test relies on the chooser listing the systems in the
        // order of ids().
        selectItem(form, QStringLiteral("lbCoordSys"), 1);
        click(form, QStringLiteral("btOK"));
    });
    script.color(0x00FF00);
    ASSERT_TRUE(EditMapWindowPropertiesByDialog(window->Form, caption, colour, cs, scale, App.get(), window));
    EXPECT_EQ(caption, QStringLiteral("Other"));
    EXPECT_EQ(colour, 0x00FF00u);
    EXPECT_EQ(cs, ids.at(1));
    EXPECT_EQ(scale, 2500);
    EXPECT_EQ(map->DrawMtd, 0);
    EXPECT_EQ(map->ScrollBar, 0);

    // Both switches are 0 from the previous round. Checking them must write 1, while caption,
    // colour, system and scale are passed through again.
    script.form([&](QDialog &form) {
        check(form, QStringLiteral("cbDrawMtd"), true);
        check(form, QStringLiteral("cbScrollbars"), true);
        click(form, QStringLiteral("btOK"));
    });
    ASSERT_TRUE(EditMapWindowPropertiesByDialog(window->Form, caption, colour, cs, scale, App.get(), window));
    EXPECT_EQ(map->DrawMtd, 1);
    EXPECT_EQ(map->ScrollBar, 1);
}

TEST_F(WindowDialogsTest, SetPropertiesByDialogRenamesAndAppliesToTheWindow)
{
    TMapWindow_ *window = AddWindows(1).at(0);
    // Adding the window may have marked the project as changed. Cleared here, the flag can be set
    // only by the properties call.
    ClearModified();
    ModalScript script([](QDialog &form) {
        setText(form, QStringLiteral("eCaption"), QStringLiteral("Roads"));
        setText(form, QStringLiteral("eRelScale"), QStringLiteral("77"));
        click(form, QStringLiteral("btOK"));
    });
    window->SetPropertiesByDialog();
    EXPECT_EQ(window->GetCaption(), QStringLiteral("Roads"));
    // The new caption has to reach the window list too, because the window chooser takes its
    // entries from there.
    EXPECT_GE(App->VariantList->IndexOf(QStringLiteral("Roads")), 0);
    EXPECT_EQ(window->MapOcx()->RelScale, 77);
    EXPECT_TRUE(ProjectModified());
}

// ---------------------------------------------------------------------------------------------------------------
// Linked windows

TEST_F(WindowDialogsTest, LinkedWindowsTreeDropsAndRebuild)
{
    const QList<TMapWindow_ *> w = AddWindows(5); // A B C D E
    // C is put under B before B is put under A, so the second link has to carry an existing child
    // along.
    ASSERT_TRUE(w[2]->SetParentWindow(w[1]));     // C under B
    ASSERT_TRUE(w[1]->SetParentWindow(w[0]));     // B under A
    ASSERT_TRUE(w[3]->SetParentWindow(w[2]));     // D under C
    // D already reaches A through C and B, so putting A under D would close a circle. The next
    // line is the shortest circle, a window under itself.
    EXPECT_FALSE(w[0]->SetParentWindow(w[3])) << "a cycle is refused";
    EXPECT_FALSE(w[0]->SetParentWindow(w[0]));

    TLinkedWindowsF form(Main.get(), App.get());
    form.LoadTree();
    QTreeWidget *tree = form.tvWin;
    EXPECT_EQ(TreeOf(tree), (QStringList{"A", ".B", "..C", "...D", "E"}));

    // Without a selection nothing is dragged.
    tree->clearSelection();
    // A null target means the root, which is otherwise allowed. It is refused here only because no
    // node is selected.
    EXPECT_FALSE(form.CanDrop(nullptr));
    form.Drop(Find(tree, "E"));
    EXPECT_EQ(TreeOf(tree), (QStringList{"A", ".B", "..C", "...D", "E"}));
    // Onto a descendant: nothing; onto itself: refused.
    Select(tree, Find(tree, "B"));
    EXPECT_FALSE(form.CanDrop(Find(tree, "B")));
    // D lies below C and C below B, so this drop would hang B into its own subtree and cut the
    // branch off from the root.
    form.Drop(Find(tree, "D"));
    EXPECT_EQ(TreeOf(tree), (QStringList{"A", ".B", "..C", "...D", "E"}));
    // C with its subtree under E, then B to the root.
    Select(tree, Find(tree, "C"));
    // The subtree travels with its node, so D stays below C. A dropped node goes to the end of its
    // new level, which is why B stands after E once it is moved to the root.
    form.Drop(Find(tree, "E"));
    Select(tree, Find(tree, "B"));
    form.Drop(nullptr);
    EXPECT_EQ(TreeOf(tree), (QStringList{"A", "E", ".C", "..D", "B"}));

    ClearModified();
    // Both directions of a link have to agree after Apply. A loses B, E now lists C, and C names E
    // as its master. D was never dragged itself and still has C as its master.
    form.Apply();
    EXPECT_EQ(w[0]->LinkedWindows.size(), 0);
    EXPECT_EQ(w[1]->MasterWindow, nullptr);
    EXPECT_EQ(w[2]->MasterWindow, w[4]);
    EXPECT_EQ(w[3]->MasterWindow, w[2]);
    EXPECT_EQ(w[4]->LinkedWindows, (QList<TMapWindow_ *>{w[2]}));
    EXPECT_TRUE(ProjectModified());
}

TEST_F(WindowDialogsTest, LinkedWindowsCancelChangesNothingAndClosingAWindowDropsItsLinks)
{
    const QList<TMapWindow_ *> w = AddWindows(3);
    w[1]->SetParentWindow(w[0]);
    w[2]->SetParentWindow(w[1]);
    ModalScript script([&](QDialog &form) {
        auto &f = static_cast<TLinkedWindowsF &>(form);
        Select(f.tvWin, Find(f.tvWin, "C"));
        // This moves C to the root in the tree only. The links of the windows must stay as they
        // were, since the form is then cancelled.
        f.Drop(nullptr);
        click(form, QStringLiteral("btCancel"));
    });
    EditLinkedWindowsByDialog(Main.get(), App.get());
    EXPECT_EQ(w[2]->MasterWindow, w[1]);

    // The form sits inside an MDI child, and it is this parent that has to be closed. Events are
    // then processed so that work queued by the close is done before the links are checked.
    w[1]->Form->parentWidget()->close(); // B's MDI child closes
    processEvents();
    ASSERT_EQ(App->MapWindows->Count(), 2);
    EXPECT_TRUE(w[0]->LinkedWindows.isEmpty());
    // C becomes a window without a master. It is not handed on to A, the master of the closed B.
    EXPECT_EQ(w[2]->MasterWindow, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Window groups

TEST_F(WindowDialogsTest, WindowGroupsBuildCommandsAndRenumbering)
{
    const QList<TMapWindow_ *> w = AddWindows(6); // A..F
    // A and C share 500, D has 70 and F has 900. B with 0 and E with -1 belong to no group, so
    // both values have to be treated alike.
    w[0]->GroupNumber = 500;
    w[1]->GroupNumber = 0;
    w[2]->GroupNumber = 500;
    w[3]->GroupNumber = 70;
    w[4]->GroupNumber = -1;
    w[5]->GroupNumber = 900;

    TWindowGroupsF form(Main.get(), App.get());
    form.LoadTree();
    QTreeWidget *tree = form.tvWin;
    const QString g = App->GetLangText(QStringLiteral("caWindowGroupsGroup"));
    // Groups stand where their first window comes in window order and are not sorted by number:
    // 500 precedes 70. C comes after B but is listed before it, because it joins the group that A
    // opened.
    EXPECT_EQ(TreeOf(tree), (QStringList{g, "." + QString("A"), ".C", "B", g, ".D", "E", g, ".F"}));

    // Drag rules.
    tree->clearSelection();
    EXPECT_FALSE(form.CanDrop(nullptr));
    // All group nodes have the same caption, so they are taken by position. Places 1 and 3 are the
    // ungrouped windows B and E.
    QTreeWidgetItem *g500 = tree->topLevelItem(0), *g70 = tree->topLevelItem(2), *g900 = tree->topLevelItem(4);
    Select(tree, Find(tree, "A"));
    EXPECT_FALSE(form.CanDrop(g500)) << "its own group";
    EXPECT_FALSE(form.CanDrop(Find(tree, "B"))) << "a window node";
    EXPECT_TRUE(form.CanDrop(g70));
    // The root is a valid target for A because A is in a group and can leave it.
    EXPECT_TRUE(form.CanDrop(nullptr));
    EXPECT_FALSE(form.acDelete->isEnabled());
    Select(tree, g500);
    EXPECT_TRUE(form.acDelete->isEnabled());
    EXPECT_FALSE(form.CanDrop(g500)) << "a group onto itself is refused";
    form.Drop(g500);
    EXPECT_EQ(g500->childCount(), 2);

    // B into group 70; group 500 handed to group 900, last first.
    Select(tree, Find(tree, "B"));
    // B is appended behind D. The next drop moves the windows of group 500, C first and then A,
    // behind F and removes the emptied group node.
    form.Drop(g70);
    Select(tree, g500);
    form.Drop(g900);
    EXPECT_EQ(TreeOf(tree), (QStringList{g, ".D", ".B", "E", g, ".F", ".C", ".A"}));
    // Deleting group 900 puts its windows at the root, last first.
    Select(tree, tree->topLevelItem(2));
    form.acDelete->trigger();
    EXPECT_EQ(TreeOf(tree), (QStringList{g, ".D", ".B", "E", "A", "C", "F"}));

    // Two new groups by tick count, one empty group, one group of one window.
    form.acNewExecute();
    form.acNewExecute();
    form.acNewExecute();
    form.acNewExecute();
    // The pointers are taken before anything is dropped, because the places shift as soon as a
    // window leaves the root.
    QTreeWidgetItem *n1 = tree->topLevelItem(5), *n2 = tree->topLevelItem(6), *n3 = tree->topLevelItem(7);
    for (const char *name : {"E", "A"}) {
        Select(tree, Find(tree, name));
        form.Drop(n1);
    }
    Select(tree, Find(tree, "C"));
    form.Drop(n2);
    Select(tree, Find(tree, "F"));
    form.Drop(n3);
    // C moves on from the second new group to the third, next to F. The second is empty again,
    // like the fourth, which never received a window.
    Select(tree, Find(tree, "C"));
    form.Drop(n3);

    ClearModified();
    // Apply removes the two empty groups and numbers the rest from 1 in tree order. D and B go
    // from 70 and 0 to 1, E and A get 2, F and C get 3. The tree itself must show the result too.
    form.Apply();
    EXPECT_EQ(TreeOf(tree), (QStringList{g, ".D", ".B", g, ".E", ".A", g, ".F", ".C"}));
    EXPECT_EQ(w[3]->GroupNumber, 1);
    EXPECT_EQ(w[1]->GroupNumber, 1);
    EXPECT_EQ(w[4]->GroupNumber, 2);
    EXPECT_EQ(w[0]->GroupNumber, 2);
    EXPECT_EQ(w[5]->GroupNumber, 3);
    EXPECT_EQ(w[2]->GroupNumber, 3);
    EXPECT_TRUE(ProjectModified());
}

TEST_F(WindowDialogsTest, WindowGroupsOKDropsGroupsOfOneWindowAndCancelChangesNothing)
{
    const QList<TMapWindow_ *> w = AddWindows(3);
    w[0]->GroupNumber = 12345;
    w[1]->GroupNumber = 12345;
    w[2]->GroupNumber = 777;
    ModalScript script;
    script.form([](QDialog &form) {
        auto &f = static_cast<TWindowGroupsF &>(form);
        f.acNewExecute();
        click(form, QStringLiteral("btCancel"));
    });
    EditWindowGroupsByDialog(Main.get(), App.get());
    // Cancel must neither keep the new group nor renumber: 12345 would have become 1.
    EXPECT_EQ(w[0]->GroupNumber, 12345);

    script.form([](QDialog &form) {
        static_cast<TWindowGroupsF &>(form).acNewExecute(); // an empty group
        click(form, QStringLiteral("btOK"));
    });
    EditWindowGroupsByDialog(Main.get(), App.get());
    // OK turns 12345 into 1. C was alone in 777, so it gets -1, the value for no group, and not
    // the number 2.
    EXPECT_EQ(w[0]->GroupNumber, 1);
    EXPECT_EQ(w[1]->GroupNumber, 1);
    EXPECT_EQ(w[2]->GroupNumber, -1) << "a group of one window is gone";
}

// ---------------------------------------------------------------------------------------------------------------
// Preview layers, full-screen options

TEST_F(WindowDialogsTest, PreviewLayers)
{
    TMapWindow_ *window = AddWindows(1).at(0);
    TMapLegend_ *legend = window->Legend.get();
    int invalidated = 0;
    // The handler only counts, so the test can tell how often a change in the dialog asks for a
    // new preview.
    legend->OnInvalidatePreview = [&] { ++invalidated; };

    ModalScript script([](QDialog &form) {
        EXPECT_EQ(itemCount(form, QStringLiteral("cbLayers")), 0);
        click(form, QStringLiteral("btOK"));
    });
    // A legend without layers still opens the dialog, and OK still answers true.
    EXPECT_TRUE(EditPreviewLayersByDialog(window->Form, legend));

    legend->Add(QStringLiteral("Roads"), true);
    legend->Add(QStringLiteral("Rivers"), false);
    legend->Add(QStringLiteral("Towns"), true);
    // From here on only the dialogs can mark the project as changed, not the adding of the layers.
    ClearModified();
    script.form([](QDialog &form) {
        auto *list = findControl<QListWidget>(form, QStringLiteral("cbLayers"));
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("Rivers"));
        EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
        list->item(0)->setCheckState(Qt::Unchecked); // and back again
        list->item(0)->setCheckState(Qt::Checked);
        list->item(2)->setCheckState(Qt::Unchecked);
        click(form, QStringLiteral("btCancel"));
    });
    EXPECT_FALSE(EditPreviewLayersByDialog(window->Form, legend));
    // Towns was unchecked in the cancelled dialog, so its layer must still be shown.
    EXPECT_TRUE(legend->GetItemByIndex(2)->ShowInPreview());

    script.form([](QDialog &form) {
        auto *list = findControl<QListWidget>(form, QStringLiteral("cbLayers"));
        list->item(0)->setCheckState(Qt::Unchecked);
        list->item(0)->setCheckState(Qt::Checked);
        click(form, QStringLiteral("btOK"));
    });
    // True means that OK was pressed, not that something changed. The first layer was switched off
    // and on again, so the final states equal the old ones and there must be neither a new preview
    // nor a changed project.
    EXPECT_TRUE(EditPreviewLayersByDialog(window->Form, legend));
    EXPECT_TRUE(legend->GetItemByIndex(0)->ShowInPreview());
    EXPECT_EQ(invalidated, 0);
    EXPECT_FALSE(ProjectModified());

    script.form([](QDialog &form) {
        findControl<QListWidget>(form, QStringLiteral("cbLayers"))->item(1)->setCheckState(Qt::Checked);
        click(form, QStringLiteral("btOK"));
    });
    // This goes through the window instead of calling the dialog directly. One layer really
    // changes, and that must give exactly one request for a new preview.
    window->SetLayersInPreviewWindow();
    EXPECT_TRUE(legend->GetItemByIndex(1)->ShowInPreview());
    EXPECT_EQ(invalidated, 1);
    EXPECT_TRUE(ProjectModified());
}

TEST_F(WindowDialogsTest, FullScreenOptionsStartUncheckedAndChangeNothing)
{
    const QStringList boxes{"cbMenu", "cbToolbars", "cbDataTree", "cbLegend", "cbPreviewW"};
    // All boxes are checked before each button, so the second round shows that even OK did not
    // carry them over to the next opening.
    for (const char *button : {"btOK", "btCancel"}) {
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(form.windowTitle(), App->GetLangText(QStringLiteral("caFSOCaption")));
            for (const QString &box : boxes) {
                EXPECT_FALSE(isChecked(form, box)) << box.toStdString();
                check(form, box);
            }
            click(form, QString::fromLatin1(button));
        });
        App->FullScreenOptions();
    }
    ModalScript again([&](QDialog &form) {
        for (const QString &box : boxes)
            EXPECT_FALSE(isChecked(form, box)) << "nothing is kept";
        click(form, QStringLiteral("btOK"));
    });
    // Called directly, the dialog reports OK as true; the command used above gives no result to
    // check.
    EXPECT_TRUE(ShowFullScreenOptionsDialog(Main.get(), App.get()));
}

// ---------------------------------------------------------------------------------------------------------------
// Custom toolbars

TEST(CustomToolbars, EditTextReachesTheLastToolbarOnlyAndRemovalTakesTheFirstWithTheKey)
{
    // The toolbar is declared before the list and owns the edits as its children. Locals are
    // destroyed in reverse order, so the widgets still exist while the entries go.
    QToolBar bar;
    // The edit is handed back through the reference so that the test can read it later. Number 3
    // belongs to an action and number 7 to the edit. A text is also stored for 3, although an
    // action has no edit to receive it.
    auto makeEntry = [&](qint32 Key, QLineEdit *&Edit) {
        auto entry = std::make_unique<TMRCustomToolbar>();
        entry->Key = Key;
        Edit = new QLineEdit(&bar);
        bar.addWidget(Edit);
        entry->AddItem(3, bar.addAction(QStringLiteral("button")));
        entry->AddItem(7, Edit);
        entry->SetEditText(7, QStringLiteral("key %1").arg(Key));
        entry->SetEditText(3, QStringLiteral("not an edit"));
        return entry;
    };
    TMRCustomToolbars list;
    list.ChangeEditText(7); // empty list: nothing
    QLineEdit *first = nullptr, *second = nullptr, *third = nullptr;
    list.Add(makeEntry(10, first));
    list.Add(makeEntry(20, second));

    // Only the last entry, with key 20, receives its text. The first edit is still empty, which
    // also shows that SetEditText stores the text without putting it into the edit.
    list.ChangeEditText(7);
    EXPECT_EQ(first->text(), QString());
    EXPECT_EQ(second->text(), QStringLiteral("key 20"));
    // 3 is the action, 8 was never added and -7 differs from a real number only by its sign. The
    // typed text makes any unwanted write visible.
    for (qint32 number : {3, 8, -7}) {
        second->setText(QStringLiteral("typed"));
        list.ChangeEditText(number);
        EXPECT_EQ(second->text(), QStringLiteral("typed")) << number;
    }

    // The keys are now 10, 20, 10. Removing 10 must take the entry in front and leave 20, 10.
    list.Add(makeEntry(10, third));
    EXPECT_TRUE(list.RemoveByKey(10));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->Key, 20);
    EXPECT_EQ(list.Items(1)->Key, 10);
    EXPECT_FALSE(list.RemoveByKey(99));
    // An index past the end gives null, so callers have to check the result.
    EXPECT_EQ(list.Items(5), nullptr);
}

} // namespace
