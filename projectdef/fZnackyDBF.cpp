// The project definition editor: the form, the working copy in the tree, the edit mode with its backups, new and
// deleted items, the checks on Save, sorting, the command states and the window placement. The property grids are
// in uZnackyDBFGrids.cpp, the XML file in uZnackyDBFXML.cpp.
#include "projectdef/fZnackyDBF.h"

#include "foundation/uHTMLHelpHook.h"
#include "foundation/uStringGrid.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSizeGrip>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace {

// LoadWindowPos reads the window placement under this registry key and SaveWindowPos writes it, so
// both must keep using the same value names below it.
const QString ZnackyPlacementKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\WindowsPos\\ZnackyDBF");
constexpr int ZnackyHelpContext = 1098;
// Cursor pushed while EditProjectDefByDialog builds the form. Each push needs its PopCursor, also
// when an exception is thrown.
constexpr qint32 ZnackyHourGlass = -11;
// The image index of a node (imTree), kept beside its icon.
constexpr int ZnackyImageRole = Qt::UserRole + 1;

// The pictures of imTree: 0 database, 1 points, 2 lines, 3 areas, 4 texts, 5 columns, 6 the project.
QIcon ZnackyTreeIcon(int Index)
{
    // The icon is painted in code on a transparent 16 by 16 pixmap. Index 6 has no case of its
    // own: it and every index outside 0 to 5 get the picture of the default branch.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    switch (Index) {
    case 0:
        p.setBrush(QColor(230, 200, 120));
        p.drawRect(3, 4, 10, 9);
        p.drawEllipse(3, 2, 10, 4);
        break;
    case 1:
        p.setBrush(QColor(200, 30, 30));
        p.drawEllipse(5, 5, 6, 6);
        break;
    case 2:
        p.setPen(QPen(QColor(30, 90, 200), 2));
        p.drawPolyline(QPolygon({QPoint(2, 13), QPoint(7, 5), QPoint(10, 10), QPoint(14, 3)}));
        break;
    case 3:
        p.setBrush(QColor(60, 170, 60));
        p.drawPolygon(QPolygon({QPoint(2, 12), QPoint(5, 3), QPoint(14, 5), QPoint(12, 14)}));
        break;
    case 4: {
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(13);
        p.setFont(font);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("T"));
        break;
    }
    case 5:
        p.setBrush(Qt::white);
        p.drawRect(2, 2, 12, 12);
        p.drawLine(6, 2, 6, 14);
        p.drawLine(10, 2, 10, 14);
        break;
    default:
        p.setBrush(QColor(250, 230, 150));
        p.drawRect(2, 4, 12, 10);
        p.drawRect(2, 2, 5, 2);
        break;
    }
    return QIcon(pixmap);
}

// Keeps the index in the item's data as well as the icon, because the index cannot be read back
// from a QIcon.
void SetNodeImage(QTreeWidgetItem *Node, int Index)
{
    Node->setData(0, ZnackyImageRole, Index);
    Node->setIcon(0, ZnackyTreeIcon(Index));
}

// Text is tested before the geometry: a text table made by NewTable has geometry 1 and would
// otherwise get the point icon. A geometry outside 1 to 6 also gets the point icon.
int TableImage(const TTableDef_ &Table)
{
    if (Table.Text)
        return 4;
    switch (Table.Geometry) {
    case 1:
    case 4: return 1;
    case 2:
    case 5: return 2;
    case 3:
    case 6: return 3;
    default: return 1;
    }
}

// Kinds 1 and 4, 2 and 5, 3 and 6 stand for each other in every lookup.
qint32 KindGroup(qint32 Geometry)
{
    // Geometry 5 gives (5 - 1) % 3 + 1 = 2 and geometry 6 gives 5 % 3 + 1 = 3. A value outside 1
    // to 6 comes back unchanged and so matches only itself.
    return Geometry >= 1 && Geometry <= 6 ? (Geometry - 1) % 3 + 1 : Geometry;
}

// The cast is unchecked, so every item put into tvTree must be a TZnackyDBFNode, also one added
// under RootNode by another dialog. The rows of lvCols are plain QTreeWidgetItem objects and must
// not be passed here. Null stays null.
TZnackyDBFNode *AsNode(QTreeWidgetItem *Item)
{
    return static_cast<TZnackyDBFNode *>(Item);
}

const TZnackyDBFNode *AsNode(const QTreeWidgetItem *Item)
{
    return static_cast<const TZnackyDBFNode *>(Item);
}

// A table's name for sorting: a number name as plain digits.
QString SortName(const TTableDef_ &Table)
{
    // CompareNodes calls this while SortTree holds items detached from the tree. An exception
    // leaving the comparison would break off the sort before they are put back, so a name that
    // cannot be converted is logged and compared as an empty one.
    try {
        return VarToStr(Table.Name);
    } catch (const Exception &e) {
        PlatformLog(64, QStringLiteral("TZnackyDBFF"), QStringLiteral("SortName - error: ") + e.Message());
        return QString();
    }
}

} // namespace

// Without a language manager the key itself is shown, so callers need no null check of their own.
QString ZnackyText(IMRLanguageManager *LanguageManager, const QString &Key)
{
    return LanguageManager ? LanguageManager->getText(Key) : Key;
}

// ---------------------------------------------------------------------------------------------------------------
// Creation

TZnackyDBFF::TZnackyDBFF(QWidget *Owner, IZnackyDBFApplication *AApplication)
    : QDialog(Owner), Application(AApplication)
{
    // The order matters: Text needs LanguageManager, SetupGrids works on the grids made by
    // CreateControls, and the root can only be selected once tvTree exists. That selection already
    // runs tvTreeChange through the connection made in CreateControls.
    setObjectName(QStringLiteral("ZnackyDBFF"));
    LanguageManager = Application ? Application->LanguageManager() : nullptr;
    DatabaseBackup = std::make_unique<TDatabaseDef_>();
    // A table definition cannot be made here without a kind and a name, so these are placeholders.
    // acEditExecute assigns the selected table over them before anything is restored from the
    // backup.
    TableBackup = std::make_unique<TTableDef_>(1, false, OleVariant::FromI4(1));
    ColumnsBackup = std::make_unique<TColumnsDef_>();
    CreateControls();
    SetupGrids();
    RootNode = new TZnackyDBFNode;
    RootNode->setText(0, QStringLiteral("Projekt"));
    SetNodeImage(RootNode, 6);
    tvTree->addTopLevelItem(RootNode);
    tvTree->setCurrentItem(RootNode);
    ShowPage(tsProject);
    UpdateActions();
}

TZnackyDBFF::~TZnackyDBFF()
{
    // No focus or selection event may reach the handlers while the controls go.
    FClosing = true;
    // The child widgets are deleted by the base class destructor, when the members of this class
    // are already gone. The filter must be off by then, or a late event would reach an eventFilter
    // working on destroyed members.
    for (QWidget *w : findChildren<QWidget *>())
        w->removeEventFilter(this);
    QSignalBlocker block(tvTree);
    // Clearing the tree frees the nodes and the definitions they own. It would also report a
    // changed current item, which is why the signals are blocked first.
    tvTree->clear();
}

QString TZnackyDBFF::Text(const QString &Key) const
{
    return ZnackyText(LanguageManager.get(), Key);
}

// The action belongs to the dialog and is added to it, so its shortcut works in the whole window
// even if no menu or toolbar shows the action. An empty key sequence sets no shortcut.
QAction *TZnackyDBFF::NewAction(const char *Name, const QKeySequence &Key)
{
    auto *action = new QAction(this);
    action->setObjectName(QLatin1String(Name));
    if (!Key.isEmpty()) {
        action->setShortcut(Key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    addAction(action);
    return action;
}

// The actions are made first because the menus, toolbars and connections below take their
// pointers. Captions stay empty here; Localize fills them in.
void TZnackyDBFF::CreateControls()
{
    // The built-in size grip is off because im2, placed in the bottom row beside the buttons, does
    // that job.
    setSizeGripEnabled(false);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);

    acNewDB = NewAction("acNewDB");
    acNewPoint = NewAction("acNewPoint");
    acNewLine = NewAction("acNewLine");
    acNewArea = NewAction("acNewArea");
    acNewText = NewAction("acNewText");
    acNewColumn = NewAction("acNewColumn");
    acDelete = NewAction("acDelete");
    acEdit = NewAction("acEdit");
    acSave = NewAction("acSave");
    acNoSave = NewAction("acNoSave");
    acReset = NewAction("acReset");
    acNewC = NewAction("acNewC");
    acEditC = NewAction("acEditC");
    acDelC = NewAction("acDelC");
    acImportFromXML = NewAction("acImportFromXML");
    acExportToXML = NewAction("acExportToXML");
    acImportFromZDBF = NewAction("acImportFromZDBF");
    acReadStyleLib = NewAction("acReadStyleLib");
    acHelp = NewAction("acHelp", QKeySequence(Qt::Key_F1));
    acClose = NewAction("acClose");
    static const char *const sortNames[10] = {"acSort1Down", "acSort1Up", "acSort2Down", "acSort2Up", "acSort3Down",
                                              "acSort3Up",   "acSort4Down", "acSort4Up", "acSort5Down", "acSort5Up"};
    // The index is zero-based and the sort key one-based: acSort[0] sorts by key 1 and acSort[7]
    // by key 8. Odd keys are the Down commands and even keys the Up commands, and CompareNodes
    // relies on that when it turns the result round.
    for (int i = 0; i < 10; ++i) {
        acSort[i] = NewAction(sortNames[i]);
        connect(acSort[i], &QAction::triggered, this, [this, i] { SortTree(i + 1); });
    }

    tbMenu = new QMenuBar(this);
    tbMenu->setObjectName(QStringLiteral("tbMenu"));
    meZDBF = tbMenu->addMenu(QString());
    meZDBF->setObjectName(QStringLiteral("meZDBF"));
    meZDBF->addActions({acImportFromXML, acImportFromZDBF, acReadStyleLib});
    meZDBF->addSeparator();
    meZDBF->addAction(acExportToXML);
    meNew = tbMenu->addMenu(QString());
    meNew->setObjectName(QStringLiteral("meNew"));
    meNew->addActions({acNewDB, acNewPoint, acNewLine, acNewArea, acNewText, acNewColumn});
    meNew->addSeparator();
    meNew->addAction(acDelete);
    meEdit = tbMenu->addMenu(QString());
    meEdit->setObjectName(QStringLiteral("meEdit"));
    meEdit->addActions({acEdit, acSave, acNoSave, acReset});
    meSort = tbMenu->addMenu(QString());
    meSort->setObjectName(QStringLiteral("meSort"));
    for (int i = 0; i < 10; ++i) {
        meSort->addAction(acSort[i]);
        // The two commands of key 5 exist but are not offered.
        acSort[i]->setVisible(i < 8);
    }

    tbNew = new QToolBar(this);
    tbNew->setObjectName(QStringLiteral("tbNew"));
    tbNew->addActions({acNewDB, acNewPoint, acNewLine, acNewArea, acNewText, acNewColumn});
    tbNew->addSeparator();
    tbNew->addAction(acDelete);
    tbNew->addSeparator();
    tbNew->addAction(acHelp);

    tvTree = new QTreeWidget(this);
    tvTree->setObjectName(QStringLiteral("tvTree"));
    tvTree->setHeaderHidden(true);
    tvTree->setColumnCount(1);
    tvTree->setSelectionMode(QAbstractItemView::SingleSelection);
    tvTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvTree->setMinimumWidth(150);
    // The selection stays visible while the tree has no focus.
    QPalette palette = tvTree->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    tvTree->setPalette(palette);

    pg = new QStackedWidget(this);
    pg->setObjectName(QStringLiteral("pg"));
    // Each page gets a vertical layout without margins, filled in the order of the addWidget
    // calls. ShowPage switches by widget pointer, so the order of the pages in the stack has no
    // meaning.
    auto page = [this](const char *Name) {
        auto *w = new QWidget(pg);
        w->setObjectName(QLatin1String(Name));
        auto *layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        pg->addWidget(w);
        return w;
    };
    tsProject = page("tsProject");
    tsDatabase = page("tsDatabase");
    tsTable = page("tsTable");
    tsColumns = page("tsColumns");
    tsText = page("tsText");
    auto grid = [](QWidget *Page, const char *Name) {
        auto *g = new TStringGrid(Page);
        g->setObjectName(QLatin1String(Name));
        Page->layout()->addWidget(g);
        return g;
    };
    gDatabase = grid(tsDatabase, "gDatabase");
    gTable = grid(tsTable, "gTable");
    gText = grid(tsText, "gText");
    // The toolbar is added before the list so that it stands above it in the page's layout.
    tbColumns = new QToolBar(tsColumns);
    tbColumns->setObjectName(QStringLiteral("tbColumns"));
    tbColumns->addActions({acNewC, acEditC, acDelC});
    tsColumns->layout()->addWidget(tbColumns);
    lvCols = new QTreeWidget(tsColumns);
    lvCols->setObjectName(QStringLiteral("lvCols"));
    lvCols->setRootIsDecorated(false);
    lvCols->setColumnCount(4);
    lvCols->setSelectionMode(QAbstractItemView::SingleSelection);
    lvCols->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvCols->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tsColumns->layout()->addWidget(lvCols);

    // The three in-place editors lie hidden behind the pages until a row is edited.
    eEdit = new QLineEdit(pg);
    eEdit->setObjectName(QStringLiteral("eEdit"));
    cbEdit = new QComboBox(pg);
    cbEdit->setObjectName(QStringLiteral("cbEdit"));
    cbEdit->setEditable(false);
    sEdit = new QSpinBox(pg);
    sEdit->setObjectName(QStringLiteral("sEdit"));
    // The editors are children of the stack and not of one page, so the same three serve all
    // grids. Their fixed height is the default row height of a grid, to cover one normal row.
    for (QWidget *w : {static_cast<QWidget *>(eEdit), static_cast<QWidget *>(cbEdit), static_cast<QWidget *>(sEdit)}) {
        w->setFixedHeight(gDatabase->DefaultRowHeight());
        w->hide();
        w->installEventFilter(this);
    }
    // Events sent to the line edit inside the spin box do not pass through a filter set on the
    // spin box, so the inner control needs the filter as well.
    if (QLineEdit *inner = sEdit->findChild<QLineEdit *>())
        inner->installEventFilter(this);

    tbEdit = new QToolBar(this);
    tbEdit->setObjectName(QStringLiteral("tbEdit"));
    tbEdit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbEdit->addActions({acEdit, acSave, acNoSave, acReset});

    auto *pages = new QWidget(this);
    auto *pagesLayout = new QVBoxLayout(pages);
    pagesLayout->setContentsMargins(0, 0, 0, 0);
    pagesLayout->addWidget(pg, 1);
    pagesLayout->addWidget(tbEdit);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(5);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(tvTree);
    Splitter1->addWidget(pages);
    Splitter1->setStretchFactor(1, 1);
    // The sizes add up to the width given to resize below: 185 for the tree, 5 for the handle and
    // 858 - 185 - 5 = 668 for the pages.
    Splitter1->setSizes({185, 858 - 185 - 5});

    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    for (QPushButton *b : {btOK, btCancel, btHelp}) {
        b->setFixedSize(65, 25);
        // Enter belongs to the grids and editors, never to a button.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    im2 = new QSizeGrip(this);
    im2->setObjectName(QStringLiteral("im2"));
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnBottom"));
    bottom->setFixedHeight(40);
    auto *buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(7);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    buttons->addWidget(im2, 0, Qt::AlignBottom | Qt::AlignRight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(tbMenu);
    layout->addWidget(tbNew);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(bottom);
    resize(858, 488);

    connect(acNewDB, &QAction::triggered, this, [this] { acNewDBExecute(); });
    // The numbers are the geometry kinds: 1 points, 2 lines, 3 areas. A text table is also made
    // with kind 1 and differs from a point table only by its Text flag.
    connect(acNewPoint, &QAction::triggered, this, [this] { NewTable(1, false); });
    connect(acNewLine, &QAction::triggered, this, [this] { NewTable(2, false); });
    connect(acNewArea, &QAction::triggered, this, [this] { NewTable(3, false); });
    connect(acNewText, &QAction::triggered, this, [this] { NewTable(1, true); });
    connect(acNewColumn, &QAction::triggered, this, [this] { acNewColumnExecute(); });
    connect(acDelete, &QAction::triggered, this, [this] { acDeleteExecute(); });
    connect(acEdit, &QAction::triggered, this, [this] { acEditExecute(); });
    connect(acSave, &QAction::triggered, this, [this] { acSaveExecute(); });
    connect(acNoSave, &QAction::triggered, this, [this] { acNoSaveExecute(); });
    connect(acReset, &QAction::triggered, this, [this] { acResetExecute(); });
    connect(acNewC, &QAction::triggered, this, [this] { acNewCExecute(); });
    connect(acEditC, &QAction::triggered, this, [this] { acEditCExecute(); });
    connect(acDelC, &QAction::triggered, this, [this] { acDelCExecute(); });
    connect(acImportFromXML, &QAction::triggered, this, [this] { acImportFromXMLExecute(); });
    connect(acExportToXML, &QAction::triggered, this, [this] { acExportToXMLExecute(); });
    connect(acImportFromZDBF, &QAction::triggered, this, [this] { acImportFromZDBFExecute(); });
    connect(acReadStyleLib, &QAction::triggered, this, [this] { acReadStyleLibExecute(); });
    connect(acHelp, &QAction::triggered, this, [] { ApplicationHelpContext(ZnackyHelpContext); });
    connect(acClose, &QAction::triggered, this, [this] { close(); });
    // The button goes through the action, so the button, the toolbar and F1 all open the same help
    // topic.
    connect(btHelp, &QPushButton::clicked, acHelp, &QAction::trigger);
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(tvTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *Current, QTreeWidgetItem *Previous) {
                // The destructor sets FClosing, after which no page may be switched for nodes that
                // are being freed.
                if (FClosing)
                    return;
                // While an item is edited the selection stays where it is.
                if (Editing && !FSelecting && Current != Previous && Previous) {
                    // Without the block, going back to the previous item would call this handler
                    // again. FSelecting marks selection changes made by the form's own code, which
                    // are let through even in edit mode.
                    QSignalBlocker block(tvTree);
                    tvTree->setCurrentItem(Previous);
                    return;
                }
                tvTreeChange();
            });
    connect(lvCols, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(lvCols, &QTreeWidget::itemDoubleClicked, this, [this] {
        // Outside edit mode a double click opens the whole column list for editing; inside it the
        // click edits the column itself.
        if (Editing)
            acEditC->trigger();
        else
            acEdit->trigger();
    });
}

void TZnackyDBFF::Localize()
{
    setWindowTitle(Text(QStringLiteral("caZDBFCaption")));
    btOK->setText(Text(QStringLiteral("btOK")));
    btCancel->setText(Text(QStringLiteral("btCancel")));
    btHelp->setText(Text(QStringLiteral("btHelp")));
    acClose->setText(Text(QStringLiteral("btClose")));
    acHelp->setText(Text(QStringLiteral("btHelp")));
    // The tooltip takes the second text form of the key, while the caption above uses the plain
    // text. Without a language manager both show the key.
    acHelp->setToolTip(LanguageManager ? LanguageManager->getFormText(QStringLiteral("btHelp"), 1)
                                       : QStringLiteral("btHelp"));
    // A null ShortHint means that the action gets neither a tooltip nor a status tip; LongHint is
    // then not read, so an entry needs both or neither.
    struct TCaption {
        QAction *Action;
        const char *Caption;
        const char *ShortHint;
        const char *LongHint;
    };
    const TCaption captions[] = {
        {acEdit, "caZDBFEdit", "shZDBFEdit", "lhZDBFEdit"},
        {acSave, "caZDBFSave", "shZDBFSave", "lhZDBFSave"},
        {acNoSave, "caZDBFNoSave", "shZDBFNoSave", "lhZDBFNoSave"},
        {acReset, "caZDBFReset", "shaZDBFReset", "lhZDBFReset"},
        {acNewDB, "caZDBFNewDB", "shZDBFNewDB", "lhZDBFNewDB"},
        {acNewPoint, "caZDBFNewPoint", "shZDBFNewPoint", "lhZDBFNewPoint"},
        {acNewLine, "caZDBFNewLine", "shZDBFNewLine", "lhZDBFNewLine"},
        {acNewArea, "caZDBFNewArea", "shZDBFNewArea", "lhZDBFNewArea"},
        {acNewText, "caZDBFNewText", "shZDBFNewText", "lhZDBFNewText"},
        {acNewColumn, "caZDBFNewColumn", "shZDBFNewColumn", "lhZDBFNewColumn"},
        {acDelete, "caZDBFDelete", "shZDBFDelete", "lhZDBFDelete"},
        {acImportFromXML, "miZDBFImportFromXML", "shZDBFImportFromXML", "lhZDBFImportFromXML"},
        {acExportToXML, "miZDBFExportToXML", "shZDBFExportToXML", "lhZDBFExportToXML"},
        {acImportFromZDBF, "miZDBFImportFromZDBF", "shZDBFImportFromZDBF", "lhZDBFImportFromZDBF"},
        {acReadStyleLib, "miZDBFImportStyleLibrary", "shZDBFImportStyleLibrary", "lhZDBFImportStyleLibrary"},
        {acNewC, "caZDBFNewCol", nullptr, nullptr},
        {acEditC, "caZDBFEditCol", nullptr, nullptr},
        {acDelC, "caZDBFDelCol", nullptr, nullptr},
    };
    // Text returns the key when there is no language manager, so each action then shows its key as
    // the caption.
    for (const TCaption &c : captions) {
        c.Action->setText(Text(QLatin1String(c.Caption)));
        if (c.ShortHint) {
            c.Action->setToolTip(Text(QLatin1String(c.ShortHint)));
            c.Action->setStatusTip(Text(QLatin1String(c.LongHint)));
        }
    }
    // The key is built from the index: i = 5 gives 5 / 2 + 1 = 3 and an odd remainder, so
    // caZDBFSort3Up, and i = 0 gives caZDBFSort1Down.
    for (int i = 0; i < 10; ++i)
        acSort[i]->setText(Text(QStringLiteral("caZDBFSort%1%2").arg(i / 2 + 1).arg(i % 2 ? "Up" : "Down")));
    meNew->setTitle(Text(QStringLiteral("miZDBFDefinition")));
    meEdit->setTitle(Text(QStringLiteral("miZDBFEdit")));
    meZDBF->setTitle(Text(QStringLiteral("miZDBFImpExp")));
    meSort->setTitle(Text(QStringLiteral("miZDBFSort")));
    for (QToolBar *bar : {tbNew, tbEdit}) {
        bar->setToolTip(Text(QStringLiteral("shMoreButtons")));
        bar->setStatusTip(Text(QStringLiteral("lhMoreButtons")));
    }
    // The labels must stay in the order in which SetColumnItem fills the cells 0 to 3.
    lvCols->setHeaderLabels({Text(QStringLiteral("txName")), Text(QStringLiteral("txType")),
                             Text(QStringLiteral("txSize")), Text(QStringLiteral("txValues"))});
}

// ---------------------------------------------------------------------------------------------------------------
// The working copy

void TZnackyDBFF::FillTree(const TProjectDef_ *Definition)
{
    // The tree gets its own copies of the definitions, so nothing done in the dialog reaches the
    // project before WriteBack. A null Definition leaves just the empty root. FSelecting lets the
    // current item change freely while nodes go and come.
    FSelecting = true;
    DeleteNode(RootNode, true);
    FreeColumns.Clear();
    if (Definition) {
        for (int i = 0; i < Definition->Count(); ++i) {
            if (const TDatabaseDef_ *database = Definition->AsDatabaseDef(i))
                AddDatabaseNode(*database);
            else if (const TTableDef_ *table = Definition->AsTableDef(i))
                AddTableNode(*table, RootNode);
            else if (const TColumnDef_ *column = Definition->AsColumnDef(i)) {
                // A column definition standing directly in the project has no node. It is kept in
                // FreeColumns so that WriteBack can return it; otherwise it would be lost on OK.
                auto copy = std::make_unique<TColumnDef_>();
                copy->Assign(*column);
                FreeColumns.Append(std::move(copy));
            }
        }
    }
    RootNode->setExpanded(true);
    tvTree->expandAll();
    FSelecting = false;
}

// The tables of a database become child nodes that own copies of their own, so they can be edited,
// sorted and deleted one by one. WriteBack appends them to the database again.
TZnackyDBFNode *TZnackyDBFF::AddDatabaseNode(const TDatabaseDef_ &Source)
{
    auto *node = new TZnackyDBFNode;
    node->Database = std::make_unique<TDatabaseDef_>();
    node->Database->Assign(Source);
    node->setText(0, Source.Name);
    SetNodeImage(node, 0);
    RootNode->addChild(node);
    for (int i = 0; i < Source.Count(); ++i)
        AddTableNode(*Source.GetTable(i), node);
    return node;
}

QString TZnackyDBFF::TableNodeText(const TTableDef_ &Table)
{
    // A table named 12 with the description Roads is shown as "Roads (12)", one without a
    // description as "12". This is a caption only: the lookups compare GetName, so the format can
    // change without affecting them.
    const QString name = Table.GetName();
    return Table.Description.isEmpty() ? name : Table.Description + QStringLiteral(" (") + name + QStringLiteral(")");
}

TZnackyDBFNode *TZnackyDBFF::AddTableNode(const TTableDef_ &Source, QTreeWidgetItem *Parent)
{
    // The node owns a copy of Source and a null Parent puts it under the root. The columns are
    // kept apart from the table, in a node of their own, until WriteBack.
    auto *node = new TZnackyDBFNode;
    node->Table = std::make_unique<TTableDef_>(Source.Geometry, Source.Text, Source.Name);
    node->Table->Assign(Source);
    node->setText(0, TableNodeText(*node->Table));
    SetNodeImage(node, TableImage(*node->Table));
    (Parent ? Parent : RootNode)->addChild(node);
    // A table without columns gets no columns node; acNewColumnExecute makes one when it is
    // needed. The node is the table's first child, which is where FindColumnsNode looks for it.
    if (Source.Count() > 0) {
        auto *columns = new TZnackyDBFNode;
        columns->Columns = std::make_unique<TColumnsDef_>();
        for (int i = 0; i < Source.Count(); ++i) {
            auto column = std::make_unique<TColumnDef_>();
            column->Assign(*Source.GetColumn(i));
            columns->Columns->Append(std::move(column));
        }
        columns->setText(0, Text(QStringLiteral("caZDBFColumns")));
        SetNodeImage(columns, 5);
        node->addChild(columns);
    }
    return node;
}

// Moves the definitions out of the nodes into Target, which leaves the tree hollow, so this must
// be the last use of the form. Without a Target the application's project is filled; if there is
// none, the tree stays as it is.
void TZnackyDBFF::WriteBack(TProjectDef_ *Target)
{
    if (!Target)
        Target = Application ? Application->ProjectDef() : nullptr;
    if (!Target)
        return;
    Target->Clear();
    // Joins a table with the columns of its child node and passes it on through Add, which decides
    // whether a database or the project takes it. A node whose table is already gone is skipped.
    auto handTable = [this](TZnackyDBFNode *TableNode, auto &&Add) {
        std::unique_ptr<TTableDef_> table = std::move(TableNode->Table);
        if (!table)
            return;
        // The table was moved out just above, so TableNode no longer counts as a table node here.
        // FindColumnsNode therefore finds the columns through its general loop over the children.
        // Taking entry 0 each time keeps the column order.
        if (TZnackyDBFNode *columns = AsNode(FindColumnsNode(TableNode)))
            if (columns->Columns)
                while (columns->Columns->Count() > 0)
                    table->Append(columns->Columns->Extract(0));
        Add(std::move(table));
    };
    // The project gets its items in the order of the tree, so an order made by SortTree is saved
    // with it.
    for (int i = 0; i < RootNode->childCount(); ++i) {
        TZnackyDBFNode *node = AsNode(RootNode->child(i));
        if (node->Database) {
            // The plain pointer is taken before the move, because node->Database is null
            // afterwards while the tables below still have to be appended to that database.
            TDatabaseDef_ *database = node->Database.get();
            Target->Append(std::move(node->Database));
            for (int t = 0; t < node->childCount(); ++t)
                handTable(AsNode(node->child(t)),
                          [database](std::unique_ptr<TTableDef_> Table) { database->Append(std::move(Table)); });
        } else if (node->Table) {
            handTable(node, [Target](std::unique_ptr<TTableDef_> Table) { Target->Append(std::move(Table)); });
        }
    }
    // The free column definitions, which the tree does not show, follow the tree's items.
    for (int i = 0; i < FreeColumns.Count(); ++i) {
        auto column = std::make_unique<TColumnDef_>();
        column->Assign(*FreeColumns.GetItem(i));
        Target->Append(std::move(column));
    }
}

// Works from the leaves up and from the last child to the first, so a deletion does not shift the
// indexes still to come. The root itself is never deleted, whatever OnlyChildren says. A null Node
// is ignored.
void TZnackyDBFF::DeleteNode(QTreeWidgetItem *Node, bool OnlyChildren)
{
    if (!Node)
        return;
    // The old value is put back at the end because the method calls itself and is also called by
    // code that has already set FSelecting. A plain reset to false would end the caller's guard
    // too early.
    const bool selecting = FSelecting;
    FSelecting = true;
    for (int i = Node->childCount() - 1; i >= 0; --i)
        DeleteNode(Node->child(i), false);
    if (!OnlyChildren && Node != RootNode)
        delete Node; // frees the node's item
    FSelecting = selecting;
}

QTreeWidgetItem *TZnackyDBFF::FindColumnsNode(QTreeWidgetItem *Node) const
{
    if (!Node)
        return nullptr;
    // The columns node of a table is its first child, so no other child is examined. Code that
    // inserts one must put it at index 0.
    if (AsNode(Node)->Table)
        return Node->childCount() > 0 && AsNode(Node->child(0))->Columns ? Node->child(0) : nullptr;
    // Reached when the node holds no table, which includes a table node whose definition WriteBack
    // has just moved out.
    for (int i = 0; i < Node->childCount(); ++i)
        if (AsNode(Node->child(i))->Columns)
            return Node->child(i);
    return nullptr;
}

// Searches just the direct children of the root and ignores case. Skip is the definition being
// checked, which would otherwise be found as a duplicate of itself.
QTreeWidgetItem *TZnackyDBFF::FindDatabaseNode(const QString &Name, const void *Skip) const
{
    for (int i = 0; i < RootNode->childCount(); ++i) {
        const TZnackyDBFNode *node = AsNode(RootNode->child(i));
        if (node->Database && node->Database.get() != Skip && AnsiSameText(node->Database->Name, Name))
            return RootNode->child(i);
    }
    return nullptr;
}

QTreeWidgetItem *TZnackyDBFF::FindTableNode(const QString &DisplayName, qint32 Geometry, QTreeWidgetItem *Parent,
                                            const void *Skip) const
{
    // Looks at one level only, so tables in different databases may share a name. Kinds of one
    // group count as equal: a table of kind 4 is found when kind 1 is asked for. The Text flag is
    // not compared.
    if (!Parent)
        Parent = RootNode;
    for (int i = 0; i < Parent->childCount(); ++i) {
        const TZnackyDBFNode *node = AsNode(Parent->child(i));
        if (node->Table && node->Table.get() != Skip && KindGroup(node->Table->Geometry) == KindGroup(Geometry) &&
            AnsiSameText(node->Table->GetName(), DisplayName))
            return Parent->child(i);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Selection

TZnackyDBFNode *TZnackyDBFF::SelectedNode() const
{
    // Null when the tree has no current item, so the methods that use this check for it.
    return AsNode(tvTree->currentItem());
}

bool TZnackyDBFF::RootSelected() const
{
    return tvTree->currentItem() && tvTree->currentItem() == RootNode;
}

// This and the two methods below return null unless the current node holds that sort of
// definition. The code tells nodes apart by which pointer is set; the root holds none of them.
TDatabaseDef_ *TZnackyDBFF::SelectedDatabase() const
{
    TZnackyDBFNode *node = SelectedNode();
    return node ? node->Database.get() : nullptr;
}

TTableDef_ *TZnackyDBFF::SelectedTable() const
{
    TZnackyDBFNode *node = SelectedNode();
    return node ? node->Table.get() : nullptr;
}

TColumnsDef_ *TZnackyDBFF::SelectedColumns() const
{
    TZnackyDBFNode *node = SelectedNode();
    return node ? node->Columns.get() : nullptr;
}

void TZnackyDBFF::ShowPage(QWidget *Page)
{
    // Two tables use the same page, so the page may already be in front while the selected item
    // has changed. The grid then has to be repainted to show the values of the new item.
    if (pg->currentWidget() == Page) {
        RepaintGrid();
        return;
    }
    pg->setCurrentWidget(Page);
}

// Chooses the page by what the current node holds: database, text table, other table or column
// list. The root, or no selection, leads to the project page. It ends in UpdateActions, so callers
// that changed the tree need only this call.
void TZnackyDBFF::tvTreeChange()
{
    if (SelectedDatabase()) {
        ShowPage(tsDatabase);
    } else if (TTableDef_ *table = SelectedTable()) {
        if (table->Text) {
            ShowPage(tsText);
        } else {
            // Area tables have 53 rows, point tables 43 and the others 39, so the first 39 rows
            // are there for every kind.
            const int rows = table->IsAreaTable() ? 53 : table->IsPointTable() ? 43 : 39;
            // The heights go back to the default before the row count changes. An area table makes
            // rows 42 and 49 taller, and a point table shown next has 43 rows, so its row 42 would
            // otherwise stay tall.
            for (int r = 39; r < gTable->RowCount(); ++r)
                gTable->SetRowHeights(r, gTable->DefaultRowHeight());
            gTable->SetRowCount(rows);
            if (rows == 53) {
                gTable->SetRowHeights(42, 27);
                gTable->SetRowHeights(49, 27);
            }
            ShowPage(tsTable);
            RepaintGrid();
        }
    } else if (SelectedColumns()) {
        ShowPage(tsColumns);
        FillColumnList();
    } else {
        ShowPage(tsProject);
    }
    UpdateActions();
}

void TZnackyDBFF::SelectGridRow(TStringGrid *Grid, int Row)
{
    // A row past the end is ignored, as the number of rows depends on the kind of table. Column 1
    // takes the focus.
    if (Grid && Row < Grid->RowCount())
        Grid->FocusCell(1, Row);
}

void TZnackyDBFF::RepaintGrid()
{
    if (TStringGrid *grid = ActiveGrid())
        grid->viewport()->update();
}

// ---------------------------------------------------------------------------------------------------------------
// Commands

void TZnackyDBFF::SetEditing(bool Value)
{
    // Leaving edit mode also clears IsNewItem, or a later cancel on an existing item would delete
    // it. Entering edit mode this way leaves the flag alone.
    Editing = Value;
    if (!Value)
        IsNewItem = false;
}

void TZnackyDBFF::acNewDBExecute()
{
    // The new node enters the tree before its name has been checked. That is made good by
    // IsNewItem: acSaveExecute validates it and acNoSaveExecute deletes it. No backup is needed
    // for it.
    if (Editing || !RootSelected())
        return;
    auto *node = new TZnackyDBFNode;
    node->Database = std::make_unique<TDatabaseDef_>(Text(QStringLiteral("caZDBFNewDatabase")));
    node->setText(0, node->Database->Name);
    SetNodeImage(node, 0);
    RootNode->addChild(node);
    // Must come before Editing is set, since the selection handler returns to the previous item
    // while an item is edited.
    tvTree->setCurrentItem(node);
    Editing = true;
    IsNewItem = true;
    // Row 2 is the row that ValidateItem points to when a database name is empty or taken.
    SelectGridRow(gDatabase, 2);
    gDatabase->setFocus();
    UpdateActions();
}

void TZnackyDBFF::NewTable(qint32 Geometry, bool TextTable)
{
    if (Editing)
        return;
    // With a table selected, the new one becomes its neighbour under the same parent. With the
    // root or a database selected, it becomes a child of that item. With a columns node selected,
    // the parent would be neither, and the test below ends the command.
    QTreeWidgetItem *parent = SelectedTable() ? tvTree->currentItem()->parent() : tvTree->currentItem();
    if (!parent || (!RootSelected() && !AsNode(parent)->Database && parent != RootNode))
        return;
    auto *node = new TZnackyDBFNode;
    node->Table = std::make_unique<TTableDef_>(Geometry, TextTable, OleVariant::FromI4(1));
    const char *key = TextTable ? "caZDBFTableTexts"
                      : KindGroup(Geometry) == 2 ? "caZDBFTableLines"
                      : KindGroup(Geometry) == 3 ? "caZDBFTableAreas"
                                                 : "caZDBFTablePoints";
    node->setText(0, Text(QLatin1String(key)));
    SetNodeImage(node, TableImage(*node->Table));
    parent->addChild(node);
    parent->setExpanded(true);
    // The node is selected while Editing is still false, for the same reason as in acNewDBExecute.
    tvTree->setCurrentItem(node);
    TStringGrid *grid = TextTable ? gText : gTable;
    SelectGridRow(grid, 2);
    grid->setFocus();
    Editing = true;
    IsNewItem = true;
    UpdateActions();
}

// Works from a table or from its columns node. It enters edit mode for the whole column list and
// then opens the dialog for the first new column; if that is cancelled, edit mode stays on until
// Save or its cancel command.
void TZnackyDBFF::acNewColumnExecute()
{
    if (Editing || !TProjectDefDialogs::NewColumnDefByDialog)
        return;
    TZnackyDBFNode *selected = SelectedNode();
    if (!selected || !(selected->Table || selected->Columns))
        return;
    QTreeWidgetItem *columns = selected->Columns ? selected : FindColumnsNode(selected);
    bool isNew = false;
    if (!columns) {
        auto *node = new TZnackyDBFNode;
        node->Columns = std::make_unique<TColumnsDef_>();
        node->setText(0, Text(QStringLiteral("caZDBFColumns")));
        SetNodeImage(node, 5);
        // Index 0 is required, since FindColumnsNode looks only at the first child of a table.
        selected->insertChild(0, node);
        selected->setExpanded(true);
        columns = node;
        isNew = true;
    } else {
        // The list existed before, so it is backed up and a cancel restores it. A list made here
        // has no backup: IsNewItem makes the cancel remove the whole node.
        ColumnsBackup->Assign(*AsNode(columns)->Columns);
    }
    tvTree->setCurrentItem(columns);
    Editing = true;
    IsNewItem = isNew;
    // Enables acNewC before it is triggered below; outside edit mode that action is disabled.
    UpdateActions();
    acNewC->trigger();
}

void TZnackyDBFF::acDeleteExecute()
{
    if (Editing)
        return;
    QTreeWidgetItem *node = tvTree->currentItem();
    if (!node)
        return;
    if (node == RootNode) {
        // On the root, Delete means everything below it and asks first. An empty tree asks
        // nothing. Any other item goes at once, together with its children.
        if (RootNode->childCount() == 0)
            return;
        if (!AskWarning(Text(QStringLiteral("msZDBFDeletaAllQuery"))))
            return;
        DeleteNode(RootNode, true);
    } else {
        // The parent is read before the deletion, since the node is gone afterwards, and then
        // becomes the current item.
        QTreeWidgetItem *parent = node->parent();
        DeleteNode(node, false);
        FSelecting = true;
        tvTree->setCurrentItem(parent ? parent : RootNode);
        FSelecting = false;
    }
    tvTreeChange();
}

void TZnackyDBFF::acEditExecute()
{
    if (Editing)
        return;
    // The backup is taken before edit mode begins, into the one of the three that fits the item.
    // acNoSaveExecute and acResetExecute choose by the same test, so a new sort of item needs a
    // branch in all three. The root has nothing to edit.
    if (TDatabaseDef_ *database = SelectedDatabase())
        DatabaseBackup->Assign(*database);
    else if (TTableDef_ *table = SelectedTable())
        TableBackup->Assign(*table);
    else if (TColumnsDef_ *columns = SelectedColumns())
        ColumnsBackup->Assign(*columns);
    else
        return;
    Editing = true;
    UpdateActions();
}

// The open in-place editor is ended first, so that ValidateItem sees the value typed last. If a
// check fails, the method returns with edit mode still on and the user can correct the item. The
// node's caption follows only after success.
void TZnackyDBFF::acSaveExecute()
{
    if (!Editing)
        return;
    TZnackyDBFNode *node = SelectedNode();
    if (!node || node == RootNode) {
        UpdateActions();
        return;
    }
    if (node->Database) {
        EndDatabaseEdit(true);
        if (!ValidateItem())
            return;
        node->setText(0, node->Database->Name);
    } else if (node->Table) {
        EndTableEdit(true);
        if (!ValidateItem())
            return;
        node->setText(0, TableNodeText(*node->Table));
    } else if (node->Columns) {
        // A column list has no in-place editor to end; its entries are changed through dialogs and
        // are already in the node's definition.
        if (!ValidateItem())
            return;
    }
    SetEditing(false);
    UpdateActions();
}

void TZnackyDBFF::acNoSaveExecute()
{
    TZnackyDBFNode *node = SelectedNode();
    if (!Editing || !node)
        return;
    if (IsNewItem) {
        // The editor belongs to a value of the node about to be deleted, so it is ended without
        // committing before the node goes.
        CommitOnExit = false;
        EndEdit(false);
        QTreeWidgetItem *parent = node->parent();
        FSelecting = true;
        DeleteNode(node, false);
        // Called while the parent is being selected under FSelecting, so the handler neither holds
        // the selection back nor finds the form still in edit mode.
        SetEditing(false);
        tvTree->setCurrentItem(parent ? parent : RootNode);
        FSelecting = false;
        tvTreeChange();
        return;
    }
    if (node->Database) {
        EndDatabaseEdit(false);
        node->Database->Assign(*DatabaseBackup);
        node->setText(0, DatabaseBackup->Name);
        SetEditing(false);
        RepaintGrid();
    } else if (node->Table) {
        EndTableEdit(false);
        node->Table->Assign(*TableBackup);
        node->setText(0, TableNodeText(*TableBackup));
        SetEditing(false);
        RepaintGrid();
    } else if (node->Columns) {
        node->Columns->Assign(*ColumnsBackup);
        SetEditing(false);
        // The rows hold plain pointers to the column definitions, so the list must be rebuilt once
        // Assign has replaced its contents.
        FillColumnList();
    } else {
        SetEditing(false);
    }
    UpdateActions();
}

void TZnackyDBFF::acResetExecute()
{
    // Restores the backup but stays in edit mode, unlike acNoSaveExecute. A new item has no backup
    // to return to, which is also why UpdateActions disables the command for it.
    TZnackyDBFNode *node = SelectedNode();
    if (!Editing || IsNewItem || !node)
        return;
    if (node->Database)
        node->Database->Assign(*DatabaseBackup);
    else if (node->Table)
        node->Table->Assign(*TableBackup);
    else if (node->Columns) {
        // The column list goes back to what it was when editing began; edit mode stays.
        node->Columns->Assign(*ColumnsBackup);
        FillColumnList();
        UpdateActions();
        return;
    }
    // An open in-place editor takes the restored value of its row and stays open.
    if (EditRow >= 0) {
        TStringGrid *grid = ActiveGrid();
        const int row = EditRow;
        // Hiding the editor takes away its focus and so sends an event to the filter. EditRow is
        // already -1 by then, so no row counts as open when that happens. The row number is kept
        // in a local for OpenEditor.
        EditRow = -1;
        if (FEditor)
            FEditor->hide();
        FEditor = nullptr;
        OpenEditor(grid, row);
    }
    RepaintGrid();
    UpdateActions();
}

bool TZnackyDBFF::ValidateItem()
{
    // Shows the first problem found and returns false, leaving the item in edit mode. The columns
    // are checked for a table node as well as for a columns node. With nothing selected there is
    // nothing to object to.
    TZnackyDBFNode *node = SelectedNode();
    if (!node)
        return true;
    if (TDatabaseDef_ *database = node->Database.get()) {
        if (database->Name.trimmed().isEmpty()) {
            ShowValidation(gDatabase, 2, Text(QStringLiteral("msZDBFDatabazeNoName")));
            return false;
        }
        // The database passes itself as Skip, so only another one with the same name counts.
        if (FindDatabaseNode(database->Name, database)) {
            ShowValidation(gDatabase, 2,
                           FormatMessage(Text(QStringLiteral("msZDBFDuplicateDatabase")),
                                         {AnsiUpperCase(database->Name)}));
            return false;
        }
        return true;
    }
    // Two columns of a table whose names differ only in case: a table made from the definition could not hold them.
    if (const TZnackyDBFNode *columns = node->Columns ? node : AsNode(node->Table ? FindColumnsNode(node) : nullptr);
        columns && columns->Columns) {
        const TColumnsDef_ &list = *columns->Columns;
        // Each name is compared with those before it, so the later of two equal columns is
        // reported. With Id, Name and ID the match is found at i = 2, j = 0 and the third column
        // is named. Spaces around a name do not count.
        for (int i = 1; i < list.Count(); ++i)
            for (int j = 0; j < i; ++j)
                if (list.GetItem(i)->Name.trimmed().compare(list.GetItem(j)->Name.trimmed(), Qt::CaseInsensitive) ==
                    0) {
                    // lvCols shows this list only while its own node is selected. When a table
                    // node is checked, there is no row to mark.
                    if (columns == node)
                        for (int r = 0; r < lvCols->topLevelItemCount(); ++r)
                            if (lvCols->topLevelItem(r)->data(0, Qt::UserRole).value<void *>() == list.GetItem(i))
                                lvCols->setCurrentItem(lvCols->topLevelItem(r));
                    MessageBox(this,
                               FormatMessage(Text(QStringLiteral("msZDBFDuplicateColumn")),
                                             {list.GetItem(i)->Name.trimmed()}),
                               QString(), MB_ICONERROR);
                    return false;
                }
    }
    if (TTableDef_ *table = node->Table.get()) {
        TStringGrid *grid = table->Text ? gText : gTable;
        const QString name = table->GetName();
        // Row 3 of the table grids is the one marked for a name problem, not row 2 as for
        // databases.
        if (name.trimmed().isEmpty()) {
            ShowValidation(grid, 3, Text(QStringLiteral("msZDBFTableNoName")));
            return false;
        }
        // The search is limited to the node's own parent, so an equal name in another database is
        // no duplicate.
        if (FindTableNode(name, table->Geometry, node->parent(), table)) {
            ShowValidation(grid, 3, FormatMessage(Text(QStringLiteral("msZDBFDuplicateTable")), {AnsiUpperCase(name)}));
            return false;
        }
    }
    return true;
}

bool TZnackyDBFF::AskWarning(const QString &Question)
{
    // No is the default button, so a quick Enter deletes nothing. Every answer other than Yes
    // counts as a refusal.
    TMessageCall call;
    call.Text = Question;
    call.Title = Text(QStringLiteral("txWarning"));
    call.Icon = 48;
    call.Buttons = mbYesNo;
    call.DefaultButton = mrNo;
    return ShowMessageCall(call) == mrYes;
}

void TZnackyDBFF::ShowValidation(TStringGrid *Grid, int Row, const QString &Message)
{
    // The row is marked before the message, so the user sees which one is meant. The focus goes to
    // the grid afterwards because the message box had taken it.
    SelectGridRow(Grid, Row);
    MessageBox(this, Message, QString(), MB_ICONERROR);
    Grid->setFocus();
}

void TZnackyDBFF::UpdateActions()
{
    // Sets the enabled state of the commands from the selection, the edit mode and the dialogs
    // available. It has to run after each change of one of these, as nothing here is updated by
    // itself.
    TZnackyDBFNode *node = SelectedNode();
    const bool root = RootSelected();
    const bool database = node && node->Database;
    const bool table = node && node->Table;
    const bool columns = node && node->Columns;
    // A list can have a current row that is not selected, so both are tested before a column can
    // be edited or deleted.
    const bool row = columns && lvCols->currentItem() && lvCols->currentItem()->isSelected();
    // These dialogs are hooks that may be unset. Their commands are then disabled, and the command
    // methods test the hooks they call once more.
    const bool columnDialogs = TProjectDefDialogs::NewColumnDefByDialog && TProjectDefDialogs::EditColumnDefByDialog;
    const bool importLegacy = bool(TProjectDefDialogs::ImportZDBFByDialog);
    const bool readStyles = TProjectDefDialogs::SelectStyleLibByDialog && TProjectDefDialogs::ReadStyleLibByDialog;
    if (Editing) {
        // In edit mode just the commands that end, reset or carry on the edit stay available.
        // Everything that could change the tree, or replace the item being edited, is off.
        for (QAction *a : {acClose, acNewDB, acNewPoint, acNewLine, acNewArea, acNewColumn, acNewText, acDelete,
                           acEdit, acImportFromXML, acExportToXML, acImportFromZDBF, acReadStyleLib})
            a->setEnabled(false);
        acSave->setEnabled(true);
        acNoSave->setEnabled(true);
        acReset->setEnabled(!IsNewItem);
        acNewC->setEnabled(columns && columnDialogs);
        acEditC->setEnabled(row && columnDialogs);
        acDelC->setEnabled(row);
        return;
    }
    acClose->setEnabled(true);
    acDelete->setEnabled(node != nullptr);
    acImportFromXML->setEnabled(true);
    acExportToXML->setEnabled(true);
    acImportFromZDBF->setEnabled(importLegacy);
    acReadStyleLib->setEnabled(readStyles);
    acNewDB->setEnabled(root);
    // A columns node offers no new tables, in line with the parent test in NewTable.
    for (QAction *a : {acNewPoint, acNewLine, acNewArea, acNewText})
        a->setEnabled(root || database || table);
    acNewColumn->setEnabled((table || columns) && columnDialogs);
    acEdit->setEnabled(database || table || columns);
    for (QAction *a : {acSave, acNoSave, acReset, acNewC, acEditC, acDelC})
        a->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------------------------
// The column list

void TZnackyDBFF::FillColumnList()
{
    // The rows are dropped and made anew from the selected list, which renews the column pointers
    // they hold. Other selections leave the list empty.
    lvCols->clear();
    if (TColumnsDef_ *columns = SelectedColumns())
        for (int i = 0; i < columns->Count(); ++i)
            SetColumnItem(columns->GetItem(i), nullptr);
    UpdateActions();
}

// Fills an existing row, or adds one at the end when Row is null, so new and edited columns are
// shown in the same way.
void TZnackyDBFF::SetColumnItem(TColumnDef_ *Column, QTreeWidgetItem *Row)
{
    if (!Column)
        return;
    if (!Row)
        Row = new QTreeWidgetItem(lvCols);
    Row->setText(0, Column->Name);
    Row->setText(1, Column->GetTypeName(LanguageManager.get()));
    // Precision comes before the point and Size after it: precision 8 and size 2 are shown as
    // "8.2".
    Row->setText(2, QString::number(Column->Precision) + QLatin1Char('.') + QString::number(Column->Size));
    const qint32 kind = Column->GetRestrictionKind();
    const QString key = QStringLiteral("caZDBFNewColumnRes%1").arg(kind);
    QString restriction = LanguageManager ? LanguageManager->getFormText(key, 1) : key;
    // Kinds 0 and 1 show just the name of the restriction. A higher kind adds its details,
    // provided that a restriction object is set.
    if (kind > 1 && Column->Restriction)
        restriction += QStringLiteral(": ") + Column->Restriction->GetDisplayText(LanguageManager.get());
    Row->setText(3, restriction);
    // The pointer does not own the column and is valid only while the column stays in its list.
    // acEditCExecute and acDelCExecute look it up in the list before using it.
    Row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(Column)));
}

void TZnackyDBFF::acNewCExecute()
{
    TZnackyDBFNode *node = SelectedNode();
    if (!node || !node->Columns || !TProjectDefDialogs::NewColumnDefByDialog)
        return;
    // The dialog gets the geometry of the table above the columns node, or 0 when there is no such
    // table.
    const TTableDef_ *table = node->parent() ? AsNode(node->parent())->Table.get() : nullptr;
    auto column = std::make_unique<TColumnDef_>();
    if (TProjectDefDialogs::NewColumnDefByDialog(this, Application, column.get(), table ? table->Geometry : 0,
                                                 node->Columns.get())) {
        // Taken before the move, since column is empty afterwards and the row still needs the
        // address. If the dialog is cancelled, the unused column is freed on return.
        TColumnDef_ *added = column.get();
        node->Columns->Append(std::move(column));
        SetColumnItem(added, nullptr);
    }
    UpdateActions();
}

void TZnackyDBFF::acEditCExecute()
{
    TZnackyDBFNode *node = SelectedNode();
    QTreeWidgetItem *row = lvCols->currentItem();
    if (!node || !node->Columns || !row || !TProjectDefDialogs::EditColumnDefByDialog)
        return;
    auto *column = static_cast<TColumnDef_ *>(row->data(0, Qt::UserRole).value<void *>());
    // Only the address is compared, so a pointer that is no longer in the list is turned away
    // before anything is read through it.
    if (node->Columns->IndexOf(column) < 0)
        return;
    const TTableDef_ *table = node->parent() ? AsNode(node->parent())->Table.get() : nullptr;
    if (TProjectDefDialogs::EditColumnDefByDialog(this, Application, column, table ? table->Geometry : 0,
                                                  node->Columns.get()))
        SetColumnItem(column, row);
}

void TZnackyDBFF::acDelCExecute()
{
    TZnackyDBFNode *node = SelectedNode();
    QTreeWidgetItem *row = lvCols->currentItem();
    if (!node || !node->Columns || !row)
        return;
    auto *column = static_cast<TColumnDef_ *>(row->data(0, Qt::UserRole).value<void *>());
    const int index = node->Columns->IndexOf(column);
    // The row is removed even when its column is not in the list any more, so no row is left with
    // a dead pointer.
    if (index >= 0)
        node->Columns->Delete(index);
    delete row;
    UpdateActions();
}

void TZnackyDBFF::acImportFromZDBFExecute()
{
    if (Editing || !TProjectDefDialogs::ImportZDBFByDialog)
        return;
    // The dialog is handed RootNode itself, so the page and the commands are refreshed afterwards
    // whatever the dialog returned.
    TProjectDefDialogs::ImportZDBFByDialog(this, Application, RootNode);
    tvTreeChange();
}

void TZnackyDBFF::acReadStyleLibExecute()
{
    if (Editing || !TProjectDefDialogs::SelectStyleLibByDialog || !TProjectDefDialogs::ReadStyleLibByDialog)
        return;
    const int index = TProjectDefDialogs::SelectStyleLibByDialog(this, Application);
    // A negative index means that no library was chosen, and reading is skipped.
    if (index >= 0)
        TProjectDefDialogs::ReadStyleLibByDialog(this, Application, index, RootNode);
    tvTreeChange();
}

// ---------------------------------------------------------------------------------------------------------------
// Sorting

int TZnackyDBFF::CompareNodes(const QTreeWidgetItem *A, const QTreeWidgetItem *B, int Key)
{
    // Groups 1 and 2 compare the kind first and then the name or the description; 3 and 4 compare
    // only the name or the description. Group 5 compares descriptions without regard to the sort
    // of item.
    const TZnackyDBFNode *a = AsNode(A);
    const TZnackyDBFNode *b = AsNode(B);
    // Two keys share a group: keys 3 and 4 give (3 + 1) / 2 = 2 and (4 + 1) / 2 = 2. Odd keys sort
    // upwards, even ones downwards.
    const int group = (Key + 1) / 2; // 1..5
    int result = 0;
    if (group == 5) {
        const QString *da = a->Database ? &a->Database->Description : a->Table ? &a->Table->Description : nullptr;
        const QString *db = b->Database ? &b->Database->Description : b->Table ? &b->Table->Description : nullptr;
        // A columns node has no description and counts as equal to everything, so the stable sort
        // leaves it in place.
        if (!da || !db)
            return 0;
        result = AnsiCompareText(*da, *db);
    } else {
        const bool byDescription = group == 2 || group == 4;
        if ((a->Table && b->Database) || (a->Database && b->Table)) {
            // Free tables before databases.
            result = a->Table ? -1 : 1;
        } else if (a->Database && b->Database) {
            result = byDescription ? AnsiCompareText(a->Database->Description, b->Database->Description)
                                   : AnsiCompareText(a->Database->Name, b->Database->Name);
        } else if (a->Table && b->Table) {
            const TTableDef_ &ta = *a->Table, &tb = *b->Table;
            if (group <= 2) {
                // The exact geometry decides here, not its group, so kinds 1 and 4 stand apart.
                // Within one geometry, text tables come first.
                if (ta.Geometry != tb.Geometry)
                    result = ta.Geometry < tb.Geometry ? -1 : 1;
                else if (ta.Text != tb.Text)
                    result = ta.Text ? -1 : 1;
            }
            if (result == 0)
                result = byDescription ? AnsiCompareText(ta.Description, tb.Description)
                                       : AnsiCompareText(SortName(ta), SortName(tb));
        } else {
            return 0;
        }
    }
    result = result < 0 ? -1 : result > 0 ? 1 : 0;
    // The result was cut to -1, 0 or 1 before, so the sign can be turned safely. The turn applies
    // to the mixed case as well: with an even key, databases come before free tables.
    return Key % 2 == 0 ? -result : result;
}

void TZnackyDBFF::SortTree(int Key)
{
    // Sorting takes every item out of the tree for a moment, which must not happen to the item
    // being edited.
    if (Editing)
        return;
    FSelecting = true;
    // Remembered because the tree loses its current item while the nodes are detached. The nodes
    // are moved and not remade, so the pointer is still good when the selection is restored.
    QTreeWidgetItem *current = tvTree->currentItem();
    std::function<void(QTreeWidgetItem *)> sortLevel = [&](QTreeWidgetItem *Parent) {
        QList<QTreeWidgetItem *> children = Parent->takeChildren();
        std::vector<QTreeWidgetItem *> items(children.begin(), children.end());
        // The stable sort keeps items that compare equal in their former order, so sorting by one
        // key after another builds on the earlier order.
        std::stable_sort(items.begin(), items.end(), [Key](const QTreeWidgetItem *A, const QTreeWidgetItem *B) {
            return CompareNodes(A, B, Key) < 0;
        });
        for (QTreeWidgetItem *item : items) {
            Parent->addChild(item);
            // Each level is sorted after its parent is back in the tree. The function calls
            // itself, which is why it is held in a std::function captured by reference.
            sortLevel(item);
        }
    };
    sortLevel(RootNode);
    // Items taken out of a tree lose their expanded state, so everything is opened again.
    tvTree->expandAll();
    tvTree->setCurrentItem(current ? current : RootNode);
    FSelecting = false;
    tvTreeChange();
}

// ---------------------------------------------------------------------------------------------------------------
// Showing and closing

void TZnackyDBFF::LoadWindowPos()
{
    TRegistry reg(true);
    try {
        if (!reg.OpenKeyReadOnly(ZnackyPlacementKey))
            return;
    } catch (const Exception &e) {
        PlatformLog(64, QStringLiteral("TZnackyDBFF"), QStringLiteral("LoadWindowPos - error: ") + e.Message());
        return;
    }
    // A missing value means maximized, while a value that cannot be read means a normal window.
    bool maximized = true;
    if (reg.ValueExists(QStringLiteral("WindowMaximized"))) {
        try {
            maximized = reg.ReadBool(QStringLiteral("WindowMaximized"));
        } catch (const Exception &e) {
            PlatformLog(64, QStringLiteral("TZnackyDBFF"), QStringLiteral("LoadWindowPos - error: ") + e.Message());
            maximized = false;
        }
    }
    try {
        // Starts from the present geometry, so each missing value keeps what the form already has.
        // Width and height are held to at least 1.
        QRect r = geometry();
        if (reg.ValueExists(QStringLiteral("WindowLeft")))
            r.moveLeft(reg.ReadInteger(QStringLiteral("WindowLeft")));
        if (reg.ValueExists(QStringLiteral("WindowTop")))
            r.moveTop(reg.ReadInteger(QStringLiteral("WindowTop")));
        if (reg.ValueExists(QStringLiteral("WindowWidth")))
            r.setWidth(qMax(1, reg.ReadInteger(QStringLiteral("WindowWidth"))));
        if (reg.ValueExists(QStringLiteral("WindowHeight")))
            r.setHeight(qMax(1, reg.ReadInteger(QStringLiteral("WindowHeight"))));
        setGeometry(r);
    } catch (const Exception &e) {
        PlatformLog(64, QStringLiteral("TZnackyDBFF"), QStringLiteral("LoadWindowPos - error: ") + e.Message());
        return;
    }
    // Set after the geometry, so that the rectangle just read is the size the window returns to
    // when it is restored.
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TZnackyDBFF::SaveWindowPos()
{
    // An error is logged and goes no further, so a registry that cannot be written does not stop
    // the dialog from closing.
    try {
        TRegistry reg;
        if (!reg.OpenKey(ZnackyPlacementKey, true))
            return;
        const bool maximized = isMaximized();
        // The normal (restored) placement, read directly.
        const QRect r = maximized ? normalGeometry() : geometry();
        reg.WriteBool(QStringLiteral("WindowMaximized"), maximized);
        reg.WriteInteger(QStringLiteral("WindowLeft"), r.left());
        reg.WriteInteger(QStringLiteral("WindowTop"), r.top());
        // The right edge of a QRect is its last pixel, so 1 is added: left 100 and width 858 give
        // right 957, and 957 - 100 + 1 = 858.
        reg.WriteInteger(QStringLiteral("WindowWidth"), r.right() - r.left() + 1);
        reg.WriteInteger(QStringLiteral("WindowHeight"), r.bottom() - r.top() + 1);
        reg.CloseKey();
    } catch (const Exception &e) {
        PlatformLog(64, QStringLiteral("TZnackyDBFF"), QStringLiteral("SaveWindowPos - error: ") + e.Message());
    }
}

void TZnackyDBFF::showEvent(QShowEvent *Event)
{
    // The saved placement is applied on the first show only; hiding and showing the form again
    // keeps the place the user gave it.
    if (!FShownOnce) {
        FShownOnce = true;
        LoadWindowPos();
    }
    QDialog::showEvent(Event);
}

void TZnackyDBFF::done(int Result)
{
    // While an item is in edit mode only Cancel closes the dialog.
    if (Editing && Result != mrCancel && Result != QDialog::Rejected)
        return;
    // Only a cancel gets this far in edit mode. The open editor is ended without committing; the
    // working copy goes with the form anyway, as WriteBack runs only after OK.
    if (Editing) {
        CommitOnExit = false;
        EndEdit(false);
    }
    // Saved before the base class hides the window, while its state and geometry are still those
    // the user sees.
    SaveWindowPos();
    QDialog::done(Result);
}

// ---------------------------------------------------------------------------------------------------------------
// The creator

bool EditProjectDefByDialog(QWidget *Owner, IZnackyDBFApplication *Application)
{
    // Returns true only if the dialog ended with OK and the project was refilled. Without an
    // application or a project no form is made.
    TProjectDef_ *definition = Application ? Application->ProjectDef() : nullptr;
    if (!definition)
        return false;
    Application->PushCursor(ZnackyHourGlass);
    std::unique_ptr<TZnackyDBFF> form;
    // The exception is passed on, but the cursor is popped first so that the hourglass does not
    // remain.
    try {
        form = std::make_unique<TZnackyDBFF>(Owner, Application);
        form->Localize();
        // The tree must be filled before tvTreeChange, which sets the page and the commands to
        // match it.
        form->FillTree(definition);
        form->tvTreeChange();
    } catch (...) {
        Application->PopCursor();
        throw;
    }
    Application->PopCursor();
    if (ShowModal(form.get()) != mrOk)
        return false;
    // The project is changed here for the first time, after OK. The form is finished with
    // afterwards, since its nodes have given their definitions away.
    form->WriteBack(definition);
    Application->MarkProjectModified();
    return true;
}
