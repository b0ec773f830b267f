// The bus bridge: mirel32's automation objects on the session bus.
//
// One virtual object under "/Mirel" serves every object a client has met:
//
// - "/Mirel" answers the interface "Mirel.Server": CreateObject (a class clients may create, by ProgID),
//   GetObjectByName (an object path of the application), Describe (the type description as XML) and ObjectCount
//   (the objects that clients created and still hold).
// - An automation object gets the path "/Mirel/<coclass>/<n>" when the bridge first hands it out or creates it; n
//   counts the objects of that class in the run from 1 and is never reused. The path stays the object's while it
//   lives. Outside objects (the kernel, the language manager ...) are handed out as "/Mirel/Outside/<n>", for their
//   identity only; nil is "/".
// - An object answers "Mirel.<its default interface>" with every member of the type description (bases first): a
//   method by its name, a property getter by its name and a setter as "put_<name>"; window objects answer
//   "Mirel.IWindow" as well, and every object "Mirel.Object" (Release, TypeName). The calls go through the
//   objects' late binding, so a member answers on the bus exactly as it answers IDispatch.Invoke.
// - Events are signals on the object's path ("Mirel.IWindowEvents.onResize").
//
// Values: I4 i, UI4 u, R8 d, BSTR s, BOOL b, HRESULT i, enumerations i, interfaces o, VARIANT v (see
// uBusValues.h). A member that succeeds replies with its out and in/out values, the retval last; a failure is the
// error "Mirel.Error.H" + the 8 hexadecimal digits of its result code, with the error information's description.
//
// An object handed to a client connection or created for it is held for that connection until it calls Release
// or leaves the bus. Only connections of the program's own user are served: the bus is asked once for each
// sender's user; any other user, or one the bus cannot tell, gets "Mirel.Error.H80070005".
//
// Members that show a modal form or pump messages reply when they end; calls that arrive meanwhile are served, and
// an object that a pending call uses lives until that call has replied.
//
// Once the program has begun to end (SetEnding), every call is answered at once with "Mirel.Error.H80080008".
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;
class TAutoObject;
struct TInterfaceDesc;
struct TMemberDesc;

// The bus names of a running mirel32: the first instance also owns the well-known name.
inline const QString MIREL_BUS_NAME = QStringLiteral("Mirel.Mirel32");
// The bus's activation file of the well-known name (written by the registration).
inline const QString MIREL_BUS_SERVICE_FILE = QStringLiteral("Mirel.Mirel32.service");
inline const QString MIREL_BUS_ROOT = QStringLiteral("/Mirel");
inline const QString MIREL_BUS_SERVER_INTERFACE = QStringLiteral("Mirel.Server");
inline const QString MIREL_BUS_OBJECT_INTERFACE = QStringLiteral("Mirel.Object");
// "Mirel.Error.H8000FFFF"
QString BusErrorName(HRESULT Code);
// The answer to a call that comes while the program ends.
constexpr HRESULT CO_E_SERVER_STOPPING = MakeHResult(0x80080008);

class TBusBridge : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit TBusBridge(const QDBusConnection &Connection, QObject *Parent = nullptr);
    ~TBusBridge() override;

    // Registers "/Mirel" and takes the bus names: "Mirel.Mirel32.p<pid>" and, when it is free, "Mirel.Mirel32".
    // False (with the reason in Error) when the object cannot be registered.
    bool Start(QString *Error = nullptr);
    // Gives the names up, unregisters "/Mirel", drops every client's objects and forgets the paths.
    void Stop();
    bool Started() const { return FStarted; }
    // Deletes the bridge once no call is pending on it.
    void DeleteWhenIdle();
    bool OwnsWellKnownName() const { return FWellKnown; }
    QDBusConnection Connection() const { return FConnection; }

    // Keeps an object reachable for the bridge's own sake (the start-up application object) until Stop or Unpin;
    // answers its path.
    QString Pin(const ComPtr<IUnknown> &Object);
    void Unpin(const ComPtr<IUnknown> &Object);

    // The path of an object, given now when it has none ("/" for nil). With a holder (a client's unique bus name)
    // the object is held for that client.
    QString PathOf(const ComPtr<IUnknown> &Object, const QString &Holder = QString());
    // The object of a path (nil for "/"); raises EOleError (E_INVALIDARG) for a path that names no object.
    ComPtr<IUnknown> ObjectAt(const QString &Path) const;
    bool HasPath(const QString &Path) const { return FEntries.contains(Path); }
    // Emits the signal "Mirel.<Interface>.<Name>" with the arguments on the object's path (given now when it has
    // none); nothing while the bridge is stopped.
    void EmitSignal(const ComPtr<IUnknown> &Object, const QString &Interface, const QString &Name,
                    const QVariantList &Args);
    // The objects held for a client.
    int HeldCount(const QString &Holder) const;
    // Drops what a client holds (it left the bus).
    void ReleaseHolder(const QString &Holder);

    // Whether the bridge holds any object for a client, and whether a call is being served (a modal member).
    bool HoldsForClients() const { return !FHolds.isEmpty(); }
    bool Serving() const { return FCallDepth > 0; }
    // From now on every call is answered with CO_E_SERVER_STOPPING (the program ends).
    void SetEnding() { FEnding = true; }
    bool Ending() const { return FEnding; }

    // What GetObjectByName resolves a program path with (the application's object paths); empty: nothing is found.
    std::function<ComPtr<IUnknown>(const QString &Path)> ObjectByName;
    // Told when a client's call has been answered or a client left the bus (also once when the bridge starts), and
    // when the bus connection is lost.
    std::function<void()> OnClientActivity;
    std::function<void()> OnConnectionLost;
    // How a sender's user is found (tests replace it); the default asks the bus. Empty optional: the bus could not
    // tell.
    std::function<std::optional<quint32>(const QString &Sender)> SenderUser;

    QString introspect(const QString &Path) const override;
    bool handleMessage(const QDBusMessage &Message, const QDBusConnection &Connection) override;

private:
    struct TEntry {
        QString Path;
        IUnknown *Object = nullptr;      // the identity
        TAutoObject *Auto = nullptr;     // nil for outside objects
        ComPtr<IUnknown> Pinned;         // the bridge's own reference
        QList<QPair<ComPtr<IConnectionPoint>, quint32>> Advised; // the bridge's event sinks
    };
    struct TCall;
    class TEventSink;
    friend class TEventSink;

    QDBusConnection FConnection;
    bool FStarted = false;
    bool FWellKnown = false;
    QString FUniqueName;
    QHash<QString, TEntry> FEntries;               // by path
    QHash<const void *, QString> FPathOfObject;    // identity -> path
    QHash<QString, int> FClassCounters;            // coclass -> last number
    QHash<QString, QHash<QString, ComPtr<IUnknown>>> FHolds; // holder -> path -> reference
    QHash<QString, bool> FAllowed;                 // sender -> served
    QDBusServiceWatcher *FWatcher = nullptr;
    int FCallDepth = 0;
    bool FDeletePending = false;
    bool FEnding = false;
    bool FLost = false;

    static const void *Identity(IUnknown *Object);
    QString Register(const ComPtr<IUnknown> &Object);
    void Forget(TAutoObject *Object);
    void DropEntryIfUnused(const QString &Path);
    void AdviseEvents(TEntry &Entry);
    void EmitEvent(const QString &Path, const TInterfaceDesc &Events, qint32 DispID, const QList<OleVariant> &Args);

    bool SenderAllowed(const QString &Sender);
    void HandleServerCall(TCall &Call);
    void HandleObjectCall(TCall &Call);
    void HandleMemberCall(TCall &Call, const ComPtr<IUnknown> &Object, const TMemberDesc &Member);
    QString IntrospectObject(const QString &Path) const;
    QStringList ChildNodes(const QString &Path) const;
    void ClientActivity();

private Q_SLOTS:
    void ConnectionLost();
};

// The bridge of the running program: started at the end of CreateApplicationObjects (on the session bus, with the
// start-up application object as "/Mirel/Mirel32/1" and the application's object paths), stopped when
// FreeApplicationObjects begins. Nil while none runs.
TBusBridge *AutomationBridge();
void StartAutomationBridge(const ComPtr<IUnknown> &ApplicationObject,
                           std::function<ComPtr<IUnknown>(const QString &Path)> ObjectByName);
void StopAutomationBridge();
// What the running program's bridges report (their OnClientActivity and OnConnectionLost), for the end of a
// program started for a client (automation/uAutoServer). Empty functions: nothing is reported.
void SetAutomationBridgeEvents(std::function<void()> ClientActivity, std::function<void()> ConnectionLost);
