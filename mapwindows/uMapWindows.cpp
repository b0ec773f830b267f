/*
 * Keeps the set of open map windows: makes them inside the MDI area, looks them up by several
 * keys, redraws them, stores them as XML and takes them down. FItems owns the open windows; a
 * closed one leaves it and stays in FRemoved as a weak pointer until its form frees it. Redraws
 * and closes can run messages that change the list, so such walks go over Snapshot() and test
 * Listed() before using a window. FRedrawAllowed holds redraws back during bulk work, FAbort ends
 * a redraw walk, and FSyncGroup stops a group update from starting another. Window events of the
 * kernel come in through a small sink that must be detached before the collection dies.
 */
#include "mapwindows/uMapWindows.h"

#include "mapwindows/uWindowHelpers.h"
#include "foundation/uImages.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"

#include "foundation/uConvertTools.h"
#include "foundation/uMirelParams.h"
#include "legend/uMapLegend.h"
#include "legend/uMapGeometry.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "platform/uClock.h"

#include <utility>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QWheelEvent>
#include "mapwindows/fMapWindow.h"
#include "platform/uModalRunner.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

using namespace windowhelpers;

namespace {
// A form in the MDI area has its QMdiSubWindow as parent, and closing that frame asks the form to
// close too; if the form refuses, the frame stays. A form without such a frame is closed directly.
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

namespace {
// The layer palette, in pool order.
constexpr quint8 LayerPalette[96][3] = {
    {150, 149, 149}, {183, 104, 62},  {227, 86, 107},  {66, 174, 159},  {186, 113, 164}, {94, 105, 111},
    {248, 196, 0},   {144, 30, 120},  {96, 79, 94},    {156, 123, 154}, {12, 12, 14},    {102, 123, 180},
    {238, 155, 106}, {155, 176, 107}, {188, 131, 92},  {57, 54, 51},    {124, 197, 161}, {255, 251, 157},
    {147, 109, 111}, {238, 155, 160}, {68, 146, 109},  {188, 132, 136}, {231, 120, 96},  {61, 117, 108},
    {221, 19, 123},  {123, 138, 128}, {195, 195, 194}, {98, 112, 134},  {68, 146, 133},  {96, 94, 93},
    {0, 147, 221},   {112, 69, 139},  {122, 138, 147}, {193, 163, 176}, {154, 177, 163}, {188, 131, 155},
    {185, 219, 125}, {170, 169, 169}, {144, 85, 112},  {149, 129, 103}, {145, 105, 161}, {153, 176, 191},
    {41, 22, 111},   {101, 75, 109},  {117, 197, 240}, {239, 155, 73},  {78, 73, 93},    {184, 81, 144},
    {223, 223, 222}, {255, 249, 116}, {231, 121, 25},  {95, 60, 117},   {153, 71, 121},  {95, 127, 127},
    {187, 144, 187}, {151, 148, 108}, {121, 114, 151}, {234, 140, 95},  {112, 98, 79},   {245, 197, 146},
    {73, 87, 120},   {218, 37, 29},   {132, 130, 130}, {232, 120, 120}, {123, 65, 120},  {77, 74, 67},
    {142, 133, 183}, {113, 99, 93},   {246, 198, 181}, {185, 104, 123}, {65, 70, 73},    {124, 102, 124},
    {59, 179, 195},  {240, 155, 190}, {0, 146, 64},    {123, 138, 109}, {238, 155, 134}, {154, 98, 137},
    {74, 96, 97},    {255, 253, 201}, {154, 176, 134}, {151, 149, 129}, {219, 33, 77},   {183, 221, 200},
    {192, 162, 100}, {132, 195, 38},  {109, 97, 158},  {114, 112, 99},  {187, 180, 214}, {111, 83, 95},
    {149, 129, 138}, {255, 255, 0},   {196, 192, 103}, {185, 104, 103}, {0, 124, 195},   {143, 85, 69}};

const QString MapWindowsLogSource = QStringLiteral("TMapWindows_");

// A plain decimal conversion: the fallback for a text that is no integer.
qint32 DecimalOr(const QString &Text, qint32 Fallback)
{
    // The whole trimmed text must be a decimal number that fits 32 bits: " 12 " gives 12 and "-1"
    // gives -1, while "", "12a" and "0x10" give the fallback.
    bool ok = false;
    const qint32 v = Text.trimmed().toInt(&ok, 10);
    return ok ? v : Fallback;
}
} // namespace

TMRMapWindowsEventSink_::TMRMapWindowsEventSink_(TMapWindows_ *Collection, const ComPtr<IMREventSource> &Source)
    : Collection(Collection)
    , FSource(Source)
{
    // FConnected records whether FCookie holds a valid registration; Detach() calls Unadvise only
    // in that case.
    if (FSource)
        FConnected = SUCCEEDED(FSource->Advise(this, FCookie));
}

TMRMapWindowsEventSink_::~TMRMapWindowsEventSink_() { Detach(); }

// Can be called more than once: the collection's destructor calls it and the sink's own destructor
// calls it again, finding FConnected false and FSource empty.
void TMRMapWindowsEventSink_::Detach()
{
    // Cleared before Unadvise, so an event that still arrives meanwhile is dropped by Invoke.
    Collection = nullptr;
    if (FConnected && FSource)
        FSource->Unadvise(FCookie);
    FConnected = false;
    FSource = ComPtr<IMREventSource>();
}

// The first argument carries the window handle as an integer, and DispID goes on unchanged as the
// event code of WindowEvent. S_OK is returned even when handling fails: the exception is logged
// here and does not reach the event source.
HRESULT TMRMapWindowsEventSink_::Invoke(qint32 DispID, QList<OleVariant> &Args)
{
    if (!Collection || Args.isEmpty())
        return S_OK;
    try {
        Collection->WindowEvent(DispID, HWND(Args.first().AsInteger()));
    } catch (...) {
        DebugLogException(QStringLiteral("TMRMapWindowsEventSink_.Invoke"));
    }
    return S_OK;
}

TMapWindows_::TMapWindows_(IMapWindowsHost *Application)
    : Application(Application)
{
    FPalette.MinDistance = 100;
    for (const auto &c : LayerPalette)
        FPalette.AddRGB(c[0], c[1], c[2]);
    if (Application && Application->GetParams()) {
        // A positive bmpSize makes the bitmap square and wins over the two separate values. Those
        // count only as a pair: bmpWidth 800 with bmpHeight 0 leaves both sizes as they were.
        const qint32 size = Application->GetParams()->GetIntParam(QStringLiteral("bmpSize"), 0);
        if (size > 0) {
            BitmapWidth = BitmapHeight = size;
        } else {
            const qint32 h = Application->GetParams()->GetIntParam(QStringLiteral("bmpHeight"), 0);
            const qint32 w = Application->GetParams()->GetIntParam(QStringLiteral("bmpWidth"), 0);
            if (h > 0 && w > 0) {
                BitmapHeight = h;
                BitmapWidth = w;
            }
        }
    }
    auto logTwin = [Application](qint32 Level, const QString &Text) {
        if (Application)
            Application->WriteLog(Level, 0, Text, QStringLiteral("IMirel32"), 3, 0);
    };
    // A twin that cannot be made is logged and the collection works on without it, which is why
    // Twin and ToolsTwin are tested before use. The two twins have separate try blocks, so a
    // std::exception from the first does not keep the second from being made.
    try {
        logTwin(MW_LOG_TRACE, QStringLiteral("IMapWindows"));
        if (TwinMaker)
            if ((Twin = TwinMaker()))
                Twin->SetMapWindows(this);
    } catch (const std::exception &e) {
        logTwin(MW_LOG_ERROR, QStringLiteral("IMapWindows - error: ") + QString::fromUtf8(e.what()));
    }
    try {
        logTwin(MW_LOG_TRACE, QStringLiteral("IMapWindowsTools"));
        if (ToolsTwinMaker)
            if ((ToolsTwin = ToolsTwinMaker()))
                ToolsTwin->SetMapWindows(this);
    } catch (const std::exception &e) {
        logTwin(MW_LOG_ERROR, QStringLiteral("IMapWindowsTools - error: ") + QString::fromUtf8(e.what()));
    }
    try {
        if (IMirelKernel *kernel = Application ? Application->Kernel() : nullptr) {
            const ComPtr<IMRWindowRegistry> registry = kernel->mapWindows();
            // A registry that does not offer IMREventSource leaves FSink empty; the collection
            // then simply gets no window events from it.
            if (auto *source = dynamic_cast<IMREventSource *>(registry.get()))
                FSink = ComPtr<TMRMapWindowsEventSink_>(new TMRMapWindowsEventSink_(this, ComPtr<IMREventSource>(source)));
        }
    } catch (...) {
        DebugLogException(QStringLiteral("TMapWindows_ - window events of the kernel"));
    }
}

void TMapWindows_::Log(qint32 Level, const QString &Text)
{
    if (Application)
        Application->WriteLog(Level, 0, Text, MapWindowsLogSource, 0, 0);
}

// The order matters: first the kernel events are cut off, then the magnifier goes, then the twins
// lose their back link, and after that the windows are freed. An event or twin call arriving later
// would otherwise reach a half-destroyed collection.
TMapWindows_::~TMapWindows_()
{
    try {
        if (FSink)
            FSink->Detach();
    } catch (...) {
        // The collection is going away: a sink that cannot detach has nobody left to tell, and a destructor must not
        // throw.
    }
    FSink = ComPtr<TMRMapWindowsEventSink_>();
    FZoomWindow.reset();
    if (Twin)
        Twin->SetMapWindows(nullptr);
    if (ToolsTwin)
        ToolsTwin->SetMapWindows(nullptr);
    FDestroying = true;
    // A closed window whose form was to go later goes now, while the application it links back to is there.
    FreeClosedWindows();
    // Those a waiting member still keeps go later, without their collection.
    for (const QPointer<TMapWindow_> &w : FRemoved)
        if (w)
            w->Collection = nullptr;
    FRemoved.clear();
    std::vector<std::unique_ptr<TMapWindow_>> items;
    // The windows move to a local list first, so whatever their teardown looks up in FItems finds
    // it empty and cannot release or delete a window a second time.
    items.swap(FItems);
    for (auto &item : items) {
        if (Application)
            Application->RemoveFromWindowList(item.get());
        if (item->Owner)
            item->Owner->Remove(item.get());
        // The back link is cut before the window is destroyed, so its destructor has no collection
        // to call.
        item->Collection = nullptr;
    }
    items.clear(); // each window frees its form
}

// Returns null when there is no MDI area or the window cannot be made. The returned pointer is not
// the caller's to delete. Number 0 stands for a window without a given number.
TMapWindow_ *TMapWindows_::Add(qint32 Number)
{
    QMdiArea *area = MdiArea(Application);
    if (!area)
        return nullptr;
    Log(MW_LOG_TRACE, QStringLiteral("Add"));
    TMapWindow_ *window = TMapWindow_::Create(Application, Number, this);
    if (!window)
        return nullptr;
    QMdiSubWindow *sub = area->addSubWindow(window->Form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (TImageList_ *images = Application->ImageList()) {
        QIcon icon;
        if (images->GetIcon(QStringLiteral("_window_Map"), icon)) {
            window->Form->setWindowIcon(icon);
            sub->setWindowIcon(icon);
        }
    }
    // Three quarters of the MDI area, and no larger than the screen's, which is the map bitmap's size.
    const QSize screen = area->screen() ? area->screen()->size() : QSize(1024, 768);
    // An area 1600 wide on a 1920 screen gives 1200. An area 300 wide would give 225 and is raised
    // to the minimum of 320.
    sub->resize(std::max(320, std::min(area->width(), screen.width()) * 3 / 4),
                std::max(240, std::min(area->height(), screen.height()) * 3 / 4));
    // The form is the context object of the connection, so Qt drops it when the form dies and the
    // captured pointer is not used afterwards. Qt sends a null sub-window when none is active,
    // which makes the form inactive.
    QObject::connect(area, &QMdiArea::subWindowActivated, window->Form, [form = window->MapForm()](QMdiSubWindow *w) {
        form->SetActiveState(w && w->widget() == form);
    });
    window->Form->show();
    Application->AddToWindowList(window);
    // The project's maximise setting applies to a first window made without a number. A window
    // read from XML with its own ID takes its state from its Position element instead.
    if (Number == 0 && Count() == 1 && Application->GetProject() && Application->GetProject()->Settings() &&
        Application->GetProject()->Settings()->MapWindowMaximized())
        window->Maximize();
    DebugOutput("EN_ONCREATEMAPWINDOW");
    if (IMirelKernel *kernel = Application->Kernel())
        kernel->fireEvent(QStringLiteral("onCreateMapWindow"));
    Application->MarkProjectModified();
    return window;
}

TMapWindow_ *TMapWindows_::FindByID(qint32 ID) const
{
    for (const auto &item : FItems)
        if (item->ID == ID)
            return item.get();
    return nullptr;
}

// One argument serves two ranges: 1 to 0xFFFF is a window number, 0x20001 to 0x2FFFF is an ID. So
// 3 is searched by number and 0x20003 by ID, while 0, 0x10000 and 0x20000 itself find nothing. The
// range test comes before the narrowing to 32 bits, so a huge value cannot wrap into a valid one.
TMapWindow_ *TMapWindows_::FindByNumber(qint64 NumberOrID) const
{
    if (NumberOrID > 0x20000 && NumberOrID <= 0x2FFFF)
        return FindByID(qint32(NumberOrID));
    if (NumberOrID < 1 || NumberOrID > 0xFFFF)
        return nullptr;
    for (const auto &item : FItems)
        if (item->Number() == NumberOrID)
            return item.get();
    return nullptr;
}

TMapWindow_ *TMapWindows_::FindByHandle(HWND Handle) const
{
    // A null handle must be refused here, since a window that has no handle yet would otherwise
    // match it.
    if (!Handle)
        return nullptr;
    // Either the handle of the map control or that of the window itself identifies the window.
    for (const auto &item : FItems)
        if (item->ControlHandle() == Handle || item->Handle == Handle)
            return item.get();
    return nullptr;
}

TMapWindow_ *TMapWindows_::FindByMapOcx(const ComPtr<IUnknown> &Control) const
{
    if (!Control)
        return nullptr;
    // Plain pointers are compared, without QueryInterface, so Control must be the same IUnknown
    // base that the window's control converts to.
    for (const auto &item : FItems)
        if (const ComPtr<IMirOcxCtr> ocx = item->Ocx())
            if (static_cast<IUnknown *>(ocx.get()) == Control.get())
                return item.get();
    return nullptr;
}

TMapWindow_ *TMapWindows_::FindByInterface(const ComPtr<IUnknown> &Intf) const
{
    if (!Intf)
        return nullptr;
    for (const auto &item : FItems)
        if (item->Twin && static_cast<IUnknown *>(item->Twin.get()) == Intf.get())
            return item.get();
    return nullptr;
}

// Gives the first free ID from the counter on. With the counter at 1 and 0x20001 and 0x20002 in
// use, it moves to 3 and returns 0x20003; after 0xFFFF it goes on at 1. The counter stops on the
// returned number, so two calls with no window registered in between give the same ID.
qint32 TMapWindows_::NextWindowNumber() const
{
    // At most one round through the numbers: with every number taken the counter's one is returned.
    for (int guard = 0; guard < 0xFFFF && FindByID(0x20000 + FNumberCounter); ++guard)
        FNumberCounter = FNumberCounter >= 0xFFFF ? 1 : FNumberCounter + 1;
    return 0x20000 + FNumberCounter;
}

// The guarded pointers become null when a window is destroyed, but a window that is closed and not
// yet freed is still non-null. Callers therefore need Listed() and not just a null test.
std::vector<QPointer<TMapWindow_>> TMapWindows_::Snapshot() const
{
    std::vector<QPointer<TMapWindow_>> list;
    for (const auto &item : FItems)
        list.emplace_back(item.get());
    return list;
}

// Allows redraws again and serves the ones that were held back. The application is disabled
// meanwhile, because processEvents lets messages in between two windows; its former state is
// restored on the normal path and on an exception, which goes on to the caller.
void TMapWindows_::EndUpdate()
{
    FRedrawAllowed = true;
    const qint32 state = Application ? Application->GetUIState() : 1;
    if (Application)
        Application->EnableApplication(0);
    try {
        // A window closed while messages run is no longer listed and is skipped.
        for (const QPointer<TMapWindow_> &w : Snapshot()) {
            if (Listed(w) && w->RefreshPending) {
                w->Refresh();
                QCoreApplication::processEvents();
            }
            // The abort request is used up here, so it does not also stop the next walk. Windows
            // not reached yet keep their RefreshPending mark.
            if (FAbort) {
                FAbort = false;
                break;
            }
        }
    } catch (...) {
        if (Application)
            Application->EnableApplication(state);
        throw;
    }
    if (Application)
        Application->EnableApplication(state);
}

// Unlike EndUpdate, this asks for a redraw of the listed windows whether or not one is pending,
// and runs no messages itself between them.
void TMapWindows_::RefreshAll()
{
    const qint32 state = Application ? Application->GetUIState() : 1;
    if (Application)
        Application->EnableApplication(0);
    for (const QPointer<TMapWindow_> &w : Snapshot()) {
        if (Listed(w)) {
            try {
                w->Refresh();
            } catch (...) {
                // A failing window only fails its own redraw: its failure is ignored and the walk goes on with the
                // next window.
            }
        }
        if (FAbort) {
            FAbort = false;
            break;
        }
    }
    if (Application)
        Application->EnableApplication(state);
}

bool TMapWindows_::RefreshWindow(const ComPtr<IUnknown> &Window)
{
    // False means that no listed window has this interface. A failure of the redraw itself goes to
    // the caller as an exception.
    TMapWindow_ *w = FindByInterface(Window);
    if (!w)
        return false;
    w->Refresh();
    return true;
}

void TMapWindows_::RefreshChanged()
{
    for (const QPointer<TMapWindow_> &w : Snapshot()) {
        if (!Listed(w) || !w->DataRedrawPending)
            continue;
        if (w->AutoFitPending) {
            // Cleared before the fit, so a call that comes in during the redraw does not fit the
            // window a second time.
            w->AutoFitPending = false;
            w->FitAll(); // redraws
        } else {
            w->Refresh();
        }
        // The redraw may have destroyed the window, so the pointer is tested again. If the redraw
        // throws, the mark stays set and a later call tries again.
        if (w)
            w->DataRedrawPending = false;
    }
}

void TMapWindows_::AbortDrawing()
{
    FAbort = true;
    QCoreApplication::processEvents();
    for (const QPointer<TMapWindow_> &w : Snapshot()) {
        // Messages have run since the snapshot was taken and run again after each request, so a
        // window may be closed by now; one that is not drawing needs no request.
        if (Listed(w) && w->Drawing) {
            w->AbortDrawRequested = true;
            QCoreApplication::processEvents();
        }
    }
    FAbort = false;
}

// Turns the parent IDs read from XML into links. This has to wait until the windows of a list
// exist, because a child may stand before its parent in the file. An ID of -1, one that is not
// found, or the window's own ID sets no link.
void TMapWindows_::LinkChildWindows()
{
    for (const QPointer<TMapWindow_> &w : Snapshot())
        if (Listed(w) && w->PendingParentID != -1)
            if (TMapWindow_ *parent = FindByID(w->PendingParentID); parent && parent != w)
                w->SetParentWindow(parent);
}

void TMapWindows_::LoadFromXML(const QList<TXmlNode> &Nodes)
{
    if (QWidget *main = Application ? Application->GetMainForm() : nullptr)
        main->setFocus();
    if (Nodes.isEmpty())
        return;
    // The windows are drawn once, all of them at the end, not each as it is made and again as it is read: a
    // window's redraw asked for meanwhile waits (RefreshPending) and the final redraw serves it.
    const bool redrawAllowed = std::exchange(FRedrawAllowed, false);
    // Puts the flag back when an exception leaves the method early; without it redraws would stay
    // held back for good.
    struct TRedrawBack {
        bool &Allowed;
        bool Value;
        ~TRedrawBack() { Allowed = Value; }
    } redrawBack{FRedrawAllowed, redrawAllowed};
    for (const TXmlNode &list : Nodes) {
        for (TXmlNode n = list.firstChild(); !n.isNull(); n = n.nextSibling()) {
            if (n.nodeName() != QStringLiteral("MapWindow"))
                continue;
            const TXmlNode &e = n;
            // A window that fails to read is logged; the windows after it are read.
            try {
                // AddFromXMLNode makes the window and reads its own attributes, then the window
                // reads the rest. If the second step throws, the window stays in the list with
                // what was read so far.
                if (TMapWindow_ *w = AddFromXMLNode(e))
                    w->LoadFromXML(e);
            } catch (const std::exception &x) {
                Log(MW_LOG_ERROR, QStringLiteral("AddFromXMLNode - error: ") + ExceptionMessage(x));
            }
        }
        LinkChildWindows();
    }
    // The flag must be back before RefreshAll, or the final redraw would be held back too. If an
    // outer update had already switched it off, it stays off and the redraws wait for that
    // update's EndUpdate.
    FRedrawAllowed = redrawAllowed;
    RefreshAll();
}

TMapWindow_ *TMapWindows_::AddFromXMLNode(const TXmlNode &Node)
{
    if (Node.isNull() || Node.nodeName() != QStringLiteral("MapWindow"))
        return nullptr;
    // The window's own element without its legend (read by the window).
    const QDomElement Element = Node.toDom(KeptDomDocument(), QStringLiteral("MapLegend"));
    if (Element.isNull())
        return nullptr;
    // The default covers a missing attribute only. One that is present but empty passes on an
    // empty text, which DecimalOr then turns into its own fallback.
    auto attr = [&Element](const char *Name, const QString &Default) {
        const QString name = QLatin1String(Name);
        return Element.hasAttribute(name) ? Element.attribute(name) : Default;
    };
    TMapWindow_ *w = Add(DecimalOr(attr("ID", QStringLiteral("0")), 0));
    if (!w)
        return nullptr;
    QString caption = QStringLiteral("MapWindow");
    if (Application)
        caption = Application->GetLangText(QStringLiteral("caMapWindow"), caption);
    // Count() is taken after Add, so the new window is included: the third window without a stored
    // caption gets a name ending in 3.
    w->SetCaption(attr("Caption", caption + QLatin1Char(' ') + QString::number(Count())));
    Log(MW_LOG_TRACE, QStringLiteral("AddFromXMLNode"));
    // Only remembered here; LinkChildWindows makes the link later, when the parent exists.
    w->PendingParentID = DecimalOr(attr("Parent", QStringLiteral("-1")), -1);
    w->GroupID = DecimalOr(attr("Group", QStringLiteral("-1")), -1);
    // The colour is stored as a decimal number, white being 16777215. A text such as "#FFFFFF" is
    // no decimal number and ends up white by the fallback.
    w->SetBcgColor(TColor(DecimalOr(attr("BcgColor", QString::number(0xFFFFFF)), 0xFFFFFF)));
    // The window's present value serves as default and as fallback, so a missing or unreadable
    // CoordSys changes nothing.
    const qint32 cs = w->CoordSys;
    w->SetCurrentCS(DecimalOr(attr("CoordSys", QString::number(cs)), cs));
    w->ReportUnknownCoordSys();
    const qint32 relScale = DecimalOr(attr("RelScale", QStringLiteral("1000")), 1000);
    bool ok = false;
    // A missing attribute counts as 1 and switches continuous drawing on; a text that is no number
    // leaves the window's setting alone.
    const qint32 draw = attr("ContinuousDraw", QStringLiteral("1")).trimmed().toInt(&ok, 10);
    if (ok)
        w->SetContinuousDraw(draw != 0);
    w->SetRelScale(relScale);
    const QDomElement pos = Element.firstChildElement(QStringLiteral("Position"));
    if (pos.isNull())
        return w;
    // Maximize wins over Minimize, and both return before the geometry is read, so the stored
    // position and size are not applied to such a window.
    if (TextToBool(pos.attribute(QStringLiteral("Maximize")))) {
        w->Maximize();
        return w;
    }
    if (TextToBool(pos.attribute(QStringLiteral("Minimize")))) {
        w->Minimize();
        return w;
    }
    // The default is used when the attribute is missing: no Width gives 100. A value that is
    // present but cannot be converted or set leaves the window's own one, and the other three are
    // still handled.
    auto geometry = [&pos](const char *Name, const char *Default, const std::function<void(qint32)> &Set) {
        const QString name = QLatin1String(Name);
        try {
            Set(TextToInt(pos.hasAttribute(name) ? pos.attribute(name) : QLatin1String(Default)));
        } catch (...) {
            // that one value stays as it is
        }
    };
    geometry("Left", "0", [w](qint32 v) { w->SetLeft(v); });
    geometry("Top", "0", [w](qint32 v) { w->SetTop(v); });
    geometry("Width", "100", [w](qint32 v) { w->SetWidth(v); });
    geometry("Height", "100", [w](qint32 v) { w->SetHeight(v); });
    return w;
}

// The list element is added even when there are no windows. False means that at least one window
// failed, although the others have been written.
bool TMapWindows_::SaveToXML(QDomDocument &Document, QDomElement &Parent)
{
    QDomElement list = Document.createElement(QStringLiteral("MapWindows"));
    Parent.appendChild(list);
    bool all = true;
    // Last window first; a window that fails is logged and left out, and the later ones are still written.
    for (int i = Count() - 1; i >= 0; --i) {
        TMapWindow_ *w = Items(i);
        bool ok = false;
        try {
            ok = w->SaveToXML(Document, list);
        } catch (...) {
            ok = false;
        }
        if (!ok) {
            all = false;
            Log(MW_LOG_ERROR, QStringLiteral("SaveToXML - error: ") + w->GetCaption());
        }
    }
    return all;
}

void TMapWindows_::ActivateMarkedWindows()
{
    for (const QPointer<TMapWindow_> &w : Snapshot()) {
        if (!Listed(w))
            continue;
        TMapWindowF *form = w->MapForm();
        if (form && form->Tag == 1) {
            // The mark is cleared before the activation, so a call that comes in while the window
            // is being activated does not do it again. With several marked windows the last in
            // list order is activated last.
            form->Tag = 0;
            w->SetActive();
        }
    }
}

// Event is the code the sink received: 2 fits the whole map, for instance, and 5 redraws. Other
// codes than 1 to 5 and handles of unlisted windows are ignored.
void TMapWindows_::WindowEvent(qint32 Event, HWND Handle)
{
    TMapWindow_ *w = FindByHandle(Handle);
    if (!w)
        return;
    switch (Event) {
    case 1: w->SkipNextViewRecording(); break;
    case 2: w->FitAll(); break;
    case 3: w->NextViewPort(); break;
    case 4: w->PreviousViewPort(); break;
    case 5: w->Refresh(); break;
    default: break;
    }
}

void TMapWindows_::CloseZoomWindow()
{
    // The magnifier is closed but its object stays in FZoomWindow.
    if (FZoomWindow)
        FZoomWindow->Close();
}

// Cuts both directions of the parent and child links, so no listed window keeps a pointer to one
// that is going away. The window itself stays in the list.
void TMapWindows_::UnlinkWindow(TMapWindow_ *Window)
{
    for (const auto &item : FItems) {
        item->Children.removeAll(Window);
        if (item->ParentWindow == Window)
            item->ParentWindow = nullptr;
    }
}

// Does nothing for a window that is not listed, so a second call for the same window is harmless.
void TMapWindows_::RemoveWindow(TMapWindow_ *Window)
{
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == Window) {
            // Ownership passes from the list to the form. Erasing without release() would destroy
            // the window at once, during its own close, and the form would later free it again.
            it->release();
            FItems.erase(it);
            // A map-window tool running on it ends (its capture and cursor go with the window).
            if (ToolsTwin)
                ToolsTwin->WindowClosing(Window);
            // Its form frees it later, maybe after the collection is gone: remembered to cut its back link then.
            FRemoved.emplace_back(Window);
            // A magnifier showing this window lets its entries go (their minimum scales come back).
            if (FZoomWindow && FZoomWindow->MapControl && Window->Ocx() &&
                FZoomWindow->MapControl.get() == Window->Ocx().get())
                FZoomWindow->Close();
            // With the last window gone, numbering starts again at 0x20001.
            if (FItems.empty())
                FNumberCounter = 1;
            return;
        }
}

// Copies coordinate system and visible extent of one window to the others of its group. With
// windows A and B in group 7 and C in group 9, moving A changes B and leaves C alone. A negative
// GroupID means no group.
void TMapWindows_::SyncGroupViews(TMapWindow_ *Window, double VMin, double HMin, double VSize, double HSize)
{
    // Setting an extent or redrawing can report a view change and call this again. FSyncGroup is
    // not negative while an update runs, so such a nested call returns at once and two windows
    // cannot keep driving each other.
    if (FSyncGroup >= 0 || !Window || Window->GroupID < 0 || Window->GroupSyncActive)
        return;
    FSyncGroup = Window->GroupID;
    Window->GroupSyncActive = true;
    const auto windows = Snapshot();
    // The members are marked in a first pass, before one of them changes; the second pass takes
    // each mark off just before updating that window and skips those without one.
    for (const QPointer<TMapWindow_> &w : windows)
        if (Listed(w) && w != Window && w->GroupID == FSyncGroup)
            w->GroupSyncActive = true;
    try {
        for (const QPointer<TMapWindow_> &w : windows) {
            if (!Listed(w) || w == Window || !w->GroupSyncActive)
                continue;
            w->GroupSyncActive = false;
            w->ChangeCoordSys(Window->CoordSys);
            if (const ComPtr<IMirOcxCtr> ocx = w->Ocx())
                ocx->SetExtent(VMin, HMin, VSize, HSize, 1);
            w->Refresh();
            if (Application)
                Application->MarkProjectModified();
        }
    } catch (...) {
        // A mark left behind would make that window refuse to start a group update later, so the
        // marks and FSyncGroup are reset before the exception goes on.
        for (const QPointer<TMapWindow_> &w : windows)
            if (w)
                w->GroupSyncActive = false;
        Window->GroupSyncActive = false;
        FSyncGroup = -1;
        throw;
    }
    Window->GroupSyncActive = false;
    FSyncGroup = -1;
}

// Flags is a set of bits: 1 redraws the copy, 2 makes it a child of the source, 4 puts both in one
// group. So 5 means same group and redraw. Without a source window the result is just a new
// window.
TMapWindow_ *TMapWindows_::Duplicate(TMapWindow_ *Window, qint32 Flags)
{
    TMapWindow_ *copy = Add(0);
    if (!copy || !Window)
        return copy;
    copy->CopySettingsFrom(Window);
    if (Flags & 2)
        copy->SetParentWindow(Window);
    if (Flags & 4) {
        // A source without a group gets a new one from the tick count. The mask drops the top bit,
        // as a negative number would mean no group: 0x80000005 becomes 5.
        if (Window->GroupID < 0)
            Window->GroupID = qint32(GetTickCount() & 0x7FFFFFFF);
        copy->GroupID = Window->GroupID;
    }
    if (Flags & 1)
        copy->Refresh();
    if (Count() == 2 && copy->GetWindowState() == 2 && Application)
        Application->TileHorizontal();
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
    const int index = Application ? Application->SelectMapWindow(const_cast<QWidget *>(owner), IndexOf(Current)) : -1;
    // The index is checked against the list as it is after the dialog, and a cancelled choice
    // given as -1 returns null.
    return index >= 0 && index < Count() ? Items(index) : nullptr;
}

void TMapWindows_::SetChildsByDialog()
{
    if (Application)
        Application->EditLinkedWindows(Application->GetMainForm());
}

void TMapWindows_::SetGroupsByDialog()
{
    if (Application)
        Application->EditWindowGroups(Application->GetMainForm());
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
    Log(MW_LOG_TRACE, QStringLiteral("before CloseAll"));
    try {
        // The mark is set on the whole list before the first form closes, so handlers running
        // during one close already see it on the others.
        for (int i = Count() - 1; i >= 0; --i)
            Items(i)->Closing = true;
        // Last first; a form closed in between (its pointer cleared) is skipped.
        std::vector<QPointer<QWidget>> forms;
        // Closing a window takes it out of FItems, so the walk needs its own copy of the forms.
        for (const auto &item : FItems)
            forms.emplace_back(item->Form);
        for (auto it = forms.rbegin(); it != forms.rend(); ++it)
            if (*it)
                CloseMdiChild(*it);
        // A window whose close was refused or has not run yet still leaves now: the list is empty when the walk
        // ends, so what comes next (another project) never meets these windows.
        const auto left = Snapshot();
        for (auto it = left.rbegin(); it != left.rend(); ++it)
            if (Listed(*it))
                CloseWithoutQuery(*it);
    } catch (const std::exception &e) {
        Log(MW_LOG_ERROR, QStringLiteral("CloseAll - error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        Log(MW_LOG_ERROR, QStringLiteral("CloseAll - error: "));
    }
    if (Application)
        Application->MarkProjectModified();
    Log(MW_LOG_TRACE, QStringLiteral("end CloseAll"));
}

// Frees windows that have left the list but whose form has not been deleted yet. Those whose form
// is still kept go back into FRemoved for a later call.
void TMapWindows_::FreeClosedWindows()
{
    std::vector<QPointer<TMapWindow_>> removed;
    // Swapped out first, because deleting a window may run code that adds to FRemoved, which would
    // upset a loop over it.
    removed.swap(FRemoved);
    for (const QPointer<TMapWindow_> &w : removed) {
        // A window already freed needs nothing more, and one still in FItems is owned there and
        // must not be deleted here.
        if (!w || Listed(w))
            continue;
        // A window whose form a waiting member keeps goes when the member lets go of it.
        if (w->FormKept()) {
            FRemoved.push_back(w);
            continue;
        }
        // The form's frame goes, and the form frees its window; a window without a form goes by itself.
        delete w->Frame();
        if (w)
            delete w.data();
    }
}

// Takes a window out even if its form would refuse to close. The window must be valid on entry and
// remains so on return, since its form is deleted later.
void TMapWindows_::CloseWithoutQuery(TMapWindow_ *Window)
{
    Window->Closing = true;
    // The window's own close handling (the kernel hears of it, it leaves the lists); its form goes afterwards.
    Window->FormClose(nullptr);
    // The close handling may already have removed it from the list.
    if (Listed(Window))
        RemoveWindow(Window);
    if (Application)
        Application->RemoveFromWindowList(Window);
    if (QWidget *top = Window->Frame()) {
        top->hide();
        // Deletion waits for the event loop, so code still on the call stack can finish with the
        // form. A window without a frame stays in FRemoved until FreeClosedWindows deletes it.
        top->deleteLater(); // the form frees the window
    }
}

void TMapWindows_::Removed(TMapWindow_ *Window)
{
    // The window leaves the list at its close; its form frees it.
    RemoveWindow(Window);
}

// ---------------------------------------------------------------------------------------------------------------
// Redraw by number, previews

bool TMapWindows_::RefreshByID(qint32 Number)
{
    // The value is compared with both number and ID, without the range split of FindByNumber, and
    // the first match wins. The walk ends right after the redraw, so it does not matter if that
    // changes the list.
    for (const auto &item : FItems)
        if (item->Number() == Number || item->ID == Number) {
            item->Refresh();
            return true;
        }
    return false;
}

void TMapWindows_::UpdateInvalidPreviews()
{
    // Windows without a preview, or with one that is still valid, are left alone.
    for (const QPointer<TMapWindow_> &w : Snapshot())
        if (Listed(w) && w->Preview && !w->Preview->IsValid())
            w->Preview->Update();
}

