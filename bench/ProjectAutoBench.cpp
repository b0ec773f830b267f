// The project's automation twins: defaultCS read in the process, expressions_Item through the bus (calls per
// second) and getTableStructure of a table of 1,000 defined columns in the process. The bus benchmark needs a session
// bus from the start (run it under dbus-run-session); without one it is skipped.
#include "BenchApplication.h"
#include "BenchBusCalls.h"
#include "app/FeatureSource.h"
#include "automation/uBusBridge.h"
#include "automation/uIMRProject.h"
#include "project/uExpressionList.h"
#include "project/uMRProject.h"
#include "projectdef/uProjectDef.h"
#include "support/ProjectFixture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <benchmark/benchmark.h>

namespace {

ComPtr<IMRProject> ProjectOf(TBenchApplication &Bench)
{
    ComPtr<IMRProject> project;
    Bench.Automation->get_currentProject(project);
    return project;
}

void BM_DefaultCSInProcess(benchmark::State &State)
{
    TBenchApplication bench;
    bench.Start();
    bench.Idle(3);
    const ComPtr<IMRProject> project = ProjectOf(bench);
    if (!project) {
        State.SkipWithError("no project");
        return;
    }
    qint32 value = 0;
    for (auto _ : State) {
        project->get_defaultCS(value);
        benchmark::DoNotOptimize(value);
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_DefaultCSInProcess);

// The bridge serves on the GUI thread as in the program; a client thread makes blocking calls of expressions_Item
// on the project's path meanwhile. Each iteration is a batch of 100 calls, timed by the wall clock.
void BM_ExpressionsItemOverTheBus(benchmark::State &State)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        State.SkipWithError("no session bus: run under dbus-run-session");
        return;
    }
    TBenchApplication bench;
    TMirel32_ &app = bench.Start();
    bench.Idle(3);
    app.Project->Expressions1()->Add(QStringLiteral("Long"), QStringLiteral("LENGTH > 10"), QStringLiteral("lines"));
    StartAutomationBridge(ComPtr<IUnknown>(static_cast<IDispatch *>(bench.Automation.get())),
                          [&app](const QString &Path) { return app.GetObjectByName(Path); });
    if (!AutomationBridge()) {
        State.SkipWithError("the bridge did not start");
        return;
    }
    const QString service = AutomationBridge()->OwnsWellKnownName()
        ? MIREL_BUS_NAME
        : QStringLiteral("Mirel.Mirel32.p%1").arg(QCoreApplication::applicationPid());
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-expr"));
    QString path;
    OnClientThread([&] {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QStringLiteral("/Mirel"), QStringLiteral("Mirel.Server"), QStringLiteral("GetObjectByName"));
        call << QStringLiteral("currentProject");
        const QDBusMessage reply = client.call(call, QDBus::Block, INT_MAX);
        if (reply.type() == QDBusMessage::ReplyMessage)
            path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    });
    if (path.isEmpty() || path == QLatin1String("/")) {
        State.SkipWithError("the project has no path on the bus");
        StopAutomationBridge();
        return;
    }
    TimeBusCallBatches(State, client, 100, [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("Mirel.IMRProject"),
                                                           QStringLiteral("expressions_Item"));
        call << qint32(0) << qint32(0) << QString();
        return call;
    });
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-expr"));
    StopAutomationBridge();
}
BENCHMARK(BM_ExpressionsItemOverTheBus)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A free table definition of 1,000 numeric columns, asked for by an open shapefile folder's cache id.
void BM_GetTableStructure1000Columns(benchmark::State &State)
{
    TBenchApplication bench;
    TMirel32_ &app = bench.Start();
    bench.Idle(3);
    TProjectFixture fixture(bench.Dir.filePath(QStringLiteral("project")), 1, false);
    fixture.Build();
    TDataItem_ *database = AddFeatureSource(app, PROVIDER_SHP, fixture.ShapeFolder(), QStringLiteral("shapes"));
    if (!database) {
        State.SkipWithError("the shapefile folder did not open");
        return;
    }
    const qint32 dbID = database->Entry.query<ITSimpleFeatureEntry>()->cacheID();
    TTableDef_ *table = app.Project->ProjectDef->AddFreeTable(3, false, OleVariant(QStringLiteral("wide")));
    for (int i = 0; i < 1000; ++i) {
        auto column = std::make_unique<TColumnDef_>();
        column->Name = QStringLiteral("C%1").arg(i);
        column->Type = 131;
        column->Precision = 10; // digits
        column->Size = 2; // decimals
        table->Append(std::move(column));
    }
    ComPtr<IIMRProjectRes> res;
    ProjectOf(bench)->get_projectRes(res);
    for (auto _ : State) {
        OleVariant names, types, sizes;
        qint32 restricts = 0;
        HRESULT ret = 0;
        res->getTableStructure(0, dbID, QStringLiteral("wide"), names, types, sizes, restricts, ret);
        if (ret != 0 || names.ElementCount() != 1000) State.SkipWithError("the table was not found");
        benchmark::DoNotOptimize(sizes);
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_GetTableStructure1000Columns)->Unit(benchmark::kMicrosecond);

} // namespace
