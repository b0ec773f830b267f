// A layer whose table cannot be read to its end (a GeoPackage page damaged part-way through it) draws the features
// read before the damage, on one thread or in bands on several, and the failure is logged once naming the table;
// the frames go on.
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outside/uComFactory.h"
#include "outside/uMRDataMgr.h"
#include "outside/uOgrSource.h"
#include "support/DataFixtures.h"
#include "support/TestEnvironment.h"
#include "MapLogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

ComPtr<IMRFeatureSource> RoadsOf(const QString &path)
{
    TSourceTable t;
    t.Access = SourceAccessOf(PROVIDER_OGR, path);
    t.LayerName = QStringLiteral("roads");
    return MakeFeatureSource({{0, t}});
}

// The roads in black on white, the whole table in view, drawn on that many threads.
QImage DrawRoads(const QString &path, int threads, int frames = 1)
{
    RegisterOutsideDrawServers();
    TMirOcxCtr ctr;
    ctr.resize(640, 480);
    ctr.SetPpi(96);
    ctr.SetDrawThreads(threads);
    IMirOcxCtr *c = ctr.Control();
    c->SetProperty(MIRDISPID_COORDORI, OleVariant(4));
    c->SetProperty(MIRDISPID_AUTOREFRESH, OleVariant(0));
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
    e->setProperty("DataEntry", OleVariant::FromUnknown(ComPtr<IUnknown>(RoadsOf(path))));
    e->setProperty("Name", OleVariant(QStringLiteral("roads")));
    e->setProperty("Mode1", OleVariant(0));
    e->setProperty("Value1", OleVariant(0x000000));
    EXPECT_EQ(c->SubObject("ViewColl").query<IViewColl>()->Add(-1, e), S_OK);
    c->SetExtent(1099900, 599900, 1100, 1100, 0);
    for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(c->Redraw(1), S_OK);
        QElapsedTimer t;
        t.start();
        while (ctr.Drawing() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return ctr.Bitmap();
}

// Pixels drawn in a but not in b.
qint64 OnlyIn(const QImage &a, const QImage &b)
{
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF && (b.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    return n;
}

} // namespace

TEST(DamagedDraw, ALayerThatCannotBeReadOnDrawsWhatWasReadAndLogsTheFailureOnce)
{
    QTemporaryDir dir(TestTempFolder() + QStringLiteral("/damaged-draw-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString damaged = DamagedData::WritePagedGeoPackage(dir.path(), QStringLiteral("roads.gpkg"), 2000, true);
    ASSERT_TRUE(DamagedData::DamageRowPage(damaged, 1000));
    const DamagedData::TPlainRead plain = DamagedData::ReadUntilFailure(damaged, QStringLiteral("roads"));
    ASSERT_GT(plain.Read, 0);
    ASSERT_FALSE(plain.Failure.isEmpty());
    // The same rows as those read before the damage, in a sound file.
    const QString before = DamagedData::WritePagedGeoPackage(dir.path(), QStringLiteral("before.gpkg"), plain.Read, true);
    const QImage expected = DrawRoads(before, 1);
    QImage blank(expected.size(), expected.format());
    blank.fill(Qt::white);
    ASSERT_GT(OnlyIn(expected, blank), 0);

    const struct {
        const char *Drawing;
        int Threads;
        bool Exactly; // on one thread the table is read in its order: exactly the rows before the damage
    } drawings[] = {{"one thread", 1, true}, {"bands on four threads", 4, false}};
    for (const auto &d : drawings) {
        SCOPED_TRACE(d.Drawing);
        ForgetOpenSources(damaged);
        TMapLogCapture log;
        const QImage drawn = DrawRoads(damaged, d.Threads, 3);
        EXPECT_EQ(OnlyIn(expected, drawn), 0);
        if (d.Exactly) {
            EXPECT_EQ(OnlyIn(drawn, expected), 0);
        }
        const QStringList lines = log.With(QStringLiteral("drawn only in part"));
        ASSERT_EQ(lines.size(), 1) << log.All().toStdString();
        EXPECT_TRUE(lines[0].contains(damaged)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String("\"roads\""))) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String("malformed"))) << lines[0].toStdString();
    }
}
