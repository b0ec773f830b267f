/*
 * Exercises an ADO-style connection, command and recordset layer against real SQLite files, DBF
 * folders read through OGR and a kernel's data collection, along with the helpers that parse and
 * mask connection strings and map type codes. Tests that need files share a fixture that gives
 * each one a fresh temporary directory and opens connections from a string. Data usually flows
 * from an opened connection into a command or recordset, whose rows are then gathered as text and
 * compared. Expected failures run through a wrapper that turns a thrown EOleError into its
 * message, so both the throw and the wording can be checked.
 */
#include "outside/uMRAdo.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRKernel.h"
#include "support/DataFixtures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace {

// Gives the message of an EOleError thrown by f, or a null string when f returns normally. An
// error without text would look like success, so a check for a non-empty result demands both a
// throw and a message. Exceptions of other types pass through and fail the test.
QString ErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EOleError &e) {
        return e.Message();
    }
    return QString();
}

// Writes a DBF table (no geometry) with an integer ID and a text NAME.
void WriteDbf(const QString &path, const QStringList &names)
{
    // GetDriverByName finds only drivers that are already registered, so GDAL has to be set up
    // before the lookup.
    InitGdal();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    // Zero sizes, zero bands and GDT_Unknown ask GDAL for a vector dataset instead of a raster.
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    // A fatal assertion leaves only this helper; the calling test carries on and fails later for
    // want of the table.
    ASSERT_NE(ds, nullptr);
    // The layer takes the file's base name, so roads.dbf becomes the table "roads" that the
    // queries name. With wkbNone there are no shapes to store beside the DBF.
    OGRLayer *layer = ds->CreateLayer(QFileInfo(path).completeBaseName().toUtf8().constData(), nullptr, wkbNone, nullptr);
    OGRFieldDefn id("ID", OFTInteger);
    OGRFieldDefn name("NAME", OFTString);
    // DBF text fields have a fixed width, so names longer than this would be cut.
    name.SetWidth(20);
    layer->CreateField(&id);
    layer->CreateField(&name);
    for (qsizetype i = 0; i < names.size(); ++i) {
        OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
        // IDs count from 1 in list order: "D1", "R35", "I/11" get 1, 2, 3.
        f->SetField("ID", int(i + 1));
        f->SetField("NAME", names[i].toUtf8().constData());
        EXPECT_EQ(layer->CreateFeature(f), OGRERR_NONE);
        // The layer stores a copy and does not take over the feature, so it is freed here on each
        // pass.
        OGRFeature::DestroyFeature(f);
    }
    // Closing flushes the table to disk; a reader opening it earlier could see an incomplete file.
    GDALClose(ds);
}

class Ado : public testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir replaces the X's with random characters, so parallel runs don't collide,
        // and deletes the directory when the fixture is destroyed.
        FDir = std::make_unique<QTemporaryDir>(TestTempFolder() + QStringLiteral("/ado-XXXXXX"));
        ASSERT_TRUE(FDir->isValid());
    }
    QString Path(const QString &name) const { return FDir->filePath(name); }
    // The connection string and timeout are set as properties first, and Open then gets empty
    // arguments, so the properties decide what is opened. A failure propagates to the caller,
    // which lets tests wrap this call in ErrorOf.
    ComPtr<IADOConnection> Open(const QString &text)
    {
        ComPtr<IADOConnection> c = CoADOConnection::Create();
        c->SetConnectionString(text);
        c->SetConnectionTimeout(60);
        c->Open(QString(), QString(), QString(), -1);
        return c;
    }
    // Collects one column as text in row order. It rewinds first, so a recordset that was already
    // read can be passed, and it leaves the cursor at the end, so callers must call MoveFirst
    // before reading a current value again.
    static QStringList Column(const ComPtr<IADORecordset> &rs, const QString &name)
    {
        QStringList values;
        for (rs->MoveFirst(); !rs->EOF_(); rs->MoveNext())
            values << VarToStr(rs->Fields()->Item(name)->Value());
        return values;
    }
    std::unique_ptr<QTemporaryDir> FDir;
};

TEST_F(Ado, SqliteCommandsParametersTableDirectAndSchema)
{
    ComPtr<IADOConnection> c = Open(QStringLiteral("Provider=SQLite;Data Source=") + Path("a.db"));
    ComPtr<IADOCommand> cmd = CoADOCommand::Create();
    cmd->SetActiveConnection(c);
    cmd->SetCommandTimeout(60);
    cmd->SetCommandText(QStringLiteral("create table t(a integer, b text)"));
    // A statement that yields no rows still returns a recordset object, but a closed one.
    EXPECT_EQ(cmd->Execute()->State(), adStateClosed);
    cmd->SetCommandText(QStringLiteral("insert into t(a, b) values (?, ?)"));
    // The quote and the SQL fragment must be stored as plain text. They would break the statement
    // if values were pasted into it instead of bound to the two placeholders.
    const QList<std::pair<int, QString>> rows{{1, "one"}, {2, "it's"}, {3, "x'); drop table t; --"}};
    for (const auto &[a, b] : rows) {
        cmd->SetParameters({OleVariant::FromI4(a), OleVariant::FromString(b)});
        qint64 affected = 0;
        cmd->Execute(&affected);
        EXPECT_EQ(affected, 1);
    }

    ComPtr<IADORecordset> rs = CoADORecordset::Create();
    // With adCmdTableDirect the source is a table name, not SQL. The row count is known here,
    // unlike for the select further down, which reports -1.
    rs->Open(OleVariant(QStringLiteral("t")), OleVariant(ComPtr<IUnknown>(c)), adOpenDynamic, adLockReadOnly, adCmdTableDirect);
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(rs->Source(), QStringLiteral("t"));
    ComPtr<IADOFields> fields = rs->Fields();
    ASSERT_EQ(fields->Count(), 2);
    EXPECT_EQ(fields->Item(OleVariant(0))->Name(), QStringLiteral("a"));
    EXPECT_EQ(fields->Item(OleVariant(0))->Type(), adInteger);
    EXPECT_EQ(fields->Item(OleVariant(1))->Type(), adVarWChar);
    EXPECT_EQ(NormalizeADOType(fields->Item(OleVariant(1))->Type()), 130);
    // Asking for "B" while the column is "b" shows that field lookup ignores case.
    EXPECT_EQ(Column(rs, QStringLiteral("B")), (QStringList{"one", "it's", "x'); drop table t; --"}));
    // Column left the cursor at the end. The fields object fetched earlier is still used after the
    // rewind, so it has to follow the current row.
    rs->MoveFirst();
    EXPECT_EQ(fields->Item(OleVariant("a"))->Value(), OleVariant::FromI4(1));
    EXPECT_FALSE(ErrorOf([&] { fields->Item(OleVariant("nope")); }).isEmpty());
    // Past the end there is no value.
    while (!rs->EOF_())
        rs->MoveNext();
    EXPECT_FALSE(ErrorOf([&] { fields->Item(OleVariant(0))->Value(); }).isEmpty());

    ComPtr<IADORecordset> schema = c->OpenSchema(adSchemaTables);
    QStringList tables;
    for (schema->MoveFirst(); !schema->EOF_(); schema->MoveNext())
        if (VarToStr(schema->Fields()->Item(OleVariant("TABLE_NAME"))->Value()) == QLatin1String("t"))
            tables << VarToStr(schema->Fields()->Item(OleVariant("TABLE_TYPE"))->Value());
    EXPECT_EQ(tables, QStringList{"TABLE"});

    // A statement with rows (SQLite cannot tell their count); SQL errors carry the database's text.
    ComPtr<IADORecordset> sel = c->Execute(QStringLiteral("select b from t where a >= 2 order by a"));
    EXPECT_EQ(sel->RecordCount(), -1);
    // Rows 2 and 3 satisfy a >= 2.
    EXPECT_EQ(Column(sel, QStringLiteral("b")).size(), 2);

    // Only tables with a key can be written, and only through an updatable lock.
    EXPECT_FALSE(rs->Updatable());
    c->Execute(QStringLiteral("create table k(id integer primary key, name text)"));
    c->Execute(QStringLiteral("insert into k values (7, 'old'), (9, 'other')"));
    ComPtr<IADORecordset> keyed = CoADORecordset::Create();
    keyed->Open(OleVariant(QStringLiteral("k")), OleVariant(ComPtr<IUnknown>(c)), adOpenDynamic, adLockOptimistic, adCmdTableDirect);
    ASSERT_TRUE(keyed->Updatable());
    keyed->MoveFirst();
    // No separate update call follows: the assignment itself must reach the database, as the
    // select on the next line already expects "new". Only the current row, id 7, may change.
    keyed->Fields()->Item(OleVariant("name"))->SetValue(OleVariant("new"));
    EXPECT_EQ(Column(c->Execute(QStringLiteral("select name from k order by id")), QStringLiteral("name")), (QStringList{"new", "other"}));
    ComPtr<IADORecordset> readOnly = CoADORecordset::Create();
    readOnly->Open(OleVariant(QStringLiteral("k")), OleVariant(ComPtr<IUnknown>(c)), adOpenDynamic, adLockReadOnly, adCmdTableDirect);
    EXPECT_FALSE(readOnly->Updatable());
    EXPECT_FALSE(ErrorOf([&] { readOnly->Fields()->Item(OleVariant("name"))->SetValue(OleVariant("x")); }).isEmpty());
    // The misspelt column must appear in the message, which shows that the database's own text
    // gets through.
    const QString error = ErrorOf([&] { c->Execute(QStringLiteral("select nope from t")); });
    EXPECT_TRUE(error.contains(QLatin1String("nope"))) << error.toStdString();
}

TEST_F(Ado, ConnectionStringsNameTheirDriverOrTheFaultyPart)
{
    // An empty source means that DataSource is not compared for that row. The quoted path
    // "/data/a;b.mdb" must keep its semicolon instead of being split there.
    const struct {
        const char *text;
        TAdoDriver driver;
        const char *source;
    } good[] = {
        {"Provider=SQLite;Data Source=/tmp/x.db", TAdoDriver::Sqlite, "/tmp/x.db"},
        {"Provider=PostgreSQL;Host=/tmp/s;Port=5433;Database=gis;User ID=u;Password=p", TAdoDriver::Postgres, ""},
        {"Provider=PostgreSQL;Server=h;Initial Catalog=gis", TAdoDriver::Postgres, ""},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data;Extended Properties=dBASE IV;User ID=Admin;Password=",
         TAdoDriver::OgrDbf, "/data"},
        {"Driver=Microsoft dBase Driver (*.dbf);SourceType=DBF;DBQ=/data", TAdoDriver::OgrDbf, "/data"},
        {"Driver={Microsoft Visual FoxPro Driver};SourceType=DBF;SourceDB=/data", TAdoDriver::OgrDbf, "/data"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/data/a;b.mdb\"", TAdoDriver::OgrMdb, "/data/a;b.mdb"},
    };
    for (const auto &c : good) {
        SCOPED_TRACE(c.text);
        const TAdoConnectionInfo info = ParseConnectionString(QString::fromUtf8(c.text));
        EXPECT_EQ(info.Driver, c.driver);
        if (*c.source) {
            EXPECT_EQ(info.DataSource, QString::fromUtf8(c.source));
        }
    }
    // For PostgreSQL, Data Source serves as the host name. The single quotes protect the
    // semicolon, so 'p;w' is read as p;w.
    const TAdoConnectionInfo pg = ParseConnectionString(QStringLiteral("Provider=PostgreSQL;Data Source=db.example;Port=5433;Database=gis;User ID=u;Password='p;w'"));
    EXPECT_EQ(pg.QtDriver, QStringLiteral("QPSQL"));
    EXPECT_EQ(pg.Host, QStringLiteral("db.example"));
    EXPECT_EQ(pg.Port, 5433);
    EXPECT_EQ(pg.Password, QStringLiteral("p;w"));

    // Each message must contain the second text, so the user learns which part to correct. An
    // unclosed quote, a missing key and an empty value are all reported under the key concerned.
    const struct {
        const char *text;
        const char *named;
    } bad[] = {
        {"Provider=Oracle;Data Source=x", "Oracle"},
        {"Provider=SQLite;Data Source=\"/tmp/x.db", "Data Source"},
        {"Provider=SQLite", "Data Source"},
        {"Provider=SQLite;Data Source=", "Data Source"},
        {"Provider=PostgreSQL;Host=h", "Database"},
        {"Provider=PostgreSQL;Database=d;Port=abc", "Port"},
        {"Driver=Microsoft Visual FoxPro Driver;SourceType=DBF", "SourceDB"},
        {"Driver=Unknown ODBC;DBQ=x", "Unknown ODBC"},
        {"Data Source=x", "provider"},
        {"Provider=SQLite;garbage;Data Source=x", "garbage"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.text);
        const QString error = ErrorOf([&] { ParseConnectionString(QString::fromUtf8(c.text)); });
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << error.toStdString();
    }
}

TEST(AdoConnectionStrings, ArbitraryTextNeverCrashesAndNeverShowsThePassword)
{
    // Weighted towards separators, quotes and braces, the characters that steer the parser.
    const QString alphabet = QStringLiteral("=;\"'{} aPrSQLitovdeDsuwx");
    // The fixed seed makes every run try the same 3000 strings, so a failure can be repeated.
    quint32 seed = 12345;
    // A linear congruential generator that relies on unsigned wrap-around. The shift drops the low
    // bits, which repeat in short cycles, and leaves values from 0 to 65535.
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 3000; ++i) {
        QString text;
        // Lengths run from 0 to 39, so the empty string can occur too.
        const int n = int(next() % 40);
        for (int k = 0; k < n; ++k)
            text += alphabet[int(next() % alphabet.size())];
        // Rejecting the text with EOleError is a valid outcome; any other exception fails the
        // test.
        try {
            ParseConnectionString(text);
        } catch (const EOleError &) {
        }
        // The password follows text that may leave a quote open. After a="x, for instance, the
        // whole ;Password= part lies inside the quoted value, and it must be hidden even so.
        const QString masked = MaskConnectionString(text + QStringLiteral(";Password=zz9secret"));
        EXPECT_FALSE(masked.contains(QLatin1String("zz9secret"))) << text.toStdString();
    }
}

TEST_F(Ado, PasswordsAreMaskedInDisplayTextsAndErrors)
{
    // The mask is three stars whatever the password's length, so the length isn't revealed either.
    EXPECT_EQ(MaskConnectionString(QStringLiteral("Provider=PostgreSQL;Host=h;Database=d;User ID=u;Password=secret")),
              QStringLiteral("Provider=PostgreSQL;Host=h;Database=d;User ID=u;Password=***"));
    // Covers the PWD spelling together with a quote that is never closed.
    EXPECT_FALSE(MaskConnectionString(QStringLiteral("Provider=X;PWD='secret")).contains(QLatin1String("secret")));
    ComPtr<IADOConnection> c = CoADOConnection::Create();
    // The host is a path inside the temporary directory that is never created, so connecting fails
    // without any server or network.
    c->SetConnectionString(QStringLiteral("Provider=PostgreSQL;Host=") + Path("nosocket") + QStringLiteral(";Database=d;User ID=u;Password=secret42"));
    c->SetConnectionTimeout(2);
    EXPECT_FALSE(c->DisplayText().contains(QLatin1String("secret42")));
    const QString error = ErrorOf([&] { c->Open(); });
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(QLatin1String("secret42"))) << error.toStdString();
}

TEST_F(Ado, DbfFoldersReadThroughOgrWithEachDriverString)
{
    const QString folder = Path("dbf");
    QDir().mkpath(folder);
    WriteDbf(folder + QStringLiteral("/roads.dbf"), {"D1", "R35", "I/11"});
    WriteDbf(folder + QStringLiteral("/rivers.dbf"), {"Vltava"});
    const QStringList strings{
        QStringLiteral("Driver=Microsoft Visual FoxPro Driver;SourceType=DBF;SourceDB=") + folder,
        QStringLiteral("Driver=Microsoft dBase Driver (*.dbf);SourceType=DBF;DBQ=") + folder,
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + folder + QStringLiteral(";Extended Properties=dBASE IV;User ID=Admin;Password="),
    };
    for (const QString &s : strings) {
        SCOPED_TRACE(s.toStdString());
        ComPtr<IADOConnection> c = Open(s);
        ComPtr<IADORecordset> schema = c->OpenSchema(adSchemaTables);
        // The comparison depends on order: rivers must come first although roads was written
        // first.
        QStringList names = Column(schema, QStringLiteral("TABLE_NAME"));
        EXPECT_EQ(names, (QStringList{"rivers", "roads"}));

        ComPtr<IADOCommand> cmd = CoADOCommand::Create();
        cmd->SetActiveConnection(c);
        cmd->SetCommandText(QStringLiteral("Select NAME from roads"));
        ComPtr<IADORecordset> rs = cmd->Execute();
        EXPECT_EQ(Column(rs, QStringLiteral("NAME")), (QStringList{"D1", "R35", "I/11"}));

        ComPtr<IADORecordset> table = CoADORecordset::Create();
        // This asks for the same updatable lock that made the keyed SQLite table writable, yet a
        // DBF table must stay read-only.
        table->Open(OleVariant(QStringLiteral("roads")), OleVariant(ComPtr<IUnknown>(c)), adOpenDynamic, adLockOptimistic, adCmdTableDirect);
        EXPECT_EQ(table->RecordCount(), 3);
        EXPECT_FALSE(table->Updatable());
        // Typed as the DBF providers type them: numeric fields adNumeric, character fields adChar.
        EXPECT_EQ(table->Fields()->Item(OleVariant("ID"))->Type(), adNumeric);
        EXPECT_EQ(table->Fields()->Item(OleVariant("NAME"))->Type(), adChar);
        EXPECT_FALSE(ErrorOf([&] { table->Fields()->Item(OleVariant("NAME"))->SetValue(OleVariant("x")); }).isEmpty());
        EXPECT_FALSE(ErrorOf([&] { c->Execute(QStringLiteral("Select NOPE from roads")); }).isEmpty());
    }
    // A missing folder, and an MDB file while no reader for it is installed.
    EXPECT_TRUE(ErrorOf([&] { Open(QStringLiteral("Driver=Microsoft Visual FoxPro Driver;SourceDB=") + Path("none")); })
                    .contains(Path("none")));
    // The check applies only where GDAL has neither driver; elsewhere it is skipped without a
    // message.
    if (!GetGDALDriverManager()->GetDriverByName("PGeo") && !GetGDALDriverManager()->GetDriverByName("ODBC")) {
        const QString error = ErrorOf([&] { Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + Path("x.mdb")); });
        EXPECT_TRUE(error.contains(QLatin1String("ODBC"))) << error.toStdString();
    }
}

TEST_F(Ado, KernelConnectionReadsTheDataCollectionsTables)
{
    TTestDataBuilder builder(FDir->path());
    ComPtr<IMirelKernel> kernel = CoMirelKernel::Create();
    ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
    e->setProvider(PROVIDER_OGR);
    e->setItemPath(builder.GeoPackage());
    // The entry's name becomes the table prefix, so its layer towns is listed as "gp.towns".
    e->setName(QStringLiteral("gp"));
    e->connect(1);
    ASSERT_EQ(kernel->dataCollection()->insert(0, ComPtr<ITDataEntry>(e)), S_OK);

    // The kernel hands out its connection already open, so no Open call is needed after querying
    // for the ADO interface.
    ComPtr<IADOConnection> c = kernel->connection().query<IADOConnection>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->State(), adStateOpen);
    QStringList tables;
    ComPtr<IADORecordset> schema = c->OpenSchema(adSchemaTables);
    for (schema->MoveFirst(); !schema->EOF_(); schema->MoveNext())
        tables << VarToStr(schema->Fields()->Item(OleVariant("TABLE_NAME"))->Value());
    EXPECT_TRUE(tables.contains(QStringLiteral("gp.towns"))) << tables.join(',').toStdString();

    ComPtr<IADORecordset> rs = CoADORecordset::Create();
    rs->Open(OleVariant(QStringLiteral("gp.towns")), OleVariant(kernel->connection()), adOpenDynamic, adLockReadOnly, adCmdTableDirect);
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(Column(rs, QStringLiteral("NAME")).size(), 3);
    ComPtr<IADORecordset> bare = CoADORecordset::Create();
    // A layer name without the entry prefix must resolve as well.
    bare->Open(OleVariant(QStringLiteral("rivers")), OleVariant(kernel->connection()), adOpenDynamic, adLockReadOnly, adCmdTableDirect);
    EXPECT_EQ(bare->RecordCount(), 2);
    EXPECT_FALSE(ErrorOf([&] {
        ComPtr<IADORecordset> r = CoADORecordset::Create();
        r->Open(OleVariant(QStringLiteral("gp.nope")), OleVariant(kernel->connection()), adOpenDynamic, adLockReadOnly, adCmdTableDirect);
    }).isEmpty());
}

TEST(AdoTypes, NormalizeAndVariantTypes)
{
    // Pairs of input and expected code. Variants fold into one base code, such as 202 into 130,
    // some codes such as 3 map to themselves, and others such as 201 give -1.
    const std::pair<int, int> normal[] = {{205, 128}, {200, 129}, {202, 130}, {3, 3}, {0, 0}, {21, 21}, {135, 135},
                                          {201, -1}, {203, -1}, {204, -1}, {15, -1}, {1, -1}};
    for (const auto &[in, out] : normal)
        EXPECT_EQ(NormalizeADOType(in), out) << in;
    // For type 131 the other two arguments decide. With a last argument of 0, 10 gives 3 but 12
    // gives 5; a last argument of 2 gives 5 even when the middle one is just 5.
    EXPECT_EQ(DBTypeToVarType(131, 12, 0), 5);
    EXPECT_EQ(DBTypeToVarType(131, 10, 0), 3);
    EXPECT_EQ(DBTypeToVarType(131, 5, 2), 5);
    EXPECT_EQ(DBTypeToVarType(130, 0, 0), 8);
    EXPECT_EQ(DBTypeToVarType(20, 0, 0), 3);
    EXPECT_EQ(DBTypeToVarType(133, 0, 0), 7);
    EXPECT_EQ(DBTypeToVarType(128, 0, 0), 0);
    // A quote inside the name is doubled, so a"b becomes "a""b".
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    // Passing true treats the dot as a separator and quotes each part on its own.
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("s.t"), true), QStringLiteral("\"s\".\"t\""));
}

} // namespace
