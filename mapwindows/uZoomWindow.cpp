// The magnifier (zoom window): its form, its control's event sink, the show at a point of a map window with the
// source's entries shared, zooming, and its keys and mouse, which go to the kernel first like a map window's.
#include "mapwindows/uMapWindows.h"
#include "mapwindows/uWindowHelpers.h"

#include "foundation/uConvertTools.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uActions.h"
#include "foundation/uMirelStatusBar.h"
#include "outside/uComFactory.h"
#include "outside/uMRRasterIntf.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

using namespace windowhelpers;

namespace {
// The name of the spare entry property that keeps an entry's minimum scale while the magnifier shares it.
const QString SavedMinScale = QStringLiteral("Reserve");
// Key codes of the keys the magnifier handles itself.
constexpr int VkEnter = 13, VkEsc = 27, VkSpace = 32, VkPageUp = 33, VkPageDown = 34, VkLeft = 37, VkUp = 38,
              VkRight = 39, VkDown = 40;

// The control's view collection when its sub-object is one itself (no interface query).
ComPtr<IViewColl> ViewCollByCast(const ComPtr<IMirOcxCtr> &Control)
{
    if (!Control)
        return {};
    // SubObject may hand back nothing or an object of another kind; the cast then gives null and
    // the caller gets an empty pointer, so callers test the result before using it.
    const ComPtr<IUnknown> u = Control->SubObject(QStringLiteral("ViewColl"));
    return ComPtr<IViewColl>(dynamic_cast<IViewColl *>(u.get()));
}

// 0 for a missing or empty argument; a null one raises, as any value that is no integer.
qint32 StrictIntArg(const QList<OleVariant> &Args, int Index)
{
    // With two arguments given, index 3 yields 0, and so does an argument present but empty. The
    // exception raised by a value that is no integer is caught in the sink's Invoke, which then
    // drops that event.
    return Index < Args.size() && !Args.at(Index).IsEmpty() ? Args.at(Index).AsInteger() : 0;
}

// Key and wheel handlers report no mouse button, hence NoButton; only the modifiers reach the
// kernel's flag word.
qint32 Flags(Qt::KeyboardModifiers Modifiers) { return ShiftStateToKeyFlags(Modifiers, Qt::NoButton); }
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The form

TZoomWindowF::TZoomWindowF(QWidget *Owner)
    : QWidget(Owner, Qt::Tool)
{
    setObjectName(QStringLiteral("ZoomWindowF"));
    setWindowTitle(QStringLiteral("Zoom"));
    // The control refuses focus further down, so the form itself has to be able to take it, or no
    // key would arrive in keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    resize(300, 220);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MapControl = new TMirOcxCtr(this);
    MapControl->setObjectName(QStringLiteral("MapControl"));
    // The keys reach the form, which hands them on.
    MapControl->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(MapControl);
    // The panel is the curtain over the map. Being created after MapControl it is stacked above
    // it, and as it is not in the layout its geometry has to be set by hand, here, in resizeEvent
    // and in ShowAt.
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setAutoFillBackground(true);
    Panel->setGeometry(rect());
    // TMapWindowF's override, when set, supplies the control interface in place of the widget's
    // own, so the magnifier and the map windows can be switched to another control at one point.
    Ocx = TMapWindowF::ControlOverride ? TMapWindowF::ControlOverride(MapControl)
                                       : ComPtr<IMirOcxCtr>(MapControl->Control());
}

// One key press can call up to three hooks in a fixed order: OnKeyDown, then OnDialogKey for the
// arrows, then OnKeyPress when the key produces text. OnKeyDown may close the magnifier, but that
// only hides the form, so the later hooks still run on a live object.
void TZoomWindowF::keyPressEvent(QKeyEvent *Event)
{
    const int key = QtKeyToKeyCode(Event->key(), Event->modifiers());
    if (OnKeyDown)
        OnKeyDown(key, Event->modifiers());
    switch (Event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (OnDialogKey)
            OnDialogKey(key, Event->modifiers());
        break;
    default:
        break;
    }
    // Keys without text, such as the arrows or Page Up, cause no OnKeyPress. Only the first
    // character of a longer text is passed on.
    if (!Event->text().isEmpty() && OnKeyPress)
        OnKeyPress(Event->text().at(0));
    // Accepting the event unconditionally keeps Qt from offering the key to the parent, the main
    // form, as well.
    Event->accept();
}

void TZoomWindowF::keyReleaseEvent(QKeyEvent *Event)
{
    if (OnKeyUp)
        OnKeyUp(QtKeyToKeyCode(Event->key(), Event->modifiers()), Event->modifiers());
    Event->accept();
}

void TZoomWindowF::wheelEvent(QWheelEvent *Event)
{
    if (OnMouseWheel) {
        // The global position is mapped into the control because the zoom code feeds these pixels
        // to the control's PixelToMap.
        const QPoint pos = MapControl ? MapControl->mapFromGlobal(Event->globalPosition().toPoint())
                                      : Event->position().toPoint();
        OnMouseWheel(Event->angleDelta().y(), Event->modifiers(), pos);
        Event->accept();
    } else {
        QWidget::wheelEvent(Event);
    }
}

void TZoomWindowF::enterEvent(QEnterEvent *Event)
{
    QWidget::enterEvent(Event);
    if (OnMouseHover)
        OnMouseHover();
}

void TZoomWindowF::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    if (OnMouseLeave)
        OnMouseLeave();
}

void TZoomWindowF::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    // Qt sends ActivationChange both when the window gains and when it loses activation;
    // isActiveWindow tells the two apart below.
    if (Event->type() != QEvent::ActivationChange)
        return;
    const auto &hook = isActiveWindow() ? OnActivate : OnDeactivate;
    if (hook)
        hook();
}

void TZoomWindowF::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (Panel)
        Panel->setGeometry(rect());
}

void TZoomWindowF::closeEvent(QCloseEvent *Event)
{
    // The query can veto the close. OnFormClose runs only after the event stayed accepted, so a
    // refused close leaves the entries with the magnifier.
    if (OnCloseQuery && !OnCloseQuery()) {
        Event->ignore();
        return;
    }
    QWidget::closeEvent(Event);
    if (Event->isAccepted() && OnFormClose)
        OnFormClose();
}

// ---------------------------------------------------------------------------------------------------------------
// The control's events

TZoomWindowOCXEventSink_::TZoomWindowOCXEventSink_(TZoomWindow_ *Window, const ComPtr<IMirOcxCtr> &Control)
    : Window(Window)
    , FControl(Control)
{
    qint32 cookie = 0;
    // FConnected is set only when Advise succeeded, so Detach never calls Unadvise with a cookie
    // that was not issued.
    if (FControl && SUCCEEDED(FControl->Advise(DIID_IMirOcxEvents, ComPtr<IMirOcxEvents>(this), cookie))) {
        FCookie = cookie;
        FConnected = true;
    }
}

TZoomWindowOCXEventSink_::~TZoomWindowOCXEventSink_() { Detach(); }

// Cuts the link in both directions and may be called repeatedly: the owner calls it in its
// destructor, and the sink's own destructor calls it again, finding nothing left to do.
void TZoomWindowOCXEventSink_::Detach()
{
    // Cleared first, so an event that still arrives during Unadvise ends at the check in Invoke
    // and does not touch a window that is being destroyed.
    Window = nullptr;
    if (FConnected && FControl)
        FControl->Unadvise(FCookie);
    FConnected = false;
    FControl = ComPtr<IMirOcxCtr>();
}

// Turns the control's numbered events into calls on the window. Mouse events carry button, shift
// state, x and y as arguments 0 to 3; a double click takes the same path as a press and differs
// only in the last parameter.
void TZoomWindowOCXEventSink_::Invoke(qint32 DispID, QList<OleVariant> &Args)
{
    if (!Window)
        return;
    try {
        switch (DispID) {
        case MIREVENT_AFTERDRAW: Window->ControlAfterDraw(); break;
        case MIREVENT_BEFOREDRAW: Window->ControlBeforeDraw(); break;
        case MIREVENT_AFTERSCROLL:
            Window->ControlAfterScroll(StrictIntArg(Args, 0), StrictIntArg(Args, 1), StrictIntArg(Args, 2));
            break;
        case MIREVENT_MOUSEDOWN:
        case MIREVENT_DBLCLICK:
            Window->ControlMouseDown(StrictIntArg(Args, 0), StrictIntArg(Args, 1), StrictIntArg(Args, 2),
                                     StrictIntArg(Args, 3), DispID == MIREVENT_DBLCLICK);
            break;
        case MIREVENT_MOUSEMOVE:
            Window->ControlMouseMove(StrictIntArg(Args, 0), StrictIntArg(Args, 1), StrictIntArg(Args, 2),
                                     StrictIntArg(Args, 3));
            break;
        case MIREVENT_MOUSEUP:
            Window->ControlMouseUp(StrictIntArg(Args, 0), StrictIntArg(Args, 1), StrictIntArg(Args, 2),
                                   StrictIntArg(Args, 3));
            break;
        default: // the view changes and the rest: nothing to do
            break;
        }
    } catch (...) {
        // an event never fails the control
        DebugLogException(QStringLiteral("TZoomWindowOCXEventSink_.Invoke"));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The magnifier

TZoomWindow_::TZoomWindow_(TMapWindows_ *Collection)
    : Collection(Collection)
{
    // The application may be absent; the form then has no parent and keeps the fallback caption,
    // and the control gets no kernel.
    IMapWindowsHost *app = App();
    try {
        Snap = CreateComObjectAs<IMRSnapObject>(PROGID_MRSNAPOBJECT);
        if (Snap && app && app->Kernel())
            Snap->setKernel(ComPtr<IUnknown>(app->Kernel()));
    } catch (...) {
        Snap = ComPtr<IMRSnapObject>(); // without it the magnifier does not snap
    }
    Form = std::make_unique<TZoomWindowF>(app ? app->GetMainForm() : nullptr);
    // Parked far off the screen until ShowAt moves it beside the magnified point.
    Form->move(-5000, -5000);
    QString caption = QStringLiteral("ZoomWindow");
    // The translated caption is asked for only when the kernel already has a language manager;
    // otherwise the fallback stays.
    if (app && app->Kernel() && app->Kernel()->languageManager())
        caption = app->GetLangText(QStringLiteral("caZoomWindow"), caption);
    Form->setWindowTitle(caption);
    // The hooks capture this, so the destructor has to clear them before the form goes.
    Form->OnKeyDown = [this](int K, Qt::KeyboardModifiers M) { KeyDown(K, M); };
    Form->OnKeyUp = [this](int K, Qt::KeyboardModifiers M) { KeyUp(K, M); };
    Form->OnKeyPress = [this](QChar K) { KeyPress(K); };
    Form->OnDialogKey = [this](int K, Qt::KeyboardModifiers M) { DialogKey(K, M); };
    Form->OnMouseWheel = [this](int D, Qt::KeyboardModifiers M, const QPoint &P) { MouseWheel(D, M, P); };
    Form->OnActivate = [this] { FormActivate(); };
    Form->OnDeactivate = [this] { FormDeactivate(); };
    Form->OnMouseHover = [this] { FormMouseHover(); };
    Form->OnMouseLeave = [this] { FormMouseLeave(); };
    Form->OnCloseQuery = [this] { return FormCloseQuery(); };
    Form->OnFormClose = [this] { FormClosed(); };
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (ocx) {
        // Both values are three times the form's size at this moment, 900 and 660 for the starting
        // 300 by 220. They are not adjusted here when the form is resized later.
        ocx->SetProperty(MIRDISPID_BITMWIDTH, OleVariant(qint32(Form->width() * 3)));
        ocx->SetProperty(MIRDISPID_BITMHEIGHT, OleVariant(qint32(Form->height() * 3)));
        if (app && app->Kernel())
            ocx->SetProperty(MIRDISPID_KERNEL, OleVariant(ComPtr<IUnknown>(app->Kernel())));
        ocx->SetTag(OleVariant(qint32(5)));
        ocx->SetProperty(MIRDISPID_CURSOR, OleVariant(qint32(1)));
        ocx->SetProperty(MIRDISPID_AUTOREFRESH, OleVariant(qint32(0)));
        ocx->SetProperty(MIRDISPID_SCROLLBAR, OleVariant(qint32(0)));
        ocx->SetProperty(MIRDISPID_FITVISIBLE, OleVariant(qint32(1)));
        if (Collection) {
            // One raster manager is shared through the collection: if it has one the control takes
            // it over, otherwise the control's own is stored there for those who come later.
            if (!Collection->RasterManager.IsEmpty())
                ocx->SetProperty(MIRDISPID_RASTERMGR, Collection->RasterManager);
            else
                ocx->GetProperty(MIRDISPID_RASTERMGR, Collection->RasterManager);
        }
    }
    // The twin is optional. It is given a plain pointer to this object, which the destructor takes
    // back with SetZoomWindow(nullptr).
    if (TwinMaker)
        if ((Twin = TwinMaker()))
            Twin->SetZoomWindow(this);
    // Connected only after the properties are set, so no event caused by that setup reaches the
    // window.
    if (ocx)
        Sink = ComPtr<TZoomWindowOCXEventSink_>(new TZoomWindowOCXEventSink_(this, ocx));
    // The kernel knows the magnifier's window and control like a map window's.
    Handle = WidgetHandle(Form.get());
    try {
        if (IMirelKernel *kernel = Kernel())
            if (const auto reg = kernel->mapWindows()) {
                ComPtr<IMRWindowEntry> entry;
                reg->registerWindow(Handle, ocx ? ComPtr<IUnknown>(ocx.get()) : ComPtr<IUnknown>(), entry);
            }
    } catch (...) {
        DebugLogException(QStringLiteral("TZoomWindow_ - registering with the kernel"));
    }
    // An empty MapControl means that no map window is being magnified; ShowAt and Close test for
    // it.
    MapControl = ComPtr<IMirOcxCtr>();
    Curtain = true;
}

TZoomWindow_::~TZoomWindow_()
{
    // The shared entries go back to the source with their minimum scales, also when the magnifier is freed shown.
    try {
        ReleaseViews();
    } catch (...) {
        // The magnifier is going away: views that cannot be given back have nobody left to tell, and a destructor
        // must not throw.
    }
    try {
        if (IMirelKernel *kernel = Kernel())
            if (const auto reg = kernel->mapWindows())
                reg->unregisterWindow(Handle);
    } catch (...) {
        // The magnifier is going away: a kernel that cannot forget its window has nobody left to tell, and a
        // destructor must not throw.
    }
    // Detached before the form and its control are destroyed, since the control may hold the sink
    // longer than this object lives.
    if (Sink)
        Sink->Detach();
    Sink = ComPtr<TZoomWindowOCXEventSink_>();
    if (Twin)
        Twin->SetZoomWindow(nullptr);
    if (Form) {
        // Destroying a form can still produce activation or leave events. With the hooks empty
        // they find nothing to call on the half-destroyed magnifier.
        Form->OnKeyDown = Form->OnKeyUp = Form->OnDialogKey = nullptr;
        Form->OnKeyPress = nullptr;
        Form->OnMouseWheel = nullptr;
        Form->OnActivate = Form->OnDeactivate = Form->OnMouseHover = Form->OnMouseLeave = Form->OnFormClose = nullptr;
        Form->OnCloseQuery = nullptr;
    }
    // A drawing that was under way gets no ControlAfterDraw any more because the sink is detached,
    // so the hourglass cursors it pushed are popped here.
    while (FCursorPushes > 0 && App()) {
        --FCursorPushes;
        App()->PopCursor();
    }
    Snap = ComPtr<IMRSnapObject>();
}

IMapWindowsHost *TZoomWindow_::App() const { return Collection ? Collection->Application : nullptr; }

IMirelKernel *TZoomWindow_::Kernel() const { return App() ? App()->Kernel() : nullptr; }

// Tells whether the kernel is idle, which decides if a click or key may close a magnifier opened
// by the middle button. A negative number means no command, so -1 is idle and 0 already counts as
// a command. Without a kernel the answer is true; a failed query gives false, so the magnifier
// stays open in doubt.
bool TZoomWindow_::NoActiveCommand() const
{
    IMirelKernel *kernel = Kernel();
    if (!kernel)
        return true;
    qint32 command = 0;
    return SUCCEEDED(kernel->activeCommand(command)) && command < 0;
}

// Prefers the window handle the control itself reports and falls back on the widget's handle when
// that property fails, is empty or is 0. A result of 0 means there is no window to post to.
HWND TZoomWindow_::ControlHandle() const
{
    if (const ComPtr<IMirOcxCtr> ocx = Ocx()) {
        OleVariant h;
        if (SUCCEEDED(ocx->GetProperty(MIRDISPID_HWND, h)) && !h.IsEmpty() && h.AsInteger() != 0)
            return HWND(h.AsInteger());
    }
    return Form ? WidgetHandle(Form->MapControl) : 0;
}

void TZoomWindow_::ShowScale()
{
    if (IMapWindowsHost *app = App(); app && app->GetStatusBar())
        app->GetStatusBar()->ShowScale(std::round(GetScale()));
}

void TZoomWindow_::KernelEvent(qint32 A1, qint32 A2, const OleVariant &A3)
{
    // The call is recorded before it is carried out, so an event whose parent cannot be resolved
    // is in the list too.
    Events.append({A1, A2, A3});
    Show(A1, A2, A3);
}

// Finds the source control from whatever the caller passed: the control itself, a map window's
// automation object, or a window handle as an integer. Anything else, or a window the collection
// does not know, gives false with nothing changed. This only prepares the content and place; the
// form becomes visible in ShowModal.
bool TZoomWindow_::Show(qint32 X, qint32 Y, const OleVariant &Parent)
{
    ComPtr<IMirOcxCtr> control;
    if (Parent.IsInterface()) {
        const ComPtr<IUnknown> u = Parent.AsUnknown();
        if (auto *c = dynamic_cast<IMirOcxCtr *>(u.get()))
            control = ComPtr<IMirOcxCtr>(c);
        else if (auto *twin = dynamic_cast<IMapWindow *>(u.get()); twin && Collection)
            if (TMapWindow_ *w = Collection->FindByInterface(u))
                control = w->Ocx();
    } else if (VarType(Parent) == varInteger && Collection) {
        if (TMapWindow_ *w = Collection->FindByHandle(HWND(Parent.AsInteger())))
            control = w->Ocx();
    }
    return control && ShowAt(X, Y, control);
}

// Fills the magnifier from a map window: settings and entries first, then the scale and centre,
// then the form's place and the cursor. The point is given in the source control's pixels. An
// unknown source returns false before any state is changed, so an earlier show stays intact.
bool TZoomWindow_::ShowAt(qint32 PX, qint32 PY, const ComPtr<IMirOcxCtr> &Source)
{
    TMapWindow_ *window = Collection ? Collection->FindByMapOcx(ComPtr<IUnknown>(Source.get())) : nullptr;
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (!window || !ocx)
        return false;
    // Close puts the mouse back here, because PlaceCursor moves it into the magnifier.
    SavedCursorPos = QCursor::pos();
    // An earlier show must give its entries back first. Their minimum scale is 0 while shared, and
    // reading that again below would save 0 as if it were the original value.
    if (MapControl)
        ReleaseViews();
    X = PX;
    Y = PY;
    MapControl = Source;
    IMapWindowsHost *app = App();
    TMapWindowsOptions options;
    const bool haveOptions = app && app->GetMapWindowsOptions(options);
    // The option is held between 1.1 and 25, so 0.5 becomes 1.1 and the result always enlarges;
    // without options the factor is 5.
    ZoomConst = haveOptions ? std::clamp(options.ZoomWindow_ZoomConst, 1.1, 25.0) : 5.0;
    // The magnifier takes these settings from its source at each show; one that the source cannot
    // supply or leaves empty keeps its former value in the magnifier.
    for (const qint32 id : {MIRDISPID_BACKCOLOR, MIRDISPID_COORDMGR, MIRDISPID_CSMGR, MIRDISPID_RASTERMGR,
                            MIRDISPID_RELSCALE}) {
        OleVariant v;
        if (SUCCEEDED(Source->GetProperty(id, v)) && !v.IsEmpty())
            ocx->SetProperty(id, v);
    }
    // Kept for ControlMouseMove, which chooses the coordinate format by it.
    FCoordSys = window->CoordSys;
    ocx->SetCSCode(OleVariant(window->CoordSys));
    if (const auto trf = ocx->SubObject(QStringLiteral("ViewTrf")).query<IViewTrf>())
        trf->setCsCode(window->CoordSys);
    // The source's entries are shared, not copied; each keeps its minimum scale in its spare property while the
    // magnifier uses it.
    const ComPtr<IViewColl> from = ViewCollByCast(Source), to = ViewCollByCast(ocx);
    if (from && to) {
        const qint32 n = from->Count();
        for (qint32 i = 0; i < n; ++i) {
            const ComPtr<IViewEntry> entry = from->Item(OleVariant(i));
            if (!entry)
                continue;
            // The spare property's former content is remembered outside the entry before it is
            // overwritten, so ReleaseViews can restore that too.
            if (!FParkedSpare.contains(entry.get()))
                FParkedSpare.insert(entry.get(), entry->getProperty(SavedMinScale));
            entry->setProperty(SavedMinScale, OleVariant(entry->getProperty(QStringLiteral("MinScale")).AsInteger()));
            // As the entry object is shared, the source window sees this 0 as well until
            // ReleaseViews restores the saved value.
            entry->setProperty(QStringLiteral("MinScale"), OleVariant(qint32(0)));
            to->Add(-1, entry);
        }
    }
    double v = 0, h = 0;
    try {
        // PixelToMap delivers the vertical value first. A failure raises and skips the rest of the
        // block, but the form is still placed afterwards, with v and h as they stand.
        OleCheck(Source->PixelToMap(PX, PY, v, h));
        // Onto the black pixels of a shown bi-level raster near the point, when the options ask for it.
        if (Snap && haveOptions && options.SnapZoomWindowToBinRas) {
            // The snap object wants the horizontal value first, the reverse of PixelToMap, hence h
            // in element 0.
            OleVariant point = OleVariant::CreateArray(0, 1, varDouble);
            point.PutElement(0, OleVariant(h));
            point.PutElement(1, OleVariant(v));
            double sh = h, sv = v;
            // Only the result 1 counts as a hit; otherwise the point stays where the user pointed.
            if (Snap->snap(ComPtr<IUnknown>(window->Twin.get()), point, sh, sv) == 1) {
                h = sh;
                v = sv;
                if (options.SnapZoomWindowSound)
                    Beep(MB_ICONASTERISK);
            }
        }
        // The scale is a denominator, so dividing enlarges: a window at 10000 with the factor 5 is
        // magnified at 2000.
        const double scale = window->Scale() / ZoomConst;
        // The control is told of the new entries before it fits and zooms, as both work on that
        // content.
        ocx->EntriesChanged(1, OleVariant());
        ocx->FitAll();
        ocx->ZoomToScale(scale, v, h);
        if (Form->Panel) {
            OleVariant colour;
            // The curtain takes the map's background colour so that lowering it later does not
            // flash a different one.
            if (SUCCEEDED(ocx->GetProperty(MIRDISPID_BACKCOLOR, colour)) && !colour.IsEmpty()) {
                QPalette palette = Form->Panel->palette();
                palette.setColor(QPalette::Window, ColorToQColor(TColor(colour.AsInteger())));
                Form->Panel->setPalette(palette);
            }
            Form->Panel->setGeometry(Form->rect());
            Form->Panel->raise();
        }
        ShowScale();
    } catch (const Exception &e) {
        ShowMessage(e.Message());
    } catch (const std::exception &e) {
        ShowMessage(QString::fromUtf8(e.what()));
    }
    // While this is set, mouse moves are not reported to the kernel and zooming is refused, so the
    // cursor jump made below causes no activity there.
    Drawing = true;
    Curtain = true;
    // The form centred on the point, then 100 pixels right and down (left or up near the screen's edges).
    QPoint centre(PX, PY);
    // PX and PY are pixels of the source control and need converting to screen coordinates;
    // without its widget they are taken as they are.
    if (window->MapOcx())
        centre = window->MapOcx()->mapToGlobal(centre);
    QRect r(QPoint(0, 0), Form->size());
    r.moveCenter(centre);
    const QSize screen = Form->screen() ? Form->screen()->size() : QSize(1024, 768);
    // Each axis is decided alone. On a screen 1024 wide a form whose right edge is at 650 moves
    // right, as 750 still fits; one ending at 950 would reach 1050 and moves left.
    r.translate(r.right() + 100 < screen.width() ? 100 : -100, r.bottom() + 100 < screen.height() ? 100 : -100);
    Form->move(r.topLeft());
    // The cursor onto the point inside the magnifier; again once the form is shown, when its control has its
    // place on the screen.
    FCursorV = v;
    FCursorH = h;
    FCursorPending = true;
    PlaceCursor();
    ocx->Redraw(1);
    // If the redraw has finished already, ControlAfterDraw cleared the flag and it stays false. If
    // no drawing was started, no such event would come, and a flag left set would block zooming;
    // asking the control covers that case.
    Drawing = Drawing && ocx->IsDrawing();
    return true;
}

void TZoomWindow_::PostShow()
{
    // The form is the context: a magnifier freed before the posted show runs drops it.
    if (Form)
        QMetaObject::invokeMethod(Form.get(), [this] { ShowModal(); }, Qt::QueuedConnection);
}

// Makes the prepared form visible and takes the focus. In spite of its name it does not wait for
// the form to close; it returns at once.
void TZoomWindow_::ShowModal()
{
    Shown = true;
    // The kernel is told before the form appears, so its activation events already find the flag
    // set.
    if (IMirelKernel *kernel = Kernel())
        kernel->setZoomWindowShown(true);
    if (Form) {
        Form->show();
        Form->activateWindow();
        Form->setFocus();
        if (FCursorPending) {
            // A layout normally settles only with later events. Forcing it now gives the control
            // its final rectangle, which PlaceCursor needs to map the point to the screen.
            if (Form->layout())
                Form->layout()->activate();
            PlaceCursor();
        }
        FCursorPending = false;
    }
}

// Moves the mouse onto the map point ShowAt stored, by asking the control's transformation for its
// pixel. When the transformation is missing, fails or returns fewer than two numbers the mouse
// stays put.
void TZoomWindow_::PlaceCursor()
{
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (!ocx || !Form || !Form->MapControl)
        return;
    const auto trf = ocx->SubObject(QStringLiteral("ViewTrf")).query<IViewTrf>();
    OleVariant xy;
    if (!trf || FAILED(trf->Invoke(QStringLiteral("TrfGeoScr"), {OleVariant(FCursorV), OleVariant(FCursorH)}, xy)) ||
        !xy.IsArray() || xy.ElementCount() < 2)
        return;
    // Indexed from the array's low bound, so arrays starting at 0 or at 1 both work.
    const QPoint local(qRound(xy.GetElement(xy.LowBound()).AsDouble()),
                       qRound(xy.GetElement(xy.LowBound() + 1).AsDouble()));
    // A point the view places outside the control (not yet laid out) is taken at the control's centre.
    const QRect client = Form->MapControl->rect();
    QCursor::setPos(Form->MapControl->mapToGlobal(client.contains(local) ? local : client.center()));
}

// Gives 0 when there is no control or it throws, so callers such as ShowScale need no handling of
// their own.
double TZoomWindow_::GetScale() const
{
    try {
        const ComPtr<IMirOcxCtr> ocx = Ocx();
        return ocx ? double(ocx->Scale()) : 0.0;
    } catch (...) {
        return 0.0;
    }
}

QString TZoomWindow_::GetCaption() const { return Form ? Form->windowTitle() : QString(); }

void TZoomWindow_::SetCaption(const QString &Text)
{
    if (Form)
        Form->setWindowTitle(Text);
}

bool TZoomWindow_::IsVisible() const { return Form && Form->isVisible(); }

// Gives the factor for one zoom step, from the options or else 0.85 for a small and 0.5 for a
// large step.
double TZoomWindow_::ZoomStep(bool SmallStep) const
{
    double c = SmallStep ? 0.85 : 0.5;
    IMapWindowsHost *app = App();
    if (TMapWindowsOptions options; app && app->GetMapWindowsOptions(options))
        c = SmallStep ? options.ZoomWindow_SmallZoomConst : options.ZoomWindow_LargeZoomConst;
    // Zoom divides by this value when zooming out, so it must not reach 0.
    return std::max(c, 0.01);
}

// A positive factor zooms in and a negative one out, around the given pixel. With a step of 0.5 at
// scale 1000, factor 1 gives 500, factor 2 gives 250, and factor -1 gives 2000. Requests during a
// drawing are dropped, not queued.
void TZoomWindow_::Zoom(qint32 ZX, qint32 ZY, bool SmallStep, qint32 Factor)
{
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    // A factor of 0 (a wheel delta below one step) has no zoom step: nothing happens.
    if (!ocx || Factor == 0 || Drawing || ocx->IsDrawing())
        return;
    const double c = ZoomStep(SmallStep);
    const double current = GetScale();
    ZoomAt(ZX, ZY, Factor > 0 ? current * c / Factor : current * -Factor / c);
}

// Like Zoom it refuses 0 and running drawings, but it works with the large step only. With a step
// of 0.5, factor 2 gives a quarter of the current scale.
void TZoomWindow_::Magnify(qint32 ZX, qint32 ZY, qint32 Factor)
{
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (!ocx || Factor == 0 || Drawing || ocx->IsDrawing())
        return;
    const double c = ZoomStep(false);
    const double magnification = Factor > 0 ? c / Factor : c * -double(Factor);
    ZoomAt(ZX, ZY, std::abs(magnification) * GetScale());
}

// Changes the scale while the map point under the given pixel stays under it. Callers have to make
// sure that the control and form exist.
void TZoomWindow_::ZoomAt(qint32 ZX, qint32 ZY, double scale)
{
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    const QRect client = Form->MapControl ? Form->MapControl->rect() : Form->rect();
    double cv = 0, ch = 0, bv = 0, bh = 0, av = 0, ah = 0;
    ocx->PixelToMap(client.center().x(), client.center().y(), cv, ch);
    // Where the pixel lies on the map before the zoom; the same pixel is read again afterwards,
    // and the difference is how far the map slid away under it.
    ocx->PixelToMap(ZX, ZY, bv, bh);
    ocx->ZoomToScale(scale, cv, ch);
    ocx->PixelToMap(ZX, ZY, av, ah);
    // Shifts the centre by that slide. With the centre at 100 and the pixel at 120, halving the
    // scale leaves the pixel at 110; the centre moves to 100 + (120 - 110) = 110, and the pixel
    // shows 120 again.
    ocx->Center(1, cv + (bv - av), ch + (bh - ah));
    ShowScale();
    ocx->Redraw(1);
}

// Undoes the sharing set up by ShowAt: takes each entry out of the magnifier's collection and
// restores both properties that were changed. Calling it again does no harm, as the collection is
// then empty; Close relies on that, since the form's close handling may have run it already.
void TZoomWindow_::ReleaseViews()
{
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (!ocx)
        return;
    ocx->EntriesChanged(2, OleVariant());
    if (const ComPtr<IViewColl> coll = ViewCollByCast(ocx)) {
        // Counted downwards, because removing an entry shifts the ones behind it.
        for (qint32 i = coll->Count() - 1; i >= 0; --i) {
            // Held in a local pointer, so the entry survives its removal and can be restored
            // afterwards.
            const ComPtr<IViewEntry> entry = coll->Item(OleVariant(i));
            coll->Remove(OleVariant(i));
            if (entry) {
                entry->setProperty(QStringLiteral("MinScale"),
                                   OleVariant(entry->getProperty(SavedMinScale).AsInteger()));
                // The spare property as it was: an entry that had none is saved without one.
                entry->setProperty(SavedMinScale, FParkedSpare.value(entry.get()));
            }
        }
    }
    // The keys are bare addresses. Left in place, a later entry at the same address would be given
    // a stale value.
    FParkedSpare.clear();
    MapControl = ComPtr<IMirOcxCtr>();
}

// Runs after each accepted close, whether the user closed the form or Close did. FCloseHandled
// tells Close that the kernel has been informed already.
void TZoomWindow_::FormClosed()
{
    FCloseHandled = true;
    ReleaseViews();
    Curtain = true;
    Shown = false;
    if (IMirelKernel *kernel = Kernel()) {
        kernel->setZoomWindowShown(false);
        qint32 cont = 1;
        kernel->onWindowClose(HandleArg(Handle), cont);
    }
}

void TZoomWindow_::Close()
{
    // Done while MapControl still names the source; ReleaseViews below empties it.
    if (MapControl && Collection)
        if (TMapWindow_ *w = Collection->FindByMapOcx(ComPtr<IUnknown>(MapControl.get()))) {
            // The magnified window publishes itself as the active map window again.
            w->FormActivate();
            if (IMapWindowsHost *app = App(); app && app->GetStatusBar())
                app->GetStatusBar()->ShowScale(std::round(w->Scale()));
        }
    // Remembered because both this method and FormClosed reset Shown before the check further
    // down.
    const bool wasShown = Shown;
    Shown = false;
    Curtain = false;
    FCloseHandled = false;
    try {
        if (Form && Form->isVisible()) {
            // Hidden first, so the form disappears even if the close query then refuses the close.
            Form->hide();
            Form->close();
        }
    } catch (...) {
        // A form that fails to hide or close is swallowed: closing the magnifier goes on and gives the views back.
    }
    // Needed here as well for a close that was refused or failed, where FormClosed did not run.
    ReleaseViews();
    // The form's close handling tells the kernel; a form that was not open did not.
    if (wasShown && !FCloseHandled)
        if (IMirelKernel *kernel = Kernel())
            kernel->setZoomWindowShown(false);
    // A null point, which is also (0, 0), counts as nothing saved and leaves the mouse where it
    // is.
    if (!SavedCursorPos.isNull())
        QCursor::setPos(SavedCursorPos);
}

// ---------------------------------------------------------------------------------------------------------------
// Keys, wheel, activation

void TZoomWindow_::KeyDown(int Key, Qt::KeyboardModifiers Modifiers)
{
    // These keys close a magnifier opened by the middle button, provided no command is active, and
    // are then not passed to the kernel. With a command active they go to it as usual.
    if (OpenedByMiddleButton && NoActiveCommand() &&
        (Key == VkEnter || Key == VkEsc || Key == VkSpace)) {
        OpenedByMiddleButton = false;
        Close();
        return;
    }
    // The kernel clears cont to claim the key; it starts at 1, so without a kernel the magnifier
    // handles the key itself.
    qint32 cont = 1;
    if (IMirelKernel *kernel = Kernel())
        kernel->onKeyDown(HandleArg(Handle), Flags(Modifiers), Key, cont);
    if (cont == 0 || (Key != VkPageUp && Key != VkPageDown) || !Form)
        return;
    // Zooms around the mouse when it is over the control, otherwise around the middle of the form.
    QPoint p = Form->MapControl ? Form->MapControl->mapFromGlobal(QCursor::pos()) : QPoint();
    if (!Form->MapControl || !Form->MapControl->rect().contains(p))
        p = Form->rect().center();
    // Page Up zooms in by one step and Page Down out; Shift selects the small step.
    Zoom(p.x(), p.y(), Modifiers & Qt::ShiftModifier, Key == VkPageUp ? 1 : -1);
}

void TZoomWindow_::KeyUp(int Key, Qt::KeyboardModifiers Modifiers)
{
    // The kernel needs somewhere to write its answer, but nothing follows a key release here, so
    // it is not read.
    qint32 cont = 1;
    if (IMirelKernel *kernel = Kernel())
        kernel->onKeyUp(HandleArg(Handle), Flags(Modifiers), Key, cont);
}

void TZoomWindow_::KeyPress(QChar Key)
{
    qint32 cont = 1;
    if (IMirelKernel *kernel = Kernel())
        kernel->onKeyPress(HandleArg(Handle), 0, Key.unicode(), cont);
}

// Scrolls by posting line messages to the control's window, so the movement happens after the
// current handler has returned. For a horizontal scroll, Up means to the left. A count of 0 posts
// nothing.
void TZoomWindow_::PostLineScrolls(bool Horizontal, bool Up, int Count)
{
    const HWND control = ControlHandle();
    if (!control)
        return;
    for (int i = 0; i < Count; ++i)
        PostMessage(control, Horizontal ? WM_HSCROLL : WM_VSCROLL, Up ? SB_LINEUP : SB_LINEDOWN, 0);
}

void TZoomWindow_::DialogKey(int Key, Qt::KeyboardModifiers Modifiers)
{
    if (Key != VkLeft && Key != VkRight && Key != VkUp && Key != VkDown)
        return;
    // One line for each arrow press, eight with Ctrl.
    PostLineScrolls(Key == VkLeft || Key == VkRight, Key == VkLeft || Key == VkUp,
                    (Modifiers & Qt::ControlModifier) ? 8 : 1);
}

// The kernel is asked first and can stop the rest. Otherwise Ctrl zooms at the pointer, with Shift
// for the small step, Shift alone scrolls sideways, and the remaining cases scroll up and down.
void TZoomWindow_::MouseWheel(int Delta, Qt::KeyboardModifiers Modifiers, const QPoint &Pos)
{
    qint32 cont = 1;
    IMirelKernel *kernel = Kernel();
    if (kernel)
        kernel->onMouseWheel(HandleArg(Handle), 0, Flags(Modifiers), Pos.x(), Pos.y(), Delta, cont);
    if (cont == 0)
        return;
    // A delta of 240 gives 2 steps and -120 gives -1, while 60 gives 0, which neither zooms nor
    // scrolls.
    const int steps = Delta / 120; // whole steps toward zero
    if (Modifiers & Qt::ControlModifier) {
        Zoom(Pos.x(), Pos.y(), Modifiers & Qt::ShiftModifier, steps);
        return;
    }
    const bool shiftAlone = (Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
                            Qt::ShiftModifier;
    // Two lines for each step, so a delta of 240 posts four line messages; the direction comes
    // from the sign alone.
    PostLineScrolls(shiftAlone, steps > 0, 2 * std::abs(steps));
    if (kernel) {
        cont = 1;
        // The pointer rested while the map was told to move, so the kernel is given its position
        // anew.
        kernel->onMouseMove(HandleArg(Handle), 0, Flags(Modifiers), Pos.x(), Pos.y(), cont);
    }
}

void TZoomWindow_::FormActivate()
{
    // ShowAt raised the panel over the map; the first activation afterwards lowers it. Later
    // activations skip this until the next show or close sets Curtain again.
    if (Curtain) {
        Curtain = false;
        if (Form && Form->Panel)
            Form->Panel->lower();
        ShowScale();
    }
    try {
        if (IMirelKernel *kernel = Kernel()) {
            qint32 cont = 1;
            kernel->onWindowActivated(HandleArg(Handle), cont);
            // The kernel also gets the present mouse position, since no mouse event need follow an
            // activation.
            const QPoint p = Form && Form->MapControl ? Form->MapControl->mapFromGlobal(QCursor::pos()) : QPoint();
            cont = 1;
            kernel->onMouseMove(HandleArg(Handle), 0, 0, p.x(), p.y(), cont);
        }
    } catch (...) {
        DebugLogException(QStringLiteral("TZoomWindow_.FormActivate"));
    }
}

void TZoomWindow_::FormDeactivate()
{
    try {
        if (IMirelKernel *kernel = Kernel()) {
            qint32 cont = 1;
            kernel->onWindowDeactivated(HandleArg(Handle), cont);
        }
    } catch (...) {
        DebugLogException(QStringLiteral("TZoomWindow_.FormDeactivate"));
    }
    // Outside the try block, so the map window is activated even when the kernel threw.
    if (IMapWindowsHost *app = App())
        app->ActivateMapWindow();
}

void TZoomWindow_::FormMouseHover()
{
    if (IMirelKernel *kernel = Kernel(); kernel && Form) {
        // Form coordinates serve here as the control's: the layout has no margins, so both have
        // the same origin.
        const QPoint p = Form->mapFromGlobal(QCursor::pos());
        qint32 cont = 1;
        kernel->onMouseHover(HandleArg(Handle), 0, 0, p.x(), p.y(), cont);
    }
}

void TZoomWindow_::FormMouseLeave()
{
    if (IMirelKernel *kernel = Kernel(); kernel && Form) {
        const QPoint p = Form->mapFromGlobal(QCursor::pos());
        qint32 cont = 1;
        kernel->onMouseLeave(HandleArg(Handle), 0, 0, p.x(), p.y(), cont);
    }
}

// The form may close unless the kernel sets canClose to 0; without a kernel it may always close.
bool TZoomWindow_::FormCloseQuery()
{
    IMirelKernel *kernel = Kernel();
    if (!kernel)
        return true;
    qint32 canClose = 1, cont = 1;
    kernel->onWindowCloseQuery(HandleArg(Handle), canClose, cont);
    return canClose != 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The control's events

void TZoomWindow_::ControlMouseDown(qint32 Button, qint32 Shift, qint32 MX, qint32 MY, bool Double)
{
    // Whichever button was pressed, the click closes a magnifier opened by the middle button when
    // no command is active, and the kernel does not see it.
    if (OpenedByMiddleButton && NoActiveCommand()) {
        OpenedByMiddleButton = false;
        Close();
        return;
    }
    IMirelKernel *kernel = Kernel();
    if (!kernel)
        return;
    qint32 cont = 1;
    if (Double)
        kernel->onDblClick(HandleArg(Handle), Button, Shift, MX, MY, cont);
    else
        kernel->onMouseDown(HandleArg(Handle), Button, Shift, MX, MY, cont);
}

void TZoomWindow_::ControlMouseMove(qint32 Button, qint32 Shift, qint32 MX, qint32 MY)
{
    IMapWindowsHost *app = App();
    // Moves during a drawing are kept from the kernel, but the coordinate display below still
    // follows the mouse.
    if (!Drawing)
        if (IMirelKernel *kernel = Kernel()) {
            qint32 cont = 1;
            kernel->onMouseMove(HandleArg(Handle), Button, Shift, MX, MY, cont);
        }
    if (!app || !app->GetStatusBar())
        return;
    double v = 0, h = 0;
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (!ocx || FAILED(ocx->PixelToMap(MX, MY, v, h)))
        return;
    // Without options the defaults of TMapWindowsOptions hold (3 decimals projected, degrees format 2, 2 decimals).
    TMapWindowsOptions options;
    app->GetMapWindowsOptions(options);
    // Codes up to 2000 are shown as plain numbers and those above as degrees, so 2000 itself still
    // gets the projected format. In both cases the horizontal value goes first.
    if (FCoordSys <= 2000) {
        app->GetStatusBar()->ShowCoordinates(options.DecPlacesPCS, h, v);
    } else {
        const int kind = options.FormatGCS, decimals = options.DecPlacesGCS;
        app->GetStatusBar()->ShowCoordinatesText(FormatDegrees(kind, decimals, h), FormatDegrees(kind, decimals, v));
    }
}

void TZoomWindow_::ControlMouseUp(qint32 Button, qint32 Shift, qint32 MX, qint32 MY)
{
    if (IMirelKernel *kernel = Kernel()) {
        qint32 cont = 1;
        // The control's own window is the sender of a release.
        kernel->onMouseUp(HandleArg(ControlHandle()), Button, Shift, MX, MY, cont);
    }
}

// Marks the control as busy and shows the hourglass. Each push is counted, so that
// ControlAfterDraw or the destructor can undo exactly that many.
void TZoomWindow_::ControlBeforeDraw()
{
    Drawing = true;
    if (IMapWindowsHost *app = App()) {
        app->PushCursor(crHourGlass);
        ++FCursorPushes;
    }
}

void TZoomWindow_::ControlAfterDraw()
{
    Drawing = false;
    // Only what the drawing pushed is popped (the show's own drawing flag pushed nothing).
    if (FCursorPushes > 0 && App()) {
        --FCursorPushes;
        App()->PopCursor();
    }
}

// The parameter Flags hides the helper function of that name; it is the control's own value and
// goes to the kernel unchanged.
void TZoomWindow_::ControlAfterScroll(qint32 Flags, qint32 XPos, qint32 YPos)
{
    if (IMirelKernel *kernel = Kernel()) {
        qint32 cont = 1;
        kernel->onScroll(HandleArg(Handle), Flags, XPos, YPos, cont);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The collection's side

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
    // Close does more than the destructor: it reactivates the magnified window, puts the mouse
    // back and informs the kernel. The destructor alone would only give the entries back and
    // unregister the window.
    if (FZoomWindow->Shown)
        FZoomWindow->Close();
    FZoomWindow.reset();
}

void TMapWindows_::ShowZoomWindow(qint32 X, qint32 Y, const OleVariant &Parent)
{
    ZoomWindow()->Show(X, Y, Parent);
}

bool TMapWindows_::UseZoomWindow() const
{
    TMapWindowsOptions options;
    // False also when there is no application or its options cannot be read. Nothing is cached, so
    // a changed option takes effect at the next call.
    return Application && Application->GetMapWindowsOptions(options) && options.UseZoomWindow;
}

void TMapWindows_::SetUseZoomWindow(bool Value)
{
    // The value is stored by the application, not here; without one the call has no effect.
    if (Application)
        Application->SetUseZoomWindowOption(Value);
}

bool TMapWindows_::UseZoomWindowMB() const
{
    TMapWindowsOptions options;
    return Application && Application->GetMapWindowsOptions(options) && options.UseZoomWindowMB;
}

void TMapWindows_::SetUseZoomWindowMB(bool Value)
{
    if (Application)
        Application->SetUseZoomWindowMBOption(Value);
}
