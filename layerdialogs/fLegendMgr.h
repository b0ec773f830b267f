// The legend manager: a modal list of one map window's layers for sorting, reordering, renaming, switching,
// deleting and opening the property dialog that fits the selected layers. The row order is only a proposal while
// the window is open; it is carried over to the legend when the window closes (not after acClose2).
#pragma once

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QDropEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TMapLegend_;
class TMapLegendItem_;
class ILayerDialogsHost;

// The kind of a layer's row: its type key, image and the code of the several-layers dialog.
struct TLegendMgrRowKind {
    const char *TypeKey = nullptr; // nil: a kind outside the table (no type text, no image)
    int Image = -1;
    int Code = 0; // mlpPoints … mlpTexts; 0 for layers without a several-layers dialog
};
TLegendMgrRowKind LegendMgrRowKind(const TMapLegendItem_ *Layer);

// Whether a drop at Y over a row spanning Upper..Lower goes before it: the upper half, the half taken exactly.
bool LegendMgrDropBefore(int Y, int Upper, int Lower);

// The list's cursors in move mode: the application's cursor 1004 over a row the marked rows can go to, the no-drop
// cursor over the marked rows and over empty space.
constexpr int LegendMgrMoveCursor = 1004;
constexpr int LegendMgrNoDropCursor = -13;

// The picture of the image catalogue that shows an image number of the manager's commands, submenus and rows
// (1 to 23); empty for a number without a picture.
QString LegendMgrImageName(int Image);

class TLegendMgrF : public QDialog {
    Q_OBJECT
public:
    TLegendMgrF(QWidget *Owner, TMapLegend_ *Legend);
    ~TLegendMgrF() override;

    TMapLegend_ *Legend = nullptr;
    int MoveMode = 0;
    // The cursor number of the list in move mode (LegendMgrMoveCursor or LegendMgrNoDropCursor; 0 outside it).
    int ListCursor() const { return MoveCursor; }
    QList<QTreeWidgetItem *> MarkedRows;
    int SortCode = 0;

    QTreeWidget *lvItems = nullptr;
    QPushButton *btRefresh = nullptr, *btClose = nullptr, *btClose2 = nullptr, *btHelp = nullptr;
    QLabel *im2 = nullptr;
    QToolBar *TBToolbar1 = nullptr;
    QMenuBar *TBToolbar2 = nullptr;
    QMenu *TBPopupMenu1 = nullptr;

    QAction *acProperties, *acDelete, *acRefresh, *acVisible, *acNotVisible, *acPoints, *acLines, *acAreas, *acTexts,
        *acGrids, *acMapSheets, *acBinRasters, *acColRasters, *acRasEdges, *acMoveDown, *acMoveUp, *acBringToFront,
        *acSendToBack, *acMoveAfter, *acMoveBefore, *acZnackyDBF, *acZnackyDBF_Color, *acZnackyDBF_Symbol,
        *acSetDefaultView, *acZoomToSelected, *acHelp, *acClose, *acClose2, *acRename;
    QAction *acSortByLayers, *acSortByName, *acSortByVisible, *acSortByType, *acSortByDataSource, *acSortByFileSource;
    QAction *acSelAll, *acUnSelAll, *acInvertSel, *acSelPoints, *acSelLines, *acSelAreas, *acSelTexts, *acSelVectors,
        *acSelRasters, *acSelBinRasters, *acSelColorRasters, *acSelGrids, *acSelMapS;

    void LocalizeCaptions();
    void FillRows();
    void UpdateRow(QTreeWidgetItem *Row);
    QTreeWidgetItem *RowOfItem(const TMapLegendItem_ *Layer) const;
    static TMapLegendItem_ *LayerOfRow(const QTreeWidgetItem *Row);
    void LoadColumnWidths();
    void SaveColumnWidths();

    // Sorting.
    void SortBy(int Code);
    void SortRows(int Code);
    void UpdateSortChecks();
    static int CompareRows(const QTreeWidgetItem *A, const QTreeWidgetItem *B, int SortCode);

    // Moving.
    QTreeWidgetItem *MoveRow(QTreeWidgetItem *Row, int Index, bool Focused, bool Selected);
    // The rows in list order.
    QList<QTreeWidgetItem *> AllRows() const;
    // Puts the rows in the given order in one list update; the selected rows, and the rows of Selected, are
    // selected afterwards and the current row stays current.
    void SetRowOrder(const QList<QTreeWidgetItem *> &Order, const QList<QTreeWidgetItem *> &Selected);
    // Moves Row within Order as MoveRow moves it within the list: to Index counted before the row leaves its place
    // (a negative index is 0, one past the end appends).
    // Selects exactly the rows Selected answers true for, in one change of the selection.
    void SetSelectedRows(const std::function<bool(const QTreeWidgetItem *)> &Selected);
    static void PlanMove(QList<QTreeWidgetItem *> &Order, QTreeWidgetItem *Row, int Index);
    void MoveSelectedRows(QTreeWidgetItem *Target, bool Before, const QList<QTreeWidgetItem *> *Rows);
    QList<QTreeWidgetItem *> CollectSelectedRows() const;
    void SelectRows(const QList<QTreeWidgetItem *> &Rows);
    void StartMoveMode(int Mode);
    void EndMoveMode();
    void DropAt(const QPoint &Pos);
    void ApplyOrder();

    // Commands (states and the commands on layers).
    void UpdateCommandStates();
    void EnableCommands(bool Value);
    void RowPropertiesByDialog(QTreeWidgetItem *Row);
    void KindPropertiesByDialog(int Code);
    // Redraws the map window of the legend (after a layer dialog's OK).
    void RedrawMap();
    // UpdateRow and a rebuilt legend node for each row, inside one list update.
    void RefreshRows(const QList<QTreeWidgetItem *> &Rows);
    void SelectByRule(const std::function<bool(const TMapLegendItem_ *)> &Rule);

    // The pictures of the application's image catalogue: the form's icon, the commands, the submenus and the rows.
    void ApplyImages();
    QIcon ImageIcon(int Image) const;

    ILayerDialogsHost *App() const;
    QString Text(const QString &Key) const;
    QString FormText(const QString &Key, int Form) const;
    void Log(const QString &Text) const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    bool SelectionEventAttached = true;
    // The list's cursor in move mode: 1004 over a row that can take the marked rows, the no-drop cursor elsewhere.
    int MoveCursor = 0;
    mutable QHash<int, QIcon> FIcons;
    mutable bool FIconsLoaded = false;
    void SetMoveCursor(int Cursor);
    void CreateActions();
    void CreateControls();
    void ConnectCommands();
    void MarkModified();
    void InvalidatePreview();
    void SelectionChanged();
};

// Runs the legend manager over a legend; true (also for a nil legend, which shows nothing).
bool LegendManagerByDialog(QWidget *Owner, TMapLegend_ *Legend);
void RegisterLegendManager();
