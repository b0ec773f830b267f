// Further services of the application object: autosave feedback, the MDI windows and the application window, the
// dock panels, dialogs, named expressions, opening and showing data, layer names for objects, the kernel's cache,
// the main window's input forwarded to the kernel and the shell requests of the kernel.
#include "app/uMirel32.h"
#include "foundation/uFormPlacement.h"

#include "app/fMain.h"
#include "app/fWindowList.h"
#include "automation/uMapLegendAuto.h"
#include "datatree/fAddWFS.h"
#include "datatree/uDataTree.h"
#include "foundation/fEditToolBar.h"
#include "foundation/fGetTemplate.h"
#include "foundation/uTemplates.h"
#include "foundation/fMemDlg.h"
#include "foundation/uContextReader.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uDockObjects.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "foundation/uMessagesList.h"
#include "foundation/uMirelStatusBar.h"
#include "foundation/UniList.h"
#include "foundation/uNodes.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRSourceHints.h"
#include "platform/uPlatformLog.h"
#include "project/fCategories.h"
#include "transfers/uSymbolLibs.h"
#include "project/fExpressList.h"
#include "project/uCategories.h"
#include "project/uColorSymbolSett.h"
#include "project/uExpressionList.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uShell.h"
#include "platform/uSysUtils.h"

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

// ---------------------------------------------------------------------------------------------------------------
// Autosave feedback

void TMirel32_::BeginAutoSave()
{
    PushCursor(crHourGlass);
    if (StatusBar)
        StatusBar->SetLastPanelText(GetLangText(QStringLiteral("msAutoSaving"), QStringLiteral("Autosaving...")));
}

void TMirel32_::EndAutoSave()
{
    if (StatusBar)
        StatusBar->SetLastPanelText(QString());
    PopCursor();
}

// ---------------------------------------------------------------------------------------------------------------
// MDI windows and the application window

void TMirel32_::NextWindow()
{
    if (TMainF *mainForm = MainForm())
        mainForm->MDIClient->activateNextSubWindow();
}

void TMirel32_::PreviousWindow()
{
    if (TMainF *mainForm = MainForm())
        mainForm->MDIClient->activatePreviousSubWindow();
}

void TMirel32_::Minimize()
{
    if (TMainF *mainForm = MainForm())
        mainForm->showMinimized();
}

void TMirel32_::Restore()
{
    if (TMainF *mainForm = MainForm())
        ShowFromMinimized(mainForm);
}

void TMirel32_::BringToFront()
{
    if (TMainF *mainForm = MainForm()) {
        ShowFromMinimized(mainForm);
        mainForm->raise();
        mainForm->activateWindow();
    }
}

void TMirel32_::UpdateMDIChild()
{
    TMainF *mainForm = MainForm();
    if (!mainForm)
        return;
    QMdiSubWindow *sub = mainForm->MDIClient->activeSubWindow();
    if (!sub || !sub->widget())
        return;
    if (TMapWindow_ *window = MapWindows ? MapWindows->FindByForm(sub->widget()) : nullptr)
        if (TMirOcxCtr *control = window->MapOcx()) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    sub->widget()->setFocus(Qt::OtherFocusReason);
}

void TMirel32_::SelectWindowByDialog()
{
    const int index = ChooseWindowByDialog(MainForm(), this);
    if (index < 0 || !VariantList || index >= VariantList->Count())
        return;
    ShowListedWindow(VariantList->GetItem(index)->Value);
}

void TMirel32_::ShowWindowObject(const void *Object)
{
    TMainF *mainForm = MainForm();
    if (!Object || !mainForm)
        return;
    const auto showForm = [mainForm](QWidget *Form) {
        if (!Form)
            return;
        for (QMdiSubWindow *sub : mainForm->MDIClient->subWindowList())
            if (sub->widget() == Form) {
                sub->showNormal();
                mainForm->MDIClient->setActiveSubWindow(sub);
                return;
            }
        Form->show();
        Form->raise();
    };
    if (MapWindows)
        for (int i = 0; i < MapWindows->Count(); ++i)
            if (MapWindows->Items(i) == Object)
                return showForm(MapWindows->Items(i)->Form);
    if (DBWindows)
        for (int i = 0; i < DBWindows->Count(); ++i)
            if (DBWindows->Items(i) == Object)
                return showForm(DBWindows->Items(i)->Form);
    if (Object == DataTree.get()) {
        if (DockManager && DockManager->Panels->FindByControl(mainForm->tbDataTree))
            DockManager->OpenPanel(mainForm->tbDataTree);
        else
            mainForm->tbDataTree->show();
        return;
    }
    if (Object == MessageList.get()) {
        if (DockManager && DockManager->Panels->FindByControl(mainForm->tbMessageList))
            DockManager->OpenPanel(mainForm->tbMessageList);
        else
            mainForm->tbMessageList->show();
        return;
    }
    for (QWidget *form : std::initializer_list<QWidget *>{ColorTransfersWindow.get(), StyleLibsWindow.get(),
                                                          SymbolLibsWindow.get(), SymbolTransfersWindow.get(),
                                                          StyleTransfersWindow.get()})
        if (form && form == Object)
            return showForm(form);
}

// ---------------------------------------------------------------------------------------------------------------
// Dock panels

namespace {

bool Managed(TDockManager_ *Manager, QDockWidget *Dock)
{
    return Manager && Dock && Manager->Panels->FindByControl(Dock);
}

qint32 PanelShowing(TDockManager_ *Manager, QDockWidget *Dock)
{
    if (!Dock)
        return 0;
    if (Managed(Manager, Dock))
        return Manager->IsPanelShowing(Dock) ? 1 : 0;
    return Dock->isHidden() ? 0 : 1;
}

// A non-zero value opens the panel, 0 hides it.
void SetPanel(TDockManager_ *Manager, QDockWidget *Dock, qint32 Value)
{
    if (!Dock)
        return;
    if (Managed(Manager, Dock)) {
        if (Value != 0)
            Manager->OpenPanel(Dock);
        else
            Manager->HidePanel(Dock);
    } else
        Dock->setVisible(Value != 0);
}

// Toggles what the user sees: a showing panel is hidden (or its group minimised), another one brought into view.
void InvertPanel(TDockManager_ *Manager, QDockWidget *Dock)
{
    if (!Dock)
        return;
    if (Managed(Manager, Dock))
        Manager->TogglePanel(1, Dock);
    else
        Dock->setVisible(Dock->isHidden());
}

} // namespace

#define MIREL_PANEL_MEMBERS(NAME, DOCK)                                                                              \
    qint32 TMirel32_::GetVisible##NAME() { return MainForm() ? PanelShowing(DockManager, MainForm()->DOCK) : 0; }   \
    void TMirel32_::SetVisible##NAME(qint32 Value)                                                                   \
    {                                                                                                                \
        if (MainForm())                                                                                              \
            SetPanel(DockManager, MainForm()->DOCK, Value);                                                          \
        InvalidateActions();                                                                                         \
    }                                                                                                                \
    void TMirel32_::InvertVisible##NAME()                                                                            \
    {                                                                                                                \
        if (MainForm())                                                                                              \
            InvertPanel(DockManager, MainForm()->DOCK);                                                              \
        InvalidateActions();                                                                                         \
    }

MIREL_PANEL_MEMBERS(Categories, tbCategories)
MIREL_PANEL_MEMBERS(CreateLineParamsWindow, tbLinParams)
MIREL_PANEL_MEMBERS(EditParamsWindow, tbEditParams)
MIREL_PANEL_MEMBERS(SnapParamsWindow, tbSnap)
MIREL_PANEL_MEMBERS(DataTree, tbDataTree)

#undef MIREL_PANEL_MEMBERS

// ---------------------------------------------------------------------------------------------------------------
// Dialogs

bool TMirel32_::EditCategoriesByDialog()
{
    if (!Project || !Project->Categories())
        return false;
    if (!EditCategories(MainForm(), this, Project->Categories(), LanguageManager().get()))
        return false;
    MarkProjectModified();
    ReloadCategories();
    return true;
}

void TMirel32_::ReloadCategories()
{
    ClearCategoriesTree();
    TMainF *mainForm = MainForm();
    TCategories_ *categories = Project ? Project->Categories() : nullptr;
    if (!mainForm || !categories)
        return;
    TNodePoint *root = mainForm->tvCategories->Root();
    if (!root)
        return;
    // One node per category, holding it, with one child per subcategory, holding it; a subcategory's node carries
    // its kind, by which the tree draws its picture.
    for (int i = 0; i < categories->Count(); ++i) {
        TSubcategories_ *category = categories->GetItem(i);
        TNodePoint *node = root->AddChild(category->Name);
        node->Data = category;
        for (int j = 0; j < category->Count(); ++j) {
            TSubcategory_ *subcategory = category->GetItem(j);
            TNodePoint *child = node->AddChild(subcategory->Name);
            child->Data = subcategory;
            child->Attributes.Add(QStringLiteral("SubcategoryKind"), OleVariant(subcategory->Kind));
        }
    }
    mainForm->tvCategories->update();
}

void TMirel32_::RefreshCategories() { ReloadCategories(); }

void TMirel32_::CategoriesReplaced()
{
    // The subcategories the tree's nodes held are gone with the old categories.
    ReloadCategories();
}

namespace {

void ShowListWindow(QDialog *Window)
{
    if (Window)
        ShowModal(Window);
}

} // namespace

void TMirel32_::ShowColorTransfersWindow() { ShowListWindow(ColorTransfersWindow.get()); }
void TMirel32_::ShowSymbolLibsWindow() { ShowListWindow(SymbolLibsWindow.get()); }
void TMirel32_::ShowStyleLibsWindow() { ShowListWindow(StyleLibsWindow.get()); }
void TMirel32_::ShowSymbolTransfersWindow() { ShowListWindow(SymbolTransfersWindow.get()); }
void TMirel32_::ShowStyleTransfersWindow() { ShowListWindow(StyleTransfersWindow.get()); }

namespace {

TTemplateDialogContext TemplateContext(TMirel32_ *App)
{
    TTemplateDialogContext context;
    context.Templates = App->Templates.get();
    context.LanguageManager = App->LanguageManager().get();
    if (App->Options)
        context.TemplatesFolder = App->Options->Common()->TemplatesFolder();
    context.GetImage = [App](const QString &Name) {
        QIcon icon;
        if (TImageList_ *images = App->ImageList())
            images->GetIcon(Name, icon);
        return icon;
    };
    context.AddMessage = [App](quint32 Type, int Style, const QString &Text, const QString &Caption,
                               const QString &More) { return App->ShowMsg(Type, Style, Text, Caption, More); };
    return context;
}

} // namespace

void TMirel32_::ShowTemplatesWindow()
{
    if (Templates)
        ShowTemplateManager(MainForm(), TemplateContext(this));
}

QString TMirel32_::GetTemplateByDialog()
{
    if (!Templates)
        return {};
    const int index = ChooseTemplate(MainForm(), TemplateContext(this));
    if (index < 0 || index >= Templates->Count())
        return {};
    return Templates->Items(index)->FileName;
}

void TMirel32_::EditUserToolbar()
{
    if (EditUserToolBar(MainForm(), ActionsApplication(), UserToolbarNames, UserToolbarChoice) && UserToolbarInProject)
        MarkProjectModified();
}

qint32 TMirel32_::GetWFSParams(QString &Url, QString &UserID, QString &Password)
{
    return GetWFSParamsByDialog(MainForm(), LanguageManager().get(), Url, UserID, Password) ? 0 : 1;
}

QString TMirel32_::GetValidFolderForRasters()
{
    if (!Project || !Project->Settings())
        return {};
    TMRProjectSettings_ *settings = Project->Settings();
    const QString folder = settings->FolderForRasters();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    const QString fromDir = GetLangText(QStringLiteral("miRastersFromDir"), QStringLiteral("Rasters from folder"));
    const QString text =
        folder.isEmpty()
            ? FormatMessage(GetLangText(QStringLiteral("msNotSetFolderForRasters"),
                                        QStringLiteral("The folder for rasters is not set. Choose it now? (%s)")),
                            {fromDir})
            : FormatMessage(GetLangText(QStringLiteral("msNotValidFolderForRasters"),
                                        QStringLiteral("The folder for rasters %s does not exist. Choose another "
                                                       "one? (%s)")),
                            {folder, fromDir});
    if (MessageBox(MainForm(), text, QString(), MB_YESNO | MB_ICONWARNING) != IDYES)
        return folder;
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Folder;
    call.Title = GetLangText(QStringLiteral("caSysOSubstPathsSelect"), QStringLiteral("Select folder"));
    call.InitialDir = folder;
    call.FileName = folder;
    if (!ExecuteFileDialog(call) || call.FileName.isEmpty())
        return folder;
    settings->SetFolderForRasters(call.FileName);
    MarkProjectModified();
    return call.FileName;
}

// ---------------------------------------------------------------------------------------------------------------
// Named expressions

namespace {

TExpressionList_ *ExpressionListOf(TMRProject_ *Project, qint32 Flags)
{
    if (!Project)
        return nullptr;
    return (Flags & 1) ? Project->Expressions2() : Project->Expressions1();
}

qint32 ChosenExpression(TExpressionList_ *List, int Index, QString &Text, QString &Name)
{
    if (!List || Index < 0 || Index >= List->Count())
        return 1;
    Text = List->GetItem(Index)->Expression;
    Name = List->GetItem(Index)->Name;
    return 0;
}

} // namespace

qint32 TMirel32_::ShowExpressList(qint32 Flags, QWidget *Parent, const OleVariant &Table, const QString &Expression,
                                  QString &Text, QString &Name)
{
    TExpressionList_ *list = ExpressionListOf(Project, Flags);
    if (!list)
        return 1;
    QWidget *owner = Parent ? Parent : MainForm();
    const qint32 number = (Flags & 1) ? 2 : 1;
    int index = -1;
    if (Table.IsInterface()) {
        // A data entry, or a layer, whose data entry is taken.
        ComPtr<IUnknown> table = Table.AsUnknown();
        if (const ComPtr<IMapLegendItem> layer = table ? table.query<IMapLegendItem>() : nullptr) {
            ComPtr<IUnknown> entry;
            table = SUCCEEDED(layer->get_dataEntry(entry)) ? entry : nullptr;
        }
        index = ShowExpressListForTable(owner, this, list, number, table, Expression);
    } else if (Table.VType() == VT_I4 || Table.VType() == VT_UI4) {
        TDataItem_ *item = DataTree ? DataTree->IndexOfCacheTableID(Table.AsInteger()) : nullptr;
        index = ShowExpressListForDataItem(owner, this, list, number, item, Expression);
    } else if (Table.IsEmpty() || Table.IsNull())
        index = ShowExpressListForDataItem(owner, this, list, number, nullptr, Expression);
    else {
        Log(48, 0, QStringLiteral("showExpressList - the table must be a data interface or a table id"));
        return 1;
    }
    return ChosenExpression(list, index, Text, Name);
}

qint32 TMirel32_::ShowExpressListForExtTable(qint32 Flags, QWidget *Parent, const ComPtr<IUnknown> &OutsideTable,
                                             const QString &Expression, QString &Text, QString &Name)
{
    TExpressionList_ *list = ExpressionListOf(Project, Flags);
    if (!list)
        return 1;
    const int index =
        ::ShowExpressListForExtTable(Parent ? Parent : MainForm(), this, list, OutsideTable, Expression);
    return ChosenExpression(list, index, Text, Name);
}

qint32 TMirel32_::ShowExpressListForModel(qint32 Flags, QWidget *Parent, const QString &ModelName, qint32 ModelNode,
                                          const QString &Expression, QString &Text, QString &Name)
{
    TExpressionList_ *list = ExpressionListOf(Project, Flags);
    if (!list)
        return 1;
    const int index =
        ::ShowExpressListForModel(Parent ? Parent : MainForm(), this, list, ModelNode, ModelName, Expression);
    return ChosenExpression(list, index, Text, Name);
}

qint32 TMirel32_::GetExpressionText(qint32 Flags, const QString &ExpressionName, QString &Text, QString &Name)
{
    QString name = ExpressionName;
    if (name.startsWith(QLatin1Char('>')))
        name.remove(0, 1);
    if (name.endsWith(QLatin1Char('<')))
        name.chop(1);
    if (name.isEmpty())
        return 1;
    TExpressionList_ *list = ExpressionListOf(Project, Flags);
    return ChosenExpression(list, list ? list->IndexOfName(name) : -1, Text, Name);
}

// ---------------------------------------------------------------------------------------------------------------
// Opening and showing data

namespace {

// One path (a text) or an array of texts; false for anything else.
bool PathsOf(const OleVariant &Value, QStringList &Paths)
{
    if (Value.IsString()) {
        Paths << Value.AsString();
        return true;
    }
    if (!Value.IsArray())
        return false;
    for (qint32 i = Value.LowBound(); i <= Value.HighBound(); ++i) {
        const OleVariant element = Value.GetElement(i);
        if (!element.IsString())
            return false;
        Paths << element.AsString();
    }
    return true;
}

// The items' automation interfaces as one array, as the map windows take newly opened data.
OleVariant DataItemsVariant(const QList<TDataItem_ *> &Items)
{
    OleVariant array = OleVariant::CreateArray(0, qint32(Items.size()) - 1, varUnknown);
    for (int i = 0; i < Items.size(); ++i)
        array.PutElement(i, OleVariant::FromUnknown(ComPtr<IUnknown>(Items[i]->Automation.get())));
    return array;
}

} // namespace

bool TMirel32_::ShowInActiveMapWindow(TDataItem_ *Item)
{
    if (!Item || !MapWindows)
        return false;
    TMapWindow_ *window = ActiveMapWindow();
    if (!window)
        window = MapWindows->Add(0);
    if (!window || !window->Legend)
        return false;
    window->Legend->AddDataItem(Item);
    window->Refresh();
    return true;
}

qint32 TMirel32_::OpenAndShowMirelBlock(const QString &Path)
{
    if (!DataTree || !MapWindows || Path.isEmpty())
        return 1;
    ComPtr<IUnknown> entry;
    TDataItem_ *item = DataTree->FindMirelBlock(Path);
    if (!item)
        item = DataTree->OpenMirelBlock(Path, false, entry, -1);
    if (!item)
        return 1;
    ShowInActiveMapWindow(item);
    return 0;
}

qint32 TMirel32_::OpenAndShowOpenGISMDB(const QString &Path)
{
    if (!DataTree || !MapWindows || Path.isEmpty())
        return 1;
    TDataItem_ *item = DataTree->FindBySourcePath(Path);
    if (!item && QFileInfo(Path).isFile()) {
        ComPtr<IUnknown> entry;
        DataTree->OpenMDBFile(QFileInfo(Path).absoluteFilePath(), true, false, entry);
        item = entry ? DataTree->AddDataEntry(entry, true, true) : nullptr;
    }
    if (!item)
        return 1;
    ShowInActiveMapWindow(item);
    return 0;
}

qint32 TMirel32_::OpenAndShowMirelBlocksEx(qint32 Flags, const OleVariant &Blocks)
{
    QStringList paths;
    if (!DataTree || !MapWindows || !PathsOf(Blocks, paths))
        return 1;
    QList<TDataItem_ *> items;
    for (const QString &path : paths) {
        ComPtr<IUnknown> entry;
        if (TDataItem_ *item = DataTree->OpenMirelBlock(path, false, entry, -1))
            items.append(item);
    }
    if (items.isEmpty())
        return 1;
    return MapWindows->ActionAfterOpenData(Flags == 6 ? 2 : -Flags, DataItemsVariant(items), OleVariant(), true);
}

qint32 TMirel32_::OpenAndShowRastersEx(qint32 Flags, const OleVariant &Rasters)
{
    QStringList paths;
    if (!DataTree || !MapWindows || !PathsOf(Rasters, paths))
        return 1;
    if (!DataTree->Collection)
        DataTree->Collection = DataCollection();
    QList<TDataItem_ *> items;
    for (const QString &path : paths) {
        ComPtr<IUnknown> entry;
        // Connected: the windows make layers only on connected data.
        if (TDataItem_ *item = DataTree->OpenRaster(path, true, entry, -1))
            items.append(item);
    }
    if (items.isEmpty())
        return 1;
    return MapWindows->ActionAfterOpenData(Flags == 6 ? 2 : -Flags, DataItemsVariant(items), OleVariant(), true);
}

qint32 TMirel32_::OpenAndShowDPBlocks(qint32 Flags, const OleVariant &Blocks, const QString &DataPath)
{
    Q_UNUSED(Flags);
    // Blocks that are neither a path nor an array of paths are refused before anything closes.
    QStringList paths;
    if (!DataTree || !MapWindows || !PathsOf(Blocks, paths)) {
        Log(48, 0, QStringLiteral("openAndShowDPBlocks - ignored: the blocks must be a path or an array of paths"));
        return 1;
    }
    // 1.
    DataTree->BeginUpdate();
    MapWindows->BeginUpdate();
    MapWindows->BeginLegendUpdate();
    EnableApplication(2);
    bool failed = false;
    try {
        // 2. The blocks the data tree has open and that are not asked for go.
        const auto asked = [&paths](const QString &Path) {
            const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(Path));
            for (const QString &p : std::as_const(paths))
                if (QDir::cleanPath(QDir::fromNativeSeparators(p)).compare(clean, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        QStringList open;
        QList<TDataItem_ *> items;
        DataTree->ListMirelBlocks(open, items);
        for (int i = 0; i < items.size(); ++i)
            if (!asked(open.at(i)))
                items.at(i)->Remove();
        // 3. The blocks below the data path, each in the folders of its path below it.
        const QString base = QDir::fromNativeSeparators(DataPath).toLower();
        QList<TDataItem_ *> shown;
        for (const QString &path : std::as_const(paths)) {
            const QString lower = QDir::fromNativeSeparators(path).toLower();
            const qsizetype at = base.isEmpty() ? -1 : lower.indexOf(base);
            if (at < 0)
                continue;
            if (TDataItem_ *item = DataTree->FindMirelBlock(path)) {
                shown << item;
                continue;
            }
            const QString below = QDir::fromNativeSeparators(path).mid(at + base.size());
            const QString folders = QFileInfo(below).path();
            if (!folders.isEmpty() && folders != QLatin1String("."))
                DataTree->ForceFolderPath(nullptr, folders);
            ComPtr<IUnknown> entry;
            if (TDataItem_ *item = DataTree->OpenMirelBlock(path, false, entry, -1))
                shown << item;
        }
        if (!shown.isEmpty())
            MapWindows->ActionAfterOpenData(-1, DataItemsVariant(shown), OleVariant(), false);
    } catch (const std::exception &e) {
        failed = true;
        Log(16, 0, QStringLiteral("openAndShowDPBlocks - error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        failed = true;
        Log(16, 0, QStringLiteral("openAndShowDPBlocks - error"));
    }
    // 4.
    DataTree->EndUpdate();
    MapWindows->EndLegendUpdate();
    MapWindows->EndUpdate();
    if (TMapWindow_ *window = ActiveMapWindow())
        window->Refresh();
    EnableApplication(3);
    SetScreenCursor(crDefault);
    return failed ? E_UNEXPECTED : 1;
}

qint32 TMirel32_::IsOpenAndVisibleBlock(qint32, const QString &Path)
{
    TMapWindow_ *window = ActiveMapWindow();
    TDataItem_ *block = DataTree ? DataTree->FindMirelBlock(Path) : nullptr;
    if (!window || !block || !window->Legend)
        return 1;
    // The block and its tables, from the tree itself (a layer's pointer is only compared, never followed).
    QSet<const void *> items{block};
    QList<TDataItem_ *> pending{block};
    while (!pending.isEmpty()) {
        TDataItem_ *item = pending.takeLast();
        for (int c = 0; c < item->GetChildCount(); ++c) {
            items.insert(item->GetChildItem(c));
            pending.append(item->GetChildItem(c));
        }
    }
    for (int i = 0; i < window->Legend->Count(); ++i)
        if (items.contains(static_cast<TDataItem_ *>(window->Legend->GetItemByIndex(i)->DataItem)))
            return 0;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Layer names of objects

namespace {

QString LayerCaption(const TSubcategory_ *Subcategory, qint32 Flags)
{
    QString caption = Subcategory->Name;
    if (Flags == 1 && Subcategory->Owner)
        caption = Subcategory->Owner->Name + QLatin1Char('.') + caption;
    return caption;
}

// The subcategory kind of a table item's geometry: 0 point, 1 line, 2 area, 3 text; -1 for none.
qint32 SubcategoryKindOf(TDataItem_ *Table)
{
    if (!Table)
        return -1;
    if (Table->IsTextTable())
        return 3;
    const qint32 geometry = Table->GetGeometryType();
    return geometry >= 1 && geometry <= 6 ? (geometry - 1) % 3 : -1;
}

} // namespace

qint32 TMirel32_::LayerNameForExistsObject(qint32 Flags, qint32 TableId, qint32 Color, qint32 Symbol,
                                           QString &LayerName)
{
    if (!Project || !Project->Categories() || !DataTree)
        return 1;
    TDataItem_ *table = DataTree->IndexOfCacheTableID(TableId);
    if (!table)
        return 1;
    const QString name = table->GetEntryName();
    const qint32 kind = SubcategoryKindOf(table);
    TCategories_ *categories = Project->Categories();
    for (int c = 0; c < categories->Count(); ++c) {
        TSubcategories_ *category = categories->GetItem(c);
        for (int s = 0; s < category->Count(); ++s) {
            TSubcategory_ *sub = category->GetItem(s);
            if (sub->Kind != kind
                || (sub->Table.compare(name, Qt::CaseInsensitive) != 0
                    && sub->GetTableDisplayName().compare(name, Qt::CaseInsensitive) != 0))
                continue;
            if (kind != 3 && (sub->Color != TColor(Color) || sub->Symbol != Symbol))
                continue;
            LayerName = LayerCaption(sub, Flags);
            return 0;
        }
    }
    return 1;
}

qint32 TMirel32_::LayerNameForNewObject(qint32 Flags, qint32 Geometry, QString &LayerName)
{
    const bool text = Geometry == 17;
    if (!text && (Geometry < 1 || Geometry > 6))
        return 1;
    if (!Project || !Project->Categories() || !DataTree)
        return 1;
    TDataItem_ *table = DataTree->GetEditedTable(Geometry);
    if (!table)
        return 1;
    const QString name = table->GetEntryName();
    TSubcategory_ *found = nullptr;
    if (text)
        found = Project->Categories()->FindSubcategoryByTable(name, 0, 0, true, true);
    else {
        const qint32 kind = (Geometry - 1) % 3 + 1;
        TColorSymbolSett_ *setting = kind == 1   ? Project->DefaultPoint()
                                     : kind == 2 ? Project->DefaultLine()
                                                 : Project->DefaultArea();
        if (!setting)
            return 1;
        found = Project->Categories()->FindSubcategoryByTable(name, TColor(setting->Color), setting->Symbol, true,
                                                              false);
    }
    if (!found)
        return 1;
    LayerName = LayerCaption(found, Flags);
    return 0;
}

qint32 TMirel32_::DataWithPossiblyLostTables()
{
    const ComPtr<ITDataCollection> collection = DataCollection();
    if (!collection || collection->count() == 0)
        return 1;
    static const QStringList notOwn{QStringLiteral("OGIS_GEOMETRY"), QStringLiteral("nummer"),
                                    QStringLiteral("number"), QStringLiteral("cislo")};
    const auto isOwn = [](const QString &Field) {
        if (Field.isEmpty() || Field.startsWith(QLatin1Char('_')))
            return false;
        for (const QString &name : notOwn)
            if (Field.compare(name, Qt::CaseInsensitive) == 0)
                return false;
        return true;
    };
    for (qint32 i = 0; i < collection->count(); ++i) {
        const ComPtr<ITDataEntry> entry = collection->item(i);
        const ComPtr<ITSimpleFeatureEntry> database = entry.query<ITSimpleFeatureEntry>();
        if (!database || database->entryType() != DATAENTRY_DATABASE)
            continue;
        // A server's tables are not read here: their data sets would wait for the server as long as it keeps silent.
        if (const ComPtr<IMRRemoteSource> remote = database->dataSource().query<IMRRemoteSource>();
            remote && remote->remoteSource())
            continue;
        const ComPtr<ITSimpleFeatureTables> tables = database->tables();
        if (!tables)
            continue;
        for (qint32 t = 0; t < tables->count(); ++t) {
            try {
                const ComPtr<ITSimpleFeatureTable> table = tables->item(t);
                if (!table || table->entryType() != DATAENTRY_TABLE || !table->connected())
                    continue;
                const ComPtr<ITDataSet> data = CoTDataSet::Create();
                if (!data)
                    continue;
                data->open(table);
                bool own = false;
                // Every field counts, the last one too.
                for (qint32 f = 0; f < data->fieldCount() && !own; ++f)
                    own = isOwn(data->field(f).Name);
                const qint64 records = data->recordCount();
                data->close();
                if (!own && records == 0)
                    return 0;
            } catch (...) {
                DebugLogException(QStringLiteral("TMirel32_.DataWithPossiblyLostTables"));
            }
        }
    }
    return 1;
}

qint32 TMirel32_::DrawTextStyle(qint32, QPainter &DC, const QString &StyleLibrary, qint32 Style, const QString &)
{
    if (!StyleLibs)
        return 1;
    const auto drawFrom = [&DC, Style](TStyleLibsItem *Item) {
        TSymbolTransferDraw *draw = Item ? Item->Draw.get() : nullptr;
        if (!draw)
            return false;
        for (int i = 0; i < draw->GetCount() && i < draw->Images.size(); ++i) {
            const OleVariant value = draw->GetItemValue(i);
            if (value.IsNumeric() && value.AsInteger() == Style) {
                // The sample as the lists show it: a cell of the drawing's sample size at (0, 0).
                DrawSymbolTransferImage(&DC, i, QRect(0, 0, draw->GetImageWidth(), draw->GetImageHeight()), draw);
                return true;
            }
        }
        return false;
    };
    try {
        // The library named by its file when it is open, else the first one that holds the style.
        if (TStyleLibsItem *named = StyleLibrary.isEmpty() ? nullptr : StyleLibs->ItemByFile(StyleLibrary))
            return drawFrom(named) ? 0 : 1;
        const int index = StyleLibs->IndexOfStyle(Style);
        return index >= 0 && drawFrom(StyleLibs->GetItem(index)) ? 0 : 1;
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("drawTextStyle - error: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Cache, full screen, cadastral connector

qint32 TMirel32_::ClearCacheMemory()
{
    try {
        if (Options && Options->Edit()->WarnBeforeClearMemory()) {
            bool checked = false;
            if (!ShowRememberDialog(MainForm(), GetLangText(QStringLiteral("btOK"), QStringLiteral("OK")),
                                    GetLangText(QStringLiteral("btCancel"), QStringLiteral("Cancel")),
                                    GetLangText(QStringLiteral("txWarning"), QStringLiteral("Warning")),
                                    GetLangText(QStringLiteral("caMemDlgWarnBeforeClearMemory"),
                                                QStringLiteral("Clear the memory of the cache?")),
                                    GetLangText(QStringLiteral("caMemDlgWarnBeforeClearMemoryW"),
                                                QStringLiteral("Do not ask again")),
                                    checked))
                return 1;
            Options->Edit()->SetWarnBeforeClearMemory(!checked);
        }
        const ComPtr<IMRCache> cache = KernelIntf ? KernelIntf->cache() : nullptr;
        if (!cache)
            return 1;
        return SUCCEEDED(cache->clearMemory()) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

void TMirel32_::FullScreen(qint32 Flags)
{
    if (Flags != 0 || !MapWindows)
        return;
    for (int i = 0; i < MapWindows->Count(); ++i)
        MapWindows->Items(i)->ToggleLegendForFullScreen(Flags);
    ShowedFullScreen = !ShowedFullScreen;
}

void TMirel32_::DestroyMirelPellin()
{
    DestroyPellinConnector();
    InvalidateActions();
}

// ---------------------------------------------------------------------------------------------------------------
// The main window's input forwarded to the kernel

namespace {

class TMainFormInputFilter : public QObject {
public:
    TMainFormInputFilter(TMirel32_ *Application, QObject *Parent)
        : QObject(Parent)
        , App(Application)
    {
    }
    TMirel32_ *App;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        switch (Event->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(Event);
            App->MainFormKeyDown(key->key() == Qt::Key_Escape ? 27 : key->key(), key->modifiers());
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto *mouse = static_cast<QMouseEvent *>(Event);
            App->MainFormMouseDown(mouse->button(), mouse->modifiers(), mouse->position().toPoint(),
                                   Event->type() == QEvent::MouseButtonDblClick);
            break;
        }
        case QEvent::MouseMove: {
            const auto *mouse = static_cast<QMouseEvent *>(Event);
            App->MainFormMouseMove(mouse->buttons(), mouse->modifiers(), mouse->position().toPoint());
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(Watched, Event);
    }
};

} // namespace

void TMirel32_::InstallMainFormInput()
{
    if (TMainF *mainForm = MainForm())
        mainForm->installEventFilter(new TMainFormInputFilter(this, mainForm));
}

void TMirel32_::MainFormKeyDown(qint32 Key, Qt::KeyboardModifiers Shift)
{
    if (!KernelIntf)
        return;
    if (Key == 27 && MapWindows)
        MapWindows->AbortDrawing();
    qint32 handled = 1;
    KernelIntf->onKeyDown(OleVariant::FromI4(qint32(WidgetHandle(MainForm()))), ShiftStateToKeyFlags(Shift), Key,
                          handled);
}

void TMirel32_::MainFormMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &Position,
                                  bool DoubleClick)
{
    if (!KernelIntf)
        return;
    TMainF *mainForm = MainForm();
    const OleVariant key = OleVariant::FromI4(qint32(WidgetHandle(mainForm)));
    const qint32 shift = ShiftStateToKeyFlags(Shift, Button);
    // A plain click reaches the kernel once.
    qint32 handled = 1;
    KernelIntf->onMouseDown(key, MouseButtonToKeyFlags(Button), shift, Position.x(), Position.y(), handled);
    if (Button == Qt::RightButton && handled == 1 && mainForm) {
        const QPoint global = mainForm->mapToGlobal(Position);
        ShowPopupMenuByName(QStringLiteral("windowMain"), global.x(), global.y(), nullptr, OleVariant());
    }
    if (DoubleClick) {
        qint32 cont = 1;
        KernelIntf->onDblClick(key, MouseButtonToKeyFlags(Button), shift, Position.x(), Position.y(), cont);
    }
}

void TMirel32_::MainFormMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, const QPoint &Position)
{
    if (!KernelIntf)
        return;
    qint32 cont = 1;
    KernelIntf->onMouseMove(OleVariant::FromI4(qint32(WidgetHandle(MainForm()))), 0, ShiftStateToKeyFlags(Shift, Buttons),
                            Position.x(), Position.y(), cont);
}

bool TMirel32_::MainFormHelp(const QString &ContextFile, const QString &Topic)
{
    if (!KernelIntf || !HelpHook)
        return false;
    if (!HelpContextReader)
        HelpContextReader = std::make_unique<THelpContextReader_>();
    try {
        if (HelpContextReader->Count() == 0 && !ContextFile.isEmpty())
            HelpContextReader->LoadFromHelpFile(ContextFile);
    } catch (...) {
        return false;
    }
    const int index = HelpContextReader->IndexOfName(Topic);
    if (index < 0)
        return false;
    HelpHook->ShowContext(HelpContextReader->Items(index)->ContextID);
    return true;
}

bool TMirel32_::MayAskMapWindowClose()
{
    return MapWindowCloseQuery && Options && Options->Common()->MapWindowCloseQuery();
}

// ---------------------------------------------------------------------------------------------------------------
// Kernel commands of the edit panels and the Window menu

void TMirel32_::RegisterServiceCommands()
{
    const ComPtr<IMRCommandManager> manager = KernelIntf ? KernelIntf->commandManager() : nullptr;
    if (!manager)
        return;
    const auto add = [&manager](const QString &Name, std::function<void()> Run, std::function<bool()> Checked = {}) {
        TKernelCommand command;
        command.Name = Name;
        command.Execute = [Run](qint32, QString &) {
            Run();
            return 0;
        };
        command.Checked = std::move(Checked);
        manager->registerCommand(command);
    };
    add(QStringLiteral("nextWindow"), [this] { NextWindow(); });
    add(QStringLiteral("previousWindow"), [this] { PreviousWindow(); });
    add(QStringLiteral("selectWindowByDialog"), [this] { SelectWindowByDialog(); });
}
