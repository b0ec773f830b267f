/*
 * Puts the program's automation objects on D-Bus: one virtual object takes the calls for a root
 * path and everything below it, and each object gets a path made of its class name and a running
 * number. A call enters at handleMessage, which checks the sender's user and passes it to
 * introspection, to the root's own members or to an object's member through IDispatch::Invoke.
 * Events run the other way, from sinks on an object's connection points to bus signals. The tables
 * shared by all this map paths to entries, object identities to paths, and client bus names to the
 * references held for them. Releasing a reference may end an object and change these tables, so
 * they are put in order first.
 */
#include "automation/uBusBridge.h"
#include "platform/uClientCall.h"

#include "automation/uAutoObject.h"
#include "automation/uBusValues.h"
#include "automation/uMirelTypeLib.h"
#include "platform/uPlatformLog.h"
#include "platform/uProgramInfo.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QScopeGuard>
#include <QXmlStreamWriter>

namespace {
// Takes the place of the class name in the path of an object that is not a TAutoObject, as in
// "<root>/Outside/1".
const QString OutsideClass = QStringLiteral("Outside");
const QString IntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString UnknownObjectError = QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
const QString UnknownInterfaceError = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");
const QString UnknownMethodError = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");

// The bus member name of a description member: a setter is "put_<name>".
QString BusMemberName(const TMemberDesc &Member)
{
    const QString name = QLatin1String(Member.Name);
    // The prefix keeps the getter and the setter of one property apart in the member tables:
    // "Caption" reads it, "put_Caption" writes it.
    return Member.Kind == TInvokeKind::PropertyPut ? QStringLiteral("put_") + name : name;
}

quint16 DispatchFlags(TInvokeKind Kind)
{
    switch (Kind) {
    case TInvokeKind::PropertyGet: return DISPATCH_PROPERTYGET;
    case TInvokeKind::PropertyPut: return DISPATCH_PROPERTYPUT;
    case TInvokeKind::Func: break;
    }
    return DISPATCH_METHOD;
}

const TInterfaceDesc *WindowInterface()
{
    return MirelTypeLib().FindInterface(QStringLiteral("IWindow"));
}

// Walks the base chain by address and counts an interface as derived from itself. A null on either
// side gives false, because the loop never compares a null link.
bool DerivesFrom(const TInterfaceDesc *Interface, const TInterfaceDesc *Base)
{
    for (const TInterfaceDesc *i = Interface; i; i = i->BaseInterface())
        if (i == Base)
            return true;
    return false;
}

// An interface as the bus shows it: its name there and its members by their bus names (the bases' first, so a
// name the base has is the base's member).
struct TBusInterface {
    QString BusName; // "Mirel.IWindow"
    // Points into the type library's own list, so the descriptions must stay where they are as
    // long as the table is used.
    const TInterfaceDesc *Desc = nullptr;
    QHash<QString, const TMemberDesc *> Members;
};

// For each interface of the library, the interfaces an object with it as its default answers on the bus: its own
// and, for window objects, "Mirel.IWindow" as well. Made once (every call looks here).
const QHash<const TInterfaceDesc *, QList<TBusInterface>> &BusInterfaceTable()
{
    static const QHash<const TInterfaceDesc *, QList<TBusInterface>> table = [] {
        const auto busInterface = [](const TInterfaceDesc &Desc) {
            TBusInterface entry;
            entry.BusName = QStringLiteral("Mirel.") + QLatin1String(Desc.Name);
            entry.Desc = &Desc;
            // The first member to claim a bus name keeps it; without the check, insert would
            // overwrite the base's member with the derived one.
            for (const TMemberDesc *member : Desc.AllMembers())
                if (!entry.Members.contains(BusMemberName(*member)))
                    entry.Members.insert(BusMemberName(*member), member);
            return entry;
        };
        QHash<const TInterfaceDesc *, QList<TBusInterface>> result;
        const TInterfaceDesc *window = WindowInterface();
        for (const TInterfaceDesc &desc : MirelTypeLib().Interfaces) {
            // The object's own interface must come first: HandleObjectCall takes the first entry
            // when a call names no interface.
            QList<TBusInterface> list{busInterface(desc)};
            // DerivesFrom is also true for the window interface itself, so it is excluded here or
            // it would be listed twice.
            if (&desc != window && DerivesFrom(&desc, window))
                list << busInterface(*window);
            result.insert(&desc, list);
        }
        return result;
    }();
    return table;
}

// The interfaces of the library that an automation object answers on the bus.
const QList<TBusInterface> &BusInterfacesOf(const TAutoObject *Object)
{
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const QList<TBusInterface> none;
    if (!Object)
        return none;
    // The lookup goes by the address of the description, not by its name: DefaultInterface() has
    // to return the very element of the library's list that the table was built from.
    const auto it = BusInterfaceTable().constFind(&Object->Factory().DefaultInterface());
    return it == BusInterfaceTable().cend() ? none : *it;
}

// The event interfaces of an object that carry events, with their points.
QList<const TInterfaceDesc *> EventInterfacesOf(TAutoObject *Object)
{
    QList<const TInterfaceDesc *> list;
    if (!Object)
        return list;
    QList<ComPtr<IConnectionPoint>> points;
    // A failure here only means that no events are shown; introspection of the object goes on.
    if (FAILED(Object->EnumConnectionPoints(points)))
        return list;
    for (const ComPtr<IConnectionPoint> &point : points) {
        QUuid iid;
        if (FAILED(point->GetConnectionInterface(iid)))
            continue;
        const TInterfaceDesc *events = MirelTypeLib().FindInterface(iid);
        // Two points may carry the same interface, and a second one would repeat the whole
        // interface element in the introspection text.
        if (events && !events->Members.empty() && !list.contains(events))
            list << events;
    }
    return list;
}

void WriteAnnotation(QXmlStreamWriter &Xml, const QString &Name, const QString &Value)
{
    // Attributes written right after an empty element still belong to it; the writer closes it
    // when something else follows.
    Xml.writeEmptyElement(QStringLiteral("annotation"));
    Xml.writeAttribute(QStringLiteral("name"), Name);
    Xml.writeAttribute(QStringLiteral("value"), Value);
}

// An argument is an empty element unless it carries a type text, which goes inside it as an
// annotation and so needs a start and an end tag. An empty Name or Direction leaves that attribute
// out; signals pass no direction.
void WriteArg(QXmlStreamWriter &Xml, const QString &Name, const QString &Type, const QString &Direction,
              const QString &MirelType = QString())
{
    if (MirelType.isEmpty()) {
        Xml.writeEmptyElement(QStringLiteral("arg"));
    } else {
        Xml.writeStartElement(QStringLiteral("arg"));
    }
    if (!Name.isEmpty())
        Xml.writeAttribute(QStringLiteral("name"), Name);
    Xml.writeAttribute(QStringLiteral("type"), Type);
    if (!Direction.isEmpty())
        Xml.writeAttribute(QStringLiteral("direction"), Direction);
    // The annotation comes after the attributes, since the writer accepts attributes only directly
    // after the start of their element.
    if (!MirelType.isEmpty()) {
        WriteAnnotation(Xml, QStringLiteral("Mirel.Type"), MirelType);
        Xml.writeEndElement();
    }
}

// A signal lists its parameters in one pass and without a direction. A method lists them in two
// passes, the in ones and then the out ones, so an in/out parameter appears twice: (in A, in/out
// B, out C) becomes in A, in B, out B, out C. That agrees with HandleMemberCall, which reads B
// from the message and also returns it.
void WriteMember(QXmlStreamWriter &Xml, const TMemberDesc &Member, bool Signal)
{
    Xml.writeStartElement(Signal ? QStringLiteral("signal") : QStringLiteral("method"));
    Xml.writeAttribute(QStringLiteral("name"), BusMemberName(Member));
    WriteAnnotation(Xml, QStringLiteral("Mirel.DispId"), QString::number(Member.DispID));
    WriteAnnotation(Xml, QStringLiteral("Mirel.Kind"), InvokeKindText(Member.Kind));
    for (const TParamDesc &param : Member.Params)
        if (Signal || param.IsIn())
            WriteArg(Xml, QLatin1String(param.Name), BusSignature(param.Type), Signal ? QString() : QStringLiteral("in"),
                     TypeRefText(param.Type));
    if (!Signal)
        for (const TParamDesc &param : Member.Params)
            if (param.IsOut())
                WriteArg(Xml, QLatin1String(param.Name), BusSignature(param.Type), QStringLiteral("out"),
                         TypeRefText(param.Type));
    Xml.writeEndElement();
}

// AllMembers brings in the members of the bases too, so a client sees the full set under the one
// interface name. Signals decides whether they are written as signals or as methods.
void WriteInterface(QXmlStreamWriter &Xml, const TInterfaceDesc &Interface, bool Signals)
{
    Xml.writeStartElement(QStringLiteral("interface"));
    Xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Mirel.") + QLatin1String(Interface.Name));
    WriteAnnotation(Xml, QStringLiteral("Mirel.HelpString"), QLatin1String(Interface.HelpString));
    for (const TMemberDesc *member : Interface.AllMembers())
        WriteMember(Xml, *member, Signals);
    Xml.writeEndElement();
}

// Each entry of Args is a name, a type and a direction. An item missing from the end reads as an
// empty string, and WriteArg then leaves out an empty name or direction.
void WriteMethod(QXmlStreamWriter &Xml, const QString &Name, const QList<QStringList> &Args)
{
    Xml.writeStartElement(QStringLiteral("method"));
    Xml.writeAttribute(QStringLiteral("name"), Name);
    for (const QStringList &arg : Args)
        WriteArg(Xml, arg.value(0), arg.value(1), arg.value(2));
    Xml.writeEndElement();
}

// introspect adds this text to each node it describes. Introspect is answered by the bridge, while
// handleMessage leaves the Peer calls to the bus library.
const char *const StandardInterfacesXml =
    " <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "  <method name=\"Introspect\">\n"
    "   <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
    "  </method>\n"
    " </interface>\n"
    " <interface name=\"org.freedesktop.DBus.Peer\">\n"
    "  <method name=\"Ping\"/>\n"
    "  <method name=\"GetMachineId\">\n"
    "   <arg name=\"machine_uuid\" type=\"s\" direction=\"out\"/>\n"
    "  </method>\n"
    " </interface>\n";

// The text of the thread's error information, else the system's text of the code.
QString FailureText(HRESULT Code)
{
    // The text is the failing call's own only because HandleMemberCall clears the error
    // information before it invokes the member.
    TErrorInfo info;
    if (GetErrorInfo(info) && !info.Description.isEmpty())
        return info.Description;
    return SysErrorMessage(Code);
}

// The guarded pointer turns null by itself when the bridge is deleted, so a stale bridge is never
// returned.
QPointer<TBusBridge> &RunningBridge()
{
    static QPointer<TBusBridge> bridge;
    return bridge;
}

// Kept apart from the bridge, so that the callbacks can be set before a bridge exists and stay in
// place when one is replaced.
struct TRunningBridgeEvents {
    std::function<void()> ClientActivity;
    std::function<void()> ConnectionLost;
};
TRunningBridgeEvents &RunningBridgeEvents()
{
    static TRunningBridgeEvents events;
    return events;
}
} // namespace

// The code becomes the last part of the error name, so a client can read it back: E_ACCESSDENIED
// gives "Mirel.Error.H80070005". The cast to unsigned avoids a minus sign for failure codes, which
// are negative. The "H" is needed because a part of a D-Bus error name may not begin with a digit.
QString BusErrorName(HRESULT Code)
{
    return QStringLiteral("Mirel.Error.H") + QStringLiteral("%1").arg(quint32(Code), 8, 16, QLatin1Char('0')).toUpper();
}

// ---------------------------------------------------------------------------------------------------------------
// One call in progress: the message, where the reply goes and who asked.

struct TBusBridge::TCall {
    // Only a reference: the call must not outlive the message, which holds as handleMessage keeps
    // it on its stack.
    const QDBusMessage &Message;
    QDBusConnection Connection;
    // For a received message this is the caller's unique bus name. It is the key for the
    // permission and for the references held for the client.
    QString Sender;
    // Tells the exception handlers and the last check in handleMessage whether an answer has gone
    // out, so that they do not send a second one.
    bool Replied = false;

    TCall(const QDBusMessage &M, const QDBusConnection &C)
        : Message(M)
        , Connection(C)
        , Sender(M.service())
    {
    }
    void Reply(const QVariantList &Values)
    {
        QDBusMessage reply = Message.createReply(Values);
        Connection.send(reply);
        Replied = true;
    }
    void Error(const QString &Name, const QString &Text)
    {
        Connection.send(Message.createErrorReply(Name, Text));
        Replied = true;
    }
    void Failure(HRESULT Code, const QString &Text) { Error(BusErrorName(Code), Text); }
};

// ---------------------------------------------------------------------------------------------------------------
// The sink the bridge advises on an object's points: it turns events into signals on the object's path.

class TBusBridge::TEventSink : public TComObject, public IDispatch {
public:
    TEventSink(TBusBridge *Bridge, const QString &Path, const TInterfaceDesc &Events)
        : FBridge(Bridge)
        , FPath(Path)
        , FEvents(Events)
    {
    }
    // Events arrive as method calls, so property access is refused. When the bridge is gone the
    // event is dropped and S_OK still returned, since the object that raised it has nothing to
    // correct.
    HRESULT Invoke(qint32 DispID, quint16 Flags, QList<OleVariant> &Args, OleVariant *Result) override
    {
        if (Result)
            *Result = OleVariant();
        if (!(Flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        if (FBridge)
            FBridge->EmitEvent(FPath, FEvents, DispID, Args);
        return S_OK;
    }

private:
    // A connection point may keep the sink longer than the bridge lives; the guarded pointer is
    // then null and Invoke does nothing with the event.
    QPointer<TBusBridge> FBridge;
    QString FPath;
    const TInterfaceDesc &FEvents;
};

// ---------------------------------------------------------------------------------------------------------------
// TBusBridge

TBusBridge::TBusBridge(const QDBusConnection &Connection, QObject *Parent)
    : QDBusVirtualObject(Parent)
    , FConnection(Connection)
{
    RegisterBusValueTypes();
    // The default way to find a sender's user is to ask the bus itself. No answer gives nullopt,
    // which SenderAllowed treats as a refusal. The question waits for the bus, but SenderAllowed
    // keeps the outcome, so it is not repeated for each call.
    SenderUser = [this](const QString &Sender) -> std::optional<quint32> {
        QDBusConnectionInterface *bus = FConnection.interface();
        if (!bus)
            return std::nullopt;
        const QDBusReply<uint> reply = bus->serviceUid(Sender);
        if (!reply.isValid())
            return std::nullopt;
        return quint32(reply.value());
    };
}

// Stop returns at once when the bridge was stopped before or never started, so the destructor can
// call it in either case.
TBusBridge::~TBusBridge()
{
    Stop();
}

// Sets up the path, the end handler and the watcher before the bus names are taken, so a client
// that finds a name also finds something that answers. A second call on a started bridge changes
// nothing and returns true. The two failures come before FStarted is set, so there is nothing to
// undo after them.
bool TBusBridge::Start(QString *Error)
{
    if (FStarted)
        return true;
    const auto fail = [&](const QString &Text) {
        if (Error)
            *Error = Text;
        return false;
    };
    if (!FConnection.isConnected())
        return fail(QStringLiteral("no session bus: %1").arg(FConnection.lastError().message()));
    // SubPath sends calls for paths below the root here too, so an object needs only a table entry
    // and no registration of its own.
    if (!FConnection.registerVirtualObject(MIREL_BUS_ROOT, this, QDBusConnection::SubPath))
        return fail(QStringLiteral("the path %1 is taken on the bus").arg(MIREL_BUS_ROOT));
    FStarted = true;
    // From here on the end of an automation object reaches Forget. Entries store plain pointers,
    // which would dangle without it.
    SetAutoObjectEndHandler([this](TAutoObject *Object) { Forget(Object); });

    FWatcher = new QDBusServiceWatcher(this);
    FWatcher->setConnection(FConnection);
    FWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    // A client that leaves or crashes without calling Release is cleaned up here: its permission,
    // its watch and then its references go, and objects that lived only through it can end.
    connect(FWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &Name) {
        FAllowed.remove(Name);
        FWatcher->removeWatchedService(Name);
        ReleaseHolder(Name);
        ClientActivity();
    });
    // The bus library tells a lost connection as a signal of its own.
    FConnection.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                        QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                        SLOT(ConnectionLost()));

    // Process 4242 gets the well-known name followed by ".p4242". The "p" is there because a part
    // of such a bus name may not begin with a digit.
    FUniqueName = QStringLiteral("%1.p%2").arg(MIREL_BUS_NAME).arg(QCoreApplication::applicationPid());
    if (QDBusConnectionInterface *bus = FConnection.interface()) {
        if (!bus->registerService(FUniqueName, QDBusConnectionInterface::DontQueueService).isValid())
            PlatformLog(48, AutomationLogSource, QStringLiteral("bus name %1 - not taken").arg(FUniqueName));
        // The first program to ask owns the plain name and cannot be replaced. A later one is not
        // queued for it and goes on under its process name. FWellKnown remembers the outcome, so
        // that Stop gives back only a name this bridge owns.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus->registerService(
            MIREL_BUS_NAME, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        FWellKnown = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    }
    ClientActivity();
    return true;
}

// Tells the owner that something about the clients may have changed. It runs at the end of Start,
// when a watched client leaves and when a call that was let in is finished, and it carries no
// detail.
void TBusBridge::ClientActivity()
{
    if (OnClientActivity)
        OnClientActivity();
}

// Called by the bus library through the slot connected in Start. FLost lets the first report
// through and drops repeats. The bridge does not stop itself; that is left to OnConnectionLost.
void TBusBridge::ConnectionLost()
{
    if (FLost)
        return;
    FLost = true;
    PlatformLog(48, AutomationLogSource, QStringLiteral("automation over the bus - the bus connection is lost"));
    if (OnConnectionLost)
        OnConnectionLost();
}

void TBusBridge::Stop()
{
    if (!FStarted)
        return;
    // Cleared before anything is released, so events raised by ending objects find the bridge
    // stopped and send no signal.
    FStarted = false;
    // On a lost connection there is nobody to give the names back to, so that step is skipped and
    // only the local clean-up runs.
    if (QDBusConnectionInterface *bus = FConnection.isConnected() ? FConnection.interface() : nullptr) {
        if (FWellKnown)
            bus->unregisterService(MIREL_BUS_NAME);
        bus->unregisterService(FUniqueName);
    }
    FWellKnown = false;
    FConnection.unregisterObject(MIREL_BUS_ROOT, QDBusConnection::UnregisterTree);
    delete FWatcher;
    FWatcher = nullptr;
    // The handler captures this bridge and has to go before the bridge can be deleted.
    SetAutoObjectEndHandler({});

    // Take everything out of the tables first: releasing a reference may end objects, and their ends come back here.
    QHash<QString, TEntry> entries;
    entries.swap(FEntries);
    QHash<QString, QHash<QString, ComPtr<IUnknown>>> holds;
    holds.swap(FHolds);
    FPathOfObject.clear();
    FAllowed.clear();
    // The sinks are taken off while the local tables still keep pinned and held objects alive; the
    // references go only after that.
    for (TEntry &entry : entries)
        for (const auto &[point, cookie] : entry.Advised)
            point->Unadvise(cookie);
    entries.clear();
    holds.clear();
}

// The bridge may be stopped from inside one of its own calls, for example by a member that ends
// the program. With calls pending only a mark is set, and the guard in handleMessage deletes the
// bridge when the last of them leaves.
void TBusBridge::DeleteWhenIdle()
{
    // A call that is still pending (a modal member) replies through the bridge's stack frame.
    if (FCallDepth == 0)
        deleteLater();
    else
        FDeletePending = true;
}

// One object can be reached through several interface pointers with different addresses, and all
// must lead to one path. Automation objects are known by their TAutoObject address, the same one
// Forget receives; for others the cast to void gives the address of the complete object.
const void *TBusBridge::Identity(IUnknown *Object)
{
    if (auto *automation = dynamic_cast<TAutoObject *>(Object))
        return automation;
    return dynamic_cast<const void *>(Object);
}

// Finds or makes the object's path without taking a reference: the entry stores a plain pointer.
// The caller passes a non-null object and afterwards has to hold it, pin it or call
// DropEntryIfUnused.
QString TBusBridge::Register(const ComPtr<IUnknown> &Object)
{
    const void *identity = Identity(Object.get());
    QString path = FPathOfObject.value(identity);
    if (path.isEmpty()) {
        TEntry entry;
        entry.Object = Object.get();
        entry.Auto = dynamic_cast<TAutoObject *>(Object.get());
        const QString coClass =
            entry.Auto ? QString::fromLatin1(entry.Auto->Factory().CoClass().Name) : OutsideClass;
        // The counter of a class only goes up, so a path is not given to a second object. If
        // numbers 1 and 2 are in use and 1 ends, the next object becomes 3, and a client with the
        // old path gets an error rather than a stranger.
        path = QStringLiteral("%1/%2/%3").arg(MIREL_BUS_ROOT, coClass).arg(++FClassCounters[coClass]);
        entry.Path = path;
        FEntries.insert(path, entry);
        FPathOfObject.insert(identity, path);
        // Works on the entry in the table, not on the local copy, because the cookies stored there
        // are what Stop needs to take the sinks off.
        AdviseEvents(FEntries[path]);
    }
    return path;
}

// Null becomes "/", because a D-Bus object path cannot be empty. With a Holder the client gets a
// reference. Without one, as for signals, nothing is held, and the entry of an outside object that
// nobody else holds is removed again although its path is still returned.
QString TBusBridge::PathOf(const ComPtr<IUnknown> &Object, const QString &Holder)
{
    if (!Object)
        return QStringLiteral("/");
    const QString path = Register(Object);
    // A client holds an object once, however often it receives it: the second insert replaces the
    // first, and a single Release lets it go.
    if (!Holder.isEmpty())
        FHolds[Holder].insert(path, Object);
    else
        DropEntryIfUnused(path);
    return path;
}

// Gives the bridge a reference of its own, independent of clients. It also keeps the path of an
// outside object in the table until Unpin or Stop.
QString TBusBridge::Pin(const ComPtr<IUnknown> &Object)
{
    if (!Object)
        return QStringLiteral("/");
    const QString path = Register(Object);
    FEntries[path].Pinned = Object;
    return path;
}

void TBusBridge::Unpin(const ComPtr<IUnknown> &Object)
{
    if (!Object)
        return;
    const QString path = FPathOfObject.value(Identity(Object.get()));
    if (path.isEmpty() || !FEntries.contains(path))
        return;
    // The reference moves into a local that lives until the function returns. If it is the last
    // one, the object ends only after DropEntryIfUnused has finished looking at it.
    const ComPtr<IUnknown> pinned = std::exchange(FEntries[path].Pinned, nullptr);
    DropEntryIfUnused(path);
}

// Turns a path from a client's argument back into an object; empty and "/" mean null. An unknown
// path throws, and handleMessage answers that as the call's failure with E_INVALIDARG.
ComPtr<IUnknown> TBusBridge::ObjectAt(const QString &Path) const
{
    if (Path.isEmpty() || Path == QLatin1String("/"))
        return {};
    const auto it = FEntries.constFind(Path);
    if (it == FEntries.cend())
        throw EOleError(QStringLiteral("No object at %1").arg(Path), E_INVALIDARG);
    return ComPtr<IUnknown>(it->Object);
}

int TBusBridge::HeldCount(const QString &Holder) const
{
    return int(FHolds.value(Holder).size());
}

void TBusBridge::ReleaseHolder(const QString &Holder)
{
    // The references go after the tables are consistent again: an object that ends comes back through Forget.
    const QHash<QString, ComPtr<IUnknown>> held = FHolds.take(Holder);
    // The holder is already out of FHolds, so its own references no longer count as use, while the
    // local table keeps the objects alive through the loop.
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        DropEntryIfUnused(it.key());
}

void TBusBridge::DropEntryIfUnused(const QString &Path)
{
    // Automation objects keep their paths while they live (their ends remove them); an outside object keeps its
    // path while the bridge or a client holds it.
    const auto it = FEntries.find(Path);
    if (it == FEntries.end() || it->Auto || it->Pinned)
        return;
    for (const auto &held : std::as_const(FHolds))
        if (held.contains(Path))
            return;
    // Identity looks into the object once more, so the caller has to own a reference during this
    // call. The callers do: through their parameter, a local, or the call's own reference.
    FPathOfObject.remove(Identity(it->Object));
    FEntries.erase(it);
}

void TBusBridge::Forget(TAutoObject *Object)
{
    // Uses the object only as a key, since it is already ending. One that never got a path, or was
    // forgotten before, gives an empty path and is ignored. No holder can still list it, as a hold
    // would have kept it alive.
    const QString path = FPathOfObject.take(Object);
    if (path.isEmpty())
        return;
    // The points end with the object; the bridge's sinks go with them.
    FEntries.remove(path);
}

// Runs once for an entry, when Register makes it. Outside objects have no automation points here
// and so send no events by this way.
void TBusBridge::AdviseEvents(TEntry &Entry)
{
    if (!Entry.Auto)
        return;
    QList<ComPtr<IConnectionPoint>> points;
    if (FAILED(Entry.Auto->EnumConnectionPoints(points)))
        return;
    for (const ComPtr<IConnectionPoint> &point : points) {
        QUuid iid;
        if (FAILED(point->GetConnectionInterface(iid)))
            continue;
        const TInterfaceDesc *events = MirelTypeLib().FindInterface(iid);
        // Empty event interfaces send nothing; their single-sink points stay free for in-process clients.
        if (!events || events->Members.empty())
            continue;
        ComPtr<TEventSink> sink(new TEventSink(this, Entry.Path, *events));
        quint32 cookie = 0;
        const HRESULT hr = point->Advise(ComPtr<IUnknown>(static_cast<IDispatch *>(sink.get())), cookie);
        // A refused point costs only its own events; the loop goes on with the others.
        if (SUCCEEDED(hr))
            Entry.Advised.append({point, cookie});
        else
            PlatformLog(64, AutomationLogSource,
                        QStringLiteral("%1 %2 - no events on the bus: %3")
                            .arg(Entry.Path, QLatin1String(events->Name), SysErrorMessage(hr)));
    }
}

void TBusBridge::EmitEvent(const QString &Path, const TInterfaceDesc &Events, qint32 DispID,
                           const QList<OleVariant> &Args)
{
    if (!FStarted)
        return;
    // An event that the description does not list has no name or signature on the bus and is
    // dropped.
    const TMemberDesc *member = Events.FindMember(DispID, TInvokeKind::Func);
    if (!member)
        return;
    // A value that cannot be converted loses this one signal and is logged. The exception must not
    // travel back into the object that raised the event.
    try {
        // PathOf gets no holder here, because a signal has no single receiver for whom a reference
        // could be kept.
        const TBusObjects objects {[this](const ComPtr<IUnknown> &O) { return PathOf(O); },
                                   [this](const QString &P) { return ObjectAt(P); }};
        QVariantList values;
        // The description sets the number of values, so the signal keeps its announced signature:
        // a missing argument is converted from an empty value, and a surplus one is ignored.
        for (size_t i = 0; i < member->Params.size(); ++i)
            values << ValueToBusArgument(Args.value(qsizetype(i)), member->Params[i].Type, objects);
        QDBusMessage signal = QDBusMessage::createSignal(
            Path, QStringLiteral("Mirel.") + QLatin1String(Events.Name), QLatin1String(member->Name));
        signal.setArguments(values);
        FConnection.send(signal);
    } catch (const Exception &e) {
        PlatformLog(16, AutomationLogSource,
                    QStringLiteral("%1 %2 - error: %3").arg(Path, QLatin1String(member->Name), e.Message()));
    }
}

// Interface comes without the "Mirel." prefix, and Args must already be bus values. Like EmitEvent
// it holds nothing for receivers.
void TBusBridge::EmitSignal(const ComPtr<IUnknown> &Object, const QString &Interface, const QString &Name,
                            const QVariantList &Args)
{
    if (!FStarted || !Object)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(PathOf(Object), QStringLiteral("Mirel.") + Interface, Name);
    signal.setArguments(Args);
    FConnection.send(signal);
}

// ---------------------------------------------------------------------------------------------------------------
// Peers

bool TBusBridge::SenderAllowed(const QString &Sender)
{
    // Both answers are kept until the sender leaves the bus, so a refused client is not asked
    // about again and is logged once.
    const auto known = FAllowed.constFind(Sender);
    if (known != FAllowed.cend())
        return *known;
    // Watch before asking: a client that leaves after the answer is still seen leaving.
    if (FWatcher && !Sender.isEmpty())
        FWatcher->addWatchedService(Sender);
    // Stays empty when there is no SenderUser function, when it has no answer and when it throws;
    // all three end in a refusal.
    std::optional<quint32> user;
    try {
        if (SenderUser)
            user = SenderUser(Sender);
    } catch (const std::exception &e) {
        PlatformLog(64, AutomationLogSource, QStringLiteral("bus client %1 - error: %2").arg(Sender, e.what()));
    }
    // The user must be exactly the program's own. If that is 1000, a sender of user 1000 is let
    // in, while 1001 and also 0 are refused.
    const bool allowed = user && *user == CurrentUserId();
    if (!allowed)
        PlatformLog(48, AutomationLogSource,
                    user ? QStringLiteral("bus client %1 of the user %2 refused").arg(Sender).arg(*user)
                         : QStringLiteral("bus client %1 refused: the bus does not tell its user").arg(Sender));
    FAllowed.insert(Sender, allowed);
    return allowed;
}

// ---------------------------------------------------------------------------------------------------------------
// Calls

bool TBusBridge::handleMessage(const QDBusMessage &Message, const QDBusConnection &Connection)
{
    // False tells the bus library that the message was not handled here; true means that the
    // answer has been sent.
    if (Message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString intf = Message.interface();
    // The peer and properties interfaces are the bus library's business.
    if (intf == QLatin1String("org.freedesktop.DBus.Peer") || intf == QLatin1String("org.freedesktop.DBus.Properties"))
        return false;

    TCall call(Message, Connection);
    // An ending program turns the call down before it is counted or its sender checked, so no new
    // work starts.
    if (FEnding) {
        call.Failure(CO_E_SERVER_STOPPING, QStringLiteral("The program is ending: %1").arg(SysErrorMessage(CO_E_SERVER_STOPPING)));
        return true;
    }
    // The bridge lives until its last call has replied, also when the program stops it meanwhile.
    ++FCallDepth;
    const TClientCallScope clientCall;
    // Runs on each way out from here. Calls can nest when a member runs an event loop of its own:
    // at depth 2 the inner call leaves 1 and deletes nothing, and the outer one reaches 0 and
    // does. Deletion is deferred because ClientActivity still uses the bridge afterwards.
    const auto leave = qScopeGuard([this] {
        if (--FCallDepth == 0 && FDeletePending)
            deleteLater();
        ClientActivity();
    });
    try {
        if (!SenderAllowed(call.Sender)) {
            call.Failure(E_ACCESSDENIED, SysErrorMessage(E_ACCESSDENIED));
            return true;
        }
        // D-Bus lets a caller leave the interface out, so a bare Introspect is accepted as well.
        if (intf == IntrospectableInterface || (intf.isEmpty() && Message.member() == QLatin1String("Introspect"))) {
            if (Message.member() != QLatin1String("Introspect")) {
                // A path between the root and the objects, such as "<root>/Outside", has no entry
                // but is a valid node as long as something lies below it.
                call.Error(UnknownMethodError, QStringLiteral("No member %1 in %2").arg(Message.member(), intf));
            } else if (Message.path() != MIREL_BUS_ROOT && !FEntries.contains(Message.path())
                       && ChildNodes(Message.path()).isEmpty()) {
                call.Error(UnknownObjectError, QStringLiteral("No object at %1").arg(Message.path()));
            } else {
                call.Reply({introspect(Message.path())});
            }
        } else if (Message.path() == MIREL_BUS_ROOT) {
            HandleServerCall(call);
        } else {
            HandleObjectCall(call);
        }
    } catch (const EOleError &e) {
        // An exception may carry a success code, which would make no sense as an error answer;
        // E_UNEXPECTED takes its place.
        if (!call.Replied)
            call.Failure(FAILED(e.ErrorCode()) ? e.ErrorCode() : E_UNEXPECTED, e.Message());
    } catch (const Exception &e) {
        if (!call.Replied)
            call.Failure(E_UNEXPECTED, e.Message());
    } catch (const std::exception &e) {
        if (!call.Replied)
            call.Failure(E_UNEXPECTED, QString::fromUtf8(e.what()));
    }
    // Whatever path the code took, the client gets an answer; without one it would wait until its
    // own timeout.
    if (!call.Replied)
        call.Failure(E_UNEXPECTED, SysErrorMessage(E_UNEXPECTED));
    return true;
}

// Answers the root's own members. The list in IntrospectObject is written by hand, so a member
// added or changed here has to be changed there too.
void TBusBridge::HandleServerCall(TCall &Call)
{
    const QString intf = Call.Message.interface();
    const QString member = Call.Message.member();
    if (!intf.isEmpty() && intf != MIREL_BUS_SERVER_INTERFACE) {
        Call.Error(UnknownInterfaceError, QStringLiteral("No interface %1 at %2").arg(intf, MIREL_BUS_ROOT));
        return;
    }
    const QVariantList args = Call.Message.arguments();
    // Compares the whole signature and sends the failure itself, so the caller only returns.
    // CreateObject with an integer arrives as "i" instead of "s" and is refused; after a match
    // args.at(0) is sure to exist.
    const auto needArgs = [&](const QString &Signature) {
        if (Call.Message.signature() != Signature) {
            Call.Failure(DISP_E_TYPEMISMATCH, QStringLiteral("%1: %2 expects (%3), not (%4)")
                                                  .arg(SysErrorMessage(DISP_E_TYPEMISMATCH), member, Signature,
                                                       Call.Message.signature()));
            return false;
        }
        return true;
    };
    if (member == QLatin1String("CreateObject")) {
        if (!needArgs(QStringLiteral("s")))
            return;
        // Only the classes of the library that clients may create; internal classes and the program's own
        // outside servers are not reachable this way.
        const QString progId = args.at(0).toString();
        const TCoClassDesc *coClass = MirelTypeLib().FindCoClassByProgID(progId);
        // A program ID outside the library and a class without a factory both leave this null and
        // are answered as a class that is not registered.
        TAutoObjectFactory *factory = coClass ? TAutoObjectFactory::Find(QLatin1String(coClass->Name)) : nullptr;
        ComPtr<IUnknown> object;
        const HRESULT hr = factory ? factory->CreateInstance(object) : REGDB_E_CLASSNOTREG;
        if (FAILED(hr)) {
            Call.Failure(hr, QStringLiteral("%1: %2").arg(progId, SysErrorMessage(hr)));
            return;
        }
        // PathOf records the client's reference before the local one goes at the end of the block;
        // otherwise the new object could end before the client uses it.
        Call.Reply({QVariant::fromValue(QDBusObjectPath(PathOf(object, Call.Sender)))});
    } else if (member == QLatin1String("GetObjectByName")) {
        if (!needArgs(QStringLiteral("s")))
            return;
        // A name that is not found is not an error: the null object is answered with the path "/".
        const ComPtr<IUnknown> object = ObjectByName ? ObjectByName(args.at(0).toString()) : nullptr;
        Call.Reply({QVariant::fromValue(QDBusObjectPath(PathOf(object, Call.Sender)))});
    } else if (member == QLatin1String("Describe")) {
        // The description never changes while the program runs: written once.
        static const QString description = TypeLibXml(MirelTypeLib());
        if (needArgs(QString()))
            Call.Reply({description});
    } else if (member == QLatin1String("ObjectCount")) {
        if (needArgs(QString()))
            Call.Reply({ServerObjectCount()});
    } else {
        Call.Error(UnknownMethodError, QStringLiteral("No member %1 in %2").arg(member, MIREL_BUS_SERVER_INTERFACE));
    }
}

void TBusBridge::HandleObjectCall(TCall &Call)
{
    const QString path = Call.Message.path();
    const auto found = FEntries.constFind(path);
    if (found == FEntries.cend()) {
        Call.Error(UnknownObjectError, QStringLiteral("No object at %1").arg(path));
        return;
    }
    // The call's own reference: the object lives until the call has replied.
    const ComPtr<IUnknown> object(found->Object);
    // Copied out of the entry now, because the member called below may change the table and leave
    // the iterator invalid.
    TAutoObject *automation = found->Auto;
    const QString intf = Call.Message.interface();
    const QString member = Call.Message.member();

    // Without an interface name, Release and TypeName belong to the bridge. An object's own member
    // of that name is reached only by naming its interface.
    if (intf == MIREL_BUS_OBJECT_INTERFACE || (intf.isEmpty() && (member == QLatin1String("Release")
                                                                   || member == QLatin1String("TypeName")))) {
        if (!Call.Message.signature().isEmpty()) {
            Call.Failure(DISP_E_BADPARAMCOUNT, SysErrorMessage(DISP_E_BADPARAMCOUNT));
        } else if (member == QLatin1String("Release")) {
            // Releasing an object the client does not hold is answered as a success too. The test
            // with contains comes first because the index operator would add an empty table for a
            // client that holds nothing.
            if (FHolds.contains(Call.Sender) && FHolds[Call.Sender].remove(path)) {
                if (FHolds[Call.Sender].isEmpty())
                    FHolds.remove(Call.Sender);
                DropEntryIfUnused(path);
            }
            Call.Reply({});
        } else if (member == QLatin1String("TypeName")) {
            Call.Reply({automation ? QString::fromLatin1(automation->Factory().CoClass().Name)
                                   : QStringLiteral("IUnknown")});
        } else {
            Call.Error(UnknownMethodError, QStringLiteral("No member %1 in %2").arg(member, intf));
        }
        return;
    }

    // An outside object has no interfaces in the table, so its calls end in the unknown-interface
    // error below; only Release and TypeName work on it.
    const TBusInterface *target = nullptr;
    for (const TBusInterface &i : BusInterfacesOf(automation))
        if (intf.isEmpty() || intf == i.BusName) {
            target = &i;
            break;
        }
    if (!target) {
        Call.Error(UnknownInterfaceError, QStringLiteral("No interface %1 at %2").arg(intf, path));
        return;
    }
    if (const TMemberDesc *m = target->Members.value(member)) {
        HandleMemberCall(Call, object, *m);
        return;
    }
    Call.Error(UnknownMethodError, QStringLiteral("No member %1 in %2").arg(member, target->BusName));
}

void TBusBridge::HandleMemberCall(TCall &Call, const ComPtr<IUnknown> &Object, const TMemberDesc &Member)
{
    // From here a failed conversion throws and is answered by handleMessage, while failures that
    // are noticed directly are answered on the spot.
    const ComPtr<IDispatch> dispatch = Object.query<IDispatch>();
    if (!dispatch) {
        Call.Failure(E_NOINTERFACE, SysErrorMessage(E_NOINTERFACE));
        return;
    }
    const QString sender = Call.Sender;
    // Unlike in EmitEvent, objects that go back in the reply are held for the caller, so that
    // their paths stay valid until it releases them or leaves.
    const TBusObjects objects {[this, sender](const ComPtr<IUnknown> &O) { return PathOf(O, sender); },
                               [this](const QString &P) { return ObjectAt(P); }};

    // The arguments in parameter order: the in and in/out ones from the message, empty places for the out ones.
    // Trailing optional parameters may be left out; Invoke fills in their defaults.
    const QVariantList given = Call.Message.arguments();
    QList<OleVariant> args;
    qsizetype next = 0;
    const int count = Member.ArgumentCount();
    // For (in A, out B, optional in C) and a message with the single value 5, A takes 5, B gets an
    // empty place, and the loop stops at C with two arguments. With three values, A and C use up
    // two, and the one left over is refused below.
    for (int i = 0; i < count; ++i) {
        const TParamDesc &param = Member.Params[size_t(i)];
        if (!param.IsIn()) {
            args.append(OleVariant());
            continue;
        }
        if (next >= given.size())
            break;
        args.append(BusArgumentToValue(given.at(next++), param.Type, objects));
    }
    if (next < given.size()) {
        Call.Failure(DISP_E_BADPARAMCOUNT, SysErrorMessage(DISP_E_BADPARAMCOUNT));
        return;
    }
    // Out places the loop above left out when it stopped early are added by Invoke.

    ClearErrorInfo();
    OleVariant result;
    // The error information was cleared just before, so a text found afterwards comes from this
    // call. The list goes in by reference, and the out values are read from it when the member
    // returns.
    const HRESULT hr = dispatch->Invoke(Member.DispID, DispatchFlags(Member.Kind), args, &result);
    if (FAILED(hr)) {
        Call.Failure(hr, FailureText(hr));
        return;
    }
    // A failure code in the result that comes with its reason (the member set the error information) is answered
    // as the call's failure, so that the reason reaches the client with the code; without a reason the code is the
    // member's answer as it stands.
    if (const TParamDesc *retval = Member.RetVal(); retval && retval->Type.Kind == TVarKind::HRESULT) {
        // A result that is not a number counts as 0, which is a success code, and so is never
        // turned into a failure.
        const HRESULT answer = HRESULT(result.IsNumeric() ? result.AsInteger() : 0);
        TErrorInfo info;
        if (FAILED(answer) && GetErrorInfo(info) && !info.Description.isEmpty()) {
            Call.Failure(answer, info.Description);
            return;
        }
    }
    // The reply holds the out and in/out values in parameter order and then the return value: (in
    // A, in/out B, out C) returning R answers B, C, R.
    QVariantList values;
    for (int i = 0; i < count; ++i) {
        const TParamDesc &param = Member.Params[size_t(i)];
        if (param.IsOut())
            values << ValueToBusArgument(args.value(i), param.Type, objects);
    }
    if (const TParamDesc *retval = Member.RetVal())
        values << ValueToBusArgument(result, retval->Type, objects);
    Call.Reply(values);
}

// ---------------------------------------------------------------------------------------------------------------
// Introspection

QStringList TBusBridge::ChildNodes(const QString &Path) const
{
    // The closing slash keeps names with a common start apart: "<root>/Out" must not find
    // "<root>/Outside/1".
    const QString prefix = Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
    QStringList children;
    for (auto it = FEntries.cbegin(); it != FEntries.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        // Keeps just the next step of the path. For "<root>/Outside/3" the root has the child
        // "Outside", and "<root>/Outside" has the child "3"; several objects of a class give their
        // class node once.
        const QString child = it.key().mid(prefix.size()).section(QLatin1Char('/'), 0, 0);
        if (!child.isEmpty() && !children.contains(child))
            children << child;
    }
    // Running numbers are compared as numbers, so 2 comes before 10; as text it would be the other
    // way round.
    std::sort(children.begin(), children.end(), [](const QString &A, const QString &B) {
        bool a = false, b = false;
        const int na = A.toInt(&a), nb = B.toInt(&b);
        return a && b ? na < nb : A < B;
    });
    return children;
}

// Writes only a fragment, without a document start or a node element, which introspect puts around
// it. A path that has no object but lies above some gives an empty text.
QString TBusBridge::IntrospectObject(const QString &Path) const
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    if (Path == MIREL_BUS_ROOT) {
        xml.writeStartElement(QStringLiteral("interface"));
        xml.writeAttribute(QStringLiteral("name"), MIREL_BUS_SERVER_INTERFACE);
        WriteMethod(xml, QStringLiteral("CreateObject"),
                    {{QStringLiteral("ProgID"), QStringLiteral("s"), QStringLiteral("in")},
                     {QStringLiteral("Object"), QStringLiteral("o"), QStringLiteral("out")}});
        WriteMethod(xml, QStringLiteral("GetObjectByName"),
                    {{QStringLiteral("Name"), QStringLiteral("s"), QStringLiteral("in")},
                     {QStringLiteral("Object"), QStringLiteral("o"), QStringLiteral("out")}});
        WriteMethod(xml, QStringLiteral("Describe"),
                    {{QStringLiteral("Description"), QStringLiteral("s"), QStringLiteral("out")}});
        WriteMethod(xml, QStringLiteral("ObjectCount"), {{QStringLiteral("Count"), QStringLiteral("i"), QStringLiteral("out")}});
        xml.writeEndElement();
        return text;
    }
    const auto it = FEntries.constFind(Path);
    if (it == FEntries.cend())
        return text;
    // Follows the same table that HandleObjectCall looks in, so the methods shown are the ones
    // that can be called.
    for (const TBusInterface &intf : BusInterfacesOf(it->Auto))
        WriteInterface(xml, *intf.Desc, false);
    for (const TInterfaceDesc *events : EventInterfacesOf(it->Auto))
        WriteInterface(xml, *events, true);
    // Written by hand for outside objects as well, and to be kept in step with the members that
    // HandleObjectCall answers itself.
    xml.writeStartElement(QStringLiteral("interface"));
    xml.writeAttribute(QStringLiteral("name"), MIREL_BUS_OBJECT_INTERFACE);
    WriteMethod(xml, QStringLiteral("Release"), {});
    WriteMethod(xml, QStringLiteral("TypeName"), {{QStringLiteral("Name"), QStringLiteral("s"), QStringLiteral("out")}});
    xml.writeEndElement();
    return text;
}

// Builds the full document for one node: its own interfaces, the standard ones and the names of
// its direct children, by which a browsing client finds its way down. handleMessage also calls it
// directly, after checking that the path exists.
QString TBusBridge::introspect(const QString &Path) const
{
    QString text = QStringLiteral(
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n");
    text += IntrospectObject(Path);
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    text += QLatin1String(StandardInterfacesXml);
    for (const QString &child : ChildNodes(Path))
        text += QStringLiteral(" <node name=\"%1\"/>\n").arg(child);
    text += QStringLiteral("</node>\n");
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// The bridge of the running program

TBusBridge *AutomationBridge()
{
    return RunningBridge().data();
}

void StartAutomationBridge(const ComPtr<IUnknown> &ApplicationObject,
                           std::function<ComPtr<IUnknown>(const QString &Path)> ObjectByName)
{
    // The earlier bridge has to give up its path first: both use the shared session connection,
    // and Start fails when the path is taken.
    StopAutomationBridge();
    auto *bridge = new TBusBridge(QDBusConnection::sessionBus());
    // The callbacks are set before Start, which already reports client activity once.
    bridge->ObjectByName = std::move(ObjectByName);
    // Looks the callback up at each report instead of copying it, so one set later with
    // SetAutomationBridgeEvents still takes effect.
    bridge->OnClientActivity = [] {
        if (RunningBridgeEvents().ClientActivity)
            RunningBridgeEvents().ClientActivity();
    };
    bridge->OnConnectionLost = [] {
        if (RunningBridgeEvents().ConnectionLost)
            RunningBridgeEvents().ConnectionLost();
    };
    QString error;
    if (!bridge->Start(&error)) {
        PlatformLog(48, AutomationLogSource, QStringLiteral("automation over the bus - not started: %1").arg(error));
        // Can be deleted at once: the path was never registered, so no call can be in progress.
        delete bridge;
        return;
    }
    // The pin gives the application object a path from the start, so that clients see it in the
    // introspection before anyone has asked for it.
    if (ApplicationObject)
        bridge->Pin(ApplicationObject);
    RunningBridge() = bridge;
    PlatformLog(64, AutomationLogSource,
                QStringLiteral("automation over the bus - started as %1")
                    .arg(bridge->OwnsWellKnownName() ? MIREL_BUS_NAME
                                                     : QStringLiteral("%1.p%2").arg(MIREL_BUS_NAME).arg(
                                                           QCoreApplication::applicationPid())));
}

// The pointer is cleared first, so code that runs while objects are released sees no bridge, and a
// nested stop returns at once. Deletion goes through DeleteWhenIdle because the stop may come from
// inside a bus call.
void StopAutomationBridge()
{
    TBusBridge *bridge = RunningBridge().data();
    if (!bridge)
        return;
    RunningBridge() = nullptr;
    bridge->Stop();
    bridge->DeleteWhenIdle();
}

// Replaces both callbacks together; an empty function switches its report off. It may be called
// before or after the bridge starts.
void SetAutomationBridgeEvents(std::function<void()> ClientActivity, std::function<void()> ConnectionLost)
{
    RunningBridgeEvents() = {std::move(ClientActivity), std::move(ConnectionLost)};
}
