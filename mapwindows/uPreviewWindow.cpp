/*
 * Draws an overview picture of the map's layers in a dockable panel, marks the main map's current
 * view on it with a frame, and moves or zooms the map when the user drags there. Update paints the
 * layers into Bitmap and stores the extent with which GeoToPixel and PixelToGeo convert.
 * UpdateViewPort copies Bitmap to ShownBitmap, adds the frame and hands the result to the label;
 * Bitmap itself stays free of frame and drag marks, so a fresh copy removes them. Mouse events
 * reach the drag methods through an event filter. Invalidate marks the picture as out of date by
 * zeroing its extent sizes.
 */
#include "mapwindows/uPreviewWindow.h"

#include "foundation/uConvertTools.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uDockObjects.h"
#include "foundation/uMirelStatusBar.h"
#include "legend/uMapLegend.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uWindowHelpers.h"
#include "platform/uClock.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"

#include <QCursor>
#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <cmath>
#include <numbers>

using namespace windowhelpers;

namespace {

const QString LogSourceName = QStringLiteral("TPreviewWindow");

// Rounding to the nearest integer, halves to even.
qint32 RoundEven(double X) { return qint32(std::nearbyint(X)); }

// Fifteen significant digits, used for the coordinates in the trace log.
QString Num(double X) { return QString::number(X, 'g', 15); }

// Turns (x, y) about (cx, cy) by Angle degrees counter-clockwise.
TDoublePoint Turn(double cx, double cy, double x, double y, double Angle)
{
    // Counter-clockwise holds for a vertical axis that points up, as geographic coordinates have
    // it: (1, 0) turned about (0, 0) by 90 degrees gives (0, 1). A negative angle turns back,
    // which PixelToGeo relies on.
    const double a = Angle * std::numbers::pi / 180.0;
    const double dx = x - cx, dy = y - cy;
    return {cx + dx * std::cos(a) - dy * std::sin(a), cy + dx * std::sin(a) + dy * std::cos(a)};
}

} // namespace

// The image's events, handed to the overview.
class TPreviewImageEvents : public QObject {
public:
    // Keeps a plain pointer without owning it; the overview owns this object through FEvents and
    // takes the filter off the label in its destructor.
    explicit TPreviewImageEvents(TPreviewWindow_ *Preview) : FPreview(Preview) {}

protected:
    // Press, move and release are converted to picture pixels and consumed here, so the label does
    // not handle them itself. Enter and leave are only noted and then passed on to the base class.
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        switch (Event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(Event);
            // The label may be larger or smaller than the picture it stretches, so the drag
            // methods get positions in picture pixels, the unit of FrameRect and the Drag fields.
            const QPoint p = FPreview->ImagePoint(e->position().toPoint().x(), e->position().toPoint().y());
            FPreview->ImageMouseDown(e->button(), e->modifiers(), p.x(), p.y());
            return true;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(Event);
            const QPoint p = FPreview->ImagePoint(e->position().toPoint().x(), e->position().toPoint().y());
            FPreview->ImageMouseMove(e->modifiers(), p.x(), p.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto *e = static_cast<QMouseEvent *>(Event);
            const QPoint p = FPreview->ImagePoint(e->position().toPoint().x(), e->position().toPoint().y());
            FPreview->ImageMouseUp(e->button(), e->modifiers(), p.x(), p.y());
            return true;
        }
        case QEvent::Enter:
            FPreview->ImageMouseEnter();
            break;
        case QEvent::Leave:
            FPreview->ImageMouseLeave();
            break;
        default:
            break;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    TPreviewWindow_ *FPreview;
};

// ---------------------------------------------------------------------------------------------------------------
// Construction

TPreviewWindow_::TPreviewWindow_(TMapWindow_ *Owner)
    : Owner(Owner)
{
    TMapWindowF *form = Owner ? Owner->GetForm() : nullptr;
    const QColor back = ColorToQColor(Owner ? Owner->BcgColor() : TColor(0xFFFFFF));
    // Both pictures exist from here on even without a form, because Update returns early when
    // either is null.
    Bitmap = QImage(MaxClientWidth, MaxClientHeight, QImage::Format_RGB32);
    Bitmap.fill(back);
    // QImage shares its data until one side is changed, so this assignment costs no second
    // picture; painting on ShownBitmap later leaves Bitmap untouched.
    ShownBitmap = Bitmap;
    if (!form)
        return;
    Panel = form->tbPreviewWindow;
    if (form->PreviewP) {
        form->PreviewP->setFixedSize(MaxClientWidth, MaxClientHeight);
        QPalette palette = form->PreviewP->palette();
        palette.setColor(QPalette::Window, back);
        form->PreviewP->setPalette(palette);
        form->PreviewP->setAutoFillBackground(true);
    }
    if (QLabel *image = form->PreviewI) {
        // The label stretches the pixmap to its own size; ImagePoint undoes this for mouse
        // positions.
        image->setScaledContents(true);
        // Without tracking, Qt reports moves only while a button is down, and the coordinates in
        // the status bar and the cursor change over the frame need moves without a button.
        image->setMouseTracking(true);
        FEvents = std::make_unique<TPreviewImageEvents>(this);
        // Installing a filter does not pass ownership to the label, so FEvents has to live as long
        // as the filter is in place.
        image->installEventFilter(FEvents.get());
    }
    SetImageCursor(CUR_HAND_3);
}

TPreviewWindow_::~TPreviewWindow_()
{
    // The label is looked up again through the owner and not taken from a stored pointer; without
    // a form or a filter there is nothing to undo.
    if (QLabel *image = PreviewI(); image && FEvents)
        image->removeEventFilter(FEvents.get());
}

// ---------------------------------------------------------------------------------------------------------------
// Small services

QWidget *TPreviewWindow_::PanelBcg() const
{
    // The form is asked for on each call here and in the two methods below, so callers must be
    // ready for a null result.
    TMapWindowF *form = Owner ? Owner->GetForm() : nullptr;
    return form ? form->PanelBcg : nullptr;
}

QWidget *TPreviewWindow_::PreviewP() const
{
    TMapWindowF *form = Owner ? Owner->GetForm() : nullptr;
    return form ? form->PreviewP : nullptr;
}

QLabel *TPreviewWindow_::PreviewI() const
{
    TMapWindowF *form = Owner ? Owner->GetForm() : nullptr;
    return form ? form->PreviewI : nullptr;
}

// The number steers the mapping in this file: 1001 mirrors both axes compared with the other
// systems, and values above 2000 are handled as degrees. Without an owner it is 0, which follows
// the ordinary path.
qint32 TPreviewWindow_::CoordSys() const { return Owner ? Owner->CoordSys : 0; }

// Reads the angle from the map control on each call. A missing control, a failed read or a value
// that is not numeric counts as angle 0, that is, not rotated.
bool TPreviewWindow_::IsRotated(double *Angle) const
{
    const ComPtr<IMirOcxCtr> ocx = Owner ? Owner->Ocx() : ComPtr<IMirOcxCtr>();
    OleVariant v;
    double angle = 0;
    if (ocx && SUCCEEDED(ocx->GetProperty(MIRDISPID_ROTATIONDEG, v)) && v.IsNumeric())
        angle = v.AsDouble();
    // The angle is handed out before it is judged, so it is meaningful only when the result is
    // true: a value that is not finite is written here, yet answered with false.
    if (Angle)
        *Angle = angle;
    return angle != 0 && std::isfinite(angle);
}

void TPreviewWindow_::Trace(const QString &Text) const
{
    if (Owner && Owner->Application)
        Owner->Application->WriteLog(MW_LOG_TRACE, 0, Text, LogSourceName, 0, 0);
}

void TPreviewWindow_::LogError(const QString &Text) const
{
    if (Owner && Owner->Application)
        Owner->Application->WriteLog(MW_LOG_ERROR, 0, Text, LogSourceName, 0, 0);
}

void TPreviewWindow_::ShowImage(const QImage &Image)
{
    // The pixmap is a copy of the image. Painting on ShownBitmap afterwards stays invisible until
    // ShowImage is called again, which is why the drag methods end with this call.
    if (QLabel *image = PreviewI())
        image->setPixmap(QPixmap::fromImage(Image));
}

void TPreviewWindow_::SetImageCursor(qint32 Cursor)
{
    // The number is remembered even when there is no label to apply it to.
    ImageCursor = Cursor;
    if (QLabel *image = PreviewI())
        image->setCursor(ScreenCursorShape(Cursor));
}

QPoint TPreviewWindow_::PointerPosition() const
{
    QLabel *image = PreviewI();
    if (!image)
        return {};
    // The global pointer position is read now rather than taken from an event, so the method also
    // works for callers that have no mouse event, such as UpdateViewPort and KeyUp.
    const QPoint p = image->mapFromGlobal(QCursor::pos());
    return ImagePoint(p.x(), p.y());
}

QPoint TPreviewWindow_::ImagePoint(int X, int Y) const
{
    QLabel *image = PreviewI();
    const QImage &shown = ShownBitmap.isNull() ? Bitmap : ShownBitmap;
    // Equal sizes need no scaling, and a missing label, an empty label or a null picture allows
    // none; the point is then returned as it came.
    if (!image || image->width() <= 0 || image->height() <= 0 || shown.isNull() ||
        (image->width() == shown.width() && image->height() == shown.height()))
        return {X, Y};
    // With a label 300 pixels wide and a picture 200 wide, X = 150 becomes 150 * 200 / 300 = 100.
    // Rounding down instead of towards zero keeps points left of or above the label negative: X =
    // -1 gives -0.67 and so -1, not 0.
    return {int(std::floor(double(X) * shown.width() / image->width())),
            int(std::floor(double(Y) * shown.height() / image->height()))};
}

// ---------------------------------------------------------------------------------------------------------------
// Properties

void TPreviewWindow_::SetAutoUpdate(bool Value)
{
    // Only stores the setting and marks the project as changed; the picture is not redrawn here.
    AutoUpdate = Value;
    if (Owner && Owner->Application)
        Owner->Application->MarkProjectModified();
}

void TPreviewWindow_::SetShowDescriptions(bool Value)
{
    if (Value == ShowDescriptions)
        return;
    // The setting decides which entries PrepareLayers hides, so the picture has to be drawn anew.
    // Update applies its own conditions: a hidden panel, or AutoUpdate switched off after the
    // first drawing, leaves the picture as it is.
    ShowDescriptions = Value;
    Update();
}

// Asks whether the panel itself was hidden, not whether it can be seen on the screen: isHidden
// stays false for a panel that is not hidden itself while a parent is.
bool TPreviewWindow_::IsVisible() const { return Panel && !Panel->isHidden(); }

void TPreviewWindow_::SetCaption(const QString &Text)
{
    if (Panel)
        Panel->setWindowTitle(Text);
}

void TPreviewWindow_::SetVisible(bool Value)
{
    Trace(Value ? QStringLiteral("Set_Visible: true") : QStringLiteral("Set_Visible: false"));
    try {
        if (!Panel) {
            LogError(QStringLiteral("Error - not assigned fOwner.fForm.tbPreviewWindow"));
            return;
        }
        // Nothing to do when the state is already the wanted one; the project is then not marked
        // as changed either.
        if (Value == !Panel->isHidden())
            return;
        Trace(QStringLiteral("fOwner.fForm.tbPreviewWindow.Visible"));
        Panel->setVisible(Value);
        Trace(QStringLiteral("fOwner.Owner.ChangeProject"));
        if (Owner && Owner->Application)
            Owner->Application->MarkProjectModified();
        // Update does nothing while the panel is hidden, so a picture that went out of date in the
        // meantime is caught up here. It has to follow setVisible, or Update would return at once.
        if (!IsValid()) {
            Trace(QStringLiteral("Set_Visibke - Update"));
            Update();
        }
    } catch (const std::exception &e) {
        // The platform's own exception type carries its text as a QString; other standard
        // exceptions give theirs through what(). The error is logged and goes no further.
        const auto *ex = dynamic_cast<const Exception *>(&e);
        LogError(QStringLiteral("Set_Visible Error: ") + (ex ? ex->Message() : QString::fromUtf8(e.what())));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Coordinate mapping

QPoint TPreviewWindow_::GeoToPixel(double H, double V) const
{
    // A rotated map is turned about the centre of its extent, just as ComputeRotatedFrame turned
    // the corners, and then measured from the lower left corner of their bounding box. One
    // PixelSize serves both axes.
    if (Rotated.Angle != 0 && Rotated.PixelSize > 0) {
        const TDoublePoint p = Turn(Rotated.Centre.X, Rotated.Centre.Y, H, V, Rotated.Angle);
        return {RoundEven((p.X - Rotated.Min.X) / Rotated.PixelSize),
                DrawHeight - RoundEven((p.Y - Rotated.Min.Y) / Rotated.PixelSize)};
    }
    // The sizes are 0 before the first drawing and after Invalidate; the test prevents a division
    // by zero and answers (0, 0).
    if (HSize == 0 || VSize == 0)
        return {};
    // With HMin = 100, HSize = 200 and DrawWidth = 100, H = 150 gives 50 / 200 * 100 = 25.
    const qint32 x = RoundEven((H - HMin) / HSize * DrawWidth);
    const qint32 y = RoundEven((V - VMin) / VSize * DrawHeight);
    // In this system the horizontal values grow to the left and the vertical ones downwards on the
    // picture, so x is mirrored and y is not: the 25 of the example above becomes 100 - 25 = 75.
    if (CoordSys() == 1001)
        return {DrawWidth - x, y};
    // Vertical values grow upwards while pixel rows count downwards, so y is measured from the
    // lower edge.
    return {x, DrawHeight - y};
}

// The inverse of GeoToPixel, apart from the rounding there. Points outside the drawn area are not
// clipped but carried on in proportion.
void TPreviewWindow_::PixelToGeo(int X, int Y, double &H, double &V) const
{
    if (Rotated.Angle != 0 && Rotated.PixelSize > 0) {
        const double x = Rotated.Min.X + X * Rotated.PixelSize;
        const double y = Rotated.Min.Y + (DrawHeight - Y) * Rotated.PixelSize;
        // The box is that of the turned map, so the point is turned back by the opposite angle to
        // reach true map coordinates.
        const TDoublePoint p = Turn(Rotated.Centre.X, Rotated.Centre.Y, x, y, -Rotated.Angle);
        H = p.X;
        V = p.Y;
        return;
    }
    // Before anything has been drawn there is no scale; the lower corner of the extent is answered
    // instead of dividing by zero.
    if (DrawWidth == 0 || DrawHeight == 0) {
        H = HMin;
        V = VMin;
        return;
    }
    if (CoordSys() == 1001) {
        // The inverse of the mirrored case: with HMin = 100, HSize = 200 and DrawWidth = 100, X =
        // 75 gives 100 + 25 / 100 * 200 = 150.
        H = HMin + double(DrawWidth - X) / DrawWidth * HSize;
        V = VMin + double(Y) / DrawHeight * VSize;
    } else {
        H = HMin + double(X) / DrawWidth * HSize;
        V = VMin + double(DrawHeight - Y) / DrawHeight * VSize;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing

void TPreviewWindow_::Invalidate()
{
    // Has no effect while Update is working, so that the layer properties it changes for the
    // drawing cannot mark the new picture as stale. With AutoUpdate off the existing picture keeps
    // counting as current.
    if (AutoUpdate && !Updating) {
        HSize = 0;
        VSize = 0;
    }
}

void TPreviewWindow_::PrepareLayers()
{
    // Puts the layers into the state the overview needs and remembers the former one in FSaved.
    // Each call must be followed by RestoreLayers, because the same entries serve the main map.
    FSaved.clear();
    TMapLegend_ *legend = Owner ? Owner->Legend.get() : nullptr;
    if (!legend)
        return;
    // One slot for each legend position, with slots for missing items left at their defaults, so
    // that an index means the same item in both methods.
    FSaved.resize(size_t(legend->Count()));
    for (int i = 0; i < legend->Count(); ++i) {
        TMapLegendItem_ *item = legend->GetItemByIndex(i);
        TSavedLayer &saved = FSaved[size_t(i)];
        if (!item)
            continue;
        if (const ComPtr<IViewEntry> &entry = item->ViewEntry) {
            const OleVariant shown = entry->getProperty(QStringLiteral("Shown"));
            // A value that is neither a number nor a boolean counts as shown.
            saved.Shown = shown.IsNumeric() || shown.VType() == varBoolean ? (shown.AsInteger() != 0 ? 1 : 0) : 1;
            const OleVariant minScale = entry->getProperty(QStringLiteral("MinScale"));
            const OleVariant maxScale = entry->getProperty(QStringLiteral("MaxScale"));
            saved.MinScale = minScale.IsNumeric() ? minScale.AsInteger() : 0;
            saved.MaxScale = maxScale.IsNumeric() ? maxScale.AsInteger() : 0;
        }
        const ComPtr<IViewEntry> descriptions[3] = {item->DescriptionEntry, item->Description2Entry,
                                                    item->Description3Entry};
        if (!ShowDescriptions)
            for (int d = 0; d < 3; ++d)
                if (descriptions[d]) {
                    // The descriptions' state is read only when they are about to be hidden; here
                    // an empty or null value counts as shown.
                    const OleVariant shown = descriptions[d]->getProperty(QStringLiteral("Shown"));
                    saved.DescriptionShown[d] = shown.IsEmpty() || shown.IsNull() || shown.AsInteger() != 0 ? 1 : 0;
                }
    }
    // The second pass starts only after all states have been read. Should two items lead to the
    // same entry, both slots still hold its original values.
    for (int i = 0; i < legend->Count(); ++i) {
        TMapLegendItem_ *item = legend->GetItemByIndex(i);
        if (!item)
            continue;
        if (const ComPtr<IViewEntry> &entry = item->ViewEntry) {
            // The legend item's own preview setting decides here, not the visibility in the main
            // map. The scale limits are set to 0 for the time of the drawing.
            entry->setProperty(QStringLiteral("Shown"), OleVariant(qint32(item->ShowInPreview() ? 1 : 0)));
            entry->setProperty(QStringLiteral("MinScale"), OleVariant(qint32(0)));
            entry->setProperty(QStringLiteral("MaxScale"), OleVariant(qint32(0)));
        }
        if (!ShowDescriptions)
            for (const ComPtr<IViewEntry> &d : {item->DescriptionEntry, item->Description2Entry, item->Description3Entry})
                if (d)
                    d->setProperty(QStringLiteral("Shown"), OleVariant(qint32(0)));
    }
}

void TPreviewWindow_::RestoreLayers()
{
    TMapLegend_ *legend = Owner ? Owner->Legend.get() : nullptr;
    if (!legend)
        return;
    // Items are matched to their slots by position, so the legend must keep its order between the
    // two calls. The second bound covers a legend that has grown since, or one for which nothing
    // was saved.
    for (int i = 0; i < legend->Count() && size_t(i) < FSaved.size(); ++i) {
        TMapLegendItem_ *item = legend->GetItemByIndex(i);
        if (!item)
            continue;
        const TSavedLayer &saved = FSaved[size_t(i)];
        if (const ComPtr<IViewEntry> &entry = item->ViewEntry) {
            entry->setProperty(QStringLiteral("Shown"), OleVariant(saved.Shown));
            entry->setProperty(QStringLiteral("MinScale"), OleVariant(saved.MinScale));
            entry->setProperty(QStringLiteral("MaxScale"), OleVariant(saved.MaxScale));
        }
        // ShowDescriptions must have the same value as in PrepareLayers, since the description
        // states were saved only when it was off.
        if (!ShowDescriptions) {
            const ComPtr<IViewEntry> descriptions[3] = {item->DescriptionEntry, item->Description2Entry,
                                                        item->Description3Entry};
            // A negative state stands for a description that was not read, and such an entry is
            // not written.
            for (int d = 0; d < 3; ++d)
                if (descriptions[d] && saved.DescriptionShown[d] >= 0)
                    descriptions[d]->setProperty(QStringLiteral("Shown"), OleVariant(saved.DescriptionShown[d]));
        }
    }
    // With the slots gone, a second call without a new PrepareLayers changes nothing.
    FSaved.clear();
}

void TPreviewWindow_::ComputeRotatedFrame(double Angle, double VMin_, double HMin_, double VSize_, double HSize_)
{
    // Starts from a blank frame so that nothing of an earlier angle remains. A non-zero Angle
    // together with a positive PixelSize is what switches the two mapping methods to the rotated
    // path.
    Rotated = TRotatedFrame();
    Rotated.Angle = Angle;
    Rotated.Centre = {HMin_ + HSize_ / 2, VMin_ + VSize_ / 2};
    // The corners run counter-clockwise from the lower left one, and Corners[i] is always the
    // turned Sources[i].
    Rotated.Sources[0] = {HMin_, VMin_};
    Rotated.Sources[1] = {HMin_ + HSize_, VMin_};
    Rotated.Sources[2] = {HMin_ + HSize_, VMin_ + VSize_};
    Rotated.Sources[3] = {HMin_, VMin_ + VSize_};
    for (int i = 0; i < 4; ++i)
        Rotated.Corners[i] = Turn(Rotated.Centre.X, Rotated.Centre.Y, Rotated.Sources[i].X, Rotated.Sources[i].Y,
                                  Angle);
    // The box encloses the turned rectangle: an extent of 200 by 100 turned by 90 degrees fills a
    // box of 100 by 200 about the same centre. Top serves as the lower vertical bound here and
    // Bottom as the upper one.
    const TDoubleRect box = BoundingBox(Rotated.Corners, 4);
    Rotated.Min = {box.Left, box.Top};
    Rotated.Max = {box.Right, box.Bottom};
    const double w = box.Right - box.Left, h = box.Bottom - box.Top;
    const double bearing = Bearing(Rotated.Min, Rotated.Max) * 180.0 / std::numbers::pi;
    // Map units per pixel, from one side of the box spread over the full picture width: if
    // MaxClientWidth were 250, a side of 1000 units would give 4.
    Rotated.PixelSize = (bearing < 45 ? w : h) / MaxClientWidth;
}

void TPreviewWindow_::Update()
{
    // InUpdate keeps a call that arrives during the drawing from starting a second one inside the
    // first.
    if (InUpdate || !IsVisible() || Closing)
        return;
    // While the main map is drawing, its layers must not be switched for the overview, so the
    // picture is only marked as out of date.
    if (Owner && Owner->Drawing) {
        Invalidate();
        return;
    }
    IMapWindowsHost *app = Owner ? Owner->Application : nullptr;
    InUpdate = true;
    Trace(QStringLiteral("Start Update"));
    if (app) {
        // Disabling the application and pushing the cursor have their counterparts after the
        // drawing. ImageMouseDown and ImageMouseMove check Enabled and ignore drags in between.
        app->EnableApplication(0);
        app->PushCursor(crHourGlass);
        if (app->GetStatusBar())
            app->GetStatusBar()->ShowStatusText(app->GetLangText(QStringLiteral("msRedrawPreviewWindow")));
    }
    // Remembered so that AfterFitAll can notice a change of the coordinate system.
    LastCS = CoordSys();
    bool closingLog = true;
    bool prepared = false;
    try {
        // The steps run in a lambda so that each early return leaves only the lambda; the layers
        // are still restored and the application enabled again below.
        [&] {
            const ComPtr<IMirOcxCtr> ocx = Owner ? Owner->Ocx() : ComPtr<IMirOcxCtr>();
            const QColor back = ColorToQColor(Owner ? Owner->BcgColor() : TColor(0xFFFFFF));
            // Step 3.
            if (Bitmap.isNull() || ShownBitmap.isNull())
                return;
            for (QWidget *w : {PanelBcg(), PreviewP()})
                if (w) {
                    // The surroundings of the picture follow the map's background colour, which
                    // may have changed since the last drawing.
                    QPalette palette = w->palette();
                    palette.setColor(QPalette::Window, back);
                    w->setPalette(palette);
                    w->setAutoFillBackground(true);
                }
            TMapLegend_ *legend = Owner ? Owner->Legend.get() : nullptr;
            if (!legend) {
                LogError(QStringLiteral("not assigned fOwner.Legend"));
                return;
            }
            // Step 4: an empty legend gives an empty overview.
            if (legend->Count() == 0 && (AutoUpdate || FirstDraw)) {
                // FirstDraw is left as it was, so with AutoUpdate off the first layer added later
                // still gets its drawing.
                Bitmap = QImage(MaxClientWidth, MaxClientHeight, QImage::Format_RGB32);
                Bitmap.fill(back);
                ShownBitmap = Bitmap;
                ShowImage(Bitmap);
                FrameRect = TIntRect();
                closingLog = false;
                return;
            }
            // Step 5.
            Updating = true;
            // With AutoUpdate off only the first drawing takes place; afterwards the picture stays
            // as it is.
            if (!AutoUpdate && !FirstDraw) {
                Updating = false;
                return;
            }
            // Step 6.
            PrepareLayers();
            // The layers had to be switched before the extent is asked for, since it depends on
            // which of them are shown. The flag tells the code after the lambda that FSaved has to
            // be written back.
            prepared = true;
            // Step 7: the extent of the layers the overview shows.
            double vMin = 0, hMin = 0, vSize = 0, hSize = 0;
            bool haveRect = ocx && SUCCEEDED(ocx->GetVisibleRect(vMin, hMin, vSize, hSize));
            Trace(QStringLiteral("fOwner.MapOCX.GetVisibleRect: v1:") + Num(vMin) + QStringLiteral(" h1: ") +
                  Num(hMin) + QStringLiteral(" vd:") + Num(vSize) + QStringLiteral(" hd:") + Num(hSize));
            OleVariant trfV;
            const ComPtr<IViewTrf> trf =
                ocx && SUCCEEDED(ocx->GetProperty(MIRDISPID_VIEWTRF, trfV)) ? ObjectIn<IViewTrf>(trfV) : ComPtr<IViewTrf>();
            double angle = 0;
            const bool rotated = IsRotated(&angle);
            double centreH = 0, centreV = 0;
            if (rotated) {
                // The extent must be in geographic coordinates before it is turned; the other
                // conversion further down is skipped in this case, so it happens once only.
                if (trf)
                    trf->ChangeBasicToGeoRect(vMin, hMin, vSize, hSize);
                ComputeRotatedFrame(angle, vMin, hMin, vSize, hSize);
                centreH = Rotated.Centre.X;
                centreV = Rotated.Centre.Y;
                // From here on the extent is the bounding box of the turned map, laid about the
                // same centre, and the size and scale steps below need no separate case.
                hSize = Rotated.Max.X - Rotated.Min.X;
                vSize = Rotated.Max.Y - Rotated.Min.Y;
                hMin = centreH - hSize / 2;
                vMin = centreV - vSize / 2;
            } else {
                Rotated = TRotatedFrame();
            }
            // The two values match: 5 metres at 9e-6 degrees per metre are 4.5e-05 degrees.
            const double minSize = CoordSys() > 2000 ? 4.5e-05 : 5.0;
            // A single point or a line has no size in one direction and would lead to a division
            // by zero. It is widened evenly about its place: vMin = 100 with size 0 becomes 97.5
            // to 102.5.
            if (vSize == 0) {
                vSize = minSize;
                vMin -= vSize / 2;
            }
            if (hSize == 0) {
                hSize = minSize;
                hMin -= hSize / 2;
            }
            if (trf && !rotated) {
                trf->ChangeBasicToGeoRect(vMin, hMin, vSize, hSize);
                Trace(QStringLiteral("fOwner.fForm.OCX.ViewTrf.ChangeBasicToGeoRect"));
            }
            // Without a transformation or an extent nothing is drawn and the former picture stays.
            // The layers are already switched at this point and are restored after the lambda.
            if (!trf || !haveRect)
                return;
            // Step 8: the drawn area keeps the extent's proportions within the panel's maximum client size.
            Trace(QStringLiteral("calculate bitmap size"));
            const int mw = MaxClientWidth, mh = MaxClientHeight;
            double larger = 0;
            // The longer side fills the picture and the other follows in proportion: with mw = mh
            // = 200, vSize = 100 and hSize = 50 the drawn area is 100 wide and 200 high. At least
            // 5 pixels are kept for a very thin extent, so that later divisions by DrawWidth and
            // DrawHeight are possible.
            if (vSize > hSize) {
                DrawHeight = mh;
                DrawWidth = RoundEven(hSize / vSize * mh);
                if (DrawWidth == 0)
                    DrawWidth = 5;
                larger = vSize;
            } else if (vSize == hSize) {
                DrawHeight = mh;
                DrawWidth = mw;
                larger = vSize;
            } else {
                DrawWidth = mw;
                DrawHeight = RoundEven(vSize / hSize * mw);
                if (DrawHeight == 0)
                    DrawHeight = 5;
                larger = hSize;
            }
            Bitmap = QImage(mw, mh, QImage::Format_RGB32);
            Bitmap.fill(back);
            // Cleared only when a picture is really about to be drawn; from now on a switched-off
            // AutoUpdate holds back further drawings.
            FirstDraw = false;
            // Step 9: scale and centre; degree systems (codes above 2000) at 9e-6 degrees per metre.
            Trace(QStringLiteral("calculate scale"));
            // For a rotated map the centre was already taken from the turned frame.
            if (!rotated) {
                centreH = hMin + hSize / 2;
                centreV = vMin + vSize / 2;
            }
            const double ppi = ScreenPpi();
            // The width in metres that the picture takes on the screen: at 96 pixels per inch and
            // mw = 200 it is 25.4 / 96 / 1000 * 200 = 0.0529 m.
            const double paperWidth = 25.4 / ppi / 1000 * mw;
            // The scale's denominator: 5291.67 m across those 0.0529167 m give 100000. Degrees are
            // turned into metres first, so 0.09 degrees count as 10000 m.
            const double scale = CoordSys() > 2000 ? larger / 9e-6 / paperWidth : larger / paperWidth;
            // Step 10.
            Trace(QStringLiteral("Update - DrawToDC"));
            {
                // The layers are drawn into an image of exactly the drawn size, then placed at the
                // upper left of the full-size picture; what remains keeps the background colour.
                QImage drawing(DrawWidth, DrawHeight, QImage::Format_ARGB32_Premultiplied);
                // An inch is 0.0254 m, so 96 pixels per inch become 3780 per metre. The image must
                // carry the resolution the scale was computed with, or text and line widths
                // measured by the painter's resolution would not fit.
                const int dpm = qRound(ppi / 0.0254);
                drawing.setDotsPerMeterX(dpm);
                drawing.setDotsPerMeterY(dpm);
                drawing.fill(back);
                {
                    // The inner block ends this painter before the image is read below; an image
                    // should not be used as a source while it is still being painted on.
                    QPainter dc(&drawing);
                    LastRequest = GetTickCount();
                    if (Owner)
                        Owner->DrawToExtDC(1, qint32(LastRequest), &dc, centreV, centreH, scale, 0, 0, DrawWidth,
                                           DrawHeight, DrawWidth, DrawHeight);
                }
                QPainter target(&Bitmap);
                target.drawImage(0, 0, drawing);
            }
            // The extent is stored only after the drawing has gone through, and it must be in
            // place before UpdateViewPort, which divides by HSize and VSize.
            HMin = hMin;
            HSize = hSize;
            VMin = vMin;
            VSize = vSize;
            // Step 11.
            Trace(QStringLiteral("Update - UpdateViewPort"));
            UpdateViewPort();
        }();
    } catch (const std::exception &e) {
        const auto *ex = dynamic_cast<const Exception *>(&e);
        LogError(QStringLiteral("Update - error: ") + (ex ? ex->Message() : QString::fromUtf8(e.what())));
    }
    // Comes before Updating is cleared, so that writing the old layer states back cannot
    // invalidate the picture just drawn.
    if (prepared)
        RestoreLayers();
    Updating = false;
    // Step 12.
    if (app) {
        app->EnableApplication(1);
        app->PopCursor();
        if (app->GetStatusBar())
            app->GetStatusBar()->ClearStatusText();
    }
    // Released last, after the application is enabled again, so that a call arriving from those
    // steps still finds the guard set.
    InUpdate = false;
    if (closingLog)
        Trace(QStringLiteral("End Update"));
}

void TPreviewWindow_::UpdateViewPort()
{
    if (!IsVisible() || Closing || !IsValid())
        return;
    // A fresh copy drops the former frame and any drag marks, which are painted only on
    // ShownBitmap.
    ShownBitmap = Bitmap.copy();
    // A rotated map gets no frame, since the frame is an upright rectangle; the plain picture is
    // shown.
    if (!IsRotated()) {
        const ComPtr<IMirOcxCtr> ocx = Owner ? Owner->Ocx() : ComPtr<IMirOcxCtr>();
        QRect client;
        // The client area comes from the control's window if there is one, else from the map
        // widget; with neither, the rectangle stays empty.
        if (QWidget *w = Owner ? WidgetOfHandle(Owner->ControlHandle()) : nullptr)
            client = w->rect();
        else if (Owner && Owner->MapOcx())
            client = Owner->MapOcx()->rect();
        double v = 0, h = 0, vs = 0, hs = 0;
        if (ocx && SUCCEEDED(ocx->PixelRectToExtent(QRectF(client), v, h, vs, hs))) {
            Trace(QStringLiteral("UpdateViewPort: ") + Num(h) + QLatin1Char(';') + Num(v) + QLatin1Char(';') +
                  Num(hs) + QLatin1Char(';') + Num(vs));
            // At least 4 pixels keep the frame visible when the map is zoomed in far: hs = 1 of
            // HSize = 1000 on 200 pixels would round to 0.
            const qint32 width = std::max(4, RoundEven(hs / HSize * DrawWidth));
            const qint32 height = std::max(4, RoundEven(vs / VSize * DrawHeight));
            // The corner that lies at the upper left of the picture. Usually that is the smallest
            // H with the largest V; in system 1001, where both axes are mirrored, it is the
            // largest H with the smallest V.
            const QPoint corner = CoordSys() == 1001 ? GeoToPixel(h + hs, v) : GeoToPixel(h, v + vs);
            FrameRect = {corner.x(), corner.y(), corner.x() + width, corner.y() + height};
            // The colour used when the host gives no options.
            TColor color = 0x008000;
            if (TMapWindowsOptions options; Owner && Owner->Application && Owner->Application->GetMapWindowsOptions(options))
                color = options.ObjectsColor;
            QPainter p(&ShownBitmap);
            p.setBrush(Qt::NoBrush);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // Right and Bottom of FrameRect lie just outside the frame. Qt's drawRect reaches one
            // pixel beyond the given size, so one is taken off: a frame 4 pixels wide is drawn
            // with 3 and covers 4 columns.
            const QRect r(FrameRect.Left, FrameRect.Top, FrameRect.Right - FrameRect.Left - 1,
                          FrameRect.Bottom - FrameRect.Top - 1);
            // A 3-pixel line in the chosen colour with a 1-pixel white line on its middle leaves a
            // white frame with coloured edges.
            p.setPen(QPen(ColorToQColor(color), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.drawRect(r);
            p.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.drawRect(r);
        }
    }
    ShowImage(ShownBitmap);
    // The frame may have moved under a resting pointer, so the cursor is chosen anew without
    // waiting for a mouse move.
    SetCursorForPosition(Qt::NoModifier);
}

void TPreviewWindow_::AfterFitAll()
{
    // The stored extent of a rotated map is the box of the turned corners and cannot be compared
    // with the plain extent, so the picture is marked as out of date without a check.
    if (IsRotated()) {
        Invalidate();
        return;
    }
    const ComPtr<IMirOcxCtr> ocx = Owner ? Owner->Ocx() : ComPtr<IMirOcxCtr>();
    if (!ocx)
        return;
    double vMin = 0, hMin = 0, vSize = 0, hSize = 0;
    ocx->GetVisibleRect(vMin, hMin, vSize, hSize);
    Trace(QStringLiteral("fOwner.MapOCX.GetVisibleRect: v1:") + Num(vMin) + QStringLiteral(" h1: ") + Num(hMin) +
          QStringLiteral(" vd:") + Num(vSize) + QStringLiteral(" hd:") + Num(hSize));
    // The fresh extent has to go through the same conversion as in Update, because the stored
    // values are geographic.
    OleVariant trfV;
    if (SUCCEEDED(ocx->GetProperty(MIRDISPID_VIEWTRF, trfV)))
        if (const auto trf = ObjectIn<IViewTrf>(trfV))
            trf->ChangeBasicToGeoRect(vMin, hMin, vSize, hSize);
    // The comparison is exact, so the smallest change of the extent counts. The picture is only
    // marked here; drawing it is left to a later Update.
    if (HMin != hMin || HSize != hSize || VMin != vMin || VSize != vSize || CoordSys() != LastCS)
        Invalidate();
}

// ---------------------------------------------------------------------------------------------------------------
// Input

void TPreviewWindow_::SetCursorForPosition(Qt::KeyboardModifiers Shift)
{
    // Ctrl goes before Shift, and Shift before the position: with Shift held the cursor stays the
    // same even over the frame, matching ImageMouseDown, which then does not grab the frame at its
    // place.
    qint32 cursor = CUR_HAND_3;
    if (Shift & Qt::ControlModifier)
        cursor = CUR_ZOOM;
    else if (Shift & Qt::ShiftModifier)
        cursor = CUR_HAND_3;
    else if (PointInRect(PointerPosition(), FrameRect))
        cursor = CUR_HAND_1;
    SetImageCursor(cursor);
    NudgeMouseCursor();
}

// Paints the frame's outline centred on P by inverting pixels, so a second call with the same P,
// frame size and colour removes it: with a source byte of 0x80, 0xF0 becomes 0x8F and then 0xF0
// again. Calls must therefore come in pairs until a fresh copy of Bitmap is taken.
void TPreviewWindow_::DrawFeedback(const QPoint &P)
{
    const int hw = (FrameRect.Right - FrameRect.Left) / 2, hh = (FrameRect.Bottom - FrameRect.Top) / 2;
    QImage &image = ShownBitmap;
    TColor color = 0x008000;
    if (TMapWindowsOptions options; Owner && Owner->Application && Owner->Application->GetMapWindowsOptions(options))
        color = options.ObjectsColor;
    QPainter p(&image);
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setPen(QPen(ColorToQColor(color), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // The second point is the last one inside, hence the minus 1: a frame of 40 by 30 centred on
    // (100, 100) runs from (80, 85) to (119, 114).
    p.drawRect(QRect(QPoint(P.x() - hw, P.y() - hh), QPoint(P.x() + hw - 1, P.y() + hh - 1)));
}

// Works in inverting pairs like DrawFeedback, with DragDX and DragDY as the fixed corner.
void TPreviewWindow_::DrawRubberBand(const QPoint &P)
{
    // No band is drawn while the pointer is still on the starting point. This also fits the first
    // move, whose removing call finds P at the start and must not paint anything, because
    // ImageMouseDown drew no band.
    if (P == QPoint(DragDX, DragDY))
        return;
    TColor color = 0x008000;
    if (TMapWindowsOptions options; Owner && Owner->Application && Owner->Application->GetMapWindowsOptions(options))
        color = options.ObjectsColor;
    QPainter p(&ShownBitmap);
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setPen(QPen(ColorToQColor(color), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // Normalizing gives a proper rectangle when the user drags to the left or upwards.
    p.drawRect(QRect(QPoint(DragDX, DragDY), P).normalized());
}

void TPreviewWindow_::ShowCoordinates(int X, int Y)
{
    IMapWindowsHost *app = Owner ? Owner->Application : nullptr;
    if (!app || !app->GetStatusBar())
        return;
    // The first call after the pointer comes in saves the status text, and ImageMouseLeave puts it
    // back. Later calls must not save again, or the coordinates themselves would be kept as the
    // old text.
    if (!MouseInside) {
        SavedStatusText = app->GetStatusBar()->GetLastPanelText();
        MouseInside = true;
    }
    if (DrawWidth == 0 || DrawHeight == 0)
        return;
    double h = 0, v = 0;
    PixelToGeo(X, Y, h, v);
    // Without options the defaults of TMapWindowsOptions hold (3 decimals projected, degrees format 2, 2 decimals).
    TMapWindowsOptions options;
    app->GetMapWindowsOptions(options);
    QString hText, vText;
    // Up to 2000 the values are plain numbers with grouped thousands; 3 decimals give the format
    // "#,##0.000", and 0 leaves out the decimal point. Above that they are written as degrees.
    if (CoordSys() <= 2000) {
        const int decimals = options.DecPlacesPCS;
        QString format = QStringLiteral("#,##0");
        if (decimals > 0)
            format += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
        hText = FormatFloat(format, h);
        vText = FormatFloat(format, v);
    } else {
        const int kind = options.FormatGCS, decimals = options.DecPlacesGCS;
        hText = FormatDegrees(kind, decimals, h);
        vText = FormatDegrees(kind, decimals, v);
    }
    app->GetStatusBar()->SetLastPanelText(app->GetLangText(QStringLiteral("caPreviewWindow")) + QStringLiteral("  ") +
                                     hText + QStringLiteral(" : ") + vText);
}

void TPreviewWindow_::ImageMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    IMapWindowsHost *app = Owner ? Owner->Application : nullptr;
    // The application is disabled while Update runs, and without a drawn area there is no scale to
    // convert positions with.
    if ((app && !app->Enabled()) || DrawWidth == 0 || DrawHeight == 0)
        return;
    const QPoint p(X, Y);
    if (Button == Qt::LeftButton) {
        // The fixed frame disappears for the time of the drag, and the inverted outline is painted
        // on a clean picture.
        ShownBitmap = Bitmap.copy();
        // With Ctrl a zoom rectangle begins: DragDX and DragDY hold its fixed corner, DragX and
        // DragY the moving one. No band is painted yet.
        if (Shift & Qt::ControlModifier) {
            Zooming = true;
            Moving = false;
            ShowImage(ShownBitmap);
            DragDX = p.x();
            DragDY = p.y();
            DragX = p.x();
            DragY = p.y();
        } else {
            // In a move the same fields mean something else: DragX and DragY are the frame's
            // centre, DragDX and DragDY the offset from the pointer to it.
            Moving = true;
            Zooming = false;
            QPoint start = p;
            // Grabbed inside, the frame keeps its place under the pointer: with the centre at
            // (100, 80) and a press at (90, 85) the offset is (10, -5), and a pointer at (120, 85)
            // puts the centre at (130, 80). Outside, or with Shift, the centre jumps to the
            // pointer.
            if (!(Shift & Qt::ShiftModifier) && PointInRect(p, FrameRect)) {
                const QPoint c = RectCenter(FrameRect);
                DragDX = c.x() - p.x();
                DragDY = c.y() - p.y();
                start = c;
            } else {
                DragDX = 0;
                DragDY = 0;
            }
            DragX = start.x();
            DragY = start.y();
            DrawFeedback(start);
            ShowImage(ShownBitmap);
        }
    } else if (Button == Qt::RightButton) {
        // During a drag the right button cancels it and opens no menu.
        if (Moving || Zooming) {
            CancelDrag();
        } else if (app) {
            const QPoint g = QCursor::pos();
            app->ShowPopupMenuByName(QStringLiteral("windowPreview"), g.x(), g.y(),
                                     Owner ? ComPtr<IDispatch>(Owner->Twin.get()) : ComPtr<IDispatch>(),
                                     Owner ? OleVariant::FromDispatch(ComPtr<IDispatch>(Owner->Twin.get()))
                                           : OleVariant());
        }
    }
}

void TPreviewWindow_::ImageMouseMove(Qt::KeyboardModifiers Shift, int X, int Y)
{
    IMapWindowsHost *app = Owner ? Owner->Application : nullptr;
    const QPoint p(X, Y);
    // Comes before the checks below, so the coordinates follow the pointer even while the
    // application is disabled.
    ShowCoordinates(p.x(), p.y());
    if ((app && !app->Enabled()) || DrawWidth == 0 || DrawHeight == 0)
        return;
    if (Moving) {
        // The first call removes the outline at its old place and the last one paints it at the
        // new place; DragX and DragY must change only between the two.
        DrawFeedback(QPoint(DragX, DragY));
        DragX = p.x() + DragDX;
        DragY = p.y() + DragDY;
        DrawFeedback(QPoint(DragX, DragY));
        ShowImage(ShownBitmap);
        SetImageCursor(CUR_HAND_2);
    } else if (Zooming) {
        // The same pair of calls for the zoom rectangle, whose starting corner stays in DragDX and
        // DragDY.
        DrawRubberBand(QPoint(DragX, DragY));
        DragX = p.x();
        DragY = p.y();
        DrawRubberBand(QPoint(DragX, DragY));
        ShowImage(ShownBitmap);
    } else if (!(Shift & Qt::ControlModifier)) {
        // The cursor follows the rules of SetCursorForPosition. With Ctrl held it is left alone,
        // as KeyDown has already set the zoom cursor.
        if (Shift & Qt::ShiftModifier)
            SetImageCursor(CUR_HAND_3);
        else
            SetImageCursor(PointInRect(p, FrameRect) ? CUR_HAND_1 : CUR_HAND_3);
    }
}

void TPreviewWindow_::ImageMouseLeave()
{
    // Lets the next ShowCoordinates save the status text afresh.
    MouseInside = false;
    IMapWindowsHost *app = Owner ? Owner->Application : nullptr;
    if (app && app->GetStatusBar())
        app->GetStatusBar()->SetLastPanelText(SavedStatusText);
}

void TPreviewWindow_::ImageMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    // The release of any button ends a running drag, whichever button it is.
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    if (DrawWidth == 0 || DrawHeight == 0)
        return;
    const QPoint p(X, Y);
    if (Moving) {
        // The flag is cleared before the map is moved, so calls that come back during the refresh
        // no longer find a drag under way.
        Moving = false;
        DrawFeedback(QPoint(DragX, DragY));
        ShowImage(ShownBitmap);
        double h = 0, v = 0;
        // The offset is added again, so the map is centred on the frame's middle and not on the
        // pointer. Center takes the vertical value first.
        PixelToGeo(p.x() + DragDX, p.y() + DragDY, h, v);
        if (const ComPtr<IMirOcxCtr> ocx = Owner ? Owner->Ocx() : ComPtr<IMirOcxCtr>())
            ocx->Center(1, v, h);
        if (Owner)
            Owner->Refresh();
        SetCursorForPosition(Qt::NoModifier);
        DragDX = DragDY = DragX = DragY = 0;
    } else if (Zooming) {
        Zooming = false;
        DrawRubberBand(p);
        ShowImage(ShownBitmap);
        // The call needs the starting corner, so the Drag fields are reset only after it.
        ZoomToDraggedRect(DragDX, DragDY, p.x(), p.y());
        DragDX = DragDY = DragX = DragY = 0;
        SetCursorForPosition(Qt::NoModifier);
    }
}

void TPreviewWindow_::ZoomToDraggedRect(int X1, int Y1, int X2, int Y2)
{
    const ComPtr<IMirOcxCtr> ocx = Owner ? Owner->Ocx() : ComPtr<IMirOcxCtr>();
    if (!ocx)
        return;
    QRect client;
    if (QWidget *w = WidgetOfHandle(Owner->ControlHandle()))
        client = w->rect();
    else if (Owner->MapOcx())
        client = Owner->MapOcx()->rect();
    // The map window's proportions decide the shape of the new extent; without an area there are
    // none, and the map stays as it is.
    const int cw = client.width(), ch = client.height();
    if (cw <= 0 || ch <= 0)
        return;
    // The longer side of the dragged rectangle, in pixels, is kept and the other replaced to fit
    // the window. For a window of 800 by 400 a drag of 100 by 20 becomes 100 by 50, and one of 20
    // by 40 becomes 80 by 40. The replaced side can also shrink: 100 by 80 becomes 100 by 50.
    int dx = std::abs(X2 - X1), dy = std::abs(Y2 - Y1);
    if (dx > dy)
        dy = RoundEven(double(dx) / cw * ch);
    else
        dx = RoundEven(double(dy) / ch * cw);
    // The adjusted rectangle keeps the middle of the dragged one, whichever way the user dragged.
    const int cx = X1 + (X2 - X1) / 2, cy = Y1 + (Y2 - Y1) / 2;
    QPoint a, b;
    // Point a is the corner with the smallest H and V and b the opposite one, so the differences
    // passed to SetExtent are not negative. In system 1001 the smallest values lie at the upper
    // right of the picture, otherwise at the lower left.
    if (CoordSys() == 1001) {
        a = {cx + dx / 2, cy - dy / 2};
        b = {cx - dx / 2, cy + dy / 2};
    } else {
        a = {cx - dx / 2, cy + dy / 2};
        b = {cx + dx / 2, cy - dy / 2};
    }
    double ha = 0, va = 0, hb = 0, vb = 0;
    PixelToGeo(a.x(), a.y(), ha, va);
    PixelToGeo(b.x(), b.y(), hb, vb);
    Trace(QStringLiteral("Zoom: ") + QString::number(va, 'f', 3) + QLatin1Char(';') + QString::number(ha, 'f', 3) +
          QLatin1Char(';') + QString::number(vb - va, 'f', 3) + QLatin1Char(';') + QString::number(hb - ha, 'f', 3));
    ocx->SetExtent(va, ha, vb - va, hb - ha, 0);
    Owner->Refresh();
}

void TPreviewWindow_::CancelDrag()
{
    if (!IsVisible() || !(Moving || Zooming))
        return;
    Moving = false;
    Zooming = false;
    // Takes the drag outline away without needing its last position.
    ShownBitmap = Bitmap.copy();
    UpdateViewPort();
    // UpdateViewPort shows the picture itself, but returns early when the picture is out of date;
    // this call makes sure the outline disappears then as well.
    ShowImage(ShownBitmap);
    SetCursorForPosition(Qt::NoModifier);
}

void TPreviewWindow_::KeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Shift);
    // The cursor of a running move is not changed by keys, and no menu opens during it.
    if (Moving)
        return;
    // The keys arrive as Windows virtual key codes: 16 is Shift, 17 is Ctrl and 93 the menu key.
    if (Key == 16) {
        SetImageCursor(CUR_HAND_3);
        NudgeMouseCursor();
    } else if (Key == 17) {
        SetImageCursor(CUR_ZOOM);
        NudgeMouseCursor();
    } else if (Key == 93) {
        if (IMapWindowsHost *app = Owner ? Owner->Application : nullptr) {
            const QPoint g = QCursor::pos();
            app->ShowPopupMenuByName(QStringLiteral("windowPreview"), g.x(), g.y(),
                                     ComPtr<IDispatch>(Owner->Twin.get()),
                                     OleVariant::FromDispatch(ComPtr<IDispatch>(Owner->Twin.get())));
        }
    }
}

void TPreviewWindow_::KeyUp(int Key, Qt::KeyboardModifiers Shift)
{
    // Letting go of Ctrl during a zoom drag keeps the zoom cursor; ImageMouseUp chooses a new one
    // at the end.
    if (Zooming)
        return;
    // The modifiers still held decide: letting go of Shift while Ctrl stays down gives the zoom
    // cursor.
    if (Key == 16 || Key == 17)
        SetCursorForPosition(Shift);
}

// ---------------------------------------------------------------------------------------------------------------
// The "PreviewWindow" element

bool TPreviewWindow_::SaveToXML(QDomDocument &Document, QDomElement &Parent)
{
    try {
        QDomElement e = Document.createElement(QStringLiteral("PreviewWindow"));
        Parent.appendChild(e);
        SavePanelPosToXML(e, Panel);
        // 0 stands for a floating panel or one outside the four docks; 1 to 4 are left, top, right
        // and bottom. LoadFromXML uses the same numbers.
        qint32 dock = 0;
        if (Panel && !Panel->isFloating()) {
            TMapWindowF *form = Owner ? Owner->GetForm() : nullptr;
            QWidget *parent = Panel->parentWidget();
            if (form && parent) {
                if (parent == form->DockLeft)
                    dock = 1;
                else if (parent == form->DockTop)
                    dock = 2;
                else if (parent == form->DockRight)
                    dock = 3;
                else if (parent == form->DockBottom)
                    dock = 4;
            }
        }
        e.setAttribute(QStringLiteral("CurrentDock"), QString::number(dock));
        if (ShowDescriptions)
            e.setAttribute(QStringLiteral("Description"), QStringLiteral("1"));
        // Switched off is stored as an empty attribute and switched on as none at all. LoadFromXML
        // takes a missing attribute as "1", so the two must be changed together.
        if (!AutoUpdate)
            e.setAttribute(QStringLiteral("AutoUpdate"), QString());
        if (FullScreenStatus != 0)
            e.setAttribute(QStringLiteral("FullScreenStatus"), QString::number(FullScreenStatus));
        return true;
    } catch (...) {
        // Any failure is reported by the result; the element may by then already hang in Parent,
        // partly filled.
        return false;
    }
}

bool TPreviewWindow_::LoadFromXML(const QDomElement &Node)
{
    TMapWindowF *form = Owner ? Owner->GetForm() : nullptr;
    // A missing attribute docks the panel on the right, as does a text that is not a number.
    // Another number outside 0 to 4 leaves the panel where it is.
    const QString dockText = GetAttributeText(Node, QStringLiteral("CurrentDock"), QStringLiteral("3"));
    qint32 dock = 3;
    try {
        dock = TextToInt(dockText);
    } catch (...) {
        dock = 3;
    }
    if (Panel && form) {
        // Moving the panel keeps it shown or hidden as it was.
        const bool hidden = Panel->isHidden();
        switch (dock) {
        case 0:
            Panel->setFloating(true);
            break;
        case 1:
            form->DockLeft->Dock(Panel);
            break;
        case 2:
            form->DockTop->Dock(Panel);
            break;
        case 3:
            form->DockRight->Dock(Panel);
            break;
        case 4:
            form->DockBottom->Dock(Panel);
            break;
        default:
            break;
        }
        Panel->setVisible(!hidden);
    }
    // The fields are set directly rather than through their setters, so loading neither redraws
    // the picture nor marks the project as changed. Any text that is not empty switches the
    // descriptions on.
    ShowDescriptions = !GetAttributeText(Node, QStringLiteral("Description"), QString()).isEmpty();
    AutoUpdate = !GetAttributeText(Node, QStringLiteral("AutoUpdate"), QStringLiteral("1")).isEmpty();
    bool ok = false;
    const qint32 status = GetAttributeText(Node, QStringLiteral("FullScreenStatus"), QStringLiteral("0")).toInt(&ok);
    // An attribute that is not a whole number counts as 0, the value SaveToXML leaves out.
    FullScreenStatus = ok ? status : 0;
    // The placement; a missing one keeps the panel as it is.
    static const char *const placement[] = {"Width", "Height", "DockPos", "DockRow", "FloatWidth", "FloatHeight",
                                            "Left", "Top", "FloatLeft", "FloatTop", "Visible"};
    // One of these attributes is enough to count as a stored placement.
    bool hasPlacement = false;
    for (const char *name : placement)
        hasPlacement = hasPlacement || Node.hasAttribute(QLatin1String(name));
    // Comes after the docking above, so the stored placement is applied to the panel in its new
    // dock.
    if (hasPlacement)
        LoadPanelPosFromXML(Node, Panel);
    return true;
}
