/*
 * Serves late-bound clients from the type description: factories create the objects, each object
 * resolves names and calls against its coclass's default interface, and connection points carry
 * events back to the clients' sinks. A call runs from Invoke through the class's TDispatchBinding
 * to a thunk that converts the variants; an exception on the way ends as a failure code plus error
 * information. An object holds references to its connection points, while they point back with a
 * plain pointer that its destructor clears. The factory list, the object count, the handlers and
 * the help file are shared by the whole program. A factory must be announced before CreateInstance
 * can succeed.
 */
#include "automation/uAutoObject.h"

#include "outside/uComFactory.h"
#include "platform/uPlatformLog.h"

namespace {
// The list is built on the first call, so a factory constructed during static initialisation
// elsewhere still finds it ready.
std::vector<TAutoObjectFactory *> &FactoryList()
{
    static std::vector<TAutoObjectFactory *> list;
    return list;
}

// Raised in CreateInstance and lowered in ~TAutoObject, in both places tied to FCounted, so twins
// never touch it.
int CountedObjects = 0;
std::function<void()> &ReleasedHandler()
{
    static std::function<void()> handler;
    return handler;
}

std::function<void(TAutoObject *)> &EndHandler()
{
    static std::function<void(TAutoObject *)> handler;
    return handler;
}

QString &HelpFile()
{
    static QString file;
    return file;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TConnectionPoint: the sinks of one event interface of an object. Places are kept: an unadvised sink leaves its
// place empty and the next advise takes the first empty place; the cookie of a sink is its place + 1.

class TConnectionPoint : public TComObject, public IConnectionPoint {
public:
    TConnectionPoint(TAutoObject *Owner, const QUuid &IID, TSinkMode Mode)
        : FOwner(Owner)
        , FIID(IID)
        , FMode(Mode)
    {
    }

    const QUuid &IID() const { return FIID; }
    // A client may hold the point longer than the object lives. Afterwards Advise answers
    // E_UNEXPECTED, and Unadvise still empties the place but reports to nobody.
    void Detach() { FOwner = nullptr; }

    HRESULT GetConnectionInterface(QUuid &IID) override
    {
        IID = FIID;
        return S_OK;
    }

    HRESULT Advise(const ComPtr<IUnknown> &Sink, quint32 &Cookie) override
    {
        // 0 is never a valid cookie, so a caller that ignores the failure code cannot unadvise
        // another client's sink with it.
        Cookie = 0;
        const ComPtr<IDispatch> sink = Sink.query<IDispatch>();
        if (!sink) return CONNECT_E_CANNOTCONNECT;
        if (!FOwner) return E_UNEXPECTED;
        // An empty place is a nil entry, so searching for nil finds the first one. With sinks at
        // cookies 1, 2 and 3, unadvising 2 empties index 1; the next advise finds place 1 and gets
        // cookie 2 again, while 1 and 3 stay valid.
        qsizetype place = FSinks.indexOf(ComPtr<IDispatch>());
        if (place < 0) {
            // Reached when no place is empty. In Single mode a non-empty list then means that its
            // one place is taken, so the list never grows beyond one entry; after an unadvise the
            // search above finds place 0 and a new sink is accepted.
            if (FMode == TSinkMode::Single && !FSinks.isEmpty()) return CONNECT_E_ADVISELIMIT;
            FSinks.append(sink);
            place = FSinks.size() - 1;
        } else {
            FSinks[place] = sink;
        }
        Cookie = quint32(place + 1);
        FOwner->SinkChanged(this, sink);
        return S_OK;
    }

    HRESULT Unadvise(quint32 Cookie) override
    {
        // The zero test must come first, because Cookie - 1 would wrap around. An emptied place
        // also counts as no connection, so unadvising the same cookie twice fails the second time
        // unless a new sink has taken the place.
        if (Cookie == 0 || Cookie > quint32(FSinks.size()) || !FSinks[Cookie - 1]) return CONNECT_E_NOCONNECTION;
        // The entry is cleared and not removed: removal would shift the later sinks and make their
        // cookies wrong.
        FSinks[Cookie - 1] = nullptr;
        if (FOwner) FOwner->SinkChanged(this, nullptr);
        return S_OK;
    }

    HRESULT EnumConnections(QList<QPair<quint32, ComPtr<IUnknown>>> &Connections) override
    {
        Connections.clear();
        for (qsizetype i = 0; i < FSinks.size(); ++i)
            if (FSinks[i]) Connections.append({quint32(i + 1), ComPtr<IUnknown>(FSinks[i].get())});
        return S_OK;
    }

    void Fire(qint32 DispID, const QList<OleVariant> &Args)
    {
        // A sink may unadvise (or advise another) while it handles the event: walk a copy.
        const QList<ComPtr<IDispatch>> sinks = FSinks;
        for (const ComPtr<IDispatch> &sink : sinks) {
            if (!sink) continue;
            // Invoke takes the arguments by non-const reference, so each sink gets its own copy
            // and cannot change what the next one receives.
            QList<OleVariant> args = Args;
            try {
                const HRESULT hr = sink->Invoke(DispID, DISPATCH_METHOD, args, nullptr);
                if (FAILED(hr))
                    PlatformLog(64, AutomationLogSource,
                                QStringLiteral("event %1 - the sink answered %2").arg(DispID).arg(SysErrorMessage(hr)));
            } catch (const std::exception &e) {
                PlatformLog(16, AutomationLogSource, QStringLiteral("event %1 - error: %2").arg(DispID).arg(e.what()));
            } catch (...) {
                PlatformLog(16, AutomationLogSource, QStringLiteral("event %1 - error in the sink").arg(DispID));
            }
        }
    }

private:
    // Not a counted reference: the object already holds its points, and a counted pointer back
    // would keep both alive for ever.
    TAutoObject *FOwner;
    QUuid FIID;
    TSinkMode FMode;
    QList<ComPtr<IDispatch>> FSinks;
};

// ---------------------------------------------------------------------------------------------------------------
// TAutoObjectFactory

TAutoObjectFactory::TAutoObjectFactory(const char *CoClass, std::function<TAutoObject *()> Create)
    : FCreate(std::move(Create))
{
    const TTypeLibDesc &lib = MirelTypeLib();
    FCoClass = lib.FindCoClass(QLatin1String(CoClass));
    // The names must exist in the type description. The assertion checks the coclass in debug
    // builds only, and the next lines dereference it.
    Q_ASSERT_X(FCoClass, "TAutoObjectFactory", CoClass);
    FDefault = lib.FindInterface(QLatin1String(FCoClass->DefaultInterface));
    FEvents = lib.FindInterface(QLatin1String(FCoClass->EventsInterface));
    FactoryList().push_back(this);
}

const std::vector<TAutoObjectFactory *> &TAutoObjectFactory::Factories()
{
    return FactoryList();
}

// The match is exact and case-sensitive; nullptr when no factory made so far serves the coclass.
TAutoObjectFactory *TAutoObjectFactory::Find(const QString &CoClass)
{
    for (TAutoObjectFactory *factory : FactoryList())
        if (CoClass == QLatin1String(factory->CoClass().Name)) return factory;
    return nullptr;
}

HRESULT TAutoObjectFactory::CreateInstance(ComPtr<IUnknown> &Object)
{
    Object = nullptr;
    if (Instancing() == TInstancing::Internal || !FAnnounced) return REGDB_E_CLASSNOTREG;
    try {
        ComPtr<TAutoObject> object(FCreate());
        if (!object) return E_FAIL;
        // The flag and the count change together, and only after FCreate has delivered an object,
        // so a constructor that throws leaves the count as it was.
        object->FCounted = true;
        ++CountedObjects;
        Object = ComPtr<IUnknown>(static_cast<IDispatch *>(object.get()));
    } catch (const EOleError &e) {
        PlatformLog(16, AutomationLogSource, QStringLiteral("%1 - error: %2").arg(ProgID(), e.Message()));
        // An exception may carry a code that does not signal failure. E_FAIL replaces it, so the
        // caller never sees success with an empty Object.
        return FAILED(e.ErrorCode()) ? e.ErrorCode() : E_FAIL;
    } catch (const std::exception &e) {
        PlatformLog(16, AutomationLogSource,
                    QStringLiteral("%1 - error: %2").arg(ProgID(), QString::fromUtf8(e.what())));
        return E_FAIL;
    }
    // A single-instance class serves its one client; a further client is served by another program.
    if (Instancing() == TInstancing::SingleInstance) Revoke();
    return S_OK;
}

// Checks neither the instancing nor the announcement, so internal classes work here too.
// Exceptions from FCreate reach the caller, unlike in CreateInstance.
ComPtr<TAutoObject> TAutoObjectFactory::CreateTwin()
{
    return ComPtr<TAutoObject>(FCreate());
}

void TAutoObjectFactory::Announce()
{
    if (Instancing() == TInstancing::Internal) return;
    // CreateInstance refuses while this is false, so it is set before the registry can call the
    // creator. Announcing again after a Revoke lets a single-instance class serve one more client.
    FAnnounced = true;
    RegisterComClass(ProgID(), [this]() -> ComPtr<IUnknown> {
        ComPtr<IUnknown> object;
        const HRESULT hr = CreateInstance(object);
        // The creator returns an object and has no result code, so a failure travels as an
        // exception that carries the HRESULT.
        if (FAILED(hr)) throw EOleError(QStringLiteral("%1: %2").arg(ProgID(), SysErrorMessage(hr)), hr);
        return object;
    });
}

void TAutoObjectFactory::Revoke()
{
    if (!FAnnounced) return;
    FAnnounced = false;
    RegisterComClass(ProgID(), {});
}

int ServerObjectCount()
{
    return CountedObjects;
}

void SetServerObjectsReleasedHandler(std::function<void()> Handler)
{
    ReleasedHandler() = std::move(Handler);
}

void SetAutoObjectEndHandler(std::function<void(TAutoObject *)> Handler)
{
    EndHandler() = std::move(Handler);
}

QString ServerHelpFile()
{
    return HelpFile();
}

void SetServerHelpFile(const QString &FileName)
{
    HelpFile() = FileName;
}

// ---------------------------------------------------------------------------------------------------------------
// TDispatchBinding

TDispatchBinding::TDispatchBinding(const char *Interface, std::vector<TMemberBinding> Members,
                                   const TDispatchBinding *Base)
    : FInterface(MirelTypeLib().FindInterface(QLatin1String(Interface)))
    , FMembers(std::move(Members))
    , FBase(Base)
{
    Q_ASSERT_X(FInterface, "TDispatchBinding", Interface);
}

// The kind is part of the key because a getter and a setter share one dispatch id. Own members are
// searched before the base's, so a member with the same id and kind hides the base's.
const TMemberBinding *TDispatchBinding::Find(qint32 DispID, TInvokeKind Kind) const
{
    for (const TMemberBinding &member : FMembers)
        if (member.DispID == DispID && member.Kind == Kind) return &member;
    return FBase ? FBase->Find(DispID, Kind) : nullptr;
}

namespace AutoBinding {
// Empty and null give nil; other values that are not interfaces raise, which the thunk turns into
// DISP_E_TYPEMISMATCH.
ComPtr<IUnknown> InterfaceFrom(const OleVariant &V)
{
    if (V.IsEmpty() || V.IsNull()) return {};
    if (!V.IsInterface())
        throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (Unknown)")
                                .arg(OleVariant::TypeName(V.VType())));
    return V.AsUnknown();
}

void RaiseNoInterface(const char *Name)
{
    throw EVariantError(QStringLiteral("The object does not have the interface %1").arg(QLatin1String(Name)));
}
} // namespace AutoBinding

// Numbers are read as decimal text, and text that does not parse gives 0, so an enum default must
// be written as its number. For a BOOL, "-1" gives true and "0" false. Kinds without a case give
// an empty variant.
OleVariant DefaultArgument(const TParamDesc &Param)
{
    const QString text = QString::fromLatin1(Param.Default);
    switch (Param.Type.Kind) {
    case TVarKind::I4:
    case TVarKind::HRESULT:
    case TVarKind::Enum:
        return OleVariant::FromI4(text.toInt());
    case TVarKind::UI4:
        return OleVariant::FromUI4(text.toUInt());
    case TVarKind::R8:
        return OleVariant::FromDouble(text.toDouble());
    case TVarKind::BOOL:
        return OleVariant::FromBool(text.toInt() != 0);
    case TVarKind::BSTR:
        return OleVariant::FromString(text);
    default:
        return OleVariant();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TAutoObject

TAutoObject::TAutoObject(TAutoObjectFactory &Factory, TSinkMode SinkMode)
    : FFactory(&Factory)
    , FSinkMode(SinkMode)
{
}

TAutoObject::~TAutoObject()
{
    // The derived destructors have already run, so the handler gets an object of which only the
    // TAutoObject part is left: it may use the pointer as a key or ask for the factory, but
    // virtual calls no longer reach the derived class.
    if (EndHandler()) {
        try {
            EndHandler()(this);
        } catch (const std::exception &e) {
            PlatformLog(16, AutomationLogSource,
                        QStringLiteral("end of %1 - error: %2").arg(Factory().ProgID(), e.what()));
        }
    }
    for (const ComPtr<TConnectionPoint> &point : FPoints)
        point->Detach();
    // The decrement is evaluated only for counted objects. With two client objects, the first to
    // end takes the count from 2 to 1 and nothing happens; the second takes it to 0 and the
    // handler runs.
    if (FCounted && --CountedObjects == 0 && ReleasedHandler()) ReleasedHandler()();
}

void TAutoObject::Initialize()
{
    AddConnectionPoint(Factory().EventsInterface().IID, FSinkMode);
}

void TAutoObject::EventSinkChanged(const ComPtr<IDispatch> &Sink)
{
    FEventSink = Sink;
}

void TAutoObject::AddConnectionPoint(const QUuid &IID, TSinkMode Mode)
{
    // An interface that already has a point is left alone, so the mode given first stays in force.
    if (!PointOf(IID)) FPoints.push_back(ComPtr<TConnectionPoint>(new TConnectionPoint(this, IID, Mode)));
}

// Initialize is virtual and would not reach an override from the base constructor, so it waits for
// the first use of the points. The flag is set beforehand, so that a use of the points inside
// Initialize does not start it again.
void TAutoObject::EnsureInitialized()
{
    if (FInitialized) return;
    FInitialized = true;
    Initialize();
}

TConnectionPoint *TAutoObject::PointOf(const QUuid &IID)
{
    for (const ComPtr<TConnectionPoint> &point : FPoints)
        if (point->IID() == IID) return point.get();
    return nullptr;
}

void TAutoObject::SinkChanged(TConnectionPoint *Point, const ComPtr<IDispatch> &Sink)
{
    // Sinks on further points that a class adds do not pass this test and leave EventSink()
    // unchanged.
    if (Point->IID() == Factory().EventsInterface().IID) EventSinkChanged(Sink);
}

HRESULT TAutoObject::FindConnectionPoint(const QUuid &IID, ComPtr<IConnectionPoint> &Point)
{
    EnsureInitialized();
    Point = nullptr;
    if (TConnectionPoint *point = PointOf(IID)) {
        Point = ComPtr<IConnectionPoint>(point);
        return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT TAutoObject::EnumConnectionPoints(QList<ComPtr<IConnectionPoint>> &Points)
{
    EnsureInitialized();
    Points.clear();
    for (const ComPtr<TConnectionPoint> &point : FPoints)
        Points.append(ComPtr<IConnectionPoint>(point.get()));
    return S_OK;
}

void TAutoObject::FireEvent(const QUuid &EventsIID, qint32 DispID, const QList<OleVariant> &Args)
{
    EnsureInitialized();
    // The point may end with the object while a sink handles the event.
    if (ComPtr<TConnectionPoint> point {PointOf(EventsIID)}) point->Fire(DispID, Args);
}

// The first name is the member, the others are its parameters. For a member with parameters a and
// b, the names {member, "B"} give {its dispatch id, 1}. An unknown parameter keeps DISPID_UNKNOWN
// and makes the result DISP_E_UNKNOWNNAME, but the remaining names are still resolved.
HRESULT TAutoObject::GetIDsOfNames(const QStringList &Names, QList<qint32> &DispIDs)
{
    DispIDs = QList<qint32>(Names.size(), DISPID_UNKNOWN);
    if (Names.isEmpty()) return DISP_E_UNKNOWNNAME;
    const TInterfaceDesc &intf = Factory().DefaultInterface();
    qint32 dispId = DISPID_UNKNOWN;
    if (!intf.FindDispID(Names.first(), dispId)) return DISP_E_UNKNOWNNAME;
    DispIDs[0] = dispId;
    // The parameters are named by their positions in the member (the method or getter, else the setter).
    const TMemberDesc *member = intf.FindMember(dispId, TInvokeKind::Func);
    if (!member) member = intf.FindMember(dispId, TInvokeKind::PropertyGet);
    if (!member) member = intf.FindMember(dispId, TInvokeKind::PropertyPut);
    HRESULT hr = S_OK;
    for (qsizetype i = 1; i < Names.size(); ++i) {
        bool found = false;
        for (size_t p = 0; member && p < member->Params.size(); ++p)
            if (Names[i].compare(QLatin1String(member->Params[p].Name), Qt::CaseInsensitive) == 0) {
                DispIDs[i] = qint32(p);
                found = true;
                break;
            }
        if (!found) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT TAutoObject::Invoke(qint32 DispID, quint16 Flags, QList<OleVariant> &Args, OleVariant *Result)
{
    if (Result) *Result = OleVariant();
    const TInterfaceDesc &intf = Factory().DefaultInterface();
    const TMemberDesc *member = nullptr;
    // A put is looked up only as a setter, whatever other flags are set. When a client passes
    // method and get together, the method wins and the getter is the fallback.
    if (Flags & DISPATCH_PROPERTYPUT) {
        member = intf.FindMember(DispID, TInvokeKind::PropertyPut);
    } else {
        if (Flags & DISPATCH_METHOD) member = intf.FindMember(DispID, TInvokeKind::Func);
        if (!member && (Flags & DISPATCH_PROPERTYGET)) member = intf.FindMember(DispID, TInvokeKind::PropertyGet);
    }
    if (!member) return DISP_E_MEMBERNOTFOUND;
    const TDispatchBinding *binding = DispatchBinding();
    const TMemberBinding *bound = binding ? binding->Find(DispID, member->Kind) : nullptr;
    // The thunk reads one slot per entry of its signature, so a count that differs from the
    // description would send it past the end of argSlots.
    if (!bound || bound->Signature.size() != member->Params.size()) return DISP_E_MEMBERNOTFOUND;

    const qsizetype count = member->ArgumentCount();
    if (Args.size() > count) return DISP_E_BADPARAMCOUNT;
    // Args runs in parameter order, so only trailing arguments can be missing. With one argument
    // given for three parameters, the second with default "5" and the third an out parameter, an
    // I4 of 5 and an empty variant are appended.
    for (qsizetype i = Args.size(); i < count; ++i) {
        const TParamDesc &param = member->Params[size_t(i)];
        if (param.Dir == TParamDir::Out)
            Args.append(OleVariant());
        else if (param.Default)
            Args.append(DefaultArgument(param));
        else
            return DISP_E_PARAMNOTFOUND;
    }
    // The slots point into Args, so they are taken only after the list has its final length; a
    // later append could move the elements.
    std::vector<OleVariant *> argSlots(member->Params.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (member->Params[size_t(i)].Dir == TParamDir::Out) Args[i] = OleVariant();
        argSlots[size_t(i)] = &Args[i];
    }
    OleVariant retval;
    // The retval is not a caller's argument: it has the last slot, and the thunk writes it to this
    // local variable.
    if (member->RetVal()) argSlots.back() = &retval;

    HRESULT hr;
    try {
        // The thunk answers failed conversions itself with DISP_E_TYPEMISMATCH. What arrives in
        // the handler below comes mainly from the member's body.
        hr = bound->Call(this, argSlots.data());
    } catch (...) {
        hr = HandleException();
    }
    // The retval is handed over on success only, while out arguments are written back to Args even
    // when the member answers a failure code.
    if (Result && member->RetVal() && SUCCEEDED(hr)) *Result = retval;
    return hr;
}

HRESULT TAutoObject::HandleException() const
{
    HRESULT code = E_UNEXPECTED;
    QString message;
    quint32 helpContext = 0;
    try {
        // Rethrows the current exception to sort it by type, so this method must be called from
        // inside a catch block; without an active exception the program would terminate. Handlers
        // are tried in order, so the more specific types must stay first.
        throw;
    } catch (const EOleError &e) {
        // A code that does not signal failure is ignored and E_UNEXPECTED stays, so a thrown
        // exception is never reported as success.
        if (FAILED(e.ErrorCode())) code = e.ErrorCode();
        message = e.Message();
        helpContext = e.HelpContext();
    } catch (const Exception &e) {
        message = e.Message();
        helpContext = e.HelpContext();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = SysErrorMessage(E_UNEXPECTED);
    }
    SetFailureReason(message, helpContext);
    return code;
}

void TAutoObject::SetFailureReason(const QString &Description, quint32 HelpContext) const
{
    TErrorInfo info;
    // The default interface is named even when the failing member belongs to a base interface.
    info.IID = Factory().DefaultInterface().IID;
    info.Source = Factory().ProgID();
    info.Description = Description;
    info.HelpFile = ServerHelpFile();
    info.HelpContext = HelpContext;
    SetErrorInfo(info);
}

// Inside Guard or Invoke this ends in HandleException, which answers the E_UNEXPECTED carried here
// and makes the text the error description.
void TAutoObject::RaiseNoOwner() const
{
    throw EOleError(QStringLiteral("%1: the object it serves no longer exists").arg(Factory().ProgID()), E_UNEXPECTED);
}
