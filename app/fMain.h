// The main window of mirel32: an MDI frame (the map and attribute-table windows live in MDIClient) surrounded by
// the dock areas that take the dockable panels and the tool bar areas that take the toolbars, with the menu bar
// (a toolbar holding the menu) at the top and the status bar at the bottom. Its creation starts the application
// and its destruction stops it; the application object fills its captions and installs its close handling.
#pragma once

#include "automation/uThemeSwitcher.h"
#include "mapwindows/uWindows.h"
#include "foundation/uImageList.h"
#include "foundation/uTreeNodeView.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"

#include <QMainWindow>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QSpinBox;
class QListWidget;
class QMdiArea;
class QMenu;
class QMenuBar;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class TCustomUniTreeView;
class TUniTreeView;

// The system-menu commands of the main window (its window menu, Alt+Space).
enum : quint32 { SC_RESETCURRENTCOMMAND = 171, SC_RESCUESAVE = 172 };

class TMainF : public QMainWindow, public TFormEvents {
    Q_OBJECT
public:
    explicit TMainF(QWidget *Parent = nullptr);
    ~TMainF() override;

    // Start-up flags.
    bool StartFailed = false;
    bool FirstActivation = true;

    // Components.
    QStatusBar *StatusBar = nullptr;
    QMdiArea *MDIClient = nullptr;
    // Dock sites: the dock areas take the panels (multi-docks), the tool bar areas the toolbars (tool docks) and
    // the strips of panel groups (tab docks).
    static constexpr Qt::DockWidgetArea TopDockPanel = Qt::TopDockWidgetArea;
    static constexpr Qt::DockWidgetArea LeftDockPanel = Qt::LeftDockWidgetArea;
    static constexpr Qt::DockWidgetArea RightDockPanel = Qt::RightDockWidgetArea;
    static constexpr Qt::DockWidgetArea BottomDockPanel = Qt::BottomDockWidgetArea;
    static constexpr Qt::ToolBarArea TopToolDock = Qt::TopToolBarArea;
    static constexpr Qt::ToolBarArea LeftToolDock = Qt::LeftToolBarArea;
    static constexpr Qt::ToolBarArea RightToolDock = Qt::RightToolBarArea;
    static constexpr Qt::ToolBarArea BottomToolDock = Qt::BottomToolBarArea;
    static constexpr Qt::ToolBarArea TopTabDock = Qt::TopToolBarArea;
    static constexpr Qt::ToolBarArea LeftTabDock = Qt::LeftToolBarArea;
    static constexpr Qt::ToolBarArea RightTabDock = Qt::RightToolBarArea;
    static constexpr Qt::ToolBarArea BootomTabDock = Qt::BottomToolBarArea;

    QToolBar *TBMainMenu = nullptr;
    QMenuBar *MainMenuBar = nullptr; // the menu the menu bar holds (MainMenuItems)

    QDockWidget *tbDataTree = nullptr;
    TTreeView *tvData = nullptr; // the data tree: Images ImageList1, StateImages ImageList2
    QDockWidget *tbCategories = nullptr;
    QWidget *paCategories = nullptr;
    QToolButton *sbCatPlus = nullptr;
    QToolButton *sbCatMinus = nullptr;
    QLabel *laCategories = nullptr;
    TUniTreeView *tvCategories = nullptr;

    // Snap panel.
    QDockWidget *tbSnap = nullptr;
    QCheckBox *cbSnap = nullptr;
    QLabel *laSnap = nullptr;
    QRadioButton *rbSnap1 = nullptr, *rbSnap2 = nullptr;
    QLabel *laSnapCount = nullptr;
    QCheckBox *cbSnap01 = nullptr, *cbSnap02 = nullptr, *cbSnap03 = nullptr, *cbSnap04 = nullptr, *cbSnap05 = nullptr,
              *cbSnap06 = nullptr, *cbSnap07 = nullptr, *cbSnap08 = nullptr, *cbSnap09 = nullptr, *cbSnap10 = nullptr,
              *cbSnap11 = nullptr, *cbSnap12 = nullptr, *cbSnap13 = nullptr, *cbSnap14 = nullptr, *cbSnap15 = nullptr;
    QRadioButton *rbSnap3 = nullptr, *rbSnap4 = nullptr, *rbSnap5 = nullptr;
    QLabel *laSnapDraw = nullptr;
    QLineEdit *eSnap = nullptr;
    QSpinBox *seSnapCount = nullptr, *seSnapDraw = nullptr;

    // Line-creation panel.
    QDockWidget *tbLinParams = nullptr;
    QLabel *laLinP01 = nullptr, *laLinP02 = nullptr, *laLinP03 = nullptr, *laLinP04 = nullptr, *laLinP05 = nullptr;
    QCheckBox *cbLinP1 = nullptr, *cbLinP2 = nullptr, *cbLinP3 = nullptr;
    QComboBox *cbLinP04 = nullptr;
    QLineEdit *eLinP01 = nullptr, *eLinP02 = nullptr, *eLinP03 = nullptr;
    QSpinBox *seLinP05 = nullptr;

    // Edit-parameters panel: three pages (length, line angle, point angle).
    QDockWidget *tbEditParams = nullptr;
    QTabWidget *pcEditParams = nullptr;
    QWidget *tsLLength = nullptr, *tsLAngle = nullptr, *tsPAngle = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr, *Label7 = nullptr;
    QCheckBox *ch1 = nullptr, *ch2 = nullptr, *ch3 = nullptr, *ch4 = nullptr, *ch5 = nullptr, *ch6 = nullptr,
              *ch7 = nullptr, *ch8 = nullptr, *ch10 = nullptr, *ch12 = nullptr;
    QRadioButton *rb1 = nullptr, *rb2 = nullptr, *rb3 = nullptr, *rb4 = nullptr, *rb5 = nullptr, *rb6 = nullptr,
                 *rb7 = nullptr, *rb8 = nullptr;
    QRadioButton *rbb1 = nullptr, *rbb2 = nullptr, *rbb3 = nullptr, *rbb4 = nullptr, *rbb5 = nullptr,
                 *rbb6 = nullptr;
    QLineEdit *ed1 = nullptr, *ed2 = nullptr, *ed3 = nullptr;

    // Message panel.
    QDockWidget *tbMessageList = nullptr;
    QListWidget *lbMessageList = nullptr;
    QMenu *pmMessageList = nullptr;
    QObject *acMessageList = nullptr; // the action list
    QAction *acMessageListClear = nullptr, *acMessageListClose = nullptr, *acMessageListToClipboard = nullptr;

    TImageList ImageList1{19, 19};
    TImageList ImageList2{19, 19};
    TImageList ImageList3{16, 16};
    TImageList ImageList4{12, 12};
    TImageList ImageList5{16, 16};
    TImageList imTree{19, 19};
    TImageList imTree2{16, 16};
    QObject *TBXMDIHandler1 = nullptr;
    TThemeSwitcher TBXSwitcher;
    TFileDialogCall OpenD, SaveD;

    // The window menu (Alt+Space) with the application's system commands.
    QMenu *SystemMenu = nullptr;
    // Appends a separator and a command that sends WM_SYSCOMMAND with Command through the application's message
    // hooks (the application window).
    QAction *AddSystemMenuCommand(quint32 Command, const QString &Caption);

    // Installed by the application object.
    std::function<void()> CloseMessageHook;     // before the standard close handling of a close request
    std::function<bool()> OnCloseQuery;         // false refuses the close
    std::function<void()> OnActivate;           // after the start-up rule of every activation
    std::function<void()> OnPanelVisibleChanged; // tbDataTree or tbMessageList shown or hidden
    std::function<void(const QStringList &Paths)> OnDropFiles; // files dropped on the form
    std::function<void()> OnWindowStateChange;                  // maximised, minimised or restored

    // Start-up and shut-down (the entry's handlers).
    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void FormDblClick() { }
    // After a failed start: ends the process once (exit status 1).
    void EndFailedStart();

    QMenuBar *MainMenuItems() const { return MainMenuBar; }
    void TBMainMenuDockChanged();
    void acMessageListClearExecute();
    void acMessageListCloseExecute();
    void acMessageListToClipboardExecute();
    void tbDataTreeVisibleChanged();
    void tbMessageListVisibleChanged();
    void sbCatPlusClick();
    void sbCatMinusClick();

    // Captions of the controls from the language manager (nothing without one).
    void Localize(IMRLanguageManager *LanguageManager);

    // The placement saved at shut-down and restored at start: the normal (not maximised) geometry.
    QRect NormalGeometry() const;

    // The images made at creation: ImageList2 (state images) and ImageList3 (message icons).
    void FillStateImages();
    void FillMessageIcons();
    // ImageList1: the data tree's and the categories' pictures (a sub-category of kind K draws picture K + 3); the
    // data tree's node images 0 to 23.
    void FillTreeImages();
    void AddDataTreeImages();

protected:
    void closeEvent(QCloseEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool event(QEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

private:
    QRect FNormalGeometry;
    bool FActivatedOnce = false;
    bool FEnded = false;
    void BuildPanels();
    void BuildSnapPanel();
    void BuildLinParamsPanel();
    void BuildEditParamsPanel();
    void BuildMessagePanel();
};

// Which node of the categories tree is drawn how.
struct TCategoryNodeLook {
    bool Selected = false;
    bool Subcategory = false; // a sub-category (normal font, image) rather than a group (bold)
    qint32 Kind = 0;          // of a sub-category: 0 point, 1 line, 2 area, 3 text
    QString Text;
};
// Draws one node of the categories tree into Rect (the rectangle from the text start to the line's end).
void DrawCategoryNode(QPainter &Canvas, const QRect &Rect, const TCategoryNodeLook &Look, const TImageList &Images,
                      const QPalette &Palette);
// The look of a categories-tree node: a node with the attribute "SubcategoryKind" stands for a sub-category.
TCategoryNodeLook CategoryNodeLook(TCustomUniTreeView *Tree, int Line, const QRect &Rect);

// The start-up and shut-down routines of the automation layer, handed to the main form by the entry: the
// creation handler calls the first, the destruction handler the second.
extern std::function<bool()> CreateApplicationObjectsProc;
extern std::function<void()> FreeApplicationObjectsProc;
// Ends the process after a failed start: one line on standard error, exit status Code.
extern std::function<void(int Code)> EndProcessProc;
