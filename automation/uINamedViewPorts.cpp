/*
 * Exposes named view ports and their list to automation clients by forwarding calls to the
 * project's own objects. The twins hold no view data: property calls pass through the Read and
 * Write templates to a field of the view port, and list calls run against the list itself. Both
 * twins start with a null back reference, so the setter in the header has to be called before they
 * can serve anything. Edits and additions end in the list's Changed, after the data is in place.
 */
#include "automation/uINamedViewPorts.h"

#include "project/uViewPorts.h"

// ---------------------------------------------------------------------------------------------------------------
// TNamedViewPort

void RegisterViewPortTwins()
{
    TViewPort_::TwinMaker = [] { return ComPtr<INamedViewPort>(new TNamedViewPort); };
    TNamedViewPorts_::TwinMaker = [] { return ComPtr<INamedViewPorts>(new TNamedViewPorts); };
}

TAutoObjectFactory &TNamedViewPort::ClassFactory()
{
    // Built on the first call and shared afterwards, so the constructor can pass it to the base
    // class whatever the order of static initialization.
    static TAutoObjectFactory factory("NamedViewPort", [] { return new TNamedViewPort; });
    return factory;
}

TNamedViewPort::TNamedViewPort()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

// T is deduced from both the value and the member pointer, so a property's type must match its
// field exactly. Changing a field from double to float, for instance, stops the matching getter
// from compiling.
template<class T> HRESULT TNamedViewPort::Read(T &Value, T TViewPort_::*Field)
{
    // Need runs inside the lambda, so the check of the back reference happens under GetValue and
    // not before it.
    return GetValue(Value, [&] { return Need(FViewPort)->*Field; });
}

template<class T> HRESULT TNamedViewPort::Write(T Value, T TViewPort_::*Field)
{
    return Guard([&] {
        TViewPort_ *view = Need(FViewPort);
        // Writing an equal value ends here and leaves the project unmodified: with VMin at 2.5,
        // putting 2.5 does nothing, while putting 3.0 stores it and goes on to Changed.
        if (view->*Field == Value) return;
        view->*Field = Value;
        // Comes after the assignment so that whoever is notified reads the new value. A view port
        // without an owner is still updated, but there is no list to notify.
        if (view->Owner) view->Owner->Changed();
    });
}

HRESULT TNamedViewPort::get_Name(QString &Value)
{
    return Read(Value, &TViewPort_::Description);
}

HRESULT TNamedViewPort::put_Name(const QString &Value)
{
    return Write(Value, &TViewPort_::Description);
}

HRESULT TNamedViewPort::get_VMin(double &Value)
{
    return Read(Value, &TViewPort_::VMin);
}

HRESULT TNamedViewPort::put_VMin(double Value)
{
    return Write(Value, &TViewPort_::VMin);
}

HRESULT TNamedViewPort::get_HMin(double &Value)
{
    return Read(Value, &TViewPort_::HMin);
}

HRESULT TNamedViewPort::put_HMin(double Value)
{
    return Write(Value, &TViewPort_::HMin);
}

HRESULT TNamedViewPort::get_VSize(double &Value)
{
    return Read(Value, &TViewPort_::VSize);
}

HRESULT TNamedViewPort::put_VSize(double Value)
{
    return Write(Value, &TViewPort_::VSize);
}

HRESULT TNamedViewPort::get_HSize(double &Value)
{
    return Read(Value, &TViewPort_::HSize);
}

HRESULT TNamedViewPort::put_HSize(double Value)
{
    return Write(Value, &TViewPort_::HSize);
}

HRESULT TNamedViewPort::get_scale(qint32 &Value)
{
    return Read(Value, &TViewPort_::Scale);
}

HRESULT TNamedViewPort::put_scale(qint32 Value)
{
    return Write(Value, &TViewPort_::Scale);
}

HRESULT TNamedViewPort::get_CSID(qint32 &Value)
{
    return Read(Value, &TViewPort_::CoordSys);
}

HRESULT TNamedViewPort::put_CSID(qint32 Value)
{
    return Write(Value, &TViewPort_::CoordSys);
}

const TDispatchBinding *TNamedViewPort::DispatchBinding() const
{
    // A getter and setter that share an id form one property, as with 201 for the name. The table
    // is static, so the returned pointer stays valid and all instances share it.
    static const TDispatchBinding binding("INamedViewPort",
                                          {
                                              BindGet<&INamedViewPort::get_Name>(201),
                                              BindPut<&INamedViewPort::put_Name>(201),
                                              BindGet<&INamedViewPort::get_VMin>(202),
                                              BindPut<&INamedViewPort::put_VMin>(202),
                                              BindGet<&INamedViewPort::get_HMin>(203),
                                              BindPut<&INamedViewPort::put_HMin>(203),
                                              BindGet<&INamedViewPort::get_VSize>(204),
                                              BindPut<&INamedViewPort::put_VSize>(204),
                                              BindGet<&INamedViewPort::get_HSize>(205),
                                              BindPut<&INamedViewPort::put_HSize>(205),
                                              BindGet<&INamedViewPort::get_scale>(206),
                                              BindPut<&INamedViewPort::put_scale>(206),
                                              BindGet<&INamedViewPort::get_CSID>(207),
                                              BindPut<&INamedViewPort::put_CSID>(207),
                                          });
    return &binding;
}

// ---------------------------------------------------------------------------------------------------------------
// TNamedViewPorts

TAutoObjectFactory &TNamedViewPorts::ClassFactory()
{
    static TAutoObjectFactory factory("NamedViewPorts", [] { return new TNamedViewPorts; });
    return factory;
}

TNamedViewPorts::TNamedViewPorts()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

HRESULT TNamedViewPorts::get_Count(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FList)->Count(); });
}

HRESULT TNamedViewPorts::get_Item(qint32 Index, ComPtr<INamedViewPort> &Value)
{
    // The index is passed on unchanged, and the view port found supplies its own twin.
    return GetValue(Value, [&] { return Need(FList)->GetItem(Index)->Twin(); });
}

HRESULT TNamedViewPorts::indexOf(const QString &Name, qint32 &RetValue)
{
    return GetValue(RetValue, [&] { return Need(FList)->IndexOf(Name); });
}

HRESULT TNamedViewPorts::add(const QString &Name, double HMin, double VMin, double HSize, double VSize, qint32 scale,
                             qint32 CSID, ComPtr<INamedViewPort> &RetValue)
{
    return GetValue(RetValue, [&] {
        TNamedViewPorts_ *list = Need(FList);
        // A result of zero or above means the name is taken. The caller then gets an empty
        // pointer, and nothing is added or marked as changed. The type is spelled out because both
        // returns of the lambda must agree.
        if (list->IndexOf(Name) >= 0) return ComPtr<INamedViewPort>();
        // The argument order differs from this method's: CSID moves up to second place, directly
        // after the name, and scale follows the sizes. As the numeric types convert silently, a
        // mix-up would still compile.
        const ComPtr<INamedViewPort> twin = list->Add(Name, CSID, HMin, VMin, HSize, VSize, scale, 0)->Twin();
        list->Changed();
        return twin;
    });
}

const TDispatchBinding *TNamedViewPorts::DispatchBinding() const
{
    // Ids count per interface, so 201 is the count here but the name on a single view port. Count
    // and item have only getters, which makes them read-only for clients.
    static const TDispatchBinding binding("INamedViewPorts",
                                          {
                                              BindGet<&INamedViewPorts::get_Count>(201),
                                              BindGet<&INamedViewPorts::get_Item>(202),
                                              BindFunc<&INamedViewPorts::indexOf>(203),
                                              BindFunc<&INamedViewPorts::add>(204),
                                          });
    return &binding;
}
