// The frame of every automation class of mirel32.
//
// TAutoObject is the base of the automation objects: a reference-counted object (TComObject) that knows its class
// factory and through it its coclass and interfaces in the type description, answers late-bound calls
// (GetIDsOfNames, Invoke) through its class's dispatch binding, offers connection points for its event interface
// and turns exceptions inside its members into failure codes with the thread's error information.
//
// Most automation objects are twins: an internal object creates its twin directly (not through the factory, and not
// counted among the server's objects), hands it a back reference, keeps one interface reference and, before it
// goes, clears the back reference and releases its reference. A twin whose internal object is gone answers
// E_UNEXPECTED.
//
// Member shapes: a method is HRESULT name(...), a property getter HRESULT get_<name>(T &Value), a setter
// HRESULT put_<name>(T Value); texts are QString, variants OleVariant, interfaces ComPtr<I>. Out parameters are
// cleared before the body runs. Each automation interface names itself in InterfaceName, as the type description
// knows it.
#pragma once

#include "automation/uMirelTypeLib.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

class TAutoObject;
class TConnectionPoint;
class TDispatchBinding;

// The source of the log lines of the automation server itself: its objects, its start and end, and the bus bridge.
inline const QString AutomationLogSource = QStringLiteral("Automation");

// ---------------------------------------------------------------------------------------------------------------
// Class factories

// One factory per automation class, made on first use and kept for the whole run. A class that clients may create
// (single or multi instance) is announced under its ProgID in the ProgID registry (outside/uComFactory.h) by
// Announce(); internal classes never are, so a client's creation of them fails with REGDB_E_CLASSNOTREG.
class TAutoObjectFactory {
public:
    // The factory of the coclass named CoClass in the type description; Create makes a new object of the class.
    TAutoObjectFactory(const char *CoClass, std::function<TAutoObject *()> Create);
    TAutoObjectFactory(const TAutoObjectFactory &) = delete;
    TAutoObjectFactory &operator=(const TAutoObjectFactory &) = delete;

    const TCoClassDesc &CoClass() const { return *FCoClass; }
    const TInterfaceDesc &DefaultInterface() const { return *FDefault; }
    // Never nullptr: every coclass of the library has its event interface.
    const TInterfaceDesc &EventsInterface() const { return *FEvents; }
    TInstancing Instancing() const { return FCoClass->Instancing; }
    QString ProgID() const { return QString::fromLatin1(FCoClass->ProgID); }

    // A new object as a client creates it, counted among the server's objects. REGDB_E_CLASSNOTREG for an internal
    // class and for a single-instance class that has served its one client (until it is announced again).
    HRESULT CreateInstance(ComPtr<IUnknown> &Object);
    // A new object as an internal object creates its twin: not counted.
    ComPtr<TAutoObject> CreateTwin();
    // Enters a class that clients may create into the ProgID registry; Revoke takes it out again.
    void Announce();
    void Revoke();
    bool Announced() const { return FAnnounced; }

    // Every factory made so far, in the order they were made.
    static const std::vector<TAutoObjectFactory *> &Factories();
    static TAutoObjectFactory *Find(const QString &CoClass);

private:
    const TCoClassDesc *FCoClass = nullptr;
    const TInterfaceDesc *FDefault = nullptr;
    const TInterfaceDesc *FEvents = nullptr;
    std::function<TAutoObject *()> FCreate;
    bool FAnnounced = false;
};

// The objects that clients created through a factory and still hold. When their number falls to zero, Handler
// runs (a program started for a client then ends itself).
int ServerObjectCount();
void SetServerObjectsReleasedHandler(std::function<void()> Handler);

// Runs when an automation object ends, before it is gone (the bus bridge forgets the object's path). One handler;
// an empty one removes it.
void SetAutoObjectEndHandler(std::function<void(TAutoObject *Object)> Handler);

// The help file named in the error information of failed members (empty: none).
QString ServerHelpFile();
void SetServerHelpFile(const QString &FileName);

// ---------------------------------------------------------------------------------------------------------------
// Dispatch bindings: which C++ member answers each (dispatch id, invoke kind) of an interface. A binding covers
// every member of its interface; Base is the binding of the base interface, when there is one.

namespace AutoBinding {
// Slots[i] is the variant of parameter i (the retval included, last); in-values are read from them, out-values
// written back.
using TThunk = HRESULT (*)(IDispatch *Self, OleVariant *const *Slots);
} // namespace AutoBinding

// What a C++ parameter is: its value kind, the interface it names (for interfaces) and whether it is passed by
// reference (out, in/out or retval).
struct TArgSignature {
    TVarKind Kind = TVarKind::VARIANT;
    const char *InterfaceName = nullptr;
    bool ByRef = false;
};

struct TMemberBinding {
    qint32 DispID = 0;
    TInvokeKind Kind = TInvokeKind::Func;
    AutoBinding::TThunk Call = nullptr;
    std::vector<TArgSignature> Signature;
};

class TDispatchBinding {
public:
    TDispatchBinding(const char *Interface, std::vector<TMemberBinding> Members,
                     const TDispatchBinding *Base = nullptr);
    const TInterfaceDesc &Interface() const { return *FInterface; }
    const TDispatchBinding *Base() const { return FBase; }
    const std::vector<TMemberBinding> &Members() const { return FMembers; }
    // The binding of a member of this interface or of a base.
    const TMemberBinding *Find(qint32 DispID, TInvokeKind Kind) const;

private:
    const TInterfaceDesc *FInterface = nullptr;
    std::vector<TMemberBinding> FMembers;
    const TDispatchBinding *FBase = nullptr;
};

// The conversion of one C++ parameter type to and from the variants of late-bound calls. A value that cannot be
// converted raises EVariantError (the call then answers DISP_E_TYPEMISMATCH).
namespace AutoBinding {
template<class T> struct TValue;

template<> struct TValue<qint32> {
    static constexpr TVarKind Kind = TVarKind::I4;
    static const char *Name() { return nullptr; }
    static qint32 From(const OleVariant &V) { return V.AsInteger(); }
    static OleVariant To(qint32 V) { return OleVariant::FromI4(V); }
};
template<> struct TValue<quint32> {
    static constexpr TVarKind Kind = TVarKind::UI4;
    static const char *Name() { return nullptr; }
    static quint32 From(const OleVariant &V) { return V.AsLongWord(); }
    static OleVariant To(quint32 V) { return OleVariant::FromUI4(V); }
};
template<> struct TValue<double> {
    static constexpr TVarKind Kind = TVarKind::R8;
    static const char *Name() { return nullptr; }
    static double From(const OleVariant &V) { return V.AsDouble(); }
    static OleVariant To(double V) { return OleVariant::FromDouble(V); }
};
template<> struct TValue<bool> {
    static constexpr TVarKind Kind = TVarKind::BOOL;
    static const char *Name() { return nullptr; }
    static bool From(const OleVariant &V) { return V.AsBoolean(); }
    static OleVariant To(bool V) { return OleVariant::FromBool(V); }
};
template<> struct TValue<QString> {
    static constexpr TVarKind Kind = TVarKind::BSTR;
    static const char *Name() { return nullptr; }
    static QString From(const OleVariant &V) { return V.IsNull() ? QString() : V.AsString(); }
    static OleVariant To(const QString &V) { return OleVariant::FromString(V); }
};
template<> struct TValue<OleVariant> {
    static constexpr TVarKind Kind = TVarKind::VARIANT;
    static const char *Name() { return nullptr; }
    static OleVariant From(const OleVariant &V) { return V; }
    static OleVariant To(const OleVariant &V) { return V; }
};
// An interface: empty and null variants are nil, interface variants must hold an object that has it.
ComPtr<IUnknown> InterfaceFrom(const OleVariant &V);
[[noreturn]] void RaiseNoInterface(const char *Name);
template<class I> struct TValue<ComPtr<I>> {
    static constexpr TVarKind Kind = std::is_same_v<I, IUnknown> ? TVarKind::UNKNOWN : TVarKind::Interface;
    static const char *Name()
    {
        if constexpr (std::is_same_v<I, IUnknown>)
            return nullptr;
        else
            return I::InterfaceName;
    }
    static ComPtr<I> From(const OleVariant &V)
    {
        const ComPtr<IUnknown> object = InterfaceFrom(V);
        if constexpr (std::is_same_v<I, IUnknown>) {
            return object;
        } else {
            if (!object) return {};
            ComPtr<I> result = object.template query<I>();
            if (!result) RaiseNoInterface(I::InterfaceName);
            return result;
        }
    }
    static OleVariant To(const ComPtr<I> &V)
    {
        if constexpr (std::is_same_v<I, IUnknown>)
            return OleVariant::FromUnknown(V);
        else
            return OleVariant::FromDispatch(ComPtr<IDispatch>(V.get()));
    }
};

// A C++ parameter type: the value it stores and whether it is passed by reference.
template<class A> struct TArg {
    using Storage = std::remove_cvref_t<A>;
    static constexpr bool ByRef = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;
};

template<class F> struct TMember;
template<class C, class... A> struct TMember<HRESULT (C::*)(A...)> {
    using Class = C;
    static std::vector<TArgSignature> Signature()
    {
        return {TArgSignature {TValue<typename TArg<A>::Storage>::Kind, TValue<typename TArg<A>::Storage>::Name(),
                               TArg<A>::ByRef}...};
    }
    template<auto Fn, std::size_t... I>
    static HRESULT Call(C *Object, OleVariant *const *Slots, std::index_sequence<I...>)
    {
        std::tuple<typename TArg<A>::Storage...> values;
        try {
            ((std::get<I>(values) = TValue<typename TArg<A>::Storage>::From(*Slots[I])), ...);
        } catch (const Exception &) {
            return DISP_E_TYPEMISMATCH;
        }
        const HRESULT hr = (Object->*Fn)(std::get<I>(values)...);
        (
            [&] {
                if constexpr (TArg<A>::ByRef) *Slots[I] = TValue<typename TArg<A>::Storage>::To(std::get<I>(values));
            }(),
            ...);
        return hr;
    }
    template<auto Fn> static HRESULT Thunk(IDispatch *Self, OleVariant *const *Slots)
    {
        C *object = dynamic_cast<C *>(Self);
        if (!object) return E_NOINTERFACE;
        return Call<Fn>(object, Slots, std::index_sequence_for<A...> {});
    }
};

template<auto Fn> TMemberBinding Bind(qint32 DispID, TInvokeKind Kind)
{
    using M = TMember<decltype(Fn)>;
    return TMemberBinding {DispID, Kind, &M::template Thunk<Fn>, M::Signature()};
}
} // namespace AutoBinding

// The rows of a binding table: BindGet<&IWindow::get_left>(1), BindPut<&IWindow::put_left>(1),
// BindFunc<&IMR32Options::setByDialog>(1).
template<auto Fn> TMemberBinding BindGet(qint32 DispID)
{
    return AutoBinding::Bind<Fn>(DispID, TInvokeKind::PropertyGet);
}
template<auto Fn> TMemberBinding BindPut(qint32 DispID)
{
    return AutoBinding::Bind<Fn>(DispID, TInvokeKind::PropertyPut);
}
template<auto Fn> TMemberBinding BindFunc(qint32 DispID)
{
    return AutoBinding::Bind<Fn>(DispID, TInvokeKind::Func);
}

// ---------------------------------------------------------------------------------------------------------------
// Automation objects

// How many sinks a connection point takes.
enum class TSinkMode : quint8 {
    Single,
    Multi,
};

class TAutoObject : public TComObject, public virtual IDispatch, public virtual IConnectionPointContainer {
public:
    TAutoObject(TAutoObjectFactory &Factory, TSinkMode SinkMode);

    TAutoObjectFactory &Factory() const { return *FFactory; }
    // True for an object that a client created through the factory.
    bool Counted() const { return FCounted; }

    HRESULT GetIDsOfNames(const QStringList &Names, QList<qint32> &DispIDs) override;
    HRESULT Invoke(qint32 DispID, quint16 Flags, QList<OleVariant> &Args, OleVariant *Result) override;

    // The points of the event interface of the object's coclass (and of further event interfaces its class adds).
    HRESULT FindConnectionPoint(const QUuid &IID, ComPtr<IConnectionPoint> &Point) override;
    HRESULT EnumConnectionPoints(QList<ComPtr<IConnectionPoint>> &Points) override;

    // The sink last advised on the point of the object's own event interface; nil after an unadvise.
    const ComPtr<IDispatch> &EventSink() const { return FEventSink; }
    // Fires an event: every sink of the point of the event interface EventsIID, first to last, gets the event's
    // dispatch id invoked with Args and no result. A sink's failure does not stop the others.
    void FireEvent(const QUuid &EventsIID, qint32 DispID, const QList<OleVariant> &Args = {});

    // The binding of the class's members to dispatch ids; nullptr while the class binds none. A binding of a base
    // interface only (a class whose own interface is not complete yet) answers the base's members.
    virtual const TDispatchBinding *DispatchBinding() const { return nullptr; }

    // Turns the exception being handled into the member's failure code and sets the thread's error information:
    // the exception's own code when it carries a negative result code, else E_UNEXPECTED.
    HRESULT HandleException() const;
    // Sets the thread's error information of a member of this object to Description. A member that answers a
    // failure code in its result (RetValue) and sets the reason here has that reason carried with the code to a
    // client on the bus, as the failure of the call.
    void SetFailureReason(const QString &Description, quint32 HelpContext = 0) const;

    // Runs a member's body: a body that returns nothing answers S_OK, one that returns an HRESULT answers it; an
    // exception becomes the failure code of HandleException.
    template<class F> HRESULT Guard(F &&Body) const noexcept
    {
        try {
            if constexpr (std::is_same_v<std::invoke_result_t<F>, void>) {
                Body();
                return S_OK;
            } else {
                return Body();
            }
        } catch (...) {
            return HandleException();
        }
    }
    // A getter: Value is cleared, then set to what Read returns.
    template<class T, class F> HRESULT GetValue(T &Value, F &&Read) const noexcept
    {
        Value = T();
        return Guard([&] { Value = Read(); });
    }
    // The back reference a member needs; raises E_UNEXPECTED when it has not been set or its object is gone.
    template<class T> T *Need(T *Owner) const
    {
        if (!Owner) RaiseNoOwner();
        return Owner;
    }
    [[noreturn]] void RaiseNoOwner() const;

protected:
    // Objects end when their last reference goes.
    ~TAutoObject() override;
    // Creates the point of the coclass's event interface with the class's sink mode. Runs once, before the first
    // use of the connection points; a class that offers further points adds them here.
    virtual void Initialize();
    // A sink was advised on the point of the object's own event interface (nil: the sink was unadvised).
    virtual void EventSinkChanged(const ComPtr<IDispatch> &Sink);
    // Adds a point (from Initialize).
    void AddConnectionPoint(const QUuid &IID, TSinkMode Mode);

private:
    friend class TAutoObjectFactory;
    friend class TConnectionPoint;
    TAutoObjectFactory *FFactory;
    TSinkMode FSinkMode;
    bool FCounted = false;
    bool FInitialized = false;
    std::vector<ComPtr<TConnectionPoint>> FPoints;
    ComPtr<IDispatch> FEventSink;

    void EnsureInitialized();
    TConnectionPoint *PointOf(const QUuid &IID);
    void SinkChanged(TConnectionPoint *Point, const ComPtr<IDispatch> &Sink);
};

// The value of an optional parameter's default as the type description writes it.
OleVariant DefaultArgument(const TParamDesc &Param);

// 1 or 0 for a boolean result; any value other than 0 is true when received.
inline qint32 BoolToLong(bool Value)
{
    return Value ? 1 : 0;
}
