/*
 * Runs one map window from creation to destruction: a form with a map control, a legend, a
 * preview, a view history and the automation twins. Create makes the object and Construct wires
 * the parts in a fixed order, ending in the first Refresh. View changes go to the control as an
 * extent, a centre or a scale, and Refresh then draws while it runs events until the drawing has
 * ended. Drawing, Closing, RecordNextView and FStoredView are the shared state that tells the
 * methods what must wait, stop or go unrecorded. SaveToXML and LoadFromXML carry the window
 * through the project file.
 */
#include "mapwindows/uMapWindow.h"

#include "mapwindows/uMapWindowsDataTree.h"
#include "foundation/UniList.h"
#include "foundation/fGetString.h"
#include "foundation/uConvertTools.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uNodes.h"
#include "foundation/uPopupMenus.h"
#include "legend/uMapLegend.h"
#include "legend/uMapGeometry.h"
#include "mapwindows/uMapWindows.h"
#include "mapwindows/uWindowHelpers.h"
#include "outside/uMRTransferIntf.h"
#include "colour/uColorTransfers.h"
#include "transfers/uSymbolTransfers.h"
#include "outside/uMRWmsIntf.h"
#include "platform/uClipboard.h"
#include "platform/uClock.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "project/uExpressionList.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <QApplication>
#include <QScrollBar>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScreen>
#include <cmath>

using namespace windowhelpers;

namespace {
// The cast to unsigned keeps a failing code, which is negative, at eight hexadecimal digits
// without a sign: E_INVALIDARG reads 80070057.
QString HexCode(HRESULT Code) { return QStringLiteral("%1").arg(quint32(Code), 8, 16, QLatin1Char('0')).toUpper(); }

QSize ScreenSize()
{
    // Qt has no primary screen when no display is attached; the fixed size then keeps the bitmap
    // sizes set in Construct above zero.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1024, 768);
}

// A VT_ARRAY | VT_R8 variant with four elements; false for anything else.
bool ReadGeoRect(const OleVariant &GeoRect, double &HMin, double &VMin, double &HMax, double &VMax)
{
    // A refused variant leaves the four results untouched, so callers must not read them after
    // false.
    if (GeoRect.VType() != (varArray | varDouble) || GeoRect.ElementCount() != 4)
        return false;
    // Elements are counted from the array's own lower bound, which need not be 0: an array from 1
    // to 4 is read at 1, 2, 3 and 4. The order is HMin, VMin, HMax, VMax, so H comes before V
    // here, while the control's methods take V first.
    const qint32 lo = GeoRect.LowBound();
    HMin = GeoRect.GetElement(lo).AsDouble();
    VMin = GeoRect.GetElement(lo + 1).AsDouble();
    HMax = GeoRect.GetElement(lo + 2).AsDouble();
    VMax = GeoRect.GetElement(lo + 3).AsDouble();
    return true;
}

// Accepts a single 32-bit integer or an array of them, signed or unsigned. The type is compared
// exactly, so a 16-bit integer, a double or an array of variants is refused even when its values
// are whole numbers.
bool IsIntegerSet(const OleVariant &V)
{
    const quint16 t = V.VType();
    return t == varInteger || t == varLongWord || t == (varArray | varInteger) || t == (varArray | varLongWord);
}

// Gives an empty pointer without a host or a kernel, so callers test the result. A non-empty
// result also proves that the host is there, which ReportUnknownCoordSys relies on when it uses
// Application without a test.
ComPtr<IMRCSManager> CSManagerOf(IMapWindowsHost *App)
{
    return App && App->Kernel() ? App->Kernel()->csManager() : ComPtr<IMRCSManager>();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Creation and destruction

TMapWindow_::TMapWindow_(IMapWindowsHost *Application, TMapWindows_ *Collection, TMapWindowF *Form)
    : TWindow_(nullptr, Form)
    , Application(Application)
    , Collection(Collection)
{
}

// Builds a window in two stages, the bare object and then Construct, and answers nil when a stage
// raises. A failure is logged here and not passed on, so callers have to test the result.
TMapWindow_ *TMapWindow_::Create(IMapWindowsHost *Application, qint32 Number, TMapWindows_ *Collection)
{
    if (!Collection && Application)
        Collection = Application->GetMapWindows();
    if (Application)
        Application->WriteLog(MW_LOG_TRACE, 0, QStringLiteral("IMapWindow"), QStringLiteral("IMapWindows"), 1, 0);
    // Declared outside the try block so that the clean-up below can reach a half-built window. It
    // is still nil when the form itself could not be made, and then there is nothing to undo.
    TMapWindow_ *window = nullptr;
    try {
        QWidget *owner = Application ? Application->GetMainForm() : nullptr;
        Q_UNUSED(owner); // the MDI area of the main form takes the form when the collection shows it
        if (Application)
            Application->WriteLog(MW_LOG_TRACE, 0, QStringLiteral("Create Form"), LogSource, 1, 0);
        window = new TMapWindow_(Application, Collection, new TMapWindowF);
        // The collection takes the window before Construct runs, because Construct asks it for the
        // window number, the bitmap size and the shared raster manager. A failure after this point
        // must therefore take the window out of the collection again.
        if (Collection)
            Collection->Adopt(window);
        window->Construct(Number);
        return window;
    } catch (const std::exception &e) {
        // The program's own Exception carries its text in Message(); any other standard exception
        // offers only what(), which is read as UTF-8.
        const QString message = dynamic_cast<const Exception *>(&e) ? static_cast<const Exception &>(e).Message()
                                                                     : QString::fromUtf8(e.what());
        if (Application)
            Application->WriteLog(MW_LOG_ERROR, 0, QStringLiteral("IMapWindow - error: ") + message,
                                  QStringLiteral("IMapWindows"), 0, 0);
    }
    // The half-built window goes with its form; the caller gets none.
    if (window) {
        window->Closing = true;
        // A kernel that heard of the window hears that it closed.
        if (Application && Application->Kernel())
            if (const auto reg = Application->Kernel()->mapWindows(); reg && reg->indexOf(window->Handle) >= 0) {
                // The variable only receives the kernel's answer. It is not looked at, since a
                // window that failed to build goes whatever the kernel replies. The close is
                // announced before the entry is unregistered, while the kernel can still find the
                // handle.
                qint32 cont = 1;
                Application->Kernel()->onWindowClose(OleVariant(qint32(window->Handle)), cont);
                reg->unregisterWindow(window->Handle);
            }
        if (window->Collection)
            window->Collection->RemoveWindow(window);
        delete window; // frees the form too
    }
    return nullptr;
}

// Runs once, inside the try block of Create: a control property or a registration that fails
// raises through OleCheck, and Create then takes the window down. Later steps use what earlier
// ones set, such as the coordinate system, the handle and the control, so the order matters.
void TMapWindow_::Construct(qint32 Number)
{
    TMapWindowF *form = GetForm();
    form->MapWindow = this;
    // Step 2.
    CoordSys = Application && Application->GetProject() && Application->GetProject()->Settings()
                   ? Application->GetProject()->Settings()->DefaultCS()
                   : 0;
    // A negative value means that the window belongs to no group; SaveToXML writes the attribute
    // only from 0 upwards.
    GroupID = -1;
    Closing = false;
    RefreshPending = false;
    // Stays set until a view is given explicitly: SetScale, SetViewPort, CopySettingsFrom and
    // LoadFromXML clear it.
    AutoFitPending = true;
    // Step 3.
    if (Number == 0)
        Number = Collection ? Collection->NextWindowNumber() : 0;
    // The full number is kept as the ID, which the project file stores and which child windows
    // name as their parent. The caption and the control's tag use only its lower 16 bits.
    ID = Number;
    // Step 5.
    Trace(QStringLiteral("Init Form"));
    form->LinkActions(this);
    // Step 6.
    AbortDrawRequested = false;
    Drawing = false;
    Handle = WidgetHandle(form);
    if (Application)
        PopupMenu = Application->GetWindowPopupMenu(QStringLiteral("windowMap"));
    History = std::make_unique<TViewPorts_>();
    // Step 7.
    const qint32 n = Number & 0xFFFF;
    if (Application && Application->LanguageManager())
        SetCaption(Application->GetLangText(QStringLiteral("caMapWindow")) + QLatin1Char(' ') + QString::number(n));
    else
        SetCaption(QStringLiteral("MapWindow ") + QString::number(n));
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    const ComPtr<IMRCSManager> cs = CSManagerOf(Application);
    // Nil without a project; each setting read below then falls back to a fixed value, such as a
    // white background or a relative scale of 1000.
    TMRProjectSettings_ *settings =
        Application && Application->GetProject() ? Application->GetProject()->Settings() : nullptr;
    if (ocx) {
        // Step 8.
        Trace(QStringLiteral("Set OCX Properties"));
        OleCheck(ocx->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(settings ? settings->MapWindowColor() : 0xFFFFFF)));
        const QSize screen = ScreenSize();
        const qint32 bw = Collection ? Collection->BitmapWidth : 0, bh = Collection ? Collection->BitmapHeight : 0;
        // A width or height below 1 means that no bitmap size is set, and the screen's size is
        // taken for both. A set size is limited to the screen: 4000 by 1000 on a screen of 1920 by
        // 1080 gives a bitmap of 1920 by 1000.
        if (bh < 1 || bw < 1) {
            OleCheck(ocx->SetProperty(MIRDISPID_BITMWIDTH, OleVariant(qint32(screen.width()))));
            OleCheck(ocx->SetProperty(MIRDISPID_BITMHEIGHT, OleVariant(qint32(screen.height()))));
        } else {
            OleCheck(ocx->SetProperty(MIRDISPID_BITMHEIGHT, OleVariant(std::min(bh, qint32(screen.height())))));
            OleCheck(ocx->SetProperty(MIRDISPID_BITMWIDTH, OleVariant(std::min(bw, qint32(screen.width())))));
        }
        if (Application && Application->Kernel())
            OleCheck(ocx->SetProperty(MIRDISPID_KERNEL,
                                      OleVariant::FromUnknown(ComPtr<IUnknown>(Application->Kernel()))));
        // The tag puts the low 16 bits of the number above a fixed base: window 3 gets 0x30003.
        // The mask keeps the tag between 0x30000 and 0x3FFFF whatever the number is. MapOcxID
        // reads it back.
        ocx->SetTag(OleVariant(qint32(0x30000 + n)));
        OleCheck(ocx->SetProperty(MIRDISPID_CURSOR, OleVariant(qint32(1))));
        OleCheck(ocx->SetProperty(MIRDISPID_AUTOREFRESH, OleVariant(qint32(0))));
        OleCheck(ocx->SetProperty(MIRDISPID_FITVISIBLE, OleVariant(qint32(1))));
        OleCheck(ocx->SetProperty(MIRDISPID_SCROLLBAR, OleVariant(qint32(0))));
        OleCheck(ocx->SetProperty(MIRDISPID_RELSCALE, OleVariant(settings ? settings->MapWindowRelScale() : 1000)));
        OleCheck(ocx->SetProperty(MIRDISPID_COORDORI, OleVariant(cs ? cs->orientation(CoordSys) : 0)));
        OleCheck(ocx->SetProperty(MIRDISPID_DRAWMTD,
                                  OleVariant(qint32(settings && settings->MapWindowContinuousDraw() ? 1 : 0))));
        // Step 9.
        Trace(QStringLiteral("Set CoordMgr to OCX"));
        if (cs) {
            const OleVariant mgr = cs->coordinateManager();
            if (mgr.IsInterface())
                OleCheck(ocx->SetProperty(MIRDISPID_COORDMGR, OleVariant::FromUnknown(mgr.AsUnknown())));
        }
        // Step 10.
        Trace(QStringLiteral("Set CSManager to OCX"));
        if (cs) {
            OleCheck(ocx->SetProperty(MIRDISPID_CSMGR, OleVariant::FromUnknown(ComPtr<IUnknown>(cs.get()))));
            cs->coordSystem(CoordSys);
        }
        // Step 11: every control shares the raster manager of the first one.
        Trace(QStringLiteral("Set RasterMgr to OCX"));
        if (Collection) {
            // The first window finds the collection's value empty and fills it from its own
            // control; later windows hand that value to theirs. Neither result goes through
            // OleCheck, so a refusal does not end the creation.
            if (!Collection->RasterManager.IsEmpty())
                ocx->SetProperty(MIRDISPID_RASTERMGR, Collection->RasterManager); // a control of its own may refuse
            else
                ocx->GetProperty(MIRDISPID_RASTERMGR, Collection->RasterManager);
        }
        // Step 12.
        Trace(QStringLiteral("Set CSID to ViewTrf"));
        OleVariant trf;
        if (SUCCEEDED(ocx->GetProperty(MIRDISPID_VIEWTRF, trf)) && trf.IsInterface())
            if (const auto view = trf.AsUnknown().query<IViewTrf>())
                view->setCsCode(CoordSys);
    }
    // Step 13.
    Trace(QStringLiteral("inherited Create Form"), LogSource, 1);
    if (Application && Application->GetWindows()) {
        // Owner is noted only together with the entry in the list, and the destructor uses it to
        // take the window out again.
        Application->GetWindows()->Add(QString(), this, 0);
        Owner = Application->GetWindows();
    }
    // Step 14.
    Trace(QStringLiteral("IMapWindow"));
    // The single equals sign is meant: the twin is stored and tested in one step, so a maker that
    // answers nil leaves the window without a twin. The same holds for the twin of the view ports
    // below.
    if (TwinMaker)
        if ((Twin = TwinMaker()))
            Twin->SetMapWindow(this);
    Trace(QStringLiteral("IViewPorts"));
    if (ViewPortsTwinMaker)
        if ((ViewPortsTwin = ViewPortsTwinMaker()))
            ViewPortsTwin->SetMapWindow(this);
    // Step 15.
    Trace(QStringLiteral("Add to IMRKernel"));
    RecordNextView = true;
    if (Application && Application->Kernel())
        if (const auto reg = Application->Kernel()->mapWindows()) {
            // The entry is only received here and dropped at the end of the block. A refused
            // registration raises, and the clean-up in Create then finds no index for the handle
            // and sends no close notice.
            ComPtr<IMRWindowEntry> entry;
            OleCheck(reg->registerWindow(Handle, ocx ? ComPtr<IUnknown>(ocx.get()) : ComPtr<IUnknown>(), entry));
        }
    // Steps 16 and 17.
    NotifyCreated();
    // The handlers go in before the legend and the preview exist, so an event that arrives from
    // here on can meet a window where both are still nil.
    InstallHandlers();
    // Step 18.
    Trace(QStringLiteral("MapLegend"), LogSource, 1);
    Legend = std::make_unique<TMapLegend_>(this);
    Legend->Panel = form->tbMapLegend;
    Legend->OnModified = [this] { MarkModified(); };
    // Step 19.
    if (ocx) {
        Trace(QStringLiteral("TPreviewWindow"), LogSource, 1);
        Preview = std::make_unique<TPreviewWindow_>(this);
        Preview->Panel = form->tbPreviewWindow;
        // The test is needed at the end of the window's life too: the destructor frees the preview
        // before the legend, and a legend that reports a change while it goes then finds no
        // preview.
        Legend->OnInvalidatePreview = [this] {
            if (Preview)
                Preview->Invalidate();
        };
        // Without a project or its settings the preview object still exists, but its visibility is
        // left as it was made. The error is only logged and the creation goes on.
        if (!Application || !Application->GetProject()) {
            LogError(QStringLiteral("Error - not assigned CurrenProject"));
        } else if (!settings) {
            LogError(QStringLiteral("Error - not assigned CurrenProject.Options"));
        } else {
            Trace(QStringLiteral("Set visible"), QStringLiteral("TPreviewWindow"), 3);
            Preview->SetVisible(settings->MapWindowShowPreview());
        }
    }
    // Step 20.
    if (Application)
        PopupMenu = Application->GetWindowPopupMenu(QStringLiteral("windowMap"));
    // Step 21.
    FormActivate();
    // Step 22.
    form->DockRight->Dock(form->tbMapLegend);
    // Without settings the legend panel is shown.
    form->tbMapLegend->setVisible(!settings || settings->MapWindowShowLegend());
    // Step 23.
    if (form->MapControl)
        form->MapControl->setFocus();
    // Step 24.
    Legend->SetCaption(GetCaption());
    // The caption was set before the legend and the preview were made, so both are given it now;
    // later changes reach them through DoSetCaption.
    if (Preview)
        Preview->SetCaption(GetCaption());
    // Marks a window that came through the whole set-up. The destructor clears the kernel's active
    // map window only for such a window, so a failed creation does not take that object away from
    // another window.
    FCreated = true;
    // Step 25.
    Refresh();
}

// Connects the form's events to the methods of this window. The closures hold a plain pointer to
// the window, so they may run only while it lives.
void TMapWindow_::InstallHandlers()
{
    TMapWindowF *f = GetForm();
    using namespace std::placeholders;
    f->OnAfterChangeView = [this](QObject *s, double a, double b, double c, double d) { ControlAfterChangeView(s, a, b, c, d); };
    f->OnAfterDraw = [this](QObject *s, qint32 dc, qint32 a, qint32 b, qint32 c, qint32 d) { ControlAfterDraw(s, dc, a, b, c, d); };
    f->OnBeforeDraw = [this](QObject *s, qint32 dc, qint32 a, qint32 b, qint32 c, qint32 d) { ControlBeforeDraw(s, dc, a, b, c, d); };
    f->OnBeforeChangeView = [](QObject *, double, double, double, double) {};
    f->OnAfterScroll = [this](QObject *s, qint32 fl, qint32 x, qint32 y) { ControlAfterScroll(s, fl, x, y); };
    f->OnTestAbortDraw = [this](QObject *s, qint32 dc, qint32 &abort) { ControlTestAbortDraw(s, dc, abort); };
    f->OnControlMouseDown = [this](QObject *s, Qt::MouseButton b, const TShiftState &sh, int x, int y) { MouseDown(s, b, sh, x, y); };
    f->OnControlMouseMove = [this](QObject *s, const TShiftState &sh, int x, int y) { MouseMove(s, sh, x, y); };
    f->OnControlMouseUp = [this](QObject *s, Qt::MouseButton b, const TShiftState &sh, int x, int y) { MouseUp(s, b, sh, x, y); };
    // These three copy the handlers set just above, so the form's own mouse events and the
    // control's take the same path. They must stay behind those assignments, or they would copy
    // empty functions.
    f->OnMouseDown = f->OnControlMouseDown;
    f->OnMouseMove = f->OnControlMouseMove;
    f->OnMouseUp = f->OnControlMouseUp;
    f->OnControlResize = [this](QObject *s) { ControlResize(s); };
    f->OnLegendDblClick = [this](TNodePoint *n) { LegendDblClick(n); };
    f->OnDialogKey = [this](QObject *s, int k) { FormDialogKey(s, k); };
    f->OnKeyDown = [this](QObject *s, int &k, const TShiftState &sh) { FormKeyDown(s, k, sh); };
    f->OnKeyPress = [this](QObject *s, QChar &k) { FormKeyPress(s, k); };
    f->OnKeyUp = [this](QObject *s, int &k, const TShiftState &sh) { FormKeyUp(s, k, sh); };
    f->OnMouseHover = [this](QObject *s) { FormMouseEnter(s); };
    f->OnMouseLeave = [this](QObject *s) { FormMouseLeave(s); };
    f->OnMouseWheel = [this](QObject *s, const TShiftState &sh, int d, const QPoint &p, bool &h) { FormMouseWheel(s, sh, d, p, h); };
    f->OnActivate = [this](QObject *) { FormActivate(); };
    f->OnDeactivate = [this](QObject *) { FormDeactivate(); };
    f->OnCloseQuery = [this](QObject *s, bool &c) { FormCloseQuery(s, c); };
    f->OnClose = [this](QObject *s) { FormClose(s); };
    // The form's destruction frees the window. The flag stops a second delete when the window's
    // destructor is already running, and the destructor also takes this handler off before it
    // frees the form itself.
    f->OnDestroy = [this](QObject *) {
        if (!Destroyed)
            delete this;
    };
    f->OnControlDragOver = [this] { return ControlDragOver(); };
    f->OnControlDragDrop = [this] { ControlDragDrop(); };
}

// Reached in two ways: from the form's destruction through OnDestroy, or by a direct delete as in
// Create. In the second case the form still exists and is freed at the end. The parts that use the
// control, the preview and the legend, go before the control is released.
TMapWindow_::~TMapWindow_()
{
    if (Destroyed)
        return;
    try {
        Preview.reset();
    } catch (...) {
        // The window is going away: a preview that fails to close has nobody left to tell, and a destructor must not
        // throw.
    }
    if (Application && FCreated)
        Application->ClearKernelObject(QStringLiteral("mapWindows.activeMapWindow"));
    // From here on a form that goes away no longer deletes the window through OnDestroy. It is set
    // before the links, the legend and the lists are undone, since these steps call into other
    // objects.
    Destroyed = true;
    ClearLinks();
    try {
        Legend.reset();
    } catch (...) {
        // The window is going away: a legend that fails to free has nobody left to tell, and a destructor must not
        // throw.
    }
    if (Collection)
        Collection->RemoveWindow(this);
    if (Application)
        Application->RemoveFromWindowList(this);
    if (Owner)
        Owner->Remove(this);
    // An automation client may still hold a reference to the twin after the window is gone. The
    // nil window tells the twin so, and dropping the pointer below gives up only the window's own
    // reference.
    if (Twin)
        Twin->SetMapWindow(nullptr);
    if (ViewPortsTwin)
        ViewPortsTwin->SetMapWindow(nullptr);
    Twin = nullptr;
    ViewPortsTwin = nullptr;
    History.reset();
    TMapWindowF *form = GetForm();
    if (form) {
        // Taken off before the form can be deleted below; otherwise the form's destruction would
        // call back into a window that is already coming apart.
        form->OnDestroy = nullptr;
        form->MapWindow = nullptr;
        form->FreeControl();
        if (!form->Destroying()) {
            // Not freed through the form: the form goes with the window.
            Form = nullptr;
            // The frame has to be looked up before setParent(nullptr) cuts the form off from it.
            // It is freed by deleteLater, once control is back in the event loop, while the form
            // goes at once.
            QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
            form->setParent(nullptr);
            delete form;
            if (sub)
                sub->deleteLater();
        }
    }
    if (Application)
        Application->InvalidateActions();
}

// Tells the kernel about the window after it is registered, so the kernel can find the handle it
// is given. The answer in cont is not used: the kernel cannot stop the creation through it.
void TMapWindow_::NotifyCreated()
{
    MarkModified();
    if (Application && Application->Kernel()) {
        qint32 cont = 1;
        Application->Kernel()->onWindowCreated(HandleArg(Handle), cont);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Small services

void TMapWindow_::Trace(const QString &Text, const QString &Source, qint32 Category)
{
    if (Application)
        Application->WriteLog(MW_LOG_TRACE, 0, Text, Source, Category, 0);
}

void TMapWindow_::LogError(const QString &Text, const QString &Source)
{
    if (Application)
        Application->WriteLog(MW_LOG_ERROR, 0, Text, Source, 0, 0);
}

void TMapWindow_::MarkModified()
{
    if (Application)
        Application->MarkProjectModified();
}

// Nil when the form is gone or is of another class. The accessors for the control build on this,
// so methods that test Ocx() are covered for a missing form as well.
TMapWindowF *TMapWindow_::GetForm() const { return qobject_cast<TMapWindowF *>(Form.data()); }

TMirOcxCtr *TMapWindow_::MapOcx() const { return GetForm() ? GetForm()->MapControl : nullptr; }

ComPtr<IMirOcxCtr> TMapWindow_::Ocx() const { return GetForm() ? GetForm()->Ocx : ComPtr<IMirOcxCtr>(); }

qint32 TMapWindow_::MapOcxID() const
{
    // Answers 0 for a window without a control or without a tag; a tag set by Construct is at
    // least 0x30000, so the two cannot be confused.
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (!ocx)
        return 0;
    const OleVariant tag = ocx->Tag();
    return tag.IsEmpty() || tag.IsNull() ? 0 : tag.AsInteger();
}

HWND TMapWindow_::ControlHandle() const
{
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    OleVariant v;
    if (!ocx || FAILED(ocx->GetProperty(MIRDISPID_HWND, v)) || v.IsEmpty())
        return 0;
    return HWND(v.AsInteger());
}

QRect TMapWindow_::ControlClientRect() const
{
    // The widget behind the control's window handle is preferred; the control object itself stands
    // in when the handle leads to no widget. SeenToWholeExtent and PartHidden choose in the same
    // order, so the rectangles they compare belong to the same widget.
    QWidget *w = WidgetOfHandle(ControlHandle());
    if (!w)
        w = MapOcx();
    if (!w)
        return {};
    // The client area is the map the user sees: the control's own scroll bars, when shown, lie over its right and
    // bottom edges and are not part of it.
    QRect r = w->rect();
    // Only direct children are searched, so scroll bars deeper inside other widgets do not count.
    // QRect's right and bottom edges are inclusive, hence the minus 1: in a control 800 pixels
    // wide with a vertical bar at x = 784, the right edge becomes 783 and the width 784.
    for (const QScrollBar *bar : w->findChildren<QScrollBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (bar->isHidden())
            continue;
        if (bar->orientation() == Qt::Horizontal)
            r.setBottom(std::min(r.bottom(), bar->geometry().top() - 1));
        else
            r.setRight(std::min(r.right(), bar->geometry().left() - 1));
    }
    return r;
}

void TMapWindow_::SeenToWholeExtent(double &VMin, double &HMin, double &VSize, double &HSize) const
{
    // Widens a wanted extent in place so that, once the control fits it to its whole area, the
    // wanted part fills the area left free by the scroll bars. Any test that fails below leaves
    // the four values as they came, and the view is then shown as asked. The negated comparisons
    // also turn away values that are not numbers.
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    QWidget *control = WidgetOfHandle(ControlHandle());
    if (!control)
        control = MapOcx();
    if (!ocx || !control || !(VSize > 0) || !(HSize > 0))
        return;
    const QRect whole = control->rect(), seen = ControlClientRect();
    if (!PartHidden() || seen.width() <= 0 || seen.height() <= 0)
        return;
    // An upright view only: a turned one is shown as asked.
    OleVariant turn;
    // A rotation that cannot be read counts as none; only a known angle other than 0 ends the
    // method here.
    if (SUCCEEDED(ocx->GetProperty(MIRDISPID_ROTATIONDEG, turn)) && !turn.IsEmpty() && turn.AsDouble() != 0)
        return;
    // The map directions of the pixel axes, from the view shown now (an axis may run either way, or be swapped).
    double v0 = 0, h0 = 0, vx = 0, hx = 0, vy = 0, hy = 0;
    // Three pixels are enough to learn the axes: the corner, one point 100 pixels to the right and
    // one 100 pixels down. The control answers V before H.
    if (FAILED(ocx->PixelToMap(0, 0, v0, h0)) || FAILED(ocx->PixelToMap(100, 0, vx, hx)) ||
        FAILED(ocx->PixelToMap(0, 100, vy, hy)))
        return;
    // The lengths of the two probes in map units. Dividing by them leaves pure directions: in a
    // view with H to the right and V upwards, a step right is (H 1, V 0) and a step down is (H 0,
    // V -1). A length of 0 would mean a division by zero.
    const double lx = std::hypot(vx - v0, hx - h0), ly = std::hypot(vy - v0, hy - h0);
    if (!(lx > 0) || !(ly > 0))
        return;
    const double exH = (hx - h0) / lx, exV = (vx - v0) / lx, eyH = (hy - h0) / ly, eyV = (vy - v0) / ly;
    // Map units per pixel that fit the wanted extent into the part seen.
    const double u = std::max((std::abs(exH) * HSize + std::abs(exV) * VSize) / seen.width(),
                              (std::abs(eyH) * HSize + std::abs(eyV) * VSize) / seen.height());
    // Worked case: a control of 800 by 600 shows 784 by 584, H runs right and V up, and the wanted
    // extent is 784 by 584 map units. Then u is 1 and the control's centre lies 8 pixels right of
    // and below the seen centre. The result is 800 by 600 units with HMin unchanged and VMin lower
    // by 16, the strip under the horizontal bar.
    if (!std::isfinite(u) || !(u > 0))
        return;
    // The wanted centre lies at the centre of the part seen; the control's centre is off it by the hidden strips.
    const double dx = (whole.width() - seen.width()) / 2.0 + (seen.left() - whole.left());
    // The second term counts only when the seen part does not start at the control's own top edge;
    // with bars at the right and bottom it is 0.
    const double dy = (whole.height() - seen.height()) / 2.0 + (seen.top() - whole.top());
    const double ch = HMin + HSize / 2 + u * (dx * exH + dy * eyH);
    const double cv = VMin + VSize / 2 + u * (dx * exV + dy * eyV);
    // The absolute values make the sizes positive for axes that run backwards, and the sum of both
    // terms also covers a view whose H and V axes are swapped.
    HSize = u * (std::abs(exH) * whole.width() + std::abs(eyH) * whole.height());
    VSize = u * (std::abs(exV) * whole.width() + std::abs(eyV) * whole.height());
    HMin = ch - HSize / 2;
    VMin = cv - VSize / 2;
}

bool TMapWindow_::PartHidden() const
{
    // Compares the free area with the control's full rectangle, so a visible scroll bar that
    // covers an edge is enough to make this true.
    QWidget *control = WidgetOfHandle(ControlHandle());
    if (!control)
        control = MapOcx();
    return control && ControlClientRect() != control->rect();
}

bool TMapWindow_::SeenExtent(double &VMin, double &HMin, double &VSize, double &HSize) const
{
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    // The extent of the part the user sees, without the strips under the scroll bars. False means
    // that the four values must not be used.
    return ocx && SUCCEEDED(ocx->PixelRectToExtent(QRectF(ControlClientRect()), VMin, HMin, VSize, HSize));
}

bool TMapWindow_::PixelToMap(double X, double Y, double &H, double &V) const
{
    // Swaps the order: the control gives V and then H, this method H and then V. A missing control
    // answers false, while a call that fails raises through OleCheck.
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    return ocx && SUCCEEDED(OleCheck(ocx->PixelToMap(X, Y, V, H)));
}

bool TMapWindow_::CenterToMap(double &H, double &V) const
{
    // The centre of the seen part, not of the whole control. The far edges are built from the
    // width and height because QRect::right() lies one pixel short: a seen width of 784 gives
    // pixel 392. The halves are whole pixels.
    const QRect r = ControlClientRect();
    const int l = r.left(), t = r.top(), right = r.left() + r.width(), b = r.top() + r.height();
    return PixelToMap(l + (right - l) / 2, t + (b - t) / 2, H, V);
}

void TMapWindow_::ShowScaleAndCS()
{
    // Only the active window may write to the status bar; without this test a background window
    // whose view changes would overwrite the values of the one in front.
    if (!Active() || !Application || !Application->GetStatusBar())
        return;
    Application->GetStatusBar()->ShowScale(std::round(Scale()));
    if (const auto cs = CSManagerOf(Application)) {
        // A system the manager does not know shows its id.
        const QString name = cs->csName(CoordSys);
        Application->GetStatusBar()->SetMapInfoText(name.isEmpty() ? QString::number(CoordSys) : name);
    }
}

void TMapWindow_::ReportUnknownCoordSys()
{
    const ComPtr<IMRCSManager> cs = CSManagerOf(Application);
    // A system is reported once in a row: LoadFromXML may meet the same unknown id again without a
    // second message. A different unknown id is reported again, since the last reported one is
    // remembered and not a list.
    if (!cs || ManagerKnowsCoordSys(cs.get(), CoordSys) || ReportedUnknownCS == CoordSys)
        return;
    ReportedUnknownCS = CoordSys;
    const QString text = FormatMessage(
        Application->GetLangText(QStringLiteral("msMapWindowUnknownCS"),
                                 QStringLiteral("%s: the coordinate system %s is not known. The window keeps it and "
                                                "shows its data untransformed.")),
        {GetCaption(), QString::number(CoordSys)});
    Application->WriteLog(48, 0, QStringLiteral("LoadFromXML: ") + text, QStringLiteral("IMapWindow"), 0, 0);
    if (ILegendHost *host = Application->LegendHost())
        host->ShowMsg(48, 0, text, QStringLiteral("|txWarning|"), QString());
}

// ---------------------------------------------------------------------------------------------------------------
// Life

void TMapWindow_::Close()
{
    // An MDI frame is closed in place of the form it holds, so the frame does not stay behind
    // empty. A form that is already gone leaves nothing to do.
    QWidget *form = Form;
    if (!form)
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        sub->close();
    else
        form->close();
}

// Holds back the freeing of the window's frame while a caller still works with it. Calls may be
// nested: only the first one notes the frame and installs the filter. Each call needs its own
// ReleaseForm.
void TMapWindow_::KeepForm()
{
    if (FKeepers++ > 0)
        return;
    FFreePostponed = false;
    FKeptFrame = Frame();
    if (FKeptFrame)
        FKeptFrame->installEventFilter(this);
}

void TMapWindow_::ReleaseForm()
{
    // A release without a matching KeepForm is ignored, and an inner one only lowers the count.
    // With two keepers the first release changes nothing else and the second lets the frame go.
    if (FKeepers == 0 || --FKeepers > 0)
        return;
    QPointer<QObject> frame = FKeptFrame;
    FKeptFrame = nullptr;
    if (!frame)
        return;
    // The filter stays on a frame that is the form itself (it watches the form's resizes as well).
    if (frame != Form)
        frame->removeEventFilter(this);
    // The swallowed delete request is lost to Qt, so a new one is posted here. A frame that nobody
    // asked to free during the hold simply lives on.
    if (FFreePostponed) {
        FFreePostponed = false;
        frame->deleteLater();
    }
}

bool TMapWindow_::eventFilter(QObject *Watched, QEvent *Event)
{
    // A frame freed while it is kept goes when the last keeper lets go.
    if (FKeepers > 0 && Watched == FKeptFrame && Event->type() == QEvent::DeferredDelete) {
        // Returning true stops the event before the frame sees it, which keeps the object alive.
        // The request is remembered so that ReleaseForm can repeat it.
        FFreePostponed = true;
        return true;
    }
    return TWindow_::eventFilter(Watched, Event);
}

void TMapWindow_::SetActive()
{
    TMapWindowF *form = GetForm();
    if (!form)
        return;
    // A form in an MDI area is brought to the front through its frame; the focus and show calls
    // below apply to a form in a window of its own as well.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    form->setFocus();
    form->show();
}

void TMapWindow_::DoSetCaption(const QString &Caption)
{
    // The new caption is passed on to the window list, the legend and the preview. The last two
    // are tested because a caption can be set before Construct has made them.
    TWindow_::DoSetCaption(Caption);
    if (Application)
        Application->RenameInWindowList(this, Caption);
    if (Legend)
        Legend->SetCaption(Caption);
    if (Preview)
        Preview->SetCaption(Caption);
}

// ---------------------------------------------------------------------------------------------------------------
// Properties

bool TMapWindow_::Active() const { return GetForm() && GetForm()->IsActive(); }

TColor TMapWindow_::BcgColor() const
{
    OleVariant v;
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    // White stands for a colour that cannot be read. SetBcgColor compares with this value, so
    // without a control setting white counts as no change.
    if (!ocx || FAILED(ocx->GetProperty(MIRDISPID_BACKCOLOR, v)) || v.IsEmpty())
        return 0xFFFFFF;
    return TColor(v.AsInteger());
}

bool TMapWindow_::ContinuousDraw() const
{
    OleVariant v;
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    return ocx && SUCCEEDED(ocx->GetProperty(MIRDISPID_DRAWMTD, v)) && !v.IsEmpty() && v.AsInteger() != 0;
}

qint32 TMapWindow_::RelScale() const
{
    OleVariant v;
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    return ocx && SUCCEEDED(ocx->GetProperty(MIRDISPID_RELSCALE, v)) && !v.IsEmpty() ? v.AsInteger() : 0;
}

bool TMapWindow_::VisibleScrollBars() const
{
    OleVariant v;
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    return ocx && SUCCEEDED(ocx->GetProperty(MIRDISPID_SCROLLBAR, v)) && !v.IsEmpty() && v.AsInteger() == 1;
}

double TMapWindow_::Scale() const
{
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (!ocx)
        return 0;
    // Answers 0 for an unknown scale and lets no exception out, since the method also serves
    // display code such as ShowScaleAndCS. The result depends on the screen's resolution, because
    // a map scale relates map units to real lengths on the screen.
    try {
        OleVariant v;
        if (FAILED(ocx->GetProperty(MIRDISPID_VIEWTRF, v)) || v.VType() != varDispatch)
            return 0;
        const ComPtr<IViewTrf> trf = v.AsUnknown().query<IViewTrf>();
        if (!trf)
            return 0;
        return trf->GetScale(ScreenPpi());
    } catch (...) {
        return 0;
    }
}

TViewPort_ *TMapWindow_::GetCurrentViewPort() const
{
    // Freed when the control cannot tell its extent.
    auto vp = std::make_unique<TViewPort_>();
    // Takes the seen part only, as SetViewPort expects it: that method widens the extent again for
    // the hidden strips. Storing the whole control's extent would make the view grow each time it
    // is saved and restored.
    if (const ComPtr<IMirOcxCtr> ocx = Ocx())
        OleCheck(ocx->PixelRectToExtent(QRectF(ControlClientRect()), vp->VMin, vp->HMin, vp->VSize, vp->HSize));
    vp->CoordSys = CoordSys;
    // The scale is kept as a whole number, rounded to the nearest: 2499.6 becomes 2500. The
    // pointer returned below belongs to the caller.
    vp->Scale = qint32(std::lround(Scale()));
    return vp.release();
}

void TMapWindow_::GetMapProperties(double &VMin, double &HMin, double &VSize, double &HSize, double &MapScale) const
{
    // Zeros are set first, so a window without a control answers an empty extent and a scale of 0
    // rather than undefined values.
    VMin = HMin = VSize = HSize = 0;
    if (const ComPtr<IMirOcxCtr> ocx = Ocx())
        OleCheck(ocx->PixelRectToExtent(QRectF(ControlClientRect()), VMin, HMin, VSize, HSize));
    MapScale = Scale();
}

bool TMapWindow_::IsAncestorOf(const TMapWindow_ *Window) const
{
    // Walks down the whole tree of children. The recursion ends because SetParentWindow refuses
    // any link that would close a circle. A window is not its own ancestor.
    for (const TMapWindow_ *child : Children)
        if (child == Window || child->IsAncestorOf(Window))
            return true;
    return false;
}

qint32 TMapWindow_::IndexOfViewEntry(const ComPtr<IViewEntry> &Entry) const
{
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    const ComPtr<IViewColl> coll = ocx ? ocx->SubObject(QStringLiteral("ViewColl")).query<IViewColl>() : ComPtr<IViewColl>();
    if (!coll || !Entry)
        return -1;
    // Entries are compared as pointers, so an equal copy of an entry is not found. The answer is
    // the position in the control's collection, or -1.
    for (qint32 i = 0; i < coll->Count(); ++i)
        if (coll->Item(OleVariant(i)).get() == Entry.get())
            return i;
    return -1;
}

bool TMapWindow_::UsesDataSource(const QString &Name) const
{
    if (!Legend)
        return false;
    // Looks at the parent of each layer's data item and counts it only when it is a database.
    // Names are compared in upper case by the rules of the locale, so differences in case do not
    // matter.
    for (int i = 0; i < Legend->Count(); ++i) {
        TMapLegendItem_ *item = Legend->GetItemByIndex(i);
        ILegendDataItem *data = item ? item->DataItem : nullptr;
        ILegendDataItem *db = data ? data->GetParentItem() : nullptr;
        if (db && db->GetKind() == di_database && QString::localeAwareCompare(db->GetEntryName().toUpper(), Name.toUpper()) == 0)
            return true;
    }
    return false;
}

bool TMapWindow_::ShowsKDG(qint32 Number) const
{
    if (!Legend)
        return false;
    for (int i = 0; i < Legend->Count(); ++i)
        if (Legend->GetItemByIndex(i)->ShowsKDG(Number))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

void TMapWindow_::SetBcgColor(TColor Color)
{
    // An unchanged colour ends here, so that setting it again does not mark the project as
    // modified.
    if (Color == BcgColor())
        return;
    if (const ComPtr<IMirOcxCtr> ocx = Ocx())
        OleCheck(ocx->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(qint32(Color))));
    if (Preview)
        Preview->Invalidate();
    MarkModified();
}

void TMapWindow_::SetContinuousDraw(bool Flag)
{
    if (const ComPtr<IMirOcxCtr> ocx = Ocx())
        OleCheck(ocx->SetProperty(MIRDISPID_DRAWMTD, OleVariant(qint32(Flag ? 1 : 0))));
}

void TMapWindow_::SetRelScale(qint32 Value)
{
    if (const ComPtr<IMirOcxCtr> ocx = Ocx())
        OleCheck(ocx->SetProperty(MIRDISPID_RELSCALE, OleVariant(Value)));
}

void TMapWindow_::SetVisibleScrollBars(bool Flag)
{
    if (const ComPtr<IMirOcxCtr> ocx = Ocx())
        OleCheck(ocx->SetProperty(MIRDISPID_SCROLLBAR, OleVariant(qint32(Flag ? 1 : 0))));
}

void TMapWindow_::SetScale(double Value)
{
    // A drawing in progress keeps its view: the request is dropped, not postponed.
    if (Drawing)
        return;
    MarkModified();
    double h, v;
    // The centre of the seen part is kept as the centre of the new scale. CenterToMap is true only
    // when there is a control, so Ocx() needs no test of its own.
    if (CenterToMap(h, v))
        OleCheck(Ocx()->ZoomToScale(Value, v, h));
    AutoFitPending = false;
}

// Switches the window and its layers to another system but does not move the view, whose numbers
// still belong to the old one. Callers therefore set an extent right after it, or use
// SetCurrentCS, which carries the view across.
void TMapWindow_::ChangeCoordSys(qint32 Code)
{
    if (Code == CoordSys)
        return;
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (ocx)
        OleCheck(ocx->SetCSCode(OleVariant(CoordSys)));
    MarkModified();
    CoordSys = Code;
    const ComPtr<IMRCSManager> cs = CSManagerOf(Application);
    if (cs)
        cs->coordSystem(Code);
    if (ocx) {
        OleCheck(ocx->SetCSCode(OleVariant(CoordSys)));
        OleVariant trf;
        if (SUCCEEDED(ocx->GetProperty(MIRDISPID_VIEWTRF, trf)) && trf.IsInterface())
            if (const auto view = trf.AsUnknown().query<IViewTrf>())
                view->setCsCode(CoordSys);
        // The axes' orientation is the new system's, so that north stays up and east where it belongs.
        if (cs && cs->coordSystem(CoordSys).IsInterface())
            OleCheck(ocx->SetProperty(MIRDISPID_COORDORI, OleVariant(cs->orientation(CoordSys))));
    }
    if (Legend && cs)
        for (int i = 0; i < Legend->Count(); ++i) {
            TMapLegendItem_ *item = Legend->GetItemByIndex(i);
            if (!item || !item->ViewEntry)
                continue;
            // A WMS layer follows the window: its entry takes the new system as its own and a
            // transformation from that system to itself. Any other layer keeps the system of its
            // data and gets a new transformation from there to the window's.
            const OleVariant kind = item->ViewEntry->getProperty(QStringLiteral("Kind"));
            if (!kind.IsEmpty() && kind.AsInteger() == VIEWKIND_WMS) {
                item->ViewEntry->setProperty(QStringLiteral("Transformation"),
                                             TransformationBetween(cs.get(), CoordSys, CoordSys));
                item->ViewEntry->setProperty(QStringLiteral("CSID"), OleVariant(CoordSys));
            } else {
                const OleVariant own = item->ViewEntry->getProperty(QStringLiteral("CSID"));
                // An entry that states no system is treated as if its data were already in the
                // window's, so source and target are the same.
                const qint32 from = own.IsEmpty() ? CoordSys : own.AsInteger();
                // Data of no known system (0, or -1 unknown), and any data in a window of a system the manager
                // does not know, are drawn as they are.
                const OleVariant trf = TransformationBetween(cs.get(), from, CoordSys);
                for (const ComPtr<IViewEntry> &e : {item->ViewEntry, item->SelectEntry, item->UnSelectEntry,
                                                    item->DescriptionEntry})
                    if (e)
                        e->setProperty(QStringLiteral("Transformation"), trf);
            }
        }
    if (Preview)
        Preview->Invalidate();
    // The table windows draw their selected records in this control with entries of their own,
    // which the loop over the legend does not reach.
    if (Application && Application->GetDBWindows())
        Application->GetDBWindows()->UpdateSelectionTransformations(Ocx(), CoordSys);
}

void TMapWindow_::SetCurrentCS(qint32 Code)
{
    if (Code != CoordSys) {
        // Scale and centre have to be read before ChangeCoordSys, which alters the control they
        // come from. The old code is kept for the same reason: the transformation below needs it
        // as its source.
        const double oldScale = Scale();
        double h = 0, v = 0;
        CenterToMap(h, v);
        const qint32 oldCode = CoordSys;
        ChangeCoordSys(Code);
        const ComPtr<IMirOcxCtr> ocx = Ocx();
        const ComPtr<IMRCSManager> cs = CSManagerOf(Application);
        ComPtr<IMRPointTransformation> t;
        if (cs) {
            const OleVariant trf = TransformationBetween(cs.get(), oldCode, Code);
            if (trf.IsInterface())
                t = trf.AsUnknown().query<IMRPointTransformation>();
        }
        if (ocx) {
            // With a transformation the old centre is converted and shown at the old scale, so the
            // user stays at the same place. Without one the old coordinates mean nothing in the
            // new system, and the view is fitted to the layers instead.
            if (t) {
                t->transform(h, v);
                OleCheck(ocx->ZoomToScale(oldScale, v, h));
            } else if (AllShownLayersAreWMS(ocx.get())) {
                ZoomMapToWMSLayers(cs.get(), ocx.get());
            } else {
                OleCheck(ocx->FitAll());
            }
        }
    }
    ShowScaleAndCS();
}

bool TMapWindow_::SetCoordSysByDialog()
{
    if (!Application || !Application->Kernel())
        return false;
    qint32 chosen = 0;
    OleCheck(Application->Kernel()->coordSysDialog(Handle, CoordSys, chosen));
    if (chosen == 0 || chosen == -1) // cancelled (the ids of systems derived from EPSG codes may be negative)
        return false;
    // The dialog runs events while it is open, so the window may have been closed in the meantime.
    // SetPropertiesByDialog and AddCurrentViewPortToList make the same test after their dialogs.
    if (Closing)
        return false;
    SetCurrentCS(chosen);
    return true;
}

void TMapWindow_::SetPropertiesByDialog()
{
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (!ocx)
        return;
    // The dialog works on copies of the current values, so cancelling it leaves the window as it
    // was.
    QString caption = GetCaption();
    TColor back = BcgColor();
    qint32 cs = CoordSys;
    qint32 relScale = RelScale();
    if (!Application || !Application->EditMapWindowProperties(Form, caption, back, cs, relScale, this))
        return;
    // A window that was closed while the dialog was open takes nothing.
    if (Closing)
        return;
    SetCaption(caption);
    // The control is touched and redrawn only when one of its values differs; a changed caption
    // alone costs no drawing. SetCurrentCS comes before Refresh because it may move the view.
    if (back != BcgColor() || cs != CoordSys || relScale != RelScale()) {
        OleCheck(ocx->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(qint32(back))));
        OleCheck(ocx->SetProperty(MIRDISPID_RELSCALE, OleVariant(relScale)));
        SetCurrentCS(cs);
        if (Preview)
            Preview->Invalidate();
        Refresh();
    }
    MarkModified();
}

void TMapWindow_::SetLayersInPreviewWindow()
{
    if (!Application || !Application->EditPreviewLayers(Form, Legend.get()) || Closing)
        return;
    MarkModified();
    if (Preview && Preview->GetAutoUpdate())
        Preview->Update();
}

void TMapWindow_::UpdatePreviewWindow()
{
    if (!Preview)
        return;
    // Update runs once with automatic updating on, and the user's own setting is put back
    // afterwards.
    const bool was = Preview->GetAutoUpdate();
    Preview->SetAutoUpdate(true);
    Preview->Update();
    Preview->SetAutoUpdate(was);
}

void TMapWindow_::ToggleLegendForFullScreen(qint32 Flag)
{
    // Flag 0 switches; the legend's full-screen status decides what the switch does to its panel.
    if (Legend)
        Legend->FullScreenToggle(Flag != 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Redrawing and view operations

void TMapWindow_::Refresh()
{
    // Draws and waits: Redraw(1) starts the control, and the method then runs events until Drawing
    // is false again. Other code of the program can therefore run inside this call, close the
    // window or ask for another drawing, which is what the guards below are for.
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (!ocx)
        return;
    if (Drawing) {
        // A drawing runs with the entries as they were when it began: this window's own redraw draws once more
        // when it has ended; one the control started itself is started again now.
        if (Refreshing) {
            // However many requests arrive during one drawing, the flag leads to a single further
            // drawing at the end, which shows the latest state.
            RefreshAgain = true;
        } else {
            try {
                OleCheck(ocx->Redraw(1));
            } catch (const Exception &e) {
                LogError(QStringLiteral("refresh - error: ") + e.Message());
            }
        }
        return;
    }
    // State 1 is the minimised window, as SaveToXML writes it; there is nothing to see, so nothing
    // is drawn.
    if (GetWindowState() == 1) {
        Drawing = false;
        return;
    }
    // While the collection is updating, the drawing is only noted as pending. The flag is cleared
    // by the next drawing that runs to its end.
    if (Collection && Collection->Updating()) {
        RefreshPending = true;
        return;
    }
    Trace(QStringLiteral("refresh"));
    // The state is read before the application is disabled, so that the state found here, and not
    // simply an enabled one, comes back afterwards.
    const qint32 uiState = Application ? Application->GetUIState() : 1;
    if (Application) {
        Application->PushCursor(crHourGlass);
        Application->EnableApplication(0);
    }
    // Both flags must be set before Redraw: a drawing that ends inside that call clears Drawing,
    // and the waiting loop is then not entered at all. Setting it afterwards would wait for an end
    // that has already passed.
    Drawing = true;
    Refreshing = true;
    RefreshAgain = false;
    AbortDrawRequested = false;
    if (Application && Application->GetStatusBar()) {
        const QString text = Application->LanguageManager()
                                 ? FormatMessage(Application->GetLangText(QStringLiteral("msRunningCommandWithCancel")),
                                                 {Application->GetLangText(QStringLiteral("msRedrawing"))})
                                 : QStringLiteral("Redrawing");
        Application->GetStatusBar()->ShowStatusText(text);
    }
    // Events run below may free the window or its form. After each round self is tested before any
    // member is touched; the values the clean-up needs are held in local variables.
    QPointer<TMapWindow_> self(this);
    QPointer<TMapWindowF> form(GetForm());
    // The host, and (when it is an object) its lifetime: a host gone while the window waits is not called again.
    IMapWindowsHost *app = Application;
    // The host is known here only as an interface. If it is also a QObject its lifetime can be
    // watched; if not, it is taken to outlive the call.
    QObject *hostObject = dynamic_cast<QObject *>(app);
    const QPointer<QObject> hostGuard(hostObject);
    const auto hostAlive = [app, hostObject, &hostGuard] { return app && (!hostObject || hostGuard); };
    // A window freed while it waits for its drawing leaves the application as it found it.
    const auto restoreApplication = [&hostAlive, app, uiState] {
        if (!hostAlive())
            return;
        app->EnableApplication(uiState);
        if (app->GetStatusBar())
            app->GetStatusBar()->ClearStatusText();
        app->PopCursor();
    };
    // Counts this drawing for the host as long as the object lives. The destructor lowers the
    // count on the early returns as well, so the two calls stay in balance. It is declared after
    // the host guard it refers to and so is destroyed before it.
    struct TDrawingCount {
        IMapWindowsHost *App;
        std::function<bool()> Alive;
        TDrawingCount(IMapWindowsHost *A, std::function<bool()> IsAlive) : App(A), Alive(std::move(IsAlive))
        {
            if (App)
                App->CountMapWindowDrawing(1);
        }
        ~TDrawingCount()
        {
            if (Alive())
                App->CountMapWindowDrawing(-1);
        }
    } counting(app, hostAlive);
    try {
        OleCheck(ocx->SetProperty(MIRDISPID_EXTFLGS, OleVariant(qint32(0))));
        Trace(QStringLiteral("Refresh2(1)"));
        OleCheck(ocx->Redraw(1));
        // The control's AfterDraw ends the wait; so does a control that is not drawing, or a control or form that
        // went away in between.
        while (Drawing) {
            // Each of these cases means that the end of the drawing will not be reported any more:
            // the form is gone or going, its control was replaced, or the control is no longer
            // drawing. Without the test the loop would wait for good.
            if (!form || form->Destroying() || !form->EventSink || form->Ocx.get() != ocx.get() || !ocx->IsDrawing()) {
                Drawing = false;
                break;
            }
            // Asleep until the next event (the drawing's end is one, so are the control's abort timer's ticks).
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (!self)
                return restoreApplication();
            // Handles what the first event brought with it, for at most about 20 milliseconds,
            // before the conditions are looked at again.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!self)
                return restoreApplication();
        }
        Trace(QStringLiteral("Refresh2(0)"));
        OleCheck(ocx->Redraw(0));
        Trace(QStringLiteral("After refresh2"));
    } catch (const Exception &e) {
        // Must be cleared on failure: SetScale and ZoomAtPoint refuse to work while Drawing is
        // set, and a later Refresh would take the window for one still drawing.
        Drawing = false;
        LogError(QStringLiteral("refresh - error: ") + e.Message());
    }
    Refreshing = false;
    // During the loading of a project the preview is left alone, since more layers may follow;
    // otherwise it is renewed only when it has become invalid.
    if (Application && Application->GetProject() && !Application->GetProject()->Loading() && Preview && !Preview->IsValid())
        Preview->Update();
    RefreshPending = false;
    restoreApplication();
    // The flag is reset before the call, so one request gives one repeat. The application's state
    // has been restored by now; otherwise the nested call would note the disabled state and leave
    // the application disabled at its end.
    if (std::exchange(RefreshAgain, false))
        Refresh();
}

void TMapWindow_::FitAll()
{
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (!ocx)
        return;
    // When the shown layers are all WMS layers the window zooms by their own helper; as soon as
    // another kind is shown the control fits the view itself.
    if (AllShownLayersAreWMS(ocx.get()))
        ZoomMapToWMSLayers(CSManagerOf(Application).get(), ocx.get());
    else
        OleCheck(ocx->FitAll());
    if (Preview)
        Preview->AfterFitAll();
    Refresh();
}

HRESULT TMapWindow_::Pan(double H, double V)
{
    // Takes H before V, while the control's Center takes V first. An error of the program's own
    // kind goes to the log, with the code when it came from the control, and the caller still gets
    // S_OK.
    try {
        if (const ComPtr<IMirOcxCtr> ocx = Ocx())
            OleCheck(ocx->Center(1, V, H));
        Refresh();
    } catch (const Exception &e) {
        LogError(QStringLiteral("Pan Error: ") + e.Message());
        if (auto *ole = dynamic_cast<const EOleError *>(&e))
            LogError(QStringLiteral("Pan OleException: ") + HexCode(ole->ErrorCode()));
    }
    return S_OK;
}

// Directions are numbered like the keys of a numeric pad: 1, 4 and 7 move one way along H, 3, 6
// and 9 the other, 1 to 3 and 7 to 9 along V. The corner keys do both, and 5 leaves the centre
// where it is.
void TMapWindow_::Arrow(qint32 Direction)
{
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (!ocx)
        return;
    double vMin, hMin, vSize, hSize;
    OleCheck(ocx->PixelRectToExtent(QRectF(ControlClientRect()), vMin, hMin, vSize, hSize));
    OleVariant oriV;
    ocx->GetProperty(MIRDISPID_COORDORI, oriV);
    const qint32 ori = oriV.IsEmpty() ? 0 : oriV.AsInteger();
    // The signs follow the orientation of the map axes. With orientation 0 both are -1, so in a
    // view 1000 units wide direction 4 gives h + 500. An orientation that could not be read counts
    // as 0.
    const double sh = (ori == 0 || ori == 3 || ori == 6 || ori == 7) ? -1 : 1;
    const double sv = (ori == 0 || ori == 3 || ori == 4 || ori == 5) ? -1 : 1;
    const double step = 50.0 / 100.0;
    double h = hMin + hSize / 2, v = vMin + vSize / 2;
    if (Direction == 1 || Direction == 4 || Direction == 7)
        h -= hSize * sh * step;
    if (Direction == 3 || Direction == 6 || Direction == 9)
        h += hSize * sh * step;
    if (Direction == 1 || Direction == 2 || Direction == 3)
        v += vSize * sv * step;
    if (Direction == 7 || Direction == 8 || Direction == 9)
        v -= vSize * sv * step;
    OleCheck(ocx->Center(1, v, h));
}

void TMapWindow_::ZoomByCenter(qint32 Steps)
{
    const QRect r = ControlClientRect();
    // The middle of the seen part is the fixed point, so the centre of the map stays where it is;
    // the coarse zoom factor applies.
    ZoomAtPoint(r.width() / 2, r.height() / 2, Steps, false);
}

void TMapWindow_::ZoomAtPoint(qint32 X, qint32 Y, qint32 Steps, bool Fine)
{
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (Drawing || Steps == 0 || !ocx)
        return;
    RecordNextView = false;
    double f = 0.5;
    if (TMapWindowsOptions options; Application && Application->GetMapWindowsOptions(options))
        f = Fine ? options.MapWindow_SmallZoomConst : options.MapWindow_LargeZoomConst;
    // Positive steps zoom in by dividing the factor, negative ones zoom out by multiplying its
    // inverse. With f = 0.5 one step in gives 0.5 and two give 0.25, one step out gives 2 and two
    // give 4; a scale of 1:10000 becomes 1:5000 after one step in. The number of steps acts as a
    // plain factor, not as a power.
    const double k = Steps > 0 ? f / std::abs(Steps) : (1 / f) * std::abs(Steps);
    const double newScale = std::abs(k) * Scale();
    double ch, cv, h1, v1, h2, v2;
    CenterToMap(ch, cv);
    // The map point under the pixel is taken before and after the zoom, and the centre is moved by
    // the difference, so the point stays under the mouse. With the centre at 1000 and the point at
    // 1100, halving the scale puts 1050 under the pixel; moving the centre by 50 brings 1100 back.
    PixelToMap(X, Y, h1, v1);
    OleCheck(ocx->ZoomToScale(newScale, cv, ch));
    PixelToMap(X, Y, h2, v2);
    OleCheck(ocx->Center(1, cv + (v1 - v2), ch + (h1 - h2)));
    Refresh();
}

HRESULT TMapWindow_::ZoomByGeoRect(const OleVariant &GeoRect, qint32 Flags)
{
    double hMin, vMin, hMax, vMax;
    if (!ReadGeoRect(GeoRect, hMin, vMin, hMax, vMax))
        return E_INVALIDARG;
    // The array holds two corners, the control wants a corner and sizes: (10, 20, 110, 70) gives a
    // width of 100 along H and a height of 50 along V.
    const double vSize = vMax - vMin, hSize = hMax - hMin;
    const qint32 mode = Flags & 1;
    const auto zoom = [&](TMapWindow_ *w) {
        if (const ComPtr<IMirOcxCtr> ocx = w->Ocx())
            OleCheck(ocx->SetExtent(vMin, hMin, vSize, hSize, mode));
        w->Refresh();
    };
    try {
        // The two bits choose the target. With neither this window zooms; with 0x40 this window
        // and its children; with 4 only the children. Where children are needed and there are
        // none, a duplicate is made and becomes the child. With both bits a duplicate joins this
        // window's group and this window zooms.
        const bool b4 = Flags & 4, b40 = Flags & 0x40;
        if (!b4 && !b40) {
            zoom(this);
        } else if (!b4 && b40) {
            if (!Children.isEmpty()) {
                zoom(this);
                ZoomChildren(mode, vMin, hMin, vSize, hSize);
            } else {
                if (TMapWindow_ *w = Duplicate(0)) {
                    w->SetParentWindow(this);
                    zoom(w);
                }
                zoom(this);
            }
        } else if (b4 && !b40) {
            if (!Children.isEmpty()) {
                ZoomChildren(mode, vMin, hMin, vSize, hSize);
            } else if (TMapWindow_ *w = Duplicate(0)) {
                w->SetParentWindow(this);
                zoom(w);
            }
        } else {
            TMapWindow_ *w = Duplicate(0);
            // The mask clears the top bit, so the number cannot be negative, which would mean no
            // group: a tick count of 0x80000005 gives 5. An existing group is kept, and further
            // duplicates join it.
            if (GroupID < 0)
                GroupID = qint32(GetTickCount() & 0x7FFFFFFF);
            if (w)
                w->GroupID = GroupID;
            zoom(this);
        }
    } catch (const Exception &e) {
        LogError(QStringLiteral("ZoomByGeoRect Error:") + e.Message());
        if (auto *ole = dynamic_cast<const EOleError *>(&e))
            LogError(QStringLiteral("ZoomRectByArray OleException: ") + HexCode(ole->ErrorCode()));
    }
    return S_OK;
}

// Sets the extent without drawing, marking the project or allowing for scroll bars. Any exception
// becomes E_UNEXPECTED; a window without a control answers S_OK.
HRESULT TMapWindow_::SetExtent(double HMin, double VMin, double HSize, double VSize)
{
    try {
        if (const ComPtr<IMirOcxCtr> ocx = Ocx())
            OleCheck(ocx->SetExtent(VMin, HMin, VSize, HSize, 0));
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TMapWindow_::SetExtentByCorners(double HMin, double VMin, double HMax, double VMax)
{
    return SetExtent(HMin, VMin, HMax - HMin, VMax - VMin);
}

void TMapWindow_::SetViewPort(const TViewPort_ *ViewPort, qint32 Mode)
{
    if (!ViewPort)
        return;
    AutoFitPending = false;
    // The system is changed first, because the extent's numbers are in the view port's own system.
    // ChangeCoordSys is enough here: moving the old view across, as SetCurrentCS does, would be
    // overwritten at once.
    ChangeCoordSys(ViewPort->CoordSys);
    if (const ComPtr<IMirOcxCtr> ocx = Ocx()) {
        // Copies are passed on because SeenToWholeExtent changes its arguments; the stored view
        // port keeps the extent that was asked for.
        double vMin = ViewPort->VMin, hMin = ViewPort->HMin, vSize = ViewPort->VSize, hSize = ViewPort->HSize;
        SeenToWholeExtent(vMin, hMin, vSize, hSize);
        OleCheck(ocx->SetExtent(vMin, hMin, vSize, hSize, Mode));
    }
    ShowScaleAndCS();
    MarkModified();
}

void TMapWindow_::ShowCurrentViewPortWhole()
{
    const TViewPort_ *vp = History ? History->Current() : nullptr;
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    // An extent from another coordinate system would point to a different place, so nothing is
    // shown then.
    if (!vp || !ocx || vp->CoordSys != CoordSys)
        return;
    RecordNextView = false;
    double vMin = vp->VMin, hMin = vp->HMin, vSize = vp->VSize, hSize = vp->HSize;
    SeenToWholeExtent(vMin, hMin, vSize, hSize);
    OleCheck(ocx->SetExtent(vMin, hMin, vSize, hSize, 1));
    ShowScaleAndCS();
}

void TMapWindow_::NextViewPort()
{
    TViewPort_ *vp = History ? History->Next() : nullptr;
    if (!vp)
        return;
    // Going through the history must not add to it, or the step itself would become the newest
    // entry. Next() has already moved the position, so the entry shown is the current one.
    // PreviousViewPort works the same way in the other direction.
    RecordNextView = false;
    ChangeCoordSys(vp->CoordSys);
    if (const ComPtr<IMirOcxCtr> ocx = Ocx()) {
        double vMin = vp->VMin, hMin = vp->HMin, vSize = vp->VSize, hSize = vp->HSize;
        SeenToWholeExtent(vMin, hMin, vSize, hSize);
        OleCheck(ocx->SetExtent(vMin, hMin, vSize, hSize, 1));
    }
    ShowScaleAndCS();
    MarkModified();
}

void TMapWindow_::PreviousViewPort()
{
    TViewPort_ *vp = History ? History->Previous() : nullptr;
    if (!vp)
        return;
    RecordNextView = false;
    ChangeCoordSys(vp->CoordSys);
    if (const ComPtr<IMirOcxCtr> ocx = Ocx()) {
        double vMin = vp->VMin, hMin = vp->HMin, vSize = vp->VSize, hSize = vp->HSize;
        SeenToWholeExtent(vMin, hMin, vSize, hSize);
        OleCheck(ocx->SetExtent(vMin, hMin, vSize, hSize, 1));
    }
    ShowScaleAndCS();
    MarkModified();
}

void TMapWindow_::CopySettingsFrom(TMapWindow_ *Window)
{
    if (!Window)
        return;
    AutoFitPending = false;
    SetContinuousDraw(Window->ContinuousDraw());
    // GetCurrentViewPort hands over a new object, which is freed here when the method ends. The
    // view is set before the legend is copied, so the layers arrive in a window that already has
    // the source's coordinate system.
    std::unique_ptr<TViewPort_> vp(Window->GetCurrentViewPort());
    SetViewPort(vp.get(), 0);
    if (Legend && Window->Legend)
        Legend->CopyFrom(Window->Legend.get());
    SetBcgColor(Window->BcgColor());
    SetRelScale(Window->RelScale());
}

void TMapWindow_::ZoomChildren(qint32 Mode, double VMin, double HMin, double VSize, double HSize)
{
    if (Children.isEmpty())
        return;
    // Runs over a copy of the list, because Refresh handles events and a child that closes in the
    // meantime takes itself out of Children.
    for (TMapWindow_ *child : QList<TMapWindow_ *>(Children)) {
        // The extent is in this window's system, so each child is switched to that system before
        // it takes the numbers.
        child->ChangeCoordSys(CoordSys);
        if (const ComPtr<IMirOcxCtr> ocx = child->Ocx())
            OleCheck(ocx->SetExtent(VMin, HMin, VSize, HSize, Mode));
        child->Refresh();
    }
    MarkModified();
}

// ---------------------------------------------------------------------------------------------------------------
// Links

bool TMapWindow_::SetParentWindow(TMapWindow_ *Window)
{
    // A window cannot become its own parent, nor the child of one of its descendants; this keeps
    // the links a tree, and IsAncestorOf relies on it to come to an end. Nil is allowed and makes
    // the window stand alone.
    if (Window == this || (Window && IsAncestorOf(Window)))
        return false;
    if (ParentWindow)
        ParentWindow->Children.removeAll(this);
    ParentWindow = Window;
    if (Window)
        Window->Children.append(this);
    MarkModified();
    return true;
}

void TMapWindow_::RemoveChild(TMapWindow_ *Window) { Children.removeAll(Window); }

void TMapWindow_::ClearLinks()
{
    if (ParentWindow)
        ParentWindow->Children.removeAll(this);
    ParentWindow = nullptr;
    // The children are only released, not closed: each becomes a window without a parent.
    for (TMapWindow_ *child : std::as_const(Children))
        if (child->ParentWindow == this)
            child->ParentWindow = nullptr;
    Children.clear();
}

TMapWindow_ *TMapWindow_::Duplicate(qint32 Flags)
{
    return Collection ? Collection->Duplicate(this, Flags) : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Named view ports, clipboard, local menu

void TMapWindow_::AddCurrentViewPortToList()
{
    const bool lm = Application && Application->LanguageManager();
    const auto text = [&](const char *key, const char *fallback) {
        return lm ? Application->GetLangText(QString::fromLatin1(key)) : QString::fromLatin1(fallback);
    };
    TNamedViewPorts_ *list =
        Application && Application->GetProject() ? Application->GetProject()->NamedViewPorts() : nullptr;
    QString name;
    // Asks again until the name is usable or the dialog is cancelled. An empty name and one
    // already in the project's list are each reported, and the loop starts over.
    for (;;) {
        if (!GetStringByDialog(Form, text("caViewPortsNewByD", "New ViewPort"), text("caName", "&Name"),
                               text("btOK", "OK"), text("btCancel", "Cancel"), nullptr, name))
            return;
        if (Closing)
            return;
        // A view without a name cannot be told from the others nor recalled by it.
        if (name.trimmed().isEmpty()) {
            MessageBox(nullptr,
                       lm ? Application->GetLangText(QStringLiteral("msViewPortsEmptyName"))
                          : QStringLiteral("Enter a name for the view."),
                       QString(), MB_ICONERROR);
            continue;
        }
        if (list && list->IndexOf(name) >= 0) {
            MessageBox(nullptr,
                       FormatMessage(Application->GetLangText(QStringLiteral("miViewPortsDuplicateName")), {name}),
                       QString(), MB_ICONERROR);
            continue;
        }
        break;
    }
    if (!list)
        return;
    TViewPort_ *vp = GetCurrentViewPort();
    vp->Description = name;
    list->AddItem(vp);
    MarkModified();
}

HRESULT TMapWindow_::ViewPortToClipboard(qint32 Flags, const OleVariant &GeoRect)
{
    double hMin, vMin, hMax, vMax;
    if (!ReadGeoRect(GeoRect, hMin, vMin, hMax, vMax))
        return E_INVALIDARG;
    try {
        const ComPtr<IMirOcxCtr> ocx = Ocx();
        OleVariant trfV;
        if (!ocx || FAILED(ocx->GetProperty(MIRDISPID_VIEWTRF, trfV)) || !trfV.IsInterface())
            return E_INVALIDARG;
        const ComPtr<IViewTrf> trf = trfV.AsUnknown().query<IViewTrf>();
        if (!trf)
            return E_INVALIDARG;
        QRectF pixels;
        OleCheck(trf->ExtentToPixels(vMin, hMin, vMax - vMin, hMax - hMin, pixels));
        // The extent's pixels of the window's client, rounded to the nearest (outward rounding made a view's own
        // extent a pixel wider and taller than the view).
        const QRect r = pixels.toRect();
        // A very small extent may round to a width or height of 0; at least one pixel keeps the
        // image valid. The white fill remains wherever the control's bitmap does not cover the
        // wanted part.
        QImage bitmap(std::max(1, r.width()), std::max(1, r.height()), QImage::Format_RGB32);
        bitmap.fill(Qt::white);
        // The picture is cut out of what the control has already drawn. Nothing is drawn anew, so
        // it shows the map as of the last drawing.
        if (TMirOcxCtr *control = MapOcx()) {
            // The drawing bitmap may be larger than the client: the client's corner lies at its offset in it.
            const QPointF offset = control->BitmapOffset();
            QPainter p(&bitmap);
            p.drawImage(QPointF(0, 0), control->Bitmap(),
                        QRectF(QPointF(r.topLeft()) + offset, QSizeF(bitmap.size())));
        }
        if (!PutImageOnClipboard(bitmap))
            return E_FAIL; // the clipboard took nothing: no success is claimed
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

void TMapWindow_::ShowLocalMenu()
{
    TMirOcxCtr *control = MapOcx();
    if (!control || !Application)
        return;
    control->setFocus();
    // The menu opens at the middle of the control, given in screen coordinates, and the control
    // has the focus before it appears.
    const QPoint p = control->mapToGlobal(QPoint(control->width() / 2, control->height() / 2));
    Application->ShowPopupMenuByName(QStringLiteral("windowMap"), p.x(), p.y(), ComPtr<IDispatch>(Twin.get()),
                                     HandleArg(ControlHandle()));
}

// ---------------------------------------------------------------------------------------------------------------
// Layers of one table

HRESULT TMapWindow_::FindTableItem(const OleVariant &Table, IMapWindowsDataItem *&Item) const
{
    // A table is named by its cache id as an integer or by its name as a text; any other type is
    // an invalid argument. A table that is not found still answers S_OK, with Item nil, so callers
    // have to test both.
    Item = nullptr;
    IMapWindowsDataTree *tree = Application ? Application->MapWindowsDataTree() : nullptr;
    if (Table.VType() == varInteger || Table.VType() == varLongWord) {
        Item = tree ? tree->IndexOfCacheTableID(Table.AsInteger()) : nullptr;
        return S_OK;
    }
    if (Table.VType() == varOleStr) {
        Item = tree ? tree->FindTable(Table.AsString()) : nullptr;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT TMapWindow_::SetViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                            const OleVariant &ColorSet, const OleVariant &SymbolSet,
                                            const OleVariant &OtherSet, const OleVariant &SelSet,
                                            const OleVariant &DescrSet, const OleVariant &Descrs)
{
    try {
        IMapWindowsDataItem *item = nullptr;
        if (FindTableItem(Table, item) != S_OK)
            return E_INVALIDARG;
        // Each bit of Flags stands for one set, and only sets whose bit is given are checked. They
        // are all checked before the legend changes, so a wrong type does not leave a layer half
        // altered. Flags 0x45 adds the layer, then applies colours and descriptions; ViewSet is
        // not looked at.
        const QList<QPair<qint32, const OleVariant *>> sets{{2, &ViewSet},  {4, &ColorSet}, {8, &SymbolSet},
                                                           {0x10, &OtherSet}, {0x20, &SelSet}, {0x40, &DescrSet}};
        for (const auto &[bit, set] : sets)
            if ((Flags & bit) && !IsIntegerSet(*set))
                return E_INVALIDARG;
        if ((Flags & 0x40) && Descrs.VType() != varOleStr && Descrs.VType() != (varArray | varOleStr))
            return E_INVALIDARG;
        // The value 1 is a success code that differs from S_OK: the arguments were valid, but
        // there is no such table or, below, no layer for it.
        if (!item)
            return 1;
        if ((Flags & 1) && Legend)
            Legend->AddDataItem(item);
        TMapLegendItem_ *layer = Legend ? Legend->ItemByData(item) : nullptr;
        if (!layer)
            return 1;
        // The layer applies the sets; their own results are not passed on.
        if (Flags & 2)
            layer->SetViewSet(ViewSet);
        if (Flags & 4)
            layer->SetColorSet(ColorSet);
        if (Flags & 8)
            layer->SetSymbolSet(SymbolSet);
        if (Flags & 0x10)
            layer->SetOtherSet(OtherSet);
        if (Flags & 0x20)
            layer->SetSelSet(SelSet);
        if (Flags & 0x40)
            layer->SetDescrSet(DescrSet, Descrs);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TMapWindow_::SetColorByExpressionForTable(const OleVariant &Table, const QString &Expression,
                                                  const OleVariant &ColorTransfer)
{
    return ByExpressionForTable(Table, Expression, ColorTransfer, false);
}

HRESULT TMapWindow_::SetSymbolByExpressionForTable(const OleVariant &Table, const QString &Expression,
                                                   const OleVariant &SymbolTransfer)
{
    return ByExpressionForTable(Table, Expression, SymbolTransfer, true);
}

HRESULT TMapWindow_::ByExpressionForTable(const OleVariant &Table, const QString &Expression,
                                          const OleVariant &Transfer, bool Symbol)
{
    try {
        // 1. The layer of a vector table.
        IMapWindowsDataItem *item = nullptr;
        if (FindTableItem(Table, item) != S_OK || !item || !Legend || !Application)
            return E_INVALIDARG;
        TMapLegendItem_ *layer = Legend->ItemByData(item);
        if (!layer || !layer->ViewEntry)
            return E_INVALIDARG;
        const OleVariant kind = layer->ViewEntry->getProperty(QStringLiteral("Kind"));
        if (kind.IsEmpty() || kind.AsInteger() != VIEWKIND_VECTOR)
            return E_INVALIDARG;
        // 2. and 4. The transfer: an index into the project's list of the kind, or an object of the transfer
        // interface that is an item of that list. Everything is checked before the entry changes, so a refused
        // call leaves the layer as it was.
        ComPtr<IDispatch> transfer;
        bool protectedItem = false;
        // One function serves both lists, since colour and symbol transfers differ only in type.
        // An integer is used as an index, an object must already be in the list, and anything else
        // keeps the index at -1 and is refused. An entry without a transfer is refused too.
        const auto pick = [&](auto *List, bool OfTheKind) {
            int index = -1;
            if (Transfer.VType() == VT_I4 || Transfer.VType() == VT_UI4)
                index = Transfer.AsInteger();
            else if (OfTheKind)
                index = List->IndexOfTransfer(Transfer.AsUnknown());
            if (index < 0 || index >= List->Count() || !List->GetItem(index)->Transfer)
                return false;
            transfer = ComPtr<IDispatch>(List->GetItem(index)->Transfer.get());
            protectedItem = (List->GetItem(index)->GetFlags() & TRF_PROTECTED) != 0;
            return true;
        };
        const ComPtr<IUnknown> object = Transfer.IsInterface() ? Transfer.AsUnknown() : ComPtr<IUnknown>();
        if (!(Symbol ? pick(Application->GetSymbolTransfers(), bool(object.query<ISymbolTransfer>()))
                     : pick(Application->GetColorTransfers(), bool(object.query<IColorTransfer>()))))
            return E_INVALIDARG;
        // 7. The expression (a text, or ">name<" of a named one) prepared on the layer's table; one that names no
        // expression or does not parse is refused.
        TExpressionList_ *expressions = Application->GetProject() ? Application->GetProject()->Expressions1() : nullptr;
        if (!expressions || Expression.trimmed().isEmpty())
            return E_INVALIDARG;
        QString text = Expression;
        // A reference to a named expression is replaced by that expression's text, but only for
        // the trial below; the list is later given the text as it was passed in.
        if (IsExpressionRef(Expression)) {
            const int named = expressions->IndexOfName(StripExpressionRef(Expression));
            if (named < 0)
                return E_INVALIDARG;
            text = expressions->GetItem(named)->Expression;
        }
        ComPtr<IFormixHandler> handler;
        if (PrepareFormixHandlerForTable(Application->GetProjectHost(), item->GetEntry().query<ITSimpleFeatureTable>(), text, handler) != S_OK
            || !handler)
            return E_INVALIDARG;
        qint32 parsed = 0;
        // Refused when the test reports a parse result other than 0, or when the handler did not
        // compile the expression.
        if ((SUCCEEDED(handler->test(0, 0, parsed)) && parsed != 0) || !handler->compiled())
            return E_INVALIDARG;
        // The project's list is touched only after the expression has passed, so a refused one is
        // not left behind in it. The ID then goes into the handler's tag, which ties the handler
        // to its list entry.
        const int index = expressions->FindOrAddExpression(Expression);
        if (index < 0)
            return E_INVALIDARG;
        OleCheck(handler->setTag(OleVariant::FromUI4(quint32(expressions->GetItem(index)->ID))));
        // 3., 5. to 8. The entry takes transfer, mode and source.
        const ComPtr<IViewEntry> &entry = layer->ViewEntry;
        // The entry holds two sets of the same three properties: those ending in 1 are for the
        // colour, those ending in 2 for the symbol. Transfer, mode and value belong together and
        // must be set for the same one.
        entry->setProperty(Symbol ? QStringLiteral("Transfer2") : QStringLiteral("Transfer1"),
                           OleVariant::FromDispatch(transfer));
        entry->setProperty(Symbol ? QStringLiteral("Mode2") : QStringLiteral("Mode1"),
                           OleVariant::FromUI1(quint8(ExpressionSourceMode(protectedItem))));
        entry->setProperty(Symbol ? QStringLiteral("Value2") : QStringLiteral("Value1"),
                           OleVariant::FromDispatch(ComPtr<IDispatch>(handler.get())));
        // The colour now comes from its own expression, so the entry must no longer take it from
        // the symbol.
        if (!Symbol)
            entry->setProperty(QStringLiteral("ColorFromSymbol"), OleVariant(false));
        // 9.
        layer->SaveViewEntryCopy();
        layer->ApplyUnselectedLook();
        layer->RefreshNode(true, true);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TMapWindow_::DefaultViewForTable(const OleVariant &Table)
{
    try {
        IMapWindowsDataItem *item = nullptr;
        if (FindTableItem(Table, item) != S_OK || !item || !Legend)
            return E_INVALIDARG;
        // Only a table that already has a layer in this window can be reset; none is added for it.
        TMapLegendItem_ *layer = Legend->ItemByData(item);
        if (!layer)
            return E_INVALIDARG;
        Legend->SetDefaultView({layer});
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

void TMapWindow_::RenameData(IMapWindowsDataItem *DataItem, const QString &OldName, const QString &NewName)
{
    if (Legend)
        Legend->RenameData(DataItem, OldName, NewName);
}

TMapLegendItem_ *TMapWindow_::FindLayerByEntryName(const QString &EntryName) const
{
    if (!Legend)
        return nullptr;
    // The first match in legend order wins, without regard to case. RenameLayerEntries builds on
    // this, so with two layers of one name only the first is renamed.
    for (int i = 0; i < Legend->Count(); ++i) {
        TMapLegendItem_ *item = Legend->GetItemByIndex(i);
        if (!item || !item->ViewEntry)
            continue;
        const QString name = VarToStr(item->ViewEntry->getProperty(QStringLiteral("Name")));
        if (QString::localeAwareCompare(name.toUpper(), EntryName.toUpper()) == 0)
            return item;
    }
    return nullptr;
}

void TMapWindow_::RenameLayerEntries(const QString &EntryName, const QString &NewName)
{
    if (TMapLegendItem_ *item = FindLayerByEntryName(EntryName))
        item->SetEntryNames(NewName);
}

void TMapWindow_::RefreshKDG(qint32 Number)
{
    if (Legend)
        Legend->RefreshKDG(Number);
}

void TMapWindow_::ApplyDataSourceCS(IMapWindowsDataItem *DataItem)
{
    if (!DataItem || !DataItem->GetEntry() || !Legend)
        return;
    const ComPtr<IMRCSManager> cs = CSManagerOf(Application);
    bool matched = false;
    // Goes through the tables of a data source and gives every layer of the same name the table's
    // system, for example after the source was assigned another one. Names must match exactly
    // here, case included.
    for (int t = 0; t < DataItem->GetChildCount(); ++t) {
        IMapWindowsDataItem *child = DataItem->GetChildItem(t);
        const auto table = child ? child->GetEntry().query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
        if (!table)
            continue;
        for (int i = 0; i < Legend->Count(); ++i) {
            TMapLegendItem_ *layer = Legend->GetItemByIndex(i);
            if (!layer || !layer->ViewEntry ||
                VarToStr(layer->ViewEntry->getProperty(QStringLiteral("Name"))) != table->name())
                continue;
            matched = true;
            const qint32 code = table->csID();
            const OleVariant trf = TransformationBetween(cs.get(), code, CoordSys);
            // Unlike in ChangeCoordSys, the data's own system has changed and not the window's, so
            // each entry gets a new CSID along with the transformation. The saved copy is
            // included; otherwise the old system would return with it.
            for (const ComPtr<IViewEntry> &e : {layer->ViewEntry, layer->DescriptionEntry, layer->Description2Entry,
                                                layer->Description3Entry, layer->SelectEntry, layer->UnSelectEntry,
                                                layer->ViewEntryCopy})
                if (e) {
                    e->setProperty(QStringLiteral("Transformation"), trf);
                    e->setProperty(QStringLiteral("CSID"), OleVariant(code));
                }
        }
    }
    // A window that shows nothing of this source is not marked as modified and its control is not
    // disturbed.
    if (!matched)
        return;
    if (Preview)
        Preview->Invalidate();
    MarkModified();
    if (const ComPtr<IMirOcxCtr> ocx = Ocx())
        OleCheck(ocx->EntriesChanged(MIRCHANGE_CS, OleVariant()));
}

// ---------------------------------------------------------------------------------------------------------------
// The "MapWindow" element

bool TMapWindow_::SaveToXML(QDomDocument &Document, QDomElement &Parent)
{
    try {
        QDomElement e = Document.createElement(QStringLiteral("MapWindow"));
        Parent.appendChild(e);
        e.setAttribute(QStringLiteral("Caption"), GetCaption());
        e.setAttribute(QStringLiteral("BcgColor"), QString::number(qint32(BcgColor())));
        e.setAttribute(QStringLiteral("RelScale"), QString::number(RelScale()));
        e.setAttribute(QStringLiteral("CoordSys"), QString::number(CoordSys));
        e.setAttribute(QStringLiteral("ID"), QString::number(ID));
        // The parent is stored by its ID, not by its caption, which may change or occur twice.
        if (ParentWindow)
            e.setAttribute(QStringLiteral("Parent"), QString::number(ParentWindow->ID));
        if (GroupID >= 0)
            e.setAttribute(QStringLiteral("Group"), QString::number(GroupID));
        e.setAttribute(QStringLiteral("ContinuousDraw"), ContinuousDraw() ? 1 : 0);
        if (Active())
            e.setAttribute(QStringLiteral("Active"), 1);
        // Written only when the control clearly answers 0. LoadFromXML takes a missing attribute
        // as visible, so a property that cannot be read does not hide the bars at the next
        // loading.
        OleVariant sb;
        if (const ComPtr<IMirOcxCtr> ocx = Ocx(); ocx && SUCCEEDED(ocx->GetProperty(MIRDISPID_SCROLLBAR, sb)) &&
                                                   !sb.IsEmpty() && sb.AsInteger() == 0)
            e.setAttribute(QStringLiteral("ScrollbarVisible"), 0);
        QDomElement pos = Document.createElement(QStringLiteral("Position"));
        // State 2 is maximised and 1 minimised; for both no position is written, as the current
        // one is not that of the normal window.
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
        e.appendChild(pos);
        if (FKeptView) {
            // The stored view this version could not read, as the file held it, until the window shows another.
            QDomElement v = Document.createElement(QStringLiteral("ViewPort"));
            for (const auto &[name, value] : std::as_const(*FKeptView))
                v.setAttribute(name, value);
            e.appendChild(v);
        } else if (History && History->Count() > 0 && History->Current()) {
            // The history holds the view as wanted, without the widening for scroll bars. With 17
            // significant digits a double comes back from the text exactly as it was, so repeated
            // saving does not move the view.
            const TViewPort_ *vp = History->Current();
            QDomElement v = Document.createElement(QStringLiteral("ViewPort"));
            v.setAttribute(QStringLiteral("VMin"), QString::number(vp->VMin, 'g', 17));
            v.setAttribute(QStringLiteral("HMin"), QString::number(vp->HMin, 'g', 17));
            v.setAttribute(QStringLiteral("VSize"), QString::number(vp->VSize, 'g', 17));
            v.setAttribute(QStringLiteral("HSize"), QString::number(vp->HSize, 'g', 17));
            v.setAttribute(QStringLiteral("CoordSys"), QString::number(CoordSys));
            e.appendChild(v);
        }
        if (Legend)
            Legend->SaveToXML(Document, e);
        if (Preview)
            Preview->SaveToXML(Document, e);
        return true;
    } catch (...) {
        return false;
    }
}

bool TMapWindow_::LoadFromXML(const TXmlNode &Node)
{
    // The window's own element without its legend, which reads its layers one at a time.
    const QDomElement Element = Node.toDom(KeptDomDocument(), QStringLiteral("MapLegend"));
    // Holds back the legend's updates while the layers are read; the count is undone on the way
    // out whether the reading succeeds or not.
    if (Legend)
        Legend->BeginUpdate();
    bool ok = true;
    try {
        AutoFitPending = false;
        // The mark notes which window was active when the project was saved.
        if (TMapWindowF *form = GetForm())
            form->Tag = Element.attribute(QStringLiteral("Active")) == QStringLiteral("1") ? 1 : 0;
        SetVisibleScrollBars(Element.attribute(QStringLiteral("ScrollbarVisible"), QStringLiteral("1")) !=
                             QStringLiteral("0"));
        // The legend is taken from the original node, because Element was built without it. It is
        // read before the view, so the layers exist when the coordinate system is set.
        const TXmlNode legend = Node.firstChildNamed(QStringLiteral("MapLegend"));
        if (!legend.isNull() && Legend)
            Legend->LoadFromXML(legend);
        const QDomElement vp = Element.firstChildElement(QStringLiteral("ViewPort"));
        FKeptView.reset();
        if (!vp.isNull()) {
            try {
                // A view that cannot be read is kept as stored and the exception goes on to the
                // outer handler. The method then answers false and the preview is not read, but
                // the layers loaded before stay.
                LoadViewPortFromXML(vp);
            } catch (const std::exception &x) {
                KeepUnreadView(vp, ExceptionMessage(x));
                throw;
            } catch (...) {
                KeepUnreadView(vp, QString());
                throw;
            }
            RecordNextView = true;
        }
        if (Legend)
            Legend->EndUpdate();
        const QDomElement preview = Element.firstChildElement(QStringLiteral("PreviewWindow"));
        if (!preview.isNull() && Preview)
            Preview->LoadFromXML(preview);
    } catch (...) {
        ok = false;
        // LoadViewPortFromXML switches the recording off at its start; after a failure it has to
        // be switched on again here, or the next view would be missing from the history.
        RecordNextView = true;
    }
    // An exception skips EndUpdate, and a count left above 0 would hold back the legend's updates
    // from then on.
    if (Legend)
        Legend->UpdateCount = 0;
    return ok;
}

void TMapWindow_::KeepUnreadView(const QDomElement &Element, const QString &Reason)
{
    // The attributes are copied as plain texts, so SaveToXML can write them back letter by letter,
    // even those whose values could not be read.
    QList<std::pair<QString, QString>> attributes;
    const QDomNamedNodeMap map = Element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr a = map.item(i).toAttr();
        attributes.append({a.name(), a.value()});
    }
    FKeptView = attributes;
    const QString text = FormatMessage(
        Application ? Application->GetLangText(QStringLiteral("msMapWindowViewKept"),
                                               QStringLiteral("%s: the stored view cannot be read (%s). It stays in "
                                                              "the project as stored until the window shows another."))
                    : QStringLiteral("%s: the stored view cannot be read (%s). It stays in the project as stored "
                                     "until the window shows another."),
        {GetCaption(), Reason});
    if (!Application)
        return;
    Application->WriteLog(48, 0, QStringLiteral("LoadFromXML: ") + text, QStringLiteral("IMapWindow"), 0, 0);
    if (ILegendHost *host = Application->LegendHost())
        host->ShowMsg(48, 0, text, QStringLiteral("|txWarning|"), QString());
}

void TMapWindow_::FormResize()
{
    TWindow_::FormResize();
    // Only a window with a view from the project has to fit it again after a change of size. The
    // queued call is bound to this window, so Qt drops it if the window is freed first.
    if (!FStoredView)
        return;
    // Once the control has its new size too (the form's children are laid out after the form's own event).
    QMetaObject::invokeMethod(this, [this] { ApplyStoredView(); }, Qt::QueuedConnection);
}

void TMapWindow_::ApplyStoredView()
{
    // The flag keeps the method from running inside itself when setting the extent brings on
    // another resize. A window without a stored view does nothing.
    const ComPtr<IMirOcxCtr> ocx = FStoredView && !FApplyingStoredView ? Ocx() : ComPtr<IMirOcxCtr>();
    if (!ocx)
        return;
    // The same view again: not a new entry of the history.
    const bool record = RecordNextView;
    RecordNextView = false;
    FApplyingStoredView = true;
    // Starts from the stored values each time, never from the last widened ones; otherwise the
    // extent would grow a little with each resize.
    double vMin = FStoredView->VMin, hMin = FStoredView->HMin, vSize = FStoredView->VSize, hSize = FStoredView->HSize;
    SeenToWholeExtent(vMin, hMin, vSize, hSize);
    const HRESULT shown = ocx->SetExtent(vMin, hMin, vSize, hSize, 1);
    FApplyingStoredView = false;
    RecordNextView = record;
    // A view the control refuses is given up, so later resizes do not try it again.
    if (FAILED(shown))
        FStoredView.reset();
}

bool TMapWindow_::LoadViewPortFromXML(const QDomElement &Element)
{
    // Reads the stored view, switches the coordinate system and shows the extent, in that order.
    // Raises when the system is no number or the control refuses the extent; LoadFromXML then
    // keeps the element as it was.
    RecordNextView = false;
    double vMin = 935000, hMin = 432000, vSize = 355000, hSize = 475000; // the presets of unreadable values
    const auto read = [&](const char *name, const char *def, double &value) {
        TryTextToFloat(Element.attribute(QString::fromLatin1(name), QString::fromLatin1(def)), value);
    };
    read("VMin", "935000", vMin);
    read("HMin", "432000", hMin);
    read("VSize", "475000", vSize);
    read("HSize", "355000", hSize);
    const qint32 projectCS = Application && Application->GetProject() && Application->GetProject()->Settings()
                                 ? Application->GetProject()->Settings()->DefaultCS()
                                 : CoordSys;
    // Blanks around the number are allowed. A missing attribute stands for the project's default
    // system, while a text such as "abc" ends the reading with an exception.
    bool isNumber = false;
    const qint32 code = Element.attribute(QStringLiteral("CoordSys"), QString::number(projectCS)).trimmed().toInt(&isNumber);
    if (!isNumber)
        throw Exception(QStringLiteral("'%1' is not a valid integer value")
                            .arg(Element.attribute(QStringLiteral("CoordSys"))));
    // May zoom the control on its own account when the system changes, so it has to come before
    // the extent is set.
    SetCurrentCS(code);
    ReportUnknownCoordSys();
    // Keeps the extent as stored, without the widening for scroll bars, so that ApplyStoredView
    // can fit it anew once the window has its final size.
    FStoredView = TStoredView{vMin, hMin, vSize, hSize};
    if (const ComPtr<IMirOcxCtr> ocx = Ocx()) {
        FApplyingStoredView = true;
        double wv = vMin, wh = hMin, wvs = vSize, whs = hSize;
        SeenToWholeExtent(wv, wh, wvs, whs);
        // The result is held until the flag is cleared; checking it at once could raise and leave
        // the flag set, and ApplyStoredView would then do nothing from there on.
        const HRESULT shown = ocx->SetExtent(wv, wh, wvs, whs, 1);
        FApplyingStoredView = false;
        OleCheck(shown);
    }
    if (History) {
        // The history starts afresh with the stored view as its only entry, so going back does not
        // lead to views from before the loading. The extent goes in with H before V.
        History->Clear();
        History->Add(CoordSys, hMin, vMin, hSize, vSize, 0);
    }
    return true;
}

ILegendHost *TMapWindow_::LegendHost()
{
    return Application ? Application->LegendHost() : nullptr;
}
