// What the legends ask of the application: the kernel and its services, the project, the open transfers and
// libraries, the command states and the data tree. The application object hands an implementation to its map
// windows, which pass it on to their legends (ILegendWindow::LegendHost); a legend reaches the rest of the program
// only through it and through its window.
#pragma once

#include "outside/uDataConvertIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRTransferIntf.h"
#include "platform/uComObj.h"

#include <QString>
#include <QStringList>

class QObject;
class QWidget;
class TColorTransfersList;
class TMapLegend_;
class TMRProject_;
class IProjectHost;
class TPopupMenuEx;
class TStyleLibsList;
class TSymbolLibsList;
class TSymbolTransfersList;
class ILayerDialogsHost;
class ILegendDataItem;
class IMRDataItem;

class ILegendHost {
public:
    virtual ~ILegendHost() = default;

    // The application as the layer dialogs see it, handed on untouched to the layer dialogs the legend opens.
    virtual ILayerDialogsHost *Application() = 0;
    // The application as the project's functions take it (expression preparation and the like).
    virtual IProjectHost *ProjectHost() = 0;
    // The application as a QObject: a legend keeps a guarded pointer to it while it is registered for messages.
    virtual QObject *ApplicationObject() = 0;

    // ---- kernel and services
    // The kernel object; nil while there is none.
    virtual IMirelKernel *Kernel() = 0;
    virtual ComPtr<IMRLanguageManager> LanguageManager() = 0;
    virtual ComPtr<ISubstPathManager> SubstPathManager() = 0;
    virtual IDataConvertMR *DataConverter() = 0;
    // The language text of a key; Fallback (else the key) without a language.
    virtual QString GetLangText(const QString &Key, const QString &Fallback = QString()) = 0;
    virtual void WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source,
                          qint32 Category, qint32 SecondNumber) = 0;
    virtual qint32 ShowMsg(quint32 MsgType, qint32 ViewStyle, const QString &Text, const QString &Caption,
                           const QString &MoreText) = 0;
    // The screen cursor (crDefault: every control shows its own), and a cursor shown over it until PopCursor.
    virtual qint32 ScreenCursor() = 0;
    virtual void PushCursor(qint32 Cursor) = 0;
    virtual void PopCursor() = 0;
    // The main form (owner of the legend manager); nil without one.
    virtual QWidget *GetMainForm() = 0;
    // The application's popup menu of a window kind; nil when there is none.
    virtual TPopupMenuEx *GetWindowPopupMenu(const QString &WindowKind) = 0;
    // The angle unit of the system options (0 degrees).
    virtual qint32 AngleUnit() = 0;

    // ---- the project and the commands
    // The open project; nil while there is none.
    virtual TMRProject_ *GetProject() = 0;
    virtual void MarkProjectModified() = 0;
    // The kernel's named objects under the prefix are resolved again.
    virtual void RefreshKernelObjects(const QString &Prefix) = 0;
    virtual void InvalidateActions() = 0;
    virtual void UpdateActionsByName(const QStringList &Names) = 0;
    virtual void UpdateOwnerChangeImage(const QString &Id) = 0;
    // The deferred node-bitmap messages of a legend: its number at the application's message handler.
    virtual qint32 RegisterLegendForMessages(TMapLegend_ *Legend) = 0;
    virtual void UnregisterLegendForMessages(qint32 Number) = 0;

    // ---- transfers and libraries (the lists are never nil while the application lives)
    virtual TColorTransfersList *ColorTransfers() = 0;
    virtual TSymbolTransfersList *SymbolTransfers() = 0;
    virtual TSymbolTransfersList *StyleTransfers() = 0;
    virtual TSymbolLibsList *SymbolLibs() = 0;
    virtual TStyleLibsList *StyleLibs() = 0;
    // The standard transfers and library with their indexes in the lists (-1: none).
    virtual ComPtr<IColorTransfer> StdColorTransfer() = 0;
    virtual ComPtr<IStdSymbolTransfer> StdSymbolTransfer() = 0;
    virtual ComPtr<ISymbolLibrary> StdSymbolLibrary() = 0;
    virtual qint32 StdColorTransferIndex() = 0;
    virtual qint32 StdSymbolTransferIndex() = 0;
    virtual qint32 StdStyleTransferIndex() = 0;
    // The default transfers of a new layer (made when there is none yet).
    virtual ComPtr<IColorTransfer> DefaultColorTransfer() = 0;
    virtual ComPtr<ISymbolTransfer> DefaultSymbolTransfer() = 0;
    virtual ComPtr<ISymbolTransfer> DefaultStyleTransfer() = 0;

    // ---- the data tree
    // True when Source is the data tree's view or panel (a drag from there brings data).
    virtual bool IsDataTreeSource(QObject *Source) = 0;
    // The item selected in the data tree; nil when none is or there is no tree.
    virtual ILegendDataItem *SelectedDataItem() = 0;
    // The item of an automation twin of the data tree; nil for nil or a twin whose item is gone.
    virtual ILegendDataItem *DataItemOf(const ComPtr<IMRDataItem> &Data) = 0;
    // The item showing an entry, the item or database of a name; nil when there is none.
    virtual ILegendDataItem *FindDataByEntry(const ComPtr<IUnknown> &Entry) = 0;
    virtual ILegendDataItem *FindDataByName(const QString &Name) = 0;
    virtual ILegendDataItem *FindDatabaseByName(const QString &Name) = 0;
    // True when the tree keeps the entry as the project file had it (its source did not open).
    virtual bool KeptAsStored(const ComPtr<IUnknown> &Entry) = 0;
    // True while the entry (a server's feature source) connects on a thread: its layers wait for it.
    virtual bool ServerSourceConnecting(const ComPtr<IUnknown> &) { return false; }
    // True when the entry (a shapefile database or one of its tables) is marked for editing as shapefiles.
    virtual bool IsSHPForEditEntry(const ComPtr<IUnknown> &Entry) = 0;
};
