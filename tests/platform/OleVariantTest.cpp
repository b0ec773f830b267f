/*
 * Tests the variant that carries values by the rules of OLE Automation, and the COM helpers used
 * with it. The variant tests go from the exact type through conversions and dates to arrays; a
 * conversion that cannot be made has to raise EVariantError instead of giving some value. The
 * ComPtr tests use a small object that counts its living instances, so a reference that is not
 * released shows in the counter.
 */
#include "platform/uOleVariant.h"

#include <gtest/gtest.h>
#include <limits>

namespace {
// Derived virtually, so that an object with several such interfaces shares one IUnknown among
// them.
class ITestThing : public virtual IUnknown {
public:
    virtual int Value() = 0;
};
// TThing does not implement this interface; it is there for the query that has to come back empty.
class ITestOther : public virtual IUnknown {
public:
    virtual int Other() = 0;
};
// Counts its living instances in an int owned by the test: the constructor adds one, the
// destructor takes it away. Only the address is kept, so the int must outlive the object.
class TThing : public TComObject, public ITestThing, public IDispatch {
public:
    explicit TThing(int *alive) : FAlive(alive) { ++*FAlive; }
    ~TThing() override { --*FAlive; }
    int Value() override { return 42; }

private:
    int *FAlive;
};
} // namespace

TEST(OleVariant, KeepsEveryTypeDistinct)
{
    EXPECT_EQ(OleVariant().VType(), varEmpty);
    EXPECT_EQ(OleVariant::Null().VType(), varNull);
    EXPECT_EQ(OleVariant(5).VType(), varInteger);
    EXPECT_EQ(OleVariant::FromI2(5).VType(), varSmallint);
    EXPECT_EQ(OleVariant::FromUI1(5).VType(), varByte);
    EXPECT_EQ(OleVariant(qint64(5)).VType(), varInt64);
    EXPECT_EQ(OleVariant(2.5f).VType(), varSingle);
    EXPECT_EQ(OleVariant(2.5).VType(), varDouble);
    EXPECT_EQ(OleVariant(true).VType(), varBoolean);
    EXPECT_EQ(OleVariant(QStringLiteral("5")).VType(), varOleStr);
    // Equality compares the type as well as the value: the integer 5 equals neither the smallint 5
    // nor the text "5".
    EXPECT_NE(OleVariant(5), OleVariant::FromI2(5));
    EXPECT_NE(OleVariant(5), OleVariant(QStringLiteral("5")));
    EXPECT_EQ(OleVariant(5), OleVariant::FromI4(5));
}

TEST(OleVariant, ConvertsByTheAutomationRules)
{
    EXPECT_EQ(OleVariant().AsInteger(), 0);
    EXPECT_EQ(OleVariant().AsString(), QString());
    // True is -1 in Automation, all bits set, and not 1.
    EXPECT_EQ(OleVariant(true).AsInteger(), -1);
    EXPECT_EQ(OleVariant(true).AsString(), QStringLiteral("True"));
    EXPECT_EQ(OleVariant(2.5).AsInteger(), 2);  // half to even
    EXPECT_EQ(OleVariant(3.5).AsInteger(), 4);
    EXPECT_EQ(OleVariant(-2.5).AsInteger(), -2);
    EXPECT_EQ(OleVariant(QStringLiteral("12")).AsInteger(), 12);
    EXPECT_DOUBLE_EQ(OleVariant(QStringLiteral("2.5")).AsDouble(), 2.5);
    EXPECT_TRUE(OleVariant(QStringLiteral("TRUE")).AsBoolean());
    EXPECT_FALSE(OleVariant(QStringLiteral("0")).AsBoolean());
    // The single nearest to 0.1 is slightly larger, and the text shows it with 15 significant
    // digits.
    EXPECT_EQ(OleVariant(0.1f).AsString(), QStringLiteral("0.100000001490116"));
    // Currency counts ten-thousandths: 1.23456 * 10000 = 12345.6, rounded to 12346.
    EXPECT_EQ(OleVariant::FromCurrencyValue(1.23456).AsCurrency(), 12346);
    EXPECT_EQ(OleVariant(5).ChangeType(varSmallint), OleVariant::FromI2(5));
    EXPECT_EQ(OleVariant(QStringLiteral("7")).ChangeType(varByte), OleVariant::FromUI1(7));

    // Null does not convert to a number, while an empty variant gives 0 above.
    EXPECT_THROW(OleVariant::Null().AsInteger(), EVariantError);
    EXPECT_THROW(OleVariant(QStringLiteral("abc")).AsDouble(), EVariantError);
    // Beyond the largest 32-bit integer, 2147483647. Like 300 for a byte below, it raises instead
    // of wrapping round.
    EXPECT_THROW(OleVariant(3e10).AsInteger(), EVariantError);
    EXPECT_THROW(OleVariant(300).ChangeType(varByte), EVariantError);
    EXPECT_EQ(VarToStr(OleVariant::Null()), QString());
}

TEST(OleVariant, DatesCountDaysFromTheOleEpoch)
{
    const QDateTime dt(QDate(2000, 1, 1), QTime(12, 0));
    // Day 0 is 30 December 1899. 1 January 2000 is day 36526, and noon adds half a day.
    EXPECT_DOUBLE_EQ(DateTimeToOleDate(dt), 36526.5);
    EXPECT_EQ(OleDateToDateTime(36526.5), dt);
    // In a negative date the whole part counts days back, but the fraction still counts forward
    // within the day: -1.25 is the day before day 0 at a quarter of the day, 06:00.
    EXPECT_EQ(OleDateToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_DOUBLE_EQ(DateTimeToOleDate(OleDateToDateTime(-1.25)), -1.25);
    // Day numbers no count of days holds are no date, as infinity is not (an expression's "today + 1e308").
    for (const double far : {1e308, -1e308, 9.5e18, std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(OleDateToDateTime(far).isValid()) << far;
        // A date that cannot be shown gives an empty text and does not raise.
        EXPECT_EQ(OleVariant::FromDate(far).AsString(), QString()) << far;
    }
}

TEST(OleVariant, ArraysHaveBoundsElementTypeAndValueSemantics)
{
    OleVariant a = OleVariant::CreateArray(1, 3, varInteger);
    EXPECT_TRUE(a.IsArray());
    EXPECT_EQ(a.VType(), varArray | varInteger);
    // Both bounds belong to the array, so 1 to 3 is valid and 0 and 4 raise below.
    EXPECT_EQ(a.LowBound(), 1);
    EXPECT_EQ(a.HighBound(), 3);
    EXPECT_EQ(a.GetElement(2), OleVariant(0));
    a.PutElement(2, OleVariant(QStringLiteral("9")));
    EXPECT_EQ(a.GetElement(2), OleVariant(9)); // converted to the element type
    OleVariant copy = a;
    copy.PutElement(2, OleVariant(1));
    EXPECT_EQ(a.GetElement(2), OleVariant(9)); // the copy is independent
    EXPECT_THROW(a.GetElement(0), EVariantError);
    EXPECT_THROW(a.GetElement(4), EVariantError);

    const OleVariant bytes = OleVariant::FromBytes(QByteArray("\x01\xFF", 2));
    EXPECT_EQ(bytes.VType(), varArray | varByte);
    // Indexes of a byte array begin at 0, and 0xFF reads as the unsigned 255.
    EXPECT_EQ(bytes.GetElement(1), OleVariant::FromUI1(255));
    EXPECT_EQ(bytes.ToBytes(), QByteArray("\x01\xFF", 2));

    OleVariant mixed = OleVariant::CreateArray(0, 1, varVariant);
    mixed.PutElement(0, OleVariant(QStringLiteral("a")));
    mixed.PutElement(1, OleVariant(2.5));
    EXPECT_EQ(mixed.ToStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("2.5")}));
    // A high bound one below the low bound makes an empty array: -1 - 0 + 1 = 0 elements.
    EXPECT_EQ(OleVariant::CreateArray(0, -1, varVariant).ElementCount(), 0);
}

TEST(ComPtr, CountsReferencesAndQueriesInterfaces)
{
    int alive = 0;
    {
        ComPtr<ITestThing> thing(new TThing(&alive));
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(thing->Value(), 42);
        ComPtr<IDispatch> disp = thing.query<IDispatch>();
        ASSERT_TRUE(disp);
        EXPECT_FALSE(thing.query<ITestOther>());
        // The variant holds a reference of its own, apart from the one in disp.
        OleVariant v(disp);
        EXPECT_EQ(v.VType(), varDispatch);
        EXPECT_EQ(v.AsDispatch().query<ITestThing>()->Value(), 42);
        EXPECT_EQ(v, OleVariant(ComPtr<IDispatch>(disp)));
        thing = nullptr;
        EXPECT_EQ(alive, 1); // still held by disp and the variant
    }
    EXPECT_EQ(alive, 0);
}

TEST(ComPtr, OleCheckRaisesTheCode)
{
    // S_FALSE is a success code, so it is returned and nothing is raised.
    EXPECT_EQ(OleCheck(S_FALSE), S_FALSE);
    try {
        OleCheck(E_INVALIDARG);
        // Reached only if OleCheck returned, which would be wrong for a failure code.
        FAIL();
    } catch (const EOleError &e) {
        EXPECT_EQ(e.ErrorCode(), E_INVALIDARG);
        EXPECT_EQ(e.Message(), QStringLiteral("The parameter is incorrect"));
    }
    // A code without a known text is shown by its hexadecimal number.
    EXPECT_EQ(SysErrorMessage(MakeHResult(0x88010002)), QStringLiteral("Error 0x88010002"));
}
