// The members of the automation's view of the application object (IAutomationHost) that are more than a field.
#include "app/uMirel32.h"

#include "app/fLogFile.h"

void TMirel32_::ShowEventViewer()
{
    ::ShowEventViewer(GetMainForm(), LogWriter.RunLogFile(), LanguageManager().get());
}

bool TMirel32_::RegisterUserClient(quint32 Client, HRESULT &Result)
{
    if (!UserClients)
        return false;
    Result = UserClients->Register(Client);
    return true;
}

bool TMirel32_::UnregisterUserClient(quint32 Client, HRESULT &Result)
{
    if (!UserClients)
        return false;
    Result = UserClients->Unregister(Client);
    return true;
}

bool TMirel32_::GetOptionsLanguage(qint32 &Language)
{
    if (!Options)
        return false;
    Language = Options->Language();
    return true;
}

ComPtr<IUnknown> TMirel32_::OptionsAutomation()
{
    return Options ? Options->Automation : ComPtr<IUnknown>();
}
