#include "automation/uMirelPellin.h"

#include "platform/uMessageBus.h"

TAutoObjectFactory &TMirelPellin::ClassFactory()
{
    static TAutoObjectFactory factory("MirelPellin", [] { return new TMirelPellin; });
    return factory;
}

TMirelPellin::TMirelPellin()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

void TMirelPellin::SetApplication(TMirel32_ *Application)
{
    FApplication = Application;
    FEndSelectByRectangle = RegisterWindowMessage(QStringLiteral("MRPellin_EndSelectByRectangle"));
}
