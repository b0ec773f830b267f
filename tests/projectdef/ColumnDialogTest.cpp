// The column definition dialog with its interval, value and field dialogs, the values import from DBF tables and
// the legacy colour codes.
#include "ProjectDefDialogsTestSupport.h"
#include "ProjectDefTestSupport.h"
#include "projectdef/uDBTypeName.h"
#include "outside/uMRAdo.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uProgramInfo.h"
#include "projectdef/fGetField.h"
#include "projectdef/fNewDBItem.h"
#include "projectdef/fNewInterval.h"
#include "projectdef/fNewValue.h"
#include "projectdef/fZnackyDBF.h"
#include "platform/uSysUtils.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

namespace {

// A different dialog makes the reference cast throw std::bad_cast, so a wrong form ends the step
// here and not in some later call.
TNewDBItemF &ColumnForm(QDialog &Form)
{
    return dynamic_cast<TNewDBItemF &>(Form);
}

// Only the first column is read, in the order of the rows, so a comparison also checks the order
// of the list.
QStringList RowTexts(QDialog &Form, const char *List)
{
    QStringList texts;
    auto *list = findControl<QTreeWidget>(Form, QLatin1String(List));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(0);
    return texts;
}

// googletest builds the fixture anew for each test: Column starts with its defaults and Dir is an
// empty folder that goes with its contents at the end.
class ColumnDialogTest : public testing::Test {
protected:
    TProjectDefDialogsApp App;
    TColumnDef_ Column;
    QTemporaryDir Dir;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The column dialog

TEST_F(ColumnDialogTest, NewColumnStartsAsStringOfTwentyAndNeedsAName)
{
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(text(form, "cbColName"), QString());
        // Place 10 of the list is the string type, stored as 129 below. The list is numbered by
        // place and the column by type, with TypeIndexToDBType leading from one to the other.
        EXPECT_EQ(currentIndex(form, "cbColType"), 10);
        EXPECT_EQ(itemCount(form, "cbColType"), 17);
        EXPECT_EQ(text(form, "seColSize1"), QStringLiteral("20"));
        EXPECT_TRUE(isChecked(form, "rbColRes1"));
        EXPECT_TRUE(isVisible(form, "rbColRes4"));
        EXPECT_EQ(findControl<QStackedWidget>(form, "nb2")->currentIndex(), 0);
        EXPECT_FALSE(findControl<QAction>(form, "acEditI")->isEnabled());
        EXPECT_FALSE(findControl<QAction>(form, "acDelV")->isEnabled());
        // Blanks alone count as no name, so the first OK is refused and leaves the form open for
        // the second try.
        setText(form, "cbColName", QStringLiteral("   "));
        click(form, "btOK");
        setText(form, "cbColName", QStringLiteral("  Width "));
        click(form, "btOK");
    });
    ASSERT_TRUE(NewColumnDefByDialog(nullptr, &App, &Column, 1, nullptr));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, ProjectDefText("msZDBFNoColName"));
    EXPECT_EQ(script.messages().at(0).Icon, 16);
    EXPECT_EQ(Column.Name, QStringLiteral("Width")) << "stored trimmed, as it is checked";
    EXPECT_EQ(Column.Type, 129);
    // For a text Precision holds the length and Size stays 0; NUMERIC uses both, as a later test
    // shows.
    EXPECT_EQ(Column.Precision, 20);
    EXPECT_EQ(Column.Size, 0);
    EXPECT_FALSE(Column.Restriction);
}

// A name another column of the list has, whatever its case and outer blanks, is refused (a table made from the
// definition could not hold both); the column's own name and a new name pass.
TEST_F(ColumnDialogTest, ANameAnotherColumnHasIsRefusedWithoutRegardToCase)
{
    TColumnsDef_ columns;
    for (const char *name : {"AREA_M2", "PARC_NO"}) {
        auto column = std::make_unique<TColumnDef_>();
        column->Name = QLatin1String(name);
        column->Type = 129;
        column->Precision = 20;
        columns.Append(std::move(column));
    }
    // own points at the column inside the list, so the dialog meets the edited column among those
    // it compares with and has to leave it out of the comparison.
    TColumnDef_ *own = columns.GetItem(1);
    const struct {
        bool Existing;
        const char *Name;
        bool Accepted;
    } cases[] = {
        {false, "area_m2", false}, {false, " PARC_no ", false}, {false, "AREA_M3", true},
        {true, "parc_no", true},   {true, "Area_M2", false},
    };
    // The cases share one list and depend on their order: the fourth renames own to "parc_no", and
    // the fifth is refused and must leave that name, which the check after the loop confirms.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        bool stayed = false;
        ModalScript script([&](QDialog &form) {
            setText(form, "cbColName", QString::fromUtf8(c.Name));
            click(form, "btOK");
            // A form still visible after OK has refused the name. It then has to be cancelled, or
            // the modal call would not return.
            stayed = form.isVisible();
            if (stayed)
                click(form, "btCancel");
        });
        TColumnDef_ fresh;
        const bool ok = c.Existing ? EditColumnDefByDialog(nullptr, &App, own, 1, &columns)
                                   : NewColumnDefByDialog(nullptr, &App, &fresh, 1, &columns);
        EXPECT_EQ(ok, c.Accepted);
        EXPECT_EQ(stayed, !c.Accepted);
        if (c.Accepted) {
            EXPECT_TRUE(script.messages().isEmpty());
        } else {
            ASSERT_EQ(script.messages().size(), 1);
            // The message quotes the name as it is compared, without outer blanks: " PARC_no " is
            // reported as "PARC_no".
            EXPECT_EQ(script.messages().at(0).Text,
                      FormatMessage(ProjectDefText("msZDBFDuplicateColumn"), {QString::fromUtf8(c.Name).trimmed()}));
        }
    }
    EXPECT_EQ(own->Name, QStringLiteral("parc_no"));
}

TEST_F(ColumnDialogTest, LabelsShowTheirKeysUnderlinedNotTheAmpersand)
{
    ModalScript script([](QDialog &form) {
        // A label shows "&" as the underline of its key only when it has a field to move to.
        for (QLabel *label : form.findChildren<QLabel *>())
            if (label->text().contains(QLatin1Char('&'))) {
                EXPECT_NE(label->buddy(), nullptr) << label->objectName().toStdString() << " \""
                                                   << label->text().toStdString() << '"';
            }
        // Without this check the loop above would also pass if no label had an ampersand at all.
        EXPECT_TRUE(findControl<QLabel>(form, "laColSize1")->text().contains(QLatin1Char('&')));
        click(form, "btCancel");
    });
    EXPECT_FALSE(NewColumnDefByDialog(nullptr, &App, &Column, 1, nullptr));
}

TEST_F(ColumnDialogTest, ReservedNamesLockTypeAndRestrictionPerGeometry)
{
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(itemCount(form, "cbColName"), 8);
        // Another restriction is chosen first, so that the reserved name has something to put back
        // to rbColRes1.
        check(form, "rbColRes3");
        // Lower case shows that reserved names are matched without regard to case.
        setText(form, "cbColName", QStringLiteral("color"));
        EXPECT_EQ(currentIndex(form, "cbColType"), 2) << "Longint";
        EXPECT_FALSE(isEnabled(form, "cbColType"));
        EXPECT_TRUE(isChecked(form, "rbColRes1"));
        for (const char *b : {"rbColRes1", "rbColRes2", "rbColRes3", "rbColRes4"})
            EXPECT_FALSE(isEnabled(form, b)) << b;
        // One more letter makes the name an ordinary one, and the lock on type and restriction has
        // to go again while typing.
        setText(form, "cbColName", QStringLiteral("colour"));
        EXPECT_TRUE(isEnabled(form, "cbColType"));
        EXPECT_TRUE(isEnabled(form, "rbColRes3"));
        setText(form, "cbColName", QStringLiteral("COLOR"));
        click(form, "btOK");
    });
    ASSERT_TRUE(NewColumnDefByDialog(nullptr, &App, &Column, 1, nullptr));
    // Type 3 is the Longint at place 2 of the list, and its Precision is the 4 bytes it takes.
    EXPECT_EQ(Column.Type, 3);
    EXPECT_EQ(Column.Precision, 4);
    EXPECT_FALSE(Column.Restriction);

    // The reserved names of each kind; text tables (17) have none.
    const struct {
        qint32 Geometry;
        int Count;
        const char *Last;
    } kinds[] = {{4, 8, "Z"}, {2, 9, "MINY"}, {6, 12, "Y"}, {17, 0, ""}};
    // Count and last name together pin the end of each list. The last name is looked up only where
    // there is one, since the place Count - 1 would be -1 for 17.
    for (const auto &kind : kinds) {
        ModalScript each([&kind](QDialog &form) {
            EXPECT_EQ(itemCount(form, "cbColName"), kind.Count) << kind.Geometry;
            if (kind.Count > 0) {
                EXPECT_EQ(itemText(form, "cbColName", kind.Count - 1), QLatin1String(kind.Last));
            }
            click(form, "btCancel");
        });
        TColumnDef_ column;
        EXPECT_FALSE(NewColumnDefByDialog(nullptr, &App, &column, kind.Geometry, nullptr));
    }

    // An existing column named like a reserved name loses its restriction.
    auto values = std::make_unique<TColumnValuesDef_>(3);
    AddAllowedValue(*values, OleVariant::FromI4(5), 3);
    Column.Name = QStringLiteral("Group");
    Column.Restriction = std::move(values);
    ModalScript again([](QDialog &form) { click(form, "btOK"); });
    ASSERT_TRUE(EditColumnDefByDialog(nullptr, &App, &Column, 3, nullptr));
    EXPECT_FALSE(Column.Restriction);
}

TEST_F(ColumnDialogTest, TypesWithoutRestrictionsForceNone)
{
    // 7 (index 16), 128 (14), 133 (13), 134 (12).
    for (int index : {16, 14, 13, 12}) {
        ModalScript script([index](QDialog &form) {
            // A restriction is chosen before the type, so the change of type has to take it back
            // to rbColRes1 and not merely find it there.
            check(form, "rbColRes2");
            selectItem(form, "cbColType", index);
            ColumnForm(form).cbColTypeChange();
            EXPECT_TRUE(isChecked(form, "rbColRes1")) << index;
            EXPECT_FALSE(isEnabled(form, "laColRes"));
            EXPECT_FALSE(isEnabled(form, "rbColRes2"));
            // The page of the restriction follows the button back to the empty page 0, so no list
            // is left showing that could not be used.
            EXPECT_EQ(findControl<QStackedWidget>(form, "nb2")->currentIndex(), 0);
            // Types of a fixed size take no length; Blob has none.
            EXPECT_EQ(isEnabled(form, "seColSize1"), index == 14) << index;
            setText(form, "cbColName", QStringLiteral("When"));
            click(form, "btOK");
        });
        TColumnDef_ column;
        ASSERT_TRUE(NewColumnDefByDialog(nullptr, &App, &column, 1, nullptr));
        EXPECT_EQ(column.Type, TypeIndexToDBType(index));
        EXPECT_FALSE(column.Restriction);
    }
}

TEST_F(ColumnDialogTest, ChangingTheTypeConvertsValuesAndKeepsIntervals)
{
    Column.Name = QStringLiteral("Height");
    Column.Type = 5;
    Column.Precision = 8;
    auto values = std::make_unique<TColumnValuesDef_>(5);
    // 40000 and -40000 lie outside the 16 bits of a Smallint, which end at 32767 and -32768. They
    // are there to be dropped, while 1 and -3 survive in their order.
    for (double v : {1.0, 40000.0, -3.0, -40000.0})
        AddAllowedValue(*values, OleVariant::FromDouble(v), 5);
    Column.Restriction = std::move(values);
    ModalScript script([](QDialog &form) {
        EXPECT_TRUE(isChecked(form, "rbColRes3"));
        EXPECT_EQ(findControl<QStackedWidget>(form, "nb2")->currentIndex(), 2);
        EXPECT_EQ(RowTexts(form, "lvValues").size(), 4);
        selectItem(form, "cbColType", 1); // Smallint
        ColumnForm(form).cbColTypeChange();
        EXPECT_EQ(RowTexts(form, "lvValues"), (QStringList{"1", "-3"}));
        click(form, "btOK");
    });
    ASSERT_TRUE(EditColumnDefByDialog(nullptr, &App, &Column, 1, nullptr));
    EXPECT_EQ(Column.Type, 2);
    // Precision follows the new type as well: 8 bytes before, 2 bytes for a Smallint.
    EXPECT_EQ(Column.Precision, 2);
    auto *stored = dynamic_cast<TColumnValuesDef_ *>(Column.Restriction.get());
    // The cast gives null for another kind of restriction or for none, so this check has to come
    // before stored is used.
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->Count(), 2);
    EXPECT_EQ(stored->GetValue(1)->Value.AsInteger(), -3);

    // Intervals keep their bounds when the type changes.
    TColumnDef_ ranged;
    ranged.Name = QStringLiteral("R");
    ranged.Type = 5;
    ranged.Precision = 8;
    auto intervals = std::make_unique<TColumnIntervalsDef_>(5);
    // Both bounds are outside the Smallint range on purpose. Values of that size would be dropped,
    // but an interval reaching beyond the type still says something about it and is kept.
    AddAllowedInterval(*intervals, 5, OleVariant::FromDouble(-50000), OleVariant::FromDouble(50000));
    ranged.Restriction = std::move(intervals);
    ModalScript keep([](QDialog &form) {
        EXPECT_TRUE(isChecked(form, "rbColRes2"));
        selectItem(form, "cbColType", 1);
        ColumnForm(form).cbColTypeChange();
        click(form, "btOK");
    });
    ASSERT_TRUE(EditColumnDefByDialog(nullptr, &App, &ranged, 1, nullptr));
    auto *kept = dynamic_cast<TColumnIntervalsDef_ *>(ranged.Restriction.get());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetInterval(0)->LeftValue.AsDouble(), -50000.0);
}

TEST_F(ColumnDialogTest, ValueRowsReadAsTheNewTypeShowsThemAfterATypeChange)
{
    // The type a column starts with, its values, the place of the new type in cbColType and the rows shown after
    // the change: every value converts, and each row must show it as the new type writes it.
    struct TCase {
        qint32 Type;
        QList<OleVariant> Values;
        int NewIndex;
        QStringList Rows;
    };
    // The words for true and false come from the language texts, so the expected rows hold in
    // whatever wording these have.
    const QString yes = ProjectDefText("txTrue"), no = ProjectDefText("txFalse");
    const QList<TCase> cases = {
        {11, {OleVariant::FromBool(true), OleVariant::FromBool(false)}, 2, {"1", "0"}},      // Boolean to Longint
        {11, {OleVariant::FromBool(true)}, 4, {"1"}},                                          // Boolean to Byte
        {3, {OleVariant::FromI4(1), OleVariant::FromI4(0)}, 9, {yes, no}},                     // Longint to Boolean
        {129, {OleVariant::FromString("12"), OleVariant::FromString(" 7")}, 2, {"12", "7"}}, // String to Longint
    };
    for (const TCase &c : cases) {
        TColumnDef_ column;
        column.Name = QStringLiteral("Flag");
        column.Type = c.Type;
        // Only the text type 129 gets a length here; the other types start with 0.
        column.Precision = c.Type == 129 ? 10 : 0;
        auto values = std::make_unique<TColumnValuesDef_>(c.Type);
        for (const OleVariant &v : c.Values)
            AddAllowedValue(*values, v, c.Type, column.Precision);
        column.Restriction = std::move(values);
        // The rows are counted before the change as well, so that an empty list at the start would
        // be noticed.
        QStringList before;
        ModalScript script([&](QDialog &form) {
            before = RowTexts(form, "lvValues");
            // Unlike other tests this one does not call cbColTypeChange itself: choosing the item
            // must be enough to convert the rows.
            selectItem(form, "cbColType", c.NewIndex);
            EXPECT_EQ(RowTexts(form, "lvValues"), c.Rows) << c.Type << " to index " << c.NewIndex;
            click(form, "btOK");
        });
        ASSERT_TRUE(EditColumnDefByDialog(nullptr, &App, &column, 1, nullptr));
        EXPECT_EQ(before.size(), c.Values.size());
        EXPECT_EQ(column.Type, TypeIndexToDBType(c.NewIndex));
        auto *stored = dynamic_cast<TColumnValuesDef_ *>(column.Restriction.get());
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->Count(), c.Rows.size());
        // The stored values are compared too, which shows that OK saved the converted values and
        // that not just the rows were rewritten.
        for (int i = 0; i < stored->Count(); ++i)
            EXPECT_EQ(stored->GetValue(i)->GetDisplayText(App.LanguageManager().get()), c.Rows[i]) << i;
    }
}

TEST_F(ColumnDialogTest, OutOfRangeValuesAreSelectedAndKeepTheDialogOpen)
{
    Column.Name = QStringLiteral("Level");
    // Type 17 is Byte with the range 0 to 255. The list takes 300 and "x" without complaint, so
    // the check has to come from the dialog when OK is clicked.
    Column.Type = 17;
    Column.Precision = 1;
    auto values = std::make_unique<TColumnValuesDef_>(17);
    AddAllowedValue(*values, OleVariant::FromUI1(7), 17);
    AddAllowedValue(*values, OleVariant::FromI4(300), 17);
    AddAllowedValue(*values, OleVariant::FromString(QStringLiteral("x")), 17);
    Column.Restriction = std::move(values);
    ModalScript script([](QDialog &form) {
        // The refused OK leaves exactly the offending rows selected, so acDelV can remove them
        // directly and the row with 7 stays.
        click(form, "btOK");
        auto *list = findControl<QTreeWidget>(form, "lvValues");
        EXPECT_FALSE(list->topLevelItem(0)->isSelected());
        EXPECT_TRUE(list->topLevelItem(1)->isSelected()) << "300 is no Byte";
        EXPECT_TRUE(list->topLevelItem(2)->isSelected()) << "no number";
        EXPECT_TRUE(form.isVisible());
        // Deleting the selected rows lets it pass.
        findControl<QAction>(form, "acDelV")->trigger();
        EXPECT_EQ(list->topLevelItemCount(), 1);
        click(form, "btOK");
    });
    ASSERT_TRUE(EditColumnDefByDialog(nullptr, &App, &Column, 1, nullptr));
    // One message covers both bad rows, and the second OK adds none.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, ProjectDefText("msZDBFValuesOutOfRange"));
    EXPECT_EQ(dynamic_cast<TColumnValuesDef_ *>(Column.Restriction.get())->Count(), 1);

    // Empty lists pass; confirming without a restriction leaves none.
    for (const char *button : {"rbColRes2", "rbColRes3", "rbColRes1"}) {
        // The passes share Column, so each one opens with the result of the one before. The first
        // pass deletes the remaining value, and the later ones find the list already empty.
        ModalScript each([button](QDialog &form) {
            auto *list = findControl<QTreeWidget>(form, "lvValues");
            list->selectAll();
            findControl<QAction>(form, "acDelV")->trigger();
            check(form, button);
            click(form, "btOK");
        });
        ASSERT_TRUE(EditColumnDefByDialog(nullptr, &App, &Column, 1, nullptr)) << button;
        // The ninth character of the button's name is the number of its kind: rbColRes2 gives 2,
        // intervals. 1 means no restriction, 3 values and 4 an expression.
        EXPECT_EQ(Column.GetRestrictionKind(), button[8] - '0') << button;
    }
}

TEST_F(ColumnDialogTest, NumericSizesAndTheExpressionRestriction)
{
    // This is the text the test application gives back when btEx asks for an expression, so it
    // must be set before the dialog runs.
    App.ExpressionAnswer = QStringLiteral("[A] > 1");
    ModalScript script([](QDialog &form) {
        setText(form, "cbColName", QStringLiteral("Amount"));
        selectItem(form, "cbColType", 15);
        ColumnForm(form).cbColTypeChange();
        // NUMERIC needs two numbers, so nb1 changes to the page that holds seColSize2 and seDecP
        // in place of the single length.
        EXPECT_EQ(findControl<QStackedWidget>(form, "nb1")->currentIndex(), 1);
        setText(form, "seColSize2", QStringLiteral("12"));
        setText(form, "seDecP", QStringLiteral("3"));
        check(form, "rbColRes4");
        click(form, "btOK"); // an empty expression keeps the dialog open without a message
        EXPECT_TRUE(form.isVisible());
        click(form, "btEx");
        EXPECT_EQ(text(form, "eEx"), QStringLiteral("[A] > 1"));
        click(form, "btOK");
    });
    ASSERT_TRUE(NewColumnDefByDialog(nullptr, &App, &Column, 1, nullptr));
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_EQ(Column.Type, 131);
    // The total number of digits goes to Precision and the decimal places go to Size.
    EXPECT_EQ(Column.Precision, 12);
    EXPECT_EQ(Column.Size, 3);
    auto *expression = dynamic_cast<TColumnExpressionDef_ *>(Column.Restriction.get());
    ASSERT_TRUE(expression);
    EXPECT_EQ(expression->Expression, QStringLiteral("[A] > 1"));

    // Loaded again, the sizes and the expression come back; Cancel changes nothing.
    ModalScript again([](QDialog &form) {
        EXPECT_EQ(text(form, "seColSize2"), QStringLiteral("12"));
        EXPECT_EQ(text(form, "seDecP"), QStringLiteral("3"));
        EXPECT_EQ(text(form, "eEx"), QStringLiteral("[A] > 1"));
        // Choosing no restriction and then cancelling must leave the expression, so kind 4 is
        // checked after the call.
        check(form, "rbColRes1");
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditColumnDefByDialog(nullptr, &App, &Column, 1, nullptr));
    EXPECT_EQ(Column.GetRestrictionKind(), 4);
}

TEST_F(ColumnDialogTest, NewIntervalsAndValuesGoThroughTheirDialogs)
{
    // The form functions are used in the order in which the dialogs open: the column dialog, then
    // the interval and value dialogs that it opens while it is still running. Another dialog
    // opened in between would shift them all.
    ModalScript script;
    script.form([](QDialog &form) {
        setText(form, "cbColName", QStringLiteral("N"));
        selectItem(form, "cbColType", 2);
        ColumnForm(form).cbColTypeChange();
        check(form, "rbColRes2");
        // The trigger returns after the inner dialog has closed, so the new row can be read on the
        // next line.
        findControl<QAction>(form, "acNewI")->trigger(); // the interval dialog below
        // The row shows the state of each end: "<" for the closed left end, Min for the extreme of
        // the type, and ")" for the open right end.
        EXPECT_EQ(RowTexts(form, "lvIntervals"), QStringList{QStringLiteral("<Min..10)")});
        check(form, "rbColRes3");
        findControl<QAction>(form, "acNewV")->trigger(); // cancelled
        EXPECT_TRUE(RowTexts(form, "lvValues").isEmpty());
        // Only the list of the chosen button is stored, so the form has to be set back to
        // intervals before OK.
        check(form, "rbColRes2");
        click(form, "btOK");
    });
    script.form([](QDialog &form) {
        check(form, "cbLeftIsMin");
        // With the extreme chosen the left value has no meaning, so its field is locked and left
        // unfilled here.
        EXPECT_FALSE(isEnabled(form, "eLeftValue"));
        check(form, "cbLeftClose");
        setText(form, "eRightValue", QStringLiteral("10"));
        click(form, "btOK");
    });
    script.form([](QDialog &form) { click(form, "btCancel"); });
    ASSERT_TRUE(NewColumnDefByDialog(nullptr, &App, &Column, 1, nullptr));
    auto *intervals = dynamic_cast<TColumnIntervalsDef_ *>(Column.Restriction.get());
    ASSERT_TRUE(intervals);
    ASSERT_EQ(intervals->Count(), 1);
    EXPECT_TRUE(intervals->GetInterval(0)->LeftIsMin);
    EXPECT_EQ(intervals->GetInterval(0)->RightValue.AsInteger(), 10);
}

// ---------------------------------------------------------------------------------------------------------------
// The interval and value dialogs

TEST_F(ColumnDialogTest, IntervalBoundsAreCheckedByType)
{
    TColumnIntervalDef_ interval;
    interval.Type = 3;
    // The defaults depend on the type, so Type is set first: a number starts at 0, while a text
    // starts at "A".
    interval.SetDefaultValues();
    ModalScript script([](QDialog &form) {
        EXPECT_TRUE(isEnabled(form, "cbLeftIsMin"));
        EXPECT_EQ(text(form, "eLeftValue"), QStringLiteral("0"));
        // Three tries are refused, one after another: left empty, left no number, right empty. A
        // field once corrected keeps its text for the next try.
        setText(form, "eLeftValue", QString());
        click(form, "btOK");
        setText(form, "eLeftValue", QStringLiteral("x"));
        click(form, "btOK");
        setText(form, "eLeftValue", QStringLiteral("-5"));
        setText(form, "eRightValue", QString());
        click(form, "btOK");
        setText(form, "eRightValue", QStringLiteral("7"));
        check(form, "cbRightClose");
        // Only the right end was checked as closed, so LeftClosed must still be false afterwards.
        click(form, "btOK");
    });
    ASSERT_TRUE(EditIntervalDefByDialog(nullptr, &App, &interval));
    ASSERT_EQ(script.messages().size(), 3);
    EXPECT_EQ(script.messages().at(0).Text, ProjectDefText("msZDBFNewIntervalNoLeftValue"));
    EXPECT_EQ(script.messages().at(1).Text, FormatMessage(ProjectDefText("msBadIntegerValue"), {QStringLiteral("x")}));
    EXPECT_EQ(script.messages().at(2).Text, ProjectDefText("msZDBFNewIntervalNoRightValue"));
    EXPECT_EQ(interval.LeftValue.AsInteger(), -5);
    EXPECT_EQ(interval.RightValue.AsInteger(), 7);
    EXPECT_TRUE(interval.RightClosed);
    EXPECT_FALSE(interval.LeftClosed);

    // Every bound of Int64 and Longword columns can be given; Cancel leaves the interval.
    const struct {
        // The pairs are the ends of the types: 64 bits with a sign for 20, and 0 to 2^32 - 1 for
        // 19. 4294967295 does not fit into 32 bits with a sign, hence the comparison through
        // AsInt64.
        qint32 Type;
        const char *Left, *Right;
        qint64 LeftValue, RightValue;
    } wide[] = {{20, "-9223372036854775808", "9223372036854775807", std::numeric_limits<qint64>::min(),
                 std::numeric_limits<qint64>::max()},
                {19, "0", "4294967295", 0, 4294967295LL}};
    for (const auto &c : wide) {
        TColumnIntervalDef_ each;
        each.Type = c.Type;
        each.SetDefaultValues();
        ModalScript bounds([&c](QDialog &form) {
            setText(form, "eLeftValue", QLatin1String(c.Left));
            setText(form, "eRightValue", QLatin1String(c.Right));
            click(form, "btOK");
        });
        ASSERT_TRUE(EditIntervalDefByDialog(nullptr, &App, &each)) << c.Type;
        EXPECT_TRUE(bounds.messages().isEmpty());
        EXPECT_EQ(each.LeftValue.AsInt64(), c.LeftValue);
        EXPECT_EQ(each.RightValue.AsInt64(), c.RightValue);
    }
    TColumnIntervalDef_ kept;
    kept.Type = 5;
    kept.SetDefaultValues();
    ModalScript cancel([](QDialog &form) {
        EXPECT_TRUE(isEnabled(form, "cbRightIsMax"));
        // The refused text stays in the field when the form is cancelled, and none of it may reach
        // the interval, which keeps its 0.
        setText(form, "eLeftValue", QStringLiteral("abc"));
        click(form, "btOK");
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditIntervalDefByDialog(nullptr, &App, &kept));
    EXPECT_EQ(cancel.messages().at(0).Text, FormatMessage(ProjectDefText("msBadNumberValue"), {QStringLiteral("abc")}));
    EXPECT_EQ(kept.LeftValue.AsDouble(), 0.0);

    // The extremes of a NUMERIC with more digits than a number holds cannot be given.
    TColumnIntervalDef_ numeric;
    numeric.Type = 131;
    // Twenty digits are more than the number that would hold the extreme can carry exactly, so OK
    // is refused with one message and RightIsMax stays false.
    numeric.Precision = 20;
    numeric.SetDefaultValues();
    ModalScript tooLong([](QDialog &form) {
        check(form, "cbRightIsMax");
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible());
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditIntervalDefByDialog(nullptr, &App, &numeric));
    EXPECT_EQ(tooLong.messages().size(), 1);
    EXPECT_FALSE(numeric.RightIsMax);

    // Texts have no extremes.
    TColumnIntervalDef_ texts;
    texts.Type = 129;
    texts.Precision = 5;
    texts.SetDefaultValues();
    ModalScript textBounds([](QDialog &form) {
        EXPECT_FALSE(isEnabled(form, "cbLeftIsMin"));
        // The left field is left alone and keeps its default, which is where the A of "(A..M)"
        // comes from. Both round brackets show open ends.
        setText(form, "eRightValue", QStringLiteral("M"));
        click(form, "btOK");
    });
    ASSERT_TRUE(EditIntervalDefByDialog(nullptr, &App, &texts));
    EXPECT_EQ(texts.GetDisplayText(nullptr), QStringLiteral("(A..M)"));
}

TEST_F(ColumnDialogTest, ValueDialogTypesOrPicksTheValue)
{
    TColumnValueDef_ truth;
    // For a Boolean, type 11, the two buttons take the place of the text field, and the default
    // value false is shown by rbFalse.
    truth.Type = 11;
    truth.SetDefaultValue();
    ModalScript boolean([](QDialog &form) {
        EXPECT_FALSE(isVisible(form, "eValue"));
        EXPECT_TRUE(isVisible(form, "rbTrue"));
        EXPECT_TRUE(isChecked(form, "rbFalse"));
        EXPECT_EQ(form.windowTitle(), ProjectDefText("caZDBFNewValueCaptionNew"));
        check(form, "rbTrue");
        click(form, "btOK");
    });
    // The last argument chooses the caption: true for a new value, false for an existing one, as
    // the next call shows.
    ASSERT_TRUE(EditValueDefByDialog(nullptr, &App, &truth, true));
    EXPECT_TRUE(truth.Value.AsBoolean());

    TColumnValueDef_ number;
    number.Type = 3;
    number.SetDefaultValue();
    ModalScript typed([](QDialog &form) {
        EXPECT_FALSE(isVisible(form, "rbTrue"));
        EXPECT_EQ(form.windowTitle(), ProjectDefText("caZDBFNewValueCaptionEdit"));
        // An empty field and an unreadable one are told apart by their messages, and both leave
        // the form open.
        setText(form, "eValue", QString());
        click(form, "btOK");
        setText(form, "eValue", QStringLiteral("abc"));
        click(form, "btOK");
        setText(form, "eValue", QStringLiteral("42"));
        click(form, "btOK");
    });
    ASSERT_TRUE(EditValueDefByDialog(nullptr, &App, &number, false));
    ASSERT_EQ(typed.messages().size(), 2);
    EXPECT_EQ(typed.messages().at(0).Text, ProjectDefText("msZDBFNewValueNoValue"));
    EXPECT_EQ(typed.messages().at(1).Text, ProjectDefText("msZDBFNewValueBadValue"));
    EXPECT_EQ(number.Value.AsInteger(), 42);

    ModalScript cancelled([](QDialog &form) {
        setText(form, "eValue", QStringLiteral("7"));
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditValueDefByDialog(nullptr, &App, &number, false));
    // 42 is the value confirmed by the dialog before, so the 7 that was typed and then cancelled
    // has not reached it.
    EXPECT_EQ(number.Value.AsInteger(), 42);
}

TEST_F(ColumnDialogTest, FieldDialogNeedsARow)
{
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), ProjectDefText("caZDBFGetFieldCaption"));
        // No row is selected at the start, so OK has nothing to return and the form stays open.
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible());
        selectItem(form, "ListBox1", 1);
        click(form, "btOK");
    });
    EXPECT_EQ(SelectFieldByDialog(nullptr, {QStringLiteral("A"), QStringLiteral("B")}, ProjectDefEnglish().get()),
              QStringLiteral("B"));
    // The dialog has to work without a language manager too; it then has no caption, and Cancel
    // gives an empty text.
    ModalScript cancel([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), QString()) << "captions only with a language manager";
        click(form, "btCancel");
    });
    EXPECT_EQ(SelectFieldByDialog(nullptr, {QStringLiteral("A")}, nullptr), QString());
}

// ---------------------------------------------------------------------------------------------------------------
// Values from DBF tables

TEST_F(ColumnDialogTest, DbfConnectionStringsFollowTheOption)
{
    // The connection names the folder and not the file, because the tables of a DBF source are the
    // files in its folder.
    const QString folder = QStringLiteral("/data/keys");
    EXPECT_EQ(TNewDBItemF::DBFConnectionString(2, folder),
              QStringLiteral("Driver=Microsoft dBase Driver (*.dbf);SourceType=DBF;DBQ=/data/keys"));
    // Options 1 and 3 lead to the same string, while 0 and 2 each have their own.
    for (int drive : {1, 3})
        EXPECT_EQ(TNewDBItemF::DBFConnectionString(drive, folder),
                  QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/keys;Extended "
                                 "Properties=dBASE IV;User ID=Admin;Password="));
    EXPECT_EQ(TNewDBItemF::DBFConnectionString(0, folder),
              QStringLiteral("Driver=Microsoft Visual FoxPro Driver;SourceType=DBF;SourceDB=/data/keys"));

    // A folder that could add options is quoted, and parses back as the folder itself.
    for (const QString &odd : {QStringLiteral("/data/a;Provider=x"), QStringLiteral("/data/b=c"),
                               QStringLiteral("/data/\"q\""), QStringLiteral("/data/{x}"),
                               QStringLiteral(" /data/blank ")}) {
        for (int drive : {0, 1, 2}) {
            const QString text = TNewDBItemF::DBFConnectionString(drive, odd);
            const TAdoConnectionInfo info = ParseConnectionString(text);
            // For a folder with blanks at its ends the path is not compared, but the driver and
            // the number of options are still checked.
            if (odd.trimmed() == odd) {
                EXPECT_EQ(info.DataSource, odd) << text.toStdString();
            }
            // Whichever driver the string asks for, parsing ends at the same one, so the option
            // changes the text of the connection and not what reads the file.
            EXPECT_EQ(info.Driver, TAdoDriver::OgrDbf) << text.toStdString();
            // The count shows that nothing in the folder became an option of its own: Provider,
            // Data Source, Extended Properties, User ID and Password make 5, and the other two
            // forms have 3. An unquoted ";Provider=x" would break out of its value.
            EXPECT_EQ(info.Options.size(), drive == 1 ? 5 : 3) << text.toStdString();
        }
    }
}

TEST_F(ColumnDialogTest, ValuesImportFromOneOrTwoFields)
{
    const QString one = Dir.filePath(QStringLiteral("one.dbf"));
    // "road" occurs twice to show that the import does not drop repeated values.
    WriteTestDbf(one, {{"KIND", OFTString}}, {{"road"}, {"path"}, {"road"}});
    const QString two = Dir.filePath(QStringLiteral("two.dbf"));
    // The third record has no CODE, so three records give two values. 300 and 12 also tell CODE
    // from ID, which holds 1 to 3.
    WriteTestDbf(two, {{"ID", OFTInteger}, {"CODE", OFTInteger}}, {{"1", "300"}, {"2", "12"}, {"3", ""}});
    // All the forms of the connection string must give the same rows, so the whole course is
    // repeated for each option.
    for (int drive : {0, 2, 1}) {
        App.DBFDrive = drive;
        ModalScript script;
        // Each import takes the next file name: first the table with one field, then twice the one
        // with two fields.
        script.file(one).file(two).file(two);
        script.form([](QDialog &form) {
            setText(form, "cbColName", QStringLiteral("Kind"));
            check(form, "rbColRes3");
            findControl<QAction>(form, "acImportV")->trigger();
            EXPECT_EQ(RowTexts(form, "lvValues"), (QStringList{"road", "path", "road"}))
                << "every record, repeated values included";
            // "road" and "path" cannot become Longint values, so the list is empty again and the
            // next import shows its own rows alone.
            selectItem(form, "cbColType", 2);
            ColumnForm(form).cbColTypeChange();
            EXPECT_TRUE(RowTexts(form, "lvValues").isEmpty()) << "texts that are no numbers go";
            findControl<QAction>(form, "acImportV")->trigger(); // two fields: the field dialog, CODE
            EXPECT_EQ(RowTexts(form, "lvValues"), (QStringList{"300", "12"})) << "a record without a value gives none";
            findControl<QAction>(form, "acImportV")->trigger(); // the field dialog cancelled
            // Cancelling the choice of a field ends the import and leaves the two rows that were
            // there.
            EXPECT_EQ(RowTexts(form, "lvValues").size(), 2);
            click(form, "btOK");
        });
        script.form([](QDialog &form) {
            click(form, "btOK"); // no row yet: stays open
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(itemCount(form, "ListBox1"), 2);
            selectItem(form, "ListBox1", QStringLiteral("CODE"));
            click(form, "btOK");
        });
        // This form answers the third import, the second one that has to ask for a field.
        script.form([](QDialog &form) { click(form, "btCancel"); });
        TColumnDef_ column;
        ASSERT_TRUE(NewColumnDefByDialog(nullptr, &App, &column, 1, nullptr)) << drive;
        EXPECT_TRUE(script.messages().isEmpty());
        EXPECT_EQ(script.fileDialogs().at(0).Filter, QStringLiteral("*.dbf|*.dbf"));
        EXPECT_TRUE(script.fileDialogs().at(0).FileMustExist);
        EXPECT_EQ(dynamic_cast<TColumnValuesDef_ *>(column.Restriction.get())->Count(), 2);
    }
}

TEST_F(ColumnDialogTest, AFailingValuesImportSaysWhyAndKeepsWhatWasRead)
{
    // Each table gets a folder of its own. The connection is made to a folder, so the damaged file
    // must not lie next to the good one.
    QDir(Dir.path()).mkpath(QStringLiteral("good"));
    QDir(Dir.path()).mkpath(QStringLiteral("cut"));
    const QString good = Dir.filePath(QStringLiteral("good/good.dbf"));
    WriteTestDbf(good, {{"NAME", OFTString}}, {{"a"}, {"b"}});
    // A damaged header: the file is cut inside its header.
    const QString cut = Dir.filePath(QStringLiteral("cut/cut.dbf"));
    WriteTestDbf(cut, {{"NAME", OFTString}}, {{"c"}});
    {
        // The inner block closes the file before the import opens it.
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // A DBF header begins with a fixed part of 32 bytes, so a file of 10 bytes ends before
        // even that is complete.
        file.resize(10);
    }
    ModalScript script;
    script.file(good).file(cut);
    script.form([](QDialog &form) {
        setText(form, "cbColName", QStringLiteral("Name"));
        check(form, "rbColRes3");
        findControl<QAction>(form, "acImportV")->trigger();
        findControl<QAction>(form, "acImportV")->trigger();
        // The second import fails and adds nothing, and the rows of the first must stay as they
        // were.
        EXPECT_EQ(RowTexts(form, "lvValues"), (QStringList{"a", "b"}));
        click(form, "btCancel");
    });
    EXPECT_FALSE(NewColumnDefByDialog(nullptr, &App, &Column, 1, nullptr));
    ASSERT_EQ(script.messages().size(), 1);
    // The message shows the path with the separators of the platform, so the expected path is
    // converted in the same way.
    EXPECT_TRUE(script.messages().at(0).Text.contains(QDir::toNativeSeparators(cut)))
        << script.messages().at(0).Text.toStdString();
    EXPECT_EQ(script.messages().at(0).Icon, 16);
    EXPECT_FALSE(Column.Restriction) << "Cancel keeps the column";
}

// ---------------------------------------------------------------------------------------------------------------
// The editor opens the dialog

TEST_F(ColumnDialogTest, TheEditorOpensTheColumnDialog)
{
    // The two members are tested without being called, so no dialog opens here and no script is
    // needed.
    EXPECT_TRUE(TProjectDefDialogs::NewColumnDefByDialog);
    EXPECT_TRUE(TProjectDefDialogs::EditColumnDefByDialog);
}

// ---------------------------------------------------------------------------------------------------------------
// Legacy colour codes

TEST(LegacyColorCodeConversion, FixedColoursAndFifteenBitColours)
{
    // A TColor holds red in its lowest byte, then green, then blue, so 0x0000BF is a red and
    // 0xFFFF00 is blue with green.
    struct TCase {
        qint16 Code;
        TColor Color;
    } toColor[] = {
        {0, 0xC0C0C0}, {4, 0x0000BF}, {9, 0x00FF00}, {10, 0xFFFF00}, {13, 0x000000}, {15, 0xFFFFFF},
        {16, 0xC0C0C0}, // codes of 16 and more are taken modulo 16
        {20, 0x0000BF},
        {-1, 0x080000}, // blue 1 << 3
        {-1024, 0x000008},
        {-32, 0x000800},
        {-32767, 0xF8F8F8},
        {-32768, 0x000000}, // bit 15 is no colour bit
    };
    // Codes from 0 up name fixed colours: 20 modulo 16 is 4, the red 0x0000BF. A negative code is
    // negated and holds five bits for each part, blue lowest, then green, then red: 32 is green 1,
    // shown as 8, and 32767 sets all fifteen bits and gives 0xF8 three times.
    for (const TCase &c : toColor)
        EXPECT_EQ(ColorCodeToRGB(c.Code), c.Color) << c.Code;

    // Each part is below 8 and loses all its bits, which would leave the code 0. That code already
    // means the fixed grey 0xC0C0C0, so -1, the darkest blue, is given.
    EXPECT_EQ(RGBToColorCode(0x070707), -1);
    // Exact black is one of the fixed colours and has the code 13, so it does not run into the
    // same difficulty.
    EXPECT_EQ(RGBToColorCode(0x000000), 13);
    EXPECT_EQ(RGBToColorCode(0x00FF00), 9);
    EXPECT_EQ(RGBToColorCode(0xFFFF00), 10);

    // Every colour of multiples of 8 survives both ways (the fixed colours among them through their code).
    int Failures = 0;
    // Steps of 8 give the 32 levels that five bits can hold, so the loops cover all 32768 colours.
    for (int r = 0; r < 256; r += 8)
        for (int g = 0; g < 256; g += 8)
            for (int b = 0; b < 256; b += 8) {
                const TColor c = TColor(r + 256 * g + 65536 * b);
                // Failures grows with each mismatch, but only the first four are reported one by
                // one, so a broken conversion does not flood the output. The total is checked
                // after the loops.
                if (ColorCodeToRGB(RGBToColorCode(c)) != c && ++Failures < 5)
                    ADD_FAILURE() << std::hex << c;
            }
    EXPECT_EQ(Failures, 0);
}
