// Automation twins of the project's named view ports: TNamedViewPorts (INamedViewPorts) serves the list,
// TNamedViewPort (INamedViewPort) one view port. The internal objects create their twins and hand them a back
// reference; they clear it before they go, and a twin without its object answers E_UNEXPECTED. Writes through the
// twins mark the project modified (through the list's OnChange).
#pragma once

#include "automation/uAutoObject.h"
#include "project/uViewPorts.h"

class TNamedViewPort : public TAutoObject, public INamedViewPort {
public:
    TNamedViewPort();
    static TAutoObjectFactory &ClassFactory();
    void SetViewPort(TViewPort_ *ViewPort) override { FViewPort = ViewPort; }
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
    void SetList(TNamedViewPorts_ *List) override { FList = List; }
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

// Sets the makers through which the view ports and the project's named list create their twins.
void RegisterViewPortTwins();
