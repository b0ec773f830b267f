// The plain geometry of the shape editor, its handles and its editing items.
#include "symboleditor/shapeeditor/uDrawObjects.h"

#include "symboleditor/mainwindow/uGLRConst.h"
#include "symbolmodel/uFileStreamEx.h"
#include "symbolmodel/uSymObjects8.h"
#include "symbolmodel/uSymRender.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>
#include <cmath>

namespace {

// False for NaN and for either infinity. Hit tests and drags check coordinates with it before they
// reach a path or the model.
bool Finite(double V)
{
    return std::isfinite(V);
}

// A finite value, else 0.
double Safe(double V)
{
    return Finite(V) ? V : 0.0;
}

// Nearest whole number, halves to the even neighbour (the default rounding mode).
double Nearest(double V)
{
    return std::nearbyint(V);
}

double RadToDeg(double A)
{
    return A * 180.0 / M_PI;
}

// The area of a hit test scaled by Factor, turned by the element's angle about its scaled rotation centre.
QTransform ElementTransform(const TShapeElement_ &E, double Factor)
{
    QTransform t;
    // A zero or non-finite angle leaves the identity transform, so such an element is tested
    // unturned.
    if (E.RotateAngle != 0 && Finite(E.RotateAngle)) {
        const double cx = double(E.RotateX) * Factor;
        const double cy = double(E.RotateY) * Factor;
        // Qt applies these calls to a point in reverse: it is moved so that the centre is the
        // origin, turned, and moved back. With centre (1000, 0) and 90 degrees, (2000, 0) becomes
        // (1000, 0), then (0, 1000), then (1000, 1000).
        t.translate(cx, cy);
        t.rotate(double(E.RotateAngle));
        t.translate(-cx, -cy);
    }
    return t;
}

// The band 0.1 units wide along an open curve given in thousandths of units (flat caps, mitred joins).
QPainterPath Band(const QPainterPath &Path)
{
    QPainterPathStroker stroker;
    // The width is 100 in scaled units, so a point hits up to 50, or 0.05 units, on either side of
    // the curve.
    stroker.setWidth(0.1 * 1000);
    // Flat caps end the band exactly at the curve's ends, so a point beyond an end is a miss.
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    // The threshold is in scaled units too: 0.25 here means 0.00025 units of the element.
    stroker.setCurveThreshold(0.25);
    return stroker.createStroke(Path);
}

// The last number asked for, kept even when there is no GUI application to show it.
int gScreenCursor = crDefault;
// True while SetScreenCursorNumber has an entry on Qt's override cursor stack. It never holds more
// than one, so one restore is enough.
bool gOverride = false;

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Plain geometry

double KindUnitsToPixels(double Value, qint32 ScaleKind, qint32 Zoom, qint32 RelScale, double Dpi)
{
    double r = 0;
    // Zoom is a percentage in kind 0, where a larger value enlarges, but a divisor in kinds 1 and
    // 2, where a larger value shrinks.
    switch (ScaleKind) {
    case 0:
        // At 96 dpi and Zoom 200, a Value of 25.4 is one inch, giving 96 * 200 / 100 = 192 pixels.
        r = Value / 25.4 * Dpi * Zoom / 100.0;
        break;
    case 1:
        if (Zoom == 0) return 0;
        // The factor 1000 turns Value into thousandths before the division by 25.4. With Zoom 1000
        // and 96 dpi, 25.4 gives 96 pixels.
        r = Value / Zoom * 1000.0 * Dpi / 25.4;
        break;
    case 2:
        if (Zoom == 0 || RelScale == 0) return 0;
        // As kind 1, but Value is first multiplied by RelScale / 1000: with RelScale 500 the 96
        // pixels of that case become 48.
        r = Value / 1000.0 * RelScale / Zoom * 1000.0 * Dpi / 25.4;
        break;
    default:
        return 0;
    }
    // Overflow or a non-finite argument ends as 0, so callers get a finite number.
    return Safe(r);
}

// The inverse of KindUnitsToPixels, kind by kind: 192 pixels at 96 dpi and Zoom 200 in kind 0 give
// 25.4 again. Inputs that would divide by zero and unknown kinds give 0, which cannot be told from
// a true 0.
double KindPixelsToUnits(double Value, qint32 ScaleKind, qint32 Zoom, qint32 RelScale, double Dpi)
{
    if (Dpi == 0) return 0;
    double r = 0;
    switch (ScaleKind) {
    case 0:
        if (Zoom == 0) return 0;
        r = 25.4 / Dpi * Value * 100.0 / Zoom;
        break;
    case 1:
        // Zoom multiplies here, so a Zoom of 0 yields 0 and needs no test of its own, unlike in
        // kind 0.
        r = 25.4 / Dpi * Value / 1000.0 * Zoom;
        break;
    case 2:
        if (RelScale == 0) return 0;
        r = (25.4 / Dpi * Value / 1000.0 * Zoom) / (RelScale / 1000.0);
        break;
    default:
        return 0;
    }
    return Safe(r);
}

// X and Y are the centre of the box. Handles run row by row: 0 to 2 along the top, 3 and 4 at the
// sides, 5 to 7 along the bottom. For centre (10, 10) and size 4 by 2, handle 7 is (12, 11).
// Another number gives the centre. The element's angle is not applied here; PlaceAt does that.
QPointF BoxResizeHandlePoint(float X, float Y, float Width, float Height, qint32 Handle)
{
    const double l = double(X) - double(Width) / 2;
    const double t = double(Y) - double(Height) / 2;
    const double r = l + Width;
    const double b = t + Height;
    switch (Handle) {
    case 0:
        return {l, t};
    case 1:
        return {double(X), t};
    case 2:
        return {r, t};
    case 3:
        return {l, double(Y)};
    case 4:
        return {r, double(Y)};
    case 5:
        return {l, b};
    case 6:
        return {double(X), b};
    case 7:
        return {r, b};
    default:
        return {double(X), double(Y)};
    }
}

// The four rotate handles are the corners of the resize set, in the order top left, top right,
// bottom left, bottom right. The range test guards the table lookup.
QPointF BoxRotateHandlePoint(float X, float Y, float Width, float Height, qint32 Handle)
{
    static const qint32 map[4] = {0, 2, 5, 7};
    if (Handle < 0 || Handle > 3) return {double(X), double(Y)};
    return BoxResizeHandlePoint(X, Y, Width, Height, map[Handle]);
}

// These corners go round the bounds, so handle 2 is bottom right and 3 is bottom left, the other
// way about from BoxRotateHandlePoint. A handle number must therefore be read by the same function
// that placed it.
QPointF BoundsRotateHandlePoint(float MinX, float MinY, float MaxX, float MaxY, qint32 Handle)
{
    switch (Handle) {
    case 0:
        return {MinX, MinY};
    case 1:
        return {MaxX, MinY};
    case 2:
        return {MaxX, MaxY};
    case 3:
        return {MinX, MaxY};
    default:
        return {MinX, MinY};
    }
}

// Handle numbers are those of BoxResizeHandlePoint. A handle on the left or top moves the origin
// and takes the same amount off the size, so the opposite edge stays put: (0, 0, 10, 10) with
// handle 0 dragged by (3, 2) becomes (3, 2, 7, 8). Dragging past the opposite edge gives a
// negative size, which NormalizedBox resolves.
QRectF ResizedBox(const QRectF &Box, qint32 Handle, double DX, double DY)
{
    double l = Box.x(), u = Box.y(), w = Box.width(), h = Box.height();
    switch (Handle) {
    case 0:
        l += DX;
        u += DY;
        w -= DX;
        h -= DY;
        break;
    case 1:
        u += DY;
        h -= DY;
        break;
    case 2:
        u += DY;
        w += DX;
        h -= DY;
        break;
    case 3:
        l += DX;
        w -= DX;
        break;
    case 4:
        w += DX;
        break;
    case 5:
        l += DX;
        w -= DX;
        h += DY;
        break;
    case 6:
        h += DY;
        break;
    case 7:
        w += DX;
        h += DY;
        break;
    default:
        break;
    }
    return {l, u, w, h};
}

// Turns a negative size into a positive one covering the same area. A box at 0 with width 10
// dragged by -15 on handle 4 has width -5, and becomes x -5 with width 5.
QRectF NormalizedBox(const QRectF &Box)
{
    double l = Box.x(), u = Box.y(), w = Box.width(), h = Box.height();
    if (w < 0) {
        l += w;
        w = -w;
    }
    if (h < 0) {
        u += h;
        h = -h;
    }
    return {l, u, w, h};
}

// R is the rotation centre, C the unturned handle and P the mouse. The two directions are taken
// from R to P and from C to R; since the second runs towards R, adding 180 reverses it. Because C
// is unturned, the result is the whole angle of the element and not a step to add to the old one.
// It is not reduced to a single turn, and non-finite input gives 0.
double DragRotateAngle(const QPointF &R, const QPointF &C, const QPointF &P)
{
    if (!Finite(R.x()) || !Finite(R.y()) || !Finite(C.x()) || !Finite(C.y()) || !Finite(P.x()) || !Finite(P.y()))
        return 0;
    const double a = RadToDeg(VectorAngle(float(R.x()), float(R.y()), float(P.x()), float(P.y())))
        - RadToDeg(VectorAngle(float(C.x()), float(C.y()), float(R.x()), float(R.y()))) + 180.0;
    return Safe(a);
}

// A positive angle carries the X axis towards the Y axis: (1, 0) about the origin by 90 degrees
// gives (0, 1). That is clockwise on a screen whose Y grows downwards, and the same sense as
// QTransform::rotate. A non-finite angle returns P unchanged.
QPointF RotatedAbout(const QPointF &C, const QPointF &P, double Angle)
{
    if (!Finite(Angle)) return P;
    const double a = Angle * M_PI / 180.0;
    const double dx = P.x() - C.x();
    const double dy = P.y() - C.y();
    const double c = std::cos(a), s = std::sin(a);
    return {C.x() + dx * c - dy * s, C.y() + dx * s + dy * c};
}

// The offset from the centre is rounded, not the position, so a fractional centre keeps its
// fraction: centre 10.3 and a turned offset of 4.6 give 15.3.
QPointF RotatedAboutToPixels(const QPointF &C, const QPointF &P, double Angle)
{
    const QPointF r = RotatedAbout(C, P, Angle);
    return {C.x() + Nearest(r.x() - C.x()), C.y() + Nearest(r.y() - C.y())};
}

// Builds the element's area in thousandths of a unit, turns that area and asks whether it holds
// the point. A closed shape is hit anywhere inside, an open line or an arc only near its curve.
// Any non-finite coordinate or size makes the whole test a miss.
bool HitTestElement(const TShapeElement_ &E, float UX, float UY)
{
    if (!Finite(UX) || !Finite(UY)) return false;
    constexpr double k = 1000.0;
    const QPointF p(double(UX) * k, double(UY) * k);
    const QTransform t = ElementTransform(E, k);
    QPainterPath area;
    if (const auto *line = dynamic_cast<const TShapeLineElement_ *>(&E)) {
        if (line->GetVertexCount() < 1) return false;
        QPolygonF poly;
        for (qint32 i = 0; i < line->GetVertexCount(); ++i) {
            const double x = double(line->X[size_t(i)]) * k, y = double(line->Y[size_t(i)]) * k;
            if (!Finite(x) || !Finite(y)) return false;
            poly << QPointF(x, y);
        }
        QPainterPath path;
        path.addPolygon(poly);
        // Under the odd-even rule a region that a self-crossing outline encloses twice counts as
        // outside.
        if (line->Closed) {
            path.closeSubpath();
            path.setFillRule(Qt::OddEvenFill);
            area = path;
        } else {
            area = Band(path);
        }
    } else if (const auto *rect = dynamic_cast<const TShapeRectElement_ *>(&E)) {
        // The element stores its centre, so half the size is taken off to get the corner QRectF
        // wants.
        const QRectF r((double(rect->X) - double(rect->Width) / 2) * k,
                       (double(rect->Y) - double(rect->Height) / 2) * k, double(rect->Width) * k,
                       double(rect->Height) * k);
        if (!Finite(r.x()) || !Finite(r.y()) || !Finite(r.width()) || !Finite(r.height())) return false;
        // Normalised so that a negative width or height still gives an area that can be hit.
        area.addRect(r.normalized());
    } else if (const auto *sector = dynamic_cast<const TShapeSectorElement_ *>(&E)) {
        const QRectF r((double(sector->X) - double(sector->Width) / 2) * k,
                       (double(sector->Y) - double(sector->Height) / 2) * k, double(sector->Width) * k,
                       double(sector->Height) * k);
        if (!Finite(r.x()) || !Finite(r.y()) || !Finite(r.width()) || !Finite(r.height())) return false;
        // This has to come before the next two lines: fmod of an infinity is NaN, and clamp lets
        // NaN through.
        if (!Finite(sector->StartAngle) || !Finite(sector->SweepAngle)) return false;
        const double start = std::fmod(double(sector->StartAngle), 360.0);
        const double sweep = std::clamp(double(sector->SweepAngle), -3600.0, 3600.0);
        if (E.Kind == SHAPE_KIND_ARC) {
            QPainterPath path;
            // Qt measures arc angles counterclockwise from three o'clock, while the element's run
            // clockwise, hence the minus signs. Start 0 with sweep 90 goes from three o'clock down
            // to six o'clock.
            path.arcMoveTo(r, -start);
            path.arcTo(r, -start, -sweep);
            area = Band(path);
        } else if (static_cast<const TShapeEllipseElement_ *>(sector)->Closed) {
            // A closed ellipse is tested as the full oval; its start and sweep play no part.
            area.addEllipse(r);
        } else {
            // An open ellipse is tested as a pie slice: from the centre out to the arc, along it
            // and back to the centre.
            area.moveTo(r.center());
            area.arcTo(r, -start, -sweep);
            area.closeSubpath();
        }
    } else {
        return false;
    }
    return t.map(area).contains(p);
}

// Finds where a vertex goes next to Active: First and Second are the ends of the edge to split,
// Position is the index to insert at. For Active 2 of 4, before gives 1, 2 and 2, while after
// gives 2, 3 and 3. On false the three outputs are left as they were.
bool VertexInsertPair(qint32 Count, bool Closed, qint32 Active, bool After, qint32 &First, qint32 &Second,
                      qint32 &Position)
{
    if (Active < 0 || Active >= Count) return false;
    // Only a closed outline of three or more vertices has a separate edge from last to first; with
    // two, that edge is the same pair again.
    const bool wrap = Closed && Count >= 3;
    if (After) {
        if (Active == Count - 1) {
            if (!wrap) return false;
            // The edge from last to first is split by appending. With four vertices and Active 3
            // this gives 3, 0 and position 4.
            First = Count - 1;
            Second = 0;
            Position = Count;
            return true;
        }
        First = Active;
        Second = Active + 1;
        Position = Active + 1;
        return true;
    }
    if (Active == 0) {
        if (!wrap) return false;
        // Before the first vertex means the same closing edge as after the last, so the new vertex
        // is appended and vertex 0 keeps its index.
        First = Count - 1;
        Second = 0;
        Position = Count;
        return true;
    }
    First = Active - 1;
    Second = Active;
    Position = Active;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The screen cursor

void SetScreenCursorNumber(int Number)
{
    // Stored before the application check, so ScreenCursorNumber reports the request even when
    // nothing can be shown.
    gScreenCursor = Number;
    // The cast fails both when there is no application object and when it is not a GUI one; cursor
    // calls need the latter.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return;
    if (Number == crDefault) {
        // Restores only what was pushed here; an extra restore would remove an override set
        // elsewhere.
        if (gOverride) QGuiApplication::restoreOverrideCursor();
        gOverride = false;
        return;
    }
    const QCursor cursor = Number == crSizeAll ? QCursor(Qt::SizeAllCursor) : ScreenCursor(Number);
    // Replaces the entry already pushed instead of stacking a second one, which would outlive the
    // single restore above.
    if (gOverride)
        QGuiApplication::changeOverrideCursor(cursor);
    else
        QGuiApplication::setOverrideCursor(cursor);
    gOverride = true;
}

int ScreenCursorNumber()
{
    return gScreenCursor;
}

// ---------------------------------------------------------------------------------------------------------------
// Handles

TSizeBox_::TSizeBox_(TSizeBoxes_ *AOwner, qint32 AKind, qint32 AStyle)
    : Owner(AOwner)
    , Kind(AKind)
    , Style(AStyle)
{
    // Gives Shape its size at once; the real position comes later through PlaceAt.
    CenterOn(0, 0);
}

TSizeBox_::~TSizeBox_()
{
    // The paper is told about each handle that goes, whether it was deleted alone or with its set.
    if (TPaper_ *paper = Paper()) paper->ForgetHandle(this);
}

bool TSizeBox_::Visible() const
{
    return Owner && Owner->Visible();
}

int TSizeBox_::Cursor() const
{
    // Style 0 is a rotate handle and any other value a resize handle; the size and colour choices
    // use the same test.
    return Style == 0 ? CR_ROTATE : CR_MOVE;
}

TPaper_ *TSizeBox_::Paper() const
{
    return Owner ? Owner->Paper() : nullptr;
}

// Centres the square on a pixel position, with the edge length taken from the paper, or 9 without
// one. For size 9 and X 100 the left edge is 95.5, rounded to the even 96, so the square covers 96
// to 104. A non-finite position counts as 0.
void TSizeBox_::CenterOn(double X, double Y)
{
    const TPaper_ *paper = Paper();
    int size = 9;
    if (paper) size = Style == 0 ? paper->RotateHandleSize : paper->ResizeHandleSize;
    size = std::max(size, 1);
    const double l = Nearest(Safe(X) - size / 2.0);
    const double t = Nearest(Safe(Y) - size / 2.0);
    // Clamped while still a double, because converting a value outside the range of int is
    // undefined.
    Shape = QRect(int(std::clamp(l, -1e6, 1e6)), int(std::clamp(t, -1e6, 1e6)), size, size);
}

QColor TSizeBox_::BrushColor() const
{
    const TPaper_ *paper = Paper();
    if (!paper) return ColorToQColor(Style == 0 ? 0xC0DCC0 : 0xF0CAA6);
    return ColorToQColor(Style == 0 ? paper->RotateHandleColor : paper->ResizeHandleColor);
}

// Mouse events climb in three steps: the handle calls the callback its set installed in Add, the
// set calls the one the item installed in its constructor, and the item does the work.
void TSizeBox_::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TSizeBox_::MouseMove(Qt::KeyboardModifiers Shift, int X, int Y)
{
    // Set on every move over the handle, even if no callback is attached.
    SetScreenCursorNumber(Cursor());
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TSizeBox_::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

TSizeBoxes_::TSizeBoxes_(TEditShapeItem_ *AOwner)
    : Owner(AOwner)
{
}

TPaper_ *TSizeBoxes_::Paper() const
{
    return Owner ? Owner->Paper() : nullptr;
}

qint32 TSizeBoxes_::IndexOf(const TSizeBox_ *Box) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Box) return qint32(i);
    return -1;
}

// Takes ownership and replaces any callbacks the handle had. The lambdas keep a pointer to this
// set, so the set must not move while it owns handles. They look at the set's own callbacks when
// an event comes, so those may be assigned after the handle is added. Returns the new index.
qint32 TSizeBoxes_::Add(std::unique_ptr<TSizeBox_> Box)
{
    Box->OnMouseDown = [this](TSizeBox_ *S, Qt::MouseButton B, Qt::KeyboardModifiers K, int X, int Y) {
        if (OnMouseDown) OnMouseDown(S, B, K, X, Y);
    };
    Box->OnMouseMove = [this](TSizeBox_ *S, Qt::KeyboardModifiers K, int X, int Y) {
        if (OnMouseMove) OnMouseMove(S, K, X, Y);
    };
    Box->OnMouseUp = [this](TSizeBox_ *S, Qt::MouseButton B, Qt::KeyboardModifiers K, int X, int Y) {
        if (OnMouseUp) OnMouseUp(S, B, K, X, Y);
    };
    FItems.push_back(std::move(Box));
    if (TPaper_ *paper = Paper()) paper->update();
    return qint32(FItems.size()) - 1;
}

void TSizeBoxes_::Delete(qint32 Index)
{
    if (Index < 0 || Index >= Count()) return;
    // Erasing destroys the handle and moves later ones down a place, but their Kind stays as it
    // was. Code that needs the place must use IndexOf.
    FItems.erase(FItems.begin() + Index);
    if (TPaper_ *paper = Paper()) paper->update();
}

void TSizeBoxes_::SetVisible(bool Value)
{
    if (FVisible == Value) return;
    FVisible = Value;
    if (TPaper_ *paper = Paper()) paper->update();
}

// Searches from the last handle to the first, so where squares overlap the one added last wins. A
// hidden set is never hit.
TSizeBox_ *TSizeBoxes_::HandleAt(int X, int Y) const
{
    if (!FVisible) return nullptr;
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if ((*it)->Shape.contains(X, Y)) return it->get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Editing items

TEditShapeItem_::TEditShapeItem_(TEditShapeList_ *AOwner, TShapeElement_ *AElement)
    : Element(AElement)
    , Owner(AOwner)
    , RotateHandles(std::make_unique<TSizeBoxes_>(this))
    , ResizeHandles(std::make_unique<TSizeBoxes_>(this))
{
    // The lambdas keep a pointer to this item, so it must stay at one address while its two handle
    // sets exist.
    RotateHandles->OnMouseDown = [this](TSizeBox_ *S, Qt::MouseButton B, Qt::KeyboardModifiers K, int X, int Y) {
        RotateHandleDown(S, B, K, X, Y);
    };
    RotateHandles->OnMouseMove
        = [this](TSizeBox_ *S, Qt::KeyboardModifiers K, int X, int Y) { RotateHandleMove(S, K, X, Y); };
    RotateHandles->OnMouseUp = [this](TSizeBox_ *S, Qt::MouseButton B, Qt::KeyboardModifiers K, int X, int Y) {
        RotateHandleUp(S, B, K, X, Y);
    };
    ResizeHandles->OnMouseDown = [this](TSizeBox_ *S, Qt::MouseButton B, Qt::KeyboardModifiers K, int X, int Y) {
        ResizeHandleDown(S, B, K, X, Y);
    };
    ResizeHandles->OnMouseMove
        = [this](TSizeBox_ *S, Qt::KeyboardModifiers K, int X, int Y) { ResizeHandleMove(S, K, X, Y); };
    ResizeHandles->OnMouseUp = [this](TSizeBox_ *S, Qt::MouseButton B, Qt::KeyboardModifiers K, int X, int Y) {
        ResizeHandleUp(S, B, K, X, Y);
    };
}

TEditShapeItem_::~TEditShapeItem_() = default;

// Resize handles get Kind 0 upwards and Style 1, the four rotate handles Kind 0 to 3 and Style 0.
// Derived constructors call this, since the number of resize handles depends on the shape.
void TEditShapeItem_::AddHandles(qint32 ResizeCount)
{
    for (qint32 i = 0; i < ResizeCount; ++i)
        ResizeHandles->Add(std::make_unique<TSizeBox_>(ResizeHandles.get(), i, 1));
    for (qint32 i = 0; i < 4; ++i)
        RotateHandles->Add(std::make_unique<TSizeBox_>(RotateHandles.get(), i, 0));
}

TPaper_ *TEditShapeItem_::Paper() const
{
    return Owner ? Owner->Paper : nullptr;
}

qint32 TEditShapeItem_::Index() const
{
    return Owner ? Owner->IndexOf(this) : -1;
}

qint32 TEditShapeItem_::GetState() const
{
    const TPaper_ *paper = Paper();
    return paper ? paper->GetState() : 0;
}

void TEditShapeItem_::SetState(qint32 State)
{
    if (TPaper_ *paper = Paper()) paper->SetState(State);
}

// Must be called after the element has been written, because the listener is given only the paper
// and the item's index.
void TEditShapeItem_::ElementChanged()
{
    TPaper_ *paper = Paper();
    if (paper && paper->OnElementChange) paper->OnElementChange(paper, Index());
}

// Expects a point of the unturned element in units. It is converted to pixels first and then
// turned about the element's rotation centre, so callers must not apply the angle themselves.
void TEditShapeItem_::PlaceAt(TSizeBox_ *Box, float UX, float UY)
{
    const TPaper_ *paper = Paper();
    if (!paper || !Box) return;
    QPointF p = paper->UnitsToScreen(UX, UY);
    if (Element && Element->RotateAngle != 0) {
        const QPointF c = paper->UnitsToScreen(Element->RotateX, Element->RotateY);
        p = RotatedAbout(c, p, double(Element->RotateAngle));
    }
    Box->CenterOn(p.x(), p.y());
    if (TPaper_ *w = Paper()) w->update();
}

// Mode 1 shows the resize handles, 2 the rotate handles, any other value none. Handles are placed
// before they are shown. Setting the current mode again does nothing, so after a change of
// geometry RefreshHandles is needed instead.
void TEditShapeItem_::SetMode(qint32 Value)
{
    if (Value == Mode) return;
    Mode = Value;
    switch (Mode) {
    case 1:
        PlaceResizeHandles();
        ResizeHandles->SetVisible(true);
        RotateHandles->SetVisible(false);
        break;
    case 2:
        PlaceRotateHandles();
        RotateHandles->SetVisible(true);
        ResizeHandles->SetVisible(false);
        break;
    default:
        ResizeHandles->SetVisible(false);
        RotateHandles->SetVisible(false);
        break;
    }
}

// Switches between resize and rotate only; an item whose handles are off stays that way.
void TEditShapeItem_::ToggleMode()
{
    if (Mode == 1)
        SetMode(2);
    else if (Mode == 2)
        SetMode(1);
}

void TEditShapeItem_::RefreshHandles()
{
    if (Mode == 1)
        PlaceResizeHandles();
    else if (Mode == 2)
        PlaceRotateHandles();
}

// Hides or shows handles without touching Mode, so after a drag the set that belongs to the mode
// comes back.
void TEditShapeItem_::ShowHandles(bool Show)
{
    ResizeHandles->SetVisible(Show && Mode == 1);
    RotateHandles->SetVisible(Show && Mode == 2);
}

void TEditShapeItem_::DrawDragged(int DX, int DY)
{
    TPaper_ *paper = Paper();
    if (!paper || !Element) return;
    const TShapeElement_ *e = Element;
    const double f = paper->PixelsPerUnit();
    const quint32 color = paper->PreviewColor;
    const float width = paper->PreviewWidth;
    // The painting function holds copies of the numbers and a plain pointer to the element, so it
    // does not depend on this item but does need the element to exist while it runs.
    paper->DrawPreview([e, f, color, width, DX, DY](QPainter &G) {
        // The shift is in pixels, as the scale f is applied inside the outline call and not to the
        // painter.
        G.translate(DX, DY);
        DrawShapeElementOutline(*e, G, color, f, width);
    });
}

QString TEditShapeItem_::GetKindKey() const
{
    if (!Element) return QStringLiteral("caSLPoEditNone");
    switch (Element->Kind) {
    case SHAPE_KIND_LINE:
        return QStringLiteral("caSymLibShapeLineElement");
    case SHAPE_KIND_RECT:
        return QStringLiteral("caSymLibShapeRectangleElement");
    case SHAPE_KIND_ELLIPSE:
        return QStringLiteral("caSymLibShapeEllipseElement");
    case SHAPE_KIND_ARC:
        return QStringLiteral("caSymLibShapeAcrElement");
    case SHAPE_KIND_PICTURE:
        return QStringLiteral("caSymLibShapePictureElement");
    default:
        return QStringLiteral("caSLPoEditNone");
    }
}

// Turns ItemKind into the small number that HandleUp adds to its menu base. A line and an unknown
// kind both give 0.
qint32 TEditShapeItem_::HandleMenuCode() const
{
    switch (ItemKind) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 2;
    case 257:
        return 3;
    case 3:
        return 4;
    default:
        return 0;
    }
}

void TEditShapeItem_::HandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, int X, int Y, bool Rotate)
{
    if (!Sender) return;
    // Set for every button, so a right click also picks the handle that a following menu command
    // acts on. Handle, which drives the drag, is set for the left button only.
    ActiveHandle = Sender->Kind;
    if (Button != Qt::LeftButton) return;
    Handle = Sender->Kind;
    PressX = X;
    PressY = Y;
    SetState(Rotate ? maRotatePressed : maResizePressed);
}

// The first move after a press starts the drag; later moves only put the background back. Returns
// true while a drag is on, telling the caller to draw its new outline.
bool TEditShapeItem_::HandleMove(int X, int Y, bool Rotate)
{
    TPaper_ *paper = Paper();
    if (!paper) return false;
    const qint32 pressed = Rotate ? maRotatePressed : maResizePressed;
    const qint32 dragged = Rotate ? maRotateDrag : maResizeDrag;
    const qint32 state = GetState();
    if (state == pressed) {
        // The handles are switched off before the background is captured, and the state changes
        // last so that this branch runs once per drag.
        ShowHandles(false);
        paper->CaptureBackground();
        SetState(dragged);
    } else if (state == dragged) {
        // Removes the outline of the previous move; without it each move would leave its outline
        // behind.
        paper->RestoreBackground();
    }
    // The position is reported on every move over a handle, with or without a drag.
    if (paper->OnCursorMove) {
        const QPointF u = paper->ScreenToUnits(float(X), float(Y));
        paper->OnCursorMove(paper, float(u.x()), float(u.y()));
    }
    return GetState() == dragged;
}

void TEditShapeItem_::HandleUp(Qt::MouseButton Button, int X, int Y, bool Rotate)
{
    TPaper_ *paper = Paper();
    if (!paper) return;
    if (Button == Qt::RightButton) {
        // The base tells the handle type: for an arc, whose code is 4, a resize handle gives 260
        // and a rotate handle 516.
        if (paper->OnContextMenu) paper->OnContextMenu(paper, X, Y, (Rotate ? 512 : 256) + HandleMenuCode());
        return;
    }
    const qint32 state = GetState();
    const bool inDrag = Rotate ? (state == maRotatePressed || state == maRotateDrag)
                               : (state == maResizePressed || state == maResizeDrag);
    // Besides a press or drag of the matching type, a release exactly at the press point also ends
    // the action, whatever the state is.
    if (inDrag || (X == PressX && Y == PressY)) EndDrag(X, Y);
}

void TEditShapeItem_::RotateHandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    HandleDown(Sender, Button, X, Y, true);
}

void TEditShapeItem_::RotateHandleMove(TSizeBox_ *, Qt::KeyboardModifiers, int X, int Y)
{
    HandleMove(X, Y, true);
}

void TEditShapeItem_::RotateHandleUp(TSizeBox_ *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    HandleUp(Button, X, Y, true);
}

void TEditShapeItem_::ResizeHandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    HandleDown(Sender, Button, X, Y, false);
}

void TEditShapeItem_::ResizeHandleMove(TSizeBox_ *, Qt::KeyboardModifiers, int X, int Y)
{
    HandleMove(X, Y, false);
}

void TEditShapeItem_::ResizeHandleUp(TSizeBox_ *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    HandleUp(Button, X, Y, false);
}

// The common end of a drag. Derived versions write the element first and call this last, so the
// handles are placed by the new geometry and the state they test is still there. The listener is
// told after the mouse action has been cancelled.
void TEditShapeItem_::EndDrag(int, int)
{
    RefreshHandles();
    ShowHandles(true);
    TPaper_ *paper = Paper();
    if (!paper) return;
    paper->MouseActions->Cancel();
    if (paper->OnActionEnd) paper->OnActionEnd(paper);
}

bool TEditShapeItem_::HitTest(float UX, float UY) const
{
    return Element && HitTestElement(*Element, UX, UY);
}

void TEditShapeItem_::MoveBy(float, float)
{
    if (Element) Element->ResetRotationCenter();
}

// ---------------------------------------------------------------------------------------------------------------
// Box-shaped items

namespace {

// Gives a reference into the element itself, so assigning to it changes the model. Which is 0 to 3
// for X, Y, Width and Height and is not checked. Anything that is not a rectangle element is taken
// to be a sector element, so box items must be built on one of these two.
float &BoxField(TShapeElement_ *E, int Which)
{
    if (auto *r = dynamic_cast<TShapeRectElement_ *>(E)) {
        float *f[4] = {&r->X, &r->Y, &r->Width, &r->Height};
        return *f[Which];
    }
    auto *s = static_cast<TShapeSectorElement_ *>(E);
    float *f[4] = {&s->X, &s->Y, &s->Width, &s->Height};
    return *f[Which];
}

} // namespace

TEditBoxItem_::TEditBoxItem_(TEditShapeList_ *AOwner, TShapeElement_ *AElement, qint32 Kind)
    : TEditShapeItem_(AOwner, AElement)
{
    ItemKind = Kind;
    // Eight, to match handles 0 to 7 of BoxResizeHandlePoint.
    AddHandles(8);
}

// Although the method is const, the reference is writable: EndDrag and MoveBy store through these
// four accessors.
float &TEditBoxItem_::BoxX() const
{
    return BoxField(Element, 0);
}
float &TEditBoxItem_::BoxY() const
{
    return BoxField(Element, 1);
}
float &TEditBoxItem_::BoxWidth() const
{
    return BoxField(Element, 2);
}
float &TEditBoxItem_::BoxHeight() const
{
    return BoxField(Element, 3);
}

void TEditBoxItem_::PlaceResizeHandles()
{
    for (qint32 i = 0; i < ResizeHandles->Count(); ++i) {
        TSizeBox_ *box = ResizeHandles->GetItem(i);
        const QPointF p = BoxResizeHandlePoint(BoxX(), BoxY(), BoxWidth(), BoxHeight(), box->Kind);
        PlaceAt(box, float(p.x()), float(p.y()));
    }
}

void TEditBoxItem_::PlaceRotateHandles()
{
    for (qint32 i = 0; i < RotateHandles->Count(); ++i) {
        TSizeBox_ *box = RotateHandles->GetItem(i);
        const QPointF p = BoxRotateHandlePoint(BoxX(), BoxY(), BoxWidth(), BoxHeight(), box->Kind);
        PlaceAt(box, float(p.x()), float(p.y()));
    }
}

// Gives the unturned box in pixels with the current drag applied; a paper is required. Using the
// distance from the press point, not the mouse position, keeps the box from jumping when a handle
// is grabbed off its centre. Handle 4 pressed at X 100 and now at 130 widens the box by 30. The
// size may be negative.
QRectF TEditBoxItem_::DraggedBox(int X, int Y) const
{
    const TPaper_ *paper = Paper();
    const QPointF lt = paper->UnitsToScreen(BoxX() - BoxWidth() / 2, BoxY() - BoxHeight() / 2);
    const QRectF box(lt.x(), lt.y(), paper->UnitsToPixels(BoxWidth()), paper->UnitsToPixels(BoxHeight()));
    return ResizedBox(box, Handle, X - PressX, Y - PressY);
}

// The corner is taken from the unturned box, so this is the element's complete new angle, ready to
// replace RotateAngle.
double TEditBoxItem_::DraggedAngle(int X, int Y) const
{
    const TPaper_ *paper = Paper();
    const QPointF p = paper->ScreenToUnits(float(X), float(Y));
    const QPointF c = BoxRotateHandlePoint(BoxX(), BoxY(), BoxWidth(), BoxHeight(), Handle);
    return DragRotateAngle(QPointF(Element->RotateX, Element->RotateY), c, p);
}

void TEditBoxItem_::RotateHandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                     int Y)
{
    TEditShapeItem_::RotateHandleDown(Sender, Button, Shift, X, Y);
}

void TEditBoxItem_::RotateHandleMove(TSizeBox_ *, Qt::KeyboardModifiers, int X, int Y)
{
    if (!HandleMove(X, Y, true)) return;
    TPaper_ *paper = Paper();
    const QPointF lt = paper->UnitsToScreen(BoxX() - BoxWidth() / 2, BoxY() - BoxHeight() / 2);
    const QRectF box(lt.x(), lt.y(), paper->UnitsToPixels(BoxWidth()), paper->UnitsToPixels(BoxHeight()));
    const QPointF c = paper->UnitsToScreen(Element->RotateX, Element->RotateY);
    // The box is passed unturned together with the angle and centre; the element itself is not
    // changed until EndDrag.
    DrawOutline(box, DraggedAngle(X, Y), c.x(), c.y());
}

void TEditBoxItem_::RotateHandleUp(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    TEditShapeItem_::RotateHandleUp(Sender, Button, Shift, X, Y);
}

void TEditBoxItem_::ResizeHandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                     int Y)
{
    TEditShapeItem_::ResizeHandleDown(Sender, Button, Shift, X, Y);
}

void TEditBoxItem_::ResizeHandleMove(TSizeBox_ *, Qt::KeyboardModifiers, int X, int Y)
{
    if (!HandleMove(X, Y, false)) return;
    TPaper_ *paper = Paper();
    const QPointF c = paper->UnitsToScreen(Element->RotateX, Element->RotateY);
    // The preview keeps the element's present angle and rotation centre; the centre is reset only
    // when the drag ends.
    DrawOutline(DraggedBox(X, Y), Element->RotateAngle, c.x(), c.y());
}

void TEditBoxItem_::ResizeHandleUp(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    TEditShapeItem_::ResizeHandleUp(Sender, Button, Shift, X, Y);
}

void TEditBoxItem_::EndDrag(int X, int Y)
{
    TPaper_ *paper = Paper();
    // Read before the base call at the end, which cancels the mouse action.
    const qint32 state = GetState();
    if (paper && state == maResizeDrag && Handle >= 0) {
        // Normalised first, so a handle dragged across the opposite edge stores a positive size.
        const QRectF box = NormalizedBox(DraggedBox(X, Y));
        const QPointF ul = paper->ScreenToUnits(float(box.x()), float(box.y()));
        const float w = paper->PixelsToUnits(float(box.width()));
        const float h = paper->PixelsToUnits(float(box.height()));
        // If any converted value is not finite, the old box is kept whole rather than partly
        // overwritten.
        if (Finite(ul.x()) && Finite(ul.y()) && Finite(w) && Finite(h)) {
            // The element stores its centre: an upper left X of 2 with width 10 gives 7.
            BoxX() = float(ul.x() + w / 2.0);
            BoxY() = float(ul.y() + h / 2.0);
            BoxWidth() = w;
            BoxHeight() = h;
        }
        Element->ResetRotationCenter();
        // Clears the dragged handle, so another call cannot apply the same drag twice.
        Handle = -1;
        ElementChanged();
    } else if (paper && state == maRotateDrag && Handle >= 0) {
        // Replaces the old angle instead of adding to it, as DraggedAngle measures from the
        // unturned corner.
        Element->RotateAngle = float(DraggedAngle(X, Y));
        Element->ResetRotationCenter();
        Handle = -1;
        ElementChanged();
    }
    TEditShapeItem_::EndDrag(X, Y);
}

void TEditBoxItem_::MoveBy(float DX, float DY)
{
    TEditShapeItem_::MoveBy(DX, DY);
    if (!Finite(DX) || !Finite(DY)) return;
    BoxX() += DX;
    BoxY() += DY;
}

TEditEllipseItem_::TEditEllipseItem_(TEditShapeList_ *AOwner, TShapeElement_ *AElement)
    : TEditBoxItem_(AOwner, AElement, 1)
{
}

// Start and sweep come before the angle and centre in this call, while DrawRubberArc takes them
// last.
void TEditEllipseItem_::DrawOutline(const QRectF &Box, double Angle, double CX, double CY)
{
    const auto *e = static_cast<const TShapeEllipseElement_ *>(Element);
    Paper()->DrawRubberEllipse(!e->Closed, Box.x(), Box.y(), Box.width(), Box.height(), e->StartAngle, e->SweepAngle,
                               Angle, CX, CY);
}

TEditRectangleItem_::TEditRectangleItem_(TEditShapeList_ *AOwner, TShapeElement_ *AElement, qint32 Kind)
    : TEditBoxItem_(AOwner, AElement, Kind)
{
}

void TEditRectangleItem_::DrawOutline(const QRectF &Box, double Angle, double CX, double CY)
{
    Paper()->DrawRubberRect(Box.x(), Box.y(), Box.width(), Box.height(), Angle, CX, CY);
}

TEditArcItem_::TEditArcItem_(TEditShapeList_ *AOwner, TShapeElement_ *AElement)
    : TEditBoxItem_(AOwner, AElement, 3)
{
}

void TEditArcItem_::DrawOutline(const QRectF &Box, double Angle, double CX, double CY)
{
    const auto *e = static_cast<const TShapeArcElement_ *>(Element);
    Paper()->DrawRubberArc(Box.x(), Box.y(), Box.width(), Box.height(), Angle, CX, CY, e->StartAngle, e->SweepAngle);
}

// Behaves as a rectangle throughout; the kind 257 gives it its own menu code, 3.
TEditPictureItem_::TEditPictureItem_(TEditShapeList_ *AOwner, TShapeElement_ *AElement)
    : TEditRectangleItem_(AOwner, AElement, 257)
{
}

// ---------------------------------------------------------------------------------------------------------------
// Line items

TEditLineItem_::TEditLineItem_(TEditShapeList_ *AOwner, TShapeElement_ *AElement)
    : TEditShapeItem_(AOwner, AElement)
{
    ItemKind = 0;
    // One resize handle for each vertex. Handle i belongs to vertex i by its place in the set, and
    // insertion and deletion have to keep the two counts equal.
    AddHandles(Line()->GetVertexCount());
}

TShapeLineElement_ *TEditLineItem_::Line() const
{
    return static_cast<TShapeLineElement_ *>(Element);
}

// ActiveHandle may hold the number of a rotate handle, so the flag has to say that it means a
// vertex. The range test covers a vertex count that has changed since. Returns -1 when no vertex
// is active.
qint32 TEditLineItem_::ActiveVertex() const
{
    if (!FActiveIsVertex || ActiveHandle < 0 || ActiveHandle >= Line()->GetVertexCount()) return -1;
    return ActiveHandle;
}

void TEditLineItem_::PlaceResizeHandles()
{
    TShapeLineElement_ *line = Line();
    for (qint32 i = 0; i < ResizeHandles->Count() && i < line->GetVertexCount(); ++i) {
        TSizeBox_ *box = ResizeHandles->GetItem(i);
        PlaceAt(box, line->X[size_t(i)], line->Y[size_t(i)]);
    }
}

// A line has no box of its own, so the handles sit at the corners of its vertices' bounds. Without
// vertices the bounds stay at zero and GetBounds is not called.
void TEditLineItem_::PlaceRotateHandles()
{
    TShapeLineElement_ *line = Line();
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (line->GetVertexCount() > 0) line->GetBounds(minX, minY, maxX, maxY);
    for (qint32 i = 0; i < RotateHandles->Count(); ++i) {
        TSizeBox_ *box = RotateHandles->GetItem(i);
        const QPointF p = BoundsRotateHandlePoint(minX, minY, maxX, maxY, box->Kind);
        PlaceAt(box, float(p.x()), float(p.y()));
    }
}

// Measures from the corner of the bounds of the stored vertices. The result is thus the turn to
// apply to those vertices, and holds only while they are unchanged.
double TEditLineItem_::DraggedAngle(int X, int Y) const
{
    const TPaper_ *paper = Paper();
    TShapeLineElement_ *line = Line();
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (line->GetVertexCount() > 0) line->GetBounds(minX, minY, maxX, maxY);
    const QPointF c = BoundsRotateHandlePoint(minX, minY, maxX, maxY, Handle);
    const QPointF p = paper->ScreenToUnits(float(X), float(Y));
    return DragRotateAngle(QPointF(line->RotateX, line->RotateY), c, p);
}

void TEditLineItem_::RotateHandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    // Keeps the vertex commands from taking a rotate handle's number for a vertex.
    FActiveIsVertex = false;
    HandleDown(Sender, Button, X, Y, true);
    if (Button == Qt::LeftButton && GetState() == maRotatePressed && Paper()) {
        // The rotation centre is renewed at the press, before any angle of this drag is measured
        // about it.
        Line()->ResetRotationCenter();
        Paper()->LineManager->LoadFromLine(this);
    }
}

void TEditLineItem_::RotateHandleMove(TSizeBox_ *, Qt::KeyboardModifiers, int X, int Y)
{
    if (!HandleMove(X, Y, true)) return;
    TPaper_ *paper = Paper();
    // Loaded afresh on each move because the angle is the total since the press. Turning the
    // already turned copy would add up: 10 degrees and then 12 would show as 22.
    paper->LineManager->LoadFromLine(this);
    const QPointF c = paper->UnitsToScreen(Line()->RotateX, Line()->RotateY);
    paper->LineManager->RotateVertices(DraggedAngle(X, Y), c.x(), c.y());
    paper->DrawRubberLine(false, 0, 0);
}

void TEditLineItem_::RotateHandleUp(TSizeBox_ *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    HandleUp(Button, X, Y, true);
}

void TEditLineItem_::ResizeHandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    if (!Sender) return;
    // Vertex handles count by their place in the set.
    const qint32 index = ResizeHandles->IndexOf(Sender);
    // The place is used because Kind goes stale: after deleting handle 1 of four, places 0, 1 and
    // 2 hold Kinds 0, 2 and 3.
    ActiveHandle = index;
    FActiveIsVertex = true;
    if (Button != Qt::LeftButton) return;
    Handle = index;
    PressX = X;
    PressY = Y;
    SetState(maResizePressed);
    if (Paper()) Paper()->LineManager->LoadFromLine(this);
}

void TEditLineItem_::ResizeHandleMove(TSizeBox_ *, Qt::KeyboardModifiers, int X, int Y)
{
    if (!HandleMove(X, Y, false)) return;
    TPaper_ *paper = Paper();
    TLineManager_ *lm = paper->LineManager.get();
    // The copy held by the line manager is in pixels, so the mouse position goes in as it is. It
    // replaces the old value outright, so no reload is needed between moves.
    if (Handle >= 0 && Handle < lm->Count()) {
        lm->GetVertex(Handle)->X = float(X);
        lm->GetVertex(Handle)->Y = float(Y);
    }
    paper->DrawRubberLine(false, 0, 0);
}

void TEditLineItem_::ResizeHandleUp(TSizeBox_ *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    HandleUp(Button, X, Y, false);
}

void TEditLineItem_::EndDrag(int X, int Y)
{
    TPaper_ *paper = Paper();
    TShapeLineElement_ *line = Line();
    const qint32 state = GetState();
    // The handle is checked against the vertex count before it is used as an index.
    if (paper && state == maResizeDrag && Handle >= 0 && Handle < line->GetVertexCount()) {
        const QPointF u = paper->ScreenToUnits(float(X), float(Y));
        line->SetVertex(Handle, {float(u.x()), float(u.y())});
        line->ResetRotationCenter();
        Handle = -1;
        ElementChanged();
    } else if (paper && state == maRotateDrag && Handle >= 0) {
        // Worked out before the loop, because it reads the bounds of the vertices that the loop
        // overwrites.
        const double a = DraggedAngle(X, Y);
        const QPointF c = paper->UnitsToScreen(line->RotateX, line->RotateY);
        // For a line the turn goes into the vertices themselves and not into RotateAngle. Each one
        // is turned in pixels, with its offset from the centre rounded to whole pixels, and
        // converted back to units.
        for (qint32 i = 0; i < line->GetVertexCount(); ++i) {
            const QPointF p = paper->UnitsToScreen(line->X[size_t(i)], line->Y[size_t(i)]);
            const QPointF r = RotatedAboutToPixels(c, p, a);
            const QPointF u = paper->ScreenToUnits(float(r.x()), float(r.y()));
            line->X[size_t(i)] = float(u.x());
            line->Y[size_t(i)] = float(u.y());
        }
        Handle = -1;
        ElementChanged();
    }
    TEditShapeItem_::EndDrag(X, Y);
}

bool TEditLineItem_::DeleteActiveVertex()
{
    TShapeLineElement_ *line = Line();
    const qint32 a = ActiveVertex();
    // At least three vertices are needed, so that two remain to form a line.
    if (a < 0 || line->GetVertexCount() < 3) return false;
    // The handle and both coordinates go at the same index, which keeps the handle set and the two
    // arrays in step.
    ResizeHandles->Delete(a);
    line->X.erase(line->X.begin() + a);
    line->Y.erase(line->Y.begin() + a);
    if (TPaper_ *paper = Paper()) paper->update();
    PlaceResizeHandles();
    Handle = -1;
    ActiveHandle = -1;
    return true;
}

// Puts a new vertex halfway along the edge before or after the active one. In an open line of
// three with vertex 1 active, after splits edge 1 to 2: X values 4 and 10 give 7 at index 2, and
// the old vertex 2 becomes 3. Clears the active vertex on success and changes nothing on failure.
bool TEditLineItem_::InsertVertex(bool After)
{
    TShapeLineElement_ *line = Line();
    const qint32 a = ActiveVertex();
    qint32 first = 0, second = 0, position = 0;
    if (a < 0 || !VertexInsertPair(line->GetVertexCount(), line->Closed, a, After, first, second, position))
        return false;
    float mx = 0, my = 0;
    MidPointF(mx, my, line->X[size_t(first)], line->Y[size_t(first)], line->X[size_t(second)], line->Y[size_t(second)]);
    line->X.insert(line->X.begin() + position, mx);
    line->Y.insert(line->Y.begin() + position, my);
    // The handle is appended even when the vertex goes in the middle. That is enough, since
    // PlaceResizeHandles hands out the vertices by place and so moves every later handle on by
    // one.
    const qint32 added = ResizeHandles->Add(std::make_unique<TSizeBox_>(ResizeHandles.get(), 0, 1));
    // The count already includes the new vertex, so this is the last index, the same as the
    // handle's place.
    ResizeHandles->GetItem(added)->Kind = line->GetVertexCount() - 1;
    if (Mode == 1) ResizeHandles->SetVisible(true);
    if (TPaper_ *paper = Paper()) paper->update();
    PlaceResizeHandles();
    Handle = -1;
    ActiveHandle = -1;
    return true;
}

// Moves the active vertex to a position in units. Unlike insertion and deletion it keeps the
// vertex active, so it can be set again.
bool TEditLineItem_::SetActiveVertex(float UX, float UY)
{
    const qint32 a = ActiveVertex();
    if (a < 0 || !Finite(UX) || !Finite(UY)) return false;
    Line()->SetVertex(a, {UX, UY});
    if (TPaper_ *paper = Paper()) paper->update();
    PlaceResizeHandles();
    return true;
}

void TEditLineItem_::MoveBy(float DX, float DY)
{
    // One non-finite distance drops the whole move, so the two axes never part.
    if (!Finite(DX) || !Finite(DY)) return;
    TShapeLineElement_ *line = Line();
    // X and Y are parallel arrays; the loop runs over the length of X and relies on Y being as
    // long.
    for (size_t i = 0; i < line->X.size(); ++i) {
        line->X[i] += DX;
        line->Y[i] += DY;
    }
}
