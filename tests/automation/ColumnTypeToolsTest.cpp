// The column type tools of the project definition: type indexes, bus variant types, sizes and built-in names.
#include "projectdef/uDBTypeName.h"

#include <gtest/gtest.h>

// Pins the lookup functions that lead from a column type to its list index and back, to its
// variant type, its size and its display name, with literal expected values at the edges of their
// ranges.
TEST(ColumnTypeToolsTest, TypesIndexesNamesAndVariantTypes)
{
    // Index 16 is left out because it does not come back: it gives type 7, while type 7 gives -1.
    for (qint32 index = 0; index <= 15; ++index)
        EXPECT_EQ(DBTypeToTypeIndex(TypeIndexToDBType(index)), index) << index;
    EXPECT_EQ(DBTypeToTypeIndex(7), -1);
    EXPECT_EQ(TypeIndexToDBType(16), 7);
    EXPECT_EQ(TypeIndexToDBType(17), -1);
    EXPECT_EQ(TypeIndexToDBType(-1), -1);
    // For type 131 the two further numbers decide: 10 and 0 give VT_I4, but 12 and 0, or a nonzero
    // last number as in 5 and 2, give VT_R8.
    EXPECT_EQ(DBTypeToVarType(131, 12, 0), VT_R8);
    EXPECT_EQ(DBTypeToVarType(131, 10, 0), VT_I4);
    EXPECT_EQ(DBTypeToVarType(131, 5, 2), VT_R8);
    EXPECT_EQ(NormalizeADOType(204), -1);
    EXPECT_EQ(NormalizeADOType(202), 130);

    // A size of 0 does not mean an unknown type, as Blob and String show, and type 135 has 16
    // bytes though its name is Unknown.
    const struct {
        qint32 Type, Size;
        const char *Name;
    } types[] = {{2, 2, "Smallint"},  {3, 4, "Longint"},   {4, 4, "Single"},     {5, 8, "Double"},
                 {7, 8, "Date Time"}, {11, 1, "Boolean"},  {16, 1, "Shortint"},  {17, 1, "Byte"},
                 {18, 2, "Word"},     {19, 4, "Longword"}, {20, 8, "Int64"},     {128, 0, "Blob"},
                 {129, 0, "String"},  {130, 0, "WideString"}, {131, 19, "Numeric"}, {133, 6, "Date"},
                 {134, 6, "Time"},    {135, 16, "Unknown"},  {6, 0, "Unknown"},  {-3, 0, "Unknown"}};
    for (const auto &t : types) {
        EXPECT_EQ(GetDBTypeSize(t.Type), t.Size) << t.Type;
        EXPECT_EQ(GetDBTypeName(nullptr, t.Type), QLatin1String(t.Name)) << t.Type;
    }
    EXPECT_EQ(GetTypeIndexName(nullptr, 16), QStringLiteral("Date Time"));
    EXPECT_EQ(GetTypeIndexName(nullptr, 17), QStringLiteral("Unknown"));
    EXPECT_EQ(GetReservedColumnName(nullptr, 0), QStringLiteral("ACCURACY"));
    EXPECT_EQ(GetReservedColumnName(nullptr, 14), QStringLiteral("PERIMETER"));
    EXPECT_EQ(GetReservedColumnName(nullptr, 15), QStringLiteral("____"));
}
