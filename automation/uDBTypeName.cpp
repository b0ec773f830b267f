/*
 * Translates column type codes into display names, byte sizes and list places, and reserved column
 * numbers into names. Two separate tables name the types: one is searched by code, the other is
 * ordered by list place, and their English names differ, so code 3 is "Integer" in the first and
 * "Longint" in the second. When a language manager is given, the functions that return names build
 * or look up a text key and return its answer; without one they use the built-in English text. The
 * tables are constant and no call depends on an earlier one.
 */
#include "automation/uDBTypeName.h"

namespace {
struct TTypeName {
    qint32 Type;
    const char *Short;
    const char *English;
};
constexpr TTypeName TypeNames[] = {
    {0, "EMPTY", "Empty"},          {2, "I2", "Small integer"},      {3, "I4", "Integer"},
    {4, "R4", "Single"},            {5, "R8", "Double"},             {6, "CY", "Currency"},
    {7, "DATE", "Date"},            {8, "BSTR", "Text"},             {11, "BOOL", "Boolean"},
    {12, "VARIANT", "Variant"},     {14, "DECIMAL", "Decimal"},      {16, "I1", "Tiny integer"},
    {17, "UI1", "Byte"},            {18, "UI2", "Unsigned small integer"}, {19, "UI4", "Unsigned integer"},
    {20, "I8", "Large integer"},    {21, "UI8", "Unsigned large integer"}, {72, "GUID", "GUID"},
    {128, "BYTES", "Binary"},       {129, "STR", "String"},          {130, "WSTR", "Unicode string"},
    {131, "NUMERIC", "Numeric"},    {133, "DBDATE", "Date"},         {134, "DBTIME", "Time"},
    {135, "DBTIMESTAMP", "Date and time"},
};
} // namespace

// Text is overwritten on either path. Code 3 gives the key "db_tplStrDBTYPE_I4" or the name
// "Integer"; code 9 is not in the table, so found stays null and the result is the "unknown" key
// or "Unknown".
void GetDBTypeName(IMRLanguageManager *LanguageManager, qint32 Type, QString &Text)
{
    const TTypeName *found = nullptr;
    for (const TTypeName &name : TypeNames)
        if (name.Type == Type)
            found = &name;
    if (LanguageManager) {
        Text = LanguageManager->getText(QStringLiteral("db_tplStrDBTYPE_") +
                                        (found ? QString::fromLatin1(found->Short) : QStringLiteral("unknown")));
        return;
    }
    Text = found ? QString::fromLatin1(found->English) : QStringLiteral("Unknown");
}

namespace {
struct TTypeListPlace {
    qint32 Type;
    const char *Key;
    const char *Name;
};
// The position in this array is the list index that the functions below take and return, so moving
// an entry changes what an index means. Type 7 has to stay last because the search by type covers
// the first 16 places only.
constexpr TTypeListPlace TypeList[17] = {
    {16, "db_tplStrDBTYPE_I1", "Shortint"},      {2, "db_tplStrDBTYPE_I2", "Smallint"},
    {3, "db_tplStrDBTYPE_I4", "Longint"},        {20, "db_tplStrDBTYPE_I8", "Int64"},
    {17, "db_tplStrDBTYPE_UI1", "Byte"},         {18, "db_tplStrDBTYPE_UI2", "Word"},
    {19, "db_tplStrDBTYPE_UI4", "Longword"},     {4, "db_tplStrDBTYPE_R4", "Single"},
    {5, "db_tplStrDBTYPE_R8", "Double"},         {11, "db_tplStrDBTYPE_BOOL", "Boolean"},
    {129, "db_tplStrDBTYPE_STR", "String"},      {130, "db_tplStrDBTYPE_WSTR", "WideString"},
    {134, "db_tplStrDBTYPE_DBTIME", "Time"},     {133, "db_tplStrDBTYPE_DBDATE", "Date"},
    {128, "db_tplStrDBTYPE_BYTES", "Blob"},      {131, "db_tplStrDBTYPE_NUMERIC", "Numeric"},
    {7, "db_tplStrDBTYPE_DATE", "Date Time"},
};
constexpr const char *ReservedColumns[15] = {
    "ACCURACY", "COLOR", "GROUP", "SYMBOL", "ANGLE", "X", "Y", "Z", "LENGTH", "MAXX", "MAXY", "MINX", "MINY",
    "AREA", "PERIMETER",
};
} // namespace

qint32 GetDBTypeSize(qint32 Type)
{
    switch (Type) {
    case 2: case 18: return 2;
    case 3: case 4: case 19: return 4;
    case 5: case 7: case 20: return 8;
    case 11: case 16: case 17: return 1;
    case 131: return 19;
    case 133: case 134: return 6;
    case 135: return 16;
    default: return 0;
    }
}

qint32 DBTypeToTypeIndex(qint32 Type)
{
    // The bound is one less than the array's length. With 17, type 7 would return 16 instead of
    // -1.
    for (qint32 i = 0; i < 16; ++i)
        if (TypeList[i].Type == Type)
            return i;
    return -1;
}

qint32 TypeIndexToDBType(qint32 Index)
{
    return Index >= 0 && Index <= 16 ? TypeList[Index].Type : -1;
}

QString GetTypeIndexName(IMRLanguageManager *LanguageManager, qint32 Index)
{
    const bool known = Index >= 0 && Index <= 16;
    if (LanguageManager)
        return LanguageManager->getText(known ? QString::fromLatin1(TypeList[Index].Key)
                                              : QStringLiteral("db_tplStrDBTYPE_unknown"));
    return known ? QString::fromLatin1(TypeList[Index].Name) : QStringLiteral("Unknown");
}

QString GetReservedColumnName(IMRLanguageManager *LanguageManager, qint32 Index)
{
    if (Index < 0 || Index > 14)
        return QStringLiteral("____");
    // The name doubles as the tail of the key: index 2 gives "GROUP", or the text of
    // "db_strDBGROUP" with a language manager.
    const QString name = QString::fromLatin1(ReservedColumns[Index]);
    return LanguageManager ? LanguageManager->getText(QStringLiteral("db_strDB") + name) : name;
}
