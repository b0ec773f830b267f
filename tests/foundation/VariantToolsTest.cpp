/*
 * Checks the helpers that turn lists into variants and back, compare variants, judge their truth,
 * and convert them to or from text. The conversions write into an argument and report a count or a
 * success flag, so the tests fill that argument beforehand to see whether it is replaced, cleared
 * or left alone. Much depends on a variant's exact type and not just its value, which is why
 * values are built through helpers that fix the type. The comparisons and truth rules run from
 * tables whose rows are independent of each other.
 */
#include "foundation/uStringList.h"
#include "foundation/uVariantTools.h"

#include <gtest/gtest.h>

namespace {
// A COM object without behaviour of its own, usable as IUnknown and as IDispatch. The tests need
// only its identity and its reference count.
class TThing : public TComObject, public IDispatch {};

// These fix the variant's type, which decides results below: 1 as I2 and 1 as I4 do not count as
// equal.
OleVariant I2(qint16 v) { return OleVariant::FromI2(v); }
OleVariant I4(qint32 v) { return OleVariant::FromI4(v); }
OleVariant R4(float v) { return OleVariant::FromSingle(v); }
OleVariant R8(double v) { return OleVariant::FromDouble(v); }
OleVariant Str(const char *v) { return OleVariant::FromString(QString::fromUtf8(v)); }
} // namespace

TEST(VariantTools, ListsToVariants)
{
    // Filled first, so that clearing the variant can be told from not touching it.
    OleVariant v = I4(5);
    EXPECT_EQ(StringsToVariant(QStringList(), v), 0);
    EXPECT_TRUE(v.IsEmpty()); // an empty string list clears the variant

    EXPECT_EQ(StringsToVariant(QStringList{QStringLiteral("a"), QString::fromUtf8("čž")}, v), 2);
    EXPECT_EQ(v.VType(), varArray | varOleStr);
    EXPECT_EQ(v.LowBound(), 0);
    EXPECT_EQ(v.GetElement(1).AsString(), QString::fromUtf8("čž"));

    v = I4(5);
    EXPECT_EQ(IntListToVariant({}, v, false), 0);
    EXPECT_EQ(v, I4(5)); // an empty int list leaves it alone
    EXPECT_EQ(IntListToVariant({1, -1}, v, false), 2);
    EXPECT_EQ(v.VType(), varArray | varInteger);
    EXPECT_EQ(v.GetElement(1).AsInteger(), -1);
    // The flag selects unsigned elements. The 32 bits stay the same, so -1 is stored as
    // 0xFFFFFFFF.
    EXPECT_EQ(IntListToVariant({1, -1}, v, true), 2);
    EXPECT_EQ(v.VType(), varArray | varLongWord);
    EXPECT_EQ(v.GetElement(1).AsLongWord(), 0xFFFFFFFFu);

    ComPtr<IUnknown> a(new TThing), b(new TThing);
    v = I4(5);
    EXPECT_EQ(InterfaceListToVariant({}, v), 0);
    EXPECT_EQ(v, I4(5));
    // The temporary list also holds references to a and b, but it is gone at the end of this
    // statement and does not count below.
    EXPECT_EQ(InterfaceListToVariant({a, b}, v), 2);
    EXPECT_EQ(v.VType(), varArray | varUnknown);
    EXPECT_EQ(InterfaceRefCount(a), 3); // a, the array element and the call's own reference
    v = OleVariant();
    EXPECT_EQ(InterfaceRefCount(a), 2); // the array released its reference
    EXPECT_EQ(InterfaceRefCount(nullptr), 0);
}

TEST(VariantTools, VariantsToLists)
{
    // Starts with an entry to show that a conversion replaces the list and does not append to it.
    QStringList strings{QStringLiteral("old")};
    EXPECT_EQ(VariantToStrings(Str("one"), strings), 1);
    EXPECT_EQ(strings, QStringList{QStringLiteral("one")});
    EXPECT_EQ(VariantToStrings(OleVariant::FromStringList({QStringLiteral("x"), QStringLiteral("y")}), strings), 2);
    EXPECT_EQ(strings, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    // -1 means that the type cannot be converted, as distinct from 0 for no elements. The list is
    // cleared all the same, so old entries cannot pass for a result.
    EXPECT_EQ(VariantToStrings(I4(1), strings), -1);
    EXPECT_TRUE(strings.isEmpty());
    TStringList list;
    EXPECT_EQ(VariantToStrings(Str("one"), list), 1);
    EXPECT_EQ(list.Strings(0), QStringLiteral("one"));

    QList<qint32> ints{9};
    EXPECT_EQ(VariantToIntList(I4(7), ints), 1);
    EXPECT_EQ(ints, QList<qint32>{7});
    // An unsigned value is taken over bit by bit into the signed list: 0xFFFFFFFF becomes -1.
    EXPECT_EQ(VariantToIntList(OleVariant::FromUI4(0xFFFFFFFFu), ints), 1);
    EXPECT_EQ(ints, QList<qint32>{-1});
    OleVariant arr;
    IntListToVariant({3, 4, 5}, arr, true);
    EXPECT_EQ(VariantToIntList(arr, ints), 3);
    EXPECT_EQ(ints, (QList<qint32>{3, 4, 5}));
    // The element type decides, not the content: the text "1" is not parsed as a number.
    EXPECT_EQ(VariantToIntList(OleVariant::FromStringList({QStringLiteral("1")}), ints), -1);
    EXPECT_TRUE(ints.isEmpty());
    // A 16-bit integer is refused too, although its value would fit.
    EXPECT_EQ(VariantToIntList(I2(1), ints), -1);

    ComPtr<IUnknown> a(new TThing);
    ComPtr<IDispatch> d(new TThing);
    QList<ComPtr<IUnknown>> intfs;
    OleVariant u;
    // The same object twice gives two elements; duplicates are kept.
    InterfaceListToVariant({a, a}, u);
    EXPECT_EQ(VariantToInterfaceList(u, intfs), 2);
    EXPECT_EQ(intfs.at(1).get(), a.get());
    // The first two arguments are the lowest and highest index, so 0 and 0 make an array of one
    // element.
    OleVariant disp = OleVariant::CreateArray(0, 0, varDispatch);
    disp.PutElement(0, OleVariant(d));
    EXPECT_EQ(VariantToInterfaceList(disp, intfs), 1);
    // Elements of an IDispatch array come back as IUnknown pointers to the same object.
    EXPECT_EQ(intfs.at(0).get(), static_cast<IUnknown *>(d.get()));
    EXPECT_EQ(VariantToInterfaceList(I4(1), intfs), -1);
    EXPECT_TRUE(intfs.isEmpty());
}

TEST(VariantTools, CompareVariants)
{
    ComPtr<IUnknown> x(new TThing);
    // Each row holds one pair and the answers of both functions. A 0 means equal or not
    // comparable: 5 against the text "5" gives 0. A caller that needs equality must therefore ask
    // VariantsEqual.
    const struct {
        OleVariant A, B;
        bool CaseSensitive;
        int Plain;   // CompareVariants
        int Numeric; // CompareVariantsNumeric
    } cases[] = {
        {I4(5), Str("5"), false, 0, 0},         // different types
        {R4(1.5f), R4(2.5f), false, 0, -1},     // singles are not compared plainly
        {R4(2.5f), I4(2), false, 0, 1},
        {I4(2), R8(2.0), false, 0, 0},
        {I4(1), I4(2), false, -1, -1},
        {R8(3), R8(2), false, 1, 1},
        {I2(-4), I2(-4), false, 0, 0},
        {OleVariant::FromUI1(200), OleVariant::FromUI1(100), false, 1, 1},
        {OleVariant::FromUI4(4000000000u), I4(-1), false, 0, 1}, // numerically as 64-bit integers
        {OleVariant::FromI8(1), OleVariant::FromI8(2), false, 0, -1},
        {OleVariant::FromCurrencyValue(1.5), OleVariant::FromCurrencyValue(1.25), false, 1, 1},
        {OleVariant::FromDate(40000), OleVariant::FromDate(40001), false, -1, -1},
        {OleVariant::FromBool(false), OleVariant::FromBool(true), false, -1, -1},
        {Str("abc"), Str("ABD"), false, -1, -1},
        {Str("abc"), Str("ABC"), false, 0, 0},
        {Str("abc"), Str("ABC"), true, -1, -1},
        {Str("b"), Str("a"), true, 1, 1},
        {OleVariant(), OleVariant(), false, 0, 0},
        {OleVariant(x), OleVariant(x), false, 0, 0},
    };
    for (const auto &c : cases) {
        // With case respected "abc" comes before "ABC", the reverse of the order of their
        // character codes (97 for a, 65 for A). The texts after << identify the failing row.
        EXPECT_EQ(CompareVariants(c.A, c.B, c.CaseSensitive), c.Plain) << c.A.DebugText().toStdString() << " / "
                                                                      << c.B.DebugText().toStdString();
        // This one also compares across number types. 4000000000 against -1 gives 1 in 64 bits;
        // squeezed into 32 signed bits it would be -294967296 and come out smaller. Likewise 2.5
        // against 2 gives 1, so the fraction is not cut off.
        EXPECT_EQ(CompareVariantsNumeric(c.A, c.B, c.CaseSensitive), c.Numeric)
            << c.A.DebugText().toStdString() << " / " << c.B.DebugText().toStdString();
    }
}

TEST(VariantTools, VariantsEqual)
{
    EXPECT_TRUE(VariantsEqual(Str("Abc"), Str("abc"), false));
    EXPECT_FALSE(VariantsEqual(Str("Abc"), Str("abc"), true));
    // Has no argument for case and ignores it.
    EXPECT_TRUE(SameTypeVariantsEqual(Str("Abc"), Str("abc")));
    EXPECT_FALSE(SameTypeVariantsEqual(R4(1.5f), R4(1.5f))); // singles are never equal
    EXPECT_TRUE(SameTypeVariantsEqual(R8(1.5), R8(1.5)));
    EXPECT_TRUE(SameTypeVariantsEqual(OleVariant(), OleVariant()));
    EXPECT_TRUE(SameTypeVariantsEqual(OleVariant::Null(), OleVariant::Null()));
    // Equal values of different integer types are not equal here; nothing is widened first.
    EXPECT_FALSE(SameTypeVariantsEqual(I4(1), I2(1)));
    EXPECT_FALSE(VariantsEqual(I4(1), I2(1), false));
    EXPECT_TRUE(SameTypeVariantsEqual(OleVariant::FromBool(true), OleVariant::FromBool(true)));
    // False does not prove that values differ: for 64-bit integers, as for singles, even identical
    // values give it.
    EXPECT_FALSE(SameTypeVariantsEqual(OleVariant::FromI8(1), OleVariant::FromI8(1)));

    ComPtr<IDispatch> d(new TThing);
    ComPtr<IUnknown> same(d);
    ComPtr<IUnknown> other(new TThing);
    // The exception to the rule of equal types: d and same hold one object through two interfaces,
    // and the object decides.
    EXPECT_TRUE(VariantsEqual(OleVariant(d), OleVariant(same), false)); // IDispatch against IUnknown
    EXPECT_TRUE(VariantsEqual(OleVariant(same), OleVariant(d), false));
    EXPECT_FALSE(VariantsEqual(OleVariant(d), OleVariant(other), false));
}

TEST(VariantTools, TruthAndDisplay)
{
    ComPtr<IUnknown> x(new TThing);
    // The type matters as much as the value. Any text but the empty one is true, even "false",
    // while the byte 1 and the 64-bit 5 are false. An interface is true when its pointer is set,
    // and 0.0001, the smallest step of a currency value, is already true.
    const struct {
        OleVariant V;
        bool Value;
    } truths[] = {{OleVariant::FromUI1(1), false}, {Str("false"), true},          {Str(""), false},
                  {I4(0), false},                  {R8(0.5), true},               {R4(0), false},
                  {OleVariant::FromBool(true), true}, {OleVariant(), false},      {OleVariant::Null(), false},
                  {OleVariant(x), true},           {OleVariant(ComPtr<IUnknown>()), false},
                  {OleVariant::FromCurrencyValue(0.0001), true}, {OleVariant::FromI8(5), false}};
    for (const auto &c : truths)
        EXPECT_EQ(VariantToBool(c.V), c.Value) << c.V.DebugText().toStdString();

    const QString yes = QStringLiteral("Yes"), no = QStringLiteral("No");
    // Numbers get a comma between thousands and a point for decimals; the two words passed in
    // serve only for booleans.
    EXPECT_EQ(VariantToDisplayText(I4(1234567), yes, no), QStringLiteral("1,234,567"));
    EXPECT_EQ(VariantToDisplayText(OleVariant::FromI8(-1234), yes, no), QStringLiteral("-1,234"));
    EXPECT_EQ(VariantToDisplayText(OleVariant::FromUI1(7), yes, no), QStringLiteral("7"));
    EXPECT_EQ(VariantToDisplayText(R8(1234.5), yes, no), QStringLiteral("1,234.5"));
    EXPECT_EQ(VariantToDisplayText(R4(2.5f), yes, no), QStringLiteral("2.5"));
    EXPECT_EQ(VariantToDisplayText(OleVariant::FromBool(false), yes, no), no);
    EXPECT_EQ(VariantToDisplayText(Str("text"), yes, no), QStringLiteral("text"));
    EXPECT_EQ(VariantToDisplayText(OleVariant::Null(), yes, no), QString());
    EXPECT_EQ(VariantToDisplayText(OleVariant(), yes, no), QString());
    EXPECT_EQ(VariantToDisplayText(OleVariant(x), yes, no), QString()); // no text, no error
}

TEST(VariantTools, TextToDBTypeVariant)
{
    // Stays in place through the three failing calls and is checked once after them: a failed
    // conversion must not touch the target.
    OleVariant v = Str("unchanged");
    EXPECT_FALSE(TextToDBTypeVariant(QStringLiteral("abc"), 3, v));
    EXPECT_FALSE(TextToDBTypeVariant(QStringLiteral("1"), 7, v)); // a date column is not converted
    EXPECT_FALSE(TextToDBTypeVariant(QStringLiteral("x"), 5, v));
    EXPECT_EQ(v, Str("unchanged"));

    // A leading # marks hexadecimal digits, so "#10" is 1 * 16 + 0 = 16.
    EXPECT_TRUE(TextToDBTypeVariant(QStringLiteral("#10"), 3, v));
    EXPECT_EQ(v, I4(16));
    // Type 20 gives the same 32-bit variant as type 3.
    EXPECT_TRUE(TextToDBTypeVariant(QStringLiteral("-5"), 20, v));
    EXPECT_EQ(v, I4(-5));
    // For type 11 the text is not read as a number: any text here, even "0", gives true, and only
    // the empty string below gives false.
    EXPECT_TRUE(TextToDBTypeVariant(QStringLiteral("0"), 11, v));
    EXPECT_EQ(v, OleVariant::FromBool(true));
    EXPECT_TRUE(TextToDBTypeVariant(QString(), 11, v));
    EXPECT_EQ(v, OleVariant::FromBool(false));
    // A comma is accepted as the decimal separator, and the result is a double.
    EXPECT_TRUE(TextToDBTypeVariant(QStringLiteral("3,5"), 131, v));
    EXPECT_EQ(v, R8(3.5));
    // Text is taken as it stands, with the spaces at both ends.
    EXPECT_TRUE(TextToDBTypeVariant(QStringLiteral(" x "), 130, v));
    EXPECT_EQ(v, Str(" x "));
}
