// A table that cannot be read to its end (a GeoPackage page damaged part-way through the table) is never taken for a
// shorter table: every way of reading it gives the rows before the damage and then an error naming the source and
// the table; counts, scans, cursors, the grid and the expression handler report it; a write that would rewrite a
// table it reads only in part fails and leaves the file as it was.
#include "outside/uFormixHandler.h"
#include "outside/uFormixProgram.h"
#include "outside/uMRActiveDBGrid.h"
#include "outside/uMRAdo.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMREditExecStore.h"
#include "outside/uMirelBlock.h"
#include "outside/uOgrSource.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace {

constexpr int kRows = 2000;
constexpr int kDamagedRow = 1000;

QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DamagedTable : public testing::Test {
protected:
    void SetUp() override
    {
        FDir = std::make_unique<QTemporaryDir>(TestTempFolder() + QStringLiteral("/damaged-XXXXXX"));
        ASSERT_TRUE(FDir->isValid());
    }
    void TearDown() override
    {
        for (const auto &e : FEntries)
            if (e->connected())
                e->disconnect();
        FEntries.clear();
    }
    // "roads" of kRows rows with the page of row kDamagedRow damaged; plain GDAL reads part of it and fails.
    QString Damaged(const QString &name, bool storedCount)
    {
        const QString path = DamagedData::WritePagedGeoPackage(FDir->path(), name, kRows, storedCount);
        EXPECT_TRUE(DamagedData::DamageRowPage(path, kDamagedRow));
        FPlain = DamagedData::ReadUntilFailure(path, QStringLiteral("roads"));
        EXPECT_GT(FPlain.Read, 0);
        EXPECT_LE(FPlain.Read, kDamagedRow);
        EXPECT_TRUE(FPlain.Failure.contains(QLatin1String("malformed"))) << FPlain.Failure.toStdString();
        return path;
    }
    ComPtr<ITSimpleFeatureEntry> Connect(const QString &path)
    {
        ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
        e->setProvider(PROVIDER_OGR);
        e->setItemPath(path);
        e->setName(QStringLiteral("damaged"));
        e->connect(1);
        FEntries << e;
        return e;
    }
    static TSourceTable Roads(const QString &path)
    {
        TSourceTable t;
        t.Access = SourceAccessOf(PROVIDER_OGR, path);
        t.LayerName = QStringLiteral("roads");
        return t;
    }
    // The message names the file and the table, with SQLite's reason.
    static void ExpectNamed(const QString &message, const QString &path)
    {
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("\"roads\""))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("malformed"))) << message.toStdString();
    }

    std::unique_ptr<QTemporaryDir> FDir;
    DamagedData::TPlainRead FPlain;
    QList<ComPtr<ITSimpleFeatureEntry>> FEntries;
};

// What one way of reading gave: the rows before its failure, and the failure.
struct TReadTo {
    int Read = 0;
    QString Failure;
};

} // namespace

TEST_F(DamagedTable, EveryWayOfReadingGivesTheRowsBeforeTheDamageThenAnErrorNamingTheTable)
{
    const QString path = Damaged(QStringLiteral("roads.gpkg"), true);
    const ComPtr<ITSimpleFeatureEntry> entry = Connect(path);
    const ComPtr<ITSimpleFeatureTable> table = entry->findTableByName(QStringLiteral("roads"));
    ASSERT_TRUE(table);
    // Reads with a reader until it fails: the rows read, the message; then the failure stands, and a new start
    // reads the same rows again up to it.
    const auto throughReader = [&](const std::function<void(IMRFeatureReader &)> &prepare) {
        const ComPtr<IMRFeatureReader> reader = MakeFeatureSource({{0, Roads(path)}})->openReader(0);
        prepare(*reader);
        TReadTo out;
        try {
            while (reader->next())
                ++out.Read;
        } catch (const Exception &e) {
            out.Failure = e.Message();
        }
        EXPECT_THROW(reader->next(), Exception);
        reader->reset();
        int again = 0;
        EXPECT_THROW(
            while (reader->next()) ++again, Exception);
        EXPECT_EQ(again, out.Read);
        return out;
    };
    const struct {
        const char *Way;
        std::function<TReadTo()> Read;
        bool AllBefore; // every row before the damage (the table's order), not those of a rectangle
    } ways[] = {
        {"straight", [&] { return throughReader([](IMRFeatureReader &) {}); }, true},
        {"a rectangle holding the whole table",
         [&] { return throughReader([](IMRFeatureReader &r) { r.setSpatialFilter(0, 0, 2e6, 2e6); }); }, true},
        // All but the last column of rows: read through the R-tree.
        {"a rectangle of a part",
         [&] {
             return throughReader([](IMRFeatureReader &r) { r.setSpatialFilter(599990, 1099990, 600975, 1101000); });
         },
         false},
        // The geometries kept with the source cannot be made: the file is read.
        {"geometries only",
         [&] {
             return throughReader(
                 [](IMRFeatureReader &r) { ComPtr<IMRFeatureReader>(&r).query<IMRGeometryReader>()->setGeometryOnly(true); });
         },
         true},
        {"data set",
         [&] {
             TReadTo out;
             const ComPtr<ITDataSet> set = CoTDataSet::Create();
             try {
                 set->open(table);
                 for (bool more = !set->end(); more; more = set->next())
                     ++out.Read;
             } catch (const EOleError &e) {
                 out.Failure = e.Message();
             }
             EXPECT_TRUE(set->end()); // no record is current after the failure
             return out;
         },
         true},
        {"recordset cursor",
         [&] {
             TReadTo out;
             const std::unique_ptr<TAdoCursor> cursor = OpenFeatureTableCursor(table, false);
             try {
                 while (cursor->Fetch(out.Read))
                     ++out.Read;
             } catch (const EOleError &e) {
                 out.Failure = e.Message();
             }
             // The rows after stay unread: no end is made of them.
             EXPECT_THROW(cursor->Fetch(out.Read + 1), EOleError);
             EXPECT_TRUE(cursor->Fetch(out.Read - 1));
             return out;
         },
         true},
        {"expression handler",
         [&] {
             TReadTo out;
             const ComPtr<IFormixHandler> handler = CoFormixHandler::Create();
             EXPECT_EQ(handler->setTable(ComPtr<IDispatch>(table)), S_OK);
             EXPECT_EQ(handler->setExpression(QStringLiteral("@NAME")), S_OK);
             EXPECT_EQ(handler->beginEvaluation(), S_OK);
             for (qint64 fid = 1; fid <= kRows; ++fid) {
                 const HRESULT hr = handler->evaluate(fid);
                 if (hr != S_OK) {
                     EXPECT_EQ(hr, FORMIX_E_NOTREADY);
                     handler->lastErrorText(out.Failure);
                     break;
                 }
                 ++out.Read;
             }
             handler->endEvaluation();
             return out;
         },
         true},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.Way);
        const TReadTo read = way.Read();
        ExpectNamed(read.Failure, path);
        if (way.AllBefore)
            EXPECT_EQ(read.Read, FPlain.Read);
        else
            EXPECT_LT(read.Read, FPlain.Read);
    }
}

TEST_F(DamagedTable, ACountOrAScanThatReadsTheRowsReportsTheFailure)
{
    // Without a stored count the count reads every row.
    const QString path = Damaged(QStringLiteral("uncounted.gpkg"), false);
    try {
        ScanSource(SourceAccessOf(PROVIDER_OGR, path));
        ADD_FAILURE() << "the scan counted a damaged table";
    } catch (const ESourceError &e) {
        ExpectNamed(e.Message(), path);
    }
    ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
    e->setProvider(PROVIDER_OGR);
    e->setItemPath(path);
    try {
        e->connect(1);
        ADD_FAILURE() << "a damaged table connected";
    } catch (const EOleError &x) {
        ExpectNamed(x.Message(), path);
    }
    const ComPtr<IMRFeatureReader> reader = MakeFeatureSource({{0, Roads(path)}})->openReader(0);
    try {
        reader->featureCount();
        ADD_FAILURE() << "a damaged table was counted";
    } catch (const ESourceError &x) {
        ExpectNamed(x.Message(), path);
    }
}

TEST_F(DamagedTable, TheGridShowsTheRowsBeforeTheDamageAndTellsTheFailureOnce)
{
    const QString path = Damaged(QStringLiteral("grid.gpkg"), true);
    const ComPtr<ITSimpleFeatureEntry> entry = Connect(path);
    ModalScript script;
    TMRActiveDBGrid grid;
    grid.resize(600, 300);
    grid.BindDataEntry(ComPtr<ITDataEntry>(entry->findTableByName(QStringLiteral("roads"))));
    const int name = grid.Model()->Cursor()->FieldIndex(QStringLiteral("NAME"));
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, name)).toString(), QString::fromLatin1(DamagedData::RowMark(0)));
    EXPECT_TRUE(grid.Model()->ReadError().isEmpty());
    // The last row lies past the damage: it reads empty, and the failure is kept.
    grid.Last();
    EXPECT_TRUE(grid.model()->data(grid.model()->index(kRows - 1, name)).toString().isEmpty());
    ExpectNamed(grid.Model()->ReadError(), path);
    EXPECT_TRUE(script.messages().isEmpty()); // not from inside the model's call
    QCoreApplication::processEvents();
    ASSERT_EQ(script.messages().size(), 1);
    ExpectNamed(script.messages()[0].Text, path);
    EXPECT_EQ(script.messages()[0].Icon, 16);
    // Reading on tells nothing more.
    grid.model()->data(grid.model()->index(kRows - 2, name));
    QCoreApplication::processEvents();
    EXPECT_EQ(script.messages().size(), 1);
}

TEST_F(DamagedTable, AWriteOverATableItReadsOnlyInPartFailsAndLeavesTheFileAsItWas)
{
    // A block whose own table spans many pages, damaged part-way.
    const QString block = FDir->filePath(QStringLiteral("info.blk"));
    CreateMirelBlock(block, {0, QStringLiteral("Info")});
    DamagedData::AppendRows(BlockGeoPackagePath(block), BLOCK_METATABLE, QStringLiteral("value"), kRows);
    ASSERT_TRUE(DamagedData::DamageRowPage(BlockGeoPackagePath(block), kDamagedRow));
    ForgetOpenSources(BlockGeoPackagePath(block));
    // A GeoPackage with a new row journalled by the editor (its writer let go: the row is in the file).
    const QString edited = Damaged(QStringLiteral("edited.gpkg"), true);
    const ComPtr<ITSimpleFeatureEntry> entry = Connect(edited);
    EditInsertFeature(entry.get(), EDITJOURNAL_EDIT, QStringLiteral("roads"),
                      QStringLiteral("LINESTRING (600000 1100000,600010 1100010)"), {});
    EditReleaseWriter(entry.get());

    const struct {
        const char *Write;
        QString File;      // whose bytes stay
        QString Named;     // what the message names
        QString Table;
        std::function<void()> Run;
        std::function<void()> After;
    } writes[] = {
        {"the block's own values", BlockGeoPackagePath(block), block, BLOCK_METATABLE,
         [&] { WriteBlockInfo(block, {5514, QStringLiteral("Rewritten")}); }, [] {}},
        {"a save that compacts", edited, edited, QStringLiteral("roads"),
         [&] { EditCommit(entry.get(), EDITJOURNAL_EDIT, true); },
         // The change stays to be saved or undone.
         [&] { EXPECT_EQ(EditJournalCount(entry->cacheID(), EDITJOURNAL_EDIT), 1); }},
    };
    for (const auto &w : writes) {
        SCOPED_TRACE(w.Write);
        const QByteArray before = Bytes(w.File);
        ASSERT_FALSE(before.isEmpty());
        try {
            w.Run();
            ADD_FAILURE() << "written";
        } catch (const ESourceError &e) {
            EXPECT_TRUE(e.Message().contains(w.Named)) << e.Message().toStdString();
            // The read refused the write (SQLite may refuse some writes over a damaged page on its own).
            EXPECT_TRUE(e.Message().contains(QStringLiteral("the table \"%1\" cannot be read").arg(w.Table)))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String("malformed"))) << e.Message().toStdString();
        }
        EXPECT_EQ(Bytes(w.File), before);
        w.After();
    }
    EditDiscard(entry.get());
}
