/*
 * Reads a raster into a reduced preview and shows it in a view the user can zoom and drag.
 * LoadRasterPreview samples the raster's rows into the packed buffer Pixels and creates a bitmap
 * of the same size without filling it; ShowPreviewBitmap must follow, as it copies the pixels in
 * and hands the picture to the view. The view holds scale and scroll position and passes mouse
 * events through callbacks to the frame, which turns wheel turns into zoom levels and drags into
 * scrolling. The palette built while loading serves only to colour the samples.
 */
#include "mapwindows/uPreviewFrame.h"

#include "mapwindows/fAbortNM.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Rounding of the design's run time: halves go to the even neighbour.
qint64 RoundEven64(double Value)
{
    // Relies on the default floating-point rounding mode: 0.5 gives 0, while 1.5 and 2.5 both give
    // 2.
    return qint64(std::nearbyint(Value));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The image view

TImgView::TImgView(QWidget *Parent) : QAbstractScrollArea(Parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, palette().color(QPalette::Button));
        bar->setPalette(p);
    }
    // Without tracking, move events arrive only while a button is held, which is all that dragging
    // needs.
    viewport()->setMouseTracking(false);
}

void TImgView::SetScale(float Value)
{
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(Value > 0) || Value == FScale)
        return;
    // The new scale must be stored first, because the scroll ranges are computed from it through
    // ContentSize.
    FScale = Value;
    UpdateScrollBars();
    Changed();
}

// Keeps a deep copy, so the caller may change or free its image afterwards. It does not request a
// repaint; the caller follows with Changed.
void TImgView::SetBitmap(const QImage &Picture)
{
    FBitmap = Picture.copy();
    UpdateScrollBars();
}

QSize TImgView::ContentSize() const
{
    return QSize(int(std::lround(FBitmap.width() * double(FScale))), int(std::lround(FBitmap.height() * double(FScale))));
}

QPoint TImgView::ScrollPos() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TImgView::Scroll(int DX, int DY)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + DX);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + DY);
}

void TImgView::Changed()
{
    viewport()->update();
}

// Must run after each change of picture, scale or view size. A bar's range is the part that does
// not fit: content 500 wide in a view of 300 gives 0 to 200. Content that fits gives 0 to 0, which
// also pulls the position back to 0.
void TImgView::UpdateScrollBars()
{
    const QSize content = ContentSize();
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
}

void TImgView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    if (FBitmap.isNull())
        return;
    const QSize content = ContentSize();
    const QSize view = viewport()->size();
    // A picture smaller than the view stands in its middle.
    const double x = content.width() < view.width() ? (view.width() - content.width()) / 2.0 : -horizontalScrollBar()->value();
    // Each axis is placed on its own: 100 high in a view of 300 starts at 100, while a taller
    // picture starts at minus the scroll position.
    const double y = content.height() < view.height() ? (view.height() - content.height()) / 2.0 : -verticalScrollBar()->value();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, LinearFilter);
    painter.drawImage(QRectF(x, y, FBitmap.width() * double(FScale), FBitmap.height() * double(FScale)), FBitmap);
}

void TImgView::resizeEvent(QResizeEvent *Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    UpdateScrollBars();
}

void TImgView::mousePressEvent(QMouseEvent *Event)
{
    if (OnMouseDown)
        OnMouseDown(Event->button(), Event->modifiers(), Event->position().toPoint());
}

void TImgView::mouseMoveEvent(QMouseEvent *Event)
{
    if (OnMouseMove)
        OnMouseMove(Event->modifiers(), Event->position().toPoint());
}

void TImgView::mouseReleaseEvent(QMouseEvent *Event)
{
    if (OnMouseUp)
        OnMouseUp(Event->button(), Event->modifiers(), Event->position().toPoint());
}

void TImgView::wheelEvent(QWheelEvent *Event)
{
    // Without a handler the wheel scrolls as in any scroll area; with one, the base class must not
    // see the event, or the view would scroll as well.
    if (!OnMouseWheel) {
        QAbstractScrollArea::wheelEvent(Event);
        return;
    }
    OnMouseWheel(Event->angleDelta().y(), Event->modifiers(), Event->position().toPoint());
    Event->accept();
}

// ---------------------------------------------------------------------------------------------------------------
// The frame

TPreviewFrame::TPreviewFrame(QWidget *Owner) : QFrame(Owner)
{
    setObjectName(QStringLiteral("PreviewFrame"));
    Image = new TImgView(this);
    Image->setObjectName(QStringLiteral("Image"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image);
    // The callbacks capture the frame itself; the view is its child and so does not outlive it.
    Image->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, const QPoint &p) {
        ImageMouseDown(b, s, p.x(), p.y());
    };
    Image->OnMouseMove = [this](Qt::KeyboardModifiers s, const QPoint &p) { ImageMouseMove(s, p.x(), p.y()); };
    Image->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, const QPoint &p) {
        ImageMouseUp(b, s, p.x(), p.y());
    };
    Image->OnMouseWheel = [this](int delta, Qt::KeyboardModifiers s, const QPoint &p) {
        bool handled = false;
        FrameMouseWheel(this, s, delta, p, handled);
    };
}

TPreviewFrame::~TPreviewFrame() = default;

void TPreviewFrame::ChangeZoom(qint32 Step)
{
    // The sum is taken in 64 bits so that a large Step cannot overflow before the level is limited
    // to 1 to 100.
    qint64 level = qint64(ZoomLevel) + Step;
    if (level <= 0)
        level = 1;
    if (level > 100)
        level = 100;
    ZoomLevel = qint32(level);
    ApplyZoom();
}

// Two straight lines give the scale: level 2 is 0.01, level 49 is 0.95, level 50 is 1.0 and level
// 100 is 4.0. Level 1 would give -0.01, so it leaves the scale as it was.
void TPreviewFrame::ApplyZoom()
{
    const qint32 z = ZoomLevel;
    if (z <= 1)
        return;
    const float scale = z < 50 ? 0.02f * float(z) - 0.03f : 0.06f * float(z) - 2.0f;
    Image->SetScale(scale);
}

void TPreviewFrame::FrameMouseWheel(QObject *, Qt::KeyboardModifiers, int WheelDelta, const QPoint &, bool &)
{
    // A usual wheel notch of 120 gives 1.5, rounded to 2, so turning forward lowers the level by 2
    // and turning back raises it by 2. Deltas up to 40 either way round to 0 and leave the level
    // alone.
    ChangeZoom(-qint32(RoundEven64(WheelDelta / 80.0)));
}

void TPreviewFrame::wheelEvent(QWheelEvent *Event)
{
    bool handled = false;
    FrameMouseWheel(this, Event->modifiers(), Event->angleDelta().y(), Event->position().toPoint(), handled);
    Event->accept();
}

void TPreviewFrame::ImageMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    if (Button != Qt::LeftButton)
        return;
    DragStart = QPoint(X, Y);
    Dragging = true;
    Image->viewport()->setCursor(Qt::SizeAllCursor);
}

void TPreviewFrame::ImageMouseMove(Qt::KeyboardModifiers, int X, int Y)
{
    if (!Dragging)
        return;
    // Scrolling by old minus new position makes the picture follow the pointer: moving from 100 to
    // 90 scrolls 10 to the right, shifting the picture 10 left. The start is then reset, so each
    // event adds only its own distance.
    Image->Scroll(DragStart.x() - X, DragStart.y() - Y);
    DragStart = QPoint(X, Y);
    Image->Changed();
}

void TPreviewFrame::ImageMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button != Qt::LeftButton)
        return;
    Dragging = false;
    Image->viewport()->unsetCursor();
}

bool TPreviewFrame::ShowPreviewBitmap(QImage &Bitmap, qint32 Width, const QByteArray &Pixels, qint32 Height)
{
    // The copy below writes three bytes per pixel, so only this format is accepted.
    if (Bitmap.isNull() || Bitmap.format() != QImage::Format_BGR888 || Width < 0 || Height < 0)
        return false;
    const qint64 rowBytes = qint64(Width) * 3;
    // Both sides are checked before copying: a row must fit the bitmap's line, and Pixels must
    // hold all the rows that will be taken.
    if (rowBytes > Bitmap.bytesPerLine() || qint64(Pixels.size()) < rowBytes * std::min<qint64>(Height, Bitmap.height()))
        return false;
    // Rows are copied one by one because bitmap lines may be padded while Pixels is packed.
    // Surplus rows on either side are left out.
    const int rows = std::min(Bitmap.height(), Height);
    for (int y = 0; y < rows; ++y)
        std::memcpy(Bitmap.scanLine(y), Pixels.constData() + rowBytes * y, size_t(rowBytes));
    Image->SetBitmap(Bitmap);
    Image->LinearFilter = true;
    Image->Changed();
    return true;
}

// On false, Pixels is empty and Bitmap is untouched, but Width, Height and ColorMap may already
// have changed. On true, Pixels holds Width * Height * 3 bytes in blue, green, red order.
bool TPreviewFrame::LoadRasterPreview(const QString &FileName, const ComPtr<IMRRaster> &Raster,
                                      const ComPtr<IMRRowReader> &Reader, std::array<quint8, 256> &ColorMap,
                                      qint32 BoxWidth, qint32 BoxHeight, std::unique_ptr<QImage> &Bitmap,
                                      qint32 &Width, qint32 &Height, QByteArray &Pixels)
{
    Pixels.clear();
    // A box without area has nothing to fit into (and would divide by zero).
    if (!Raster || !Reader || BoxWidth <= 0 || BoxHeight <= 0)
        return false;
    const auto closeRaster = [&Raster] {
        try {
            Raster->close();
        } catch (...) {
            // Closing the raster after the preview was read: the preview does not depend on it, and nothing is left
            // to undo.
        }
    };

    // 1. The number of pyramid levels.
    qint32 levels = 0, rasterWidth = 0, rasterHeight = 0;
    // This first opening only learns the size and the number of levels, which decide how the
    // raster is opened for reading.
    try {
        Raster->setFileName(FileName);
        const HRESULT hr = Raster->open(FileName, 1, RASTEROPEN_INFO);
        if (FAILED(hr)) {
            closeRaster();
            return false;
        }
        levels = Raster->pyramidLevels();
        rasterWidth = Raster->width();
        rasterHeight = Raster->height();
        if (Raster->openState() == 1)
            Raster->close();
    } catch (...) {
        closeRaster();
        return false;
    }

    // 2. Opening for reading.
    const bool sid = HasFileExt(FileName, QStringLiteral(".SID")) && levels > 0;
    qint32 level = 0, rowsToRead = rasterHeight;
    try {
        HRESULT hr;
        if (sid) {
            // Starts at the smallest level and goes to finer ones until both sides round to at
            // least one box. For 8000 x 6000 in a 400 x 300 box with 6 levels, level 6 is 125 wide
            // (0.31, rounds to 0), and level 5 is 250 x 187 (0.62, rounds to 1) and is taken.
            level = levels;
            while (level > 0 && !(RoundEven64(double(rasterWidth >> level) / BoxWidth) != 0 &&
                                  RoundEven64(double(rasterHeight >> level) / BoxHeight) != 0))
                --level;
            // The corners are inclusive, so the last one is the level's size less one.
            const QRect window(QPoint(0, 0), QPoint((rasterWidth >> level) - 1, (rasterHeight >> level) - 1));
            hr = Raster->openLevel(FileName, level, RASTEROPEN_LEVEL, window);
            rowsToRead = (rasterHeight >> level) - 1;
        } else if (levels > 0 && !HasFileExt(FileName, QStringLiteral(".RAK"))) {
            hr = Raster->open(FileName, 1, RASTEROPEN_LEVEL);
        } else {
            hr = Raster->open(FileName, 1, RASTEROPEN_INFO);
        }
        if (FAILED(hr)) {
            closeRaster();
            return false;
        }
    } catch (...) {
        closeRaster();
        return false;
    }

    // 3. The colour map and the palette.
    const qint16 type = Raster->rasterType();
    if (type < MRRASTER_BILEVEL || type > MRRASTER_COLOUR) {
        closeRaster();
        return false;
    }
    ReleasePalette();
    if (type >= MRRASTER_GREY && type <= MRRASTER_PALETTE2) {
        try {
            const ComPtr<IMRRasterPalette> palette = Raster->palette();
            if (!palette) {
                closeRaster();
                return false;
            }
            // The map is read in mode 1 and the raster's own mode is put back afterwards.
            const qint32 former = SwapPaletteMode(Raster, 1);
            const QByteArray map = palette->colorMap();
            SwapPaletteMode(Raster, former);
            // The buffer holds 256 bytes; a larger map is not supported.
            if (map.size() > qsizetype(ColorMap.size())) {
                closeRaster();
                return false;
            }
            // A map shorter than 256 bytes leaves the rest at 0 instead of values from an earlier
            // raster.
            ColorMap.fill(0);
            std::memcpy(ColorMap.data(), map.constData(), size_t(map.size()));
            if (type == MRRASTER_PALETTE || type == MRRASTER_PALETTE2) {
                const qint32 formerMode = SwapPaletteMode(Raster, 1);
                QByteArray entries;
                qint32 count = 0;
                try {
                    entries = palette->entries();
                    count = palette->count();
                } catch (...) {
                    // The mode is restored before the exception goes on to the outer handler,
                    // which releases the palette and closes the raster.
                    SwapPaletteMode(Raster, formerMode);
                    throw;
                }
                SwapPaletteMode(Raster, formerMode);
                // At most 256 entries of 4 bytes are supported.
                if (entries.size() > 1024) {
                    closeRaster();
                    return false;
                }
                Palette = BuildPalette256(entries, count, true);
                if (!Palette) {
                    closeRaster();
                    return false;
                }
            }
        } catch (...) {
            ReleasePalette();
            closeRaster();
            return false;
        }
    }

    // 4. The background.
    const bool background = Raster->background() != 0;

    // 5. The output size and the step.
    qint32 step = 1, rowLength = rasterWidth;
    if (BoxWidth >= rasterWidth && BoxHeight >= rasterHeight) {
        Width = rasterWidth;
        Height = rasterHeight;
    } else if (sid) {
        const qint32 w = (rasterWidth >> level) - 1, h = (rasterHeight >> level) - 1;
        step = qint32(std::max(RoundEven64(double(w) / BoxWidth), RoundEven64(double(h) / BoxHeight)));
        // The sizes here are one less than those the level was chosen by, so both ratios can round
        // to 0: 201 in a box of 400 gave 1, but 200 gives 0. A step of 0 would divide by zero
        // below.
        step = std::max(step, 1);
        Width = w / step;
        Height = h / step;
        // Every column the samples take is read (the level's width less its last column).
        rowLength = w;
    } else {
        // Adding 1 after the whole division keeps the result inside the box. For 1000 x 600 in 300
        // x 300 the steps are 4 and 3; the larger serves both sides, keeping the proportions, and
        // gives 250 x 150.
        step = std::max(rasterWidth / BoxWidth + 1, rasterHeight / BoxHeight + 1);
        Width = rasterWidth / step;
        Height = rasterHeight / step;
    }
    // Lowers the width to a multiple of four, so that a row of three-byte pixels also ends on a
    // four-byte boundary: 250 becomes 248. Widths below 4 become 0 and are refused next.
    if (Width % 4 != 0)
        Width = (Width + 3) / 4 * 4 - 4;

    // 6. The buffers.
    const qint32 rowSize = Raster->rowBufferSize();
    if (Width <= 0 || Height <= 0 || rowSize <= 0 || rowLength <= 0) {
        closeRaster();
        return false;
    }
    QByteArray row;
    try {
        row = QByteArray(rowSize, '\0');
        // White is the starting value, so background samples, samples beyond the row's data and
        // rows that are not read need no writing.
        Pixels = QByteArray(qsizetype(qint64(Width) * Height * 3), char(0xFF));
    } catch (const std::bad_alloc &) {
        Pixels.clear();
        closeRaster();
        return false;
    }

    // 7. The hidden progress window.
    ProgressStart("", 0, WidgetHandle(this));
    ProgressStep("", &Height);

    // 8. The rows.
    const auto fail = [&] {
        // Once the progress window is started, failures have to leave through here, so that it is
        // closed together with the raster.
        closeRaster();
        ProgressClose();
        if (type == MRRASTER_PALETTE || type == MRRASTER_PALETTE2)
            ReleasePalette();
        Pixels.clear();
        return false;
    };
    const qint64 outRow = qint64(Width) * 3;
    // r counts the raster's rows and i the preview's; with step 4, preview row 2 comes from raster
    // row 8. Rows and columns between are skipped, not averaged.
    for (qint32 r = 0, i = 0; r < rowsToRead && i < Height; r += step, ++i) {
        try {
            // A row counts as read only when the call succeeds and the raster's status is OK as
            // well.
            if (FAILED(Reader->readRow(r, 0, rowLength - 1, row)) || Raster->statusText() != QLatin1String("OK"))
                return fail();
        } catch (...) {
            return fail();
        }
        const auto *src = reinterpret_cast<const quint8 *>(row.constData());
        const qint64 srcSize = row.size();
        auto *out = reinterpret_cast<quint8 *>(Pixels.data()) + outRow * i;
        for (qint32 j = 0; j < Width; ++j, out += 3) {
            const qint64 p = qint64(j) * step;
            switch (type) {
            case MRRASTER_BILEVEL: {
                const qint64 byte = p / 8;
                // Eight pixels share a byte, highest bit first: pixel 10 is bit 5 of byte 1. A 0
                // bit is black; a 1 bit stays white.
                if (byte < srcSize && ((src[byte] >> (7 - p % 8)) & 1) == 0)
                    out[0] = out[1] = out[2] = 0;
                break;
            }
            case MRRASTER_GREY:
            case MRRASTER_GREY2: {
                if (p >= srcSize)
                    break;
                const quint8 v = src[p];
                // The raw sample is compared, before the colour map is applied.
                if (background && v == 255)
                    break;
                out[0] = out[1] = out[2] = ColorMap[v];
                break;
            }
            case MRRASTER_PALETTE:
            case MRRASTER_PALETTE2: {
                if (p >= srcSize)
                    break;
                const quint8 v = src[p];
                if (background && v == 255)
                    break;
                // ColorMap turns the sample into a palette index; at four bytes each, the largest
                // offset is 1020 of the 1024 bytes. Byte 0 of an entry is its index, so the colour
                // is taken from bytes 3, 2 and 1.
                const quint8 *entry = Palette.get() + 4 * ColorMap[v];
                out[0] = entry[3];
                out[1] = entry[2];
                out[2] = entry[1];
                break;
            }
            default: {
                if (p * 3 + 2 >= srcSize)
                    break;
                const quint8 b0 = src[p * 3], b1 = src[p * 3 + 1], b2 = src[p * 3 + 2];
                if (background && b0 == 0)
                    break;
                // The order is reversed because the preview stores blue first.
                out[0] = b2;
                out[1] = b1;
                out[2] = b0;
                break;
            }
            }
        }
        ProgressIdle();
        // Pending events run here, in the middle of the load, so other handlers may execute
        // between two rows. The abort state is asked afterwards; an abort keeps the rows read so
        // far and still returns true.
        QCoreApplication::processEvents();
        if (ProgressAborted())
            break;
    }

    // 9. The picture.
    closeRaster();
    ProgressClose();
    Bitmap = std::make_unique<QImage>(Width, Height, QImage::Format_BGR888);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

bool HasFileExt(const QString &FileName, const QString &Ext)
{
    // Ext is given with its dot. Only the part after the last dot counts, in either case, and the
    // folders are cut off first so that a dot in their names does not matter.
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    return AnsiUpperCase(ext) == AnsiUpperCase(Ext);
}

// Builds a table of 256 four-byte entries that can be looked up directly: each source entry goes
// to the place its first byte names. With NoZero, the entry 5, 0, 10, 20 is stored at offset 20 as
// 5, 1, 10, 20. Indices not listed stay zero, and of duplicates the last wins. Null means there
// was no memory.
std::unique_ptr<quint8[]> BuildPalette256(const QByteArray &Entries, qint32 Count, bool NoZero)
{
    std::unique_ptr<quint8[]> table(new (std::nothrow) quint8[1024]);
    if (!table)
        return table;
    std::memset(table.get(), 0, 1024);
    // A count of 0 or 256 both mean 256 entries; the number is then limited to the complete
    // entries really present.
    qint64 n = quint32(Count) % 256;
    if (n == 0)
        n = 256;
    n = std::min<qint64>(n, Entries.size() / 4);
    const auto *src = reinterpret_cast<const quint8 *>(Entries.constData());
    for (qint64 i = 0; i < n; ++i, src += 4) {
        quint8 *dst = table.get() + 4 * src[0];
        dst[0] = src[0];
        dst[1] = (NoZero && src[1] == 0) ? 1 : src[1];
        dst[2] = src[2];
        dst[3] = src[3];
    }
    return table;
}

// Returns the former mode so that a second call with it restores the state. Without a raster or
// palette nothing changes and the answer is 0.
qint32 SwapPaletteMode(const ComPtr<IMRRaster> &Raster, qint32 Value)
{
    const ComPtr<IMRRasterPalette> palette = Raster ? Raster->palette() : ComPtr<IMRRasterPalette>();
    if (!palette)
        return 0;
    const qint32 former = palette->mode();
    palette->setMode(Value);
    return former;
}
