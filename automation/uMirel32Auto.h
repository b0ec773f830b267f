// The automation application object of mirel32 (TMirel32, interface IMirel32) and the start-up routines that
// create it together with the internal application object.
#pragma once

#include "automation/uWindowAuto.h"
#include "outside/uMRKernelIntf.h"

#include <QString>
#include <memory>

class TMainF;
class TMirel32_;
class TMirelParams_;

class IMirel32 : public virtual IWindow {
public:
    static constexpr const char *InterfaceName = "IMirel32";
    // Closes the main window as a client asks (the close properties decide).
    virtual HRESULT close() = 0;
    virtual HRESULT get_canClose(qint32 &Value) = 0;
    virtual HRESULT put_canClose(qint32 Value) = 0;
    virtual HRESULT get_closeMode(qint32 &Value) = 0;
    virtual HRESULT put_closeMode(qint32 Value) = 0;
    virtual HRESULT get_sendOnIdleEvent(qint32 &Value) = 0;
    virtual HRESULT put_sendOnIdleEvent(qint32 Value) = 0;
    // 1 while the application is starting or opening a project.
    virtual HRESULT get_mirelBusy(qint32 &Value) = 0;
    // userClient: a 32-bit signed or unsigned integer, else RetValue E_INVALIDARG. RetValue 0 done, 1 already /
    // not listed.
    virtual HRESULT registerUserClient(const OleVariant &userClient, HRESULT &RetValue) = 0;
    virtual HRESULT unregisterUserClient(const OleVariant &userClient, HRESULT &RetValue) = 0;
    // The command line, one of its parameters (DefaultValue when it is absent; clients that leave it out pass "''"),
    // the about box, the update check, the shortcut editor, the toolbar options and the cadastral connector.
    virtual HRESULT get_cmdLine(QString &Value) = 0;
    virtual HRESULT getCmdLineParamValue(const QString &ParamName, const QString &DefaultValue, QString &RetValue)
        = 0;
    virtual HRESULT showAboutDlg() = 0;
    virtual HRESULT findNewVersion(qint32 Flags) = 0;
    virtual HRESULT editShortCuts() = 0;
    virtual HRESULT actionOptionsByDialog() = 0;
    virtual HRESULT createMirelPellin() = 0;
    virtual HRESULT destroyMirelPellin() = 0;
    // The cartodiagram list window, modal; RetValue 0.
    virtual HRESULT showKDGList(HRESULT &RetValue) = 0;
};

// The automation application object: the twin of the internal application object. The one made at start-up is
// linked by CreateApplicationObjects; members that need the application fail with E_UNEXPECTED while none is
// linked. The members of IWindow are answered on the main form.
class TMirel32 : public TWindow, public IMirel32, public IMRKernelClient {
public:
    TMirel32();
    static TAutoObjectFactory &ClassFactory();

    TMirel32_ *Application() const { return FApplication; }
    // Links the internal application object: its window (the main form) through SetWindow, then the object
    // itself. Nil unlinks.
    void SetApplication(TMirel32_ *Application);

    HRESULT close() override;
    HRESULT get_canClose(qint32 &Value) override;
    HRESULT put_canClose(qint32 Value) override;
    HRESULT get_closeMode(qint32 &Value) override;
    HRESULT put_closeMode(qint32 Value) override;
    HRESULT get_sendOnIdleEvent(qint32 &Value) override;
    HRESULT put_sendOnIdleEvent(qint32 Value) override;
    HRESULT get_mirelBusy(qint32 &Value) override;
    HRESULT registerUserClient(const OleVariant &userClient, HRESULT &RetValue) override;
    HRESULT unregisterUserClient(const OleVariant &userClient, HRESULT &RetValue) override;
    HRESULT get_cmdLine(QString &Value) override;
    HRESULT getCmdLineParamValue(const QString &ParamName, const QString &DefaultValue, QString &RetValue) override;
    HRESULT showAboutDlg() override;
    HRESULT findNewVersion(qint32 Flags) override;
    HRESULT editShortCuts() override;
    HRESULT actionOptionsByDialog() override;
    HRESULT createMirelPellin() override;
    HRESULT destroyMirelPellin() override;
    HRESULT showKDGList(HRESULT &RetValue) override;

    // What the kernel asks of the application.
    HRESULT projectCanCloseQuery(bool &close, bool &save) override;
    HRESULT saveProject(bool &saved) override;
    HRESULT setProjectCanClose(bool canClose) override;

private:
    TMirel32_ *FApplication = nullptr;

    template<class F>
    HRESULT WithApplication(F &&Body);
};

// The process-wide references.
extern ComPtr<IMirel32> AppAutomation;
extern TMirel32_ *AppObject;
extern TMainF *MainF;
// The parameter object the entry made; CreateApplicationObjects hands it to the application object.
extern std::unique_ptr<TMirelParams_> AppParams;

// Splash, automation object, application object, link; true when both objects exist. An exception of the
// application object's constructor passes out.
bool CreateApplicationObjects();
// Releases the automation object, then frees the application object (exceptions ignored).
void FreeApplicationObjects();
