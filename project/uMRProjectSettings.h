// The settings of the open project (TMRProjectSettings_) and their three stores: the registry default of new
// projects, the "Project" branch of the kernel's property container, and the machine-wide key of the outside
// format readers.
//
// Readers return the stored value unchanged; every setter keeps the rule of its setting:
// - plain: stores a different value and calls Changed;
// - clamped before the comparison (AreasPrecision 0..10, ShapeFileAreasEdges_Show 0..3, MapSheetsMaxScale and
//   GridsMaxScale 0..1000000, HighLightSize >= 0, the highlight transparencies 0..100);
// - clamped after the comparison (RasterEdge 0..2, MinScale/MaxScale of rasters >= 0): an argument out of range
//   fires Changed even when the stored value stays;
// - validated (the six coordinate-system ids): an id the coordinate-system manager does not know, or no manager
//   (no owner, no application, no kernel), changes nothing;
// - the folders compare without regard to case.
// Changed calls OnChange unless the update lock is set; OnDefaultCSChange, OnDefaultCSForRastersChange and
// OnCodePageChange fire whatever the lock.
//
// Names: a display default of a data-source format is <format><geometry><value> (MirelBlockAreasTransparency,
// ShapeFileAreasEdges_Show, DGNPointsSymbol); the other groups prefix their values with the group
// (MapSheetsColor, GridsSize, AreasShow for the area points, SelectLinesColorEx, HighLightAreasTransparency,
// MapWindowRelScale); MinScale and MaxScale are the raster scale limits.
#pragma once

#include "project/uMRProject.h"
#include "platform/uRegistry.h"
#include "platform/uTypes.h"
#include "transfers/uTextDrawScale.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

class IPropCon;

inline const QString DefaultProjectRegistryKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\DefaultProject");
inline const QString MirelNTRegistryKey = QStringLiteral("Software\\Mirel Software\\MirelNT");


// Data-source formats and geometries of the display defaults.
enum TMRViewFormat : int { vfMirelBlock, vfShapeFile, vfDGN, vfVYK, vfMapInfo, vfOpenGis, vfCount };
enum TMRViewGeometry : int { vgLines, vgAreas, vgPoints, vgCount };
// The selection looks add texts.
enum TMRSelectGeometry : int { sgLines, sgAreas, sgPoints, sgTexts, sgCount };

class TMRProjectSettings_;
using TMRSettingsEvent = std::function<void(TMRProjectSettings_ *Sender)>;

#define MR_INT_SETTING(Name, Field)                                                                                  \
    qint32 Name() const { return Field; }                                                                          \
    void Set##Name(qint32 Value);
#define MR_BOOL_SETTING(Name, Field)                                                                                 \
    bool Name() const { return Field; }                                                                            \
    void Set##Name(bool Value);

// The display defaults of one format: lines, areas (with edges) and points.
#define MR_VIEW_GEOMETRY(F, G)                                                                                       \
    qint32 F##G##Color() const { return FView[vf##F][vg##G].Color; }                                               \
    void Set##F##G##Color(qint32 Value) { SetViewValue(vf##F, vg##G, 0, Value); }                                  \
    qint32 F##G##Symbol() const { return FView[vf##F][vg##G].Symbol; }                                             \
    void Set##F##G##Symbol(qint32 Value) { SetViewValue(vf##F, vg##G, 1, Value); }                                 \
    qint32 F##G##Transparency() const { return FView[vf##F][vg##G].Transparency; }                                 \
    void Set##F##G##Transparency(qint32 Value) { SetViewValue(vf##F, vg##G, 2, Value); }
#define MR_VIEW_EDGES(F, ShowType)                                                                                   \
    ShowType F##AreasEdges_Show() const { return ShowType(FView[vf##F][vgAreas].Edges_Show); }                      \
    void Set##F##AreasEdges_Show(ShowType Value) { SetViewValue(vf##F, vgAreas, 3, qint32(Value)); }               \
    qint32 F##AreasEdges_Color() const { return FView[vf##F][vgAreas].Edges_Color; }                               \
    void Set##F##AreasEdges_Color(qint32 Value) { SetViewValue(vf##F, vgAreas, 4, Value); }                        \
    qint32 F##AreasEdges_Symbol() const { return FView[vf##F][vgAreas].Edges_Symbol; }                             \
    void Set##F##AreasEdges_Symbol(qint32 Value) { SetViewValue(vf##F, vgAreas, 5, Value); }
#define MR_VIEW_FORMAT(F, ShowType)                                                                                  \
    MR_VIEW_GEOMETRY(F, Lines)                                                                                       \
    MR_VIEW_GEOMETRY(F, Areas) MR_VIEW_GEOMETRY(F, Points) MR_VIEW_EDGES(F, ShowType)
#define MR_SELECT_LOOK(G)                                                                                            \
    qint32 Select##G##Show() const { return FSelect[sg##G].Show; }                                                 \
    void SetSelect##G##Show(qint32 Value) { SetIntPlain(FSelect[sg##G].Show, Value); }                             \
    qint32 Select##G##Color() const { return FSelect[sg##G].Color; }                                               \
    void SetSelect##G##Color(qint32 Value) { SetIntPlain(FSelect[sg##G].Color, Value); }                           \
    qint32 Select##G##ColorEx() const { return FSelect[sg##G].ColorEx; }                                           \
    void SetSelect##G##ColorEx(qint32 Value) { SetIntPlain(FSelect[sg##G].ColorEx, Value); }
#define MR_SELECT_SYMBOLS(G)                                                                                         \
    qint32 Select##G##Symbol() const { return FSelect[sg##G].Symbol; }                                             \
    void SetSelect##G##Symbol(qint32 Value) { SetIntPlain(FSelect[sg##G].Symbol, Value); }                         \
    qint32 Select##G##SymbolEx() const { return FSelect[sg##G].SymbolEx; }                                         \
    void SetSelect##G##SymbolEx(qint32 Value) { SetIntPlain(FSelect[sg##G].SymbolEx, Value); }
#define MR_HIGHLIGHT(G)                                                                                              \
    qint32 HighLight##G##Color() const { return FHighLight[vg##G].Color; }                                         \
    void SetHighLight##G##Color(qint32 Value) { SetIntPlain(FHighLight[vg##G].Color, Value); }                     \
    qint32 HighLight##G##Symbol() const { return FHighLight[vg##G].Symbol; }                                       \
    void SetHighLight##G##Symbol(qint32 Value) { SetIntPlain(FHighLight[vg##G].Symbol, Value); }                   \
    qint32 HighLight##G##Transparency() const { return FHighLight[vg##G].Transparency; }                           \
    void SetHighLight##G##Transparency(qint32 Value) { SetIntClamped(FHighLight[vg##G].Transparency, Value, 0, 100); }

class TMRProjectSettings_ {
public:
    // Initial values; the per-format ids from "Software\Mirel Software\MirelNT" where it holds them. Fires nothing.
    TMRProjectSettings_();
    TMRProjectSettings_(const TMRProjectSettings_ &) = delete;
    TMRProjectSettings_ &operator=(const TMRProjectSettings_ &) = delete;

    // The owning project (not owned); through it the validated setters, the working directory and the 3D options
    // reach the application. Nil until the project is attached.
    TMRProject_ *Owner() const { return FOwner; }
    void SetOwner(TMRProject_ *Owner) { FOwner = Owner; }

    // -- Coordinate systems (validated setters).
    qint32 DefaultCS() const { return FDefaultCS; }
    void SetDefaultCS(qint32 Value);
    qint32 DefaultCSForRasters() const { return FDefaultCSForRasters; }
    void SetDefaultCSForRasters(qint32 Value);
    qint32 DefDGNCSiD() const { return FDefDGNCSiD; }
    qint32 DefGaussBlockCSiD() const { return FDefGaussBlockCSiD; }
    qint32 DefLaserScanCSiD() const { return FDefLaserScanCSiD; }
    qint32 DefShapeFileCSiD() const { return FDefShapeFileCSiD; }
    qint32 GetDefDGNCSID() const { return FDefDGNCSiD; }
    qint32 GetDefGaussBlockCSID() const { return FDefGaussBlockCSiD; }
    qint32 GetDefLaserScanCSID() const { return FDefLaserScanCSiD; }
    qint32 GetDefShapeFileCSID() const { return FDefShapeFileCSiD; }
    void SetDefDGNCSID(qint32 Value);
    void SetDefGaussBlockCSID(qint32 Value);
    void SetDefLaserScanCSID(qint32 Value);
    void SetDefShapeFileCSID(qint32 Value);

    // -- Other.
    QString FolderForRasters() const { return FFolderForRasters; }
    void SetFolderForRasters(const QString &Value);
    QString WorkingDirectory() const { return FWorkingDirectory; }
    QString GetWorkingDirectory() const { return FWorkingDirectory; }
    // Compared without regard to case; with an attached application the kernel's substitute path
    // "_WorkingDirectory" and the kernel's working directory follow (failures are logged).
    void SetWorkingDirectory(const QString &Value);
    MR_INT_SETTING(TextDrawScale, FTextDrawScale)       // at least 1; copied into DefaultTextDrawScale
    MR_INT_SETTING(TextDrawRelScale, FTextDrawRelScale) // at least 1; copied into DefaultTextDrawRelScale

    // -- Code page and automatic attribute values.
    qint32 DefaultCodePage() const { return FDefaultCodePage; }
    void SetDefaultCodePage(qint32 Value); // 0..1; Changed, then OnCodePageChange
    // The configured code page when DefaultCodePage is not 0, else the OEM code page that goes with it.
    qint32 GetCodePage() const;
    MR_INT_SETTING(AreasUnit, FAreasUnit) // 0 ha, 1 m2, 2 km2, 3 a
    MR_INT_SETTING(AreasPrecision, FAreasPrecision)
    MR_INT_SETTING(LengthsUnit, FLengthsUnit) // 0 m, 1 km
    MR_INT_SETTING(AutoDBItemsPrecision, FAutoDBItemsPrecision)
    double GetAreaUnitsCoef() const;   // square metres per area unit
    double GetLengthUnitsCoef() const; // metres per length unit
    void SetAreaUnitsCoef(double Coef);
    void SetLengthUnitsCoef(double Coef);

    // -- Layers order (written by the stores only).
    const TLayersOrder &LayersOrder() const { return FLayersOrder; }
    bool UseLayersOrder() const { return FUseLayersOrder; }
    void SetUseLayersOrder(bool Value) { FUseLayersOrder = Value; }
    // Position 0..9 of the first entry equal to the category, -1 when none.
    qint32 IndexInLayersOrder(qint32 Category) const;

    // -- Raster display defaults.
    MR_INT_SETTING(RasterBinColor, FRasterBinColor)
    MR_INT_SETTING(RasterEdge, FRasterEdge)
    MR_INT_SETTING(RasterEdgeColor, FRasterEdgeColor)
    MR_INT_SETTING(RasterEdgeSymbol, FRasterEdgeSymbol)
    MR_INT_SETTING(MaxScale, FMaxScale)
    MR_INT_SETTING(MinScale, FMinScale)
    MR_BOOL_SETTING(RasterTransparency, FRasterTransparency)
    MR_INT_SETTING(RasterTransparencyColor, FRasterTransparencyColor)

    // -- Display defaults per data-source format (-1: none fixed).
    MR_VIEW_FORMAT(MirelBlock, bool)
    MR_VIEW_FORMAT(ShapeFile, qint32)
    MR_VIEW_FORMAT(DGN, bool)
    MR_VIEW_FORMAT(VYK, bool)
    MR_VIEW_FORMAT(MapInfo, bool)
    MR_VIEW_FORMAT(OpenGis, bool)

    // -- The pending block for the kernel: the flag (true after construction), fourteen values and a switch that
    // nothing fills.
    bool Pending() const { return FPending; }
    void SetPending(bool Value) { FPending = Value; }
    const std::array<qint32, 14> &PendingValues() const { return FPendingValues; }
    bool PendingSwitch() const { return FPendingSwitch; }

    // -- Map sheets and grids.
    MR_INT_SETTING(MapSheetsColor, FMapSheetsColor)
    MR_INT_SETTING(MapSheetsSymbol, FMapSheetsSymbol)
    MR_INT_SETTING(MapSheetsColorEx, FMapSheetsColorEx)
    MR_INT_SETTING(MapSheetsSymbolEx, FMapSheetsSymbolEx)
    MR_INT_SETTING(MapSheetsMaxScale, FMapSheetsMaxScale)
    MR_INT_SETTING(GridsType, FGridsType)
    MR_INT_SETTING(GridsColor, FGridsColor)
    MR_INT_SETTING(GridsSymbol, FGridsSymbol)
    double GridsSize() const { return FGridsSize; }
    void SetGridsSize(double Value);
    MR_INT_SETTING(GridsMaxScale, FGridsMaxScale)

    // -- Lines while editing, area points.
    MR_BOOL_SETTING(FreeTails_Show, FFreeTails_Show)
    MR_INT_SETTING(FreeTails_Color, FFreeTails_Color)
    MR_INT_SETTING(FreeTails_Symbol, FFreeTails_Symbol)
    MR_BOOL_SETTING(Vertexes_Show, FVertexes_Show)
    MR_INT_SETTING(Vertexes_Color, FVertexes_Color)
    MR_INT_SETTING(Vertexes_Symbol, FVertexes_Symbol)
    MR_BOOL_SETTING(DirectionLines_Show, FDirectionLines_Show)
    MR_INT_SETTING(DirectionLines_Color, FDirectionLines_Color)
    MR_BOOL_SETTING(AreasShow, FAreasShow)
    MR_INT_SETTING(AreasColor, FAreasColor)
    MR_INT_SETTING(AreasSymbol, FAreasSymbol)

    // -- New map windows and their overview window.
    MR_INT_SETTING(MapWindowColor, FMapWindowColor)
    MR_BOOL_SETTING(MapWindowMaximized, FMapWindowMaximized)
    MR_INT_SETTING(MapWindowRelScale, FMapWindowRelScale)
    MR_BOOL_SETTING(MapWindowShowLegend, FMapWindowShowLegend)
    MR_BOOL_SETTING(MapWindowShowPreview, FMapWindowShowPreview)
    MR_BOOL_SETTING(MapWindowShowOtherItem, FMapWindowShowOtherItem)
    MR_BOOL_SETTING(MapWindowContinuousDraw, FMapWindowContinuousDraw)
    MR_BOOL_SETTING(ShowPreviewAL, FShowPreviewAL)
    MR_BOOL_SETTING(ShowPreviewA, FShowPreviewA)
    MR_BOOL_SETTING(ShowPreviewL, FShowPreviewL)
    MR_BOOL_SETTING(ShowPreviewP, FShowPreviewP)
    MR_BOOL_SETTING(ShowPreviewT, FShowPreviewT)
    MR_BOOL_SETTING(ShowPreviewM, FShowPreviewM)
    MR_BOOL_SETTING(ShowPreviewG, FShowPreviewG)
    MR_BOOL_SETTING(ShowPreviewR, FShowPreviewR)
    MR_BOOL_SETTING(ShowPreviewD, FShowPreviewD)

    // -- Selection looks (Show: display type 0..7; ColorEx/SymbolEx: the objects left unselected).
    MR_SELECT_LOOK(Lines) MR_SELECT_SYMBOLS(Lines)
    MR_SELECT_LOOK(Areas) MR_SELECT_SYMBOLS(Areas)
    MR_SELECT_LOOK(Points) MR_SELECT_SYMBOLS(Points)
    MR_SELECT_LOOK(Texts)

    // -- Highlight (Size: oversize in percent).
    MR_INT_SETTING(HighLightSize, FHighLightSize)
    MR_HIGHLIGHT(Lines)
    MR_HIGHLIGHT(Areas)
    MR_HIGHLIGHT(Points)

    // -- 3D data (-1: the application's option applies); the application passes them on to the kernel.
    MR_INT_SETTING(Data3DNew, FData3DNew)
    MR_INT_SETTING(Data3DOpen, FData3DOpen)

    // -- Notification. The lock is a flag, not a counter; EndUpdate clears it and calls Changed.
    void Changed();
    void BeginUpdate() { FUpdating = true; }
    void EndUpdate();
    bool Updating() const { return FUpdating; }
    // Sets or clears the lock without calling Changed (the project while it loads).
    void SetUpdating(bool Value) { FUpdating = Value; }
    TMRSettingsEvent OnChange;
    TMRSettingsEvent OnDefaultCSChange;
    TMRSettingsEvent OnDefaultCSForRastersChange;
    TMRSettingsEvent OnCodePageChange;

    // The project options dialog titled with Title; true when the user confirmed it.
    bool EditByDialog(const QString &Title);

    // -- Stores.
    // Registry default: subkeys and values as the registry names them; missing or unreadable values keep their
    // setting (see the .cpp for the few that fall back). A write error ends the save with ERegistryException.
    void LoadFromRegistry(HKEY Root, const QString &Key);
    void SaveToRegistry(HKEY Root, const QString &Key);
    // The "Project" branch of the property container. A key that does not open is skipped; a failed call of the
    // container itself raises.
    void LoadFromPropCon(IPropCon *PropCon);
    void SaveToPropCon(IPropCon *PropCon);

    // -- The machine-wide key "Software\Mirel Software\MirelNT" of the outside format readers.
    // SetDefCSiDs keeps the key's DGN, native block and shape-file ids and writes the project's; BackDefCSiDs
    // writes the kept ids back. A second SetDefCSiDs before BackDefCSiDs keeps the ids the first one kept.
    void SetDefCSiDs();
    void BackDefCSiDs();
    void SetDefDGNFileCSiD();
    void SetDefGaussBlockCSiD();
    void SetDefShapeFileCSiD();
    void BackDefDGNFileCSiD();
    void BackDefGaussBlockCSiD();
    void BackDefShapeFileCSiD();
    // One id as the default of the registry default and of every outside format reader.
    static void WriteDefCSiDToRegistry(qint32 Id);
    // Under "...\DefaultProject\CS": "DefaultCS" / "DefaultCSForRasters".
    static void WriteRegDefaultCS(qint32 Id);
    static void WriteRegDefaultCSForRasters(qint32 Id);
    // Under "...\MirelNT": "DefDGNCSiD", "DefGaussBlockCSiD", "DefLaserScanCSiD", "DefShapeFileCSiD".
    static void WriteRegDefDGNCSiD(qint32 Id);
    static void WriteRegDefGaussBlockCSiD(qint32 Id);
    static void WriteRegDefLaserScanCSiD(qint32 Id);
    static void WriteRegDefShapeFileCSiD(qint32 Id);

    // The values of one display-default block: 0 Color, 1 Symbol, 2 Transparency, 3 Edges_Show, 4 Edges_Color,
    // 5 Edges_Symbol.
    void SetViewValue(TMRViewFormat Format, TMRViewGeometry Geometry, int Part, qint32 Value);
    qint32 ViewValue(TMRViewFormat Format, TMRViewGeometry Geometry, int Part) const;

private:
    struct TDisplayDefaults {
        qint32 Color = -1, Symbol = -1, Transparency = 0, Edges_Show = 0, Edges_Color = 0, Edges_Symbol = 0;
    };
    struct TSelectLook {
        qint32 Show = 0, Color = 0, Symbol = 0, ColorEx = 0, SymbolEx = 0;
    };
    struct THighLightLook {
        qint32 Color = 0, Symbol = 0, Transparency = 0;
    };
    struct TStoreValue;
    struct TStoreKey;
    static const std::vector<TStoreKey> &StoreKeys();

    qint32 FDefaultCS = 1001, FDefaultCSForRasters = 1001, FDefDGNCSiD = 1005, FDefGaussBlockCSiD = 1003,
           FDefLaserScanCSiD = 1001, FDefShapeFileCSiD = 1005;
    qint32 FKeptDGNCSiD = 0, FKeptGaussBlockCSiD = 0, FKeptShapeFileCSiD = 0;
    bool FDefCSiDsSet = false;
    qint32 FDefaultCodePage = 1;
    qint32 FAreasPrecision = 4, FAreasUnit = 0, FLengthsUnit = 0, FAutoDBItemsPrecision = 4;
    TLayersOrder FLayersOrder{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    bool FUseLayersOrder = true;
    qint32 FRasterBinColor = 0, FRasterEdge = 0, FRasterEdgeColor = 0x0000FF, FRasterEdgeSymbol = 4, FMaxScale = 0,
           FMinScale = 0;
    bool FRasterTransparency = false;
    qint32 FRasterTransparencyColor = 0;
    TDisplayDefaults FView[vfCount][vgCount];
    bool FPending = true;
    std::array<qint32, 14> FPendingValues{};
    bool FPendingSwitch = false;
    qint32 FMapSheetsColor = -1, FMapSheetsSymbol = 0, FMapSheetsColorEx = -1, FMapSheetsSymbolEx = 2,
           FMapSheetsMaxScale = 500;
    qint32 FGridsType = 0, FGridsColor = -1, FGridsSymbol = 6;
    double FGridsSize = 100.0;
    qint32 FGridsMaxScale = 500;
    bool FFreeTails_Show = false;
    qint32 FFreeTails_Color = 0x0000FF, FFreeTails_Symbol = 4;
    bool FVertexes_Show = false;
    qint32 FVertexes_Color = 0xFF0000, FVertexes_Symbol = 7;
    bool FDirectionLines_Show = false;
    qint32 FDirectionLines_Color = 0x008000;
    bool FAreasShow = false;
    qint32 FAreasColor = 0, FAreasSymbol = 7;
    qint32 FMapWindowColor = 0xFFFFFF;
    bool FMapWindowMaximized = true;
    qint32 FMapWindowRelScale = 1000;
    bool FMapWindowShowLegend = true, FMapWindowShowPreview = false, FMapWindowShowOtherItem = true,
         FMapWindowContinuousDraw = true;
    TSelectLook FSelect[sgCount];
    qint32 FHighLightSize = 20;
    THighLightLook FHighLight[vgCount];
    QString FFolderForRasters;
    qint32 FTextDrawScale = 1000, FTextDrawRelScale = 1000;
    bool FShowPreviewAL = false, FShowPreviewA = false, FShowPreviewL = true, FShowPreviewP = false,
         FShowPreviewT = false, FShowPreviewM = false, FShowPreviewG = false, FShowPreviewR = false,
         FShowPreviewD = false;
    QString FWorkingDirectory;
    qint32 FData3DNew = -1, FData3DOpen = -1;
    bool FUpdating = false;
    TMRProject_ *FOwner = nullptr;

    void SetIntPlain(qint32 &Field, qint32 Value);
    void SetBoolPlain(bool &Field, bool Value);
    void SetIntClamped(qint32 &Field, qint32 Value, qint32 Min, qint32 Max);      // clamped, then compared
    void SetIntClampedAfter(qint32 &Field, qint32 Value, qint32 Min, qint32 Max); // compared, then clamped
    // The id when the coordinate-system manager of the owner's application knows it.
    bool KnownCS(qint32 Id) const;
    void SetCSId(qint32 &Field, qint32 Value, const TMRSettingsEvent &Event);
    void SetMachineId(const QString &Name, qint32 &Kept, qint32 Id);
    static void WriteMachineId(const QString &Name, qint32 Id);
    static void WriteRegId(const QString &Key, const QString &Name, qint32 Id);
};

#undef MR_INT_SETTING
#undef MR_BOOL_SETTING
#undef MR_VIEW_GEOMETRY
#undef MR_VIEW_EDGES
#undef MR_VIEW_FORMAT
#undef MR_SELECT_LOOK
#undef MR_SELECT_SYMBOLS
#undef MR_HIGHLIGHT
