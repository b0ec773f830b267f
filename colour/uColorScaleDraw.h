// The colour-scale control: a band of colours, one pixel column per output colour of its own colour scale, under
// a row of markers, one per stop. Clicking a marker selects its stop, dragging it moves an inner stop; presses on
// the band and on the marker row are reported to the owner (which creates stops there).
//
// Geometry (W, H the control's size): the marker row is y 0..19; the band's frame runs from (14, 20) to
// (W - 14, H - 15); output colour i is the column x = i + 15 from y = 21 up to H - 16 (excluded); the scale always
// has W - 30 colours.
#pragma once

#include "foundation/uControlEvents.h"
#include "platform/uTypes.h"

#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class TColorItem_;
class TColorScale_;
class TColorScaleDraw;

class TColorDrawItem;
using TColorDrawItemEvent = std::function<void(QObject *Sender, TColorDrawItem *Item)>;
using TColorDrawItemPosEvent = std::function<void(QObject *Sender, TColorDrawItem *Item, int Position)>;
// A mouse press at (X, Y); Double for the second press of a double-click.
using TColorScaleMouseEvent = std::function<void(QObject *Sender, Qt::MouseButton Button,
                                                 Qt::KeyboardModifiers Shift, int X, int Y, bool Double)>;

// A marker: an 11 x 11 panel shaped as a triangle (inner stops) or a square (start and end stop).
class TColorDrawItem : public QWidget {
    Q_OBJECT
public:
    TColorDrawItem(TColorScaleDraw *Control, TColorItem_ *Stop);

    TColorItem_ *Stop() const { return FStop; }
    TColorScaleDraw *Control() const { return FControl; }
    bool Selected() const { return FSelected; }
    // The highlight colour when selected, the window colour otherwise.
    void SetSelected(bool Value);
    bool Triangle() const { return FTriangle; }
    void SetTriangle(bool Value);
    // The region that gives the marker its shape.
    QRegion Shape() const { return FRegion; }

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    TColorScaleDraw *FControl;
    TColorItem_ *FStop;
    bool FSelected = false;
    bool FTriangle = false;
    QRegion FRegion;
};

// The markers of a control (owned: deleting an entry frees its marker) with the drag state.
class TColorDrawItems {
public:
    explicit TColorDrawItems(TColorScaleDraw *Control);
    ~TColorDrawItems();
    TColorDrawItems(const TColorDrawItems &) = delete;
    TColorDrawItems &operator=(const TColorDrawItems &) = delete;

    TColorScaleDraw *Control() const { return FControl; }
    bool Destroying = false;
    int Count() const { return int(FItems.size()); }
    TColorDrawItem *GetItem(int Index) const;
    void Add(TColorDrawItem *Item);
    void Delete(int Index);
    int IndexOf(const TColorDrawItem *Item) const;
    // The index of the marker of Stop, -1 when none.
    int IndexOfStop(const TColorItem_ *Stop) const;
    // The first selected marker, nullptr when none.
    TColorDrawItem *Selected() const;
    // Selects Item (nullptr: none) and unselects every other marker, then fires the select event.
    void Select(TColorDrawItem *Item);
    // Orders the markers by their stops' positions.
    void Sort();

    // The events the control forwards as its own.
    std::function<void(TColorDrawItem *Item, int Position)> OnItemMoved;
    std::function<void(TColorDrawItem *Item, int Position)> OnItemMoving;
    std::function<void(TColorDrawItem *Item)> OnSelectItem;

    // Drag state.
    bool Dragging() const { return FDragging; }
    int GrabOffset() const { return FGrabOffset; }
    int GrabIndex() const { return FGrabIndex; }

    // The mouse on a marker (X in the marker's pixels).
    void ItemMouseDown(TColorDrawItem *Item, Qt::MouseButton Button, int X);
    void ItemMouseMove(TColorDrawItem *Item, Qt::MouseButtons Buttons, int X);
    void ItemMouseUp(TColorDrawItem *Item, Qt::MouseButton Button, int X);

private:
    TColorScaleDraw *FControl;
    std::vector<TColorDrawItem *> FItems;
    bool FDragging = false;
    bool FGrabbed = false; // the press that may start a drag
    int FGrabOffset = 0;
    int FGrabIndex = 0;
    // The stop position a marker dragged to its left edge (Left) with the mouse at X stands for.
    int DragPosition(TColorDrawItem *Item, int X) const;
};

class TColorScaleDraw : public QWidget {
    Q_OBJECT
public:
    explicit TColorScaleDraw(QWidget *Owner = nullptr);
    ~TColorScaleDraw() override;

    TColorScale_ *Scale() const { return FScale.get(); }
    TColorDrawItems *Markers() const { return FMarkers.get(); }
    TColorDrawItem *StartMarker() const { return FStartMarker; }
    TColorDrawItem *EndMarker() const { return FEndMarker; }

    TColorDrawItemEvent OnAddItem;
    TColorDrawItemEvent OnDeletingItem;
    TColorDrawItemPosEvent OnItemMoved;
    TColorDrawItemPosEvent OnItemMoving;
    TColorScaleMouseEvent OnItemsMouseDown;
    TColorScaleMouseEvent OnScaleMouseDown;
    TColorDrawItemEvent OnSelectItem;
    TKeyEvent OnKeyDown;

    // Sets the scale's Count to W - 30, places the markers and repaints.
    void Resize();
    // Places a marker over its stop's output index.
    void PlaceItem(TColorDrawItem *Item);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    std::unique_ptr<TColorDrawItems> FMarkers;
    std::unique_ptr<TColorScale_> FScale;
    TColorDrawItem *FStartMarker = nullptr;
    TColorDrawItem *FEndMarker = nullptr;
    void MouseDown(QMouseEvent *Event, bool Double);
    void ScaleItemAdded(TColorItem_ *Item);
    void ScaleItemDeleted(TColorItem_ *Item);
    void ScaleItemChange(TColorItem_ *Item);
    void ScaleRangeChanged(int FromIndex, int ToIndex);
};
