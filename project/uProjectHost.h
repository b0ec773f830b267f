// What the project model asks of the application object. The application object implements this and hands itself
// to TMRProject_::AttachApplication; the project's lists reach the kernel and the application's services only
// through it. Every member has a harmless default, so a host may implement only what it has.
#pragma once

#include "outside/uDataConvertIntf.h"
#include "outside/uMRKernelIntf.h"
#include "platform/uModalRunner.h"
#include "foundation/uXmlNodes.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

class TActions_;
class IProjectDataTree;
class QWidget;
class TImageList_;
class TMRProject_;
class TSymbolLibsList;
class IZnackyDBFApplication;

// A project file read before its project object is made, so that the data sources it names are scanned while the
// program gets ready for it. An empty FileName when the file could not be read. Scanning: the scans of the sources
// its data tree names were begun before the settings were read, as IProjectHost::ScanDataAhead with
// WorkingDirectoryRead false begins them (the paths expanded with the file's own folder as the project folder).
struct TProjectFileAhead {
    QString FileName;
    QByteArray Text;
    bool Scanning = false;
};

class IProjectHost {
public:
    virtual ~IProjectHost() = default;

    // The kernel object; nil while there is none.
    virtual IMirelKernel *Kernel() { return nullptr; }
    // The kernel's coordinate-system manager; empty when the kernel has none.
    virtual ComPtr<IMRCSManager> CSManager()
    {
        IMirelKernel *kernel = Kernel();
        return kernel ? kernel->csManager() : ComPtr<IMRCSManager>();
    }
    // The kernel's substitute-path manager; empty when the kernel has none.
    virtual ComPtr<ISubstPathManager> SubstPathManager()
    {
        IMirelKernel *kernel = Kernel();
        return kernel ? kernel->substPathManager() : ComPtr<ISubstPathManager>();
    }
    // One line of the log file (levels 16 error, 64 information; categories 0 call method, 1 create object,
    // 3 init object). Does nothing when logging is off.
    virtual void WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source,
                          qint32 Category, qint32 SecondNumber)
    {
    }
    // Hands the 3D-data options to the kernel: 0 both, 1 data created new, 2 data opened. Errors are swallowed.
    virtual void ApplyData3DOptions(qint32 Kind) { }
    // The open project; nil while there is none.
    virtual TMRProject_ *GetProject() { return nullptr; }
    // The models object an automation client handed to the application; empty until one did.
    virtual ComPtr<IUnknown> GetModels() { return {}; }
    // The application's data tree (what the project asks of it); nil while there is none.
    virtual IProjectDataTree *ProjectDataTree() { return nullptr; }

    // Default colours and symbols, linked files and their window.
    // The kernel's language manager; empty when the kernel has none.
    virtual ComPtr<IMRLanguageManager> LanguageManager()
    {
        IMirelKernel *kernel = Kernel();
        return kernel ? kernel->languageManager() : ComPtr<IMRLanguageManager>();
    }
    // The application's text-to-number converter; empty when there is none.
    virtual ComPtr<IDataConvertMR> DataConvert() { return {}; }
    // Marks the current project modified unless it is loading; the current project (nil without one).
    virtual TMRProject_ *MarkProjectModified() { return nullptr; }
    // The project's categories were replaced by new objects: the application reloads its categories panel
    // (ReloadCategories) and drops its current subcategory, which is gone.
    virtual void CategoriesReplaced() {}
    // The open symbol libraries and the index of the default one among them (-1: none).
    virtual TSymbolLibsList *SymbolLibs() { return nullptr; }
    virtual qint32 DefaultSymbolLibIndex() { return -1; }
    // True when a symbol library the project file names, which did not open and is kept as read, carries the id.
    virtual bool KeptSymbolLibraryID(quint32 ID) { return false; }
    // The main form (owner of the project's windows); nil without one.
    virtual QWidget *GetMainForm() { return nullptr; }
    // The image catalogue of commands and menus; nil without one.
    virtual TImageList_ *Images() { return nullptr; }
    // The project file's neighbours in the application. Each reader and writer answers whether it handled its
    // section; a host without one leaves the section to the project, which keeps it as read.
    // The standard environment document; nil while there is none.
    virtual QDomDocument *StandardDocument() { return nullptr; }
    // The two-letter code of the current language of the system options.
    virtual QString CurrentLanguageCode() { return QStringLiteral("en"); }
    // Points "_ProjectFolder" at the folder of the file and reports the folder it named before.
    virtual void PointProjectFolder(const QString &FileName, QString &Previous) { }
    // Adds a project file to the recent-projects list.
    virtual void AddRecentProject(const QString &FileName) { }
    virtual void SetSplashStatus(const QString &Text) { }
    virtual void UpdateProjectCaption(const QString &ProjectCaption) { }
    virtual void HideEmptySubmenus() { }
    // The application's command registry; nil without one.
    virtual TActions_ *Actions() { return nullptr; }
    // The closing of a project: the application's closing flag (set by TMRProject_::CloseProject), the kernel
    // memory manager's quiet clear and the categories tree's clear (called by the project's destructor), and the
    // end of the project (the destructor's last call: the application drops its reference and the flag).
    virtual void SetProjectClosing(bool Value) { }
    virtual void ReleaseMemoryManagerState() { }
    virtual void ClearCategoriesTree() { }
    virtual void ProjectFreed(TMRProject_ *Project) { }
    virtual void RefreshCategories() { }
    // A project's environment is about to be built: the application takes away the menus, the popup menus' items
    // and the toolbars built before and the actions an earlier project brought, then adds the "Action" children of
    // the project's "Actions" elements (none for the standard environment).
    virtual void BeginEnvironment(const QList<QDomElement> &ProjectActions) {}
    // One "MainMenu", "PopupMenu" or "ToolBars" element of the standard environment or of the project.
    virtual bool ReadMainMenu(const QDomElement &Element) { return false; }
    virtual bool ReadPopupMenu(const QDomElement &Element) { return false; }
    virtual bool ReadToolBars(const QDomElement &Element) { return false; }
    // The project file's "MapWindows" section: true when the host read the elements (creating its map windows) or
    // wrote the section under Root. A section the host leaves is kept by the project as read. After the load the
    // project asks the host to activate the windows the file marked active.
    virtual bool ReadMapWindows(const QList<TXmlNode> &Elements) { return false; }
    // The project file's "DataTree" section (the first such element): true when the host's data tree read it, or
    // wrote the section under Root. Failed tells the project that the tree could not be written, so the save
    // reports it rather than writing a file that would lose its data sources.
    virtual bool ReadDataTree(const TXmlNode &Element) { return false; }
    // The same section while the file's first part is read: the host may begin to scan its sources, which
    // ReadDataTree then connects. Called first before the project's settings are read (WorkingDirectoryRead
    // false), then after them; a null Element when the file is not read after all.
    virtual void ScanDataAhead(const TXmlNode &Element, bool WorkingDirectoryRead) {}
    virtual bool WriteDataTree(QDomDocument &Document, QDomElement &Root, bool &Failed) { return false; }
    virtual bool WriteMapWindows(QDomDocument &Document, QDomElement &Root) { return false; }
    virtual void ActivateMarkedWindows() { }
    virtual bool ReadProperties(const QList<QDomElement> &Elements) { return false; }
    virtual bool WriteProperties(QDomDocument &Document, QDomElement &Root) { return false; }
    // Symbol and text-style libraries and their transfers: the index of the opened library or -1; the index of a
    // new transfer or -1 when none was made; the index of a transfer by name (case-insensitive) or -1.
    virtual qint32 OpenSymbolLib(const QString &FileName, const QString &Name, const QString &Description)
    {
        return -1;
    }
    virtual qint32 NewSymbolTransferForLibrary(qint32 Index, const QString &Name, bool AsDefault, bool WithStandard,
                                               const QString &Description)
    {
        return -1;
    }
    virtual qint32 SymbolTransferIndexOfName(const QString &Name) { return -1; }
    virtual qint32 OpenStyleLib(const QString &FileName, const QString &Name, const QString &Description)
    {
        return -1;
    }
    virtual qint32 NewStyleTransferForLibrary(qint32 Index, const QString &Name, bool AsDefault,
                                              const QString &Description)
    {
        return -1;
    }
    virtual qint32 StyleTransferIndexOfName(const QString &Name) { return -1; }
    virtual void SetStyleTransferAsDefault(qint32 Index) { }
    // The library and transfer sections of a project document ("SymbolLibraryes", "StyleLibraryes",
    // "ColorTransfers", "SymbolTransfers", "StyleTransfers"): true when the host read the section from Document, or
    // wrote it under Root. A section the host leaves is kept by the project as read.
    virtual bool ReadLibrarySection(const QString &Section, const QDomDocument &Document) { return false; }
    virtual bool WriteLibrarySection(const QString &Section, QDomDocument &Document, QDomElement &Root)
    {
        return false;
    }
    // The application's colour and symbol dialogs on its standard transfers: true when the user confirmed, with the
    // chosen colour or the item index of the symbol (Geometry 1 points, 2 lines, 3 areas).
    virtual bool SelectColorByDialog(QWidget *Owner, TColor &Color)
    {
        TColorDialogCall call;
        call.Color = Color;
        if (!ExecuteColorDialog(call))
            return false;
        Color = call.Color;
        return true;
    }
    virtual bool SelectSymbolByDialog(QWidget *Owner, qint32 Geometry, qint32 &Symbol) { return false; }

    // ---- cartodiagrams and the map windows
    // The next colour of the map windows' layer palette, which moves the palette on as a new layer does.
    virtual TColor NextLayerColor() { return clBlack; }
    // True when a layer of a map window shows the cartodiagram of that KDG id.
    virtual bool UsesKDG(qint32 Number) { return false; }
    // The layers that show the cartodiagram of that KDG id take a fresh copy of its definition and redraw.
    virtual void RefreshKDG(qint32 Number) { }
    // The captions of the map windows' layers that draw a value with the named expression of that ID.
    virtual QStringList LayersUsingExpression(qint32 ID) { return {}; }

    // The attribute-table windows: the "DBWindows" elements read (true when the host read them), the section written
    // (true when the host wrote it), the windows the load marked activated, and every grid's waiting edits posted
    // before a save.
    virtual bool ReadDBWindows(const QList<QDomElement> &Elements) { return false; }
    virtual bool WriteDBWindows(QDomDocument &Document, QDomElement &Root) { return false; }
    virtual void ActivateMarkedDBWindows() { }
    virtual void FlushDBGrids() { }

    // ---- default colours and symbols taken from the project definition (uMRProjectColors.cpp)
    // True while the application closes the project.
    virtual bool IsProjectClosing() { return false; }
    // The language text of a key; Fallback without a language.
    virtual QString ProjectLangText(const QString &Key, const QString &Fallback) { return Fallback; }
    // An error entry (type 16) in the message list.
    virtual void ShowErrorMsg(const QString &Title, const QString &Text) { }
    // A warning entry (type 48) in the message list.
    virtual void ShowWarningMsg(const QString &Title, const QString &Text) { }
    // The kernel redraws the images of the commands whose owner-drawn image id is Id.
    virtual void RedrawOwnerDrawImage(const QString &Id) { }
    // The application as the project definition editor sees it; nil when the editor cannot be shown.
    virtual IZnackyDBFApplication *ProjectDefEditorApplication() { return nullptr; }
};
