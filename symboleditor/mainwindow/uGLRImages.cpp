/*
 * Supplies the small pictures of the editor window, read from built-in PNG files or painted with
 * QPainter, as list entries, icons and cursors. One function maps a picture number to its image,
 * and both the image list and the icons go through it, so a list position and an icon number show
 * the same picture. Icons hold just their number and leave the painting until a pixmap is needed.
 * Cursors take another path: a maker function is registered per number, and the cursor table calls
 * it on the first request.
 */
#include "symboleditor/mainwindow/uGLRImages.h"

#include "foundation/uImageList.h"
#include "foundation/uImages.h"
#include "platform/uDeferredIconEngine.h"
#include "symboleditor/mainwindow/uGLRConst.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace {

// The fill is needed because a new QImage holds undefined pixels; without it the parts a helper
// leaves unpainted would show garbage.
QImage Blank(int Size = 16)
{
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage BuiltIn(const char *Name)
{
    // Must run before the picture is looked up under its resource path on the next line.
    InitBuiltInImages();
    QImage image(QStringLiteral(":/mirel/images/icons/") + QLatin1String(Name) + QStringLiteral(".png"));
    // A picture that cannot be loaded becomes a transparent 16 x 16 image, so the caller never
    // gets a null image and the number keeps its place in the list.
    return image.isNull() ? Blank() : image;
}

// The palette shared by the painting helpers: Ink for outlines and neutral signs, Accent for the
// part that should stand out, Fill for plain bodies.
const QColor Ink(40, 60, 110);
const QColor Accent(200, 60, 40);
const QColor Fill(120, 170, 230);

// A vertical arrow from y1 to y2 at x (the head at y2).
void Arrow(QPainter &p, qreal x, qreal y1, qreal y2, const QColor &c)
{
    p.setPen(QPen(c, 2));
    p.drawLine(QPointF(x, y1), QPointF(x, y2));
    // The base of the head lies 4 pixels back from the tip, towards y1. From 2 to 14 the arrow
    // points down, d is -4 and the base is at y = 10; from 14 to 2 it points up and the base is at
    // y = 6.
    const qreal d = y2 > y1 ? -4 : 4;
    QPolygonF head;
    head << QPointF(x, y2) << QPointF(x - 4, y2 + d) << QPointF(x + 4, y2 + d);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(head);
}

// A document sheet with a mark in its corner (cells and layers).
QImage Sheet(const QColor &Body, const QString &Mark, const QColor &MarkColor)
{
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Ink, 1));
    p.setBrush(Body);
    p.drawRect(QRectF(2.5, 1.5, 10, 13));
    if (!Mark.isEmpty()) {
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(MarkColor);
        // The text box runs from 5 to 16 while the sheet ends at 12.5 and 14.5, so the mark hangs
        // over the lower right corner.
        p.drawText(QRectF(5, 5, 11, 11), Qt::AlignCenter, Mark);
    }
    return image;
}

// Paints three stacked plates and colours the one whose index equals Highlight, counted from the
// top; -1 matches none. Up matters only when Arrows is set.
QImage Layers(int Highlight, bool Arrows, bool Up)
{
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        QPolygonF plate;
        // The plates start at y = 3, 7 and 11 and are 4 high, so each touches the next at a corner
        // and the last ends at 15, inside the image.
        const qreal y = 3 + i * 4;
        plate << QPointF(1, y + 2) << QPointF(6, y) << QPointF(11, y + 2) << QPointF(6, y + 4);
        p.setPen(QPen(Ink, 1));
        p.setBrush(i == Highlight ? Accent : Fill);
        p.drawPolygon(plate);
    }
    if (Arrows)
        Up ? Arrow(p, 13, 14, 2, Ink) : Arrow(p, 13, 2, 14, Ink);
    return image;
}

// Index runs from 0 to 8, row by row from the top left. Index 5 gives column 2 and row 1, so the
// marked square is painted at (11, 5.5).
QImage BasePoint(int Index)
{
    QImage image = Blank();
    QPainter p(&image);
    p.setPen(QPen(Ink, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 12, 12));
    const int col = Index % 3;
    const int row = Index / 3;
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    p.drawRect(QRectF(col * 5.5, row * 5.5, 4, 4));
    return image;
}

QImage SizeArrows(bool Horizontal)
{
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The vertical pair below is turned instead of being drawn twice. Rotation applies to the
    // coordinates first, then the shift, so (x, y) lands on (16 - y, x): the tip at (8, 1) moves
    // to (15, 8). Without the shift the arrows would fall left of the image.
    if (Horizontal)
        p.translate(16, 0), p.rotate(90);
    Arrow(p, 8, 8, 1, Ink);
    Arrow(p, 8, 8, 15, Ink);
    return image;
}

QImage KindPicture(int Kind)
{
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (Kind) {
    case 0: // points
        p.setPen(QPen(Ink, 1));
        p.setBrush(Accent);
        p.drawEllipse(QRectF(4, 4, 8, 8));
        break;
    case 1: { // lines
        QPainterPath path(QPointF(1, 12));
        path.cubicTo(QPointF(5, 0), QPointF(10, 16), QPointF(15, 3));
        p.setPen(QPen(Accent, 2));
        p.drawPath(path);
        break;
    }
    default: // areas
        p.setPen(QPen(Ink, 1));
        p.setBrush(QBrush(Fill, Qt::BDiagPattern));
        p.drawRect(QRectF(1.5, 3.5, 13, 10));
        break;
    }
    return image;
}

// Up puts the 1 above the 9 with the arrow pointing down, so the arrow follows the rising digits;
// otherwise the digits and the arrow are both reversed.
QImage SortPicture(bool Up)
{
    QImage image = Blank();
    QPainter p(&image);
    QFont f = p.font();
    f.setPixelSize(7);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Ink);
    p.drawText(QRectF(0, 0, 9, 8), Qt::AlignCenter, Up ? QStringLiteral("1") : QStringLiteral("9"));
    p.drawText(QRectF(0, 8, 9, 8), Qt::AlignCenter, Up ? QStringLiteral("9") : QStringLiteral("1"));
    p.setRenderHint(QPainter::Antialiasing);
    Up ? Arrow(p, 12, 2, 14, Accent) : Arrow(p, 12, 14, 2, Accent);
    return image;
}

QImage Generic()
{
    QImage image = Blank();
    QPainter p(&image);
    p.setPen(QPen(Ink, 1));
    p.setBrush(Fill);
    p.drawRect(QRectF(3.5, 3.5, 8, 8));
    return image;
}

} // namespace

// The numbers are a contract with the users of the list and the icons, so a picture can be
// replaced here but not renumbered alone. Raising GLRMainImageCount without adding a case yields
// the generic square.
QImage MainImage(int Index)
{
    if (Index < 0 || Index >= GLRMainImageCount)
        return QImage();
    switch (Index) {
    case 0: case 1: case 2: return KindPicture(Index);
    case 3: return BuiltIn("new");
    case 4: return BuiltIn("save");
    case 5: return BuiltIn("open");
    case 13: return BuiltIn("zoomin");
    case 14: return BuiltIn("window_zoom");
    case 15: return BuiltIn("refresh");
    case 25: return SizeArrows(true);
    case 26: return SizeArrows(false);
    case 29: return BuiltIn("options");
    case 33: return BuiltIn("close");
    case 34: return BuiltIn("openraster");
    case 35: return Sheet(Qt::white, QStringLiteral("\u2192"), Accent);
    case 36: return BuiltIn("symbols");
    case 37: return BuiltIn("copy");
    case 38: return BuiltIn("delete");
    case 39: return Sheet(Qt::white, QStringLiteral("+"), Accent);
    case 40: return Sheet(Fill, QStringLiteral("+"), Ink);
    case 41: return Sheet(Qt::white, QStringLiteral("\u00d7"), Accent);
    case 42: return BuiltIn("edit");
    case 43: return BuiltIn("defaultitem");
    case 44: return Sheet(Qt::white, QStringLiteral("D"), Ink);
    case 46: return Layers(-1, false, false);
    case 47: return Layers(1, false, false);
    case 48: return Layers(2, false, false);
    case 49: return Layers(0, false, false);
    case 50: return Layers(2, true, false);
    case 51: return Layers(1, true, false);
    case 52: return Layers(1, true, true);
    case 53: return BuiltIn("curve");
    case 54: return SortPicture(true);
    case 55: return SortPicture(false);
    default:
        // Numbers 16 to 24 are the nine base points; 20 becomes index 4, the centre.
        return Index >= 16 && Index <= 24 ? BasePoint(Index - 16) : Generic();
    }
}

void BuildMainImages(TImageList &List)
{
    List.SetSize(16, 16);
    List.Clear();
    // Exactly one image is added per number, in order, which is what makes the list position equal
    // to the picture number.
    for (int i = 0; i < GLRMainImageCount; ++i)
        List.Add(MainImage(i));
}

namespace {

// An icon of the main pictures that draws its picture when it is first asked for a pixmap: the window's actions
// get their icons at once, and a picture is drawn (its built-in file read, its letters shaped) only when a toolbar,
// tab or menu shows it.
class TMainIconEngine final : public TDeferredIconEngine {
public:
    explicit TMainIconEngine(int Index) : FIndex(Index) {}

    // The size the picture is shown in, without drawing it: 16 x 16, made smaller to fit.
    QSize actualSize(const QSize &Size, QIcon::Mode, QIcon::State) override
    {
        // The request is first cut to 16 x 16, then the square is fitted into it: 24 x 24 gives 16
        // x 16, and 10 x 20 gives 10 x 10.
        return QSize(16, 16).scaled(Size.boundedTo(QSize(16, 16)), Qt::KeepAspectRatio);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(16, 16)}; }
    QString key() const override { return QStringLiteral("GlyphorMainPicture"); }
    // QIcon asks for a clone when a shared icon has to be detached; the copy carries the same
    // picture number.
    QIconEngine *clone() const override { return new TMainIconEngine(*this); }

protected:
    // The actual drawing step, reached through the base class; Fit brings the image to the 16 x 16
    // that the size methods above promise.
    QIcon Make() override { return QIcon(QPixmap::fromImage(TImageList::Fit(MainImage(FIndex), QSize(16, 16)))); }

private:
    int FIndex;
};

} // namespace

// Icons are created one slot at a time and kept, and the returned QIcon is a shared copy of the
// slot. The cache changes inside a const method, so calls must not run at the same time in several
// threads.
QIcon TMainIcons::Icon(int Index) const
{
    if (Index < 0 || Index >= GLRMainImageCount)
        return QIcon();
    // The list gets its full size before a reference into it is taken, since a later resize could
    // leave that reference dangling.
    if (FIcons.isEmpty())
        FIcons.resize(GLRMainImageCount);
    QIcon &icon = FIcons[Index];
    // The QIcon takes ownership of the engine. Nothing is painted here.
    if (icon.isNull())
        icon = QIcon(new TMainIconEngine(Index));
    return icon;
}

void BuildBasePointImages(TImageList &List)
{
    List.SetSize(16, 16);
    List.Clear();
    // The same pictures as main numbers 16 to 24, but counted from 0.
    for (int i = 0; i < 9; ++i)
        List.Add(BasePoint(i));
}

// Has the signature of TScreenCursorMaker, so the cursor table can call it. Ok is set on every
// path, and a number outside CR_ROTATE to CR_PICTURE leaves before anything is painted.
QCursor MakeGlyphorCursor(int Number, bool &Ok)
{
    Ok = Number >= CR_ROTATE && Number <= CR_PICTURE;
    if (!Ok)
        return QCursor();
    // A cross hair with its hot spot at (7, 7) and the tool's sign at the lower right.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Both lines run from 0 to 14 and cross at (7, 7), which has to agree with the hot spot passed
    // at the end.
    const auto cross = [&p](const QColor &c, int w) {
        p.setPen(QPen(c, w));
        p.drawLine(7, 0, 7, 14);
        p.drawLine(0, 7, 14, 7);
    };
    if (Number != CR_MOVE && Number != CR_ORDER && Number != CR_COPYELEMENT) {
        // The wide white cross goes first and the thin black one over it, leaving a white rim that
        // keeps the cross visible on dark and light ground. In reverse order the white would cover
        // the black.
        cross(Qt::white, 3);
        cross(Qt::black, 1);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    const QRectF sign(14.5, 14.5, 12, 10);
    switch (Number) {
    case CR_ROTATE:
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // this starts at 30 degrees and sweeps 270, leaving a quarter open.
        p.drawArc(sign, 30 * 16, 270 * 16);
        break;
    case CR_CROSS:
        break;
    case CR_RECT:
        p.drawRect(sign);
        break;
    case CR_ELLIPSE:
        p.drawEllipse(sign);
        break;
    case CR_LINE:
        p.drawLine(sign.bottomLeft(), sign.topRight());
        break;
    case CR_ARC:
        p.setBrush(Qt::NoBrush);
        p.drawArc(sign, 0, 180 * 16);
        break;
    case CR_PICTURE:
        p.drawRect(sign);
        p.drawLine(sign.bottomLeft(), sign.center());
        p.drawLine(sign.center(), sign.bottomRight());
        break;
    // Takes the same three numbers that are kept from getting the cross hair above; a new
    // pointer-style cursor has to be added to that condition too.
    default: { // move, order and copy: an arrow pointer with a sign
        QPolygonF arrow;
        arrow << QPointF(0.5, 0.5) << QPointF(0.5, 14) << QPointF(4, 10.5) << QPointF(7, 16) << QPointF(9, 15)
              << QPointF(6.5, 9.5) << QPointF(11, 9.5);
        p.drawPolygon(arrow);
        if (Number == CR_COPYELEMENT) {
            p.drawRect(QRectF(14.5, 14.5, 9, 9));
            p.drawText(QRectF(14.5, 14.5, 9, 9), Qt::AlignCenter, QStringLiteral("+"));
        } else if (Number == CR_ORDER) {
            p.drawRect(QRectF(14.5, 14.5, 8, 6));
            // Painted second with a white brush, so it covers the corner of the first rectangle
            // and appears to lie in front.
            p.drawRect(QRectF(17.5, 18.5, 8, 6));
        } else {
            p.drawLine(QPointF(20, 13), QPointF(20, 27));
            p.drawLine(QPointF(13, 20), QPointF(27, 20));
        }
        // Painting must end before the image is converted. This branch returns on its own because
        // its hot spot is the arrow tip at the top left, not the cross hair's centre.
        p.end();
        return QCursor(QPixmap::fromImage(image), 0, 0);
    }
    }
    p.end();
    return QCursor(QPixmap::fromImage(image), 7, 7);
}

void RegisterGlyphorCursors()
{
    // Relies on the cursor numbers being consecutive from CR_ROTATE to CR_PICTURE. Registering
    // again discards a cursor already drawn for a number, which is then drawn anew on the next
    // request.
    for (int number = CR_ROTATE; number <= CR_PICTURE; ++number)
        SetScreenCursorMaker(number, MakeGlyphorCursor);
}

// The order of the Add calls fixes the indexes that the trees use, so new marks belong at the end.
void BuildStateImages(TImageList &List)
{
    List.SetSize(16, 16);
    List.Clear();
    const auto newImage = []() {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    };
    for (int expanded = 0; expanded < 2; ++expanded) {
        QImage image = newImage();
        QPainter p(&image);
        p.setPen(QColor(128, 128, 128));
        p.setBrush(Qt::white);
        p.drawRect(3, 3, 9, 9);
        p.setPen(Qt::black);
        p.drawLine(5, 7, 10, 7);
        p.drawLine(5, 8, 10, 8);
        // Both boxes get the horizontal bar, a minus; the collapsed one, added first as index 0,
        // also gets the vertical bar that makes it a plus.
        if (!expanded) {
            p.drawLine(7, 5, 7, 10);
            p.drawLine(8, 5, 8, 10);
        }
        p.end();
        List.Add(image);
    }
    {
        // Default cell: a check mark.
        QImage image = newImage();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 128, 0), 2.5));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(6.5, 12), QPointF(13, 4)}));
        p.end();
        List.Add(image);
    }
    {
        // Draft cell: a pencil stroke.
        QImage image = newImage();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 64, 160), 3));
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(QPointF(2, 14), QPointF(4, 12));
        p.end();
        List.Add(image);
    }
}
