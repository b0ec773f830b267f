// Drawing of texts on the map: text tables (kind 4 entries), the labels of vector entries (their description
// entries), the raster label, grids (kind 5), map sheets (kind 3), annotation layers (kind 7) and the cartodiagrams
// of vector entries. What they need is taken from the entries on the GUI thread (BuildEntryExtras) and drawn by the
// worker (DrawEntryExtras).
#pragma once

#include "outside/uMRKDGIntf.h"
#include "outside/uMapSheets.h"
#include "outsidedraw/uMapDraw.h"

#include <QFont>
#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

// Texts longer than this are cut.
constexpr qint32 MAX_MAP_TEXT = 1000;
// Grids that would need more lines than this in view are not drawn.
constexpr qint32 MAX_GRID_LINES = 100000;

// Alignment codes: a horizontal part (0 left, 6 centre, 2 right) plus a vertical one (0 upper edge, 24 middle,
// 8 lower edge). Any other code counts as 0.
qint32 NormalizeTextAlignment(qint32 code);

// The look of texts: where the text, its colour, style, angle and alignment come from.
struct TTextLook {
    // The text (Mode4, Value4): constant, column, or an expression handler's expression (modes 2 and 8).
    QString Text;
    QString TextColumn;
    TFormixProgramPtr TextExpression;
    // The colour: the constant Color, or per feature from ColorSource (Mode1, Value1, Transfer1).
    TColor Color = 0;
    TColorSource ColorSource;
    // The style (Mode2, Value2 through Transfer2): a constant style, or per feature from a column or an expression
    // (the data's "_TXTSTYLE" with Value6): its value the style number in the library of the transfer's default
    // (StyleDirect), or through the style resolver.
    TTextStyle Style;
    QString StyleColumn;
    TFormixProgramPtr StyleExpression;
    TSymbolResolverPtr StyleResolver;
    bool StyleDirect = false;
    bool ColorFromStyle = false;
    // The style is taken from the data (Value6): a text whose data state its height ("_HEIGHT", in map units, a
    // drawing's stored height) is drawn that high, scaling with the map.
    bool HeightFromData = false;
    // The angle in degrees, counter-clockwise (Mode3, Value3): constant, column or expression.
    double Angle = 0;
    QString AngleColumn;
    TFormixProgramPtr AngleExpression;
    // The alignment (Mode5 0: the code Mode6; 1: the column named by Mode6).
    qint32 Alignment = 0;
    QString AlignmentColumn;
    bool Transparent = true; // false: the text's box is filled in the halo colour
    bool Halo = false;
    TColor HaloColor = 0xFFFFFF;
    double HaloMm = 0.3;
    qint32 Transparency = 0;
};

// The text style every number takes while no text-style library answers: sans-serif, 2.5 mm at the reference scale.
TTextStyle BuiltInTextStyle();
// The font of a style at the map scale 1:scale with the reference scale 1:relScale on a device of ppi.
QFont TextStyleFont(const TTextStyle &style, double scale, qint32 relScale, double ppi);

// Draws one text with its alignment point at p (device pixels), turned by angle degrees counter-clockwise. The
// alignment places the text's ink box: 30 centres it on p, 8 puts its lower-left corner there. Answers the box.
QRectF DrawMapText(QPainter &painter, const QPointF &p, const QString &text, const QFont &font, const QColor &color,
                   double angle, qint32 alignment, const TTextLook &look);

struct TEntryExtras {
    qint32 RelScale = 1000;
    // Kind 4 entries and description entries: the texts of the source's features.
    std::optional<TTextLook> Texts;
    // Raster label (kind 1): text and look; the alignment point is the raster's box point of the alignment.
    std::optional<TTextLook> RasterLabel;
    // Kind 5 grids: origin and cell distances; type 0 draws the symbol at the nodes, others lines.
    bool Grid = false;
    double HOrigin = 0, VOrigin = 0, HDistance = 0, VDistance = 0;
    qint32 GridType = 1;
    TColor GridColor = 0;
    TSymbolLibrarySnapshotPtr GridLibrary;
    qint32 GridSymbol = -1;
    // Kind 3 map sheets: the division and its larger units, in two looks.
    const TMapSheetSeries *Sheets = nullptr;
    const TMapSheetSeries *LargerSheets = nullptr;
    TColor SheetColor = 0, LargerColor = 0;
    // Kind 7 annotation layers: the block's GeoPackage and the layer's table.
    QString AnnotationPath, AnnotationTable;
    TColor AnnotationColor = 0;
    // Cartodiagrams of a vector entry's features, with the compiled expressions of the handlers the definition
    // holds (segments by index, diameter, description); a value without one is read as a column of that name.
    std::optional<TMRKDGData> Diagram;
    std::vector<TFormixProgramPtr> SegmentExpressions;
    TFormixProgramPtr DiameterExpression, DescriptionExpression;
};

// Takes what an entry of kind 1, 3, 4, 5 or 7 needs into the snapshot (GUI thread); a kind 4 entry also gets its
// data source. relScale: the control's reference scale.
void BuildEntryExtras(IViewEntry &entry, TEntrySnapshot &snapshot, qint32 relScale);
// The snapshot of a description entry of a vector entry: its text look over the main entry's data and records.
TEntrySnapshot DescriptionSnapshot(IViewEntry &description, const TEntrySnapshot &main, qint32 relScale);

// Draws what the extras of an entry hold (worker thread).
void DrawEntryExtras(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &entry,
                     const TAbortCheck &aborted);
