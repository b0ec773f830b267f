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
#include <QScreen>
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

TMapWindows_::TMapWindows_(TMirel32_ *Application)
    : Application(Application)
{
}

TMapWindows_::~TMapWindows_()
{
    FDestroying = true;
    std::vector<std::unique_ptr<TMapWindow_>> items;
    items.swap(FItems);
    for (auto &item : items) {
        if (Application)
            Application->RemoveFromWindowList(item.get());
        if (item->Owner)
            item->Owner->Remove(item.get());
        item->Collection = nullptr;
    }
    items.clear(); // each window frees its form
}

TMapWindow_ *TMapWindows_::Add(qint32 Number)
{
    QMdiArea *area = MdiArea(Application);
    if (!area)
        return nullptr;
    TMapWindow_ *window = TMapWindow_::Create(Application, Number, this);
    if (!window)
        return nullptr;
    QMdiSubWindow *sub = area->addSubWindow(window->Form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Three quarters of the MDI area, and no larger than the screen's, which is the map bitmap's size.
    const QSize screen = area->screen() ? area->screen()->size() : QSize(1024, 768);
    sub->resize(std::max(320, std::min(area->width(), screen.width()) * 3 / 4),
                std::max(240, std::min(area->height(), screen.height()) * 3 / 4));
    QObject::connect(area, &QMdiArea::subWindowActivated, window->Form, [form = window->MapForm()](QMdiSubWindow *w) {
        form->SetActiveState(w && w->widget() == form);
    });
    window->Form->show();
    Application->AddToWindowList(window);
    if (IMirelKernel *kernel = Application->Kernel())
        kernel->fireEvent(QStringLiteral("onCreateMapWindow"));
    return window;
}

TMapWindow_ *TMapWindows_::FindByID(qint32 ID) const
{
    for (const auto &item : FItems)
        if (item->ID == ID)
            return item.get();
    return nullptr;
}

qint32 TMapWindows_::NextWindowNumber() const
{
    for (qint32 n = 1; n <= 0xFFFF; ++n) {
        bool taken = false;
        for (const auto &item : FItems)
            if ((item->ID & 0xFFFF) == n)
                taken = true;
        if (!taken)
            return 0x20000 + n;
    }
    return 0;
}

void TMapWindows_::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i]->RefreshPending)
                FItems[i]->Refresh();
}

void TMapWindows_::UnlinkWindow(TMapWindow_ *Window)
{
    for (const auto &item : FItems) {
        item->Children.removeAll(Window);
        if (item->ParentWindow == Window)
            item->ParentWindow = nullptr;
    }
}

void TMapWindows_::RemoveWindow(TMapWindow_ *Window)
{
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == Window) {
            it->release();
            FItems.erase(it);
            return;
        }
}

void TMapWindows_::SyncGroupViews(TMapWindow_ *Window, double VMin, double HMin, double VSize, double HSize)
{
    if (!Window || Window->GroupID < 0)
        return;
    for (size_t i = 0; i < FItems.size(); ++i) {
        TMapWindow_ *w = FItems[i].get();
        if (w == Window || w->GroupID != Window->GroupID || !w->Ocx())
            continue;
        w->GroupSyncActive = true;
        w->Ocx()->SetExtent(VMin, HMin, VSize, HSize, 1);
        w->GroupSyncActive = false;
        w->Refresh();
    }
}

void TMapWindows_::UpdateAllVisibilityImages(TMapWindow_ *)
{
}

TMapWindow_ *TMapWindows_::Duplicate(TMapWindow_ *Window, qint32)
{
    TMapWindow_ *copy = Add(0);
    if (copy && Window)
        copy->CopySettingsFrom(Window);
    return copy;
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
    // The window leaves the list at its close; its form frees it.
    RemoveWindow(Window);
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
        if (item->Number() == Number || item->ID == Number) {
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

