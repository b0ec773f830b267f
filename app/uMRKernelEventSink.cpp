/*
 * Receives numbered events from the kernel and the language manager and turns them into calls on
 * the application object. The base constructor subscribes the sink at its source; Invoke hands
 * kernel events to Dispatch, which checks arguments with the KernelArgs readers where a certain
 * type is needed. Bad arguments and a handler's exceptions end as warning lines in the log while
 * Invoke still returns S_OK, so the sender's operation is not failed by them. Disconnect has to be
 * called to leave the source: the destructor does not unsubscribe, and a connected source holds a
 * reference to the sink.
 */
#include "app/uMRKernelEventSink.h"

#include "app/uMirel32.h"
#include "foundation/uHTMLHelpHook.h"
#include "mapwindows/uMapWindows.h"
#include "platform/uMessageBus.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <limits>

// ---------------------------------------------------------------------------------------------------------------
// Argument readers

namespace KernelArgs {

// Accepts exactly VT_I4 and converts nothing, whereas Int below takes any ordinal value that fits
// 32 bits.
bool I4(const OleVariant &Value, qint32 &Out)
{
    if (Value.VType() != VT_I4)
        return false;
    Out = Value.AsInteger();
    return true;
}

// Value is written only on success, so a caller's default survives a missing or unsuitable
// argument.
bool Int(const QList<OleVariant> &Args, int Index, qint32 &Value)
{
    if (Index < 0 || Index >= Args.size())
        return false;
    const OleVariant &v = Args.at(Index);
    if (v.IsArray() || !v.IsOrdinal())
        return false;
    try {
        const qint64 n = v.AsInt64();
        // The range is checked in 64 bits before narrowing: 2147483648 is refused here instead of
        // turning into a negative number.
        if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            return false;
        Value = qint32(n);
        return true;
    } catch (...) {
        return false;
    }
}

bool Text(const QList<OleVariant> &Args, int Index, QString &Value)
{
    // Numbers are not converted to text; ImageId relies on this to tell the two forms apart.
    if (Index < 0 || Index >= Args.size() || !Args.at(Index).IsString())
        return false;
    Value = Args.at(Index).AsString();
    return true;
}

bool Flag(const OleVariant &Value, bool &Out)
{
    // A real boolean is taken directly. For other ordinals any value except 0 means true, so 1, 2
    // and -1 all switch on.
    if (Value.VType() == VT_BOOL) {
        Out = Value.AsBoolean();
        return true;
    }
    if (Value.IsArray() || !Value.IsOrdinal())
        return false;
    try {
        Out = Value.AsInt64() != 0;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace KernelArgs

using namespace KernelArgs;

// ---------------------------------------------------------------------------------------------------------------
// Connection

TMREventSinkBase_::TMREventSinkBase_(TMirel32_ *Owner, const ComPtr<IUnknown> &Source)
    : Owner(Owner)
{
    // A null source, or one without IMREventSource, leaves the sink unconnected; the constructor
    // reports no error.
    FSource = Source ? Source.query<IMREventSource>() : ComPtr<IMREventSource>();
    if (!FSource)
        return;
    // The source's reference keeps the sink alive while connected; the count starts at 1 for the creator.
    quint32 cookie = 0;
    // After a refused Advise the source is dropped, so a later Disconnect finds nothing to undo.
    if (SUCCEEDED(FSource->Advise(this, cookie)))
        FCookie = cookie;
    else
        FSource = nullptr;
}

TMREventSinkBase_::~TMREventSinkBase_() = default;

void TMREventSinkBase_::Disconnect()
{
    // Owner is cleared first, so an event that arrives during Unadvise is ignored by Invoke. The
    // members are emptied before the call, which makes a second Disconnect harmless, and only
    // locals are used afterwards, since Unadvise may release the last reference to this object.
    Owner = nullptr;
    const ComPtr<IMREventSource> source = std::exchange(FSource, nullptr);
    const quint32 cookie = std::exchange(FCookie, 0u);
    if (source && cookie)
        source->Unadvise(cookie);
}

void TMREventSinkBase_::WarnBadArguments(qint32 DispId, const QString &Detail)
{
    // After Disconnect there is no owner and the warning is dropped. A bad event 14 gives "event
    // 14 - ignored: a1 must be an integer", with 14 also as the line's first number.
    if (Owner)
        Owner->WriteLog(48, DispId,
                        QStringLiteral("event %1 - ignored: %2").arg(DispId).arg(Detail), SinkName(), 0, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Language manager events

HRESULT TMRLangManagerEventSink_::Invoke(qint32 dispid, QList<OleVariant> &args)
{
    // Other event numbers are answered with S_OK, as if handled.
    if (!Owner || dispid != MRLANG_EVENT_EMPTYITEM)
        return S_OK;
    QString language, item;
    if (!Text(args, 0, language) || !Text(args, 1, item)) {
        WarnBadArguments(dispid, QStringLiteral("a1 and a2 must be texts"));
        return S_OK;
    }
    Owner->WriteLog(48, 0,
                    QStringLiteral("Empty item - language: ") + language + QStringLiteral(" item: ") + item,
                    QStringLiteral("IMRLanguageManager"), 0, 0);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Kernel events

HRESULT TMRKernelEventSink_::Invoke(qint32 dispid, QList<OleVariant> &args)
{
    if (!Owner)
        return S_OK;
    try {
        Dispatch(dispid, args);
    } catch (const std::exception &e) {
        // A handler's failure stays on this side: the kernel's operation goes on.
        WarnBadArguments(dispid, QString::fromUtf8(e.what()));
    } catch (...) {
        WarnBadArguments(dispid, QStringLiteral("unknown error"));
    }
    return S_OK;
}

namespace {
// The image names that event 201 accepts; another text is ignored there.
const char *const VisibilityImages[] = {"imageVisibleArea", "imageVisibleBinRaster", "imageVisibleColorRaster",
                                        "imageVisibleGrid", "imageVisibleLine",       "imageVisibleMapSheet",
                                        "imageVisiblePoint", "imageVisibleText"};

// An image id: a text, or an integer written as its number.
bool ImageId(const QList<OleVariant> &Args, QString &Id)
{
    // The text 12 and the integer 12 both give the id "12".
    if (Text(Args, 0, Id))
        return true;
    qint32 n = 0;
    if (!Int(Args, 0, n))
        return false;
    Id = QString::number(n);
    return true;
}
} // namespace

void TMRKernelEventSink_::Dispatch(qint32 DispId, QList<OleVariant> &Args)
{
    TMirel32_ *app = Owner;
    // The lambda returns nothing, so "return bad(...)" logs the warning and leaves Dispatch in one
    // statement.
    const auto bad = [this, DispId](const char *Detail) { WarnBadArguments(DispId, QString::fromLatin1(Detail)); };
    // A missing argument reads as an empty variant, which lets optional trailing arguments be
    // passed on without a size check.
    const auto arg = [&Args](int Index) { return Index < Args.size() ? Args.at(Index) : OleVariant(); };
    qint32 a1 = 0, a2 = 0;
    QString text;
    switch (DispId) {
    case 1:
        app->ActivateMapWindow();
        break;
    case 2: {
        if (!Int(Args, 0, a1) || !Int(Args, 1, a2))
            return bad("a1 and a2 must be integers");
        const OleVariant a3 = arg(2);
        OleVariant passed;
        // The value is rebuilt as one of three plain types; an event with another type for a3 ends
        // without a warning.
        if (a3.VType() == VT_I4)
            passed = OleVariant::FromI4(a3.AsInteger());
        else if (a3.VType() == VT_UNKNOWN)
            passed = OleVariant::FromUnknown(a3.AsUnknown());
        else if (a3.VType() == VT_DISPATCH)
            passed = OleVariant::FromDispatch(a3.AsDispatch());
        else
            return; // other types: nothing
        if (app->MapWindows)
            app->MapWindows->ZoomWindow()->KernelEvent(a1, a2, passed);
        break;
    }
    case 3:
        // Asks HasZoomWindow first, so the event does nothing when there is no zoom window to
        // close.
        if (app->MapWindows && app->MapWindows->HasZoomWindow())
            app->MapWindows->ExistingZoomWindow()->Close();
        break;
    case 4:
        if (!Text(Args, 0, text))
            return bad("a1 must be a text");
        if (app->StatusBar)
            app->StatusBar->SetLastPanelText(text);
        break;
    case 5:
        app->KernelEvent(arg(0), arg(1), arg(2), arg(3));
        break;
    case 7:
        if (!Int(Args, 0, a1))
            return bad("a1 must be an integer");
        // Removes one toolbar, the first with this key; an unknown key is passed over silently.
        if (app->CustomToolbars)
            app->CustomToolbars->RemoveByKey(a1);
        break;
    case 9:
        app->InvalidateActions();
        break;
    case 10: {
        app->InvalidateActions();
        // Starts at -1 and is replaced by the kernel's answer. A postponed save runs only when
        // that answer is negative; with 0 or more, or a failed call, AutoSavePending stays set for
        // a later event 10.
        qint32 active = -1;
        if (app->AutoSavePending && app->KernelIntf && SUCCEEDED(app->KernelIntf->activeCommand(active))
            && active < 0) {
            // Cleared before the save, so that an event 10 raised while saving does not start a
            // second one.
            app->AutoSavePending = false;
            app->AutoSave();
        }
        break;
    }
    case 11:
    case 204:
        if (!Int(Args, 0, a1))
            return bad("a1 must be an integer");
        // Without an open project the value is dropped. Event 11 sets the general default, event
        // 204 the one for rasters.
        if (app->Project && app->Project->Settings()) {
            if (DispId == 11)
                app->Project->Settings()->SetDefaultCS(a1);
            else
                app->Project->Settings()->SetDefaultCSForRasters(a1);
        }
        break;
    case 13: {
        qint32 level = 0, first = 0, category = 0, second = 0;
        QString source;
        // The event carries the source as a3 and the text as a4, while WriteLog takes the text
        // first. Reading them in the wrong order would swap two fields of the log line.
        if (!Int(Args, 0, level) || !Int(Args, 1, first) || !Text(Args, 2, source) || !Text(Args, 3, text)
            || !Int(Args, 4, category) || !Int(Args, 5, second))
            return bad("a1, a2, a5, a6 must be integers and a3, a4 texts");
        app->WriteLog(level, first, text, source, category, second);
        break;
    }
    case 14:
        if (!Int(Args, 0, a1))
            return bad("a1 must be an integer");
        app->UpdateObject(a1);
        break;
    case 15:
        if (!Int(Args, 0, a1))
            return bad("a1 must be an integer");
        if (app->MapWindows)
            app->MapWindows->RefreshByID(a1);
        break;
    case 16:
        if (!Text(Args, 0, text))
            return bad("a1 must be a text");
        if (app->DBWindows)
            app->DBWindows->AddByRecordset(text, arg(1));
        break;
    case 17: {
        if (!Int(Args, 0, a1))
            return bad("a1 must be an integer");
        const OleVariant a2v = arg(1);
        // An absent a2 reads as empty and is allowed; it goes on as a null interface. A number or
        // a text is refused.
        if (!a2v.IsInterface() && !a2v.IsEmpty())
            return bad("a2 must be an interface");
        if (!app->GPS)
            return;
        // Both are locals of this event: what the call leaves in them is not handed back to the
        // kernel.
        qint32 state = 1;
        OleVariant result;
        OleCheck(app->GPS->kernelEvent(a1, a2v.IsInterface() ? a2v.AsUnknown() : ComPtr<IUnknown>(), arg(2), arg(3),
                                       arg(4), state, result));
        break;
    }
    case 18: {
        qint32 type = 0, style = 0;
        QString caption, more;
        if (!Int(Args, 0, type) || !Int(Args, 1, style) || !Text(Args, 2, text) || !Text(Args, 3, caption)
            || !Text(Args, 4, more))
            return bad("a1, a2 must be integers and a3, a4, a5 texts");
        const qint32 result = app->ShowMsg(quint32(type), style, text, caption, more);
        // The user's answer returns through the sixth argument, which works because Args refers to
        // the caller's own list. With only five arguments the message is still shown, but the
        // answer is lost.
        if (Args.size() >= 6)
            Args[5] = OleVariant::FromI4(result);
        break;
    }
    case 19: {
        const OleVariant request = arg(0);
        // Stays -1 for a request that is not understood. The integers 0 and 1 ask for the same
        // values as the two names.
        qint32 selector = -1;
        if (request.VType() == VT_I4)
            selector = request.AsInteger();
        else if (request.IsString()) {
            const QString name = request.AsString();
            if (name.compare(QLatin1String("applicationExeName"), Qt::CaseInsensitive) == 0)
                selector = 0;
            else if (name.compare(QLatin1String("applicationDirectory"), Qt::CaseInsensitive) == 0)
                selector = 1;
        }
        // An unknown request is answered as well, with the E_INVALIDARG code as an integer value,
        // so the kernel gets a reply in each case.
        OleVariant value;
        if (selector == 0)
            value = OleVariant(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
        else if (selector == 1) {
            QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
            // Removes trailing separators, but the size test keeps a lone "/", which would
            // otherwise become an empty path.
            while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
                folder.chop(1);
            value = OleVariant(folder);
        } else
            value = OleVariant::FromI4(qint32(E_INVALIDARG));
        if (app->KernelIntf)
            OleCheck(app->KernelIntf->replyDataRequest(request, value));
        break;
    }
    case 20:
        if (!Int(Args, 0, a1))
            return bad("a1 must be an integer");
        if (app->HelpHook)
            app->HelpHook->ShowContext(a1);
        break;
    case 21:
        // Called for its effect only; the returned window is not used. The message is posted
        // afterwards, so it is handled from the queue and not within this event.
        if (app->MapWindows)
            app->MapWindows->ZoomWindow();
        PostMessage(ApplicationHandle(), app->Messages.ShowZoomWindow, 0, 0);
        break;
    case 22:
        // The default colour and symbol previews draw through the default settings window's own module; the
        // three names are recognised, any other text does nothing.
        if (!Text(Args, 0, text))
            return bad("a1 must be a text");
        break;
    case 23:
    case 202:
        // Both events take the same kind of id; 23 updates the owner-draw image and 202 the
        // owner-change image.
        if (!ImageId(Args, text))
            return bad("a1 must be an image id");
        if (DispId == 23)
            app->UpdateOwnerDrawImage(text);
        else
            app->UpdateOwnerChangeImage(text);
        break;
    case 24:
        if (!Int(Args, 0, a1))
            return bad("a1 must be an integer");
        app->EnableApplication(a1);
        break;
    case 25:
    case 203: {
        bool on = false;
        if (!Flag(arg(0), on))
            return bad("a1 must be a number");
        // Event 25 changes the option and also the open map windows below, while event 203 changes
        // its option only.
        if (app->Options) {
            if (DispId == 25)
                app->Options->Edit()->SetUseZoomWindow(on);
            else
                app->Options->Edit()->SetUseZoomWindowMB(on);
        }
        if (DispId == 25 && app->MapWindows)
            app->MapWindows->SetUseZoomWindow(on);
        break;
    }
    case 28: {
        if (!Int(Args, 0, a1))
            return bad("a1 must be an integer");
        // The clean-up runs only when nothing is left open: a1 must be 0, no map window may exist
        // and the data collection must be empty. One remaining map window is enough to end the
        // event here.
        if (a1 != 0 || (app->MapWindows && app->MapWindows->Count() > 0))
            return;
        const ComPtr<ITDataCollection> data = app->DataCollection();
        // A missing collection counts as an empty one.
        if (data && data->count() > 0)
            return;
        if (app->MapWindows)
            app->MapWindows->DestroyZoomWindow();
        for (const char *name : {"mapWindows.activeMapWindow", "databaseWindows.activeDBWindow",
                                 "dataTree.editedDatabase", "dataTree.editedItem", "dataTree.selected"})
            app->RefreshKernelObjects(QString::fromLatin1(name));
        break;
    }
    case 29:
        if (!Int(Args, 0, a1))
            return bad("a1 must be an integer");
        // The depth goes to the options and to the kernel, so that both hold the same number.
        if (app->Options)
            app->Options->Edit()->SetUndo(a1);
        if (app->KernelIntf)
            OleCheck(app->KernelIntf->setUndoDepth(a1));
        break;
    case 201:
        if (!Text(Args, 0, text))
            return bad("a1 must be a text");
        // The name is compared in any letter case but passed on as it was received. The inner
        // break ends only this loop, the one after it leaves the switch.
        for (const char *name : VisibilityImages)
            if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                if (app->MapWindows)
                    app->MapWindows->UpdateVisibilityImages(text);
                break;
            }
        break;
    // Events without a case are ignored without a log line.
    default:
        break;
    }
}
