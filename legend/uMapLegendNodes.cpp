// The content of a layer's legend node: one builder per kind of the main view entry, painted samples of the
// layer's symbology, colour and symbol classes, cartodiagram segments, and the 22 node pictures.
#include "legend/uMapLegend.h"

#include "legend/uLegendEntryValues.h"
#include "transfers/uSymbolTransfers.h"
#include "foundation/uNodes.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRFormixIntf.h"
#include "outside/uMRKDGIntf.h"
#include "outside/uMRTransfers.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "project/uExpressionList.h"
#include "project/uMRProject.h"

#include <QGuiApplication>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

#include <array>

using namespace legendentry;

namespace {

// Side length in pixels of a picture or sample made here. The drawing coordinates below are
// written for a 22 x 22 square, so changing this number alone would leave the drawings at their
// old size inside a larger or smaller image.
constexpr int PictureSize = 22;

// Reads one property of a view entry. A null entry gives an empty variant instead of a crash,
// which lets the tests and builders ask for properties without checking the entry first.
OleVariant Prop(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    return Entry ? Entry->getProperty(QLatin1String(Name)) : OleVariant();
}

template<class I>
ComPtr<I> ObjectProp(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    const OleVariant v = Prop(Entry, Name);
    const ComPtr<IUnknown> u = v.IsInterface() ? v.AsUnknown() : ComPtr<IUnknown>();
    return u ? u.query<I>() : ComPtr<I>();
}

bool IsOneOf(qint32 Value, std::initializer_list<qint32> Set)
{
    return std::find(Set.begin(), Set.end(), Value) != Set.end();
}

QImage NewPicture(TColor Fill)
{
    QImage image(PictureSize, PictureSize, QImage::Format_ARGB32);
    image.fill(ColorToQColor(Fill));
    return image;
}

// Paints the painter's current sample into the picture; a painter that fails leaves the background.
void PaintSample(ISymbolPaint *Painter, QImage &Picture)
{
    if (!Painter)
        return;
    QPainter p(&Picture);
    Painter->paint(p, QRect(0, 0, Picture.width(), Picture.height()));
}

// Shows the picture beside the node's caption.
void SetPicture(TNodePoint *Node, const QImage &Picture)
{
    if (Node)
        Node->SetValues(nvBitmap | nvShowBitmap, QString(), false, false, false, &Picture, true, -1, -1);
}

// Adds one child below Parent, which must not be null. Kind 0 means "leave the NodeKind the new
// node already has", and a null Picture adds no bitmap. Data is stored as passed: the builders
// pass the layer for samples, groups and placeholders, and null for the class and segment lines
// below a group.
TNodePoint *AddLine(TNodePoint *Parent, const QString &Caption, const QImage *Picture, qint32 Kind, void *Data)
{
    TNodePoint *node = Parent->AddChild(Caption);
    if (!node)
        return nullptr;
    if (Picture)
        SetPicture(node, *Picture);
    if (Kind)
        node->NodeKind = Kind;
    node->Data = Data;
    return node;
}

// Folds the geometry types 4..6 onto 1..3.
qint32 FoldedGeometry(qint32 Type)
{
    return Type >= 4 && Type <= 6 ? Type - 3 : Type;
}

// The number of classes of a colour transfer.
qint32 ColorItemCount(const ComPtr<IUnknown> &Transfer)
{
    const ComPtr<IColorTransferIterator> it = Transfer ? CoColorTransferIterator::Create() : ComPtr<IColorTransferIterator>();
    return it && SUCCEEDED(it->attach(Transfer)) ? it->count() : 0;
}

// The number of classes of a symbol transfer for a geometry kind.
qint32 SymbolItemCount(const ComPtr<IUnknown> &Transfer, qint32 Kind)
{
    const ComPtr<ISymbolTransferIterator> it = Transfer ? CoSymbolTransferIterator::Create() : ComPtr<ISymbolTransferIterator>();
    if (!it || FAILED(it->attach(Transfer)) || FAILED(it->setKind(Kind)))
        return 0;
    return it->count();
}

QString TextOf(const OleVariant &Value)
{
    return Value.IsEmpty() || Value.IsNull() ? QString() : Value.AsString();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Node pictures

namespace {

// Declared ahead of its definition because LegendNodePicture calls it. Reopening the unnamed
// namespace further down continues the same namespace, so both refer to one function.
QImage DrawLegendNodePicture(qint32 Index);

} // namespace

// Hands out one of the node pictures by its MLI_ index, drawing it at the first request. An index
// outside 0..MLI_COUNT - 1 gives a null image. The result is a QImage by value, which shares its
// pixels until someone changes them, so a caller that paints on its copy does not alter the cached
// picture.
QImage LegendNodePicture(qint32 Index)
{
    if (Index < 0 || Index >= MLI_COUNT)
        return QImage();
    // Drawn once for the application's font (two pictures hold a letter), shared by every legend.
    static QMutex lock;
    static QFont drawnFor;
    static std::array<QImage, MLI_COUNT> pictures;
    const QFont font = QGuiApplication::font();
    // The lock covers the font check, the drawing and the copy returned. Without it, one thread
    // could empty the array while another still draws into or copies from an element of it.
    const QMutexLocker locker(&lock);
    // A changed application font drops all pictures, not just those with letters, and each is
    // drawn again when next asked for. At the first call the array holds null images anyway, so it
    // does not matter whether the font already equals drawnFor.
    if (!(font == drawnFor)) {
        pictures = {};
        drawnFor = font;
    }
    QImage &picture = pictures[size_t(Index)];
    if (picture.isNull())
        picture = DrawLegendNodePicture(Index);
    return picture;
}

namespace {

// Draws one picture on a transparent ground, so the tree's own colour shows around the shape. An
// index without a case gives a fully transparent image; that image is not null, so the cache keeps
// it too. Half-pixel coordinates put one-pixel outlines on whole pixels despite antialiasing.
QImage DrawLegendNodePicture(qint32 Index)
{
    QImage image(PictureSize, PictureSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink(40, 40, 40), blue(30, 90, 200), green(40, 150, 60), red(200, 50, 40), ochre(210, 160, 40);
    const QRectF box(3.5, 3.5, 15, 15);
    switch (Index) {
    case MLI_RAS_0: // a bi-level raster: black and white checks
    case MLI_RAS_1: // grey or palette shades
    case MLI_RAS_2: // colour
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                QColor c;
                if (Index == MLI_RAS_0)
                    c = (x + y) % 2 ? Qt::black : Qt::white;
                else if (Index == MLI_RAS_1)
                    c = QColor::fromHsv(0, 0, 60 + 45 * ((x + 2 * y) % 4));
                else
                    c = QColor::fromHsv((x * 4 + y) * 22 % 360, 180, 230);
                p.fillRect(QRectF(3 + x * 4, 3 + y * 4, 4, 4), c);
            }
        // The border is drawn after the cells, since they would otherwise cover part of it.
        p.setPen(ink);
        p.drawRect(QRectF(2.5, 2.5, 16, 16));
        break;
    case MLI_POINT:
        p.setBrush(red);
        p.setPen(ink);
        p.drawEllipse(QPointF(6, 15), 2.5, 2.5);
        p.drawEllipse(QPointF(11, 7), 2.5, 2.5);
        p.drawEllipse(QPointF(16, 14), 2.5, 2.5);
        break;
    case MLI_LINE:
        p.setPen(QPen(blue, 2));
        p.drawPolyline(QPolygonF({QPointF(2, 17), QPointF(8, 8), QPointF(13, 14), QPointF(20, 4)}));
        break;
    case MLI_AREA:
        p.setPen(QPen(ink, 1));
        p.setBrush(green);
        p.drawPolygon(QPolygonF({QPointF(3, 16), QPointF(6, 4), QPointF(17, 5), QPointF(19, 17)}));
        break;
    case MLI_TEXT: {
        QFont f = p.font();
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRect(0, 0, PictureSize, PictureSize), Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    case MLI_GRID:
        p.setPen(QPen(ink, 1));
        for (int i = 0; i < 4; ++i) {
            p.drawLine(QPointF(3.5 + i * 5, 3), QPointF(3.5 + i * 5, 19));
            p.drawLine(QPointF(3, 3.5 + i * 5), QPointF(19, 3.5 + i * 5));
        }
        break;
    case MLI_MAPSHEET:
        p.setPen(QPen(red, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2.5, 4.5, 8, 6));
        p.drawRect(QRectF(10.5, 4.5, 8, 6));
        p.drawRect(QRectF(2.5, 10.5, 8, 6));
        p.drawRect(QRectF(10.5, 10.5, 8, 6));
        break;
    case MLI_WMS:
        p.setPen(QPen(blue, 1.2));
        p.setBrush(QColor(200, 225, 250));
        p.drawEllipse(box);
        p.drawLine(QPointF(3.5, 11), QPointF(18.5, 11));
        p.drawEllipse(QRectF(7.5, 3.5, 7, 15));
        break;
    case MLI_KDG1: case MLI_KDG2: case MLI_KDG3: case MLI_KDG4: case MLI_KDG5: case MLI_KDG6: case MLI_KDG7: {
        // The seven cartodiagram kinds: pie, ring, bars, stacked bar, half pie, squares, columns.
        const QColor seg[] = {red, ochre, blue};
        // Relies on MLI_KDG1 to MLI_KDG7 being consecutive. BuildKDGNodes makes the opposite step,
        // adding the cartodiagram type to MLI_KDG1, so the order of the shapes here must match the
        // order of the types.
        const int kind = Index - MLI_KDG1;
        p.setPen(ink);
        if (kind == 0 || kind == 1 || kind == 4) {
            const int span = kind == 4 ? 180 : 360;
            int start = 0;
            for (int i = 0; i < 3; ++i) {
                p.setBrush(seg[i]);
                // Qt measures pie angles in sixteenths of a degree. A full circle has segments of
                // 360 / 3 * 16 = 1920 units, and the half pie has 180 / 3 * 16 = 960.
                p.drawPie(box, start * 16, span / 3 * 16);
                start += span / 3;
            }
            // The ring is the pie with a white disc over its centre, so the disc must come after
            // the three segments.
            if (kind == 1) {
                p.setBrush(Qt::white);
                p.drawEllipse(QPointF(11, 11), 3.5, 3.5);
            }
        } else if (kind == 3) {
            for (int i = 0; i < 3; ++i) {
                p.setBrush(seg[i]);
                p.drawRect(QRectF(7.5, 3.5 + i * 5, 7, 5));
            }
        } else if (kind == 5) {
            for (int i = 0; i < 3; ++i) {
                p.setBrush(seg[i]);
                // The squares shrink about a common centre, with sides 16, 10 and 4. They are
                // drawn from the largest to the smallest, because the reverse order would hide the
                // inner ones.
                p.drawRect(QRectF(2.5 + i * 3, 2.5 + i * 3, 16 - i * 6, 16 - i * 6));
            }
        } else {
            const int heights[] = {10, 15, 7};
            for (int i = 0; i < 3; ++i) {
                p.setBrush(seg[i]);
                const int w = kind == 2 ? 5 : 4;
                // The bars stand on a common base line at 18.5, so the top edge is the base minus
                // the height: a height of 15 starts at 3.5. The gap between neighbours is one
                // pixel for either width.
                p.drawRect(QRectF(3.5 + i * (w + 1), 18.5 - heights[i], w, heights[i]));
            }
        }
        break;
    }
    case MLI_COLOR: {
        const QColor c[] = {red, ochre, green, blue};
        for (int i = 0; i < 4; ++i)
            p.fillRect(QRectF(3 + (i % 2) * 8, 3 + (i / 2) * 8, 8, 8), c[i]);
        p.setPen(ink);
        p.drawRect(QRectF(2.5, 2.5, 16, 16));
        break;
    }
    case MLI_SYMBOL:
        p.setPen(QPen(ink, 1.2));
        p.setBrush(ochre);
        p.drawPolygon(QPolygonF({QPointF(11, 2), QPointF(13.5, 8.5), QPointF(20, 8.5), QPointF(15, 12.5),
                                 QPointF(17, 19), QPointF(11, 15), QPointF(5, 19), QPointF(7, 12.5), QPointF(2, 8.5),
                                 QPointF(8.5, 8.5)}));
        break;
    case MLI_ANOTLAYER:
    case MLI_ANOTTEX: {
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(255, 250, 200));
        p.drawRect(QRectF(2.5, 4.5, 17, 13));
        QFont f = p.font();
        f.setPixelSize(9);
        p.setFont(f);
        p.drawText(QRect(2, 4, 18, 14), Qt::AlignCenter, Index == MLI_ANOTLAYER ? QStringLiteral("Ab") : QStringLiteral("T"));
        break;
    }
    case MLI_MULTIGEOM:
        p.setPen(QPen(blue, 1.5));
        p.drawLine(QPointF(2, 19), QPointF(10, 11));
        p.setPen(ink);
        p.setBrush(green);
        p.drawRect(QRectF(11.5, 11.5, 8, 8));
        p.setBrush(red);
        p.drawEllipse(QPointF(7, 6), 3, 3);
        break;
    default:
        break;
    }
    return image;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Tests

TColor TMapLegendItem_::SampleBackgroundColor(TColor Color)
{
    const quint32 c = quint32(Color);
    const bool light = (c & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && ((c >> 16) & 0xFF) > 200;
    return light ? TColor(0x000000) : TColor(0xFFFFFF);
}

// Decides whether BuildVectorNode lists colour classes or gives the painter one fixed colour.
// Kinds other than vector and text have no classes.
bool TMapLegendItem_::HasColorClasses() const
{
    const qint32 kind = IntOf(MainEntry, "Kind");
    if (kind != VIEWKIND_VECTOR && kind != VIEWKIND_TEXT)
        return false;
    // The classes of the transfer the features' values go through. A value used directly is read as the program's
    // standard transfer reads it: its classes, except for the data's own colour column, which is one sample.
    const qint32 mode = IntOf(MainEntry, "Mode1");
    if (mode == smColumn) {
        const OleVariant value = Prop(MainEntry, "Value1");
        // A Value1 of "_color" in any letter case means one sample, while a column such as
        // "LANDUSE" gets a class list. A value that is not a string counts as having classes too.
        return !(value.IsString() && QString::compare(value.AsString(), QStringLiteral("_COLOR"), Qt::CaseInsensitive) == 0);
    }
    return SourceThroughTransfer(mode) || mode == smExpression || mode == 4;
}

// The counterpart of HasColorClasses for symbols, reading Mode2. A column or expression used
// directly has no special branch here: such a mode has classes just when SourceThroughTransfer
// accepts it.
bool TMapLegendItem_::HasSymbolClasses() const
{
    const qint32 kind = IntOf(MainEntry, "Kind");
    if (kind != VIEWKIND_VECTOR && kind != VIEWKIND_TEXT)
        return false;
    const qint32 mode = IntOf(MainEntry, "Mode2");
    return SourceThroughTransfer(mode) || mode == 4;
}

// True when the colour is read from the data's colour column while a transfer is also set on the
// entry. BuildSingleSample marks such a layer with "!" beside its one sample.
bool TMapLegendItem_::ColorFromColorColumn() const
{
    const qint32 kind = IntOf(MainEntry, "Kind");
    if (kind != VIEWKIND_VECTOR && kind != VIEWKIND_TEXT)
        return false;
    const OleVariant value = Prop(MainEntry, "Value1"), transfer = Prop(MainEntry, "Transfer1");
    return IntOf(MainEntry, "Mode1") == smColumn && value.IsString() && value.AsString() == QStringLiteral("_COLOR") &&
           !transfer.IsEmpty() && !transfer.IsNull();
}

// The same test for the symbol side, with Value2, Mode2 and Transfer2; it leads to the same "!"
// caption.
bool TMapLegendItem_::SymbolFromSymbolColumn() const
{
    const qint32 kind = IntOf(MainEntry, "Kind");
    if (kind != VIEWKIND_VECTOR && kind != VIEWKIND_TEXT)
        return false;
    const OleVariant value = Prop(MainEntry, "Value2"), transfer = Prop(MainEntry, "Transfer2");
    return IntOf(MainEntry, "Mode2") == smColumn && value.IsString() && value.AsString() == QStringLiteral("_SYMBOL") &&
           !transfer.IsEmpty() && !transfer.IsNull();
}

// Tells whether the layer carries the cartodiagram with this number. All three properties must be
// present with the right type before the number is compared, so an entry with an unset KDGNumber
// does not match number 0 by accident.
bool TMapLegendItem_::ShowsKDG(qint32 Number) const
{
    if (!MainEntry)
        return false;
    const OleVariant number = Prop(MainEntry, "KDGNumber"), shown = Prop(MainEntry, "KDGShown"),
                     object = Prop(MainEntry, "KDGObject");
    // Strings are excluded explicitly, so a text such as "3" is not accepted in place of a number.
    const auto isInteger = [](const OleVariant &v) { return v.IsNumeric() && !v.IsString() && !v.IsInterface(); };
    return isInteger(number) && isInteger(shown) && object.IsInterface() && object.AsUnknown() &&
           number.AsInteger() == Number;
}

// ---------------------------------------------------------------------------------------------------------------
// Node refresh

void TMapLegendItem_::RefreshNode(bool UpdateTree, bool WithContent)
{
    if (!Node || !Legend || !MainEntry)
        return;
    TUniTreeView *tree = Legend->Tree;
    // The cartodiagram node's expanded state survives the rebuild.
    const auto findKDG = [this]() -> TNodePoint * {
        QList<TNodePoint *> level = Node->Children();
        while (!level.isEmpty()) {
            for (TNodePoint *n : level)
                if (n->NodeKind == 5)
                    return n;
            QList<TNodePoint *> next;
            for (TNodePoint *n : level)
                next += n->Children();
            level = next;
        }
        return nullptr;
    };
    const TNodePoint *kdg = findKDG();
    // The flag is copied here because the node it is read from goes away with ClearChildren on the
    // next line.
    const bool kdgExpanded = kdg && kdg->Expanded;
    Node->ClearChildren();
    if (UpdateTree && tree)
        tree->BeginUpdate();
    try {
        const qint32 kind = IntOf(MainEntry, "Kind");
        // The painter belongs to the legend and is used by its layers in turn, so an option left
        // from an earlier use is reset before the kinds that draw with it.
        if (IsOneOf(kind, {VIEWKIND_RASTER, VIEWKIND_VECTOR, VIEWKIND_MAPSHEET, VIEWKIND_GRID}) &&
            Legend->SymbolPainter)
            Legend->SymbolPainter->setPainterOption(0);
        // Records whether the real lines exist. It becomes false just for a vector layer that
        // received its placeholder.
        NodeContent = WithContent || kind != VIEWKIND_VECTOR;
        switch (kind) {
        case VIEWKIND_RASTER: BuildRasterNode(); break;
        case VIEWKIND_VECTOR: BuildVectorNode(WithContent); break;
        case VIEWKIND_MAPSHEET: BuildMapSheetNode(); break;
        case VIEWKIND_GRID: BuildGridNode(); break;
        case VIEWKIND_TEXT: BuildTextNode(); break;
        case VIEWKIND_WMS: BuildWMSNode(); break;
        case VIEWKIND_ANNOTATION: BuildAnnotationNode(); break;
        default: break;
        }
    } catch (const std::exception &E) {
        // A failing painter or iterator leaves the node partly built.
        if (ILegendHost *app = Host())
            app->WriteLog(16, 0, QStringLiteral("RefreshNode (") + Description + QStringLiteral(") Error: ") +
                                     QString::fromUtf8(E.what()), QStringLiteral("TMapLegendItem_"), 0, 0);
    } catch (...) {
        DebugLogException(QStringLiteral("TMapLegendItem_.RefreshNode"));
    }
    // The new node is expanded only if it exists again and has segment lines. A refresh that
    // leaves the placeholder has no such node, so nothing is expanded then.
    if (kdgExpanded)
        if (TNodePoint *again = findKDG(); again && again->HasChildren())
            again->SetExpanded(true);
    if (UpdateTree && tree)
        tree->EndUpdate();
}

// ---------------------------------------------------------------------------------------------------------------
// Builders

namespace {

// Prefers the legend's own image list and falls back to the shared drawn pictures. The same index
// goes to both, so a list set on the legend must follow the order of the MLI_ constants.
QImage FixedPicture(const TMapLegend_ *Legend, qint32 Index)
{
    return Legend && Legend->Images ? Legend->Images->Image(Index) : LegendNodePicture(Index);
}

// Ground colour for samples that should blend into the tree; white when the legend has no tree.
TColor TreeColor(const TMapLegend_ *Legend)
{
    return Legend && Legend->Tree ? Legend->Tree->Color() : TColor(clWhite);
}

// Looks up a text in the program's language. Without a host or a language manager the fallback is
// returned, so a caption does not depend on either being there. Layer must not be null.
QString LangText(const TMapLegendItem_ *Layer, const QString &Key, const QString &Fallback)
{
    ILegendHost *app = Layer->Host();
    return app && app->LanguageManager() ? app->GetLangText(Key, Fallback) : Fallback;
}

// The group caption from a Value property: the column name, or an expression handler's reference.
QString GroupCaption(const TMapLegendItem_ *Layer, const OleVariant &Value)
{
    if (Value.IsString())
        return Value.AsString();
    if (Value.IsInterface()) {
        const ComPtr<IUnknown> u = Value.AsUnknown();
        if (const auto handler = u ? u.query<IFormixHandler>() : ComPtr<IFormixHandler>()) {
            ILegendHost *app = Layer->Host();
            const TExpressionList_ *list = app && app->GetProject() ? app->GetProject()->Expressions1() : nullptr;
            try {
                return GetHandlerExpressionRefOrText(list, handler.get());
            } catch (...) {
                return QString();
            }
        }
    }
    return QString();
}

} // namespace

// Builds the lines of a vector layer in a fixed order: find the layer's own symbol and colour,
// load them into the legend's painter, then list classes or a single sample, and last the
// cartodiagram. The list builders draw with whatever state the painter has at that point, so this
// set-up has to come first.
void TMapLegendItem_::BuildVectorNode(bool WithContent)
{
    const qint32 geometry = IntOf(MainEntry, "GeometryType");
    // The layer shows the picture of its geometry also while its lines wait to be built (a legend read from a
    // project builds them when the node is first expanded).
    if (!WithContent) {
        const qint32 kindPicture = geometry == 1 || geometry == 4   ? MLI_POINT
                                   : geometry == 2 || geometry == 5 ? MLI_LINE
                                   : geometry == 3 || geometry == 6 ? MLI_AREA
                                                                    : -1;
        if (kindPicture >= 0)
            SetPicture(Node, FixedPicture(Legend, kindPicture));
        // The empty child makes the node expandable before its content exists. The next refresh
        // with content removes it through ClearChildren.
        AddLine(Node, QString(), nullptr, 0, this);
        return;
    }
    ISymbolPaint *painter = Legend->SymbolPainter.get();
    // The data's own symbol and colour; data that cannot be read gives the kind's standard symbol and black.
    qint32 d;
    try {
        d = GetDataSymbol();
    } catch (...) {
        // The fallback depends on the geometry: types 1 and 4 take symbol 7, types 2 and 5 take 0,
        // and the rest take 1. The same three numbers return below for a transfer without a
        // matching symbol.
        d = geometry == 1 || geometry == 4 ? 7 : geometry == 2 || geometry == 5 ? 0 : 1;
    }
    const bool direct = false;
    qint32 kind, form, picture;
    // Types 4 to 6 are treated like 1 to 3, so type 5 gives kind 2 with the line picture. Any
    // other type leaves the node without lines, as its old ones are already gone.
    switch (geometry) {
    case 1: case 4: kind = 1; form = SAMPLE_FORM_PLAIN; picture = MLI_POINT; break;
    case 2: case 5: kind = 2; form = SAMPLE_FORM_FITTED; picture = MLI_LINE; break;
    case 3: case 6: kind = 3; form = SAMPLE_FORM_PLAIN; picture = MLI_AREA; break;
    default: return;
    }
    SetPicture(Node, FixedPicture(Legend, picture));
    // Without a painter no samples can be made, so the node keeps its geometry picture and gets no
    // lines, not even for the cartodiagram.
    if (!painter)
        return;
    painter->setGeometryKind(kind);
    painter->setSampleForm(form);
    painter->setPointMode(-1);
    // Black stays in force when the data's colour cannot be read; the error is logged and the
    // build continues.
    TColor b = 0;
    try {
        b = GetDataColor();
    } catch (...) {
        DebugLogException(QStringLiteral("TMapLegendItem_.BuildVectorNode - data colour"));
    }
    const OleVariant transfer2 = Prop(MainEntry, "Transfer2");
    painter->setTransfer(transfer2);
    painter->setColorFromSymbol(IntOf(MainEntry, "ColorFromSymbol") != 0);
    const bool symbolClasses = HasSymbolClasses(), colorClasses = HasColorClasses();
    if (!symbolClasses) {
        const qint32 mode2 = IntOf(MainEntry, "Mode2");
        // A mode that is not in the table of sources is handled like a constant, but then the
        // painter gets Value2 as an integer. The property itself is passed on only for a true
        // constant mode with a value that is neither empty nor null.
        if (IsConstantSource(mode2) || !IsSourceMode(mode2)) {
            // A constant is the value of the transfer's item (in both constant modes), looked up through it as
            // the map looks it up.
            const OleVariant value2 = Prop(MainEntry, "Value2");
            d = IntOf(MainEntry, "Value2");
            painter->setValue(IsConstantSource(mode2) && !value2.IsEmpty() && !value2.IsNull() ? value2
                                                                                              : OleVariant(d));
        } else {
            painter->setValue(OleVariant(d));
            // A transfer that has no symbol for the layer's own value draws the standard symbol of its kind.
            const ComPtr<ISymbolTransfer> st = ObjectProp<ISymbolTransfer>(MainEntry, "Transfer2");
            qint32 number = 0;
            OleVariant library;
            // S_FALSE is a success code in COM, so SUCCEEDED would not tell this case apart; it
            // has to be compared by name. The standard transfer itself is left out, since
            // replacing it with itself would change nothing.
            if (st && !ObjectProp<IStdSymbolTransfer>(MainEntry, "Transfer2") &&
                st->symbolOf(OleVariant(d), kind, number, library) == S_FALSE) {
                ILegendHost *app = Host();
                if (app && app->StdSymbolTransfer())
                    painter->setTransfer(OleVariant::FromUnknown(ComPtr<IUnknown>(app->StdSymbolTransfer())));
                // Both the transfer and the value change together: the number of the standard
                // symbol has meaning in the standard transfer, not in the one that had no symbol.
                // A line layer, kind 2, ends with value 0.
                d = kind == 1 ? 7 : kind == 2 ? 0 : 1;
                painter->setValue(OleVariant(d));
            }
        }
    }
    if (!colorClasses) {
        // The colour the map draws: a constant (also for a mode outside the table), or the first record's value of
        // a column used directly.
        const qint32 mode1 = IntOf(MainEntry, "Mode1");
        const OleVariant value1 = Prop(MainEntry, "Value1");
        // The colour test wants a number that is not a string and not negative. With an unknown
        // mode, a Value1 of 255 is therefore used as a colour by the next branch, while -1 or a
        // text takes the transfer's answer for an empty value, or black without a resolver.
        if (!IsSourceMode(mode1) && !(value1.IsNumeric() && !value1.IsString() && value1.AsInt64() >= 0)) {
            // A mode outside the table with a value that is no colour: the transfer's colour for other values.
            const ComPtr<IColorTransfer> colours = ObjectProp<IColorTransfer>(MainEntry, "Transfer1");
            const TColorResolverPtr resolver = colours ? colours->colorResolver() : TColorResolverPtr();
            b = resolver ? resolver->ColorOf(OleVariant()) : TColor(0);
        } else if (IsConstantSource(mode1) || !IsSourceMode(mode1)) {
            b = TColor(IntOf(MainEntry, "Value1"));
        } else if (mode1 == smColumn && value1.IsString()) {
            try {
                b = GetDataColor(value1.AsString());
            } catch (...) {
                DebugLogException(QStringLiteral("TMapLegendItem_.BuildVectorNode - column colour"));
            }
        }
        painter->setColor(b);
    }
    // With both lists, the colour classes are drawn with the layer's own symbol and the symbol
    // classes with its own colour. Colour and value are set again in between because the colour
    // list leaves the painter on the colour of its last line.
    if (colorClasses && symbolClasses) {
        painter->setSymbolNumber(d);
        BuildColorClassItems();
        painter->setColor(b);
        painter->setValue(OleVariant(d));
        BuildSymbolClassItems();
    } else if (colorClasses) {
        if (direct)
            painter->setSymbolNumber(d);
        else
            painter->setValue(OleVariant(d));
        BuildColorClassItems();
    } else if (symbolClasses) {
        painter->setColor(b);
        BuildSymbolClassItems();
    } else {
        BuildSingleSample();
    }
    // The cartodiagram is added when its number is 0 or higher, its shown flag is not 0 and the
    // definition reports itself active. Numeric strings are refused for both properties.
    const OleVariant number = Prop(MainEntry, "KDGNumber"), shown = Prop(MainEntry, "KDGShown");
    if (number.IsNumeric() && !number.IsString() && number.AsInteger() > -1 && shown.IsNumeric() &&
        !shown.IsString() && shown.AsInteger() != 0)
        if (const ComPtr<IMRKDGDef> kdg = ObjectProp<IMRKDGDef>(MainEntry, "KDGObject"); kdg && kdg->active() != 0)
            BuildKDGNodes(kdg);
}

// Adds the one line of a layer without classes, drawn with the symbol and colour BuildVectorNode
// has just loaded. The ground is chosen from the painter's colour so that a white symbol still
// stands out.
void TMapLegendItem_::BuildSingleSample()
{
    ISymbolPaint *painter = Legend->SymbolPainter.get();
    QImage picture = NewPicture(SampleBackgroundColor(painter ? painter->color() : 0));
    PaintSample(painter, picture);
    const QString caption = ColorFromColorColumn() || SymbolFromSymbolColumn() ? QStringLiteral("!") : QString();
    AddLine(Node, caption, &picture, 3, this);
}

void TMapLegendItem_::BuildColorClassItems()
{
    // A value used directly (modes 1 and 2) is drawn as the program's standard transfer reads it: its classes are
    // listed, and a value that is no colour takes the entry's transfer's colour for other values, as the map draws
    // it. Otherwise the classes of the entry's transfer.
    const qint32 mode = IntOf(MainEntry, "Mode1");
    const bool direct = mode == smColumn || mode == smExpression;
    const ComPtr<IUnknown> own = ObjectProp<IUnknown>(MainEntry, "Transfer1");
    ComPtr<IUnknown> transfer = own;
    if (direct) {
        ILegendHost *app = Host();
        const ComPtr<IColorTransfer> standard = app ? app->StdColorTransfer() : ComPtr<IColorTransfer>();
        transfer = standard ? ComPtr<IUnknown>(standard) : ComPtr<IUnknown>();
    }
    // Leaving before the group is created keeps an empty group out of the tree when the transfer
    // is missing or has no classes.
    const qint32 n = ColorItemCount(transfer);
    if (n <= 0)
        return;
    const ComPtr<IColorTransferIterator> it = CoColorTransferIterator::Create();
    if (!it || FAILED(it->attach(transfer)))
        return;
    const auto table = transfer.query<ITableColorTransferByVariant>();
    const auto range = transfer.query<IRangeColorTransferByVariant>();
    // Transfers that are neither tables nor ranges are refused, except the standard one of a
    // directly used value, which may also be an IMirelColorTransfer.
    if (!table && !range && !(direct && transfer.query<IMirelColorTransfer>()))
        return;
    ISymbolPaint *painter = Legend->SymbolPainter.get();
    const QImage groupPicture = FixedPicture(Legend, MLI_COLOR);
    // Passing 0 for a table keeps the node's initial kind; a range or the standard transfer gets
    // 2. Both are replaced by 4 below when an "Other" line is added.
    TNodePoint *group = AddLine(Node, GroupCaption(this, Prop(MainEntry, "Value1")), &groupPicture, table ? 0 : 2, this);
    if (!group)
        return;
    // Draws and adds one class line. The symbol stays as the caller set it and only the colour
    // changes, with a ground chosen to contrast with it. The painter is left on this colour, so
    // the caller has to restore its own afterwards.
    const auto sample = [&](TColor Color, const QString &Caption, qint32 Kind) {
        if (painter)
            painter->setColor(Color);
        QImage picture = NewPicture(SampleBackgroundColor(Color));
        PaintSample(painter, picture);
        return AddLine(group, Caption, &picture, Kind, nullptr);
    };
    for (qint32 i = 0; i < n; ++i) {
        TTransferItem item;
        if (FAILED(it->getItem(i, item)))
            continue;
        // A description written for the class wins over its value. For a range the upper limit is
        // treated the same way on its own, so limits 10 and 20 without descriptions read "10 ..
        // 20".
        QString caption = item.Description.isEmpty() ? TextOf(item.Value) : item.Description;
        if (range) {
            const QString upper = item.Description2.isEmpty() ? TextOf(item.Value2) : item.Description2;
            caption = caption + QStringLiteral(" .. ") + upper;
        }
        sample(item.Color, caption, 3);
    }
    if (ShowColItem) {
        TColor other = 0;
        if (direct) {
            // An empty variant stands for a value that matches no class. The entry's own transfer
            // is asked here, not the standard one whose classes are listed above; without a
            // resolver the sample is black.
            const ComPtr<IColorTransfer> colours = own ? own.query<IColorTransfer>() : ComPtr<IColorTransfer>();
            const TColorResolverPtr resolver = colours ? colours->colorResolver() : TColorResolverPtr();
            other = resolver ? resolver->ColorOf(OleVariant()) : TColor(0);
        } else if (const auto byVariant = transfer.query<IColorTransferByVariant>()) {
            other = byVariant->defaultColor();
        }
        sample(other, LangText(this, QStringLiteral("txOther"), QStringLiteral("Other")), 0);
        group->NodeKind = 4;
    }
}

void TMapLegendItem_::BuildSymbolClassItems()
{
    const ComPtr<IUnknown> transfer = ObjectProp<IUnknown>(MainEntry, "Transfer2");
    const qint32 geometry = IntOf(MainEntry, "GeometryType");
    const auto table = transfer ? transfer.query<ITableSymbolTransferByVariant>() : ComPtr<ITableSymbolTransferByVariant>();
    const auto range = transfer ? transfer.query<IRangeSymbolTransferByVariant>() : ComPtr<IRangeSymbolTransferByVariant>();
    // A table is asked with the folded geometry and a range with the original one: for type 5 the
    // table is read with kind 2 and the range with kind 5. The count and the iterator below must
    // use the same kind, or the loop would run to the wrong number.
    const qint32 kind = table ? FoldedGeometry(geometry) : geometry;
    const qint32 n = SymbolItemCount(transfer, kind);
    if (n <= 0)
        return;
    ISymbolPaint *painter = Legend->SymbolPainter.get();
    // The "Other" line gets a painter of its own, copied before the loop. The loop changes the
    // value of the shared painter with each class, while this copy keeps the state the caller set
    // up.
    ComPtr<ISymbolPaint> other;
    if (ShowSymItem && painter) {
        other = CoSymbolPaint::Create();
        if (other) {
            other->setGeometryKind(painter->geometryKind());
            other->setColor(painter->color());
            other->setBackColor(painter->backColor());
            other->setColorFromSymbol(painter->colorFromSymbol());
            other->setTransfer(painter->transfer());
            other->setValue(painter->value());
            other->setLibrary(painter->library());
            other->setSymbolNumber(painter->symbolNumber());
            other->setSampleForm(painter->sampleForm());
            other->setPointMode(painter->pointMode());
            other->setPaintMode(painter->paintMode());
            other->setPainterOption(painter->painterOption());
            other->setStyleOption(painter->styleOption());
        }
    }
    const ComPtr<ISymbolTransferIterator> it = CoSymbolTransferIterator::Create();
    if (!it || (!table && !range) || FAILED(it->attach(transfer)) || FAILED(it->setKind(kind)))
        return;
    const QImage groupPicture = FixedPicture(Legend, MLI_SYMBOL);
    TNodePoint *group = AddLine(Node, GroupCaption(this, Prop(MainEntry, "Value2")), &groupPicture, 0, this);
    if (!group)
        return;
    for (qint32 i = 0; i < n; ++i) {
        TTransferItem item;
        // A class that cannot be read is left out and the remaining ones are still listed.
        if (FAILED(it->getItem(i, item)))
            continue;
        // The colour is the same for all classes here, so the ground is too; what changes from
        // line to line is the value that selects the symbol.
        QImage picture = NewPicture(SampleBackgroundColor(painter ? painter->color() : 0));
        // A table class without a value shows only the background.
        if (painter && (range || (!item.Value.IsEmpty() && !item.Value.IsNull()))) {
            painter->setValue(item.Value);
            PaintSample(painter, picture);
        }
        QString caption = item.Description.isEmpty() ? TextOf(item.Value) : item.Description;
        if (range)
            caption += QStringLiteral(" .. ") + (item.Description2.isEmpty() ? TextOf(item.Value2) : item.Description2);
        AddLine(group, caption, &picture, 3, nullptr);
    }
    if (ShowSymItem) {
        qint32 number = 0;
        OleVariant library;
        if (const auto st = transfer.query<ISymbolTransfer>())
            st->getDefaultSymbol(geometry, number, library);
        QImage picture = NewPicture(other ? other->backColor() : TColor(clWhite));
        if (other) {
            // The default symbol is given by library and number, as the transfer reports it,
            // because no class value leads to it.
            other->setLibrary(library);
            other->setSymbolNumber(number);
            PaintSample(other.get(), picture);
        }
        AddLine(group, LangText(this, QStringLiteral("txOther"), QStringLiteral("Other")), &picture, 0, nullptr);
        // Set after the "Other" line is added, so kind 4 marks a group that ends with one, as in
        // the colour list.
        group->NodeKind = 4;
    }
}

// Adds one node for the cartodiagram and a sample line for each of its segments. When
// KDGDefinition is set, the type and the segments come from it, while the caption still comes from
// the definition passed in.
void TMapLegendItem_::BuildKDGNodes(const ComPtr<IMRKDGDef> &KDG)
{
    if (!KDG)
        return;
    const ComPtr<IMRKDGDef> def = KDGDefinition ? KDGDefinition : KDG;
    // Clamping keeps the index within the seven pictures: a type of 9 becomes 6 and shows
    // MLI_KDG7, and a negative one shows MLI_KDG1. Without it, the sum could reach the picture of
    // some other node type.
    const qint32 kind = qBound(0, def->type(), 6);
    const QImage picture = FixedPicture(Legend, MLI_KDG1 + kind);
    TNodePoint *node = AddLine(Node, KDG->name(), &picture, 5, this);
    if (!node)
        return;
    const ComPtr<IMRKDGDraw> draw = CoMRKDGDraw::Create();
    for (qint32 i = 0; i < def->segmentCount(); ++i) {
        QImage sample = NewPicture(TreeColor(Legend));
        if (draw) {
            // The painter lives in this inner block so that it has finished with the image before
            // the image is handed to the node.
            QPainter p(&sample);
            draw->paintSegment(&p, def.get(), i, QRect(0, 0, 21, 21));
        }
        QString caption;
        def->segmentDescription(i, caption);
        AddLine(node, QStringLiteral(" ") + caption, &sample, 3, nullptr);
    }
}

// Adds one line that shows the raster's type, its frame, or both, as Value2 says: 1 draws the
// frame over the type's picture, 2 draws the frame on an empty ground, and other values show the
// picture alone. Without a raster object the node gets neither line nor picture.
void TMapLegendItem_::BuildRasterNode()
{
    const ComPtr<IRaster> raster = ObjectProp<IRaster>(MainEntry, "DataObject");
    if (!raster)
        return;
    const qint32 type = raster->rasterType();
    const qint32 value2 = IntOf(MainEntry, "Value2");
    QImage picture;
    if (value2 == 2) {
        picture = NewPicture(TreeColor(Legend));
    } else if (type == 0) {
        picture = FixedPicture(Legend, MLI_RAS_0);
    } else if (IsOneOf(type, {2, 4, 5})) {
        picture = FixedPicture(Legend, MLI_RAS_2);
    } else if (IsOneOf(type, {1, 3, 6, 7})) {
        picture = FixedPicture(Legend, MLI_RAS_1);
    } else {
        picture = QImage(PictureSize, PictureSize, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
    }
    // The picture may come from the legend's image list in another format. QPainter cannot paint
    // on indexed images, so it is converted before the frame is drawn on it.
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    if ((value2 == 1 || value2 == 2) && Legend->SymbolPainter) {
        ISymbolPaint *painter = Legend->SymbolPainter.get();
        QImage line = NewPicture(TreeColor(Legend));
        // The frame is drawn as a line symbol, kind 2, with its colour from Mode3 and its number
        // from Value3. The painter is shared, so each setting the frame depends on is made here
        // instead of being taken from the layer drawn before.
        painter->setGeometryKind(2);
        painter->setPointMode(-1);
        painter->setColor(TColor(IntOf(MainEntry, "Mode3")));
        ILegendHost *app = Host();
        if (app && app->StdSymbolLibrary())
            painter->setLibrary(LibraryVariant(app->StdSymbolLibrary().get()));
        painter->setSymbolNumber(IntOf(MainEntry, "Value3"));
        painter->setSampleForm(SAMPLE_FORM_FRAME);
        PaintSample(painter, line);
        // The frame goes over the picture; the colour of its lower-left pixel is transparent.
        QPainter p(&picture);
        p.drawImage(0, 0, TImageList::Masked(line, line.pixel(0, PictureSize - 1)));
    }
    // Type 4 looks up "caRASN4". The key is also the fallback, so a missing translation shows the
    // key and not an empty caption.
    const QString key = QStringLiteral("caRASN") + QString::number(type);
    AddLine(Node, LangText(this, key, key), &picture, 3, this);
    // The layer's node carries the same raster picture for every type; the type itself is seen on
    // the line below it.
    SetPicture(Node, FixedPicture(Legend, MLI_RAS_0));
}

// Draws the sheet frame as one sample, and for the two cadastral series a cross as well. Cross and
// frame have their own colour and symbol number: Value3 and Value4 for the cross, Value1 and
// Value2 for the frame.
void TMapLegendItem_::BuildMapSheetNode()
{
    ISymbolPaint *painter = Legend->SymbolPainter.get();
    QImage picture = NewPicture(TreeColor(Legend));
    if (painter) {
        ILegendHost *app = Host();
        if (app && app->StdSymbolLibrary())
            painter->setLibrary(LibraryVariant(app->StdSymbolLibrary().get()));
        painter->setGeometryKind(2);
        painter->setPointMode(-1);
        const auto sheet = DataEntry ? DataEntry.query<ITMapSheetEntry>() : ComPtr<ITMapSheetEntry>();
        const QString series = sheet ? sheet->seriesName() : QString();
        // Without a data entry, or with one that is no map sheet entry, the series name is empty
        // and the cross is skipped.
        if (series.compare(QStringLiteral("Cadastral"), Qt::CaseInsensitive) == 0 ||
            series.compare(QStringLiteral("Cadastral2500"), Qt::CaseInsensitive) == 0) {
            painter->setColor(TColor(IntOf(MainEntry, "Value3")));
            painter->setSymbolNumber(IntOf(MainEntry, "Value4"));
            painter->setSampleForm(SAMPLE_FORM_CROSS);
            PaintSample(painter, picture);
        }
        // The cross is painted first, so the frame lies on top where they meet. Colour, number and
        // form are all set again because the cross may have changed them.
        painter->setColor(TColor(IntOf(MainEntry, "Value1")));
        painter->setSymbolNumber(IntOf(MainEntry, "Value2"));
        painter->setSampleForm(SAMPLE_FORM_FRAME);
        PaintSample(painter, picture);
    }
    AddLine(Node, QString(), &picture, 3, this);
    SetPicture(Node, FixedPicture(Legend, MLI_MAPSHEET));
}

// Shows how the grid's crossings are marked and, as caption, its spacing. Mode2 of 0 means a plain
// cross in the colour of Value1; other modes draw a point symbol that Transfer2 finds for Value2.
void TMapLegendItem_::BuildGridNode()
{
    QImage picture = NewPicture(TreeColor(Legend));
    if (IntOf(MainEntry, "Mode2") == 0) {
        QPainter p(&picture);
        p.setPen(ColorToQColor(TColor(IntOf(MainEntry, "Value1"))));
        const int w = PictureSize, h = PictureSize;
        // The arms run from 5 to 22 - 5 = 17 through the middle at 11, which leaves a margin
        // around the cross.
        p.drawLine(w / 2, 5, w / 2, h - 5);
        p.drawLine(5, h / 2, w - 5, h / 2);
    } else if (ISymbolPaint *painter = Legend->SymbolPainter.get()) {
        painter->setColor(TColor(IntOf(MainEntry, "Value1")));
        painter->setTransfer(Prop(MainEntry, "Transfer2"));
        painter->setValue(Prop(MainEntry, "Value2"));
        painter->setPointMode(-1);
        painter->setGeometryKind(1);
        painter->setSampleForm(SAMPLE_FORM_PLAIN);
        PaintSample(painter, picture);
    }
    const auto grid = DataEntry ? DataEntry.query<ITGridEntry>() : ComPtr<ITGridEntry>();
    QString caption;
    if (grid)
        caption = FormatFloat(QStringLiteral("#,##0.000"), grid->hDistance()) + QStringLiteral(" x ") +
                  FormatFloat(QStringLiteral("#,##0.000"), grid->vDistance());
    AddLine(Node, caption, &picture, 3, this);
    SetPicture(Node, FixedPicture(Legend, MLI_GRID));
}

// Gives the node its picture and adds no lines below it. The same holds for the WMS and annotation
// builders, so after a refresh these layers have nothing to expand.
void TMapLegendItem_::BuildTextNode()
{
    SetPicture(Node, FixedPicture(Legend, MLI_TEXT));
}

void TMapLegendItem_::BuildWMSNode()
{
    SetPicture(Node, FixedPicture(Legend, MLI_WMS));
}

void TMapLegendItem_::BuildAnnotationNode()
{
    SetPicture(Node, FixedPicture(Legend, MLI_ANOTLAYER));
}
