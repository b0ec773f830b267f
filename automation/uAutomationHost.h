// What the automation asks of the application object. The application object (TMirel32_) implements it; the
// automation reaches the application only through it: the application twin through the object it is linked to
// (TMirel32.SetApplication), the objects clients create through RunningApplication, the twins of the map windows
// and attribute-table windows through the host their lists hold, and the data tree's twins through the tree's
// host (ApplicationHost).
// The members are the application object's own members of the same names; its fields are read and written
// through the Get/Set accessors of the last section.
#pragma once

#include "outside/uDataConvertIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMirelGPSIntf.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"
#include "platform/uTypes.h"

#include <QImage>
#include <QList>
#include <QString>

class QObject;
class QPainter;
class QWidget;
class TAction_;
class TActions_;
class TColorSymbolSett_;
class TColorTransfersList;
class IDataTreeHost;
class TDataTree_;
class TDBWindow_;
class TDBWindows_;
class THTMLHelpHook;
class TMapWindow_;
class TMapWindows_;
class TMessageList_;
class TMRProject_;
class TStyleLibsList;
class TSymbolLibsList;
class TSymbolTransfersList;
class TWindow_;

class IAutomationHost {
public:
    virtual ~IAutomationHost() = default;

    // ---- the application itself
    // The application's window (the main form's TWindow_) and the object whose end unlinks the twin.
    virtual TWindow_ *ApplicationWindow() = 0;
    virtual QObject *ApplicationObject() = 0;
    virtual QWidget *GetMainForm() = 0;
    virtual void SetWindowState(qint32 Value) = 0;
    virtual void Minimize() = 0;
    virtual void Restore() = 0;
    virtual void BringToFront() = 0;
    virtual void ExternalClose() = 0;
    virtual void FullScreen(qint32 Flags) = 0;
    virtual void FullScreenOptions() = 0;
    virtual IMirelKernel *Kernel() = 0;
    virtual ComPtr<IMRLanguageManager> LanguageManager() = 0;
    virtual QString GetLangText(const QString &Key, const QString &Fallback = QString()) = 0;
    virtual void Log(qint32 Level, qint32 Category, const QString &Text) = 0;
    virtual qint32 ShowMsg(quint32 MsgType, qint32 ViewStyle, const QString &Text, const QString &Caption,
                           const QString &MoreText) = 0;
    virtual void PushCursor(qint32 Cursor) = 0;
    virtual void PopCursor() = 0;
    virtual TActions_ *Actions() = 0;
    virtual ComPtr<ITDataCollection> DataCollection() = 0;
    virtual ComPtr<IUnknown> GetObjectByName(const QString &Path) = 0;
    virtual ComPtr<IUnknown> Connections() = 0;
    virtual bool UpdateObject(qint32 Index) = 0;
    virtual QString CmdLine() const = 0;
    virtual QString GetCmdLineParamValue(const QString &ParamName, const QString &DefaultValue) const = 0;
    virtual bool ReadyForEdit() = 0;

    // ---- windows and panels
    virtual TMapWindow_ *ActiveMapWindow() = 0;
    virtual TDBWindow_ *ActiveDBWindow() = 0;
    virtual void tileHorizontal() = 0;
    virtual void tileVertical() = 0;
    virtual void cascade() = 0;
    virtual void arrangeIcons() = 0;
    virtual void NextWindow() = 0;
    virtual void PreviousWindow() = 0;
    virtual void UpdateMDIChild() = 0;
    virtual void SelectWindowByDialog() = 0;
    virtual void CloseAllWindows() = 0;
    virtual qint32 GetVisibleCategories() = 0;
    virtual void SetVisibleCategories(qint32 Value) = 0;
    virtual void InvertVisibleCategories() = 0;
    virtual qint32 GetVisibleCreateLineParamsWindow() = 0;
    virtual void SetVisibleCreateLineParamsWindow(qint32 Value) = 0;
    virtual void InvertVisibleCreateLineParamsWindow() = 0;
    virtual qint32 GetVisibleEditParamsWindow() = 0;
    virtual void SetVisibleEditParamsWindow(qint32 Value) = 0;
    virtual void InvertVisibleEditParamsWindow() = 0;
    virtual qint32 GetVisibleSnapParamsWindow() = 0;
    virtual void SetVisibleSnapParamsWindow(qint32 Value) = 0;
    virtual void InvertVisibleSnapParamsWindow() = 0;
    virtual qint32 GetVisibleDataTree() = 0;
    virtual void SetVisibleDataTree(qint32 Value) = 0;
    virtual void InvertVisibleDataTree() = 0;
    virtual bool SetVisibleEditObject(qint32 Kind, bool ShowMessage) = 0;
    virtual HRESULT SetVisibleEditObjectEx(qint32 Flags, qint32 Kind) = 0;
    // The log viewer on the run's log file, owned by the main form.
    virtual void ShowEventViewer() = 0;

    // ---- project and data
    virtual void PostOpenProject(const QString &FileName, bool IsNew) = 0;
    // An open asked for by a client. Over the bus nothing waits on a question: a file that cannot be found or read
    // fails the call with its reason and nothing is posted; the file of the open project is not read again (the
    // default answer of the reopen question, No).
    virtual void PostClientOpenProject(const QString &FileName) { PostOpenProject(FileName, false); }
    virtual bool CloseCurrentProject() = 0;
    virtual bool SaveCurrentProject() = 0;
    virtual void ClearObjects() = 0;
    virtual QString GetTemplateByDialog() = 0;
    virtual void ShowTemplatesWindow() = 0;
    virtual qint32 DataWithPossiblyLostTables() = 0;
    virtual void BeginAutoSave() = 0;
    virtual void EndAutoSave() = 0;
    virtual qint32 ClearCacheMemory() = 0;
    virtual qint32 OpenAndShowMirelBlock(const QString &Path) = 0;
    virtual qint32 OpenAndShowOpenGISMDB(const QString &Path) = 0;
    virtual qint32 OpenAndShowMirelBlocksEx(qint32 Flags, const OleVariant &Blocks) = 0;
    virtual qint32 OpenAndShowRastersEx(qint32 Flags, const OleVariant &Rasters) = 0;
    virtual qint32 OpenAndShowDPBlocks(qint32 Flags, const OleVariant &Blocks, const QString &DataPath) = 0;
    virtual qint32 IsOpenAndVisibleBlock(qint32 Flags, const QString &Path) = 0;
    virtual QString GetValidFolderForRasters() = 0;
    virtual HRESULT AddWFSDataByDialog() const = 0;
    virtual qint32 GetWFSParams(QString &Url, QString &UserID, QString &Password) = 0;
    virtual qint32 LayerNameForExistsObject(qint32 Flags, qint32 TableId, qint32 Color, qint32 Symbol,
                                            QString &LayerName) = 0;
    virtual qint32 LayerNameForNewObject(qint32 Flags, qint32 Geometry, QString &LayerName) = 0;
    virtual qint32 ShowExpressList(qint32 Flags, QWidget *Parent, const OleVariant &Table, const QString &Expression,
                                   QString &Text, QString &Name) = 0;
    virtual qint32 ShowExpressListForExtTable(qint32 Flags, QWidget *Parent, const ComPtr<IUnknown> &OutsideTable,
                                              const QString &Expression, QString &Text, QString &Name) = 0;
    virtual qint32 ShowExpressListForModel(qint32 Flags, QWidget *Parent, const QString &ModelName, qint32 ModelNode,
                                           const QString &Expression, QString &Text, QString &Name) = 0;
    virtual qint32 GetExpressionText(qint32 Flags, const QString &ExpressionName, QString &Text, QString &Name) = 0;
    virtual qint32 ShowKDGList() = 0;
    virtual void ShowViewPortsList() = 0;

    // ---- categories, new objects, edit panels, commands and toolbars
    virtual bool EditCategoriesByDialog() = 0;
    virtual void ReloadCategories() = 0;
    virtual qint32 NewPointByCode(qint32 Flags) = 0;
    virtual qint32 NewLineByCode(qint32 Flags) = 0;
    virtual qint32 NewAreaByCode(qint32 Flags) = 0;
    virtual qint32 NewTextByCode(qint32 Flags) = 0;
    virtual qint32 NewObjectByCode(qint32 Flags) = 0;
    virtual OleVariant CreateLineParams() = 0;
    virtual OleVariant SnapParams() = 0;
    virtual void ReadCreateLineParams(qint32 Flags, const OleVariant &Record) = 0;
    virtual void ReadSnapParams(qint32 Flags, const OleVariant &Record) = 0;
    virtual void ReadEditParams(qint32 Flags = 0) = 0;
    virtual void EditShortCuts() = 0;
    virtual void ActionOptionsByDialog() = 0;
    virtual void EditUserToolbar() = 0;
    virtual void SaveToolBarsToRegistry() = 0;
    virtual void LoadToolBarsFromRegistry() = 0;
    virtual qint32 ExportToolbarsPosition() = 0;
    virtual qint32 ImportToolbarsPosition() = 0;
    // The registered message that cancels the running command.
    virtual quint32 CancelActiveCommandMessage() = 0;

    // ---- about, update, clients, cadastral connector
    virtual void ShowAboutDlg() = 0;
    virtual HRESULT ShowMirelInfoDlg() const = 0;
    virtual void FindNewVersion(qint32 Flags) = 0;
    virtual void CreatePellinConnector() = 0;
    virtual void DestroyMirelPellin() = 0;
    virtual qint32 AssignedMirelPellin() const = 0;
    // The client list's answer to a client's registration (Register / Unregister); false when the application has
    // no client list.
    virtual bool RegisterUserClient(quint32 Client, HRESULT &Result) = 0;
    virtual bool UnregisterUserClient(quint32 Client, HRESULT &Result) = 0;
    // The user-interface language of the options (a primary language number); false without options.
    virtual bool GetOptionsLanguage(qint32 &Language) = 0;
    // The automation twin of the options; nil without options.
    virtual ComPtr<IUnknown> OptionsAutomation() = 0;

    // ---- default colours and symbols, libraries, transfers, working mode
    virtual TColorSymbolSett_ *DefaultSetting(qint32 Kind) = 0;
    virtual void put_pointColor(qint32 Value) = 0;
    virtual void put_lineColor(qint32 Value) = 0;
    virtual void put_areaColor(qint32 Value) = 0;
    virtual bool put_pointSymbol(qint32 Value) = 0;
    virtual bool put_lineSymbol(qint32 Value) = 0;
    virtual bool put_areaSymbol(qint32 Value) = 0;
    virtual HRESULT setDefaultPointSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib) = 0;
    virtual HRESULT setDefaultLineSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib) = 0;
    virtual HRESULT setDefaultAreaSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib) = 0;
    virtual bool setDefaultPointByDialog() = 0;
    virtual bool setDefaultLineByDialog() = 0;
    virtual bool setDefaultAreaByDialog() = 0;
    virtual HRESULT setDefaultTextStyle(qint32 Flags, const OleVariant &Style, const OleVariant &StyleLib) = 0;
    virtual HRESULT getColorByDialog(qint32 Flags, qint64 handle, qint32 &Color) = 0;
    virtual HRESULT getColorSymbolByDialog(qint32 Flags, qint64 handle, qint32 Geometry, qint32 &Color,
                                           qint32 &Symbol) = 0;
    virtual HRESULT findSymbolLibByFileName(QString &Text) = 0;
    virtual HRESULT findStyleLibByFileName(QString &Text) = 0;
    virtual HRESULT getSymbolImages(qint32 Flags, qint32 Geometry, qint32 symbolID, QList<QImage> &imageList,
                                    qint32 &width, qint32 &height, OleVariant &symbolIDs) = 0;
    virtual HRESULT drawSymbol(qint32 Flags, qint32 Geometry, QPainter &DC, qint32 width, qint32 height,
                               qint32 Symbol, TColor Color) = 0;
    virtual qint32 DrawTextStyle(qint32 Flags, QPainter &DC, const QString &StyleLibrary, qint32 Style,
                                 const QString &Text) = 0;
    virtual HRESULT FindStyleLibsInStyleTrf(qint32 Flags, const ComPtr<IUnknown> &styleTransfer,
                                            OleVariant &styleLibs, qint32 &count) = 0;
    virtual void ShowColorTransfersWindow() = 0;
    virtual void ShowSymbolLibsWindow() = 0;
    virtual void ShowStyleLibsWindow() = 0;
    virtual void ShowSymbolTransfersWindow() = 0;
    virtual void ShowStyleTransfersWindow() = 0;
    virtual qint32 EditAeroMirelByDialog() = 0;
    virtual void SetAeroMirelAreasColor(qint32 Value) = 0;
    virtual void SetAeroMirelAreasSymbol(qint32 Value) = 0;
    virtual void SetAeroMirelDefaultCS(qint32 Value) = 0;
    virtual void SetAeroMirelLinesColor(qint32 Value) = 0;
    virtual void SetAeroMirelLinesSymbol(qint32 Value) = 0;
    virtual void SetAeroMirelPointsColor(qint32 Value) = 0;
    virtual void SetAeroMirelPointsSymbol(qint32 Value) = 0;
    virtual void SetAeroMirelProjectName(const QString &Value) = 0;
    virtual void SetAeroMirelProjectsFolder(const QString &Value) = 0;
    virtual void put_aeroMirel3DData(qint32 Value) = 0;
    virtual void put_aeroMirelTransparency(qint32 Value) = 0;
    virtual void put_aeroMirelEditWidth(qint32 Value) = 0;

    // ---- the application object's fields
    virtual TMRProject_ *GetProject() = 0;
    virtual TMapWindows_ *GetMapWindows() = 0;
    virtual TDBWindows_ *GetDBWindows() = 0;
    virtual TDataTree_ *GetDataTree() = 0;
    virtual TMessageList_ *GetMessageList() = 0;
    virtual THTMLHelpHook *GetHelpHook() = 0;
    virtual TAction_ *GetLastAction() = 0;
    virtual ComPtr<IDispatch> GetAutomationIntf() = 0;
    virtual ComPtr<IMirelGPS> GetGPS() = 0;
    virtual TColorTransfersList *GetColorTransfers() = 0;
    virtual TSymbolLibsList *SymbolLibs() = 0;
    virtual TStyleLibsList *GetStyleLibs() = 0;
    virtual TSymbolTransfersList *GetSymbolTransfers() = 0;
    virtual TSymbolTransfersList *GetStyleTransfers() = 0;
    virtual qint32 GetBusy() = 0;
    virtual bool GetShowedFullScreen() = 0;
    virtual bool GetCanClose() = 0;
    virtual void SetCanClose(bool Value) = 0;
    virtual qint32 GetCloseMode() = 0;
    virtual void SetCloseMode(qint32 Value) = 0;
    virtual bool GetSendOnIdleEvent() = 0;
    virtual void SetSendOnIdleEvent(bool Value) = 0;
    virtual ComPtr<IUnknown> GetModels() = 0;
    virtual void SetModels(const ComPtr<IUnknown> &Value) = 0;
    virtual OleVariant GetRasterMgr() = 0;
    virtual void SetRasterMgr(const OleVariant &Value) = 0;
    virtual bool GetAeroMirel3DData() = 0;
    virtual qint32 GetAeroMirelAreasColor() = 0;
    virtual qint32 GetAeroMirelAreasSymbol() = 0;
    virtual qint32 GetAeroMirelDefaultCS() = 0;
    virtual qint32 GetAeroMirelEditWidth() = 0;
    virtual qint32 GetAeroMirelLinesColor() = 0;
    virtual qint32 GetAeroMirelLinesSymbol() = 0;
    virtual qint32 GetAeroMirelPointsColor() = 0;
    virtual qint32 GetAeroMirelPointsSymbol() = 0;
    virtual QString GetAeroMirelProjectName() = 0;
    virtual QString GetAeroMirelProjectsFolder() = 0;
    virtual qint32 GetAeroMirelTransparency() = 0;
    // The table whose attribute window the kernel opens (MRKERNEL_ATTRIBUTES_... in Source): its key in the kernel's
    // data collection ("database.table") and the window's caption; false when there is none.
    virtual bool AttributeTableSource(qint32 Source, QString &Key, QString &Caption) { return false; }
};

// The running application: what the application registered (SetApplicationHostLookups), nil while none runs.
IAutomationHost *RunningApplication();
// The data tree's host (TDataTree_::Application) as the automation's: the same application object; nil for nil and
// for a host that is not the application.
IAutomationHost *ApplicationHost(IDataTreeHost *Application);
// Set by the application object when it starts: the lookup of the running application.
void SetApplicationHostLookups(IAutomationHost *(*Running)());
