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
