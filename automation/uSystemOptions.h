// The system options: the settings of mirel32 that belong to the user rather than to a project (how data are opened,
// the editing look and sounds, zoom steps, the log file, folders, recent projects, language, proxy), with their
// storage in the registry.
//
// One model object, TSystemOptions_, holds them for the whole run: its common part, its editing part and its
// internet part. Every setter that changes a value raises its part's change, which the root turns into OnChangeEdit
// or OnChangeCommon and then OnChange; the application answers OnChange by saving all options. Between BeginUpdate
// and EndUpdate the parts are silent and EndUpdate raises the three events once.
//
// Registry (under HKEY_CURRENT_USER, or HKEY_USERS with the ".DEFAULT" keys as the fallback):
//   options key   "Software\Mirel Software\Mirel 2001\Options"   CurrentLanguage
//     "Common"    the common values; its subkey "ClosedData" the recent projects
//     "Edit"      the editing values
//   internet key  "Software\Mirel Software\Mirel 2001\Internet"  the proxy values
// The proxy password never goes to the registry: it is kept in the credential store (platform/uCredentials.h).
#pragma once

#include <QLocale>

#include "automation/uThemeSwitcher.h"
#include "foundation/uStringList.h"
#include "platform/uComObj.h"
#include "platform/uRegistry.h"
#include "platform/uTypes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class IMirelKernel;
class TRegistry;
class TSystemOptions_;
class TSystemOptions_Common_;
class TSystemOptions_Edit_;
class TSystemOptions_Internet;

// The keys of the options.
inline const QString SystemOptionsKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Options");
inline const QString InternetOptionsKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Internet");
inline const QString DefaultUserOptionsKey = QStringLiteral(".DEFAULT\\Software\\Mirel Software\\Mirel 2001\\Options");
inline const QString DefaultUserInternetKey
    = QStringLiteral(".DEFAULT\\Software\\Mirel Software\\Mirel 2001\\Internet");
// The credential-store service under which the proxy password is kept; the account is the root's name and the
// internet key ("HKEY_CURRENT_USER\Software\Mirel Software\Mirel 2001\Internet").
inline const QString ProxyPasswordService = QStringLiteral("Mirel 2001 proxy");

// ---------------------------------------------------------------------------------------------------------------
// What the options model asks of the application object, which implements this and hands itself to
// TSystemOptions_::SetApplication. Every member has a harmless default.
class IOptionsHost {
public:
    virtual ~IOptionsHost() = default;
    // The kernel; nil while there is none.
    virtual IMirelKernel *KernelForOptions() { return nullptr; }
    // The theme switcher of the main form; nil while there is none (the model then uses its own).
    virtual TThemeSwitcher *ThemeSwitcher() { return nullptr; }
    // Hands the curve options to the kernel: 0 all four, 1 CurveRead, 2 CurveMtd, 3 CurveProc, 4 CurveLen.
    virtual void ApplyCurveOptions(qint32 Kind) { }
    // Hands the 3D options to the kernel: 0 both, 1 new data, 2 opened data.
    virtual void ApplyData3DOptions(qint32 Kind) { }
    // The message pane's switch between the pane and message boxes.
    virtual void MessagesToWindowChanged(bool Value) { }
    // The hints of the current project's actions show their shortcut or not.
    virtual void RefreshActionHints() { }
    // The hint switch of every toolbar.
    virtual void ToolBarsShowHintChanged(bool Value) { }
    // The interval of the autosave timer, in milliseconds.
    virtual void AutoSaveIntervalChanged(qint32 Interval) { }
    // The system options dialog over the model, owned by the main form; true after OK.
    virtual bool EditSystemOptionsByDialog(TSystemOptions_ *Options, qint32 StartPage) { return false; }
};

// ---------------------------------------------------------------------------------------------------------------
// The recent-project list: full file names, entry 0 the most recent. It keeps at most MaxProjectsCount entries.
class TClosedData_ : public TStringList {
public:
    static constexpr qint32 DefaultMaxProjectsCount = 10;

    TClosedData_();

    qint32 MaxProjectsCount() const { return FMaxProjectsCount; }
    bool Quiet = false; // while true, adding a project does not notify
    std::function<void()> OnUpdate; // the common part's change

    // Puts an existing file at the top (once), drops entries whose files are gone and keeps the bound; nothing
    // happens for an empty name or a file that does not exist. Add does the same.
    void AddProject(const QString &FileName);
    int Add(const QString &S) override;
    // A new bound (0 or more; negative values are ignored): the surplus entries go at once. Notifies when it changed.
    void SetMaxCount(qint32 Value);
    // Deletes every entry whose file does not exist; notifies when it deleted any.
    void RemoveMissingFiles();
    void TrimToMax();
    // The accelerator shown before a recent-project menu item: '0'..'9', then 'A'..'Z', else a blank.
    static QChar HotKeyChar(int Index);

    void LoadFromRegistry(HKEY Root, const QString &Key);
    void SaveToRegistry(HKEY Root, const QString &Key);

private:
    qint32 FMaxProjectsCount = DefaultMaxProjectsCount;
    void Notify();
    int IndexOfFile(const QString &FileName) const;
};

// ---------------------------------------------------------------------------------------------------------------
// Base of the three parts: the root, and the change callback that the root sets to its PartChanged.
class TSystemOptionsPart_ {
public:
    explicit TSystemOptionsPart_(TSystemOptions_ *Owner)
        : FOwner(Owner)
    {
    }
    virtual ~TSystemOptionsPart_() = default;
    TSystemOptionsPart_(const TSystemOptionsPart_ &) = delete;
    TSystemOptionsPart_ &operator=(const TSystemOptionsPart_ &) = delete;

    TSystemOptions_ *Owner() const { return FOwner; }
    std::function<void(TSystemOptionsPart_ *Sender)> OnChange;
    // Calls the change callback when one is set.
    void Changed();

    virtual void LoadFromRegistry(HKEY Root, const QString &Key) = 0;
    virtual void SaveToRegistry(HKEY Root, const QString &Key) = 0;

protected:
    TSystemOptions_ *FOwner;
    IMirelKernel *Kernel() const;
    IOptionsHost *Host() const;
    // Store a differing value and raise the change.
    void SetInt(qint32 &Field, qint32 Value);
    void SetIntHeld(qint32 &Field, qint32 Value, qint32 Low, qint32 High); // clamped into Low..High
    void SetBool(bool &Field, bool Value);
    void SetColor(TColor &Field, TColor Value);
    void SetText(QString &Field, const QString &Value, Qt::CaseSensitivity Cs);
    void SetFloat(double &Field, double Value);
};

// ---------------------------------------------------------------------------------------------------------------
// Common options (subkey "Common" of the options key).
class TSystemOptions_Common_ : public TSystemOptionsPart_ {
public:
    explicit TSystemOptions_Common_(TSystemOptions_ *Owner);
    ~TSystemOptions_Common_() override;

    TClosedData_ *ClosedData() const { return FClosedData.get(); }
    ComPtr<IUnknown> Automation; // the automation twin

    qint32 ActionAfterCloseData() const { return FActionAfterCloseData; }
    void SetActionAfterCloseData(qint32 Value); // 0..2
    qint32 ActionAfterCreateGrid() const { return FActionAfterCreateGrid; }
    void SetActionAfterCreateGrid(qint32 Value); // 0..5, as the four below
    qint32 ActionAfterCreateMapSheet() const { return FActionAfterCreateMapSheet; }
    void SetActionAfterCreateMapSheet(qint32 Value);
    qint32 ActionAfterOpenRaster() const { return FActionAfterOpenRaster; }
    void SetActionAfterOpenRaster(qint32 Value);
    qint32 ActionAfterOpenVector() const { return FActionAfterOpenVector; }
    void SetActionAfterOpenVector(qint32 Value);
    qint32 ActionAfterOpenWMS() const { return FActionAfterOpenWMS; }
    void SetActionAfterOpenWMS(qint32 Value);
    qint32 AngleUnit() const { return FAngleUnit; }
    void SetAngleUnit(qint32 Value); // 0..2
    bool AutoCreatemapWindow() const { return FAutoCreatemapWindow; }
    void SetAutoCreatemapWindow(bool Value);
    bool AutoLoadLastPrj() const { return FAutoLoadLastPrj; }
    void SetAutoLoadLastPrj(bool Value);
    bool AutoPlaceLogFile() const { return FAutoPlaceLogFile; }
    void SetAutoPlaceLogFile(bool Value);
    bool ClearLogFile() const { return FClearLogFile; }
    void SetClearLogFile(bool Value);
    bool CreateLogFile() const { return FCreateLogFile; }
    void SetCreateLogFile(bool Value);
    bool DecompressRAK() const { return FDecompressRAK; }
    void SetDecompressRAK(bool Value);
    qint32 DecPlacesGCS() const { return FDecPlacesGCS; }
    void SetDecPlacesGCS(qint32 Value); // 0..9
    qint32 DecPlacesPCS() const { return FDecPlacesPCS; }
    void SetDecPlacesPCS(qint32 Value); // 0..9
    bool DeleteAutoDecompressRAS() const { return FDeleteAutoDecompressRAS; }
    void SetDeleteAutoDecompressRAS(bool Value);
    qint32 DriveForDBFTable() const { return FDriveForDBFTable; }
    void SetDriveForDBFTable(qint32 Value); // 0..3
    // Kept by the theme switcher.
    bool GetEnableXPTheme() const;
    void SetEnableXPTheme(bool Value);
    qint32 GetFlatMenuStyle() const;
    void SetFlatMenuStyle(qint32 Value); // values outside 0..2 are ignored
    QString GetToolBarsTheme() const;
    void SetToolBarsTheme(const QString &Name); // an unknown name changes nothing
    // The folder for the user's data; the getter creates it when it is missing. The setter raises no change.
    QString GetFolderForUserData() const;
    QString FolderForUserData() const { return FFolderForUserData; } // as stored, without creating it
    void SetFolderForUserData(const QString &Value);
    qint32 FormatGCS() const { return FFormatGCS; }
    void SetFormatGCS(qint32 Value); // 0..2
    QString GPS_Average() const { return FGPS_Average; }
    void SetGPS_Average(const QString &Value);
    QString GPS_DGPSOff() const { return FGPS_DGPSOff; }
    void SetGPS_DGPSOff(const QString &Value);
    QString GPS_DGPSOn() const { return FGPS_DGPSOn; }
    void SetGPS_DGPSOn(const QString &Value);
    QString GPS_Found() const { return FGPS_Found; }
    void SetGPS_Found(const QString &Value);
    QString GPS_Input() const { return FGPS_Input; }
    void SetGPS_Input(const QString &Value);
    QString GPS_Lose() const { return FGPS_Lose; }
    void SetGPS_Lose(const QString &Value);
    QString GPS_Measure() const { return FGPS_Measure; }
    void SetGPS_Measure(const QString &Value);
    qint32 IconSize() const { return FIconSize; }
    void SetIconSize(qint32 Value); // 16..64
    QString LastProject() const { return FLastProject; }
    void SetLastProject(const QString &Value);
    qint32 LogFileEvents() const { return FLogFileEvents; }
    void SetLogFileEvents(qint32 Value);
    QString LogFilePath() const { return FLogFilePath; }
    void SetLogFilePath(const QString &Value);
    bool MessagesToWindow() const { return FMessagesToWindow; }
    void SetMessagesToWindow(bool Value);
    bool OpenGeomediaQuery() const { return FOpenGeomediaQuery; }
    void SetOpenGeomediaQuery(bool Value);
    bool OpenMapInfoQuery() const { return FOpenMapInfoQuery; }
    void SetOpenMapInfoQuery(bool Value);
    bool OpenOpenGISQuery() const { return FOpenOpenGISQuery; }
    void SetOpenOpenGISQuery(bool Value);
    bool OpenSHPQuery() const { return FOpenSHPQuery; }
    void SetOpenSHPQuery(bool Value);
    bool ExpandDataFolder() const { return FExpandDataFolder; }
    void SetExpandDataFolder(bool Value);
    QString ProjectsFolder() const { return FProjectsFolder; }
    void SetProjectsFolder(const QString &Value);
    bool ShowShortCutInHint() const { return FShowShortCutInHint; }
    void SetShowShortCutInHint(bool Value);
    QString TemplatesFolder() const { return FTemplatesFolder; }
    void SetTemplatesFolder(const QString &Value);
    bool ToolBarsShowHint() const { return FToolBarsShowHint; }
    void SetToolBarsShowHint(bool Value);
    qint32 UpdateInfo() const { return FUpdateInfo; }
    void SetUpdateInfo(qint32 Value);
    qint32 UpgradeInfo() const { return FUpgradeInfo; }
    void SetUpgradeInfo(qint32 Value);
    bool MapWindowCloseQuery() const { return FMapWindowCloseQuery; }
    void SetMapWindowCloseQuery(bool Value);

    // The command-line parameter logfile (not empty): logging on with every level, the log emptied at start, the
    // file Value ("_exeName" stores the program's file name with ".log"). Set directly, without change events.
    void ApplyLogFileParameter(const QString &Value);
    // The recent-project list's notification: the part's change.
    void ClosedDataChanged();

    void LoadFromRegistry(HKEY Root, const QString &Key) override;
    void SaveToRegistry(HKEY Root, const QString &Key) override;

private:
    std::unique_ptr<TClosedData_> FClosedData;
    qint32 FActionAfterCloseData = 1;
    qint32 FActionAfterCreateGrid = 1;
    qint32 FActionAfterCreateMapSheet = 1;
    qint32 FActionAfterOpenRaster = 1;
    qint32 FActionAfterOpenVector = 1;
    qint32 FActionAfterOpenWMS = 0;
    qint32 FAngleUnit = 0;
    bool FAutoCreatemapWindow = true;
    bool FAutoLoadLastPrj = false;
    bool FAutoPlaceLogFile = true;
    bool FClearLogFile = true;
    bool FCreateLogFile = false;
    bool FDecompressRAK = false;
    qint32 FDecPlacesGCS = 2;
    qint32 FDecPlacesPCS = 3;
    bool FDeleteAutoDecompressRAS = true;
    qint32 FDriveForDBFTable = 0;
    QString FFolderForUserData;
    qint32 FFormatGCS = 2;
    QString FGPS_Average, FGPS_DGPSOff, FGPS_DGPSOn, FGPS_Found, FGPS_Input, FGPS_Lose, FGPS_Measure;
    qint32 FIconSize = 16;
    QString FLastProject;
    qint32 FLogFileEvents = 48;
    QString FLogFilePath;
    bool FMessagesToWindow = true;
    bool FOpenGeomediaQuery = false;
    bool FOpenMapInfoQuery = false;
    bool FOpenOpenGISQuery = false;
    bool FOpenSHPQuery = false;
    bool FExpandDataFolder = false;
    QString FProjectsFolder;
    bool FShowShortCutInHint = true;
    QString FTemplatesFolder;
    bool FToolBarsShowHint = true;
    qint32 FUpdateInfo = 0;
    qint32 FUpgradeInfo = 0;
    bool FMapWindowCloseQuery = false;
};

// ---------------------------------------------------------------------------------------------------------------
// Editing options (subkey "Edit" of the options key).
class TSystemOptions_Edit_ : public TSystemOptionsPart_ {
public:
    explicit TSystemOptions_Edit_(TSystemOptions_ *Owner);
    ~TSystemOptions_Edit_() override;

    ComPtr<IUnknown> Automation; // the automation twin

    // The five names EditCursor accepts.
    static const QStringList &EditCursorNames();

    bool AutoSaveData() const { return FAutoSaveData; }
    void SetAutoSaveData(bool Value);
    bool AutoSaveProject() const { return FAutoSaveProject; }
    void SetAutoSaveProject(bool Value);
    qint32 AutoSaveInterval() const { return FAutoSaveInterval; }
    void SetAutoSaveInterval(qint32 Value); // milliseconds, at least 60000
    TColor EditBoxColor_Delete() const { return FEditBoxColor_Delete; }
    void SetEditBoxColor_Delete(TColor Value);
    TColor EditBoxColor_Edit() const { return FEditBoxColor_Edit; }
    void SetEditBoxColor_Edit(TColor Value);
    TColor EditBoxColor_Insert() const { return FEditBoxColor_Insert; }
    void SetEditBoxColor_Insert(TColor Value);
    TColor EditBoxColor_Move() const { return FEditBoxColor_Move; }
    void SetEditBoxColor_Move(TColor Value);
    qint32 EditBoxSize() const { return FEditBoxSize; }
    void SetEditBoxSize(qint32 Value); // values outside 5..35 are ignored
    TColor DefaultSnapPointColor() const { return FDefaultSnapPointColor; }
    void SetDefaultSnapPointColor(TColor Value);
    TColor CirculantColor() const { return FCirculantColor; }
    void SetCirculantColor(TColor Value);
    TColor ObjectsColor() const { return FObjectsColor; }
    void SetObjectsColor(TColor Value);
    qint32 ObjectsWidth() const { return FObjectsWidth; }
    void SetObjectsWidth(qint32 Value); // 1..10
    bool ShowDBForm() const { return FShowDBForm; }
    void SetShowDBForm(bool Value);
    bool ShowReadOnlyDBItems() const { return FShowReadOnlyDBItems; }
    void SetShowReadOnlyDBItems(bool Value);
    TColor SnapCircleColor() const { return FSnapCircleColor; }
    void SetSnapCircleColor(TColor Value);
    TColor SnapPointsColor() const { return FSnapPointsColor; }
    void SetSnapPointsColor(TColor Value);
    // The two zoom-window switches go to the kernel first; storing them raises no change.
    bool UseZoomWindow() const { return FUseZoomWindow; }
    void SetUseZoomWindow(bool Value);
    bool UseZoomWindowMB() const { return FUseZoomWindowMB; }
    void SetUseZoomWindowMB(bool Value);
    bool SnapZoomWindowToBinRas() const { return FSnapZoomWindowToBinRas; }
    void SetSnapZoomWindowToBinRas(bool Value);
    bool SnapZoomWindowSound() const { return FSnapZoomWindowSound; }
    void SetSnapZoomWindowSound(bool Value);
    QString Sound_InsertPointWithSnap() const { return FSound_InsertPointWithSnap; }
    void SetSound_InsertPointWithSnap(const QString &Value);
    QString Sound_ShowSnapWindow() const { return FSound_ShowSnapWindow; }
    void SetSound_ShowSnapWindow(const QString &Value);
    QString Sound_InsertPointWithoutSnap() const { return FSound_InsertPointWithoutSnap; }
    void SetSound_InsertPointWithoutSnap(const QString &Value);
    QString Sound_ClickOnEditBox() const { return FSound_ClickOnEditBox; }
    void SetSound_ClickOnEditBox(const QString &Value);
    QString Sound_ClickOnDeleteBox() const { return FSound_ClickOnDeleteBox; }
    void SetSound_ClickOnDeleteBox(const QString &Value);
    QString Sound_ClickOnInsertBox() const { return FSound_ClickOnInsertBox; }
    void SetSound_ClickOnInsertBox(const QString &Value);
    QString Sound_ClickOnRotateBox() const { return FSound_ClickOnRotateBox; }
    void SetSound_ClickOnRotateBox(const QString &Value);
    QString Sound_ClickOnMoveBox() const { return FSound_ClickOnMoveBox; }
    void SetSound_ClickOnMoveBox(const QString &Value);
    QString EditCursor() const { return FEditCursor; }
    void SetEditCursor(const QString &Value); // upper-cased; a name outside EditCursorNames is ignored
    double MapWindow_LargeZoomConst() const { return FMapWindow_LargeZoomConst; }
    void SetMapWindow_LargeZoomConst(double Value); // 0.01..0.99, as the three below
    double MapWindow_SmallZoomConst() const { return FMapWindow_SmallZoomConst; }
    void SetMapWindow_SmallZoomConst(double Value);
    double ZoomWindow_LargeZoomConst() const { return FZoomWindow_LargeZoomConst; }
    void SetZoomWindow_LargeZoomConst(double Value);
    double ZoomWindow_SmallZoomConst() const { return FZoomWindow_SmallZoomConst; }
    void SetZoomWindow_SmallZoomConst(double Value);
    double ZoomWindow_ZoomConst() const { return FZoomWindow_ZoomConst; }
    void SetZoomWindow_ZoomConst(double Value); // 1.1..25
    // The undo depth goes to the kernel first.
    qint32 Undo() const { return FUndo; }
    void SetUndo(qint32 Value); // 1..1024
    bool WarnBeforeClearMemory() const { return FWarnBeforeClearMemory; }
    void SetWarnBeforeClearMemory(bool Value);
    bool WarnOnFullMemory() const { return FWarnOnFullMemory; }
    void SetWarnOnFullMemory(bool Value);
    qint32 WarnOnFullMemoryValue() const { return FWarnOnFullMemoryValue; }
    void SetWarnOnFullMemoryValue(qint32 Value); // 25..90
    // The curve values also go to the kernel (the application's ApplyCurveOptions).
    qint32 CurveRead() const { return FCurveRead; }
    void SetCurveRead(qint32 Value);
    qint32 CurveMtd() const { return FCurveMtd; }
    void SetCurveMtd(qint32 Value);
    double CurveProc() const { return FCurveProc; }
    void SetCurveProc(double Value);
    double CurveLen() const { return FCurveLen; }
    void SetCurveLen(double Value);
    bool CurveByProject() const { return FCurveByProject; }
    void SetCurveByProject(bool Value);
    // The 3D values also go to the kernel (the application's ApplyData3DOptions).
    qint32 Data3DNew() const { return FData3DNew; }
    void SetData3DNew(qint32 Value); // 0 or 1
    bool Data3DNewByProject() const { return FData3DNewByProject; }
    void SetData3DNewByProject(bool Value);
    qint32 Data3DOpen() const { return FData3DOpen; }
    void SetData3DOpen(qint32 Value); // -1..2 (2: as the data say)
    bool Data3DOpenByProject() const { return FData3DOpenByProject; }
    void SetData3DOpenByProject(bool Value);
    bool ShortContextMenu() const { return FShortContextMenu; }
    void SetShortContextMenu(bool Value);
    qint32 WheelDirection() const { return FWheelDirection; }
    void SetWheelDirection(qint32 Value);
    bool SelectionChangesData() const { return FSelectionChangesData; }
    void SetSelectionChangesData(bool Value);

    // The four 3D values; the two booleans as 1 or 0.
    void Get3DOptions(qint32 &Data3DNew, qint32 &Data3DNewByProject, qint32 &Data3DOpen,
                      qint32 &Data3DOpenByProject) const;
    // Takes each value that is valid (Data3DNew 0 or 1 and different, the two by-project flags 0 or 1, Data3DOpen
    // -1..2 and different), hands all to the kernel and raises one change.
    void Set3DOptions(qint32 Data3DNew, qint32 Data3DNewByProject, qint32 Data3DOpen, qint32 Data3DOpenByProject);

    void LoadFromRegistry(HKEY Root, const QString &Key) override;
    void SaveToRegistry(HKEY Root, const QString &Key) override;

private:
    bool FAutoSaveData = false;
    bool FAutoSaveProject = false;
    qint32 FAutoSaveInterval = 600000;
    TColor FEditBoxColor_Delete = 0xBBBBFF;
    TColor FEditBoxColor_Edit = 0xFFFFFF;
    TColor FEditBoxColor_Insert = 0xFFFFFF;
    TColor FEditBoxColor_Move = 0xFFFF00;
    qint32 FEditBoxSize = 8;
    TColor FDefaultSnapPointColor = 0xFF0000;
    TColor FCirculantColor = 0;
    TColor FObjectsColor = 0x008000;
    qint32 FObjectsWidth = 1;
    bool FShowDBForm = true;
    bool FShowReadOnlyDBItems = false;
    TColor FSnapCircleColor = 255;
    TColor FSnapPointsColor = 0x808080;
    bool FUseZoomWindow = false;
    bool FUseZoomWindowMB = true;
    bool FSnapZoomWindowToBinRas = true;
    bool FSnapZoomWindowSound = true;
    QString FSound_InsertPointWithSnap = QStringLiteral("_beep");
    QString FSound_ShowSnapWindow, FSound_InsertPointWithoutSnap, FSound_ClickOnEditBox, FSound_ClickOnDeleteBox,
        FSound_ClickOnInsertBox, FSound_ClickOnRotateBox, FSound_ClickOnMoveBox;
    QString FEditCursor = QStringLiteral("CUR_EDITCROSS1");
    double FMapWindow_LargeZoomConst = 0.5;
    double FMapWindow_SmallZoomConst = 0.85;
    double FZoomWindow_LargeZoomConst = 0.5;
    double FZoomWindow_SmallZoomConst = 0.85;
    double FZoomWindow_ZoomConst = 5.0;
    qint32 FUndo = 256;
    bool FWarnBeforeClearMemory = true;
    bool FWarnOnFullMemory = true;
    qint32 FWarnOnFullMemoryValue = 75;
    qint32 FCurveRead = 0;
    qint32 FCurveMtd = 0;
    double FCurveProc = 1.0;
    double FCurveLen = 5.0;
    bool FCurveByProject = false;
    qint32 FData3DNew = 0;
    bool FData3DNewByProject = true;
    qint32 FData3DOpen = 2;
    bool FData3DOpenByProject = true;
    bool FShortContextMenu = false;
    qint32 FWheelDirection = 0;
    bool FSelectionChangesData = false;

    void SetWheelStep(double &Field, double Value);
    void ApplyCurve(qint32 Kind);
    void ApplyData3D(qint32 Kind);
};

// ---------------------------------------------------------------------------------------------------------------
// Proxy options (the internet key). Reads and writes ignore every failure. The password lives in the credential
// store under ProxyPasswordService; a clear-text "ProxyPassw" found in the key is moved there and removed once
// that store keeps its secrets beyond the run (with the session store alone it stays, and is used, in the key).
class TSystemOptions_Internet : public TSystemOptionsPart_ {
public:
    explicit TSystemOptions_Internet(TSystemOptions_ *Owner);

    bool InternetByWindows() const { return FInternetByWindows; }
    void SetInternetByWindows(bool Value);
    QString Proxy() const { return FProxy; }
    void SetProxy(const QString &Value);
    bool ProxyAuth() const { return FProxyAuth; }
    void SetProxyAuth(bool Value);
    QString ProxyPassw() const { return FProxyPassw; }
    void SetProxyPassw(const QString &Value);
    qint32 ProxyPort() const { return FProxyPort; }
    void SetProxyPort(qint32 Value);
    bool ProxyUse() const { return FProxyUse; }
    void SetProxyUse(bool Value);
    QString ProxyUser() const { return FProxyUser; }
    void SetProxyUser(const QString &Value);

    // The proxy the system names (the http_proxy setting of the environment): Proxy, ProxyPort and ProxyUse on
    // success.
    void ReadSystemProxy();
    // "host:port", or a list "http=host:port ftp=..." from which the http entry is taken.
    static bool ParseProxyText(const QString &Text, QString &Host, qint32 &Port);
    // The credential-store account of the password kept for that key.
    static QString ProxyPasswordAccount(HKEY Root, const QString &Key);

    void LoadFromRegistry(HKEY Root, const QString &Key) override;
    void SaveToRegistry(HKEY Root, const QString &Key) override;

private:
    bool FInternetByWindows = true;
    QString FProxy;
    bool FProxyAuth = false;
    QString FProxyPassw;
    qint32 FProxyPort = 0;
    bool FProxyUse = false;
    QString FProxyUser;
    QHash<QString, QString> FStoredPasswords; // account -> what the credential store is known to hold ("" none)
    QSet<QString> FClearTextAccounts;         // accounts whose password stays in clear text (no persistent store)
    bool FToldClearText = false;              // the log said so once
};

// ---------------------------------------------------------------------------------------------------------------
using TSystemOptionsEvent = std::function<void(TSystemOptions_ *Sender)>;

class TSystemOptions_ {
public:
    TSystemOptions_();
    ~TSystemOptions_();
    TSystemOptions_(const TSystemOptions_ &) = delete;
    TSystemOptions_ &operator=(const TSystemOptions_ &) = delete;

    TSystemOptions_Common_ *Common() const { return FCommon.get(); }
    TSystemOptions_Edit_ *Edit() const { return FEdit.get(); }
    TSystemOptions_Internet *Internet() const { return FInternet.get(); }

    // The user-interface language as a primary language identifier: 5 cs, 7 de, 9 en, 10 es, 14 hu, 16 it, 25 ru.
    qint32 Language() const { return FLanguage; }
    // Takes a differing identifier of the seven languages and raises OnChange; any other is ignored.
    void SetLanguage(qint32 Id);
    // The two-letter code of Language; "en" for an identifier outside the seven.
    QString LanguageCode() const;
    static QString LanguageCodeOf(qint32 Id);
    // The identifier of a code (without regard to case); -1 for an unknown code.
    static qint32 LanguageIdOf(const QString &Code);

    bool Updating() const { return FUpdateCount > 0; }
    TSystemOptionsEvent OnChange; // any option changed
    TSystemOptionsEvent OnChangeCommon; // a common option changed
    TSystemOptionsEvent OnChangeEdit; // an editing option changed
    ComPtr<IUnknown> Automation; // the automation twin

    IOptionsHost *Application() const { return FApplication; }
    void SetApplication(IOptionsHost *Application);
    // The application's theme switcher, else the model's own.
    TThemeSwitcher *ThemeSwitcher() const;

    // Loads CurrentLanguage from OptionsKey and the parts from its subkeys "Common" and "Edit" and from
    // InternetKey, then writes the internet part back to InternetKey. True when the options key holds
    // CurrentLanguage.
    bool LoadFromRegistry(HKEY Root, const QString &OptionsKey, const QString &InternetKey);
    // Writes CurrentLanguage to OptionsKey (creating it) and the parts to their keys.
    void SaveToRegistry(HKEY Root, const QString &OptionsKey, const QString &InternetKey);

    // Part changes are silent until the matching EndUpdate, which raises OnChangeEdit, OnChangeCommon and OnChange.
    void BeginUpdate();
    void EndUpdate();
    void PartChanged(TSystemOptionsPart_ *Sender);
    void Changed();

    // The folder for user data: the user's data folder joined with "Mirel".
    static QString UserDataFolder();
    // The system options dialog through the application (false without one).
    bool EditByDialog(qint32 StartPage);

private:
    std::unique_ptr<TSystemOptions_Common_> FCommon;
    std::unique_ptr<TSystemOptions_Edit_> FEdit;
    std::unique_ptr<TSystemOptions_Internet> FInternet;
    qint32 FLanguage = 9;
    int FUpdateCount = 0;
    IOptionsHost *FApplication = nullptr;
    std::unique_ptr<TThemeSwitcher> FOwnSwitcher;
};

// The program's file name with the extension ".log" (beside the program): the log file's place when the options
// place it automatically or name it "_exeName".
QString ProgramLogFileName();

// Loads the options of the current user, taking what the current user's keys lack from the default user's keys
// when the current user's options key holds no CurrentLanguage. Used at start and by the options dialog.
void LoadSystemOptions(TSystemOptions_ &Options);
// Saves the options to the current user's keys.
void SaveSystemOptions(TSystemOptions_ &Options);
// The primary language identifier of the user's default language (its low byte); 0 when the system names none.
qint32 UserDefaultLanguageId();
// The language ID of a locale (0: one the program has no texts of); the C locale's is English.
qint32 LanguageIdOfLocale(const QLocale &Locale);
