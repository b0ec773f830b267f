// A grid of text cells with fixed (heading) rows and columns, own scrolling by whole cells, a current cell and a
// rectangular selection, column and row sizing with the mouse, owner drawing and an in-place editor (TInplaceEdit)
// for the current cell. TStringGridEx (GridsEx.h) adds the per-cell editors.
//
// The placement of cells along one axis (columns or rows) is the plain TGridAxis below.
#pragma once

#include "foundation/uControlEvents.h"
#include "platform/uTypes.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <limits>

// Cell placement along one axis: cells of Extents[i] pixels, each followed by a grid line of LineWidth pixels;
// the first FixedCount cells stay in place, the others scroll so that cell First follows the fixed ones.
struct TGridAxis {
    QList<int> Extents;
    int FixedCount = 0;
    int LineWidth = 1;

    int Count() const { return int(Extents.size()); }
    // Pixels taken by the fixed cells and their lines.
    int FixedExtent() const;
    // The start of cell Index with First scrolled to the fixed cells' end; -1 for a scrolling cell before First.
    // The count stops at Limit: a cell that starts at Limit or beyond answers some start not below Limit.
    int CellStart(int Index, int First, int Limit = std::numeric_limits<int>::max()) const;
    // The cell at pixel Pos (lines belong to no cell); -1 when none.
    int CellAt(int Pos, int First, int ClientExtent) const;
    // The last cell that is wholly inside ClientExtent with First on top (First - 1 when not even First is).
    int LastFullyVisible(int First, int ClientExtent) const;
    // The greatest First that still fills ClientExtent (the last cell wholly visible); at least FixedCount.
    int MaxFirst(int ClientExtent) const;
};

enum TGridOption : int {
    goFixedVertLine = 0x0001,
    goFixedHorzLine = 0x0002,
    goVertLine = 0x0004,
    goHorzLine = 0x0008,
    goRangeSelect = 0x0010,
    goDrawFocusSelected = 0x0020,
    goRowSizing = 0x0040,
    goColSizing = 0x0080,
    goEditing = 0x0100,
    goTabs = 0x0200,
    goRowSelect = 0x0400,
    goAlwaysShowEditor = 0x0800,
    goThumbTracking = 0x1000,
};
using TGridOptions = int;

struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TGridRect &) const = default;
};

class TStringGrid;

// The in-place editor of the grid's current cell.
class TInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TInplaceEdit(TStringGrid *Grid);

    TStringGrid *Grid() const { return FGrid; }
    // Takes the current cell's text (selected) and its way of editing.
    virtual void UpdateContents();
    // Places the editor over a cell (client coordinates of the grid's viewport).
    virtual void Move(const QRect &CellRect);
    // Puts back the text the editor started with (in the cell too).
    void Reset();
    // The cell being edited.
    int EditCol() const { return FCol; }
    int EditRow() const { return FRow; }
    // Hiding, as the grid does it when the editor goes away.
    virtual void HideEditor();

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool event(QEvent *Event) override;
    // Keys the grid takes instead of the editor (navigation); true when sent to the grid.
    bool SendToGrid(QKeyEvent *Event);

private:
    friend class TStringGrid;
    TStringGrid *FGrid;
    int FCol = -1;
    int FRow = -1;
    QString FStartText;
};

using TDrawCellEvent = std::function<void(QObject *Sender, int ACol, int ARow, const QRect &Rect, int State)>;
using TSetEditEvent = std::function<void(QObject *Sender, int ACol, int ARow, const QString &Value)>;
using TGetEditEvent = std::function<void(QObject *Sender, int ACol, int ARow, QString &Value)>;

class TStringGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget *Owner = nullptr);
    ~TStringGrid() override;

    int ColCount() const { return FCols.Count(); }
    void SetColCount(int Value);
    int RowCount() const { return FRows.Count(); }
    void SetRowCount(int Value);
    int FixedCols() const { return FCols.FixedCount; }
    void SetFixedCols(int Value);
    int FixedRows() const { return FRows.FixedCount; }
    void SetFixedRows(int Value);
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int Value); // every column takes it
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int Value); // every row takes it
    int ColWidths(int Index) const;
    void SetColWidths(int Index, int Value);
    int RowHeights(int Index) const;
    void SetRowHeights(int Index, int Value);
    int GridLineWidth() const { return FCols.LineWidth; }
    void SetGridLineWidth(int Value);
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor Value);
    bool DefaultDrawing = true;

    // Empty outside the grid.
    QString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const QString &Value);
    // The texts of a row (all its columns).
    QStringList Rows(int ARow) const;

    int Col() const { return FCurrent.x(); }
    int Row() const { return FCurrent.y(); }
    void SetCol(int Value);
    void SetRow(int Value);
    // Moves the current cell (asking SelectCell first); false when refused or outside the scrolling cells.
    bool FocusCell(int ACol, int ARow, bool MoveAnchor = true);
    TGridRect Selection() const;
    // The anchor goes to the top-left corner, the current cell to the bottom-right one (no SelectCell).
    void SetSelection(const TGridRect &Value);
    int TopRow() const { return FTopLeft.y(); }
    void SetTopRow(int Value);
    int LeftCol() const { return FTopLeft.x(); }
    void SetLeftCol(int Value);
    int VisibleRowCount() const;
    int VisibleColCount() const;

    bool EditorMode() const { return FEditorMode; }
    void SetEditorMode(bool Value);
    void ShowEditor();
    void HideEditor();
    TInplaceEdit *InplaceEditor() const { return FEditor; }

    // The cell's rectangle in client (viewport) coordinates, without grid lines; null when not visible.
    QRect CellRect(int ACol, int ARow) const;
    // The cell at a client point; false outside the cells.
    bool MouseToCell(int X, int Y, int &ACol, int &ARow) const;
    // The painter while the grid paints, else nullptr.
    QPainter *Canvas() const { return FCanvas; }
    TGridAxis ColAxis() const { return FCols; }
    // The client area of the cells: the grid less its border and the shown scroll bars (also while hidden).
    int ViewWidth() const;
    int ViewHeight() const;
    TGridAxis RowAxis() const { return FRows; }

    TDrawCellEvent OnDrawCell;
    TSetEditEvent OnSetEditText;
    TGetEditEvent OnGetEditText;
    TControlNotifyEvent OnClick;
    TControlNotifyEvent OnDblClick;
    TControlNotifyEvent OnTopLeftChanged;
    TKeyEvent OnKeyDown;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

    // Hooks of the derived grids.
    virtual int GetEditStyle(int ACol, int ARow);
    virtual bool CanEditShow();
    virtual bool SelectCell(int ACol, int ARow);
    virtual void ColWidthsChanged() {}
    virtual void RowHeightsChanged() {}
    virtual QString GetEditText(int ACol, int ARow);
    virtual void SetEditText(int ACol, int ARow, const QString &Value);
    virtual void DblClick();
    // The editor took or lost the focus.
    virtual void EditorEntered() {}
    virtual void EditorExited() {}
    // The grid is being freed: no more events.
    bool Destroying() const { return FDestroying; }

    QSize sizeHint() const override;

protected:
    virtual TInplaceEdit *CreateEditor();
    virtual void DrawCell(QPainter &Canvas, int ACol, int ARow, const QRect &Rect, int State);
    // After TopRow or LeftCol changed.
    virtual void TopLeftChanged();
    // Before the user scrolls the rows (scroll bar or wheel).
    virtual void BeforeVScroll() {}
    // Frees the editor without any event; the destructors call it first.
    void DestroyEditor();
    // Keys the grid handles (navigation, editing); true when handled. Also receives keys the editor passes on.
    virtual bool GridKey(QKeyEvent *Event);

    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    bool event(QEvent *Event) override;

private:
    friend class TInplaceEdit;
    TGridAxis FCols;
    TGridAxis FRows;
    QList<QStringList> FCells; // [row][col]
    int FDefaultColWidth = 64;
    int FDefaultRowHeight = 24;
    TGridOptions FOptions;
    TColor FColor;
    TColor FFixedColor;
    QPoint FCurrent; // (col, row)
    QPoint FAnchor;
    QPoint FTopLeft; // (LeftCol, TopRow)
    bool FEditorMode = false;
    TInplaceEdit *FEditor = nullptr;
    QPainter *FCanvas = nullptr;
    int FWheelRest = 0;
    bool FSyncing = false;
    // Column or row sizing with the mouse: 1 column, 2 row, 0 none.
    int FSizing = 0;
    int FSizingIndex = -1;
    int FSizingStart = 0;
    int FSizingExtent = 0;
    bool FSelecting = false;
    bool FSettingFromEditor = false;
    bool FHidingEditor = false;
    bool FDestroying = false;

    void ResizeCells();
    void ClampPositions();
    void UpdateScrollBars();
    void UpdateEdit();
    void HideEdit(); // hides the editor window, keeping EditorMode
    void ScrollCurrentIntoView();
    bool MoveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show);
    int SizingTarget(const QPoint &Pos, int &Kind) const;
};
