/*
 * Exercises the coordinate system manager and the transformations it hands out, for single points,
 * arrays and several threads at once. Each test makes its own manager, asks it for a
 * transformation by a pair of numeric ids and compares the outcome with known coordinates or with
 * the way back. Points are transformed in place, so a result left in the variables is the input of
 * the next call. Status 0 means success; a point without an image gives another status. The last
 * test also relies on state outside its manager: the log sink and the count of contexts.
 */
#include "outside/uMRCSManager.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRTransformation.h"
#include "platform/uPlatformLog.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

namespace {

// An unknown id raises inside transformation(), before the query runs, so tests that pass known
// ids mostly use the result without checking it.
ComPtr<IMRPointTransformation> Transformation(IMRCSManager *cs, qint32 from, qint32 to)
{
    return cs->transformation(from, to).AsUnknown().query<IMRPointTransformation>();
}

// The degrees carry seven decimals, about a centimetre on the ground, and the metres two, so
// comparisons between the two pairs allow 0.02 m.
constexpr double kLon = 16.8497719, kLat = 50.2090117; // S-JTSK geographic
constexpr double kH = 568991.00, kV = 1050538.64;      // the same point in 1001

} // namespace

TEST(CoordSys, KrovakWestingSouthingRoundTrip)
{
    ComPtr<TMRCSManager> cs(new TMRCSManager);
    ComPtr<IMRPointTransformation> forward = Transformation(cs.get(), 2003, 1001);
    ASSERT_TRUE(forward);
    // h takes the longitude and v the latitude; the call overwrites both with metres.
    double h = kLon, v = kLat;
    ASSERT_EQ(forward->transform(h, v), 0);
    EXPECT_NEAR(h, kH, 0.02);
    EXPECT_NEAR(v, kV, 0.02);

    // The way back starts from the computed h and v, not from the rounded constants, so their
    // rounding drops out and the tolerance can be as tight as 1e-8 degree.
    ComPtr<IMRPointTransformation> back = Transformation(cs.get(), 1001, 2003);
    ASSERT_EQ(back->transform(h, v), 0);
    EXPECT_NEAR(h, kLon, 1e-8);
    EXPECT_NEAR(v, kLat, 1e-8);

    // EPSG:5514 has its own id: the same point with both signs turned.
    double e = -kH, n = -kV;
    // Only the signs change, -568991.00 becoming 568991.00, so the tolerance is far below the 0.02
    // m of a real projection.
    ASSERT_EQ(Transformation(cs.get(), 1006, 1001)->transform(e, n), 0);
    EXPECT_NEAR(e, kH, 1e-6);
    EXPECT_NEAR(n, kV, 1e-6);

    // The default view of a new map window lies in the Czech Republic.
    double lon = 432000 + 355000 / 2.0, lat = 935000 + 475000 / 2.0;
    // The centre of the view is h = 432000 + 177500 = 609500 and v = 935000 + 237500 = 1172500;
    // the bounds below are just a rough frame in degrees.
    ASSERT_EQ(Transformation(cs.get(), 1001, 2001)->transform(lon, lat), 0);
    EXPECT_GT(lon, 12.0);
    EXPECT_LT(lon, 19.0);
    EXPECT_GT(lat, 48.5);
    EXPECT_LT(lat, 51.1);
}

TEST(CoordSys, IdentityUnknownIdsAndUnprojectablePoints)
{
    ComPtr<TMRCSManager> cs(new TMRCSManager);
    double h = 1.5, v = -2.5;
    // With the same id on both sides the values must come back exactly, hence the comparison
    // without a tolerance.
    ASSERT_EQ(Transformation(cs.get(), 1003, 1003)->transform(h, v), 0);
    EXPECT_EQ(h, 1.5);
    EXPECT_EQ(v, -2.5);

    // A lookup of an unknown id answers with an empty object, while asking for a transformation
    // with it raises an error that names the id.
    EXPECT_TRUE(cs->coordSystem(9999).IsEmpty());
    try {
        cs->transformation(1001, 9999);
        FAIL() << "an unknown id must raise";
    } catch (const EOleError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("9999"))) << e.Message().toStdString();
    }

    // A latitude beyond the pole has no image; the point stays as it was.
    double lon = 14.0, lat = 123.0;
    EXPECT_NE(Transformation(cs.get(), 2001, 1003)->transform(lon, lat), 0);
    EXPECT_EQ(lon, 14.0);
    EXPECT_EQ(lat, 123.0);

    // The coordinate manager of the map control transforms through the same systems.
    ComPtr<IMRCoordManager> manager = cs->coordinateManager().AsUnknown().query<IMRCoordManager>();
    ASSERT_TRUE(manager);
    double mh = kLon, mv = kLat;
    // The manager takes the pair of ids with each call, so an unknown id raises here, at the
    // point, and not when an object is fetched.
    ASSERT_EQ(manager->transformPoint(2003, 1001, mh, mv), 0);
    EXPECT_NEAR(mh, kH, 0.02);
    EXPECT_THROW(manager->transformPoint(2003, 4711, mh, mv), EOleError);
}

TEST(CoordSys, OrientationCodes)
{
    ComPtr<TMRCSManager> cs(new TMRCSManager);
    // 1001, with its westing and southing axes, has its own code 6; the other known systems share
    // 4, and an unknown id gives 0 instead of an error.
    const struct {
        qint32 id, orientation;
    } cases[] = {{1001, 6}, {1002, 4}, {1003, 4}, {1006, 4}, {2001, 4}, {2003, 4}, {9999, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(cs->orientation(c.id), c.orientation) << c.id;
        // For 9999 the lookup is empty and the query gives null, so the object's own orientation
        // is compared for known ids only.
        if (ComPtr<IMRCoordSys> s = cs->coordSystem(c.id).AsUnknown().query<IMRCoordSys>()) {
            EXPECT_EQ(s->orientation(), c.orientation) << c.id;
        }
    }
}

TEST(CoordSys, BoundingBoxCodes)
{
    ComPtr<TMRCSManager> cs(new TMRCSManager);
    ComPtr<IMRCSCodeConverter> converter = cs->codeConverter();
    // Letter case and surrounding blanks do not matter, and the URN and URL forms lead to the same
    // ids as the short one. Text that names no known system gives 0 without raising.
    const struct {
        const char *identifier;
        qint32 id;
    } cases[] = {
        {"EPSG:4326", 2001},
        {"CRS:84", 2001},
        {"urn:ogc:def:crs:OGC:1.3:CRS84", 2001},
        {"epsg:5513", 1001},
        {"EPSG:5514", 1006},
        {"urn:ogc:def:crs:EPSG::5514", 1006},
        {"http://www.opengis.net/def/crs/EPSG/0/3857", 1002},
        {" EPSG:4156 ", 2003},
        {"EPSG:99999", 0},
        {"EPSG:", 0},
        {"", 0},
        {"WGS84", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(converter->codeOf(QString::fromLatin1(c.identifier)), c.id) << c.identifier;
}

TEST(CoordSys, DirectionIsTheGridBearingClockwiseFromNorth)
{
    ComPtr<TMRCSManager> cs(new TMRCSManager);
    constexpr double pi = std::numbers::pi;
    // dh and dv are offsets from a start point in the source system, the bearing is in radians: in
    // 1003 the offset -100, -100 points south-west, 225 degrees or 5 * pi / 4.
    const struct {
        qint32 source, target;
        double dh, dv, bearing;
    } cases[] = {
        {1001, 1001, 0, -100, 0},          // southing decreases to the north
        {1001, 1001, 100, 0, 3 * pi / 2},  // westing grows to the west
        {1001, 1001, 0, 100, pi},
        {1003, 1003, 0, 100, 0},
        {1003, 1003, 100, 0, pi / 2},
        {1003, 1003, -100, -100, 5 * pi / 4},
        {2003, 2003, 0.0, 0.001, 0},
    };
    for (const auto &c : cases) {
        // Each source system gets a start point that suits its own units and range, degrees for
        // 2003 and metres for the others.
        const double h = c.source == 2003 ? kLon : c.source == 1001 ? kH : 500000;
        const double v = c.source == 2003 ? kLat : c.source == 1001 ? kV : 5500000;
        // 0 is an expected bearing, so starting from -1 shows whether the call really wrote its
        // result.
        double bearing = -1, distance = -1;
        ASSERT_EQ(cs->direction(c.source, c.target, 1, h, v, h + c.dh, v + c.dv, bearing, distance), S_OK);
        EXPECT_NEAR(bearing, c.bearing, 1e-9) << c.source << " " << c.dh << " " << c.dv;
    }
    // North in S-JTSK seen from geographic source points: the meridian converges, so the grid bearing of a point
    // due north is a few degrees off 0.
    double bearing = 0, distance = 0;
    ASSERT_EQ(cs->direction(2003, 1001, 1, kLon, kLat, kLon, kLat + 0.01, bearing, distance), S_OK);
    // Folds a bearing just short of a full turn to a small negative one, for example 6.18 to about
    // -0.10, so that the deviation can be measured on either side of north.
    const double off = bearing > pi ? bearing - 2 * pi : bearing;
    EXPECT_GT(std::abs(off), 0.05);
    EXPECT_LT(std::abs(off), 0.2);
    // A hundredth of a degree of latitude is about 1112 m on the ground.
    EXPECT_NEAR(distance, 1112, 5);

    // Refusals come back as a result code, not as an exception: first for 2 as the third argument,
    // then for an unknown target id.
    EXPECT_EQ(cs->direction(1001, 1001, 2, 0, 0, 1, 1, bearing, distance), E_INVALIDARG);
    EXPECT_EQ(cs->direction(1001, 4711, 1, 0, 0, 1, 1, bearing, distance), E_INVALIDARG);
}

TEST(CoordSys, TransformsFromSeveralThreadsAtOnce)
{
    ComPtr<TMRCSManager> cs(new TMRCSManager);
    // All four threads share this one object; only the coordinates are local to each of them.
    ComPtr<IMRPointTransformation> t = Transformation(cs.get(), 2003, 1001);
    std::vector<std::thread> threads;
    // Threads just count their failures, atomically, and the expectation is checked once they have
    // all been joined.
    std::atomic<int> wrong{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 200; ++k) {
                // Set afresh in each round, because the call before has overwritten them with
                // metres.
                double h = kLon, v = kLat;
                if (t->transform(h, v) != 0 || std::abs(h - kH) > 0.02 || std::abs(v - kV) > 0.02)
                    ++wrong;
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(wrong, 0);
}

TEST(CoordSys, SystemsBeyondTheTableHaveIdsDerivedFromTheirEpsgCodes)
{
    // A projected system outside the built-in table gets its negated code, 32633 giving -32633,
    // and a geographic one the base plus its code. A null name marks codes that must give id 0 and
    // have nothing further to compare.
    const struct {
        qint32 epsg, id;
        const char *name;
        bool geographic;
    } cases[] = {
        {5514, 1006, "S-JTSK / Krovak East North", false}, // the built-in table first
        {4326, 2001, "WGS 84", true},
        {32633, -32633, "WGS 84 / UTM zone 33N", false},
        {26917, -26917, "NAD83 / UTM zone 17N", false},
        {4267, DERIVED_GEOGRAPHIC_BASE + 4267, "NAD27", true},
        {4978, 0, nullptr, false},   // geocentric: no system a map shows
        {999999, 0, nullptr, false}, // no such code
        {0, 0, nullptr, false},
    };
    ComPtr<TMRCSManager> cs(new TMRCSManager);
    for (const auto &c : cases) {
        EXPECT_EQ(CoordSysIdOfEpsg(c.epsg), c.id) << c.epsg;
        if (!c.name)
            continue;
        EXPECT_EQ(cs->csName(c.id), QString::fromLatin1(c.name)) << c.epsg;
        // The mapping must also lead back from the id to the same code, for built-in and derived
        // systems alike.
        EXPECT_EQ(EpsgOfCoordSys(c.id), c.epsg);
        const auto system = cs->coordSystem(c.id).AsUnknown().query<IMRCoordSys>();
        ASSERT_TRUE(system) << c.epsg;
        EXPECT_EQ(system->isGeographic(), c.geographic) << c.epsg;
        EXPECT_EQ(system->orientation(), c.id == 1001 ? 6 : 4);
        // Projected ids stay at or below 2000, geographic ones above.
        EXPECT_EQ(c.id > 2000, c.geographic) << c.epsg;
    }
    // Ids that no code stands for, and the unknown -1.
    for (const qint32 id : {-1, -4978, DERIVED_GEOGRAPHIC_BASE + 32633, DERIVED_GEOGRAPHIC_BASE + 999999})
        EXPECT_TRUE(cs->coordSystem(id).IsEmpty()) << id;
    // The derived systems met are offered with the others, and transform like them.
    EXPECT_TRUE(cs->ids().contains(-32633));
    double h = 14.4, v = 50.1; // Prague
    ASSERT_EQ(Transformation(cs.get(), 2001, -32633)->transform(h, v), 0);
    // 14.4 lies 0.6 degrees west of the zone's central meridian at 15, so the easting falls below
    // 500000.
    EXPECT_NEAR(h, 457089, 5);
    EXPECT_NEAR(v, 5549800, 200) << v;
    // A system description names a derived system by its code.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("coordsys.xml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<CoordinateSystem Definition=\"EPSG:32633\"/>");
    // Closing writes the buffered text out before the manager opens the file by its path.
    f.close();
    EXPECT_EQ(cs->csIDFromFile(file), -32633);
}

TEST(CoordSys, BulkTransformationsMatchPointByPointInBothDirections)
{
    ComPtr<TMRCSManager> cs(new TMRCSManager);
    TCoordSysDef wgs, krovak;
    ASSERT_TRUE(cs->FindSystem(2001, wgs));
    ASSERT_TRUE(cs->FindSystem(1001, krovak));
    // Built directly from the two definitions, without ids; one object serves both directions,
    // chosen by the last argument of Transform.
    const TCoordTransform t(wgs, krovak);
    ASSERT_TRUE(t.Available());
    std::vector<double> hs, vs;
    for (int i = 0; i < 50; ++i) { // within the Czech Republic, where S-JTSK has one transformation
        hs.push_back(13.0 + i * 0.06);
        vs.push_back(49.0 + i * 0.03);
    }
    // Bad points have no image, the others are not disturbed by them.
    hs.push_back(std::numeric_limits<double>::quiet_NaN()), vs.push_back(50);
    hs.push_back(14), vs.push_back(std::numeric_limits<double>::infinity());
    hs.push_back(14), vs.push_back(123); // beyond the pole
    // Transform overwrites its arrays, so it works on copies and hs and vs stay as the reference.
    std::vector<double> h2 = hs, v2 = vs;
    // The return value counts the points without an image, here the three bad ones out of 53.
    EXPECT_EQ(t.Transform(h2.data(), v2.data(), h2.size()), 3u);
    const ComPtr<IMRPointTransformation> single = Transformation(cs.get(), 2001, 1001);
    for (size_t i = 0; i < 50; ++i) {
        double h = hs[i], v = vs[i];
        ASSERT_EQ(single->transform(h, v), 0);
        EXPECT_DOUBLE_EQ(h2[i], h);
        EXPECT_DOUBLE_EQ(v2[i], v);
        EXPECT_GT(h2[i], 0); // westing and southing are positive in 1001
    }
    for (size_t i = 50; i < hs.size(); ++i)
        EXPECT_TRUE(std::isnan(h2[i]) && std::isnan(v2[i])) << i;
    // And back.
    h2.resize(50), v2.resize(50);
    // The three failed points were cut off first, so all 50 that remain must convert back.
    EXPECT_EQ(t.Transform(h2.data(), v2.data(), 50, true), 0u);
    for (size_t i = 0; i < 50; ++i) { // within a centimetre
        EXPECT_NEAR(h2[i], hs[i], 1e-7);
        EXPECT_NEAR(v2[i], vs[i], 1e-7);
    }
    // The object's array form leaves the points without an image as they were.
    double ph[2] = {14, 14}, pv[2] = {50, 123};
    // Again the number of failures is returned, but the failed point keeps its 14 and 123, where
    // the bulk form above puts NaN in both coordinates.
    EXPECT_EQ(single->transformPoints(ph, pv, 2), 1);
    EXPECT_GT(ph[0], 400000);
    EXPECT_EQ(ph[1], 14);
    EXPECT_EQ(pv[1], 123);
}

TEST(CoordSys, EachThreadHasOneContextAndAPairTheLibraryRefusesIsLoggedOnce)
{
    ComPtr<TMRCSManager> cs(new TMRCSManager);
    TCoordSysDef a, b;
    ASSERT_TRUE(cs->FindSystem(2003, a));
    ASSERT_TRUE(cs->FindSystem(1003, b));
    const TCoordTransform t(a, b), back(b, a);
    const qint32 before = TCoordTransform::ContextCount();
    // A new thread has no context yet, so whatever the two transformations need there shows up in
    // the count.
    std::thread([&] {
        double h = kLon, v = kLat;
        EXPECT_TRUE(t.TransformPoint(h, v));
        EXPECT_TRUE(back.TransformPoint(h, v));
        EXPECT_NEAR(h, kLon, 1e-7);
    }).join();
    EXPECT_EQ(TCoordTransform::ContextCount(), before + 1); // one context for both pairs

    // A user system the projection library does not know: no transformation, one log line naming both systems.
    QDomDocument doc;
    ASSERT_TRUE(bool(doc.setContent(QStringLiteral(
        "<Project><UserCoordinateSystems><CoordinateSystem ID='1031' Name='Broken grid' Definition='EPSG:999999'/>"
        "</UserCoordinateSystems></Project>"))));
    // Once loaded, 1031 is a known id, so asking for its transformation does not raise; the
    // failure appears as a status when a point is transformed.
    cs->userCSStore()->loadFromDocument(doc);
    QStringList logged;
    // The sink holds a reference to logged, so it has to be taken out again before that list goes
    // out of scope.
    SetPlatformLogSink([&](int, const QString &, const QString &text) { logged << text; });
    const ComPtr<IMRPointTransformation> broken = Transformation(cs.get(), 1031, 1001);
    for (int i = 0; i < 3; ++i) {
        double h = 1, v = 2;
        EXPECT_EQ(broken->transform(h, v), TMRPointTransformation::StatusNoTransformation);
        EXPECT_EQ(h, 1);
    }
    // A fourth failure, from a thread of its own, must not add a second log line either.
    std::thread([&] {
        double h = 1, v = 2;
        EXPECT_EQ(broken->transform(h, v), TMRPointTransformation::StatusNoTransformation);
    }).join();
    SetPlatformLogSink(nullptr);
    // Stops the test unless there is exactly one line, since the next check reads logged[0].
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("Broken grid")) && logged[0].contains(QStringLiteral("1001")))
        << logged[0].toStdString();
}
