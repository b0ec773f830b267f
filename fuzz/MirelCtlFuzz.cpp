// mirelctl's call scripts and typed arguments: any bytes as the lines of "mirelctl -", run against a server that
// describes a small library in the server's format (every parameter type, a base interface, defaults, an
// enumeration) and answers every call: out values of their types, a VARIANT echoing the one it was given. A script
// ends with 0 or as bad usage (2) with its reason; since the server answers every call, an argument the tool took
// must reach it (no 1). Every word of the input is also read as a typed VARIANT.
//
// The tool's calls are answered in this process, where each argument the tool sends is checked to be one the bus
// carries; a script whose first line is "# bus" travels on a private bus connection to the same server instead, so
// that the values really cross the bus both ways.
#include "fuzz/uFuzzTarget.h"
#include "mirelctl/uMirelCtl.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServer>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <memory>

namespace mirelctl_fuzz {

const QString Description = QStringLiteral(R"(<?xml version="1.0"?>
<library name="Mirel" helpString="Fuzz library" libid="{00000000-0000-0000-0000-000000000001}" version="1.0" lcid="0">
 <coclass name="Thing" clsid="{00000000-0000-0000-0000-000000000002}" progId="Mirel.Thing" default="IThing" events="IThingEvents" instancing="multi" helpString="A thing"/>
 <coclass name="Plain" clsid="{00000000-0000-0000-0000-000000000003}" progId="Mirel.Plain" default="IBase" events="" instancing="internal" helpString=""/>
 <interface name="IBase" iid="{00000000-0000-0000-0000-000000000004}" dual="1" helpString="">
  <member name="caption" dispId="1" kind="get"><param name="Value" type="BSTR" dir="retval"/></member>
  <member name="caption" dispId="1" kind="put"><param name="Value" type="BSTR" dir="in"/></member>
 </interface>
 <interface name="IThing" iid="{00000000-0000-0000-0000-000000000005}" base="IBase" dual="1" helpString="">
  <member name="count" dispId="2" kind="get"><param name="Value" type="I4" dir="retval"/></member>
  <member name="numbers" dispId="3" kind="func"><param name="A" type="I4" dir="in"/><param name="B" type="UI4" dir="in"/><param name="C" type="R8" dir="in"/><param name="D" type="BOOL" dir="in"/><param name="RetValue" type="HRESULT" dir="retval"/></member>
  <member name="texts" dispId="4" kind="func"><param name="Text" type="BSTR" dir="in"/><param name="Back" type="BSTR" dir="out"/><param name="Length" type="UI4" dir="retval"/></member>
  <member name="value" dispId="5" kind="func"><param name="In" type="VARIANT" dir="in"/><param name="Out" type="VARIANT" dir="out"/><param name="RetValue" type="VARIANT" dir="retval"/></member>
  <member name="link" dispId="6" kind="func"><param name="Other" type="IThing" dir="in"/><param name="Any" type="UNKNOWN" dir="in"/><param name="RetValue" type="IThing" dir="retval"/></member>
  <member name="kind" dispId="7" kind="func"><param name="Kind" type="TMRFuzzKind" dir="in" default="1"/><param name="RetValue" type="TMRFuzzKind" dir="retval"/></member>
  <member name="options" dispId="8" kind="func"><param name="A" type="I4" dir="in" default="0"/><param name="B" type="BSTR" dir="inout" default=""/><param name="RetValue" type="BOOL" dir="retval"/></member>
 </interface>
 <interface name="IThingEvents" iid="{00000000-0000-0000-0000-000000000006}" dual="0" helpString="">
  <member name="onChange" dispId="1" kind="func"><param name="Code" type="I4" dir="in"/></member>
 </interface>
 <enum name="TMRFuzzKind" guid="{00000000-0000-0000-0000-000000000007}"><value name="fk_one" value="1"/><value name="fk_two" value="2"/></enum>
</library>)");

// A default out value of a parameter type; a VARIANT gives back the VARIANT it was given.
QVariant OutValue(const QString &Type, const TCtlDescription &Library, const QVariantList &Arguments)
{
    if (Type == QLatin1String("I4") || Type == QLatin1String("HRESULT") || Library.IsEnum(Type))
        return QVariant::fromValue(Type == QLatin1String("HRESULT") ? int(0x80070057) : 2);
    if (Type == QLatin1String("UI4"))
        return QVariant::fromValue(7u);
    if (Type == QLatin1String("R8"))
        return QVariant::fromValue(2.5);
    if (Type == QLatin1String("BOOL"))
        return QVariant::fromValue(true);
    if (Type == QLatin1String("BSTR"))
        return QVariant::fromValue(QStringLiteral("a text"));
    if (Type == QLatin1String("VARIANT")) {
        for (const QVariant &a : Arguments)
            if (a.metaType() == QMetaType::fromType<QDBusVariant>())
                return a;
        return QVariant::fromValue(QDBusVariant(QVariant::fromValue(1)));
    }
    return QVariant::fromValue(QDBusObjectPath(QStringLiteral("/Mirel/Thing/2")));
}

// The server's objects on one connection: every call is answered.
class TServerObjects : public QDBusVirtualObject {
public:
    TCtlDescription Library;
    TServerObjects()
    {
        QString error;
        Library.Load(Description, error);
    }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &Message, const QDBusConnection &Connection) override
    {
        ++Calls;
        Connection.send(Message.createReply(
            Answer(Message.path(), Message.interface(), Message.member(), Message.arguments())));
        return true;
    }
    // The out values of a call.
    QVariantList Answer(const QString &Path, const QString &Interface, const QString &Member,
                        const QVariantList &Arguments) const
    {
        QVariantList out;
        if (Path == QLatin1String("/Mirel")) {
            if (Member == QLatin1String("Describe"))
                out << Description;
            else if (Member == QLatin1String("ObjectCount"))
                out << 3;
            else // CreateObject, GetObjectByName
                out << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/Mirel/Thing/1")));
        } else if (Member == QLatin1String("TypeName")) {
            out << Path.section(QLatin1Char('/'), 2, 2);
        } else if (Member != QLatin1String("Release")) {
            QString name = Interface.section(QLatin1Char('.'), 1);
            const TCtlMember *m = Library.FindMember(name, Member);
            if (m) {
                for (const TCtlParam &p : m->Params)
                    if (p.IsOut() && p.Direction != QLatin1String("retval"))
                        out << OutValue(p.Type, Library, Arguments);
                for (const TCtlParam &p : m->Params)
                    if (p.Direction == QLatin1String("retval"))
                        out << OutValue(p.Type, Library, Arguments);
            }
        }
        return out;
    }
    std::atomic<int> Calls{0};
};

// The server's own thread: the tool's calls wait for their answers.
class TServerThread : public QThread {
public:
    explicit TServerThread(const QString &Address) : FAddress(Address) {}
    std::atomic<bool> Ready{false};
    std::atomic<bool> Failed{false};

protected:
    void run() override
    {
        QDBusServer server(FAddress);
        if (!server.isConnected()) {
            Failed = true;
            return;
        }
        std::vector<std::unique_ptr<TServerObjects>> objects;
        QObject::connect(&server, &QDBusServer::newConnection, [&objects](const QDBusConnection &Connection) {
            objects.push_back(std::make_unique<TServerObjects>());
            QDBusConnection(Connection).registerVirtualObject(QStringLiteral("/"), objects.back().get(),
                                                              QDBusConnection::SubPath);
        });
        Ready = true;
        exec();
        for (const auto &o : objects)
            (void)o;
    }

private:
    QString FAddress;
};

TServerThread *Server = nullptr;
const QString PeerName = QStringLiteral("mirelctl-fuzz");

// Whether the bus carries the value as a call's argument: a type it has a signature for, a variant of such a
// value, a list of variants each of which it carries.
bool Carried(const QVariant &Value, int Depth = 0)
{
    if (Depth > 32)
        return false;
    if (Value.metaType() == QMetaType::fromType<QDBusVariant>())
        return Carried(Value.value<QDBusVariant>().variant(), Depth + 1);
    if (Value.metaType() == QMetaType::fromType<QVariantList>()) {
        for (const QVariant &element : Value.toList())
            if (!Carried(element, Depth + 1))
                return false;
        return true;
    }
    return Value.metaType().isValid() && QDBusMetaType::typeToSignature(Value.metaType()) != nullptr;
}

// The tool with its calls answered in this process by the server's objects. Each script runs on a copy of one tool
// that has read the server's description already (and holds no variables yet): the description is the server's,
// not the input's.
class TInProcessCtl : public TMirelCtl {
public:
    TInProcessCtl() : TMirelCtl(QDBusConnection(PeerName)) {}

protected:
    bool BusCall(const QString &Path, const QString &Interface, const QString &Member, const QVariantList &Args,
                 QVariantList &Reply, QTextStream &Err) override
    {
        for (const QVariant &arg : Args)
            if (!Carried(arg)) {
                Err << "org.freedesktop.DBus.Error.Failed: the argument of type " << arg.metaType().name()
                    << " cannot travel on the bus\n";
                return false;
            }
        Reply = Objects().Answer(Path, Interface, Member, Args);
        return true;
    }

private:
    static const TServerObjects &Objects()
    {
        static const TServerObjects objects;
        return objects;
    }
};

std::unique_ptr<TInProcessCtl> Prototype;
// The tool on the private bus connection, once it has asked the server over the bus for its description: every "# bus"
// script runs on a copy of it, so that an input's cost is its own calls, not the description read again.
std::unique_ptr<TMirelCtl> BusPrototype;

void Setup()
{
    Prototype = std::make_unique<TInProcessCtl>();
    {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        FUZZ_CHECK(Prototype->Run({QStringLiteral("--describe")}, outStream, errStream) == 0);
    }
    const QString socket = FuzzFolder() + QStringLiteral("/mirelctl-bus");
    QFile::remove(socket);
    Server = new TServerThread(QStringLiteral("unix:path=") + socket);
    Server->start();
    while (!Server->Ready && !Server->Failed)
        QThread::msleep(1);
    FUZZ_CHECK(!Server->Failed);
    FUZZ_CHECK(QDBusConnection::connectToPeer(QStringLiteral("unix:path=") + socket, PeerName).isConnected());
    BusPrototype = std::make_unique<TMirelCtl>(QDBusConnection(PeerName));
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // The server registers its objects on the new connection in its own thread: the first call may come before it.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (BusPrototype->Run({QStringLiteral("--describe")}, outStream, errStream) == 0)
            break;
        QThread::msleep(5);
    }
    FUZZ_CHECK(BusPrototype->Run({QStringLiteral("--describe")}, outStream, errStream) == 0);
}

void Teardown()
{
    Prototype.reset();
    BusPrototype.reset();
    QDBusConnection::disconnectFromPeer(PeerName);
    Server->quit();
    Server->wait();
    delete std::exchange(Server, nullptr);
}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 16)
        return;
    const QString script = QString::fromUtf8(Input);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString &word : script.split(blanks, Qt::SkipEmptyParts).mid(0, 64)) {
        try {
            const QVariant value = ParseCtlVariant(word, {});
            FUZZ_CHECK(value.metaType() == QMetaType::fromType<QDBusVariant>());
        } catch (const ECtlUsage &e) {
            FUZZ_CHECK(!e.Text.isEmpty());
        }
    }
    // At most 32 lines: a script of thousands of calls says nothing more.
    QString lines = script.section(QLatin1Char('\n'), 0, 31);
    QTextStream in(&lines, QIODevice::ReadOnly);
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    const bool onBus = script.startsWith(QLatin1String("# bus\n"));
    std::unique_ptr<TMirelCtl> ctl = onBus ? std::make_unique<TMirelCtl>(*BusPrototype)
                                           : std::make_unique<TInProcessCtl>(*Prototype);
    const int code = ctl->RunScript(in, outStream, errStream);
    outStream.flush();
    errStream.flush();
    if (code != 0 && code != 2)
        FuzzFail(qPrintable(QStringLiteral("exit code %1: %2").arg(code).arg(err)), __FILE__, __LINE__);
    FUZZ_CHECK(code == 0 || !err.isEmpty());
}

} // namespace mirelctl_fuzz

// Inputs up to 4096 bytes: a script runs at most 32 lines, and a line of thousands of words or list elements reaches
// nothing ten of them do not, while on the bus each of them travels both ways (such an input, many times slower than
// the others, once ran past the time limit per input on a loaded machine).
extern const TFuzzTarget FuzzMirelCtl{"mirelctl", mirelctl_fuzz::Setup, mirelctl_fuzz::Run, mirelctl_fuzz::Teardown, 4096};
