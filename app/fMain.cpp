/*
 * Builds the main window with its docked panels, menus and image lists, and passes window events
 * on to handlers the application installs. The constructor creates the widgets alone; FormCreate
 * then fills the image lists and runs CreateApplicationObjectsProc, and a failure there leads to
 * EndFailedStart, which ends the process once. Closing, resizing, state changes, dropped files and
 * panel visibility go out through function members that may be empty and are tested before each
 * call. Two free functions at the end collect and paint the look of a node of the categories tree.
 */
#include "app/fMain.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "foundation/UniList.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uNodes.h"
#include "platform/uMessageBus.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

// Has to return true for a good start. False, an exception or an empty function makes FormCreate
// treat the start as failed.
std::function<bool()> CreateApplicationObjectsProc;
// Called from FormDestroy, which swallows whatever it throws.
std::function<void()> FreeApplicationObjectsProc;
// Ends the process after a failed start and can be replaced. The default relies on
// QCoreApplication::exit, which has no effect before the event loop runs; FormCreate therefore
// reaches it through a timer and not directly.
std::function<void(int)> EndProcessProc = [](int Code) {
    std::fputs("mirel32: the application could not be started; the log names the reason\n", stderr);
    std::fflush(stderr);
    QCoreApplication::exit(Code);
};

namespace {
// Creates a named child widget. Further arguments go before the parent, the order in which Qt's
// widget constructors take them, and the parent owns the result.
template<class W, class... Args>
W *Make(QWidget *Parent, const char *Name, Args &&...args)
{
    W *w = new W(std::forward<Args>(args)..., Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

// The name doubles as the title until Localize sets a translated one. QMainWindow::saveState and
// restoreState also recognise a dock by its object name, so a name should stay unique and
// unchanged.
QDockWidget *MakePanel(QMainWindow *Owner, const char *Name)
{
    auto *panel = new QDockWidget(Owner);
    panel->setObjectName(QString::fromLatin1(Name));
    panel->setWindowTitle(QString::fromLatin1(Name));
    return panel;
}
} // namespace

TMainF::TMainF(QWidget *Parent)
    : QMainWindow(Parent)
{
    setObjectName(QStringLiteral("MainF"));
    setWindowTitle(QStringLiteral("Mirel"));
    setAcceptDrops(true); // dropped files reach the application
    SetPlacementMainForm(this);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);

    MDIClient = new QMdiArea(this);
    MDIClient->setObjectName(QStringLiteral("MDIClient"));
    MDIClient->setBackground(palette().brush(QPalette::Dark));
    // A child window that reaches past the client area (a project saved on a larger screen, a small main window)
    // stays reachable: the area scrolls to it.
    MDIClient->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MDIClient->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MDIClient);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(StatusBar);

    TBMainMenu = new QToolBar(this);
    TBMainMenu->setObjectName(QStringLiteral("TBMainMenu"));
    TBMainMenu->setMovable(true);
    MainMenuBar = new QMenuBar(TBMainMenu);
    MainMenuBar->setObjectName(QStringLiteral("MainMenuItems"));
    // The menu bar sits inside a tool bar so that it can be moved and docked like one. A native
    // menu bar would leave the window on platforms with a global menu.
    MainMenuBar->setNativeMenuBar(false);
    TBMainMenu->addWidget(MainMenuBar);
    addToolBar(TopToolDock, TBMainMenu);
    // topLevelChanged comes both when the tool bar starts to float and when it docks again.
    connect(TBMainMenu, &QToolBar::topLevelChanged, this, [this] { TBMainMenuDockChanged(); });

    TBXMDIHandler1 = new QObject(this);
    TBXMDIHandler1->setObjectName(QStringLiteral("TBXMDIHandler1"));
    OpenD.Kind = TFileDialogCall::Open;
    SaveD.Kind = TFileDialogCall::Save;
    SaveD.Filter = QStringLiteral("XML|*.XML");
    SaveD.OverwritePrompt = true;

    SystemMenu = new QMenu(this);
    SystemMenu->setObjectName(QStringLiteral("SystemMenu"));
    auto *systemMenuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    // Alt+Space opens the form's own SystemMenu at the top left corner of the window's client
    // area. AddSystemMenuCommand adds entries to that menu.
    connect(systemMenuKey, &QShortcut::activated, this,
            [this] { SystemMenu->popup(mapToGlobal(QPoint(0, 0))); });

    BuildPanels();
    resize(1028, 837);
    // Gives NormalGeometry a usable answer even if the window is maximized before a resize in the
    // normal state has been seen.
    FNormalGeometry = geometry();
}

// Undoes the visibilityChanged connections made in BuildPanels and BuildMessagePanel. Another
// panel connected to this form in that way belongs in the list below as well.
TMainF::~TMainF()
{
    // The base class hides and frees the panels after this form has gone: what they report then is not for it.
    for (QDockWidget *panel : {tbDataTree, tbMessageList})
        if (panel)
            disconnect(panel, &QDockWidget::visibilityChanged, this, nullptr);
}

void TMainF::BuildPanels()
{
    // Data tree.
    tbDataTree = MakePanel(this, "tbDataTree");
    tvData = new TTreeView(tbDataTree);
    tvData->setObjectName(QStringLiteral("tvData"));
    // Both image lists are handed over by address while they are still empty; FormCreate fills
    // them later, and the fill methods then refresh the tree's icons.
    tvData->SetImages(&ImageList1);
    tvData->SetStateImages(&ImageList2);
    // Stays hidden while the application objects are being created; FormCreate shows the tree
    // afterwards, whether the start succeeded or not.
    tvData->setVisible(false);
    tbDataTree->setWidget(tvData);
    // Qt reports visibilityChanged also when a tabbed dock is covered or uncovered by its
    // neighbour, not just when it is opened or closed.
    connect(tbDataTree, &QDockWidget::visibilityChanged, this, [this] { tbDataTreeVisibleChanged(); });

    // Categories.
    tbCategories = MakePanel(this, "tbCategories");
    auto *categories = new QWidget(tbCategories);
    auto *catLayout = new QVBoxLayout(categories);
    catLayout->setContentsMargins(0, 0, 0, 0);
    paCategories = Make<QWidget>(categories, "paCategories");
    auto *paLayout = new QHBoxLayout(paCategories);
    paLayout->setContentsMargins(2, 2, 2, 2);
    sbCatPlus = Make<QToolButton>(paCategories, "sbCatPlus");
    sbCatPlus->setText(QStringLiteral("+"));
    sbCatMinus = Make<QToolButton>(paCategories, "sbCatMinus");
    sbCatMinus->setText(QStringLiteral("-"));
    laCategories = Make<QLabel>(paCategories, "laCategories");
    paLayout->addWidget(sbCatPlus);
    paLayout->addWidget(sbCatMinus);
    paLayout->addWidget(laCategories, 1);
    tvCategories = new TUniTreeView(categories);
    tvCategories->setObjectName(QStringLiteral("tvCategories"));
    catLayout->addWidget(paCategories);
    catLayout->addWidget(tvCategories, 1);
    tbCategories->setWidget(categories);
    connect(sbCatPlus, &QToolButton::clicked, this, [this] { sbCatPlusClick(); });
    connect(sbCatMinus, &QToolButton::clicked, this, [this] { sbCatMinusClick(); });

    // These four calls set the panel pointers that the loops below use, so they have to come
    // first.
    BuildSnapPanel();
    BuildLinParamsPanel();
    BuildEditParamsPanel();
    BuildMessagePanel();

    // The default layout: the five left panels in the left dock, the message panel at the bottom.
    for (QDockWidget *panel : {tbCategories, tbDataTree, tbLinParams, tbEditParams, tbSnap}) {
        addDockWidget(LeftDockPanel, panel);
        panel->resize(307, panel->height());
    }
    // The three editing panels start hidden, as the program keeps them until editing shows them: stacked in one
    // column, their minimum heights would make the window, shown before the start has arranged its panels, taller
    // than its designed size (the window system gives a top-level window at least its layout's minimum).
    for (QDockWidget *panel : {tbLinParams, tbEditParams, tbSnap})
        panel->hide();
    addDockWidget(BottomDockPanel, tbMessageList);
    // Sizes of docked panels belong to the main window's layout, so they are set after
    // addDockWidget. The layout still respects minimum sizes: a message panel that needs more than
    // 32 pixels gets more.
    resizeDocks({tbDataTree}, {307}, Qt::Horizontal);
    resizeDocks({tbMessageList}, {32}, Qt::Vertical);
}

void TMainF::BuildSnapPanel()
{
    tbSnap = MakePanel(this, "tbSnap");
    auto *page = new QWidget(tbSnap);
    auto *grid = new QGridLayout(page);
    cbSnap = Make<QCheckBox>(page, "cbSnap");
    laSnap = Make<QLabel>(page, "laSnap");
    eSnap = Make<QLineEdit>(page, "eSnap");
    rbSnap1 = Make<QRadioButton>(page, "rbSnap1");
    rbSnap2 = Make<QRadioButton>(page, "rbSnap2");
    laSnapCount = Make<QLabel>(page, "laSnapCount");
    seSnapCount = Make<QSpinBox>(page, "seSnapCount");
    seSnapCount->setRange(1, 999);
    seSnapCount->setValue(3);
    // The row counter goes up with the last widget of a row, so a label and its field share one:
    // cbSnap takes row 0, laSnap and eSnap row 1, rbSnap1 row 2.
    int row = 0;
    grid->addWidget(cbSnap, row++, 0, 1, 2);
    grid->addWidget(laSnap, row, 0);
    grid->addWidget(eSnap, row++, 1);
    grid->addWidget(rbSnap1, row++, 0, 1, 2);
    grid->addWidget(rbSnap2, row++, 0, 1, 2);
    grid->addWidget(laSnapCount, row, 0);
    grid->addWidget(seSnapCount, row++, 1);
    // Pointers to the members, so that the loop can assign the fields themselves. The loop pairs
    // both arrays by index, so they must keep the same order and the length 13. cbSnap15 follows
    // cbSnap12 here, while cbSnap13 and cbSnap14 are created further down.
    QCheckBox **boxes[] = {&cbSnap01, &cbSnap02, &cbSnap03, &cbSnap04, &cbSnap05, &cbSnap06, &cbSnap07,
                           &cbSnap08, &cbSnap09, &cbSnap10, &cbSnap11, &cbSnap12, &cbSnap15};
    const char *boxNames[] = {"cbSnap01", "cbSnap02", "cbSnap03", "cbSnap04", "cbSnap05", "cbSnap06", "cbSnap07",
                              "cbSnap08", "cbSnap09", "cbSnap10", "cbSnap11", "cbSnap12", "cbSnap15"};
    for (int i = 0; i < 13; ++i) {
        *boxes[i] = Make<QCheckBox>(page, boxNames[i]);
        grid->addWidget(*boxes[i], row++, 0, 1, 2);
    }
    // Radio buttons under one parent exclude each other. This separate parent lets one of rbSnap3
    // to rbSnap5 be checked along with one of rbSnap1 and rbSnap2.
    auto *crdGroup = new QWidget(page);
    auto *crdLayout = new QHBoxLayout(crdGroup);
    crdLayout->setContentsMargins(0, 0, 0, 0);
    rbSnap3 = Make<QRadioButton>(crdGroup, "rbSnap3");
    rbSnap4 = Make<QRadioButton>(crdGroup, "rbSnap4");
    rbSnap5 = Make<QRadioButton>(crdGroup, "rbSnap5");
    crdLayout->addWidget(rbSnap3);
    crdLayout->addWidget(rbSnap4);
    crdLayout->addWidget(rbSnap5);
    grid->addWidget(crdGroup, row++, 0, 1, 2);
    cbSnap13 = Make<QCheckBox>(page, "cbSnap13");
    cbSnap14 = Make<QCheckBox>(page, "cbSnap14");
    laSnapDraw = Make<QLabel>(page, "laSnapDraw");
    seSnapDraw = Make<QSpinBox>(page, "seSnapDraw");
    seSnapDraw->setRange(1, 99);
    seSnapDraw->setValue(3);
    grid->addWidget(cbSnap13, row++, 0, 1, 2);
    grid->addWidget(cbSnap14, row++, 0, 1, 2);
    grid->addWidget(laSnapDraw, row, 0);
    grid->addWidget(seSnapDraw, row++, 1);
    // The empty row after the last one takes the spare height and keeps the controls together at
    // the top.
    grid->setRowStretch(row, 1);
    tbSnap->setWidget(page);
    // The default state: snapping off, the user selects among the points, X and Y, the usual targets.
    eSnap->setText(QStringLiteral("3"));
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{rbSnap2, rbSnap4, cbSnap01, cbSnap02, cbSnap03,
                                                                     cbSnap04, cbSnap05, cbSnap13, cbSnap14})
        b->setChecked(true);
}

void TMainF::BuildLinParamsPanel()
{
    tbLinParams = MakePanel(this, "tbLinParams");
    auto *page = new QWidget(tbLinParams);
    auto *grid = new QGridLayout(page);
    int row = 0;
    // The four arrays run in parallel: entry i gives the label, its name, the edit and its name
    // for one row.
    QLabel **labels[] = {&laLinP01, &laLinP02, &laLinP03};
    const char *labelNames[] = {"laLinP01", "laLinP02", "laLinP03"};
    QLineEdit **edits[] = {&eLinP01, &eLinP02, &eLinP03};
    const char *editNames[] = {"eLinP01", "eLinP02", "eLinP03"};
    for (int i = 0; i < 3; ++i) {
        *labels[i] = Make<QLabel>(page, labelNames[i]);
        *edits[i] = Make<QLineEdit>(page, editNames[i]);
        grid->addWidget(*labels[i], row, 0);
        grid->addWidget(*edits[i], row++, 1);
    }
    laLinP04 = Make<QLabel>(page, "laLinP04");
    cbLinP04 = Make<QComboBox>(page, "cbLinP04");
    grid->addWidget(laLinP04, row, 0);
    grid->addWidget(cbLinP04, row++, 1);
    cbLinP1 = Make<QCheckBox>(page, "cbLinP1");
    cbLinP2 = Make<QCheckBox>(page, "cbLinP2");
    cbLinP3 = Make<QCheckBox>(page, "cbLinP3");
    grid->addWidget(cbLinP1, row++, 0, 1, 2);
    grid->addWidget(cbLinP2, row++, 0, 1, 2);
    grid->addWidget(cbLinP3, row++, 0, 1, 2);
    laLinP05 = Make<QLabel>(page, "laLinP05");
    grid->addWidget(laLinP05, row, 0);
    seLinP05 = Make<QSpinBox>(page, "seLinP05");
    // The range has to come before the value: a new QSpinBox runs from 0 to 99 and would cut 128
    // down to 99.
    seLinP05->setRange(2, 99999);
    seLinP05->setValue(128);
    grid->addWidget(seLinP05, row++, 1);
    grid->setRowStretch(row, 1);
    tbLinParams->setWidget(page);
    // The default state, the editing server's own: no generalisation, connection or minimum length. A field
    // left empty would hold no number, and a value typed into another field would then not be saved.
    for (QLineEdit *edit : {eLinP01, eLinP02, eLinP03})
        edit->setText(QStringLiteral("0"));
}

// Builds three pages and adds them as tabs at the end. Radio buttons that form a choice of their
// own get a separate parent widget, since Qt makes buttons under one parent exclude each other.
void TMainF::BuildEditParamsPanel()
{
    tbEditParams = MakePanel(this, "tbEditParams");
    pcEditParams = new QTabWidget(tbEditParams);
    pcEditParams->setObjectName(QStringLiteral("pcEditParams"));

    // Length and distance of a line segment.
    tsLLength = Make<QWidget>(pcEditParams, "tsLLength");
    {
        auto *grid = new QGridLayout(tsLLength);
        int row = 0;
        ch1 = Make<QCheckBox>(tsLLength, "ch1");
        grid->addWidget(ch1, row, 0);
        ed1 = Make<QLineEdit>(tsLLength, "ed1");
        grid->addWidget(ed1, row++, 1);
        ch2 = Make<QCheckBox>(tsLLength, "ch2");
        ch3 = Make<QCheckBox>(tsLLength, "ch3");
        grid->addWidget(ch2, row++, 0, 1, 2);
        grid->addWidget(ch3, row++, 0, 1, 2);
        rb1 = Make<QRadioButton>(tsLLength, "rb1");
        rb2 = Make<QRadioButton>(tsLLength, "rb2");
        grid->addWidget(rb1, row, 0);
        grid->addWidget(rb2, row++, 1);
        Label1 = Make<QLabel>(tsLLength, "Label1");
        ch10 = Make<QCheckBox>(tsLLength, "ch10");
        grid->addWidget(ch10, row, 0);
        grid->addWidget(Label1, row, 1);
        // This edit has no field in the form; code that needs it has to look it up by its object
        // name, eDistance.
        grid->addWidget(Make<QLineEdit>(tsLLength, "eDistance"), row++, 2);
        // rb1 and rb2 sit directly on the page, so rb3 and rb4 need this parent to be a second,
        // independent pair.
        auto *sideGroup = new QWidget(tsLLength);
        auto *side = new QHBoxLayout(sideGroup);
        side->setContentsMargins(0, 0, 0, 0);
        rb3 = Make<QRadioButton>(sideGroup, "rb3");
        rb4 = Make<QRadioButton>(sideGroup, "rb4");
        side->addWidget(rb3);
        side->addWidget(rb4);
        grid->addWidget(sideGroup, row++, 0, 1, 3);
        grid->setRowStretch(row, 1);
    }
    // Angle of a line segment.
    tsLAngle = Make<QWidget>(pcEditParams, "tsLAngle");
    {
        auto *grid = new QGridLayout(tsLAngle);
        int row = 0;
        ch4 = Make<QCheckBox>(tsLAngle, "ch4");
        ch5 = Make<QCheckBox>(tsLAngle, "ch5");
        ch6 = Make<QCheckBox>(tsLAngle, "ch6");
        grid->addWidget(ch4, row++, 0, 1, 2);
        grid->addWidget(ch5, row++, 0, 1, 2);
        grid->addWidget(ch6, row++, 0, 1, 2);
        // The page holds three independent choices, each under its own parent: rb5 and rb6 here,
        // rb7 and rb8 in dirGroup2, rbb1 to rbb3 in unitGroup.
        auto *dirGroup = new QWidget(tsLAngle);
        auto *dir = new QHBoxLayout(dirGroup);
        dir->setContentsMargins(0, 0, 0, 0);
        rb5 = Make<QRadioButton>(dirGroup, "rb5");
        rb6 = Make<QRadioButton>(dirGroup, "rb6");
        dir->addWidget(rb5);
        dir->addWidget(rb6);
        grid->addWidget(dirGroup, row++, 0, 1, 2);
        auto *dirGroup2 = new QWidget(tsLAngle);
        auto *dir2 = new QHBoxLayout(dirGroup2);
        dir2->setContentsMargins(0, 0, 0, 0);
        rb7 = Make<QRadioButton>(dirGroup2, "rb7");
        rb8 = Make<QRadioButton>(dirGroup2, "rb8");
        dir2->addWidget(rb7);
        dir2->addWidget(rb8);
        grid->addWidget(dirGroup2, row++, 0, 1, 2);
        Label2 = Make<QLabel>(tsLAngle, "Label2");
        grid->addWidget(Label2, row++, 0, 1, 2);
        auto *unitGroup = new QWidget(tsLAngle);
        auto *unit = new QHBoxLayout(unitGroup);
        unit->setContentsMargins(0, 0, 0, 0);
        rbb1 = Make<QRadioButton>(unitGroup, "rbb1");
        rbb2 = Make<QRadioButton>(unitGroup, "rbb2");
        rbb3 = Make<QRadioButton>(unitGroup, "rbb3");
        unit->addWidget(rbb1);
        unit->addWidget(rbb2);
        unit->addWidget(rbb3);
        grid->addWidget(unitGroup, row++, 0, 1, 2);
        Label3 = Make<QLabel>(tsLAngle, "Label3");
        grid->addWidget(Label3, row, 0);
        ed2 = Make<QLineEdit>(tsLAngle, "ed2");
        grid->addWidget(ed2, row++, 1);
        ch12 = Make<QCheckBox>(tsLAngle, "ch12");
        grid->addWidget(ch12, row++, 0, 1, 2);
        grid->setRowStretch(row, 1);
    }
    // Angle of a point.
    tsPAngle = Make<QWidget>(pcEditParams, "tsPAngle");
    {
        auto *grid = new QGridLayout(tsPAngle);
        int row = 0;
        Label6 = Make<QLabel>(tsPAngle, "Label6");
        ch7 = Make<QCheckBox>(tsPAngle, "ch7");
        grid->addWidget(Label6, row++, 0, 1, 2);
        grid->addWidget(ch7, row++, 0, 1, 2);
        Label7 = Make<QLabel>(tsPAngle, "Label7");
        ch8 = Make<QCheckBox>(tsPAngle, "ch8");
        grid->addWidget(Label7, row++, 0, 1, 2);
        grid->addWidget(ch8, row++, 0, 1, 2);
        Label4 = Make<QLabel>(tsPAngle, "Label4");
        grid->addWidget(Label4, row++, 0, 1, 2);
        // The same unit choice as on the tsLAngle page but with separate buttons; Localize copies
        // the texts over from rbb1 to rbb3.
        auto *unitGroup = new QWidget(tsPAngle);
        auto *unit = new QHBoxLayout(unitGroup);
        unit->setContentsMargins(0, 0, 0, 0);
        rbb4 = Make<QRadioButton>(unitGroup, "rbb4");
        rbb5 = Make<QRadioButton>(unitGroup, "rbb5");
        rbb6 = Make<QRadioButton>(unitGroup, "rbb6");
        unit->addWidget(rbb4);
        unit->addWidget(rbb5);
        unit->addWidget(rbb6);
        grid->addWidget(unitGroup, row++, 0, 1, 2);
        Label5 = Make<QLabel>(tsPAngle, "Label5");
        grid->addWidget(Label5, row, 0);
        ed3 = Make<QLineEdit>(tsPAngle, "ed3");
        grid->addWidget(ed3, row++, 1);
        grid->setRowStretch(row, 1);
    }
    // The tab texts are placeholders until Localize runs. It finds the tabs by their page and not
    // by position, so the order here can change without touching it.
    pcEditParams->addTab(tsLLength, QStringLiteral("tsLLength"));
    pcEditParams->addTab(tsLAngle, QStringLiteral("tsLAngle"));
    pcEditParams->addTab(tsPAngle, QStringLiteral("tsPAngle"));
    tbEditParams->setWidget(pcEditParams);
}

void TMainF::BuildMessagePanel()
{
    tbMessageList = MakePanel(this, "tbMessageList");
    lbMessageList = new QListWidget(tbMessageList);
    lbMessageList->setObjectName(QStringLiteral("lbMessageList"));
    tbMessageList->setWidget(lbMessageList);
    connect(tbMessageList, &QDockWidget::visibilityChanged, this, [this] { tbMessageListVisibleChanged(); });

    // A plain object that serves as the common parent, and so the owner, of the three actions.
    acMessageList = new QObject(this);
    acMessageList->setObjectName(QStringLiteral("acMessageList"));
    acMessageListClear = new QAction(acMessageList);
    acMessageListClear->setObjectName(QStringLiteral("acMessageListClear"));
    acMessageListClose = new QAction(acMessageList);
    acMessageListClose->setObjectName(QStringLiteral("acMessageListClose"));
    acMessageListToClipboard = new QAction(acMessageList);
    acMessageListToClipboard->setObjectName(QStringLiteral("acMessageListToClipboard"));
    connect(acMessageListClear, &QAction::triggered, this, [this] { acMessageListClearExecute(); });
    connect(acMessageListClose, &QAction::triggered, this, [this] { acMessageListCloseExecute(); });
    connect(acMessageListToClipboard, &QAction::triggered, this, [this] { acMessageListToClipboardExecute(); });

    pmMessageList = new QMenu(this);
    pmMessageList->setObjectName(QStringLiteral("pmMessageList"));
    pmMessageList->addAction(acMessageListClear);
    pmMessageList->addAction(acMessageListToClipboard);
    pmMessageList->addSeparator();
    pmMessageList->addAction(acMessageListClose);
    // With this policy the list emits customContextMenuRequested in place of handling the event
    // itself. The position comes in viewport coordinates, which is why the handler maps it through
    // viewport().
    lbMessageList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbMessageList, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmMessageList->popup(lbMessageList->viewport()->mapToGlobal(pos)); });
}

// Adds a separator and an entry to SystemMenu. Choosing the entry sends this form WM_SYSCOMMAND
// with Command in the WPARAM, so it is handled where system commands arrive and not in the menu.
// Command is also kept as the action's data, and the returned action belongs to the menu.
QAction *TMainF::AddSystemMenuCommand(quint32 Command, const QString &Caption)
{
    SystemMenu->addSeparator();
    auto *action = SystemMenu->addAction(Caption);
    action->setData(Command);
    connect(action, &QAction::triggered, this,
            [this, Command] { SendMessage(WidgetHandle(this), WM_SYSCOMMAND, WPARAM(Command), 0); });
    return action;
}

// ---------------------------------------------------------------------------------------------------------------
// Start-up and shut-down

void TMainF::FormCreate()
{
    // Reset first, because closeEvent, FormActivate and EndFailedStart all decide by StartFailed,
    // and closeEvent may already run inside this method.
    StartFailed = false;
    FirstActivation = true;
    // The image lists get their entries before CreateApplicationObjectsProc runs, so the
    // application's own start finds them filled.
    FillStateImages();
    FillMessageIcons();
    FillTreeImages();
    try {
        // An empty function counts as a failed start, just like a false result.
        if (!CreateApplicationObjectsProc || !CreateApplicationObjectsProc()) {
            // The flag is set before close(), since closeEvent then skips OnCloseQuery and the
            // closing cannot be refused.
            StartFailed = true;
            close();
        }
    } catch (...) {
        // An exception does not leave FormCreate; it becomes a failed start that the code below
        // brings to its end.
        StartFailed = true;
    }
    tvData->setVisible(true);
    if (StartFailed) {
        // Without a window system there may be no activation: the message loop's first pass ends the process.
        QTimer::singleShot(0, this, [this] { EndFailedStart(); });
    }
}

// event() calls this on the window's first activation. After a failed start the process is ended
// here and OnActivate is not reached.
void TMainF::FormActivate()
{
    if (FirstActivation) {
        FirstActivation = false;
        if (StartFailed) {
            EndFailedStart();
            return;
        }
    }
    if (OnActivate)
        OnActivate();
}

// Both the timer set in FormCreate and the first activation can lead here. The first to arrive
// ends the process with code 1; the other finds FEnded set, and after a good start the call does
// nothing.
void TMainF::EndFailedStart()
{
    if (!StartFailed || FEnded)
        return;
    // Set before the call, so that an activation arriving while EndProcessProc runs does not end
    // the process a second time.
    FEnded = true;
    if (EndProcessProc)
        EndProcessProc(1);
}

void TMainF::FormDestroy()
{
    try {
        if (FreeApplicationObjectsProc)
            FreeApplicationObjectsProc();
    } catch (...) {
        // The main form is being destroyed: freeing the application objects ignores any exception, there is nobody
        // left to tell.
    }
}

bool TMainF::event(QEvent *Event)
{
    if (Event->type() == QEvent::WindowActivate && !FActivatedOnce) {
        // Set before FormActivate, which may open and close other windows: when this one is
        // activated again during the call, FormActivate is not entered twice.
        FActivatedOnce = true;
        FormActivate();
    }
    return QMainWindow::event(Event);
}

// The order matters: CloseMessageHook runs on every attempt, even one that is then refused;
// OnCloseQuery may refuse; OnFormClose follows only an accepted close. After a failed start
// OnCloseQuery is not asked, so nothing can keep the window open.
void TMainF::closeEvent(QCloseEvent *Event)
{
    if (CloseMessageHook)
        CloseMessageHook();
    if (!StartFailed && OnCloseQuery && !OnCloseQuery()) {
        Event->ignore();
        return;
    }
    Event->accept();
    if (OnFormClose)
        OnFormClose();
}

// Qt sends WindowStateChange after the state has changed, so windowState() already gives the new
// one here.
void TMainF::changeEvent(QEvent *Event)
{
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange)
        NoteWindowState(this);
    // Renewed when the window comes back from being maximized or minimized, and left alone when it
    // enters those states, so that the size to restore is not overwritten.
    if (Event->type() == QEvent::WindowStateChange && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
        FNormalGeometry = geometry();
    // Comes last, so that the handler already finds the renewed normal geometry.
    if (Event->type() == QEvent::WindowStateChange && OnWindowStateChange)
        OnWindowStateChange();
}

// Qt delivers a drop only to a widget that accepted the drag. Any URL is enough at this stage;
// dropEvent sorts out the local files.
void TMainF::dragEnterEvent(QDragEnterEvent *Event)
{
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

// Passes on local files alone, in the order they were dropped: two files and a web link give two
// paths. Without any local file the drop is not accepted and OnDropFiles is not called.
void TMainF::dropEvent(QDropEvent *Event)
{
    QStringList paths;
    for (const QUrl &url : Event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (paths.isEmpty())
        return;
    Event->acceptProposedAction();
    if (OnDropFiles)
        OnDropFiles(paths);
}

void TMainF::resizeEvent(QResizeEvent *Event)
{
    QMainWindow::resizeEvent(Event);
    // The size of a maximized, minimized or full-screen window is not a size to go back to, so it
    // is not recorded.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        FNormalGeometry = geometry();
    if (OnFormResize)
        OnFormResize();
}

// In the normal state the live geometry answers, which also reflects moves without a resize. In
// the other states the last recorded normal geometry does.
QRect TMainF::NormalGeometry() const
{
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        return FNormalGeometry;
    return geometry();
}

// Replaces the font family alone; the menu's size and weight stay as they are.
void TMainF::TBMainMenuDockChanged()
{
    QFont font = MainMenuBar->font();
    font.setFamily(QStringLiteral("Tahoma"));
    MainMenuBar->setFont(font);
}

void TMainF::acMessageListClearExecute() { lbMessageList->clear(); }
void TMainF::acMessageListCloseExecute() { tbMessageList->hide(); }
void TMainF::acMessageListToClipboardExecute()
{
    // The message pane copies its own texts; the application connects its pane in place of this.
}

// OnPanelVisibleChanged takes no argument and serves the message panel too, so its handler has to
// find out for itself which panel changed.
void TMainF::tbDataTreeVisibleChanged()
{
    if (OnPanelVisibleChanged)
        OnPanelVisibleChanged();
}

void TMainF::tbMessageListVisibleChanged()
{
    if (OnPanelVisibleChanged)
        OnPanelVisibleChanged();
}

namespace {
// Changes just the direct children of the root; deeper nodes keep their own state. A tree without
// a root skips the loop but still reaches EndUpdate, which has to match BeginUpdate.
void ExpandFirstLevel(TUniTreeView *Tree, bool Expand)
{
    Tree->BeginUpdate();
    TNodePoint *root = Tree->Root();
    for (int i = 0; root && i < root->Count(); ++i)
        root->GetChild(i)->SetExpanded(Expand);
    Tree->EndUpdate();
}
} // namespace

void TMainF::sbCatPlusClick() { ExpandFirstLevel(tvCategories, true); }
void TMainF::sbCatMinusClick() { ExpandFirstLevel(tvCategories, false); }

// ---------------------------------------------------------------------------------------------------------------
// Images

void TMainF::FillStateImages()
{
    // Emptied first, so that another call gives the same indexes and does not append a second set.
    ImageList2.Clear();
    const auto box = [this](bool Checked, bool Greyed) {
        // The drawing uses fixed coordinates and does not scale with the list: the outline covers
        // pixels 1 to 14, so an image smaller than 15 pixels would cut it off.
        QImage image(ImageList2.Size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setPen(Greyed ? Qt::gray : Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 13, 13);
        if (Checked) {
            QPen pen(Greyed ? Qt::gray : Qt::black, 2);
            p.setPen(pen);
            p.drawPolyline(QPolygon({QPoint(4, 8), QPoint(7, 11), QPoint(12, 4)}));
        }
        return image;
    };
    // The order fixes the state indexes: 0 and 1 are both the empty box, 2 is the ticked one and 3
    // the ticked one in grey.
    ImageList2.Add(box(false, false));
    ImageList2.Add(box(false, false));
    ImageList2.Add(box(true, false));
    ImageList2.Add(box(true, true));
    // Nodes may already be showing pictures from before the refill, so the tree is told to take
    // them again.
    if (tvData)
        tvData->RefreshAllIcons();
}

void TMainF::FillTreeImages()
{
    // 0 folder, 1 table, 2 raster; 3 to 6 the kinds of new objects: point, line, area, text.
    ImageList1.Clear();
    for (const char *name : {"folder_open", "table", "raster_bin"})
        ImageList1.Add(QImage(QStringLiteral(":/mirel/images/icons/%1.png").arg(QString::fromLatin1(name))));
    const auto kind = [this](int Kind) {
        // Drawn at fixed coordinates for an image of roughly 19 pixels; another list size would
        // shift or cut the shapes, except the centred letter.
        QImage image(ImageList1.Size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x20, 0x4A, 0x87), 1.5));
        switch (Kind) {
        case 0:
            p.setBrush(QColor(0xCC, 0x00, 0x00));
            p.drawEllipse(QPointF(9.5, 9.5), 4, 4);
            break;
        case 1:
            p.drawPolyline(QPolygonF({QPointF(2, 15), QPointF(7, 6), QPointF(12, 12), QPointF(17, 3)}));
            break;
        case 2:
            p.setBrush(QColor(0x73, 0xD2, 0x16));
            p.drawPolygon(QPolygonF({QPointF(3, 14), QPointF(6, 4), QPointF(15, 3), QPointF(16, 15)}));
            break;
        default: {
            QFont font = p.font();
            font.setBold(true);
            font.setPixelSize(14);
            p.setFont(font);
            p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("T"));
            break;
        }
        }
        return image;
    };
    // Kinds 0 to 3 land at indexes 3 to 6, after the three pictures loaded above. DrawCategoryNode
    // relies on the same offset of 3.
    for (int i = 0; i < 4; ++i)
        ImageList1.Add(kind(i));
    // Has to follow the seven pictures above, because it carries on from the present length of the
    // list.
    AddDataTreeImages();
    if (tvData)
        tvData->RefreshAllIcons();
}

void TMainF::AddDataTreeImages()
{
    // 7 project, 8 map sheet, 9 grid, 10 to 15 databases by kind, 16 WMS server, 17 WMS layer, 18 DWG database,
    // 19 spare, 20 annotation layer, 21 and 22 spare, 23 atlas database and table.
    const auto picture = [this](int Index) {
        QImage image(ImageList1.Size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink(0x20, 0x4A, 0x87);
        p.setPen(QPen(ink, 1.2));
        // Leaves its font and pen set in the painter, so it is called as the last step of a
        // picture.
        const auto letter = [&p](const QString &Text, const QColor &Color) {
            QFont font = p.font();
            font.setBold(true);
            font.setPixelSize(9);
            p.setFont(font);
            p.setPen(Color);
            p.drawText(QRect(3, 6, 13, 11), Qt::AlignCenter, Text);
        };
        // The body comes first, then the ellipses over its lower and upper edges. The upper one is
        // drawn last so that its whole rim stays visible.
        const auto cylinder = [&p, &ink](const QColor &Fill) {
            p.setBrush(Fill);
            p.drawRect(QRectF(3, 4, 13, 12));
            p.drawEllipse(QRectF(3, 13, 13, 5));
            p.drawEllipse(QRectF(3, 1.5, 13, 5));
            p.setPen(QPen(ink, 1.2));
        };
        switch (Index) {
        case 7: // project: a sheet with a fold
            p.setBrush(QColor(0xFF, 0xF4, 0xC0));
            p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(12, 2), QPointF(16, 6), QPointF(16, 17), QPointF(4, 17)}));
            p.drawLine(QPointF(6, 9), QPointF(14, 9));
            p.drawLine(QPointF(6, 12), QPointF(14, 12));
            break;
        case 8: // map sheet: a framed sheet divided in four
            p.setBrush(QColor(0xE0, 0xF0, 0xFF));
            p.drawRect(QRectF(2.5, 2.5, 14, 14));
            p.drawLine(QPointF(9.5, 2.5), QPointF(9.5, 16.5));
            p.drawLine(QPointF(2.5, 9.5), QPointF(16.5, 9.5));
            break;
        case 9: // grid
            // Draws four lines each way, at 3, 7, 11 and 15.
            for (int i = 3; i <= 16; i += 4) {
                p.drawLine(QPointF(i, 2), QPointF(i, 17));
                p.drawLine(QPointF(2, i), QPointF(17, i));
            }
            break;
        case 10: case 11: case 12: case 13: case 14: case 15: case 18: {
            static const char *const letters[] = {"", "D", "S", "M", "O", "V", "", "", "C"};
            static const QRgb fills[] = {0xFFC8E6C9, 0xFFFFE0B2, 0xFFBBDEFB, 0xFFD1C4E9, 0xFFB2EBF2, 0xFFF8BBD0,
                                         0, 0, 0xFFFFCDD2};
            // Index - 10 picks both the letter and the fill: 11 takes entry 1, "D", and 18 takes
            // entry 8, "C". Entries 6 and 7 just fill the gap, as 16 and 17 have pictures of their
            // own.
            cylinder(QColor::fromRgba(fills[Index - 10]));
            letter(QString::fromLatin1(letters[Index - 10]), ink);
            break;
        }
        case 16: // WMS server: a globe
            p.setBrush(QColor(0xB3, 0xE5, 0xFC));
            p.drawEllipse(QRectF(2.5, 2.5, 14, 14));
            p.drawEllipse(QRectF(6.5, 2.5, 6, 14));
            p.drawLine(QPointF(2.5, 9.5), QPointF(16.5, 9.5));
            break;
        case 17: // WMS layer: stacked sheets
            p.setBrush(QColor(0xB3, 0xE5, 0xFC));
            p.drawPolygon(QPolygonF({QPointF(2, 12), QPointF(9.5, 8), QPointF(17, 12), QPointF(9.5, 16)}));
            p.drawPolygon(QPolygonF({QPointF(2, 7), QPointF(9.5, 3), QPointF(17, 7), QPointF(9.5, 11)}));
            break;
        case 20: // annotation layer
            p.setBrush(QColor(0xFF, 0xF9, 0xC4));
            p.drawRect(QRectF(2.5, 3.5, 14, 12));
            letter(QStringLiteral("A"), ink);
            break;
        case 23: // atlas
            cylinder(QColor(0xDC, 0xED, 0xC8));
            letter(QStringLiteral("@"), ink);
            break;
        // The spare numbers 19, 21 and 22 give a transparent picture. It still takes its place in
        // the list, which keeps the atlas at 23.
        default:
            break;
        }
        return image;
    };
    // Starting at the current count makes the position in the list equal to the number that
    // picture() draws: after the seven entries of FillTreeImages this adds 7 to 23. If the list
    // already holds 24 or more, nothing is added.
    for (int i = ImageList1.Count(); i <= 23; ++i)
        ImageList1.Add(picture(i));
}

void TMainF::FillMessageIcons()
{
    ImageList3.Clear();
    QStyle *s = style();
    // The order gives the index: 0 information, 1 critical, 2 question, 3 warning. The icons come
    // from the current style and so follow its look.
    ImageList3.AddIcon(s->standardIcon(QStyle::SP_MessageBoxInformation));
    ImageList3.AddIcon(s->standardIcon(QStyle::SP_MessageBoxCritical));
    ImageList3.AddIcon(s->standardIcon(QStyle::SP_MessageBoxQuestion));
    ImageList3.AddIcon(s->standardIcon(QStyle::SP_MessageBoxWarning));
}

// ---------------------------------------------------------------------------------------------------------------
// Localisation

void TMainF::Localize(IMRLanguageManager *LanguageManager)
{
    // Without a language manager the window keeps the texts it has.
    if (!LanguageManager)
        return;
    const auto t = [LanguageManager](const char *Key) { return LanguageManager->getText(QString::fromLatin1(Key)); };
    acMessageListClear->setText(t("miMsgListClear"));
    acMessageListClose->setText(t("btClose"));
    acMessageListToClipboard->setText(t("miMsgListToClipboard"));
    TBMainMenu->setWindowTitle(t("caMainMenu"));
    TBMainMenu->setToolTip(t("shMoreButtons") + QLatin1Char('|') + t("lhMoreButtons"));
    tbMessageList->setWindowTitle(t("caMsgListCaption"));
    tbCategories->setWindowTitle(t("categoriesTB"));
    tbDataTree->setWindowTitle(t("catData"));
    tbSnap->setWindowTitle(t("caSnapTB"));
    tbLinParams->setWindowTitle(t("caLinParamsTB"));
    tbEditParams->setWindowTitle(t("caEDTPRPCaption"));

    // Pairs a control with its text key. A row names either a button or a label, with null for the
    // other; the loop uses Label whenever Button is null, so a row must not leave both null.
    const struct {
        QAbstractButton *Button;
        QLabel *Label;
        const char *Key;
    } rows[] = {
        {cbSnap, nullptr, "caSNAPSnapOn"}, {nullptr, laSnap, "caSNAPSnapLimit"},
        {rbSnap1, nullptr, "caSNAPNearestPnt"}, {rbSnap2, nullptr, "caSNAPSelectPnt"},
        {nullptr, laSnapCount, "caSNAPPntCount"}, {cbSnap01, nullptr, "caSNAPGrid"},
        {cbSnap02, nullptr, "caSNAPPoints"}, {cbSnap03, nullptr, "caSNAPEndLine"},
        {cbSnap04, nullptr, "caSNAPVertexLine"}, {cbSnap05, nullptr, "caSNAPBodyLine"},
        {cbSnap06, nullptr, "caSNAPPerpendicular"}, {cbSnap07, nullptr, "caSNAPTexts"},
        {cbSnap08, nullptr, "caSNAPVertexAre"}, {cbSnap09, nullptr, "caSNAPBodyAre"},
        {cbSnap10, nullptr, "caSNAPIntersect"}, {cbSnap11, nullptr, "caSNAPMiddle"},
        {cbSnap12, nullptr, "caSNAPLineFixZ"}, {cbSnap15, nullptr, "caSNAPEditedOnly"},
        {rbSnap3, nullptr, "caSNAPCrd1"}, {rbSnap4, nullptr, "caSNAPCrd2"}, {rbSnap5, nullptr, "caSNAPCrd3"},
        {cbSnap13, nullptr, "caSNAPDrawBorder"}, {cbSnap14, nullptr, "caSNAPDrawSnappingPnt"},
        {nullptr, laSnapDraw, "caSNAPSnapPntCount"},
        {nullptr, laLinP01, "caSHPBGenerLimit"}, {nullptr, laLinP02, "caSHPBConnectLimit"},
        {nullptr, laLinP03, "caSHPBMinLengthLin"}, {nullptr, laLinP04, "caSHPBMtdConnect"},
        {cbLinP1, nullptr, "caTVLNRunNodCreat"}, {cbLinP2, nullptr, "caTVLNNodCreatOnlySelf"},
        {cbLinP3, nullptr, "caTVLNSoloLine"}, {nullptr, laLinP05, "caTVLNMaxPolyVrtx"},
        {nullptr, Label1, "caEDTPRPContDist"},
        {ch1, nullptr, "caEDTPRPContLHmEn"}, {ch2, nullptr, "caEDTPRPContLEdit"}, {ch3, nullptr, "caEDTPRPContIns"},
        {rb1, nullptr, "caEDTPRPContRight"}, {rb2, nullptr, "caEDTPRPContLeft"}, {ch10, nullptr, "caEDTPRPConLBgEn"},
        {rb5, nullptr, "caEDTPRPContARight"}, {rb6, nullptr, "caEDTPRPContALeft"},
        {nullptr, Label2, "caANGLPNTUnit"}, {nullptr, Label3, "caANGLPNTValue"},
        {rbb1, nullptr, "caANGLPNTDeg"}, {rbb2, nullptr, "caANGLPNTRad"}, {rbb3, nullptr, "caANGLPNTGrad"},
        {ch12, nullptr, "caEDTPRPConAFPnt"},
        {nullptr, Label6, "caEDTPRPConPNewPnt"}, {nullptr, Label7, "caEDTPRPConPEdtPnt"},
        {ch7, nullptr, "caEDTPRPConPNewAL"},
    };
    // Has to run before the copies at the end of this method, which take their texts from controls
    // set here.
    for (const auto &row : rows) {
        if (row.Button)
            row.Button->setText(t(row.Key));
        else
            row.Label->setText(t(row.Key));
    }
    // Emptied first, or a second call would list the five entries twice. Refilling also puts the
    // selection back on the first entry.
    cbLinP04->clear();
    // The keys run from caSHPBMtd1 to caSHPBMtd5, so an entry's index in the box is one less than
    // the number in its key.
    for (int i = 1; i <= 5; ++i)
        cbLinP04->addItem(LanguageManager->getText(QStringLiteral("caSHPBMtd%1").arg(i)));
    pcEditParams->setTabText(pcEditParams->indexOf(tsLLength), t("caEDTPRPContLengt"));
    pcEditParams->setTabText(pcEditParams->indexOf(tsLAngle), t("caEDTPRPConAngl"));
    pcEditParams->setTabText(pcEditParams->indexOf(tsPAngle), t("caEDTPRPConPAngle"));
    // Copies of texts other controls got.
    rb3->setText(rb1->text());
    rb4->setText(rb2->text());
    ch4->setText(ch1->text());
    ch5->setText(ch2->text());
    ch6->setText(ch3->text());
    rb7->setText(rb5->text());
    rb8->setText(rb6->text());
    Label4->setText(Label2->text());
    Label5->setText(Label3->text());
    ch8->setText(ch7->text());
    rbb4->setText(rbb1->text());
    rbb5->setText(rbb2->text());
    rbb6->setText(rbb3->text());
}

// ---------------------------------------------------------------------------------------------------------------
// Categories tree

void DrawCategoryNode(QPainter &Canvas, const QRect &Rect, const TCategoryNodeLook &Look, const TImageList &Images,
                      const QPalette &Palette)
{
    // Pen and font are changed below; the save and restore pair keeps them from carrying over to
    // what the caller paints next.
    Canvas.save();
    Canvas.fillRect(Rect, Look.Selected ? Palette.color(QPalette::Highlight) : Palette.color(QPalette::Base));
    Canvas.setPen(Look.Selected ? Palette.color(QPalette::HighlightedText) : Palette.color(QPalette::Text));
    QFont font = Canvas.font();
    int textLeft = Rect.left();
    if (Look.Subcategory) {
        font.setBold(false);
        // Kinds 0 to 3 become indexes 3 to 6, where FillTreeImages puts the point, line, area and
        // text pictures: kind 2 takes picture 5. An index outside the list draws no picture, but
        // the text is still indented by the same width.
        const int index = Look.Kind + 3;
        if (index >= 0 && index < Images.Count())
            Canvas.drawPixmap(Rect.left(), Rect.top() + 1, Images.Pixmap(index));
        textLeft += Images.Width() + 2;
    } else {
        font.setBold(true);
        textLeft += 6;
    }
    Canvas.setFont(font);
    // QRect::right() is left + width - 1, hence the + 1: a rectangle from 0 with width 100 and a
    // text starting at 6 leaves 99 - 6 + 1 = 94 pixels. When the indent is wider than the
    // rectangle, the width becomes 0 and not negative.
    const QRect textRect(textLeft, Rect.top(), std::max(0, Rect.right() - textLeft + 1), Rect.height());
    Canvas.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Look.Text);
    Canvas.restore();
}

// Finds the node by the vertical middle of Rect, so Rect must be in the coordinates GetNodeAt
// expects. Without a tree or a node at that height the default look is returned. The result is a
// copy of what DrawCategoryNode needs, so painting does not touch the node.
TCategoryNodeLook CategoryNodeLook(TCustomUniTreeView *Tree, int Line, const QRect &Rect)
{
    TCategoryNodeLook look;
    TNodePoint *node = Tree ? Tree->GetNodeAt(Rect.center().y()) : nullptr;
    if (!node)
        return look;
    look.Text = node->Name;
    look.Selected = node->Selected;
    for (int i = 0; i < node->Attributes.Count(); ++i) {
        const TNodeData *data = node->Attributes.GetItem(i);
        // Having this attribute is what makes a node a subcategory, whatever its value; the value
        // gives the kind. The name is compared without regard to case, and if it occurs twice the
        // later one wins, as the loop runs to the end.
        if (data->Name.compare(QStringLiteral("SubcategoryKind"), Qt::CaseInsensitive) == 0) {
            look.Subcategory = true;
            look.Kind = data->Value.AsInteger();
        }
    }
    return look;
}
