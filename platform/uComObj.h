// Reference-counted interfaces of outside objects, their result codes and the error that carries a failed code.
//
// An interface is an abstract class deriving virtually from IUnknown; an implementation derives from TComObject
// (which supplies the reference count) and from the interfaces it offers. ComPtr<I> holds one reference.
// Asking an object for another of its interfaces is ptr.query<IOther>().
#pragma once

#include "platform/uSysUtils.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtGlobal>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

using HRESULT = qint32;

constexpr HRESULT MakeHResult(quint32 v) { return HRESULT(v); }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHResult(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);
constexpr HRESULT TYPE_E_REGISTRYACCESS = MakeHResult(0x8002801C);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802B);

// A failed call of an outside object, carrying its result code.
class EOleError : public Exception {
public:
    EOleError(const QString &message, HRESULT code);
    HRESULT ErrorCode() const { return FErrorCode; }

private:
    HRESULT FErrorCode;
};

// The system's text for a result code ("Unspecified error", "The parameter is incorrect" ...).
QString SysErrorMessage(HRESULT code);
// Raises EOleError for a failed result; returns the result otherwise.
HRESULT OleCheck(HRESULT hr);

// Base of every interface.
class IUnknown {
public:
    virtual quint32 AddRef() = 0;
    virtual quint32 Release() = 0;
    // Answers an interface that the object hands out on behalf of another object (aggregation, tear-offs).
    // Plain objects answer through their own class hierarchy; ComPtr::query tries that first.
    virtual IUnknown *QueryInterfaceFallback(const std::type_info &) { return nullptr; }

protected:
    virtual ~IUnknown() = default;
};

class OleVariant;

// The dispatch flags of a late-bound call.
enum : quint16 {
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
};
// The dispatch id of a default member and the answer for a name that names nothing.
constexpr qint32 DISPID_VALUE = 0;
constexpr qint32 DISPID_UNKNOWN = -1;

// Late binding: members called by their dispatch ids. Objects without a type description (most outside objects)
// know no names and no members.
class IDispatch : public virtual IUnknown {
public:
    // Names[0] is a member name, the rest names of its parameters; DispIDs receives one id for each (the parameters'
    // ids are their positions), DISPID_UNKNOWN for a name that is not known, and the answer is then
    // DISP_E_UNKNOWNNAME.
    virtual HRESULT GetIDsOfNames(const QStringList &Names, QList<qint32> &DispIDs);
    // Calls the member DispID as a method, property getter or setter (Flags). Args are the parameters in their
    // order, without the result; a setter's value is the last one. Out and in/out parameters come back in their
    // places, missing trailing optional and out parameters are added. Result (when not null) receives the member's
    // result, and stays empty when the call failed. The answer is the member's own result code; DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT,
    // DISP_E_PARAMNOTFOUND or DISP_E_TYPEMISMATCH when the call cannot be made.
    virtual HRESULT Invoke(qint32 DispID, quint16 Flags, QList<OleVariant> &Args, OleVariant *Result);
};

// dynamic_cast<J *>(Object), remembered. Its answer depends only on the virtual table the object's part at Object
// points to (which fixes the whole object's class, while being built as well, and which of its parts Object is), so
// each thread keeps the answers it found last by that table: asking an object with many interfaces for one of them
// walks the class hierarchy once for each class rather than at every query.
namespace interfacecast {
struct TSlot {
    const void *Table = nullptr;
    const void *Cast = nullptr;
    std::ptrdiff_t Offset = 0;
};
inline constexpr std::ptrdiff_t None = PTRDIFF_MIN;
inline constexpr std::size_t Slots = 512;
inline thread_local TSlot Remembered[Slots];
// One address for each cast (from I to J).
template<class I, class J>
inline char Tag = 0;
} // namespace interfacecast

template<class J, class I>
J *InterfaceCast(I *Object)
{
    if constexpr (std::is_convertible_v<I *, J *>) {
        return Object;
    } else {
        if (!Object)
            return nullptr;
        using namespace interfacecast;
        const void *table = *reinterpret_cast<const void *const *>(Object);
        const void *cast = &Tag<std::remove_cv_t<I>, std::remove_cv_t<J>>;
        const auto address = reinterpret_cast<std::uintptr_t>(Object);
        const std::uintptr_t mix = reinterpret_cast<std::uintptr_t>(table) ^ (reinterpret_cast<std::uintptr_t>(cast) << 5);
        TSlot &slot = Remembered[(mix ^ (mix >> 9) ^ (mix >> 17)) % Slots];
        if (slot.Table == table && slot.Cast == cast)
            return slot.Offset == None ? nullptr : reinterpret_cast<J *>(address + slot.Offset);
        J *found = dynamic_cast<J *>(Object);
        slot = {table, cast, found ? std::ptrdiff_t(reinterpret_cast<std::uintptr_t>(found) - address) : None};
        return found;
    }
}

// Supplies the reference count. An object starts with no reference; the first ComPtr takes one.
class TComObject : public virtual IUnknown {
public:
    TComObject() = default;
    TComObject(const TComObject &) = delete;
    TComObject &operator=(const TComObject &) = delete;
    quint32 AddRef() override { return ++FRefCount; }
    quint32 Release() override
    {
        const quint32 n = --FRefCount;
        if (n == 0)
            delete this;
        return n;
    }
    quint32 RefCount() const { return FRefCount; }

protected:
    ~TComObject() override = default;

private:
    std::atomic<quint32> FRefCount{0};
};

template<class I>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(I *p) : FPtr(p)
    {
        if (FPtr)
            FPtr->AddRef();
    }
    ComPtr(const ComPtr &o) : ComPtr(o.FPtr) {}
    ComPtr(ComPtr &&o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    template<class J, class = std::enable_if_t<std::is_convertible_v<J *, I *>>>
    ComPtr(const ComPtr<J> &o) : ComPtr(static_cast<I *>(o.get()))
    {
    }
    ~ComPtr() { reset(); }

    ComPtr &operator=(const ComPtr &o)
    {
        ComPtr tmp(o);
        swap(tmp);
        return *this;
    }
    ComPtr &operator=(ComPtr &&o) noexcept
    {
        if (this != &o) {
            reset();
            FPtr = std::exchange(o.FPtr, nullptr);
        }
        return *this;
    }
    ComPtr &operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    void reset()
    {
        if (I *p = std::exchange(FPtr, nullptr))
            p->Release();
    }
    void swap(ComPtr &o) noexcept { std::swap(FPtr, o.FPtr); }
    I *get() const { return FPtr; }
    I *operator->() const { return FPtr; }
    I &operator*() const { return *FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    bool operator==(const ComPtr &o) const { return FPtr == o.FPtr; }
    bool operator==(std::nullptr_t) const { return FPtr == nullptr; }

    // Another interface of the same object, or an empty pointer when it has none.
    template<class J>
    ComPtr<J> query() const
    {
        if (!FPtr)
            return {};
        if (J *j = InterfaceCast<J>(FPtr))
            return ComPtr<J>(j);
        if (IUnknown *u = FPtr->QueryInterfaceFallback(typeid(J)))
            return ComPtr<J>(dynamic_cast<J *>(u));
        return {};
    }

private:
    I *FPtr = nullptr;
};

// Wraps a new object in its first reference.
template<class T, class... Args>
ComPtr<T> MakeCom(Args &&...args)
{
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

// Identity of two interface pointers: the same object.
bool SameObject(IUnknown *a, IUnknown *b);

// The error information of the calling thread, set by an automation member that failed: the interface, the
// ProgID of the class as the source, the description (the exception's message), the help file and context.
struct TErrorInfo {
    QUuid IID;
    QString Source;
    QString Description;
    QString HelpFile;
    quint32 HelpContext = 0;
};
void SetErrorInfo(const TErrorInfo &Info);
// Takes the thread's error information (it is cleared); false when there is none.
bool GetErrorInfo(TErrorInfo &Info);
void ClearErrorInfo();

// Connection points: a source of events offers one point per event interface; a client advises its sink (an
// IDispatch that receives the events through Invoke) and gets a cookie back for the unadvise.
class IConnectionPoint : public virtual IUnknown {
public:
    virtual HRESULT GetConnectionInterface(QUuid &IID) = 0;
    // CONNECT_E_CANNOTCONNECT for a sink that is no IDispatch, CONNECT_E_ADVISELIMIT when the point takes no
    // further sink.
    virtual HRESULT Advise(const ComPtr<IUnknown> &Sink, quint32 &Cookie) = 0;
    // CONNECT_E_NOCONNECTION for a cookie of no connected sink.
    virtual HRESULT Unadvise(quint32 Cookie) = 0;
    // The connected sinks with their cookies.
    virtual HRESULT EnumConnections(QList<QPair<quint32, ComPtr<IUnknown>>> &Connections) = 0;
};

class IConnectionPointContainer : public virtual IUnknown {
public:
    // CONNECT_E_NOCONNECTION when the object has no point for the interface.
    virtual HRESULT FindConnectionPoint(const QUuid &IID, ComPtr<IConnectionPoint> &Point) = 0;
    virtual HRESULT EnumConnectionPoints(QList<ComPtr<IConnectionPoint>> &Points) = 0;
};
