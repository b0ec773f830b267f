// Tests against a throw-away PostgreSQL server: initdb and pg_ctl on a unix socket in a temporary folder (as root
// under the "postgres" system user), with PostGIS when it is installed. Skipped, with the reason, where the server
// binaries are missing.
#include "outside/uMRActiveDBGrid.h"
#include "outside/uMRAdo.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDBView.h"
#include "outside/uMRKernel.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The constructor does the whole start-up and reports through state instead of raising: each early
// return first sets FSkipReason, so Running() is false only together with a reason to show. The
// object must outlive each connection made to it, since the destructor stops the server.
class TPgServer {
public:
    TPgServer()
    {
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Numeric order matters because the loop below keeps the last match: as text "9" would
        // sort after "16". With 14 and 16 complete, 16 wins; if 16 lacks initdb, 14 stays chosen.
        std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        for (const QString &v : versions) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            // Both tools are asked for because a version folder may hold only client programs such
            // as psql.
            if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
                FBin = bin;
        }
        if (FBin.isEmpty()) {
            FSkipReason = QStringLiteral("the PostgreSQL server binaries (initdb, pg_ctl) are not installed");
            return;
        }
        // A folder the server's user can reach: under the system's temporary folder, not the test's own.
        FDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/mirel-pg-XXXXXX"));
        if (!FDir->isValid()) {
            FSkipReason = QStringLiteral("no temporary folder for the server");
            return;
        }
        // initdb and the server refuse to run as root. The folder changes owner before anything is
        // created in it, and FAsPostgres must be set before the first Run, which reads it to
        // switch the user.
        if (geteuid() == 0) {
            const passwd *pw = getpwnam("postgres");
            if (!pw) {
                FSkipReason = QStringLiteral("running as root and there is no \"postgres\" system user");
                return;
            }
            if (chown(FDir->path().toUtf8().constData(), pw->pw_uid, pw->pw_gid) != 0) {
                FSkipReason = QStringLiteral("the server's folder cannot be handed to \"postgres\"");
                return;
            }
            FAsPostgres = true;
        }
        // QTemporaryDir creates its folder for the owner alone; other users need to enter it to
        // reach the socket.
        chmod(FDir->path().toUtf8().constData(), 0755);
        const QString data = FDir->filePath(QStringLiteral("data"));
        QString output;
        // "trust" makes the server ask for no password, which is why the connection texts below
        // can leave it out. "-U postgres" creates the role they log in with, and UTF8 lets the
        // tests store names such as "Brno-město".
        if (!Run(FBin + QStringLiteral("/initdb"), {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"),
                                                    QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("--no-sync"),
                                                    QStringLiteral("-E"), QStringLiteral("UTF8")},
                 output)) {
            FSkipReason = QStringLiteral("initdb failed: ") + output;
            return;
        }
        // The empty listen_addresses turns TCP off, so port 5432 only forms the socket's file name
        // and cannot clash with a server already using that port. Unix socket paths are limited to
        // about a hundred bytes; this one, with ".s.PGSQL.5432" appended, takes 34. fsync=off
        // gives up crash durability, which data thrown away at the end does not need.
        const QString options = QStringLiteral("-k %1 -c listen_addresses= -p 5432 -c fsync=off").arg(FDir->path());
        // "-w" returns only when the server accepts connections, so psql below can connect at
        // once. "-l" sends the server's own output to a file rather than into the pipe that Run
        // reads.
        if (!Run(FBin + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), data, QStringLiteral("-o"), options, QStringLiteral("-w"),
                                                    QStringLiteral("-l"), FDir->filePath(QStringLiteral("log")), QStringLiteral("start")},
                 output)) {
            FSkipReason = QStringLiteral("pg_ctl start failed: ") + output;
            return;
        }
        FRunning = true;
        // The result of Run is ignored on purpose: without PostGIS the server is still good for
        // the other tests. psql prints "CREATE EXTENSION" on success and the error otherwise, and
        // both end up in output because Run merges the channels.
        Run(FBin + QStringLiteral("/psql"), {QStringLiteral("-h"), FDir->path(), QStringLiteral("-U"), QStringLiteral("postgres"),
                                             QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-c"),
                                             QStringLiteral("create extension if not exists postgis")},
            output);
        FPostGis = output.contains(QLatin1String("CREATE EXTENSION"));
        FPostGisReason = output;
    }
    ~TPgServer()
    {
        // "immediate" does not wait for clients to disconnect, and "-w" holds the destructor until
        // the server is down. Only then is the member FDir destroyed, which removes the folder
        // with the data.
        if (FRunning) {
            QString output;
            Run(FBin + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), FDir->filePath(QStringLiteral("data")), QStringLiteral("-m"),
                                                   QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
                output);
        }
    }
    bool Running() const { return FRunning; }
    QString SkipReason() const { return FSkipReason; }
    bool PostGis() const { return FPostGis; }
    QString PostGisReason() const { return FPostGisReason; }
    // Valid only after the folder was created, so callers check Running() first; without server
    // binaries FDir is null.
    QString Socket() const { return FDir->path(); }
    // The form the ADO classes and the grid take. Host is a folder: a value starting with '/'
    // means a unix socket directory to libpq.
    QString ConnectionString() const
    {
        return QStringLiteral("Provider=PostgreSQL;Host=%1;Port=5432;Database=postgres;User ID=postgres;Password=").arg(Socket());
    }
    // The same server in libpq's own keyword form, for the PostGIS provider and the view
    // definitions.
    QString LibpqText() const { return QStringLiteral("host=%1 port=5432 dbname=postgres user=postgres").arg(Socket()); }

private:
    // Returns true only for a normal exit with code 0. output receives stdout and stderr together,
    // or Qt's error text when the program could not be started, so it can be appended to a skip
    // reason as it is. The working directory is the server's folder because the "postgres" user
    // may have no access to the current one.
    bool Run(const QString &program, const QStringList &args, QString &output)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(FDir->path());
        // "--" ends the options of runuser; what follows, such as "-D", belongs to the started
        // program.
        if (FAsPostgres)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args);
        else
            p.start(program, args);
        if (!p.waitForStarted(10000)) {
            output = p.errorString();
            return false;
        }
        p.waitForFinished(120000);
        output = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QString FBin, FSkipReason, FPostGisReason;
    // Also the parent of the data directory, the log and the socket.
    std::unique_ptr<QTemporaryDir> FDir;
    bool FAsPostgres = false, FRunning = false, FPostGis = false;
};

// One server serves the whole suite, because initdb and the start are slow. The tests therefore
// share one database, and each drops its tables before creating them, so they can run in any
// order.
class Postgres : public testing::Test {
protected:
    static void SetUpTestSuite() { FServer = new TPgServer; }
    static void TearDownTestSuite()
    {
        delete FServer;
        FServer = nullptr;
    }
    // Skipping in SetUp keeps the test body from running, so the bodies use FServer without
    // checking it again.
    void SetUp() override
    {
        if (!FServer->Running())
            GTEST_SKIP() << FServer->SkipReason().toStdString();
    }
    ComPtr<IADOConnection> Open()
    {
        ComPtr<IADOConnection> c = CoADOConnection::Create();
        c->SetConnectionTimeout(60);
        c->Open(FServer->ConnectionString());
        return c;
    }
    static TPgServer *FServer;
};
TPgServer *Postgres::FServer = nullptr;

TEST_F(Postgres, CommandsRecordsetsAndSchema)
{
    ComPtr<IADOConnection> c = Open();
    c->Execute(QStringLiteral("drop table if exists ado_t"));
    c->Execute(QStringLiteral("create table ado_t(id integer primary key, b varchar(20), n numeric(10,2))"));
    ComPtr<IADOCommand> cmd = CoADOCommand::Create();
    cmd->SetActiveConnection(c);
    cmd->SetCommandText(QStringLiteral("insert into ado_t values (?, ?, ?)"));
    for (int i = 1; i <= 3; ++i) {
        // The quote in "v'1" would end the literal if the value were pasted into the statement.
        // The numbers 1.25, 2.5 and 3.75 fit numeric(10,2) without rounding.
        cmd->SetParameters({OleVariant::FromI4(i), OleVariant::FromString(QStringLiteral("v'%1").arg(i)), OleVariant::FromDouble(i * 1.25)});
        cmd->Execute();
    }
    ComPtr<IADORecordset> rs = CoADORecordset::Create();
    // With adCmdTableDirect the source is a bare table name, not a statement.
    rs->Open(OleVariant(QStringLiteral("ado_t")), OleVariant(ComPtr<IUnknown>(c)), adOpenDynamic, adLockReadOnly, adCmdTableDirect);
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(rs->Fields()->Item(OleVariant("id"))->Type(), adInteger);
    EXPECT_EQ(rs->Fields()->Item(OleVariant("b"))->Type(), adVarWChar);
    rs->MoveLast();
    EXPECT_EQ(VarToStr(rs->Fields()->Item(OleVariant("b"))->Value()), QStringLiteral("v'3"));

    bool listed = false;
    ComPtr<IADORecordset> schema = c->OpenSchema(adSchemaTables);
    // The schema rowset lists other relations too, so a match needs both the name and the type
    // "TABLE" in the same row.
    for (schema->MoveFirst(); !schema->EOF_(); schema->MoveNext())
        listed = listed || (VarToStr(schema->Fields()->Item(OleVariant("TABLE_NAME"))->Value()) == QLatin1String("ado_t")
                            && VarToStr(schema->Fields()->Item(OleVariant("TABLE_TYPE"))->Value()) == QLatin1String("TABLE"));
    EXPECT_TRUE(listed);

    // A statement that runs past the command timeout is cancelled by the server.
    ComPtr<IADOCommand> slow = CoADOCommand::Create();
    slow->SetActiveConnection(c);
    // One second against a sleep of five: without the cancel the statement would end normally and
    // nothing would be thrown.
    slow->SetCommandTimeout(1);
    slow->SetCommandText(QStringLiteral("select pg_sleep(5)"));
    EXPECT_THROW(slow->Execute(), EOleError);
    c->SetCommandTimeout(30);

    // Written out instead of EXPECT_THROW because the message is examined too: it must carry the
    // server's text naming the unknown column. It runs on the connection whose last statement was
    // cancelled, so that connection must still work.
    try {
        c->Execute(QStringLiteral("select nope from ado_t"));
        ADD_FAILURE() << "no error";
    } catch (const EOleError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("nope"))) << e.Message().toStdString();
    }
}

TEST_F(Postgres, GridPostsWithAParameterisedUpdateAndShowsTheDatabasesReason)
{
    ComPtr<IADOConnection> c = Open();
    c->Execute(QStringLiteral("drop table if exists grid_t"));
    c->Execute(QStringLiteral("create table grid_t(id integer primary key, name text, cnt integer)"));
    c->Execute(QStringLiteral("insert into grid_t values (1, 'a', 10), (2, 'b', 20)"));
    TMRActiveDBGrid grid;
    grid.SetTableName(QStringLiteral("grid_t"));
    grid.SetConnectionStr(FServer->ConnectionString());
    ASSERT_EQ(grid.model()->rowCount(), 2);
    // The cursor's field index doubles as the model's column number in the calls below.
    const int name = grid.Model()->Cursor()->FieldIndex(QStringLiteral("name"));
    const int cnt = grid.Model()->Cursor()->FieldIndex(QStringLiteral("cnt"));
    // Pasted into an update, this text would close the literal and drop the table. Sent as a
    // parameter it is stored character for character, which the select below confirms for the
    // second row, id 2.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(1, name), QStringLiteral("x'); drop table grid_t; --")));
    EXPECT_TRUE(grid.Post());
    ComPtr<IADORecordset> back = c->Execute(QStringLiteral("select name from grid_t where id = 2"));
    EXPECT_EQ(VarToStr(back->Fields()->Item(OleVariant(0))->Value()), QStringLiteral("x'); drop table grid_t; --"));

    // Must exist before the failing Post, whose message it collects.
    ModalScript script;
    // The model accepts the text for an integer column; the refusal comes only with Post.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(0, cnt), QStringLiteral("many")));
    EXPECT_FALSE(grid.Post());
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].Text.contains(QLatin1String("integer"))) << script.messages()[0].Text.toStdString();
    // A failed Post keeps the row in edit mode with its input, so it has to be cancelled
    // explicitly.
    EXPECT_TRUE(grid.Model()->Editing());
    grid.Cancel();
}

TEST_F(Postgres, PostGisProviderAndViewDefinitions)
{
    // Skips only this test, with psql's answer to "create extension" as the reason.
    if (!FServer->PostGis())
        GTEST_SKIP() << "PostGIS is not installed: " << FServer->PostGisReason().toStdString();
    ComPtr<IADOConnection> c = Open();
    // "cascade" is needed because the view big_towns, left from an earlier run, depends on the
    // table.
    c->Execute(QStringLiteral("drop table if exists towns cascade"));
    c->Execute(QStringLiteral("create table towns(id serial primary key, name text, geom geometry(Point, 4326))"));
    // The serial key numbers the rows 1 for Praha and 2 for Brno; the check after the grid's Post
    // relies on that.
    c->Execute(QStringLiteral("insert into towns(name, geom) values ('Praha', 'SRID=4326;POINT(14.42 50.08)'), "
                              "('Brno', 'SRID=4326;POINT(16.61 49.19)')"));
    c->Execute(QStringLiteral("create or replace view big_towns as select * from towns where name = 'Praha'"));

    // The data manager's PostGIS provider reads the table.
    if (GetGDALDriverManager()->GetDriverByName("PostgreSQL")) {
        ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
        e->setProvider(PROVIDER_POSTGIS);
        e->setItemPath(FServer->LibpqText());
        e->setName(QStringLiteral("pg"));
        e->connect(1);
        ComPtr<ITSimpleFeatureTable> towns = e->findTableByName(QStringLiteral("towns"));
        ASSERT_TRUE(towns);
        EXPECT_EQ(towns->geometryType(), GEOMTYPE_POINT);
        ComPtr<ITDataSet> ds = CoTDataSet::Create();
        ds->open(towns);
        EXPECT_EQ(ds->recordCount(), 2);

        // The grid writes a PostGIS table by its key.
        TMRActiveDBGrid grid;
        grid.BindDataEntry(ComPtr<ITDataEntry>(towns));
        ASSERT_EQ(grid.model()->rowCount(), 2);
        const int name = grid.Model()->Cursor()->FieldIndex(QStringLiteral("name"));
        ASSERT_TRUE(grid.model()->setData(grid.model()->index(1, name), QStringLiteral("Brno-město")));
        EXPECT_TRUE(grid.Post());
        ComPtr<IADORecordset> back = c->Execute(QStringLiteral("select name from towns where id = 2"));
        EXPECT_EQ(VarToStr(back->Fields()->Item(OleVariant(0))->Value()), QStringLiteral("Brno-město"));
    }

    // View definitions of kind 35 open and prepare; 4 and 32 name their missing driver.
    ComPtr<IMirelKernel> kernel = CoMirelKernel::Create();
    ComPtr<IMRDBViewDefs> defs = KernelDBViewDefs(kernel.get(), true);
    ASSERT_TRUE(defs);
    // Both calls must return the same object: the definitions belong to the kernel and are not
    // made anew for each caller.
    EXPECT_TRUE(SameObject(KernelDBViewDefs(kernel.get(), false).get(), defs.get()));
    defs->Connection()->SetDataSource(FServer->LibpqText());
    // Text 1 is the password. The server trusts local users, so the connection opens whatever it
    // says.
    defs->Connection()->SetText(1, QStringLiteral("unused-secret"));
    defs->Add(DBVIEW_KIND_NAMED, QStringLiteral("big_towns"), DBVIEW_PROVIDER_POSTGIS);
    ComPtr<IMRDBView> defined = defs->Add(DBVIEW_KIND_DEFINED, QStringLiteral("north"), DBVIEW_PROVIDER_POSTGIS);
    defined->SetDefinition(QStringLiteral("select name, geom from towns where ST_Y(geom) > 50"));
    // Adding does not look at the database: OpenConnection still succeeds, and only PrepareView
    // finds that the view does not exist.
    defs->Add(DBVIEW_KIND_NAMED, QStringLiteral("missing_view"), DBVIEW_PROVIDER_POSTGIS);
    EXPECT_EQ(defs->OpenConnection(), 0) << defs->LastError().toStdString();
    EXPECT_EQ(defs->PrepareView(QStringLiteral("big_towns")), 0) << defs->LastError().toStdString();
    // Added as "north": view names are found regardless of case. Zero means success; on failure
    // LastError holds the text.
    EXPECT_EQ(defs->PrepareView(QStringLiteral("NORTH")), 0) << defs->LastError().toStdString();
    EXPECT_NE(defs->PrepareView(QStringLiteral("missing_view")), 0);
    EXPECT_TRUE(defs->LastError().contains(QLatin1String("missing_view"))) << defs->LastError().toStdString();
    EXPECT_NE(defs->PrepareView(QStringLiteral("not_defined")), 0);

    // For these kinds the failure already comes from OpenConnection, and PrepareView then fails as
    // well instead of using a connection that never opened.
    const std::pair<qint32, const char *> missing[] = {{DBVIEW_PROVIDER_ORACLE, "Oracle"}, {DBVIEW_PROVIDER_GEOMEDIA, "GeoMedia"}};
    for (const auto &[kind, driver] : missing) {
        ComPtr<IMRDBViewDefs> other = CoMRDBViewDef2::Create();
        other->SetProviderKind(kind);
        other->Connection()->SetDataSource(QStringLiteral("server"));
        other->Add(DBVIEW_KIND_NAMED, QStringLiteral("v"), kind);
        EXPECT_NE(other->OpenConnection(), 0);
        EXPECT_TRUE(other->LastError().contains(QLatin1String(driver))) << other->LastError().toStdString();
        EXPECT_NE(other->PrepareView(QStringLiteral("v")), 0);
    }
}

} // namespace

// Without a server: view definitions refuse what they cannot open, without a password in their messages.
TEST(DBViewDefs, ConnectionFailuresNameTheReasonWithoutThePassword)
{
    ComPtr<IMRDBViewDefs> defs = CoMRDBViewDef2::Create();
    // A socket folder that does not exist fails at once, with neither a server nor a network
    // needed.
    defs->Connection()->SetDataSource(QStringLiteral("host=/nonexistent/socket port=5 dbname=gis"));
    defs->Connection()->SetText(0, QStringLiteral("u"));
    defs->Connection()->SetText(1, QStringLiteral("s3cret-pw"));
    EXPECT_NE(defs->OpenConnection(), 0);
    EXPECT_FALSE(defs->LastError().isEmpty());
    EXPECT_FALSE(defs->LastError().contains(QLatin1String("s3cret-pw")));
    // The libpq keywords are translated (host to Host, port to Port, dbname to Database), while
    // user and password come from texts 0 and 1. Texts are quoted, the port is not. Unlike
    // LastError, this string does contain the password.
    EXPECT_EQ(PostGisConnectionString(defs->Connection().get()),
              QStringLiteral("Provider=PostgreSQL;Host=\"/nonexistent/socket\";Port=5;Database=\"gis\";User ID=\"u\";Password=\"s3cret-pw\""));
    // Parsing must undo the quoting, so the password comes back without the quotation marks.
    EXPECT_EQ(ParseConnectionString(PostGisConnectionString(defs->Connection().get())).Password, QStringLiteral("s3cret-pw"));
}
