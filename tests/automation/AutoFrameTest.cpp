// The automation frame: late binding through the type description, the member guard with the thread's error
// information, connection points with one or many sinks, the class factories and the bindings of the classes.
#include "automation/uAutoObject.h"
#include "automation/uAutoServer.h"
#include "automation/uMapWindowsAuto.h"
#include "automation/uMirel32Auto.h"
#include "automation/uOptionsAuto.h"
#include "automation/uWindowAuto.h"
#include "outside/uComFactory.h"
#include "support/EventSink.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {
using TSink = TEventSink;

// Stands for a client object that cannot receive events because it has no IDispatch;
// SingleSinkPoint offers it to Advise to get the refusal.
class TNoDispatch : public TComObject {};
// An object without a type description.
class TPlainDispatch : public TComObject, public IDispatch {};

// A failed lookup is only recorded, since a fatal gtest assertion cannot be used in a function
// that returns a value. The caller then goes on with whatever the lookup left in the pointer.
ComPtr<IConnectionPoint> PointOf(IConnectionPointContainer *Object, const QUuid &IID)
{
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(Object->FindConnectionPoint(IID, point), S_OK);
    return point;
}

// Goes from the class name to the name of its events interface and from there to that interface's
// IID. Both lookup results are dereferenced at once, so the class must be in the type library and
// have an events interface.
QUuid EventsOf(const char *CoClass)
{
    return MirelTypeLib().FindInterface(QLatin1String(MirelTypeLib().FindCoClass(QLatin1String(CoClass))->EventsInterface))->IID;
}

// Looks up a single name, so the answer is the first id. The fallback to DISPID_UNKNOWN also
// covers a list that comes back empty.
qint32 DispIDOf(IDispatch *Object, const QString &Name)
{
    QList<qint32> ids;
    EXPECT_EQ(Object->GetIDsOfNames({Name}, ids), S_OK) << qPrintable(Name);
    return ids.value(0, DISPID_UNKNOWN);
}

// The label gives the hint's members something to act on; a hint without it fails with
// E_UNEXPECTED, as MemberGuardSetsTheErrorInformation shows. Its text "hint" is the starting
// caption that BadCallsAnswerErrorCodes compares with later. Being a widget, it needs a running
// QApplication.
ComPtr<THint> HintWithControl()
{
    ComPtr<THint> hint(new THint);
    hint->SetControl(new QLabel(QStringLiteral("hint")));
    return hint;
}
} // namespace

// Through Invoke a client reaches the same members as through the vtable; names are found without regard to case.
TEST(AutoFrameTest, LateBindingByNameAndDispatchId)
{
    const ComPtr<THint> hint = HintWithControl();
    IDispatch *dispatch = hint.get();
    EXPECT_EQ(DispIDOf(dispatch, QStringLiteral("CAPTION")), 14);
    QList<qint32> ids;
    EXPECT_EQ(dispatch->GetIDsOfNames({QStringLiteral("nothing")}, ids), DISP_E_UNKNOWNNAME);
    // The failed lookup still fills one entry per requested name, so a client can tell which name
    // was unknown.
    EXPECT_EQ(ids, QList<qint32>{DISPID_UNKNOWN});

    // The new value of a property is passed as the put call's only argument. The list has to be a
    // variable because Invoke may write back into it.
    QList<OleVariant> args{OleVariant(QStringLiteral("Drawn"))};
    EXPECT_EQ(dispatch->Invoke(14, DISPATCH_PROPERTYPUT, args, nullptr), S_OK);
    QString caption;
    EXPECT_EQ(hint->get_caption(caption), S_OK);
    EXPECT_EQ(caption, QStringLiteral("Drawn"));

    // The value from the put call must go first: a getter called with an argument answers
    // DISP_E_BADPARAMCOUNT.
    args.clear();
    OleVariant result;
    // Late-bound clients often cannot tell a method from a property and pass both flags. The
    // getter must accept the pair although it refuses DISPATCH_METHOD alone.
    EXPECT_EQ(dispatch->Invoke(14, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result), S_OK);
    EXPECT_EQ(result, OleVariant(QStringLiteral("Drawn")));
    // A number given as text is converted as the automation rules say.
    args = {OleVariant(QStringLiteral("120"))};
    EXPECT_EQ(dispatch->Invoke(13, DISPATCH_PROPERTYPUT, args, nullptr), S_OK);
    EXPECT_EQ(hint->Control()->width(), 120);
}

// Bad calls get an error code, never a crash.
TEST(AutoFrameTest, BadCallsAnswerErrorCodes)
{
    const ComPtr<THint> hint = HintWithControl();
    IDispatch *dispatch = hint.get();
    QList<OleVariant> args;
    OleVariant result;
    // Each row breaks one rule: 13 takes a number, 14 a text, and 99 is no member of the hint. The
    // text "wide" fails where "120" succeeds in the test before, so conversion depends on the
    // content of the text and not just on its type.
    const struct {
        const char *What;
        qint32 DispID;
        quint16 Flags;
        QList<OleVariant> Args;
        HRESULT Expected;
    } cases[] = {
        {"unknown dispatch id", 99, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND},
        {"a getter called as a method only", 13, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
        {"too many arguments", 13, DISPATCH_PROPERTYGET, {OleVariant(1)}, DISP_E_BADPARAMCOUNT},
        {"the setter's value missing", 13, DISPATCH_PROPERTYPUT, {}, DISP_E_PARAMNOTFOUND},
        {"text for a number", 13, DISPATCH_PROPERTYPUT, {OleVariant(QStringLiteral("wide"))}, DISP_E_TYPEMISMATCH},
        {"an array for a number", 13, DISPATCH_PROPERTYPUT, {OleVariant::FromStringList({QStringLiteral("1")})},
         DISP_E_TYPEMISMATCH},
        {"an object for a text", 14, DISPATCH_PROPERTYPUT, {OleVariant(ComPtr<IDispatch>(hint.get()))},
         DISP_E_TYPEMISMATCH},
    };
    for (const auto &c : cases) {
        // The table is const while Invoke takes its arguments by modifiable reference, so each
        // call works on a copy.
        QList<OleVariant> a = c.Args;
        EXPECT_EQ(dispatch->Invoke(c.DispID, c.Flags, a, &result), c.Expected) << c.What;
    }
    // The caption is as it was created, so the rejected put of an object into member 14 was
    // stopped before it reached the label.
    EXPECT_EQ(hint->Control()->text(), QStringLiteral("hint"));
    // An object without a type description knows nothing.
    ComPtr<TPlainDispatch> plain(new TPlainDispatch);
    // The shared list is still empty here, because the loop above passed only its own copies; the
    // answer is therefore about the member and not about the arguments.
    EXPECT_EQ(plain->Invoke(1, DISPATCH_METHOD, args, &result), DISP_E_MEMBERNOTFOUND);
    QList<qint32> ids;
    EXPECT_EQ(plain->GetIDsOfNames({QStringLiteral("left")}, ids), DISP_E_UNKNOWNNAME);
}

// A member that raises answers E_UNEXPECTED, or the negative code the exception carries, and leaves the error
// information of the thread: the interface, the ProgID, the message and the help context.
TEST(AutoFrameTest, MemberGuardSetsTheErrorInformation)
{
    // The error information belongs to the thread, so something left by an earlier test could
    // otherwise be mistaken for the result of this one.
    ClearErrorInfo();
    ComPtr<THint> hint(new THint); // no control
    // Starts at a value other than 0, so that the 0 checked below proves the failing getter wrote
    // to it.
    qint32 left = 7;
    EXPECT_EQ(hint->get_left(left), E_UNEXPECTED);
    EXPECT_EQ(left, 0) << "out parameters are cleared first";
    TErrorInfo info;
    ASSERT_TRUE(GetErrorInfo(info));
    EXPECT_EQ(info.IID, MirelTypeLib().FindInterface(QStringLiteral("IHint"))->IID);
    EXPECT_EQ(info.Source, QStringLiteral("Mirel.Hint"));
    EXPECT_FALSE(info.Description.isEmpty());
    EXPECT_FALSE(GetErrorInfo(info)) << "taking the information clears it";

    // Guard runs the given function and turns what it throws into a result code, so each kind of
    // exception can be tried without a member that raises it.
    EXPECT_EQ(hint->Guard([] { throw Exception(QStringLiteral("plain failure")); }), E_UNEXPECTED);
    ASSERT_TRUE(GetErrorInfo(info));
    EXPECT_EQ(info.Description, QStringLiteral("plain failure"));

    // The top bit of 0x88009004 is set, which makes it negative as a signed HRESULT. It therefore
    // counts as a failure code and reaches the caller unchanged instead of becoming E_UNEXPECTED.
    EOleError colour(QStringLiteral("colour outside the range"), HRESULT(0x88009004));
    colour.SetHelpContext(4711);
    EXPECT_EQ(hint->Guard([&] { throw colour; }), HRESULT(0x88009004));
    ASSERT_TRUE(GetErrorInfo(info));
    EXPECT_EQ(info.Description, QStringLiteral("colour outside the range"));
    EXPECT_EQ(info.HelpContext, 4711u);

    // A positive code is no failure code: the member fails with E_UNEXPECTED.
    EXPECT_EQ(hint->Guard([] { throw EOleError(QStringLiteral("odd"), S_FALSE); }), E_UNEXPECTED);
    EXPECT_EQ(hint->Guard([] { throw std::runtime_error("std"); }), E_UNEXPECTED);
    // Nobody took the information left by the "odd" exception, so reading "std" here also shows
    // that a newer failure replaces an older one.
    ASSERT_TRUE(GetErrorInfo(info));
    EXPECT_EQ(info.Description, QStringLiteral("std"));
    // Through Invoke the member's own code comes back.
    QList<OleVariant> args;
    OleVariant result;
    // The code comes back directly and is not wrapped in DISP_E_EXCEPTION, so late-bound and
    // vtable clients see the same failure.
    EXPECT_EQ(static_cast<IDispatch *>(hint.get())->Invoke(10, DISPATCH_PROPERTYGET, args, &result), E_UNEXPECTED);
    EXPECT_TRUE(result.IsEmpty());
}

// A single-sink point refuses a second sink while its place is taken and accepts one into the freed place.
TEST(AutoFrameTest, SingleSinkPoint)
{
    const ComPtr<THint> hint = HintWithControl();
    const ComPtr<IConnectionPoint> point = PointOf(hint.get(), EventsOf("Hint"));
    ComPtr<TSink> first(new TSink), second(new TSink);
    quint32 cookie1 = 0, cookie2 = 0;
    EXPECT_EQ(point->Advise(first->Unknown(), cookie1), S_OK);
    // Cookies start at 1, which leaves 0 free to mean "not connected", as the refused second sink
    // shows below.
    EXPECT_EQ(cookie1, 1u);
    // Compares object identity, because pointers to different interfaces of one object need not be
    // equal.
    EXPECT_TRUE(SameObject(hint->EventSink().get(), static_cast<IDispatch *>(first.get())));
    EXPECT_EQ(point->Advise(second->Unknown(), cookie2), CONNECT_E_ADVISELIMIT);
    // Pins the number itself, since clients in other programs may test for the value and not for
    // the name.
    EXPECT_EQ(CONNECT_E_ADVISELIMIT, HRESULT(0x80040201));
    EXPECT_EQ(cookie2, 0u);
    EXPECT_EQ(point->Unadvise(cookie1), S_OK);
    EXPECT_FALSE(hint->EventSink());
    // The place is already empty, so using the cookie a second time is an error and not a silent
    // success.
    EXPECT_EQ(point->Unadvise(cookie1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Advise(second->Unknown(), cookie2), S_OK);
    // A cookie names the place and not the sink: the second sink gets 1 again, the number the
    // first one had. A client must therefore forget its cookie once it has disconnected.
    EXPECT_EQ(cookie2, 1u);

    ComPtr<TNoDispatch> notASink(new TNoDispatch);
    quint32 cookie = 0;
    // The second sink still holds the only place, yet the answer is not CONNECT_E_ADVISELIMIT:
    // whether the object can be a sink at all is checked before the limit.
    EXPECT_EQ(point->Advise(ComPtr<IUnknown>(notASink.get()), cookie), CONNECT_E_CANNOTCONNECT);
    ComPtr<IConnectionPoint> none;
    // The events of another class are not offered by the hint, so there is no point to find.
    EXPECT_EQ(hint->FindConnectionPoint(EventsOf("MRShell"), none), CONNECT_E_NOCONNECTION);
    QUuid iid;
    EXPECT_EQ(point->GetConnectionInterface(iid), S_OK);
    EXPECT_EQ(iid, EventsOf("Hint"));
}

// A multi-sink point fires to every remaining sink, first to last; a new sink takes the first free place.
TEST(AutoFrameTest, MultiSinkPointFiresToEveryRemainingSink)
{
    ComPtr<TWindow> window(new TWindow);
    const QUuid events = EventsOf("Window");
    const ComPtr<IConnectionPoint> point = PointOf(window.get(), events);
    ComPtr<TSink> sinks[] = {ComPtr<TSink>(new TSink), ComPtr<TSink>(new TSink), ComPtr<TSink>(new TSink)};
    quint32 cookies[3] = {};
    // The three sinks take places 1, 2 and 3 in order; removing the first leaves a gap at the
    // front and not at the end.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(point->Advise(sinks[i]->Unknown(), cookies[i]), S_OK);
    EXPECT_EQ(cookies[2], 3u);
    EXPECT_EQ(point->Unadvise(cookies[0]), S_OK);
    window->FireOnResize();
    EXPECT_TRUE(sinks[0]->Events.isEmpty());
    EXPECT_EQ(sinks[1]->Events, QList<qint32>{DISPID_IWindowEvents_onResize});
    EXPECT_EQ(sinks[2]->Events, QList<qint32>{DISPID_IWindowEvents_onResize});
    ComPtr<TSink> late(new TSink);
    quint32 cookie = 0;
    ASSERT_EQ(point->Advise(late->Unknown(), cookie), S_OK);
    // The late sink gets 1 and not 4, because the search for a place starts at the front and finds
    // the gap.
    EXPECT_EQ(cookie, 1u);
    QList<QPair<quint32, ComPtr<IUnknown>>> connections;
    EXPECT_EQ(point->EnumConnections(connections), S_OK);
    // Two sinks remained and the late one joined them; empty places are not listed.
    EXPECT_EQ(connections.size(), 3);
    // The point outlives its object: a client keeps it but can no longer advise.
    window = nullptr;
    ComPtr<TSink> orphan(new TSink);
    // The point is still alive through the client's reference, so it must notice that its owner is
    // gone and must not reach into it.
    EXPECT_EQ(point->Advise(orphan->Unknown(), cookie), E_UNEXPECTED);
}

// A class derived from TWindow offers its own (single-sink) point and the window's point with any number of sinks.
TEST(AutoFrameTest, WindowClassesOfferBothPoints)
{
    ComPtr<TMirel32> application(new TMirel32);
    QList<ComPtr<IConnectionPoint>> points;
    EXPECT_EQ(application->EnumConnectionPoints(points), S_OK);
    ASSERT_EQ(points.size(), 2);
    const ComPtr<IConnectionPoint> own = PointOf(application.get(), EventsOf("Mirel32"));
    const ComPtr<IConnectionPoint> resize = PointOf(application.get(), EventsOf("Window"));
    ComPtr<TSink> a(new TSink), b(new TSink);
    quint32 ca = 0, cb = 0;
    EXPECT_EQ(own->Advise(a->Unknown(), ca), S_OK);
    EXPECT_EQ(own->Advise(b->Unknown(), cb), CONNECT_E_ADVISELIMIT);
    // The same sink may sit on both points at once, since each point keeps its own places. This
    // overwrites the cookie from the first point, which is not needed again.
    EXPECT_EQ(resize->Advise(a->Unknown(), ca), S_OK);
    EXPECT_EQ(resize->Advise(b->Unknown(), cb), S_OK);
    // Unlinked, every member that needs the application fails.
    qint32 busy = 5;
    EXPECT_EQ(application->get_mirelBusy(busy), E_UNEXPECTED);
    EXPECT_EQ(busy, 0);
    QString caption = QStringLiteral("x");
    EXPECT_EQ(application->get_caption(caption), E_UNEXPECTED);
    EXPECT_TRUE(caption.isEmpty());
}

// Classes that clients may create are registered under their ProgIDs; internal ones are not. Objects created so are
// counted, twins are not; a single-instance class serves one client.
TEST(AutoFrameTest, FactoriesInstancingAndCountedObjects)
{
    CreateClassFactories();
    ComPtr<IUnknown> object;
    EXPECT_EQ(CreateComObjectByProgID(QStringLiteral("Mirel.MapWindow"), object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CreateComObjectByProgID(QStringLiteral("Mirel.MR32Options"), object), REGDB_E_CLASSNOTREG);

    int released = 0;
    // The handler refers to a local counter, so it has to be removed before the test returns.
    SetServerObjectsReleasedHandler([&] { ++released; });
    // Other tests may have left counted objects alive, so the checks below are relative to this
    // number.
    const int before = ServerObjectCount();
    {
        const ComPtr<TMRMapWindowTools> twin(new TMRMapWindowTools);
        EXPECT_FALSE(twin->Counted());
        EXPECT_EQ(ServerObjectCount(), before);
    }
    // The ProgID is written in lower case on purpose: registration is found without regard to
    // case.
    ASSERT_EQ(CreateComObjectByProgID(QStringLiteral("mirel.mrmapwindowtools"), object), S_OK);
    EXPECT_EQ(ServerObjectCount(), before + 1);
    ComPtr<IMRMapWindowTools> tools = object.query<IMRMapWindowTools>();
    ASSERT_TRUE(tools);
    EXPECT_TRUE(dynamic_cast<TAutoObject *>(tools.get())->Counted());
    // A client-made tool object has no map windows: the pan fails, the rest answers as ever.
    EXPECT_EQ(tools->startSpecPan(0), E_UNEXPECTED);
    // Seven arguments for member 211, the second of them left empty. The last one is passed by
    // reference, so the list is read again after the call.
    QList<OleVariant> args{OleVariant(1), OleVariant(), OleVariant(1), OleVariant(0), OleVariant(5), OleVariant(6),
                           OleVariant(42)};
    OleVariant result;
    ASSERT_EQ(static_cast<IDispatch *>(tools.get())->Invoke(211, DISPATCH_METHOD, args, &result), S_OK);
    // Two results are kept apart here: Invoke returns S_OK because the call was made, while the
    // member's own answer, E_INVALIDARG, arrives as its result value.
    EXPECT_EQ(result, OleVariant::FromI4(E_INVALIDARG)) << "onMouseUp";
    EXPECT_EQ(args.value(6), OleVariant::FromI4(42)) << "resume comes back as passed";
    object = nullptr;
    // The query took a reference of its own, so the object goes, and the count falls, only when
    // both pointers are empty.
    tools = nullptr;
    EXPECT_EQ(ServerObjectCount(), before);
    // The handler runs only when the count reaches zero. If it started at 0 it went 0, 1, 0 and
    // the handler ran once; if it started at 2 it went 2, 3, 2 and the handler stayed silent.
    EXPECT_EQ(released, before == 0 ? 1 : 0);
    SetServerObjectsReleasedHandler(nullptr);

    ComPtr<IUnknown> first, second;
    EXPECT_EQ(CreateComObjectByProgID(QStringLiteral("Mirel.Mirel32"), first), S_OK);
    EXPECT_TRUE(first.query<IMirel32>());
    EXPECT_EQ(CreateComObjectByProgID(QStringLiteral("Mirel.Mirel32"), second), REGDB_E_CLASSNOTREG)
        << "served once: a further client starts another program";
    // Fresh factories forget that the class has been served, so it can be created once more.
    CreateClassFactories();
    EXPECT_EQ(CreateComObjectByProgID(QStringLiteral("Mirel.Mirel32"), second), S_OK);
    // The creation just above used up the class again; this leaves unused factories for the tests
    // that follow.
    CreateClassFactories();
}

// Every class that binds its members binds every member of its interfaces with matching parameters.
TEST(AutoFrameTest, BoundClassesBindEveryMember)
{
    CreateClassFactories();
    QStringList fullyBound;
    for (TAutoObjectFactory *factory : TAutoObjectFactory::Factories()) {
        const ComPtr<TAutoObject> object = factory->CreateTwin();
        ASSERT_TRUE(object) << factory->CoClass().Name;
        // Walks from the binding of the most derived interface to those of its bases. A class
        // without a binding skips the loop and is missing from the final list.
        for (const TDispatchBinding *binding = object->DispatchBinding(); binding; binding = binding->Base()) {
            const TInterfaceDesc &intf = binding->Interface();
            // The binding serves the class's interface or one of its bases.
            bool ofTheClass = false;
            // Interfaces are compared by address, which relies on the type library holding one
            // description for each of them.
            for (const TInterfaceDesc *i = &factory->DefaultInterface(); i; i = i->BaseInterface())
                ofTheClass = ofTheClass || i == &intf;
            EXPECT_TRUE(ofTheClass) << factory->CoClass().Name << " binds " << intf.Name;
            // Equal counts, together with every described member being found below, also rule out
            // bindings for members that the description does not know.
            EXPECT_EQ(binding->Members().size(), intf.Members.size()) << intf.Name;
            if (binding->Base()) {
                // Each step down the bindings must match one step of interface inheritance, so a
                // level left out in between is noticed.
                EXPECT_EQ(&binding->Base()->Interface(), intf.BaseInterface()) << intf.Name;
            }
            for (const TMemberDesc &m : intf.Members) {
                // The id alone is not enough: a property's getter and setter share it, as 13 does
                // for the hint, and only the kind separates them.
                const TMemberBinding *b = binding->Find(m.DispID, m.Kind);
                ASSERT_TRUE(b) << intf.Name << "." << m.Name << " is not bound";
                // Must stop the test on a mismatch, because the loop below indexes both lists with
                // the same number.
                ASSERT_EQ(b->Signature.size(), m.Params.size()) << intf.Name << "." << m.Name;
                for (size_t i = 0; i < m.Params.size(); ++i) {
                    const TParamDesc &p = m.Params[i];
                    const TArgSignature &s = b->Signature[i];
                    EXPECT_EQ(s.ByRef, p.IsOut()) << intf.Name << "." << m.Name << " parameter " << p.Name;
                    // Result codes and enumerations travel as 32-bit integers, so the C++ side
                    // shows I4 where the description names the finer type.
                    TVarKind expected = p.Type.Kind;
                    if (expected == TVarKind::HRESULT || expected == TVarKind::Enum)
                        expected = TVarKind::I4;
                    EXPECT_EQ(int(s.Kind), int(expected)) << intf.Name << "." << m.Name << " parameter " << p.Name;
                    // The kind says only that some interface is passed; the name must match too,
                    // or a member could take the wrong one unnoticed.
                    if (p.Type.Kind == TVarKind::Interface) {
                        EXPECT_STREQ(s.InterfaceName, p.Type.Name) << intf.Name << "." << m.Name;
                    }
                }
            }
        }
        // Only a class whose own default interface is bound is listed; one that binds just a base
        // interface passes the checks above but stays out.
        if (object->DispatchBinding() && &object->DispatchBinding()->Interface() == &factory->DefaultInterface())
            fullyBound << QLatin1String(factory->CoClass().Name);
    }
    // The sort is case-sensitive and puts digits before capitals and capitals before small
    // letters, so "MR32Options" comes before "MRShell" and that before "MapLegend". New names in
    // the expected list must keep this order.
    fullyBound.sort();
    EXPECT_EQ(fullyBound, (QStringList{QStringLiteral("DBWindow"), QStringLiteral("DBWindows"),
                                       QStringLiteral("Hint"), QStringLiteral("IMRProjectRes"),
                                       QStringLiteral("MR32CommonOptions"), QStringLiteral("MR32EditOptions"),
                                       QStringLiteral("MR32Options"), QStringLiteral("MRCartoConnector"),
                                       QStringLiteral("MRColorTransferItem"), QStringLiteral("MRColorTransfers"),
                                       QStringLiteral("MRDataItem"), QStringLiteral("MRDataTree"),
                                       QStringLiteral("MRMapWindowTools"), QStringLiteral("MRProject"),
                                       QStringLiteral("MRShell"), QStringLiteral("MRStyleLibs"),
                                       QStringLiteral("MRStyleLibsItem"), QStringLiteral("MRStyleTransferItem"),
                                       QStringLiteral("MRStyleTransfers"), QStringLiteral("MRSymbolTransferItem"),
                                       QStringLiteral("MRSymbolTransfers"), QStringLiteral("MapLegend"),
                                       QStringLiteral("MapLegendItem"), QStringLiteral("MapWindow"),
                                       QStringLiteral("MapWindows"), QStringLiteral("Mirel32"),
                                       QStringLiteral("MirelAtlas"), QStringLiteral("MirelPellin"),
                                       QStringLiteral("NamedViewPort"), QStringLiteral("NamedViewPorts"),
                                       QStringLiteral("ViewPorts"), QStringLiteral("Window"),
                                       QStringLiteral("ZoomWindow")}));
}

TEST(AutoFrameTest, DefaultArgumentsOfOptionalParameters)
{
    const TMemberDesc *member = MirelTypeLib().FindInterface(QStringLiteral("IMirel32"))->FindMember(53, TInvokeKind::Func);
    ASSERT_TRUE(member);
    // The default is a text of two quote characters, exactly as the description gives it, and not
    // an empty text.
    EXPECT_EQ(DefaultArgument(member->Params[1]), OleVariant(QStringLiteral("''")));
    const TMemberDesc *zoom = MirelTypeLib().FindInterface(QStringLiteral("IMRShell"))->FindMember(212, TInvokeKind::Func);
    ASSERT_TRUE(zoom);
    // The sixth parameter has a numeric default, which must arrive as an I4 and not as text.
    EXPECT_EQ(DefaultArgument(zoom->Params[5]), OleVariant::FromI4(1));
}
