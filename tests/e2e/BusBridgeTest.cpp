// The bus bridge over a started application: the server's members, paths and holds, members and their errors,
// values of every kind inside a VARIANT, introspection with the description's annotations, events as signals,
// peers of another user, modal members and clients that leave.
#include "BusAppFixture.h"

#include "automation/uAutoServer.h"
#include "automation/uBusValues.h"
#include "automation/uMirelTypeLib.h"
#include "automation/uOptionsAuto.h"
#include "platform/uClientCall.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uProgramInfo.h"
#include "project/uMRProject.h"
#include "support/ModalScript.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QAction>
#include <QDialog>
#include <QRegularExpression>
#include <QSet>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QScopeGuard>

namespace {
class BusBridgeTest : public BusAppTest {};

// ---------------------------------------------------------------------------------------------------------------

TEST_F(BusBridgeTest, ServerDescribesCreatesAndResolves)
{
    TBusClient client;
    const QDBusMessage described = client.Server(QStringLiteral("Describe"));
    ASSERT_EQ(described.type(), QDBusMessage::ReplyMessage) << qPrintable(described.errorMessage());
    EXPECT_EQ(described.arguments().value(0).toString(), TypeLibXml(MirelTypeLib()));

    // The start-up application object; the program's paths resolve to the objects' own paths.
    const QDBusMessage options = client.Server(QStringLiteral("GetObjectByName"), {QStringLiteral("options.editOptions")});
    EXPECT_EQ(PathIn(options), QStringLiteral("/Mirel/MR32EditOptions/1"));
    EXPECT_EQ(PathIn(client.Server(QStringLiteral("GetObjectByName"), {QStringLiteral("application")})),
              QStringLiteral("/Mirel/Mirel32/1"));
    EXPECT_EQ(PathIn(client.Server(QStringLiteral("GetObjectByName"), {QStringLiteral("options.editOptions")})),
              QStringLiteral("/Mirel/MR32EditOptions/1")) << "the same object keeps its path";
    EXPECT_EQ(PathIn(client.Server(QStringLiteral("GetObjectByName"), {QStringLiteral("nothing.at.all")})),
              QStringLiteral("/"));
    // Outside objects: identity only.
    const QString kernel = PathIn(client.Server(QStringLiteral("GetObjectByName"), {QStringLiteral("kernel")}));
    EXPECT_EQ(kernel, QStringLiteral("/Mirel/Outside/1"));
    EXPECT_EQ(client.Call(kernel, MIREL_BUS_OBJECT_INTERFACE, QStringLiteral("TypeName")).arguments().value(0).toString(),
              QStringLiteral("IUnknown"));
    EXPECT_EQ(ErrorOf(client.Call(kernel, QStringLiteral("Mirel.IMirel32"), QStringLiteral("caption"))),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"));

    // Internal classes, the program's own servers and unknown ProgIDs are not created; Mirel32 serves one client.
    for (const QString &progId : {QStringLiteral("Mirel.MapWindow"), QStringLiteral("Mirel.IMRProjectRes"),
                                  QStringLiteral("MRKernel.TMirelKernel"), QStringLiteral("Mirel.Nothing")})
        EXPECT_EQ(ErrorOf(client.Server(QStringLiteral("CreateObject"), {progId})),
                  QStringLiteral("Mirel.Error.H80040154")) << qPrintable(progId);
    TMirel32::ClassFactory().Announce();
    const QDBusMessage created = client.Server(QStringLiteral("CreateObject"), {QStringLiteral("mirel.mirel32")});
    EXPECT_EQ(PathIn(created), QStringLiteral("/Mirel/Mirel32/2"));
    EXPECT_EQ(client.Server(QStringLiteral("ObjectCount")).arguments().value(0).toInt(), 1);
    const QDBusMessage again = client.Server(QStringLiteral("CreateObject"), {QStringLiteral("Mirel.Mirel32")});
    EXPECT_EQ(ErrorOf(again), QStringLiteral("Mirel.Error.H80040154"));
    EXPECT_FALSE(again.errorMessage().isEmpty());

    // Released by its client, the created object ends and its path goes; the count falls to 0.
    EXPECT_EQ(client.Call(PathIn(created), MIREL_BUS_OBJECT_INTERFACE, QStringLiteral("Release")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(ServerObjectCount(), 0);
    EXPECT_FALSE(Bridge->HasPath(QStringLiteral("/Mirel/Mirel32/2")));
    EXPECT_EQ(ErrorOf(client.Call(PathIn(created), QStringLiteral("Mirel.IMirel32"), QStringLiteral("caption"))),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));
    // Wrong arguments to the server.
    EXPECT_EQ(ErrorOf(client.Server(QStringLiteral("CreateObject"), {5})), QStringLiteral("Mirel.Error.H80020005"));
    EXPECT_EQ(ErrorOf(client.Server(QStringLiteral("Nothing"))), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
}

// The acceptance call of the options: the setter clamps 0 to 1; late binding by the description's names.
TEST_F(BusBridgeTest, MembersGetAndPutThroughTheDescription)
{
    TBusClient client;
    const QString path =
        PathIn(client.Server(QStringLiteral("GetObjectByName"), {QStringLiteral("options.editOptions")}));
    const QString intf = QStringLiteral("Mirel.IMR32EditOptions");
    EXPECT_EQ(client.Call(path, intf, QStringLiteral("put_objectsWidth"), {0}).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage width = client.Call(path, intf, QStringLiteral("objectsWidth"));
    ASSERT_EQ(width.type(), QDBusMessage::ReplyMessage) << qPrintable(width.errorMessage());
    EXPECT_EQ(width.arguments(), QVariantList{1});
    EXPECT_EQ(App->Options->Edit()->ObjectsWidth(), 1);

    // Out parameters come back in their order, the retval last; an in parameter of the wrong bus type is refused.
    EXPECT_EQ(client.Call(path, intf, QStringLiteral("set3DOptions"), {1, 0, 1, 0}).arguments(), QVariantList{0});
    const QDBusMessage got = client.Call(path, intf, QStringLiteral("get3DOptions"));
    ASSERT_EQ(got.arguments().size(), 5);
    EXPECT_EQ(got.arguments().at(4).toInt(), 0);
    EXPECT_EQ(ErrorOf(client.Call(path, intf, QStringLiteral("put_objectsWidth"), {QStringLiteral("3")})),
              QStringLiteral("Mirel.Error.H80020005"));
    EXPECT_EQ(ErrorOf(client.Call(path, intf, QStringLiteral("put_objectsWidth"), {3, 4})),
              QStringLiteral("Mirel.Error.H8002000E"));
    EXPECT_EQ(ErrorOf(client.Call(path, intf, QStringLiteral("objectsHeight"))),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    EXPECT_EQ(ErrorOf(client.Call(path, QStringLiteral("Mirel.IWindow"), QStringLiteral("left"))),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"));
    EXPECT_EQ(client.Call(path, MIREL_BUS_OBJECT_INTERFACE, QStringLiteral("TypeName")).arguments(),
              QVariantList{QStringLiteral("MR32EditOptions")});

    // The application object answers its window members under IWindow and under IMirel32.
    Main->setWindowTitle(QStringLiteral("Town plan"));
    for (const QString &i : {QStringLiteral("Mirel.IWindow"), QStringLiteral("Mirel.IMirel32"), QString()})
        EXPECT_EQ(client.Call(QStringLiteral("/Mirel/Mirel32/1"), i, QStringLiteral("caption")).arguments(),
                  QVariantList{QStringLiteral("Town plan")}) << qPrintable(i);
    // The members of IMirel32 answer as their late binding does.
    EXPECT_EQ(client.Call(QStringLiteral("/Mirel/Mirel32/1"), QStringLiteral("Mirel.IMirel32"),
                          QStringLiteral("mirelBusy"))
                  .arguments(),
              QVariantList{App->Busy});
}

// A member that raises reaches the bus with its text; a twin whose model is gone answers E_UNEXPECTED.
TEST_F(BusBridgeTest, FailuresCarryTheirCodeAndText)
{
    TBusClient client;
    ComPtr<TEchoOptions> echo;
    const QString path = Echo(echo);
    const QDBusMessage raised =
        client.Call(path, QStringLiteral("Mirel.IMR32EditOptions"), QStringLiteral("put_editCursor"), {QStringLiteral("raise")});
    EXPECT_EQ(ErrorOf(raised), QStringLiteral("Mirel.Error.H80004005"));
    EXPECT_EQ(raised.errorMessage(), QStringLiteral("The cursor file is damaged"));

    const QString options =
        PathIn(client.Server(QStringLiteral("GetObjectByName"), {QStringLiteral("options.editOptions")}));
    ComPtr<IUnknown> twin = Bridge->ObjectAt(options);
    dynamic_cast<TMR32EditOptions *>(twin.get())->SetOptions(nullptr);
    const QDBusMessage gone = client.Call(options, QStringLiteral("Mirel.IMR32EditOptions"), QStringLiteral("objectsWidth"));
    EXPECT_EQ(ErrorOf(gone), QStringLiteral("Mirel.Error.H8000FFFF"));
    EXPECT_TRUE(gone.errorMessage().contains(QStringLiteral("no longer exists"))) << qPrintable(gone.errorMessage());
    dynamic_cast<TMR32EditOptions *>(twin.get())->SetOptions(App->Options->Edit());
}

// Every kind of value inside a VARIANT goes to the server and comes back unchanged.
TEST_F(BusBridgeTest, VariantsOfEveryKindTravelBothWays)
{
    TBusClient client;
    ComPtr<TEchoOptions> echo;
    const QString path = Echo(echo);
    const QString intf = QStringLiteral("Mirel.IMR32EditOptions");
    const ComPtr<IDispatch> object(static_cast<IDispatch *>(echo.get()));
    const auto array = [](quint16 Type, QList<OleVariant> Values) {
        OleVariant a = OleVariant::CreateArray(0, qint32(Values.size()) - 1, Type);
        for (qsizetype i = 0; i < Values.size(); ++i)
            a.PutElement(qint32(i), Values[i]);
        return a;
    };
    const OleVariant values[] = {
        OleVariant(),
        OleVariant::Null(),
        OleVariant::FromI1(-5),
        OleVariant::FromI2(-300),
        OleVariant::FromI4(-70000),
        OleVariant::FromI8(-5000000000LL),
        OleVariant::FromUI1(200),
        OleVariant::FromUI2(60000),
        OleVariant::FromUI4(4000000000u),
        OleVariant::FromUI8(18000000000000000000ull),
        OleVariant::FromSingle(2.5f),
        OleVariant::FromDouble(-1.25),
        OleVariant::FromCurrency(123456),
        OleVariant::FromDate(45000.5),
        OleVariant::FromError(E_FAIL),
        OleVariant::FromBool(true),
        OleVariant::FromString(QStringLiteral("Žluťoučký kůň")),
        OleVariant::FromDispatch(object),
        OleVariant::FromDispatch(ComPtr<IDispatch>()),
        OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IDispatch *>(echo.get()))),
        OleVariant::FromBytes(QByteArray::fromHex("00ff10")),
        array(VT_I2, {OleVariant::FromI2(1), OleVariant::FromI2(-2)}),
        array(VT_I4, {OleVariant::FromI4(1), OleVariant::FromI4(2), OleVariant::FromI4(3)}),
        array(VT_I4, {}),
        array(VT_I8, {OleVariant::FromI8(1LL << 40)}),
        array(VT_UI2, {OleVariant::FromUI2(7)}),
        array(VT_UI4, {OleVariant::FromUI4(8)}),
        array(VT_UI8, {OleVariant::FromUI8(9)}),
        array(VT_R8, {OleVariant::FromDouble(0.5)}),
        array(VT_BOOL, {OleVariant::FromBool(true), OleVariant::FromBool(false)}),
        OleVariant::FromStringList({QStringLiteral("a"), QStringLiteral("b c")}),
        array(VT_DISPATCH, {OleVariant::FromDispatch(object), OleVariant::FromDispatch(ComPtr<IDispatch>())}),
        array(VT_UNKNOWN, {OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IDispatch *>(echo.get())))}),
        array(VT_VARIANT, {OleVariant::FromI4(1), OleVariant::FromString(QStringLiteral("x")), OleVariant::Null(),
                           array(VT_I4, {OleVariant::FromI4(4)})}),
    };
    for (const OleVariant &value : values) {
        // Out: the server hands the stored value to the client, which sends the bus value straight back.
        echo->Stored = value;
        const QDBusMessage got = client.Call(path, intf, QStringLiteral("editOptions"));
        ASSERT_EQ(got.type(), QDBusMessage::ReplyMessage) << qPrintable(value.DebugText()) << qPrintable(got.errorMessage());
        echo->Stored = OleVariant::FromString(QStringLiteral("overwritten"));
        const QDBusMessage put = client.Call(path, intf, QStringLiteral("put_editOptions"), got.arguments());
        ASSERT_EQ(put.type(), QDBusMessage::ReplyMessage) << qPrintable(value.DebugText()) << qPrintable(put.errorMessage());
        EXPECT_EQ(echo->Stored, value) << qPrintable(value.DebugText()) << " came back as "
                                       << qPrintable(echo->Stored.DebugText());
    }

    // What the bus cannot carry is refused in both directions.
    echo->Stored = OleVariant::CreateArray(1, 2, VT_I4);
    EXPECT_EQ(ErrorOf(client.Call(path, intf, QStringLiteral("editOptions"))), QStringLiteral("Mirel.Error.H80020005"))
        << "lower bound 1";
    echo->Stored = OleVariant::CreateArray(0, 1, VT_R4);
    EXPECT_EQ(ErrorOf(client.Call(path, intf, QStringLiteral("editOptions"))), QStringLiteral("Mirel.Error.H80020005"));
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const QVariant wrong[] = {
        QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusSignature(QStringLiteral("i"))))),
        QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(5)))),
        QVariant::fromValue(QDBusVariant(QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("a"), QStringLiteral("b")}}))),
        QVariant::fromValue(QDBusVariant(QVariant::fromValue(TBusTypedValue {0x0099, QDBusVariant(1)}))),
        QVariant::fromValue(QDBusVariant(QVariant::fromValue(TBusTypedValue {VT_R4, QDBusVariant(QStringLiteral("x"))}))),
        QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/Mirel/Nothing/7"))))),
        QVariant(5),
    };
    RegisterBusValueTypes();
    for (const QVariant &arg : wrong) {
        echo->Stored = OleVariant::FromString(QStringLiteral("kept"));
        const QDBusMessage reply = client.Call(path, intf, QStringLiteral("put_editOptions"), {arg});
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << arg.metaType().name();
        EXPECT_EQ(echo->Stored, OleVariant::FromString(QStringLiteral("kept")));
    }
}

// Introspection: the interfaces with the description's dispatch ids, kinds, help strings and types.
TEST_F(BusBridgeTest, IntrospectionCarriesTheDescription)
{
    TBusClient client;
    const QString path =
        PathIn(client.Server(QStringLiteral("GetObjectByName"), {QStringLiteral("options.editOptions")}));
    const QDBusMessage reply = client.Call(path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                           QStringLiteral("Introspect"));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(reply.arguments().value(0).toString())) << qPrintable(reply.errorMessage());
    const auto annotation = [](const QDomElement &E, const QString &Name) {
        for (QDomElement a = E.firstChildElement(QStringLiteral("annotation")); !a.isNull();
             a = a.nextSiblingElement(QStringLiteral("annotation")))
            if (a.attribute(QStringLiteral("name")) == Name)
                return a.attribute(QStringLiteral("value"));
        return QStringLiteral("(none)");
    };
    QDomElement intf;
    QStringList names;
    for (QDomElement i = doc.documentElement().firstChildElement(QStringLiteral("interface")); !i.isNull();
         i = i.nextSiblingElement(QStringLiteral("interface"))) {
        names << i.attribute(QStringLiteral("name"));
        if (i.attribute(QStringLiteral("name")) == QLatin1String("Mirel.IMR32EditOptions"))
            intf = i;
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Mirel.Object")));
    ASSERT_FALSE(intf.isNull()) << qPrintable(names.join(QLatin1Char(',')));
    EXPECT_EQ(annotation(intf, QStringLiteral("Mirel.HelpString")),
              QStringLiteral("Dispatch interface for MR32EditOptions Object"));
    QMap<QString, QDomElement> methods;
    for (QDomElement m = intf.firstChildElement(QStringLiteral("method")); !m.isNull();
         m = m.nextSiblingElement(QStringLiteral("method")))
        methods.insert(m.attribute(QStringLiteral("name")), m);
    EXPECT_EQ(methods.size(), 70);
    const QDomElement get = methods.value(QStringLiteral("objectsWidth"));
    EXPECT_EQ(annotation(get, QStringLiteral("Mirel.DispId")), QStringLiteral("22"));
    EXPECT_EQ(annotation(get, QStringLiteral("Mirel.Kind")), QStringLiteral("get"));
    const QDomElement out = get.firstChildElement(QStringLiteral("arg"));
    EXPECT_EQ(out.attribute(QStringLiteral("type")), QStringLiteral("i"));
    EXPECT_EQ(out.attribute(QStringLiteral("direction")), QStringLiteral("out"));
    EXPECT_EQ(annotation(out, QStringLiteral("Mirel.Type")), QStringLiteral("I4"));
    EXPECT_EQ(annotation(methods.value(QStringLiteral("put_objectsWidth")), QStringLiteral("Mirel.Kind")),
              QStringLiteral("put"));
    EXPECT_EQ(methods.value(QStringLiteral("editOptions")).firstChildElement(QStringLiteral("arg")).attribute(QStringLiteral("type")),
              QStringLiteral("v"));

    // The application object: both window interfaces and the resize signal; the root lists the classes met.
    const QString app = client.Call(QStringLiteral("/Mirel/Mirel32/1"), QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                    QStringLiteral("Introspect")).arguments().value(0).toString();
    EXPECT_TRUE(app.contains(QStringLiteral("\"Mirel.IMirel32\""))) << qPrintable(app.left(400));
    EXPECT_TRUE(app.contains(QStringLiteral("\"Mirel.IWindow\"")));
    EXPECT_TRUE(app.contains(QStringLiteral("<signal name=\"onResize\"")));
    const QString root = client.Call(MIREL_BUS_ROOT, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                     QStringLiteral("Introspect")).arguments().value(0).toString();
    EXPECT_TRUE(root.contains(QStringLiteral("\"Mirel.Server\"")));
    EXPECT_TRUE(root.contains(QStringLiteral("<node name=\"MR32EditOptions\"/>")));
    EXPECT_EQ(ErrorOf(client.Call(QStringLiteral("/Mirel/Nothing/1"), QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                  QStringLiteral("Introspect"))),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));
}

// The application object's resize reaches a client that listens on its path.
TEST_F(BusBridgeTest, ResizeReachesASubscribedClientAsASignal)
{
    TBusClient client;
    // A bus signal calls a slot: an action's trigger counts it.
    QAction receiver(nullptr);
    int resizes = 0;
    QObject::connect(&receiver, &QAction::triggered, [&] { ++resizes; });
    ASSERT_TRUE(client.Connection().connect(QString(), QStringLiteral("/Mirel/Mirel32/1"),
                                            QStringLiteral("Mirel.IWindowEvents"), QStringLiteral("onResize"),
                                            &receiver, SLOT(trigger())));
    // The subscription reaches the bus before the first resize.
    client.Server(QStringLiteral("ObjectCount"));
    Main->show();
    QCoreApplication::processEvents();
    const int before = resizes;
    Main->resize(Main->width() + 40, Main->height() + 30);
    EXPECT_TRUE(WaitUntil([&] { return resizes > before; })) << "no onResize signal";
}

// A peer of another user, or one the bus cannot tell, is refused once with a log line; the answer is kept.
TEST_F(BusBridgeTest, PeersOfAnotherUserAreRefused)
{
    QStringList log;
    SetPlatformLogSink([&](int Level, const QString &, const QString &Text) {
        if (Level == 48)
            log << Text;
    });
    TBusClient stranger, unknown, owner;
    int asked = 0;
    const QString strangerName = stranger.UniqueName(), unknownName = unknown.UniqueName();
    Bridge->SenderUser = [&](const QString &Sender) -> std::optional<quint32> {
        ++asked;
        if (Sender == strangerName)
            return CurrentUserId() + 1;
        if (Sender == unknownName)
            return std::nullopt;
        return CurrentUserId();
    };
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ErrorOf(stranger.Server(QStringLiteral("ObjectCount"))), QStringLiteral("Mirel.Error.H80070005"));
        EXPECT_EQ(ErrorOf(unknown.Call(QStringLiteral("/Mirel/Mirel32/1"), QStringLiteral("Mirel.IWindow"),
                                       QStringLiteral("caption"))),
                  QStringLiteral("Mirel.Error.H80070005"));
        EXPECT_EQ(owner.Server(QStringLiteral("ObjectCount")).type(), QDBusMessage::ReplyMessage);
    }
    SetPlatformLogSink({});
    EXPECT_EQ(asked, 3) << "each sender's user is asked once";
    EXPECT_EQ(log.size(), 2) << qPrintable(log.join(QLatin1Char('\n')));
    EXPECT_EQ(ErrorOf(stranger.Call(QStringLiteral("/Mirel"), QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                    QStringLiteral("Introspect"))),
              QStringLiteral("Mirel.Error.H80070005"));
}

// Objects handed to a client are held for it until it releases them or leaves the bus.
TEST_F(BusBridgeTest, AClientThatLeavesReleasesWhatItHeld)
{
    TMirel32::ClassFactory().Announce();
    bool ended = false;
    QString echoPath, holder;
    {
        TBusClient client;
        holder = client.UniqueName();
        const QString created = PathIn(client.Server(QStringLiteral("CreateObject"), {QStringLiteral("Mirel.Mirel32")}));
        ASSERT_EQ(created, QStringLiteral("/Mirel/Mirel32/2"));
        ComPtr<TEchoOptions> echo;
        echoPath = Echo(echo, holder);
        echo->Ended = &ended;
        echo = nullptr;
        EXPECT_FALSE(ended) << "held for the client";
        EXPECT_EQ(Bridge->HeldCount(holder), 2);
        EXPECT_EQ(ServerObjectCount(), 1);
        client.Leave();
        EXPECT_TRUE(WaitUntil([&] { return ServerObjectCount() == 0 && ended; }));
    }
    EXPECT_EQ(Bridge->HeldCount(holder), 0);
    EXPECT_FALSE(Bridge->HasPath(echoPath));
    EXPECT_TRUE(Bridge->HasPath(QStringLiteral("/Mirel/Mirel32/1"))) << "the start-up object stays";
}

// A modal member replies when its form closes; calls that arrive meanwhile are served, and the object it works on
// lives until it has replied although its client released it meanwhile.
TEST_F(BusBridgeTest, ModalMembersLetFurtherCallsInAndKeepTheirObject)
{
    TBusClient client, other;
    bool ended = false;
    ComPtr<TEchoOptions> echo;
    const QString path = Echo(echo, client.UniqueName());
    echo->Ended = &ended;
    echo = nullptr;

    bool servedMeanwhile = false, releasedMeanwhile = false;
    ModalScript script([&](QDialog &) {
        const QDBusMessage count = other.Server(QStringLiteral("ObjectCount"));
        servedMeanwhile = count.type() == QDBusMessage::ReplyMessage;
        releasedMeanwhile = client.Call(path, MIREL_BUS_OBJECT_INTERFACE, QStringLiteral("Release")).type()
                            == QDBusMessage::ReplyMessage;
        EXPECT_FALSE(ended) << "the pending call still uses the object";
    });
    const QDBusMessage reply =
        client.Call(path, QStringLiteral("Mirel.IMR32EditOptions"), QStringLiteral("put_editCursor"), {QStringLiteral("x")});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    EXPECT_TRUE(servedMeanwhile);
    EXPECT_TRUE(releasedMeanwhile);
    EXPECT_EQ(script.formsShown(), QStringList{QStringLiteral("TEchoF")});
    EXPECT_TRUE(ended) << "ended after the call";
}

// Hears the project's open events: whether each came inside a client's call (where the program's message boxes
// take their default answer without showing), and asks a question at "onOpenProject" as a client's event script
// would.
class TOpenEventsListener : public TComObject, public IMRKernelListener {
public:
    QStringList Heard;
    void namedEvent(const QString &Name) override
    {
        if (!Name.startsWith(QLatin1String("on")) || !Name.contains(QLatin1String("OpenProject")))
            return;
        Heard << Name + (InClientCall() ? QStringLiteral(" client") : QStringLiteral(" user"));
        if (Name == QLatin1String("onOpenProject"))
            MessageBox(nullptr, QStringLiteral("Show the new layers?"), QStringLiteral("Question"),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
};

// A client's openProject is a client's call from its start to its end: its first part, run after the call was
// answered, and its completion at the next idle pass, with the events its handlers hear, run where no question
// waits. A user's open of a file runs as a user's.
TEST_F(BusBridgeTest, AClientsOpenProjectAsksNothingToItsEnd)
{
    const QString first = Dir.filePath(QStringLiteral("first.xml"));
    const QString second = Dir.filePath(QStringLiteral("second.xml"));
    ASSERT_TRUE(App->Project->SaveAs(first));
    ASSERT_TRUE(App->Project->SaveAs(second));
    ComPtr<TOpenEventsListener> listener(new TOpenEventsListener);
    const quint32 cookie = RecKernel->addListener(listener.get());
    const auto leave = qScopeGuard([&] { RecKernel->removeListener(cookie); });
    // The posted request, then the idle passes (run here, not from inside the event loop, as the program runs them).
    const auto opened = [this](const QString &Path) {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            RunIdle();
            if (App->Project && App->Project->FileName == Path && !App->ProjectOpenPending && !App->LoadStage2Pending)
                return true;
        }
        return false;
    };
    const auto question = [](const ModalScript &Script) {
        int n = 0;
        for (const TMessageCall &m : Script.messages())
            n += m.Text == QLatin1String("Show the new layers?") ? 1 : 0;
        return n;
    };
    {
        ModalScript script;
        TBusClient client;
        const QDBusMessage reply = client.Call(QStringLiteral("/Mirel/Mirel32/1"), QStringLiteral("Mirel.IMirel32"),
                                               QStringLiteral("openProject"), {first});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        ASSERT_TRUE(opened(first));
        EXPECT_EQ(listener->Heard, (QStringList{QStringLiteral("onBeforeStartOpenProject client"),
                                                QStringLiteral("onStartOpenProject client"),
                                                QStringLiteral("onOpenProject client"),
                                                QStringLiteral("onEndOpenProject client")}));
        EXPECT_EQ(question(script), 1);
        EXPECT_FALSE(InClientCall());
    }
    listener->Heard.clear();
    {
        ModalScript script;
        App->PostOpenProject(second, false);
        ASSERT_TRUE(opened(second));
        EXPECT_EQ(question(script), 1);
        EXPECT_EQ(listener->Heard, (QStringList{QStringLiteral("onBeforeStartOpenProject user"),
                                                QStringLiteral("onStartOpenProject user"),
                                                QStringLiteral("onOpenProject user"),
                                                QStringLiteral("onEndOpenProject user")}));
    }
}

// A program started for a client: a client's object keeps it running; once it is released and the grace period has
// passed the program ends through its ordinary shut-down, and a call that comes from then on is answered at once
// with an error.
class BusServerLifetimeTest : public BusClientsAppTest {
protected:
    // A program started for a client with a short grace period (100 ms), shown; the settings come back at the end.
    auto StartedForAClient()
    {
        SetServerGracePeriod(100);
        SetStartedForClient(true);
        Main->show();
        return qScopeGuard([] {
            SetStartedForClient(false);
            SetServerGracePeriod(SERVER_GRACE_PERIOD_MS);
        });
    }
    // Many grace periods pass while the client holds an object: the program stays.
    void ExpectKeptOverGracePeriods(const char *Why)
    {
        QElapsedTimer held;
        held.start();
        WaitUntil([&] { return held.elapsed() > 1000 || !Main->isVisible(); });
        EXPECT_TRUE(Main->isVisible()) << Why;
        EXPECT_EQ(App->CloseMode, 0);
    }
    // The release of the client's object at Path ends the program through its ordinary shut-down.
    void ExpectReleaseEndsTheProgram(TBusClient &Client, const QString &Path)
    {
        EXPECT_EQ(Client.Call(Path, MIREL_BUS_OBJECT_INTERFACE, QStringLiteral("Release")).type(),
                  QDBusMessage::ReplyMessage);
        EXPECT_TRUE(WaitUntil([&] { return !Main->isVisible(); })) << "the ordinary shut-down closes the main form";
        EXPECT_EQ(App->CloseMode, 65535);
    }
};

TEST_F(BusServerLifetimeTest, AProgramStartedForAClientEndsWhenNothingIsHeldAndRefusesLaterCalls)
{
    const auto restore = StartedForAClient();
    TBusClient client;
    const QString created = PathIn(client.Server(QStringLiteral("CreateObject"), {QStringLiteral("Mirel.Mirel32")}));
    ASSERT_EQ(created, QStringLiteral("/Mirel/Mirel32/2"));
    ExpectKeptOverGracePeriods("the client's object keeps the program");
    ExpectReleaseEndsTheProgram(client, created);
    const QDBusMessage late = client.Server(QStringLiteral("ObjectCount"));
    EXPECT_EQ(ErrorOf(late), BusErrorName(CO_E_SERVER_STOPPING));
    EXPECT_FALSE(late.errorMessage().isEmpty());
}

// A client that created the program's object, was handed another object and released the one it created holds
// only what it was handed: that keeps the program through many grace periods, and its release ends it.
TEST_F(BusServerLifetimeTest, AnObjectTheClientWasHandedKeepsTheProgramUntilItsRelease)
{
    const auto restore = StartedForAClient();
    TBusClient client;
    const QString created = PathIn(client.Server(QStringLiteral("CreateObject"), {QStringLiteral("Mirel.Mirel32")}));
    ASSERT_FALSE(created.isEmpty());
    ComPtr<TEchoOptions> echo;
    const QString handed = Echo(echo, client.UniqueName());
    echo = nullptr;
    EXPECT_EQ(client.Call(created, MIREL_BUS_OBJECT_INTERFACE, QStringLiteral("Release")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(ServerObjectCount(), 0) << "no object the client created is left";
    EXPECT_EQ(Bridge->HeldCount(client.UniqueName()), 1);
    ExpectKeptOverGracePeriods("the handed object keeps the program");
    ExpectReleaseEndsTheProgram(client, handed);
}

} // namespace
