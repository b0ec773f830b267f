// The project's data dictionary (TProjectDef_): the databases and tables the project's data may hold and, for each
// table, how its features are shown by default and which columns it has with their restrictions. The definition
// holds database definitions, free table definitions (in no database) and free column definitions in file order;
// a database holds its tables, a table its columns. It answers the legend, the data tree, the categories and,
// through its automation twin, outside data servers; it is stored as the element "ProjectDef".
//
// Geometry kinds of a table: 1 point, 2 line, 3 area, 4 multipoint, 5 multi line, 6 multi area, 17 text; a point
// table (1 or 4) with Text set is a text table.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"
#include "foundation/uOwningList.h"
#include "projectdef/uColumnRestricts.h"

#include <QDomElement>
#include <QString>
#include <QStringList>
#include <memory>

class IMRLanguageManager;
class ISubstPathManager;
class TProjectDef_;
class TStringList;

// The standard symbol library, named so in table definitions.
inline const QString PROJECTDEF_STDLIB = QStringLiteral("STDLIB");
// The automation class of the project resources, created by a definition that asks for its twin.
inline const QString PROGID_IMRPROJECTRES = QStringLiteral("Mirel.IMRProjectRes");

// The file-name part of a path ('/' or '\' before it).
QString FileNamePart(const QString &Path);
// True when a table of Kind answers a question about Asked: any kind for Asked or Kind <= 0; 1 and 4, 2 and 5,
// 3 and 6 stand for each other; any other Asked (such as 17) admits every kind.
bool IsGeometryKindCompatible(qint32 Asked, qint32 Kind);
// The whole Text against a file mask: "*" any run of characters, "?" one character, "[...]" one of a set (ranges
// "a-z", "!" first negates); case ignored. A set without its closing bracket matches nothing.
bool MatchesMask(const QString &Text, const QString &Mask);
// The text-alignment flags of a label position 0..8 (horizontal left 0, right 2, centre 6; vertical top 0,
// bottom 8, baseline 24); 8 (bottom left) for any other position.
qint32 DescrPositionToTextAlign(qint32 Position);

// What the definition asks of the application it is bound to. The project hands an implementation over the
// application object to SetApplication.
class IProjectDefApplication {
public:
    virtual ~IProjectDefApplication() = default;
    // The data tree: the path of the database item with that cache database ID (a simple-feature entry).
    virtual bool FindDatabaseByCacheID(qint32 ID, QString &DatabasePath) = 0;
    // The table item with that cache table ID among the database items with a simple-feature entry, and in any
    // database item (IndexOfCacheTableID): its database's path and its table name.
    virtual bool FindTableByCacheID(qint32 ID, QString &DatabasePath, QString &TableName) = 0;
    virtual bool IndexOfCacheTableID(qint32 ID, QString &DatabasePath, QString &TableName) = 0;
    // The names of the feature tables of the database item with that cache database ID, in the entry's order;
    // false when there is no such item, it has no entry or the entry is no simple-feature entry. A failing entry
    // raises.
    virtual bool GetDatabaseTableNames(qint32 ID, QStringList &Names) = 0;
    // An error line (type 16) in the application's message list; "|key|" texts stand for language texts.
    virtual void ShowErrorMsg(const QString &Title, const QString &Text) = 0;
    // Marks the current project modified (not while it is loading).
    virtual void MarkProjectModified() = 0;
    // The path of the current project's template: the base of the file names the definition reads.
    virtual QString ProjectTemplate() = 0;
    // Opens the definition's editor; true when it was closed with OK.
    virtual bool EditProjectDef() = 0;
};

// The definition's automation twin: the definition hands itself over on creation and nil before it goes.
class IProjectDefTwin : public virtual IUnknown {
public:
    virtual void SetProjectDef(TProjectDef_ *Definition) = 0;
};

// What an element of the definition held that this version does not read: its unknown attributes and child
// elements, and the children it could not read (a table without a name, a column without a type ...), written
// back as read.
struct TUnreadXML_ {
    QList<std::pair<QString, QString>> Attributes;
    QList<QDomElement> Elements; // each in a document of its own
    // Notes the attributes of Element whose names are not among Known (case ignored).
    void KeepAttributes(const QDomElement &Element, const QStringList &Known);
    void KeepElement(const QDomElement &Element);
    // Sets the kept attributes the element does not have and appends copies of the kept elements.
    void WriteTo(QDomElement &Element) const;
    bool IsEmpty() const { return Attributes.isEmpty() && Elements.isEmpty(); }
    // "name" for each attribute, "<tag>" for each element.
    QStringList Names() const;
};

// An item of the definition's list: a database, a free table or a free column.
class TProjectDefItem_ {
public:
    virtual ~TProjectDefItem_() = default;
    TUnreadXML_ Unread;
};

class TColumnDef_ : public TProjectDefItem_ {
public:
    QString Name;
    qint32 Type = 0;
    // The maximal length of a text column, the total digits of a NUMERIC column, else the byte size of the type.
    qint32 Precision = 0;
    // The decimal places of a NUMERIC column, else 0 (one byte in the file).
    qint32 Size = 0;
    // Nil, or the column's values, intervals or expression.
    std::unique_ptr<TColumRestrictsDef_> Restriction;

    static std::unique_ptr<TColumnDef_> CreateFromXML(const QDomElement &Element);
    // False, with the name cleared, when "Type", "Precision" or "Size" is missing or no number; false at once
    // for an empty name.
    bool LoadFromXML(const QDomElement &Element);
    void SaveToXML(QDomElement Parent) const;
    // Copies name, type, sizes and a copy of the restriction (none when Other has none).
    void Assign(const TColumnDef_ &Other);
    void AssignTo(TColumnDef_ &Other) const { Other.Assign(*this); }
    // 1 none, 2 intervals, 3 values, 4 expression.
    qint32 GetRestrictionKind() const;
    QString GetTypeName(IMRLanguageManager *LanguageManager) const;
};

// A column list the editor copies on its own.
class TColumnsDef_ : public TOwningList<TColumnDef_> {
public:
    // Replaces the columns by copies of Other's.
    void Assign(const TColumnsDef_ &Other);
};

class TTableDef_ : public TProjectDefItem_, public TOwningList<TColumnDef_> {
public:
    // Zero values: a table about to be read from XML.
    TTableDef_() = default;
    // A new definition with the defaults of its kind; a name given as text is then made a text name by the
    // caller (SetNameIsNumber(false)).
    TTableDef_(qint32 Geometry, bool TextTable, const OleVariant &Name);

    // The table number (integer) or the table name (text).
    OleVariant Name;
    bool NameIsNumber = false;
    qint32 Geometry = 0;
    bool Text = false;
    QString Description;
    QString Category, Subcategory;
    // Columns the definition does not list are allowed.
    bool UndefinedItems = false;
    // The colour: used, its value (Windows colour) and how it is shown (0 not, 1 Color, 2 through ColorTransfer
    // fed by QueryC: an expression or ">name<" of a named expression).
    bool UseColor = false;
    qint32 Color = 0;
    qint32 ViewColorByDef = 0;
    QString ColorTransfer, QueryC;
    // The symbol (for text tables the text style), its library ("STDLIB" the standard one) and how it is shown.
    bool UseSymbol = false;
    qint32 Symbol = 0;
    QString SymbolLibrary;
    qint32 ViewSymbolByDef = 0;
    QString SymbolTransfer, QueryS;
    // Areas: the border.
    bool ShowBorder = false;
    bool UseBorderColor = false, UseBorderSymbol = false;
    qint32 BorderColor = 0, BorderSymbol = 0;
    // The border's symbol library: "STDLIB" unless a file is named (also for tables that have no border).
    QString BorderSymbolLbr = PROJECTDEF_STDLIB;
    qint32 ViewBorderColorByDef = 0, ViewBorderSymbolByDef = 0;
    QString BorderColorTrf, BorderColorQuery, BorderSymbolTrf, BorderSymbolQuery;
    // Points and texts: the rotation from "_ANGLE" (0), the constant Angle (1) or the column AngleDB (2).
    qint32 AngleKind = 0;
    double Angle = 0;
    QString AngleDB;
    // Labels (not text tables): the expressions of up to three lines, their style, colour and placement.
    QString Description1, Description2, Description3;
    qint32 DescrCount = 0;
    QString DescrStyleLib;
    qint32 DescrStyle = 0;
    qint32 DescrColor = 0, DescrShow = 0;
    qint32 DescrColorStyle = 0;
    qint32 DescrPosition = 0;
    bool DescrTrans = false;
    qint32 Transparency = 0;
    qint32 MinScale = 0, MaxScale = 0;
    bool Snappable = false;
    // The base path of the file names read (not saved).
    QString BasePath;
    // Working fields of the legacy symbol-key import (not saved).
    bool ImportSelected = false;
    qint32 SymbolLibIndex = -1;
    qint32 SymbolIndex = -1;

    TColumnDef_ *GetColumn(int Index) const { return GetItem(Index); }
    static std::unique_ptr<TTableDef_> CreateFromXML(const QDomElement &Element, ISubstPathManager *Paths,
                                                     const QString &BasePath);
    // False, with an empty name, when "Name" is missing or empty or "Geometry" is no number.
    bool LoadFromXML(const QDomElement &Element, ISubstPathManager *Paths);
    void SaveToXML(QDomElement Parent, ISubstPathManager *Paths) const;

    // "L0012" for number 12 of a line table, "???" for a number of an unknown kind, a text name as it is.
    QString GetName() const;
    // The number under which the data tree knows the table: an integer name, the number after the letter of a
    // text name (B0012 gives 12) or the number a text name is; -1 otherwise.
    qint32 GetCacheTableID() const;
    // An integer name, else the number from the name's second character on; 1 when that is no number.
    qint32 GetNumber() const;
    // With true the name becomes the number GetNumber, with false the text GetName.
    void SetNameIsNumber(bool Flag);
    bool IsPointTable() const { return (Geometry == 1 || Geometry == 4) && !Text; }
    bool IsAreaTable() const { return Geometry == 3 || Geometry == 6; }
    // The first column of that name (case ignored), nil when none.
    TColumnDef_ *FindColumn(const QString &Name) const;
    bool HasExpressionColumns() const;
    // The names of the columns with an expression, each with its column as object.
    void GetExpressionColumns(TStringList &List) const;
    QString GetDescription(int Index) const;
    void SetDescription(int Index, const QString &Text);
    qint32 GetDescrTextAlign() const { return DescrPositionToTextAlign(DescrPosition); }
    // Copies every field except the columns, BasePath and the import's ImportSelected and SymbolIndex.
    void Assign(const TTableDef_ &Other);
    // The columns' names (text array), types and sizes (unsigned arrays; NUMERIC sizes carry the decimal places
    // in the high word). False, with the variants untouched, for a table without columns.
    bool GetColumnArrays(OleVariant &Names, OleVariant &Types, OleVariant &Sizes) const;
};

class TDatabaseDef_ : public TProjectDefItem_, public TOwningList<TTableDef_> {
public:
    TDatabaseDef_() = default;
    explicit TDatabaseDef_(const QString &Name) : Name(Name) { }

    // A database file name, or a file mask with "*" and "?" matched against database file names.
    QString Name;
    QString Description;
    // Tables the definition does not list are allowed.
    bool UndefinedItems = true;
    QString BasePath;

    TTableDef_ *GetTable(int Index) const { return GetItem(Index); }
    // A new table definition appended (a text name stays a text name).
    TTableDef_ *AddTable(qint32 Geometry, bool TextTable, const OleVariant &Name);
    static std::unique_ptr<TDatabaseDef_> CreateFromXML(const QDomElement &Element, ISubstPathManager *Paths,
                                                        const QString &BasePath);
    bool LoadFromXML(const QDomElement &Element, ISubstPathManager *Paths);
    void SaveToXML(QDomElement Parent, ISubstPathManager *Paths) const;
    // Copies Name, Description and UndefinedItems, not the tables.
    void Assign(const TDatabaseDef_ &Other);
    // The first table of that name (case ignored) whose kind answers Kind (-1 any); -1 when none.
    int IndexOfTableDef(const QString &Name, qint32 Kind) const;
    int IndexOfCacheTableID(qint32 Number) const;
};

class TProjectDef_ : public TOwningList<TProjectDefItem_> {
public:
    // With WithAutomation the automation twin of the project resources is created and kept in Automation.
    explicit TProjectDef_(bool WithAutomation = false);
    ~TProjectDef_() override;

    // The twin (IIMRProjectRes), empty when there is none.
    ComPtr<IDispatch> Automation;
    IProjectDefApplication *Application() const { return FApplication; }
    void SetApplication(IProjectDefApplication *Application) { FApplication = Application; }

    TDatabaseDef_ *AsDatabaseDef(int Index) const { return dynamic_cast<TDatabaseDef_ *>(GetItem(Index)); }
    TTableDef_ *AsTableDef(int Index) const { return dynamic_cast<TTableDef_ *>(GetItem(Index)); }
    TColumnDef_ *AsColumnDef(int Index) const { return dynamic_cast<TColumnDef_ *>(GetItem(Index)); }
    // The item is a free table definition.
    bool IsTableDef(int Index) const { return AsTableDef(Index) != nullptr; }
    TDatabaseDef_ *AddDatabase(const QString &Name);
    // A new free table definition appended (a text name stays a text name).
    TTableDef_ *AddFreeTable(qint32 Geometry, bool TextTable, const OleVariant &Name);

    // Appends the databases, tables and columns of the element; false (nothing read) unless it is "ProjectDef".
    // What it cannot read is kept and written back, and named once through the application's error line.
    bool LoadFromXML(const QDomElement &Element, ISubstPathManager *Paths);
    // What the definition's own element held that this version does not read.
    TUnreadXML_ Unread;
    // Of the last reading: what was kept unread, one line per element ("TableDef roads: Foo, <Bar>").
    QStringList UnreadNotes;
    void SaveToXML(QDomElement Parent, ISubstPathManager *Paths) const;

    // ---- lookups (names compared ignoring case; the first match wins)
    // The first database whose name, as a file mask, matches the whole file name or equals its file-name part.
    int IndexOfDatabase(const QString &FileName) const;
    // A cache database ID (I4, UI4) through the data tree, or a file name (text).
    TDatabaseDef_ *FindDatabase(const OleVariant &Database) const;
    int IndexOfFreeTableDef(const QString &Name, qint32 Kind) const;
    // The table of the database's definition, else the free table; nil when neither.
    TTableDef_ *FindTableDef(const QString &DatabaseFileName, const QString &TableName, qint32 Kind) const;
    TTableDef_ *FindTableDefByDBCacheID(qint32 CacheDatabaseID, const QString &TableName, qint32 Kind) const;
    TTableDef_ *FindTableDefByCacheTableID(const OleVariant &Database, qint32 TableNumber) const;
    TTableDef_ *FindTableDefByVariants(bool ByTableNumber, const OleVariant &Database, const OleVariant &Table) const;
    // Finds the table, or with Flags bit 0 and a kind 1..6 creates it (and a database definition of a text name
    // that has none).
    TTableDef_ *GetOrCreateTableDef(qint32 Flags, qint32 Kind, const OleVariant &Database, const OleVariant &Table,
                                    bool *Created = nullptr);

    // ---- queries of the program
    QString GetDatabaseCaption(const QString &Name) const;
    QString GetTableCaption(const QString &DatabaseFileName, const QString &TableName, qint32 Kind) const;
    qint32 GetTableColor(const QString &DatabaseFileName, const QString &TableName, qint32 Kind,
                         qint32 Default) const;
    qint32 GetTableSymbol(const QString &DatabaseFileName, const QString &TableName, qint32 Kind,
                          qint32 Default) const;
    QString GetTableSymbolLibrary(const QString &DatabaseFileName, const QString &TableName, qint32 Kind,
                                  const QString &Default) const;
    // The border symbol of an area table.
    qint32 GetBorderSymbol(const QString &DatabaseFileName, const QString &TableName, qint32 Default) const;
    QString GetBorderSymbolLibrary(const QString &DatabaseFileName, const QString &TableName,
                                   const QString &Default) const;
    bool EditByDialog();

    // ---- queries of the automation twin: 0 answered, 1 not found, E_UNEXPECTED without an application or for
    // a table the data tree does not know. Flags bit 0 creates what is missing (setters) or reports a refused
    // value; bit 1 makes an integer table a cache table ID (else a table number) and asks for value texts.
    HRESULT GetTables(qint32 Flags, qint32 CacheDatabaseID, qint32 Kind, OleVariant &Names, OleVariant &Descriptions,
                      qint32 &Restricted) const;
    HRESULT GetTablesCreateInfo(qint32 Flags, qint32 CacheDatabaseID, qint32 &Mask) const;
    HRESULT GetTableStructure(qint32 Flags, qint32 CacheDatabaseID, const QString &TableName, OleVariant &Names,
                              OleVariant &Types, OleVariant &Sizes, qint32 &Restricted) const;
    HRESULT GetTableStructureEx(qint32 Flags, qint32 CacheDatabaseID, const QString &TableName, OleVariant &Names,
                                OleVariant &Types, OleVariant &Sizes, OleVariant &RestrictionKinds,
                                qint32 &Restricted) const;
    // Whether the column of the open table allows the value; with Flags bit 1 a text is converted first.
    HRESULT IsValidValue(qint32 Flags, qint32 CacheTableID, const QString &ColumnName, const OleVariant &Value,
                         qint32 &Kind) const;
    HRESULT GetTableColorInfo(qint32 Flags, const OleVariant &Database, const OleVariant &Table, qint32 &UseColor,
                              qint32 &ViewColorByRes, qint32 &Color) const;
    HRESULT GetTableSymbolInfo(qint32 Flags, const OleVariant &Database, const OleVariant &Table, qint32 &UseSymbol,
                               qint32 &ViewSymbolByRes, qint32 &Symbol, QString &SymLib) const;
    HRESULT GetTableDef(qint32 Flags, const OleVariant &Database, const OleVariant &Table, QString &Description,
                        qint32 &UseColor, qint32 &Color, qint32 &ViewColorByRes, qint32 &UseSymbol, qint32 &Symbol,
                        QString &SymLib, qint32 &ViewSymbolByRes, qint32 &UndefinedColumns) const;
    HRESULT GetDatabaseDef(qint32 Flags, const OleVariant &Database, QString &Description,
                           qint32 &UndefinedTabs) const;
    HRESULT GetColumnRes(qint32 Flags, qint32 CacheTableID, const QString &ColumnName, qint32 &RestrictType,
                         OleVariant &RestrictValues) const;
    HRESULT GetDatabaseRestrictInfo(qint32 Flags, qint32 CacheDatabaseID, OleVariant &Restricts) const;
    HRESULT GetTableRestrictInfo(qint32 Flags, qint32 CacheTableID, OleVariant &Restricts) const;
    // The setters mark the project modified when they change or create something.
    HRESULT SetTableColorInfo(qint32 Flags, qint32 Kind, const OleVariant &Database, const OleVariant &Table,
                              qint32 UseColor, qint32 ViewColorByRes, qint32 Color);
    HRESULT SetTableSymbolInfo(qint32 Flags, qint32 Kind, const OleVariant &Database, const OleVariant &Table,
                               qint32 UseSymbol, qint32 ViewSymbolByRes, qint32 Symbol, const QString &SymLib);
    HRESULT SetTableDef(qint32 Flags, qint32 Kind, const OleVariant &Database, const OleVariant &Table,
                        const QString &Description, qint32 UseColor, qint32 Color, qint32 ViewColorByRes,
                        qint32 UseSymbol, qint32 Symbol, const QString &SymLib, qint32 ViewSymbolByRes,
                        qint32 UndefinedColumns);
    HRESULT SetDatabaseDef(qint32 Flags, const OleVariant &Database, const QString &Description,
                           qint32 UndefinedTabs);

private:
    IProjectDefApplication *FApplication = nullptr;
    void MarkModified() const;
    // The path of the data tree's database item: E_UNEXPECTED without an application, 1 without the item.
    HRESULT OpenDatabasePath(qint32 CacheDatabaseID, QString &Path) const;
    // The column definition of the data tree's table item (in any database); nil when the table or the column has
    // none. E_UNEXPECTED without an application or without the item.
    HRESULT FindOpenTableColumn(qint32 CacheTableID, const QString &ColumnName, const TColumnDef_ *&Column) const;
    // Finds or creates the table of a setter and lets Write change it (true when it changed something); marks the
    // project modified when the table was created or changed.
    template<class Write>
    HRESULT ChangeTableDef(qint32 Flags, qint32 Kind, const OleVariant &Database, const OleVariant &Table, Write W);
};
