// The automation twin of the project resources (TIMRProjectRes, interface IIMRProjectRes): outside data servers
// ask the open project's definition which tables, columns, restrictions, colours and symbols it prescribes, and
// write table and database definitions back. Every member forwards to its query of the definition and answers
// S_OK with the query's code in RetValue (0 answered, 1 not found, E_UNEXPECTED without an application or for a
// table the data tree does not know). The definition creates its twin through the class registry and clears the
// back reference before it goes (so does the project when it closes); a twin without its definition answers
// E_UNEXPECTED. Clients reach it through the project's projectRes.
#pragma once

#include "automation/uAutoObject.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"
#include "projectdef/uProjectDef.h"

class IIMRProjectRes : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IIMRProjectRes";
    virtual HRESULT getTables(qint32 Flags, qint32 CacheDBID, qint32 WKB, OleVariant &Names, OleVariant &Descrs,
                              qint32 &Restricts, HRESULT &RetValue) = 0;
    // Reads 1; a write is accepted and changes nothing.
    virtual HRESULT get_useRestriction(qint32 &Value) = 0;
    virtual HRESULT put_useRestriction(qint32 Value) = 0;
    virtual HRESULT getTablesCreateInfo(qint32 Flags, qint32 CacheDBID, qint32 &Restricts, HRESULT &RetValue) = 0;
    virtual HRESULT getTableStructure(qint32 Flags, qint32 CacheDBID, const QString &TableName, OleVariant &Names,
                                      OleVariant &Types, OleVariant &Sizes, qint32 &Restricts,
                                      HRESULT &RetValue) = 0;
    virtual HRESULT isValidValue(qint32 Flags, qint32 cacheTableID, const QString &ColumnName,
                                 const OleVariant &Value, qint32 &Restricts, HRESULT &RetValue) = 0;
    virtual HRESULT getTableStructureEx(qint32 Flags, qint32 CacheDBID, const QString &TableName, OleVariant &Names,
                                        OleVariant &Types, OleVariant &Sizes, OleVariant &ValuesRes,
                                        qint32 &Restricts, HRESULT &RetValue) = 0;
    // RetValue 0 when the editor was closed with OK, else 1.
    virtual HRESULT editByDialog(HRESULT &RetValue) = 0;
    virtual HRESULT getTableColorInfo(qint32 Flags, const OleVariant &DBID, const OleVariant &tableID,
                                      qint32 &UseColor, qint32 &ViewColorByRes, qint32 &Color,
                                      HRESULT &RetValue) = 0;
    virtual HRESULT getTableSymbolInfo(qint32 Flags, const OleVariant &DBID, const OleVariant &tableID,
                                       qint32 &UseSymbol, qint32 &ViewSymbolByRes, qint32 &Symbol, QString &symLib,
                                       HRESULT &RetValue) = 0;
    virtual HRESULT setTableColorInfo(qint32 Flags, qint32 Geometry, const OleVariant &DBID,
                                      const OleVariant &tableID, qint32 UseColor, qint32 ViewColorByRes,
                                      qint32 Color, HRESULT &RetValue) = 0;
    virtual HRESULT setTableSymbolInfo(qint32 Flags, qint32 Geometry, const OleVariant &DBID,
                                       const OleVariant &tableID, qint32 UseSymbol, qint32 ViewSymbolByRes,
                                       qint32 Symbol, const QString &symLib, HRESULT &RetValue) = 0;
    virtual HRESULT setTableDef(qint32 Flags, qint32 Geometry, const OleVariant &DBID, const OleVariant &tableID,
                                const QString &Description, qint32 UseColor, qint32 Color, qint32 ViewColorByRes,
                                qint32 UseSymbol, qint32 Symbol, const QString &symLib, qint32 ViewSymbolByRes,
                                qint32 UndefinedColumns, HRESULT &RetValue) = 0;
    virtual HRESULT getTableDef(qint32 Flags, const OleVariant &DBID, const OleVariant &tableID,
                                QString &Description, qint32 &UseColor, qint32 &Color, qint32 &ViewColorByRes,
                                qint32 &UseSymbol, qint32 &Symbol, QString &symLib, qint32 &ViewSymbolByRes,
                                qint32 &UndefinedColumns, HRESULT &RetValue) = 0;
    virtual HRESULT setDatabaseDef(qint32 Flags, const OleVariant &DBID, const QString &Description,
                                   qint32 UndefinedTabs, HRESULT &RetValue) = 0;
    virtual HRESULT getDatabaseDef(qint32 Flags, const OleVariant &DBID, QString &Description,
                                   qint32 &UndefinedTabs, HRESULT &RetValue) = 0;
    virtual HRESULT getColumnRes(qint32 Flags, qint32 cacheTableID, const QString &ColumnName,
                                 qint32 &RestrictType, OleVariant &RestrictValues, HRESULT &RetValue) = 0;
    virtual HRESULT getDatabaseRestrictInfo(qint32 Flags, qint32 DBID, OleVariant &Restricts,
                                            HRESULT &RetValue) = 0;
    virtual HRESULT getTableRestrictInfo(qint32 Flags, qint32 tableID, OleVariant &Restricts,
                                         HRESULT &RetValue) = 0;
};

class TIMRProjectRes : public TAutoObject, public IIMRProjectRes, public IProjectDefTwin {
public:
    TIMRProjectRes();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;
    void SetProjectDef(TProjectDef_ *Definition) override { FProjectDef = Definition; }
    TProjectDef_ *ProjectDef() const { return FProjectDef; }

    HRESULT getTables(qint32 Flags, qint32 CacheDBID, qint32 WKB, OleVariant &Names, OleVariant &Descrs,
                      qint32 &Restricts, HRESULT &RetValue) override;
    HRESULT get_useRestriction(qint32 &Value) override;
    HRESULT put_useRestriction(qint32 Value) override;
    HRESULT getTablesCreateInfo(qint32 Flags, qint32 CacheDBID, qint32 &Restricts, HRESULT &RetValue) override;
    HRESULT getTableStructure(qint32 Flags, qint32 CacheDBID, const QString &TableName, OleVariant &Names,
                              OleVariant &Types, OleVariant &Sizes, qint32 &Restricts, HRESULT &RetValue) override;
    HRESULT isValidValue(qint32 Flags, qint32 cacheTableID, const QString &ColumnName, const OleVariant &Value,
                         qint32 &Restricts, HRESULT &RetValue) override;
    HRESULT getTableStructureEx(qint32 Flags, qint32 CacheDBID, const QString &TableName, OleVariant &Names,
                                OleVariant &Types, OleVariant &Sizes, OleVariant &ValuesRes, qint32 &Restricts,
                                HRESULT &RetValue) override;
    HRESULT editByDialog(HRESULT &RetValue) override;
    HRESULT getTableColorInfo(qint32 Flags, const OleVariant &DBID, const OleVariant &tableID, qint32 &UseColor,
                              qint32 &ViewColorByRes, qint32 &Color, HRESULT &RetValue) override;
    HRESULT getTableSymbolInfo(qint32 Flags, const OleVariant &DBID, const OleVariant &tableID, qint32 &UseSymbol,
                               qint32 &ViewSymbolByRes, qint32 &Symbol, QString &symLib,
                               HRESULT &RetValue) override;
    HRESULT setTableColorInfo(qint32 Flags, qint32 Geometry, const OleVariant &DBID, const OleVariant &tableID,
                              qint32 UseColor, qint32 ViewColorByRes, qint32 Color, HRESULT &RetValue) override;
    HRESULT setTableSymbolInfo(qint32 Flags, qint32 Geometry, const OleVariant &DBID, const OleVariant &tableID,
                               qint32 UseSymbol, qint32 ViewSymbolByRes, qint32 Symbol, const QString &symLib,
                               HRESULT &RetValue) override;
    HRESULT setTableDef(qint32 Flags, qint32 Geometry, const OleVariant &DBID, const OleVariant &tableID,
                        const QString &Description, qint32 UseColor, qint32 Color, qint32 ViewColorByRes,
                        qint32 UseSymbol, qint32 Symbol, const QString &symLib, qint32 ViewSymbolByRes,
                        qint32 UndefinedColumns, HRESULT &RetValue) override;
    HRESULT getTableDef(qint32 Flags, const OleVariant &DBID, const OleVariant &tableID, QString &Description,
                        qint32 &UseColor, qint32 &Color, qint32 &ViewColorByRes, qint32 &UseSymbol, qint32 &Symbol,
                        QString &symLib, qint32 &ViewSymbolByRes, qint32 &UndefinedColumns,
                        HRESULT &RetValue) override;
    HRESULT setDatabaseDef(qint32 Flags, const OleVariant &DBID, const QString &Description, qint32 UndefinedTabs,
                           HRESULT &RetValue) override;
    HRESULT getDatabaseDef(qint32 Flags, const OleVariant &DBID, QString &Description, qint32 &UndefinedTabs,
                           HRESULT &RetValue) override;
    HRESULT getColumnRes(qint32 Flags, qint32 cacheTableID, const QString &ColumnName, qint32 &RestrictType,
                         OleVariant &RestrictValues, HRESULT &RetValue) override;
    HRESULT getDatabaseRestrictInfo(qint32 Flags, qint32 DBID, OleVariant &Restricts, HRESULT &RetValue) override;
    HRESULT getTableRestrictInfo(qint32 Flags, qint32 tableID, OleVariant &Restricts, HRESULT &RetValue) override;

private:
    TProjectDef_ *FProjectDef = nullptr;
    // Runs a query on the definition: S_OK with its code, E_UNEXPECTED without a definition, and the failure code
    // of an exception that escapes it.
    template<class Query>
    HRESULT Call(HRESULT &RetValue, Query Q);
};

// Enters the class in the class registry under PROGID_IMRPROJECTRES ("Mirel.IMRProjectRes"), through which each
// project definition makes its twin (not counted among the server's objects; clients cannot create it).
void RegisterIMRProjectRes();
