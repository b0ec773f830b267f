// What the map windows, the magnifier, the preview and the attribute-table windows ask of the application object.
// The application object implements this and hands itself to the collections (TMapWindows_, TDBWindows_) and the
// view-ports list; the windows reach the kernel, the status bar, the options, the cursors, the window list, the
// popup menus and the application's dialogs only through it.
#pragma once

#include "foundation/uMirelStatusBar.h"
#include "legend/uLegendHost.h"
#include "foundation/uScreenCursors.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRTransferIntf.h"
#include "outside/uMirelGPSIntf.h"
#include "platform/uComObj.h"
#include "platform/uTypes.h"

#include <QString>

class IProjectHost;
class QMdiArea;
class QWidget;
class TAction_;
class TActions_;
class TColorTransfersList;
class IMapWindowsDataTree;
class TDBWindow_;
class TDBWindows_;
class TImageList_;
class TMapWindow_;
class TMapLegend_;
class TMapWindows_;
class TMirelParams_;
class TMRProject_;
class TPopupMenuEx;
class TSymbolTransfersList;
class TWindows_;

// The system options the windows read, copied when asked (the values of the options' "Common" and "Edit" parts).
struct TMapWindowsOptions {
    // Coordinates in the status bar: decimals of projected and geographic systems, the degrees format.
    qint32 DecPlacesPCS = 3;
    qint32 DecPlacesGCS = 2;
    qint32 FormatGCS = 2;
    // Ask before a map window closes.
    bool MapWindowCloseQuery = true;
    // What follows closing data and opening or creating data of each kind.
    qint32 ActionAfterCloseData = 1;
    qint32 ActionAfterOpenRaster = 0;
    qint32 ActionAfterOpenVector = 0;
    qint32 ActionAfterCreateMapSheet = 0;
    qint32 ActionAfterCreateGrid = 0;
    qint32 ActionAfterOpenWMS = 0;
    // Zoom steps of the map windows and the magnifier, the wheel's direction, the colour of drawn objects.
    double MapWindow_SmallZoomConst = 1.1;
    double MapWindow_LargeZoomConst = 2.0;
    double ZoomWindow_SmallZoomConst = 1.1;
    double ZoomWindow_LargeZoomConst = 2.0;
    double ZoomWindow_ZoomConst = 5.0;
    qint32 WheelDirection = 0;
    TColor ObjectsColor = 0;
    // The magnifier: shown at all, opened by the middle button, its snapping sound and snapping to binary rasters.
    bool UseZoomWindow = false;
    bool UseZoomWindowMB = false;
    bool SnapZoomWindowSound = false;
    bool SnapZoomWindowToBinRas = false;
};

class IMapWindowsHost {
public:
    virtual ~IMapWindowsHost() = default;

    // ---- services of the application: kernel, language, commands, images, log, cursors
    // The kernel object; nil while there is none.
    virtual IMirelKernel *Kernel() = 0;
    // The legends' view of the application, which each window hands its legends.
    virtual ILegendHost *LegendHost() = 0;
    virtual ComPtr<IMRLanguageManager> LanguageManager() = 0;
    // The language text of a key; Fallback (else the key) without one.
    virtual QString GetLangText(const QString &Key, const QString &Fallback = QString()) = 0;
    virtual TActions_ *Actions() = 0;
    virtual TImageList_ *ImageList() = 0;
    virtual void RunAction(TAction_ *Action) = 0;
    // The commands' enabled state is worked out again before the next use.
    virtual void InvalidateActions() = 0;
    virtual void WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source,
                          qint32 Category, qint32 SecondNumber) = 0;
    // The application's cursor stack (screen cursor numbers, foundation/uScreenCursors.h).
    virtual void PushCursor(qint32 Cursor) = 0;
    virtual void PopCursor() = 0;
    // The application's UI state (bit 1: enabled) and its change; Enabled() tests bit 1.
    virtual bool Enabled() const = 0;
    virtual qint32 GetUIState() = 0;
    virtual void EnableApplication(qint32 Flags) = 0;
    // The kernel's named objects under a prefix ("mapWindows.activeMapWindow" …) are set again or cleared.
    virtual void RefreshKernelObjects(const QString &Prefix) = 0;
    virtual void ClearKernelObject(const QString &Prefix) = 0;
    // The program's command-line parameters; nil without them.
    virtual TMirelParams_ *GetParams() = 0;
    // The GPS object; empty without one.
    virtual ComPtr<IMirelGPS> GetGPS() = 0;
    virtual TMirelStatusBar_ *GetStatusBar() = 0;
    // A copy of the system options the windows read; false (Options untouched) while there are none.
    virtual bool GetMapWindowsOptions(TMapWindowsOptions &Options) = 0;
    // The magnifier's two switches of the system options.
    virtual void SetUseZoomWindowOption(bool Value) = 0;
    virtual void SetUseZoomWindowMBOption(bool Value) = 0;

    // ---- the main form, its window list and popup menus
    virtual QWidget *GetMainForm() = 0;
    // The MDI area of the main form the windows live in; nil without one.
    virtual QMdiArea *GetMdiArea() = 0;
    // Every internal window of the application; nil without the list.
    virtual TWindows_ *GetWindows() = 0;
    virtual void AddToWindowList(TMapWindow_ *Window) = 0;
    virtual void AddToWindowList(TDBWindow_ *Window) = 0;
    virtual void RemoveFromWindowList(const void *Object) = 0;
    virtual void RenameInWindowList(const void *Object, const QString &Name) = 0;
    virtual void TileHorizontal() = 0;
    // The popup menu of a window kind ("windowMap" …) and its showing at a screen point.
    virtual TPopupMenuEx *GetWindowPopupMenu(const QString &WindowKind) = 0;
    virtual void ShowPopupMenu(TPopupMenuEx *Popup, qint32 X, qint32 Y, const OleVariant &Context) = 0;
    virtual void ShowPopupMenuByName(const QString &Name, qint32 X, qint32 Y, const ComPtr<IDispatch> &Context,
                                     const OleVariant &ContextValue) = 0;

    // ---- the windows of the application and the project
    virtual TMapWindows_ *GetMapWindows() = 0;
    virtual TDBWindows_ *GetDBWindows() = 0;
    // The attribute-table window that is active; nil when none is.
    virtual TDBWindow_ *ActiveDBWindow() = 0;
    virtual TMapWindow_ *ActiveMapWindow() = 0;
    // Activates the active map window again (the magnifier hands the focus back).
    virtual void ActivateMapWindow() = 0;
    // A map window's drawing started (+1) or ended (-1).
    virtual void CountMapWindowDrawing(qint32 Delta) = 0;
    // The open project; nil while there is none.
    virtual TMRProject_ *GetProject() = 0;
    // Marks the current project modified unless it is loading; the current project (nil without one).
    virtual TMRProject_ *MarkProjectModified() = 0;
    // True while the application closes the project.
    virtual bool IsProjectClosing() = 0;
    // The application as the project's lists see it (expressions are prepared through it).
    virtual IProjectHost *GetProjectHost() = 0;
    // The application's data tree (mapwindows/uMapWindowsDataTree.h); nil while there is none.
    virtual IMapWindowsDataTree *MapWindowsDataTree() = 0;
    // The colour and symbol transfers and the standard transfer of each.
    virtual TColorTransfersList *GetColorTransfers() = 0;
    virtual TSymbolTransfersList *GetSymbolTransfers() = 0;
    virtual ComPtr<IColorTransfer> GetStdColorTransfer() = 0;
    virtual ComPtr<IStdSymbolTransfer> GetStdSymbolTransfer() = 0;

    // ---- the application's dialogs on the map windows
    // The map window's properties dialog: true after OK with the edited values (see EditMapWindowPropertiesByDialog).
    virtual bool EditMapWindowProperties(QWidget *Owner, QString &Caption, TColor &BackColor, qint32 &CoordSysId,
                                         qint32 &RelScale, TMapWindow_ *MapWindow) = 0;
    // The window list: the index of the chosen map window, -1 on Cancel.
    virtual int SelectMapWindow(QWidget *Owner, int Index) = 0;
    // Which layers of the legend the preview window shows: true on OK, after the layers took their new flags.
    virtual bool EditPreviewLayers(QWidget *Owner, TMapLegend_ *Legend) = 0;
    // The linked-windows and the window-groups dialogs.
    virtual void EditLinkedWindows(QWidget *Owner) = 0;
    virtual void EditWindowGroups(QWidget *Owner) = 0;
};
