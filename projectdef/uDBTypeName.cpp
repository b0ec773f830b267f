/*
 * Answers questions about column data types from two constant tables and a size switch, keeping no
 * other state. A position in TypeList is the index that DBTypeToTypeIndex and TypeIndexToDBType
 * translate to and from a type code. A name asked for by type is first turned into such a position
 * and then read through GetTypeIndexName, where a position outside the table means the unknown
 * type.
 */
#include "projectdef/uDBTypeName.h"

namespace {
struct TTypeListEntry {
    qint32 Type;
    const char *Key;
    const char *English;
};
// The program's type list in its order; place 16 (adDate) is reached only by index.
constexpr TTypeListEntry TypeList[] = {
    {adTinyInt, "db_tplStrDBTYPE_I1", "Shortint"},      {adSmallInt, "db_tplStrDBTYPE_I2", "Smallint"},
    {adInteger, "db_tplStrDBTYPE_I4", "Longint"},       {adBigInt, "db_tplStrDBTYPE_I8", "Int64"},
    {adUnsignedTinyInt, "db_tplStrDBTYPE_UI1", "Byte"}, {adUnsignedSmallInt, "db_tplStrDBTYPE_UI2", "Word"},
    {adUnsignedInt, "db_tplStrDBTYPE_UI4", "Longword"}, {adSingle, "db_tplStrDBTYPE_R4", "Single"},
    {adDouble, "db_tplStrDBTYPE_R8", "Double"},         {adBoolean, "db_tplStrDBTYPE_BOOL", "Boolean"},
    {adChar, "db_tplStrDBTYPE_STR", "String"},          {adWChar, "db_tplStrDBTYPE_WSTR", "WideString"},
    {adDBTime, "db_tplStrDBTYPE_DBTIME", "Time"},       {adDBDate, "db_tplStrDBTYPE_DBDATE", "Date"},
    {adBinary, "db_tplStrDBTYPE_BYTES", "Blob"},        {adNumeric, "db_tplStrDBTYPE_NUMERIC", "Numeric"},
    {adDate, "db_tplStrDBTYPE_DATE", "Date Time"},
};
// Counted from the table, so a new row widens the range checks by itself. IndexedTypes drops just
// the last row, so adDate has to stay last: a row added after it would make DBTypeToTypeIndex
// answer 16 for adDate.
constexpr qint32 TypeListCount = qint32(std::size(TypeList));
// Places that DBTypeToTypeIndex answers: every one but the last (adDate).
constexpr qint32 IndexedTypes = TypeListCount - 1;

struct TReservedColumnName {
    const char *Key;
    const char *English;
};
// The row position is the index callers pass, 0 for ACCURACY, 5 for X, 14 for PERIMETER, so
// inserting or moving a row renames the columns behind it.
constexpr TReservedColumnName ReservedColumns[] = {
    {"db_strDBACCURACY", "ACCURACY"},
    {"db_strDBCOLOR", "COLOR"},
    {"db_strDBGROUP", "GROUP"},
    {"db_strDBSYMBOL", "SYMBOL"},
    {"db_strDBANGLE", "ANGLE"},
    {"db_strDBX", "X"},
    {"db_strDBY", "Y"},
    {"db_strDBZ", "Z"},
    {"db_strDBLENGTH", "LENGTH"},
    {"db_strDBMAXX", "MAXX"},
    {"db_strDBMAXY", "MAXY"},
    {"db_strDBMINX", "MINX"},
    {"db_strDBMINY", "MINY"},
    {"db_strDBAREA", "AREA"},
    {"db_strDBPERIMETER", "PERIMETER"},
};

QString NameOf(IMRLanguageManager *LanguageManager, const char *Key, const char *English)
{
    // The manager's text is returned as it comes, even if empty; the English name serves only when
    // there is no manager.
    return LanguageManager ? LanguageManager->getText(QLatin1String(Key)) : QLatin1String(English);
}
} // namespace

qint32 GetDBTypeSize(qint32 Type)
{
    switch (Type) {
    case adSmallInt:
    case adUnsignedSmallInt:
        return 2;
    case adInteger:
    case adSingle:
    case adUnsignedInt:
        return 4;
    case adDouble:
    case adDate:
    case adBigInt:
        return 8;
    case adBoolean:
    case adTinyInt:
    case adUnsignedTinyInt:
        return 1;
    case adNumeric:
        // An OLE DB numeric holds precision, scale and sign in one byte each and a 16-byte
        // magnitude: 3 + 16 = 19.
        return 19;
    case adDBDate:
    case adDBTime:
        return 6;
    case adDBTimeStamp:
        return 16;
    default:
        // Texts and blobs land here together with unknown codes, so 0 does not tell them apart.
        return 0;
    }
}

qint32 DBTypeToTypeIndex(qint32 Type)
{
    for (qint32 i = 0; i < IndexedTypes; ++i)
        if (TypeList[i].Type == Type) return i;
    return -1;
}

qint32 TypeIndexToDBType(qint32 Index)
{
    // The bound is the full count, unlike in DBTypeToTypeIndex: 16 gives adDate, but adDate does
    // not lead back to 16.
    return Index >= 0 && Index < TypeListCount ? TypeList[Index].Type : -1;
}

QString GetTypeIndexName(IMRLanguageManager *LanguageManager, qint32 Index)
{
    if (Index < 0 || Index >= TypeListCount) return NameOf(LanguageManager, "db_tplStrDBTYPE_unknown", "Unknown");
    return NameOf(LanguageManager, TypeList[Index].Key, TypeList[Index].English);
}

QString GetDBTypeName(IMRLanguageManager *LanguageManager, qint32 Type)
{
    // adDate has a name although DBTypeToTypeIndex leaves it out of the indexed places.
    for (qint32 i = 0; i < TypeListCount; ++i)
        if (TypeList[i].Type == Type) return GetTypeIndexName(LanguageManager, i);
    return GetTypeIndexName(LanguageManager, -1);
}

QString GetReservedColumnName(IMRLanguageManager *LanguageManager, qint32 Index)
{
    if (Index < 0 || Index >= qint32(std::size(ReservedColumns))) return QStringLiteral("____");
    return NameOf(LanguageManager, ReservedColumns[Index].Key, ReservedColumns[Index].English);
}
