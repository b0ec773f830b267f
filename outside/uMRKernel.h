// The kernel server: owns its sub-objects, runs the registered commands, keeps the settings the application
// hands it, delivers the application's named and numbered events and window notifications to the kernel-side
// listeners, and raises its own events towards the application's sinks.
//
// "onCloseProjectQuery" is answered by the kernel itself: it asks the application's client interface
// (IMRKernelClient, handed over with initialize) whether the project may close, saves it first when the user
// asked for that, and sets the project's can-close flag from the answer.
#pragma once

#include "outside/uMRKernelIntf.h"

#include <QHash>
#include <vector>

// Forward declarations are enough here because the sub-objects appear only as ComPtr members.
// Converting such a pointer to one of its interfaces needs the full class, so the accessors below
// cannot be written inline in this header.
class TMRLanguageManager;
class TSubstPathManager;
class TPropCon;
class TMRObjects;
class TMRCommandManager;
class TMRWindowRegistry;
class TMRCSManager;
class TDataCollection;
class TMRKernelDataObject;
class TMRVars;
class TMRCache;

// Names the kernel's named-object store holds from the start (values empty).
const QStringList &KernelNamedObjects();

// IDispatch is a virtual base of IMirelKernel, so a static_cast from IDispatch down to this class
// does not compile; use dynamic_cast or an interface query.
class TMirelKernel : public TComObject, public IMirelKernel, public IMREventSource, public IMRKernelService {
public:
    TMirelKernel();
    // Must be defined where the forward-declared classes are complete, because destroying the
    // ComPtr members releases those objects.
    ~TMirelKernel() override;

    ComPtr<IMRLanguageManager> languageManager() override;
    ComPtr<IMRCSManager> csManager() override;
    ComPtr<ITDataCollection> dataCollection() override;
    ComPtr<IMRKernelDataObject> dataObject() override;
    ComPtr<IPropCon> propertyContainer() override;
    ComPtr<ISubstPathManager> substPathManager() override;
    ComPtr<IMRObjects> objects() override;
    ComPtr<IMRCommandManager> commandManager() override;
    // The command list and the executor have no fields of their own; FCommands is the only command
    // object the kernel holds.
    ComPtr<IMRCommandList> commandList() override;
    ComPtr<IMRCommandExecutor> commandExecutor() override;
    ComPtr<IMRWindowRegistry> mapWindows() override;
    ComPtr<IMRWindowRegistry> databaseWindows() override;
    ComPtr<IMRVars> vars() override;
    ComPtr<IMRCache> cache() override;
    // The connection over the data collection: its tables are "database.table".
    ComPtr<IUnknown> connection() override;

    HRESULT addProgramVersion(qint32 version) override;
    HRESULT setUserDataFolder(const QString &folder) override;
    HRESULT setKernelSetting(const QString &name, const OleVariant &value) override;
    OleVariant kernelSetting(const QString &name) override;
    // This setter and the next three have no typed getter or field here. Their values are read
    // back with kernelSetting under the setter's name without "set", for instance
    // kernelSetting("AngleUnit").
    HRESULT setAngleUnit(qint32 unit) override;
    HRESULT setUseZoomWindow(bool use) override;
    HRESULT setUseZoomWindowMB(bool use) override;
    HRESULT setDebugLevel(qint32 level) override;
    HRESULT setLanguage(qint32 languageId) override;
    HRESULT setApplicationID(const QString &id) override;
    HRESULT setLoadArg(const OleVariant &ids) override;
    // Until this call the window handles are 0 and FApplication and FClient are empty. The
    // application may be null, so users of kernelClient() have to test for an empty pointer even
    // afterwards.
    HRESULT initialize(HWND appWindow, HWND mainWindow, const ComPtr<IUnknown> &application) override;
    HRESULT setModuleInstance(quint64 instance) override;
    HRESULT setMainWindow(HWND mainWindow) override;
    HRESULT setCodePage(qint32 codePage) override;
    qint32 codePage() override { return FCodePage; }
    HRESULT setUndoDepth(qint32 depth) override;
    HRESULT setHelpFile(const QString &fileName) override;
    QString kernelPath() override;
    HRESULT startRun() override;
    HRESULT endRun() override;
    HRESULT applicationEnd() override;

    HRESULT setDefaultCS(qint32 id) override;
    qint32 defaultCS() override { return FDefaultCS; }
    HRESULT setDefaultCSForRasters(qint32 id) override;
    qint32 defaultCSForRasters() override { return FDefaultCSForRasters; }
    HRESULT setWorkingDirectory(const QString &folder) override;
    QString workingDirectory() override { return FWorkingDirectory; }
    HRESULT setSettingsBlock(bool on, const QList<qint32> &values) override;
    HRESULT setEditedDatabase(const OleVariant &entry) override;
    OleVariant editedDatabase() override { return FEditedDatabase; }
    ComPtr<IMRKernelClient> kernelClient() override { return FClient; }
    HRESULT setActiveWindow(const OleVariant &key, qint32 value) override;
    HRESULT windowTakesFocus(const OleVariant &key, bool &takeFocus) override;
    HRESULT setZoomWindowShown(bool shown) override;
    HRESULT coordSysDialog(HWND owner, qint32 currentId, qint32 &chosenId) override;

    HRESULT executeCommand(const QString &name, qint32 word, qint32 &result) override;
    // This state and the next run in opposite senses: here 0 means yes, there 1 means no. A
    // command registered without Checked and Enabled functions is unchecked and enabled, so its
    // first state is not 0 and its second is not 1.
    HRESULT commandChecked(const QString &name, qint32 &state) override;
    HRESULT commandEnabled(const QString &name, qint32 &state) override;
    HRESULT activeCommand(qint32 &index) override;
    HRESULT activeCommandLevel(qint32 &level) override;
    HRESULT activeCommandWindow(HWND &window) override;
    // A command with StaysActive set outlives the executeCommand call that started it. It is
    // stopped from outside here, while its own code uses endActiveCommand.
    HRESULT cancelActiveCommand() override;
    HRESULT endActiveCommand() override;
    HRESULT lastErrorText(QString &text) override;
    HRESULT setCancelRequest(qint32 request) override;
    qint32 cancelRequest() override { return FCancelRequest; }

    HRESULT fireEvent(const QString &name) override;
    HRESULT fireEventByNumber(qint32 number, const ComPtr<IUnknown> &sender, const OleVariant &p1,
                              const OleVariant &p2, const OleVariant &p3) override;
    // Listeners receive this through the same numberedEvent as fireEventByNumber, with query true.
    // There is no sender parameter here, so a listener must not count on one.
    HRESULT queryEventByNumber(qint32 number, const OleVariant &p1, const OleVariant &p2, const OleVariant &p3,
                               OleVariant &answer) override;
    HRESULT notify(qint32 code, const ComPtr<IUnknown> &entry, const OleVariant &a1, const OleVariant &a2,
                   const OleVariant &a3) override;
    HRESULT replyDataRequest(const OleVariant &request, const OleVariant &value) override;

    HRESULT onWindowCreated(const OleVariant &key, qint32 &cont) override;
    HRESULT onWindowActivated(const OleVariant &key, qint32 &cont) override;
    HRESULT onWindowDeactivated(const OleVariant &key, qint32 &cont) override;
    // Has two in/out values. NotifyWindow hands back only cont, as it takes the other values by
    // copy, so a changed canClose has to be read from the argument list itself, at index 1 of key,
    // canClose, cont.
    HRESULT onWindowCloseQuery(const OleVariant &key, qint32 &canClose, qint32 &cont) override;
    HRESULT onWindowClose(const OleVariant &key, qint32 &cont) override;
    HRESULT onKeyDown(const OleVariant &key, qint32 shift, qint32 keyCode, qint32 &cont) override;
    HRESULT onKeyUp(const OleVariant &key, qint32 shift, qint32 keyCode, qint32 &cont) override;
    HRESULT onKeyPress(const OleVariant &key, qint32 shift, qint32 character, qint32 &cont) override;
    HRESULT onMouseDown(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) override;
    HRESULT onMouseUp(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) override;
    HRESULT onDblClick(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) override;
    HRESULT onMouseMove(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) override;
    HRESULT onMouseHover(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) override;
    HRESULT onMouseLeave(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) override;
    // The extra delta between y and cont does not fit NotifyMouse, whose values end with y.
    HRESULT onMouseWheel(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 delta,
                         qint32 &cont) override;
    HRESULT onScroll(const OleVariant &key, qint32 flags, qint32 xPos, qint32 yPos, qint32 &cont) override;
    HRESULT onViewChanged(const OleVariant &key, double v1, double h1, double vd, double hd, qint32 &cont) override;
    HRESULT onControlResized(const OleVariant &key, qint32 width, qint32 height, qint32 &cont) override;
    HRESULT onMaximize(qint32 &value) override;
    HRESULT onMinimize(qint32 &value) override;
    HRESULT onRestore(qint32 &value) override;
    // passOn stands last in the arguments, in the place where other window notifications carry
    // cont.
    HRESULT offerKey(const OleVariant &key, qint32 modifiers, qint32 keyCode, qint32 &passOn) override;

    // Listeners get nine arguments in this order, so the in/out ones sit at index 3 (result), 4
    // (captions), 5 (images), 6 (flags) and 8 (cont). Changing the parameter order breaks every
    // listener that addresses them by index.
    HRESULT popupMenu(const OleVariant &context, qint32 x, qint32 y, OleVariant &result, OleVariant &captions,
                      OleVariant &images, OleVariant &flags, qint32 counter, qint32 &cont) override;
    HRESULT popupItemClick(const OleVariant &context, qint32 index, qint32 counter) override;
    HRESULT toolbarItemClick(qint32 index, qint32 toolbarTag) override;
    HRESULT changeImage(const QString &id) override;
    // The painter is not among the arguments passed to listeners; they see only the id, width and
    // height.
    HRESULT drawImage(const QString &id, QPainter *painter, qint32 width, qint32 height) override;

    // The list holds a counted reference, so a listener stays alive until it is removed with the
    // cookie answered here, even if its creator has let go of it.
    quint32 addListener(IMRKernelListener *listener) override;
    void removeListener(quint32 cookie) override;
    // Runs the opposite way to the listener calls: from the kernel to FSinks. Sinks may change
    // args, so the caller must keep the list and read any answers from it after the return.
    HRESULT raiseEvent(qint32 dispid, QList<OleVariant> &args) override;

    // Sinks and listeners are separate sets with separate cookies; a cookie from here must go to
    // Unadvise, not to removeListener.
    HRESULT Advise(IMREventSink *sink, quint32 &cookie) override;
    HRESULT Unadvise(quint32 cookie) override;

    HRESULT setCurveValue(qint32 kind, const OleVariant &value) override;
    OleVariant curveValue(qint32 kind) override;

    // State the application handed over, for the kernel's commands and the tests.
    QList<qint32> ProgramVersions() const { return FProgramVersions; }
    HWND ApplicationWindow() const { return FAppWindow; }
    HWND MainWindow() const { return FMainWindow; }
    ComPtr<IUnknown> Application() const { return FApplication; }

    // Const counterpart of editedDatabase(), which cannot be called on a const kernel.
    OleVariant EditedDatabase() const { return FEditedDatabase; }
    OleVariant LoadArg() const { return FLoadArg; }
    bool Running() const { return FRunning; }

    // A log line towards the application (event 13), source "IMirelKernel".
    void Log(qint32 level, const QString &text);

private:
    // "showAttributeTable" and "legendShowAttributeTable".
    void RegisterAttributeTableCommands();

    // Members are destroyed in reverse order of declaration, so listeners and sinks declared
    // further down are released before these sub-objects. Keep that in mind when moving fields.
    ComPtr<TMRLanguageManager> FLanguage;
    ComPtr<TSubstPathManager> FSubstPaths;
    ComPtr<TPropCon> FPropCon;
    ComPtr<TMRObjects> FObjects;
    ComPtr<TMRCommandManager> FCommands;
    ComPtr<TMRWindowRegistry> FMapWindows, FDBWindows;
    ComPtr<TMRCSManager> FCSManager;
    ComPtr<TDataCollection> FData;
    ComPtr<IUnknown> FConnection;
    ComPtr<TMRKernelDataObject> FDataObject;
    ComPtr<TMRVars> FVars;
    ComPtr<TMRCache> FCache;

    TMREventConnections FSinks;
    struct TListener {
        quint32 Cookie;
        ComPtr<IMRKernelListener> Listener;
    };
    std::vector<TListener> FListeners;
    // Starts at 1, so a holder can use 0 for "not registered". Cookies are used instead of
    // positions because positions shift when an entry is erased.
    quint32 FNextListenerCookie = 1;

    // Both storing and looking up must lower-case the name: "AngleUnit" and "angleunit" are one
    // entry, and a lookup with the mixed-case text would miss it.
    QHash<QString, OleVariant> FSettings; // by lower-cased name
    QHash<qint32, OleVariant> FCurve;
    QList<qint32> FProgramVersions;
    HWND FAppWindow = 0, FMainWindow = 0;
    // Counted references to the application's objects. If the application holds the kernel in
    // turn, they form a cycle that no destructor can end, so they have to be dropped in
    // applicationEnd.
    ComPtr<IUnknown> FApplication;
    ComPtr<IMRKernelClient> FClient;
    OleVariant FLoadArg, FEditedDatabase, FActiveWindowKey;
    // Windows code page 1250 (Central European) applies until setCodePage is called.
    qint32 FCodePage = 1250;
    qint32 FDefaultCS = 0, FDefaultCSForRasters = 0;
    QString FWorkingDirectory;
    qint32 FCancelRequest = 0;
    bool FRunning = false;

    // Delivery needs a copy because a handler may add or remove listeners during the call, which
    // would invalidate iterators into FListeners. The copied pointers also keep a listener alive
    // while it runs. A listener removed in mid-delivery may therefore still get that event, and
    // one added then waits for the next.
    std::vector<ComPtr<IMRKernelListener>> ListenersSnapshot() const;
    void StoreSetting(const QString &name, const OleVariant &value);
    // Not to be confused with the public notify, which differs only in case: this one serves
    // windowNotification, that one the listeners' notification. The list is passed by reference so
    // that changes made by listeners come back.
    void Notify(qint32 code, QList<OleVariant> &args);
    // values holds only what stands between key and cont. For example, onKeyDown with key 1234,
    // shift 0, key code 65 and cont 1 reaches listeners as 1234, 0, 65, 1.
    HRESULT NotifyWindow(qint32 code, const OleVariant &key, QList<OleVariant> values, qint32 &cont);
    HRESULT NotifyMouse(qint32 code, const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont);
    // For the main window's maximize, minimize and restore, which carry a single in/out value and
    // no window key.
    HRESULT NotifyState(qint32 code, qint32 &value);
    // Returns nothing, and fireEvent has no answer parameter, so the caller learns the outcome
    // from the project's can-close flag. Saving has to come before setting the flag, since the
    // result of the save bears on it.
    void AnswerCloseProjectQuery();
};
