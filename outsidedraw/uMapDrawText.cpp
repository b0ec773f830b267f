/*
 * Draws what a map entry shows beyond its plain features or raster: texts, a raster's label,
 * grids, map-sheet frames, annotations and diagrams. BuildEntryExtras and DescriptionSnapshot turn
 * the loosely typed properties of an IViewEntry into a TEntryExtras held by the TEntrySnapshot;
 * DrawEntryExtras later paints from that snapshot alone. Setup that fails clears the snapshot's
 * Valid flag, and drawing then does nothing. Positions go from the entry's system through
 * TViewProjector into the view's system and from there through MapToPixel, which takes the
 * vertical coordinate first. Texts of every kind but the diagrams' descriptions end in
 * DrawTextWith.
 */
#include "outsidedraw/uMapDrawText.h"

#include "outside/uFormixHandler.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMirelBlock.h"
#include "outside/uOgrSource.h"
#include "outsidedraw/uMRKDGDraw.h"
#include "platform/uPlatformLog.h"

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <optional>
#include <QPainterPath>
#include <cmath>
#include <map>

// An alignment code is the sum of a vertical part (0 top, 8 bottom, 24 middle) and a horizontal
// part (0 left, 2 right, 6 middle), so 30 is centred both ways and 10 is bottom right. The nine
// sums pass unchanged; other numbers become 0, top left, which lets DrawTextWith split a code by
// comparison alone.
qint32 NormalizeTextAlignment(qint32 code)
{
    switch (code) {
    case 0: case 6: case 2: case 24: case 30: case 26: case 8: case 14: case 10: return code;
    default: return 0;
    }
}

// The fallback wherever an entry names no style or its style cannot be resolved, and the style of
// the map sheets' names. A text therefore has a usable family and height even without a style
// library.
TTextStyle BuiltInTextStyle()
{
    TTextStyle s;
    s.Name = QStringLiteral("Standard");
    s.FontFamily = QStringLiteral("sans-serif");
    s.Height = 2.5;
    return s;
}

// Turns a style into a font sized in device pixels for one map scale, so a font has to be made
// anew when scale or resolution change. Texts grow as the map is zoomed in, because the height is
// tied to the reference scale relScale and not to the screen.
QFont TextStyleFont(const TTextStyle &style, double scale, qint32 relScale, double ppi)
{
    QFont font(style.FontFamily.isEmpty() ? QStringLiteral("sans-serif") : style.FontFamily);
    font.setStyleHint(QFont::SansSerif);
    // Height in millimetres at the reference scale, on the device at the map scale.
    const double mm = scale > 0 ? style.Height * std::max(1, relScale) / scale : 0;
    // With a height of 2.5, relScale 1000, a map scale of 2000 and 96 ppi, mm is 1.25 and px about
    // 4.7, which gives a font of 5 pixels.
    const double px = mm * ppi / 25.4;
    // The lower bound matters: a scale of 0 or a tiny text would otherwise ask for a pixel size of
    // 0, which QFont does not accept. The upper bound keeps extreme zooms from asking for huge
    // glyphs.
    font.setPixelSize(std::clamp(qint32(std::lround(px)), 1, 4000));
    // Style is a set of bits: 1 bold, 2 italic, 4 underlined, 8 struck out. A value of 3 is thus
    // bold and italic.
    font.setBold(style.Style & 1);
    font.setItalic(style.Style & 2);
    font.setUnderline(style.Style & 4);
    font.setStrikeOut(style.Style & 8);
    // Width is a stretch in percent; 0 or less and 100 leave the font at its normal width.
    if (style.Width > 0 && style.Width != 100)
        font.setStretch(std::clamp(style.Width, 1, 4000));
    return font;
}

namespace {

// DrawMapText with the font's metrics at hand.
QRectF DrawTextWith(QPainter &painter, const QPointF &p, const QString &text, const QFont &font, const QFontMetricsF &fm,
                    const QColor &color, double angle, qint32 alignment, const TTextLook &look)
{
    if (text.isEmpty())
        return {};
    // The cut comes before measuring, so the box and the alignment belong to the shortened text
    // that is really drawn.
    const QString shown = text.size() > MAX_MAP_TEXT ? text.left(MAX_MAP_TEXT) : text;
    // The box is relative to the baseline's start and fits the inked glyphs, so alignment goes by
    // what is visible and not by the font's ascent or side bearings.
    const QRectF box = fm.tightBoundingRect(shown);
    const qint32 a = NormalizeTextAlignment(alignment);
    // Code 14, for example, gives vertical 8 and horizontal 6: dx then moves the middle of the
    // box, and dy its bottom edge, onto the point.
    const qint32 vertical = a >= 24 ? 24 : (a >= 8 ? 8 : 0);
    const qint32 horizontal = a - vertical;
    const double dx = horizontal == 6 ? -box.center().x() : horizontal == 2 ? -box.right() : -box.left();
    const double dy = vertical == 24 ? -box.center().y() : vertical == 8 ? -box.bottom() : -box.top();
    // An angle that is not finite counts as no turn, which keeps infinities and NaN out of the
    // painter's transformation.
    const bool turned = angle != 0 && std::isfinite(angle);
    // This path skips save and restore and leaves its font and pen set on the painter, so that a
    // run of equal labels changes no state. Callers that need their own font or pen afterwards
    // must save the painter around the call.
    if (!turned && look.Transparent && !look.Halo) {
        // The common case: no transformation of the painter.
        if (painter.font() != font)
            painter.setFont(font);
        if (painter.pen().color() != color || painter.pen().style() != Qt::SolidLine)
            painter.setPen(color);
        painter.drawText(p + QPointF(dx, dy), shown);
        return box.translated(p + QPointF(dx, dy));
    }
    // The point becomes the origin before the turn, so the text rotates about its anchor and dx,
    // dy apply along the turned axes.
    painter.save();
    painter.translate(p);
    // QPainter turns clockwise for positive degrees, since its y axis points down; the minus sign
    // makes positive text angles run counterclockwise.
    if (turned)
        painter.rotate(-angle);
    const QPointF origin(dx, dy);
    // The background goes down first, one pixel larger than the glyphs on each side, and turns
    // with the text.
    if (!look.Transparent)
        painter.fillRect(box.translated(origin).adjusted(-1, -1, 1, 1), ColorToQColor(look.HaloColor));
    if (look.Halo) {
        QPainterPath path;
        path.addText(origin, font, shown);
        // A halo is at least one pixel wide. At 96 dpi, 0.3 mm gives about 1.13 pixels.
        const double halo = std::max(1.0, look.HaloMm * painter.device()->logicalDpiX() / 25.4);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The stroke is centred on the outline, so its pen is twice the halo's width: the inner
        // half disappears under the fill that follows. Filling before stroking would let the halo
        // eat into the letters.
        painter.strokePath(path, QPen(ColorToQColor(look.HaloColor), 2 * halo, Qt::SolidLine, Qt::RoundCap,
                                      Qt::RoundJoin));
        painter.fillPath(path, color);
    } else {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(origin, shown);
    }
    painter.restore();
    // The answer is the painted box in the painter's coordinates, without the background's or
    // halo's margin. A turned text has no upright box to report, so an empty rectangle is returned
    // for it, as for an empty text.
    return turned ? QRectF() : box.translated(origin).translated(p);
}

} // namespace

// Builds the font's metrics on each call, which suits single labels. Loops over many features with
// few fonts keep the metrics and go to DrawTextWith directly, as DrawTexts does.
QRectF DrawMapText(QPainter &painter, const QPointF &p, const QString &text, const QFont &font, const QColor &color,
                   double angle, qint32 alignment, const TTextLook &look)
{
    return DrawTextWith(painter, p, text, font, QFontMetricsF(font), color, angle, alignment, look);
}

// ---------------------------------------------------------------------------------------------------------------
// Taking the entries' properties

namespace {

// Booleans are let in beside numbers, so a flag property may be stored either way.
bool IsNumberLike(const OleVariant &v) { return v.IsNumeric() || VarType(v) == varBoolean; }

// A value of another type, including a number written as text, yields the fallback and not a
// conversion attempt.
qint32 IntProp(IViewEntry &e, const char *name, qint32 fallback)
{
    const OleVariant v = e.getProperty(name);
    return IsNumberLike(v) ? v.AsInteger() : fallback;
}

double DoubleProp(IViewEntry &e, const char *name, double fallback)
{
    const OleVariant v = e.getProperty(name);
    return IsNumberLike(v) ? v.AsDouble() : fallback;
}

template<class I>
ComPtr<I> ObjectProp(IViewEntry &e, const char *name)
{
    // Null stands for three cases at once: no interface in the property, an empty one, or an
    // object that does not support I. Callers need only one test.
    const OleVariant v = e.getProperty(name);
    return v.IsInterface() && v.AsUnknown() ? v.AsUnknown().query<I>() : ComPtr<I>();
}

// The data object of a raster, grid, map-sheet or annotation entry ("DataObject", else "DataEntry").
template<class I>
ComPtr<I> DataObjectOf(IViewEntry &e)
{
    // The lookup moves on to "DataEntry" also when "DataObject" holds an object of another
    // interface, not just when it is empty.
    if (auto o = ObjectProp<I>(e, "DataObject"))
        return o;
    return ObjectProp<I>(e, "DataEntry");
}

// The style of a resolved symbol (a text-style library's number); false when none answers.
bool StyleOf(const TSymbolResolverPtr &resolver, const OleVariant &value, TTextStyle &style)
{
    TResolvedSymbol symbol;
    // The value is resolved as a point symbol: the resolver answers with a library and a number,
    // and that number is then taken as a style number in the library's snapshot.
    if (!resolver || !resolver->SymbolOf(value, GEOMETRY_POINT, symbol) || !symbol.Library)
        return false;
    const auto snapshot = symbol.Library->snapshot();
    return snapshot && snapshot->Style(symbol.Number, style);
}

// Sets either the constant colour or a source evaluated for each feature. It clears valid on
// failure but does not set it to true, so the caller's earlier result survives.
void TakeColor(IViewEntry &e, TTextLook &look, bool &valid)
{
    qint32 mode = IntProp(e, "Mode1", smConstant);
    if (!IsSourceMode(mode))
        mode = smConstant; // no other source: the constant colour
    const OleVariant value1 = e.getProperty("Value1");
    if (IsConstantSource(mode)) {
        // A constant that is not a number falls back to colour 0 and leaves the entry valid.
        look.Color = IsNumberLike(value1) ? TColor(value1.AsInteger()) : TColor(0);
        return;
    }
    look.ColorSource = ColorSourceOf(mode, value1, ObjectProp<IColorTransfer>(e, "Transfer1"));
    if (!look.ColorSource.IsSet())
        valid = false; // no column name, no expression handler, or no transfer to go through
}

// Chooses between a style per feature and one constant style. Failure here never invalidates the
// entry: look.Style already holds the built-in style and stays in force.
void TakeStyle(IViewEntry &e, TTextLook &look)
{
    look.Style = BuiltInTextStyle();
    const qint32 mode2 = IntProp(e, "Mode2", smConstant);
    const OleVariant value2 = e.getProperty("Value2");
    const auto transfer = ObjectProp<ISymbolTransfer>(e, "Transfer2");
    const TSymbolResolverPtr resolver = transfer ? transfer->symbolResolver() : TSymbolResolverPtr();
    look.ColorFromStyle = IntProp(e, "ColorFromSymbol", 0) != 0;
    // The condition also does work: in the expression case it stores the program in
    // look.StyleExpression. If no program comes out of the value, control falls through and the
    // value is treated as a constant style.
    if ((IsColumnSource(mode2) && value2.IsString()) ||
        (IsExpressionSource(mode2) && (look.StyleExpression = FormixProgramOf(value2)))) {
        if (IsColumnSource(mode2))
            look.StyleColumn = value2.AsString();
        look.StyleResolver = resolver;
        // Direct means the feature's value is itself the style number; otherwise the value has to
        // be resolved through the transfer first. DrawTexts tells the two apart by this flag.
        look.StyleDirect = !SourceThroughTransfer(mode2);
        return;
    }
    // A constant style (either constant mode) is the value of the transfer's item, looked up through it.
    TTextStyle style;
    if (StyleOf(resolver, value2, style))
        look.Style = style;
    if (IntProp(e, "Value6", 0) != 0) { // the style from the data where it has one
        look.StyleColumn = QStringLiteral("_TXTSTYLE");
        look.StyleResolver = resolver;
    }
}

// Gathers the whole look of a text entry from its properties. Only a missing colour source or text
// source clears valid; an unusable style, angle or alignment falls back to a default and the texts
// are still drawn.
TTextLook TextLookOf(IViewEntry &e, bool &valid)
{
    TTextLook look;
    TakeColor(e, look, valid);
    TakeStyle(e, look);
    // The angle comes from a column, an expression or a constant. An expression that gives no
    // program leaves AngleExpression null, and the look's own default angle applies.
    const qint32 mode3 = IntProp(e, "Mode3", 0);
    const OleVariant value3 = e.getProperty("Value3");
    if (IsColumnSource(mode3) && value3.IsString())
        look.AngleColumn = value3.AsString();
    else if (IsExpressionSource(mode3))
        look.AngleExpression = FormixProgramOf(value3);
    else
        look.Angle = IsNumberLike(value3) ? value3.AsDouble() : 0;
    const qint32 mode4 = IntProp(e, "Mode4", 1);
    const OleVariant value4 = e.getProperty("Value4");
    if (IsConstantSource(mode4)) {
        // Conversion of an empty or null variant is avoided; the text stays empty, and DrawTexts
        // skips features whose text is empty.
        look.Text = value4.IsEmpty() || value4.IsNull() ? QString() : value4.AsString();
    } else if (IsExpressionSource(mode4) && value4.IsInterface()) {
        look.TextExpression = FormixProgramOf(value4);
        if (!look.TextExpression)
            valid = false;
    } else if (value4.IsString()) {
        // A string under a mode that is not constant is taken as a column name, also when the mode
        // says expression but the value holds no handler object.
        look.TextColumn = value4.AsString();
    } else {
        valid = false;
    }
    // Mode6 has two readings: with Mode5 at 1 a string in it names the column of the alignment
    // codes, otherwise it is the constant code itself.
    const OleVariant mode6 = e.getProperty("Mode6");
    if (IntProp(e, "Mode5", 0) == 1 && mode6.IsString())
        look.AlignmentColumn = mode6.AsString();
    else
        look.Alignment = NormalizeTextAlignment(IsNumberLike(mode6) ? mode6.AsInteger() : 0);
    // The same Value6 switch makes TakeStyle read "_TXTSTYLE" when the style is constant, so one
    // property turns on both the stored heights and the stored styles.
    look.HeightFromData = IntProp(e, "Value6", 0) != 0;
    look.Transparent = IntProp(e, "Transparent", 1) != 0;
    look.Halo = IntProp(e, "HaloShown", 0) != 0;
    look.HaloColor = TColor(IntProp(e, "HaloColor", 0xFFFFFF));
    look.Transparency = IntProp(e, "Transparency", 0);
    return look;
}

// The feature source of a kind 2 or 4 entry and its table.
void TakeSource(IViewEntry &e, TEntrySnapshot &s)
{
    const OleVariant data = e.getProperty("DataEntry");
    if (!data.IsInterface() || !data.AsUnknown())
        return;
    const ComPtr<IUnknown> unk = data.AsUnknown();
    // A table object brings its own ID and leads to the source through its database. A bare
    // feature source has no table of its own, so the ID must come from the entry. If neither fits,
    // s.Source stays as it was and the caller decides what that means.
    if (const auto table = unk.query<ITSimpleFeatureTable>()) {
        if (const auto db = table->database())
            s.Source = db->dataSource().query<IMRFeatureSource>();
        s.TableID = table->tableID();
    } else if (const auto source = unk.query<IMRFeatureSource>()) {
        s.Source = source;
        s.TableID = IntProp(e, "TableID", 0);
    }
}

} // namespace

// Fills s.Extras according to s.Kind, which must be set before the call. An early return means
// there is nothing extra to draw and leaves both Extras and Valid alone; a failed setup clears
// Valid. Valid is not raised here, so a failure found earlier is kept.
void BuildEntryExtras(IViewEntry &entry, TEntrySnapshot &s, qint32 relScale)
{
    auto x = std::make_shared<TEntryExtras>();
    x->RelScale = relScale;
    bool valid = true;
    switch (s.Kind) {
    case VIEWKIND_TEXT:
        TakeSource(entry, s);
        x->Texts = TextLookOf(entry, valid);
        // Texts are read from features, so a text entry without a source has nothing to show and
        // is invalid.
        if (!s.Source)
            valid = false;
        break;
    case VIEWKIND_RASTER: {
        // A raster without a label is still a good entry: these returns leave it valid, just
        // without extras.
        if (IntProp(entry, "Value5", 0) == 0)
            return;
        const OleVariant text = entry.getProperty("SelectionMode");
        if (text.IsEmpty() || text.IsNull() || text.AsString().isEmpty())
            return;
        TTextLook look;
        look.Text = text.AsString();
        look.Color = TColor(IntProp(entry, "Value6", 0));
        look.ColorFromStyle = IntProp(entry, "Mode5", 0) != 0;
        look.Style = BuiltInTextStyle();
        const auto transfer = ObjectProp<ISymbolTransfer>(entry, "Transfer2");
        TTextStyle style;
        if (transfer && StyleOf(transfer->symbolResolver(), entry.getProperty("Mode6"), style))
            look.Style = style;
        // The raster entry uses several properties in its own way: here "SelectionEntry" holds the
        // alignment code, with 30, the middle of the raster, as default.
        look.Alignment = NormalizeTextAlignment(IntProp(entry, "SelectionEntry", 30));
        // In a raster entry "Transparency" is an on/off switch for the label's background, whereas
        // TextLookOf reads the same name as a percentage.
        look.Transparent = IntProp(entry, "Transparency", 1) != 0;
        look.Halo = IntProp(entry, "HaloShown", 0) != 0;
        look.HaloColor = TColor(IntProp(entry, "HaloColor", 0xFFFFFF));
        // The width is held to 0 to 10 mm; DrawTextWith still draws at least one pixel where the
        // halo is on.
        look.HaloMm = std::clamp(DoubleProp(entry, "DescriptionEntry1", 0.3), 0.0, 10.0);
        x->RasterLabel = look;
        break;
    }
    case VIEWKIND_GRID: {
        const auto grid = DataObjectOf<ITGridEntry>(entry);
        if (!grid) {
            valid = false;
            break;
        }
        x->Grid = true;
        x->HOrigin = grid->hOrigin();
        x->VOrigin = grid->vOrigin();
        x->HDistance = grid->hDistance();
        x->VDistance = grid->vDistance();
        x->GridColor = TColor(IntProp(entry, "Value1", 0));
        // Type 0 marks the grid's nodes with symbols; other values draw lines, which is also the
        // default.
        x->GridType = IntProp(entry, "Mode2", 1);
        if (x->GridType == 0) {
            const auto transfer = ObjectProp<ISymbolTransfer>(entry, "Transfer2");
            TResolvedSymbol symbol;
            // A symbol that cannot be resolved leaves the entry valid with GridLibrary null;
            // DrawGrid then marks the nodes with small crosses.
            if (transfer && transfer->symbolResolver() &&
                transfer->symbolResolver()->SymbolOf(entry.getProperty("Value2"), GEOMETRY_POINT, symbol) &&
                symbol.Library) {
                x->GridLibrary = symbol.Library->snapshot();
                x->GridSymbol = symbol.Number;
            }
        }
        break;
    }
    case VIEWKIND_MAPSHEET: {
        const auto sheet = DataObjectOf<ITMapSheetEntry>(entry);
        // Sheets and LargerSheets are plain pointers to series descriptions that the extras do not
        // own, so those descriptions have to outlive the snapshot.
        x->Sheets = sheet ? FindMapSheetSeries(sheet->seriesName(), sheet->scaleNumber()) : nullptr;
        if (!x->Sheets) {
            valid = false;
            break;
        }
        // The larger units: the same series' division at the next smaller scale.
        for (const TMapSheetSeries &other : MapSheetSeriesTable())
            if (other.Series.compare(x->Sheets->Series, Qt::CaseInsensitive) == 0 && other.Scale > x->Sheets->Scale &&
                (!x->LargerSheets || other.Scale < x->LargerSheets->Scale))
                x->LargerSheets = &other;
        // LargerSheets stays null for the series' largest scale number, and DrawEntryExtras then
        // draws one division only. With divisions at 10000, 25000 and 50000, a 10000 entry gets
        // 25000 whatever the table's order.
        x->SheetColor = TColor(IntProp(entry, "Value1", 0));
        x->LargerColor = TColor(IntProp(entry, "Value3", 0));
        break;
    }
    case VIEWKIND_ANNOTATION: {
        ComPtr<ITAnnotationLayer> layer = DataObjectOf<ITAnnotationLayer>(entry);
        if (!layer) {
            // A database with the layer's ID in Mode1.
            if (const auto db = DataObjectOf<ITAnnotationDatabase>(entry)) {
                // The entry may name a layer directly or a database plus an ID. The loop ends at
                // the first layer with that ID; if none has it, layer stays null and the entry
                // becomes invalid below.
                const qint32 id = IntProp(entry, "Mode1", -1);
                for (qint32 i = 0; i < db->layerCount() && !layer; ++i)
                    if (const auto l = db->layer(i); l && l->layerID() == id)
                        layer = l;
            }
        }
        const auto db = layer ? layer->database() : ComPtr<ITAnnotationDatabase>();
        if (!db) {
            valid = false;
            break;
        }
        // Just the path and the table name are kept, not the layer object: DrawAnnotations opens
        // the GeoPackage itself.
        x->AnnotationPath = BlockGeoPackagePath(db->itemPath());
        x->AnnotationTable = layer->name();
        x->AnnotationColor = TColor(IntProp(entry, "Value1", 0));
        break;
    }
    case VIEWKIND_VECTOR: {
        if (IntProp(entry, "KDGShown", 0) == 0)
            return;
        const auto def = ObjectProp<IMRKDGDef>(entry, "KDGObject");
        if (!def)
            return;
        x->Diagram = def->data();
        // The handlers the definition holds evaluate its expressions on the worker.
        const auto program = [](const ComPtr<IUnknown> &Handler) {
            return Handler ? FormixProgramOf(OleVariant(Handler)) : TFormixProgramPtr();
        };
        // One slot per segment is made first, so the indexes match the diagram's segments. A
        // segment whose handler cannot be had keeps a null program, and KDGValueOf then reads its
        // expression text as a column name.
        x->SegmentExpressions.resize(size_t(x->Diagram->Segments.size()));
        for (qsizetype i = 0; i < x->Diagram->Segments.size(); ++i) {
            ComPtr<IUnknown> handler;
            if (SUCCEEDED(def->segmentHandler(qint32(i), handler)))
                x->SegmentExpressions[size_t(i)] = program(handler);
        }
        x->DiameterExpression = program(def->diameterHandler());
        x->DescriptionExpression = program(def->descriptionHandler());
        break;
    }
    default:
        return; // kind 8 (atlas tables) and the others draw nothing here
    }
    // The extras are attached even to an invalid entry; DrawEntryExtras checks both.
    if (!valid)
        s.Valid = false;
    s.Extras = x;
}

// Makes a text entry out of a main entry's description, so that its labels run through DrawTexts
// like those of a real text entry. Source, table, transformation and record selection come from
// the main entry, the look from the description.
TEntrySnapshot DescriptionSnapshot(IViewEntry &description, const TEntrySnapshot &main, qint32 relScale)
{
    TEntrySnapshot s;
    s.Kind = VIEWKIND_TEXT;
    s.Name = main.Name;
    s.Source = main.Source;
    s.TableID = main.TableID;
    s.Transformation = main.Transformation;
    s.Records = main.Records;
    s.ExcludeRecords = main.ExcludeRecords;
    auto x = std::make_shared<TEntryExtras>();
    x->RelScale = relScale;
    bool valid = bool(main.Source); // labels also of features the main entry does not draw
    x->Texts = TextLookOf(description, valid);
    s.Valid = valid;
    s.Extras = x;
    return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing

namespace {

// Transparency is in percent: 0 is opaque, 100 invisible, and 25 gives an alpha of 191. Values
// outside that range are clamped.
QColor TextColorWithTransparency(TColor color, qint32 transparency)
{
    QColor c = ColorToQColor(color);
    c.setAlpha(qint32(std::lround(255.0 * (100 - std::clamp(transparency, 0, 100)) / 100.0)));
    return c;
}

// The point a text or a diagram of a feature stands at: a point itself, the middle of a line, a point inside an
// area, else the middle of the bounding box.
bool AnchorOf(const OGRGeometry *g, double &h, double &v)
{
    // False means there is no anchor and the feature is skipped; h and v are then not to be used.
    // On success they hold x and y in the geometry's own system, not yet projected.
    if (!g || g->IsEmpty())
        return false;
    // Flattening drops the Z and M variants, so a 3D point or polygon takes the same branch as its
    // flat counterpart.
    switch (wkbFlatten(g->getGeometryType())) {
    case wkbPoint:
        h = g->toPoint()->getX();
        v = g->toPoint()->getY();
        return true;
    case wkbLineString: {
        const auto *line = g->toLineString();
        OGRPoint p;
        // The middle is measured along the line's length, so it can fall between vertices and does
        // not drift toward a densely digitised stretch.
        line->Value(line->get_Length() / 2, &p);
        h = p.getX();
        v = p.getY();
        return true;
    }
    case wkbMultiPoint:
    case wkbMultiLineString:
        // The first part stands for the whole, which gives a feature one label and not one per
        // part. If that part is empty, the feature gets none.
        return AnchorOf(g->toGeometryCollection()->getGeometryRef(0), h, v);
    case wkbPolygon:
    case wkbMultiPolygon: {
        OGRPoint p;
        // A point on the surface is tried first because the centroid of a U-shaped area can lie
        // outside it. The centroid is the second choice, and the middle of the bounding box the
        // last.
        const OGRErr onSurface = wkbFlatten(g->getGeometryType()) == wkbPolygon
                                     ? g->toPolygon()->PointOnSurface(&p)
                                     : g->toMultiPolygon()->PointOnSurface(&p);
        if (onSurface == OGRERR_NONE || g->Centroid(&p) == OGRERR_NONE) {
            h = p.getX();
            v = p.getY();
            return true;
        }
        break;
    }
    default:
        break;
    }
    OGREnvelope box;
    g->getEnvelope(&box);
    h = (box.MinX + box.MaxX) / 2;
    v = (box.MinY + box.MaxY) / 2;
    return true;
}

// A reader of the entry's features in view (and marginPixels around it); null when there is none, or no
// transformation of the entry's coordinates into the view's system.
ComPtr<IMRFeatureReader> OpenReader(const TViewGeometry &view, const TEntrySnapshot &e, double marginPixels,
                                    const TViewProjector &projector)
{
    // A null reader tells the caller to draw nothing. Failures are logged here, so the callers
    // need no handling of their own and no exception from opening or filtering leaves this
    // function.
    if (!e.Source || !projector.Available())
        return {};
    ComPtr<IMRFeatureReader> reader;
    try {
        reader = e.Source->openReader(e.TableID);
    } catch (const std::exception &ex) {
        PlatformLog(64, QStringLiteral("MapControl"),
                    QStringLiteral("The features of \"%1\" cannot be read: %2").arg(e.Name, QString::fromUtf8(ex.what())));
        return {};
    }
    if (!reader)
        return {};
    double h1, v1, h2, v2;
    try {
        // If the view has no box in the entry's system, no filter is set and the whole table is
        // read; features without an image are then dropped one by one by the projector.
        if (projector.SourceBox(marginPixels, h1, v1, h2, v2))
            reader->setSpatialFilter(h1, v1, h2, v2);
    } catch (const std::exception &ex) {
        // A table that cannot be read through (for its index): nothing of it is drawn.
        ReportReadFailure(e, QString::fromUtf8(ex.what()));
        return {};
    }
    return reader;
}

// The reader's next feature; false at the end of the table, and at a read that failed, which is reported: what was
// read before stays drawn.
bool NextFeature(IMRFeatureReader &reader, const TEntrySnapshot &e)
{
    // Exceptions end here and not in the drawing loops, which lets those loops reach their
    // painter.restore() after a failed read.
    try {
        return reader.next();
    } catch (const std::exception &ex) {
        ReportReadFailure(e, QString::fromUtf8(ex.what()));
        return false;
    }
}

// An empty record list means no restriction, whatever ExcludeRecords says. With records 3 and 5
// listed, 3 is drawn and 4 is not; with ExcludeRecords set it is the reverse.
bool RecordDrawn(const TEntrySnapshot &e, qint64 record)
{
    return e.Records.isEmpty() || e.Records.contains(record) != e.ExcludeRecords;
}

// Draws one text per feature: anchor, projection, text, font, colour, angle and alignment are
// settled in turn, each from the look's constant or from the feature. Fonts and their metrics are
// kept by style value, since building them for every feature would be costly.
void DrawTexts(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, const TTextLook &look,
               qint32 relScale, const TAbortCheck &aborted)
{
    const double scale = view.Scale();
    if (scale <= 0)
        return;
    // Texts reach beyond their point: features a little outside the view are read too.
    TViewProjector projector(view, e.Transformation);
    // The margin is a quarter of the view's longer side: 200 pixels for a view of 800 by 600.
    const auto reader = OpenReader(view, e, std::max(view.Width, view.Height) / 4.0, projector);
    if (!reader)
        return;
    struct TFontOf {
        QFont Font;
        QFontMetricsF Metrics;
        qint32 Color;
    };
    const QFont constFont = TextStyleFont(look.Style, scale, relScale, view.Ppi);
    const TFontOf constant{constFont, QFontMetricsF(constFont), look.Style.Color};
    // A std::map keeps its elements in place when others are inserted, so the references that
    // fontOf hands out stay good while the table grows.
    std::map<QString, TFontOf> styles; // by the style value's text
    const bool styleOfFeature = !look.StyleColumn.isEmpty() || look.StyleExpression;
    const auto fontOf = [&](const OleVariant &value) -> const TFontOf & {
        // Features without a style value use the constant style and add no entry to the map.
        if (!styleOfFeature || value.IsEmpty() || value.IsNull())
            return constant;
        const QString key = value.AsString();
        auto it = styles.find(key);
        if (it == styles.end()) {
            TTextStyle style;
            TResolvedSymbol standard;
            // An empty variant asks the resolver for its default symbol, of which just the library
            // matters; the feature's number is then looked up in it. A failed lookup is stored
            // under its key as the constant style, so it is not tried again for the next feature.
            if (look.StyleDirect) {
                // The number itself in the library of the transfer's default.
                if (!value.IsNumeric() || !look.StyleResolver ||
                    !look.StyleResolver->SymbolOf(OleVariant(), GEOMETRY_POINT, standard) || !standard.Library ||
                    !standard.Library->snapshot()->Style(value.AsInteger(), style))
                    style = look.Style;
            } else if (!StyleOf(look.StyleResolver, value, style)) {
                style = look.Style;
            }
            const QFont font = TextStyleFont(style, scale, relScale, view.Ppi);
            it = styles.emplace(key, TFontOf{font, QFontMetricsF(font), style.Color}).first;
        }
        return it->second;
    };
    const QColor fixed = TextColorWithTransparency(look.Color, look.Transparency);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    qint32 n = 0;
    while (NextFeature(*reader, e)) {
        // The abort check runs at every 64th feature, which keeps its cost low in large tables.
        // Leaving by break still reaches the restore and the report below.
        if ((++n & 63) == 0 && aborted())
            break;
        if (!RecordDrawn(e, reader->recordNumber()))
            continue;
        double h, v;
        if (!AnchorOf(reader->geometry(), h, v))
            continue;
        // Point replaces h and v by view coordinates, but LocalTurnAt needs the place in the
        // entry's system, so that is kept aside here.
        const double anchorH = h, anchorV = v;
        if (!projector.Point(h, v)) {
            ++projector.Skipped;
            continue;
        }
        QString text = look.Text;
        if (look.TextExpression || !look.TextColumn.isEmpty()) {
            const OleVariant t = SourceValueOf(*reader, look.TextColumn, look.TextExpression);
            // A missing value draws nothing for this feature; look.Text is no substitute for it.
            if (t.IsEmpty() || t.IsNull())
                continue;
            text = t.AsString();
        }
        if (text.isEmpty())
            continue;
        const TFontOf &styleFont =
            fontOf(styleOfFeature ? SourceValueOf(*reader, look.StyleColumn, look.StyleExpression) : OleVariant());
        const TFontOf *fontPointer = &styleFont;
        // Lives for one pass of the loop, long enough for the reference taken from it below. The
        // fonts in the map remain unsized by stored heights.
        std::optional<TFontOf> stored;
        if (look.HeightFromData) {
            // The text's stored height in the entry's units, taken onto the view.
            const OleVariant stated = reader->value(QStringLiteral("_HEIGHT"));
            const double u = view.UnitsPerPixel();
            // A stored height of 10 units at 0.5 units per pixel and a local scale of 1 gives a
            // font of 20 pixels. Where the height is missing, not a number or not positive, the
            // style's own size is used.
            if (stated.IsNumeric() && stated.AsDouble() > 0 && u > 0) {
                const double turnScale =
                    projector.Identity() ? 1.0 : LocalTurnAt(view, e.Transformation, projector, anchorH, anchorV).Scale;
                QFont sized = styleFont.Font;
                sized.setPixelSize(std::clamp(qint32(std::lround(stated.AsDouble() * turnScale / u)), 1, 4000));
                stored.emplace(TFontOf{sized, QFontMetricsF(sized), styleFont.Color});
                fontPointer = &*stored;
            }
        }
        const TFontOf &font = *fontPointer;
        QColor color = fixed;
        // The style's colour comes first, unless it is negative, which means the style has none.
        // Then comes the feature's colour source, and last the constant colour. The transparency
        // applies to all three.
        if (look.ColorFromStyle && font.Color >= 0) {
            color = TextColorWithTransparency(TColor(font.Color), look.Transparency);
        } else if (look.ColorSource.IsSet()) {
            bool failed = false;
            color = TextColorWithTransparency(ColorOfFeature(look.ColorSource, *reader, failed), look.Transparency);
        }
        double angle = look.Angle;
        if (look.AngleExpression || !look.AngleColumn.isEmpty()) {
            const OleVariant a = SourceValueOf(*reader, look.AngleColumn, look.AngleExpression);
            // A value that is not a number counts as angle 0. The constant angle is not used when
            // a column or expression is set.
            angle = a.IsNumeric() ? a.AsDouble() : 0;
        }
        // A text of another system turns with its system's north on the view.
        if (!projector.Identity())
            angle += LocalTurnAt(view, e.Transformation, projector, anchorH, anchorV).Degrees;
        qint32 alignment = look.Alignment;
        if (!look.AlignmentColumn.isEmpty()) {
            const OleVariant a = reader->value(look.AlignmentColumn);
            alignment = a.IsNumeric() ? NormalizeTextAlignment(a.AsInteger()) : 0;
        }
        DrawTextWith(painter, view.MapToPixel(v, h), text, font.Font, font.Metrics, color, angle, alignment, look);
    }
    painter.restore();
    projector.ReportSkipped(e);
}

void DrawRasterLabel(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, const TTextLook &look,
                     qint32 relScale)
{
    // The dataset belongs to the cache and is not closed here. Without one there is no extent to
    // place the label in.
    auto *ds = static_cast<GDALDataset *>(TRasterCache::Instance().Dataset(e.RasterPath));
    if (!ds)
        return;
    double gt[6];
    const int w = ds->GetRasterXSize(), hgt = ds->GetRasterYSize();
    // A raster without georeference is placed by its pixels: one unit per pixel, from (0, 0) at
    // the lower left to (width, height) at the upper right, with rows running downwards.
    if (ds->GetGeoTransform(gt) != CE_None)
        gt[0] = 0, gt[1] = 1, gt[2] = 0, gt[3] = hgt, gt[4] = 0, gt[5] = -1;
    // The raster's corners (of a turned or sheared georeference too) in the view's system.
    double hs[4] = {gt[0], gt[0] + w * gt[1], gt[0] + hgt * gt[2], gt[0] + w * gt[1] + hgt * gt[2]};
    double vs[4] = {gt[3], gt[3] + w * gt[4], gt[3] + hgt * gt[5], gt[3] + w * gt[4] + hgt * gt[5]};
    TViewProjector projector(view, e.Transformation);
    // All four corners are needed for the box, so the label is left out if they cannot be
    // transformed together.
    if (!projector.Transform(hs, vs, 4))
        return;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF p = view.MapToPixel(vs[i], hs[i]);
        // The first corner sets the bounds and the others widen them, so the starting zeros never
        // enter the box.
        x1 = i ? std::min(x1, p.x()) : p.x(), x2 = i ? std::max(x2, p.x()) : p.x();
        y1 = i ? std::min(y1, p.y()) : p.y(), y2 = i ? std::max(y2, p.y()) : p.y();
    }
    const QRectF box(QPointF(x1, y1), QPointF(x2, y2));
    // The box's point of the alignment.
    const qint32 a = look.Alignment, vertical = a >= 24 ? 24 : (a >= 8 ? 8 : 0), horizontal = a - vertical;
    const double x = horizontal == 6 ? box.center().x() : horizontal == 2 ? box.right() : box.left();
    const double y = vertical == 24 ? box.center().y() : vertical == 8 ? box.bottom() : box.top();
    const QFont font = TextStyleFont(look.Style, view.Scale(), relScale, view.Ppi);
    const TColor color = look.ColorFromStyle && look.Style.Color >= 0 ? TColor(look.Style.Color) : look.Color;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    DrawMapText(painter, QPointF(x, y), look.Text, font, ColorToQColor(color), 0, a, look);
    painter.restore();
}

// A line at a map coordinate on exactly one pixel column (row).
double PixelLine(double x) { return std::floor(x) + 0.5; }

// The pixels of points of an entry's system, in order; a point without an image in the view's system ends a piece
// of the polyline (the pieces with two points or more are answered). A piece that runs along a pixel column (row)
// lies on exactly one, as a line of the view's own system does.
QList<QPolygonF> ProjectedPolylines(const TViewGeometry &view, TViewProjector &projector, std::vector<double> hs,
                                    std::vector<double> vs)
{
    // hs and vs must have the same length. Points without an image cut the line where they occur,
    // so that no segment is drawn across the gap; a piece left with a single point is dropped.
    QList<QPolygonF> pieces;
    QPolygonF piece;
    const auto close = [&] {
        if (piece.size() >= 2) {
            double x1 = piece.first().x(), x2 = x1, y1 = piece.first().y(), y2 = y1;
            for (const QPointF &p : piece) {
                x1 = std::min(x1, p.x()), x2 = std::max(x2, p.x());
                y1 = std::min(y1, p.y()), y2 = std::max(y2, p.y());
            }
            // Both tests may hold for a tiny piece, which then shrinks to one pixel centre. The
            // limit of 0.01 pixel absorbs rounding without straightening a line that visibly
            // slants.
            if (x2 - x1 < 0.01)
                for (QPointF &p : piece)
                    p.setX(PixelLine(x1));
            if (y2 - y1 < 0.01)
                for (QPointF &p : piece)
                    p.setY(PixelLine(y1));
            pieces << piece;
        }
        piece.clear();
    };
    // The pixels rounded to a millionth of a pixel: the last bits of a transformation move no line to the next
    // pixel row where the neighbouring sheet's side lies on its border.
    const auto rounded = [](double x) { return std::round(x * 1e6) / 1e6; };
    for (size_t i = 0; i < hs.size(); ++i) {
        double h = hs[i], v = vs[i];
        if (!projector.Point(h, v)) {
            close();
            continue;
        }
        const QPointF p = view.MapToPixel(v, h);
        // PixelLine takes the floor, so 99.9999999999 would land on 99.5 while its neighbour at
        // 100 lands on 100.5. Rounded first, both give 100.5.
        piece << QPointF(rounded(p.x()), rounded(p.y()));
    }
    // Ends the last piece, which no gap has closed.
    close();
    return pieces;
}

// The points of a straight line of an entry's system from (h1, v1) to (h2, v2), close enough together that their
// images follow the line's curved image on the view (about every 8 pixels).
void DensifiedLine(const TViewGeometry &view, double pixels, double h1, double v1, double h2, double v2,
                   std::vector<double> &hs, std::vector<double> &vs)
{
    // For 800 pixels this makes 100 steps and so 101 points, both ends included. At least one step
    // keeps the two ends; at most 512 bounds the work, so beyond 4096 pixels the points lie
    // further apart than 8. The pixel length is the caller's estimate and is not measured here.
    const int steps = std::clamp(int(std::ceil(pixels / 8)), 1, 512);
    hs.clear();
    vs.clear();
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        hs.push_back(h1 + t * (h2 - h1));
        vs.push_back(v1 + t * (v2 - v1));
    }
}

// Finds which grid lines fall into the view by index, refuses grids that would be too dense, then
// draws nodes, straight lines or projected lines.
void DrawGrid(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, const TEntryExtras &x)
{
    // Written as a negated comparison so that NaN is refused too; a distance of 0 would otherwise
    // become a divisor below.
    if (!(x.HDistance > 0) || !(x.VDistance > 0) || !std::isfinite(x.HDistance) || !std::isfinite(x.VDistance)) {
        PlatformLog(48, QStringLiteral("MapControl"), QStringLiteral("A grid of cell distance %1 x %2 is not drawn.")
                                                          .arg(x.HDistance).arg(x.VDistance));
        return;
    }
    // The grid's lines and nodes lie in the entry's system: those over the view's box taken there.
    TViewProjector projector(view, e.Transformation);
    double h1, v1, h2, v2;
    if (!projector.Available())
        return;
    if (!projector.SourceBox(0, h1, v1, h2, v2)) {
        PlatformLog(48, QStringLiteral("MapControl"),
                    QStringLiteral("The grid \"%1\" has no place in the view's coordinate system %2; not drawn.")
                        .arg(e.Name)
                        .arg(view.CSCode));
        return;
    }
    // Lines are numbered from the origin. With origin 0, distance 100 and a box from 250 to 620, k
    // runs from 3 to 6, the lines at 300 to 600. A box between two lines gives k2 below k1, so the
    // loops do not run.
    const double k1 = std::ceil((h1 - x.HOrigin) / x.HDistance), k2 = std::floor((h2 - x.HOrigin) / x.HDistance);
    const double m1 = std::ceil((v1 - x.VOrigin) / x.VDistance), m2 = std::floor((v2 - x.VOrigin) / x.VDistance);
    // The counts stay in floating point, because a tiny distance can give numbers beyond an
    // integer's range. They must be checked before the loops start. Nodes are the product of both
    // counts and are limited only when nodes are what is drawn.
    const double lines = std::max(0.0, k2 - k1 + 1) + std::max(0.0, m2 - m1 + 1);
    const double nodes = std::max(0.0, k2 - k1 + 1) * std::max(0.0, m2 - m1 + 1);
    if (!std::isfinite(lines) || lines > MAX_GRID_LINES || (x.GridType == 0 && nodes > MAX_GRID_LINES)) {
        PlatformLog(48, QStringLiteral("MapControl"),
                    QStringLiteral("A grid of cell distance %1 x %2 would need too many lines in view; not drawn.")
                        .arg(x.HDistance).arg(x.VDistance));
        return;
    }
    const QColor color = ColorToQColor(x.GridColor);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (x.GridType == 0) {
        for (double k = k1; k <= k2; ++k)
            for (double m = m1; m <= m2; ++m) {
                double h = x.HOrigin + k * x.HDistance, v = x.VOrigin + m * x.VDistance;
                if (!projector.Point(h, v))
                    continue;
                const QPointF p = view.MapToPixel(v, h);
                // A square of 17 pixels with the node's pixel in its middle: 8 on each side of it.
                const QRect r(qint32(std::floor(p.x())) - 8, qint32(std::floor(p.y())) - 8, 17, 17);
                // Without a library, or when the symbol is not drawn, a cross reaching 3 pixels
                // each way marks the node.
                if (!x.GridLibrary || !x.GridLibrary->DrawSymbol(painter, GEOMETRY_POINT, x.GridSymbol, r, x.GridColor,
                                                                 false)) {
                    painter.setPen(QPen(color, 1));
                    const double cx = PixelLine(p.x()), cy = PixelLine(p.y());
                    painter.drawLine(QPointF(cx - 3, cy), QPointF(cx + 3, cy));
                    painter.drawLine(QPointF(cx, cy - 3), QPointF(cx, cy + 3));
                }
            }
        painter.restore();
        return;
    }
    painter.setPen(QPen(color, 1));
    // Without a transformation a grid line stays straight, so its two ends at the edges of the box
    // are enough, and it is set onto a single pixel column or row.
    if (projector.Identity()) {
        for (double k = k1; k <= k2; ++k) {
            const double h = x.HOrigin + k * x.HDistance;
            const QPointF a = view.MapToPixel(v1, h), b = view.MapToPixel(v2, h);
            painter.drawLine(QPointF(PixelLine(a.x()), a.y()), QPointF(PixelLine(b.x()), b.y()));
        }
        for (double m = m1; m <= m2; ++m) {
            const double v = x.VOrigin + m * x.VDistance;
            const QPointF a = view.MapToPixel(v, h1), b = view.MapToPixel(v, h2);
            painter.drawLine(QPointF(a.x(), PixelLine(a.y())), QPointF(b.x(), PixelLine(b.y())));
        }
        painter.restore();
        return;
    }
    // Each line followed through the transformation (a grid in degrees follows the graticule).
    const double span = std::max(view.Width, view.Height);
    std::vector<double> hs, vs;
    for (double k = k1; k <= k2; ++k) {
        const double h = x.HOrigin + k * x.HDistance;
        // The view's longer side serves as an estimate of the line's length on screen, since the
        // line runs across the visible box.
        DensifiedLine(view, span, h, v1, h, v2, hs, vs);
        for (const QPolygonF &piece : ProjectedPolylines(view, projector, hs, vs))
            painter.drawPolyline(piece);
    }
    for (double m = m1; m <= m2; ++m) {
        const double v = x.VOrigin + m * x.VDistance;
        DensifiedLine(view, span, h1, v, h2, v, hs, vs);
        for (const QPolygonF &piece : ProjectedPolylines(view, projector, hs, vs))
            painter.drawPolyline(piece);
    }
    painter.restore();
}

// Frames the sheets of one series that lie in the view and, if asked, writes their names into
// them. DrawEntryExtras calls it once for the entry's own series and again, with a wider pen and
// without names, for the larger division.
void DrawSheets(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e,
                const TMapSheetSeries &series, TColor color, double width, bool names, qint32 relScale)
{
    TViewProjector projector(view, e.Transformation);
    double h1, v1, h2, v2;
    if (!projector.Available() || !projector.SourceBox(0, h1, v1, h2, v2))
        return;
    const QList<TMapSheet> sheets = MapSheetsIn(series, h1, v1, h2, v2, 10000);
    painter.save();
    painter.setPen(QPen(ColorToQColor(color), width));
    painter.setBrush(Qt::NoBrush);
    TTextStyle style = BuiltInTextStyle();
    const QFont font = TextStyleFont(style, view.Scale(), relScale, view.Ppi);
    const QFontMetricsF fm(font);
    names = names && font.pixelSize() >= 5; // names too small to read are left out
    TTextLook look;
    std::vector<double> hs, vs, sideH, sideV;
    for (const TMapSheet &s : sheets) {
        QRectF r;
        if (projector.Identity()) {
            // The map's vertical axis runs against the pixels', so the two corners come out
            // swapped and normalized() puts them in order.
            r = QRectF(view.MapToPixel(s.VMin, s.HMin), view.MapToPixel(s.VMax, s.HMax)).normalized();
            painter.drawRect(r);
        } else {
            // The sheet's sides followed through the transformation; a sheet whose image stays a rectangle on the
            // pixels is drawn as one.
            const double corners[5][2] = {{s.HMin, s.VMin}, {s.HMax, s.VMin}, {s.HMax, s.VMax}, {s.HMin, s.VMax},
                                          {s.HMin, s.VMin}};
            hs.clear();
            vs.clear();
            for (int side = 0; side < 4; ++side) {
                DensifiedLine(view, std::max(view.Width, view.Height), corners[side][0], corners[side][1],
                              corners[side + 1][0], corners[side + 1][1], sideH, sideV);
                // The last point of a side is left out because the next side starts with it; the
                // first corner, added after the loop, closes the ring. With 100 steps per side
                // this gives 401 points.
                hs.insert(hs.end(), sideH.begin(), sideH.end() - 1);
                vs.insert(vs.end(), sideV.begin(), sideV.end() - 1);
            }
            hs.push_back(s.HMin);
            vs.push_back(s.VMin);
            const QList<QPolygonF> pieces = ProjectedPolylines(view, projector, hs, vs);
            if (pieces.isEmpty())
                continue;
            // The name is placed by the first piece, also when the frame was cut into several.
            r = pieces.first().boundingRect();
            // A rectangle is possible only if no point was lost in the projection and every point
            // lies within 0.01 pixel of a side of the bounding box. Otherwise the frame is drawn
            // as the lines that came out.
            bool rectangle = pieces.size() == 1 && pieces.first().size() == qsizetype(hs.size());
            for (const QPointF &p : pieces.first())
                rectangle = rectangle && (std::abs(p.x() - r.left()) < 0.01 || std::abs(p.x() - r.right()) < 0.01 ||
                                          std::abs(p.y() - r.top()) < 0.01 || std::abs(p.y() - r.bottom()) < 0.01);
            if (rectangle) {
                painter.drawRect(r);
            } else {
                for (const QPolygonF &piece : pieces)
                    painter.drawPolyline(piece);
            }
        }
        if (names) {
            const QRectF box = fm.tightBoundingRect(s.Name);
            // A name is written only where it leaves more than 4 pixels spare in both directions,
            // so names do not run over their frames.
            if (box.width() + 4 < r.width() && box.height() + 4 < r.height())
                DrawMapText(painter, r.center(), s.Name, font, ColorToQColor(color), 0, 30, look);
        }
    }
    painter.restore();
}

// Reads the annotation table straight from the GeoPackage through a dataset of its own, which is
// closed on return. The layer belongs to that dataset and must not be used beyond it.
void DrawAnnotations(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, const TEntryExtras &x,
                     const TAbortCheck &aborted)
{
    GDALDatasetUniquePtr ds(GDALDataset::Open(x.AnnotationPath.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!ds)
        return;
    OGRLayer *layer = ds->GetLayerByName(x.AnnotationTable.toUtf8().constData());
    if (!layer)
        return;
    // The texts lie in the entry's system: those around the view's box taken there are read.
    TViewProjector projector(view, e.Transformation);
    if (!projector.Available())
        return;
    double h1, v1, h2, v2;
    // Without a box in the entry's system no filter is set, and the loop goes through the whole
    // table.
    if (projector.SourceBox(std::max(view.Width, view.Height) / 4.0, h1, v1, h2, v2))
        layer->SetSpatialFilterRect(h1, v1, h2, v2);
    const OGRFeatureDefn *defn = layer->GetLayerDefn();
    const int textField = defn->GetFieldIndex("_TEXT"), angleField = defn->GetFieldIndex("_ANGLE");
    const int heightField = defn->GetFieldIndex("_HEIGHT"), justField = defn->GetFieldIndex("_JUST");
    // The text column is required; the angle, height and alignment columns may be missing and have
    // defaults below.
    if (textField < 0)
        return;
    const double u = view.UnitsPerPixel();
    TTextLook look;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    qint32 n = 0;
    for (;;) {
        OGRFeatureUniquePtr f;
        try {
            f.reset(ReadNextFeature(layer, x.AnnotationPath, x.AnnotationTable));
        } catch (const ESourceError &ex) {
            // A failed read ends the loop but keeps the texts already painted, and the painter is
            // still restored.
            ReportReadFailure(e, ex.Message());
            break;
        }
        if (!f)
            break;
        if ((++n & 63) == 0 && aborted())
            break;
        double h, v;
        if (!f->IsFieldSetAndNotNull(textField) || !AnchorOf(f->GetGeometryRef(), h, v))
            continue;
        // Heights and angles are the entry's: its system's units and north, turned onto the view.
        const TLocalTurn turn = LocalTurnAt(view, e.Transformation, projector, h, v);
        if (!projector.Point(h, v)) {
            ++projector.Skipped;
            continue;
        }
        // A stored height is scaled into the view's units. The default is 2.5 mm on the map: at a
        // scale of 2000 that is 5 units, already the view's, hence no turn.Scale.
        const double height = heightField >= 0 && f->IsFieldSetAndNotNull(heightField)
                                  ? f->GetFieldAsDouble(heightField) * turn.Scale
                                  : 2.5 * view.Scale() / 1000.0;
        // The negated comparison also drops a height that is NaN.
        if (!(height > 0) || u <= 0)
            continue;
        QFont font(QStringLiteral("sans-serif"));
        font.setPixelSize(std::clamp(qint32(std::lround(height / u)), 1, 4000));
        const double angle = (angleField >= 0 ? f->GetFieldAsDouble(angleField) : 0) + turn.Degrees;
        // Without a stored code the text stands with its lower left corner on the point. Stored
        // codes are normalised later, in DrawTextWith.
        const qint32 just = justField >= 0 && f->IsFieldSetAndNotNull(justField) ? f->GetFieldAsInteger(justField) : 8;
        DrawMapText(painter, view.MapToPixel(v, h), QString::fromUtf8(f->GetFieldAsString(textField)), font,
                    ColorToQColor(x.AnnotationColor), angle, just, look);
    }
    painter.restore();
    projector.ReportSkipped(e);
}

// A segment's or the diameter's value: its handler's expression evaluated for the feature; without a handler the
// expression text read as a column of the feature.
TKDGValue KDGValueOf(IMRFeatureReader &reader, const QString &expression, const TFormixProgramPtr &program)
{
    // No value is a result of its own, distinct from 0: it stands for an empty expression, a null,
    // or a text that is no number.
    if (!program && expression.trimmed().isEmpty())
        return std::nullopt;
    const OleVariant v = SourceValueOf(reader, expression.trimmed(), program);
    if (v.IsNumeric())
        return v.AsDouble();
    if (v.IsString()) {
        bool ok = false;
        const double d = v.AsString().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

// Draws one diagram per feature at its anchor. The segments' values, the diameter and the
// description are worked out here; DrawKDGDiagram does the painting.
void DrawDiagrams(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, const TEntryExtras &x,
                  const TAbortCheck &aborted)
{
    const TMRKDGData &data = *x.Diagram;
    // A segment without a stored program gets a null one, so KDGValueOf falls back to the column
    // of that name.
    const auto segmentProgram = [&x](qsizetype i) {
        return size_t(i) < x.SegmentExpressions.size() ? x.SegmentExpressions[size_t(i)] : TFormixProgramPtr();
    };
    TViewProjector projector(view, e.Transformation);
    const auto reader = OpenReader(view, e, 50, projector);
    if (!reader)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // One buffer serves all features; the loop below overwrites each slot before it is passed on,
    // so nothing carries over from the feature before.
    std::vector<TKDGValue> values(size_t(data.Segments.size()));
    qint32 n = 0;
    while (NextFeature(*reader, e)) {
        if ((++n & 63) == 0 && aborted())
            break;
        if (!RecordDrawn(e, reader->recordNumber()))
            continue;
        double h, v;
        if (!AnchorOf(reader->geometry(), h, v))
            continue;
        if (!projector.Point(h, v)) {
            ++projector.Skipped;
            continue;
        }
        for (qsizetype i = 0; i < data.Segments.size(); ++i)
            values[size_t(i)] = KDGValueOf(*reader, data.Segments[i].Expression, segmentProgram(i));
        const TKDGValue diameter = KDGValueOf(*reader, data.DiameterExpression, x.DiameterExpression);
        QString description;
        if (data.DescriptionShown && (x.DescriptionExpression || !data.DescriptionExpression.trimmed().isEmpty())) {
            const OleVariant d =
                SourceValueOf(*reader, data.DescriptionExpression.trimmed(), x.DescriptionExpression);
            if (!d.IsEmpty() && !d.IsNull())
                description = d.AsString().left(MAX_MAP_TEXT);
        }
        // The last argument is the number of pixels per millimetre, about 3.78 at 96 ppi.
        DrawKDGDiagram(painter, data, view.MapToPixel(v, h), values, diameter, description, view.Ppi / 25.4);
    }
    painter.restore();
    projector.ReportSkipped(e);
}

} // namespace

// The entry point of drawing. The parts present in the extras decide what is painted, not the
// entry's kind, and the order of the tests is the order of painting. The snapshot must stay alive
// during the call, as the extras are used by reference.
void DrawEntryExtras(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, const TAbortCheck &aborted)
{
    if (!e.Extras || !e.Valid)
        return;
    const TEntryExtras &x = *e.Extras;
    if (x.Texts)
        DrawTexts(painter, view, e, *x.Texts, x.RelScale, aborted);
    if (x.RasterLabel)
        DrawRasterLabel(painter, view, e, *x.RasterLabel, x.RelScale);
    if (x.Grid)
        DrawGrid(painter, view, e, x);
    // The larger division is painted second, so its wider lines cover the thinner ones where the
    // borders coincide.
    if (x.Sheets) {
        DrawSheets(painter, view, e, *x.Sheets, x.SheetColor, 1, true, x.RelScale);
        if (x.LargerSheets)
            DrawSheets(painter, view, e, *x.LargerSheets, x.LargerColor, 2, false, x.RelScale);
    }
    if (!x.AnnotationPath.isEmpty())
        DrawAnnotations(painter, view, e, x, aborted);
    if (x.Diagram)
        DrawDiagrams(painter, view, e, x, aborted);
}
