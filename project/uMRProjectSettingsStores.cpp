// The three stores of the project settings: registry default, property container and their shared table of keys
// and values.
#include "project/uMRProjectSettings.h"

#include "foundation/uConvertTools.h"
#include "outside/uMRKernelIntf.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"

#include <optional>

using S = TMRProjectSettings_;

namespace {

// Int and Bool share GetInt, SetInt and StoreInt, and Text uses GetText and SetText. Double and
// Order have no accessors: the loads and saves use FGridsSize and FLayersOrder themselves, so a
// second value of either type would read and write the same field as the first.
enum class TStoreType { Int, Bool, Double, Text, Order };

// What a container value that is missing or cannot be read falls back to, besides a fixed number.
enum class TFallback { Fixed, CurrentDefaultCS, TextDrawScale, TextDrawRelScale };

} // namespace

// One value of a key: its names in the registry and in the container, its attributes, how it is read and written,
// and the container load's fallbacks (nullopt: unchanged).
struct TMRProjectSettings_::TStoreValue {
    // value() gives RegName and Name the same text, and Reg() then changes RegName alone. Stored
    // data is found by these names, so renaming one makes the loads treat older data as missing.
    QString RegName;
    QString Name;
    TStoreType Type = TStoreType::Int;
    QString Tag, Caption, Icon;
    // Handed to the container as the last attribute of the value; the registry load and save don't
    // use it.
    qint32 Kind = 0;
    // Both saves call it for each Int and Bool value, so it must be set for them; calling an empty
    // std::function throws.
    std::function<qint32(const S &)> GetInt;
    // May be null only if RegDirect and ConDirect are both set, as for UseLayersOrder and
    // RasterTransparency; otherwise a load would call an empty function.
    std::function<void(S &, qint32)> SetInt;   // through the setter
    // Needed as soon as one of the two direct flags is set. The format, selection and highlight
    // values pass nullptr here, so Direct() must not be put on them without adding a store
    // function.
    std::function<void(S &, qint32)> StoreInt; // directly into the field
    // Direct() sets this flag alone, so such a value still goes through its setter when it comes
    // from the container.
    bool RegDirect = false;                    // the registry load stores directly
    bool ConDirect = false;                    // the container load stores directly
    // Missing applies when the container key is there but the value is not, Failed when the value
    // exists but its integer read fails. The registry load looks at neither.
    std::optional<qint32> Missing, Failed;
    // Anything but Fixed is tested before Missing and Failed, which then have no effect on that
    // value.
    TFallback Fallback = TFallback::Fixed;
    // Texts, the grid size.
    std::function<QString(const S &)> GetText;
    // Gets an empty text when the container has no readable value, so it must cope with one.
    std::function<void(S &, const QString &)> SetText;

    // These five return the value itself so that they can be chained behind value(). They work on
    // an element inside the key's vector, so a chain has to end before the next value is added to
    // that key.
    TStoreValue &Reg(const QString &name) { RegName = name; return *this; }
    TStoreValue &Direct() { RegDirect = true; return *this; }
    // Makes a missing and an unreadable container value end the same way. A later OnFail or
    // OnMissing in the chain can still change one of the two.
    TStoreValue &Both(qint32 v) { Missing = v; Failed = v; return *this; }
    // Leaves Missing at nullopt unless it was set before, so an absent value keeps the field while
    // an unreadable one is replaced by v.
    TStoreValue &OnFail(qint32 v) { Failed = v; return *this; }
    TStoreValue &OnMissing(qint32 v) { Missing = v; return *this; }
};

// A key with an empty RegKey and no Values is a pure heading: SaveToPropCon creates it and sets
// its caption and icon, and both loads and SaveToRegistry pass over it.
struct TMRProjectSettings_::TStoreKey {
    // Relative to the Key given to the registry methods. It can differ from the tail of Path, so
    // the two must be kept as separate texts.
    QString RegKey; // empty: not in the registry
    // LoadOrder also finds the "Other" and "CS" keys by this text, even for the registry load.
    QString Path;   // below the container's root
    QString Tag, Caption, Icon;
    std::vector<TStoreValue> Values;
};

namespace {

// Puts the key between bars, so "kd_CSSettings" becomes "|kd_CSSettings|". An empty key stays
// empty instead of becoming "||", which matters for values without a caption such as
// UseLayersOrder.
QString Bars(const QString &key)
{
    return key.isEmpty() ? QString() : QLatin1Char('|') + key + QLatin1Char('|');
}

} // namespace

// Expands to three lambdas separated by commas, which fill the get, set and store parameters of
// value() in that order. The cast in the store lambda converts to the field's own type, so for a
// bool field any number but 0 becomes true.
#define MR_INT(Field, Setter)                                                                                        \
    [](const S &s) { return qint32(s.Field); }, [](S &s, qint32 v) { s.Setter(v); },                               \
        [](S &s, qint32 v) { s.Field = decltype(s.Field)(v); }

// The table is built on the first call and shared by all settings objects. That works because its
// functions get the object as an argument and capture nothing but indexes by value. Both saves
// follow the order of this table, and the loads follow LoadOrder.
const std::vector<TMRProjectSettings_::TStoreKey> &TMRProjectSettings_::StoreKeys()
{
    static const std::vector<TStoreKey> keys = [] {
        std::vector<TStoreKey> k;
        // The builders make 48 keys: 24 for the six formats with their three geometries, and 24
        // others. A key beyond the reserved 64 would move the vector and leave the pointers
        // returned by key() dangling, so raise the number before the table outgrows it.
        k.reserve(64); // the builders below hold pointers to the keys
        // The key's Tag starts empty; the layers order key sets its own afterwards.
        const auto key = [&k](const QString &reg, const QString &path, const QString &caption, const QString &icon) {
            k.push_back({reg, path, QString(), caption, icon, {}});
            return &k.back();
        };
        // Appends one value and returns a reference to it for the chained calls. The reference
        // holds only until the next value is added to the same key, because that may move the
        // vector.
        const auto value = [](TStoreKey *key, const QString &name, TStoreType type, const QString &caption,
                              const QString &icon, qint32 kind, std::function<qint32(const S &)> get,
                              std::function<void(S &, qint32)> set,
                              std::function<void(S &, qint32)> store) -> TStoreValue & {
            TStoreValue v;
            v.RegName = name;
            v.Name = name;
            v.Type = type;
            v.Caption = caption;
            v.Icon = icon;
            v.Kind = kind;
            v.GetInt = std::move(get);
            v.SetInt = std::move(set);
            v.StoreInt = std::move(store);
            key->Values.push_back(std::move(v));
            return key->Values.back();
        };
        const TStoreType I = TStoreType::Int, B = TStoreType::Bool;
        const QString none;

        // Heading without registry name or values. It stands first so that the save creates and
        // labels the root before the keys below it.
        key(QString(), QStringLiteral("Project"), QStringLiteral("kd_ProjectSettings"), QStringLiteral("_project"));

        TStoreKey *other = key(QStringLiteral("Other"), QStringLiteral("Project\\Other"), QStringLiteral("kd_OtherSettings"), none);
        {
            // One variable serves both folder texts: push_back copies it, and then just the names,
            // caption and accessors are replaced. Type, icon and kind carry over to
            // WorkingDirectory, so a change to them above affects both.
            TStoreValue v;
            v.RegName = v.Name = QStringLiteral("FolderForRasters");
            v.Type = TStoreType::Text;
            v.Caption = QStringLiteral("kd_FolderForRasters");
            v.Icon = QStringLiteral("_folder_close");
            v.Kind = 34;
            v.GetText = [](const S &s) { return s.FFolderForRasters; };
            v.SetText = [](S &s, const QString &t) { s.SetFolderForRasters(t); };
            other->Values.push_back(v);
            v.RegName = v.Name = QStringLiteral("WorkingDirectory");
            v.Caption = QStringLiteral("kd_WorkingDirectory");
            v.GetText = [](const S &s) { return s.GetWorkingDirectory(); };
            v.SetText = [](S &s, const QString &t) { s.SetWorkingDirectory(t); };
            other->Values.push_back(v);
        }
        // The fallback is computed by DefaultTextDrawScale() at load time, so no fixed number is
        // given. It covers a missing and an unreadable container value alike; the registry load
        // leaves the field as it is in both cases.
        value(other, QStringLiteral("TextDrawScale"), I, QStringLiteral("kd_TextDrawScale"), QStringLiteral("_scale"), 21,
              MR_INT(FTextDrawScale, SetTextDrawScale)).Fallback = TFallback::TextDrawScale;
        value(other, QStringLiteral("TextDrawRelScale"), I, QStringLiteral("kd_TextDrawRelScale"), QStringLiteral("_scale"), 21,
              MR_INT(FTextDrawRelScale, SetTextDrawRelScale)).Fallback = TFallback::TextDrawRelScale;

        // The values without OnFail or Both in this key keep their field when the container cannot
        // supply them, since Missing and Failed stay nullopt.
        TStoreKey *cs = key(QStringLiteral("CS"), QStringLiteral("Project\\CS"), QStringLiteral("kd_CSSettings"), QStringLiteral("_coordSys"));
        const QString csIcon = QStringLiteral("_coordSys");
        // Must stay in front of DefaultCSForRasters, whose fallback in both loads copies
        // FDefaultCS as it stands at that moment.
        value(cs, QStringLiteral("DefaultCS"), I, QStringLiteral("kd_DefaultCS"), csIcon, 1, MR_INT(FDefaultCS, SetDefaultCS)).Direct();
        // If the container lacks this value, it takes the FDefaultCS just loaded; if it is there
        // but unreadable, the field stays unchanged. The registry load uses FDefaultCS in both
        // cases.
        value(cs, QStringLiteral("DefaultCSForRasters"), I, QStringLiteral("kd_DefaultCSForRasters"), csIcon, 1,
              MR_INT(FDefaultCSForRasters, SetDefaultCSForRasters)).Direct().Fallback = TFallback::CurrentDefaultCS;
        // The registry name differs from the container name here and in the next two values. The
        // registry load and save share RegName, so changing its spelling would cut off defaults
        // already stored.
        value(cs, QStringLiteral("DefDGNCSiD"), I, QStringLiteral("kd_DefDGNCSiD"), csIcon, 1, MR_INT(FDefDGNCSiD, SetDefDGNCSID))
            .Direct().Reg(QStringLiteral("DefaultDGNCS"));
        value(cs, QStringLiteral("DefGaussBlockCSiD"), I, QStringLiteral("kd_DefGaussBlockCSiD"), csIcon, 1,
              MR_INT(FDefGaussBlockCSiD, SetDefGaussBlockCSID)).Direct().Reg(QStringLiteral("DefaultGausBlockCS"));
        value(cs, QStringLiteral("DefShapeFileCSiD"), I, QStringLiteral("kd_DefShapeFileCSiD"), csIcon, 1,
              MR_INT(FDefShapeFileCSiD, SetDefShapeFileCSID)).Direct().Reg(QStringLiteral("DefaultShapeFileCS"));
        value(cs, QStringLiteral("DefLaserScanCSiD"), I, QStringLiteral("kd_DefLaserScanCSiD"), csIcon, 1,
              MR_INT(FDefLaserScanCSiD, SetDefLaserScanCSID)).Direct();

        TStoreKey *codePage = key(QStringLiteral("CodePage"), QStringLiteral("Project\\CodePage"), QStringLiteral("kd_DefaultCodePage"), none);
        // The direct registry store bypasses the setter, which is why LoadFromRegistry limits the
        // field to 0..1 after this key. An unreadable container value gives 1, and a missing one
        // keeps the field.
        value(codePage, QStringLiteral("DefaultCodePage"), I, QStringLiteral("kd_DefaultCodePage"), none, 40,
              MR_INT(FDefaultCodePage, SetDefaultCodePage)).Direct().OnFail(1);

        TStoreKey *auto_ = key(QStringLiteral("AutoDBItems"), QStringLiteral("Project\\AutoDBItems"), QStringLiteral("kd_AutoDBItems"),
                               QStringLiteral("_database"));
        // OnFail without OnMissing, here and in the rest of this key: a container that lacks the
        // value leaves the field alone, while one with an unreadable value resets it.
        value(auto_, QStringLiteral("AreasUnit"), I, QStringLiteral("kd_AreaUnit"), QStringLiteral("_measureArea"), 32,
              MR_INT(FAreasUnit, SetAreasUnit)).Direct().OnFail(0);
        value(auto_, QStringLiteral("AreasPrecision"), I, QStringLiteral("kd_AreaPrecision"), none, 33,
              MR_INT(FAreasPrecision, SetAreasPrecision)).Direct().OnFail(0);
        value(auto_, QStringLiteral("LengthsUnit"), I, QStringLiteral("kd_LengthUnit"), QStringLiteral("_distance"), 25,
              MR_INT(FLengthsUnit, SetLengthsUnit)).Direct().OnFail(0);
        value(auto_, QStringLiteral("AutoDBItemsPrecision"), I, QStringLiteral("kd_DecPlaces"), none, 33,
              MR_INT(FAutoDBItemsPrecision, SetAutoDBItemsPrecision)).Direct().OnFail(3);

        key(QString(), QStringLiteral("Project\\View"), QStringLiteral("kd_ViewSettings"), QStringLiteral("_visible"));

        // The two stores are laid out differently: the registry holds these values in "View"
        // itself, the container in a key "LayersOrder" below "View".
        TStoreKey *order = key(QStringLiteral("View"), QStringLiteral("Project\\View\\LayersOrder"), QStringLiteral("kd_LayersOrder"),
                               QStringLiteral("_layers"));
        // The tag of the key and the tag of its first value differ in the case of one letter, so
        // they are two distinct texts and must not be merged.
        order->Tag = QStringLiteral("kd_layersOrder");
        {
            // Has no accessors, because the Order branches of the loads and saves work on
            // FLayersOrder.
            TStoreValue v;
            v.RegName = v.Name = QStringLiteral("LayersOrder");
            v.Type = TStoreType::Order;
            v.Tag = QStringLiteral("kd_LayersOrder");
            v.Kind = 2;
            order->Values.push_back(v);
        }
        // There is no setter to call, so both direct flags are set just below. A missing container
        // value keeps the field and an unreadable one gives true; the registry load sets true in
        // either case.
        value(order, QStringLiteral("UseLayersOrder"), B, none, none, 3,
              [](const S &s) { return qint32(s.FUseLayersOrder); }, nullptr,
              [](S &s, qint32 v) { s.FUseLayersOrder = v != 0; }).OnFail(1);
        // back() means the UseLayersOrder value added just before. A value inserted between the
        // two would receive this tag and the direct flags instead.
        order->Values.back().Tag = QStringLiteral("kd_UseLayersOrder");
        order->Values.back().RegDirect = order->Values.back().ConDirect = true;

        TStoreKey *rasters = key(QStringLiteral("View\\Rasters"), QStringLiteral("Project\\View\\Rasters"), QStringLiteral("kd_Rasters"),
                                 QStringLiteral("_raster_bin"));
        const QString color = QStringLiteral("_color"), scale = QStringLiteral("_scale"), visible = QStringLiteral("_visible");
        value(rasters, QStringLiteral("RasterBinColor"), I, QStringLiteral("kd_RasterBinColor"), color, 5,
              MR_INT(FRasterBinColor, SetRasterBinColor)).Both(0);
        value(rasters, QStringLiteral("RasterEdge"), I, QStringLiteral("kd_RasterEdge"), visible, 4, MR_INT(FRasterEdge, SetRasterEdge)).Both(0);
        value(rasters, QStringLiteral("RasterEdgeColor"), I, QStringLiteral("kd_RasterColorEdge"), color, 5,
              MR_INT(FRasterEdgeColor, SetRasterEdgeColor)).Both(0x0000FF);
        value(rasters, QStringLiteral("RasterEdgeSymbol"), I, QStringLiteral("kd_RasterSymbolEdge"), QStringLiteral("_line"), 6,
              MR_INT(FRasterEdgeSymbol, SetRasterEdgeSymbol)).Both(4);
        value(rasters, QStringLiteral("MinScale"), I, QStringLiteral("kd_RasterMinScale"), scale, 41, MR_INT(FMinScale, SetMinScale)).Both(0);
        value(rasters, QStringLiteral("MaxScale"), I, QStringLiteral("kd_RasterMaxScale"), scale, 41, MR_INT(FMaxScale, SetMaxScale)).Both(0);
        {
            // Only a stored 1 counts as true. The container load passes the raw number, so 2 gives
            // false there, while the registry load has already turned 2 into 1 and gives true.
            // With no setter, both loads must store directly.
            TStoreValue &t = value(rasters, QStringLiteral("RasterTransparency"), B, QStringLiteral("kd_RasterTransparency"), none, 3,
                                   [](const S &s) { return qint32(s.FRasterTransparency); }, nullptr,
                                   [](S &s, qint32 v) { s.FRasterTransparency = v == 1; });
            t.RegDirect = t.ConDirect = true;
            // Only the unreadable case is given a value: a container without RasterTransparency
            // leaves the field as it was.
            t.Failed = 0;
        }
        {
            TStoreValue &t = value(rasters, QStringLiteral("RasterTransparencyColor"), I, QStringLiteral("kd_RasterTransparencyColor"),
                                   color, 5, MR_INT(FRasterTransparencyColor, SetRasterTransparencyColor));
            // Both loads write the colour into the field without SetRasterTransparencyColor, so
            // whatever that setter does besides storing doesn't happen on a load.
            t.RegDirect = t.ConDirect = true;
            t.Both(0);
        }

        // Display defaults per format.
        struct TFormatKeys {
            const char *Name, *Prefix, *Caption, *Icon;
            // The row is the geometry and the column the part. For ShapeFile areas, Kinds[1][1]
            // gives 15 as the kind of Symbol.
            qint32 Kinds[3][3];     // lines, areas, points: Color, Symbol, Transparency
            // Used for areas alone, where part p takes EdgeKinds[p - 3].
            qint32 EdgeKinds[3];    // Edges_Show, Edges_Color, Edges_Symbol
            // One number for each geometry, used when the container's Symbol is missing or
            // unreadable. ShapeFile points, for instance, fall back to 7.
            qint32 SymbolFallback[3];
            qint32 EdgesShowFallback;
        };
        // The rows are indexed by the same number that is cast to TMRViewFormat below, so they
        // must follow the order of that enumeration. A swapped row would store one format's
        // settings under the name of another.
        static const TFormatKeys formats[vfCount] = {
            {"MirelBlock", "kd_MB", "kd_ViewMirelBlock", "_mirelBlock", {{8, 9, 22}, {8, 10, 22}, {8, 11, 22}}, {3, 8, 6}, {-1, -1, -1}, 0},
            {"ShapeFile", "kd_SF", "kd_ViewShapeFile", "_shapeFile", {{7, 6, 22}, {7, 15, 22}, {7, 16, 22}}, {38, 7, 6}, {0, 1, 7}, 1},
            {"DGN", "kd_DGN", "kd_ViewDGN", "_dgn", {{7, 35, 22}, {7, 36, 22}, {7, 37, 22}}, {3, 7, 35}, {0, 1, 7}, 1},
            {"VYK", "kd_VYK", "kd_ViewVYK", "_vykFile", {{7, 35, 22}, {7, 36, 22}, {7, 37, 22}}, {3, 7, 35}, {0, 1, 7}, 1},
            {"MapInfo", "kd_MapInfo", "kd_ViewMapInfo", "_mapInfo", {{7, 35, 22}, {7, 36, 22}, {7, 37, 22}}, {3, 7, 6}, {0, 1, 7}, 1},
            {"OpenGis", "kd_OGIS", "kd_ViewOGIS", "_database", {{7, 35, 22}, {7, 15, 22}, {7, 16, 22}}, {3, 7, 6}, {0, 1, 7}, 1},
        };
        // Indexed by TMRViewGeometry, and used again for the highlight keys. The names become part
        // of the registry and container paths, so they must stay as they are to find stored
        // settings.
        static const char *const geometries[vgCount] = {"Lines", "Areas", "Points"};
        static const char *const geometryIcons[vgCount] = {"_line", "_area", "_point"};
        // These are the stored value names, indexed by the part number that ViewValue and
        // SetViewValue receive.
        static const char *const parts[6] = {"Color", "Symbol", "Transparency", "Edges_Show", "Edges_Color", "Edges_Symbol"};
        // Used for captions only. The edge parts are spelled differently from the stored names:
        // part 4 of the ShapeFile areas is stored as "Edges_Color" but captioned
        // "kd_SFAreasEdgeColor".
        static const char *const captionParts[6] = {"Color", "Symbol", "Transparency", "EdgeShow", "EdgeColor", "EdgeSymbol"};
        // Each format adds a heading key for the container and then one key with values for each
        // geometry.
        for (int f = 0; f < vfCount; ++f) {
            const TFormatKeys &fk = formats[f];
            const QString name = QLatin1String(fk.Name);
            key(QString(), QStringLiteral("Project\\View\\") + name, QLatin1String(fk.Caption), QLatin1String(fk.Icon));
            for (int g = 0; g < vgCount; ++g) {
                const QString geometry = QLatin1String(geometries[g]);
                TStoreKey *gk = key(QStringLiteral("View\\") + name + QLatin1Char('\\') + geometry,
                                    QStringLiteral("Project\\View\\") + name + QLatin1Char('\\') + geometry,
                                    QLatin1String(fk.Prefix) + geometry, QLatin1String(geometryIcons[g]));
                // Areas have the three edge parts as well, which makes 3 + 6 + 3 = 12 values for a
                // format.
                const int count = g == vgAreas ? 6 : 3;
                for (int p = 0; p < count; ++p) {
                    // Captured by value in the lambdas below, which outlive the loop as part of
                    // the static table; capturing the loop variables by reference would leave them
                    // dangling.
                    const auto fm = TMRViewFormat(f);
                    const auto gm = TMRViewGeometry(g);
                    QString icon;
                    switch (p) {
                    case 0: case 4: icon = color; break;
                    case 1: icon = QLatin1String(geometryIcons[g]); break;
                    case 2: icon = QStringLiteral("_transparency"); break;
                    case 3: icon = visible; break;
                    default: icon = QStringLiteral("_line"); break;
                    }
                    // Parts 0 to 2 depend on the geometry and 3 to 5 do not. For ShapeFile areas,
                    // part 3 takes EdgeKinds[0], which is 38, and part 5 takes EdgeKinds[2], which
                    // is 6.
                    const qint32 kind = p < 3 ? fk.Kinds[g][p] : fk.EdgeKinds[p - 3];
                    // Edges_Show is an on/off value except for ShapeFile, where it stays an
                    // integer. As a Bool, a stored 2 would be cut to 1 by the loads.
                    const bool boolean = p == 3 && f != vfShapeFile;
                    // Access goes through ViewValue and SetViewValue with the captured indexes. No
                    // store function is given, so these values must not be marked as direct.
                    TStoreValue &v = value(gk, QLatin1String(parts[p]), boolean ? B : I,
                                           QLatin1String(fk.Prefix) + geometry + QLatin1String(captionParts[p]), icon, kind,
                                           [fm, gm, p](const S &s) { return s.ViewValue(fm, gm, p); },
                                           [fm, gm, p](S &s, qint32 x) { s.SetViewValue(fm, gm, p, x); }, nullptr);
                    // The default branch covers Transparency, Edges_Color and Edges_Symbol with 0.
                    // Color falls back to -1 in every format, while Symbol and Edges_Show take
                    // their number from the format's row.
                    switch (p) {
                    case 0: v.Both(-1); break;
                    case 1: v.Both(fk.SymbolFallback[g]); break;
                    case 3: v.Both(fk.EdgesShowFallback); break;
                    default: v.Both(0); break;
                    }
                }
            }
        }

        // All values of this key use Both, so a container that has the key but lacks a value
        // resets that field instead of keeping it.
        TStoreKey *sheets = key(QStringLiteral("View\\MapSheets"), QStringLiteral("Project\\View\\MapSheets"), QStringLiteral("kd_MapSheets"),
                                QStringLiteral("_mapSheet"));
        value(sheets, QStringLiteral("Color"), I, QStringLiteral("kd_MapSheetsColor"), color, 7, MR_INT(FMapSheetsColor, SetMapSheetsColor)).Both(-1);
        value(sheets, QStringLiteral("Symbol"), I, QStringLiteral("kd_MapSheetsSymbol"), QStringLiteral("_line"), 6,
              MR_INT(FMapSheetsSymbol, SetMapSheetsSymbol)).Both(0);
        value(sheets, QStringLiteral("ColorEx"), I, QStringLiteral("kd_MapSheetsColorEx"), color, 7,
              MR_INT(FMapSheetsColorEx, SetMapSheetsColorEx)).Both(-1);
        value(sheets, QStringLiteral("SymbolEx"), I, QStringLiteral("kd_MapSheetsSymbolEx"), QStringLiteral("_line"), 6,
              MR_INT(FMapSheetsSymbolEx, SetMapSheetsSymbolEx)).Both(2);
        value(sheets, QStringLiteral("MaxScale"), I, QStringLiteral("kd_MapSheetsMaxScale"), scale, 39,
              MR_INT(FMapSheetsMaxScale, SetMapSheetsMaxScale)).Both(500);

        TStoreKey *grids = key(QStringLiteral("View\\Grids"), QStringLiteral("Project\\View\\Grids"), QStringLiteral("kd_Grids"), QStringLiteral("_grid"));
        value(grids, QStringLiteral("Type"), I, QStringLiteral("kd_GridsType"), visible, 17, MR_INT(FGridsType, SetGridsType)).Both(0);
        value(grids, QStringLiteral("Color"), I, QStringLiteral("kd_GridsColor"), color, 7, MR_INT(FGridsColor, SetGridsColor)).Both(-1);
        value(grids, QStringLiteral("Symbol"), I, QStringLiteral("kd_GridsSymbol"), QStringLiteral("_point"), 16,
              MR_INT(FGridsSymbol, SetGridsSymbol)).Both(6);
        {
            // Stored in two forms: as text in the registry and as a floating point number in the
            // container. The registry load writes FGridsSize itself, and the container load calls
            // SetGridsSize. Both fall back to 100.
            TStoreValue v;
            v.RegName = v.Name = QStringLiteral("Size");
            v.Type = TStoreType::Double;
            v.Caption = QStringLiteral("kd_GridsSize");
            v.Icon = QStringLiteral("_size");
            v.Kind = 19;
            v.RegDirect = true;
            grids->Values.push_back(v);
        }
        value(grids, QStringLiteral("MaxScale"), I, QStringLiteral("kd_GridsMaxScale"), scale, 39,
              MR_INT(FGridsMaxScale, SetGridsMaxScale)).Both(500);

        TStoreKey *lines = key(QStringLiteral("View\\Lines"), QStringLiteral("Project\\View\\Lines"), QStringLiteral("kd_LinesExt"), QStringLiteral("_line"));
        const QString point = QStringLiteral("_point");
        // The Bool values of this key are reduced to 0 or 1 by the loads before their setter sees
        // them; the colours and symbols pass unchanged.
        value(lines, QStringLiteral("FreeTails_Show"), B, QStringLiteral("kd_FreeTailsShow"), visible, 3,
              MR_INT(FFreeTails_Show, SetFreeTails_Show)).Both(0);
        value(lines, QStringLiteral("FreeTails_Color"), I, QStringLiteral("kd_FreeTailsColor"), color, 5,
              MR_INT(FFreeTails_Color, SetFreeTails_Color)).Both(0x0000FF);
        value(lines, QStringLiteral("FreeTails_Symbol"), I, QStringLiteral("kd_FreeTailsSymbol"), point, 16,
              MR_INT(FFreeTails_Symbol, SetFreeTails_Symbol)).Both(4);
        value(lines, QStringLiteral("Vertexes_Show"), B, QStringLiteral("kd_VertexesShow"), visible, 3,
              MR_INT(FVertexes_Show, SetVertexes_Show)).Both(0);
        value(lines, QStringLiteral("Vertexes_Color"), I, QStringLiteral("kd_VertexesColor"), color, 5,
              MR_INT(FVertexes_Color, SetVertexes_Color)).Both(0x0000FF);
        value(lines, QStringLiteral("Vertexes_Symbol"), I, QStringLiteral("kd_VertexesSymbol"), point, 16,
              MR_INT(FVertexes_Symbol, SetVertexes_Symbol)).Both(7);
        value(lines, QStringLiteral("DirectionLines_Show"), B, QStringLiteral("kd_DirLinesShow"), visible, 3,
              MR_INT(FDirectionLines_Show, SetDirectionLines_Show)).Both(0);
        value(lines, QStringLiteral("DirectionLines_Color"), I, QStringLiteral("kd_DirLinesColor"), color, 5,
              MR_INT(FDirectionLines_Color, SetDirectionLines_Color)).Both(0x008000);

        TStoreKey *areas = key(QStringLiteral("View\\Areas"), QStringLiteral("Project\\View\\Areas"), QStringLiteral("kd_AreasExt"), QStringLiteral("_area"));
        value(areas, QStringLiteral("Show"), B, QStringLiteral("kd_AreaPointsShow"), visible, 3, MR_INT(FAreasShow, SetAreasShow)).Both(0);
        value(areas, QStringLiteral("Color"), I, QStringLiteral("kd_AreaPointsColor"), color, 5, MR_INT(FAreasColor, SetAreasColor)).Both(0);
        value(areas, QStringLiteral("Symbol"), I, QStringLiteral("kd_AreaPointsSymbol"), point, 16, MR_INT(FAreasSymbol, SetAreasSymbol)).Both(7);

        // Heading for the four selection keys below; it has no registry key of its own.
        key(QString(), QStringLiteral("Project\\View\\Select"), QStringLiteral("kd_Select"), QStringLiteral("_cursor"));
        static const char *const selectGeometries[sgCount] = {"Lines", "Areas", "Points", "Texts"};
        static const char *const selectIcons[sgCount] = {"_line", "_area", "_point", "_text"};
        // The highlight loop reads this array with the TMRViewGeometry index, so the first three
        // entries must fit both enumerations. The 0 for texts is not used, because texts get no
        // symbol values.
        static const qint32 symbolKinds[sgCount] = {6, 15, 16, 0};
        // The first number of a pair is the fallback for Symbol, the second for SymbolEx. Areas
        // therefore fall back to 1 and 0, and points to 1 and 1.
        static const qint32 selectSymbolFallback[sgCount][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}};
        for (int g = 0; g < sgCount; ++g) {
            const QString geometry = QLatin1String(selectGeometries[g]);
            // The registry path has a space before the last backslash and the container path has
            // none. Load and save share the text, so removing the space would make stored
            // selection defaults unreachable.
            TStoreKey *sk = key(QStringLiteral("View\\Select \\") + geometry, QStringLiteral("Project\\View\\Select\\") + geometry,
                                QStringLiteral("kd_Select") + geometry, QLatin1String(selectIcons[g]));
            // The values ending in "Ex" carry the "kd_Unselect" captions: ColorEx of the lines is
            // captioned "kd_UnselectLinesColor".
            const QString sel = QStringLiteral("kd_Select") + geometry, unsel = QStringLiteral("kd_Unselect") + geometry;
            const QString icon = QLatin1String(selectIcons[g]);
            // SetIntPlain receives the field by name, so one lambda form serves all the
            // geometries; g is captured by value because the table outlives the loop.
            value(sk, QStringLiteral("Show"), I, sel + QStringLiteral("Show"), visible, 24,
                  [g](const S &s) { return s.FSelect[g].Show; }, [g](S &s, qint32 v) { s.SetIntPlain(s.FSelect[g].Show, v); }, nullptr).Both(0);
            value(sk, QStringLiteral("Color"), I, sel + QStringLiteral("Color"), color, 5,
                  [g](const S &s) { return s.FSelect[g].Color; }, [g](S &s, qint32 v) { s.SetIntPlain(s.FSelect[g].Color, v); }, nullptr)
                .Both(0xFF0000);
            // Texts get Show, Color and ColorEx, and the other geometries also get the two
            // symbols, so a key holds three or five values.
            if (g != sgTexts)
                value(sk, QStringLiteral("Symbol"), I, sel + QStringLiteral("Symbol"), icon, symbolKinds[g],
                      [g](const S &s) { return s.FSelect[g].Symbol; }, [g](S &s, qint32 v) { s.SetIntPlain(s.FSelect[g].Symbol, v); },
                      nullptr).Both(selectSymbolFallback[g][0]);
            value(sk, QStringLiteral("ColorEx"), I, unsel + QStringLiteral("Color"), color, 5,
                  [g](const S &s) { return s.FSelect[g].ColorEx; }, [g](S &s, qint32 v) { s.SetIntPlain(s.FSelect[g].ColorEx, v); }, nullptr)
                .Both(0x0000FF);
            if (g != sgTexts)
                value(sk, QStringLiteral("SymbolEx"), I, unsel + QStringLiteral("Symbol"), icon, symbolKinds[g],
                      [g](const S &s) { return s.FSelect[g].SymbolEx; },
                      [g](S &s, qint32 v) { s.SetIntPlain(s.FSelect[g].SymbolEx, v); }, nullptr).Both(selectSymbolFallback[g][1]);
        }

        // Unlike the selection heading, this key has a value of its own, Size, and is therefore
        // stored in the registry too.
        TStoreKey *highlight = key(QStringLiteral("View\\HighLight"), QStringLiteral("Project\\View\\HighLight"), QStringLiteral("kd_HighLight"),
                                   QStringLiteral("_info"));
        value(highlight, QStringLiteral("Size"), I, QStringLiteral("kd_HighLightOversize"), QStringLiteral("_size"), 48,
              MR_INT(FHighLightSize, SetHighLightSize)).Both(20);
        // Fallback symbols for lines, areas and points, in the order of TMRViewGeometry.
        static const qint32 highlightSymbolFallback[vgCount] = {4, 1, 7};
        for (int g = 0; g < vgCount; ++g) {
            const QString geometry = QLatin1String(geometries[g]);
            const QString icon = QLatin1String(geometryIcons[g]);
            // As with the selection keys, the space before the last backslash belongs to the
            // registry path alone and has to stay for stored defaults to be found.
            TStoreKey *hk = key(QStringLiteral("View\\HighLight \\") + geometry, QStringLiteral("Project\\View\\HighLight\\") + geometry,
                                QStringLiteral("kd_HighLight") + geometry, icon);
            const QString cap = QStringLiteral("kd_HighLight") + geometry;
            value(hk, QStringLiteral("Color"), I, cap + QStringLiteral("Color"), color, 5,
                  [g](const S &s) { return s.FHighLight[g].Color; }, [g](S &s, qint32 v) { s.SetIntPlain(s.FHighLight[g].Color, v); }, nullptr)
                .Both(0xFF00FF);
            value(hk, QStringLiteral("Symbol"), I, cap + QStringLiteral("Symbol"), icon, symbolKinds[g],
                  [g](const S &s) { return s.FHighLight[g].Symbol; }, [g](S &s, qint32 v) { s.SetIntPlain(s.FHighLight[g].Symbol, v); }, nullptr)
                .Both(highlightSymbolFallback[g]);
            // The areas caption is written out because it has a small "l" in "Highlight", unlike
            // the prefix in cap; building it from cap would give a different caption key.
            value(hk, QStringLiteral("Transparency"), I,
                  g == vgAreas ? QStringLiteral("kd_HighlightAreasTransparency") : cap + QStringLiteral("Transparency"),
                  QStringLiteral("_transparency"), 22, [g](const S &s) { return s.FHighLight[g].Transparency; },
                  [g](S &s, qint32 v) { s.SetIntClamped(s.FHighLight[g].Transparency, v, 0, 100); }, nullptr).Both(0);
        }

        // A missing value here doesn't always mean off: ShowLegend, Maximized, ShowOtherItem and
        // ContinuousDraw fall back to 1, and ShowPreview to 0.
        TStoreKey *map = key(QStringLiteral("MapWindow"), QStringLiteral("Project\\MapWindow"), QStringLiteral("kd_MapWindow"), QStringLiteral("_window_Map"));
        value(map, QStringLiteral("Color"), I, QStringLiteral("kd_MapWindowBcg"), color, 5, MR_INT(FMapWindowColor, SetMapWindowColor)).Both(0xFFFFFF);
        value(map, QStringLiteral("ShowLegend"), B, QStringLiteral("kd_MapWindowShowLegend"), QStringLiteral("_legend"), 3,
              MR_INT(FMapWindowShowLegend, SetMapWindowShowLegend)).Both(1);
        value(map, QStringLiteral("Maximized"), B, QStringLiteral("kd_MapWindowNewMaximized"), none, 3,
              MR_INT(FMapWindowMaximized, SetMapWindowMaximized)).Both(1);
        value(map, QStringLiteral("RelScale"), I, QStringLiteral("kd_MapWindowRelScale"), scale, 21,
              MR_INT(FMapWindowRelScale, SetMapWindowRelScale)).Both(1000);
        value(map, QStringLiteral("ShowOtherItem"), B, QStringLiteral("kd_MapWindowShowOtherItemInLegend"), none, 3,
              MR_INT(FMapWindowShowOtherItem, SetMapWindowShowOtherItem)).Both(1);
        value(map, QStringLiteral("ShowPreview"), B, QStringLiteral("kd_MapWindowShowPreviewWindow"), QStringLiteral("_window_Preview"), 3,
              MR_INT(FMapWindowShowPreview, SetMapWindowShowPreview)).Both(0);
        value(map, QStringLiteral("ContinuousDraw"), B, QStringLiteral("kd_MapWindowContinuousDraw"), QStringLiteral("_refresh"), 3,
              MR_INT(FMapWindowContinuousDraw, SetMapWindowContinuousDraw)).Both(1);

        TStoreKey *preview = key(QStringLiteral("MapWindow\\PreviewWindow"), QStringLiteral("Project\\MapWindow\\PreviewWindow"),
                                 QStringLiteral("kd_PreviewWindow"), QStringLiteral("_window_Preview"));
// The letters form the stored name, the caption, the field and the setter together. MR_PREVIEW(AL,
// "_anotLayer") stores FShowPreviewAL as "ShowPreviewAL" with the caption
// "kd_PreviewWindowShowAL". The macro brings its own semicolon, so the uses below have none.
#define MR_PREVIEW(Letters, Icon)                                                                                    \
    value(preview, QStringLiteral("ShowPreview" #Letters), B, QStringLiteral("kd_PreviewWindowShow" #Letters),         \
          QStringLiteral(Icon), 3, MR_INT(FShowPreview##Letters, SetShowPreview##Letters)).Both(0);
        MR_PREVIEW(P, "_point")
        MR_PREVIEW(L, "_line")
        MR_PREVIEW(A, "_area")
        MR_PREVIEW(T, "_text")
        MR_PREVIEW(M, "_mapSheet")
        MR_PREVIEW(G, "_grid")
        MR_PREVIEW(R, "_raster_bin")
        MR_PREVIEW(D, "_text")
        MR_PREVIEW(AL, "_anotLayer")
#undef MR_PREVIEW

        TStoreKey *d3 = key(QStringLiteral("3D"), QStringLiteral("Project\\3D"), QStringLiteral("kd_Data3D"), QStringLiteral("_3D"));
        // The registry load writes the field directly, while the container load calls the setter,
        // also with the 0 used for a missing or unreadable value.
        value(d3, QStringLiteral("Data3DNew"), I, QStringLiteral("kd_Data3DNew"), QStringLiteral("_3D"), 49,
              MR_INT(FData3DNew, SetData3DNew)).Direct().Both(0);
        value(d3, QStringLiteral("Data3DOpen"), I, QStringLiteral("kd_Data3DOpen"), QStringLiteral("_3D"), 50,
              MR_INT(FData3DOpen, SetData3DOpen)).Direct().Both(0);
        return k;
    }();
    return keys;
}

#undef MR_INT

namespace {

// The keys in the order the loads visit them: "CS" before "Other", the rest as saved.
template<class Keys> std::vector<const typename Keys::value_type *> LoadOrder(const Keys &keys)
{
    // Holds pointers into the static table, so reordering them leaves the table, and with it the
    // save order, untouched. The template deduces the key type, so this free function needn't name
    // the nested TStoreKey.
    std::vector<const typename Keys::value_type *> order;
    for (const auto &k : keys)
        order.push_back(&k);
    const auto find = [&order](const QString &path) {
        return std::find_if(order.begin(), order.end(), [&path](auto *k) { return k->Path == path; });
    };
    auto other = find(QStringLiteral("Project\\Other"));
    auto cs = find(QStringLiteral("Project\\CS"));
    // The two pointers trade places: Project, Other, CS, CodePage becomes Project, CS, Other,
    // CodePage. DefaultCS has thus been loaded before the texts and scales of "Other" are set. If
    // one of the paths is renamed, the swap silently doesn't happen.
    if (other != order.end() && cs != order.end())
        std::iter_swap(other, cs);
    return order;
}

} // namespace

// ===============================================================================================================
// Registry default

void TMRProjectSettings_::LoadFromRegistry(HKEY Root, const QString &Key)
{
    // A closing backslash is added if needed, so "A\B" and "A\B\" lead to the same keys. An empty
    // Key stays empty, and the store keys are then opened right below the root.
    QString path = Key;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    // Without the key itself none of its stores is there (no default was ever saved): nothing to read, and no store
    // key is looked up in vain. Every project made reads this.
    if (!path.isEmpty()) {
        TRegistry reg;
        reg.SetRootKey(Root);
        // chopped(1) takes off the backslash ensured above, so for "A\B\" the key "\A\B" is looked
        // up. If it isn't there, the settings keep their present values.
        if (!reg.KeyExists(QLatin1Char('\\') + path.chopped(1)))
            return;
    }
    for (const TStoreKey *k : LoadOrder(StoreKeys())) {
        if (k->RegKey.isEmpty())
            continue;
        TRegistry reg;
        reg.SetRootKey(Root);
        // When a store key is absent, its fields stay as they are, and the special defaults for
        // DefaultCSForRasters and UseLayersOrder are not applied either.
        if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + path + k->RegKey))
            continue;
        for (const TStoreValue &v : k->Values) {
            const QString &name = v.RegName;
            switch (v.Type) {
            case TStoreType::Int:
            case TStoreType::Bool: {
                // Stays empty if the value is missing or reading it throws, which keeps both cases
                // apart from a stored 0. Exceptions are caught for each value, so one bad value
                // doesn't stop the rest.
                std::optional<qint32> read;
                try {
                    if (reg.ValueExists(name))
                        read = reg.ReadInteger(name);
                } catch (const Exception &) {
                    DebugLogException(QStringLiteral("TMRProjectSettings_.LoadFromRegistry - integer value"));
                }
                // Missing and Failed are not used here: other than these two values, a field keeps
                // what it had.
                if (!read) {
                    // Relies on DefaultCS standing earlier in the same key, so that FDefaultCS
                    // already holds the stored number if there is one.
                    if (name == QLatin1String("DefaultCSForRasters"))
                        FDefaultCSForRasters = FDefaultCS;
                    else if (name == QLatin1String("UseLayersOrder"))
                        FUseLayersOrder = true;
                    break;
                }
                // A Bool is reduced to 0 or 1 first, so a stored 5 reaches the setter or the store
                // function as 1.
                const qint32 value = v.Type == TStoreType::Bool ? qint32(*read != 0) : *read;
                if (v.RegDirect)
                    v.StoreInt(*this, value);
                else
                    v.SetInt(*this, value);
                break;
            }
            case TStoreType::Text: {
                std::optional<QString> read;
                try {
                    if (reg.ValueExists(name))
                        read = reg.ReadString(name);
                } catch (const Exception &) {
                    DebugLogException(QStringLiteral("TMRProjectSettings_.LoadFromRegistry - text value"));
                }
                // A missing or unreadable text leaves the setting alone, unlike the container
                // load, which then sets an empty text.
                if (read)
                    v.SetText(*this, *read);
                break;
            }
            case TStoreType::Double: {
                // The preset text covers a missing value and a read that throws, since neither
                // assigns it. A text that is no number is caught by the conversion below and also
                // gives 100.
                QString text = QStringLiteral("100");
                try {
                    if (reg.ValueExists(name))
                        text = reg.ReadString(name);
                } catch (const Exception &) {
                    DebugLogException(QStringLiteral("TMRProjectSettings_.LoadFromRegistry - grid size"));
                }
                double size = 0;
                FGridsSize = TryTextToFloat(text, size) ? size : 100.0;
                break;
            }
            case TStoreType::Order: {
                try {
                    // The data type is tested first, so a value of another type, or none at all,
                    // leaves the order unchanged.
                    if (reg.GetDataType(name) == TRegDataType::rdBinary) {
                        const QByteArray data = reg.ReadBinary(name);
                        // Shorter data replace just the beginning: 4 bytes overwrite entries 0 to
                        // 3 and the others stay. Data longer than the array are ignored as a
                        // whole, which keeps the index in range.
                        if (data.size() <= int(FLayersOrder.size()))
                            for (int i = 0; i < data.size(); ++i)
                                FLayersOrder[i] = quint8(data.at(i));
                    }
                } catch (const Exception &) {
                    DebugLogException(QStringLiteral("TMRProjectSettings_.LoadFromRegistry - LayersOrder"));
                }
                break;
            }
            }
        }
        // DefaultCodePage was stored without its setter, so its range is enforced here: 5 becomes
        // 1 and -3 becomes 0. This runs only if the key could be opened.
        if (k->RegKey == QLatin1String("CodePage"))
            FDefaultCodePage = std::clamp(FDefaultCodePage, 0, 1);
    }
}

void TMRProjectSettings_::SaveToRegistry(HKEY Root, const QString &Key)
{
    // Must form the path exactly as LoadFromRegistry does, or saved defaults would not be found
    // again.
    QString path = Key;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    for (const TStoreKey &k : StoreKeys()) {
        if (k.RegKey.isEmpty())
            continue;
        TRegistry reg;
        reg.SetRootKey(Root);
        bool open = false;
        // Passing true creates the key if needed. A key that cannot be opened, whether by an
        // exception or by a false result, is skipped, and the following keys are still saved.
        try {
            open = reg.OpenKey(QLatin1Char('\\') + path + k.RegKey, true);
        } catch (const Exception &) {
            DebugLogException(QStringLiteral("TMRProjectSettings_.SaveToRegistry - key skipped"));
        }
        if (!open)
            continue;
        for (const TStoreValue &v : k.Values) {
            switch (v.Type) {
            case TStoreType::Int:
            case TStoreType::Bool:
                // The getter converts a bool field to 0 or 1, so a Bool shares the integer format
                // that the load reads back.
                reg.WriteInteger(v.RegName, v.GetInt(*this));
                break;
            case TStoreType::Text:
                reg.WriteString(v.RegName, v.GetText(*this));
                break;
            case TStoreType::Double:
                // Written as text because the load reads a text and converts it with
                // TryTextToFloat; the two sides have to change together.
                reg.WriteString(v.RegName, FloatToStr(FGridsSize));
                break;
            case TStoreType::Order:
                // Writes the array as raw bytes, with its number of entries as the length. The
                // load accepts data up to that same length.
                reg.WriteBinaryData(v.RegName, FLayersOrder.data(), qint32(FLayersOrder.size()));
                break;
            }
        }
        reg.CloseKey();
    }
}

// ===============================================================================================================
// Property container

void TMRProjectSettings_::SaveToPropCon(IPropCon *PropCon)
{
    // Without a container there is nothing to do, so a null pointer is accepted and ignored.
    if (!PropCon)
        return;
    // Follows the table order, in which a parent key stands before its children. The headings
    // without values are handled too, since their caption and icon are all they have to save.
    for (const TStoreKey &k : StoreKeys()) {
        qint32 handle = 0;
        // A key that cannot be opened or created is skipped before there is a handle to release.
        if (PropCon->openKey(k.Path, true, handle) != PC_OK)
            continue;
        // The key's kind is always 0; kinds other than that belong to the values. The attributes
        // are written on each save, even if the key already existed.
        PropCon->setKeyAttributes(handle, {k.Tag, Bars(k.Caption), k.Icon, 0});
        for (const TStoreValue &v : k.Values) {
            const TPropAttributes attributes{v.Tag, Bars(v.Caption), v.Icon, v.Kind};
            switch (v.Type) {
            case TStoreType::Int:
            case TStoreType::Bool:
                PropCon->writeInteger(handle, v.Name, v.GetInt(*this), attributes);
                break;
            case TStoreType::Text:
                PropCon->writeText(handle, v.Name, v.GetText(*this), attributes);
                break;
            case TStoreType::Double:
                PropCon->writeDouble(handle, v.Name, FGridsSize, attributes);
                break;
            case TStoreType::Order:
                // The container gets the order as text, not as bytes as in the registry, and
                // DecodeLayersOrder turns it back on loading.
                PropCon->writeText(handle, v.Name, EncodeLayersOrder(FLayersOrder), attributes);
                break;
            }
        }
        PropCon->releaseKey(handle);
    }
}

void TMRProjectSettings_::LoadFromPropCon(IPropCon *PropCon)
{
    if (!PropCon)
        return;
    // With "CS" visited before "Other", FDefaultCS is already loaded when the computed text scale
    // fallbacks are called.
    for (const TStoreKey *k : LoadOrder(StoreKeys())) {
        if (k->Values.empty())
            continue;
        qint32 handle = 0;
        // If the whole key is absent, its fields stay unchanged. The Missing numbers apply just to
        // values absent from a key that does exist.
        if (PropCon->openKey(k->Path, false, handle) != PC_OK)
            continue;
        for (const TStoreValue &v : k->Values) {
            // The result of the call is not tested; preset to false, a call that sets nothing
            // makes the value count as missing.
            bool exists = false;
            PropCon->valueExists(handle, v.Name, exists);
            switch (v.Type) {
            case TStoreType::Int:
            case TStoreType::Bool: {
                qint32 value = 0;
                const bool read = exists && PropCon->readInteger(handle, v.Name, 0, value) == PC_OK;
                // Stays empty if the field is to keep its value. The order of the tests below
                // matters: a read number wins, then a computed fallback, then Failed or Missing.
                std::optional<qint32> apply;
                if (read)
                    apply = value;
                else if (v.Fallback == TFallback::CurrentDefaultCS)
                    apply = exists ? std::nullopt : std::optional<qint32>(FDefaultCS);
                else if (v.Fallback == TFallback::TextDrawScale)
                    apply = DefaultTextDrawScale();
                else if (v.Fallback == TFallback::TextDrawRelScale)
                    apply = DefaultTextDrawRelScale();
                else
                    apply = exists ? v.Failed : v.Missing;
                if (!apply)
                    break;
                qint32 x = *apply;
                // Other Bools are reduced to 0 or 1, so 7 becomes 1. RasterTransparency keeps its
                // raw number because its store function compares with 1, so 7 gives false there.
                if (v.Type == TStoreType::Bool && !(v.ConDirect && v.Name == QLatin1String("RasterTransparency")))
                    x = x != 0;
                if (v.ConDirect)
                    v.StoreInt(*this, x);
                else
                    v.SetInt(*this, x);
                break;
            }
            case TStoreType::Text: {
                QString value;
                // A missing or unreadable text is set as an empty one, so loading clears the
                // setting instead of keeping it. The clear() also drops whatever a failed read may
                // have left in value.
                if (!(exists && PropCon->readText(handle, v.Name, QString(), value) == PC_OK))
                    value.clear();
                v.SetText(*this, value);
                break;
            }
            case TStoreType::Double: {
                double value = 100.0;
                // The number is set to 100 again because a failed read may have changed the
                // variable passed to it.
                if (!(exists && PropCon->readDouble(handle, v.Name, 100.0, value) == PC_OK))
                    value = 100.0;
                SetGridsSize(value);
                break;
            }
            case TStoreType::Order: {
                QString text;
                // A missing or unreadable order leaves the present one in place; only a text that
                // was read but cannot be decoded resets it.
                if (!exists || PropCon->readText(handle, v.Name, QString(), text) != PC_OK)
                    break;
                // A text that is no order (wrong length, a pair that is no number) gives the initial order.
                bool decoded = false;
                // A bad text can be reported by a false result or by EConvertError. In both cases
                // decoded is false afterwards, and the reset below replaces whatever the decoding
                // left in FLayersOrder.
                try {
                    decoded = DecodeLayersOrder(text, FLayersOrder);
                } catch (const EConvertError &) {
                    DebugLogException(QStringLiteral("TMRProjectSettings_.LoadFromPropCon - LayersOrder"));
                }
                if (!decoded)
                    FLayersOrder = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
                break;
            }
            }
        }
        // The breaks above leave the switch and not the loop over the values, so each key opened
        // here gets its handle released, whatever happened to its values.
        PropCon->releaseKey(handle);
    }
}
