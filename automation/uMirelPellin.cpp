#include "automation/uMirelPellin.h"

#include "platform/uMessageBus.h"

void TMirelPellin::SetApplication(TMirel32_ *Application)
{
    FApplication = Application;
    FEndSelectByRectangle = RegisterWindowMessage(QStringLiteral("MRPellin_EndSelectByRectangle"));
}
