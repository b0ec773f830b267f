/*
 * Carries project settings through a property container, the registry and the container's XML, and
 * compares what arrives with what left. The round trips change stored values with Scramble first,
 * so a value lost on the way differs from the expected dump instead of hiding behind its default.
 * Dump turns settings back into container XML, which lets one string comparison cover values,
 * types and attributes. The fallback tests damage a store in one place per table row and check
 * what the load puts there. Loads from a container use a project attached to a host; loads from
 * the registry also run on bare settings. Keys opened in a container must be released again, which
 * several tests check through OpenHandleCount.
 */
#include "ProjectTestSupport.h"

#include <functional>

namespace {

// Gives every value under a container key a value other than the one it holds, valid under every setter's rule:
// known coordinate systems, flipped switches, 1 <-> 2 for other numbers, folders, a grid size and a reversed order.
void Scramble(IPropCon &pc, qint32 key)
{
    // The attributes read for a value are handed back when it is written, because the dumps
    // compare them too and the kind in them decides which new value is valid. The helper returns
    // void since ASSERT_EQ needs that; a failed assertion leaves just the current level of the
    // recursion.
    qint32 values = 0;
    pc.valueCount(key, values);
    for (qint32 i = 0; i < values; ++i) {
        QString name;
        pc.valueName(key, i, name);
        TPropAttributes a;
        pc.getValueAttributes(key, name, a);
        TPropValueType type;
        pc.valueType(key, name, type);
        if (type == TPropValueType::pvDouble) {
            // 12.5 has an exact binary form, so the detour through registry text cannot change it
            // by rounding.
            pc.writeDouble(key, name, 12.5, a);
        } else if (type == TPropValueType::pvText) {
            // Kind 2 is the layer order: ten two-digit numbers in one text of 20 characters, here
            // running from 10 down to 01. Other texts get their own value name in the path, so two
            // folders with different names that were swapped by a store would show up.
            pc.writeText(key, name, a.Kind == 2 ? QStringLiteral("10090807060504030201") : QStringLiteral("/data/") + name, a);
        } else {
            qint32 v = 0;
            pc.readInteger(key, name, 0, v);
            // Kind 1 is a coordinate system, so 1001 becomes 1002 and 1002 becomes 1003. Kinds 3
            // and 40 are switches, where 0 becomes 1 and anything else 0. The remaining numbers
            // turn 1 into 2 and everything else into 1, so 0 becomes 1.
            if (a.Kind == 1)
                v = v == 1002 ? 1003 : 1002;
            else if (a.Kind == 3 || a.Kind == 40)
                v = v ? 0 : 1;
            else
                v = v == 1 ? 2 : 1;
            pc.writeInteger(key, name, v, a);
        }
    }
    // The values of a key are done before its subkeys. Each handle from subKey is released right
    // after the recursion, or the later check for zero open handles would fail.
    qint32 keys = 0;
    pc.subKeyCount(key, keys);
    for (qint32 i = 0; i < keys; ++i) {
        qint32 sub = 0;
        ASSERT_EQ(pc.subKey(key, OleVariant(i), sub), PC_OK);
        Scramble(pc, sub);
        pc.releaseKey(sub);
    }
}

// Opens the key without creating it. If that fails, the attributes argument keeps its old content,
// so a caller that reuses one variable would compare the attributes of its previous call; the
// returned "<no key>" is what tells the two apart.
QString ReadText(IPropCon &pc, const QString &path, const QString &name, TPropAttributes *attributes = nullptr)
{
    qint32 key = 0;
    if (pc.openKey(path, false, key) != PC_OK)
        return QStringLiteral("<no key>");
    QString text;
    pc.readText(key, name, QStringLiteral("<none>"), text);
    if (attributes)
        pc.getValueAttributes(key, name, *attributes);
    pc.releaseKey(key);
    return text;
}

} // namespace

// Every setting survives the container and then the registry: scrambled container -> settings -> registry ->
// fresh settings, each step compared as the container content.
TEST_F(ProjectTest, EverySettingSurvivesBothStores)
{
    TAttachedProject a;
    ComPtr<TPropCon> scrambled(new TPropCon);
    a.Settings().SaveToPropCon(scrambled.get());
    // Kept to prove that Scramble changed something. With equal dumps a load that does nothing
    // would pass the comparisons below.
    const QString initial = Dump(*scrambled);
    qint32 project = 0;
    ASSERT_EQ(scrambled->openKey(QStringLiteral("Project"), false, project), PC_OK);
    Scramble(*scrambled, project);
    scrambled->releaseKey(project);
    // Taken after Scramble, this dump is the reference for both stores.
    const QString expected = Dump(*scrambled);
    ASSERT_NE(expected, initial);

    a.Settings().BeginUpdate();
    a.Settings().LoadFromPropCon(scrambled.get());
    a.Settings().EndUpdate();
    // Dump saves the settings into a new container, so this covers loading and saving together. A
    // value the load skips would still have its old content and differ from the scrambled one.
    EXPECT_EQ(Dump(a.Settings()), expected);
    EXPECT_EQ(scrambled->OpenHandleCount(), 0);
    // Direct reads through the getters, because a load and a save that mix up the same two values
    // would cancel out in the dump. Edges_Show has kind 38, which Scramble treats as a plain
    // number and not as a switch, so its 1 became 2. The colour and the symbol held something
    // other than 1 and became 1.
    EXPECT_EQ(a.Settings().ShapeFileAreasEdges_Show(), 2);
    EXPECT_EQ(a.Settings().DGNAreasEdges_Color(), 1);
    EXPECT_EQ(a.Settings().MirelBlockAreasEdges_Symbol(), 1);

    a.Settings().SaveToRegistry(HKEY_CURRENT_USER, DefaultProjectRegistryKey);
    // These settings have no host, so the registry load has to work without one. The key is passed
    // with a closing backslash here and without one in the save above; both spellings must lead to
    // the same place.
    TMRProjectSettings_ b;
    b.LoadFromRegistry(HKEY_CURRENT_USER, DefaultProjectRegistryKey + QLatin1Char('\\'));
    EXPECT_EQ(Dump(b), expected);

    // From here on the registry is read directly, since a round trip alone would not notice a
    // changed layout that both directions share. Settings already stored under the present names
    // and types would no longer be found after such a change.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\") + DefaultProjectRegistryKey + QStringLiteral("\\View")));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("LayersOrder")), TRegDataType::rdBinary);
    // The registry keeps one byte per layer where the container keeps two decimal digits: the text
    // "10" becomes 0x0a and "09" becomes 0x09. The length 10 is given explicitly, so the bytes are
    // not taken as a terminated string.
    EXPECT_EQ(reg.ReadBinary(QStringLiteral("LayersOrder")), QByteArray("\x0a\x09\x08\x07\x06\x05\x04\x03\x02\x01", 10));
    // The registry key is "Select " with a blank before the backslash, while the container path
    // has "Select" without it. The same holds for "HighLight " below.
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\") + DefaultProjectRegistryKey + QStringLiteral("\\View\\Select \\Texts")));
    EXPECT_EQ(reg.GetValueNames().size(), 3);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\") + DefaultProjectRegistryKey + QStringLiteral("\\View\\HighLight \\Areas")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Transparency")), 1);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\") + DefaultProjectRegistryKey + QStringLiteral("\\View\\Grids")));
    // The grid size is a string in the registry but a double in the container, so the load has to
    // parse it.
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Size")), TRegDataType::rdString);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\") + DefaultProjectRegistryKey + QStringLiteral("\\CS")));
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("DefaultGausBlockCS")));
}

TEST_F(ProjectTest, TheContainerHoldsTheKeysWithTheirAttributes)
{
    // Fresh settings without a host are enough, as this test saves and never loads. It pins paths,
    // types, captions, icons and kinds by literal value, which the round trips cannot do because
    // they compare the code with itself.
    TMRProjectSettings_ s;
    ComPtr<TPropCon> pc(new TPropCon);
    s.SaveToPropCon(pc.get());

    TPropAttributes a;
    EXPECT_EQ(ReadText(*pc, QStringLiteral("Project\\View\\LayersOrder"), QStringLiteral("LayersOrder"), &a),
              QStringLiteral("01020304050607080910"));
    // The fields stand in the order tag, caption, icon, kind. The kinds checked here are the ones
    // Scramble goes by: 2 for the layer order, 3 for a switch, 1 for a coordinate system.
    EXPECT_EQ(a, (TPropAttributes{QStringLiteral("kd_LayersOrder"), QString(), QString(), 2}));
    ReadText(*pc, QStringLiteral("Project\\View\\LayersOrder"), QStringLiteral("UseLayersOrder"), &a);
    EXPECT_EQ(a, (TPropAttributes{QStringLiteral("kd_UseLayersOrder"), QString(), QString(), 3}));
    EXPECT_EQ(ReadText(*pc, QStringLiteral("Project\\CS"), QStringLiteral("DefaultCS"), &a), QStringLiteral("1001"));
    EXPECT_EQ(a, (TPropAttributes{QString(), QStringLiteral("|kd_DefaultCS|"), QStringLiteral("_coordSys"), 1}));
    ReadText(*pc, QStringLiteral("Project\\View\\HighLight\\Areas"), QStringLiteral("Transparency"), &a);
    EXPECT_EQ(a.Caption, QStringLiteral("|kd_HighlightAreasTransparency|"));
    ReadText(*pc, QStringLiteral("Project\\View\\ShapeFile\\Areas"), QStringLiteral("Edges_Show"), &a);
    // Kind 38 is not among the switch kinds in Scramble, which is why the round trip expects 2 for
    // this value.
    EXPECT_EQ(a, (TPropAttributes{QString(), QStringLiteral("|kd_SFAreasEdgeShow|"), QStringLiteral("_visible"), 38}));

    // A sample of keys from different depths of the tree. Keys carry kind 0. The comparison is
    // case-sensitive: the tag of the key is "kd_layersOrder", while the value of that name inside
    // it has "kd_LayersOrder".
    const struct { const char *Path, *Tag, *Caption, *Icon; } keys[] = {
        {"Project", "", "|kd_ProjectSettings|", "_project"},
        {"Project\\View\\LayersOrder", "kd_layersOrder", "|kd_LayersOrder|", "_layers"},
        {"Project\\View\\OpenGis", "", "|kd_ViewOGIS|", "_database"},
        {"Project\\View\\MirelBlock\\Lines", "", "|kd_MBLines|", "_line"},
        {"Project\\View\\Select\\Texts", "", "|kd_SelectTexts|", "_text"},
        {"Project\\MapWindow\\PreviewWindow", "", "|kd_PreviewWindow|", "_window_Preview"},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.Path);
        qint32 key = 0;
        ASSERT_EQ(pc->openKey(QLatin1String(k.Path), false, key), PC_OK);
        ASSERT_EQ(pc->getKeyAttributes(key, a), PC_OK);
        EXPECT_EQ(a, (TPropAttributes{QLatin1String(k.Tag), QLatin1String(k.Caption), QLatin1String(k.Icon), 0}));
        pc->releaseKey(key);
    }
    qint32 project = 0, count = 0;
    pc->openKey(QStringLiteral("Project"), false, project);
    pc->subKeyCount(project, count);
    EXPECT_EQ(count, 7); // Other, CS, CodePage, AutoDBItems, View, MapWindow, 3D
    pc->releaseKey(project);
    qint32 grids = 0;
    pc->openKey(QStringLiteral("Project\\View\\Grids"), false, grids);
    TPropValueType type;
    pc->valueType(grids, QStringLiteral("Size"), type);
    // Scramble chooses its branch by this type, and the XML has to bring it back as well.
    EXPECT_EQ(type, TPropValueType::pvDouble);
    pc->releaseKey(grids);
    // Covers the handles of ReadText as well as those opened by hand above.
    EXPECT_EQ(pc->OpenHandleCount(), 0);
}

// Registry values that are missing, of another type or out of range end the load with the documented values.
TEST_F(ProjectTest, RegistryLoadFallsBackOnBadValues)
{
    // Ends in a backslash so that the rows can append a subkey directly. WriteValues puts the
    // leading one in front.
    const QString root = DefaultProjectRegistryKey + QLatin1Char('\\');
    // Write prepares the registry before the settings exist, and Check looks at them after the
    // load. An empty Write stands for a registry without any project values.
    struct TCase {
        const char *Name;
        std::function<void()> Write;
        std::function<void(const TMRProjectSettings_ &)> Check;
    };
    // A bad value must not stop its neighbours: a grid size stored as integer 7 ends as 100, yet
    // Color 5 from the same key arrives. DefaultCS alone also sets the system for rasters, but not
    // the DGN one, which is 1005. A short layer order replaces just the leading places: bytes 05
    // 07 over 01 02 03... give 05 07 03..., so 05 and 07 occur twice. Eleven bytes are ignored as
    // a whole. AreasPrecision 15 stays 15 here, while the container load cuts it to 10.
    const TCase cases[] = {
        {"code page 7", [&] { WriteValues(root + "CodePage", [](TRegistry &r) { r.WriteInteger("DefaultCodePage", 7); }); },
         [](auto &s) { EXPECT_EQ(s.DefaultCodePage(), 1); }},
        {"code page -2", [&] { WriteValues(root + "CodePage", [](TRegistry &r) { r.WriteInteger("DefaultCodePage", -2); }); },
         [](auto &s) { EXPECT_EQ(s.DefaultCodePage(), 0); }},
        {"DefaultCS alone", [&] { WriteValues(root + "CS", [](TRegistry &r) { r.WriteInteger("DefaultCS", 1002); }); },
         [](auto &s) { EXPECT_EQ(s.DefaultCS(), 1002); EXPECT_EQ(s.DefaultCSForRasters(), 1002); EXPECT_EQ(s.DefDGNCSiD(), 1005); }},
        {"no CS subkey", [] {}, [](auto &s) { EXPECT_EQ(s.DefaultCS(), 1001); EXPECT_EQ(s.DefaultCSForRasters(), 1001); }},
        {"grid size with comma", [&] { WriteValues(root + "View\\Grids", [](TRegistry &r) { r.WriteString("Size", "12,5"); }); },
         [](auto &s) { EXPECT_EQ(s.GridsSize(), 12.5); }},
        {"grid size with point", [&] { WriteValues(root + "View\\Grids", [](TRegistry &r) { r.WriteString("Size", "12.5"); }); },
         [](auto &s) { EXPECT_EQ(s.GridsSize(), 12.5); }},
        {"grid size no number", [&] { WriteValues(root + "View\\Grids", [](TRegistry &r) { r.WriteString("Size", "abc"); }); },
         [](auto &s) { EXPECT_EQ(s.GridsSize(), 100.0); }},
        {"grid size as integer", [&] { WriteValues(root + "View\\Grids", [](TRegistry &r) { r.WriteInteger("Size", 7); r.WriteInteger("Color", 5); }); },
         [](auto &s) { EXPECT_EQ(s.GridsSize(), 100.0); EXPECT_EQ(s.GridsColor(), 5); }},
        {"select key without its blank",
         [&] {
             // Lines is written under the name without the blank and must be ignored, so its Show
             // ends as 0 and not 3. Areas is written under the name with the blank and must arrive
             // as 4.
             WriteValues(root + "View\\Select\\Lines", [](TRegistry &r) { r.WriteInteger("Show", 3); });
             WriteValues(root + "View\\Select \\Areas", [](TRegistry &r) { r.WriteInteger("Show", 4); });
         },
         [](auto &s) { EXPECT_EQ(s.SelectLinesShow(), 0); EXPECT_EQ(s.SelectAreasShow(), 4); }},
        {"transparency colour as text",
         [&] { WriteValues(root + "View\\Rasters", [](TRegistry &r) { r.WriteString("RasterTransparencyColor", "255"); r.WriteInteger("RasterEdge", 9); }); },
         [](auto &s) { EXPECT_EQ(s.RasterTransparencyColor(), 0); EXPECT_EQ(s.RasterEdge(), 2); }},
        {"areas precision bypasses the clamp",
         [&] { WriteValues(root + "AutoDBItems", [](TRegistry &r) { r.WriteInteger("AreasPrecision", 15); }); },
         [](auto &s) { EXPECT_EQ(s.AreasPrecision(), 15); }},
        {"short layers order, no UseLayersOrder",
         [&] { WriteValues(root + "View", [](TRegistry &r) { r.WriteBinary("LayersOrder", QByteArray("\x05\x07", 2)); }); },
         [](auto &s) { EXPECT_EQ(EncodeLayersOrder(s.LayersOrder()), "05070304050607080910"); EXPECT_TRUE(s.UseLayersOrder()); }},
        {"long layers order, order as text",
         [&] { WriteValues(root + "View", [](TRegistry &r) { r.WriteBinary("LayersOrder", QByteArray(11, '\x02')); r.WriteString("UseLayersOrder", "0"); }); },
         [](auto &s) { EXPECT_EQ(EncodeLayersOrder(s.LayersOrder()), "01020304050607080910"); EXPECT_TRUE(s.UseLayersOrder()); }},
        {"edge colour and symbol of areas",
         [&] { WriteValues(root + "View\\DGN\\Areas", [](TRegistry &r) { r.WriteInteger("Edges_Color", 77); r.WriteInteger("Edges_Symbol", 3); r.WriteInteger("Edges_Show", 0); }); },
         [](auto &s) { EXPECT_EQ(s.DGNAreasEdges_Color(), 77); EXPECT_EQ(s.DGNAreasEdges_Symbol(), 3); EXPECT_FALSE(s.DGNAreasEdges_Show()); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // SetUp runs once for the whole test, so each row has to clear what the previous one
        // wrote. Otherwise the row without a CS subkey would find the 1002 of the row before it.
        ClearRegistry();
        c.Write();
        TMRProjectSettings_ s;
        // 55 is neither 12.5 nor 100, so the sizes expected above can come from nowhere but the
        // load.
        s.SetGridsSize(55); // the registry always sets the size when "View\Grids" opens
        EXPECT_NO_THROW(s.LoadFromRegistry(HKEY_CURRENT_USER, DefaultProjectRegistryKey));
        c.Check(s);
    }
}

// Container values that are missing or no numbers end the load with the documented fallbacks.
TEST_F(ProjectTest, ContainerLoadFallsBack)
{
    // Edit changes a container that was saved from a prepared state, so a row damages one spot and
    // leaves the rest as it was.
    struct TCase {
        const char *Name;
        std::function<void(IPropCon &)> Edit;
        std::function<void(const TMRProjectSettings_ &)> Check;
    };
    // The variant decides what happens: an empty one deletes the value, a string is written as
    // text and anything else as an integer. The key is opened with creation allowed, which one row
    // uses to bring back a key it has just deleted.
    const auto set = [](IPropCon &pc, const QString &path, const QString &name, const OleVariant &value) {
        qint32 key = 0;
        ASSERT_EQ(pc.openKey(path, true, key), PC_OK);
        if (value.IsEmpty())
            pc.deleteValue(key, name);
        else if (value.VType() == varOleStr)
            pc.writeText(key, name, value.AsString(), {});
        else
            pc.writeInteger(key, name, value.AsInteger(), {});
        pc.releaseKey(key);
    };
    // A missing value and a missing key differ: without Maximized the window ends maximized,
    // without the whole MapWindow key it keeps the prepared false. The layer order is taken as a
    // whole or not at all: 18 characters are too few, and one "xx" among 20 gives the default
    // order, while the 3D value is still loaded after it. In the reversed order layer 10 has index
    // 0 and layer 1 index 9.
    const TCase cases[] = {
        {"areas precision clamped", [&](IPropCon &pc) { set(pc, "Project\\AutoDBItems", "AreasPrecision", OleVariant(15)); },
         [](auto &s) { EXPECT_EQ(s.AreasPrecision(), 10); }},
        {"reversed order", [&](IPropCon &pc) { set(pc, "Project\\View\\LayersOrder", "LayersOrder", OleVariant(QStringLiteral("10090807060504030201"))); },
         [](auto &s) { EXPECT_EQ(s.IndexInLayersOrder(10), 0); EXPECT_EQ(s.IndexInLayersOrder(1), 9); }},
        {"18 characters", [&](IPropCon &pc) { set(pc, "Project\\View\\LayersOrder", "LayersOrder", OleVariant(QStringLiteral("010203040506070809"))); },
         [](auto &s) { EXPECT_EQ(EncodeLayersOrder(s.LayersOrder()), "01020304050607080910"); }},
        {"20 characters, no numbers; the load goes on",
         [&](IPropCon &pc) {
             set(pc, "Project\\View\\LayersOrder", "LayersOrder", OleVariant(QStringLiteral("1009080706050403xx01")));
             set(pc, "Project\\3D", "Data3DNew", OleVariant(1));
         },
         [](auto &s) { EXPECT_EQ(EncodeLayersOrder(s.LayersOrder()), "01020304050607080910"); EXPECT_EQ(s.Data3DNew(), 1); }},
        {"map window without Maximized", [&](IPropCon &pc) { set(pc, "Project\\MapWindow", "Maximized", OleVariant()); },
         [](auto &s) { EXPECT_TRUE(s.MapWindowMaximized()); EXPECT_EQ(s.MapWindowColor(), 0x00FF00); }},
        {"no map window key", [&](IPropCon &pc) { pc.deleteKey("Project\\MapWindow"); },
         [](auto &s) { EXPECT_FALSE(s.MapWindowMaximized()); EXPECT_EQ(s.MapWindowColor(), 0x00FF00); }},
        {"empty rasters key",
         [&](IPropCon &pc) {
             // Deleting the key and then removing a value "x" through set leaves a Rasters key
             // that exists but holds nothing. The prepared colours 5 and 3 must then give way to 0
             // and 0x0000FF, so an empty key is not treated like an absent one.
             pc.deleteKey("Project\\View\\Rasters");
             set(pc, "Project\\View\\Rasters", "x", OleVariant());
         },
         [](auto &s) { EXPECT_EQ(s.RasterTransparencyColor(), 0); EXPECT_TRUE(s.RasterTransparency()); EXPECT_EQ(s.RasterEdgeColor(), 0x0000FF); }},
        {"raster transparency 2 is not 1", [&](IPropCon &pc) { set(pc, "Project\\View\\Rasters", "RasterTransparency", OleVariant(2)); },
         [](auto &s) { EXPECT_FALSE(s.RasterTransparency()); }},
        {"texts that are no numbers",
         [&](IPropCon &pc) {
             set(pc, "Project\\CodePage", "DefaultCodePage", OleVariant(QStringLiteral("abc")));
             set(pc, "Project\\AutoDBItems", "AutoDBItemsPrecision", OleVariant(QStringLiteral("abc")));
             set(pc, "Project\\View\\LayersOrder", "UseLayersOrder", OleVariant(QStringLiteral("abc")));
             set(pc, "Project\\CS", "DefaultCS", OleVariant(QStringLiteral("abc")));
         },
         [](auto &s) {
             // Text that is no number gives code page 1, whereas a missing value gives 0 in the
             // next row.
             EXPECT_EQ(s.DefaultCodePage(), 1);
             EXPECT_EQ(s.AutoDBItemsPrecision(), 3);
             EXPECT_TRUE(s.UseLayersOrder());
             // The coordinate system keeps the prepared 1002 when its text cannot be read.
             EXPECT_EQ(s.DefaultCS(), 1002);
         }},
        {"missing values",
         [&](IPropCon &pc) {
             set(pc, "Project\\CS", "DefaultCSForRasters", OleVariant());
             set(pc, "Project\\Other", "TextDrawScale", OleVariant());
             set(pc, "Project\\Other", "FolderForRasters", OleVariant());
             set(pc, "Project\\View\\Lines", "Vertexes_Color", OleVariant());
             set(pc, "Project\\View\\Select\\Lines", "Symbol", OleVariant());
             set(pc, "Project\\CodePage", "DefaultCodePage", OleVariant());
         },
         [](auto &s) {
             // The rasters had 1003 of their own. Without a stored value they end with the 1002 of
             // DefaultCS.
             EXPECT_EQ(s.DefaultCSForRasters(), 1002);
             EXPECT_EQ(s.TextDrawScale(), 777); // the process-wide value
             EXPECT_EQ(s.FolderForRasters(), QString());
             EXPECT_EQ(s.Vertexes_Color(), 0x0000FF);
             EXPECT_EQ(s.SelectLinesSymbol(), 0);
             EXPECT_EQ(s.DefaultCodePage(), 0);
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new project per row, so that no row starts from what an earlier load left behind.
        TAttachedProject p;
        TMRProjectSettings_ &s = p.Settings();
        // A state that differs from every fallback named above.
        s.SetDefaultCS(1002);
        s.SetDefaultCSForRasters(1003);
        s.SetDefaultCodePage(0);
        s.SetMapWindowMaximized(false);
        s.SetMapWindowColor(0x00FF00);
        s.SetRasterTransparency(true);
        s.SetRasterTransparencyColor(5);
        s.SetRasterEdgeColor(3);
        s.SetFolderForRasters(QStringLiteral("/rasters"));
        ComPtr<TPropCon> pc(new TPropCon);
        // The container is saved before the text scale is changed. The settings then hold 5 and
        // the process 777, neither of which was in effect at the save, so the expected 777 shows
        // which source a missing scale falls back to. TearDown puts the process-wide value back to
        // 1000.
        s.SaveToPropCon(pc.get());
        s.SetTextDrawScale(5);
        SetDefaultTextDrawScale(777);
        c.Edit(*pc);
        s.BeginUpdate();
        EXPECT_NO_THROW(s.LoadFromPropCon(pc.get()));
        s.SetUpdating(false);
        c.Check(s);
        // Handles have to be released on the fallback paths too, such as a key that is absent or
        // empty.
        EXPECT_EQ(pc->OpenHandleCount(), 0);
    }
}

TEST_F(ProjectTest, MachineWideIdsComeBackAfterTheProjectsOwn)
{
    // A missing key or value reads as "-", which keeps it apart from a stored 0.
    const auto read = [](const char *name) -> QString {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + MirelNTRegistryKey) || !reg.ValueExists(QLatin1String(name)))
            return QStringLiteral("-");
        return QString::number(reg.ReadInteger(QLatin1String(name)));
    };
    // The order is DGN, Gauss block, shape file, laser scan. The lists During and After in the
    // table follow it.
    const auto machine = [&] {
        return QStringList({read("DefDGNCSiD"), read("DefGaussBlockCSiD"), read("DefShapeFileCSiD"), read("DefLaserScanCSiD")});
    };
    struct TCase {
        const char *Name;
        bool Written;  // the key holds ids at construction
        bool Twice;    // Set, Set, Back
        QStringList During, After;
    };
    // In the first row the shape file id is 1002 at construction, 1003 just before the bracket and
    // 1001 within it. It must return to 1003, so the ids to restore are those found by SetDefCSiDs
    // and not those seen at construction. A second SetDefCSiDs must not remember the project's own
    // ids, or After would repeat During. With nothing there before, the project's ids stay after
    // BackDefCSiDs. The laser scan id is left alone throughout.
    const TCase cases[] = {
        {"set and back", true, false, {"1005", "1003", "1001", "1001"}, {"1002", "1002", "1003", "1001"}},
        {"set, set, back", true, true, {"1005", "1003", "1001", "1001"}, {"1002", "1002", "1003", "1001"}},
        {"nothing there before", false, false, {"1005", "1003", "1005", "-"}, {"1005", "1003", "1005", "-"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ClearRegistry();
        if (c.Written)
            WriteValues(MirelNTRegistryKey, [](TRegistry &r) {
                r.WriteInteger("DefDGNCSiD", 1002);
                r.WriteInteger("DefGaussBlockCSiD", 1002);
                r.WriteInteger("DefShapeFileCSiD", 1002);
                r.WriteInteger("DefLaserScanCSiD", 1001);
            });
        // The project is created after the ids are written, so that its settings can see them at
        // construction.
        TAttachedProject p;
        TMRProjectSettings_ &s = p.Settings();
        s.SetDefDGNCSID(1005);
        s.SetDefGaussBlockCSID(1003);
        s.SetDefShapeFileCSID(c.Written ? 1001 : 1005);
        // Someone else writes the key between construction and the bracket.
        if (c.Written)
            WriteValues(MirelNTRegistryKey, [](TRegistry &r) { r.WriteInteger("DefShapeFileCSiD", 1003); });
        s.SetDefCSiDs();
        if (c.Twice)
            s.SetDefCSiDs();
        EXPECT_EQ(machine(), c.During);
        s.BackDefCSiDs();
        EXPECT_EQ(machine(), c.After);
    }

    ClearRegistry();
    // One id goes into all four values, the laser scan one included, which the bracket above does
    // not touch.
    TMRProjectSettings_::WriteDefCSiDToRegistry(1003);
    EXPECT_EQ(machine(), QStringList({"1003", "1003", "1003", "1003"}));
    // The project has no registry values of its own here, so the 1003 must come from the ids just
    // written. With those absent as well, the load gives 1001, as the row "no CS subkey" above
    // expects.
    TMRProjectSettings_ s;
    s.LoadFromRegistry(HKEY_CURRENT_USER, DefaultProjectRegistryKey);
    EXPECT_EQ(s.DefaultCS(), 1003);
    EXPECT_EQ(s.DefaultCSForRasters(), 1003);
    EXPECT_EQ(s.DefShapeFileCSiD(), 1003);
}

// A project file keeps the settings as the container's XML: written out and read into a fresh container, every
// setting comes back (a reopened project keeps its own coordinate system, for one).
TEST_F(ProjectTest, EverySettingSurvivesTheContainersXml)
{
    // Scrambled in the same way as for the registry, so that a setting lost in the XML cannot pass
    // as a default.
    TAttachedProject a;
    ComPtr<TPropCon> scrambled(new TPropCon);
    a.Settings().SaveToPropCon(scrambled.get());
    qint32 project = 0;
    ASSERT_EQ(scrambled->openKey(QStringLiteral("Project"), false, project), PC_OK);
    Scramble(*scrambled, project);
    scrambled->releaseKey(project);
    const QString expected = Dump(*scrambled);

    QDomDocument doc;
    QDomElement node;
    ASSERT_EQ(scrambled->saveToXML(doc, node, 0, nullptr), S_OK);
    ASSERT_FALSE(node.isNull());
    // saveToXML fills the node but leaves it to the caller to put it into the document; without
    // this the text below would lack the settings.
    doc.appendChild(node);
    QDomDocument reread;
    // Turning the document into bytes and parsing them again matters, as handing over the same
    // tree would not show whether the content survives being written as text.
    ASSERT_TRUE(bool(reread.setContent(doc.toByteArray())));
    ComPtr<TPropCon> fresh(new TPropCon);
    ASSERT_EQ(fresh->loadFromXML(reread, reread.documentElement(), nullptr), S_OK);

    // A second attached project, so nothing can be left over from the first and coordinate system
    // ids still reach the host's manager.
    TAttachedProject b;
    b.Settings().BeginUpdate();
    b.Settings().LoadFromPropCon(fresh.get());
    b.Settings().EndUpdate();
    EXPECT_EQ(Dump(b.Settings()), expected);
}
