#include "mapwindows/uMapWindows.h"

#include "app/fMain.h"
#include "app/fLayersInPW.h"
#include "app/fMWProperties.h"
#include "app/fWindowList.h"
#include "app/uMirel32.h"
#include "legend/uMapLegend.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace {
TWindows_ *WindowList(TMirel32_ *Application) { return Application ? Application->Windows.get() : nullptr; }

QMdiArea *MdiArea(TMirel32_ *Application)
{
    return Application && Application->MainForm() ? Application->MainForm()->MDIClient : nullptr;
}

// Shows the form as a child of the MDI area; the sub-window goes with the form.
void AddMdiChild(QMdiArea *Area, QWidget *Form)
{
    QMdiSubWindow *sub = Area->addSubWindow(Form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    Form->show();
}

void CloseMdiChild(QWidget *Form)
{
    if (!Form)
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(Form->parentWidget()))
        sub->close();
    else
        Form->close();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Map windows

TMapWindowF::TMapWindowF(QWidget *Owner)
    : QWidget(Owner)
{
    setObjectName(QStringLiteral("MapWindowF"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MapOcx = new TMirOcxCtr(this);
    MapOcx->setObjectName(QStringLiteral("MapOcx"));
    MapOcx->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(MapOcx);
    resize(480, 360);
}

void TMapWindowF::closeEvent(QCloseEvent *Event)
{
    QWidget::closeEvent(Event);
    if (Event->isAccepted() && OnFormClose)
        OnFormClose();
}

void TMapWindowF::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (OnFormResize)
        OnFormResize();
}

TMapWindow_::TMapWindow_(TMapWindows_ *Collection, qint32 Number)
    : TWindow_(WindowList(Collection->Application), new TMapWindowF)
    , Collection(Collection)
    , Number(Number)
    , Legend(std::make_unique<TMapLegend_>())
{
    Legend->OnModified = [this] {
        if (this->Collection->Application)
            this->Collection->Application->MarkProjectModified();
    };
    OnClose = [this](TWindow_ *) {
        if (this->Collection->Application)
            this->Collection->Application->RemoveFromWindowList(this);
        this->Collection->Removed(this);
    };
}

TMapWindow_::~TMapWindow_()
{
    ClearLinks();
    if (Form)
        delete Form.data();
}

void TMapWindow_::DoSetCaption(const QString &Text)
{
    TWindow_::DoSetCaption(Text);
    if (Collection->Application)
        Collection->Application->RenameInWindowList(this, Text);
}

bool TMapWindow_::SetParentWindow(TMapWindow_ *Master)
{
    for (TMapWindow_ *w = Master; w; w = w->MasterWindow)
        if (w == this)
            return false; // itself, or one of its own descendants
    if (MasterWindow)
        MasterWindow->LinkedWindows.removeAll(this);
    MasterWindow = Master;
    if (Master)
        Master->LinkedWindows.append(this);
    if (Collection->Application)
        Collection->Application->MarkProjectModified();
    return true;
}

void TMapWindow_::ClearLinks()
{
    if (MasterWindow)
        MasterWindow->LinkedWindows.removeAll(this);
    MasterWindow = nullptr;
    for (TMapWindow_ *child : std::as_const(LinkedWindows))
        if (child->MasterWindow == this)
            child->MasterWindow = nullptr;
    LinkedWindows.clear();
}

void TMapWindow_::Refresh()
{
    if (TMirOcxCtr *map = MapOcx(); map && GetWindowState() != 1)
        map->update();
}

void TMapWindow_::SetPropertiesByDialog()
{
    TMirOcxCtr *map = MapOcx();
    if (!map)
        return;
    QString caption = GetCaption();
    TColor back = map->BackColor();
    qint32 cs = CoordSysId;
    qint32 relScale = map->RelScale;
    if (!EditMapWindowPropertiesByDialog(Form, caption, back, cs, relScale, Collection->Application, this))
        return;
    SetCaption(caption);
    if (back != map->BackColor() || cs != CoordSysId || relScale != map->RelScale) {
        map->SetBackColor(back);
        map->RelScale = relScale;
        SetCurrentCS(cs);
        Refresh();
    }
    if (Collection->Application)
        Collection->Application->MarkProjectModified();
}

void TMapWindow_::SetLayersInPreviewWindow()
{
    if (EditPreviewLayersByDialog(Form, Legend.get()) && Collection->Application)
        Collection->Application->MarkProjectModified();
}

TMapWindows_::TMapWindows_(TMirel32_ *Application)
    : Application(Application)
{
}

TMapWindows_::~TMapWindows_()
{
    for (auto &item : FItems) {
        if (Application)
            Application->RemoveFromWindowList(item.get());
        if (item->Owner)
            item->Owner->Remove(item.get());
    }
}

TMapWindow_ *TMapWindows_::Add(qint32 Number)
{
    QMdiArea *area = MdiArea(Application);
    if (!area)
        return nullptr;
    if (Number <= 0) {
        Number = 1;
        for (bool taken = true; taken; ) {
            taken = false;
            for (const auto &item : FItems)
                if (item->Number == Number) {
                    ++Number;
                    taken = true;
                }
        }
    }
    FItems.push_back(std::make_unique<TMapWindow_>(this, Number));
    TMapWindow_ *window = FItems.back().get();
    window->SetCaption(QStringLiteral("Map %1").arg(Number));
    AddMdiChild(area, window->Form);
    Application->AddToWindowList(window);
    if (IMirelKernel *kernel = Application->Kernel())
        kernel->fireEvent(QStringLiteral("onCreateMapWindow"));
    return window;
}

int TMapWindows_::IndexOf(const TMapWindow_ *Window) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Window)
            return int(i);
    return -1;
}

TMapWindow_ *TMapWindows_::GetMapWindowByDialog(TMapWindow_ *Current)
{
    const QWidget *owner = Application ? Application->GetMainForm() : nullptr;
    const int index = SelectMapWindowByDialog(const_cast<QWidget *>(owner), Application, IndexOf(Current));
    return index >= 0 && index < Count() ? Items(index) : nullptr;
}

TMapWindow_ *TMapWindows_::FindByForm(const QWidget *Form) const
{
    for (const auto &item : FItems)
        if (Form && item->Form == Form)
            return item.get();
    return nullptr;
}

void TMapWindows_::CloseAll()
{
    std::vector<QPointer<QWidget>> forms;
    for (const auto &item : FItems)
        forms.emplace_back(item->Form);
    for (const QPointer<QWidget> &form : forms)
        CloseMdiChild(form);
}

void TMapWindows_::Removed(TMapWindow_ *Window)
{
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == Window) {
            TMapWindow_ *released = it->release();
            FItems.erase(it);
            released->ClearLinks();
            released->Form = nullptr; // the MDI area frees the form
            released->deleteLater();
            return;
        }
}

// ---------------------------------------------------------------------------------------------------------------
// Attribute-table windows

TDBWindowF::TDBWindowF(QWidget *Owner)
    : QWidget(Owner)
{
    setObjectName(QStringLiteral("DBWindowF"));
    resize(480, 300);
}

void TDBWindowF::closeEvent(QCloseEvent *Event)
{
    QWidget::closeEvent(Event);
    if (Event->isAccepted() && OnFormClose)
        OnFormClose();
}

void TDBWindowF::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (OnFormResize)
        OnFormResize();
}

TDBWindow_::TDBWindow_(TDBWindows_ *Collection, TDBWindowF *Form)
    : TWindow_(WindowList(Collection->Application), Form)
    , Collection(Collection)
{
    OnClose = [this](TWindow_ *) {
        if (this->Collection->Application)
            this->Collection->Application->RemoveFromWindowList(this);
    };
}

void TDBWindow_::DoSetCaption(const QString &Text)
{
    TWindow_::DoSetCaption(Text);
    if (TMirel32_ *app = Collection->Application) {
        app->RenameInWindowList(this, Text);
        app->MarkProjectModified();
    }
}

TDBWindows_::TDBWindows_(TMirel32_ *Application)
    : Application(Application)
{
}

TDBWindows_::~TDBWindows_()
{
    for (auto &item : FItems) {
        if (Application)
            Application->RemoveFromWindowList(item.get());
        if (item->Owner)
            item->Owner->Remove(item.get());
        if (item->Form)
            delete item->Form.data();
    }
}

TDBWindow_ *TDBWindows_::Add(const QString &Caption)
{
    QMdiArea *area = MdiArea(Application);
    if (!area)
        return nullptr;
    FItems.push_back(std::make_unique<TDBWindow_>(this, new TDBWindowF));
    TDBWindow_ *window = FItems.back().get();
    window->TWindow_::DoSetCaption(Caption);
    AddMdiChild(area, window->Form);
    Application->AddToWindowList(window);
    return window;
}

TDBWindow_ *TDBWindows_::FindByForm(const QWidget *Form) const
{
    for (const auto &item : FItems)
        if (Form && item->Form == Form)
            return item.get();
    return nullptr;
}

void TDBWindows_::CloseAll()
{
    std::vector<QPointer<QWidget>> forms;
    for (const auto &item : FItems)
        forms.emplace_back(item->Form);
    for (const QPointer<QWidget> &form : forms)
        CloseMdiChild(form);
}

// ---------------------------------------------------------------------------------------------------------------
// Zoom window, redraw by number, previews

void TZoomWindow_::ShowModal()
{
    Shown = true;
    if (Collection && Collection->Application && Collection->Application->KernelIntf)
        Collection->Application->KernelIntf->setZoomWindowShown(true);
}

void TZoomWindow_::Close()
{
    if (!Shown)
        return;
    Shown = false;
    if (Collection && Collection->Application && Collection->Application->KernelIntf)
        Collection->Application->KernelIntf->setZoomWindowShown(false);
}

TZoomWindow_ *TMapWindows_::ZoomWindow()
{
    if (!FZoomWindow)
        FZoomWindow = std::make_unique<TZoomWindow_>(this);
    return FZoomWindow.get();
}

void TMapWindows_::DestroyZoomWindow()
{
    if (!FZoomWindow)
        return;
    FZoomWindow->Close();
    FZoomWindow.reset();
}

bool TMapWindows_::RefreshByID(qint32 Number)
{
    for (const auto &item : FItems)
        if (item->Number == Number) {
            item->Refresh();
            return true;
        }
    return false;
}

void TMapWindows_::UpdateInvalidPreviews()
{
    // The overview windows come with their own module; until then there is no overview to redraw.
}

void TMapWindows_::UpdateVisibilityImages(const QString &ImageName)
{
    VisibilityImageUpdates.append(ImageName);
}

TDBWindow_ *TDBWindows_::AddByRecordset(const QString &Caption, const OleVariant &, const OleVariant &)
{
    return Add(Caption);
}

// ---------------------------------------------------------------------------------------------------------------
// Showing opened data, aborting drawing

#include "datatree/uDataTree.h"

#include <QCoreApplication>

qint32 TMapWindows_::ActionAfterOpenData(qint32 Mode, const QList<TDataItem_ *> &Items, bool, bool)
{
    OpenDataActions.append({Mode, int(Items.size())});
    if (Items.isEmpty())
        return 1;
    TMapWindow_ *window = Application ? Application->ActiveMapWindow() : nullptr;
    if (!window)
        window = Add(0);
    if (!window)
        return 1;
    for (TDataItem_ *item : Items)
        if (item)
            window->Legend->Add(item->GetCaption())->DataItem = item;
    window->Refresh();
    return 0;
}

void TMapWindows_::AbortDrawing()
{
    Aborting = true;
    QCoreApplication::processEvents();
    for (const auto &window : FItems)
        if (window->Drawing) {
            window->AbortDrawRequested = true;
            QCoreApplication::processEvents();
        }
    Aborting = false;
}

void TMapWindow_::LegendFullScreen(qint32 Flags)
{
    if (Legend)
        Legend->FullScreen(Flags);
}
