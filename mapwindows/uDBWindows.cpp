/*
 * Opens, binds, saves and closes the windows that show database tables in a grid, and shows a
 * grid's selection on a map. The collection creates a window, which builds its form, enters the
 * kernel's registry under its window handle and prepares a view entry; the opener then binds the
 * grid to a table, recordset or parent grid. The grid's table key is the link back to the data
 * tree, so saving, the registry entry and the read-only state depend on it being set. Form and
 * window own each other's end: a destroyed form deletes its window, and a window deleted first
 * takes its form along. Closing moves a window to a second list, from which any survivor is freed
 * later.
 */
#include "mapwindows/uDBWindows.h"
#include "outside/uSubstPathManager.h"
#include "mapwindows/uMapWindowsHost.h"
#include "mapwindows/uWindowHelpers.h"
#include "legend/uLegendHost.h"
#include "legend/uMapGeometry.h"
#include "platform/uPlatformLog.h"

#include "mapwindows/uMapWindowsDataTree.h"
#include "foundation/uActions.h"
#include "foundation/uConvertTools.h"
#include "foundation/uImages.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRActiveDBGridIntf.h"
#include "outside/uMRAdo.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtDebug>

using namespace windowhelpers;

namespace {
enum : qint32 { DBW_LOG_ERROR = 16, DBW_LOG_TRACE = 64 };
const QString DBWindowsLogSource = QStringLiteral("IDBWindows");
// The kernel object that stands for the active window: refreshed on activation, and cleared on
// deactivation, on close and when the form is destroyed, so that scripts do not keep a window that
// has gone.
const QString ActiveObject = QStringLiteral("databaseWindows.activeDBWindow");

// A null application gives a null kernel, so callers have one pointer to test; the two functions
// below follow the same rule.
IMirelKernel *KernelOf(IMapWindowsHost *Application)
{
    return Application ? Application->Kernel() : nullptr;
}

TActions_ *ActionsOf(IMapWindowsHost *Application)
{
    return Application ? Application->Actions() : nullptr;
}

IMapWindowsDataTree *TreeOf(IMapWindowsHost *Application)
{
    return Application ? Application->MapWindowsDataTree() : nullptr;
}

// The cursor pushed for an opener, popped when it leaves (also by an exception).
class TCursorScope {
public:
    explicit TCursorScope(IMapWindowsHost *Application)
        : FApplication(Application)
    {
        // The push and the pop test the same pointer, which does not change in between, so they
        // stay paired with or without an application.
        if (FApplication) FApplication->PushCursor(crHourGlass);
    }
    ~TCursorScope()
    {
        if (FApplication) FApplication->PopCursor();
    }

private:
    IMapWindowsHost *FApplication;
};

// The map control a grid shows its selection in (nil when none).
ComPtr<IMirOcxCtr> SelectionControlOf(TMRActiveDBGrid *Grid)
{
    if (!Grid) return {};
    // The grid hands out a variant; an empty one or one with a null interface gives an empty
    // pointer here, which callers take as "no map".
    const OleVariant v = Grid->SelectionMapControl();
    return v.IsInterface() && v.AsUnknown() ? v.AsUnknown().query<IMirOcxCtr>() : ComPtr<IMirOcxCtr>();
}

ComPtr<IViewColl> ViewCollOf(const ComPtr<IMirOcxCtr> &Control)
{
    return Control ? Control->SubObject(QStringLiteral("ViewColl")).query<IViewColl>() : ComPtr<IViewColl>();
}

// Finds the entry by object identity, not by its properties, since two windows on one table have
// entries that look alike. A null collection or entry gives -1, the same answer as an entry that
// is not there.
qint32 IndexOfEntry(const ComPtr<IViewColl> &Coll, const ComPtr<IViewEntry> &Entry)
{
    if (!Coll || !Entry) return -1;
    for (qint32 i = 0, n = Coll->Count(); i < n; ++i)
        if (SameObject(Coll->Item(OleVariant(i)).get(), Entry.get())) return i;
    return -1;
}

// The table entry of a data-tree table item; nil for anything else.
ComPtr<ITSimpleFeatureTable> TableOf(const IMapWindowsDataItem *Item)
{
    return Item && Item->GetKind() == di_table ? Item->GetEntry().query<ITSimpleFeatureTable>()
                                               : ComPtr<ITSimpleFeatureTable>();
}

// Read-only unless the item is ready for editing and belongs to the edited database.
bool ReadOnlyFor(IMapWindowsDataItem *Item)
{
    return !(Item->ReadyForEdit() && Item->BelongsToEditedDatabase());
}
} // namespace

// The text of the record counts panel: two blanks, the first count, "/" and the second, with thousands separators.
QString RecordCountsText(qint64 First, qint64 Second)
{
    // For example 1234 and 56789 give "  1,234/56,789" where the thousands separator is a comma.
    // The counts pass through double, which holds whole numbers exactly up to 2^53.
    return QStringLiteral("  ") + FormatFloat(QStringLiteral("#,##0"), double(First)) + QLatin1Char('/')
        + FormatFloat(QStringLiteral("#,##0"), double(Second));
}

// ---------------------------------------------------------------------------------------------------------------
// Creation and destruction

TDBWindow_::TDBWindow_(IMapWindowsHost *Application, TDBWindowF *Form)
    : TWindow_(nullptr, Form)
    , Application(Application)
{
}

TDBWindowChild_::TDBWindowChild_(IMapWindowsHost *Application, TDBWindowChildF *Form)
    : TDBWindow_(Application, Form)
{
}

// Runs the maker and then Construct under one handler, so the two Create methods differ just in
// the classes they make and in the child flag. An exception does not reach the caller: it is
// logged and the result is null, which callers must test. If the maker itself throws, window is
// still null and there is nothing to undo.
template<class W, class F> W *TDBWindow_::CreateWith(IMapWindowsHost *Application, F &&Make, bool Child, qint32 Flags)
{
    if (Application) Application->WriteLog(DBW_LOG_TRACE, 0, LogSource, DBWindowsLogSource, 1, 0);
    W *window = nullptr;
    try {
        window = Make();
        window->Construct(Child, Flags);
        return window;
    } catch (const std::exception &e) {
        if (Application)
            Application->WriteLog(DBW_LOG_ERROR, 0, QStringLiteral("IDBWindow - error: ") + ExceptionMessage(e),
                                  LogSource, 1, 0);
    } catch (...) {
        if (Application)
            Application->WriteLog(DBW_LOG_ERROR, 0, QStringLiteral("IDBWindow - error: "), LogSource, 1, 0);
    }
    // The half-built window goes with its form; the kernel forgets it; the caller gets none.
    if (window) {
        // Set before the teardown, so that activation changes caused by the vanishing form return
        // at once from FormActivate and FormDeactivate.
        window->Closing = true;
        // Construct may have failed before or after it registered the handle, so the registry is
        // asked first.
        if (IMirelKernel *kernel = KernelOf(Application))
            if (const auto reg = kernel->databaseWindows(); reg && reg->indexOf(window->WindowHandle) >= 0)
                reg->unregisterWindow(window->WindowHandle);
        // The frame is looked up now because deleting the window cuts the tie between form and
        // frame. The destructor merely schedules the frame's deletion; the guarded pointer allows
        // it to be deleted at once, or skipped if it has gone already.
        QPointer<QMdiSubWindow> sub
            = window->Form ? qobject_cast<QMdiSubWindow *>(window->Form->parentWidget()) : nullptr;
        delete window;
        delete sub.data();
    }
    return nullptr;
}

TDBWindow_ *TDBWindow_::Create(IMapWindowsHost *Application)
{
    return CreateWith<TDBWindow_>(
        Application, [&] { return new TDBWindow_(Application, new TDBWindowF); }, false, 0);
}

TDBWindowChild_ *TDBWindowChild_::Create(IMapWindowsHost *Application, qint32 Flags)
{
    return CreateWith<TDBWindowChild_>(
        Application, [&] { return new TDBWindowChild_(Application, new TDBWindowChildF); }, true, Flags);
}

// Builds the window in a fixed order: the form is shown before its handle is taken, the handle
// exists before the kernel registers it, and the form's handlers are attached after both, so
// events raised while the form is being shown find no handler. A failed OleCheck leaves by
// exception and CreateWith takes the half-built window down.
void TDBWindow_::Construct(bool Child, qint32 Flags)
{
    TDBWindowF *form = GetForm();
    // Step 1.
    MarkModified();
    // Step 2.
    if (Application) {
        if (TImageList_ *images = Application->ImageList()) {
            QIcon icon;
            // The icon is set only when the image list has one under this name; otherwise the form
            // keeps its default.
            if (images->GetIcon(QStringLiteral("_window_DB"), icon)) form->setWindowIcon(icon);
        }
        form->AttachKernel(ComPtr<IMirelKernel>(Application->Kernel()));
        if (Application->LanguageManager())
            form->setWindowTitle(Application->GetLangText(QStringLiteral("caDBWindow")));
    }
    if (QMdiArea *area = MdiArea(Application)) {
        QMdiSubWindow *sub = area->addSubWindow(form);
        // Closing the frame deletes it together with the form inside it, and the form's OnDestroy
        // handler below then deletes this object.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // The form is the connection's context, so Qt drops the connection when the form dies.
        // Activating another frame, or none, passes false and so deactivates this form.
        QObject::connect(area, &QMdiArea::subWindowActivated, form,
                         [form](QMdiSubWindow *w) { form->SetActiveState(w && w->widget() == form); });
    }
    form->show();
    // This handle is the window's key in the kernel's registry: UpdateRegistryEntry, FormClose and
    // the cleanup in CreateWith look the window up by it.
    WindowHandle = WidgetHandle(form);
    // Step 3.
    if (TwinMaker)
        if ((Twin = TwinMaker())) Twin->SetWindow(this);
    // The owner is remembered because the destructor has to take the window out of that list
    // again.
    if (Application && Application->GetWindows()) {
        Owner = Application->GetWindows();
        Owner->Add(QString(), this, 0);
    }
    // One wrapper is made for the life of the window and shared by the registry entry and Grid(),
    // which stops handing it out once the form or its grid has gone.
    FGrid = ComPtr<IUnknown>(new TMRActiveDBGridIntf(form->Grid));
    // Step 4.
    if (IMirelKernel *kernel = KernelOf(Application))
        if (const auto reg = kernel->databaseWindows()) {
            ComPtr<IMRWindowEntry> entry;
            // Registered with an empty data entry, as no table is bound yet; UpdateRegistryEntry
            // fills it in once the grid has its table key.
            OleCheck(reg->registerWindow(WindowHandle, ComPtr<IUnknown>(), entry));
            if (entry) {
                entry->setGrid(FGrid);
                entry->setDataEntry(ComPtr<IUnknown>());
            }
        }
    // Step 5.
    form->OnActivate = [this](QObject *) { FormActivate(); };
    form->OnDeactivate = [this](QObject *) { FormDeactivate(); };
    form->OnCloseQuery = [this](QObject *, bool &canClose) { FormCloseQuery(canClose); };
    form->OnClose = [this](QObject *) { FormClose(); };
    // Runs when the form goes first, for instance with its frame. It deletes the window, whose
    // destructor sees that the form is being destroyed and does not delete it again. FDestroyed
    // prevents a second delete when the destructor is already running.
    form->OnDestroy = [this](QObject *) {
        if (Application) try {
                Application->ClearKernelObject(ActiveObject);
            } catch (...) {
                // The form is being destroyed: a kernel that cannot forget it has nobody left to tell.
            }
        if (!FDestroyed) delete this;
    };
    form->OnStartDrawObjects = [this](TMRActiveDBGrid *g) { GridStartDrawObjects(g); };
    form->OnPostEdit = [this](TMRActiveDBGrid *g) { GridPostEdit(g); };
    form->OnChangeRecsCounts = [this](TMRActiveDBGrid *g) { GridChangeRecsCounts(g); };
    // Child windows get no edit mode handlers; posting, drawing and counting work the same for
    // both kinds.
    if (!Child) {
        form->OnEndEditMode = [this](TMRActiveDBGrid *g) { GridEndEditMode(g); };
        form->OnStartEditMode = [this](TMRActiveDBGrid *g) { GridStartEditMode(g); };
    }
    // Step 6.
    SelectionEntry = CoViewEntry::Create();
    // The entry begins with neutral settings and no table. BindSelectionEntry gives it the table,
    // geometry and colours, and GridStartDrawObjects puts it into a map's collection; until then
    // nothing draws it.
    OleCheck(SelectionEntry->setProperty(QStringLiteral("Kind"), OleVariant(qint32(VIEWKIND_VECTOR))));
    OleCheck(SelectionEntry->setProperty(QStringLiteral("Shown"), OleVariant(qint32(1))));
    OleCheck(SelectionEntry->setProperty(QStringLiteral("Locatable"), OleVariant(qint32(0))));
    OleCheck(SelectionEntry->setProperty(QStringLiteral("MinScale"), OleVariant(qint32(0))));
    OleCheck(SelectionEntry->setProperty(QStringLiteral("MaxScale"), OleVariant(qint32(0))));
    if (Application) {
        // Both transfers are optional: when the application has none, the property is left as the
        // new entry had it.
        if (Application->GetStdColorTransfer())
            OleCheck(SelectionEntry->setProperty(QStringLiteral("Transfer1"),
                                                 OleVariant(ComPtr<IUnknown>(Application->GetStdColorTransfer()))));
        if (Application->GetStdSymbolTransfer())
            OleCheck(SelectionEntry->setProperty(QStringLiteral("Transfer2"),
                                                 OleVariant(ComPtr<IUnknown>(Application->GetStdSymbolTransfer()))));
    }
    OleCheck(SelectionEntry->setProperty(QStringLiteral("Mode1"), OleVariant(qint32(smConstant))));
    OleCheck(SelectionEntry->setProperty(QStringLiteral("Mode2"), OleVariant(qint32(smConstant))));
    OleCheck(SelectionEntry->setProperty(QStringLiteral("Transparent"), OleVariant(true)));
    OleCheck(SelectionEntry->setProperty(QStringLiteral("Transparency"), OleVariant(qint32(0))));
    // Step 7, and the child form's differences.
    if (Child) {
        if (auto *childForm = qobject_cast<TDBWindowChildF *>(form)) childForm->ApplyFlags(Flags);
        // The child's navigator is linked here because AddByParentWindowEx does not call
        // LinkNavigator, as the other openers do after binding their grids.
        form->DBNavigator->SetLink(form->Grid->LinkID());
    } else if (TActions_ *actions = ActionsOf(Application)) {
        actions->SuspendPlainShortCuts();
    }
}

// Reached in two ways: from the form's OnDestroy handler, or by a direct delete while the form
// still lives. In both cases the window first leaves everything that points to it, then cuts the
// form's handlers, and deletes the form only in the second case.
TDBWindow_::~TDBWindow_()
{
    // Tells the OnDestroy handler that the object is already going, so it must not delete it
    // again.
    FDestroyed = true;
    // The twin is reference counted and may outlive the window, so its pointer back is cleared
    // before the window goes.
    if (Twin) Twin->SetWindow(nullptr);
    Twin = nullptr;
    // Remove notes the window in the list of closed ones through a guarded pointer, which turns
    // null when this object has gone, so FreeClosedWindows passes over it.
    if (Collection) Collection->Remove(this);
    if (Application) Application->RemoveFromWindowList(this);
    if (Owner) Owner->Remove(this);
    SelectionEntry = nullptr;
    if (Application) Application->InvalidateActions();
    TDBWindowF *form = GetForm();
    // From here on GetForm() and the methods built on it answer null, even if something calls back
    // during the rest of the teardown.
    Form = nullptr;
    if (form) {
        // The handlers hold this object's address. They are emptied before the form is deleted,
        // because its own destruction could otherwise call into a window that is half gone.
        form->OnActivate = nullptr;
        form->OnDeactivate = nullptr;
        form->OnCloseQuery = nullptr;
        form->OnClose = nullptr;
        form->OnDestroy = nullptr;
        form->OnStartDrawObjects = nullptr;
        form->OnPostEdit = nullptr;
        form->OnChangeRecsCounts = nullptr;
        form->OnEndEditMode = nullptr;
        form->OnStartEditMode = nullptr;
        form->OnFormClose = nullptr;
        form->OnFormResize = nullptr;
        if (!form->Destroying()) {
            // Not freed through the form: the form goes with the window.
            QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
            // Taken out of the frame first, so that the frame does not count the form among its
            // children. The frame itself goes from the event loop, since this destructor may be
            // running inside one of the frame's own events.
            form->setParent(nullptr);
            delete form;
            if (sub) sub->deleteLater();
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Small services

void TDBWindow_::Trace(const QString &Text, qint32 Category)
{
    if (Application) Application->WriteLog(DBW_LOG_TRACE, 0, Text, LogSource, Category, 0);
}

void TDBWindow_::LogError(const QString &Text)
{
    if (Application) Application->WriteLog(DBW_LOG_ERROR, 0, Text, LogSource, 1, 0);
}

void TDBWindow_::MarkModified()
{
    if (Application) Application->MarkProjectModified();
}

// Form is a guarded pointer, so the result is null after the form has been destroyed; callers test
// it on each use and do not keep it.
TDBWindowF *TDBWindow_::GetForm() const
{
    return qobject_cast<TDBWindowF *>(Form.data());
}

TDBWindowChildF *TDBWindowChild_::ChildForm() const
{
    return qobject_cast<TDBWindowChildF *>(Form.data());
}

// The wrapper stays in FGrid until the window goes, but is handed out only while there is a grid
// behind it.
ComPtr<IUnknown> TDBWindow_::Grid() const
{
    return GetForm() && GetForm()->Grid ? FGrid : ComPtr<IUnknown>();
}

TMRActiveDBGrid *TDBWindow_::GridControl() const
{
    return GetForm() ? GetForm()->Grid : nullptr;
}

TMRActiveDBNavigator *TDBWindow_::Navigator() const
{
    return GetForm() ? GetForm()->DBNavigator : nullptr;
}

// Looks the item up afresh on each call, so a table that has left the data tree gives null and not
// a stale pointer. A grid without a table key also gives null; SaveToXML and FormActivate use this
// as the test for a window with an open table.
IMapWindowsDataItem *TDBWindow_::DataItem() const
{
    TMRActiveDBGrid *grid = GridControl();
    IMapWindowsDataTree *tree = TreeOf(Application);
    if (!grid || !tree || grid->TableKey().isEmpty()) return nullptr;
    return tree->FindTable(grid->TableKey());
}

// Closes the frame where there is one, because the frame carries the delete-on-close attribute;
// closing the form alone would leave an empty frame behind. The close can be refused in
// FormCloseQuery, so the window may still be open afterwards.
void TDBWindow_::Close()
{
    QWidget *form = Form.data();
    if (!form) return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        sub->close();
    else
        form->close();
}

// The frame is made active before the form takes the focus, since keyboard focus within an MDI
// area follows the active frame.
void TDBWindow_::SetActive()
{
    QWidget *form = Form.data();
    if (!form) return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget())) {
        sub->show();
        if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
    }
    form->show();
    form->setFocus();
}

// Keeps the application's window list in step with the title. The caption is stored by SaveToXML,
// so a change of it modifies the project.
void TDBWindow_::DoSetCaption(const QString &Text)
{
    TWindow_::DoSetCaption(Text);
    if (Application) {
        Application->RenameInWindowList(this, Text);
        Application->MarkProjectModified();
    }
}

// Called by the openers after the grid has been bound to its data.
void TDBWindow_::LinkNavigator()
{
    if (TMRActiveDBGrid *grid = GridControl())
        if (TMRActiveDBNavigator *navigator = Navigator()) navigator->SetLink(grid->NavigatorLink());
}

// Gives the kernel the data entry behind the grid. The item is found through the grid's table key,
// so the key must be set before this call; without an item the entry is emptied. A window that is
// not registered is left alone.
void TDBWindow_::UpdateRegistryEntry()
{
    IMirelKernel *kernel = KernelOf(Application);
    const auto reg = kernel ? kernel->databaseWindows() : ComPtr<IMRWindowRegistry>();
    const qint32 index = reg ? reg->indexOf(WindowHandle) : -1;
    if (index < 0) return;
    if (const auto entry = reg->item(index)) {
        IMapWindowsDataItem *item = DataItem();
        entry->setDataEntry(item ? item->GetEntry() : ComPtr<IUnknown>());
    }
}

// Describes the table to the view entry that draws this window's selection: its source, geometry
// and coordinate system, and the project's highlight style. An item that is not a table, or has no
// entry, changes nothing, not even the status bar.
void TDBWindow_::BindSelectionEntry(IMapWindowsDataItem *Item)
{
    const ComPtr<ITSimpleFeatureTable> table = TableOf(Item);
    if (!table) return;
    if (Application && Application->GetStatusBar()) {
        const IMapWindowsDataItem *database = Item->GetParentItem();
        Application->GetStatusBar()->SetDBWindowLayout();
        // Shown as database and table, for example "City\Roads"; a table without a parent item
        // gives "\Roads".
        Application->GetStatusBar()->SetDBInfoText((database ? database->GetCaption() : QString()) + QLatin1Char('\\')
                                              + Item->GetCaption());
    }
    if (!SelectionEntry) return;
    const qint32 geometry = table->geometryType();
    // Geometry types 1 and 4 are drawn with the point settings, and these are also the two for
    // which the entry is made non-transparent.
    const bool points = geometry == 1 || geometry == 4;
    SelectionEntry->setProperty(QStringLiteral("GeometryType"), OleVariant(geometry));
    SelectionEntry->setProperty(QStringLiteral("TableName"), OleVariant(table->name()));
    SelectionEntry->setProperty(QStringLiteral("SourceText1"), OleVariant(table->sourceText1()));
    SelectionEntry->setProperty(QStringLiteral("SourceText2"), OleVariant(table->sourceText2()));
    SelectionEntry->setProperty(QStringLiteral("TableID"), OleVariant(table->tableID()));
    SelectionEntry->setProperty(QStringLiteral("Transparent"), OleVariant(!points));
    // The records the map control draws come from the table itself.
    SelectionEntry->setProperty(QStringLiteral("DataEntry"), OleVariant(ComPtr<IUnknown>(table)));
    // Without a project the colour, symbol and transparency keep the values they had before.
    if (TMRProjectSettings_ *settings
        = Application && Application->GetProject() ? Application->GetProject()->Settings() : nullptr) {
        // These zeros are what a geometry type outside 1 to 6 gets.
        qint32 color = 0, symbol = 0, transparency = 0;
        // The types fall into pairs that differ by 3: type 5, for example, takes the line colour,
        // symbol and transparency just as type 2 does.
        switch (geometry) {
        case 1:
        case 4:
            color = settings->HighLightPointsColor();
            symbol = settings->HighLightPointsSymbol();
            transparency = settings->HighLightPointsTransparency();
            break;
        case 2:
        case 5:
            color = settings->HighLightLinesColor();
            symbol = settings->HighLightLinesSymbol();
            transparency = settings->HighLightLinesTransparency();
            break;
        case 3:
        case 6:
            color = settings->HighLightAreasColor();
            symbol = settings->HighLightAreasSymbol();
            transparency = settings->HighLightAreasTransparency();
            break;
        default:
            break;
        }
        SelectionEntry->setProperty(QStringLiteral("Value1"), OleVariant(color));
        SelectionEntry->setProperty(QStringLiteral("Value2"), OleVariant(symbol));
        SelectionEntry->setProperty(QStringLiteral("Transparency"), OleVariant(transparency));
    }
    // The table's own coordinate system code, read back when the transformation to a map is worked
    // out in GridStartDrawObjects and UpdateSelectionTransformations.
    SelectionEntry->setProperty(QStringLiteral("CSID"), OleVariant(table->csID()));
}

// ---------------------------------------------------------------------------------------------------------------
// Handlers

void TDBWindow_::FormActivate()
{
    // A window on its way out must not publish itself as the active one again.
    if (Closing || !Application) return;
    // Plain key shortcuts are suspended while a table window is active, so that keys typed in the
    // grid do not start commands; FormDeactivate and FormClose restore them.
    if (TActions_ *actions = ActionsOf(Application)) actions->SuspendPlainShortCuts();
    Application->RefreshKernelObjects(ActiveObject);
    if (IMirelKernel *kernel = KernelOf(Application)) {
        // The kernel can answer through this variable, but the answer is not read: activation goes
        // on either way.
        qint32 cont = 1;
        kernel->onWindowActivated(HandleArg(WindowHandle), cont);
    }
    if (Application->GetStatusBar()) {
        Application->GetStatusBar()->SetDBWindowLayout();
        // A window without an open table sets the layout but leaves the panel's text as it was.
        if (DataItem()) Application->GetStatusBar()->SetDBInfoText(GetCaption());
    }
    Application->InvalidateActions();
}

// Undoes what FormActivate did. During a close it returns at once, because FormClose does the same
// clean-up itself and the window is leaving the registry.
void TDBWindow_::FormDeactivate()
{
    if (Closing || !Application) return;
    if (TActions_ *actions = ActionsOf(Application)) actions->RestoreShortCuts();
    Application->ClearKernelObject(ActiveObject);
    if (IMirelKernel *kernel = KernelOf(Application)) {
        qint32 cont = 1;
        kernel->onWindowDeactivated(HandleArg(WindowHandle), cont);
    }
    Application->InvalidateActions();
}

// Decides whether the window may close. Nothing closes while the application is disabled.
// Otherwise the windows that show records related to this grid are closed, and then the grid has
// the last word, for instance when an edit is pending.
void TDBWindow_::FormCloseQuery(bool &CanClose)
{
    if (Application && !Application->Enabled()) {
        CanClose = false;
        return;
    }
    TMRActiveDBGrid *grid = GridControl();
    // The child windows close first.
    if (Collection && grid)
        for (int i = Collection->Count() - 1; i >= 0; --i) {
            // A closing window removes itself from the collection, and may take its own children
            // with it, so the list can shrink by more than one per step. Running backwards and
            // testing the index again keeps the access within range.
            if (i >= Collection->Count()) continue;
            TDBWindow_ *w = Collection->Items(i);
            if (w && w != this && w->GridControl() && w->GridControl()->ParentDBGrid() == grid) w->Close();
        }
    CanClose = !grid || grid->CanClose() != 0;
}

// Takes the window out of service while its objects still exist: first its selection leaves the
// map, then the grid closes, then the collection, the kernel and the application drop it. The
// object itself is deleted later, through its form or by FreeClosedWindows.
void TDBWindow_::FormClose()
{
    // From here on activation and deactivation events are ignored.
    Closing = true;
    if (TMRActiveDBGrid *grid = GridControl()) {
        // The selection this window showed leaves its map.
        if (const ComPtr<IMirOcxCtr> control = SelectionControlOf(grid)) {
            // Drawing stops before the entry is taken out, and all of this comes before the grid
            // closes, because the grid is what knows which map control is used.
            grid->StopShowSelection();
            const ComPtr<IViewColl> coll = ViewCollOf(control);
            const qint32 index = IndexOfEntry(coll, SelectionEntry);
            // The index is -1 when the map no longer has the entry, and then there is nothing to
            // remove.
            if (index >= 0) coll->Remove(OleVariant(index));
        }
        grid->Close();
    }
    MarkModified();
    if (Application) Application->ClearKernelObject(ActiveObject);
    try {
        // A failure here is only logged, so that the kernel and the window list below are still
        // told about the close.
        if (Collection) Collection->Remove(this);
    } catch (...) {
        DebugLogException(QStringLiteral("TDBWindow_.FormClose - leaving the collection"));
    }
    if (IMirelKernel *kernel = KernelOf(Application)) {
        qint32 cont = 1;
        // The kernel hears of the close while the handle is still registered, so that its
        // listeners can look the window up; the next step unregisters it.
        kernel->onWindowClose(HandleArg(WindowHandle), cont);
        if (const auto reg = kernel->databaseWindows()) reg->unregisterWindow(WindowHandle);
    }
    if (Application) {
        if (Application->GetStatusBar()) Application->GetStatusBar()->SetNoWindowLayout();
        Application->RemoveFromWindowList(this);
        // Needed here because FormDeactivate returns early once Closing is set.
        if (TActions_ *actions = ActionsOf(Application)) actions->RestoreShortCuts();
    }
    TWindow_::FormClose();
}

// Chooses the map that shall show the grid's selection and connects the two. A single open map
// window is taken without asking, several lead to a choice dialog, and with none the user may have
// one created. A cancelled dialog or a "No" leaves the previous connection untouched.
void TDBWindow_::GridStartDrawObjects(TMRActiveDBGrid *Sender)
{
    TMRActiveDBGrid *grid = Sender ? Sender : GridControl();
    TMapWindows_ *windows = Application ? Application->GetMapWindows() : nullptr;
    if (!grid || !windows) return;
    TMapWindow_ *target = nullptr;
    if (windows->Count() == 1) {
        target = windows->Items(0);
    } else if (windows->Count() > 1) {
        // The map window already in use, or null, is handed to the choice dialog.
        TMapWindow_ *current = nullptr;
        if (const ComPtr<IMirOcxCtr> used = SelectionControlOf(grid))
            current = windows->FindByMapOcx(ComPtr<IUnknown>(used));
        target = windows->GetMapWindowByDialog(current);
        if (!target) return;
    } else {
        if (MessageBox(Form, Application->GetLangText(QStringLiteral("msNoOpenMapWindow")),
                       Application->GetLangText(QStringLiteral("txQuestion")), MB_YESNO | MB_ICONQUESTION)
            != IDYES)
            return;
        // The new map receives the window's table in its legend, so the selection appears over its
        // own data. When the tree does not hold the table, the map is created without it.
        IMapWindowsDataTree *tree = TreeOf(Application);
        IMapWindowsDataItem *item = tree ? tree->FindTable(grid->TableKey()) : nullptr;
        target = windows->Add(0);
        if (!target) return;
        if (item && target->Legend) target->Legend->AddDataItem(item);
        target->Refresh();
        // Creating the map window put it in front; the table window is brought back above it.
        if (Form) {
            if (auto *sub = qobject_cast<QMdiSubWindow *>(Form->parentWidget())) sub->raise();
            Form->raise();
        }
    }
    const ComPtr<IMirOcxCtr> control = target->Ocx();
    if (!control || !SelectionEntry) return;
    if (IMirelKernel *kernel = KernelOf(Application))
        if (const ComPtr<IMRCSManager> cs = kernel->csManager()) {
            // The selection is drawn in the map's coordinates, so the entry needs the way from the
            // table's system to the map's. With table code 5 and map code 7 the transformation
            // runs from 5 to 7; without a numeric code the map's own is used on both sides.
            const OleVariant code = SelectionEntry->getProperty(QStringLiteral("CSID"));
            const OleVariant trf = TransformationBetween(
                cs.get(), code.IsNumeric() ? code.AsInteger() : target->CoordSys, target->CoordSys);
            // A result that is not an interface clears the property, so that no transformation
            // from an earlier map remains.
            SelectionEntry->setProperty(QStringLiteral("Transformation"), trf.IsInterface() ? trf : OleVariant());
        }
    // The entry joins the map's view collection once, so that the control draws it; a map it showed in before
    // lets it go.
    const ComPtr<IMirOcxCtr> previous = SelectionControlOf(grid);
    if (previous && !SameObject(previous.get(), control.get())) {
        // The old map is released before the grid is given the new control, as the grid is the
        // only record here of which map was used.
        const ComPtr<IViewColl> old = ViewCollOf(previous);
        const qint32 index = IndexOfEntry(old, SelectionEntry);
        if (index >= 0) old->Remove(OleVariant(index));
    }
    // Tested first because asking for the same map again would otherwise enter the selection
    // twice.
    if (const ComPtr<IViewColl> coll = ViewCollOf(control); coll && IndexOfEntry(coll, SelectionEntry) < 0)
        coll->Add(-1, SelectionEntry);
    grid->SetSelectionMapControl(OleVariant(ComPtr<IUnknown>(control)));
    grid->SetSelectionViewEntry(OleVariant(ComPtr<IUnknown>(SelectionEntry)));
}

// A posted edit marks the database that holds the table, not the table itself, as modified. A grid
// whose table is not in the tree, such as one without a key, marks nothing.
void TDBWindow_::GridPostEdit(TMRActiveDBGrid *Sender)
{
    TMRActiveDBGrid *grid = Sender ? Sender : GridControl();
    IMapWindowsDataTree *tree = TreeOf(Application);
    if (!grid || !tree) return;
    IMapWindowsDataItem *item = tree->FindTable(grid->TableKey());
    IMapWindowsDataItem *database = item ? item->GetParentItem() : nullptr;
    if (!database) return;
    // The flag is added to those already set, so the others survive; the repaint then lets the
    // tree show the change.
    if (const ComPtr<ITDataEntry> entry = database->GetEntry().query<ITDataEntry>())
        entry->setFlags(entry->flags() | DATAFLAG_MODIFIED);
    tree->RepaintNodes();
}

void TDBWindow_::GridStartEditMode(TMRActiveDBGrid *)
{
    if (TActions_ *actions = ActionsOf(Application)) actions->SuspendPlainShortCuts();
}

void TDBWindow_::GridChangeRecsCounts(TMRActiveDBGrid *Sender)
{
    TMRActiveDBGrid *grid = Sender ? Sender : GridControl();
    if (grid && GetForm()) GetForm()->Panel2->setText(RecordCountsText(grid->RecsCount1(), grid->RecsCount2()));
}

// ---------------------------------------------------------------------------------------------------------------
// The "DBWindow" element

void TDBWindow_::KeepStoredElement(const QDomElement &Element)
{
    // A deep copy, so later changes to the loaded document do not reach the element kept for
    // saving.
    StoredElement = Element.cloneNode(true).toElement();
    ILegendHost *host = Application ? Application->LegendHost() : nullptr;
    // Paths in the kept element are relative to the project folder valid at reading time. It is
    // remembered so that SaveToXML can convert them if the project has moved to another folder.
    StoredReadFolder = SubstFolderOf(host ? host->SubstPathManager().get() : nullptr, SUBSTPATH_PROJECTFOLDER);
}

// Writes the window under Parent, or the element it was read from if its table is not open. A
// window that has neither writes nothing and still counts as a success. An exception becomes
// false, which makes the collection stop saving.
bool TDBWindow_::SaveToXML(QDomDocument &Document, QDomElement &Parent)
{
    try {
        TMRActiveDBGrid *grid = GridControl();
        if (!grid || !DataItem()) {
            // A window on a table of a source that did not open goes back into the file as it was read.
            if (!StoredElement.isNull()) {
                // The kept element belongs to another document, and a DOM node has to be imported
                // before it can be appended here.
                const QDomNode copy = Document.importNode(StoredElement, true);
                ILegendHost *host = Application ? Application->LegendHost() : nullptr;
                RebaseKeptPaths(copy, StoredReadFolder, host ? host->SubstPathManager().get() : nullptr);
                Parent.appendChild(copy);
            }
            return true;
        }
        const QString key = grid->TableKey();
        // The key is split at its first dot: "City.Roads" gives database "City" and table "Roads",
        // and "City.Roads.Old" gives "City" and "Roads.Old". Without a dot the whole key is taken
        // as the database and the table is empty.
        const int dot = int(key.indexOf(QLatin1Char('.')));
        QDomElement e = Document.createElement(QStringLiteral("DBWindow"));
        Parent.appendChild(e);
        e.setAttribute(QStringLiteral("Caption"), GetCaption());
        QDomElement pos = Document.createElement(QStringLiteral("Position"));
        // State 2 is maximised and 1 minimised. In these two cases no bounds are written, since
        // the current ones are not those of the normal window.
        const qint32 state = GetWindowState();
        if (state == 2) {
            pos.setAttribute(QStringLiteral("Maximize"), 1);
            pos.setAttribute(QStringLiteral("Minimize"), 0);
        } else if (state == 1) {
            pos.setAttribute(QStringLiteral("Maximize"), 0);
            pos.setAttribute(QStringLiteral("Minimize"), 1);
        } else {
            pos.setAttribute(QStringLiteral("Left"), GetLeft());
            pos.setAttribute(QStringLiteral("Top"), GetTop());
            pos.setAttribute(QStringLiteral("Width"), GetWidth());
            pos.setAttribute(QStringLiteral("Height"), GetHeight());
            pos.setAttribute(QStringLiteral("Maximize"), 0);
            pos.setAttribute(QStringLiteral("Minimize"), 0);
        }
        // The active window says so, so that the load activates it again.
        if (GetForm() && GetForm()->IsActive()) pos.setAttribute(QStringLiteral("Active"), 1);
        e.appendChild(pos);
        QDomElement data = Document.createElement(QStringLiteral("DataItem"));
        data.setAttribute(QStringLiteral("Database"), dot < 0 ? key : key.left(dot));
        data.setAttribute(QStringLiteral("Table"), dot < 0 ? QString() : key.mid(dot + 1));
        e.appendChild(data);
        return true;
    } catch (...) {
        return false;
    }
}

// Restores caption and placement first and then the table, so a window whose table is missing
// still appears where it was, under its own name.
void TDBWindow_::LoadFromXML(const QDomElement &Element)
{
    const QString fallback = Application ? Application->GetLangText(QStringLiteral("caDBWindow")) : QString();
    SetCaption(Element.hasAttribute(QStringLiteral("Caption")) ? Element.attribute(QStringLiteral("Caption"))
                                                               : fallback);
    const QDomElement pos = Element.firstChildElement(QStringLiteral("Position"));
    if (!pos.isNull()) {
        // If both attributes are set, Maximize wins.
        if (TextToBool(pos.attribute(QStringLiteral("Maximize")))) {
            Maximize();
            // Windows loaded after this one can change its state again, so ActivateMarkedWindows
            // repeats the maximising when loading is over.
            MaximiseAfterLoad = true;
        } else if (TextToBool(pos.attribute(QStringLiteral("Minimize")))) {
            Minimize();
        } else {
            // A window added while another one is maximised comes maximised: this one is normal.
            SetWindowState(0);
            // Each value is converted and set under its own handler, so an unreadable number costs
            // that one coordinate and not the window. A missing attribute takes the default: 0 for
            // left and top, 100 for width and height.
            const auto apply = [&](const char *name, const char *def, void (TWindow_::*set)(qint32)) {
                try {
                    (this->*set)(TextToInt(pos.attribute(QString::fromLatin1(name), QString::fromLatin1(def))));
                } catch (const std::exception &) {
                    DebugLogException(QStringLiteral("TDBWindow_.LoadFromXML - position"));
                }
            };
            apply("Left", "0", &TWindow_::SetLeft);
            apply("Top", "0", &TWindow_::SetTop);
            apply("Width", "100", &TWindow_::SetWidth);
            apply("Height", "100", &TWindow_::SetHeight);
            // Marks the form for ActivateMarkedWindows, which activates it after loading;
            // activating it now would be undone by the next window. The mark is read for a normal
            // window; a maximised one comes forward through MaximiseAfterLoad.
            if (pos.attribute(QStringLiteral("Active")) == QStringLiteral("1") && GetForm()) GetForm()->Tag = 1;
        }
    }
    const QDomElement data = Element.firstChildElement(QStringLiteral("DataItem"));
    const QString database = data.attribute(QStringLiteral("Database"));
    const QString table = data.attribute(QStringLiteral("Table"));
    IMapWindowsDataTree *tree = TreeOf(Application);
    TMRActiveDBGrid *grid = GridControl();
    if (!tree || !grid) return;
    // The table is searched within its named database, so equal table names in two databases are
    // not confused. An empty name on either level counts as not found.
    IMapWindowsDataItem *db = database.isEmpty() ? nullptr : tree->FindByName(database);
    IMapWindowsDataItem *item = db && !table.isEmpty() ? db->FindTableByName(table) : nullptr;
    const ComPtr<ITSimpleFeatureTable> entry = TableOf(item);
    if (!entry) {
        // A table that is not open (its source missing or unreadable, or not in the data tree): the window stays
        // empty, is written back as read and is named in the message pane.
        KeepStoredElement(Element);
        ILegendHost *host = Application ? Application->LegendHost() : nullptr;
        // Without a legend host there is nobody to show the message; the element has already been
        // kept for saving.
        if (!host) return;
        const QString text = FormatMessage(
            host->GetLangText(QStringLiteral("msDBWindowTableNotOpen"),
                              QStringLiteral("%s: the table %s is not open. The window stays empty and keeps it.")),
            {GetCaption(), QLatin1Char('"') + database + QLatin1Char('.') + table + QLatin1Char('"')});
        host->WriteLog(48, 0, QStringLiteral("LoadFromXML: ") + text, DBWindowsLogSource, 0, 0);
        host->ShowMsg(48, 0, text, QStringLiteral("|txWarning|"), QString());
        return;
    }
    // The table key follows the binding and comes before the registry update, which finds the item
    // through that key. The selection entry works from the item directly and does not depend on
    // the key.
    BindSelectionEntry(item);
    grid->SetReadOnly(!item->ReadyForEdit() || !item->BelongsToEditedDatabase());
    grid->BindDataEntry(ComPtr<ITDataEntry>(entry));
    grid->SetTableKey(entry->cacheName());
    LinkNavigator();
    UpdateRegistryEntry();
}

// ---------------------------------------------------------------------------------------------------------------
// The collection

TDBWindows_::TDBWindows_(IMapWindowsHost *Application)
    : Application(Application)
{
    if (TwinMaker)
        if ((Twin = TwinMaker())) Twin->SetDBWindows(this);
}

TDBWindows_::~TDBWindows_()
{
    // The collection's twin may be held elsewhere for longer, so it is told first that the
    // collection is going.
    if (Twin) Twin->SetDBWindows(nullptr);
    Twin = nullptr;
    // The windows still open go with their forms now, while the application they use is still there; so do the
    // closed ones whose forms were to go later.
    const QList<TDBWindow_ *> windows = FWindows;
    // The list is emptied before the windows are deleted, so a callback during the deletion does
    // not find windows that are partly gone.
    FWindows.clear();
    for (TDBWindow_ *w : windows) {
        // Without this the window's destructor would call Remove on the collection that is being
        // taken down.
        w->Collection = nullptr;
        w->Closing = true;
        delete w;
    }
    FreeClosedWindows();
}

// Deletes closed windows that nothing has deleted since. The guarded pointers tell which still
// exist, as normally the form has already taken its window with it.
void TDBWindows_::FreeClosedWindows()
{
    QList<QPointer<TDBWindow_>> closed;
    // The list is moved aside first, because deleting a window can lead to Remove, which would
    // append to the list being walked.
    closed.swap(FClosed);
    for (const QPointer<TDBWindow_> &w : closed) {
        if (!w || FWindows.contains(w.data()))
            continue;
        w->Collection = nullptr;
        w->Closing = true;
        // The form's frame goes, and the form frees its window; a window without a form goes by itself.
        delete w->Frame();
        // The window is null by now if its form freed it; this test prevents a second delete.
        if (w)
            delete w.data();
    }
}

void TDBWindows_::Log(qint32 Level, const QString &Text)
{
    if (Application) Application->WriteLog(Level, 0, Text, DBWindowsLogSource, 0, 0);
}

// The back pointer is what lets the window take itself out on close and find its child windows in
// FormCloseQuery, so a window must pass through here to take part in the collection.
void TDBWindows_::Append(TDBWindow_ *Window)
{
    FWindows.append(Window);
    Window->Collection = this;
    if (Application) {
        Application->AddToWindowList(Window);
        Application->MarkProjectModified();
    }
}

// Moves a window from the open to the closed list without deleting it, as the call usually comes
// from the window's own close or destructor. A repeated call finds it gone from the open list and
// does not note it twice.
void TDBWindows_::Remove(TDBWindow_ *Window)
{
    if (!Window) return;
    if (FWindows.removeAll(Window) > 0) FClosed.append(Window);
    if (Window->Collection == this) Window->Collection = nullptr;
}

TDBWindow_ *TDBWindows_::Add()
{
    TDBWindow_ *window = TDBWindow_::Create(Application);
    if (window) Append(window);
    return window;
}

// The cached objects for the active window and its grid are cleared before the event fires, so a
// listener asking for them does not get the previous window. Windows opened from a recordset or a
// parent window are not announced.
void TDBWindows_::AnnounceNewPrimaryWindow()
{
    if (Application) {
        Application->ClearKernelObject(QStringLiteral("databaseWindows.activeDBWindow"));
        Application->ClearKernelObject(QStringLiteral("databaseWindows.activeDBWindow.dbGrid"));
    }
    DebugOutput("EN_ONAFTERCREATEPRIMARYDBWINDOW");
    if (IMirelKernel *kernel = KernelOf(Application)) kernel->fireEvent(QStringLiteral("onAfterCreatePrimaryDBWindow"));
}

// Opens a table directly through a connection string. The result is null when the window cannot be
// created or is closed during opening; a standard exception after creation is logged, and the
// window, by then possibly in the collection, is still returned.
TDBWindow_ *TDBWindows_::AddByConnectionStr(const QString &ConnectionStr, const QString &TableName)
{
    TCursorScope cursor(Application);
    TDBWindow_ *window = nullptr;
    try {
        // The password never reaches the log.
        Log(DBW_LOG_TRACE,
            QStringLiteral("addByConnectionStr - ConnectionStr: ") + MaskConnectionString(ConnectionStr)
                + QStringLiteral(" TableName: ") + TableName);
        window = TDBWindow_::Create(Application);
        if (!window) return nullptr;
        // The caption is made unique before the window joins the list, so it is not compared with
        // itself, and the application's window list gets the final name.
        window->SetCaption(MakeUniqueCaption(TableName));
        Append(window);
        TMRActiveDBGrid *grid = window->GridControl();
        // The name is set before the connection string because setting the latter opens the table.
        grid->SetTableName(TableName);
        // A table that does not open is reported in a message box, during which the window may be closed.
        const QPointer<TDBWindow_> opened(window);
        grid->SetConnectionStr(ConnectionStr);
        // Null here means the window was deleted while the message was showing; using the plain
        // pointer after that would touch freed memory.
        if (!opened)
            return nullptr;
        window->LinkNavigator();
        if (Application && Application->GetStatusBar()) {
            Application->GetStatusBar()->SetDBWindowLayout();
            Application->GetStatusBar()->SetDBInfoText(window->GetCaption());
        }
        AnnounceNewPrimaryWindow();
        if (Application) Application->MarkProjectModified();
    } catch (const std::exception &e) {
        Log(DBW_LOG_ERROR, QStringLiteral("addByConnectionStr - error: ") + ExceptionMessage(e));
    }
    return window;
}

// Opens a window on a table of the data tree. An item of another kind gives null before a window
// is made. If binding fails with a standard exception, this is logged and the window stays open
// and is returned.
TDBWindow_ *TDBWindows_::AddByDataItem(IMapWindowsDataItem *Item)
{
    const ComPtr<ITSimpleFeatureTable> table = TableOf(Item);
    if (!Item || Item->GetKind() != di_table) return nullptr;
    TCursorScope cursor(Application);
    TDBWindow_ *window = nullptr;
    try {
        const QString path = Item->GetFullPath();
        Log(DBW_LOG_TRACE, QStringLiteral("AddWithDataItem - Item: ") + path);
        window = TDBWindow_::Create(Application);
        if (!window) return nullptr;
        window->SetCaption(MakeUniqueCaption(path));
        Append(window);
        TMRActiveDBGrid *grid = window->GridControl();
        // Thrown into the handler below, so a table item without an entry ends in the log.
        if (!table) throw Exception(QStringLiteral("the item has no table"));
        grid->BindDataEntry(ComPtr<ITDataEntry>(table));
        grid->SetReadOnly(ReadOnlyFor(Item));
        // Set before UpdateRegistryEntry, which uses the key to find the data entry it gives to
        // the kernel.
        grid->SetTableKey(table->cacheName());
        window->LinkNavigator();
        window->BindSelectionEntry(Item);
        window->UpdateRegistryEntry();
        if (Application && Application->GetStatusBar()) {
            Application->GetStatusBar()->SetDBWindowLayout();
            Application->GetStatusBar()->SetDBInfoText(window->GetCaption());
        }
        AnnounceNewPrimaryWindow();
        if (Application) Application->MarkProjectModified();
    } catch (const std::exception &e) {
        Log(DBW_LOG_ERROR, QStringLiteral("AddWithDataItem - error: ") + ExceptionMessage(e));
    }
    return window;
}

// The tree's lookup gives the item itself, not a position; an unknown ID gives null and no window.
TDBWindow_ *TDBWindows_::AddByCacheTableID(qint32 TableID)
{
    IMapWindowsDataTree *tree = TreeOf(Application);
    IMapWindowsDataItem *item = tree ? tree->IndexOfCacheTableID(TableID) : nullptr;
    return item ? AddByDataItem(item) : nullptr;
}

// Opens a window on a recordset supplied by the caller, under exactly the caption given. There is
// no tree item, so neither the selection entry nor the registry's data entry is bound. Unlike the
// two openers above, a failure gives null.
TDBWindow_ *TDBWindows_::AddByRecordset(const QString &Caption, const OleVariant &Recordset)
{
    if (!Recordset.IsInterface() || !Recordset.AsUnknown()) {
        Log(DBW_LOG_ERROR, QStringLiteral("AddByRecordset - error: Unassigned Recordset"));
        return nullptr;
    }
    TCursorScope cursor(Application);
    TDBWindow_ *window = nullptr;
    try {
        Log(DBW_LOG_TRACE, QStringLiteral("AddByRecordset - Caption: ") + Caption + QStringLiteral(", RecordSet: "));
        window = TDBWindow_::Create(Application);
        if (!window) return nullptr;
        // The window enters the list before it has its caption; setting the caption then renames
        // it there.
        Append(window);
        window->SetCaption(Caption);
        window->GridControl()->BindRecordset(Recordset);
        window->LinkNavigator();
        if (Application) Application->MarkProjectModified();
        return window;
    } catch (const std::exception &e) {
        Log(DBW_LOG_ERROR, QStringLiteral("AddByRecordset - error: ") + ExceptionMessage(e));
    }
    return nullptr;
}

TDBWindow_ *TDBWindows_::AddByParentWindow(TDBWindow_ *Parent)
{
    return AddByParentWindowEx(Parent, 0, 0);
}

// Opens a window with the records related to the parent's. Relation is passed on to the grid and
// Flags to the child's form. A failure while opening the related records is rethrown, unlike in
// the other openers, so callers need a handler.
TDBWindow_ *TDBWindows_::AddByParentWindowEx(TDBWindow_ *Parent, qint32 Relation, qint32 Flags)
{
    if (!Parent || !Parent->GridControl()) return nullptr;
    TCursorScope cursor(Application);
    TDBWindowChild_ *child = TDBWindowChild_::Create(Application, Flags);
    if (!child) return nullptr;
    try {
        // The child's selection entry is described from the parent's table.
        if (IMapWindowsDataItem *item = Parent->DataItem()) child->BindSelectionEntry(item);
        TDBWindowChildF *form = child->ChildForm();
        Parent->GridControl()->OpenRelated(child->GridControl(), Parent->GridControl(), form ? form->ComboBox : nullptr,
                                           Relation);
    } catch (...) {
        // A child that could not show its records does not stay behind; the caller hears why.
        delete child;
        throw;
    }
    // Joined only after the records were opened, so a failed child never appears in the collection
    // or the window list.
    Append(child);
    return child;
}

// Outside callers know a window by its twin, so the twin's identity is compared; a window without
// a twin cannot be found this way.
TDBWindow_ *TDBWindows_::FindByInterface(const ComPtr<IUnknown> &Intf) const
{
    if (!Intf) return nullptr;
    for (TDBWindow_ *w : FWindows)
        if (w->Twin && SameObject(w->Twin.get(), Intf.get())) return w;
    return nullptr;
}

TDBWindow_ *TDBWindows_::FindByForm(const QWidget *Form) const
{
    if (!Form) return nullptr;
    for (TDBWindow_ *w : FWindows)
        if (w->Form == Form) return w;
    return nullptr;
}

// Returns Base if no window bears it, else Base with a number. With "Roads" and "Roads (2)" open,
// i becomes 1 and then 2, so the result is "Roads (3)". Upper and lower case count as equal.
QString TDBWindows_::MakeUniqueCaption(const QString &Base) const
{
    const QString base = Base.toLower();
    qint32 i = 0;
    for (TDBWindow_ *w : FWindows) {
        const QString caption = w->GetCaption();
        if (!caption.toLower().contains(base)) continue;
        // What follows a prefix of Base's length. Captions that merely contain Base are passed
        // over: "Roads north" leaves "north", which is neither empty nor in brackets.
        const QString rest = caption.mid(Base.size()).trimmed();
        if (rest.isEmpty()) {
            ++i;
        } else if (rest.size() >= 2 && rest.startsWith(QLatin1Char('(')) && rest.endsWith(QLatin1Char(')'))) {
            bool ok = false;
            const qint32 n = rest.mid(1, rest.size() - 2).toInt(&ok);
            // The last number met replaces the earlier ones, so i need not be the highest. With
            // "Roads", "Roads (3)" and "Roads (2)", in this order, i ends at 2, "Roads (3)" proves
            // taken, and the loop below goes on to "Roads (4)".
            i = ok ? n : i + 1;
        }
    }
    if (i == 0) return Base;
    qint32 n = i + 1;
    const auto taken = [this](const QString &Caption) {
        for (TDBWindow_ *w : FWindows)
            if (AnsiSameText(w->GetCaption(), Caption)) return true;
        return false;
    };
    QString caption = Base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    while (taken(caption))
        caption = Base + QStringLiteral(" (") + QString::number(++n) + QLatin1Char(')');
    return caption;
}

// Child windows are passed over because their parents close them in FormCloseQuery. A window that
// refuses stays open and the others are still asked.
void TDBWindows_::CloseAll()
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (i >= Count()) continue;
        TDBWindow_ *w = FWindows.at(i);
        if (!w->IsChildWindow()) w->Close();
    }
}

// Closes the windows on one table, for use before the table goes away. The key compared is the
// cache name that was given to the grid at binding; case is ignored.
void TDBWindows_::CloseForTable(IMapWindowsDataItem *Item)
{
    const ComPtr<ITSimpleFeatureTable> table = TableOf(Item);
    if (!table) return;
    const QString name = table->cacheName();
    for (int i = Count() - 1; i >= 0; --i) {
        if (i >= Count()) continue;
        TDBWindow_ *w = FWindows.at(i);
        if (w->GridControl() && AnsiSameText(w->GridControl()->TableKey(), name)) w->Close();
    }
}

// Run after the edited database has changed: a grid becomes writable if its table lies directly
// under that database and read-only otherwise, also when its table is not in the tree. With no
// edited database the states are left as they are.
void TDBWindows_::UpdateReadOnlyStates()
{
    IMapWindowsDataTree *tree = TreeOf(Application);
    IMapWindowsDataItem *edited = tree ? tree->GetEditedItem() : nullptr;
    if (!edited) return;
    for (TDBWindow_ *w : FWindows) {
        TMRActiveDBGrid *grid = w->GridControl();
        if (!grid) continue;
        IMapWindowsDataItem *item = grid->TableKey().isEmpty() ? nullptr : tree->FindTable(grid->TableKey());
        grid->SetReadOnly(!item || item->GetParentItem() != edited);
    }
}

// Recomputes the selection transformations of the windows that draw in this map, for its
// coordinate system Code. A table with code 5 on a map changed to 7 gets the transformation from 5
// to 7; windows on other maps are not touched.
void TDBWindows_::UpdateSelectionTransformations(const ComPtr<IMirOcxCtr> &MapControl, qint32 Code)
{
    IMirelKernel *kernel = KernelOf(Application);
    const ComPtr<IMRCSManager> cs = kernel ? kernel->csManager() : ComPtr<IMRCSManager>();
    if (!MapControl || !cs) return;
    for (TDBWindow_ *w : FWindows) {
        const ComPtr<IMirOcxCtr> used = SelectionControlOf(w->GridControl());
        if (!used || !w->SelectionEntry || !SameObject(used.get(), MapControl.get())) continue;
        const OleVariant own = w->SelectionEntry->getProperty(QStringLiteral("CSID"));
        const OleVariant trf = TransformationBetween(cs.get(), own.IsNumeric() ? own.AsInteger() : Code, Code);
        w->SelectionEntry->setProperty(QStringLiteral("Transformation"), trf.IsInterface() ? trf : OleVariant());
    }
}

// Makes the grids let go of a map control that is about to close, so they do not keep it alive or
// draw into it later. The windows stay open and can be connected to another map.
void TDBWindows_::DetachMapControl(const ComPtr<IMirOcxCtr> &MapControl)
{
    Log(DBW_LOG_TRACE, QStringLiteral("before CloseMapWindow"));
    if (MapControl)
        for (TDBWindow_ *w : FWindows) {
            TMRActiveDBGrid *grid = w->GridControl();
            const ComPtr<IMirOcxCtr> used = SelectionControlOf(grid);
            if (!used || !SameObject(used.get(), MapControl.get())) continue;
            // Drawing is stopped while the grid still knows its control; the two references are
            // cleared after that.
            grid->StopShowSelection();
            grid->SetSelectionMapControl(OleVariant());
            grid->SetSelectionViewEntry(OleVariant());
        }
    Log(DBW_LOG_TRACE, QStringLiteral("end CloseMapWindow"));
}

void TDBWindows_::FlushGrids()
{
    for (TDBWindow_ *w : FWindows)
        if (TMRActiveDBGrid *grid = w->GridControl()) grid->Flush();
}

// Reads the windows in file order. A window is added before its element is read, so one that fails
// with a standard exception remains open and will be written back as it was.
void TDBWindows_::LoadFromXML(const QList<QDomElement> &Nodes)
{
    for (const QDomElement &node : Nodes) {
        if (!node.hasChildNodes()) continue;
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.nodeName() != QStringLiteral("DBWindow")) continue;
            TDBWindow_ *window = Add();
            if (!window) continue;
            // A window that fails is kept as read; the windows after it are read.
            try {
                window->LoadFromXML(child.toElement());
            } catch (const std::exception &e) {
                window->KeepStoredElement(child.toElement());
                Log(DBW_LOG_ERROR, QStringLiteral("LoadFromXML - error: ") + ExceptionMessage(e));
            }
            // Announced after reading, so that listeners meet the window with its table already
            // bound.
            AnnounceNewPrimaryWindow();
        }
    }
}

// Writes from the last window to the first, so the file holds them in reverse. The first window
// that fails ends the saving with false, and what was appended before stays in Parent.
bool TDBWindows_::SaveToXML(QDomDocument &Document, QDomElement &Parent)
{
    try {
        QDomElement e = Document.createElement(QStringLiteral("DBWindows"));
        Parent.appendChild(e);
        for (int i = Count() - 1; i >= 0; --i)
            if (!FWindows.at(i)->SaveToXML(Document, e)) return false;
        return true;
    } catch (...) {
        return false;
    }
}

// Finishes a load once all windows exist, because each new window takes the activation from the
// one before. The marked normal window comes first and the maximised ones follow, so a maximised
// window ends in front. Both passes walk a copy of the list, since activation runs handlers that
// may change the original.
void TDBWindows_::ActivateMarkedWindows()
{
    const QList<TDBWindow_ *> windows = FWindows;
    for (TDBWindow_ *w : windows) {
        TDBWindowF *form = w->GetForm();
        if (!form || form->Tag != 1) continue;
        w->SetActive();
        // The mark is used up, so a later call does not pull this window forward again.
        form->Tag = 0;
    }
    // A window read maximised is maximised again and in front; the others keep their own state and size.
    for (TDBWindow_ *w : windows) {
        if (!w->MaximiseAfterLoad || !FWindows.contains(w)) continue;
        w->MaximiseAfterLoad = false;
        if (!w->GetForm()) continue;
        // Made active before it is maximised, so that the maximised state applies to the window in
        // front.
        w->SetActive();
        w->Maximize();
    }
}
