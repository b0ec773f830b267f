// Automation twins of the project's named view ports: TNamedViewPorts (INamedViewPorts) serves the list,
// TNamedViewPort (INamedViewPort) one view port. The internal objects create their twins and hand them a back
// reference; they clear it before they go.
#pragma once

#include "automation/uAutoObject.h"

class TViewPort_;
class TNamedViewPorts_;

class INamedViewPort : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "INamedViewPort";
    // The view port the twin serves; nil once it is gone.
    virtual TViewPort_ *ViewPort() = 0;
};

class INamedViewPorts : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "INamedViewPorts";
    virtual TNamedViewPorts_ *List() = 0;
};

class TNamedViewPort : public TAutoObject, public INamedViewPort {
public:
    TNamedViewPort()
        : TAutoObject(ClassFactory(), TSinkMode::Multi)
    {
    }
    static TAutoObjectFactory &ClassFactory()
    {
        static TAutoObjectFactory factory("NamedViewPort", [] { return new TNamedViewPort; });
        return factory;
    }
    void SetViewPort(TViewPort_ *ViewPort) { FViewPort = ViewPort; }
    TViewPort_ *ViewPort() override { return FViewPort; }

private:
    TViewPort_ *FViewPort = nullptr;
};

class TNamedViewPorts : public TAutoObject, public INamedViewPorts {
public:
    TNamedViewPorts()
        : TAutoObject(ClassFactory(), TSinkMode::Multi)
    {
    }
    static TAutoObjectFactory &ClassFactory()
    {
        static TAutoObjectFactory factory("NamedViewPorts", [] { return new TNamedViewPorts; });
        return factory;
    }
    void SetList(TNamedViewPorts_ *List) { FList = List; }
    TNamedViewPorts_ *List() override { return FList; }

private:
    TNamedViewPorts_ *FList = nullptr;
};
