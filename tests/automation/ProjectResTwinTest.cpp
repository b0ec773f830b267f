// The project resources' automation twin: it forwards to the definition's queries and outlives the definition.
#include "projectdef/ProjectDefTestSupport.h"

#include "automation/uIProjectRes.h"
#include "outside/uComFactory.h"

#include <gtest/gtest.h>

// Drives a project definition through its automation interface, with a fake application behind it
// that supplies databases and tables and records messages and changes. Results come back on two
// channels: the HRESULT tells whether the member ran, and the last argument carries the query's
// own code. The steps build on one another, so their order matters: the definition is filled
// first, queried and changed through the twin, and destroyed last while the twin is still held.
TEST(ProjectResTwin, MembersForwardAndOutliveTheirDefinition)
{
    // The class must be registered before the definition is constructed; with no creator for it,
    // as in the next test, the definition has no twin.
    RegisterIMRProjectRes();
    TProjectDefFakeApplication app;
    app.Databases.insert(1, QStringLiteral("/d/a.mdb"));
    app.Tables.insert(100, {QStringLiteral("/d/a.mdb"), QStringLiteral("L")});
    auto def = std::make_unique<TProjectDef_>(true);
    def->SetApplication(&app);
    TTableDef_ *lines = def->AddDatabase(QStringLiteral("a.mdb"))->AddTable(2, false, OleVariant::FromString("L"));
    AddRestrictedColumns(*lines);
    ASSERT_TRUE(def->Automation);
    // This pointer holds a reference of its own, which keeps the twin alive after the definition
    // is destroyed below.
    const ComPtr<IIMRProjectRes> res = def->Automation.query<IIMRProjectRes>();
    ASSERT_TRUE(res);

    // Both start at -1, a value that is not expected back, so the checks show that the call wrote
    // them.
    HRESULT ret = -1;
    qint32 restricts = -1;
    EXPECT_EQ(res->isValidValue(1, 100, QStringLiteral("Kind"), OleVariant::FromString("lane"), restricts, ret), S_OK);
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(restricts, 3);
    EXPECT_EQ(app.Messages, QStringList{"|msBadValueInDB|"});
    EXPECT_EQ(res->isValidValue(0, 555, QStringLiteral("Kind"), OleVariant(), restricts, ret), S_OK);
    EXPECT_EQ(ret, E_UNEXPECTED) << "the code in RetValue, S_OK to the caller";

    qint32 value = 0;
    // The member accepts 0 and reports success, yet the property reads back as 1.
    EXPECT_EQ(res->put_useRestriction(0), S_OK);
    EXPECT_EQ(res->get_useRestriction(value), S_OK);
    EXPECT_EQ(value, 1);

    OleVariant names, types, sizes, kinds;
    EXPECT_EQ(res->getTableStructureEx(0, 1, QStringLiteral("L"), names, types, sizes, kinds, restricts, ret), S_OK);
    EXPECT_EQ(ret, 0);
    // The table has four columns at this point, which is why the one appended later is reached at
    // index 4.
    EXPECT_EQ(names.ElementCount(), 4);
    EXPECT_EQ(res->setTableColorInfo(1, 3, OleVariant::FromString("a.mdb"), OleVariant::FromString("A"), 1, 1, 7, ret),
              S_OK);
    EXPECT_EQ(ret, 0);
    // The change of colour reaches the application as one modification.
    EXPECT_EQ(app.Modified, 1);
    QString library;
    qint32 use, view, symbol;
    EXPECT_EQ(res->getTableSymbolInfo(0, OleVariant::FromString("a.mdb"), OleVariant::FromString("a"), use, view,
                                      symbol, library, ret),
              S_OK);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(symbol, 1);

    // Here 1 stands for a dialog that was not accepted, the fake's answer until EditAnswer is set,
    // and 0 for one that was.
    EXPECT_EQ(res->editByDialog(ret), S_OK);
    EXPECT_EQ(ret, 1);
    app.EditAnswer = true;
    EXPECT_EQ(res->editByDialog(ret), S_OK);
    EXPECT_EQ(ret, 0);

    // An exception inside a query becomes the member's failure: a NUMERIC bound of 19 digits does not fit.
    lines->Append(MakeColumn(QStringLiteral("Big"), 131, 19));
    auto big = std::make_unique<TColumnIntervalsDef_>(131);
    AddAllowedInterval(*big, 131, OleVariant::FromI4(0), OleVariant::FromI4(1))->Precision = 19;
    big->GetInterval(0)->RightIsMax = true;
    lines->GetColumn(4)->Restriction = std::move(big);
    // A marker value: when the member fails through its HRESULT, the caller's variable keeps what
    // it held.
    ret = 77;
    EXPECT_EQ(res->isValidValue(0, 100, QStringLiteral("Big"), OleVariant::FromI4(5), restricts, ret), E_UNEXPECTED);
    EXPECT_EQ(ret, 77);

    def.reset();
    EXPECT_EQ(res->get_useRestriction(value), E_UNEXPECTED) << "a twin of a gone definition";
    EXPECT_EQ(res->getTablesCreateInfo(0, 1, restricts, ret), E_UNEXPECTED);
}

TEST(ProjectResTwin, DefinitionWithoutTheClassHasNoTwin)
{
    // The empty creator has to be in place before the definition is constructed and must stay
    // until the end of the test, because the last line constructs another one.
    const TComClassOverride none(PROGID_IMRPROJECTRES, TComCreator());
    TProjectDef_ def(true);
    EXPECT_FALSE(def.Automation);
    def.AddDatabase(QStringLiteral("a.mdb"));
    EXPECT_EQ(def.Count(), 1) << "the definition works on";
    EXPECT_FALSE(TProjectDef_().Automation);
}
