// The named view ports manager: a tool window over the project's named extents, which stores the view of a map
// window under a name, recalls a stored view in one or all map windows, renames and deletes stored views, and
// exports and imports them as XML. Every change goes to the project's list at once. Its placement and column widths
// are kept under "Software\Mirel Software\Mirel 2001\Settings\ViewPortsListF".
#pragma once

#include "foundation/uClassesEx.h"
#include "platform/uModalRunner.h"

class QAction;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class IMapWindowsHost;
class TMapWindow_;
class TNamedViewPorts_;
class TViewPort_;

inline const QString ViewPortsListSettingsKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Settings");

class TViewPortsListF : public TFormEx {
    Q_OBJECT
public:
    TViewPortsListF(QWidget *Owner, IMapWindowsHost *Application);
    ~TViewPortsListF() override;

    QMenuBar *TBMenu;
    QMenu *tbViewPort;
    QToolBar *tbToolbar;
    QTreeWidget *lvList;
    QMenu *TBPopupMenu1;
    QStatusBar *sBar;
    QAction *acVPToMapWindow, *acVPToAllMapWindows, *acVPFromMapWindow, *acRename, *acDelete, *acImportFromXML,
        *acExportToXML, *acHelp;
    // The file dialogs (filter "XML|*.xml"), run through the modal runner.
    TFileDialogCall SaveD, OpenD;

    IMapWindowsHost *Application;
    // The project's list (nil without a project).
    TNamedViewPorts_ *ViewPorts = nullptr;

    // Captions, rows, the stored placement and column widths, and the commands that need a map window.
    void Fill();
    // The view port a row stands for.
    static TViewPort_ *ViewPortOf(const QTreeWidgetItem *Row);
    QTreeWidgetItem *RowOf(const TViewPort_ *ViewPort) const;
    TViewPort_ *SelectedViewPort() const;
    // Base, else "Base (2)", "Base (3)" ... : the first name no row bears.
    QString UniqueName(const QString &Base) const;
    void UpdateStatusBar();

    void acVPToMapWindowExecute();
    void acVPToAllMapWindowsExecute();
    void acVPFromMapWindowExecute();
    void acRenameExecute();
    void acDeleteExecute();
    void acImportFromXMLExecute();
    void acExportToXMLExecute();
    void acHelpExecute();
    void lvListSelectItem();
    // A confirmed in-place edit of the view port's row.
    void lvListEdited(TViewPort_ *ViewPort, const QString &Text);
    void FormDestroy();

private:
    bool FDestroyed = false;
    QString Text(const QString &Key, qint32 Form = 0) const;
    bool MapWindowExists() const;
    // The only map window, else the one the user picks (nil when cancelled).
    TMapWindow_ *ChooseMapWindow() const;
    QTreeWidgetItem *AddRow(TViewPort_ *ViewPort);
    void FillRows();
    void MarkModified();
    void ShowError(const QString &Text);
};

// Creates the manager over the application's project, fills it, shows it modally and frees it.
void ShowViewPortsList(QWidget *Owner, IMapWindowsHost *Application);
