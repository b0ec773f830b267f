// What the data tree, its items and its dialogs (data manager, item information, grid) ask of the application
// object. The application implements this and hands itself to the tree when it builds it (TDataTree_'s
// constructor); the tree reaches the kernel, the status bar, the options, the cursors, the project, the windows
// and the main form's data panel only through it.
#pragma once

#include "foundation/uMirelStatusBar.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRKernelIntf.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"
#include "platform/uTypes.h"

#include <QString>
#include <optional>

class IProjectHost;
class QDockWidget;
class QWidget;
class TDataTree_;
class TDBWindows_;
class TMapWindow_;
class TMapWindows_;
class TMirelStatusBar_;
class TMRProject_;
class TTreeView;

// The system options the data tree reads, copied when asked (values of the options' "Common" and "Edit" parts).
struct TDataTreeOptions {
    // Opening data: the drive letter of dBASE tables (0..3), whether the table choice is offered for GeoMedia,
    // OpenGIS, MapInfo and shapefile sources, and the decompression of packed rasters (".rak").
    qint32 DriveForDBFTable = 0;
    bool OpenGeomediaQuery = false;
    bool OpenOpenGISQuery = false;
    bool OpenMapInfoQuery = false;
    bool OpenSHPQuery = false;
    bool DecompressRAK = false;
    // A raster decompressed on opening is deleted when it closes.
    bool DeleteAutoDecompressRAS = true;
    // A folder opens expanded in the tree.
    bool ExpandDataFolder = false;
    // A change of the selection counts as a change of the edited data.
    bool SelectionChangesData = false;
};

class IDataTreeHost {
public:
    virtual ~IDataTreeHost() = default;

    // ---- services of the application: kernel, language, log, messages, cursors
    // The kernel object; nil while there is none.
    virtual IMirelKernel *Kernel() = 0;
    virtual ComPtr<IMRLanguageManager> LanguageManager() = 0;
    // The language text of a key; Fallback without a language manager.
    virtual QString GetLangText(const QString &Key, const QString &Fallback = QString()) = 0;
    virtual void WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source,
                          qint32 Category, qint32 SecondNumber) = 0;
    virtual qint32 ShowMsg(quint32 MsgType, qint32 ViewStyle, const QString &Text, const QString &Caption,
                           const QString &MoreText) = 0;
    // The application's cursor stack (screen cursor numbers, foundation/uScreenCursors.h).
    virtual void PushCursor(qint32 Cursor) = 0;
    virtual void PopCursor() = 0;
    // The kernel's data collection (the sources of the run); empty without a kernel.
    virtual ComPtr<ITDataCollection> DataCollection() = 0;
    // The status bar; nil without one.
    virtual TMirelStatusBar_ *GetStatusBar() = 0;
    // The line of the start window while a project loads.
    virtual void SetSplashStatus(const QString &Text) = 0;
    // A copy of the system options the tree reads; false (Options untouched) while there are none.
    virtual bool GetDataTreeOptions(TDataTreeOptions &Options) = 0;

    // ---- the main form, commands and popup menus
    // The main form (owner of the tree's dialogs); nil without one.
    virtual QWidget *GetMainForm() = 0;
    // The main form's data panel (tbDataTree) and its tree view (tvData); nil without a main form.
    virtual QDockWidget *GetDataTreePanel() = 0;
    virtual TTreeView *GetDataTreeView() = 0;
    // The kernel's named objects under a prefix ("dataTree.selected") are set again.
    virtual void RefreshKernelObjects(const QString &Prefix) = 0;
    // The commands' enabled state is worked out again before the next use, or now.
    virtual void InvalidateActions() = 0;
    virtual void UpdateActions() = 0;
    // Runs the application's command of that name; its result.
    virtual qint32 RunCommand(const QString &Name) = 0;
    // The popup menu of that name at a screen point, with the context object the commands get.
    virtual void ShowPopupMenuByName(const QString &Name, qint32 X, qint32 Y, const ComPtr<IDispatch> &Context,
                                     const OleVariant &ContextValue) = 0;
    // The autosave's hourglass and status text, and their end.
    virtual void BeginAutoSave() = 0;
    virtual void EndAutoSave() = 0;

    // ---- the project and the windows
    // The open project; nil while there is none.
    virtual TMRProject_ *GetProject() = 0;
    // Marks the current project modified unless it is loading; the current project (nil without one).
    virtual TMRProject_ *MarkProjectModified() = 0;
    // The application as the project's functions take it (the project options dialog).
    virtual IProjectHost *GetProjectHost() = 0;
    // The application's data tree; nil while there is none.
    virtual TDataTree_ *GetDataTree() = 0;
    virtual TMapWindows_ *GetMapWindows() = 0;
    virtual TDBWindows_ *GetDBWindows() = 0;
    // The active map window; nil when none is.
    virtual TMapWindow_ *ActiveMapWindow() = 0;
};

// The host's options; none without a host or while the host has none.
inline std::optional<TDataTreeOptions> DataTreeOptionsOf(IDataTreeHost *Host)
{
    TDataTreeOptions options;
    if (!Host || !Host->GetDataTreeOptions(options))
        return std::nullopt;
    return options;
}
