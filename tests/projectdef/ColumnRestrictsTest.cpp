// Column restrictions: type bounds, defaults, display texts, matching values and intervals, checks of typed and
// textual values, type changes and typed texts.
#include "projectdef/uColumnRestricts.h"

#include "outside/uComFactory.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRAdoIntf.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Fields are written straight into the item, so no conversion or range check runs on the way. A
// test can therefore start from a value that does not fit its type. Precision and scale stay 0
// unless given; the caller owns the result until it hands it to a list.
std::unique_ptr<TColumnValueDef_> Value(const OleVariant &V, qint32 Type, qint32 Precision = 0, quint8 Scale = 0)
{
    auto item = std::make_unique<TColumnValueDef_>();
    item->Value = V;
    item->Type = Type;
    item->Precision = Precision;
    item->Scale = Scale;
    return item;
}

// Only the stored end values and their closed flags are set here. Ends that stand for a type's
// extreme have to be switched on afterwards through SetLeftIsMin or SetRightIsMax, as the interval
// test does.
std::unique_ptr<TColumnIntervalDef_> Interval(qint32 Type, const OleVariant &Left, bool LeftClosed,
                                              const OleVariant &Right, bool RightClosed)
{
    auto item = std::make_unique<TColumnIntervalDef_>();
    item->Type = Type;
    item->LeftValue = Left;
    item->LeftClosed = LeftClosed;
    item->RightValue = Right;
    item->RightClosed = RightClosed;
    return item;
}

class ColumnRestrictsTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one gets its own converter and none
    // can leave state behind in it for the next.
    ComPtr<IDataConvertMR> Converter = CreateComObjectAs<IDataConvertMR>(PROGID_DATACONVERTMR);
};

} // namespace

TEST(ColumnBounds, TypesAndNumeric)
{
    // For type 131 the bound is as many nines as the precision, shifted by the scale: 5 and 2 give
    // 99999 / 100 = 999.99, 3 and 3 give 0.999. Precision 0 falls back to the 32-bit range. Only
    // the low byte of the precision counts, so 256 + 2 acts like 2 and gives 99. Types without a
    // numeric range return an empty variant for both ends.
    const struct {
        qint32 Type, Precision, Scale;
        OleVariant Min, Max;
    } cases[] = {
        {2, 0, 0, OleVariant::FromI2(-32768), OleVariant::FromI2(32767)},
        {16, 0, 0, OleVariant::FromI1(-128), OleVariant::FromI1(127)},
        {17, 0, 0, OleVariant::FromUI1(0), OleVariant::FromUI1(255)},
        {19, 0, 0, OleVariant::FromUI4(0), OleVariant::FromUI4(4294967295u)},
        {20, 0, 0, OleVariant::FromI8(std::numeric_limits<qint64>::min()), OleVariant::FromI8(std::numeric_limits<qint64>::max())},
        {4, 0, 0, OleVariant::FromDouble(-3.4e38), OleVariant::FromDouble(3.4e38)},
        {131, 5, 2, OleVariant::FromDouble(-999.99), OleVariant::FromDouble(999.99)},
        {131, 4, 0, OleVariant::FromI8(-9999), OleVariant::FromI8(9999)},
        {131, 3, 3, OleVariant::FromDouble(-0.999), OleVariant::FromDouble(0.999)},
        {131, 0, 0, OleVariant::FromI4(std::numeric_limits<qint32>::min()), OleVariant::FromI4(std::numeric_limits<qint32>::max())},
        {131, 256 + 2, 0, OleVariant::FromI8(-99), OleVariant::FromI8(99)},
        {129, 10, 0, OleVariant(), OleVariant()},
        {11, 0, 0, OleVariant(), OleVariant()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MinValueOfType(c.Type, c.Precision, c.Scale), c.Min) << c.Type << " " << c.Precision;
        EXPECT_EQ(MaxValueOfType(c.Type, c.Precision, c.Scale), c.Max) << c.Type << " " << c.Precision;
    }
    // Beyond 18 digits without decimals the bound does not fit a 64-bit integer.
    EXPECT_THROW(MaxValueOfType(131, 19, 0), EConvertError);
    // With a decimal place the bound is computed as a double, so 19 digits raise no error. Without
    // one, 19 nines exceed the largest 64-bit integer, about 9.22e18, while 18 nines still fit.
    EXPECT_EQ(MaxValueOfType(131, 19, 1).VType(), varDouble);
}

TEST(ColumnValues, DefaultsAndDisplayTexts)
{
    // Type 131 changes the kind of its zero with the precision: 18 digits give a currency, 10
    // digits a plain small integer. Type 7 has no default, and its row expects the starting value
    // back.
    const struct {
        qint32 Type, Precision, Scale;
        OleVariant Default;
    } defaults[] = {
        {3, 0, 0, OleVariant::FromUI1(0)},    {19, 0, 0, OleVariant::FromUI1(0)},
        {5, 0, 0, OleVariant::FromCurrency(0)}, {14, 0, 0, OleVariant::FromCurrency(0)},
        {11, 0, 0, OleVariant::FromBool(false)}, {130, 5, 0, OleVariant::FromString("")},
        {131, 18, 2, OleVariant::FromCurrency(0)}, {131, 10, 2, OleVariant::FromUI1(0)},
        {7, 0, 0, OleVariant::FromI4(42)},
    };
    for (const auto &d : defaults) {
        // The item starts at 42, not at zero, so a default that was really written can be told
        // from a value that was left alone.
        auto item = Value(OleVariant::FromI4(42), d.Type, d.Precision, quint8(d.Scale));
        item->SetDefaultValue();
        EXPECT_EQ(item->Value, d.Default) << d.Type;
    }

    // The type decides the format, not the kind of the variant: 2.6 in a type 3 column is rounded
    // to 3, and an integer 0 in a type 11 column reads False. The scale fixes the decimals for
    // type 131, so 1234.5 becomes 1,234.50, while type 5 shows just the digits it needs. Texts
    // lose their outer blanks, type 7 yields an empty text, and a text in a numeric column is
    // shown as it is.
    const struct {
        OleVariant V;
        qint32 Type, Scale;
        const char *Text;
    } texts[] = {
        {OleVariant::FromI4(1234567), 3, 0, "1,234,567"}, {OleVariant::FromI8(-9999), 20, 0, "-9,999"},
        {OleVariant::FromDouble(2.6), 3, 0, "3"},         {OleVariant::FromDouble(1234.5), 5, 0, "1,234.5"},
        {OleVariant::FromDouble(1234.5), 131, 2, "1,234.50"}, {OleVariant::FromI8(999999999999999999LL), 131, 0, "999,999,999,999,999,999"},
        {OleVariant::FromBool(true), 11, 0, "True"},      {OleVariant::FromUI1(0), 11, 0, "False"},
        {OleVariant::FromString(" abc "), 129, 0, "abc"}, {OleVariant::FromI4(5), 7, 0, ""},
        {OleVariant::FromString("x"), 3, 0, "x"},
    };
    for (const auto &t : texts)
        EXPECT_EQ(ValueDisplayText(t.V, t.Type, t.Scale, nullptr), QLatin1String(t.Text)) << t.Type;
}

TEST(ColumnValues, MatchesByTypeAndText)
{
    TColumnValuesDef_ list(129);
    // The trailing blanks are part of the stored value but must not count in a comparison, since
    // the checks below pass texts without them.
    list.Append(Value(OleVariant::FromString("ABC  "), 129, 10));
    EXPECT_TRUE(list.IsValidValue(OleVariant::FromString("abc")));
    // The flag is read at each check, so switching it on after Append affects items already in the
    // list.
    list.CaseSensitive = true;
    EXPECT_FALSE(list.IsValidValue(OleVariant::FromString("abc")));
    EXPECT_TRUE(list.IsValidValue(OleVariant::FromString("ABC")));

    // The two items differ in type and in variant kind: a 4-byte 5 and an 8-byte 30000. An item
    // matches when both kind and number agree, which is why equal numbers of different width can
    // still miss each other.
    TColumnValuesDef_ numbers(3);
    numbers.Append(Value(OleVariant::FromI4(5), 3));
    numbers.Append(Value(OleVariant::FromI8(30000), 2));
    EXPECT_TRUE(numbers.IsValidValue(OleVariant::FromI4(5)));
    EXPECT_FALSE(numbers.IsValidValue(OleVariant::FromI8(5))) << "an I4 5 does not match an I8 5";
    EXPECT_TRUE(numbers.IsValidValue(OleVariant::FromI8(30000))) << "8-byte values match their own kind";
    // IsValidValue takes the value as it comes and converts nothing; turning a text into a number
    // is left to CheckValue.
    EXPECT_FALSE(numbers.IsValidValue(OleVariant::FromString("5")));
    // Texts are converted to the column's type before a check.
    EXPECT_TRUE(numbers.CheckValue(OleVariant::FromString("5")));
    EXPECT_TRUE(numbers.CheckValue(OleVariant::FromString("0x5")));
    // A text that cannot be converted makes the check return false; no exception reaches the
    // caller.
    EXPECT_FALSE(numbers.CheckValue(OleVariant::FromString("12a")));
    EXPECT_EQ(numbers.GetDisplayText(nullptr), "5, 30,000");
    EXPECT_FALSE(TColumnValuesDef_(3).IsValidValue(OleVariant::FromI4(5))) << "an empty list allows nothing";
}

TEST(ColumnIntervals, EndsTextsAndContains)
{
    TColumnIntervalsDef_ list(3);
    list.Append(Interval(3, OleVariant::FromI4(1), true, OleVariant::FromI4(10), true));
    // Angle brackets mark a closed end and round ones an open end, so a half-open interval mixes
    // both signs.
    EXPECT_EQ(list.GetDisplayText(nullptr), "<1..10>");
    for (int v : {1, 10, 5})
        EXPECT_TRUE(list.IsValidValue(OleVariant::FromI4(v))) << v;
    EXPECT_FALSE(list.IsValidValue(OleVariant::FromI4(11)));
    // This is looser than a list of values, where the variant kind must agree too: 9.5 passes
    // between 1 and 10 even though the column has type 3.
    EXPECT_TRUE(list.IsValidValue(OleVariant::FromDouble(9.5))) << "numbers of any type compare by value";
    EXPECT_TRUE(list.CheckValue(OleVariant::FromString("0x10")) == false) << "16 lies outside";
    // 0x0A is 10, exactly the closed right end, so the row covers the hexadecimal reading and the
    // inclusive bound at once.
    EXPECT_TRUE(list.CheckValue(OleVariant::FromString("0x0A")));
    EXPECT_FALSE(list.CheckValue(OleVariant::FromString("12a")));

    auto open = Interval(3, OleVariant::FromI4(1), false, OleVariant::FromI4(10), false);
    EXPECT_FALSE(open->Contains(OleVariant::FromI4(1), false));
    EXPECT_FALSE(open->Contains(OleVariant::FromI4(10), false));
    EXPECT_TRUE(open->Contains(OleVariant::FromI4(2), false));
    EXPECT_EQ(open->GetDisplayText(nullptr), "(1..10)");

    auto toFive = Interval(2, OleVariant::FromUI1(0), false, OleVariant::FromI2(5), true);
    // Once the flag is set, the left end comes from the minimum of type 2, and the stored 0 is no
    // longer used. GetLeftValue then returns -32768 and the display shows Min in place of a
    // number.
    EXPECT_TRUE(toFive->SetLeftIsMin(true));
    EXPECT_EQ(toFive->GetDisplayText(nullptr), "(Min..5>");
    EXPECT_EQ(toFive->GetLeftValue(), OleVariant::FromI2(-32768));
    EXPECT_TRUE(toFive->Contains(OleVariant::FromI2(-32768), false)) << "the minimum itself, though the end is open";
    // The bound is a 2-byte 5 and the tested value a 4-byte one; they compare by number, so the
    // closed end accepts 5 and the next line refuses 6.
    EXPECT_TRUE(toFive->Contains(OleVariant::FromI4(5), false));
    EXPECT_FALSE(toFive->Contains(OleVariant::FromI4(6), false));

    auto letters = Interval(129, OleVariant::FromString("A"), true, OleVariant::FromString("B "), false);
    EXPECT_EQ(letters->GetDisplayText(nullptr), "<A..B)");
    // Type 129 has no minimum or maximum value, so the setter refuses, returns false and leaves
    // the flag off.
    EXPECT_FALSE(letters->SetRightIsMax(true)) << "a text end stands for no extreme";
    EXPECT_FALSE(letters->RightIsMax);
    // The second argument of Contains asks for a case-sensitive comparison. Without it "a" equals
    // the closed left end "A" and is inside.
    EXPECT_TRUE(letters->Contains(OleVariant::FromString("a"), false));
    EXPECT_FALSE(letters->Contains(OleVariant::FromString("a"), true)) << "lower case sorts before A";
    // The right end is stored as "B " with a blank. If that blank counted, "B" would sort before
    // it and be inside; because it is ignored, both are equal and the open end shuts "B" out.
    EXPECT_FALSE(letters->Contains(OleVariant::FromString("B"), false));

    TColumnIntervalDef_ defaults;
    const struct {
        qint32 Type, Precision, Scale;
        OleVariant Left, Right;
    } ends[] = {
        {3, 0, 0, OleVariant::FromUI1(0), OleVariant::FromUI1(1)},
        {11, 0, 0, OleVariant::FromBool(false), OleVariant::FromUI1(1)},
        {129, 0, 0, OleVariant::FromString("A"), OleVariant::FromString("B")},
        {131, 10, 2, OleVariant::FromUI1(0), OleVariant::FromUI1(1)},
        {131, 20, 2, OleVariant::FromCurrencyValue(0), OleVariant::FromCurrencyValue(10000)},
        {5, 0, 0, OleVariant::FromCurrencyValue(0), OleVariant::FromCurrencyValue(10000)},
    };
    for (const auto &e : ends) {
        // One interval serves all rows, so each row must set type, precision and scale again
        // before asking for defaults. The defaults depend on them: type 131 gets small integers at
        // precision 10 and currencies at precision 20.
        defaults.SetType(e.Type);
        defaults.Precision = e.Precision;
        defaults.Scale = quint8(e.Scale);
        defaults.SetDefaultValues();
        EXPECT_EQ(defaults.LeftValue, e.Left) << e.Type;
        EXPECT_EQ(defaults.RightValue, e.Right) << e.Type;
    }
}

// A restricted column refuses every value its type cannot hold, whatever its items say: each kind of value against
// a column of each kind, both through a list of values and through an interval that would take the value as a
// number or a text.
TEST(ColumnValues, ValuesTheColumnTypeCannotHoldAreRefused)
{
    // An OLE date is stored as a double counting days, here with half a day as the fraction. The
    // check must therefore go by the kind of the variant, or a numeric column would accept dates.
    const OleVariant date = OleVariant::FromDate(45000.5);
    // Numeric columns judge a number by range, not by its variant kind or by being whole:
    // adSmallInt holds an unsigned 8-byte 5 and a single 5.5, but not 70000, which is above 32767.
    // NaN is held by none of the tested types, nor are empty, null, array and error values.
    const struct {
        const char *Name;
        OleVariant Value;
        bool Double, SmallInt, Text, Boolean, Date; // held by a column of that type
    } cases[] = {
        {"empty", OleVariant(), false, false, false, false, false},
        {"null", OleVariant::Null(), false, false, false, false, false},
        {"I1", OleVariant::FromI1(5), true, true, false, false, false},
        {"UI1", OleVariant::FromUI1(5), true, true, false, false, false},
        {"I2", OleVariant::FromI2(5), true, true, false, false, false},
        {"UI2 70000", OleVariant::FromUI4(70000), true, false, false, false, false},
        {"I4", OleVariant::FromI4(5), true, true, false, false, false},
        {"I8 big", OleVariant::FromI8(5000000000LL), true, false, false, false, false},
        {"UI8", OleVariant::FromUI8(5), true, true, false, false, false},
        {"single", OleVariant::FromSingle(5.5f), true, true, false, false, false},
        {"double", OleVariant::FromDouble(5.0), true, true, false, false, false},
        {"double NaN", OleVariant::FromDouble(std::nan("")), false, false, false, false, false},
        {"currency", OleVariant::FromCurrencyValue(5), true, true, false, false, false},
        {"boolean", OleVariant::FromBool(true), false, false, false, true, false},
        {"text", OleVariant::FromString("5"), false, false, true, false, false},
        {"empty text", OleVariant::FromString(""), false, false, true, false, false},
        {"date", date, false, false, false, false, true},
        {"array", OleVariant::FromStringList({"5"}), false, false, false, false, false},
        {"error", OleVariant::FromError(E_FAIL), false, false, false, false, false},
    };
    for (const auto &c : cases) {
        // All rows run through the same expectations, so the row's name has to be added to a
        // failure message to tell which one broke.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ColumnTypeHolds(adDouble, c.Value), c.Double);
        EXPECT_EQ(ColumnTypeHolds(adSmallInt, c.Value), c.SmallInt);
        EXPECT_EQ(ColumnTypeHolds(adVarWChar, c.Value), c.Text);
        EXPECT_EQ(ColumnTypeHolds(adBoolean, c.Value), c.Boolean);
        EXPECT_EQ(ColumnTypeHolds(adDate, c.Value), c.Date);
        EXPECT_TRUE(ColumnTypeHolds(0, c.Value)) << "a type the check does not know holds everything";

        // A Double column restricted to <0..10,000>: a value of another kind is refused, a number is checked.
        TColumnIntervalsDef_ range(adDouble);
        range.Append(Interval(adDouble, OleVariant::FromDouble(0), true, OleVariant::FromDouble(10000), true));
        // The held flag comes first so that AsDouble is called just for values that are numbers.
        // The 8-byte 5,000,000,000 shows that held and allowed differ: the column can store it,
        // but it lies above 10,000.
        const bool inRange = c.Double && c.Value.AsDouble() >= 0 && c.Value.AsDouble() <= 10000;
        EXPECT_EQ(range.IsValidValue(c.Value), inRange);
        // A text column whose values are "5" and "": only texts can match.
        TColumnValuesDef_ texts(adVarWChar);
        texts.Append(Value(OleVariant::FromString("5"), adVarWChar, 10));
        texts.Append(Value(OleVariant::FromString(""), adVarWChar, 10));
        // The expected result equals the text flag because both text rows, "5" and "", are in the
        // list. A new row with another text would need its own expectation here.
        EXPECT_EQ(texts.IsValidValue(c.Value), c.Text);
    }
    // The checks that convert a text first still take a number given as a text.
    TColumnIntervalsDef_ range(adDouble);
    range.Append(Interval(adDouble, OleVariant::FromDouble(0), true, OleVariant::FromDouble(10000), true));
    EXPECT_TRUE(range.CheckValue(OleVariant::FromString("5")));
    EXPECT_FALSE(range.CheckValue(OleVariant::FromString("abc")));
    // Null stays refused on the converting path as well, so an unset value does not slip through
    // as a zero, which this interval would accept.
    EXPECT_FALSE(range.CheckValue(OleVariant::Null()));
    // An integer column's range bounds the values it holds.
    EXPECT_FALSE(ColumnTypeHolds(adTinyInt, OleVariant::FromI4(300)));
    // The limits are inclusive: -128 is the lowest value adTinyInt holds, while 300 is above its
    // 127 and -1 is below the 0 of adUnsignedTinyInt.
    EXPECT_TRUE(ColumnTypeHolds(adTinyInt, OleVariant::FromI4(-128)));
    EXPECT_FALSE(ColumnTypeHolds(adUnsignedTinyInt, OleVariant::FromI4(-1)));
}

TEST(ColumnExpression, AllowsEveryValue)
{
    TColumnExpressionDef_ expression(3);
    expression.Expression = QStringLiteral("[A] > 1");
    // The expression is kept as text and not evaluated here. Even the column's type is not
    // checked, since a word passes for a type 3 column.
    EXPECT_TRUE(expression.IsValidValue(OleVariant::FromString("anything")));
    EXPECT_TRUE(expression.CheckValue(OleVariant::FromI4(-5)));
    EXPECT_EQ(expression.GetDisplayText(nullptr), "[A] > 1");
    TColumnExpressionDef_ copy(5);
    // Assign takes over the expression but not the column type, so the copy stays at type 5.
    copy.Assign(expression);
    EXPECT_EQ(copy.Expression, "[A] > 1");
    EXPECT_EQ(copy.ColumnType, 5);
    TColumnValuesDef_ values(3);
    values.Append(Value(OleVariant::FromI4(1), 3));
    values.Assign(expression);
    EXPECT_EQ(values.Count(), 1) << "a restriction of another class changes nothing";
}

TEST_F(ColumnRestrictsTest, TypeChanges)
{
    // The rows that start from texts need the converter, so the test stops here when it could not
    // be created, instead of reporting a failure for each of them.
    ASSERT_TRUE(Converter);
    // Halves round to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Numbers outside the new
    // range are refused, such as 40000 for type 2. For text targets the precision is the allowed
    // length: 1234 needs four characters and fails at precision 3, while "1,234.5" needs seven and
    // fits in 10. A change between types 5 and 7 is refused in both directions.
    const struct {
        OleVariant From;
        qint32 FromType, Precision;
        qint32 NewType;
        bool Changed;
        OleVariant To;
    } cases[] = {
        {OleVariant::FromI4(40000), 3, 0, 2, false, OleVariant::FromI4(40000)},
        {OleVariant::FromI4(30000), 3, 0, 2, true, OleVariant::FromI8(30000)},
        {OleVariant::FromDouble(2.5), 5, 0, 3, true, OleVariant::FromI8(2)},
        {OleVariant::FromDouble(3.5), 5, 0, 3, true, OleVariant::FromI8(4)},
        {OleVariant::FromDouble(1e300), 5, 0, 20, false, OleVariant::FromDouble(1e300)},
        {OleVariant::FromUI4(70000), 19, 0, 3, true, OleVariant::FromUI4(70000)},
        {OleVariant::FromI4(-1), 3, 0, 17, false, OleVariant::FromI4(-1)},
        {OleVariant::FromI4(7), 3, 0, 5, true, OleVariant::FromDouble(7)},
        {OleVariant::FromString("abcdefghijkl"), 129, 10, 130, false, OleVariant::FromString("abcdefghijkl")},
        {OleVariant::FromString("abc"), 129, 10, 130, true, OleVariant::FromString("abc")},
        {OleVariant::FromString("TRUE"), 129, 10, 11, true, OleVariant::FromBool(true)},
        {OleVariant::FromString("maybe"), 129, 10, 11, true, OleVariant::FromBool(false)},
        {OleVariant::FromString(""), 129, 10, 11, true, OleVariant::FromBool(false)},
        {OleVariant::FromString("12"), 129, 10, 3, true, OleVariant::FromI4(12)},
        {OleVariant::FromString("x12"), 129, 10, 3, false, OleVariant::FromString("x12")},
        {OleVariant::FromString("7"), 129, 10, 19, true, OleVariant::FromUI4(7)},
        {OleVariant::FromString("2.5"), 129, 10, 5, true, OleVariant::FromDouble(2.5)},
        // Truth values and numbers keep the truth: true 1, false 0, a number a BOOL.
        {OleVariant::FromBool(true), 11, 0, 3, true, OleVariant::FromUI1(1)},
        {OleVariant::FromBool(false), 11, 0, 5, true, OleVariant::FromUI1(0)},
        {OleVariant::FromI4(7), 3, 0, 11, true, OleVariant::FromBool(true)},
        {OleVariant::FromI4(0), 3, 0, 11, true, OleVariant::FromBool(false)},
        {OleVariant::FromBool(true), 11, 10, 129, true, OleVariant::FromString("True")},
        {OleVariant::FromI4(1234), 3, 10, 129, true, OleVariant::FromString("1234")},
        {OleVariant::FromDouble(1234.5), 5, 10, 130, true, OleVariant::FromString("1,234.5")},
        {OleVariant::FromI4(1234), 3, 3, 129, false, OleVariant::FromI4(1234)},
        {OleVariant::FromDouble(1.25), 5, 0, 7, false, OleVariant::FromDouble(1.25)},
        {OleVariant::FromDouble(1.25), 7, 0, 5, false, OleVariant::FromDouble(1.25)},
    };
    for (const auto &c : cases) {
        auto item = Value(c.From, c.FromType, c.Precision);
        EXPECT_EQ(item->ChangeType(c.NewType, Converter.get(), nullptr), c.Changed)
            << c.From.DebugText().toStdString() << " -> " << c.NewType;
        EXPECT_EQ(item->Value, c.To) << c.From.DebugText().toStdString() << " -> " << c.NewType;
        // Value and type move together: after a refused change both are as before, so the item
        // remains usable under its old type.
        EXPECT_EQ(item->Type, c.Changed ? c.NewType : c.FromType);
    }
    // NUMERIC takes the value's own digits for its bounds.
    auto numeric = Value(OleVariant::FromDouble(999.99), 5, 5, 2);
    EXPECT_TRUE(numeric->ChangeType(131, Converter.get(), nullptr));
    auto tooLarge = Value(OleVariant::FromDouble(1000), 5, 5, 2);
    EXPECT_FALSE(tooLarge->ChangeType(131, Converter.get(), nullptr));
    auto text = Value(OleVariant::FromString("12"), 129, 10);
    EXPECT_FALSE(text->ChangeType(3, nullptr, nullptr)) << "a text needs the converter";
    // An item of type 0 has nothing to convert yet. Its first change of type just sets that type's
    // default, which is why it works without a converter.
    auto first = Value(OleVariant(), 0);
    EXPECT_TRUE(first->ChangeType(5, nullptr, nullptr));
    EXPECT_EQ(first->Value, OleVariant::FromCurrency(0));

    // A list drops what does not convert, last to first, and says so.
    TColumnValuesDef_ list(3);
    list.Append(Value(OleVariant::FromI4(40000), 3));
    list.Append(Value(OleVariant::FromI4(30000), 3));
    list.Append(Value(OleVariant::FromI4(-40000), 3));
    // 40000 and -40000 both lie outside -32768 to 32767 and are removed, leaving 30000. Going from
    // last to first keeps the indexes of the items still to be visited valid during removal.
    EXPECT_FALSE(list.ChangeType(2, Converter.get(), nullptr));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetValue(0)->Value, OleVariant::FromI8(30000));
    // The result tells whether this call dropped anything. The remaining item already fits, so
    // repeating the change succeeds.
    EXPECT_TRUE(list.ChangeType(2, Converter.get(), nullptr));
    // The list passes precision and scale on to its items, so the item already in it has to show
    // the new numbers.
    list.SetPrecisionScale(7, 3);
    EXPECT_EQ(list.GetValue(0)->Precision, 7);
    EXPECT_EQ(list.GetValue(0)->Scale, 3);
}

TEST_F(ColumnRestrictsTest, TypedTexts)
{
    // 4000000000 does not fit a signed 32-bit integer but does fit type 19, whose maximum is
    // 4294967295. A typed text that is too long is cut to the precision, "abcdef" becoming "abc"
    // at 3, whereas ChangeType refuses a text that does not fit.
    const struct {
        qint32 Type, Precision;
        const char *Text;
        bool Set;
        OleVariant Result;
    } cases[] = {
        {3, 0, "-12", true, OleVariant::FromI4(-12)},       {3, 0, "1.5", false, OleVariant()},
        {5, 0, "1.5", true, OleVariant::FromDouble(1.5)},   {131, 0, "2", true, OleVariant::FromDouble(2)},
        {19, 0, "4000000000", true, OleVariant::FromUI4(4000000000u)}, {19, 0, "-1", false, OleVariant()},
        {11, 0, "no", true, OleVariant::FromBool(true)},    {11, 0, "", true, OleVariant::FromBool(false)},
        {129, 3, "abcdef", true, OleVariant::FromString("abc")}, {7, 0, "1", false, OleVariant()},
    };
    for (const auto &c : cases) {
        // The item starts with an empty value, so an empty result in a refused row shows that
        // SetFromText wrote nothing.
        auto item = Value(OleVariant(), c.Type, c.Precision);
        EXPECT_EQ(item->SetFromText(QString::fromUtf8(c.Text), Converter.get()), c.Set) << c.Type << c.Text;
        EXPECT_EQ(item->Value, c.Result) << c.Type << " " << c.Text;
    }
    // Without a converter a numeric text is refused with false, even one as simple as "1".
    EXPECT_FALSE(Value(OleVariant(), 3)->SetFromText(QStringLiteral("1"), nullptr));
}
