// Window placements in the registry, moving list rows, grid rows, and the tree-node paths and searches.
#include "foundation/uFormPlacement.h"
#include "foundation/uImageList.h"
#include "foundation/uStringGrid.h"
#include "foundation/uTreeNodeView.h"
#include "platform/uRegistry.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTreeWidget>
#include <QWidget>

namespace {

// Checks window placement from both sides of the registry: a saved form is read back value by
// value, and values written by hand are loaded into a form. Each fixture test starts with the same
// 300 x 200 form and with the form's key deleted, so it sees only the values it stored itself. The
// other tests need no registry; they build a list, a grid or a tree in memory and compare row
// order, selection, data pointers or pixel colours.
const QString Base = FormPlacementKey;
// The last part must equal the object name that SetUp gives the form. If the two differ, the tests
// write to one key while the form is loaded from another.
const QString Key = QStringLiteral("\\") + Base + QStringLiteral("\\TPlacedF");

// Opens the form's key, creating it if needed, and runs Body on it. ASSERT_TRUE returns from this
// function only, so if the key cannot be opened Body is skipped but the calling test goes on.
template<class F> void Write(F Body)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Key, true));
    Body(reg);
}

class FormPlacementTest : public testing::Test {
protected:
    QWidget Form;
    void SetUp() override
    {
        Form.setObjectName(QStringLiteral("TPlacedF"));
        Form.setGeometry(50, 60, 300, 200);
        TRegistry reg;
        // Values left by an earlier test would otherwise be applied by the next load, and the
        // missing-key test depends on the key being gone.
        reg.DeleteKey(Key);
    }
};

} // namespace

TEST_F(FormPlacementTest, AMinimizedWindowSavesItsStateWithTheFourSizes)
{
    Form.show();
    Form.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(SaveFormPlacement(Base, &Form));
    TRegistry reg(true);
    ASSERT_TRUE(reg.OpenKeyReadOnly(Key));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Maximized")), 0);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Minimized")), 1);
    // In Qt, width and height leave out the window frame while pos includes it, so the stored size
    // is the client area and the stored position is that of the outer frame.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("ClientWidth")), Form.width());
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("ClientHeight")), Form.height());
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Left")), Form.pos().x());
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Top")), Form.pos().y());
}

TEST_F(FormPlacementTest, ARoundTripRestoresPositionAndClientSize)
{
    Form.show();
    ASSERT_TRUE(SaveFormPlacement(Base, &Form));
    const QPoint pos = Form.pos();
    // Position and size are both changed, so the load has to bring back both.
    Form.setGeometry(0, 0, 120, 80);
    ASSERT_TRUE(LoadFormPlacement(Base, &Form));
    EXPECT_EQ(Form.pos(), pos);
    EXPECT_EQ(Form.size(), QSize(300, 200));
}

TEST_F(FormPlacementTest, AMaximizedWindowIsNotMovedBack)
{
    Write([](TRegistry &reg) {
        reg.WriteInteger(QStringLiteral("Maximized"), 1);
        reg.WriteInteger(QStringLiteral("Left"), 5000);
    });
    ASSERT_TRUE(LoadFormPlacement(Base, &Form));
    EXPECT_TRUE(Form.windowState() & Qt::WindowMaximized);
    EXPECT_LT(Form.pos().x(), 100); // neither placed at 5000 nor centred
    // No size was stored, so the geometry the window returns to from the maximized state is still
    // the one from SetUp.
    EXPECT_EQ(Form.normalGeometry().size(), QSize(300, 200));
}

TEST_F(FormPlacementTest, OnlyTheStoredValuesApplyAndWrongTypesAreIgnored)
{
    Write([](TRegistry &reg) {
        // Only the width has the integer type that is expected. The texts "tall" and "1" are
        // passed over one by one, without failing the load: the height stays 200 and the window is
        // not maximized.
        reg.WriteInteger(QStringLiteral("ClientWidth"), 222);
        reg.WriteString(QStringLiteral("ClientHeight"), QStringLiteral("tall"));
        reg.WriteString(QStringLiteral("Maximized"), QStringLiteral("1"));
    });
    const QPoint before = Form.pos();
    ASSERT_TRUE(LoadFormPlacement(Base, &Form));
    EXPECT_EQ(Form.size(), QSize(222, 200));
    EXPECT_EQ(Form.pos(), before);
    EXPECT_FALSE(Form.windowState() & Qt::WindowMaximized);
}

TEST_F(FormPlacementTest, AMissingKeyLeavesTheForm)
{
    // SetUp deleted the key, so the load returns false and changes nothing.
    EXPECT_FALSE(LoadFormPlacement(Base, &Form));
    EXPECT_EQ(Form.geometry(), QRect(50, 60, 300, 200));
    EXPECT_FALSE(LoadFormPlacement(Base, nullptr));
    EXPECT_FALSE(SaveFormPlacement(Base, nullptr));
}

TEST_F(FormPlacementTest, AWindowOffTheScreenIsCentredOnTheMainForm)
{
    // The rule on a primary screen 1920 x 1080 with the main form at 100, 50 of 1000 x 700.
    const QSize screen(1920, 1080);
    const QRect main(100, 50, 1000, 700);
    // The main form's centre is x = 100 + 500 = 600 and y = 50 + 350 = 400. A window 401 wide goes
    // to 600 - 200 = 400, each half being rounded down before the subtraction; halving the
    // difference of the widths would give 399. Each axis is corrected by itself, and only when it
    // lies beyond the far edge: x = 1920 equals the screen width and stays, and so does the
    // negative x = -40.
    const struct {
        QRect Window;
        QPoint Expected;
    } cases[] = {
        {QRect(2500, 30, 401, 300), QPoint(400, 30)},
        {QRect(1920, 30, 401, 300), QPoint(1920, 30)},
        {QRect(-40, 2000, 401, 301), QPoint(-40, 50 + 350 - 150)},
        {QRect(3000, 3000, 401, 301), QPoint(400, 250)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BringFormOnScreen(c.Window, main, screen), c.Expected) << c.Window.x() << "," << c.Window.y();

    // On the test's own screen, against the main form set for placements.
    QWidget mainForm;
    mainForm.setGeometry(10, 20, 400, 300);
    SetPlacementMainForm(&mainForm);
    const int width = QGuiApplication::primaryScreen()->geometry().width();
    // Only Left is stored, 100 pixels past the right edge of the primary screen, so the x position
    // is the one to be corrected.
    Write([width](TRegistry &reg) { reg.WriteInteger(QStringLiteral("Left"), width + 100); });
    ASSERT_TRUE(LoadFormPlacement(Base, &Form));
    EXPECT_EQ(Form.pos().x(), mainForm.frameGeometry().left() + mainForm.frameGeometry().width() / 2
                                  - Form.frameGeometry().width() / 2);
    // Cleared before mainForm is destroyed at the end of the test, so that no later placement is
    // centred on a widget that is gone.
    SetPlacementMainForm(nullptr);
}

TEST(ListAndGridTools, MoveListViewItemKeepsTheRowsStates)
{
    QTreeWidget list;
    list.setColumnCount(2);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const char *name : {"a", "b", "c", "d"}) {
        auto *row = new QTreeWidgetItem(&list, {QString::fromLatin1(name), QStringLiteral("sub ") + name});
        // The second column and the user data let the test see that a move carries over more than
        // the first column's text.
        row->setData(0, Qt::UserRole, QString::fromLatin1(name).toUpper());
    }
    QTreeWidgetItem *c = list.topLevelItem(2);
    list.setCurrentItem(c);
    c->setSelected(true);

    // A negative target counts as the first place. The test goes on with the returned item and
    // does not assume that it is the same object as c.
    QTreeWidgetItem *moved = MoveListViewItem(&list, c, -3);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(list.topLevelItemCount(), 4);
    EXPECT_EQ(list.topLevelItem(0), moved);
    EXPECT_EQ(moved->text(1), QStringLiteral("sub c"));
    EXPECT_EQ(moved->data(0, Qt::UserRole).toString(), QStringLiteral("C"));
    EXPECT_TRUE(moved->isSelected());
    EXPECT_EQ(list.currentItem(), moved);
    QStringList order;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        order << list.topLevelItem(i)->text(0);
    EXPECT_EQ(order, QStringList({"c", "a", "b", "d"}));

    // One place down is the old index + 2; beyond the end appends.
    MoveListViewItem(&list, list.topLevelItem(0), 2);
    EXPECT_EQ(list.topLevelItem(1)->text(0), QStringLiteral("c"));
    // The list is now a, c, b, d, and row a goes from the front to the end.
    MoveListViewItem(&list, list.topLevelItem(0), 99);
    EXPECT_EQ(list.topLevelItem(3)->text(0), QStringLiteral("a"));
    // Row a was not selected before its move, so it must not become selected by it.
    EXPECT_FALSE(list.topLevelItem(3)->isSelected());
    EXPECT_EQ(MoveListViewItem(&list, nullptr, 0), nullptr);
}

TEST(ListAndGridTools, SelectGridRowSpansEveryColumn)
{
    TStringGrid grid;
    grid.SetColCount(5);
    grid.SetRowCount(6);
    SelectGridRow(&grid, 3);
    // The edges are inclusive cell numbers: 5 columns give 0 to 4, and a single row gives the same
    // Top and Bottom.
    const TGridRect rect = grid.Selection();
    EXPECT_EQ(rect.Left, 0);
    EXPECT_EQ(rect.Right, 4);
    EXPECT_EQ(rect.Top, 3);
    EXPECT_EQ(rect.Bottom, 3);
}

TEST(TreeNodeTools, PathsAndSearchesByData)
{
    TTreeView tree;
    // Only the addresses of these variables are used, as distinct data pointers; their values are
    // never read.
    int a, b, c, d, shared, missing;
    // The tree built here has A at the top with children B and D; C is under B, and E is under D.
    TTreeNode *na = tree.AddNode(nullptr, QStringLiteral("A"));
    TTreeNode *nb = tree.AddNode(na, QStringLiteral("B"));
    TTreeNode *nc = tree.AddNode(nb, QStringLiteral("C"));
    TTreeNode *nd = tree.AddNode(na, QStringLiteral("D"));
    TTreeNode *ne = tree.AddNode(nd, QStringLiteral("E"));
    na->SetData(&a);
    nb->SetData(&b);
    nc->SetData(&c);
    nd->SetData(&d);
    ne->SetData(&shared);
    // Replaces C's own pointer, so that C and E carry the same one and a search has two
    // candidates.
    nc->SetData(&shared);
    nb->setExpanded(false); // collapsed branches are searched too

    EXPECT_EQ(GetTreeNodePath(nc, QStringLiteral("\\")), QStringLiteral("A\\B\\C"));
    EXPECT_EQ(GetTreeNodePath(na, QStringLiteral("\\")), QStringLiteral("A"));
    EXPECT_EQ(GetTreeNodePath(nullptr, QStringLiteral("\\")), QString());

    // The first match in pre-order: the first child's subtree before a later child's.
    EXPECT_EQ(FindChildNodeByData(na, &shared, true), nc);
    // Without the deep search only B and D are looked at, and neither carries this pointer yet.
    EXPECT_EQ(FindChildNodeByData(na, &shared, false), nullptr);
    EXPECT_EQ(FindChildNodeByData(na, &d, false), nd);
    // A parent carrying the pointer too is found before its child.
    nb->SetData(&shared);
    // The last argument does not limit the depth here: B, one level below the top, is found
    // although it is false.
    EXPECT_EQ(FindTreeNodeByData(&tree, &shared, false), nb);
    EXPECT_EQ(FindTreeNodeByData(&tree, &a, false), na);
    EXPECT_EQ(FindTreeNodeByData(&tree, &missing, true), nullptr);
    EXPECT_EQ(FindTreeNodeByData(nullptr, &a, true), nullptr);
}

TEST(TreeNodeTools, NodesShowTheirStateAndImagePictures)
{
    TImageList images(19, 19), states(19, 19);
    // Both lists get the same three plain colours, hues 0, 100 and 200, so a single pixel tells
    // which index was drawn.
    for (int i = 0; i < 3; ++i) {
        QImage image(19, 19, QImage::Format_ARGB32);
        image.fill(QColor::fromHsv(i * 100, 255, 255));
        images.Add(image);
        states.Add(image);
    }
    TTreeView tree;
    tree.SetImages(&images);
    tree.SetStateImages(&states);
    TTreeNode *node = tree.AddNode(nullptr, QStringLiteral("n"));
    EXPECT_TRUE(node->icon(0).isNull());
    node->SetImageIndex(1);
    node->SetSelectedIndex(2);
    node->SetStateIndex(0);
    // The state picture and the image picture lie side by side, 19 + 19 = 38 wide. A pixel at x =
    // 5 therefore belongs to the state and one at x = 25 to the image.
    EXPECT_EQ(tree.iconSize(), QSize(38, 19));
    const QImage normal = node->icon(0).pixmap(QSize(38, 19), QIcon::Normal).toImage();
    const QImage selected = node->icon(0).pixmap(QSize(38, 19), QIcon::Selected).toImage();
    EXPECT_EQ(normal.pixelColor(5, 5), images.Image(0).pixelColor(5, 5));  // state 0 first
    EXPECT_EQ(normal.pixelColor(25, 5), images.Image(1).pixelColor(5, 5)); // then the image
    EXPECT_EQ(selected.pixelColor(25, 5), images.Image(2).pixelColor(5, 5));
    node->SetStateIndex(-1);
    // Without a state picture its half stays transparent; the image does not move left into it.
    EXPECT_EQ(node->icon(0).pixmap(QSize(38, 19)).toImage().pixelColor(5, 5).alpha(), 0);
}
