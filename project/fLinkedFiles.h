// The linked-files window: the project's linked files with their icons, folders, sizes, types and dates; adding,
// removing and opening files, sorting by any column, four view styles, and the desktop's menu of a file. Its view
// settings are kept under "Software\Mirel Software\Mirel 2001\Settings\LinkedFilesF".
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"

class QAction;
class QActionGroup;
class QListView;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class IProjectHost;
class TMRFileItem_;
class TMRFileList_;
class TMRProject_;

// The base key of the placement and the key of the view settings.
inline const QString LinkedFilesSettingsKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Settings");
constexpr qint32 LinkedFilesHelpContext = 1097;

class TLinkedFilesF : public TFormEx {
    Q_OBJECT
public:
    explicit TLinkedFilesF(QWidget *Owner);
    ~TLinkedFilesF() override;

    QMenuBar *TBMenu;
    QMenu *tbLinkedFiles, *tbShow, *tbSort;
    QToolBar *tbToolbar;
    QToolButton *tbShell, *tbVS;
    QMenu *ShellMenu; // the desktop's menu of the selected file, filled when tbShell is clicked
    QTreeWidget *lvFiles; // the list; shown as it is in the report style
    QListView *lvFilesIcons; // the same items and selection in the icon and list styles
    QMenu *lvFilesPopup;
    QStatusBar *sBar;
    QAction *acNew, *acDelete, *acOpen, *acExit, *acHelp;
    QAction *acIcon, *acSmallIcon, *acList, *acReport;
    QAction *acSortName, *acSortPath, *acSortSize, *acSortType, *acSortDate;

    IProjectHost *Application = nullptr;
    TMRFileList_ *Files = nullptr;
    // 0 unsorted, k (1 name, 2 location, 3 size, 4 type, 5 date) ascending, -k descending.
    qint32 SortMode = 0;

    // The set-up before the window is shown: texts, stored view settings, images, the list, the checked style and
    // the sort.
    void Setup(IProjectHost *Application, TMRFileList_ *Files);
    // 0 large icons, 1 small icons, 2 list, 3 report.
    qint32 ViewStyle() const { return FViewStyle; }
    void SetViewStyle(qint32 Style);
    // The file item a row of the list stands for.
    static TMRFileItem_ *FileItemOf(const QTreeWidgetItem *Item);
    // The comparison of the sort mode (negative, 0, positive); every pair is equal for a mode outside -5..5.
    int CompareItems(const QTreeWidgetItem *A, const QTreeWidgetItem *B, qint32 Mode) const;
    void Sort();
    void UpdateStatus();

    void acNewExecute();
    void acDeleteExecute();
    void acOpenExecute();
    void acExitExecute();
    void acIconExecute();
    void acSmallIconExecute();
    void acListExecute();
    void acReportExecute();
    void acSortNameExecute();
    void acSortPathExecute();
    void acSortSizeExecute();
    void acSortTypeExecute();
    void acSortDateExecute();
    void acHelpExecute();
    void lvFilesColumnClick(int Column);
    void lvFilesDblClick();
    void lvFilesSelectItem();
    void tbShellClick();
    void FormDestroy();

private:
    ComPtr<IMRLanguageManager> FLanguage;
    qint32 FViewStyle = 3;
    bool FPlacementLoaded = false;
    bool FStoredWidth[5] = {}; // a stored width applies to the column
    QActionGroup *FStyleGroup;
    QActionGroup *FSortGroup;

    QString Text(const QString &Key, qint32 Form = 0) const;
    void Localize();
    void LoadViewSettings();
    void LoadImages();
    QTreeWidgetItem *AddListItem(TMRFileItem_ *File);
    // Columns without a stored width as wide as their contents (header included); Widen only widens them, so that
    // files added while the window is open are not cut short and no column the user made wider shrinks.
    void FitColumns(bool Widen);
    void SortBy(qint32 Key, QAction *Command);
    TMRFileItem_ *SelectedExistingFile() const;
};

// Creates the window over the project's linked files (Project nil: the application's project), sets it up, shows
// it modally and frees it.
void ShowLinkedFilesWindow(QWidget *Owner, IProjectHost *Application, TMRProject_ *Project = nullptr);
