// The overview window of a map window (TPreviewWindow_): a small dockable panel of the map window's form that shows
// the whole map (the layers marked for the overview) as a picture, with the map window's visible area drawn on it
// as a rectangle. Dragging the rectangle pans the map window, Ctrl-dragging a new rectangle zooms it, and moving the
// pointer over the picture shows its map coordinates in the status bar. The picture is drawn lazily: changes only
// invalidate it and the map window redraws it when it next needs it. Its state is the element "PreviewWindow".
#pragma once

#include "foundation/uSmallServices.h"
#include "legend/uMapGeometry.h"

#include <QDomDocument>
#include <QDomElement>
#include <QImage>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QDockWidget;
class QLabel;
class QObject;
class QWidget;
class TMapWindow_;
class TPreviewImageEvents;

class TPreviewWindow_ {
public:
    explicit TPreviewWindow_(TMapWindow_ *Owner);
    ~TPreviewWindow_();
    TPreviewWindow_(const TPreviewWindow_ &) = delete;
    TPreviewWindow_ &operator=(const TPreviewWindow_ &) = delete;

    // ---- fields
    bool AutoUpdate = true;
    QImage Bitmap;             // the overview drawing (map only, no rectangle)
    bool Closing = false;
    qint32 LastCS = 0;
    bool MouseInside = false;
    qint32 DragDX = 0, DragDY = 0;
    bool FirstDraw = true;
    QImage ShownBitmap;        // Bitmap with the visible-area rectangle: the picture shown
    qint32 FullScreenStatus = 0;
    qint32 DrawHeight = 0;
    double HMin = 0, HSize = 0;
    bool Moving = false;
    QString SavedStatusText;
    TMapWindow_ *Owner = nullptr;
    TIntRect FrameRect;        // the visible-area rectangle in image pixels
    bool ShowDescriptions = false;
    qint32 DragX = 0, DragY = 0;
    bool Updating = false;
    double VMin = 0, VSize = 0;
    qint32 DrawWidth = 0;
    bool Zooming = false;
    // The frame of a rotated map: the rotation centre (H, V), the four corners of the converted rectangle turned
    // by the angle and their unrotated sources, the box of the turned corners and the map units per pixel.
    struct TRotatedFrame {
        double Angle = 0; // degrees counter-clockwise
        TDoublePoint Centre;
        TDoublePoint Corners[4], Sources[4];
        TDoublePoint Min, Max;
        double PixelSize = 0;
    } Rotated;
    bool InUpdate = false;

    // The form's dockable panel tbPreviewWindow (the map window sets it when it has a form).
    QPointer<QDockWidget> Panel;
    // The cursor number the image shows now (1005 to 1008).
    qint32 ImageCursor = 0;
    // The request number of the last drawing call (tick count).
    quint32 LastRequest = 0;

    // ---- properties
    bool GetAutoUpdate() const { return AutoUpdate; }
    void SetAutoUpdate(bool Value);
    bool GetShowDescriptions() const { return ShowDescriptions; }
    void SetShowDescriptions(bool Value);
    bool IsVisible() const;
    void SetVisible(bool Value);
    bool IsValid() const { return HSize != 0 && VSize != 0; }
    void SetCaption(const QString &Text);
    void SetClosing(bool Value = true) { Closing = Value; }

    // ---- drawing
    void Invalidate();
    void Update();
    void UpdateViewPort();
    void AfterFitAll();

    // ---- input (the image's handlers, in pixels of the picture, and the keys the map window forwards)
    void CancelDrag();
    void KeyDown(int Key, Qt::KeyboardModifiers Shift = Qt::NoModifier);
    void KeyUp(int Key, Qt::KeyboardModifiers Shift = Qt::NoModifier);
    void ImageMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void ImageMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void ImageMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void ImageMouseEnter() {}
    void ImageMouseLeave();
    // The picture's pixel under a point of the image control (the picture is stretched over it).
    QPoint ImagePoint(int X, int Y) const;

    // ---- coordinate mapping between overview pixels and map coordinates
    QPoint GeoToPixel(double H, double V) const;
    void PixelToGeo(int X, int Y, double &H, double &V) const;

    // ---- the "PreviewWindow" element
    bool LoadFromXML(const QDomElement &Node);
    bool SaveToXML(QDomDocument &Document, QDomElement &Parent);

    // Size of the drawn overview (the panel's maximum client size).
    static constexpr int MaxClientWidth = 200, MaxClientHeight = 200;

private:
    std::unique_ptr<TPreviewImageEvents> FEvents;
    // The scratch values of a drawing pass, by legend item.
    struct TSavedLayer {
        qint32 Shown = 1, MinScale = 0, MaxScale = 0;
        qint32 DescriptionShown[3] = {-1, -1, -1};
    };
    std::vector<TSavedLayer> FSaved;

    QWidget *PanelBcg() const;
    QWidget *PreviewP() const;
    QLabel *PreviewI() const;
    qint32 CoordSys() const;
    bool IsRotated(double *Angle = nullptr) const;
    void Trace(const QString &Text) const;
    void LogError(const QString &Text) const;
    void ShowImage(const QImage &Image);
    void SetImageCursor(qint32 Cursor);
    // The cursor for the pointer's position (Ctrl 1008, Shift 1007, inside the frame 1005, else 1007).
    void SetCursorForPosition(Qt::KeyboardModifiers Shift);
    QPoint PointerPosition() const;
    // The drag feedback: a rectangle of FrameRect's size about the point, or the rubber band from the zoom start.
    void DrawFeedback(const QPoint &P);
    void DrawRubberBand(const QPoint &P);
    void PrepareLayers();
    void RestoreLayers();
    void ZoomToDraggedRect(int X1, int Y1, int X2, int Y2);
    void ComputeRotatedFrame(double Angle, double VMin, double HMin, double VSize, double HSize);
    void ShowCoordinates(int X, int Y);
};
