#include "projectdef/uProjectDef.h"

#include "platform/uSysUtils.h"

#include <QRegularExpression>

namespace {

QString FileNamePart(const QString &Path)
{
    const qsizetype cut = qMax(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    return Path.mid(cut + 1);
}

bool MatchesMask(const QString &Text, const QString &Mask)
{
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(
                                    Mask, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    if (!re.isValid())
        return false;
    const QRegularExpressionMatch match = re.match(Text);
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == Text.size();
}

} // namespace

bool IsGeometryKindCompatible(qint32 A, qint32 B)
{
    if (A >= 1 && A <= 6 && B >= 1 && B <= 6)
        return (A - 1) % 3 == (B - 1) % 3;
    return A == B;
}

TTableDef_ *TDatabaseDef_::AddTable(qint32 Geometry, bool TextTable, const QString &Name)
{
    Tables.push_back(std::make_unique<TTableDef_>(Geometry, TextTable, Name));
    return Tables.back().get();
}

int TDatabaseDef_::IndexOfTableDef(const QString &Name, qint32 Kind) const
{
    for (size_t i = 0; i < Tables.size(); ++i)
        if (AnsiSameText(Tables[i]->GetName(), Name) && (Kind == -1 || IsGeometryKindCompatible(Tables[i]->Geometry, Kind)))
            return int(i);
    return -1;
}

TDatabaseDef_ *TProjectDef_::AddDatabase(const QString &Name)
{
    Databases.push_back(std::make_unique<TDatabaseDef_>(Name));
    return Databases.back().get();
}

TTableDef_ *TProjectDef_::AddFreeTable(qint32 Geometry, bool TextTable, const QString &Name)
{
    FreeTables.push_back(std::make_unique<TTableDef_>(Geometry, TextTable, Name));
    return FreeTables.back().get();
}

int TProjectDef_::IndexOfDatabase(const QString &FileName) const
{
    for (size_t i = 0; i < Databases.size(); ++i) {
        const QString &name = Databases[i]->Name;
        if (MatchesMask(FileName, name) || AnsiSameText(name, FileNamePart(FileName)))
            return int(i);
    }
    return -1;
}

int TProjectDef_::IndexOfFreeTableDef(const QString &Name, qint32 Kind) const
{
    for (size_t i = 0; i < FreeTables.size(); ++i)
        if (AnsiSameText(FreeTables[i]->GetName(), Name)
            && (Kind < 0 || IsGeometryKindCompatible(FreeTables[i]->Geometry, Kind)))
            return int(i);
    return -1;
}

TTableDef_ *TProjectDef_::FindTableDef(const QString &DatabaseFileName, const QString &TableName, qint32 Kind) const
{
    const int database = IndexOfDatabase(DatabaseFileName);
    if (database >= 0) {
        const TDatabaseDef_ *def = Databases[size_t(database)].get();
        const int table = def->IndexOfTableDef(TableName, Kind);
        if (table >= 0)
            return def->Tables[size_t(table)].get();
    }
    const int free = IndexOfFreeTableDef(TableName, Kind);
    return free >= 0 ? FreeTables[size_t(free)].get() : nullptr;
}

QString TProjectDef_::GetDatabaseCaption(const QString &Name) const
{
    const int index = IndexOfDatabase(Name);
    if (index >= 0 && !Databases[size_t(index)]->Description.isEmpty())
        return Databases[size_t(index)]->Description;
    return Name;
}

QString TProjectDef_::GetTableCaption(const QString &DatabaseFileName, const QString &TableName, qint32 Kind) const
{
    const TTableDef_ *table = FindTableDef(DatabaseFileName, TableName, Kind);
    return table && !table->Description.isEmpty() ? table->Description : TableName;
}

namespace {

bool UsesSymbol(const TTableDef_ *Table) { return Table && (Table->UseSymbol || Table->ViewSymbolByDef > 0); }

bool UsesBorderSymbol(const TTableDef_ *Table)
{
    return Table && (Table->Geometry == 3 || Table->Geometry == 6)
           && (Table->UseBorderSymbol || Table->ViewBorderSymbolByDef > 0);
}

} // namespace

qint32 TProjectDef_::GetTableSymbol(const QString &DatabaseFileName, const QString &TableName, qint32 Kind,
                                    qint32 Default) const
{
    const TTableDef_ *table = FindTableDef(DatabaseFileName, TableName, Kind);
    return UsesSymbol(table) ? table->Symbol : Default;
}

QString TProjectDef_::GetTableSymbolLibrary(const QString &DatabaseFileName, const QString &TableName, qint32 Kind,
                                            const QString &Default) const
{
    const TTableDef_ *table = FindTableDef(DatabaseFileName, TableName, Kind);
    return UsesSymbol(table) ? table->SymbolLibrary : Default;
}

qint32 TProjectDef_::GetTableBorderSymbol(const QString &DatabaseFileName, const QString &TableName, qint32 Kind,
                                          qint32 Default) const
{
    const TTableDef_ *table = FindTableDef(DatabaseFileName, TableName, Kind);
    return UsesBorderSymbol(table) ? table->BorderSymbol : Default;
}

QString TProjectDef_::GetTableBorderSymbolLibrary(const QString &DatabaseFileName, const QString &TableName,
                                                  qint32 Kind, const QString &Default) const
{
    const TTableDef_ *table = FindTableDef(DatabaseFileName, TableName, Kind);
    return UsesBorderSymbol(table) ? table->BorderSymbolLbr : Default;
}
