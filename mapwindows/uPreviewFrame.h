// The raster preview frame: reads a raster file down-sampled to fit a box (bi-level, grey, palette or 24-bit
// colour rows turned into a 24-bit picture) while the hidden progress window lets the caller stop the reading, and
// shows the picture in a zoomable, scrollable image view (wheel levels 1 to 100, dragging pans).
#pragma once

#include "outside/uMRRasterIntf.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <array>
#include <functional>
#include <memory>

// The image view of the frame: a bitmap shown at a scale, scrolled by its scroll bars or by Scroll, smoothed
// linearly when it is stretched.
class TImgView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TImgView(QWidget *Parent = nullptr);

    float Scale() const { return FScale; }
    void SetScale(float Value);
    const QImage &Bitmap() const { return FBitmap; }
    // Takes a copy of the picture.
    void SetBitmap(const QImage &Picture);
    // Linear smoothing when the picture is stretched (else nearest pixel).
    bool LinearFilter = false;
    // The scroll positions (pixels of the scaled picture).
    QPoint ScrollPos() const;
    void Scroll(int DX, int DY);
    // The scaled picture's size.
    QSize ContentSize() const;
    // Repaints the view.
    void Changed();

    std::function<void(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &Pos)> OnMouseDown;
    std::function<void(Qt::KeyboardModifiers Shift, const QPoint &Pos)> OnMouseMove;
    std::function<void(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &Pos)> OnMouseUp;
    std::function<void(int Delta, Qt::KeyboardModifiers Shift, const QPoint &Pos)> OnMouseWheel;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;

private:
    QImage FBitmap;
    float FScale = 1.0f;
    void UpdateScrollBars();
};

class TPreviewFrame : public QFrame {
    Q_OBJECT
public:
    explicit TPreviewFrame(QWidget *Owner = nullptr);
    ~TPreviewFrame() override;

    TImgView *Image;

    // 1..100 (0 until the first change); 50 is the natural size.
    qint32 ZoomLevel = 0;
    QPoint DragStart;
    bool Dragging = false;
    // 256 entries of 4 bytes (index, red, green, blue) of the last palette raster read, or nil. The frame alone
    // owns it; ReleasePalette frees it earlier than the next load.
    std::unique_ptr<quint8[]> Palette;
    void ReleasePalette() { Palette.reset(); }

    // ZoomLevel + Step, kept within 1..100, then ApplyZoom.
    void ChangeZoom(qint32 Step);
    // The image view's scale for ZoomLevel (level 1 leaves it alone).
    void ApplyZoom();
    // The wheel: one forward notch (120) zooms out by two levels.
    void FrameMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta, const QPoint &MousePos,
                         bool &Handled);
    void ImageMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void ImageMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void ImageMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    // Copies Width * 3 bytes of each row of Pixels into the matching scan line of Bitmap (a 24-bit picture of Width
    // x Height, as LoadRasterPreview makes it) and shows a copy of it, smoothed linearly. False, nothing shown, for
    // a picture of another kind or a buffer too short for it.
    bool ShowPreviewBitmap(QImage &Bitmap, qint32 Width, const QByteArray &Pixels, qint32 Height);

    // Reads the raster down-sampled to fit the box: Pixels gets Height rows of Width * 3 bytes (blue, green, red;
    // uppermost row first, no padding), Bitmap a new 24-bit picture of Width x Height (the former one freed),
    // ColorMap the raster's colour map (grey and palette rasters) and Palette the palette of a palette raster.
    // Runs the hidden progress window; ProgressAbort stops the reading with the unread rows white and the result
    // true. False when the raster cannot be opened or read (Pixels empty, the progress window closed).
    bool LoadRasterPreview(const QString &FileName, const ComPtr<IMRRaster> &Raster, const ComPtr<IMRRowReader> &Reader,
                           std::array<quint8, 256> &ColorMap, qint32 BoxWidth, qint32 BoxHeight,
                           std::unique_ptr<QImage> &Bitmap, qint32 &Width, qint32 &Height, QByteArray &Pixels);

protected:
    void wheelEvent(QWheelEvent *Event) override;
};

// The file name's extension (with its dot) and Ext compared in upper case.
bool HasFileExt(const QString &FileName, const QString &Ext);
// A table of 256 entries of 4 bytes, zero where the source gives none: each of the first Count source entries
// (Count modulo 256, 0 meaning 256; no more than Entries holds) goes to the entry its first byte names, with a zero
// red byte made 1 when NoZero is set. Nil when no memory is left.
std::unique_ptr<quint8[]> BuildPalette256(const QByteArray &Entries, qint32 Count, bool NoZero);
// Sets the mode of the raster's palette object; answers the former mode.
qint32 SwapPaletteMode(const ComPtr<IMRRaster> &Raster, qint32 Value);
