// The drawing core of the shape editor: the paper a vector shape is shown and edited on, the editing items that
// wrap its elements (with their resize, vertex and rotation handles), the item list with the selection, the state
// machine that turns mouse gestures into edits, and the vertex collector of lines.
//
// Positions of handles and of the pointer are pixels of the paper control; the geometry of elements is in symbol
// units. The unit origin is the paper's upper-left corner, y points down, and positive angles turn clockwise on the
// screen, as the elements are drawn.
//
// The handles are drawn by the paper over the elements and hit-tested there; a press on a visible handle sends that
// handle every move and the release until the button goes up. The preview outlines of a gesture are drawn over a
// snapshot of the paper taken when the gesture starts: each new outline replaces the previous one.
#pragma once

#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"
#include "platform/uTypes.h"

#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class IMRLanguageManager;
class QPainter;
class TShapeDef_;
class TShapeElement_;
class TShapeLineElement_;
class TEditShapeItem_;
class TEditShapeList_;
class TLineManager_;
class TMouseActionManager_;
class TPaper_;
class TSizeBoxes_;

// ---------------------------------------------------------------------------------------------------------------
// Plain geometry (no widgets)

// Unit lengths and pixels for a scale kind: 0 zoom in percent, 1 scale 1 : Zoom, 2 relative scale (lengths at
// 1 : RelScale, shown at 1 : Zoom); any other kind gives 0. Kind 2 with RelScale 0 gives 0 both ways, and so does
// any result that would not be a finite number.
double KindUnitsToPixels(double Value, qint32 ScaleKind, qint32 Zoom, qint32 RelScale, double Dpi);
double KindPixelsToUnits(double Value, qint32 ScaleKind, qint32 Zoom, qint32 RelScale, double Dpi);

// The unrotated point of a box's handle: resize handles 0 (L, T), 1 (X, T), 2 (R, T), 3 (L, Y), 4 (R, Y), 5 (L, B),
// 6 (X, B), 7 (R, B); rotation handles 0 (L, T), 1 (R, T), 2 (L, B), 3 (R, B). (X, Y) is the box's centre.
QPointF BoxResizeHandlePoint(float X, float Y, float Width, float Height, qint32 Handle);
QPointF BoxRotateHandlePoint(float X, float Y, float Width, float Height, qint32 Handle);
// A line's rotation handles on the corners of its bounds: 0 (min X, min Y), 1 (max X, min Y), 2 (max X, max Y),
// 3 (min X, max Y).
QPointF BoundsRotateHandlePoint(float MinX, float MinY, float MaxX, float MaxY, qint32 Handle);

// The box (pixels) after resize handle Handle was dragged by (DX, DY); not normalised.
QRectF ResizedBox(const QRectF &Box, qint32 Handle, double DX, double DY);
// A negative width moves the left edge by it and becomes positive; the same for the height.
QRectF NormalizedBox(const QRectF &Box);

// The angle (degrees) a drag of the unrotated handle point C to the pointer P turns an element about its rotation
// centre R: VectorAngle (R to P) - VectorAngle (C to R) + 180. 0 for points that are not finite.
double DragRotateAngle(const QPointF &R, const QPointF &C, const QPointF &P);
// P turned by Angle degrees about C, clockwise on the screen for positive angles.
QPointF RotatedAbout(const QPointF &C, const QPointF &P, double Angle);
// The same with the offsets from C taken to the nearest whole pixel.
QPointF RotatedAboutToPixels(const QPointF &C, const QPointF &P, double Angle);

// Whether (UX, UY) hits the element: rectangles, pictures, closed lines and ellipses (full or pie) by their area,
// arcs and open lines within 0.05 units of the curve; each turned by its RotateAngle about its rotation centre.
bool HitTestElement(const TShapeElement_ &Element, float UX, float UY);

// Where a vertex goes when it is inserted next to the active vertex Active (0 <= Active < Count) of a line: the
// new vertex is the midpoint of the vertices First and Second and takes the place Position (Count appends it).
// False when nothing can be inserted there.
bool VertexInsertPair(qint32 Count, bool Closed, qint32 Active, bool After, qint32 &First, qint32 &Second,
                      qint32 &Position);

// ---------------------------------------------------------------------------------------------------------------
// The screen cursor: a cursor number of the shape editor (CR_ROTATE ... CR_PICTURE), crSizeAll or crDefault.

constexpr int crDefault = 0;
constexpr int crSizeAll = -22;
void SetScreenCursorNumber(int Number);
int ScreenCursorNumber();

// ---------------------------------------------------------------------------------------------------------------
// Handles

using THandleMouseEvent
    = std::function<void(void *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using THandleMoveEvent = std::function<void(void *Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

// One handle: a small square of the paper (style 0 rotation, style 1 resize and vertex handles).
class TSizeBox_ {
public:
    TSizeBox_(TSizeBoxes_ *Owner, qint32 Kind, qint32 Style);
    ~TSizeBox_();
    TSizeBox_(const TSizeBox_ &) = delete;
    TSizeBox_ &operator=(const TSizeBox_ &) = delete;

    TSizeBoxes_ *const Owner;
    qint32 Kind; // position number within its set
    const qint32 Style;
    QRect Shape; // where the square is, in paper pixels
    std::function<void(TSizeBox_ *, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown, OnMouseUp;
    std::function<void(TSizeBox_ *, Qt::KeyboardModifiers, int, int)> OnMouseMove;

    bool Visible() const;
    // CR_ROTATE for rotation handles, CR_MOVE for the others.
    int Cursor() const;
    // Centres the square (of the paper's size for the style) on the pixel (X, Y).
    void CenterOn(double X, double Y);
    QColor BrushColor() const;
    TPaper_ *Paper() const;

    // The paper's mouse events for this handle (paper coordinates).
    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
};

// A set of handles, shown or hidden together; it owns them.
class TSizeBoxes_ {
public:
    explicit TSizeBoxes_(TEditShapeItem_ *Owner);

    std::function<void(TSizeBox_ *, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown, OnMouseUp;
    std::function<void(TSizeBox_ *, Qt::KeyboardModifiers, int, int)> OnMouseMove;
    TEditShapeItem_ *const Owner;

    qint32 Count() const { return qint32(FItems.size()); }
    TSizeBox_ *GetItem(qint32 Index) const { return FItems.at(size_t(Index)).get(); }
    qint32 IndexOf(const TSizeBox_ *Box) const;
    // Wires the handle's callbacks to the set; gives its index.
    qint32 Add(std::unique_ptr<TSizeBox_> Box);
    void Delete(qint32 Index);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    // The visible handle whose square holds the pixel, or null.
    TSizeBox_ *HandleAt(int X, int Y) const;
    TPaper_ *Paper() const;

private:
    std::vector<std::unique_ptr<TSizeBox_>> FItems;
    bool FVisible = false;
};

// ---------------------------------------------------------------------------------------------------------------
// Editing items

class TEditShapeItem_ {
public:
    TEditShapeItem_(TEditShapeList_ *Owner, TShapeElement_ *Element);
    virtual ~TEditShapeItem_();
    TEditShapeItem_(const TEditShapeItem_ &) = delete;
    TEditShapeItem_ &operator=(const TEditShapeItem_ &) = delete;

    TShapeElement_ *const Element;
    qint32 Handle = -1; // handle dragged with the left button
    int PressX = 0, PressY = 0;
    qint32 ItemKind = 0; // 0 line, 1 ellipse, 2 rectangle, 3 arc, 257 picture
    qint32 Mode = 0; // 0 no handles, 1 resize (vertex) handles, 2 rotation handles
    TEditShapeList_ *const Owner;
    const std::unique_ptr<TSizeBoxes_> RotateHandles;
    bool Selected = false;
    qint32 ActiveHandle = -1; // handle pressed last, any button, either set
    const std::unique_ptr<TSizeBoxes_> ResizeHandles;

    virtual void RotateHandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void RotateHandleMove(TSizeBox_ *Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void RotateHandleUp(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void ResizeHandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void ResizeHandleMove(TSizeBox_ *Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void ResizeHandleUp(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual TShapeElement_ *GetElement() const { return Element; }
    virtual bool DeleteActiveVertex() { return false; }
    // Places and shows the handles of the mode again and returns the mouse action to its return state.
    virtual void EndDrag(int X, int Y);
    virtual bool InsertVertex(bool After) { return false; }
    virtual bool HitTest(float UX, float UY) const;
    virtual void PlaceRotateHandles() = 0;
    virtual void PlaceResizeHandles() = 0;
    virtual bool SetActiveVertex(float UX, float UY) { return false; }
    // Units; the base resets the rotation centre.
    virtual void MoveBy(float DX, float DY);

    void SetMode(qint32 Value);
    void ToggleMode();
    void RefreshHandles();
    void ShowHandles(bool Show);
    // The element's outline in the paper's preview pen, shifted by (DX, DY) pixels.
    void DrawDragged(int DX, int DY);
    QString GetKindKey() const;
    // The code of the item in context-menu kinds: 0 line, 1 ellipse, 2 rectangle, 3 picture, 4 arc.
    qint32 HandleMenuCode() const;
    qint32 Index() const;
    TPaper_ *Paper() const;

protected:
    // Centres the handle on the unit point turned as the element is drawn.
    void PlaceAt(TSizeBox_ *Box, float UX, float UY);
    qint32 GetState() const;
    void SetState(qint32 State);
    // The paper's OnElementChange with this item's index.
    void ElementChanged();
    // The common part of the handle presses, moves and releases (Rotate: the rotation set).
    void HandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, int X, int Y, bool Rotate);
    // True when the subclass should draw its preview.
    bool HandleMove(int X, int Y, bool Rotate);
    void HandleUp(Qt::MouseButton Button, int X, int Y, bool Rotate);
    void AddHandles(qint32 ResizeCount);
};

// The box-shaped items: ellipse, rectangle, arc and picture (centre, width and height).
class TEditBoxItem_ : public TEditShapeItem_ {
public:
    TEditBoxItem_(TEditShapeList_ *Owner, TShapeElement_ *Element, qint32 Kind);
    void RotateHandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                          int Y) override;
    void RotateHandleMove(TSizeBox_ *Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void RotateHandleUp(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void ResizeHandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                          int Y) override;
    void ResizeHandleMove(TSizeBox_ *Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void ResizeHandleUp(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void EndDrag(int X, int Y) override;
    void PlaceRotateHandles() override;
    void PlaceResizeHandles() override;
    void MoveBy(float DX, float DY) override;

    // The element's box: centre, width and height.
    float &BoxX() const;
    float &BoxY() const;
    float &BoxWidth() const;
    float &BoxHeight() const;

protected:
    // The box in pixels after the resize drag to (X, Y), not normalised.
    QRectF DraggedBox(int X, int Y) const;
    double DraggedAngle(int X, int Y) const;
    // The outline of the element's kind in the box (pixels), turned by Angle about (CX, CY).
    virtual void DrawOutline(const QRectF &Box, double Angle, double CX, double CY) = 0;
};

class TEditEllipseItem_ : public TEditBoxItem_ {
public:
    TEditEllipseItem_(TEditShapeList_ *Owner, TShapeElement_ *Element);

protected:
    void DrawOutline(const QRectF &Box, double Angle, double CX, double CY) override;
};

class TEditRectangleItem_ : public TEditBoxItem_ {
public:
    TEditRectangleItem_(TEditShapeList_ *Owner, TShapeElement_ *Element, qint32 Kind = 2);

protected:
    void DrawOutline(const QRectF &Box, double Angle, double CX, double CY) override;
};

class TEditArcItem_ : public TEditBoxItem_ {
public:
    TEditArcItem_(TEditShapeList_ *Owner, TShapeElement_ *Element);

protected:
    void DrawOutline(const QRectF &Box, double Angle, double CX, double CY) override;
};

class TEditPictureItem_ : public TEditRectangleItem_ {
public:
    TEditPictureItem_(TEditShapeList_ *Owner, TShapeElement_ *Element);
};

class TEditLineItem_ : public TEditShapeItem_ {
public:
    TEditLineItem_(TEditShapeList_ *Owner, TShapeElement_ *Element);
    TShapeLineElement_ *Line() const;

    void RotateHandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                          int Y) override;
    void RotateHandleMove(TSizeBox_ *Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void RotateHandleUp(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void ResizeHandleDown(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                          int Y) override;
    void ResizeHandleMove(TSizeBox_ *Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void ResizeHandleUp(TSizeBox_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    bool DeleteActiveVertex() override;
    void EndDrag(int X, int Y) override;
    bool InsertVertex(bool After) override;
    void PlaceRotateHandles() override;
    void PlaceResizeHandles() override;
    bool SetActiveVertex(float UX, float UY) override;
    void MoveBy(float DX, float DY) override;

private:
    // The active handle as a vertex number, -1 when the handle pressed last is no vertex handle.
    qint32 ActiveVertex() const;
    bool FActiveIsVertex = false;
    double DraggedAngle(int X, int Y) const;
};

// ---------------------------------------------------------------------------------------------------------------
// The item list: one item per element of the shape, in the shape's order; it owns the items.

class TEditShapeList_ {
public:
    explicit TEditShapeList_(TPaper_ *Paper);
    ~TEditShapeList_();
    TEditShapeList_(const TEditShapeList_ &) = delete;
    TEditShapeList_ &operator=(const TEditShapeList_ &) = delete;

    TShapeDef_ *Shape = nullptr;
    std::function<void(TEditShapeList_ *Sender, qint32 Index)> OnDeselect;
    std::function<void(TEditShapeList_ *Sender, qint32 Index)> OnSelect;
    TPaper_ *const Paper;

    qint32 Count() const { return qint32(FItems.size()); }
    TEditShapeItem_ *GetItem(qint32 Index) const;
    qint32 IndexOf(const TEditShapeItem_ *Item) const;
    qint32 FirstSelected() const;
    void LoadShape(TShapeDef_ *AShape);
    qint32 AddItem(TShapeElement_ *Element);
    qint32 AddRectangle(float X, float Y, float W, float H);
    qint32 AddEllipse(float X, float Y, float W, float H);
    qint32 AddArc(float X, float Y, float W, float H);
    qint32 AddPicture(float X, float Y, float W, float H);
    qint32 AddLine();
    qint32 Duplicate(TEditShapeItem_ *Item);
    void Select(qint32 Index);
    void MoveItem(qint32 From, qint32 To);
    bool SetBorderColor(quint32 Color);
    bool SetFillColor(quint32 Color);
    bool ClearBorder();
    bool ClearFill();
    // Frees the item (unselecting it first when it is selected); the element stays with the shape.
    void Delete(qint32 Index);
    void Clear();

private:
    // Appends the element to the shape and its item to the list.
    qint32 AppendElement(std::unique_ptr<TShapeElement_> Element);
    qint32 AddBox(qint32 Kind, float X, float Y, float W, float H);
    std::vector<std::unique_ptr<TEditShapeItem_>> FItems;
};

// ---------------------------------------------------------------------------------------------------------------
// Mouse actions

// States of the mouse actions.
enum : qint32 {
    maSelect = 0,
    maSelectRequest = 1,
    maElementPressed = 2,
    maElementMove = 3,
    maElementRightPressed = 4,
    maElementCopy = 5,
    maRectTool = 6,
    maRectDraw = 7,
    maEllipseTool = 8,
    maEllipseDraw = 9,
    maLineTool = 10,
    maLineDraw = 11,
    maResizePressed = 12,
    maResizeDrag = 13,
    maRotatePressed = 14,
    maRotateDrag = 15,
    maPictureTool = 18,
    maPictureDraw = 19,
    maArcTool = 20,
    maArcDraw = 21,
};

class TMouseActionManager_ {
public:
    explicit TMouseActionManager_(TPaper_ *Paper);

    qint32 ReturnState = 0;
    qint32 State = 0;
    qint32 Current = -1;
    int PressOffsetX = 0, PressOffsetY = 0;
    int DownX = 0, DownY = 0;
    TPaper_ *const Paper;

    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
    void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Finish(Qt::MouseButton Button, int X, int Y);
    void SetState(qint32 New);
    void Cancel();
    void UpdateCursor();

private:
    // True when the release was a click; a left click selects or toggles the handles, another button asks for the
    // context menu.
    bool ClickTest(Qt::MouseButton Button, int X, int Y);
    // A new item after drawing: resize handles, the only selected item, OnElementAdd.
    void TakeNewItem(qint32 Index);
    void ClearSelectionForTool();
    qint32 HitAt(int X, int Y) const;
};

// ---------------------------------------------------------------------------------------------------------------
// The vertex collector: a working copy of a line in paper pixels.

struct TLineVertex_ {
    float X = 0;
    float Y = 0;
};

class TLineManager_ {
public:
    explicit TLineManager_(TPaper_ *Paper);

    bool Closed = false;
    TPaper_ *const Paper;
    float PointerX = 0, PointerY = 0;

    qint32 Count() const { return qint32(FItems.size()); }
    TLineVertex_ *GetVertex(qint32 Index) const { return FItems.at(size_t(Index)).get(); }
    qint32 IndexOf(float X, float Y) const;
    void AddVertex(float X, float Y);
    void Delete(qint32 Index);
    void LoadFromLine(TEditLineItem_ *Item);
    void RotateVertices(double Angle, double CX, double CY);
    // The vertices, then (PointerX, PointerY) when WithPointer is set.
    void GetPoints(bool WithPointer, std::vector<QPointF> &Points) const;
    void Clear();

private:
    std::vector<std::unique_ptr<TLineVertex_>> FItems;
};

// ---------------------------------------------------------------------------------------------------------------
// The paper

class TPaper_ : public QWidget {
public:
    explicit TPaper_(QWidget *Parent = nullptr);
    ~TPaper_() override;

    TColor OutsideColor;
    quint32 PreviewColor = 0xFF0080FFu; // ARGB
    float PreviewWidth = 0;
    const std::unique_ptr<TEditShapeList_> Items;
    const std::unique_ptr<TLineManager_> LineManager;
    ComPtr<IMRLanguageManager> Language;
    const std::unique_ptr<TMouseActionManager_> MouseActions;
    TColor PaperColor;
    TColor RotateHandleColor = 0xC0DCC0; // RGB (192, 220, 192), red in the low byte
    int RotateHandleSize = 9;
    TColor ResizeHandleColor = 0xF0CAA6; // RGB (166, 202, 240)
    int ResizeHandleSize = 9;
    TColor ShadowColor;
    TColor HandleFrameColor;

    std::function<void(TPaper_ *Sender)> OnSelectionChange;
    std::function<void(TPaper_ *Sender, qint32 Index)> OnElementChange;
    std::function<void(TPaper_ *Sender, qint32 Index)> OnElementAdd;
    std::function<void(TPaper_ *Sender, float UX, float UY)> OnCursorMove;
    std::function<void(TPaper_ *Sender)> OnActionEnd;
    std::function<void(TPaper_ *Sender)> OnStateChange;
    std::function<void(TPaper_ *Sender, int X, int Y, qint32 Kind)> OnContextMenu;
    // The control's own mouse, enter, leave and resize events.
    std::function<void(TPaper_ *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseDown,
        OnMouseUp;
    std::function<void(TPaper_ *Sender, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseMove;
    std::function<void(TPaper_ *Sender)> OnMouseEnter, OnMouseLeave, OnResize;

    qint32 Margin() const { return FMargin; }
    float PaperWidth() const { return FPaperWidth; }
    float PaperHeight() const { return FPaperHeight; }
    qint32 Zoom() const { return FZoom; }
    qint32 RelScale() const { return FRelScale; }
    qint32 ScaleKind() const { return FScaleKind; }
    double Dpi() const { return FDpi; }
    const QImage &Snapshot() const { return FSnapshot; }

    float UnitsToPixels(float Value) const;
    float PixelsToUnits(float Value) const;
    QPointF UnitsToScreen(float UX, float UY) const;
    QPointF ScreenToUnits(float X, float Y) const;
    // Pixels per unit of the drawing (what the conversions use).
    double PixelsPerUnit() const;

    void SetMargin(qint32 Pixels);
    void SetPaperWidth(float Units);
    void SetPaperHeight(float Units);
    void SetZoom(qint32 Value);
    void SetRelScale(qint32 Value);
    void SetScaleKind(qint32 Kind);
    void ReadShapeSize();
    void UpdateSize();

    qint32 GetState() const;
    void SetState(qint32 State);
    qint32 HitTest(float UX, float UY) const;

    void CaptureBackground();
    void RestoreBackground();
    void FreeBackground();
    void DrawRubberRect(double X, double Y, double W, double H, double Angle, double CX, double CY);
    void DrawRubberEllipse(bool Pie, double X, double Y, double W, double H, double Start, double Sweep, double Angle,
                           double CX, double CY);
    void DrawRubberArc(double X, double Y, double W, double H, double Angle, double CX, double CY, double Start,
                       double Sweep);
    void DrawRubberLine(bool WithPointer, float X, float Y);
    // A preview drawn by the caller's routine (pixels of the control, preview pen set).
    void DrawPreview(std::function<void(QPainter &)> Draw);
    bool HasPreview() const { return bool(FPreview); }

    void HandleKey(int Key, Qt::KeyboardModifiers Shift);
    void CloseOpenSelectedLine(int Key);

    void ItemSelected(TEditShapeList_ *Sender, qint32 Index);
    void ItemDeselected(TEditShapeList_ *Sender, qint32 Index);

    // The whole paper (background, elements, visible handles) on a painter of the control's size.
    void PaintPaper(QPainter &G) const;
    // What the control shows: the snapshot and the newest preview during a gesture, else the paper and the preview.
    void Render(QPainter &G) const;
    // The handle the mouse works on, if any.
    TSizeBox_ *GrabbedHandle() const { return FGrabbed; }
    // The last pointer position over the control.
    QPoint LastPointer() const { return FLastPointer; }
    // The visible handle at the pixel, or null.
    TSizeBox_ *HandleAt(int X, int Y) const;
    // A handle that is being freed: the mouse no longer works on it.
    void ForgetHandle(const TSizeBox_ *Box);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    // Restores the background and draws the collected line to the last pointer position.
    void RedrawLinePreview();
    QPen PreviewPen() const;
    void SetPreviewPath(const QPainterPath &Path);

    qint32 FMargin = 0;
    float FPaperWidth = 10;
    float FPaperHeight = 10;
    qint32 FZoom = 100;
    qint32 FRelScale = 0;
    qint32 FScaleKind = 0;
    double FDpi = 96;
    QImage FSnapshot;
    std::function<void(QPainter &)> FPreview;
    TSizeBox_ *FGrabbed = nullptr;
    QPoint FLastPointer;
};
