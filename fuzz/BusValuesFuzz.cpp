// The values of automation calls as another program sends them on the bus. The bytes are a call's signature (up to
// the first NUL) and body (the rest): they travel in a method call of the bus's wire format over a private
// connection of this process, where the bus library checks them as it checks any message and Qt reads them into the
// call's arguments. Each argument is then read as the bridge reads its parameters: as a VARIANT and as every fixed
// parameter type. A value reads or is refused with EOleError (nothing else); a value that reads is written as the
// bridge answers it, travels back in a call of Qt's own and must read again to the same value.
#include "automation/uBusValues.h"
#include "fuzz/uFuzzTarget.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <cmath>
#include <memory>
#include <vector>
#include <dlfcn.h>
#include <unistd.h>

namespace busvalues_fuzz {

const QString ObjectPath = QStringLiteral("/fuzz/object");
const QString CallPath = QStringLiteral("/fuzz");

// The one object the values may name.
class TFuzzObject : public TComObject, public IDispatch {};

// Takes the calls of one connection of the server: the arguments of "Call" and "Back", and the sentinel "End"
// after which nothing more comes in this round.
class TReceiver : public QDBusVirtualObject {
public:
    using QDBusVirtualObject::QDBusVirtualObject;
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &Message, const QDBusConnection &) override
    {
        if (Message.member() == QLatin1String("End"))
            Ended = true;
        else
            Calls.append(Message.arguments());
        if (Ended && Loop)
            Loop->quit();
        return true;
    }
    QList<QVariantList> Calls;
    bool Ended = false;
    QEventLoop *Loop = nullptr;
};

struct TServerSide {
    QDBusConnection Connection;
    std::unique_ptr<TReceiver> Receiver;
};

// The bus library's own check of one message, as its reader applies it to what arrives on a connection: a message
// it refuses ends the connection before Qt sees it, so it is asked in the process first and a refused message is
// not sent (a new connection costs far more than the check). The library is the one Qt loads; where it cannot be
// loaded, every message goes over the connection.
class TBusLibrary {
public:
    TBusLibrary()
    {
        FHandle = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!FHandle)
            return;
        FErrorInit = reinterpret_cast<void (*)(TError *)>(dlsym(FHandle, "dbus_error_init"));
        FErrorFree = reinterpret_cast<void (*)(TError *)>(dlsym(FHandle, "dbus_error_free"));
        FDemarshal = reinterpret_cast<void *(*)(const char *, int, TError *)>(dlsym(FHandle, "dbus_message_demarshal"));
        FUnref = reinterpret_cast<void (*)(void *)>(dlsym(FHandle, "dbus_message_unref"));
    }
    ~TBusLibrary()
    {
        if (FHandle)
            dlclose(FHandle);
    }
    TBusLibrary(const TBusLibrary &) = delete;
    TBusLibrary &operator=(const TBusLibrary &) = delete;

    // False only when the library refuses the message.
    bool Accepts(const QByteArray &Message) const
    {
        if (!FErrorInit || !FErrorFree || !FDemarshal || !FUnref)
            return true;
        TError error;
        FErrorInit(&error);
        void *message = FDemarshal(Message.constData(), int(Message.size()), &error);
        FErrorFree(&error);
        if (!message)
            return false;
        FUnref(message);
        return true;
    }

private:
    // The library's error record, as its header declares it.
    struct TError {
        const char *Name;
        const char *Message;
        unsigned int Dummy1 : 1, Dummy2 : 1, Dummy3 : 1, Dummy4 : 1, Dummy5 : 1;
        void *Padding1;
    };
    void *FHandle = nullptr;
    void (*FErrorInit)(TError *) = nullptr;
    void (*FErrorFree)(TError *) = nullptr;
    void *(*FDemarshal)(const char *, int, TError *) = nullptr;
    void (*FUnref)(void *) = nullptr;
};

struct TState {
    ComPtr<IUnknown> Object;
    std::unique_ptr<QDBusServer> Server;
    std::vector<TServerSide> Accepted; // every connection the server took, the newest last
    std::unique_ptr<QLocalSocket> Raw; // the other program: bytes written as they are
    QString PeerName;                  // Qt's own connection, for the values written back
    quint32 Serial = 0;
    TBusLibrary BusLibrary;
};
TState *State = nullptr;

QString SocketPath() { return FuzzFolder() + QStringLiteral("/bus"); }

TBusObjects Objects()
{
    return {[](const ComPtr<IUnknown> &O) {
                FUZZ_CHECK(SameObject(O.get(), State->Object.get()));
                return ObjectPath;
            },
            [](const QString &Path) {
                if (Path != ObjectPath)
                    throw EOleError(QStringLiteral("No object at %1").arg(Path), E_INVALIDARG);
                return State->Object;
            }};
}

// Runs the event loop until the condition holds; a round that never ends is a hang of the reader.
template<class Done> void Await(TReceiver *Receiver, Done IsDone)
{
    if (IsDone())
        return;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A connection the server took (after Accept, connected first), the raw client gone or the receiver's end.
    QObject::connect(State->Server.get(), &QDBusServer::newConnection, &loop, &QEventLoop::quit);
    QMetaObject::Connection gone;
    if (State->Raw)
        gone = QObject::connect(State->Raw.get(), &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    if (Receiver)
        Receiver->Loop = &loop;
    limit.start(30000);
    while (!IsDone() && limit.isActive())
        loop.exec();
    if (Receiver)
        Receiver->Loop = nullptr;
    QObject::disconnect(gone);
    FUZZ_CHECK(IsDone());
}

void Accept(const QDBusConnection &Connection)
{
    TServerSide side {Connection, std::make_unique<TReceiver>()};
    FUZZ_CHECK(side.Connection.registerVirtualObject(QStringLiteral("/"), side.Receiver.get(), QDBusConnection::SubPath));
    State->Accepted.push_back(std::move(side));
}

// The connections that ended are let go (their receivers with them).
void DropEndedConnections()
{
    for (auto it = State->Accepted.begin(); it != State->Accepted.end();)
        if (!it->Connection.isConnected()) {
            const QString name = it->Connection.name();
            it->Connection.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
            it = State->Accepted.erase(it);
            QDBusConnection::disconnectFromPeer(name);
        } else {
            ++it;
        }
}

// Connects the raw client as the other program's library would: the EXTERNAL authentication, then the messages.
TReceiver *RawConnection()
{
    if (State->Raw && State->Raw->state() == QLocalSocket::ConnectedState && !State->Accepted.empty()
        && State->Accepted.back().Connection.isConnected())
        return State->Accepted.back().Receiver.get();
    State->Raw.reset();
    DropEndedConnections();
    const size_t before = State->Accepted.size();
    State->Raw = std::make_unique<QLocalSocket>();
    State->Raw->connectToServer(SocketPath());
    FUZZ_CHECK(State->Raw->waitForConnected(10000));
    State->Raw->write(QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(uint(getuid())).toHex() + "\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n")) {
        FUZZ_CHECK(State->Raw->waitForReadyRead(10000));
        answer += State->Raw->readAll();
    }
    FUZZ_CHECK(answer.startsWith("OK "));
    State->Raw->write("BEGIN\r\n");
    State->Raw->flush();
    Await(nullptr, [&] { return State->Accepted.size() > before; });
    return State->Accepted.back().Receiver.get();
}

void Pad(QByteArray &Bytes, int To)
{
    while (Bytes.size() % To)
        Bytes.append('\0');
}

void PutUInt32(QByteArray &Bytes, quint32 Value)
{
    char le[4];
    qToLittleEndian(Value, le);
    Bytes.append(le, 4);
}

// A method call to CallPath in the wire format (little-endian, no reply expected).
QByteArray WireCall(const QByteArray &Member, const QByteArray &Signature, const QByteArray &Body)
{
    QByteArray fields;
    const auto field = [&fields](char Code, char Type, const QByteArray &Value) {
        Pad(fields, 8);
        fields.append(Code).append('\1').append(Type).append('\0');
        if (Type == 'g')
            fields.append(char(Value.size()));
        else
            PutUInt32(fields, quint32(Value.size()));
        fields.append(Value).append('\0');
    };
    field(1, 'o', CallPath.toLatin1());
    field(3, 's', Member);
    if (!Signature.isEmpty())
        field(8, 'g', Signature);
    QByteArray message("l\1\1\1");
    PutUInt32(message, quint32(Body.size()));
    PutUInt32(message, ++State->Serial ? State->Serial : ++State->Serial);
    PutUInt32(message, quint32(fields.size()));
    message.append(fields);
    Pad(message, 8);
    return message + Body;
}

// The same value: type and value, arrays element by element, a NaN equal to any NaN.
bool Same(const OleVariant &A, const OleVariant &B)
{
    if (A.VType() != B.VType())
        return false;
    if (A.IsArray()) {
        if (A.LowBound() != B.LowBound() || A.HighBound() != B.HighBound())
            return false;
        if (A.ElementType() == VT_UI1)
            return A.ToBytes() == B.ToBytes();
        for (qint32 i = A.LowBound(); i <= A.HighBound(); ++i)
            if (!Same(A.GetElement(i), B.GetElement(i)))
                return false;
        return true;
    }
    if (A.VType() == VT_R4 || A.VType() == VT_R8 || A.VType() == VT_DATE) {
        const double a = A.VType() == VT_R4 ? double(A.AsSingle()) : A.VType() == VT_DATE ? A.AsDate() : A.AsDouble();
        const double b = B.VType() == VT_R4 ? double(B.AsSingle()) : B.VType() == VT_DATE ? B.AsDate() : B.AsDouble();
        return (std::isnan(a) && std::isnan(b)) || a == b;
    }
    return A == B;
}

const TTypeRef FixedTypes[] = {
    {TVarKind::I4},      {TVarKind::UI4},     {TVarKind::R8},
    {TVarKind::BSTR},    {TVarKind::BOOL},    {TVarKind::UNKNOWN},
    {TVarKind::HRESULT}, {TVarKind::Interface, "IMRFuzzObject"}, {TVarKind::Enum, "TMRFuzzKind"},
};

// Reads the argument as the type; false when it is refused (as the bridge refuses it: EOleError).
bool Read(const QVariant &Argument, const TTypeRef &Type, OleVariant &Value)
{
    try {
        Value = BusArgumentToValue(Argument, Type, Objects());
        return true;
    } catch (const EOleError &e) {
        FUZZ_CHECK(e.ErrorCode() == DISP_E_TYPEMISMATCH || e.ErrorCode() == E_INVALIDARG);
        return false;
    }
}

void Setup()
{
    RegisterBusValueTypes();
    State = new TState;
    State->Object = ComPtr<IUnknown>(new TFuzzObject);
    QFile::remove(SocketPath());
    State->Server = std::make_unique<QDBusServer>(QStringLiteral("unix:path=") + SocketPath());
    FUZZ_CHECK(State->Server->isConnected());
    QObject::connect(State->Server.get(), &QDBusServer::newConnection, State->Server.get(), &Accept);
    State->PeerName = QStringLiteral("fuzz-peer");
    const size_t before = State->Accepted.size();
    const QDBusConnection peer = QDBusConnection::connectToPeer(State->Server->address(), State->PeerName);
    FUZZ_CHECK(peer.isConnected());
    Await(nullptr, [&] { return State->Accepted.size() > before; });
}

void Teardown()
{
    State->Raw.reset();
    QDBusConnection::disconnectFromPeer(State->PeerName);
    for (TServerSide &side : State->Accepted) {
        side.Connection.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromPeer(side.Connection.name());
    }
    State->Accepted.clear();
    State->Server.reset();
    QFile::remove(SocketPath());
    delete std::exchange(State, nullptr);
}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 16)
        return;
    const qsizetype nul = Input.indexOf('\0');
    const QByteArray signature = Input.left(nul < 0 ? Input.size() : nul);
    const QByteArray body = nul < 0 ? QByteArray() : Input.mid(nul + 1);
    if (signature.size() > 255)
        return;

    const QByteArray wire = WireCall("Call", signature, body);
    if (!State->BusLibrary.Accepts(wire))
        return;
    TReceiver *receiver = RawConnection();
    receiver->Calls.clear();
    receiver->Ended = false;
    State->Raw->write(wire + WireCall("End", {}, {}));
    State->Raw->flush();
    // The bus library drops the connection on a message that breaks its rules; else both calls arrive.
    Await(receiver, [&] { return receiver->Ended || State->Raw->state() != QLocalSocket::ConnectedState; });
    if (!receiver->Ended)
        return;
    FUZZ_CHECK(receiver->Calls.size() == 1);

    QVariantList back;
    QList<OleVariant> values;
    for (const QVariant &argument : receiver->Calls.first()) {
        OleVariant value;
        for (const TTypeRef &type : FixedTypes)
            Read(argument, type, value);
        if (!Read(argument, TTypeRef {TVarKind::VARIANT}, value))
            continue;
        // Written as the bridge writes an out value; every value it reads it can write.
        QDBusVariant written;
        try {
            written = ValueToBusVariant(value, Objects());
        } catch (const EOleError &e) {
            FuzzFail(qPrintable(QStringLiteral("a value read cannot be written: %1 (%2)").arg(e.Message(), value.DebugText())),
                     __FILE__, __LINE__);
        }
        values.append(value);
        back.append(QVariant::fromValue(written));
    }
    if (values.isEmpty())
        return;

    // Back through Qt's own connection, as another program's client library sends it.
    TReceiver *peerSide = State->Accepted.front().Receiver.get();
    peerSide->Calls.clear();
    peerSide->Ended = false;
    QDBusConnection peer(State->PeerName);
    QDBusMessage call = QDBusMessage::createMethodCall(QString(), CallPath, QString(), QStringLiteral("Back"));
    call.setArguments(back);
    FUZZ_CHECK(peer.send(call));
    FUZZ_CHECK(peer.send(QDBusMessage::createMethodCall(QString(), CallPath, QString(), QStringLiteral("End"))));
    Await(peerSide, [&] { return peerSide->Ended; });
    FUZZ_CHECK(peerSide->Calls.size() == 1 && peerSide->Calls.first().size() == values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        OleVariant again;
        FUZZ_CHECK(Read(peerSide->Calls.first().at(i), TTypeRef {TVarKind::VARIANT}, again));
        FUZZ_CHECK(Same(values.at(i), again));
    }
}

} // namespace busvalues_fuzz

extern const TFuzzTarget FuzzBusValues{"busvalues", busvalues_fuzz::Setup, busvalues_fuzz::Run, busvalues_fuzz::Teardown};
