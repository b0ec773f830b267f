// The project's data dictionary (TProjectDef_): the defined databases with their tables and the free tables. So far
// the names, geometries and descriptions the data tree shows as captions.
#pragma once

#include <QString>
#include <memory>
#include <vector>

// Geometry kinds of a table definition: 1 point, 2 line, 3 area, 4 multipoint, 5 multi line, 6 multi area; the
// single and multi kinds of one sort are compatible.
bool IsGeometryKindCompatible(qint32 A, qint32 B);

class TTableDef_ {
public:
    TTableDef_(qint32 Geometry, bool TextTable, const QString &Name)
        : Geometry(Geometry), TextTable(TextTable), Name(Name)
    {
    }
    qint32 Geometry;
    bool TextTable;
    QString Name;
    QString Description;
    QString GetName() const { return Name; }

    // ---- the layer look the definition prescribes (names as in the project file)
    qint32 ViewColorByDef = 0;
    qint32 Color = 0;
    QString ColorTransfer, QueryC;
    qint32 ViewSymbolByDef = 0;
    QString SymbolTransfer, QueryS;
    qint32 Transparency = 0, MinScale = 0, MaxScale = 0;
    bool Snappable = true;
    bool ShowBorder = false;
    qint32 ViewBorderColorByDef = 0, BorderColor = 0;
    QString BorderColorTrf, BorderColorQuery;
    qint32 ViewBorderSymbolByDef = 0;
    QString BorderSymbolTrf, BorderSymbolQuery;
    qint32 AngleKind = -1;
    double Angle = 0;
    QString AngleDB;
    // The defined symbol and border symbol with the files of their libraries and their use flags.
    qint32 Symbol = -1;
    QString SymbolLibrary;
    bool UseSymbol = false;
    qint32 BorderSymbol = -1;
    QString BorderSymbolLbr;
    bool UseBorderSymbol = false;
    // Up to three descriptions (labels): their expressions, text style, colour and placement.
    qint32 DescrCount = 0;
    QString Description1, Description2, Description3;
    QString DescrStyleLib;
    qint32 DescrStyle = 0;
    qint32 DescrColor = 0;
    bool DescrColorStyle = false;
    bool DescrTrans = true;
    qint32 DescrShow = 0;
    qint32 DescrPosition = 0;
};

class TDatabaseDef_ {
public:
    explicit TDatabaseDef_(const QString &Name) : Name(Name) { }
    // A file mask ("*", "?", sets in brackets) or a file name.
    QString Name;
    QString Description;
    std::vector<std::unique_ptr<TTableDef_>> Tables;
    TTableDef_ *AddTable(qint32 Geometry, bool TextTable, const QString &Name);
    // The first table of that name whose geometry is compatible with Kind (-1: any); -1 when none.
    int IndexOfTableDef(const QString &Name, qint32 Kind) const;
};

class TProjectDef_ {
public:
    std::vector<std::unique_ptr<TDatabaseDef_>> Databases;
    std::vector<std::unique_ptr<TTableDef_>> FreeTables;

    TDatabaseDef_ *AddDatabase(const QString &Name);
    TTableDef_ *AddFreeTable(qint32 Geometry, bool TextTable, const QString &Name);

    // The first database whose name, as a file mask, matches the whole file name (ignoring case) or equals its
    // file-name part; -1 when none.
    int IndexOfDatabase(const QString &FileName) const;
    int IndexOfFreeTableDef(const QString &Name, qint32 Kind) const;
    // The table of the database's definition, else the free table; nil when neither.
    TTableDef_ *FindTableDef(const QString &DatabaseFileName, const QString &TableName, qint32 Kind) const;
    // The description of the database of that name when it has one, else the name.
    QString GetDatabaseCaption(const QString &Name) const;
    // The description of the table when it has one, else the table name.
    QString GetTableCaption(const QString &DatabaseFileName, const QString &TableName, qint32 Kind) const;
    // The defined symbol and its library file when the table uses a symbol or shows it by definition, else the
    // default.
    qint32 GetTableSymbol(const QString &DatabaseFileName, const QString &TableName, qint32 Kind,
                          qint32 Default) const;
    QString GetTableSymbolLibrary(const QString &DatabaseFileName, const QString &TableName, qint32 Kind,
                                  const QString &Default) const;
    // The same for the border symbol of an area table.
    qint32 GetTableBorderSymbol(const QString &DatabaseFileName, const QString &TableName, qint32 Kind,
                                qint32 Default) const;
    QString GetTableBorderSymbolLibrary(const QString &DatabaseFileName, const QString &TableName, qint32 Kind,
                                        const QString &Default) const;
};
