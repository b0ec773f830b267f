// The automation application object of mirel32 (TMirel32, interface IMirel32) and the start-up routines that
// create it together with the internal application object.
#pragma once

#include "outside/uMRKernelIntf.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QString>
#include <memory>

class TMainF;
class TMirel32_;
class TMirelParams_;

class IMirel32 : public virtual IDispatch {
public:
    // Closes the main window as a client asks (the close properties decide).
    virtual HRESULT close() = 0;
    virtual bool canClose() = 0;
    virtual void setCanClose(bool Value) = 0;
    virtual qint32 closeMode() = 0;
    virtual void setCloseMode(qint32 Value) = 0;
    virtual bool sendOnIdleEvent() = 0;
    virtual void setSendOnIdleEvent(bool Value) = 0;
    // 1 while the application is starting or opening a project.
    virtual qint32 mirelBusy() = 0;
    // A 32-bit signed or unsigned integer; E_INVALIDARG for anything else. Result: 0 done, 1 already / not listed.
    virtual HRESULT registerUserClient(const OleVariant &Client, qint32 &Result) = 0;
    virtual HRESULT unregisterUserClient(const OleVariant &Client, qint32 &Result) = 0;
    // The command line, one of its parameters, the about box, the update check, the shortcut editor, the toolbar
    // options and the cadastral connector.
    virtual QString cmdLine() = 0;
    virtual QString getCmdLineParamValue(const QString &ParamName, const QString &DefaultValue) = 0;
    virtual HRESULT showAboutDlg() = 0;
    virtual HRESULT findNewVersion(qint32 Flags) = 0;
    virtual HRESULT editShortCuts() = 0;
    virtual HRESULT actionOptionsByDialog() = 0;
    virtual HRESULT createMirelPellin() = 0;
    virtual HRESULT destroyMirelPellin() = 0;
    // The cartodiagram list window, modal; RetValue 0.
    virtual HRESULT showKDGList(qint32 &RetValue) = 0;
};

class TMirel32 : public TComObject, public IMirel32, public IMRKernelClient {
public:
    TMirel32() = default;

    TMirel32_ *Application() const { return FApplication; }
    // Keeps the internal application object.
    void SetApplication(TMirel32_ *Application) { FApplication = Application; }

    HRESULT close() override;
    bool canClose() override;
    void setCanClose(bool Value) override;
    qint32 closeMode() override;
    void setCloseMode(qint32 Value) override;
    bool sendOnIdleEvent() override;
    void setSendOnIdleEvent(bool Value) override;
    qint32 mirelBusy() override;
    HRESULT registerUserClient(const OleVariant &Client, qint32 &Result) override;
    HRESULT unregisterUserClient(const OleVariant &Client, qint32 &Result) override;
    QString cmdLine() override;
    QString getCmdLineParamValue(const QString &ParamName, const QString &DefaultValue = QStringLiteral("''")) override;
    HRESULT showAboutDlg() override;
    HRESULT findNewVersion(qint32 Flags) override;
    HRESULT editShortCuts() override;
    HRESULT actionOptionsByDialog() override;
    HRESULT createMirelPellin() override;
    HRESULT destroyMirelPellin() override;
    HRESULT showKDGList(qint32 &RetValue) override;

    // What the kernel asks of the application.
    HRESULT projectCanCloseQuery(bool &close, bool &save) override;
    HRESULT saveProject(bool &saved) override;
    HRESULT setProjectCanClose(bool canClose) override;

private:
    TMirel32_ *FApplication = nullptr;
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
