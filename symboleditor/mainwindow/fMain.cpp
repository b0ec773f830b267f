// The main window: its parts, start-up, settings, caption, language reload and closing.
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "foundation/uActions.h"
#include "foundation/uSmallServices.h"
#include "foundation/uToolBars.h"
#include "outside/uMRCoClasses.h"
#include "platform/uCodePage.h"
#include "platform/uFontPreload.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "platform/uSharedMemory.h"
#include "platform/uSysUtils.h"
#include "symboleditor/mainwindow/uGLRConst.h"
#include "symboleditor/mainwindow/uGLRImages.h"
#include "symboleditor/mainwindow/uOptions.h"
#include "symboleditor/dialogs/uDialogTools.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Library.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// What the toolbar manager needs of the window: the window whose tool areas are the docks, and the texts.
class TMainToolBarsHost : public IToolBarsApplication {
public:
    // The window is kept as a plain pointer. The host is itself a member of that window
    // (FToolBarsHost), so it goes when the window goes.
    explicit TMainToolBarsHost(TMainF *Form)
        : FForm(Form)
    {
    }
    // Asked of the window at each call and not stored here, so the host holds no reference of its
    // own to the manager, which FormClose releases.
    ComPtr<IMRLanguageManager> LanguageManager() override { return ComPtr<IMRLanguageManager>(FForm->Language()); }
    QMainWindow *ToolBarHost() override { return FForm; }

private:
    TMainF *FForm;
};

namespace {

// The dynamic property under which a control carries its popup menu. SetPopupMenu writes it and
// PopupMenuOf reads it, so both have to use this one name.
const char PropPopupMenu[] = "PopupMenu";

// The design bounds of the window.
constexpr int DesignLeft = 192, DesignTop = 114, DesignWidth = 870, DesignHeight = 640;

// Design places of the toolbars on the second row of the top dock.
constexpr int PosLibrary = -6, PosTools = 79, PosSymbol = 112, PosCell = 197, PosLayer = 361, PosMoveLayer = 440,
              PosZoom = 484;

QLabel *NewLabel(QWidget *Parent, const char *Name, const QString &Text = QString())
{
    auto *label = new QLabel(Text, Parent);
    label->setObjectName(QLatin1String(Name));
    return label;
}

// A header of empty sections. Fitted, its last section fills the width and its height is the font's plus 8 (which
// measures the font); the symbol lists' headers get their columns with the trees (ConnectSymbolTrees) and their
// height with the rows' (FormCreate).
QHeaderView *NewHeader(QWidget *Parent, const char *Name, int Sections, bool Fit)
{
    auto *header = new QHeaderView(Qt::Horizontal, Parent);
    header->setObjectName(QLatin1String(Name));
    // The header is the model's parent and frees it, because setModel takes no ownership.
    auto *model = new QStandardItemModel(0, Sections, header);
    // Empty strings have to be set explicitly: a section without header data shows its number, 1,
    // 2, 3 and so on.
    for (int i = 0; i < Sections; ++i)
        model->setHeaderData(i, Qt::Horizontal, QString());
    header->setModel(model);
    header->setSectionsClickable(false);
    if (Fit) {
        header->setStretchLastSection(true);
        header->setFixedHeight(header->fontMetrics().height() + 8);
    }
    return header;
}

TUniTreeView *NewTree(QWidget *Parent, const char *Name)
{
    auto *tree = new TUniTreeView(Parent);
    tree->setObjectName(QLatin1String(Name));
    return tree;
}

// Gives a control its context menu. The menu is kept as a QObject pointer in a property, from
// which PopupMenuOf casts it back, so other code can ask for or replace the menu without knowing
// the connection made here.
void SetPopupMenu(QWidget *Control, QMenu *Menu)
{
    Control->setProperty(PropPopupMenu, QVariant::fromValue<QObject *>(Menu));
    Control->setContextMenuPolicy(Qt::CustomContextMenu);
    // A second call for the same control would otherwise leave two connections, and one right
    // click would open the menu twice. This drops every connection of the signal, including one
    // made elsewhere.
    QObject::disconnect(Control, &QWidget::customContextMenuRequested, nullptr, nullptr);
    // The menu is looked up when the click comes, not captured now, so a property changed later
    // takes effect and a control without a menu shows nothing. The position arrives in the
    // control's own coordinates and popup wants those of the screen.
    QObject::connect(Control, &QWidget::customContextMenuRequested, Control, [Control](const QPoint &At) {
        if (QMenu *menu = TMainF::PopupMenuOf(Control))
            menu->popup(Control->mapToGlobal(At));
    });
}

// The names are stored in the settings by SavePanelLayout and turned back by MultiDockArea. A
// changed name would make places stored earlier unknown, and the panel would then stay where it is
// built.
QString MultiDockName(Qt::DockWidgetArea Area)
{
    switch (Area) {
    case Qt::TopDockWidgetArea: return QStringLiteral("tbMultiDockTop");
    case Qt::LeftDockWidgetArea: return QStringLiteral("tbMultiDockLeft");
    case Qt::RightDockWidgetArea: return QStringLiteral("tbMultiDockRight");
    case Qt::BottomDockWidgetArea: return QStringLiteral("tbMultiDockBottom");
    default: return QString();
    }
}

Qt::DockWidgetArea MultiDockArea(const QString &Name)
{
    // Tries the four areas against MultiDockName, so the names stand in one place only. An empty
    // name, or the "+" of a floating panel, matches none of them and gives NoDockWidgetArea.
    for (const Qt::DockWidgetArea area :
         {Qt::TopDockWidgetArea, Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea, Qt::BottomDockWidgetArea})
        if (MultiDockName(area).compare(Name, Qt::CaseInsensitive) == 0)
            return area;
    return Qt::NoDockWidgetArea;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Construction

TMainF::TMainF(QWidget *Parent)
    : TMainF(ReadMainTexts(ProgramFolder()), Parent)
{
}

// Takes over the language manager and the options, which are read before the first widget exists.
// CreateComponents makes the widgets and FormCreate then fills, connects and measures them, so the
// two calls cannot change places. The store error is looked at last because LoadSettings, called
// from FormCreate, may add one to a field that ReadMainTexts left empty.
TMainF::TMainF(TMainTexts Texts, QWidget *Parent)
    : QMainWindow(Parent)
    , FLanguage(std::move(Texts.Language))
    , FOptions(std::move(Texts.Options))
    , FStoreError(Texts.StoreError)
{
    setObjectName(QStringLiteral("MainF"));
    setGeometry(DesignLeft, DesignTop, DesignWidth, DesignHeight);
    CreateComponents();
    FormCreate();
    // A settings store that cannot be read is named; it is left as it is (the registry writes nothing into a
    // damaged file), so the settings of this run are not kept.
    if (!FStoreError.isEmpty())
        ShowStoreError(FStoreError);
}

// Called from the constructor for an error met while reading, and from SaveSettings for one met
// while writing. Both the message and its title come from the language manager, so at the close it
// has to run before FormClose releases the manager.
void TMainF::ShowStoreError(const QString &Error)
{
    TMessageCall call;
    call.Text = FormatMessage(Text(QStringLiteral("msGLRSettingsStoreUnreadable")), {Error});
    call.Title = Text(QStringLiteral("txWarning"));
    call.Icon = MB_ICONWARNING;
    call.Buttons = mbOK;
    ShowMessageCall(call);
}

// The body runs while the child widgets still exist. Qt deletes them in the base class's
// destructor, after the members of this class are gone, so the trees must be emptied here and not
// left to their own destruction.
TMainF::~TMainF()
{
    FormDestroy();
}

// Makes an action owned by the window. Its name serves as the object name and also as the text
// until another text is set. An Image below zero, as acClose has it, means no icon; otherwise the
// number is an index into imList.
QAction *TMainF::NewAction(const char *Name, int Image, bool Enabled)
{
    auto *action = new QAction(QLatin1String(Name), this);
    action->setObjectName(QLatin1String(Name));
    if (Image >= 0) {
        SetControlImageIndex(action, Image, nullptr); // the number, for ControlImageIndex
        action->setIcon(imList.Icon(Image));
    }
    action->setEnabled(Enabled);
    addAction(action); // shortcuts work wherever the focus is in the window
    return action;
}

// An empty list means that the images are not drawn yet, so users of the images come through here
// and do not read imBasePoint directly.
TImageList &TMainF::BasePointImages()
{
    // Drawn when the point cell's page or palette first shows them.
    if (imBasePoint.Count() == 0)
        BuildBasePointImages(imBasePoint);
    return imBasePoint;
}

// Makes every action and then connects the commands. It has to run before the menus, toolbars and
// cell pages are built, since these store the action pointers they find at that moment.
void TMainF::CreateActions()
{
    imCh.SetSize(16, 16);
    imMenu.SetSize(16, 16);

    acNewLib = NewAction("acNewLib", 3, true);
    acOpenLib = NewAction("acOpenLib", 5, true);
    acSaveLib = NewAction("acSaveLib", 4, true);
    acSaveLib->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    acSaveAsLib = NewAction("acSaveAsLib", -1, true);
    acClose = NewAction("acClose", -1, true);
    acOptions = NewAction("acOptions", 29, true);
    acSymbolList = NewAction("acSymbolList", -1, true);
    acNewSymbol = NewAction("acNewSymbol", 36, true);
    acDuplicateSymbol = NewAction("acDuplicateSymbol", 37, false);
    acDeleteSymbol = NewAction("acDeleteSymbol", 38, false);
    acSortUpSymbol = NewAction("acSortUpSymbol", 54, true);
    acSortDownSymbol = NewAction("acSortDownSymbol", 55, true);
    acZoomIn = NewAction("acZoomIn", 13, false);
    acZoomOut = NewAction("acZoomOut", 14, false);
    acRefresh = NewAction("acRefresh", 15, false);
    // A toolbar button follows its action, so the button that tbZoom gets for acRefresh stays
    // hidden until the action is made visible.
    acRefresh->setVisible(false);

    acCellNew = NewAction("acCellNew", 39, false);
    acCellDuplicate = NewAction("acCellDuplicate", 40, false);
    acCellEdit = NewAction("acCellEdit", 42, false);
    acCellDelete = NewAction("acCellDelete", 41, false);
    acCellSetDefault = NewAction("acCellSetDefault", 43, false);
    acCellSetDraft = NewAction("acCellSetDraft", 44, false);
    acCellCloseEdit = NewAction("acCellCloseEdit", 33, false);
    acLayerNew = NewAction("acLayerNew", 46, false);
    acLayerDup = NewAction("acLayerDup", 47, false);
    acLayerDel = NewAction("acLayerDel", 48, false);
    acBringToFront = NewAction("acBringToFront", 49, false);
    acMoveUp = NewAction("acMoveUp", 52, false);
    acMoveDown = NewAction("acMoveDown", 51, false);
    acSendToBack = NewAction("acSendToBack", 50, false);

    acLLayerSolid = NewAction("acLLayerSolid", -1, true);
    acLLayerDash = NewAction("acLLayerDash", -1, true);
    acLLayerSolidMulti = NewAction("acLLayerSolidMulti", -1, true);
    acLLayerDashMulti = NewAction("acLLayerDashMulti", -1, true);
    acLLayerHatch = NewAction("acLLayerHatch", -1, true);
    acLLayerHatchDash = NewAction("acLLayerHatchDash", -1, true);
    acLLayerHatchMulti = NewAction("acLLayerHatchMulti", -1, true);
    acLLayerHatchDashMulti = NewAction("acLLayerHatchDashMulti", -1, true);
    acLLayerElements = NewAction("acLLayerElements", -1, true);
    acALayerSolid = NewAction("acALayerSolid", -1, true);
    acALayerHatch = NewAction("acALayerHatch", -1, true);
    acALayerTexture = NewAction("acALayerTexture", -1, true);
    acALayerSolidL = NewAction("acALayerSolidL", -1, true);
    acALayerDashL = NewAction("acALayerDashL", -1, true);

    acOpenPicture = NewAction("acOpenPicture", 34, true);
    acExportPicture = NewAction("acExportPicture", 35, true);
    acPointWidth = NewAction("acPointWidth", 25, true);
    acPointHeight = NewAction("acPointHeight", 26, true);
    acPointEdit = NewAction("acPointEdit", 53, true);
    // Pointers to the member variables, so that one loop can fill all nine. This list and the
    // names below must keep the same order, row by row from the top left: the centre point is i =
    // 4 and gets image 16 + 4 = 20.
    QAction **basePoints[] = {&acPointTL, &acPointTC, &acPointTR, &acPointML, &acPointMC,
                              &acPointMR, &acPointBL, &acPointBC, &acPointBR};
    const char *basePointNames[] = {"acPointTL", "acPointTC", "acPointTR", "acPointML", "acPointMC",
                                    "acPointMR", "acPointBL", "acPointBC", "acPointBR"};
    for (int i = 0; i < 9; ++i)
        *basePoints[i] = NewAction(basePointNames[i], 16 + i, true);

    // Every command runs through Guarded, so an error thrown by a handler ends in a message box
    // instead of travelling through Qt's event loop. Handler is copied into both lambdas because
    // the parameter is gone by the time the action is triggered.
    const auto bind = [this](QAction *Action, void (TMainF::*Handler)()) {
        connect(Action, &QAction::triggered, this, [this, Handler]() { Guarded([this, Handler]() { (this->*Handler)(); }); });
    };
    bind(acNewLib, &TMainF::acNewLibExecute);
    bind(acOpenLib, &TMainF::acOpenLibExecute);
    bind(acSaveLib, &TMainF::acSaveLibExecute);
    bind(acSaveAsLib, &TMainF::acSaveAsLibExecute);
    bind(acClose, &TMainF::acCloseExecute);
    bind(acSymbolList, &TMainF::acSymbolListExecute);
    bind(acRefresh, &TMainF::acRefreshExecute);
    bind(acNewSymbol, &TMainF::acNewSymbolExecute);
    bind(acDuplicateSymbol, &TMainF::acDuplicateSymbolExecute);
    bind(acDeleteSymbol, &TMainF::acDeleteSymbolExecute);
    bind(acSortUpSymbol, &TMainF::acSortUpSymbolExecute);
    bind(acSortDownSymbol, &TMainF::acSortDownSymbolExecute);
    bind(acOptions, &TMainF::acOptionsExecute);
    bind(acCellNew, &TMainF::acCellNewExecute);
    bind(acCellDuplicate, &TMainF::acCellDuplicateExecute);
    bind(acCellDelete, &TMainF::acCellDeleteExecute);
    bind(acCellSetDefault, &TMainF::acCellSetDefaultExecute);
    bind(acCellSetDraft, &TMainF::acCellSetDraftExecute);
    bind(acCellEdit, &TMainF::acCellEditExecute);
    bind(acCellCloseEdit, &TMainF::acCellCloseEditExecute);
    bind(acZoomIn, &TMainF::acZoomInExecute);
    bind(acZoomOut, &TMainF::acZoomOutExecute);
    bind(acLayerNew, &TMainF::acLayerNewExecute);
    bind(acLayerDup, &TMainF::acLayerDupExecute);
    bind(acLayerDel, &TMainF::acLayerDelExecute);
    bind(acBringToFront, &TMainF::acBringToFrontExecute);
    bind(acMoveUp, &TMainF::acMoveUpExecute);
    bind(acMoveDown, &TMainF::acMoveDownExecute);
    bind(acSendToBack, &TMainF::acSendToBackExecute);
    bind(acALayerSolid, &TMainF::acALayerSolidExecute);
    bind(acALayerHatch, &TMainF::acALayerHatchExecute);
    bind(acALayerTexture, &TMainF::acALayerTextureExecute);
    bind(acALayerSolidL, &TMainF::acALayerSolidLExecute);
    bind(acALayerDashL, &TMainF::acALayerDashLExecute);
    bind(acLLayerSolid, &TMainF::acLLayerSolidExecute);
    bind(acLLayerDash, &TMainF::acLLayerDashExecute);
    bind(acLLayerSolidMulti, &TMainF::acLLayerSolidMultiExecute);
    bind(acLLayerDashMulti, &TMainF::acLLayerDashMultiExecute);
    bind(acLLayerHatch, &TMainF::acLLayerHatchExecute);
    bind(acLLayerHatchDash, &TMainF::acLLayerHatchDashExecute);
    bind(acLLayerHatchMulti, &TMainF::acLLayerHatchMultiExecute);
    bind(acLLayerHatchDashMulti, &TMainF::acLLayerHatchDashMultiExecute);
    bind(acLLayerElements, &TMainF::acLLayerElementsExecute);
}

void TMainF::CreateMenusAndToolbars()
{
    const auto newMenu = [this](QWidget *Parent, const char *Name) {
        auto *menu = new QMenu(Parent);
        menu->setObjectName(QLatin1String(Name));
        return menu;
    };
    // The object name is given at once because the panel and toolbar code works with named parts;
    // addToolBar sets the toolbars side by side in the order of the calls, and FormCreate gives
    // them their rows and positions afterwards.
    const auto newToolbar = [this](const char *Name) {
        auto *toolbar = new QToolBar(this);
        toolbar->setObjectName(QLatin1String(Name));
        toolbar->setWindowTitle(QLatin1String(Name));
        toolbar->setIconSize(QSize(16, 16));
        addToolBar(Qt::TopToolBarArea, toolbar);
        return toolbar;
    };

    // Popup menus.
    pmSymbolList = newMenu(this, "pmSymbolList");
    pmEditItems = newMenu(this, "pmEditItems");
    // Both menus hold the same action objects, so enabling or renaming an action shows in both.
    // They remain two menus because pmSymbolList is the context menu of the symbol trees, while
    // pmEditItems is the first source of the Edit menu.
    for (QMenu *menu : {pmSymbolList, pmEditItems}) {
        menu->addActions({acNewSymbol, acDuplicateSymbol});
        menu->addSeparator();
        menu->addAction(acDeleteSymbol);
        menu->addSeparator();
        menu->addActions({acCellNew, acCellDuplicate});
        menu->addSeparator();
        menu->addAction(acCellEdit);
        menu->addSeparator();
        menu->addAction(acCellDelete);
        menu->addSeparator();
        menu->addActions({acCellSetDefault, acCellSetDraft});
    }
    pmLNewLayer = newMenu(this, "pmLNewLayer");
    pmLNewLayer->addActions({acLLayerSolid, acLLayerDash, acLLayerSolidMulti, acLLayerDashMulti});
    pmLNewLayer->addSeparator();
    pmLNewLayer->addActions({acLLayerHatch, acLLayerHatchDash, acLLayerHatchMulti, acLLayerHatchDashMulti});
    pmLNewLayer->addSeparator();
    pmLNewLayer->addAction(acLLayerElements);
    pmANewLayer = newMenu(this, "pmANewLayer");
    pmANewLayer->addActions({acALayerSolid, acALayerHatch, acALayerTexture});
    pmANewLayer->addSeparator();
    pmANewLayer->addActions({acALayerSolidL, acALayerDashL});

    pmEditCell = newMenu(this, "pmEditCell");
    miLayerNew2 = newMenu(pmEditCell, "miLayerNew2"); // its items are hung in when a cell tab shows
    miLayerNew2->menuAction()->setObjectName(QStringLiteral("miLayerNew2Item"));
    pmEditCell->addMenu(miLayerNew2);
    pmEditCell->addActions({acLayerDup, acLayerDel});
    pmEditCell->addSeparator();
    pmEditCell->addActions({acBringToFront, acMoveUp, acMoveDown, acSendToBack});
    // A submenu has an action of its own and cannot use acLayerNew directly, so it copies title,
    // icon and enabled state whenever acLayerNew reports a change.
    connect(acLayerNew, &QAction::changed, miLayerNew2, [this]() {
        miLayerNew2->setTitle(acLayerNew->text());
        miLayerNew2->setIcon(acLayerNew->icon());
        miLayerNew2->menuAction()->setEnabled(acLayerNew->isEnabled());
    });
    // The connection only tells of later changes, so the present icon and enabled state are copied
    // here. The title arrives with the first change of acLayerNew.
    miLayerNew2->setIcon(acLayerNew->icon());
    miLayerNew2->menuAction()->setEnabled(acLayerNew->isEnabled());

    pmPointCell = newMenu(this, "pmPointCell");
    pmPointCell->addActions({acOpenPicture, acExportPicture});
    pmPointCell->addSeparator();
    pmPointCell->addActions({acPointWidth, acPointHeight});
    pmPointCell->addSeparator();
    pmPointCell->addAction(acPointEdit);
    pmPointCell->addSeparator();
    tbPointBasePoint = newMenu(pmPointCell, "tbPointBasePoint");
    tbPointBasePoint->addActions({acPointTL, acPointTC, acPointTR, acPointML, acPointMC, acPointMR, acPointBL,
                                  acPointBC, acPointBR});
    pmPointCell->addMenu(tbPointBasePoint);

    pmMoreTabs = newMenu(this, "pmMoreTabs");
    mePoints = pmMoreTabs->addAction(QStringLiteral("mePoints"));
    mePoints->setObjectName(QStringLiteral("mePoints"));
    meLines = pmMoreTabs->addAction(QStringLiteral("meLines"));
    meLines->setObjectName(QStringLiteral("meLines"));
    meAreas = pmMoreTabs->addAction(QStringLiteral("meAreas"));
    meAreas->setObjectName(QStringLiteral("meAreas"));
    pmMoreTabs->addSeparator();
    // The tab bar does not exist yet at this point; the lambdas read tsSymbols when they are
    // triggered. The indexes 0, 1 and 2 are the order in which FormCreate adds the tabs, and the
    // list pages are made in the same order.
    connect(mePoints, &QAction::triggered, this, [this]() { tsSymbols->setCurrentIndex(0); });
    connect(meLines, &QAction::triggered, this, [this]() { tsSymbols->setCurrentIndex(1); });
    connect(meAreas, &QAction::triggered, this, [this]() { tsSymbols->setCurrentIndex(2); });

    // The menu bar: a toolbar of its own on the first row of the top dock.
    tbMainMenu = newToolbar("tbMainMenu");
    tbMainMenu->setMovable(true);
    MainMenuBar = new QMenuBar(tbMainMenu);
    MainMenuBar->setObjectName(QStringLiteral("MainMenuBar"));
    // Where the system shows menus in a bar of its own, a native menu bar would leave the toolbar
    // empty.
    MainMenuBar->setNativeMenuBar(false);
    tbMainMenu->addWidget(MainMenuBar);
    tmLibrary = newMenu(MainMenuBar, "tmLibrary");
    tmEdit = newMenu(MainMenuBar, "tmEdit");
    tmTools = newMenu(MainMenuBar, "tmTools");
    tmWindows = newMenu(MainMenuBar, "tmWindows");
    for (QMenu *menu : {tmLibrary, tmEdit, tmTools, tmWindows})
        MainMenuBar->addMenu(menu);
    tmLibrary->addActions({acNewLib, acOpenLib});
    tmLibrary->addSeparator();
    tmLibrary->addActions({acSaveLib, acSaveAsLib});
    tmLibrary->addSeparator();
    tmLibrary->addAction(acClose);
    tmTools->addActions({acOptions, acSymbolList});
    // The menu is refilled each time it opens, from the source set at that moment. A source whose
    // items changed after the last opening is therefore shown as it is now, and LinkEditMenu can
    // switch sources at any time.
    connect(tmEdit, &QMenu::aboutToShow, this, [this]() { LinkMenu(tmEdit, FEditMenuSource); });
    connect(tmWindows, &QMenu::aboutToShow, this, [this]() { LinkMenu(tmWindows, pmMoreTabs); });

    tbLibrary = newToolbar("tbLibrary");
    tbLibrary->addActions({acNewLib, acOpenLib, acSaveLib});
    tbTools = newToolbar("tbTools");
    tbTools->addAction(acOptions);
    tbSymbol = newToolbar("tbSymbol");
    tbSymbol->addActions({acNewSymbol, acDuplicateSymbol});
    tbSymbol->addSeparator();
    tbSymbol->addAction(acDeleteSymbol);
    tbSymbol->addSeparator();
    tbSymbol->addActions({acSortUpSymbol, acSortDownSymbol});
    tbCell = newToolbar("tbCell");
    tbCell->addActions({acCellNew, acCellDuplicate});
    tbCell->addSeparator();
    tbCell->addAction(acCellEdit);
    tbCell->addSeparator();
    tbCell->addAction(acCellDelete);
    tbCell->addSeparator();
    tbCell->addActions({acCellSetDefault, acCellSetDraft});
    tbLayer = newToolbar("tbLayer");
    miLayerNew = new QToolButton(tbLayer);
    miLayerNew->setObjectName(QStringLiteral("miLayerNew"));
    miLayerNew->setDefaultAction(acLayerNew);
    // The main part of the button triggers acLayerNew and its arrow part opens the button's menu.
    miLayerNew->setPopupMode(QToolButton::MenuButtonPopup);
    tbLayer->addWidget(miLayerNew);
    tbLayer->addActions({acLayerDup, acLayerDel});
    tbMoveLayer = newToolbar("tbMoveLayer");
    tbMoveLayer->addActions({acBringToFront, acMoveUp, acMoveDown, acSendToBack});
    tbZoom = newToolbar("tbZoom");
    tbZoom->addActions({acZoomIn, acZoomOut});
    tbZoom->addSeparator();
    tbZoom->addAction(acRefresh);
}

// Makes the zoom and scale boxes with their labels on first need. All of them start hidden in the
// toolbar, and their first texts repeat the values FormCreate gives to FZoom, FScale and
// FRelScale: 100, 5000 and 1000. Whoever changes one of those start values has to change the box's
// text as well.
void TMainF::MakeZoomBoxes()
{
    // teZoom stands for the whole set: it is filled below together with the others, so once it
    // holds a box a further call would only add everything to the toolbar again.
    if (teZoom.Peek())
        return;
    const auto combo = [this](const char *Name, const QStringList &Items, const QString &Text) {
        auto *box = new QComboBox(tbZoom);
        box->setObjectName(QLatin1String(Name));
        box->setEditable(true);
        box->addItems(Items);
        box->setEditText(Text);
        box->setMinimumContentsLength(7);
        return box;
    };
    QComboBox *zoom = combo("teZoom",
                            {"25", "50", "75", "100", "125", "150", "175", "200", "225", "250", "300", "350", "400",
                             "450", "500"},
                            QStringLiteral("100"));
    const QStringList scales = {"100",   "200",   "500",    "1000",   "2000",   "5000",
                                "10000", "20000", "50000", "100000", "200000", "500000"};
    QComboBox *scale = combo("teScale", scales, QStringLiteral("5000"));
    QComboBox *relScale = combo("teRelScale", scales, QStringLiteral("1000"));
    QLabel *zoomLabel = NewLabel(tbZoom, "laZoom", QStringLiteral("%"));
    QLabel *scaleLabel = NewLabel(tbZoom, "tbScale", Text(QStringLiteral("caSLPoEditScale")));
    QLabel *relScaleLabel = NewLabel(tbZoom, "laRelScale", QStringLiteral("Rel. m\u011b\u0159\u00edtko"));
    teZoom.Set(zoom);
    teScale.Set(scale);
    teRelScale.Set(relScale);
    laZoom.Set(zoomLabel);
    tbScale.Set(scaleLabel);
    laRelScale.Set(relScaleLabel);
    // The order in this list is the order on the toolbar: each scale label stands before its box,
    // but the percent sign after the zoom box.
    for (QWidget *w : std::initializer_list<QWidget *>{zoom, zoomLabel, scaleLabel, scale, relScaleLabel, relScale}) {
        // A widget in a toolbar is shown and hidden through the action that addWidget returns, not
        // through the widget itself. The six actions are therefore kept in FZoomItems.
        QAction *item = tbZoom->addWidget(w);
        item->setVisible(false);
        FZoomItems << item;
    }
    ConnectZoomBoxes();
}

// Builds the centre of the window, with the header line, the stack of pages and the symbol tabs,
// and then the property panel. Several parts are left unfinished on purpose, because measuring
// text this early would wait for the fonts: FormCreate adds the tabs, the header heights and the
// status bar.
void TMainF::CreatePages()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("paCenter"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    paHeader = NewLabel(central, "paHeader");
    QFont bold = paHeader->font();
    bold.setBold(true);
    paHeader->setFont(bold);
    paHeader->setFrameShape(QFrame::StyledPanel);
    paHeader->setMinimumHeight(24);
    auto *headerLayout = new QHBoxLayout(paHeader);
    headerLayout->setContentsMargins(0, 0, 2, 0);
    // The stretch pushes the two buttons to the right edge and leaves the left part to the label's
    // own text.
    headerLayout->addStretch();
    sbMoreTab = new QToolButton(paHeader);
    sbMoreTab->setObjectName(QStringLiteral("sbMoreTab"));
    sbMoreTab->setAutoRaise(true);
    sbMoreTab->setArrowType(Qt::DownArrow);
    sbCloseTab = new QToolButton(paHeader);
    sbCloseTab->setObjectName(QStringLiteral("sbCloseTab"));
    sbCloseTab->setAutoRaise(true);
    sbCloseTab->setIcon(imList.Icon(33));
    sbCloseTab->setEnabled(false);
    headerLayout->addWidget(sbMoreTab);
    headerLayout->addWidget(sbCloseTab);
    connect(sbMoreTab, &QToolButton::clicked, this, [this]() { Guarded([this]() { sbMoreTabClick(); }); });
    connect(sbCloseTab, &QToolButton::clicked, this, [this]() { Guarded([this]() { sbCloseTabClick(); }); });
    layout->addWidget(paHeader);

    pgLib = new QStackedWidget(central);
    pgLib->setObjectName(QStringLiteral("pgLib"));
    layout->addWidget(pgLib, 1);
    // Each call appends a page to the stack, so the order of the calls below fixes the indexes: 0
    // to 2 for the symbol lists and 3 to 5 for the cell pages.
    const auto page = [this](const char *Name) {
        auto *w = new QWidget(pgLib);
        w->setObjectName(QLatin1String(Name));
        pgLib->addWidget(w);
        return w;
    };
    const auto listPage = [](QWidget *Page, QHeaderView *Header, TUniTreeView *Tree) {
        auto *l = new QVBoxLayout(Page);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->addWidget(Header);
        l->addWidget(Tree, 1);
    };
    tsPoints = page("tsPoints");
    hcPoints = NewHeader(tsPoints, "hcPoints", 6, false);
    tvPoints = NewTree(tsPoints, "tvPoints");
    listPage(tsPoints, hcPoints, tvPoints);
    tsLInes = page("tsLInes");
    hcLines = NewHeader(tsLInes, "hcLines", 7, false);
    tvLines = NewTree(tsLInes, "tvLines");
    listPage(tsLInes, hcLines, tvLines);
    tsAreas = page("tsAreas");
    hcAreas = NewHeader(tsAreas, "hcAreas", 7, false);
    tvAreas = NewTree(tsAreas, "tvAreas");
    listPage(tsAreas, hcAreas, tvAreas);

    // The cell pages: their contents are made when a cell tab first shows one (MakeCellPages).
    tsEditPoint = page("tsEditPoint");
    tsEditLine = page("tsEditLine");
    tsEditArea = page("tsEditArea");
    // The cell pages were added last, so an index from that of tsEditPoint upwards (3, 4 or 5) is
    // a cell page. The contents of all three are made together the first time any of them is
    // shown; the lists at 0 to 2 do not cause it. A page added behind the cell pages would count
    // as one of them.
    connect(pgLib, &QStackedWidget::currentChanged, this, [this](int Index) {
        if (Index >= pgLib->indexOf(tsEditPoint))
            MakeCellPages();
    });

    tsSymbols = new QTabBar(central);
    tsSymbols->setObjectName(QStringLiteral("tsSymbols"));
    tsSymbols->setShape(QTabBar::RoundedSouth);
    tsSymbols->setExpanding(false);
    tsSymbols->setDrawBase(false);
    layout->addWidget(tsSymbols); // its tabs come with the texts (FormCreate): a tab is measured as it is added
    setCentralWidget(central);

    // The property panel, docked on the right.
    tbProperties = new QDockWidget(this);
    tbProperties->setObjectName(QStringLiteral("tbProperties"));
    // DockWidgetClosable is left out, so the panel has no close button of its own.
    tbProperties->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto *panel = new QWidget(tbProperties);
    panel->setObjectName(QStringLiteral("paProperties"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    paSelectedObject = NewLabel(panel, "paSelectedObject");
    QFont boldPanel = paSelectedObject->font();
    boldPanel.setBold(true);
    paSelectedObject->setFont(boldPanel);
    paSelectedObject->setMinimumHeight(22);
    paSelectedObject->setAutoFillBackground(true);
    // Given to the dock before the label is laid out in it: the dock lays the panel out at once, and the label's
    // text would be measured (waiting for the system's fonts) long before the window shows.
    tbProperties->setWidget(panel);
    panelLayout->addWidget(paSelectedObject);
    addDockWidget(Qt::RightDockWidgetArea, tbProperties);
    resizeDocks({tbProperties}, {254}, Qt::Horizontal);
    // The status bar measures its font as it is placed: it comes with the texts (FormCreate).
}

// Fills the three empty cell pages and connects them. Until it has run, the lazy parts of these
// pages hold no widget, so code that may run earlier has to reckon with that.
void TMainF::MakeCellPages()
{
    if (FCellPagesMade)
        return;
    // Set before the making starts, so that a call arriving while the parts are being made returns
    // at once and does not make them a second time.
    FCellPagesMade = true;

    // Point cell page: the cell box and the base-point buttons.
    {
        auto *l = new QHBoxLayout(tsEditPoint);
        auto *box = new TPaintBox(tsEditPoint);
        box->setObjectName(QStringLiteral("pbPointC"));
        box->setAutoFillBackground(true);
        pbPointC.Set(box);
        l->addWidget(box, 1);
        auto *side = new QVBoxLayout;
        QLabel *basePointLabel = NewLabel(tsEditPoint, "laPBasePoint");
        laPBasePoint.Set(basePointLabel);
        side->addWidget(basePointLabel);
        auto *grid = new QGridLayout;
        // Three lists in the same order as the images from BasePointImages, row by row from the
        // top left. An entry moved in one list alone would join a button to another button's
        // command or picture.
        TLazyPart<QToolButton> *buttons[] = {&btPTL, &btPTC, &btPTR, &btPML, &btPMC, &btPMR, &btPBL, &btPBC, &btPBR};
        const char *names[] = {"btPTL", "btPTC", "btPTR", "btPML", "btPMC", "btPMR", "btPBL", "btPBC", "btPBR"};
        QAction *actions[] = {acPointTL, acPointTC, acPointTR, acPointML, acPointMC,
                              acPointMR, acPointBL, acPointBC, acPointBR};
        for (int i = 0; i < 9; ++i) {
            auto *b = new QToolButton(tsEditPoint);
            b->setObjectName(QLatin1String(names[i]));
            b->setIcon(BasePointImages().Icon(i));
            // The button goes through the action, so it follows the same path as the menu item and
            // does nothing while the action is disabled.
            connect(b, &QToolButton::clicked, actions[i], &QAction::trigger);
            // Three buttons to a row: i = 5 goes to row 1, column 2, the right one of the middle
            // row.
            grid->addWidget(b, i / 3, i % 3);
            buttons[i]->Set(b);
        }
        side->addLayout(grid);
        side->addStretch();
        l->addLayout(side);
    }

    // Line and area cell pages: cell values above the layer list.
    struct TCellPageParts {
        // The parts are passed as pointers to the window's lazy members, so one builder can fill
        // either the line page's set or the area page's set.
        TLazyPart<QLabel> *Labels[5]; // cell, size type, scale, min scale, max scale
        TLazyPart<QRadioButton> *Radios[3];
        TLazyPart<QHeaderView> *Header;
        TLazyPart<TUniTreeView> *Tree;
        TLazyPart<QLineEdit> *MinEdit, *MaxEdit;
        TLazyPart<QSplitter> *Split;
        TLazyPart<TPaintBox> *Box;
    };
    // Names in the order of the parts: labels, radios, header, tree, min edit, max edit, splitter, box.
    const auto cellPage = [](QWidget *Page, const TCellPageParts &Parts, const char *const *Names, int Sections) {
        // Names must hold fourteen entries, which nothing checks: 0 to 4 are the labels, 5 to 7
        // the radios, 8 the header, 9 the tree, 10 and 11 the edits, 12 the splitter and 13 the
        // box. The radios are read as 5 + i, so a sixth label would shift every index after it.
        auto *l = new QVBoxLayout(Page);
        auto *values = new QGridLayout;
        QLabel *labels[5];
        for (int i = 0; i < 5; ++i) {
            labels[i] = NewLabel(Page, Names[i]);
            Parts.Labels[i]->Set(labels[i]);
        }
        values->addWidget(labels[0], 0, 0, 1, 4);
        values->addWidget(labels[1], 1, 0);
        for (int i = 0; i < 3; ++i) {
            auto *radio = new QRadioButton(Page);
            radio->setObjectName(QLatin1String(Names[5 + i]));
            values->addWidget(radio, 1, i + 1);
            Parts.Radios[i]->Set(radio);
        }
        values->addWidget(labels[2], 2, 0);
        values->addWidget(labels[3], 3, 0);
        auto *minEdit = new QLineEdit(Page);
        minEdit->setObjectName(QLatin1String(Names[10]));
        values->addWidget(minEdit, 3, 1);
        values->addWidget(labels[4], 3, 2);
        auto *maxEdit = new QLineEdit(Page);
        maxEdit->setObjectName(QLatin1String(Names[11]));
        values->addWidget(maxEdit, 3, 3);
        // Column 4 holds no widget. It takes the spare width, so the labels and edits in columns 0
        // to 3 stay together at the left.
        values->setColumnStretch(4, 1);
        l->addLayout(values);
        auto *split = new QSplitter(Qt::Vertical, Page);
        split->setObjectName(QLatin1String(Names[12]));
        auto *listBox = new QWidget(split);
        auto *listLayout = new QVBoxLayout(listBox);
        listLayout->setContentsMargins(0, 0, 0, 0);
        listLayout->setSpacing(0);
        QHeaderView *header = NewHeader(listBox, Names[8], Sections, true);
        TUniTreeView *tree = NewTree(listBox, Names[9]);
        listLayout->addWidget(header);
        listLayout->addWidget(tree, 1);
        split->addWidget(listBox);
        auto *box = new TPaintBox(split);
        box->setObjectName(QLatin1String(Names[13]));
        box->setMinimumHeight(40);
        split->addWidget(box);
        // Spare height is shared three to one between the layer list and the box below it.
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 1);
        l->addWidget(split, 1);
        Parts.Header->Set(header);
        Parts.Tree->Set(tree);
        Parts.MinEdit->Set(minEdit);
        Parts.MaxEdit->Set(maxEdit);
        Parts.Split->Set(split);
        Parts.Box->Set(box);
    };
    // The order has to match both the indexes used in cellPage and the list of parts in the call
    // below, or a widget would carry the name of another.
    const char *lineNames[] = {"laLayerCell", "laLSizeType", "laLScale",   "laLMinScale", "laLMaxScale",
                               "rbLSizeType0", "rbLSizeType1", "rbLSizeType2", "hcLayerL",  "tvLineL",
                               "eLMinScale",  "eLMaxScale",  "Splitter1",  "pbLineC"};
    cellPage(tsEditLine,
             {{&laLayerCell, &laLSizeType, &laLScale, &laLMinScale, &laLMaxScale},
              {&rbLSizeType0, &rbLSizeType1, &rbLSizeType2},
              &hcLayerL,
              &tvLineL,
              &eLMinScale,
              &eLMaxScale,
              &Splitter1,
              &pbLineC},
             lineNames, 4);
    const char *areaNames[] = {"laAreaCell", "laASizeType", "laAScale",   "laAMinScale", "laAMaxScale",
                               "rbASizeType0", "rbASizeType1", "rbASizeType2", "hcLayerA",  "tvAreaL",
                               "eAMinScale",  "eAMaxScale",  "Splitter2",  "pbAreaC"};
    cellPage(tsEditArea,
             {{&laAreaCell, &laASizeType, &laAScale, &laAMinScale, &laAMaxScale},
              {&rbASizeType0, &rbASizeType1, &rbASizeType2},
              &hcLayerA,
              &tvAreaL,
              &eAMinScale,
              &eAMaxScale,
              &Splitter2,
              &pbAreaC},
             areaNames, 5);

    // Texts, handlers and menus, as the window's other parts get them at the start.
    HookTreeBeforeSetLine(tvLineL);
    HookTreeBeforeSetLine(tvAreaL);
    ConnectCellPages();
    SetPopupMenu(tvLineL, pmEditCell);
    SetPopupMenu(tvAreaL, pmEditCell);
    SetPopupMenu(pbPointC, pmPointCell);
    if (FLanguage)
        ApplyCellPageTexts(); // else ApplyLanguage gives them
}

// Sends the tree's question before a line change to the window's one handler. Accept is passed by
// reference, so the handler can refuse the new line. FormCreate hooks the symbol trees in this way
// and MakeCellPages the layer trees.
void TMainF::HookTreeBeforeSetLine(TUniTreeView *Tree)
{
    Tree->OnBeforeSetLine = [this](TCustomUniTreeView *Sender, int Index, bool &Accept) {
        TreeBeforeSetLine(Sender, Index, Accept);
    };
}

// The actions come first because menus and toolbars are filled with them. FEditMenuSource is set
// at the end so that the Edit menu already has a source when FormCreate or its first opening fills
// it.
void TMainF::CreateComponents()
{
    CreateActions();
    CreateMenusAndToolbars();
    CreatePages();
    FEditMenuSource = pmEditItems;
}

// ---------------------------------------------------------------------------------------------------------------
// Start-up

void TMainF::FormCreate()
{
    // 1-2. The mapping the main program reads saved paths from, and the two registered messages.
    FShareMap = std::make_unique<TSharedMemory>();
    if (!FShareMap->CreateOrOpen(GlyphorShareMapName, GlyphorShareMapSize))
        FShareMap.reset(); // the editor works without save notices
    MsgShareSave = RegisterWindowMessage(GlyphorShareMessageSaveName);
    MsgShareOpen = RegisterWindowMessage(GlyphorShareMessageOpenName);
    // 3-4.
    InitRowColors();
    for (TUniTreeView *tree : {tvPoints, tvLines, tvAreas})
        SetPopupMenu(tree, pmSymbolList);
    // 5. First-start order of the toolbars: the menu bar alone on the first row, then tbLibrary, tbTools and the
    // five others right of it on the second row. A stored layout replaces this in LoadSettings.
    FToolBarsHost = std::make_unique<TMainToolBarsHost>(this);
    // The manager gets a plain pointer to the host, so the host has to be made before it and has
    // to live longer. FormDestroy therefore releases FToolBars while the host is still there.
    FToolBars = std::make_unique<TToolBars>(FToolBarsHost.get(), nullptr, nullptr);
    FToolBars->Host = this;
    // Registers a toolbar, docks it at the top and returns its item, which lets the caller set
    // further properties, as is done for the menu bar.
    const auto reg = [this](QToolBar *Toolbar, int Row, int Pos) {
        const int index = FToolBars->Register(Toolbar);
        FToolBars->GetItem(index)->DockTo(tdTop, Row, Pos);
        return FToolBars->GetItem(index);
    };
    reg(tbMainMenu, 0, 0)->IsMainMenu = true;
    reg(tbLibrary, 1, PosLibrary);
    // The five toolbars share position 79 and tbTools takes 79 - 1 = 78, so by position it stands
    // right of tbLibrary at -6 and left of the five.
    const int toolsPos = PosTools;
    for (QToolBar *toolbar : {tbSymbol, tbCell, tbLayer, tbMoveLayer, tbZoom})
        reg(toolbar, 1, toolsPos);
    reg(tbTools, 1, toolsPos - 1);
    // Called once, after all toolbars are registered and have their places, so that the rows are
    // laid out with every toolbar known.
    FToolBars->ApplyLayout();
    // 6-7.
    pgLib->setCurrentIndex(0);
    // These start values are repeated as the first texts of the boxes in MakeZoomBoxes.
    FRelScale = 1000;
    FScale = 5000;
    FZoom = 100;
    // 8-11. The language manager, the options and the language files are there (ReadMainTexts, before the window).
    // The symbol tabs and the status bar measure text as they are placed, which waits for the system's fonts: they
    // are placed with the texts and the row heights at the end, and the steps before need none and run while the
    // fonts are read (a stored floating panel, restored with the settings, measures first). The first measurement
    // waits for the font library's start where glyphor began it on a thread of its own: reaching the library while
    // that start runs would start it again from the beginning on this thread.
    WaitForFontLibraryPreload();
    // This has to come after the toolbars are registered, because the stored layout is loaded into
    // FToolBars, and after the panel is made, because its stored place is applied directly. An
    // error in the window's values is put into FStoreError, which the constructor looks at after
    // this method.
    LoadSettings();
    // 12-13.
    FEditItems = std::make_unique<TEditItems_>();
    FDataConvert = ComPtr<IDataConvertMR>();
    // The start goes on without a converter. TextToNumber and TextToColorValue take a null
    // converter and then parse with the static functions of TDataConvertMR.
    try {
        FDataConvert = CoDataConvertMR::Create();
    } catch (const Exception &) {
        FDataConvert = ComPtr<IDataConvertMR>(); // the commands that read numbers fall back
    }
    // 15. The property grid fills the panel below its header.
    FPropEditor = new TPropertyEditor(tbProperties->widget());
    FPropEditor->setObjectName(QStringLiteral("FPropEditor"));
    tbProperties->widget()->layout()->addWidget(FPropEditor);
    // NewText and Accept are references: PropValueChange can alter the typed text before it is
    // taken, or refuse it.
    FPropEditor->OnValueChange = [this](QObject *Sender, int Index, const QString &OldText, QString &NewText,
                                        bool &Accept) { PropValueChange(Sender, Index, OldText, NewText, Accept); };
    FPropEditor->OnButtonClick = [this](QObject *Sender, int Index) { PropButtonClick(Sender, Index); };
    // 16-17.
    for (TUniTreeView *tree : {tvPoints, tvLines, tvAreas})
        HookTreeBeforeSetLine(tree);
    ConnectSymbolTrees();
    ConnectPointCommands();
    {
        // Gives the panel's header line the gutter colour of the grid below it. The colour shows
        // only because CreatePages turned on the label's automatic background, and it can be asked
        // for only once the grid exists.
        QPalette palette = paSelectedObject->palette();
        palette.setColor(QPalette::Window, ColorToQColor(FPropEditor->GutterColor()));
        paSelectedObject->setPalette(palette);
    }
    // 18-20.
    FLibrary = std::make_unique<TSymbolLibrary_>();
    // An empty name stands for a library that has no file yet; the caption then shows the text for
    // a new library.
    SetFileName(QString());
    // 22. Thumbnail lists sized from the options.
    FAreaImages = std::make_unique<TImageList>(FOptions->AreaThumbWidth(), FOptions->AreaThumbHeight());
    FLineImages = std::make_unique<TImageList>(FOptions->LineThumbWidth(), FOptions->LineThumbHeight());
    FPointImages = std::make_unique<TImageList>(FOptions->PointThumbWidth(), FOptions->PointThumbHeight());
    // 24.
    LinkMenu(tmWindows, pmMoreTabs);
    LinkEditMenu(pmEditItems);
    // 25.
    RegisterGlyphorCursors();
    // The tabs get their icons now and empty texts; the call of ApplyLanguage below follows them
    // directly. The connection is made only after the loop, because a tab bar makes its first tab
    // current and reports that, which would run tsSymbolsChange in the middle of the start.
    for (int i = 0; i < 3; ++i)
        tsSymbols->addTab(imList.Icon(i), QString());
    connect(tsSymbols, &QTabBar::currentChanged, this, [this](int Index) { Guarded([this, Index]() { tsSymbolsChange(Index); }); });
    ApplyLanguage();
    paSelectedObject->setText(GetObjectCaption());
    sBar = new QStatusBar(this);
    sBar->setObjectName(QStringLiteral("sBar"));
    setStatusBar(sBar);
    // 23. Row heights: twice a sample text with an accent and a descender, plus the thumbnail.
    const QString sample = QStringLiteral("\u016Ej");
    // Each list is measured with its own font. If the sample is 15 pixels high and the thumbnail
    // 32, a row gets 2 * 15 + 32 = 62 pixels. The heights are set once here from the options as
    // they are at the start.
    tvAreas->SetItemHeight(2 * QFontMetrics(tvAreas->font()).boundingRect(sample).height() + FOptions->AreaThumbHeight());
    tvLines->SetItemHeight(2 * QFontMetrics(tvLines->font()).boundingRect(sample).height() + FOptions->LineThumbHeight());
    tvPoints->SetItemHeight(2 * QFontMetrics(tvPoints->font()).boundingRect(sample).height()
                            + FOptions->PointThumbHeight());
    // Their headers: the font's height plus 8 (their columns were set with the trees).
    for (QHeaderView *header : {hcPoints, hcLines, hcAreas})
        header->setFixedHeight(header->fontMetrics().height() + 8);
}

// Works out the row colours once, by painting a translucent system colour over a white pixel. Pure
// blue at alpha 25 gives (230, 230, 255). The alphas 25 and 75 are also those of SelectRowColor
// and GroupRowColor in the dialog helpers, so a change in one place would make the window and the
// dialogs differ.
void TMainF::InitRowColors()
{
    const auto blend = [](const QColor &System, int Alpha) {
        QImage pixel(1, 1, QImage::Format_ARGB32);
        pixel.fill(Qt::white);
        QPainter p(&pixel);
        QColor c = System;
        c.setAlpha(Alpha);
        p.fillRect(QRect(0, 0, 10, 10), c);
        // The painting is ended before the pixel is read back.
        p.end();
        return QColor(pixel.pixel(0, 0));
    };
    const QPalette palette = QApplication::palette();
    FSelectColor = blend(palette.color(QPalette::Highlight), 25);
    FGroupColor = blend(palette.color(QPalette::Button), 75);
}

namespace {

// An integer value; false when it is missing or of another type (a value the editor cannot read counts as missing).
bool ReadIntValue(TRegistry &Reg, const QString &Name, int &Value)
{
    // The type is checked first, so a missing value or one of another type is not read at all.
    // Value then keeps what the caller put into it.
    if (Reg.GetDataType(Name) != TRegDataType::rdInteger)
        return false;
    Value = Reg.ReadInteger(Name);
    return true;
}

// Registry errors (a damaged store) leave the defaults in place and never stop the start or the close; the first
// error's text (it names the store) is kept in Error for the user.
void IgnoreRegistryErrors(const std::function<void()> &Step, QString *Error = nullptr)
{
    try {
        // A step that fails halfway keeps what it had done until then. Only errors of the type
        // Exception are held back here; anything else goes on to the caller.
        Step();
    } catch (const Exception &e) {
        DebugLogException(QStringLiteral("TMainF settings - registry"));
        if (Error && Error->isEmpty())
            *Error = e.Message();
    }
}

// A stored window place is taken when the window would show on a screen, at a usable size.
bool PlacementOnAScreen(const QRect &Place)
{
    // A place stored with a tiny size would give a window that is hard to take hold of again, so
    // anything under 100 by 100 is refused whatever its position.
    if (Place.width() < 100 || Place.height() < 100)
        return false;
    // One screen alone has to show at least 50 by 30 pixels of the window; parts on several
    // screens are not added up. On a screen 1920 wide starting at 0, a window with its left edge
    // at 1890 shows 30 pixels of width and is refused, while one at 1800 shows 120 and passes that
    // test.
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersected(Place).width() >= 50
            && screen->availableGeometry().intersected(Place).height() >= 30)
            return true;
    return false;
}

} // namespace

TMainTexts ReadMainTexts(const QString &Folder)
{
    // Runs before the window exists and gathers what its constructor needs. The steps build on
    // each other: the language of both programs goes into the options, the stored options are
    // loaded over that, and the language the options then hold selects the files. Both registry
    // steps share StoreError, so a damaged store is reported once, with the first error.
    TMainTexts texts;
    // Without a language manager the editor cannot start: the error leaves to the caller.
    texts.Language = CoMRLanguageManager::Create();
    texts.Options = std::make_unique<TGLROptions_>();
    // The language of both programs.
    QString language = QStringLiteral("en");
    // If the reading fails, the assignment does not take place and "en" remains.
    IgnoreRegistryErrors([&language]() { language = ReadBaseLanguage(HKEY_CURRENT_USER, GLRLanguageKey); },
                         &texts.StoreError);
    // The editor's options.
    texts.Options->SetCurrentLanguage(language);
    IgnoreRegistryErrors([&texts]() { texts.Options->LoadFromRegistry(HKEY_CURRENT_USER, GLROptionsBasePath); },
                         &texts.StoreError);
    // The language files.
    texts.Language->setDefaultLanguage(OleVariant(texts.Options->CurrentLanguage()));
    const QString folder = CombinePath(Folder, QStringLiteral("languages"));
    // With the language "en" this adds the files matching "*.en"; the next line adds the "*.lng"
    // files whatever the language is.
    texts.Language->addFromFolder(folder, QStringLiteral("*.") + texts.Options->CurrentLanguage());
    texts.Language->addFromFolder(folder, QStringLiteral("*.lng"));
    return texts;
}

void TMainF::LoadSettings()
{
    // The window.
    IgnoreRegistryErrors([this]() {
        // Each return in this step leaves only the step. The toolbars and the panel below are
        // restored even when the window has no key yet, as on a first start.
        TRegistry reg(true);
        if (!reg.OpenKeyReadOnly(GLRMainWindowKey))
            return;
        int maximize = 0;
        // A maximized window takes no stored place, so its normal place stays the built-in one.
        // This agrees with SaveSettings, which writes no place for a maximized window; older
        // numbers may still stand in the key and are not used.
        if (ReadIntValue(reg, QStringLiteral("Maximize"), maximize) && maximize != 0) {
            setWindowState(windowState() | Qt::WindowMaximized);
            return;
        }
        // Starts from the present place, so a missing value keeps the built-in one: with only Left
        // = 300 stored, the result is 300, 114 at 870 by 640. moveLeft and moveTop shift the
        // rectangle, where setLeft and setTop would hold the opposite edge and change the size.
        QRect r(pos(), size());
        int value = 0;
        if (ReadIntValue(reg, QStringLiteral("Left"), value))
            r.moveLeft(value);
        if (ReadIntValue(reg, QStringLiteral("Top"), value))
            r.moveTop(value);
        if (ReadIntValue(reg, QStringLiteral("Height"), value))
            r.setHeight(value);
        if (ReadIntValue(reg, QStringLiteral("Width"), value))
            r.setWidth(value);
        // A place off every screen (another monitor set-up, a damaged value) leaves the window where it starts.
        if (!PlacementOnAScreen(r))
            return;
        // The position includes the window's frame and the size does not. SaveSettings stores x,
        // y, width and height by the same measure, so a window does not creep by the frame's
        // thickness from run to run.
        move(r.topLeft());
        resize(r.size());
    }, &FStoreError);
    // Toolbars and the property panel; a damaged stored layout leaves the built-in one.
    try {
        FToolBars->LoadLayoutFromRegistry(HKEY_CURRENT_USER, GLRToolBarsKey);
    } catch (...) {
        // The toolbar layout cannot be read back: the window keeps the built-in one, without a word.
    }
    // Guarded apart from the toolbars, so that a toolbar layout that fails does not keep the panel
    // from getting its place.
    try {
        LoadPanelLayout();
    } catch (...) {
        DebugLogException(QStringLiteral("TMainF.LoadPanelLayout"));
    }
}

void TMainF::SaveSettings()
{
    // The window, options, toolbars and panel go to the registry file together, in one write.
    const TRegistryWriteBatch batch;
    // No error text is collected for the window's place: a failure here is only logged, and the
    // options below are still saved.
    IgnoreRegistryErrors([this]() {
        TRegistry reg;
        if (!reg.OpenKey(GLRMainWindowKey, true))
            return;
        if (windowState() & Qt::WindowMaximized) {
            // Only the flag is written. The position and size of a maximized window are those of
            // the screen and would overwrite the normal place stored by an earlier run.
            reg.WriteBool(QStringLiteral("Maximize"), true);
        } else {
            reg.WriteBool(QStringLiteral("Maximize"), false);
            reg.WriteInteger(QStringLiteral("Left"), x());
            reg.WriteInteger(QStringLiteral("Top"), y());
            reg.WriteInteger(QStringLiteral("Width"), width());
            reg.WriteInteger(QStringLiteral("Height"), height());
        }
    });
    QString saveError;
    // The first error of this step is kept apart from FStoreError, so the test below can tell a
    // store that already failed at the start from one that fails only now, and the user does not
    // see the same complaint twice.
    IgnoreRegistryErrors([this]() { FOptions->SaveToRegistry(HKEY_CURRENT_USER, GLROptionsBasePath); }, &saveError);
    // A store the start could not read was named then; any other that refuses the settings is named now.
    if (!saveError.isEmpty() && FStoreError.isEmpty())
        ShowStoreError(saveError);
    try {
        FToolBars->SaveLayoutToRegistry(HKEY_CURRENT_USER, GLRToolBarsKey);
    } catch (...) {
        // The toolbar layout cannot be stored: the next start shows the built-in one, without a word.
    }
    try {
        SavePanelLayout();
    } catch (...) {
        DebugLogException(QStringLiteral("TMainF.SavePanelLayout"));
    }
}

// The property panel's place, in the values the toolbars use (plus its docked width).
void TMainF::SavePanelLayout()
{
    TRegistry reg;
    // The key is named after the panel's object name, "tbProperties", and LoadPanelLayout builds
    // it in the same way. Renaming the object would lose the stored place.
    if (!reg.OpenKey(GLRToolBarsKey + QStringLiteral("\\") + tbProperties->objectName(), true))
        return;
    // LastDock gets the area's name in either case, while DockedTo gets "+" for a floating panel.
    // The two therefore differ only while it floats.
    const QString dock = MultiDockName(dockWidgetArea(tbProperties));
    reg.WriteString(QStringLiteral("DockedTo"), tbProperties->isFloating() ? QStringLiteral("+") : dock);
    // isHidden tells whether the panel itself was hidden. isVisible would also be false whenever
    // the main window is not showing. LoadPanelLayout compares the stored value with isHidden for
    // the same reason.
    reg.WriteBool(QStringLiteral("Visible"), !tbProperties->isHidden());
    reg.WriteString(QStringLiteral("LastDock"), dock);
    reg.WriteInteger(QStringLiteral("DockRow"), 0);
    reg.WriteInteger(QStringLiteral("DockPos"), 0);
    // The floating size and the docked width have names of their own. Saving a floating panel
    // therefore leaves the docked width of an earlier run in the store, and the other way round.
    if (tbProperties->isFloating()) {
        reg.WriteInteger(QStringLiteral("FloatLeft"), tbProperties->x());
        reg.WriteInteger(QStringLiteral("FloatTop"), tbProperties->y());
        reg.WriteInteger(QStringLiteral("UndockWidth"), tbProperties->width());
        reg.WriteInteger(QStringLiteral("UndockHeight"), tbProperties->height());
        reg.WriteInteger(QStringLiteral("FloatingWidth"), tbProperties->width());
    } else {
        reg.WriteInteger(QStringLiteral("DockedWidth"), tbProperties->width());
    }
}

void TMainF::LoadPanelLayout()
{
    TRegistry reg(true);
    if (!reg.OpenKeyReadOnly(GLRToolBarsKey + QStringLiteral("\\") + tbProperties->objectName()))
        return;
    const QString dockedTo = reg.ReadString(QStringLiteral("DockedTo"));
    if (dockedTo == QLatin1String("+")) {
        // Floating has to come first: while the panel is docked, the main window's layout decides
        // its place and would undo the move and the resize. Position and size are each taken only
        // as a pair, since one stored number without the other gives no usable place.
        tbProperties->setFloating(true);
        if (reg.ValueExists(QStringLiteral("FloatLeft")) && reg.ValueExists(QStringLiteral("FloatTop")))
            tbProperties->move(reg.ReadInteger(QStringLiteral("FloatLeft")), reg.ReadInteger(QStringLiteral("FloatTop")));
        if (reg.ValueExists(QStringLiteral("UndockWidth")) && reg.ValueExists(QStringLiteral("UndockHeight")))
            tbProperties->resize(reg.ReadInteger(QStringLiteral("UndockWidth")),
                                 reg.ReadInteger(QStringLiteral("UndockHeight")));
    } else if (const Qt::DockWidgetArea area = MultiDockArea(dockedTo); area != Qt::NoDockWidgetArea) {
        // A panel docked where it already is (the built-in place, as a rule) is left there: docking it again would
        // lay it out, and measure its text, before the window shows, which waits for the system's fonts.
        if (tbProperties->isFloating())
            tbProperties->setFloating(false);
        // Both tests compare with the present state, so a panel stored in its built-in place
        // passes through here without being touched. A name that MultiDockArea does not know never
        // gets this far.
        if (dockWidgetArea(tbProperties) != area)
            addDockWidget(area, tbProperties);
        if (reg.ValueExists(QStringLiteral("DockedWidth")))
            resizeDocks({tbProperties}, {reg.ReadInteger(QStringLiteral("DockedWidth"))}, Qt::Horizontal);
    }
    // Likewise a panel that is to show and is not hidden shows with the window.
    if (reg.ValueExists(QStringLiteral("Visible")))
        if (const bool visible = reg.ReadBool(QStringLiteral("Visible")); visible == tbProperties->isHidden())
            tbProperties->setVisible(visible);
}

// Notes the name and rebuilds the caption, nothing more: no file is read or written and the
// modified mark stays as it is.
void TMainF::SetFileName(const QString &FileName)
{
    FFileName = FileName;
    UpdateCaption();
}

void TMainF::UpdateCaption()
{
    // The caption is the program's text, a space and then the file name, or the text for a new
    // library while the name is empty. It has to be rebuilt when the name, the modified state or
    // the language changes, as nothing updates it by itself.
    const QString caption = Text(QStringLiteral("caGLRMain")) + QLatin1Char(' ')
        + (FFileName.isEmpty() ? Text(QStringLiteral("caGLRNewLibrary")) : FFileName);
    // The application's title (message boxes) is kept apart from Qt's display name, which the window system would
    // add to the title of every dialog.
    SetApplicationTitle(caption);
    // The asterisk for unsaved changes goes into the window's title only; the application title
    // set above stays without it.
    setWindowTitle(FModified ? QStringLiteral("*") + caption : caption);
}

// Switches the running window to the language now in the options. The default language is set
// before its files are added and before ApplyLanguage asks for texts. The "*.lng" files were added
// at the start and are not read again. Both the manager and the options must still exist, so it
// cannot run after FormClose.
void TMainF::ReloadLanguage()
{
    FLanguage->setDefaultLanguage(OleVariant(FOptions->CurrentLanguage()));
    FLanguage->addFromFolder(CombinePath(ProgramFolder(), QStringLiteral("languages")),
                             QStringLiteral("*.") + FOptions->CurrentLanguage());
    ApplyLanguage();
    paSelectedObject->setText(GetObjectCaption());
    // Setting the unchanged name again rebuilds the caption, whose fixed parts are translated
    // texts too.
    SetFileName(FFileName);
}

// Without a manager, which is the state after FormClose, the key itself is returned, so callers
// get a readable text and need no test of their own.
QString TMainF::Text(const QString &Key) const
{
    return FLanguage ? FLanguage->getText(Key) : Key;
}

void TMainF::LinkMenu(QMenu *Target, QMenu *Source)
{
    // clear removes the items from Target and deletes only actions that Target owns and no other
    // widget shows. Those are the separators made below; the shared commands belong to the window
    // or to their source menu and live on.
    Target->clear();
    if (!Source)
        return;
    // The same action objects are hung into Target, so they keep their state and handlers, and a
    // submenu of Source opens from Target as well. Separators are made anew, so that Target owns
    // them and the next clear removes them.
    for (QAction *item : Source->actions()) {
        if (item->isSeparator())
            Target->addSeparator();
        else
            Target->addAction(item);
    }
}

// The source has to be remembered as well as shown. The Edit menu is refilled from FEditMenuSource
// each time it opens, and without the new value it would go back to the old items.
void TMainF::LinkEditMenu(QMenu *Source)
{
    FEditMenuSource = Source;
    LinkMenu(tmEdit, Source);
}

// Reads back what SetPopupMenu stored. The result is null for a null control, for one that was
// never given a menu, and for a stored object that is not a QMenu.
QMenu *TMainF::PopupMenuOf(const QWidget *Control)
{
    return Control ? qobject_cast<QMenu *>(Control->property(PropPopupMenu).value<QObject *>()) : nullptr;
}

// The common wrapper for commands and clicks. An error ends the action where it stood and is shown
// in a box; nothing is rolled back, and the caller is not told that it failed. Types other than
// the two caught here go on to the caller.
void TMainF::Guarded(const std::function<void()> &Action)
{
    try {
        Action();
    } catch (const Exception &e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    } catch (const std::exception &e) {
        MessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError, mbOK);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Closing

void TMainF::closeEvent(QCloseEvent *Event)
{
    // After FormClose the options and the language manager are gone. A second close event must not
    // ask about saving or store the settings again, because SaveSettings uses FOptions without a
    // test.
    if (FClosed) {
        Event->accept();
        return;
    }
    bool canClose = true;
    try {
        // Asks before anything is released, since a refusal has to leave a window that still
        // works.
        FormCloseQuery(canClose);
    } catch (...) {
        // An error while asking or saving counts as a refusal: the window stays open, so changes
        // that may not have been stored are still there.
        canClose = false;
        // A bare throw passes on the error being handled, which lets Guarded sort it by type and
        // show it. It works only because the lambda runs inside this catch block; outside one it
        // would end the program.
        Guarded([]() { throw; });
    }
    if (!canClose) {
        Event->ignore();
        return;
    }
    FormClose();
    Event->accept();
}

void TMainF::FormCloseQuery(bool &CanClose)
{
    CanClose = QuerySave();
}

void TMainF::FormClose()
{
    // The order matters here. Updates are stopped first, then the settings are saved while the
    // options, the toolbars and the language manager for a possible warning are still there, and
    // only then are those objects released. FClosed comes last and tells closeEvent that this has
    // been done.
    FLockUpdate = true;
    for (TUniTreeView *tree : {tvAreas, tvLines, tvPoints})
        tree->BeginUpdate();
    FPropEditor->BeginUpdate();
    SaveSettings();
    FLibrary.reset();
    FLanguage = ComPtr<IMRLanguageManager>();
    FDataConvert = ComPtr<IDataConvertMR>();
    FOptions.reset();
    FClosed = true;
}

// Also runs when the window is destroyed without having been closed, in which case FormClose has
// released nothing. After a normal close some of the pointers are already empty, and resetting
// them again does nothing.
void TMainF::FormDestroy()
{
    FShareMap.reset();
    FEditItems.reset();
    FToolBars.reset(); // the toolbars stay with the window
    // Deleting the grid takes it out of its parent's list of children, so Qt does not delete it
    // again with the panel. Its callbacks lead into this window, which is why it goes now, while
    // the window's methods can still be called, and the pointer is cleared.
    if (FPropEditor) {
        FPropEditor->BeginUpdate();
        delete FPropEditor;
        FPropEditor = nullptr;
    }
    for (TUniTreeView *tree : {tvPoints, tvLines, tvAreas})
        tree->Root()->Clear(); // no node may outlive the library it points into
    // Comes after the loop above, which empties the trees while the library their nodes point into
    // may still exist.
    FLibrary.reset();
    FAreaImages.reset();
    FLineImages.reset();
    FPointImages.reset();
}
