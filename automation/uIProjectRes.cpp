/*
 * Answers automation calls on a project definition it points to but does not own. A call by
 * dispatch number is matched to an interface member through DispatchBinding. Apart from the
 * useRestriction pair, each member wraps its arguments in a lambda and passes it to Call, which
 * checks that a definition is attached, runs the query and turns exceptions into result codes. The
 * twin keeps no results of its own, so SetProjectDef has to come before any useful call.
 * RegisterIMRProjectRes supplies the function that makes twins.
 */
#include "automation/uIProjectRes.h"

#include "outside/uComFactory.h"
#include "platform/uPlatformLog.h"

TAutoObjectFactory &TIMRProjectRes::ClassFactory()
{
    // Built on the first call and shared by all instances. The creator lambda must not run while
    // the factory is still being constructed, because the TIMRProjectRes constructor calls
    // ClassFactory() again and would re-enter this initialisation.
    static TAutoObjectFactory factory("IMRProjectRes", [] { return new TIMRProjectRes; });
    return factory;
}

// FProjectDef starts as null, so a new twin answers E_UNEXPECTED from its interface members until
// SetProjectDef attaches a definition.
TIMRProjectRes::TIMRProjectRes()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

// The table is static, so it is built once and the returned pointer stays valid after the twin is
// gone.
const TDispatchBinding *TIMRProjectRes::DispatchBinding() const
{
    // The numbers are what late-bound clients call by, so an existing one must keep its member.
    // The getter and setter of useRestriction share 2 because they form one property; the
    // numbering then jumps from 6 to 201.
    static const TDispatchBinding binding("IIMRProjectRes", {
        BindFunc<&IIMRProjectRes::getTables>(1),
        BindGet<&IIMRProjectRes::get_useRestriction>(2),
        BindPut<&IIMRProjectRes::put_useRestriction>(2),
        BindFunc<&IIMRProjectRes::getTablesCreateInfo>(3),
        BindFunc<&IIMRProjectRes::getTableStructure>(4),
        BindFunc<&IIMRProjectRes::isValidValue>(5),
        BindFunc<&IIMRProjectRes::getTableStructureEx>(6),
        BindFunc<&IIMRProjectRes::editByDialog>(201),
        BindFunc<&IIMRProjectRes::getTableColorInfo>(202),
        BindFunc<&IIMRProjectRes::getTableSymbolInfo>(203),
        BindFunc<&IIMRProjectRes::setTableColorInfo>(204),
        BindFunc<&IIMRProjectRes::setTableSymbolInfo>(205),
        BindFunc<&IIMRProjectRes::setTableDef>(206),
        BindFunc<&IIMRProjectRes::getTableDef>(207),
        BindFunc<&IIMRProjectRes::setDatabaseDef>(208),
        BindFunc<&IIMRProjectRes::getDatabaseDef>(209),
        BindFunc<&IIMRProjectRes::getColumnRes>(210),
        BindFunc<&IIMRProjectRes::getDatabaseRestrictInfo>(211),
        BindFunc<&IIMRProjectRes::getTableRestrictInfo>(212),
    });
    return &binding;
}

// Two results travel separately: the returned HRESULT tells whether the query ran, RetValue what
// it answered. A query that yields 1 gives S_OK with RetValue 1. Without a definition, or when the
// query throws, RetValue keeps the caller's earlier value, so it counts only after S_OK.
template<class Query>
HRESULT TIMRProjectRes::Call(HRESULT &RetValue, Query Q)
{
    // Tested on each call, since the definition can be detached between two calls while a client
    // still holds the twin.
    if (!FProjectDef)
        return E_UNEXPECTED;
    try {
        RetValue = Q(*FProjectDef);
        return S_OK;
    } catch (const EOleError &e) {
        // An EOleError carries its own code, which goes to the client unchanged; the handler below
        // has only a message to log and so answers E_UNEXPECTED.
        PlatformLog(16, QStringLiteral("IIMRProjectRes"), e.Message());
        return e.ErrorCode();
    } catch (const Exception &e) {
        PlatformLog(16, QStringLiteral("IIMRProjectRes"), e.Message());
        return E_UNEXPECTED;
    }
}

HRESULT TIMRProjectRes::getTables(qint32 Flags, qint32 CacheDBID, qint32 WKB, OleVariant &Names, OleVariant &Descrs,
                                  qint32 &Restricts, HRESULT &RetValue)
{
    // Capturing by reference lets the query write straight into the caller's output variables.
    // This holds because Call runs the lambda before it returns; a query that throws midway may
    // leave some outputs already set.
    return Call(RetValue, [&](TProjectDef_ &D) { return D.GetTables(Flags, CacheDBID, WKB, Names, Descrs, Restricts); });
}

HRESULT TIMRProjectRes::get_useRestriction(qint32 &Value)
{
    // There is no query and no RetValue here, so the check that Call would make is repeated by
    // hand.
    if (!FProjectDef)
        return E_UNEXPECTED;
    Value = 1;
    return S_OK;
}

HRESULT TIMRProjectRes::put_useRestriction(qint32 Value)
{
    // Value is dropped: after writing 0, get_useRestriction still reads 1. Only a missing
    // definition makes the write fail.
    return FProjectDef ? S_OK : E_UNEXPECTED;
}

HRESULT TIMRProjectRes::getTablesCreateInfo(qint32 Flags, qint32 CacheDBID, qint32 &Restricts, HRESULT &RetValue)
{
    return Call(RetValue, [&](TProjectDef_ &D) { return D.GetTablesCreateInfo(Flags, CacheDBID, Restricts); });
}

HRESULT TIMRProjectRes::getTableStructure(qint32 Flags, qint32 CacheDBID, const QString &TableName,
                                          OleVariant &Names, OleVariant &Types, OleVariant &Sizes,
                                          qint32 &Restricts, HRESULT &RetValue)
{
    return Call(RetValue, [&](TProjectDef_ &D) {
        return D.GetTableStructure(Flags, CacheDBID, TableName, Names, Types, Sizes, Restricts);
    });
}

HRESULT TIMRProjectRes::isValidValue(qint32 Flags, qint32 cacheTableID, const QString &ColumnName,
                                     const OleVariant &Value, qint32 &Restricts, HRESULT &RetValue)
{
    return Call(RetValue,
                [&](TProjectDef_ &D) { return D.IsValidValue(Flags, cacheTableID, ColumnName, Value, Restricts); });
}

HRESULT TIMRProjectRes::getTableStructureEx(qint32 Flags, qint32 CacheDBID, const QString &TableName,
                                            OleVariant &Names, OleVariant &Types, OleVariant &Sizes,
                                            OleVariant &ValuesRes, qint32 &Restricts, HRESULT &RetValue)
{
    return Call(RetValue, [&](TProjectDef_ &D) {
        return D.GetTableStructureEx(Flags, CacheDBID, TableName, Names, Types, Sizes, ValuesRes, Restricts);
    });
}

HRESULT TIMRProjectRes::editByDialog(HRESULT &RetValue)
{
    // Turns the dialog's yes or no into a query code: true becomes 0, false 1. A dismissed dialog
    // is therefore still S_OK for the call itself.
    return Call(RetValue, [](TProjectDef_ &D) { return D.EditByDialog() ? 0 : 1; });
}

HRESULT TIMRProjectRes::getTableColorInfo(qint32 Flags, const OleVariant &DBID, const OleVariant &tableID,
                                          qint32 &UseColor, qint32 &ViewColorByRes, qint32 &Color,
                                          HRESULT &RetValue)
{
    return Call(RetValue, [&](TProjectDef_ &D) {
        // ViewColorByRes comes before Color here, but after it in setTableDef and getTableDef. All
        // are qint32, so the compiler would not notice a swap.
        return D.GetTableColorInfo(Flags, DBID, tableID, UseColor, ViewColorByRes, Color);
    });
}

HRESULT TIMRProjectRes::getTableSymbolInfo(qint32 Flags, const OleVariant &DBID, const OleVariant &tableID,
                                           qint32 &UseSymbol, qint32 &ViewSymbolByRes, qint32 &Symbol,
                                           QString &symLib, HRESULT &RetValue)
{
    return Call(RetValue, [&](TProjectDef_ &D) {
        return D.GetTableSymbolInfo(Flags, DBID, tableID, UseSymbol, ViewSymbolByRes, Symbol, symLib);
    });
}

HRESULT TIMRProjectRes::setTableColorInfo(qint32 Flags, qint32 Geometry, const OleVariant &DBID,
                                          const OleVariant &tableID, qint32 UseColor, qint32 ViewColorByRes,
                                          qint32 Color, HRESULT &RetValue)
{
    return Call(RetValue, [&](TProjectDef_ &D) {
        return D.SetTableColorInfo(Flags, Geometry, DBID, tableID, UseColor, ViewColorByRes, Color);
    });
}

HRESULT TIMRProjectRes::setTableSymbolInfo(qint32 Flags, qint32 Geometry, const OleVariant &DBID,
                                           const OleVariant &tableID, qint32 UseSymbol, qint32 ViewSymbolByRes,
                                           qint32 Symbol, const QString &symLib, HRESULT &RetValue)
{
    return Call(RetValue, [&](TProjectDef_ &D) {
        return D.SetTableSymbolInfo(Flags, Geometry, DBID, tableID, UseSymbol, ViewSymbolByRes, Symbol, symLib);
    });
}

HRESULT TIMRProjectRes::setTableDef(qint32 Flags, qint32 Geometry, const OleVariant &DBID, const OleVariant &tableID,
                                    const QString &Description, qint32 UseColor, qint32 Color,
                                    qint32 ViewColorByRes, qint32 UseSymbol, qint32 Symbol, const QString &symLib,
                                    qint32 ViewSymbolByRes, qint32 UndefinedColumns, HRESULT &RetValue)
{
    return Call(RetValue, [&](TProjectDef_ &D) {
        // The order differs from the separate colour and symbol setters: each ViewByRes flag
        // follows its value, and for symbols also symLib. Keep the order equal to the interface's
        // when changing either side.
        return D.SetTableDef(Flags, Geometry, DBID, tableID, Description, UseColor, Color, ViewColorByRes, UseSymbol,
                             Symbol, symLib, ViewSymbolByRes, UndefinedColumns);
    });
}

HRESULT TIMRProjectRes::getTableDef(qint32 Flags, const OleVariant &DBID, const OleVariant &tableID,
                                    QString &Description, qint32 &UseColor, qint32 &Color, qint32 &ViewColorByRes,
                                    qint32 &UseSymbol, qint32 &Symbol, QString &symLib, qint32 &ViewSymbolByRes,
                                    qint32 &UndefinedColumns, HRESULT &RetValue)
{
    return Call(RetValue, [&](TProjectDef_ &D) {
        return D.GetTableDef(Flags, DBID, tableID, Description, UseColor, Color, ViewColorByRes, UseSymbol, Symbol,
                             symLib, ViewSymbolByRes, UndefinedColumns);
    });
}

HRESULT TIMRProjectRes::setDatabaseDef(qint32 Flags, const OleVariant &DBID, const QString &Description,
                                       qint32 UndefinedTabs, HRESULT &RetValue)
{
    return Call(RetValue,
                [&](TProjectDef_ &D) { return D.SetDatabaseDef(Flags, DBID, Description, UndefinedTabs); });
}

HRESULT TIMRProjectRes::getDatabaseDef(qint32 Flags, const OleVariant &DBID, QString &Description,
                                       qint32 &UndefinedTabs, HRESULT &RetValue)
{
    return Call(RetValue,
                [&](TProjectDef_ &D) { return D.GetDatabaseDef(Flags, DBID, Description, UndefinedTabs); });
}

HRESULT TIMRProjectRes::getColumnRes(qint32 Flags, qint32 cacheTableID, const QString &ColumnName,
                                     qint32 &RestrictType, OleVariant &RestrictValues, HRESULT &RetValue)
{
    return Call(RetValue, [&](TProjectDef_ &D) {
        return D.GetColumnRes(Flags, cacheTableID, ColumnName, RestrictType, RestrictValues);
    });
}

HRESULT TIMRProjectRes::getDatabaseRestrictInfo(qint32 Flags, qint32 DBID, OleVariant &Restricts, HRESULT &RetValue)
{
    // Unlike the database definition calls, DBID is a plain number here, and Restricts is a
    // variant rather than the qint32 that getTables fills.
    return Call(RetValue, [&](TProjectDef_ &D) { return D.GetDatabaseRestrictInfo(Flags, DBID, Restricts); });
}

HRESULT TIMRProjectRes::getTableRestrictInfo(qint32 Flags, qint32 tableID, OleVariant &Restricts, HRESULT &RetValue)
{
    return Call(RetValue, [&](TProjectDef_ &D) { return D.GetTableRestrictInfo(Flags, tableID, Restricts); });
}

void RegisterIMRProjectRes()
{
    // The lambda is only handed over here; a twin is made each time it runs. It goes through the
    // class factory's CreateTwin instead of a plain new. The casts step through TComObject to name
    // one path to IUnknown, as the class also inherits its interfaces, and the local twin holds
    // the object meanwhile.
    RegisterComClass(PROGID_IMRPROJECTRES, [] {
        const ComPtr<TAutoObject> twin = TIMRProjectRes::ClassFactory().CreateTwin();
        return ComPtr<IUnknown>(static_cast<IUnknown *>(static_cast<TComObject *>(twin.get())));
    });
}
