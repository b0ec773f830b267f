// The cadastral connector: the automation object through which an outside cadastral application works with the
// program. The application creates it on request and binds it to itself.
#pragma once

#include "automation/uAutoObject.h"

class TMirel32_;

class IMirelPellin : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMirelPellin";
};

class TMirelPellin : public TAutoObject, public IMirelPellin {
public:
    TMirelPellin();
    static TAutoObjectFactory &ClassFactory();

    // Keeps the application object and registers the window message "MRPellin_EndSelectByRectangle".
    void SetApplication(TMirel32_ *Application);
    TMirel32_ *Application() const { return FApplication; }
    // The number of the registered message (0 until SetApplication).
    quint32 EndSelectByRectangleMessage() const { return FEndSelectByRectangle; }

private:
    TMirel32_ *FApplication = nullptr;
    quint32 FEndSelectByRectangle = 0;
};
