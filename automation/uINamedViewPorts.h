// Automation twins of the project's named view ports: TNamedViewPorts (INamedViewPorts) serves the list,
// TNamedViewPort (INamedViewPort) one view port. The internal objects create their twins and hand them a back
// reference; they clear it before they go, and a twin without its object answers E_UNEXPECTED. Writes through the
// twins mark the project modified (through the list's OnChange).
#pragma once

#include "automation/uAutoObject.h"

class TViewPort_;
class TNamedViewPorts_;

class INamedViewPort : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "INamedViewPort";
    virtual HRESULT get_Name(QString &Value) = 0;
    virtual HRESULT put_Name(const QString &Value) = 0;
    virtual HRESULT get_VMin(double &Value) = 0;
    virtual HRESULT put_VMin(double Value) = 0;
    virtual HRESULT get_HMin(double &Value) = 0;
    virtual HRESULT put_HMin(double Value) = 0;
    virtual HRESULT get_VSize(double &Value) = 0;
    virtual HRESULT put_VSize(double Value) = 0;
    virtual HRESULT get_HSize(double &Value) = 0;
    virtual HRESULT put_HSize(double Value) = 0;
    virtual HRESULT get_scale(qint32 &Value) = 0;
    virtual HRESULT put_scale(qint32 Value) = 0;
    virtual HRESULT get_CSID(qint32 &Value) = 0;
    virtual HRESULT put_CSID(qint32 Value) = 0;
    // The view port the twin serves; nil once it is gone.
    virtual TViewPort_ *ViewPort() = 0;
};

class INamedViewPorts : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "INamedViewPorts";
    virtual HRESULT get_Count(qint32 &Value) = 0;
    // An index outside the list fails with the list-index error.
    virtual HRESULT get_Item(qint32 Index, ComPtr<INamedViewPort> &Value) = 0;
    // The first view port of that name (case-sensitive), -1 when none.
    virtual HRESULT indexOf(const QString &Name, qint32 &RetValue) = 0;
    // Appends a view port (angle 0) when no view port has the name and answers its twin; nil when the name exists.
    virtual HRESULT add(const QString &Name, double HMin, double VMin, double HSize, double VSize, qint32 scale,
                        qint32 CSID, ComPtr<INamedViewPort> &RetValue) = 0;
    virtual TNamedViewPorts_ *List() = 0;
};

class TNamedViewPort : public TAutoObject, public INamedViewPort {
public:
    TNamedViewPort();
    static TAutoObjectFactory &ClassFactory();
    void SetViewPort(TViewPort_ *ViewPort) { FViewPort = ViewPort; }
    TViewPort_ *ViewPort() override { return FViewPort; }

    HRESULT get_Name(QString &Value) override;
    HRESULT put_Name(const QString &Value) override;
    HRESULT get_VMin(double &Value) override;
    HRESULT put_VMin(double Value) override;
    HRESULT get_HMin(double &Value) override;
    HRESULT put_HMin(double Value) override;
    HRESULT get_VSize(double &Value) override;
    HRESULT put_VSize(double Value) override;
    HRESULT get_HSize(double &Value) override;
    HRESULT put_HSize(double Value) override;
    HRESULT get_scale(qint32 &Value) override;
    HRESULT put_scale(qint32 Value) override;
    HRESULT get_CSID(qint32 &Value) override;
    HRESULT put_CSID(qint32 Value) override;

    const TDispatchBinding *DispatchBinding() const override;

private:
    TViewPort_ *FViewPort = nullptr;
    template<class T> HRESULT Read(T &Value, T TViewPort_::*Field);
    template<class T> HRESULT Write(T Value, T TViewPort_::*Field);
};

class TNamedViewPorts : public TAutoObject, public INamedViewPorts {
public:
    TNamedViewPorts();
    static TAutoObjectFactory &ClassFactory();
    void SetList(TNamedViewPorts_ *List) { FList = List; }
    TNamedViewPorts_ *List() override { return FList; }

    HRESULT get_Count(qint32 &Value) override;
    HRESULT get_Item(qint32 Index, ComPtr<INamedViewPort> &Value) override;
    HRESULT indexOf(const QString &Name, qint32 &RetValue) override;
    HRESULT add(const QString &Name, double HMin, double VMin, double HSize, double VSize, qint32 scale,
                qint32 CSID, ComPtr<INamedViewPort> &RetValue) override;

    const TDispatchBinding *DispatchBinding() const override;

private:
    TNamedViewPorts_ *FList = nullptr;
};
