// The legend manager's form: rows of the legend's layers, sorting, moves by keys, menus, drag and drop and move
// mode, renaming, the commands on the selected layers and the carry-over of the row order to the legend.
#include "layerdialogs/fLegendMgr.h"

#include "datatree/uDataTree.h"
#include "foundation/uActions.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "layerdialogs/fMLItemsMinMaxScale.h"
#include "layerdialogs/fMLItemsRasterEdges.h"
#include "layerdialogs/uLayerDialogsHost.h"
#include "layerdialogs/uMLIPForm.h"
#include "layerdialogs/uMLIPTools.h"
#include "legend/uLayerDialogs.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uPreviewWindow.h"
#include "outside/uMirOcxIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uRegistry.h"
#include "project/uMRProject.h"

#include <QAction>
#include <QCloseEvent>
#include <QCollator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QSet>
#include <QVBoxLayout>
#include <QScreen>
#include <algorithm>

namespace {

const QString LegendMgrLogSource = QStringLiteral("IMapWindow");
const QString LegendMgrLogPrefix = QStringLiteral("setMapLegendItemsByDialog - ");
// Item data role under which UpdateRow keeps the picture number of the row's kind, beside the icon
// itself.
constexpr int LegendMgrImageRole = Qt::UserRole + 1;
// Must agree with the header labels, with the cells UpdateRow fills and with the values Column0 to
// Column4 kept in the registry.
constexpr int LegendMgrColumnCount = 5;
constexpr int LegendMgrHelpContext = 4110;

// Layer must not be null, because its main entry is read without a check; LegendMgrRowKind does
// the check before it calls this.
qint32 LegendMgrEntryKind(const TMapLegendItem_ *Layer)
{
    return mlip::GetInt(Layer->MainEntry, "Kind");
}

bool LegendMgrIsKind(const TMapLegendItem_ *Layer, int Code)
{
    return LegendMgrRowKind(Layer).Code == Code;
}

} // namespace

// Gives the text key of the type column, the picture number and the code of the kind's common
// property dialog. Example: a vector layer with GeometryType 5 gives "txLines", 13 and mlpLines.
// WMS layers and annotation databases have a text and a picture but code 0, so no kind command
// matches them.
TLegendMgrRowKind LegendMgrRowKind(const TMapLegendItem_ *Layer)
{
    // A layer without entries (one waiting for its data) is of no kind.
    if (!Layer || !Layer->MainEntry)
        return {};
    switch (LegendMgrEntryKind(Layer)) {
    case VIEWKIND_RASTER: {
        // Supplement 0 makes a binary raster and any other value a colour raster. The values 1, 3,
        // 6 and 7 get picture 21 and the rest 19, but both share the code mlpColorRasters, so the
        // commands treat them alike.
        const qint32 s = Layer->Supplement;
        if (s == 0)
            return {"txRaster", 18, mlpBinRasters};
        return {"txRaster", s == 1 || s == 3 || s == 6 || s == 7 ? 21 : 19, mlpColorRasters};
    }
    case VIEWKIND_VECTOR:
        // The geometry types come in pairs that share a kind: 1 and 4, 2 and 5, 3 and 6. Any other
        // value gives no kind, and the row then has an empty type cell.
        switch (mlip::GetInt(Layer->MainEntry, "GeometryType")) {
        case 1: case 4: return {"txPoints", 12, mlpPoints};
        case 2: case 5: return {"txLines", 13, mlpLines};
        case 3: case 6: return {"txAreas", 14, mlpAreas};
        default: return {};
        }
    case VIEWKIND_MAPSHEET: return {"txMapSheet", 17, mlpMapSheets};
    case VIEWKIND_TEXT: return {"txText", 15, mlpTexts};
    case VIEWKIND_GRID: return {"txGrid", 16, mlpGrids};
    case VIEWKIND_WMS: return {"txWMSLayer", 22, 0};
    case VIEWKIND_ANNOTATION: return {"txAnotDB", 23, 0};
    default: return {};
    }
}

// Tells whether a drop at Y lands in the upper half of a row. Lower is the first pixel below the
// row. The middle is kept as a fraction: for a row from 20 to 37 it is 28.5, so 28 drops before
// the row and 29 after it. Exactly on the middle counts as after.
bool LegendMgrDropBefore(int Y, int Upper, int Lower)
{
    return double(Y) < double(Upper) + double(Lower - Upper) / 2.0;
}

// The picture number is the index into the table, so entries must keep their places. Zero,
// negative numbers (actions without a picture carry -1) and numbers past the end give a null
// string.
QString LegendMgrImageName(int Image)
{
    // 3: the order submenus, 10: the sort submenus; 12 to 19 and 21 to 23 also the rows of the layer kinds.
    static const char *const names[] = {nullptr,
                                        "_properties",        // 1 properties
                                        "_delete",            // 2 delete
                                        "_legend",            // 3 order
                                        "_moveDown",          // 4
                                        "_moveUp",            // 5
                                        "_bringToFront",      // 6
                                        "_sendToBack",        // 7
                                        "_area_yes",          // 8 switch on
                                        "_area_not",          // 9 switch off
                                        "_table",             // 10 sort
                                        "_refresh",           // 11
                                        "_point_view",        // 12 points
                                        "_line_view",         // 13 lines
                                        "_area_view",         // 14 areas
                                        "_text_view",         // 15 texts
                                        "_grid_view",         // 16 grids
                                        "_mapSheet_view",     // 17 map sheets
                                        "_raster_bin_view",   // 18 binary rasters
                                        "_raster_color_view", // 19 colour rasters
                                        "_help",              // 20
                                        "_raster_color_view", // 21 colour rasters of the true-colour kinds
                                        "_globe",             // 22 WMS layers
                                        "_window_DB"};        // 23 annotation databases
    return Image > 0 && Image < int(std::size(names)) ? QLatin1String(names[Image]) : QString();
}

// ---------------------------------------------------------------------------------------------------------------
// Creation

TLegendMgrF::TLegendMgrF(QWidget *Owner, TMapLegend_ *ALegend) : QDialog(Owner), Legend(ALegend)
{
    setObjectName(QStringLiteral("LegendMgrF"));
    setWindowTitle(QStringLiteral("Legend Manager"));
    setMinimumSize(320, 200);
    // The actions must exist before the controls, because the menus and toolbars take them in and
    // two of the buttons are connected to them. UpdateCommandStates comes last, since it reads the
    // selection of the list.
    CreateActions();
    CreateControls();
    // CreateActions hides this command and acZoomToSelected. This one is shown for any form, the
    // other only by LegendManagerByDialog.
    acSetDefaultView->setVisible(true);
    UpdateCommandStates();
}

TLegendMgrF::~TLegendMgrF() = default;

void TLegendMgrF::CreateActions()
{
    // Creates one action as a direct child of the form and stores it in the member passed by
    // reference. Image is the picture number of LegendMgrImageName, -1 for none.
    const auto make = [this](QAction *&A, const char *Name, const char *Caption, QKeySequence Key = {},
                             int Image = -1) {
        A = new QAction(QLatin1String(Caption), this);
        A->setObjectName(QLatin1String(Name));
        if (!Key.isEmpty()) {
            A->setShortcut(Key);
            // The shortcut answers while the focus is in the form or one of its children, so the
            // same keys can mean something else in other windows.
            A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        // Only the number is kept here; ApplyImages reads it back and sets the icon when the
        // application's image list can be reached.
        A->setData(Image);
        // The form itself must hold the action, or its shortcut would depend on the widgets that
        // happen to show it.
        addAction(A);
    };
    make(acProperties, "acProperties", "Properties", QKeySequence(Qt::ALT | Qt::Key_Return), 1);
    make(acDelete, "acDelete", "Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete), 2);
    make(acRefresh, "acRefresh", "Refresh", {}, 11);
    make(acVisible, "acVisible", "Visible", {}, 8);
    make(acNotVisible, "acNotVisible", "Not visible", {}, 9);
    make(acPoints, "acPoints", "Points", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), 12);
    make(acLines, "acLines", "Lines", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L), 13);
    make(acAreas, "acAreas", "Areas", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A), 14);
    make(acTexts, "acTexts", "Texts", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T), 15);
    make(acGrids, "acGrids", "Grids", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G), 16);
    make(acMapSheets, "acMapSheets", "Map sheets", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M), 17);
    make(acBinRasters, "acBinRasters", "Binary rasters", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B), 18);
    make(acColRasters, "acColRasters", "Colour rasters", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), 19);
    make(acRasEdges, "acRasEdges", "Raster edges", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
    make(acMoveDown, "acMoveDown", "Move down", QKeySequence(Qt::CTRL | Qt::Key_Down), 4);
    make(acMoveUp, "acMoveUp", "Move up", QKeySequence(Qt::CTRL | Qt::Key_Up), 5);
    make(acBringToFront, "acBringToFront", "Bring to front", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up), 6);
    make(acSendToBack, "acSendToBack", "Send to back", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down), 7);
    make(acMoveAfter, "acMoveAfter", "Move after");
    make(acMoveBefore, "acMoveBefore", "Move before");
    make(acZnackyDBF, "acZnackyDBF", "Project definition looks");
    make(acZnackyDBF_Color, "acZnackyDBF_Color", "Project definition colours");
    make(acZnackyDBF_Symbol, "acZnackyDBF_Symbol", "Project definition symbols");
    make(acSetDefaultView, "acSetDefaultView", "Default view");
    make(acZoomToSelected, "acZoomToSelected", "Zoom to selected");
    make(acHelp, "acHelp", "Help", QKeySequence(Qt::Key_F1), 20);
    make(acClose, "acClose", "Close");
    make(acClose2, "acClose2", "Close without order");
    make(acRename, "acRename", "Rename");
    acSetDefaultView->setVisible(false);
    acZoomToSelected->setVisible(false);

    // The place of an action in these arrays is its sort code, the one CompareRows switches on.
    // The three arrays here and the one in UpdateSortChecks must keep the same order.
    QAction **sorts[] = {&acSortByLayers, &acSortByName, &acSortByVisible,
                         &acSortByType, &acSortByDataSource, &acSortByFileSource};
    const char *sortNames[] = {"acSortByLayers", "acSortByName", "acSortByVisible",
                               "acSortByType", "acSortByDataSource", "acSortByFileSource"};
    const char *sortCaptions[] = {"By layers", "By name", "By visibility", "By type", "By data source",
                                  "By file source"};
    for (int i = 0; i < 6; ++i) {
        make(*sorts[i], sortNames[i], sortCaptions[i]);
        (*sorts[i])->setCheckable(true);
        (*sorts[i])->setProperty("Tag", i);
        (*sorts[i])->setProperty("Category", QStringLiteral("sort"));
        // A click toggles the check mark of a checkable action before this runs; SortBy then sets
        // the marks again from SortCode, so a second click reverses the order and leaves the
        // command checked.
        connect(*sorts[i], &QAction::triggered, this, [this, i] {
            SortBy(i);
        });
    }
    for (QAction *a : {acMoveDown, acMoveUp, acBringToFront, acSendToBack, acMoveAfter, acMoveBefore})
        a->setProperty("Category", QStringLiteral("move"));

    make(acSelAll, "acSelAll", "Select all", QKeySequence(Qt::CTRL | Qt::Key_A));
    make(acUnSelAll, "acUnSelAll", "Select none", QKeySequence(Qt::CTRL | Qt::Key_U));
    make(acInvertSel, "acInvertSel", "Invert selection", QKeySequence(Qt::CTRL | Qt::Key_I));
    make(acSelPoints, "acSelPoints", "Points", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    make(acSelLines, "acSelLines", "Lines", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    make(acSelAreas, "acSelAreas", "Areas", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    make(acSelTexts, "acSelTexts", "Texts", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    make(acSelVectors, "acSelVectors", "Vectors", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    make(acSelRasters, "acSelRasters", "Rasters", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    make(acSelBinRasters, "acSelBinRasters", "Binary rasters", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    make(acSelColorRasters, "acSelColorRasters", "Colour rasters", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    make(acSelGrids, "acSelGrids", "Grids", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    make(acSelMapS, "acSelMapS", "Map sheets", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    for (QAction *a : {acSelAll, acUnSelAll, acInvertSel, acSelPoints, acSelLines, acSelAreas, acSelTexts,
                       acSelVectors, acSelRasters, acSelBinRasters, acSelColorRasters, acSelGrids, acSelMapS})
        a->setProperty("Category", QStringLiteral("select"));

    // Selection rules.
    const auto code = [](int C) { return [C](const TMapLegendItem_ *L) { return LegendMgrIsKind(L, C); }; };
    connect(acSelAll, &QAction::triggered, this, [this] { SelectByRule([](const TMapLegendItem_ *) { return true; }); });
    connect(acUnSelAll, &QAction::triggered, this,
            [this] { SelectByRule([](const TMapLegendItem_ *) { return false; }); });
    // The selected layers are noted first and the rule then takes those not among them: with B
    // selected out of A, B and C, the result is A and C.
    connect(acInvertSel, &QAction::triggered, this, [this] {
        QSet<const TMapLegendItem_ *> before;
        for (QTreeWidgetItem *r : CollectSelectedRows())
            before.insert(LayerOfRow(r));
        SelectByRule([before](const TMapLegendItem_ *L) { return !before.contains(L); });
    });
    connect(acSelPoints, &QAction::triggered, this, [this, code] { SelectByRule(code(mlpPoints)); });
    connect(acSelLines, &QAction::triggered, this, [this, code] { SelectByRule(code(mlpLines)); });
    connect(acSelAreas, &QAction::triggered, this, [this, code] { SelectByRule(code(mlpAreas)); });
    connect(acSelTexts, &QAction::triggered, this,
            [this] { SelectByRule([](const TMapLegendItem_ *L) { return LegendMgrEntryKind(L) == VIEWKIND_TEXT; }); });
    // Texts count as vectors for this selection, while the project definition commands take layers
    // of VIEWKIND_VECTOR only.
    connect(acSelVectors, &QAction::triggered, this, [this] {
        SelectByRule([](const TMapLegendItem_ *L) {
            const qint32 k = LegendMgrEntryKind(L);
            return k == VIEWKIND_VECTOR || k == VIEWKIND_TEXT;
        });
    });
    // Chosen by the kind of the entry, not by a dialog code, so binary and colour rasters are both
    // taken.
    connect(acSelRasters, &QAction::triggered, this,
            [this] { SelectByRule([](const TMapLegendItem_ *L) { return LegendMgrEntryKind(L) == VIEWKIND_RASTER; }); });
    connect(acSelBinRasters, &QAction::triggered, this, [this, code] { SelectByRule(code(mlpBinRasters)); });
    connect(acSelColorRasters, &QAction::triggered, this, [this, code] { SelectByRule(code(mlpColorRasters)); });
    connect(acSelGrids, &QAction::triggered, this,
            [this] { SelectByRule([](const TMapLegendItem_ *L) { return LegendMgrEntryKind(L) == VIEWKIND_GRID; }); });
    connect(acSelMapS, &QAction::triggered, this,
            [this] { SelectByRule([](const TMapLegendItem_ *L) { return LegendMgrEntryKind(L) == VIEWKIND_MAPSHEET; }); });

    // Moves.
    // The rows move one after the other as the single moves prescribe; the list takes the resulting order once.
    const auto moveByOne = [this](bool Down) {
        // The rows come from top to bottom. Moving down must start with the lowest: with B and C
        // selected in A B C D, C goes first (A B D C), then B (A D B C). Started from the top, B
        // would pass C and C would then pass B, leaving the old order.
        const QList<QTreeWidgetItem *> rows = CollectSelectedRows();
        if (rows.isEmpty())
            return;
        QList<QTreeWidgetItem *> order = AllRows();
        for (qsizetype k = 0; k < rows.size(); ++k) {
            QTreeWidgetItem *r = Down ? rows[rows.size() - 1 - k] : rows[k];
            // PlanMove counts the target place while the row is still in its old one, so one step
            // down is index + 2 and one step up is index - 1. Steps past either end are clamped
            // there.
            PlanMove(order, r, int(order.indexOf(r)) + (Down ? 2 : -1));
        }
        SetRowOrder(order, rows);
        // 255 stands for an order made by hand. It matches no sort code, so no sort command is
        // checked and the next sort chosen starts in its forward direction.
        SortCode = 255;
        UpdateSortChecks();
        MarkModified();
    };
    connect(acMoveDown, &QAction::triggered, this, [moveByOne] { moveByOne(true); });
    connect(acMoveUp, &QAction::triggered, this, [moveByOne] { moveByOne(false); });
    connect(acBringToFront, &QAction::triggered, this, [this] { MoveSelectedRows(nullptr, true, nullptr); });
    connect(acSendToBack, &QAction::triggered, this, [this] { MoveSelectedRows(nullptr, false, nullptr); });
    // The sign of the mode says where the rows will land: positive after the row clicked next,
    // negative before it.
    connect(acMoveAfter, &QAction::triggered, this, [this] { StartMoveMode(1); });
    connect(acMoveBefore, &QAction::triggered, this, [this] { StartMoveMode(-1); });

    // Closing.
    connect(acClose, &QAction::triggered, this, [this] { done(mrCancel); });
    // Puts the rows back in the order of the layers' own indexes before closing. ApplyOrder runs
    // after the dialog whatever the result is, and it then finds no difference to carry over.
    connect(acClose2, &QAction::triggered, this, [this] {
        lvItems->setUpdatesEnabled(false);
        SortRows(0);
        lvItems->setUpdatesEnabled(true);
        done(mrCancel);
    });
    ConnectCommands();
    connect(acRename, &QAction::triggered, this, [this] {
        // The editor opens only on a current row that is also selected. The new text comes back
        // through the list's itemChanged handler, which writes it to the layer.
        QTreeWidgetItem *row = lvItems->currentItem();
        if (row && row->isSelected())
            lvItems->editItem(row, 0);
    });
}

// Builds the menu bar, toolbar, list, button row and popup menu, and connects the list's events.
// The object names of the menus matter: ApplyImages and LocalizeCaptions find the menus by them.
void TLegendMgrF::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TBToolbar2 = new QMenuBar(this);
    TBToolbar2->setObjectName(QStringLiteral("TBToolbar2"));
    // Keeps the menu bar inside the dialog on platforms that would move it to a common bar of the
    // desktop.
    TBToolbar2->setNativeMenuBar(false);
    layout->addWidget(TBToolbar2);
    TBToolbar1 = new QToolBar(this);
    TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    layout->addWidget(TBToolbar1);

    lvItems = new QTreeWidget(this);
    lvItems->setObjectName(QStringLiteral("lvItems"));
    lvItems->setColumnCount(LegendMgrColumnCount);
    lvItems->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Visible"), QStringLiteral("Type"),
                              QStringLiteral("Data Source"), QStringLiteral("File Source")});
    lvItems->setRootIsDecorated(false);
    lvItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    // No click or key opens the cell editor by itself; acRename opens it explicitly, and a double
    // click is left free for the layer's properties.
    lvItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvItems->setDragEnabled(true);
    lvItems->setAcceptDrops(true);
    // Rows are dragged within the list only, and eventFilter handles the drop itself instead of
    // leaving it to the widget.
    lvItems->setDragDropMode(QAbstractItemView::InternalMove);
    lvItems->setContextMenuPolicy(Qt::CustomContextMenu);
    lvItems->header()->setMinimumSectionSize(10);
    lvItems->header()->setSectionsClickable(true);
    // Mouse and drag events of an item view arrive at its viewport, so the filter must sit there
    // and not only on the list.
    lvItems->viewport()->installEventFilter(this);
    // Move mode changes the cursor as the pointer passes over the rows, with no button pressed.
    lvItems->viewport()->setMouseTracking(true);
    lvItems->installEventFilter(this);
    layout->addWidget(lvItems, 1);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel2"));
    auto *buttons = new QHBoxLayout(panel);
    buttons->addStretch(1);
    const auto button = [&](QPushButton *&B, const char *Name, const char *Caption) {
        B = new QPushButton(QLatin1String(Caption), panel);
        B->setObjectName(QLatin1String(Name));
        // Push buttons of a dialog are auto-default otherwise, and Enter pressed in the list or at
        // the end of a rename could press one and close the form.
        B->setAutoDefault(false);
        buttons->addWidget(B);
    };
    button(btRefresh, "btRefresh", "Refresh");
    button(btClose, "btClose", "Close");
    button(btClose2, "btClose2", "Close without order");
    button(btHelp, "btHelp", "Help");
    buttons->addSpacing(14);
    layout->addWidget(panel);
    im2 = new QLabel(panel);
    im2->setObjectName(QStringLiteral("im2"));
    setSizeGripEnabled(true);
    // The result mrOk makes LegendManagerByDialog refresh the map after closing. The row order is
    // carried over with either result, so mrCancel from the other buttons does not discard it.
    connect(btRefresh, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btClose2, &QPushButton::clicked, acClose2, &QAction::trigger);
    connect(btHelp, &QPushButton::clicked, acHelp, &QAction::trigger);

    // Menus.
    TBPopupMenu1 = new QMenu(this);
    TBPopupMenu1->setObjectName(QStringLiteral("TBPopupMenu1"));
    // Builds a fresh menu for each place that shows it, around the same actions, so their enabled
    // states and texts agree everywhere. The name must start with "miMove" to get its picture.
    const auto moveMenu = [this](QWidget *Parent, const char *Name) {
        auto *m = new QMenu(QStringLiteral("Order"), Parent);
        m->setObjectName(QLatin1String(Name));
        m->addActions({acMoveDown, acMoveUp, acBringToFront, acSendToBack});
        m->addSeparator();
        m->addActions({acMoveAfter, acMoveBefore});
        return m;
    };
    // Works like moveMenu; here the name must start with "miSort".
    const auto sortMenu = [this](QWidget *Parent, const char *Name) {
        auto *m = new QMenu(QStringLiteral("Sort"), Parent);
        m->setObjectName(QLatin1String(Name));
        m->addAction(acSortByLayers);
        m->addSeparator();
        m->addActions({acSortByName, acSortByVisible, acSortByType, acSortByDataSource, acSortByFileSource});
        return m;
    };
    TBToolbar1->addAction(acDelete);
    TBToolbar1->addSeparator();
    TBToolbar1->addAction(acProperties);
    TBToolbar1->addSeparator();
    TBToolbar1->addActions({acPoints, acLines, acAreas, acTexts});
    TBToolbar1->addSeparator();
    TBToolbar1->addActions({acBinRasters, acColRasters});
    TBToolbar1->addSeparator();
    TBToolbar1->addActions({acGrids, acMapSheets});
    TBToolbar1->addSeparator();
    // A toolbar holds no menu directly, so the submenu goes in as its menu action.
    TBToolbar1->addAction(sortMenu(TBToolbar1, "miSort")->menuAction());
    TBToolbar1->addSeparator();
    TBToolbar1->addActions({acVisible, acNotVisible});
    TBToolbar1->addSeparator();
    TBToolbar1->addAction(moveMenu(TBToolbar1, "miMove")->menuAction());
    TBToolbar1->addSeparator();
    TBToolbar1->addAction(acRefresh);
    TBToolbar1->addSeparator();
    TBToolbar1->addAction(acHelp);

    QMenu *item = TBToolbar2->addMenu(QStringLiteral("Item"));
    item->setObjectName(QStringLiteral("miItem"));
    item->addAction(acDelete);
    item->addSeparator();
    item->addActions({acNotVisible, acVisible});
    item->addSeparator();
    item->addMenu(moveMenu(item, "miMove3"));
    item->addSeparator();
    item->addActions({acClose, acClose2});
    QMenu *settings = TBToolbar2->addMenu(QStringLiteral("Settings"));
    settings->setObjectName(QStringLiteral("miSettings"));
    settings->addAction(acProperties);
    settings->addSeparator();
    settings->addActions({acPoints, acLines, acAreas, acTexts});
    settings->addSeparator();
    settings->addActions({acBinRasters, acColRasters, acRasEdges});
    settings->addSeparator();
    settings->addActions({acGrids, acMapSheets});
    settings->addSeparator();
    settings->addActions({acZnackyDBF, acZnackyDBF_Color, acZnackyDBF_Symbol});
    settings->addSeparator();
    settings->addAction(acSetDefaultView);
    QMenu *tools = TBToolbar2->addMenu(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("miTools"));
    tools->addActions({acRefresh, acZoomToSelected});
    tools->addSeparator();
    tools->addMenu(sortMenu(tools, "miSort2"));
    tools->addSeparator();
    tools->addAction(acHelp);
    QMenu *select = TBToolbar2->addMenu(QStringLiteral("Select"));
    select->setObjectName(QStringLiteral("miSelect"));
    select->addActions({acSelPoints, acSelLines, acSelAreas, acSelTexts, acSelVectors});
    select->addSeparator();
    select->addActions({acSelRasters, acSelBinRasters, acSelColorRasters});
    select->addSeparator();
    select->addActions({acSelGrids, acSelMapS});
    select->addSeparator();
    select->addActions({acSelAll, acUnSelAll, acInvertSel});

    TBPopupMenu1->addActions({acProperties, acDelete});
    TBPopupMenu1->addSeparator();
    TBPopupMenu1->addActions({acPoints, acLines, acAreas, acTexts});
    TBPopupMenu1->addSeparator();
    TBPopupMenu1->addActions({acBinRasters, acColRasters});
    TBPopupMenu1->addSeparator();
    TBPopupMenu1->addActions({acGrids, acMapSheets});
    TBPopupMenu1->addSeparator();
    TBPopupMenu1->addMenu(moveMenu(TBPopupMenu1, "miMove2"));
    TBPopupMenu1->addSeparator();
    TBPopupMenu1->addAction(acZoomToSelected);
    // In move mode a press in the list chooses the target, so the context menu stays closed then.
    connect(lvItems, &QWidget::customContextMenuRequested, this, [this](const QPoint &P) {
        if (MoveMode == 0)
            TBPopupMenu1->popup(lvItems->viewport()->mapToGlobal(P));
    });

    // List events.
    connect(lvItems->header(), &QHeaderView::sectionClicked, this, [this](int Column) { SortBy(Column + 1); });
    // The flag is off between a mouse press and its release and during SelectByRule. The command
    // states are then computed once at the end instead of at each step of the selection.
    connect(lvItems, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (SelectionEventAttached)
            SelectionChanged();
    });
    connect(lvItems, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *Row) {
        if (MoveMode == 0 && Row)
            RowPropertiesByDialog(Row);
    });
    connect(lvItems, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *Row, int Column) {
        // In-place rename: an empty text keeps the name.
        TMapLegendItem_ *layer = LayerOfRow(Row);
        // Leaves everything but a real change of the name alone: other columns, rows without a
        // layer, and a text equal to the name the layer already has.
        if (Column != 0 || !layer || Row->text(0) == layer->Description)
            return;
        const QString text = Row->text(0);
        // Putting the old name back changes the item again, which would call this handler a second
        // time.
        const QSignalBlocker block(lvItems);
        if (text.isEmpty())
            Row->setText(0, layer->Description);
        else
            layer->SetDescription(text);
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Helpers

ILayerDialogsHost *TLegendMgrF::App() const
{
    // Null for a form without a legend, and whatever the legend answers otherwise, so callers must
    // test it. Logging and marking the project then do nothing.
    return Legend ? Legend->GetApplication() : nullptr;
}

QString TLegendMgrF::Text(const QString &Key) const
{
    return LayerDialogText(App(), Key);
}

QString TLegendMgrF::FormText(const QString &Key, int Form) const
{
    return LayerDialogText(App(), Key, Form);
}

void TLegendMgrF::Log(const QString &Line) const
{
    if (ILayerDialogsHost *app = App())
        app->WriteLog(64, 0, LegendMgrLogPrefix + Line, LegendMgrLogSource, 0, 0);
}

void TLegendMgrF::MarkModified()
{
    if (ILayerDialogsHost *app = App())
        app->MarkProjectModified();
}

void TLegendMgrF::InvalidatePreview()
{
    if (Legend && Legend->MapWindow)
        Legend->MapWindow->InvalidatePreview();
}

// The row holds a plain pointer that FillRows stored and does not own the layer: deleting a row
// leaves the layer alive, as the delete command relies on. Null for a null row.
TMapLegendItem_ *TLegendMgrF::LayerOfRow(const QTreeWidgetItem *Row)
{
    return Row ? static_cast<TMapLegendItem_ *>(TreeNodeData(Row)) : nullptr;
}

// Searches the rows from the top, because sorting and moving change the row numbers; null when no
// row shows the layer.
QTreeWidgetItem *TLegendMgrF::RowOfItem(const TMapLegendItem_ *Layer) const
{
    for (int i = 0; i < lvItems->topLevelItemCount(); ++i)
        if (LayerOfRow(lvItems->topLevelItem(i)) == Layer)
            return lvItems->topLevelItem(i);
    return nullptr;
}

// Answers the selected rows from top to bottom, whatever order they were selected in. The move
// commands depend on that order.
QList<QTreeWidgetItem *> TLegendMgrF::CollectSelectedRows() const
{
    // From the selection ranges, not row by row (a row's selected flag searches every range).
    QList<int> indexes;
    for (const QItemSelectionRange &range : lvItems->selectionModel()->selection())
        if (!range.parent().isValid())
            for (int r = range.top(); r <= range.bottom(); ++r)
                indexes.append(r);
    // The ranges come in the order they were selected: ranges 5 to 6 and 2 to 3 give 2, 3, 5, 6.
    // Removing repeats keeps a row from being handled twice.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    QList<QTreeWidgetItem *> rows;
    rows.reserve(indexes.size());
    for (int r : indexes)
        if (QTreeWidgetItem *row = lvItems->topLevelItem(r))
            rows.append(row);
    return rows;
}

// Adds to the selection without clearing it, and passes over rows that are not in the list.
void TLegendMgrF::SelectRows(const QList<QTreeWidgetItem *> &Rows)
{
    for (QTreeWidgetItem *r : Rows)
        if (lvItems->indexOfTopLevelItem(r) >= 0)
            r->setSelected(true);
}

// ---------------------------------------------------------------------------------------------------------------
// Pictures

QIcon TLegendMgrF::ImageIcon(int Image) const
{
    // The pictures are loaded once, at the first request. The flag is set before the attempt, so a
    // form without an image list does not try again and keeps answering empty icons. The loop
    // covers the numbers that LegendMgrImageName knows, 1 to 23.
    if (!FIconsLoaded) {
        FIconsLoaded = true;
        ILayerDialogsHost *app = App();
        if (TImageList_ *images = app ? app->ImageList() : nullptr) {
            for (int i = 1; i <= 23; ++i) {
                QIcon icon;
                if (images->GetIcon(LegendMgrImageName(i), icon))
                    FIcons.insert(i, icon);
            }
        }
    }
    return FIcons.value(Image);
}

void TLegendMgrF::ApplyImages()
{
    ILayerDialogsHost *app = App();
    TImageList_ *images = app ? app->ImageList() : nullptr;
    if (!images)
        return;
    QIcon icon;
    if (images->GetIcon(QStringLiteral("_visible"), icon))
        setWindowIcon(icon);
    // The form's commands are its direct children, as CreateActions makes them; actions belonging
    // to menus and other child widgets are passed over. An image of -1 or no data means no icon.
    for (QAction *a : findChildren<QAction *>(Qt::FindDirectChildrenOnly))
        if (const int image = a->data().toInt(); image > 0)
            a->setIcon(ImageIcon(image));
    // The order and sort menus exist several times under numbered names, so they are recognized by
    // the start of the name.
    for (QMenu *m : findChildren<QMenu *>()) {
        const QString name = m->objectName();
        if (name.startsWith(QLatin1String("miMove")))
            m->menuAction()->setIcon(ImageIcon(3));
        else if (name.startsWith(QLatin1String("miSort")))
            m->menuAction()->setIcon(ImageIcon(10));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Captions and rows

void TLegendMgrF::LocalizeCaptions()
{
    ILayerDialogsHost *app = App();
    ApplyImages();
    // The move commands look and answer like the legend's own move commands when the project has them.
    if (TActions_ *actions = app ? app->Actions() : nullptr) {
        // Runs after ApplyImages, so what is copied from the project's actions takes the place of
        // the pictures set there.
        actions->CopyToItem(acMoveDown, QStringLiteral("legendItemMoveDown"));
        actions->CopyToItem(acMoveUp, QStringLiteral("legendItemMoveUp"));
        actions->CopyToItem(acBringToFront, QStringLiteral("legendItemBringToFront"));
        actions->CopyToItem(acSendToBack, QStringLiteral("legendItemSendToBack"));
    }
    // Without a language manager the English captions given at creation stay, while the pictures
    // are already set.
    if (!app || !app->LanguageManager())
        return;
    setWindowTitle(Text(QStringLiteral("caLMgrCaption")));
    btClose->setText(Text(QStringLiteral("btClose")));
    btHelp->setText(Text(QStringLiteral("btHelp")));
    btRefresh->setText(Text(QStringLiteral("btRefresh")));
    // Titles whatever menus have exactly this name, so the copies of the order and sort menus need
    // one call each.
    const auto menu = [this](const char *Name, const char *Key) {
        for (QMenu *m : findChildren<QMenu *>(QLatin1String(Name)))
            m->setTitle(Text(QLatin1String(Key)));
    };
    menu("miItem", "caLMgrItem");
    menu("miSettings", "caLMgrSettings");
    menu("miTools", "caLMgrTools");
    menu("miSelect", "caLMgrSelect");
    menu("miSort", "caLMgrSort");
    menu("miSort2", "caLMgrSort");
    menu("miMove", "miLegendItemOrder");
    menu("miMove2", "miLegendItemOrder");
    menu("miMove3", "miLegendItemOrder");
    lvItems->setHeaderLabels({Text(QStringLiteral("txName")), Text(QStringLiteral("caLMgrVisible")),
                              Text(QStringLiteral("txType")), Text(QStringLiteral("caLMgrDataSource")),
                              Text(QStringLiteral("caLMgrFileSource"))});
    // The caption and the tool tip use the same key; Form chooses which text of that key becomes
    // the tool tip.
    const auto hinted = [this](QAction *A, const char *Key, int Form) {
        A->setText(Text(QLatin1String(Key)));
        A->setToolTip(FormText(QLatin1String(Key), Form));
    };
    hinted(acProperties, "caLMgrSetLayer", 9);
    hinted(acDelete, "miDelete", 9);
    hinted(acVisible, "caLMgrSetVisible", 9);
    hinted(acNotVisible, "caLMgrSetNotVisible", 9);
    hinted(acPoints, "caLMgrSetPoints", 9);
    hinted(acLines, "caLMgrSetLines", 9);
    hinted(acAreas, "caLMgrSetAreas", 9);
    hinted(acTexts, "caLMgrSetTexts", 9);
    hinted(acGrids, "caLMgrSetGrids", 9);
    hinted(acMapSheets, "caLMgrSetMapS", 9);
    hinted(acHelp, "btHelp", 9);
    hinted(acBinRasters, "caLMgrSetBinRas", 9);
    hinted(acColRasters, "caLMgrSetColRas", 9);
    hinted(acClose, "btClose", 9);
    hinted(acClose2, "caLMgrClose2", 9);
    hinted(acRasEdges, "caLMgrSetRasEdges", 9);
    hinted(acSelAll, "caLMgrSelectAll", 2);
    hinted(acUnSelAll, "caLMgrUnSelectAll", 2);
    hinted(acInvertSel, "caLMgrInvertSel", 2);
    hinted(acSelPoints, "caLMgrSelPoints", 2);
    hinted(acSelLines, "caLMgrSelLines", 2);
    hinted(acSelAreas, "caLMgrSelAreas", 2);
    hinted(acSelTexts, "caLMgrSelTexts", 2);
    hinted(acSelRasters, "caLMgrSelRasters", 2);
    hinted(acSelBinRasters, "caLMgrSelBinRasters", 2);
    hinted(acSelColorRasters, "caLMgrSelColRasters", 2);
    hinted(acSelVectors, "caLMgrSelVectors", 2);
    hinted(acSelGrids, "caLMgrSelGrids", 2);
    hinted(acSelMapS, "caLMgrSelMapSheets", 2);
    hinted(acSetDefaultView, "miViewByDefaultSettings_All", 2);
    acMoveAfter->setText(Text(QStringLiteral("miSubLegendItemMoveAfter")));
    acMoveBefore->setText(Text(QStringLiteral("miSubLegendItemMoveBefore")));
    acSortByLayers->setText(Text(QStringLiteral("caLMgrSortByLayers")));
    acSortByName->setText(Text(QStringLiteral("caLMgrSortByName")));
    acSortByVisible->setText(Text(QStringLiteral("caLMgrSortByVisible")));
    acSortByType->setText(Text(QStringLiteral("caLMgrSortByType")));
    acSortByDataSource->setText(Text(QStringLiteral("caLMgrSortDataSource")));
    acSortByFileSource->setText(Text(QStringLiteral("caLMgrSortFileSource")));
    // The tool tip is a short and a long text with a bar between them, "short|long".
    const auto joined = [this](QAction *A, const char *Caption, const QString &Short, const char *Long) {
        A->setText(Text(QLatin1String(Caption)));
        A->setToolTip(Short + QLatin1Char('|') + Text(QLatin1String(Long)));
    };
    joined(acZnackyDBF, "miMLIViewByZnackyDBF", Text(QStringLiteral("shMLIViewByZnackyDBF")),
           "lhMLIViewByZnackyDBF");
    joined(acZnackyDBF_Color, "miMLIViewByZnackyDBF_Color", Text(QStringLiteral("shMLIViewByZnackyDBF_Color")),
           "lhMLIViewByZnackyDBF_Color");
    joined(acZnackyDBF_Symbol, "miMLIViewByZnackyDBF_Symbol", Text(QStringLiteral("shMLIViewByZnackyDBF_Symbol")),
           "lhMLIViewByZnackyDBF_Symbol");
    joined(acZoomToSelected, "caLMgrZoomToSelected", FormText(QStringLiteral("caLMgrZoomToSelected"), 2),
           "lhLMgrZoomToSelected");
    joined(acRefresh, "miRefresh", Text(QStringLiteral("shRefresh")), "lhRefresh");
}

// Appends a row for each layer in legend order and then sorts by code 0. The list is not cleared
// first, so it is called once for a new form.
void TLegendMgrF::FillRows()
{
    if (!Legend)
        return;
    lvItems->setUpdatesEnabled(false);
    const QSignalBlocker block(lvItems);
    Log(QStringLiteral("items count: ") + QString::number(Legend->Count()));
    for (int i = 0; i < Legend->Count(); ++i) {
        auto *row = new QTreeWidgetItem(lvItems);
        // Tree items are not editable unless flagged, and acRename could not open the editor
        // without this.
        row->setFlags(row->flags() | Qt::ItemIsEditable);
        // The layer must be attached before UpdateRow, which reads it from the row and returns at
        // once without it.
        SetTreeNodeData(row, Legend->GetItemByIndex(i));
        UpdateRow(row);
    }
    // Code 0 has no reverse, since -0 is 0, so this gives the legend's order and checks "By
    // layers" whatever SortCode held.
    SortBy(0);
    lvItems->setUpdatesEnabled(true);
    // Measured after the rows are filled, so that the widths follow the texts.
    for (int c = 0; c < LegendMgrColumnCount; ++c)
        lvItems->resizeColumnToContents(c);
}

// Rewrites the cells of a row from its layer; called after anything that changes what the row
// shows. It does not move the row, even if the list is sorted by a column that changed.
void TLegendMgrF::UpdateRow(QTreeWidgetItem *Row)
{
    TMapLegendItem_ *layer = LayerOfRow(Row);
    if (!layer)
        return;
    // Without the block each text set here would reach the rename handler as if the user had typed
    // it.
    const QSignalBlocker block(lvItems);
    Log(QStringLiteral("before update item: ") + layer->Description);
    Row->setText(0, layer->Description);
    // Three states: negative is visible depending on the scale, zero is hidden, positive is
    // visible.
    const qint32 state = layer->GetVisibilityState();
    Row->setText(1, Text(state < 0 ? QStringLiteral("txByScale") : state == 0 ? QStringLiteral("txNo")
                                                                               : QStringLiteral("txYes")));
    const TLegendMgrRowKind kind = LegendMgrRowKind(layer);
    // A kind outside the table keeps an empty type cell so the sources stay in their columns.
    Row->setText(2, kind.TypeKey ? Text(QLatin1String(kind.TypeKey)) : QString());
    Row->setData(0, LegendMgrImageRole, kind.Image);
    Row->setIcon(0, ImageIcon(kind.Image));
    // A layer may have no item in the data tree; both source columns are then empty.
    TDataItem_ *item = static_cast<TDataItem_ *>(layer->GetDataTreeItem());
    Row->setText(3, item ? item->GetFullPath() : QString());
    Row->setText(4, item ? item->GetSourcePath() : QString());
    Log(QStringLiteral("after update item: ") + layer->Description);
}

// ---------------------------------------------------------------------------------------------------------------
// Sorting

void TLegendMgrF::SortBy(int Code)
{
    // Choosing the current sort again flips its sign, 2 to -2 and back to 2, and CompareRows reads
    // the minus as reversed. Another code starts forward. The header passes its column number plus
    // one, so the columns 0 to 4 are the codes 1 to 5, and code 0 has no column.
    SortCode = Code == std::abs(SortCode) ? -SortCode : Code;
    UpdateSortChecks();
    lvItems->setUpdatesEnabled(false);
    SortRows(SortCode);
    lvItems->setUpdatesEnabled(true);
}

void TLegendMgrF::SortRows(int Code)
{
    QList<QTreeWidgetItem *> rows = AllRows();
    // Stable, so rows that compare as equal keep the order they had on the screen, in a reversed
    // sort too.
    std::stable_sort(rows.begin(), rows.end(), [Code](const QTreeWidgetItem *A, const QTreeWidgetItem *B) {
        return CompareRows(A, B, Code) < 0;
    });
    SetRowOrder(rows, {});
}

// A snapshot of the order. Moves are planned on this list and the widget changes only when
// SetRowOrder receives the result.
QList<QTreeWidgetItem *> TLegendMgrF::AllRows() const
{
    QList<QTreeWidgetItem *> rows;
    rows.reserve(lvItems->topLevelItemCount());
    for (int i = 0; i < lvItems->topLevelItemCount(); ++i)
        rows.append(lvItems->topLevelItem(i));
    return rows;
}

// Takes the rows out and puts the same objects back in the new order. Order must hold each row of
// the list once: a taken row belongs to nobody until it is added again, so one left out would
// vanish from the list and leak. Selected is added to the rows already selected, it does not
// replace them.
void TLegendMgrF::SetRowOrder(const QList<QTreeWidgetItem *> &Order, const QList<QTreeWidgetItem *> &Selected)
{
    // Taking rows out moves the current item, so it is noted first, with column 0 in place of -1
    // when there is none.
    QTreeWidgetItem *current = lvItems->currentItem();
    const int column = std::max(0, lvItems->currentColumn());
    QSet<const QTreeWidgetItem *> selected;
    for (QTreeWidgetItem *r : CollectSelectedRows())
        selected.insert(r);
    for (QTreeWidgetItem *r : Selected)
        selected.insert(r);
    // Callers such as SortBy have switched the updates off already; the earlier state is put back,
    // so that painting does not start again too soon.
    const bool updates = lvItems->updatesEnabled();
    lvItems->setUpdatesEnabled(false);
    {
        // Handlers of the list and of its selection must not run while the list is half empty. The
        // signals of the model are not blocked, so the view still follows the changes.
        const QSignalBlocker block(lvItems);
        const QSignalBlocker blockSelection(lvItems->selectionModel());
        // From the last row to the first, so the numbers of the rows still to be taken do not
        // shift.
        for (int i = lvItems->topLevelItemCount() - 1; i >= 0; --i)
            lvItems->takeTopLevelItem(i);
        lvItems->addTopLevelItems(Order);
        // The selection went with the removed rows. It is set again by row object, which survives
        // the rebuild, while the row numbers do not.
        SetSelectedRows([&selected](const QTreeWidgetItem *R) { return selected.contains(R); });
        // NoUpdate moves the focus only; an ordinary call would replace the selection just
        // restored.
        if (current)
            lvItems->setCurrentItem(current, column, QItemSelectionModel::NoUpdate);
    }
    lvItems->setUpdatesEnabled(updates);
}

// Replaces the whole selection by the rows the rule accepts. The row that ends a run is asked
// twice, so the rule must answer the same each time.
void TLegendMgrF::SetSelectedRows(const std::function<bool(const QTreeWidgetItem *)> &Selected)
{
    // Whole runs of rows, selected at once: one selection range per run instead of one per row.
    QItemSelection selection;
    const QAbstractItemModel *model = lvItems->model();
    const int n = lvItems->topLevelItemCount(), last = model->columnCount() - 1;
    for (int i = 0; i < n;) {
        if (!Selected(lvItems->topLevelItem(i))) {
            ++i;
            continue;
        }
        int end = i;
        while (end + 1 < n && Selected(lvItems->topLevelItem(end + 1)))
            ++end;
        // A range runs to the last column, so that whole rows are selected. Rows 1, 2 and 4 give
        // two ranges, 1 to 2 and 4 to 4.
        selection.select(model->index(i, 0), model->index(end, last));
        i = end + 1;
    }
    // The old selection is cleared in the same step; with no row accepted the list ends with
    // nothing selected.
    lvItems->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TLegendMgrF::PlanMove(QList<QTreeWidgetItem *> &Order, QTreeWidgetItem *Row, int Index)
{
    // The row is inserted at Index before it leaves its old place: past the old place it ends one lower.
    const qsizetype from = Order.indexOf(Row);
    // A row that is not in the list is left out without a message.
    if (from < 0)
        return;
    // In A B C D, moving A to index 2 puts it before C: from 0 is below 2, so it ends at 1 (B A C
    // D). Moving D to index 1 needs no correction and gives A D B C. A row's own index and the one
    // after it both leave it where it is.
    const int index = std::clamp(Index, 0, int(Order.size()));
    Order.move(from, index > from ? index - 1 : index);
}

void TLegendMgrF::UpdateSortChecks()
{
    QAction *sorts[] = {acSortByLayers, acSortByName, acSortByVisible,
                        acSortByType, acSortByDataSource, acSortByFileSource};
    // Both directions of a sort check the same command. Setting the check does not emit triggered,
    // so this cannot start another sort.
    for (int i = 0; i < 6; ++i)
        sorts[i]->setChecked(SortCode != 255 && std::abs(SortCode) == i);
}

// Compares two rows by the code's list of keys and answers negative, zero or positive. The text
// keys use what the cells show, the others ask the layers.
int TLegendMgrF::CompareRows(const QTreeWidgetItem *A, const QTreeWidgetItem *B, int Code)
{
    const TMapLegendItem_ *a = LayerOfRow(A), *b = LayerOfRow(B);
    const int code = std::abs(Code);
    // Rows without a layer and codes above 5, the 255 of a hand-made order among them, compare as
    // equal.
    if (!a || !b || code > 5)
        return 0;
    // Made once and shared by later comparisons; it ignores case and follows the collation rules
    // of the locale.
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const auto text = [&](int Column) { return collator.compare(A->text(Column), B->text(Column)); };
    // Compares instead of subtracting, which could overflow for numbers far apart.
    const auto number = [](qint32 X, qint32 Y) { return X < Y ? -1 : X > Y ? 1 : 0; };
    const auto order = [&] { return number(a->LayerOrderIndex(), b->LayerOrderIndex()); };
    int r = 0;
    // Keeps the first result that is not zero, so each later key decides only between rows equal
    // in the earlier ones. With code 3, rows with the same layer order index are compared by data
    // source and then by name.
    const auto first = [&r](int V) {
        if (r == 0)
            r = V;
    };
    switch (code) {
    case 0: r = number(a->Index(), b->Index()); break;
    case 1: first(text(0)); first(text(3)); first(order()); break;
    case 2: first(number(a->GetVisibilityState(), b->GetVisibilityState())); first(text(3)); first(order()); break;
    case 3: first(order()); first(text(3)); first(text(0)); break;
    case 4: first(text(3)); first(order()); first(text(0)); break;
    case 5: first(text(4)); first(text(3)); first(order()); first(text(0)); break;
    }
    // The sign turns the whole chain of keys, so the keys that break ties are reversed too.
    return Code < 0 ? -r : r;
}

// ---------------------------------------------------------------------------------------------------------------
// Moving

QTreeWidgetItem *TLegendMgrF::MoveRow(QTreeWidgetItem *Row, int Index, bool Focused, bool Selected)
{
    // One row on its own (the commands moving several rows plan their moves and set the order once). The row
    // stays the same object, so lists of rows (the marked rows of move mode) stay valid.
    if (!Row || lvItems->indexOfTopLevelItem(Row) < 0)
        return nullptr;
    // Index counts places with the row still in its old one, as PlanMove takes it.
    QList<QTreeWidgetItem *> order = AllRows();
    PlanMove(order, Row, Index);
    SetRowOrder(order, {});
    const QSignalBlocker block(lvItems);
    // SetRowOrder kept the row's earlier selection, so the state asked for is set afterwards.
    Row->setSelected(Selected);
    if (Focused)
        lvItems->setCurrentItem(Row, 0, QItemSelectionModel::NoUpdate);
    return Row;
}

// Moves rows before or after Target or, without a target, to the top or the bottom. Rows null
// means the selected rows; move mode passes the rows marked when it began. The moved rows keep
// their order among themselves, as long as the target is not one of them.
void TLegendMgrF::MoveSelectedRows(QTreeWidgetItem *Target, bool Before, const QList<QTreeWidgetItem *> *Rows)
{
    if (lvItems->selectedItems().isEmpty())
        return;
    const QList<QTreeWidgetItem *> rows = Rows ? *Rows : CollectSelectedRows();
    if (rows.isEmpty())
        return;
    QList<QTreeWidgetItem *> order = AllRows();
    // Looked up anew for each row, because each move may shift the target.
    const auto index = [&order](QTreeWidgetItem *R) { return int(order.indexOf(R)); };
    // Taken from the top, each row lands just above the target: A and B before D in A B C D gives
    // B C A D, then C A B D.
    if (Target && Before) {
        for (QTreeWidgetItem *r : rows)
            PlanMove(order, r, index(Target));
    } else if (Target) {
        // Taken from the bottom, each row lands just below the target and pushes the earlier ones
        // down: A and B after C in A B C D gives A C B D, then C A B D.
        for (qsizetype i = rows.size() - 1; i >= 0; --i)
            PlanMove(order, rows[i], index(Target) + 1);
    } else if (Before) {
        // The last row goes first, so the first ends on top: C and D in A B C D give D A B C, then
        // C D A B.
        for (qsizetype i = rows.size() - 1; i >= 0; --i)
            PlanMove(order, rows[i], 0);
    } else {
        // Here the first row goes first, and each later one is put below it at the end.
        for (QTreeWidgetItem *r : rows)
            PlanMove(order, r, int(order.size()));
    }
    // Each moved row keeps its focus and becomes selected.
    SetRowOrder(order, rows);
    SortCode = 255;
    UpdateSortChecks();
    MarkModified();
}

// Starts the mode in which the next press on an unselected row names the target. eventFilter
// carries it on and EndMoveMode ends it.
void TLegendMgrF::StartMoveMode(int Mode)
{
    MoveMode = Mode;
    EnableCommands(false);
    SetMoveCursor(LegendMgrMoveCursor);
    // A press must choose the target now and not begin a drag.
    lvItems->setDragEnabled(false);
    // The rows to move are fixed here as row objects, which stay valid when the list is put in
    // another order.
    MarkedRows = CollectSelectedRows();
}

// Empties MarkedRows, so a caller that still needs the marked rows must use or copy them first.
void TLegendMgrF::EndMoveMode()
{
    MoveMode = 0;
    SetMoveCursor(0);
    EnableCommands(true);
    lvItems->setDragEnabled(true);
    MarkedRows.clear();
    MarkModified();
}

// Any value but the two move cursors gives the pointer back its usual shape. The viewport gets the
// cursor because the pointer is over it and not over the list's frame.
void TLegendMgrF::SetMoveCursor(int Cursor)
{
    MoveCursor = Cursor;
    if (Cursor == LegendMgrMoveCursor)
        lvItems->viewport()->setCursor(ScreenCursorShape(CUR_SELLINE));
    else if (Cursor == LegendMgrNoDropCursor)
        lvItems->viewport()->setCursor(Qt::ForbiddenCursor);
    else
        lvItems->viewport()->unsetCursor();
}

void TLegendMgrF::DropAt(const QPoint &Pos)
{
    QTreeWidgetItem *row = lvItems->itemAt(Pos);
    bool before;
    if (row) {
        // QRect::bottom is the last pixel inside the row, so 1 is added to get the edge below it:
        // a row with top 20 and height 17 has bottom 36 and edge 37.
        const QRect r = lvItems->visualItemRect(row);
        before = LegendMgrDropBefore(Pos.y(), r.top(), r.bottom() + 1);
    } else {
        // Without a row under the pointer, a drop above the first row moves to the top, and one
        // below the last row or into an empty list counts as the end.
        before = lvItems->topLevelItemCount() > 0 &&
                 Pos.y() < lvItems->visualItemRect(lvItems->topLevelItem(0)).top();
    }
    MoveSelectedRows(row, before, nullptr);
}

// Carries the order of the rows over to the legend. LegendManagerByDialog calls it after the
// dialog has closed, so the legend keeps its own order while the user sorts and moves.
void TLegendMgrF::ApplyOrder()
{
    if (!Legend)
        return;
    const int n = lvItems->topLevelItemCount();
    int i = 0;
    // Looks for the first place where the list and the legend differ. When there is none, no layer
    // is moved and the map is not told of a change.
    while (i < Legend->Count() && i < n && Legend->GetItemByIndex(i) == LayerOfRow(lvItems->topLevelItem(i)))
        ++i;
    if (i < Legend->Count() && i < n) {
        // Places are filled from the top, so those below k are already settled when layer k moves.
        // For a legend A B C and rows C A B, moving C to 0 already gives the final order.
        for (int k = 0; k < n; ++k) {
            TMapLegendItem_ *layer = LayerOfRow(lvItems->topLevelItem(k));
            // Caught for each layer on its own, so one that cannot be moved is logged and the rest
            // still get their places.
            try {
                if (layer)
                    layer->MoveToIndex(k, false);
                if (layer && Legend->IndexOf(layer) != k)
                    Log(QStringLiteral("layer not moved: ") + layer->Description);
            } catch (const std::exception &e) {
                Log(QStringLiteral("layer not moved: ") + QString::fromUtf8(e.what()));
            }
        }
        // The map control is told of the new order once, after the whole loop. The legend, the map
        // window and the control are each tested, since a legend may have no open map.
        TMapLegendItem_ *first = LayerOfRow(lvItems->topLevelItem(0));
        if (first && first->Legend && first->Legend->MapWindow)
            if (const ComPtr<IMirOcxCtr> ocx = first->Legend->MapWindow->Ocx())
                ocx->EntriesChanged(MIRCHANGE_ORDER, OleVariant());
    }
    if (lvItems->selectedItems().size() < 2)
        UpdateCommandStates();
}

// ---------------------------------------------------------------------------------------------------------------
// Command states and the commands on layers

void TLegendMgrF::UpdateCommandStates()
{
    // Sets the states of the commands from the present selection; must be called after each change
    // of the selection made with the signals blocked.
    const QList<QTreeWidgetItem *> rows = CollectSelectedRows();
    const bool any = !rows.isEmpty();
    for (QAction *a : {acProperties, acDelete, acVisible, acNotVisible, acMoveDown, acMoveUp, acBringToFront,
                       acSendToBack, acMoveAfter, acMoveBefore, acZoomToSelected})
        a->setEnabled(any);
    // A kind command is on as soon as one selected row is of its kind; KindPropertiesByDialog
    // later leaves out the rows of other kinds.
    QList<int> codes;
    for (QTreeWidgetItem *r : rows)
        codes.append(LegendMgrRowKind(LayerOfRow(r)).Code);
    const auto has = [&codes](int C) { return codes.contains(C); };
    acPoints->setEnabled(has(mlpPoints));
    acLines->setEnabled(has(mlpLines));
    acAreas->setEnabled(has(mlpAreas));
    acTexts->setEnabled(has(mlpTexts));
    acMapSheets->setEnabled(has(mlpMapSheets));
    acGrids->setEnabled(has(mlpGrids));
    acBinRasters->setEnabled(has(mlpBinRasters));
    acColRasters->setEnabled(has(mlpColorRasters));
    acRasEdges->setEnabled(has(mlpBinRasters) || has(mlpColorRasters));
    // Points, lines and areas only: the definition commands pass over texts, so a selection of
    // texts alone leaves them off.
    const bool vectors = has(mlpPoints) || has(mlpLines) || has(mlpAreas);
    for (QAction *a : {acZnackyDBF, acZnackyDBF_Color, acZnackyDBF_Symbol})
        a->setEnabled(vectors);
}

void TLegendMgrF::EnableCommands(bool Value)
{
    for (QAction *a : {acProperties, acDelete, acMoveDown, acMoveUp, acBringToFront, acSendToBack, acVisible,
                       acNotVisible, acMoveAfter, acMoveBefore, acZnackyDBF, acZnackyDBF_Color, acZnackyDBF_Symbol,
                       acZoomToSelected})
        a->setEnabled(Value);
    // Switching on takes no account of the selection, so with none or one row selected the states
    // are computed again. With nothing selected the row commands then go off.
    if (Value && lvItems->selectedItems().size() < 2)
        UpdateCommandStates();
}

void TLegendMgrF::SelectionChanged()
{
    UpdateCommandStates();
}

// Selects the rows whose layer the rule accepts and drops the others. Signals and the selection
// handler are off meanwhile, so the command states are set once, at the end.
void TLegendMgrF::SelectByRule(const std::function<bool(const TMapLegendItem_ *)> &Rule)
{
    SelectionEventAttached = false;
    {
        const QSignalBlocker block(lvItems);
        lvItems->setUpdatesEnabled(false);
        SetSelectedRows([&Rule](const QTreeWidgetItem *R) { return Rule(LayerOfRow(R)); });
        lvItems->setUpdatesEnabled(true);
    }
    lvItems->viewport()->update();
    SelectionEventAttached = true;
    UpdateCommandStates();
}

void TLegendMgrF::RowPropertiesByDialog(QTreeWidgetItem *Row)
{
    TMapLegendItem_ *layer = LayerOfRow(Row);
    if (!layer || !Legend)
        return;
    // The legend's own index is needed, not the row number, because the list may be sorted
    // differently. It is negative for a layer the legend does not hold, and no dialog opens then.
    const qint32 i = Legend->IndexOf(layer);
    if (i >= 0 && Legend->ItemPropertiesByDialog(i, 0)) {
        UpdateRow(Row);
        MarkModified();
    }
}

// Renews each row and the layer's node, with painting off until the last one is done. Each row
// must have a layer, which is used without a check.
void TLegendMgrF::RefreshRows(const QList<QTreeWidgetItem *> &Rows)
{
    lvItems->setUpdatesEnabled(false);
    for (QTreeWidgetItem *r : Rows) {
        UpdateRow(r);
        LayerOfRow(r)->RefreshNode(true, true);
    }
    lvItems->setUpdatesEnabled(true);
}

// Opens the property dialog for the selected rows of one kind. A single row goes to the layer's
// own dialog, several share the common dialog behind the TMLPrp_Vector hook.
void TLegendMgrF::KindPropertiesByDialog(int Code)
{
    QList<QTreeWidgetItem *> rows;
    for (QTreeWidgetItem *r : CollectSelectedRows())
        if (LegendMgrRowKind(LayerOfRow(r)).Code == Code)
            rows.append(r);
    if (rows.isEmpty())
        return;
    if (rows.size() == 1) {
        RowPropertiesByDialog(rows.first());
        return;
    }
    QList<TMapLegendItem_ *> layers;
    for (QTreeWidgetItem *r : rows)
        layers.append(LayerOfRow(r));
    bool refresh = false;
    // The hook is a function pointer set elsewhere; without one, or when the dialog is not
    // confirmed, nothing is refreshed and the project is not marked.
    if (!TLayerDialogs::TMLPrp_Vector || !TLayerDialogs::TMLPrp_Vector(Code, this, App(), layers, refresh))
        return;
    RefreshRows(rows);
    InvalidatePreview();
    MarkModified();
    RedrawMap();
}

void TLegendMgrF::RedrawMap()
{
    // The layer dialogs' OK shows the confirmed looks on the map at once.
    if (Legend && Legend->MapWindow)
        Legend->MapWindow->Refresh();
}

void TLegendMgrF::ConnectCommands()
{
    connect(acProperties, &QAction::triggered, this, [this] {
        const QList<QTreeWidgetItem *> rows = CollectSelectedRows();
        if (rows.size() == 1) {
            RowPropertiesByDialog(rows.first());
            return;
        }
        // -1 means no kind met yet, a positive code that the rows so far agree, 0 that they
        // differ. Points, a WMS layer and points give mlpPoints; points and lines give 0.
        int state = -1;
        for (QTreeWidgetItem *r : rows) {
            const int code = LegendMgrRowKind(LayerOfRow(r)).Code;
            // Rows without a dialog code do not decide the kind, so a WMS layer among points does
            // not make the selection mixed.
            if (code == 0)
                continue;
            state = state == -1 || state == code ? code : 0;
            if (state == 0)
                break;
        }
        if (state > 0) {
            KindPropertiesByDialog(state);
            return;
        }
        // None of the rows has a dialog code, so there is nothing to open.
        if (state < 0)
            return;
        QList<TMapLegendItem_ *> layers;
        for (QTreeWidgetItem *r : rows)
            layers.append(LayerOfRow(r));
        if (layers.isEmpty())
            return;
        // A mixed selection gets the dialog for the scale range, with all selected layers, those
        // without a dialog code included.
        if (TLayerDialogs::TMLItemsMinMaxScaleF && TLayerDialogs::TMLItemsMinMaxScaleF(this, App(), layers)) {
            RefreshRows(rows);
            MarkModified();
            RedrawMap();
        }
        InvalidatePreview();
    });
    const std::pair<QAction *, int> kinds[] = {{acPoints, mlpPoints},         {acLines, mlpLines},
                                               {acAreas, mlpAreas},           {acTexts, mlpTexts},
                                               {acGrids, mlpGrids},           {acMapSheets, mlpMapSheets},
                                               {acBinRasters, mlpBinRasters}, {acColRasters, mlpColorRasters}};
    // The code is copied into the handler, because the table and the loop variable are gone when
    // the command runs.
    for (const auto &kind : kinds)
        connect(kind.first, &QAction::triggered, this, [this, code = kind.second] { KindPropertiesByDialog(code); });
    connect(acRasEdges, &QAction::triggered, this, [this] {
        // Rows and layers are gathered together: the dialog takes the layers, the refresh
        // afterwards takes the rows.
        QList<QTreeWidgetItem *> rows;
        QList<TMapLegendItem_ *> layers;
        for (QTreeWidgetItem *r : CollectSelectedRows())
            if (LegendMgrEntryKind(LayerOfRow(r)) == VIEWKIND_RASTER) {
                rows.append(r);
                layers.append(LayerOfRow(r));
            }
        if (layers.isEmpty() || !TLayerDialogs::TMLItemsRasterEdgesF ||
            !TLayerDialogs::TMLItemsRasterEdgesF(this, App(), layers))
            return;
        RefreshRows(rows);
        InvalidatePreview();
        MarkModified();
        RedrawMap();
    });
    // Sets the visibility of the selected layers and renews their rows, so that the "Visible"
    // column follows. With nothing selected the project is not marked as modified.
    const auto visible = [this](bool Value) {
        const QList<QTreeWidgetItem *> rows = CollectSelectedRows();
        lvItems->setUpdatesEnabled(false);
        for (QTreeWidgetItem *r : rows) {
            LayerOfRow(r)->SetVisible(Value);
            UpdateRow(r);
        }
        lvItems->setUpdatesEnabled(true);
        if (!rows.isEmpty()) {
            InvalidatePreview();
            MarkModified();
        }
    };
    connect(acVisible, &QAction::triggered, this, [visible] { visible(true); });
    connect(acNotVisible, &QAction::triggered, this, [visible] { visible(false); });
    connect(acDelete, &QAction::triggered, this, [this] {
        const QList<QTreeWidgetItem *> rows = CollectSelectedRows();
        if (rows.isEmpty())
            return;
        lvItems->setUpdatesEnabled(false);
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            // The layer is read before the row is deleted, as the row holds the only pointer used
            // here.
            TMapLegendItem_ *layer = LayerOfRow(rows[i]);
            {
                // Deleting an item takes it out of the list and may change the selection. The
                // block keeps the handlers from running between two deletions, so
                // UpdateCommandStates is called after the loop.
                const QSignalBlocker block(lvItems);
                delete rows[i];
            }
            // The row is gone by now, so no row points to a layer that has been removed.
            if (layer)
                layer->Remove();
        }
        lvItems->setUpdatesEnabled(true);
        InvalidatePreview();
        MarkModified();
        UpdateCommandStates();
    });
    // Refreshes the map with the dialog still open, unlike the Refresh button, which closes the
    // dialog first.
    connect(acRefresh, &QAction::triggered, this, [this] {
        if (Legend && Legend->MapWindow)
            Legend->MapWindow->Refresh();
    });
    // The shared frame of four commands, which differ only in the legend method passed in. Without
    // a project definition nothing happens. The method receives the selected vector layers, which
    // may be an empty list.
    const auto definition = [this](void (TMapLegend_::*Apply)(const QList<TMapLegendItem_ *> &)) {
        ILayerDialogsHost *app = App();
        TMRProject_ *project = app ? app->GetProject() : nullptr;
        if (!Legend || !project || !project->ProjectDef)
            return;
        QList<TMapLegendItem_ *> layers;
        for (QTreeWidgetItem *r : CollectSelectedRows())
            if (LegendMgrEntryKind(LayerOfRow(r)) == VIEWKIND_VECTOR)
                layers.append(LayerOfRow(r));
        (Legend->*Apply)(layers);
    };
    connect(acZnackyDBF, &QAction::triggered, this,
            [definition] { definition(&TMapLegend_::ApplyTableDefinitionToItems); });
    connect(acZnackyDBF_Color, &QAction::triggered, this,
            [definition] { definition(&TMapLegend_::ApplyTableDefinitionColors); });
    connect(acZnackyDBF_Symbol, &QAction::triggered, this,
            [definition] { definition(&TMapLegend_::ApplyTableDefinitionSymbols); });
    connect(acSetDefaultView, &QAction::triggered, this, [definition] { definition(&TMapLegend_::SetDefaultView); });
    connect(acZoomToSelected, &QAction::triggered, this, [this] {
        QList<TMapLegendItem_ *> layers;
        for (QTreeWidgetItem *r : CollectSelectedRows())
            layers.append(LayerOfRow(r));
        if (Legend && !layers.isEmpty())
            Legend->ZoomToItems(layers);
    });
    connect(acHelp, &QAction::triggered, this, [this] { ApplicationHelpContext(LegendMgrHelpContext); });
}

// ---------------------------------------------------------------------------------------------------------------
// Events

bool TLegendMgrF::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lvItems->viewport()) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
            // Selecting with the mouse held down can change the selection many times; the handler
            // stays off until the release, which computes the command states once.
            SelectionEventAttached = false;
            // In move mode the press is used up here and does not reach the list, so the marked
            // rows stay selected.
            if (MoveMode != 0) {
                const QPoint pos = static_cast<QMouseEvent *>(Event)->position().toPoint();
                QTreeWidgetItem *row = lvItems->itemAt(pos);
                if (row && !row->isSelected()) {
                    // Must come before EndMoveMode, which empties the MarkedRows passed here by
                    // address.
                    MoveSelectedRows(row, MoveMode < 0, &MarkedRows);
                    EndMoveMode();
                    row->setSelected(false);
                } else if (!row) {
                    // Copied because EndMoveMode may empty the list before the rows are selected
                    // again. Any answer but Yes ends the mode.
                    const QList<QTreeWidgetItem *> marked = MarkedRows;
                    if (MessageBox(this, Text(QStringLiteral("msLMgrNoSelectLayer")),
                                   Text(QStringLiteral("txQuestion")), MB_YESNO | MB_ICONQUESTION) != IDYES)
                        EndMoveMode();
                    SelectRows(marked);
                } else {
                    // A press on a row that is already selected names no target; the marks are
                    // renewed and the mode goes on.
                    SelectRows(MarkedRows);
                }
                SelectionEventAttached = true;
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (MoveMode != 0) {
                QTreeWidgetItem *row = lvItems->itemAt(static_cast<QMouseEvent *>(Event)->position().toPoint());
                // Shows where a press would move nothing: off the rows and over a selected row.
                SetMoveCursor(!row || row->isSelected() ? LegendMgrNoDropCursor : LegendMgrMoveCursor);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            SelectionEventAttached = true;
            UpdateCommandStates();
            break;
        case QEvent::DragMove:
        case QEvent::DragEnter: {
            // The cast holds for both cases, because QDragEnterEvent derives from QDragMoveEvent.
            auto *e = static_cast<QDragMoveEvent *>(Event);
            QTreeWidgetItem *row = lvItems->itemAt(e->position().toPoint());
            // Takes only rows dragged from this list, and not onto one of the dragged rows
            // themselves. The empty area is allowed and is resolved by DropAt.
            if (e->source() == lvItems && !lvItems->selectedItems().isEmpty() && (!row || !row->isSelected()))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(Event);
            QTreeWidgetItem *row = lvItems->itemAt(e->position().toPoint());
            // The same test as during the drag, made again for the place of the drop.
            if (e->source() != lvItems || (row && row->isSelected())) {
                e->ignore();
                return true;
            }
            DropAt(e->position().toPoint());
            // DropAt has already moved the rows. If the drag ended as a move, the item view would
            // remove the dragged rows from the list as its own last step.
            e->setDropAction(Qt::IgnoreAction);
            e->accept();
            return true;
        }
        default: break;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TLegendMgrF::keyPressEvent(QKeyEvent *Event)
{
    switch (Event->key()) {
    case Qt::Key_Escape:
        // Escape first ends move mode and leaves the dialog open. While a name is edited the focus
        // is inside the viewport, and the key must not close the dialog. Returning here also keeps
        // QDialog's own handling of Escape from closing it.
        if (MoveMode != 0)
            EndMoveMode();
        else if (!(focusWidget() && lvItems->viewport()->isAncestorOf(focusWidget()))) // not while renaming
            done(mrCancel);
        return;
    case Qt::Key_F2:
        // Renaming is off in move mode, where the rows wait for a target.
        if (MoveMode == 0)
            acRename->trigger();
        return;
    default: QDialog::keyPressEvent(Event);
    }
}

void TLegendMgrF::closeEvent(QCloseEvent *Event)
{
    QDialog::closeEvent(Event);
}

void TLegendMgrF::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
}

// ---------------------------------------------------------------------------------------------------------------
// Placement and column widths

void TLegendMgrF::LoadColumnWidths()
{
    // Without stored widths each column is as wide as its longest text (up to half the screen), so that no name is
    // cut to "..." on the first opening.
    const int screenWidth = screen() ? screen()->availableGeometry().width() : 1024;
    // Half the screen but at least 200: a screen 1920 wide gives 960, and a column that needs 1200
    // is cut to that.
    const int widest = std::max(200, screenWidth / 2);
    for (int c = 0; c < LegendMgrColumnCount; ++c) {
        lvItems->resizeColumnToContents(c);
        // The header's own width is in both limits, so a caption is not cut and the lower limit
        // cannot pass the upper one, which std::clamp requires.
        lvItems->setColumnWidth(c, std::clamp(lvItems->columnWidth(c), std::max(10, lvItems->header()->sectionSizeHint(c)),
                                              std::max(widest, lvItems->header()->sectionSizeHint(c))));
    }
    // A stored placement settles size and position, so the default size and the centring below are
    // skipped. Widths missing from the registry keep the values just computed.
    if (LoadFormPlacement(FormPlacementKey, this)) {
        TRegistry reg;
        if (reg.OpenKey(FormPlacementKey + QStringLiteral("\\LegendMgrF"), false)) {
            for (int c = 0; c < LegendMgrColumnCount; ++c) {
                const QString name = QStringLiteral("Column") + QString::number(c);
                // A value of another type is passed over instead of read as a number, and a stored
                // width below 10 is raised to the header's smallest section.
                if (reg.ValueExists(name) && reg.GetDataType(name) == TRegDataType::rdInteger)
                    lvItems->setColumnWidth(c, std::max(10, int(reg.ReadInteger(name))));
            }
        }
        return;
    }
    int columns = 0;
    for (int c = 0; c < LegendMgrColumnCount; ++c)
        columns += lvItems->columnWidth(c);
    // Wide enough for the columns plus 60, between 500 and nine tenths of the screen: columns of
    // 700 in all give 760. The inner maximum keeps the limits in order on a narrow screen.
    resize(std::clamp(columns + 60, 500, std::max(500, screenWidth * 9 / 10)), 350);
    QWidget *main = PlacementMainForm() ? PlacementMainForm() : parentWidget();
    if (main) {
        const QRect m = main->frameGeometry();
        // Centred over the main form or, without one, the parent. With a main form at left 100 and
        // 1000 wide, a dialog 760 wide starts at 100 + 500 - 380 = 220.
        move(m.left() + m.width() / 2 - width() / 2, m.top() + m.height() / 2 - height() / 2);
    }
}

// Writes the widths under the key and value names that LoadColumnWidths reads, so the two must
// change together.
void TLegendMgrF::SaveColumnWidths()
{
    SaveFormPlacement(FormPlacementKey, this);
    TRegistry reg;
    if (!reg.OpenKey(FormPlacementKey + QStringLiteral("\\LegendMgrF"), true))
        return;
    for (int c = 0; c < LegendMgrColumnCount; ++c)
        reg.WriteInteger(QStringLiteral("Column") + QString::number(c), lvItems->columnWidth(c));
}

// ---------------------------------------------------------------------------------------------------------------
// The creator

bool LegendManagerByDialog(QWidget *Owner, TMapLegend_ *Legend)
{
    // The answer is true in each case, without a legend as well; it does not tell how the dialog
    // was closed.
    if (!Legend)
        return true;
    auto form = std::make_unique<TLegendMgrF>(Owner, Legend);
    form->Log(QStringLiteral("create dialog"));
    form->acZoomToSelected->setVisible(true);
    ILayerDialogsHost *app = form->App();
    // The pushed cursor must be popped on each way out, so the catch below pops it before it
    // passes the exception on.
    if (app)
        app->PushCursor(-11);
    try {
        // The captions and rows come first, because LoadColumnWidths measures the columns by the
        // texts in them.
        form->LocalizeCaptions();
        form->FillRows();
        form->LoadColumnWidths();
    } catch (...) {
        if (app)
            app->PopCursor();
        throw;
    }
    if (app)
        app->PopCursor();
    form->Log(QStringLiteral("show dialog"));
    const int result = ShowModal(form.get());
    // Both steps run whatever the result: the widths are kept and the order goes to the legend
    // after a plain close too. Closing without order has put the rows back before this point.
    form->SaveColumnWidths();
    form->ApplyOrder();
    form->Log(QStringLiteral("close dialog"));
    // Of the buttons only Refresh closes with mrOk, and it asks for the map to be drawn anew after
    // the order has been applied.
    if (result == mrOk) {
        form->Log(QStringLiteral("refresh"));
        if (Legend->MapWindow)
            Legend->MapWindow->Refresh();
    }
    return true;
}

void RegisterLegendManager()
{
    // Sets the function pointers through which the dialogs are opened. The commands of this form
    // test the scale range and raster edges pointers before use, so without them those commands do
    // nothing.
    TLayerDialogs::TLegendMgrF = [](QWidget *Owner, TMapLegend_ *Legend) { LegendManagerByDialog(Owner, Legend); };
    TLayerDialogs::TMLItemsMinMaxScaleF = ItemsMinMaxScaleByDialog;
    TLayerDialogs::TMLItemsRasterEdgesF = ItemsRasterEdgesByDialog;
}
