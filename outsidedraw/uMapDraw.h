// Drawing of view entries into a bitmap off the GUI thread: the view geometry, the snapshot of an entry taken on
// the GUI thread and the drawing of vector and raster entries from it.
#pragma once

#include "outside/uFormixProgram.h"
#include "outside/uMirOcxIntf.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRTransferIntf.h"
#include "outside/uMRTransformation.h"
#include "outside/uMRWmsIntf.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class OGRGeometry;
class QThreadPool;

// The view: its visible extent, the client in pixels, the orientation of the axes and the system.
struct TViewGeometry {
    double VMin = 0, HMin = 0, VSize = 1, HSize = 1;
    qint32 Width = 0, Height = 0;
    qint32 CoordOri = 4;
    qint32 CSCode = 0;
    double Ppi = 96;
    qint32 RelScale = 0; // the reference scale of symbols in reference millimetres; 0: the map scale
    double Rotation = 0; // degrees counter-clockwise about the client's centre
    TColor Paper = 0xFFFFFF; // the background the drawing starts from

    bool HRight() const { return CoordOri == 1 || CoordOri == 2 || CoordOri == 4 || CoordOri == 5; }
    bool VUp() const { return CoordOri == 0 || CoordOri == 3 || CoordOri == 4 || CoordOri == 5; }
    bool HasClient() const { return Width > 0 && Height > 0; }
    double UnitsPerPixel() const { return Width > 0 ? HSize / Width : 0; }
    double MetresPerUnit() const { return CSCode > 2000 ? 1.0 / 9e-6 : 1.0; }
    qint32 ScaleFor(double ppi) const;
    qint32 Scale() const { return ScaleFor(Ppi); }
    QPointF MapToPixel(double v, double h) const;
    void PixelToMap(double x, double y, double &v, double &h) const;
    // Sets the visible extent: fit 1 makes the whole extent visible (the other axis growing about the centre),
    // fit 0 fills the client with it (cut about the centre). False for bad sizes or no client.
    bool SetExtent(double vMin, double hMin, double vSize, double hSize, bool fit);
    // Units per pixel of a scale.
    double UnitsPerPixelOfScale(double scale) const { return scale * (0.0254 / Ppi) / MetresPerUnit(); }
};

// A colour taken per feature from a source (TSourceMode): a constant; a column's or an expression's value that is
// the colour itself (its legacy colour codes read as the program's colour transfer reads them) or, through the
// transfer, the Resolver's colour of it. A feature whose value gives no colour (no value, not a number, an
// expression that fails) takes Default: the transfer's colour for other values, else black. Mode -1: no colour.
struct TColorSource {
    qint32 Mode = -1;
    TColor Color = 0;
    TColor Default = 0;
    QString Column;
    TFormixProgramPtr Expression;
    TColorResolverPtr Resolver;
    bool IsSet() const { return Mode >= 0; }
    bool IsConstant() const { return IsConstantSource(Mode); }
};

// A symbol taken per feature from a source (TSourceMode): a constant (an item's value, looked up through the
// transfer in smConstant and smConstantOther alike), resolved into a library and number for each
// kind of geometry (points, lines, areas); a column's or an expression's value that is the symbol number in the
// library of the transfer's default, or, through the transfer, what the Resolver gives for it (its default for a value
// it does not know). A feature without a value, or whose value is no number where one is used directly, is drawn in
// the plain look. Mode -1, or no library: no symbol.
struct TSymbolSource {
    qint32 Mode = -1;
    TSymbolLibrarySnapshotPtr Libraries[3];
    qint32 Numbers[3] = {-1, -1, -1};
    QString Column;
    TFormixProgramPtr Expression;
    TSymbolResolverPtr Resolver;
    bool IsSet() const { return Mode >= 0; }
    bool IsConstant() const { return IsConstantSource(Mode); }
    // A symbol per feature (a column or an expression).
    bool PerFeature() const { return (IsColumnSource(Mode) || IsExpressionSource(Mode)) && Resolver; }
};
// A look's colour or symbol source from its mode, value and transfer (TColorSource, TSymbolSource); Mode -1 when the
// value does not suit the mode (a column that is no name, an object that is no expression handler) or a transfer
// that the mode needs is missing. A constant colour that is no number takes the transfer's colour for other values
// when badValue is set, else gives none. kinds: the kinds of geometry whose constant symbol is resolved (bit 0
// points, 1 lines, 2 areas).
TColorSource ColorSourceOf(qint32 mode, const OleVariant &value, const ComPtr<IColorTransfer> &transfer,
                           bool anyConstant = false);
TSymbolSource SymbolSourceOf(qint32 mode, const OleVariant &value, const ComPtr<ISymbolTransfer> &transfer,
                             int kinds);

// The value of a look's column or expression (when there is one) for the reader's feature.
OleVariant SourceValueOf(IMRFeatureReader &reader, const QString &column, const TFormixProgramPtr &expression);
// The colour of a source for the reader's feature (the constant for a constant source); failed: an expression gave
// no value (the source's Default is answered).
TColor ColorOfFeature(const TColorSource &c, IMRFeatureReader &reader, bool &failed);

struct TEntryExtras; // texts, labels, grids, map sheets, annotations and cartodiagrams (uMapDrawText.h)

// How an entry's coordinates reach the view's system, taken on the GUI thread: the two systems (Transform), or a
// transformation object of another make that is asked for the points (Foreign). Neither: the coordinates are the
// view's already (the same system, or data of an unknown system, which are drawn as they are).
struct TEntryTransformation {
    TCoordTransform Transform;
    ComPtr<IMRPointTransformation> Foreign;
    bool IsNeeded() const { return (Transform.IsSet() && !Transform.IsIdentity()) || Foreign; }
};

// The features a drawing of a vector entry left out, and why (filled on the drawing threads; features are told
// apart by their record numbers, so that the bands of one drawing count each once).
class TDrawTally {
public:
    enum TReason { NoImage, FarOutside, TooLarge };
    void LeftOut(TReason reason, qint64 record);
    // (Read before it is written: the bands of a drawing call it for every feature they draw.)
    void Drawn()
    {
        if (!FDrawn.load(std::memory_order_relaxed))
            FDrawn.store(true, std::memory_order_relaxed);
    }
    // Nothing of the entry could be drawn: no transformation between its system and the view's, or its data lie
    // wholly far outside the area of use of the view's system.
    void NothingDrawable(TReason reason);
    // The features left out for a reason.
    qint64 Count(TReason reason) const;
    qint64 Total() const;
    bool AnyDrawn() const { return FDrawn; }
    // A number that tells the features left out and their reasons apart from other such sets.
    quint64 Signature() const;
    // Whether the whole entry was found undrawable, and why.
    bool Nothing(TReason &reason) const;
    // Set before the drawing: the entry's data are looked at as a whole (their extent) on this drawing.
    bool CheckWhole = false;
    // How many features the entry's table holds (-1: not known), for telling whether every one was left out.
    void SetFeatureCount(qint64 count) { FFeatureCount.store(count, std::memory_order_relaxed); }
    qint64 FeatureCount() const { return FFeatureCount.load(std::memory_order_relaxed); }
    // A raster that cannot be placed in the view, and why (the first reason given on a drawing).
    void Unplaced(const QString &reason);
    QString UnplacedReason() const;

private:
    mutable std::mutex FLock;
    std::set<qint64> FRecords[3];
    qint64 FUnnumbered[3] = {0, 0, 0};
    std::atomic<bool> FDrawn{false};
    bool FNothing = false;
    TReason FNothingReason = NoImage;
    std::atomic<qint64> FFeatureCount{-1};
    QString FUnplaced;
};

// What the drawing of one entry needs, taken on the GUI thread.
struct TEntrySnapshot {
    qint32 Kind = 0;
    bool Valid = true;
    QString Name; // the entry's table name, for the log
    quint64 Serial = 0; // the view entry's number, unique while the program runs (0: none)
    // What the drawing left out (null: not counted).
    std::shared_ptr<TDrawTally> Tally;
    // The entry's coordinates into the view's system (selections and labels take their main entry's).
    TEntryTransformation Transformation;
    // Vector data.
    ComPtr<IMRFeatureSource> Source;
    qint32 TableID = 0;
    // Raster data.
    QString RasterPath;
    qint16 RasterType = -1;
    // The features' colour (Mode1, Value1, Transfer1) and symbol (Mode2, Value2, Transfer2).
    TColorSource Color;
    TSymbolSource Symbol;
    bool ColorFromSymbol = false;
    // Area borders: the colour (Mode3, Value3, Transfer3) and the line symbol (Mode4, Value4, Transfer4; a constant
    // -1 draws no border).
    TColorSource BorderColor;
    // Line extras (Mode3 bits: 1 free ends in Value3, 2 direction marks in Value4, 4 vertices in Value5) and the
    // area point (Value5 colour, Value6 symbol; -1 none).
    qint32 LineExtras = 0;
    TColor EndColor = 0, DirectionColor = 0, VertexColor = 0;
    bool Transparent = false;       // the gaps of area symbols show what lies below (false: the paper colour)
    qint32 Transparency = 0;        // 0..100 percent
    // Rasters: TransparentColor is left out while UseTransparentColor is on; RasterColor (0: none) is the colour of a
    // bi-level raster's set pixels (black without one), or the tint that another raster takes for each pixel's
    // luminance (its own colours gamma-corrected without one); RasterFilter (0..7: none, box, triangle, Hermite,
    // bell, B-spline, Lanczos 3, Mitchell) resamples it; EdgeMode 1 draws its outline in EdgeColor over it, 2 the
    // outline alone, 0 none: in the line symbol EdgeSymbol of EdgeLibrary (the standard symbol transfer's), else a
    // thin line.
    bool UseTransparentColor = false;
    TColor TransparentColor = 0xFFFFFF;
    TColor RasterColor = 0;
    double Gamma = 1.0;
    qint32 RasterFilter = 0;
    qint32 EdgeMode = 0;
    TColor EdgeColor = 0;
    TSymbolLibrarySnapshotPtr EdgeLibrary;
    qint32 EdgeSymbol = -1;
    QSet<qint64> Records;           // empty: every record
    // Point angles (Mode3, Value3 of points; radians): -1 none, else a source mode: the constant Angle, the column
    // AngleColumn or the expression AngleExpression.
    qint32 AngleMode = -1;
    double Angle = 0;
    QString AngleColumn;
    TFormixProgramPtr AngleExpression;
    TSymbolSource BorderSymbol;       // the line symbol of area borders (Mode4, Value4, Transfer4)
    TSymbolSource EndSymbol;          // the point symbol of free line ends (Mode4 through Transfer4)
    TSymbolSource VertexSymbol;       // line vertices (Value6 through Transfer4)
    bool AreaPoint = false;            // an area point is drawn (Value6 not -1)
    TColorSource AreaPointColor;       // Mode5, Value5, Transfer5
    TSymbolSource AreaPointSymbol;     // Mode6, Value6, Transfer6
    bool AreaVertices = false;         // area vertices shown (Mode7 and Mode8 not -1)
    TColorSource AreaVertexColor;      // Mode7, Value7, Transfer7
    TSymbolSource AreaVertexSymbol;    // Mode8, Value8, Transfer8
    bool ExcludeRecords = false;    // Records are the records left out
    std::shared_ptr<const TEntryExtras> Extras;
    // WMS layers (kind 6): the layer's data source object, which delivers the picture of the view.
    ComPtr<IMRWmsMap> WmsMap;
};
using TEntrySnapshots = QList<TEntrySnapshot>;

// Raises true when the drawing must stop.
using TAbortCheck = std::function<bool()>;

// An entry's coordinates on their way into an upright view (worker thread, one per entry and drawing). Points are
// transformed in bulk by the projection library; once many have been asked for (or from the start, once the grid is
// made or handed over), a grid of exactly transformed points over the view stands in for the library in every cell
// where its bilinear interpolation stays within a twentieth of a pixel of the exact points (checked at the cells'
// centres and edges), the rest going on point by point. Points whose transformation fails, and points that are not
// finite, have no image: a feature with such a point is not drawn and counted in Skipped. So is a feature whose
// coordinates lie too far from the view to be drawn, and one lying far outside the area of use of the view's system
// (beyond FAR_OUTSIDE_DEGREES of it).
class TViewProjector {
public:
    struct TGrid;
    using TGridPtr = std::shared_ptr<const TGrid>;

    TViewProjector(const TViewGeometry &view, const TEntryTransformation &transformation);
    ~TViewProjector();
    TViewProjector(const TViewProjector &) = delete;
    TViewProjector &operator=(const TViewProjector &) = delete;

    // Nothing to transform: the coordinates are the view's.
    bool Identity() const { return FIdentity; }
    // False when the projection library has no transformation between the two systems (nothing is drawn).
    bool Available() const { return FAvailable; }
    // The view's box grown by marginPixels on every side, in the entry's system; false when part of it has no image
    // there (then every feature must be read). A view that reaches beyond where the entry's system is defined
    // (wider than the earth, across the antimeridian of geographic data) takes in the whole of its bounds in that
    // direction, so that nothing in view is left out.
    bool SourceBox(double marginPixels, double &hMin, double &vMin, double &hMax, double &vMax) const;
    // Degrees beyond the area of use of the view's system past which data are not drawn in it.
    static constexpr double FAR_OUTSIDE_DEGREES = 30;
    // Whether a box of the entry's system lies wholly far outside the area of use of the view's system.
    bool FarOutside(double hMin, double vMin, double hMax, double vMax) const;
    // The same for a rectangle of the view's pixels. The box takes in every part of the entry's system the
    // rectangle shows: a pole or the antimeridian inside it widens the box as far as they need.
    bool SourceBoxOf(const QRectF &pixels, double &hMin, double &vMin, double &hMax, double &vMax) const;
    // The poles of the earth that lie within a rectangle of the view's pixels (grown by a pixel): found is called
    // with the pole's place in the entry's system, whether it is the north pole, and whether the entry's system
    // has a place for it.
    void PolesInside(const QRectF &pixels, const std::function<void(double, double, bool, bool)> &found) const;
    // Transforms in place; false when a point has no image (the points are then undefined).
    bool Transform(double *h, double *v, std::size_t count);
    bool Point(double &h, double &v) { return Transform(&h, &v, 1); }
    // A copy of the geometry in the view's system; null when a point has no image, when the geometry lies far
    // outside the area of use of the view's system or too far from the view to be drawn (LeftOut says which).
    // Without a transformation the geometry itself is checked and answered as it is (not owned).
    const OGRGeometry *Project(const OGRGeometry *g);
    TDrawTally::TReason LeftOut = TDrawTally::NoImage;
    // Makes the grid now (it answers every point from then on); null when none pays. The same view and
    // transformation make the same grid, so that projectors handed it (UseGrid) answer each point alike; a
    // projector handed none takes every point exactly.
    TGridPtr MakeGrid();
    void UseGrid(TGridPtr grid);
    // Features left out because they have no image in the view's system.
    qint64 Skipped = 0;
    // One log line for the entry when features were left out.
    void ReportSkipped(const TEntrySnapshot &entry) const;
    static void ReportSkipped(const TEntrySnapshot &entry, qint64 count, qint32 viewSystem);
    // How many points the grid answered (tests and benchmarks).
    qint64 GridPoints() const { return FGridPoints; }

private:
    bool Exact(double *h, double *v, std::size_t count);
    bool BuildGrid();
    const TViewGeometry FView; // upright
    const TEntryTransformation &FTrf;
    bool FIdentity = true, FAvailable = true;
    bool FHasArea = false;
    double FArea[4] = {0, 0, 0, 0}; // the area of use of the view's system, grown, in the entry's system
    TGridPtr FGrid;
    bool FGridTried = false;
    qint64 FExactPoints = 0, FGridPoints = 0;
    std::unique_ptr<OGRGeometry, void (*)(OGRGeometry *)> FCopy;
    std::vector<double> FH, FV;
    std::vector<std::size_t> FIndex;
};

// The box in the target system of the part of a source's data that can be drawn there through the transformation:
// data that lie within the area of use of the target system (grown by FAR_OUTSIDE_DEGREES) as a whole, else the
// boxes of the features that are not left out as far outside, each cut to that area, taken into the target system
// (a table of very many features: its whole box cut so). False when nothing of it has a place there.
bool DrawableExtentOf(const TCoordTransform &transform, IMRFeatureReader &reader, double &hMin, double &vMin,
                      double &hMax, double &vMax);
// The same for data of which only their whole box is known (hMin, vMin, hMax, vMax: a server's table): the box cut
// to that area and taken into the target system.
bool DrawableBoxOf(const TCoordTransform &transform, const double box[4], double &hMin, double &vMin, double &hMax,
                   double &vMax);

// The local look of an entry's transformation at a point of the entry's system: how far a direction that is up in
// the entry's own system is turned on the view's pixels (degrees counter-clockwise) and how many view units one unit
// of the entry's system is long there. Without a transformation, or where it has no image, 0 and 1.
struct TLocalTurn {
    double Degrees = 0;
    double Scale = 1;
};
TLocalTurn LocalTurnAt(const TViewGeometry &view, const TEntryTransformation &transformation,
                       TViewProjector &projector, double h, double v);

// Draws the entries first to last into image (already cleared to the background).
void DrawEntries(QImage &image, const TViewGeometry &view, const TEntrySnapshots &entries, const TAbortCheck &aborted);
// The same with a painter on any device; the view's pixels are the painter's coordinates. A turned view (Rotation)
// is drawn through the painter's transform.
void DrawEntries(QPainter &painter, const TViewGeometry &view, const TEntrySnapshots &entries,
                 const TAbortCheck &aborted);

// The threads a drawing may use: the pool's (which lives as long as its owner, a map control) besides its own.
struct TDrawThreads {
    QThreadPool *Pool = nullptr;
    qint32 Count = 1;      // threads drawing at once, the drawing's own included
    TAbortCheck Cancelled; // what the pool's threads ask (any thread); the drawing's own thread asks aborted
};
// Draws the entries first to last into image (already cleared to the background), using the threads: each run of
// entries of local data drawn with plain looks (no library symbols, no texts, labels or extras; in the view's system
// or transformed by the coordinate-system manager) is drawn in bands of rows at the same time, each band reading
// only the features that reach it; the other entries one after the other. The picture is the one the drawing on one
// thread makes, pixel for pixel.
void DrawEntries(QImage &image, const TViewGeometry &view, const TEntrySnapshots &entries, const TAbortCheck &aborted,
                 const TDrawThreads &threads);
// Whether an entry is drawn in bands when threads are there (above).
bool DrawnInBands(const TEntrySnapshot &e);
// A table of the entry that failed part-way (a damaged file): what was read stays drawn, and the failure goes to the
// log once for each reason while the view entry lives, not for every frame and tile that meets it (any thread).
void ReportReadFailure(const TEntrySnapshot &e, const QString &reason);

// Where the time of drawing vector entries goes, in nanoseconds summed over the drawing threads while it is set
// (benchmarks): reading features (their geometry and the values of their looks), taking them into the view (the
// transformation and the tests of what reaches a tile), preparing their outlines in pixels, and painting them.
struct TDrawStages {
    std::atomic<qint64> Reading{0}, Transforming{0}, Preparing{0}, Painting{0};
    std::atomic<qint64> Features{0}; // features read with a geometry
};
// Measures into stages from now on (null: no longer; the caller keeps it alive while set).
void SetDrawStages(TDrawStages *stages);

// A bitmap of width x height pixels of 4 bytes for a drawing, cleared to the colour; null when it cannot be had:
// why then tells the user why (the memory it needs is more than the system has available, leaving a reserve for
// the drawing itself, or the allocation failed). A request beyond memory is refused before any memory is touched.
QImage NewMapBitmap(qint64 width, qint64 height, const QColor &fill, QString &why,
                    QImage::Format format = QImage::Format_ARGB32_Premultiplied);
// Whether NewMapBitmap may make such a bitmap as memory stands now (false with why), without making it.
bool MapBitmapFits(qint64 width, qint64 height, QString &why);

// The upright view over the box a turned view's client covers (the same centre and scale); the view itself when it
// is not turned.
TViewGeometry UprightView(const TViewGeometry &view);

// The shared cache of open rasters (one handle per raster and thread).
class TRasterCache {
public:
    static TRasterCache &Instance();
    // The GDAL dataset of a file for the calling thread; null when it cannot be opened.
    void *Dataset(const QString &path);
    qint32 OpenCount();
    void Clear();
private:
    struct TImpl;
    TRasterCache();
    std::unique_ptr<TImpl> F;
};
