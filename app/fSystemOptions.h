// The system options dialog: one modal window with a tree of pages on the left and one page at a time on the right,
// over the options model (common, editing and internet parts, the recent-project list), the kernel's substitute
// paths and the current project's working directory. It starts from the options as the registry holds them, works
// on its own controls while open and writes into the model only after OK, once every check has passed, inside one
// update of the model (so the application saves the options once).
#pragma once

#include "foundation/UpDown.h"
#include "foundation/uClassesEx.h"
#include "platform/uComObj.h"
#include "platform/uTypes.h"

#include <QIcon>
#include <QList>
#include <QSpinBox>
#include <QString>
#include <memory>

class IMRLanguageManager;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TColorScale_;
class TMirel32_;
class TSystemOptions_;

// Help contexts of the pages.
enum : qint32 {
    hcSysOCommon = 3081,
    hcSysOEnvironment = 3082,
    hcSysOIcons = 3101,
    hcSysOOpen = 3099,
    hcSysOData = 3083,
    hcSysO3D = 3096,
    hcSysOAutoSave = 3084,
    hcSysOEdit = 3085,
    hcSysOZoomWindow = 3093,
    hcSysOColors = 3086,
    hcSysOSounds = 3087,
    hcSysOCursors = 3092,
    hcSysOCurves = 3104,
    hcSysORasters = 3094,
    hcSysOFolders = 3088,
    hcSysOSubstPaths = 3089,
    hcSysOZoomWheel = 3090,
    hcSysOMemory = 3095,
    hcSysOLogFile = 3091,
    hcSysOGPS = 3105,
    hcSysOInternet = 3106,
};

// The screen cursors of the five edit cursors of the cursors page: 5000 + item.
constexpr qint32 SysOEditCursorBase = 5000;

class TSystemOptionsF : public TFormEx {
    Q_OBJECT
public:
    TSystemOptionsF(QWidget *Owner, TMirel32_ *Application);
    ~TSystemOptionsF() override;

    TMirel32_ *Application = nullptr;
    ComPtr<IMRLanguageManager> LanguageManager;
    TSystemOptions_ *Options = nullptr;
    qint32 StartPage = 0;
    std::unique_ptr<TColorScale_> MemoryScale;
    // The form's small images: "_sound", "_delete", "_tone", "_play", "_color", "_folder_open", "_properties", "_new".
    QList<QIcon> SmallImages;

    // ---- frame
    QTreeWidget *tvSel;
    QStackedWidget *pgO;
    QPushButton *btOK, *btCancel, *btReset, *btHelp;

    // ---- pages
    QWidget *tsCommon, *tsEnvironment, *tsIcons, *tsOpen, *tsData, *ts3D, *tsAutoSave, *tsEdit, *tsEditZoomWindow,
        *tsEditColors, *tsEditSounds, *tsEditCursors, *tsCurves, *tsRasters, *tsFolders, *tsSubstPaths, *tsZoomWheel,
        *tsMemory, *tsLogFile, *tsGPS, *tsInternet;

    // common
    QLabel *laProjects, *laProjectsCount;
    QLineEdit *eProjectsCount;
    TUpDown *udProjectsCount;
    QCheckBox *cbAutoLoadLastProject;
    QPushButton *btDelInvalidPaths;
    QLabel *laLanguage, *laLanguageInfo;
    QComboBox *cbLanguage;
    QLabel *laDBFTables, *laDBFTablesQ;
    QRadioButton *rbDBFTablesDriver1, *rbDBFTablesDriver2, *rbDBFTablesDriver3, *rbDBFTablesDriver4;
    // environment
    QLabel *laEnvironment;
    QCheckBox *cbMessToWin, *cbCreateMW, *cbCloseQueryMW;
    QLabel *laCoord, *laCoordDecPlacesP, *laCoordDecPlacesG, *laCoordGFormat, *laAngleUnit;
    QSpinBox *seCoordDecPlacesP, *seCoordDecPlacesG;
    QRadioButton *rbCoordGFormat0, *rbCoordGFormat1, *rbCoordGFormat2;
    QRadioButton *rbAngleUnit0, *rbAngleUnit1, *rbAngleUnit2;
    // icons
    QLabel *laIcons;
    QSpinBox *seIcons;
    QLabel *imIcons;
    // opening
    QLabel *laData, *laData2;
    QCheckBox *cbShapeFileQ, *cbMapInfoQ, *cbOpenGISQ, *cbGeomediaQ, *cbExpandData;
    // data actions
    QLabel *laOpenData, *laOpenVectors, *laOpenRasters, *laOpenGrids, *laOpenMS, *laOpenWMS, *laCloseData;
    QComboBox *cbOpenVectors, *cbOpenRasters, *cbOpenGrids, *cbOpenMS, *cbOpenWMS, *cbCloseData;
    // 3D
    QLabel *la3DOpen, *la3DNew;
    QRadioButton *rb3DOpenByData, *rb3DOpen2D, *rb3DOpen3D, *rb3DNew2D, *rb3DNew3D;
    QCheckBox *cb3DOpenByProject, *cb3DNewByProject;
    // auto-save
    QLabel *laAutoSave, *laAutoSaveProjectEx, *laAutoSaveInterval;
    QCheckBox *cbAutoSaveData, *cbAutoSaveProject;
    QSpinBox *seAutoSaveInterval;
    // editing
    QLabel *laEdit, *laEditBoxSize, *laEditObjectsWidth, *laEditUndo, *laEditUndoCount;
    QLineEdit *eEditBoxSize, *eEditObjectsWidth;
    TUpDown *udEditBoxSize, *udEditObjectsWidth;
    QSpinBox *upEditUndoCount;
    QLabel *pnEditBoxSize, *pnEditObjectsWidth; // the samples
    QCheckBox *cbShowROItems, *cbShowDBForm, *cbShortMenu, *cbSelectChangesData;
    // zoom window
    QLabel *laZoomWindow, *laZoomWFactor;
    QCheckBox *cbUseZoomWindow, *cbUseZoomWindowMB, *cbSnapZWToBinRaster, *cbSnapZWSound;
    QLineEdit *eZoomWFactor;
    // curves
    QLabel *laCurves, *laCurveProc, *laCurveLen;
    QRadioButton *rbCurves1, *rbCurves2, *rbCurveMtd1, *rbCurveMtd2;
    QLineEdit *eCurveProc, *eCurveLen;
    // rasters
    QLabel *laRasters;
    QCheckBox *cbRasDecompress, *cbRasDelete;
    // wheel
    QLabel *laZoomWheelMW, *laMWZoom1, *laMWZoom2, *laZoomWheelZW, *laZWZoom1, *laZWZoom2;
    QLineEdit *eMWZoom1, *eMWZoom2, *eZWZoom1, *eZWZoom2;
    QCheckBox *cbWheelDir;
    // memory
    QLabel *laMemory, *laMemWarnValue, *laMinMem, *laMaxMem;
    QCheckBox *cbMemWarn1, *cbMemWarn2;
    QSpinBox *seColorScale;
    QLabel *imColorScale;
    // log file
    QLabel *laLogFile, *laLogFilePath, *laLogFileInfo, *laShowType;
    QCheckBox *cbCreateLogFile, *cbClearLogFile, *cbLogFilePlaceAuto, *cbLFInformation, *cbLFWarning, *cbLFError;
    QLineEdit *eLogFilePath;
    QPushButton *btLogFilePath;
    // internet
    QLabel *laInternet, *laProxyAddress, *laProxyPort, *laProxyUser, *laProxyPassword, *laUpdate;
    QCheckBox *cbProxyUse, *cbProxyAuth, *cbAutoUpdate, *cbAutoUpgrade, *cbInternetByWin;
    QLineEdit *eProxyAddress, *eProxyPort, *eProxyUser, *eProxyPassword;
    QFrame *blUpdate; // the update group's line
    // sounds and GPS
    QLabel *laSounds, *laSoundsList, *laGPS, *laGPSSounds;
    QTreeWidget *lvSounds, *lvGPS;
    QToolBar *tbSounds, *tbGPS;
    QAction *acSound, *acBeep, *acDelete, *acPlay, *acGPSS, *acGPSSBeep, *acGPSSDel, *acGPSSPlay;
    // colours
    QLabel *laColors, *laColorList;
    QListWidget *lbColors;
    QPushButton *btColor;
    QAction *acColor;
    // cursors
    QLabel *laCursors, *laCur, *laTest;
    QComboBox *cbCur;
    QLabel *imTest;
    // folders
    QLabel *laFolders, *laFoldersList;
    QTreeWidget *lvFolders;
    QPushButton *btGetFolder;
    QAction *acGetFolder;
    // substitute paths
    QLabel *laSubstPaths, *laSubstPathsList;
    QTreeWidget *lvPaths;
    QCheckBox *cbPrefPF;
    QToolBar *tbPaths;
    QAction *acNewPath, *acNamePath, *acPath, *acDeletePath;

    // ---- frame behaviour
    void Localize();
    void LoadFromOptions();
    void BuildTree();
    void ShowPage(QWidget *Page);
    // The checks on OK; false (the dialog stays open) at the first failure.
    bool CheckValues();
    void ApplyToOptions();
    void btOKClick();
    void btResetClick();
    void btHelpClick();
    void btDelInvalidPathsClick();
    void btLogFilePathClick();
    void tvSelChange();
    void UpdateEnabling();

    // ---- list pages
    void ShowSoundValue(QTreeWidgetItem *Row, const QString &Value);
    static QString SoundValue(const QTreeWidgetItem *Row);
    void UpdateSoundActions(QTreeWidget *List);
    void SoundChoose(QTreeWidget *List);
    void SoundBeep(QTreeWidget *List);
    void SoundDelete(QTreeWidget *List);
    void SoundPlay(QTreeWidget *List);
    void acColorExecute();
    void cbCurChange();
    void acGetFolderExecute();
    void LoadSubstPaths();
    void ApplySubstPaths();
    void UpdatePathActions();
    void acNewPathExecute();
    void acNamePathExecute();
    void acPathExecute();
    void acDeletePathExecute();
    // A row's name was edited in place: a name another row bears already is refused.
    void PathRenamed(QTreeWidgetItem *Row);
    // While a name is edited in place, Enter and Escape belong to the editor.
    void PathEditing(bool Editing);
    void PaintMemoryBar();
    void seColorScaleChange();
    void PaintIconPreview();

    // The colour of a colour row, and the row's colour value.
    static TColor RowColor(const QListWidget *List, int Row);
    // The reserved names of substitute paths.
    static bool IsReservedPathName(const QString &Name);
    // The picture of an edit cursor (0..4).
    static QPixmap EditCursorPicture(int Index);

protected:
    void showEvent(QShowEvent *Event) override;

private:
    QString FSoundFolder; // the folder the shared open dialog shows next
    qint32 FLoadedAutoSaveInterval = 0;
    qint32 FShownAutoSaveInterval = 0;
    qint32 FLoadedLogFileEvents = 0;
    bool FLoadedLFInformation = false, FLoadedLFWarning = false, FLoadedLFError = false;
    QButtonGroup *FDBFGroup, *FGFormatGroup, *FAngleGroup, *F3DOpenGroup, *F3DNewGroup, *FCurvesGroup, *FCurveMtdGroup;
    QList<QPair<QLabel *, QFrame *>> FGroupLines;
    bool FRenaming = false;

    QString Text(const QString &Key) const;
    void FormCreate();
    void BuildPages();
    QWidget *AddPage(const QString &Name, qint32 HelpContext);
    QLabel *AddGroup(QVBoxLayout *Layout, const QString &Name, const QStringList &Images = {}, QFrame **Line = nullptr);
    QIcon CatalogueIcon(const QString &Name) const;
    void Fail(QWidget *Page, QLineEdit *Edit, const QString &Message);
    bool ConvertNumber(const QString &Text, double &Value) const;
    QString FormatNumber(double Value, int Precision, int Digits) const;
    void FillSoundRows(QTreeWidget *List, const QStringList &Keys, const QString &FallbackPrefix);
};

// Builds the dialog owned by Owner, runs it modally, applies the result on OK and frees the form in every case.
// True when the user left with OK. StartPage 1 opens the internet page, any other value the common page.
bool EditSystemOptionsByDialog(QWidget *Owner, TSystemOptions_ *Options, TMirel32_ *Application, qint32 StartPage);
