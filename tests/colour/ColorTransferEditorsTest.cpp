// The new colour transfer dialog, the colour transfer preview and the table and range colour transfer editors,
// driven by their controls over real transfers of the transfer server.
#include "colour/fEditColTrf.h"
#include "colour/fEditRanColTrf.h"
#include "colour/fNewColTrf.h"
#include "colour/fPreviewColorTrf.h"
#include "colour/uColorLists.h"
#include "colour/uColorTransfers.h"
#include "foundation/GridsEx.h"
#include "foundation/uConvertTools.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "outside/uXMLMirelIntf.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"
#include "support/EnglishTexts.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QDomDocument>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The application as the dialogs see it: a colour transfer list, the project's colour lists and what was asked.
class TTestApplication : public IColorTransferApplication {
public:
    // The dialogs get this very list through ColorTransfers, so what they write is seen by a test
    // straight from its own App, with no copying back.
    TColorTransfersList Transfers;
    TColorLists_ Lists;
    // False makes ColorLists answer null, which is how a dialog is told that no project is open.
    bool WithProject = true;
    int Modified = 0;
    // Counted apart from Popped, so a test can tell a cursor left behind from a cursor not set at
    // all.
    int Pushed = 0;
    int Popped = 0;

    TColorTransfersList *ColorTransfers() override { return &Transfers; }
    ComPtr<IMRLanguageManager> LanguageManager() override { return EnglishTexts(); }
    void PushCursor(qint32) override { ++Pushed; }
    void PopCursor() override { ++Popped; }
    TColorLists_ *ColorLists() override { return WithProject ? &Lists : nullptr; }
    qint32 CurrentActionHelpContext() override { return 0; }
    void MarkProjectModified() override { ++Modified; }
};

// One row for AddTable or AddRange. Value2 and Description2 count for ranges only; AddTable
// ignores both, which is why table rows pass {} and "" there.
struct TRow {
    OleVariant Value, Value2;
    TColor Color;
    QString Description, Description2;
};

// The whole transfer as XML text. Taking it before and after a dialog and comparing the two
// strings shows any change, including ones a test does not look for by name.
QString Saved(const ComPtr<IColorTransfer> &Transfer)
{
    QDomDocument doc;
    QDomElement e;
    EXPECT_EQ(Transfer.query<IXMLMirel>()->saveToXML(doc, e, 0, nullptr), S_OK);
    // toString writes only what hangs under the document, so the filled element has to be attached
    // first; otherwise two different transfers would give the same text.
    doc.appendChild(e);
    return doc.toString();
}

// Copies of the entries in the order the transfer holds them. The copies do not follow later
// changes, so tests call this again after each dialog.
std::vector<TTransferItem> Items(const ComPtr<IColorTransfer> &Transfer)
{
    const ComPtr<IColorTransferByVariant> t = Transfer.query<IColorTransferByVariant>();
    // The elements must exist before the loop, since item() fills one that is passed to it.
    std::vector<TTransferItem> items(size_t(t->count()));
    for (int i = 0; i < t->count(); ++i)
        t->item(i, items[size_t(i)]);
    return items;
}

TStringGridEx *Grid(QDialog &Form) { return findControl<TStringGridEx>(Form, QStringLiteral("sgTrf")); }

// The texts of one grid row, left to right. Row 0 is the heading, so the first entry of a
// transfer, items[0], stands in row 1.
QStringList Row(QDialog &Form, int R) { return Grid(Form)->Rows(R); }

// A wrong name throws with that name in the text instead of giving back null, because the callers
// use the result at once.
QAction *Action(QDialog &Form, const char *Name)
{
    auto *a = Form.findChild<QAction *>(QLatin1String(Name));
    if (!a)
        throw std::runtime_error(std::string("no action ") + Name);
    return a;
}

// QAction::trigger does nothing on a disabled action, hence the enabling. The former state is not
// put back here, so checks of isEnabled belong before this call and after the cell is selected.
void TriggerEvenIfDisabled(QDialog &Form, const char *Name)
{
    QAction *a = Action(Form, Name);
    a->setEnabled(true); // a disabled command is still reached by its own handler's guards
    a->trigger();
}

// Column first, then row, both counted from 0 with the heading as row 0. The commands work on the
// focused cell, so this comes before them.
void SelectCell(QDialog &Form, int Col, int Row)
{
    Grid(Form)->FocusCell(Col, Row);
}

// Opens the in-place box on a cell with F2's command, types the text and ends with the key.
void EditInPlace(QDialog &Form, int Col, int Row, const QString &Text, int Key = Qt::Key_Return)
{
    // The order matters: the command opens the box on the focused cell, and the text can be typed
    // only then. With Return a refused text leaves the box open, so callers follow up with
    // InplaceOpen.
    SelectCell(Form, Col, Row);
    TriggerEvenIfDisabled(Form, "acProperties");
    setText(Form, QStringLiteral("eInplace"), Text);
    pressKey(Form, QStringLiteral("eInplace"), Key);
}

// The line edit can still be found after an edit has ended, so being visible, not being there, is
// what tells a running edit.
bool InplaceOpen(QDialog &Form) { return findControl<QLineEdit>(Form, QStringLiteral("eInplace"))->isVisible(); }

// Google Test builds a new fixture for each test, so App starts with empty lists and zero
// counters, and the first transfer added has index 0.
class ColorTransferEditors : public testing::Test {
protected:
    TTestApplication App;
    void SetUp() override
    {
        // Has to come before any Create call of the transfer classes, so it stands here and not in
        // the single tests.
        RegisterTransferServer();
        // A fixed start for each test, so the colours drawn do not depend on which tests ran
        // before.
        SeedColorGenerator(5);
    }
    // A table transfer of the value type with the rows, added to the list as "T"; its index.
    int AddTable(qint32 ValueType, const std::vector<TRow> &Rows, TColor Default = clWhite)
    {
        const ComPtr<ITableColorTransferByVariant> t = CoTableColorTransferByVariant::Create();
        // The value type is set while the table is still empty; the entries that follow are of
        // that type.
        t->setValueType(ValueType);
        for (const TRow &r : Rows) {
            EXPECT_EQ(t->addEntry(r.Value, r.Color), S_OK);
            // The description is found by the entry's value, so the entry has to be added first.
            t->setDescription(r.Value, r.Description);
        }
        t->setDefaultColor(Default);
        // The count before adding goes into the name, which keeps names apart: a table and then a
        // range become T0 and R1. A name already in use would give -1 instead of an index.
        const int index = App.Transfers.Add(QStringLiteral("T%1").arg(App.Transfers.Count()), QString(), t);
        // The kind flags are set by hand, because Add is given only a name, a description and the
        // transfer.
        App.Transfers.GetItem(index)->Table = true;
        App.Transfers.GetItem(index)->ByVariant = true;
        return index;
    }
    // A range transfer, its bounds as the transfer holds them.
    int AddRange(qint32 ValueType, const std::vector<TRow> &Rows)
    {
        const ComPtr<IRangeColorTransferByVariant> t = CoRangeColorTransferByVariant::Create();
        t->setValueType(ValueType);
        for (const TRow &r : Rows) {
            // Value2 is the bound as stored. For integers that is one more than the last value of
            // the range: 10 and 20 cover 10 to 19.
            EXPECT_EQ(t->addEntry(r.Value, r.Value2, r.Color), S_OK);
            // The lower bound alone picks the entry whose two descriptions are set, so rows given
            // to this helper need different lower bounds.
            t->setDescriptions(r.Value, r.Description, r.Description2);
        }
        const int index = App.Transfers.Add(QStringLiteral("R%1").arg(App.Transfers.Count()), QString(), t);
        App.Transfers.GetItem(index)->Range = true;
        App.Transfers.GetItem(index)->ByVariant = true;
        return index;
    }
    // Looks the item up at each call, so a check after a dialog reads whatever transfer the list
    // holds by then.
    ComPtr<IColorTransfer> TransferOf(int Index) { return App.Transfers.GetItem(Index)->Transfer; }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Table editor

TEST_F(ColorTransferEditors, TableLoadsShowsAndCancelLeavesTheTransfer)
{
    // 1234 is chosen because its number text differs from the plain digits, so the check of row 2
    // shows that loaded values are formatted.
    const int index = AddTable(varInteger, {{5, {}, clRed, "five", ""}, {1234, {}, clBlue, "big", ""}}, clGreen);
    const QString before = Saved(TransferOf(index));
    // The script has to be in place before the editor is called, because that call returns only
    // once the dialog is closed.
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), EnglishText("caETCTCaption"));
        EXPECT_EQ(Row(form, 0), QStringList({EnglishText("caCTWValue"), EnglishText("caCTWDescrCol"), EnglishText("caCTWColor")}));
        EXPECT_EQ(Row(form, 1), QStringList({"5", "five", QString::number(clRed)}));
        EXPECT_EQ(Row(form, 2), QStringList({FloatToNumberText(1234), "big", QString::number(clBlue)}));
        EXPECT_EQ(Grid(form)->ColWidths(0), 120);
        EXPECT_EQ(Action(form, "acNew")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        // The names run against the direction: acSD carries the text for sorting up and Ctrl+U,
        // while acSU has Ctrl+D. Go by the text and key when adding a sort test.
        EXPECT_EQ(Action(form, "acSD")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
        EXPECT_EQ(Action(form, "acSD")->text(), EnglishText("miCTWSortUp"));
        EXPECT_EQ(Action(form, "acSU")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
        // A description, a value and the row order are all changed before Cancel, so a write of
        // any of them would show up in the saved text.
        EditInPlace(form, 1, 1, "changed");
        EditInPlace(form, 0, 2, "77");
        TriggerEvenIfDisabled(form, "acSU");
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditTableColorTransferByDialog(nullptr, &App, index));
    EXPECT_EQ(Saved(TransferOf(index)), before);
    // One push and one pop also when the dialog is cancelled, so the cursor ends as it began.
    EXPECT_EQ(App.Pushed, 1);
    EXPECT_EQ(App.Popped, 1);
}

TEST_F(ColorTransferEditors, TableKeepsAtLeastOneRow)
{
    const int index = AddTable(varOleStr, {{"a", {}, clRed, "", ""}, {"b", {}, clRed, "", ""}});
    ModalScript script([&](QDialog &form) {
        // All rows selected: refused.
        Grid(form)->SetSelection({0, 1, 2, 2});
        // The selection covers columns 0 to 2 and rows 1 to 2, which is both data rows. RowCount
        // includes the heading, so 3 afterwards means that nothing was deleted.
        TriggerEvenIfDisabled(form, "acDelete");
        EXPECT_EQ(Grid(form)->RowCount(), 3);
        // One row goes, the other moves up; the last one stays.
        SelectCell(form, 0, 1);
        TriggerEvenIfDisabled(form, "acDelete");
        EXPECT_EQ(Grid(form)->RowCount(), 2);
        EXPECT_EQ(Row(form, 1).first(), "b");
        SelectCell(form, 0, 1);
        TriggerEvenIfDisabled(form, "acDelete");
        EXPECT_EQ(Row(form, 1).first(), "b");
        click(form, "btOK");
    });
    EXPECT_TRUE(EditTableColorTransferByDialog(nullptr, &App, index));
    // Three deletes but two messages: the one that went through, from two rows to one, is silent.
    // The refusals are the full selection and the last row.
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages().at(0).Text, EnglishText("msCTWBadValuesCount"));
    EXPECT_EQ(script.messages().at(1).Text, EnglishText("msCTWBadValuesCount"));
    EXPECT_EQ(Items(TransferOf(index)).size(), 1u);
    EXPECT_EQ(Items(TransferOf(index)).at(0).Value, OleVariant(QStringLiteral("b")));
}

TEST_F(ColorTransferEditors, BooleanTableEditsOnlyDescriptionsAndColours)
{
    const int index = AddTable(varBoolean, {{false, {}, clBlack, "", ""}, {true, {}, clWhite, "", ""}});
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(Row(form, 1).first(), EnglishText("txFalse"));
        SelectCell(form, 0, 1);
        // Checked before the commands are forced below, because TriggerEvenIfDisabled would switch
        // the action on and hide the answer.
        EXPECT_FALSE(Action(form, "acDelete")->isEnabled());
        EXPECT_TRUE(Action(form, "acProperties")->isEnabled());
        TriggerEvenIfDisabled(form, "acProperties");
        // A boolean table holds just false and true, so the value column opens no box even when
        // the command is forced; the description column does, as the edit below shows.
        EXPECT_FALSE(InplaceOpen(form));
        TriggerEvenIfDisabled(form, "acNew"); // nothing: no row dialog is shown
        EXPECT_EQ(Grid(form)->RowCount(), 3);
        EditInPlace(form, 1, 2, "on");
        SelectCell(form, 2, 1);
        TriggerEvenIfDisabled(form, "acColor");
        click(form, "btOK");
    });
    // The answer for the colour dialog that acColor opens. It is queued before the editor is
    // called, as the script runs inside that call.
    script.color(clRed);
    EXPECT_TRUE(EditTableColorTransferByDialog(nullptr, &App, index));
    const auto items = Items(TransferOf(index));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Color, clRed);
    EXPECT_EQ(items[1].Description, "on");
    EXPECT_EQ(items[1].Value, OleVariant(true));
}

TEST_F(ColorTransferEditors, InPlaceValuesAreCheckedByTypeAndAgainstTheOtherRows)
{
    const int strings = AddTable(varOleStr, {{"abc", {}, clRed, "", ""}, {"x", {}, clRed, "", ""}});
    ModalScript script([&](QDialog &form) {
        EditInPlace(form, 0, 1, "abc"); // its own value
        EXPECT_FALSE(InplaceOpen(form));
        EditInPlace(form, 0, 2, "ABC"); // differs in case only: another value
        EXPECT_FALSE(InplaceOpen(form));
        // Row 2 now holds "ABC", so "abc" clashes with row 1 exactly. The refusal leaves the box
        // open with the text in it.
        EditInPlace(form, 0, 2, "abc");
        EXPECT_TRUE(InplaceOpen(form));
        // Escape drops the refused text, and the cell falls back to "ABC", the last value
        // accepted.
        pressKey(form, QStringLiteral("eInplace"), Qt::Key_Escape);
        EXPECT_FALSE(InplaceOpen(form));
        EXPECT_EQ(Row(form, 2).first(), "ABC");
        click(form, "btOK");
    });
    EXPECT_TRUE(EditTableColorTransferByDialog(nullptr, &App, strings));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msCTWDuplicateValues", {"abc"}));
    EXPECT_EQ(Items(TransferOf(strings)).at(1).Value, OleVariant(QStringLiteral("ABC")));

    const int numbers = AddTable(varDouble, {{1.5, {}, clRed, "", ""}});
    // A script of its own with its own messages, so the count below is 1 and leaves out the
    // duplicate reported above.
    ModalScript second([&](QDialog &form) {
        EditInPlace(form, 0, 1, "1.5x");
        EXPECT_TRUE(InplaceOpen(form));
        // Typed straight into the box that the refusal left open; reopening it with EditInPlace
        // would not show that it can be corrected in place.
        setText(form, QStringLiteral("eInplace"), "2.25");
        pressKey(form, QStringLiteral("eInplace"), Qt::Key_Return);
        EXPECT_FALSE(InplaceOpen(form));
        EXPECT_EQ(Row(form, 1).first(), "2.25");
        click(form, "btOK");
    });
    EXPECT_TRUE(EditTableColorTransferByDialog(nullptr, &App, numbers));
    ASSERT_EQ(second.messages().size(), 1);
    EXPECT_EQ(second.messages().at(0).Text, EnglishMessage("msBadValue", {"1.5x"}));
    EXPECT_EQ(Items(TransferOf(numbers)).at(0).Value, OleVariant(2.25));
}

TEST_F(ColorTransferEditors, NewRowsThenSortingWritesTheSortedOrder)
{
    const int index = AddTable(varInteger, {{5, {}, clRed, "five", ""}}, clGreen);
    ModalScript script([&](QDialog &form) {
        // Opens the row dialog, which is answered by the next form handler queued below: the first
        // handler serves this call, the second serves the next acNew.
        TriggerEvenIfDisabled(form, "acNew");
        // A new row goes to the end with its text as typed and takes the transfer's default
        // colour, green here, not the red of the row above.
        EXPECT_EQ(Row(form, 2), QStringList({"1234", "big", QString::number(clGreen)}));
        EXPECT_EQ(Grid(form)->Selection().Top, 2);
        TriggerEvenIfDisabled(form, "acNew");
        TriggerEvenIfDisabled(form, "acSD");
        EXPECT_EQ(Row(form, 1).first(), "-3");
        // Values are compared as numbers: -3, 5, 1234. As texts "1234" would come before "5" and
        // stand in row 2. After sorting the value is shown formatted, no longer as typed.
        EXPECT_EQ(Row(form, 3).first(), FloatToNumberText(1234));
        // Guards the two checks of 1234: if formatting left the digits alone, they could not tell
        // typed text from formatted text.
        EXPECT_NE(FloatToNumberText(1234), "1234");
        click(form, "btOK");
    });
    // The first row dialog: starts on 0 and the default colour; a text and a used value are refused.
    script.form([](QDialog &row) {
        EXPECT_EQ(text(row, "eValue"), "0");
        // A refused OK leaves the row dialog open, so one handler can go through both refusals and
        // then the accepted value.
        setText(row, "eValue", "12x");
        click(row, "btOK");
        setText(row, "eValue", "5");
        click(row, "btOK");
        setText(row, "eValue", "1234");
        setText(row, "eDescr", "big");
        click(row, "btOK");
    });
    script.form([](QDialog &row) {
        setText(row, "eValue", "-3");
        click(row, "btOK");
    });
    EXPECT_TRUE(EditTableColorTransferByDialog(nullptr, &App, index));
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msBadIntegerValue", {"12x"}));
    EXPECT_EQ(script.messages().at(1).Text, EnglishMessage("msCTWDuplicateValues", {"5"}));
    const auto items = Items(TransferOf(index));
    ASSERT_EQ(items.size(), 3u);
    // The rows were entered as 5, 1234, -3. The transfer holds them as -3, 5, 1234, so OK writes
    // the order of the grid, and each description and colour has moved with its value.
    EXPECT_EQ(items[0].Value, OleVariant(-3));
    EXPECT_EQ(items[1].Value, OleVariant(5));
    EXPECT_EQ(items[1].Description, "five");
    EXPECT_EQ(items[2].Value, OleVariant(1234));
    EXPECT_EQ(items[2].Description, "big");
    EXPECT_EQ(items[2].Color, clGreen);
    EXPECT_EQ(TransferOf(index).query<IColorTransferByVariant>()->defaultColor(), clGreen);
}

TEST_F(ColorTransferEditors, ColoursFromAColourListAndTheDefaultColour)
{
    std::vector<TRow> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back({i, {}, clBlack, "", ""});
    const int index = AddTable(varInteger, rows);
    auto list = std::make_unique<TRandomColors_>();
    list->SetName(QStringLiteral("Mine"));
    // Taken before the move, after which the unique_ptr is empty. The pointer stays good for the
    // checks because App.Lists owns the object from then on.
    TColorList_ *mine = list.get();
    App.Lists.Add(std::move(list));
    ModalScript script([&](QDialog &form) {
        // Opens the dialog that picks a colour list; the form handler below chooses entry 0, the
        // list just added.
        TriggerEvenIfDisabled(form, "acArray");
        // Alt+C on the grid asks for the default colour. It takes the queued 0x123456, while the
        // row colours come from the list.
        pressKey(form, QStringLiteral("sgTrf"), Qt::Key_C, Qt::AltModifier);
        click(form, "btOK");
    });
    script.form([](QDialog &lists) {
        selectItem(lists, "cbColorLists", 0);
        click(lists, "btOK");
    });
    script.color(0x123456);
    EXPECT_TRUE(EditTableColorTransferByDialog(nullptr, &App, index));
    // The list ends up with one colour for each of the twelve rows, so GetColor(i) can be matched
    // with row i below.
    EXPECT_EQ(mine->Count(), 12);
    const auto items = Items(TransferOf(index));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(items[size_t(i)].Color, mine->GetColor(i)) << i;
    EXPECT_EQ(TransferOf(index).query<IColorTransferByVariant>()->defaultColor(), TColor(0x123456));

    // Without a project there are no colour lists: nothing opens.
    App.WithProject = false;
    // No form handler is queued this time, since the command must end without a dialog when
    // ColorLists answers null.
    ModalScript none([&](QDialog &form) {
        TriggerEvenIfDisabled(form, "acArray");
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditTableColorTransferByDialog(nullptr, &App, index));
}

TEST_F(ColorTransferEditors, EditorsRefuseWhatTheyCannotEdit)
{
    const int table = AddTable(varInteger, {{1, {}, clRed, "", ""}});
    const int range = AddRange(varInteger, {{1, 3, clRed, "", ""}});
    // No ModalScript is set in this test: each call has to end before a dialog opens. A null
    // application gives false, while a bad index or the wrong kind throws.
    EXPECT_FALSE(EditTableColorTransferByDialog(nullptr, nullptr, table));
    // The list holds two items here, 0 and 1, so 7 lies past its end.
    EXPECT_THROW(EditTableColorTransferByDialog(nullptr, &App, 7), EListError);
    EXPECT_THROW(EditTableColorTransferByDialog(nullptr, &App, range), EOleError);
    EXPECT_THROW(EditRangeColorTransferByDialog(nullptr, &App, table), EOleError);
    // A transfer of no value type: false, nothing shown.
    const ComPtr<ITableColorTransferByVariant> untyped = CoTableColorTransferByVariant::Create();
    const int plain = App.Transfers.Add(QStringLiteral("Untyped"), QString(), untyped);
    EXPECT_FALSE(EditTableColorTransferByDialog(nullptr, &App, plain));
}

// ---------------------------------------------------------------------------------------------------------------
// Range editor

TEST_F(ColorTransferEditors, IntegerRangesAreShownClosedAndStoredWithTheUpperBoundPlusOne)
{
    const int index = AddRange(varInteger, {{10, 20, clBlue, "low", "high"}});
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), EnglishText("caERCTCaption"));
        // Stored as 10 and 20, shown as 10 to 19. The grid has five columns: two bounds, two
        // descriptions and the colour, so the edit of column 3 below changes the second
        // description.
        EXPECT_EQ(Row(form, 1), QStringList({"10", "19", "low", "high", QString::number(clBlue)}));
        EXPECT_EQ(Grid(form)->ColWidths(0), 85);
        EditInPlace(form, 3, 1, "top");
        click(form, "btOK");
    });
    EXPECT_TRUE(EditRangeColorTransferByDialog(nullptr, &App, index));
    const auto items = Items(TransferOf(index));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Value, OleVariant(10));
    // OK adds the one back: 19 on screen becomes 20 again, so opening and saving does not shrink a
    // range.
    EXPECT_EQ(items[0].Value2, OleVariant(20));
    EXPECT_EQ(items[0].Description, "low");
    EXPECT_EQ(items[0].Description2, "top");
}

// Rows typed through the row dialog, then OK: the message shown (none: written) and the row selected.
TEST_F(ColorTransferEditors, RangeChecksOnOK)
{
    struct TCase {
        const char *Name;
        qint32 ValueType;
        std::vector<std::pair<QString, QString>> Rows;
        const char *Key; // nullptr: accepted
        // The grid row counted with the heading as 0. The zeros of accepted cases are not read,
        // because the selection is checked only when Key is set.
        int SelectedRow;
    };
    // Integer and text ranges include both bounds, so 1-5 and 5-9 clash at 5, while doubles may
    // meet in a bound. An integer row 5 to 5 is one value, stored as 5 and 6; for doubles and
    // texts equal bounds are refused. Of an overlapping pair the earlier row is selected: with
    // 0-1, 5-9 and 7-8 the pair is rows 2 and 3, so 2.
    const TCase cases[] = {
        {"integers sharing a bound", varInteger, {{"1", "5"}, {"5", "9"}}, "msCTWOverlapIntervals", 1},
        {"doubles meeting", varDouble, {{"1", "5"}, {"5", "9"}}, nullptr, 0},
        {"doubles 0-10 and 10-20", varDouble, {{"0", "10"}, {"10", "20"}}, nullptr, 0},
        {"equal double rows", varDouble, {{"1", "5"}, {"1", "5"}}, "msCTWOverlapIntervals", 1},
        {"a later row enclosing an earlier one", varInteger, {{"10", "20"}, {"0", "100"}}, "msCTWOverlapIntervals", 1},
        {"the first overlapping pair", varInteger, {{"0", "1"}, {"5", "9"}, {"7", "8"}}, "msCTWOverlapIntervals", 2},
        {"a row 10 to 1", varInteger, {{"10", "1"}}, "msCTWBadInterval", 1},
        {"an integer row of one value", varInteger, {{"5", "5"}}, nullptr, 0},
        {"a double row of equal bounds", varDouble, {{"2", "4"}, {"5", "5"}}, "msCTWBadInterval", 2},
        {"a text row of equal bounds", varOleStr, {{"a", "a"}}, "msCTWBadInterval", 1},
        {"texts sharing a bound", varOleStr, {{"a", "c"}, {"c", "e"}}, "msCTWOverlapIntervals", 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts with a value type and no entries, so all rows come through the row dialog and
        // reach the check on OK as a user would enter them.
        const int index = AddRange(c.ValueType, {});
        const QString before = Saved(TransferOf(index));
        ModalScript script([&](QDialog &form) {
            for (size_t i = 0; i < c.Rows.size(); ++i)
                TriggerEvenIfDisabled(form, "acNew");
            click(form, "btOK");
            // A refused OK leaves the editor open with the faulty row selected. It has to be
            // cancelled here, or the modal call would not return.
            if (c.Key) {
                EXPECT_EQ(Grid(form)->Selection().Top, c.SelectedRow);
                click(form, "btCancel");
            }
        });
        // One handler for each acNew triggered above, queued in row order. They run later, inside
        // the editor call, so each carries its own copy of the row.
        for (const auto &row : c.Rows)
            script.form([row](QDialog &dialog) {
                setText(dialog, "eValue1", row.first);
                setText(dialog, "eValue2", row.second);
                click(dialog, "btOK"); // no order test here: 10 to 1 is accepted
            });
        // The script and all handlers are played during this call; everything after it looks at
        // the outcome.
        const bool written = EditRangeColorTransferByDialog(nullptr, &App, index);
        EXPECT_EQ(written, c.Key == nullptr);
        if (c.Key) {
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_EQ(script.messages().at(0).Text, EnglishText(c.Key));
            EXPECT_EQ(Saved(TransferOf(index)), before);
        } else {
            EXPECT_TRUE(script.messages().isEmpty());
            EXPECT_EQ(Items(TransferOf(index)).size(), c.Rows.size());
        }
    }
}

TEST_F(ColorTransferEditors, ARefusedWriteBackKeepsTheTransferAndTheEditorOpen)
{
    // The first row stays valid, so a write that stopped at the second row would still leave a
    // trace in the saved text.
    const int index = AddRange(varInteger, {{1, 3, clRed, "a", "b"}, {10, 12, clBlue, "c", "d"}});
    const QString before = Saved(TransferOf(index));
    ModalScript script([&](QDialog &form) {
        // The transfer cannot hold the upper bound 2,147,483,647 + 1.
        EditInPlace(form, 1, 2, "2147483647");
        click(form, "btOK");
        // Checked while the editor is still open, which shows that the failed OK itself changed
        // nothing; the check at the end covers Cancel.
        EXPECT_EQ(Saved(TransferOf(index)), before);
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditRangeColorTransferByDialog(nullptr, &App, index));
    ASSERT_EQ(script.messages().size(), 1);
    // The wording is left open; it matters only that the failure is reported to the user.
    EXPECT_FALSE(script.messages().at(0).Text.isEmpty());
    EXPECT_EQ(Saved(TransferOf(index)), before);
}

TEST_F(ColorTransferEditors, RangeRowDialogRefusesTextsThatAreNoNumbers)
{
    const int index = AddRange(varDouble, {{0.0, 1.0, clRed, "", ""}});
    ModalScript script([&](QDialog &form) {
        TriggerEvenIfDisabled(form, "acNew");
        // The first four columns; the colour in the fifth is left out.
        EXPECT_EQ(Row(form, 2).mid(0, 4), QStringList({"2.5", "3", "one", "two"}));
        EXPECT_EQ(Grid(form)->Selection().Right, 2);
        click(form, "btOK");
    });
    script.form([](QDialog &row) {
        EXPECT_EQ(text(row, "eValue1"), "0");
        setText(row, "eValue1", "2.5");
        // Only the second bound is wrong. The dialog stays open and keeps "2.5", so just the
        // second text is typed again.
        setText(row, "eValue2", "three");
        click(row, "btOK");
        setText(row, "eValue2", "3");
        setText(row, "eDescr1", "one");
        setText(row, "eDescr2", "two");
        click(row, "btOK");
    });
    EXPECT_TRUE(EditRangeColorTransferByDialog(nullptr, &App, index));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msBadNumberValue", {"three"}));
    const auto items = Items(TransferOf(index));
    ASSERT_EQ(items.size(), 2u);
    // Doubles are stored as typed, with no step added to the upper bound as for integers: 3 stays
    // 3.
    EXPECT_EQ(items[1].Value2, OleVariant(3.0));
    EXPECT_EQ(items[1].Description2, "two");
}

// ---------------------------------------------------------------------------------------------------------------
// New colour transfer dialog and preview

TEST_F(ColorTransferEditors, NewTransfersStartWithTheirContent)
{
    struct TCase {
        const char *Radio;
        bool Range;
        // The entries expected in the new transfer, as stored. An integer range therefore reads 0
        // and 2, and a table entry has an empty second value.
        std::vector<std::pair<OleVariant, OleVariant>> Items;
    };
    const TCase cases[] = {
        {"rbInteger", false, {{0, {}}}},
        {"rbDouble", false, {{0.0, {}}}},
        {"rbOleStr", false, {{QStringLiteral("a"), {}}}},
        {"rbBool", false, {{false, {}}, {true, {}}}},
        {"rbBool", true, {{false, {}}, {true, {}}}},
        {"rbInteger", true, {{0, 2}}},
        {"rbDouble", true, {{0.0, 1.0}}},
        {"rbOleStr", true, {{QStringLiteral("a"), QStringLiteral("b")}}},
    };
    int n = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Radio) + (c.Range ? " range" : " table"));
        // The running number keeps the names apart, as all the cases add to one list and a name in
        // use is refused.
        const QString name = QStringLiteral("New %1").arg(++n);
        ModalScript script([&](QDialog &form) {
            setText(form, "eName", name);
            setText(form, "eDes", "made");
            if (c.Range)
                check(form, "rgRange");
            // Comes after the range choice on purpose: boolean switches the range button off, so
            // the case of a boolean range has to choose range first.
            check(form, QLatin1String(c.Radio));
            EXPECT_EQ(isEnabled(form, "rgRange"), QLatin1String(c.Radio) != QLatin1String("rbBool"));
            click(form, "btOK");
        });
        // App lives through all the cases, so the counter is compared with its value just before
        // the dialog, not with zero.
        const int modified = App.Modified;
        const int index = NewColorTransferByDialog(nullptr, &App);
        ASSERT_GE(index, 0);
        EXPECT_EQ(App.Modified, modified + 1);
        const TColorTransferItem *item = App.Transfers.GetItem(index);
        EXPECT_EQ(item->Name, name);
        EXPECT_EQ(item->Description, "made");
        // A boolean transfer comes out as a table even when range was chosen first.
        const bool range = c.Range && QLatin1String(c.Radio) != QLatin1String("rbBool");
        // The sum is 18 for a table and 34 for a range.
        EXPECT_EQ(item->GetFlags(), 2 | (range ? 32 : 16));
        const auto items = Items(item->Transfer);
        ASSERT_EQ(items.size(), c.Items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].Value, c.Items[i].first);
            EXPECT_EQ(items[i].Value2, c.Items[i].second);
            // Only the boolean cases have a second entry, so false is black, true is white, and
            // the single entry of the others is black.
            EXPECT_EQ(items[i].Color, i == 1 ? clWhite : clBlack);
        }
        EXPECT_EQ(item->Transfer.query<IColorTransferByVariant>()->defaultColor(), clBlack);
    }
}

TEST_F(ColorTransferEditors, NewTransferNamesAreChecked)
{
    AddTable(varInteger, {{1, {}, clRed, "", ""}});
    // The new name differs from "roads" below in case only, which has to count as the same name.
    App.Transfers.GetItem(0)->SetName(QStringLiteral("Roads"));
    ModalScript script([](QDialog &form) {
        setText(form, "eName", "  ");
        click(form, "btOK");
        setText(form, "eName", "roads");
        click(form, "btOK");
        click(form, "btCancel");
    });
    // Cancel gives -1, where a made transfer gives its index, which may be 0; callers must test
    // for below zero and not for false.
    EXPECT_EQ(NewColorTransferByDialog(nullptr, &App), -1);
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages().at(0).Text, EnglishText("msCTWNoName"));
    EXPECT_EQ(script.messages().at(1).Text, EnglishMessage("msCTWDuplicatesName", {"roads"}));
    // One beep for each refused OK; the cancel makes none.
    EXPECT_EQ(script.beeps(), 2);
    EXPECT_EQ(App.Transfers.Count(), 1);
    EXPECT_EQ(App.Modified, 0);
}

TEST_F(ColorTransferEditors, ANewIntegerRangeOpensAsZeroToOneAndPreviewsAsHeld)
{
    // No value type is chosen, so this also shows that integer is the type the dialog starts with.
    ModalScript script([](QDialog &form) {
        setText(form, "eName", "Heights");
        check(form, "rgRange");
        click(form, "btOK");
    });
    const int index = NewColorTransferByDialog(nullptr, &App);
    ASSERT_GE(index, 0);
    ModalScript editor([](QDialog &form) {
        EXPECT_EQ(Row(form, 1).mid(0, 2), QStringList({"0", "1"}));
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditRangeColorTransferByDialog(nullptr, &App, index));
    ModalScript preview([](QDialog &form) {
        auto *lv = findControl<QTreeWidget>(form, "lv");
        ASSERT_EQ(lv->topLevelItemCount(), 1);
        EXPECT_EQ(lv->topLevelItem(0)->text(0), EnglishText("clBlack"));
        // The preview shows the stored bounds, 0 and 2, where the editor above shows the closed
        // range 0 to 1 of the same entry.
        EXPECT_EQ(lv->topLevelItem(0)->text(1), "0 .. 2");
        // Two empty descriptions still get the separator between them.
        EXPECT_EQ(lv->topLevelItem(0)->text(2), " .. ");
        EXPECT_EQ(lv->topLevelItem(0)->textAlignment(1) & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
        EXPECT_EQ(form.windowTitle(), EnglishText("caImportColortrfs_Preview"));
        click(form, "btClose");
    });
    ShowColorTransferPreview(nullptr, App.Transfers.GetItem(index), &App);
}

TEST_F(ColorTransferEditors, PreviewShowsTablesAndNothingForOtherKinds)
{
    const int index = AddTable(varBoolean, {{false, {}, clRed, "off", ""}, {true, {}, 0x102030, "on", ""}});
    ModalScript script([](QDialog &form) {
        auto *lv = findControl<QTreeWidget>(form, "lv");
        ASSERT_EQ(lv->topLevelItemCount(), 2);
        EXPECT_EQ(lv->topLevelItem(0)->text(1), EnglishText("txFalse"));
        // A TColor keeps red in its lowest byte: 0x102030 is red 30, green 20, blue 10, written
        // red first as #302010. A colour with a name shows the name instead, as black does in the
        // test above.
        EXPECT_EQ(lv->topLevelItem(1)->text(0), "#302010");
        EXPECT_EQ(lv->topLevelItem(1)->text(2), "on");
        EXPECT_EQ(lv->topLevelItem(1)->textAlignment(1) & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
        EXPECT_FALSE(lv->topLevelItem(1)->icon(0).isNull());
        click(form, "btClose");
    });
    ShowColorTransferPreview(nullptr, App.Transfers.GetItem(index), &App);

    // The standard colour transfer is neither a table nor a range by variant.
    TColorTransfersList other;
    const int standard = other.Add(QStringLiteral("Std"), QString(), ComPtr<IColorTransfer>(CoMirelColorTransfer::Create()));
    // The flag claims a table, but the object offers no variant table or range. The empty preview
    // shows that the flag alone is not enough.
    other.GetItem(standard)->Table = true;
    ModalScript empty([](QDialog &form) {
        EXPECT_EQ(findControl<QTreeWidget>(form, "lv")->topLevelItemCount(), 0);
        click(form, "btClose");
    });
    ShowColorTransferPreview(nullptr, other.GetItem(standard), &App);
}

TEST_F(ColorTransferEditors, TheEditorsSetTheirSeams)
{
    // Fills the static function members that other code calls to open the editors. Being static,
    // they stay set after this test.
    RegisterColorTransferEditors();
    ASSERT_TRUE(bool(TColorTransferEditors::EditColTrf));
    ASSERT_TRUE(bool(TColorTransferEditors::EditRanColTrf));
    const int index = AddRange(varInteger, {{1, 3, clRed, "", ""}});
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.objectName(), "EditRanColTrfF");
        click(form, "btOK");
    });
    // The object name checked in the script proves that the call through the member reaches the
    // range editor and not the table editor.
    EXPECT_TRUE(TColorTransferEditors::EditRanColTrf(nullptr, &App, index, 0));
}
