/*
 * Checks the project settings object: its starting values, the rules of its setters, the events it
 * fires and the calls it makes to the application. Rules that need no owner run on a bare settings
 * object, while coordinate system ids, the working directory and the 3D options run on an attached
 * project whose host answers or logs the calls. Events are watched through callbacks that either
 * record names in order or count changes. Registry values are written before the object that
 * should read them is constructed. The last tests cover the text form of the layers order and the
 * way a project takes over its owner.
 */
#include "ProjectTestSupport.h"

#include "platform/uCodePage.h"
#include "platform/uProgramInfo.h"

#include <functional>

namespace {

// Counts the events in the order they fire.
struct TEventLog {
    // Tests compare the whole list, so a missing event, an extra one or a changed order all fail.
    QStringList Events;
    // The handlers capture this log's address, so a copy made after binding would stay empty while
    // the original kept filling.
    void Bind(TMRProjectSettings_ &s)
    {
        s.OnChange = [this](TMRProjectSettings_ *) { Events << QStringLiteral("Change"); };
        s.OnDefaultCSChange = [this](TMRProjectSettings_ *) { Events << QStringLiteral("DefaultCS"); };
        s.OnDefaultCSForRastersChange = [this](TMRProjectSettings_ *) { Events << QStringLiteral("DefaultCSForRasters"); };
        s.OnCodePageChange = [this](TMRProjectSettings_ *) { Events << QStringLiteral("CodePage"); };
    }
};

} // namespace

TEST_F(ProjectTest, NewSettingsStartWithTheirInitialValuesAndTheMachineWideIds)
{
    {
        // Lives in its own scope and is built before the registry values below exist, so it shows
        // the built-in ids.
        TMRProjectSettings_ s;
        EXPECT_EQ(s.DefaultCS(), 1001);
        EXPECT_EQ(s.DefaultCSForRasters(), 1001);
        EXPECT_EQ(s.DefDGNCSiD(), 1005);
        EXPECT_EQ(s.DefGaussBlockCSiD(), 1003);
        EXPECT_EQ(s.DefLaserScanCSiD(), 1001);
        EXPECT_EQ(s.DefShapeFileCSiD(), 1005);
        EXPECT_EQ(s.AreasPrecision(), 4);
        EXPECT_EQ(s.RasterEdgeColor(), 0x0000FF);
        EXPECT_EQ(s.Vertexes_Color(), 0xFF0000);
        EXPECT_EQ(s.GridsSize(), 100.0);
        EXPECT_EQ(s.MapWindowRelScale(), 1000);
        // Ten categories written as two digits each, in the order 1 to 10.
        EXPECT_EQ(EncodeLayersOrder(s.LayersOrder()), QStringLiteral("01020304050607080910"));
        EXPECT_TRUE(s.UseLayersOrder());
        EXPECT_EQ(s.ShapeFileAreasSymbol(), 1);
        EXPECT_EQ(s.ShapeFileAreasEdges_Show(), 1);
        EXPECT_EQ(s.DGNAreasEdges_Color(), -1);
        EXPECT_EQ(s.SelectPointsSymbolEx(), 7);
        EXPECT_EQ(s.HighLightAreasSymbol(), 1);
        EXPECT_TRUE(s.ShowPreviewL());
        EXPECT_EQ(s.Data3DNew(), -1);
        EXPECT_EQ(s.TextDrawScale(), 1000);
        // Already set on a fresh object, before a setter has run.
        EXPECT_TRUE(s.Pending());
        EXPECT_FALSE(s.GetWorkingDirectory().isEmpty());
        // Without a documents folder the working directory falls back to the program folder with a
        // slash added.
        EXPECT_EQ(s.GetWorkingDirectory(), UserDocumentsFolder().isEmpty() ? ProgramFolder() + QLatin1Char('/')
                                                                             : UserDocumentsFolder());
    }
    // Needs to come before the next settings object, which picks the ids up on construction. The
    // integer 1003 replaces the built-in 1005, while the id stored as a string leaves 1005 in
    // force.
    WriteValues(MirelNTRegistryKey, [](TRegistry &r) {
        r.WriteInteger(QStringLiteral("DefShapeFileCSiD"), 1003);
        r.WriteString(QStringLiteral("DefDGNCSiD"), QStringLiteral("1002")); // not an integer: ignored
    });
    TMRProjectSettings_ s;
    EXPECT_EQ(s.DefShapeFileCSiD(), 1003);
    EXPECT_EQ(s.DefDGNCSiD(), 1005);
}

// One setter call on fresh settings: what it stores and how many OnChange events it fires.
TEST_F(ProjectTest, SettersKeepTheirRules)
{
    // Prepare brings the settings to a starting state, Act is the call being tested, and Changes
    // counts only what Act fires. Read returns double so that integers, flags and real numbers fit
    // in one table.
    struct TCase {
        const char *Name;
        std::function<void(TMRProjectSettings_ &)> Prepare, Act;
        std::function<double(const TMRProjectSettings_ &)> Read;
        double Expected;
        int Changes;
    };
    const auto none = [](TMRProjectSettings_ &) {};
    // Whether a value is clamped before or after the comparison decides if an event fires. Raster
    // edge 5 is compared with the stored 2, differs, and is then clamped to 2, so one change fires
    // though nothing moved. Areas precision 11 is clamped to 10 first, equals the stored 10 and
    // stays silent. An unknown area coefficient such as 2.5 stores unit -1, which reads back as 1,
    // so setting 1 afterwards changes nothing. Code page 5 becomes 1, and Prepare sets 0 first so
    // that this counts as a change.
    const TCase cases[] = {
        {"code page above 1", [](auto &s) { s.SetDefaultCodePage(0); }, [](auto &s) { s.SetDefaultCodePage(5); },
         [](auto &s) { return s.DefaultCodePage(); }, 1, 1},
        {"code page below 0", none, [](auto &s) { s.SetDefaultCodePage(-3); }, [](auto &s) { return s.DefaultCodePage(); }, 0, 1},
        {"area coefficient unknown", none, [](auto &s) { s.SetAreaUnitsCoef(2.5); }, [](auto &s) { return s.AreasUnit(); }, -1, 1},
        {"area coefficient reads 1 after unknown", [](auto &s) { s.SetAreaUnitsCoef(2.5); },
         [](auto &s) { s.SetAreaUnitsCoef(1); }, [](auto &s) { return s.GetAreaUnitsCoef(); }, 1, 0},
        {"area coefficient km2", none, [](auto &s) { s.SetAreaUnitsCoef(1000000); }, [](auto &s) { return s.AreasUnit(); }, 2, 1},
        {"length coefficient km", none, [](auto &s) { s.SetLengthUnitsCoef(1000); }, [](auto &s) { return s.GetLengthUnitsCoef(); }, 1000, 1},
        {"raster edge compared before clamping", [](auto &s) { s.SetRasterEdge(2); }, [](auto &s) { s.SetRasterEdge(5); },
         [](auto &s) { return s.RasterEdge(); }, 2, 1},
        {"raster min scale negative", none, [](auto &s) { s.SetMinScale(-5); }, [](auto &s) { return s.MinScale(); }, 0, 1},
        {"areas precision clamped before comparing", [](auto &s) { s.SetAreasPrecision(10); },
         [](auto &s) { s.SetAreasPrecision(11); }, [](auto &s) { return s.AreasPrecision(); }, 10, 0},
        {"text scale at least 1", none, [](auto &s) { s.SetTextDrawScale(0); }, [](auto &) { return DefaultTextDrawScale(); }, 1, 1},
        {"shape-file edges 0..3", none, [](auto &s) { s.SetShapeFileAreasEdges_Show(9); },
         [](auto &s) { return s.ShapeFileAreasEdges_Show(); }, 3, 1},
        {"highlight transparency 0..100", none, [](auto &s) { s.SetHighLightPointsTransparency(150); },
         [](auto &s) { return s.HighLightPointsTransparency(); }, 100, 1},
        {"highlight size not negative", [](auto &s) { s.SetHighLightSize(0); }, [](auto &s) { s.SetHighLightSize(-4); },
         [](auto &s) { return s.HighLightSize(); }, 0, 0},
        {"grid max scale 0..1000000", none, [](auto &s) { s.SetGridsMaxScale(2000000); },
         [](auto &s) { return s.GridsMaxScale(); }, 1000000, 1},
        {"plain setter, same value", none, [](auto &s) { s.SetMirelBlockAreasTransparency(0); },
         [](auto &s) { return s.MirelBlockAreasTransparency(); }, 0, 0},
        {"plain setter, new value", none, [](auto &s) { s.SetMirelBlockAreasTransparency(40); },
         [](auto &s) { return s.MirelBlockAreasTransparency(); }, 40, 1},
        {"folder compared without case", [](auto &s) { s.SetFolderForRasters(QStringLiteral("/Data/Rasters")); },
         [](auto &s) { s.SetFolderForRasters(QStringLiteral("/data/rasters")); },
         [](auto &s) { return double(s.FolderForRasters() == QStringLiteral("/Data/Rasters")); }, 1, 0},
        {"grid size as double", none, [](auto &s) { s.SetGridsSize(12.5); }, [](auto &s) { return s.GridsSize(); }, 12.5, 1},
        {"validated id without owner", none, [](auto &s) { s.SetDefaultCS(1002); }, [](auto &s) { return s.DefaultCS(); }, 1001, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // This scale is kept outside the settings object, so a fresh object does not reset it;
        // without this line the value 1 from the text scale case would carry over into later
        // cases.
        SetDefaultTextDrawScale(1000);
        TMRProjectSettings_ s;
        c.Prepare(s);
        int changes = 0;
        // Hooked up after Prepare, so that changes made during preparation are not counted.
        s.OnChange = [&changes](TMRProjectSettings_ *) { ++changes; };
        c.Act(s);
        EXPECT_EQ(c.Read(s), c.Expected);
        EXPECT_EQ(changes, c.Changes);
    }
}

TEST_F(ProjectTest, ComputedReaders)
{
    TMRProjectSettings_ s;
    // Categories run from 1 to 10 and positions from 0 to 9, so 11 is not found and gives -1.
    EXPECT_EQ(s.IndexInLayersOrder(11), -1);
    for (int category = 1; category <= 10; ++category)
        EXPECT_EQ(s.IndexInLayersOrder(category), category - 1);
    // With the initial setting the reader returns the current code page; setting 0 switches it to
    // the OEM one.
    EXPECT_EQ(s.GetCodePage(), CurrentCodePage());
    s.SetDefaultCodePage(0);
    EXPECT_EQ(s.GetCodePage(), OemCodePage());
    // The current code page is shared beyond this object, so it is remembered here and put back
    // after the loop.
    const int configured = CurrentCodePage();
    const struct { int Ansi, Oem; } pairs[] = {{1250, 852}, {1251, 866}, {1252, 850}};
    // The setting is still 0, so the result follows the current page: 1251, for example, gives
    // 866.
    for (const auto &p : pairs) {
        ASSERT_TRUE(SetCurrentCodePage(p.Ansi));
        EXPECT_EQ(s.GetCodePage(), p.Oem);
    }
    SetCurrentCodePage(configured);
    // Indexed by unit number. Units 1 and 4 share the coefficient 1, so a coefficient alone does
    // not tell which unit was set.
    const double areaCoefs[] = {10000, 1, 1000000, 100, 1};
    for (int unit = 0; unit <= 4; ++unit) {
        s.SetAreasUnit(unit);
        EXPECT_EQ(s.GetAreaUnitsCoef(), areaCoefs[unit]);
    }
}

TEST_F(ProjectTest, CoordinateSystemSettersAskTheManagerAndFireTheirEvents)
{
    // An owner is needed because ids are validated through it; here 1002 and 1003 are accepted and
    // 4711 is refused.
    TAttachedProject p;
    TMRProjectSettings_ &s = p.Settings();
    TEventLog log;
    log.Bind(s);

    // The specific event comes first and the general change event follows.
    s.SetDefaultCS(1002);
    EXPECT_EQ(log.Events, QStringList({"DefaultCS", "Change"}));
    log.Events.clear();
    // Repeating the current id and passing an unknown one are both silent, and the stored ids stay
    // as they were.
    s.SetDefaultCS(1002);
    s.SetDefaultCS(4711);
    s.SetDefShapeFileCSID(4711);
    EXPECT_TRUE(log.Events.isEmpty());
    EXPECT_EQ(s.DefaultCS(), 1002);
    EXPECT_EQ(s.DefShapeFileCSiD(), 1005);

    // The shape-file id has no event of its own and fires only Change, while the raster id fires
    // its own event before it.
    s.SetDefShapeFileCSID(1003);
    s.SetDefaultCSForRasters(1003);
    EXPECT_EQ(log.Events, QStringList({"Change", "DefaultCSForRasters", "Change"}));
    EXPECT_EQ(s.GetDefShapeFileCSID(), 1003);
}

TEST_F(ProjectTest, TheUpdateLockHoldsBackOnlyTheChangeEvent)
{
    TAttachedProject p;
    TMRProjectSettings_ &s = p.Settings();
    TEventLog log;
    log.Bind(s);

    s.BeginUpdate();
    // The lock is a flag, not a counter: after two BeginUpdate calls a single EndUpdate releases
    // it.
    s.BeginUpdate();
    // Three changes under the lock end up as one Change at EndUpdate, while the specific events go
    // out at once.
    s.SetDefaultCS(1002);
    s.SetDefaultCodePage(0);
    s.SetMapWindowColor(0x123456);
    EXPECT_EQ(log.Events, QStringList({"DefaultCS", "CodePage"}));
    s.EndUpdate();
    EXPECT_FALSE(s.Updating());
    EXPECT_EQ(log.Events, QStringList({"DefaultCS", "CodePage", "Change"}));

    log.Events.clear();
    s.BeginUpdate();
    s.EndUpdate(); // nothing changed: it fires all the same
    EXPECT_EQ(log.Events, QStringList({"Change"}));
    log.Events.clear();
    // The value was 0, so this is a real change. Here Change comes before the specific event, the
    // reverse of the coordinate system setters.
    s.SetDefaultCodePage(1);
    EXPECT_EQ(log.Events, QStringList({"Change", "CodePage"}));
}

TEST_F(ProjectTest, WorkingDirectoryAndThreeDOptionsReachTheApplication)
{
    TAttachedProject p;
    TMRProjectSettings_ &s = p.Settings();
    ComPtr<ISubstPathManager> paths = p.Host.KernelObject->substPathManager();
    // Registered with an old folder first, so the expansion below proves that the setter replaces
    // an existing entry.
    ASSERT_EQ(paths->registerPath(QStringLiteral("_WorkingDirectory"), QStringLiteral("/old")), S_OK);
    int changes = 0;
    s.OnChange = [&changes](TMRProjectSettings_ *) { ++changes; };

    s.SetWorkingDirectory(QStringLiteral("/work/Maps"));
    EXPECT_EQ(p.Host.Calls, QStringList({"WriteLog(64, 0, uMRProject, Set_WorkingDirectory)"}));
    EXPECT_EQ(paths->expandPath(QStringLiteral("%_WorkingDirectory%/a.shp")), QStringLiteral("/work/Maps/a.shp"));
    EXPECT_EQ(p.Host.KernelObject->workingDirectory(), QStringLiteral("/work/Maps"));
    EXPECT_EQ(changes, 1);

    p.Host.Calls.clear();
    // Differs from the stored folder only in case, so it counts as the same: no log entry, no
    // change event.
    s.SetWorkingDirectory(QStringLiteral("/WORK/maps"));
    EXPECT_TRUE(p.Host.Calls.isEmpty());
    EXPECT_EQ(changes, 1);

    // A failing kernel is logged; the folder stays set and the change still fires.
    p.Host.KernelObject->FailOn << QStringLiteral("setWorkingDirectory");
    s.SetWorkingDirectory(QStringLiteral("/elsewhere"));
    // The usual entry comes first and the error second. Only the start of the error is compared,
    // because the rest is the failure text.
    ASSERT_EQ(p.Host.Calls.size(), 2);
    EXPECT_TRUE(p.Host.Calls.at(1).startsWith(QStringLiteral("WriteLog(16, 0, uMRProject, Set_WorkingDirectory Error: ")));
    EXPECT_EQ(s.GetWorkingDirectory(), QStringLiteral("/elsewhere"));
    EXPECT_EQ(changes, 2);

    p.Host.Calls.clear();
    // The first call moves the value from -1 to 1 and reaches the application; the repeat does
    // nothing. Together with the next setter that makes two calls and raises the change count from
    // 2 to 4.
    s.SetData3DNew(1);
    s.SetData3DNew(1);
    s.SetData3DOpen(2);
    EXPECT_EQ(p.Host.Calls, QStringList({"ApplyData3DOptions(1)", "ApplyData3DOptions(2)"}));
    EXPECT_EQ(changes, 4);
}

TEST_F(ProjectTest, LayersOrderText)
{
    TLayersOrder order{};
    EXPECT_TRUE(DecodeLayersOrder(QStringLiteral("01020304050607080910"), order));
    EXPECT_EQ(order, (TLayersOrder{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(EncodeLayersOrder(order), QStringLiteral("01020304050607080910"));
    // Nineteen characters instead of twenty: a wrong length returns false, whereas a pair that is
    // not a number, such as x6 below, throws.
    EXPECT_FALSE(DecodeLayersOrder(QStringLiteral("0102030405060708091"), order));
    EXPECT_THROW(DecodeLayersOrder(QStringLiteral("0102030405x607080910"), order), EConvertError);
    EXPECT_EQ(order, (TLayersOrder{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})); // untouched
    // Encoding does not check the categories: 99 is outside 1 to 10 and is still written as two
    // digits.
    EXPECT_EQ(EncodeLayersOrder({10, 9, 8, 7, 6, 5, 4, 3, 2, 99}), QStringLiteral("10090807060504030299"));
}

TEST_F(ProjectTest, ANewProjectStartsFromTheRegistryDefaultAndTakesItsOwnerOnAttach)
{
    // Has to be stored before the project is constructed, which then starts with 5000 instead of
    // the built-in 1000.
    WriteValues(DefaultProjectRegistryKey + QStringLiteral("\\MapWindow"), [](TRegistry &r) { r.WriteInteger("RelScale", 5000); });
    TTestProjectHost host; // outlives the project, which tells it its end
    TMRProject_ project;
    EXPECT_EQ(project.Settings()->MapWindowRelScale(), 5000);
    EXPECT_EQ(project.Settings()->Owner(), nullptr);
    project.Settings()->SetDefaultCS(1002); // no application yet: refused
    EXPECT_EQ(project.Settings()->DefaultCS(), 1001);
    // Attaching is what gives the settings their owner, so the id refused above is accepted
    // afterwards.
    project.AttachApplication(&host);
    EXPECT_EQ(project.Application(), &host);
    EXPECT_EQ(project.Settings()->Owner(), &project);
    project.Settings()->SetDefaultCS(1002);
    EXPECT_EQ(project.Settings()->DefaultCS(), 1002);
}
