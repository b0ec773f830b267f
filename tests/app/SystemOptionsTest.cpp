/*
 * Checks the program's options with GoogleTest: defaults, value ranges, change events, storage,
 * the recent-projects list and the proxy data. Values go in through setters or are written
 * straight to the registry, and a newly built TSystemOptions_ then loads them and is compared.
 * Saving sends the values to registry keys, and the proxy password normally to the credential
 * store. LoadFromRegistry reads one user's keys, while LoadSystemOptions can also fall back on the
 * default user. Registry, credential store and environment outlive a single options object, so a
 * test must prepare them before it builds or loads the object it checks.
 */
#include "AppTestSupport.h"

#include "automation/uSystemOptions.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <functional>

namespace {
// These paths carry no root: the tests pair them with HKEY_CURRENT_USER or, for the default user's
// copy, with HKEY_USERS. ClosedData is nested below Common, while Edit stands beside it.
const QString CommonKey = SystemOptionsKey + QStringLiteral("\\Common");
const QString EditKey = SystemOptionsKey + QStringLiteral("\\Edit");
const QString ClosedDataKey = CommonKey + QStringLiteral("\\ClosedData");
const QString DefaultCommonKey = DefaultUserOptionsKey + QStringLiteral("\\Common");

// Counts the model's events, in the order they came.
struct TEventLog {
    QStringList Events;
    // The handlers keep a pointer to this log, so it must stay in place and alive for as long as
    // the options may raise events. Assigning one of the three handlers again later takes that
    // event out of the log and leaves the other two.
    void Attach(TSystemOptions_ &Options)
    {
        Options.OnChange = [this](TSystemOptions_ *) { Events << QStringLiteral("Change"); };
        Options.OnChangeCommon = [this](TSystemOptions_ *) { Events << QStringLiteral("Common"); };
        Options.OnChangeEdit = [this](TSystemOptions_ *) { Events << QStringLiteral("Edit"); };
    }
};

// Returns -99999 when the key or the value is missing, a number none of the tests expects, so an
// absent value shows up as a plain mismatch. A new TRegistry is opened for each call, and the root
// has to be set before the key is opened.
qint32 ReadInt(HKEY Root, const QString &Key, const QString &Name)
{
    TRegistry reg(true);
    reg.SetRootKey(Root);
    if (!reg.OpenKeyReadOnly(Key) || !reg.ValueExists(Name)) return -99999;
    return reg.ReadInteger(Name);
}

// Returns a marker text for a missing key or value, so that a value that was not written can be
// told from one written as an empty string.
QString ReadText(HKEY Root, const QString &Key, const QString &Name)
{
    TRegistry reg(true);
    reg.SetRootKey(Root);
    if (!reg.OpenKeyReadOnly(Key) || !reg.ValueExists(Name)) return QStringLiteral("<missing>");
    return reg.ReadString(Name);
}

// A missing key and a missing value both give false. The value is asked for only once the key is
// open, because && stops at the first false.
bool HasValue(HKEY Root, const QString &Key, const QString &Name)
{
    TRegistry reg(true);
    reg.SetRootKey(Root);
    return reg.OpenKeyReadOnly(Key) && reg.ValueExists(Name);
}
} // namespace

// Adds nothing to AppTest. The class exists because TEST_F takes the suite's name from its
// fixture, which lets these tests be filtered and reported as a group.
class SystemOptions : public AppTest { };

// Nothing is loaded here, so these are the values the constructor leaves. Later tests build on
// them: a skipped registry value must leave EditBoxSize at 8, and a setter called with the present
// DecPlacesGCS of 2 must raise no event. Changing a default therefore means checking those tests
// too.
TEST_F(SystemOptions, DefaultsAreThoseOfTheTables)
{
    TSystemOptions_ o;
    const auto *c = o.Common();
    const auto *e = o.Edit();
    EXPECT_EQ(c->ActionAfterCloseData(), 1);
    EXPECT_EQ(c->ActionAfterOpenWMS(), 0);
    EXPECT_TRUE(c->AutoCreatemapWindow());
    EXPECT_TRUE(c->AutoPlaceLogFile());
    EXPECT_TRUE(c->ClearLogFile());
    EXPECT_FALSE(c->CreateLogFile());
    EXPECT_EQ(c->DecPlacesGCS(), 2);
    EXPECT_EQ(c->DecPlacesPCS(), 3);
    EXPECT_EQ(c->FormatGCS(), 2);
    EXPECT_EQ(c->IconSize(), 16);
    EXPECT_EQ(c->LogFileEvents(), 48);
    EXPECT_TRUE(c->MessagesToWindow());
    EXPECT_EQ(c->FolderForUserData(), TSystemOptions_::UserDataFolder());
    EXPECT_TRUE(TSystemOptions_::UserDataFolder().endsWith(QLatin1String("/Mirel")));
    EXPECT_EQ(c->ProjectsFolder(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // This bound is what cuts the recent-projects list to ten entries in the RecentProjects tests.
    EXPECT_EQ(c->ClosedData()->MaxProjectsCount(), 10);
    EXPECT_EQ(e->AutoSaveInterval(), 600000);
    EXPECT_EQ(e->EditBoxColor_Delete(), TColor(0xBBBBFF));
    EXPECT_EQ(e->EditBoxSize(), 8);
    EXPECT_EQ(e->ObjectsColor(), TColor(0x008000));
    EXPECT_EQ(e->SnapCircleColor(), TColor(255));
    EXPECT_EQ(e->Sound_InsertPointWithSnap(), QStringLiteral("_beep"));
    EXPECT_EQ(e->EditCursor(), QStringLiteral("CUR_EDITCROSS1"));
    EXPECT_DOUBLE_EQ(e->MapWindow_SmallZoomConst(), 0.85);
    EXPECT_DOUBLE_EQ(e->ZoomWindow_ZoomConst(), 5.0);
    EXPECT_EQ(e->Undo(), 256);
    EXPECT_EQ(e->WarnOnFullMemoryValue(), 75);
    EXPECT_DOUBLE_EQ(e->CurveProc(), 1.0);
    EXPECT_DOUBLE_EQ(e->CurveLen(), 5.0);
    EXPECT_EQ(e->Data3DOpen(), 2);
    EXPECT_TRUE(e->Data3DNewByProject());
    EXPECT_TRUE(e->UseZoomWindowMB());
    EXPECT_TRUE(o.Internet()->InternetByWindows());
    // Holds only while the environment names no proxy: with http_proxy set, a new object starts
    // with ProxyUse on, as TheSystemProxyIsTheDefault shows.
    EXPECT_FALSE(o.Internet()->ProxyUse());
}

// Wherever DefaultsAreThoseOfTheTables gives a default, the value set here differs from it, such
// as DecPlacesPCS 6 against 3 or Undo 100 against 256. A value that is not saved, or not loaded,
// then falls back to its default and fails the comparison. An option added to the save and load
// should get a line in both halves.
TEST_F(SystemOptions, EveryValueRoundTripsThroughTheRegistry)
{
    // The file has to exist, because AddProject ignores a path without a file behind it and the
    // list would come back empty.
    const QString project = MakeFile(QStringLiteral("roundtrip.xml"));
    {
        TSystemOptions_ o;
        auto *c = o.Common();
        auto *e = o.Edit();
        auto *i = o.Internet();
        o.SetLanguage(16);
        c->SetActionAfterOpenRaster(4);
        c->SetAngleUnit(2);
        c->SetAutoLoadLastPrj(true);
        c->SetDecPlacesPCS(6);
        c->SetDriveForDBFTable(2);
        c->SetFlatMenuStyle(2);
        c->SetGPS_Lose(QStringLiteral("/snd/lose.wav"));
        c->SetIconSize(32);
        c->SetLastProject(project);
        c->SetLogFileEvents(112);
        c->SetMessagesToWindow(false);
        c->SetExpandDataFolder(true);
        c->SetUpdateInfo(3);
        c->SetMapWindowCloseQuery(true);
        c->ClosedData()->AddProject(project);
        e->SetAutoSaveInterval(120000);
        e->SetEditBoxColor_Move(0x123456);
        e->SetEditBoxSize(20);
        e->SetObjectsWidth(4);
        e->SetUseZoomWindow(true);
        e->SetSound_ClickOnMoveBox(QStringLiteral("/snd/move.wav"));
        e->SetEditCursor(QStringLiteral("CUR_EDITCROSS4"));
        // A fraction with two decimals survives the whole per cent in which it is stored: 0.33 is
        // written as 33 and read back as 0.33. A third decimal would have no place there.
        e->SetMapWindow_LargeZoomConst(0.33);
        e->SetZoomWindow_ZoomConst(7.5);
        e->SetUndo(100);
        e->SetWarnOnFullMemoryValue(60);
        e->SetCurveMtd(1);
        // The curve values are stored as raw doubles, not as per cent, so 0.125 comes back with
        // its third decimal intact.
        e->SetCurveProc(0.125);
        e->SetCurveLen(12.75);
        // The -1 in third place is a valid value and has to come back as such.
        // Set3DOptionsTakesTheValidValuesOnly shows a 5 in the same place being refused.
        e->Set3DOptions(1, 0, -1, 0);
        e->SetWheelDirection(1);
        i->SetProxy(QStringLiteral("proxy.example.org"));
        i->SetProxyPort(3128);
        i->SetProxyUse(true);
        i->SetProxyAuth(true);
        i->SetProxyUser(QStringLiteral("anna"));
        i->SetProxyPassw(QStringLiteral("s3cret"));
        // The object goes out of scope right after the save, so what is checked below can only
        // come from what was stored.
        SaveSystemOptions(o);
    }
    TRegistry::Reload();
    TSystemOptions_ o;
    // The load gives true because the save wrote a CurrentLanguage value. The result tells about
    // the language alone and not about the other options.
    EXPECT_TRUE(o.LoadFromRegistry(HKEY_CURRENT_USER, SystemOptionsKey, InternetOptionsKey));
    const auto *c = o.Common();
    const auto *e = o.Edit();
    const auto *i = o.Internet();
    EXPECT_EQ(o.Language(), 16);
    EXPECT_EQ(c->ActionAfterOpenRaster(), 4);
    EXPECT_EQ(c->AngleUnit(), 2);
    EXPECT_TRUE(c->AutoLoadLastPrj());
    EXPECT_EQ(c->DecPlacesPCS(), 6);
    EXPECT_EQ(c->DriveForDBFTable(), 2);
    EXPECT_EQ(c->GetFlatMenuStyle(), 2);
    EXPECT_EQ(c->GPS_Lose(), QStringLiteral("/snd/lose.wav"));
    EXPECT_EQ(c->IconSize(), 32);
    EXPECT_EQ(c->LastProject(), project);
    EXPECT_EQ(c->LogFileEvents(), 112);
    EXPECT_FALSE(c->MessagesToWindow());
    EXPECT_TRUE(c->ExpandDataFolder());
    EXPECT_EQ(c->UpdateInfo(), 3);
    EXPECT_TRUE(c->MapWindowCloseQuery());
    EXPECT_EQ(c->ClosedData()->ToStringList(), QStringList {project});
    EXPECT_EQ(e->AutoSaveInterval(), 120000);
    EXPECT_EQ(e->EditBoxColor_Move(), TColor(0x123456));
    EXPECT_EQ(e->EditBoxSize(), 20);
    EXPECT_EQ(e->ObjectsWidth(), 4);
    EXPECT_TRUE(e->UseZoomWindow());
    EXPECT_EQ(e->Sound_ClickOnMoveBox(), QStringLiteral("/snd/move.wav"));
    EXPECT_EQ(e->EditCursor(), QStringLiteral("CUR_EDITCROSS4"));
    EXPECT_DOUBLE_EQ(e->MapWindow_LargeZoomConst(), 0.33);
    EXPECT_DOUBLE_EQ(e->ZoomWindow_ZoomConst(), 7.5);
    EXPECT_EQ(e->Undo(), 100);
    EXPECT_EQ(e->WarnOnFullMemoryValue(), 60);
    EXPECT_EQ(e->CurveMtd(), 1);
    EXPECT_DOUBLE_EQ(e->CurveProc(), 0.125);
    EXPECT_DOUBLE_EQ(e->CurveLen(), 12.75);
    // Get3DOptions fills its four arguments in the order in which Set3DOptions takes them, so the
    // list below can be compared with the call above position by position.
    qint32 n, np, op, opp;
    e->Get3DOptions(n, np, op, opp);
    EXPECT_EQ(QList<qint32>({n, np, op, opp}), QList<qint32>({1, 0, -1, 0}));
    EXPECT_EQ(e->WheelDirection(), 1);
    EXPECT_EQ(i->Proxy(), QStringLiteral("proxy.example.org"));
    EXPECT_EQ(i->ProxyPort(), 3128);
    EXPECT_TRUE(i->ProxyUse());
    EXPECT_TRUE(i->ProxyAuth());
    EXPECT_EQ(i->ProxyUser(), QStringLiteral("anna"));
    // The password returns with the rest although it takes another way: it is saved to the
    // credential store and fetched from there on loading.
    EXPECT_EQ(i->ProxyPassw(), QStringLiteral("s3cret"));

    // The stored forms: per-cent values as integers, floats as 8 bytes, the language as its code.
    EXPECT_EQ(ReadInt(HKEY_CURRENT_USER, EditKey, QStringLiteral("MapWindow_LargeZoomConst")), 33);
    // 7.5 times 100 gives the stored 750.
    EXPECT_EQ(ReadInt(HKEY_CURRENT_USER, EditKey, QStringLiteral("ZoomWindow_ZoomConst")), 750);
    // Language 16 is stored as the text "it", not as its number.
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, SystemOptionsKey, QStringLiteral("CurrentLanguage")), QStringLiteral("it"));
    // No root is set here: the key is found under the current user, where the save has just put
    // it. The ASSERT ends the test if it cannot be opened, since the type and size checks below
    // would then say nothing.
    TRegistry reg(true);
    ASSERT_TRUE(reg.OpenKeyReadOnly(EditKey));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("CurveLen")), TRegDataType::rdBinary);
    EXPECT_EQ(reg.GetDataSize(QStringLiteral("CurveLen")), 8);
}

// Values outside a range are pulled to its nearest end on loading, not dropped. The setters can
// differ: SetEditBoxSize(40) is ignored and leaves 8, while a stored 36 is loaded as 35.
TEST_F(SystemOptions, LoadingHoldsTheValuesTheLoadClamps)
{
    struct TCase {
        const char *Name;
        qint32 Stored;
        // Returning double lets whole numbers and fractions share one table and one comparison.
        std::function<double(const TSystemOptions_Edit_ &)> Get;
        double Expected;
    };
    // The stored zoom values are per cent, so 42 is read as 0.42. The limits show in the
    // neighbouring rows: 0 becomes 0.01, 100 becomes 0.99, and the zoom window's factor of 2600
    // ends at 25 instead of 26. The row with 110 sits on the lower limit of 1.1 and has to pass
    // unchanged.
    const TCase cases[] = {
        {"EditBoxSize", 2, [](auto &e) { return e.EditBoxSize(); }, 5},
        {"EditBoxSize", 36, [](auto &e) { return e.EditBoxSize(); }, 35},
        {"Undo", 5000, [](auto &e) { return e.Undo(); }, 1024},
        {"Undo", 0, [](auto &e) { return e.Undo(); }, 1},
        {"AutoSaveInterval", 1000, [](auto &e) { return e.AutoSaveInterval(); }, 60000},
        {"MapWindow_LargeZoomConst", 0, [](auto &e) { return e.MapWindow_LargeZoomConst(); }, 0.01},
        {"MapWindow_SmallZoomConst", 100, [](auto &e) { return e.MapWindow_SmallZoomConst(); }, 0.99},
        {"ZoomWindow_SmallZoomConst", 42, [](auto &e) { return e.ZoomWindow_SmallZoomConst(); }, 0.42},
        {"ZoomWindow_ZoomConst", 110, [](auto &e) { return e.ZoomWindow_ZoomConst(); }, 1.1},
        {"ZoomWindow_ZoomConst", 2600, [](auto &e) { return e.ZoomWindow_ZoomConst(); }, 25},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " = " + std::to_string(c.Stored));
        // Without this, the values of earlier rows would still be in the key when the next row is
        // loaded.
        ClearRegistry();
        // Written past the setters on purpose: a setter would limit or refuse the number first,
        // and the load's own limits would go untested.
        WriteValues(HKEY_CURRENT_USER, EditKey,
                    [&](TRegistry &reg) { reg.WriteInteger(QLatin1String(c.Name), c.Stored); });
        TSystemOptions_ o;
        // The result is left unused. The key holds no language in these cases, so the load gives
        // false although the value is read.
        o.LoadFromRegistry(HKEY_CURRENT_USER, SystemOptionsKey, InternetOptionsKey);
        EXPECT_DOUBLE_EQ(c.Get(*o.Edit()), c.Expected);
    }
}

// One unusable value must not end the load or disturb its neighbours: EditBoxSize holds a text and
// stays at 8, while ObjectsWidth beside it is still read as 7.
TEST_F(SystemOptions, LoadingSkipsValuesOfTheWrongTypeAndKeepsTheRest)
{
    WriteValues(HKEY_CURRENT_USER, EditKey, [](TRegistry &reg) {
        reg.WriteString(QStringLiteral("EditBoxSize"), QStringLiteral("twelve"));
        reg.WriteInteger(QStringLiteral("ObjectsWidth"), 7);
        reg.WriteInteger(QStringLiteral("CurveLen"), 3); // a float is 8 binary bytes
    });
    WriteValues(HKEY_CURRENT_USER, CommonKey, [](TRegistry &reg) {
        // A number where a text belongs is skipped as well, so LastProject stays empty and does
        // not become "5".
        reg.WriteInteger(QStringLiteral("LastProject"), 5);
        reg.WriteInteger(QStringLiteral("ActionAfterCloseData"), 7); // stored as read: only setters clamp it
    });
    TSystemOptions_ o;
    o.LoadFromRegistry(HKEY_CURRENT_USER, SystemOptionsKey, InternetOptionsKey);
    EXPECT_EQ(o.Edit()->EditBoxSize(), 8);
    EXPECT_EQ(o.Edit()->ObjectsWidth(), 7);
    EXPECT_DOUBLE_EQ(o.Edit()->CurveLen(), 5.0);
    EXPECT_EQ(o.Common()->LastProject(), QString());
    // The setter would have turned the same 7 into 2, the top of its range. Code that reads this
    // option must therefore cope with a number beyond the range when it came from the registry.
    EXPECT_EQ(o.Common()->ActionAfterCloseData(), 7);
}

// Setters follow two rules for a bad value, and the table fixes which one applies. Some limit it,
// as IconSize 100 becomes 64, and others ignore it, as EditBoxSize 40 leaves 8. Events depend on
// the value kept, not on the one passed: ObjectsWidth 0 leaves the width at 1 and raises nothing.
TEST_F(SystemOptions, SettersHoldTheirRangesAndRaiseOneChangeOnlyForANewValue)
{
    struct TCase {
        const char *What;
        std::function<void(TSystemOptions_ &)> Set;
        std::function<QString(TSystemOptions_ &)> Get;
        QString Expected;
        // Compared as a whole list, so the order and the number of events count as much as their
        // names.
        QStringList Events;
    };
    // The event of the part comes before the general one. A handler of OnChange can rely on the
    // part's own handler having run.
    const QStringList common = {QStringLiteral("Common"), QStringLiteral("Change")};
    const QStringList edit = {QStringLiteral("Edit"), QStringLiteral("Change")};
    const QStringList none;
    // Turns numbers into text so that they share one column with the string options. The default
    // format has six significant digits: 60000 gives "60000" and 0.99 gives "0.99", but 1000000
    // would give "1e+06", so a larger expected value needs another conversion.
    auto n = [](double v) { return QString::number(v); };
    // UseZoomWindow is the exception to watch: its value changes, yet no event follows, so a
    // handler that saves on OnChange does not run for it.
    const TCase cases[] = {
        {"ActionAfterCloseData 5", [](auto &o) { o.Common()->SetActionAfterCloseData(5); },
         [&](auto &o) { return n(o.Common()->ActionAfterCloseData()); }, "2", common},
        {"ActionAfterOpenVector -3", [](auto &o) { o.Common()->SetActionAfterOpenVector(-3); },
         [&](auto &o) { return n(o.Common()->ActionAfterOpenVector()); }, "0", common},
        {"IconSize 100", [](auto &o) { o.Common()->SetIconSize(100); },
         [&](auto &o) { return n(o.Common()->IconSize()); }, "64", common},
        {"DecPlacesGCS same", [](auto &o) { o.Common()->SetDecPlacesGCS(2); },
         [&](auto &o) { return n(o.Common()->DecPlacesGCS()); }, "2", none},
        {"FlatMenuStyle 3 ignored", [](auto &o) { o.Common()->SetFlatMenuStyle(3); },
         [&](auto &o) { return n(o.Common()->GetFlatMenuStyle()); }, "0", none},
        {"EditBoxSize 40 ignored", [](auto &o) { o.Edit()->SetEditBoxSize(40); },
         [&](auto &o) { return n(o.Edit()->EditBoxSize()); }, "8", none},
        {"EditBoxSize 35", [](auto &o) { o.Edit()->SetEditBoxSize(35); },
         [&](auto &o) { return n(o.Edit()->EditBoxSize()); }, "35", edit},
        {"ObjectsWidth 0", [](auto &o) { o.Edit()->SetObjectsWidth(0); },
         [&](auto &o) { return n(o.Edit()->ObjectsWidth()); }, "1", none},
        {"ObjectsWidth 12", [](auto &o) { o.Edit()->SetObjectsWidth(12); },
         [&](auto &o) { return n(o.Edit()->ObjectsWidth()); }, "10", edit},
        {"WarnOnFullMemoryValue 95", [](auto &o) { o.Edit()->SetWarnOnFullMemoryValue(95); },
         [&](auto &o) { return n(o.Edit()->WarnOnFullMemoryValue()); }, "90", edit},
        {"MapWindow_LargeZoomConst 1.5", [](auto &o) { o.Edit()->SetMapWindow_LargeZoomConst(1.5); },
         [&](auto &o) { return n(o.Edit()->MapWindow_LargeZoomConst()); }, "0.99", edit},
        {"ZoomWindow_ZoomConst 0.5", [](auto &o) { o.Edit()->SetZoomWindow_ZoomConst(0.5); },
         [&](auto &o) { return n(o.Edit()->ZoomWindow_ZoomConst()); }, "1.1", edit},
        {"AutoSaveInterval 0", [](auto &o) { o.Edit()->SetAutoSaveInterval(0); },
         [&](auto &o) { return n(o.Edit()->AutoSaveInterval()); }, "60000", edit},
        {"EditCursor lower case", [](auto &o) { o.Edit()->SetEditCursor(QStringLiteral("cur_editcross3")); },
         [](auto &o) { return o.Edit()->EditCursor(); }, "CUR_EDITCROSS3", edit},
        {"EditCursor unknown", [](auto &o) { o.Edit()->SetEditCursor(QStringLiteral("CUR_EDITCROSS6")); },
         [](auto &o) { return o.Edit()->EditCursor(); }, "CUR_EDITCROSS1", none},
        {"Data3DNew 2 ignored", [](auto &o) { o.Edit()->SetData3DNew(2); },
         [&](auto &o) { return n(o.Edit()->Data3DNew()); }, "0", none},
        {"UseZoomWindow raises nothing", [](auto &o) { o.Edit()->SetUseZoomWindow(true); },
         [](auto &o) { return QString::number(o.Edit()->UseZoomWindow()); }, "1", none},
        {"Proxy differing in case only",
         [](auto &o) {
             // Host names are compared without regard to case. The first call stores "Host" and
             // raises one Change; the second counts as the same value, so the first spelling stays
             // and no further event comes.
             o.Internet()->SetProxy(QStringLiteral("Host"));
             o.Internet()->SetProxy(QStringLiteral("HOST"));
         },
         [](auto &o) { return o.Internet()->Proxy(); },
         "Host",
         {QStringLiteral("Change")}},
        {"ProxyPassw differing in case",
         [](auto &o) {
             // For a password the case matters, so both calls are new values and raise one Change
             // each.
             o.Internet()->SetProxyPassw(QStringLiteral("pw"));
             o.Internet()->SetProxyPassw(QStringLiteral("PW"));
         },
         [](auto &o) { return o.Internet()->ProxyPassw(); },
         "PW",
         {QStringLiteral("Change"), QStringLiteral("Change")}},
        {"LastProject differing in case",
         [](auto &o) {
             // Paths that differ in case are different projects. Both calls are stored, and each
             // raises Common and then Change, four events in all.
             o.Common()->SetLastProject(QStringLiteral("/p/a.xml"));
             o.Common()->SetLastProject(QStringLiteral("/p/A.xml"));
         },
         [](auto &o) { return o.Common()->LastProject(); }, "/p/A.xml", common + common},
        {"Language 8 ignored", [](auto &o) { o.SetLanguage(8); }, [&](auto &o) { return n(o.Language()); }, "9", none},
        {"Language 7",
         [](auto &o) { o.SetLanguage(7); },
         [](auto &o) { return o.LanguageCode(); },
         "de",
         {QStringLiteral("Change")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TSystemOptions_ o;
        // Set before the log is attached, so this change is not recorded. It also gives the
        // language rows a known start: the refused 8 has to leave 9.
        o.SetLanguage(9);
        TEventLog log;
        log.Attach(o);
        c.Set(o);
        // The value is read from the same object that was set, before the events are compared, so
        // a failing row shows whether the value, the events or both are wrong.
        EXPECT_EQ(c.Get(o), c.Expected);
        EXPECT_EQ(log.Events, c.Events);
    }
}

TEST_F(SystemOptions, LanguageCodes)
{
    // The last row is the fallback: number 12 has no code in this table and gives "en". That way
    // is one-sided, since "en" leads back to 9, which is why 12 is left out of the reverse check
    // below.
    const std::pair<qint32, const char *> codes[]
        = {{5, "cs"}, {7, "de"}, {9, "en"}, {10, "es"}, {14, "hu"}, {16, "it"}, {25, "ru"}, {12, "en"}};
    for (const auto &[id, code] : codes) {
        EXPECT_EQ(TSystemOptions_::LanguageCodeOf(id), QLatin1String(code)) << id;
        if (id != 12) {
            // Asked in upper case, to show that the code is found whatever its case: "DE" gives 7
            // just as "de" does.
            EXPECT_EQ(TSystemOptions_::LanguageIdOf(QLatin1String(code).toString().toUpper()), id);
        }
    }
    // An unknown code gives -1, not the English that an unknown number gives. A caller can thus
    // tell a failed lookup from a real language and keep what it has.
    EXPECT_EQ(TSystemOptions_::LanguageIdOf(QStringLiteral("fr")), -1);
}

TEST_F(SystemOptions, SavingWritesTheLanguageFromTheFirstSaveOnAndASettingOfSevenWritesDe)
{
    TSystemOptions_ o;
    // Done before OnChange is assigned, so this first language causes no save and is not counted.
    o.SetLanguage(9);
    int saves = 0;
    o.OnChange = [&](TSystemOptions_ *Sender) {
        ++saves;
        // Saving from inside the change handler is how the options are kept up to date here. It
        // works because a save raises no change of its own; otherwise the handler would call
        // itself again and the count below would pass 1.
        SaveSystemOptions(*Sender);
    };
    o.SetLanguage(7);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, SystemOptionsKey, QStringLiteral("CurrentLanguage")), QStringLiteral("de"));

    // A load with a language is a load without the default user's fallback.
    TSystemOptions_ again;
    EXPECT_TRUE(again.LoadFromRegistry(HKEY_CURRENT_USER, SystemOptionsKey, InternetOptionsKey));
    EXPECT_EQ(again.Language(), 7);
}

// The result of the load answers whether a CurrentLanguage value is there, not whether it could be
// used. With no value it is false; with the unknown "xx" it is true, although the language stays
// at 5.
TEST_F(SystemOptions, LanguageLoadReportsWhetherTheKeyHoldsOne)
{
    TSystemOptions_ o;
    o.SetLanguage(5);
    EXPECT_FALSE(o.LoadFromRegistry(HKEY_CURRENT_USER, SystemOptionsKey, InternetOptionsKey));
    // The internet key exists after any load of the current user's options.
    TRegistry reg(true);
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\") + InternetOptionsKey));

    WriteValues(HKEY_CURRENT_USER, SystemOptionsKey,
                [](TRegistry &reg) { reg.WriteString(QStringLiteral("CurrentLanguage"), QStringLiteral("xx")); });
    EXPECT_TRUE(o.LoadFromRegistry(HKEY_CURRENT_USER, SystemOptionsKey, InternetOptionsKey));
    EXPECT_EQ(o.Language(), 5); // an unknown code leaves the language
    WriteValues(HKEY_CURRENT_USER, SystemOptionsKey,
                [](TRegistry &reg) { reg.WriteString(QStringLiteral("CurrentLanguage"), QStringLiteral("HU")); });
    // The stored code is matched without regard to case, so "HU" is read as 14.
    EXPECT_TRUE(o.LoadFromRegistry(HKEY_CURRENT_USER, SystemOptionsKey, InternetOptionsKey));
    EXPECT_EQ(o.Language(), 14);
}

TEST_F(SystemOptions, ValuesTheCurrentUserLacksComeFromTheDefaultUser)
{
    // The two users share one value, IconSize with 32 and 24, and differ in the others. That shows
    // the fallback working value by value: IconSize stays the current user's, while DecPlacesGCS
    // is filled in from the default user.
    WriteValues(HKEY_CURRENT_USER, CommonKey, [](TRegistry &reg) { reg.WriteInteger(QStringLiteral("IconSize"), 32); });
    WriteValues(HKEY_USERS, DefaultUserOptionsKey,
                [](TRegistry &reg) { reg.WriteString(QStringLiteral("CurrentLanguage"), QStringLiteral("cs")); });
    WriteValues(HKEY_USERS, DefaultCommonKey, [](TRegistry &reg) {
        reg.WriteInteger(QStringLiteral("IconSize"), 24);
        reg.WriteInteger(QStringLiteral("DecPlacesGCS"), 5);
    });
    WriteValues(HKEY_USERS, DefaultUserInternetKey,
                [](TRegistry &reg) { reg.WriteString(QStringLiteral("Proxy"), QStringLiteral("default-proxy")); });
    TSystemOptions_ o;
    // LoadSystemOptions is needed here and not LoadFromRegistry, which reads only the root and
    // keys it is given.
    LoadSystemOptions(o);
    EXPECT_EQ(o.Common()->DecPlacesGCS(), 5);
    EXPECT_EQ(o.Common()->IconSize(), 32); // the current user's own value wins
    EXPECT_EQ(o.Language(), 5);
    EXPECT_EQ(o.Internet()->Proxy(), QStringLiteral("default-proxy"));

    // With a language of its own, the current user's keys alone count.
    WriteValues(HKEY_CURRENT_USER, SystemOptionsKey,
                [](TRegistry &reg) { reg.WriteString(QStringLiteral("CurrentLanguage"), QStringLiteral("en")); });
    // A new object, because the first one already holds the borrowed 5. With a language now in the
    // current user's key the default user is left out, and DecPlacesGCS is back at its built-in 2.
    TSystemOptions_ own;
    LoadSystemOptions(own);
    EXPECT_EQ(own.Common()->DecPlacesGCS(), 2);
    EXPECT_EQ(own.Language(), 9);
}

// Covers both ways in which events arrive: at once after each setter, or held back between
// BeginUpdate and EndUpdate and then raised together.
TEST_F(SystemOptions, PartsRaiseTheirEventsAndUpdatesBatchThemIntoOneSave)
{
    TSystemOptions_ o;
    TEventLog log;
    log.Attach(o);
    o.Edit()->SetCirculantColor(1);
    o.Common()->SetAutoLoadLastPrj(true);
    o.Internet()->SetProxyUse(true);
    // The last Change stands alone because the internet part has no event of its own; its changes
    // show only in OnChange.
    EXPECT_EQ(log.Events, QStringList({"Edit", "Change", "Common", "Change", "Change"}));

    // Five colours in one update: one save.
    int saves = 0;
    // Takes the place of the log's own OnChange handler. From here on the log collects only Edit
    // and Common, and the general event is counted in saves.
    o.OnChange = [&](TSystemOptions_ *Sender) {
        ++saves;
        SaveSystemOptions(*Sender);
    };
    log.Events.clear();
    o.BeginUpdate();
    // Five different colours, so that a value written under another option's name would show in
    // the registry check below.
    o.Edit()->SetCirculantColor(0x010101);
    o.Edit()->SetObjectsColor(0x020202);
    o.Edit()->SetSnapCircleColor(0x030303);
    o.Edit()->SetSnapPointsColor(0x040404);
    o.Edit()->SetDefaultSnapPointColor(0x050505);
    EXPECT_TRUE(o.Updating());
    EXPECT_EQ(saves, 0);
    // EndUpdate raises Edit, Common and the general event once each, without regard to which part
    // changed: Common is logged although only Edit options were set.
    o.EndUpdate();
    EXPECT_FALSE(o.Updating());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(log.Events, QStringList({"Edit", "Common"}));
    EXPECT_EQ(ReadInt(HKEY_CURRENT_USER, EditKey, QStringLiteral("DefaultSnapPointColor")), 0x050505);

    // An empty update still raises all three.
    o.BeginUpdate();
    o.EndUpdate();
    // The second save comes from an update that changed nothing. Opening and closing an update is
    // therefore not free where OnChange saves.
    EXPECT_EQ(saves, 2);
}

// Each of the four values is judged alone. From the call (2, 1, 5, 0) the 2 and the 5 are refused
// and their places keep 0 and 2, while the 1 and the 0 are taken, giving (0, 1, 2, 0). The
// application is told once and one pair of events follows, not one for each value.
TEST_F(SystemOptions, Set3DOptionsTakesTheValidValuesOnly)
{
    TTestOptionsHost host;
    TSystemOptions_ o;
    o.SetApplication(&host);
    TEventLog log;
    log.Attach(o);
    o.Edit()->Set3DOptions(2, 1, 5, 0);
    qint32 n, np, op, opp;
    o.Edit()->Get3DOptions(n, np, op, opp);
    EXPECT_EQ(QList<qint32>({n, np, op, opp}), QList<qint32>({0, 1, 2, 0}));
    EXPECT_EQ(host.Calls, QStringList {"ApplyData3DOptions(0)"});
    EXPECT_EQ(log.Events, QStringList({"Edit", "Change"}));

    host.Calls.clear();
    o.Edit()->SetData3DOpen(1);
    o.Edit()->SetData3DNewByProject(false);
    // Set singly, the options reach the application with a number that tells them apart: 2 for
    // Data3DOpen and 1 for Data3DNewByProject. The combined call above uses 0.
    EXPECT_EQ(host.Calls, QStringList({"ApplyData3DOptions(2)", "ApplyData3DOptions(1)"}));
}

TEST_F(SystemOptions, KernelBoundSettersHandTheirValueToTheKernel)
{
    TTestOptionsHost host;
    // The recording kernel keeps the calls it receives as text, so the test can check the passed
    // value and how often it was passed.
    host.Kernel = ComPtr<TRecordingKernel>(new TRecordingKernel);
    TSystemOptions_ o;
    o.SetApplication(&host);
    TEventLog log;
    log.Attach(o);
    o.Edit()->SetUseZoomWindow(false); // the value it has: still handed on
    o.Edit()->SetUseZoomWindowMB(false);
    o.Edit()->SetUndo(256);
    // The value is limited before it is handed on, so the kernel gets 1024 and not 2000. The call
    // before it passes the present 256, which reaches the kernel as well but raises no event.
    o.Edit()->SetUndo(2000);
    EXPECT_EQ(host.Kernel->CallsOf(QStringLiteral("setUseZoomWindow")), QStringList {"setUseZoomWindow(false)"});
    EXPECT_EQ(host.Kernel->CallsOf(QStringLiteral("setUseZoomWindowMB")), QStringList {"setUseZoomWindowMB(false)"});
    EXPECT_EQ(host.Kernel->CallsOf(QStringLiteral("setUndoDepth")),
              QStringList({"setUndoDepth(256)", "setUndoDepth(1024)"}));
    EXPECT_FALSE(o.Edit()->UseZoomWindowMB());
    EXPECT_EQ(o.Edit()->Undo(), 1024);
    // Handing a value to the kernel and raising an event are separate matters: four setter calls
    // reached the kernel, two of them with a new value, and one pair of events came of it.
    EXPECT_EQ(log.Events, QStringList({"Edit", "Change"}));

    // The user-data folder: created, handed on, no change raised.
    host.Kernel->ClearCalls();
    log.Events.clear();
    // Two levels are named below the temporary folder so that the setter has to create the path as
    // a whole and not just its last part.
    const QString folder = TestTempFolder() + QStringLiteral("/userdata/deep");
    o.Common()->SetFolderForUserData(folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(host.Kernel->CallsOf(QStringLiteral("setUserDataFolder")),
              QStringList {"setUserDataFolder(" + folder + ")"});
    EXPECT_TRUE(log.Events.isEmpty());
}

// The calls are compared as one list, so their order matters along with their values. The four
// curve options all report through ApplyCurveOptions and are told apart by the numbers 1 to 4, in
// the order read, method, proc and length used here.
TEST_F(SystemOptions, SettersTellTheApplicationWhatFollowsFromThem)
{
    TTestOptionsHost host;
    TSystemOptions_ o;
    o.SetApplication(&host);
    o.Common()->SetMessagesToWindow(false);
    o.Common()->SetShowShortCutInHint(false);
    o.Common()->SetToolBarsShowHint(false);
    o.Edit()->SetAutoSaveInterval(120000);
    o.Edit()->SetCurveRead(1);
    o.Edit()->SetCurveMtd(1);
    o.Edit()->SetCurveProc(2.5);
    o.Edit()->SetCurveLen(7);
    // The same length again tells the application nothing: ApplyCurveOptions(4) appears once in
    // the list, although the setter ran twice.
    o.Edit()->SetCurveLen(7);
    EXPECT_EQ(
        host.Calls,
        QStringList({"MessagesToWindow(0)", "RefreshActionHints", "ToolBarsShowHint(0)", "AutoSaveInterval(120000)",
                     "ApplyCurveOptions(1)", "ApplyCurveOptions(2)", "ApplyCurveOptions(3)", "ApplyCurveOptions(4)"}));
    EXPECT_TRUE(o.EditByDialog(1));
    EXPECT_EQ(host.Calls.last(), QStringLiteral("EditSystemOptionsByDialog(1)"));
    // Without an application there is nobody to show the dialog. The call then gives false and
    // must not fail on the missing host.
    TSystemOptions_ alone;
    EXPECT_FALSE(alone.EditByDialog(0));
}

// The theme, the XP styles and the flat menu style are kept by the application's switcher once a
// host is set. The setters pass them on and the getters ask there, so the test looks at both
// sides.
TEST_F(SystemOptions, ThemeValuesLiveInTheSwitcher)
{
    TTestOptionsHost host;
    TSystemOptions_ o;
    o.SetApplication(&host);
    TEventLog log;
    log.Attach(o);
    const QStringList themes = host.Switcher.AvailableThemes();
    // The test needs a second theme to switch to. The ASSERT stops it before at(1) would reach
    // past the end of the list.
    ASSERT_GE(themes.size(), 2);
    const QString other = themes.at(1);
    o.Common()->SetToolBarsTheme(other.toLower());
    EXPECT_EQ(host.Switcher.Theme(), other); // the list's spelling
    EXPECT_EQ(o.Common()->GetToolBarsTheme(), other);
    // A name that is not in the list is ignored, and the theme set before stays.
    o.Common()->SetToolBarsTheme(QStringLiteral("No Such Theme"));
    EXPECT_EQ(o.Common()->GetToolBarsTheme(), other);
    o.Common()->SetEnableXPTheme(false);
    EXPECT_FALSE(host.Switcher.EnableXPStyles());
    o.Common()->SetFlatMenuStyle(1);
    EXPECT_EQ(host.Switcher.FlatMenuStyle(), 1);
    // Four setters ran but three counted as changes, since the unknown theme raised no event.
    EXPECT_EQ(log.Events.count(QStringLiteral("Common")), 3);

    SaveSystemOptions(o);
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, CommonKey, QStringLiteral("ToolBarsTheme")), other);
    EXPECT_EQ(ReadInt(HKEY_CURRENT_USER, CommonKey, QStringLiteral("EnableXPTheme")), 0);
    TTestOptionsHost fresh;
    TSystemOptions_ loaded;
    // The host has to be set before the load, because the loaded theme goes into its switcher. A
    // second host is used so that the values found there can come only from the registry.
    loaded.SetApplication(&fresh);
    loaded.LoadFromRegistry(HKEY_CURRENT_USER, SystemOptionsKey, InternetOptionsKey);
    EXPECT_EQ(fresh.Switcher.Theme(), other);
    EXPECT_EQ(fresh.Switcher.FlatMenuStyle(), 1);
}

// The parameter sets several log options together: logging on, clearing on, automatic placing off,
// and the events value from 48 to 112. No event is raised, so a handler that saves on OnChange
// does not write these settings to the registry.
TEST_F(SystemOptions, TheLogFileParameterSwitchesLoggingOnWithoutEvents)
{
    TSystemOptions_ o;
    TEventLog log;
    log.Attach(o);
    o.Common()->ApplyLogFileParameter(QStringLiteral("/tmp/run.log"));
    EXPECT_TRUE(o.Common()->CreateLogFile());
    EXPECT_TRUE(o.Common()->ClearLogFile());
    EXPECT_FALSE(o.Common()->AutoPlaceLogFile());
    EXPECT_EQ(o.Common()->LogFileEvents(), 112);
    EXPECT_EQ(o.Common()->LogFilePath(), QStringLiteral("/tmp/run.log"));
    EXPECT_TRUE(log.Events.isEmpty());
    // The exact text "_exeName" is a placeholder that is replaced by a path ending in ".log".
    // Other texts are taken as the path itself.
    o.Common()->ApplyLogFileParameter(QStringLiteral("_exeName"));
    EXPECT_TRUE(o.Common()->LogFilePath().endsWith(QLatin1String(".log")));
    EXPECT_NE(o.Common()->LogFilePath(), QStringLiteral("_exeName"));
    o.Common()->ApplyLogFileParameter(QStringLiteral("_EXENAME")); // only the exact spelling is resolved here
    EXPECT_EQ(o.Common()->LogFilePath(), QStringLiteral("_EXENAME"));
}

// ---------------------------------------------------------------------------------------------------------------
// Recent projects

class RecentProjects : public AppTest { };

TEST_F(RecentProjects, AddingKeepsEachExistingFileOnceAtTheTopWithinTheBound)
{
    TClosedData_ list;
    int updates = 0;
    list.OnUpdate = [&] { ++updates; };
    const QString a = MakeFile(QStringLiteral("a.xml"));
    const QString b = MakeFile(QStringLiteral("b.xml"));
    list.AddProject(a);
    list.AddProject(b);
    // Adding a project that is already listed moves it to the top and does not list it twice. It
    // still counts as an update, the third one.
    list.AddProject(a);
    EXPECT_EQ(list.ToStringList(), QStringList({a, b}));
    EXPECT_EQ(updates, 3);
    // A path without a file and an empty path are both dropped without notice, so the count of
    // entries and of updates stays as it was.
    list.AddProject(TestTempFolder() + QStringLiteral("/files/missing.xml"));
    list.AddProject(QString());
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(updates, 3);

    QStringList files;
    // Eleven files go into a list bounded at ten that already holds two. The newest ten remain,
    // p10 at the top down to p1 at index 9, while p0 and the two older entries fall out. Each
    // addition notifies, which takes the updates from 3 to 14.
    for (int i = 0; i < 11; ++i)
        files << MakeFile(QStringLiteral("p%1.xml").arg(i));
    for (const QString &f : files)
        list.AddProject(f);
    EXPECT_EQ(list.Count(), 10);
    EXPECT_EQ(list.Strings(0), files.last());
    EXPECT_EQ(list.Strings(9), files.at(1));

    // Quiet holds back the notification and not the change itself: the file does go to the top,
    // but the count stays at 14.
    list.Quiet = true;
    list.AddProject(a);
    EXPECT_EQ(updates, 14);
    list.SetMaxCount(3); // notifies whatever Quiet says
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(updates, 15);
    // A negative bound is refused and leaves 3 in force.
    list.SetMaxCount(-1);
    EXPECT_EQ(list.MaxProjectsCount(), 3);

    // The deleted file is still in the list, at the top since it was added last. Removing it
    // leaves two of the three entries, and Quiet is off again so that this is counted as update
    // 16.
    QFile::remove(a);
    list.Quiet = false;
    list.RemoveMissingFiles();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(updates, 16);
}

// Index 0 to 9 gives the digits and 10 to 35 the letters, so 10 is 'A' and 35, which is 10 plus
// 25, is 'Z'. Outside that range, below zero as well as above, a blank is returned.
TEST_F(RecentProjects, HotKeyCharacters)
{
    const std::pair<int, char> keys[] = {{0, '0'}, {9, '9'}, {10, 'A'}, {35, 'Z'}, {36, ' '}, {-1, ' '}};
    for (const auto &[index, key] : keys)
        EXPECT_EQ(TClosedData_::HotKeyChar(index), QLatin1Char(key)) << index;
}

TEST_F(RecentProjects, RegistryListsLoadInTheirOrderWithoutMissingFiles)
{
    QStringList files;
    for (int i = 0; i < 15; ++i)
        files << MakeFile(QStringLiteral("r%1.xml").arg(i));
    WriteValues(HKEY_CURRENT_USER, ClosedDataKey, [&](TRegistry &reg) {
        // The count covers the missing sixteenth entry too, so the load has to go through all
        // sixteen and leave out the one whose file is gone.
        reg.WriteInteger(QStringLiteral("ProjectsCount"), 16);
        for (int i = 0; i < 15; ++i)
            reg.WriteString(QStringLiteral("Project%1").arg(i), files.at(i));
        reg.WriteString(QStringLiteral("Project15"), TestTempFolder() + QStringLiteral("/files/gone.xml"));
        // The bound of 15 has to take effect on the loaded list itself; cut at the default of 10,
        // it would lose five of its files.
        reg.WriteInteger(QStringLiteral("MaxProjectsCount"), 15);
    });
    TSystemOptions_ o;
    o.LoadFromRegistry(HKEY_CURRENT_USER, SystemOptionsKey, InternetOptionsKey);
    // The stored order has to survive. Adding the entries from first to last through AddProject
    // would reverse it, since each new one goes to the top.
    EXPECT_EQ(o.Common()->ClosedData()->ToStringList(), files); // a bound above the default keeps the whole list
    EXPECT_EQ(o.Common()->ClosedData()->MaxProjectsCount(), 15);

    SaveSystemOptions(o);
    // The missing file is gone for good after a save: the count written is 15, not the 16 that was
    // read.
    EXPECT_EQ(ReadInt(HKEY_CURRENT_USER, ClosedDataKey, QStringLiteral("ProjectsCount")), 15);
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, ClosedDataKey, QStringLiteral("Project0")), files.at(0));
    EXPECT_EQ(ReadInt(HKEY_CURRENT_USER, ClosedDataKey, QStringLiteral("MaxProjectsCount")), 15);
}

TEST_F(RecentProjects, AMissingBoundKeepsTheDefault)
{
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << MakeFile(QStringLiteral("m%1.xml").arg(i));
    // No MaxProjectsCount is written here. Its absence must mean the default bound, and neither an
    // empty list nor an unlimited one.
    WriteValues(HKEY_CURRENT_USER, ClosedDataKey, [&](TRegistry &reg) {
        reg.WriteInteger(QStringLiteral("ProjectsCount"), 3);
        for (int i = 0; i < 3; ++i)
            reg.WriteString(QStringLiteral("Project%1").arg(i), files.at(i));
    });
    TSystemOptions_ o;
    o.LoadFromRegistry(HKEY_CURRENT_USER, SystemOptionsKey, InternetOptionsKey);
    TClosedData_ *list = o.Common()->ClosedData();
    EXPECT_EQ(list->ToStringList(), files);
    EXPECT_EQ(list->MaxProjectsCount(), TClosedData_::DefaultMaxProjectsCount);
    // Three loaded and eight added would make eleven, so one more than the bound is tried and the
    // list has to stop at ten.
    for (int i = 0; i < 8; ++i)
        list->AddProject(MakeFile(QStringLiteral("n%1.xml").arg(i)));
    EXPECT_EQ(list->Count(), 10);
}

// ---------------------------------------------------------------------------------------------------------------
// Proxy

class ProxyOptions : public AppTest { };

TEST_F(ProxyOptions, ParsesProxyTexts)
{
    struct TCase {
        const char *Text;
        bool Ok;
        const char *Host;
        qint32 Port;
    };
    // A text is either one host with its port or a list of entries by protocol, from which the
    // http entry is taken wherever it stands. A list without http fails, as does a port that is
    // missing or not a number; no default port is filled in.
    const TCase cases[] = {
        {"proxy.local:8080", true, "proxy.local", 8080},
        {"ftp=f.local:21 http=h.local:3128 https=s.local:443", true, "h.local", 3128},
        {"ftp=f.local:21 https=s.local:443", false, "", 0},
        {"proxy.local:eighty", false, "", 0},
        {"proxy.local", false, "", 0},
        {"http=h.local", false, "", 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        QString host;
        qint32 port = 0;
        EXPECT_EQ(TSystemOptions_Internet::ParseProxyText(QLatin1String(c.Text), host, port), c.Ok);
        // Host and port are compared only after a success, so the test says nothing about what
        // they hold when parsing fails.
        if (c.Ok) {
            EXPECT_EQ(host, QLatin1String(c.Host));
            EXPECT_EQ(port, c.Port);
        }
    }
}

TEST_F(ProxyOptions, TheSystemProxyIsTheDefault)
{
    // Set before the object is built, because the constructor looks the proxy up. From this
    // address only host and port are used: the password in it is not taken over.
    qputenv("http_proxy", "http://user:pw@cache.example.net:3128/");
    TSystemOptions_ o;
    EXPECT_EQ(o.Internet()->Proxy(), QStringLiteral("cache.example.net"));
    EXPECT_EQ(o.Internet()->ProxyPort(), 3128);
    EXPECT_TRUE(o.Internet()->ProxyUse());
    EXPECT_TRUE(o.Internet()->ProxyPassw().isEmpty());
    // Removed again for the second object below, and so that the variable does not reach tests
    // that run later in the same process.
    qunsetenv("http_proxy");
    TSystemOptions_ none;
    EXPECT_TRUE(none.Internet()->Proxy().isEmpty());
    EXPECT_FALSE(none.Internet()->ProxyUse());
}

TEST_F(ProxyOptions, ThePasswordLivesInTheCredentialStoreNeverInTheRegistry)
{
    // The account name is built from the root's name and the key, so it tells apart the passwords
    // of different registry places. Changing how it is built would leave passwords stored earlier
    // out of reach.
    const QString account = TSystemOptions_Internet::ProxyPasswordAccount(HKEY_CURRENT_USER, InternetOptionsKey);
    EXPECT_EQ(account, QStringLiteral("HKEY_CURRENT_USER\\") + InternetOptionsKey);
    {
        TSystemOptions_ o;
        o.Internet()->SetProxyPassw(QStringLiteral("top secret"));
        SaveSystemOptions(o);
    }
    EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, InternetOptionsKey, QStringLiteral("ProxyPassw")));
    QString secret;
    // An ASSERT, since comparing the secret makes sense only if one was found.
    ASSERT_TRUE(Secrets->ReadSecret(ProxyPasswordService, account, secret));
    EXPECT_EQ(secret, QStringLiteral("top secret"));

    TSystemOptions_ loaded;
    LoadSystemOptions(loaded);
    EXPECT_EQ(loaded.Internet()->ProxyPassw(), QStringLiteral("top secret"));

    // Clearing the password forgets it.
    loaded.Internet()->SetProxyPassw(QString());
    SaveSystemOptions(loaded);
    EXPECT_FALSE(Secrets->ReadSecret(ProxyPasswordService, account, secret));
}

namespace {
// A store whose secrets outlive the run, as the desktop's secret service.
struct TPersistentTestStore : TMemoryCredentialStore {
    // This answer decides whether a clear-text password may leave the registry. The secrets
    // themselves are still kept in memory, as in the base class.
    bool Persistent() const override { return true; }
};
} // namespace

// Follows one password through several starts. As long as the store does not outlive the run, the
// registry holds the only lasting copy, and removing it would lose the password at the next start.
// It may be deleted from the key only once a lasting store has it.
TEST_F(ProxyOptions, AClearTextPasswordMovesOnlyToAStoreThatOutlivesTheRun)
{
    WriteValues(HKEY_CURRENT_USER, InternetOptionsKey, [](TRegistry &reg) {
        reg.WriteString(QStringLiteral("ProxyPassw"), QStringLiteral("old clear text"));
        reg.WriteString(QStringLiteral("ProxyUser"), QStringLiteral("bob"));
    });
    // With a language in the key, LoadSystemOptions uses the current user's values alone, so the
    // default user plays no part in this test.
    WriteValues(HKEY_CURRENT_USER, SystemOptionsKey,
                [](TRegistry &reg) { reg.WriteString(QStringLiteral("CurrentLanguage"), QStringLiteral("en")); });
    const QString account = TSystemOptions_Internet::ProxyPasswordAccount(HKEY_CURRENT_USER, InternetOptionsKey);
    QStringList logged;
    // The sink writes to a local list by reference, so it has to be taken off again before the
    // test ends.
    SetPlatformLogSink([&](int, const QString &, const QString &text) { logged << text; });

    // Only the session store: two starts load and save, the password stays in the key and is used.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        TRegistry::Reload();
        TSystemOptions_ o;
        LoadSystemOptions(o);
        // Loading twice on the same object is meant: the notice about the clear-text password may
        // come once for each start, not once for each load. Two starts with two loads each have to
        // give two lines.
        LoadSystemOptions(o);
        EXPECT_EQ(o.Internet()->ProxyPassw(), QStringLiteral("old clear text"));
        // An unrelated change that differs in each start, 20 and then 21, so that the save has
        // something new to write while the password has to stay as it is.
        o.Common()->SetIconSize(20 + start);
        SaveSystemOptions(o);
        TRegistry::Reload();
        EXPECT_EQ(ReadText(HKEY_CURRENT_USER, InternetOptionsKey, QStringLiteral("ProxyPassw")),
                  QStringLiteral("old clear text"));
    }
    EXPECT_EQ(logged.filter(QStringLiteral("clear text")).size(), 2) << logged.join('\n').toStdString();
    SetPlatformLogSink(nullptr);
    QString secret;
    EXPECT_FALSE(Secrets->ReadSecret(ProxyPasswordService, account, secret));

    // A password changed meanwhile is kept current where it lives.
    {
        TSystemOptions_ o;
        LoadSystemOptions(o);
        // The new password has to replace the old one in the registry, since that is still where
        // it lives. Left only in the session store, it would be lost and the old one would return
        // at the next start.
        o.Internet()->SetProxyPassw(QStringLiteral("changed"));
        SaveSystemOptions(o);
    }
    TRegistry::Reload();
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, InternetOptionsKey, QStringLiteral("ProxyPassw")), QStringLiteral("changed"));

    // A later start with a store that keeps it: moved there, gone from the key.
    auto persistent = std::make_unique<TPersistentTestStore>();
    // The pointer is taken before the move, because SetCredentialStore takes over the object. It
    // can be used only as long as this store stays the current one.
    TPersistentTestStore *store = persistent.get();
    SetCredentialStore(std::move(persistent));
    {
        TSystemOptions_ o;
        LoadSystemOptions(o);
        EXPECT_EQ(o.Internet()->ProxyPassw(), QStringLiteral("changed"));
        SaveSystemOptions(o);
    }
    TRegistry::Reload();
    EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, InternetOptionsKey, QStringLiteral("ProxyPassw")));
    // Only the password leaves the key. The user name beside it stays in the registry.
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, InternetOptionsKey, QStringLiteral("ProxyUser")), QStringLiteral("bob"));
    ASSERT_TRUE(store->ReadSecret(ProxyPasswordService, account, secret));
    EXPECT_EQ(secret, QStringLiteral("changed"));
    // With the registry value gone, this object can have the password only from the store.
    TSystemOptions_ again;
    LoadSystemOptions(again);
    EXPECT_EQ(again.Internet()->ProxyPassw(), QStringLiteral("changed"));
}

TEST_F(ProxyOptions, TheStoreIsAskedOnlyWhenThePasswordChanges)
{
    // Counts each request and then passes it to the memory store, so the options see a store that
    // behaves as usual.
    struct TCountingStore : TMemoryCredentialStore {
        int Calls = 0;
        bool StoreSecret(const QString &S, const QString &A, const QString &V) override
        {
            ++Calls;
            return TMemoryCredentialStore::StoreSecret(S, A, V);
        }
        bool ReadSecret(const QString &S, const QString &A, QString &V) override
        {
            ++Calls;
            return TMemoryCredentialStore::ReadSecret(S, A, V);
        }
        bool DeleteSecret(const QString &S, const QString &A) override
        {
            ++Calls;
            return TMemoryCredentialStore::DeleteSecret(S, A);
        }
    };
    auto owned = std::make_unique<TCountingStore>();
    TCountingStore *store = owned.get();
    SetCredentialStore(std::move(owned));
    TSystemOptions_ o;
    LoadSystemOptions(o);
    // Loading may ask the store itself, so its calls are taken as the starting point and only
    // later ones are judged.
    const int afterLoad = store->Calls;
    o.Common()->SetIconSize(20);
    SaveSystemOptions(o);
    SaveSystemOptions(o);
    EXPECT_EQ(store->Calls, afterLoad);
    o.Internet()->SetProxyPassw(QStringLiteral("new"));
    SaveSystemOptions(o);
    SaveSystemOptions(o);
    // Two saves cost one request: the first stores the new password, and the second finds it
    // unchanged and leaves the store alone.
    EXPECT_EQ(store->Calls, afterLoad + 1);
    QString secret;
    // Reading through the counting store raises the count as well, so this check has to come after
    // the comparison above.
    EXPECT_TRUE(store->ReadSecret(ProxyPasswordService,
                                  TSystemOptions_Internet::ProxyPasswordAccount(HKEY_CURRENT_USER, InternetOptionsKey),
                                  secret));
    EXPECT_EQ(secret, QStringLiteral("new"));
}

// The language a locale gives the kernel: the C locale (plain or UTF-8, common on servers and in containers) is the
// program's own English, not "none".
TEST(UserLanguage, TheCLocaleIsEnglish)
{
    // A language may have a number without being among the codes tested above, as 27 for sk_SK.
    // One the function does not know, here ja_JP, gives 0, which is the "none" that the C locale
    // must not produce.
    const struct {
        const char *Name;
        qint32 Id;
    } cases[] = {{"C", 9}, {"C.UTF-8", 9}, {"en_US", 9}, {"cs_CZ", 5}, {"sk_SK", 27}, {"de_DE", 7}, {"ja_JP", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(LanguageIdOfLocale(QLocale(QString::fromLatin1(c.Name))), c.Id) << c.Name;
}
