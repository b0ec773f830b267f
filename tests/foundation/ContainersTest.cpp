/*
 * Exercises string lists, lists that own their items, a colour pool, a string trie, a popup menu
 * list, a grid scrolling helper and a form base class through their public calls. Each test builds
 * its own objects and runs as one sequence, so later expectations depend on the entries and flags
 * that earlier lines left behind. The state that outlives a test is the LiveItems counter and the
 * test clock, and the tests that use them set them first. The grid and form tests show real
 * widgets and handle pending events before they look at scrolling, texts or focus.
 */
#include "foundation/uClassesEx.h"
#include "foundation/uPopupMenus.h"
#include "foundation/uStringTree.h"
#include "platform/uClock.h"
#include "support/TestUi.h"

#include <QAction>
#include <QEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// Copies the entries out in list order, so that one comparison checks count, order and spelling
// together.
QStringList Strings(const TStringList &list)
{
    return list.ToStringList();
}

// Replaces the entries but leaves settings such as case sensitivity and Descending alone, so one
// list can be refilled and sorted again under new settings.
void Fill(TStringList &list, const QStringList &strings)
{
    list.Clear();
    list.AddStrings(strings);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// String lists

TEST(Containers, StringListSortingAndSortUnique)
{
    // Holds an exact duplicate ('a') and a pair that differs only in case, so the same four
    // strings shrink to two entries without case and to three with it.
    const QStringList input{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("a")};
    TStringListEx list;

    Fill(list, input);
    list.SortUnique(); // case-insensitive: one 'a' and one of 'b' / 'B'
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(0), QStringLiteral("a"));
    // Either 'b' or 'B' may be the one that is kept, hence the lower-casing before the comparison.
    EXPECT_EQ(list.Strings(1).toLower(), QStringLiteral("b"));

    list.SetCaseSensitive(true);
    Fill(list, input);
    list.SortUnique();
    // Only the repeated 'a' goes when case counts. The order is not that of character codes, where
    // 'B' (66) would come before 'a' (97).
    EXPECT_EQ(Strings(list), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("B")}));

    // The reversal covers the case pair as well: 'B' now comes before 'b'.
    list.Descending = true;
    Fill(list, input);
    list.SortUnique();
    EXPECT_EQ(Strings(list), (QStringList{QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("a")}));

    list.SetCaseSensitive(false);
    // 'Y' and 'y' merge into the middle entry. Only the outer two are compared, because the
    // spelling kept in the middle is not fixed.
    Fill(list, {QStringLiteral("x"), QStringLiteral("Y"), QStringLiteral("z"), QStringLiteral("y")});
    list.SortUnique();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Strings(0), QStringLiteral("z"));
    EXPECT_EQ(list.Strings(2), QStringLiteral("x"));

    // A long list of few distinct values (a column's values): each kept entry keeps its own object.
    TStringListEx many;
    many.SetCaseSensitive(true);
    // String i % 7 carries object i % 7 + 1, so equal strings have equal objects and it does not
    // matter which duplicate is kept. The + 1 keeps the object of "0" from being null. The
    // pointers are mere tags and must not be dereferenced.
    for (int i = 0; i < 100000; ++i)
        many.AddObject(QString::number(i % 7), reinterpret_cast<void *>(quintptr(i % 7 + 1)));
    many.SortUnique();
    ASSERT_EQ(many.Count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(many.Strings(i), QString::number(i));
        // Fails if sorting or removing entries moves a string without the object that belongs to
        // it.
        EXPECT_EQ(many.Objects(i), reinterpret_cast<void *>(quintptr(i + 1)));
    }
}

// The list chooses the place of an entry itself, so Add returns the place found and not the last
// index. The same three entries serve all checks: a duplicate is tried first under the default
// setting and then under dupError.
TEST(Containers, SortedStringListAndIndexErrors)
{
    TStringList list;
    list.SetSorted(true);
    list.AddStrings({QStringLiteral("pear"), QStringLiteral("Apple"), QStringLiteral("fig")});
    EXPECT_EQ(Strings(list), (QStringList{QStringLiteral("Apple"), QStringLiteral("fig"), QStringLiteral("pear")}));
    // "FIG" finds "fig", as lookups ignore case unless told otherwise.
    EXPECT_EQ(list.IndexOf(QStringLiteral("FIG")), 1);
    EXPECT_EQ(list.Add(QStringLiteral("apple")), 0); // duplicates ignored: the existing entry's index
    EXPECT_EQ(list.Count(), 3);
    list.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(list.Add(QStringLiteral("PEAR")), EListError);
    // "x" is no duplicate; the call raises because a sorted list does not let the caller pick a
    // position.
    EXPECT_THROW(list.Insert(0, QStringLiteral("x")), EListError);
    // With three entries the valid indexes are 0 to 2, so 3 and -1 lie just beyond either end.
    EXPECT_THROW(list.Strings(3), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
}

// Takes one list through refusal, lookup, sorting and removal. A name decides whether an entry is
// a duplicate, and the value travels with its name.
TEST(Containers, VariantList)
{
    TVariantList list;
    EXPECT_EQ(list.Add(QStringLiteral("one"), OleVariant::FromI4(1)), 0);
    EXPECT_EQ(list.Add(QStringLiteral("ONE"), OleVariant::FromI4(9)), -1); // name present
    EXPECT_EQ(list.Add(QStringLiteral("two"), OleVariant::FromI4(2)), 1);
    // The refused "ONE" left no gap, so "two" directly follows "one".
    EXPECT_EQ(list.GetItem(1)->Name, QStringLiteral("two"));
    EXPECT_TRUE(list.GetItem(1)->Data.IsEmpty());
    EXPECT_THROW(list.GetItem(2), EListError);

    EXPECT_EQ(list.IndexOfValue(OleVariant::FromI4(2)), 1);
    EXPECT_EQ(list.IndexOfValue(OleVariant::FromI4(3)), -1);
    // A value of another type compares as 0 with every value, so the first item matches.
    EXPECT_EQ(list.IndexOfValue(OleVariant::FromString(QStringLiteral("x"))), 0);

    list.AllowDuplicates = true;
    // Gives the sort something to move: the values 1, 2, 0 become 0, 1, 2, and then 2, 1, 0 in
    // descending order.
    EXPECT_EQ(list.Add(QStringLiteral("one"), OleVariant::FromI4(0)), 2);
    list.SortByValue();
    EXPECT_EQ(list.GetItem(0)->Value, OleVariant::FromI4(0));
    EXPECT_EQ(list.GetItem(2)->Value, OleVariant::FromI4(2));
    list.Descending = true;
    list.SortByValue();
    EXPECT_EQ(list.GetItem(0)->Value, OleVariant::FromI4(2));
    // The strings must move together with the items, so the entry of value 2 is still named "two"
    // after the sort.
    EXPECT_EQ(list.Strings(0), QStringLiteral("two"));

    // SortUnique deletes (and so frees) the items of equal names.
    list.Descending = false;
    // The names stand as two, one, one at this point and come out as one, two.
    list.SortUnique();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0)->Name, QStringLiteral("one"));
    list.Delete(0);
    EXPECT_EQ(list.GetItem(0)->Name, QStringLiteral("two"));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);

    // A sorted list that ignores duplicates refuses a second entry even when duplicates are allowed here.
    TVariantList sorted;
    sorted.SetSorted(true);
    sorted.AllowDuplicates = true;
    EXPECT_EQ(sorted.Add(QStringLiteral("b"), OleVariant::FromI4(1)), 0);
    // "a" sorts before "b" and takes index 0, which moves "b" to 1.
    EXPECT_EQ(sorted.Add(QStringLiteral("a"), OleVariant::FromI4(2)), 0);
    // "A" equals "a" without case. The refused value 3 must not overwrite the 2 stored under "a",
    // which the last check confirms.
    EXPECT_EQ(sorted.Add(QStringLiteral("A"), OleVariant::FromI4(3)), -1);
    EXPECT_EQ(sorted.Count(), 2);
    EXPECT_EQ(sorted.GetItem(0)->Value, OleVariant::FromI4(2));
}

// ---------------------------------------------------------------------------------------------------------------
// Owning object list

namespace {
// Number of TCountedItem objects alive, so a missed or an extra deletion shows as a wrong count.
// It is shared by the whole file and therefore reset at the start of the test that reads it.
int LiveItems = 0;

// Counts itself in on construction and out on destruction. The destructor overrides that of
// TObjectItem, so an item deleted through a base pointer is counted out as well.
class TCountedItem : public TObjectItem {
public:
    TCountedItem() { ++LiveItems; }
    ~TCountedItem() override { --LiveItems; }
};

// A list of derived items, as the library lists are.
class TCountedList : public TObjectList {
protected:
    // The list creates its items through this hook, so Add can store a derived item without
    // knowing its type. Ownership passes to the caller with the unique_ptr.
    std::unique_ptr<TObjectItem> NewItem() override { return std::make_unique<TCountedItem>(); }
};
} // namespace

// CaseSensitive decides what counts as a duplicate, and AllowDuplicates whether a duplicate is
// refused with -1. Both can change between calls: the next Add or lookup follows the new value,
// while the entries already held stay.
TEST(Containers, ObjectListRefusesDuplicateNamesPerItsFlags)
{
    TObjectList list;
    EXPECT_EQ(list.Add(QStringLiteral("Roads"), QStringLiteral("d"), OleVariant::FromI4(1)), 0);
    EXPECT_EQ(list.Add(QStringLiteral("ROADS"), QString(), OleVariant()), -1);
    list.CaseSensitive = true;
    EXPECT_EQ(list.Add(QStringLiteral("ROADS"), QString(), OleVariant()), 1);
    EXPECT_EQ(list.Add(QStringLiteral("ROADS"), QString(), OleVariant()), -1);
    list.AllowDuplicates = true;
    EXPECT_EQ(list.Add(QStringLiteral("ROADS"), QString(), OleVariant()), 2);

    EXPECT_EQ(list.IndexOfName(QStringLiteral("roads")), -1); // case-sensitive now
    // Without case all three entries match "roads" and the first one wins. That it is "Roads" at
    // index 0 shows in its description "d".
    list.CaseSensitive = false;
    EXPECT_EQ(list.IndexOfName(QStringLiteral("roads")), 0);
    EXPECT_EQ(list.GetItem(0)->Description, QStringLiteral("d"));
    EXPECT_THROW(list.GetItem(3), EListError);
}

// All four callbacks write to one log, so the comparison near the end checks their order as well
// as their arguments.
TEST(Containers, ObjectListEventsAndDeletion)
{
    LiveItems = 0;
    {
        TCountedList list;
        QStringList log;
        list.OnAdd = [&](TObjectItem *item, int index) { log << QStringLiteral("add %1 %2").arg(item->Name).arg(index); };
        list.OnItemChange = [&](TObjectItem *item, int index) {
            log << QStringLiteral("change %1 %2").arg(item->Name).arg(index);
        };
        // Read by the OnDeleting handler each time it runs: false blocks the first deletion, true
        // lets the second one through.
        bool allow = false;
        // The list passes Allow in as true and reads the answer back through the reference, so a
        // handler that leaves it alone permits the deletion.
        list.OnDeleting = [&](TObjectItem *item, int index, bool &Allow) {
            EXPECT_TRUE(Allow);
            Allow = allow;
            log << QStringLiteral("deleting %1 %2").arg(item->Name).arg(index);
        };
        list.OnDelete = [&](TObjectItem *item, int index) {
            log << QStringLiteral("delete %1 %2").arg(item->Name).arg(index);
        };
        list.Add(QStringLiteral("a"), QString(), OleVariant());
        list.Add(QStringLiteral("b"), QString(), OleVariant());
        EXPECT_EQ(LiveItems, 2);
        // An item reports its changes through the list, which supplies the index. The log shows
        // "change c 1" with the new name, so the event comes after the assignment.
        list.GetItem(1)->SetName(QStringLiteral("c"));
        list.GetItem(0)->SetData(OleVariant::FromI4(5));

        list.Delete(0); // vetoed: nothing changes and nothing else fires
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(LiveItems, 2);
        allow = true;
        list.Delete(0);
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(LiveItems, 1);
        // The item at index 1 moved down to 0 when the first one went.
        EXPECT_EQ(list.GetItem(0)->Name, QStringLiteral("c"));
        // Seven entries: two additions, two changes, one "deleting" for the vetoed attempt, and a
        // "deleting" followed by a "delete" for the allowed one.
        EXPECT_EQ(log, (QStringList{QStringLiteral("add a 0"), QStringLiteral("add b 1"), QStringLiteral("change c 1"),
                                    QStringLiteral("change a 0"), QStringLiteral("deleting a 0"),
                                    QStringLiteral("deleting a 0"), QStringLiteral("delete a 0")}));
        // Leaves two items alive when the block ends, so the check after it covers the freeing of
        // more than one.
        list.Add(QStringLiteral("d"), QString(), OleVariant());
    }
    EXPECT_EQ(LiveItems, 0); // destruction frees every item
}

TEST(Containers, ObjectListLookups)
{
    // Items take their ID from the clock's millisecond count. Fixing it at 1000 makes the IDs
    // predictable: 1000 for the first two and 1005 after the advance.
    SetTestClock(QDateTime(QDate(2024, 1, 1), QTime(0, 0)), 1000);
    TObjectList list;
    list.Add(QStringLiteral("a"), QString(), OleVariant::FromString(QStringLiteral("Text")));
    list.Add(QStringLiteral("b"), QString(), OleVariant::FromI4(7)); // same millisecond: same ID
    AdvanceTestClock(5);
    list.Add(QStringLiteral("c"), QString(), OleVariant::FromI4(8));
    // The IDs are stored in the items by now, so the clock can go back before the lookups.
    ResetTestClock();

    EXPECT_EQ(list.GetItem(0)->ID, 1000);
    EXPECT_EQ(list.GetItem(1)->ID, 1000);
    // Two items share this ID, and the lookup returns the first.
    EXPECT_EQ(list.IndexOfID(1000), 0);
    EXPECT_EQ(list.IndexOfID(1005), 2);
    EXPECT_EQ(list.IndexOfID(1), -1);

    EXPECT_EQ(list.IndexOfObj(OleVariant::FromString(QStringLiteral("TEXT"))), 0);
    EXPECT_EQ(list.IndexOfObj(OleVariant::FromI4(8)), 2);
    // The type must match along with the number: an I2 of 8 does not find the I4 of 8.
    EXPECT_EQ(list.IndexOfObj(OleVariant::FromI2(8)), -1);
    // The flag governs text values too, not just names.
    list.CaseSensitive = true;
    EXPECT_EQ(list.IndexOfObj(OleVariant::FromString(QStringLiteral("TEXT"))), -1);

    TStringList names;
    // This entry must be gone afterwards, which shows that FillStrings replaces the content and
    // does not append to it.
    names.Add(QStringLiteral("old"));
    list.FillStrings(names);
    EXPECT_EQ(Strings(names), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // The object beside a name is the item itself and not a copy, so it can be used only as long
    // as the list keeps that item.
    EXPECT_EQ(names.Objects(2), list.GetItem(2));
}

// ---------------------------------------------------------------------------------------------------------------
// Colour pool and grid

TEST(Containers, ColorListHandsOutColoursInTurn)
{
    TColorList pool;
    // An empty pool has nothing to hand out and answers -1.
    EXPECT_EQ(pool.GetNextColor(), TColor(-1));
    // Red sits in the lowest byte and blue in the highest, so (1, 2, 3) gives 0x030201.
    EXPECT_EQ(TColorList::MakeRGB(1, 2, 3), TColor(0x030201));
    // Black and white differ by 255 in each channel. The root of 3 * 255 * 255 is 441.67, which
    // rounds to 442.
    EXPECT_EQ(TColorList::ColorDistance(clBlack, clWhite), 442);
    EXPECT_EQ(TColorList::ColorDistance(clRed, clRed), 0);

    // One or two colours never skip.
    pool.MinDistance = 100;
    // (255, 0, 0) and (250, 0, 0) are only 5 apart, far below the 100 of MinDistance, and still
    // take turns.
    pool.AddColor(clRed);
    pool.AddRGB(250, 0, 0);
    EXPECT_EQ(pool.GetNextColor(), clRed);
    EXPECT_EQ(pool.GetNextColor(), TColor(0x0000FA));
    EXPECT_EQ(pool.GetNextColor(), clRed);

    // With three or more a colour within MinDistance of its pool predecessor is skipped.
    TColorList three;
    three.MinDistance = 100;
    // The first colour is measured against the last: red to blue is 361, 0x0000FA to red is 5, and
    // blue to 0x0000FA is 357. Only 0x0000FA falls below 100.
    for (TColor c : {clRed, TColor(0x0000FA), clBlue})
        three.AddColor(c);
    EXPECT_EQ(three.GetNextColor(), clRed);  // predecessor blue: far
    EXPECT_EQ(three.GetNextColor(), clBlue); // 0xFA is next to red: skipped
    EXPECT_EQ(three.GetNextColor(), clRed);
    // A skipped colour stays in the pool, so blue keeps index 2.
    EXPECT_EQ(three.IndexOfColor(clBlue), 2);

    // Every colour close to its predecessor: the search ends after one turn and the pool still cycles.
    TColorList close;
    close.MinDistance = 100;
    // Neighbours are about 3 apart and the first and last about 7, so all three fall below 100 and
    // would be skipped if the search had no end.
    for (TColor c : {TColor(0x101010), TColor(0x121212), TColor(0x141414)})
        close.AddColor(c);
    EXPECT_EQ(close.GetNextColor(), TColor(0x101010));
    EXPECT_EQ(close.GetNextColor(), TColor(0x121212));
    EXPECT_EQ(close.GetNextColor(), TColor(0x141414));
    EXPECT_EQ(close.GetNextColor(), TColor(0x101010));
}

TEST(Containers, MakeGridRowVisible)
{
    QTableWidget grid(50, 2);
    grid.verticalHeader()->setDefaultSectionSize(20);
    for (int r = 0; r < 50; ++r)
        grid.setRowHeight(r, 20);
    // Fifty rows of 20 pixels need 1000, far more than this height, so the grid has to scroll. How
    // many rows fit depends on the header and frame, which is why the count is asked for and not
    // written in.
    grid.resize(200, 230);
    grid.show();
    // Layout and scroll range are settled only once the show and resize events have been handled.
    processEvents();
    const int visible = GridVisibleRowCount(&grid);
    // The limits make the later steps meaningful: above 2, row visible - 2 is not the first row,
    // and below 20, row 30 starts out of sight.
    ASSERT_GT(visible, 2);
    ASSERT_LT(visible, 20);

    MakeGridRowVisible(&grid, visible - 2); // Row < VisibleRowCount - 1: no scrolling
    EXPECT_EQ(grid.verticalScrollBar()->value(), 0);
    MakeGridRowVisible(&grid, 30);
    // For row 30 to be the last of n full rows, the top one must be 30 - n + 1; with 10 visible
    // rows that is 21.
    EXPECT_EQ(grid.rowAt(0), 30 - visible + 1);
    EXPECT_EQ(grid.rowAt(0) + GridVisibleRowCount(&grid) - 1, 30); // row 30 is the last fully visible row
    const int top = grid.rowAt(0);
    // Rows run from 0 to 49, so 50 is the first index out of range.
    MakeGridRowVisible(&grid, 50); // beyond the last row: ignored
    EXPECT_EQ(grid.rowAt(0), top);
}

// ---------------------------------------------------------------------------------------------------------------
// Form base

// Field captions with an access key: with a control to focus the key works; without one the caption shows no "&".
TEST(Containers, FormExCaptionsWithoutAControlShowNoAccessMarker)
{
    TFormEx form;
    auto *edit = new QLineEdit(&form);
    // Buddy tells whether the label is tied to the edit, and Shown is the text expected on the
    // visible form. Among the labels without a buddy, those ending in a colon lose the marker and
    // a doubled "&&" becomes one "&", while "R&D" has no colon and keeps its ampersand.
    struct TCase {
        const char *Text;
        bool Buddy;
        const char *Shown;
    } const cases[] = {
        {"&Value:", false, "Value:"},   {"V&alue: ", false, "Value: "}, {"Fish && &chips:", false, "Fish & chips:"},
        {"&Name:", true, "&Name:"},     {"R&D", false, "R&D"},          {"Plain:", false, "Plain:"},
    };
    // Filled in the order of cases, so that the same index serves both in the last loop.
    QList<QLabel *> labels;
    for (const TCase &c : cases) {
        auto *label = new QLabel(QString::fromLatin1(c.Text), &form);
        if (c.Buddy)
            label->setBuddy(edit);
        labels << label;
    }
    form.show();
    processEvents();
    for (qsizetype i = 0; i < labels.size(); ++i)
        EXPECT_EQ(labels[i]->text(), QString::fromLatin1(cases[i].Shown)) << cases[i].Text;
}

// Sends keys to the children and collects those that reach the form as dialog keys. The order
// matters: every check reads the same growing list, Tab moves the focus that the next line tests,
// and Escape comes last because it closes the form.
TEST(Containers, FormExEvents)
{
    TFormEx form;
    auto *edit = new QLineEdit(&form);
    // The key presses below address the widgets by these object names.
    edit->setObjectName(QStringLiteral("eName"));
    auto *button = new QPushButton(QStringLiteral("OK"), &form);
    button->setObjectName(QStringLiteral("btOK"));
    // In a Qt dialog an auto-default button is pressed by Return typed elsewhere. Switching this
    // off leaves Return to the form.
    button->setAutoDefault(false);
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(edit);
    layout->addWidget(button);
    QList<int> keys;
    form.OnDialogKeyPress = [&](QObject *sender, int key) {
        // The form is the sender even though the key was typed in a child.
        EXPECT_EQ(sender, &form);
        keys << key;
    };
    int hover = 0, leave = 0;
    form.OnMouseHover = [&](QObject *) { ++hover; };
    form.OnMouseLeave = [&](QObject *) { ++leave; };
    form.show();
    // Keyboard focus needs an active window, so activation and event handling come before the key
    // presses.
    form.activateWindow();
    processEvents();

    pressKey(form, "eName", Qt::Key_Left); // the edit takes it: no dialog key
    EXPECT_TRUE(keys.isEmpty());
    pressKey(form, "eName", Qt::Key_Tab); // moves the focus, then the event
    // The handler receives Windows virtual key codes and not Qt::Key values: 9 for Tab, 38 for Up,
    // 40 for Down, 13 for Return and 27 for Escape.
    EXPECT_EQ(keys, QList<int>{9});
    EXPECT_EQ(QApplication::focusWidget(), button);
    pressKey(form, "btOK", Qt::Key_Up); // a button hands the focus on
    EXPECT_EQ(keys, (QList<int>{9, 38}));
    pressKey(form, "eName", Qt::Key_Down); // the edit leaves it to the form
    pressKey(form, "eName", Qt::Key_Return);
    EXPECT_EQ(keys, (QList<int>{9, 38, 40, 13}));
    pressKey(form, "eName", Qt::Key_Escape); // the form closes, then the event
    EXPECT_EQ(keys.last(), 27);
    EXPECT_FALSE(form.isVisible());

    // The events are built by hand and delivered directly, which works although Escape has hidden
    // the form by now.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&form, &enter);
    QEvent leaveEvent(QEvent::Leave);
    QCoreApplication::sendEvent(&form, &leaveEvent);
    EXPECT_EQ(hover, 1);
    EXPECT_EQ(leave, 1);
}

// ---------------------------------------------------------------------------------------------------------------
// String tree

TEST(Containers, StringTreeFindsWholeKeys)
{
    // The tree hands back the pointers it was given. The addresses serve as distinct markers, and
    // the numbers are not read.
    int open = 1, openFile = 2, other = 3;
    TStringTree tree;
    tree.AddKey(QStringLiteral("acOpen"), &open);
    tree.AddKey(QStringLiteral("acOpenFile"), &openFile);
    EXPECT_EQ(tree.Find(QStringLiteral("acOpen")), &open);
    EXPECT_EQ(tree.Find(QStringLiteral("acOpenFile")), &openFile);
    // "acOp" is the beginning of both keys, so the path exists but no key ends there.
    // "acOpenFileX" below fails the other way, by running past the end of a key.
    EXPECT_EQ(tree.Find(QStringLiteral("acOp")), nullptr);
    EXPECT_EQ(tree.Find(QStringLiteral("acopen")), &open); // not case-sensitive
    EXPECT_EQ(tree.Find(QStringLiteral("acOpenFileX")), nullptr);

    tree.AddKey(QStringLiteral("acOpen"), &other); // the trie keeps the last, Keys both
    EXPECT_EQ(tree.Find(QStringLiteral("acOpen")), &other);
    // Three calls of AddKey give three entries in the order of the calls, although the trie knows
    // only two different keys.
    ASSERT_EQ(tree.Count(), 3);
    EXPECT_EQ(tree.Items(0), &open);
    EXPECT_EQ(tree.Items(2), &other);

    tree.AddKey(QString(), &open); // the empty key lives in the root
    EXPECT_EQ(tree.Find(QString()), &open);
    EXPECT_EQ(tree.Data, &open);

    const int nodes = tree.ChildCount();
    tree.ClearData();
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.Find(QStringLiteral("acOpen")), nullptr);
    EXPECT_EQ(tree.Find(QStringLiteral("acOpenFile")), nullptr);
    EXPECT_EQ(tree.Find(QString()), nullptr);
    EXPECT_EQ(tree.ChildCount(), nodes); // the nodes stay

    TStringTree sensitive;
    // Set while the tree is still empty, so that keys and lookups follow the same rule.
    sensitive.CaseSensitive = true;
    sensitive.AddKey(QStringLiteral("acOpen"), &open);
    EXPECT_EQ(sensitive.Find(QStringLiteral("acopen")), nullptr);
    EXPECT_EQ(sensitive.Find(QStringLiteral("acOpen")), &open);
    sensitive.AddKey(QString::fromUtf8("Čas"), &other);
    EXPECT_EQ(sensitive.Find(QString::fromUtf8("čas")), nullptr);
    // Ignoring case covers letters outside ASCII as well. The tree was emptied by ClearData above
    // and takes new keys again.
    tree.AddKey(QString::fromUtf8("Čas"), &other);
    EXPECT_EQ(tree.Find(QString::fromUtf8("čAS")), &other);
}

// Follows the way in which a deleted object is withdrawn: the report of a node climbs to the root,
// its key entry and its data in the trie go, and the owner's handler is called.
TEST(Containers, StringTreeDeletionReportsReachTheRoot)
{
    int a = 1, b = 2;
    TStringTree tree;
    tree.AddKey(QStringLiteral("ab"), &a);
    tree.AddKey(QStringLiteral("abc"), &b);
    QList<void *> reported;
    // The keys were added before this handler was set, so a report has to look it up when it is
    // raised and cannot rely on an earlier copy.
    tree.OnDeleted = [&](void *, void *obj) { reported << obj; };

    // A report raised deep in the tree reaches the root's handler, which the owner set.
    TCustomStringTree *node = &tree;
    // "ab" and "abc" share one branch, so taking the first child each time passes 'a' and 'b' and
    // ends at 'c', the node that holds &b.
    while (node->ChildCount() > 0)
        node = node->Child(0);
    ASSERT_EQ(node->Char, QLatin1Char('c'));
    // The sender is null here, so the object pointer alone must identify the entry.
    node->OnDeleted(nullptr, &b);
    EXPECT_EQ(reported, QList<void *>{&b});
    EXPECT_EQ(tree.Count(), 1); // its key entry is gone
    EXPECT_EQ(tree.Items(0), &a);
    EXPECT_EQ(tree.Find(QStringLiteral("abc")), nullptr); // and the trie no longer hands it out
    // "ab" ends on the path to "abc" and has to keep its own data.
    EXPECT_EQ(tree.Find(QStringLiteral("ab")), &a);
}

// ---------------------------------------------------------------------------------------------------------------
// Popup menu list

TEST(Containers, PopupMenuList)
{
    TPopupMenuList list;
    // Creates a popup and hands it to the list, which frees it later. The returned pointer must
    // not be dereferenced once its entry is gone.
    auto make = [&](const char *name, const char *filter) {
        auto *p = new TPopupMenuEx;
        p->setObjectName(QString::fromUtf8(name));
        p->Filter = QString::fromUtf8(filter);
        list.Add(p);
        return p;
    };
    // The popups get the indexes 0 to 3 in this order. Three names differ only in case and are
    // told apart by their filters.
    TPopupMenuEx *map = make("MapWindow", "");
    TPopupMenuEx *mapAbc = make("mapwindow", "ABC");
    TPopupMenuEx *legend = make("Legend", "");
    TPopupMenuEx *map2 = make("MAPWINDOW", "x");

    EXPECT_EQ(list.IndexOfName(QStringLiteral("legend")), 2);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("none")), -1);
    // Name and filter must both match, and both ignore case: "abc" finds "ABC".
    EXPECT_EQ(list.FindPopup(QStringLiteral("MapWindow"), QStringLiteral("abc")), mapAbc);
    EXPECT_EQ(list.FindPopup(QStringLiteral("MapWindow"), QString()), map);
    EXPECT_EQ(list.FindPopup(QStringLiteral("Legend"), QStringLiteral("abc")), nullptr); // the empty filter differs
    // Starts with an entry that does not match, to show that CollectByName clears the list before
    // filling it in list order.
    QList<TPopupMenuEx *> same{legend};
    list.CollectByName(QStringLiteral("mapWindow"), same);
    EXPECT_EQ(same, (QList<TPopupMenuEx *>{map, mapAbc, map2}));

    // Deleting an entry frees its popup; clearing frees all.
    QPointer<TPopupMenuEx> deleted(mapAbc), kept(legend);
    list.Delete(1);
    EXPECT_TRUE(deleted.isNull());
    EXPECT_EQ(list.Count(), 3);
    list.Clear();
    EXPECT_TRUE(kept.isNull());
    EXPECT_EQ(list.Count(), 0);

    // Lives on the stack and therefore must not be added to the list, which would delete it.
    TPopupMenuEx popup;
    EXPECT_TRUE(popup.Data.IsEmpty());
    EXPECT_FALSE(popup.IsComposite);
    popup.addAction(QStringLiteral("One"));
    popup.addSeparator();
    popup.addAction(QStringLiteral("-"));
    popup.addAction(QStringLiteral("Two"));
    popup.addAction(QStringLiteral("Hidden"))->setVisible(false);
    // Of the five actions the separator, the one with the text "-" and the hidden one do not
    // count, which leaves "One" and "Two".
    EXPECT_EQ(VisibleItemCount(&popup), 2);
}
