// The colour table: a scrollable grid of colour cells over a palette (TColorItems), with a selected and a focused
// cell, keyboard navigation and optional hot tracking. The cell geometry and the keyboard moves are the plain
// functions below.
#pragma once

#include "foundation/ColorItems.h"
#include "foundation/uControlEvents.h"

#include <QAbstractScrollArea>
#include <QRect>
#include <functional>

// The geometry of a colour table of Width x Height client pixels (without border).
struct TColorTableGeometry {
    int Count = 0;
    int ColCount = 7;
    int ColSpace = 4;
    int ItemHeight = 16;
    int Width = 160;
    int Height = 163;
    int ScrollBarWidth = 16; // the vertical bar's width, taken off Width while the bar is shown

    // Count / ColCount, rounded up.
    int Rows() const;
    // (Height - ColSpace) div ItemHeight, at least 0.
    int VisibleRows() const;
    bool ScrollBarShown() const { return Rows() > VisibleRows(); }
    double CellWidth() const;
    int VerticalMargin() const;
    // The first row (from 1) that still fills the page: Rows - VisibleRows + 1, at least 1.
    int MaxFirstRow() const;
    int ClampFirstRow(int Row) const;
    // The row (from 1) of item Index.
    int RowOf(int Index) const { return Index / ColCount + 1; }
    // The cell of column Col (from 0) in visible row VisibleRow (from 1); right() and bottom() are the last
    // pixels inside.
    QRect CellRect(int Col, int VisibleRow) const;
    // The cell of item Index with FirstRow at the top; null while the item is on no visible row.
    QRect ItemRect(int Index, int FirstRow) const;
    // The item whose visible cell contains (X, Y), edges included; -1 when none.
    int ItemAt(int X, int Y, int FirstRow) const;
};

// The item a key moves the focus to from item From (Qt key code; Ctrl held or not); -1 when the move leaves the
// palette (the focus stays then).
int ColorTableKeyTarget(int Key, bool Ctrl, int From, int Count, int ColCount, int VisibleRows);

class TColorTable : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TColorTable(QWidget *Owner = nullptr);
    ~TColorTable() override;

    // The palette, owned by the table, which uses its events; SetItems copies the items of another palette.
    TColorItems *Items() const { return FItems.get(); }
    void SetItems(const TColorItems &Value);
    int ColCount() const { return FColCount; }
    void SetColCount(int Value);   // below 1 becomes 1
    int ColSpace() const { return FColSpace; }
    void SetColSpace(int Value);   // negative becomes 0
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value); // below 1 becomes 1
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    // When false, the Delete key removes the selected colour.
    bool ReadOnly = true;
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    TColorItem *SelectedItem() const { return FSelected; }
    void SetSelectedItem(TColorItem *Item);
    TColorItem *FocusedItem() const { return FFocused; }
    void SetFocusedItem(TColorItem *Item);
    // The item at a client point, nullptr outside the visible cells.
    TColorItem *ItemAtPos(int X, int Y) const;
    TColorItem *ItemAt(int X, int Y) const { return ItemAtPos(X, Y); }
    void ScrollIntoView(TColorItem *Item);
    bool IsItemVisible(TColorItem *Item) const;
    int FirstRow() const { return FFirstRow; }
    void SetFirstRow(int Row);
    TColorTableGeometry Geometry() const;
    // The client rectangle of the item's cell; null when not visible.
    QRect ItemRect(TColorItem *Item) const;
    // The painter while the table paints, else nullptr.
    QPainter *Canvas() const { return FCanvas; }

    std::function<void(QObject *Sender, TColorItem *Item)> OnChangeSelect;
    std::function<void(QObject *Sender, TColorItem *Item)> OnChangeFocusedItem;
    TControlNotifyEvent OnChangeCountItems;
    // Replaces the built-in drawing of one cell.
    std::function<void(QPainter *aCanvas, const QRect &aRect, bool Selected, bool Focused, int Index)>
        OnDrawColorItem;
    TControlNotifyEvent OnMouseEnter;
    TControlNotifyEvent OnMouseLeave;
    TMouseEvent OnMouseDown;

    QSize sizeHint() const override { return QSize(160, 163); }

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void scrollContentsBy(int Dx, int Dy) override;

private:
    std::unique_ptr<TColorItems> FItems;
    int FColCount = 7;
    int FColSpace = 4;
    int FItemHeight = 16;
    bool FFlat = false;
    TBorderStyle FBorderStyle = bsNone;
    TColor FColor;
    TColorItem *FSelected = nullptr;
    TColorItem *FFocused = nullptr;
    int FFirstRow = 1;
    bool FPainting = true;
    QPainter *FCanvas = nullptr;
    int FWheelRest = 0;

    void BindItems();
    void UpdateScrollBar();
    void DrawCell(QPainter &Canvas, const QRect &Rect, bool Selected, bool Focused, int Index);
    void KeyMove(int Key, bool Ctrl);
};
