/*
 * Implements the kernel object that ties an application to its map and database windows, commands,
 * settings and data. The constructor creates the sub-objects, which callers then share through the
 * accessors; initialize() connects the application, and applicationEnd() empties the registries
 * and lets go of it. News leaves by two separate channels: raiseEvent() and Log() go to the
 * advised sinks, while window notifications, named and numbered events and menu calls go to the
 * listeners. Listeners answer by changing the argument list they are handed, and the kernel reads
 * the answers back from fixed positions in it.
 */
#include "outside/uMRKernel.h"
#include "outside/uMRAdo.h"

#include "outside/uMRDataMgr.h"

#include "outside/uMRCSManager.h"
#include "outside/uMRCommands.h"
#include "outside/uMRLanguageManager.h"
#include "outside/uMRObjects.h"
#include "outside/uMRWindowRegistry.h"
#include "outside/uPropCon.h"
#include "outside/uSubstPathManager.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"

#include <QFileInfo>

namespace {
// A key that cannot be converted to a number gives handle 0 instead of an exception, so a window
// notification with an odd key still reaches the listeners.
HWND KeyToHandle(const OleVariant &key)
{
    try {
        return HWND(key.AsLongWord());
    } catch (const Exception &) {
        return 0;
    }
}

// Used to read back what listeners left in an argument list: a value that cannot be read as an
// integer counts as no answer, and def, the value from before the call, stands.
qint32 IntOf(const OleVariant &v, qint32 def)
{
    try {
        return v.AsInteger();
    } catch (const Exception &) {
        return def;
    }
}
} // namespace

// Names of the objects every kernel knows from the start. The list is built once, on first use,
// and the reference stays valid for the life of the program.
const QStringList &KernelNamedObjects()
{
    static const QStringList names{
        QStringLiteral("kernel"),
        QStringLiteral("mapWindows.activeMapWindow"),
        QStringLiteral("mapWindows.activeMapWindow.legend"),
        QStringLiteral("mapWindows.activeMapWindow.legend.selected"),
        QStringLiteral("databaseWindows.activeDBWindow"),
        QStringLiteral("databaseWindows.activeDBWindow.dbGrid"),
        QStringLiteral("dataTree.editedDatabase"),
        QStringLiteral("dataTree.editedItem"),
        QStringLiteral("dataTree.selected"),
        QStringLiteral("mirelGPS"),
        QStringLiteral("MRAnotProv.MirelAnotEdit"),
        QStringLiteral("MREditExec.MirelEditExec"),
        QStringLiteral("MRQuery2.MirelConnections2"),
    };
    return names;
}

// FDataObject is built from FData.get(), and members are initialised in the order the class
// declares them, not in the order written here. FData must therefore stay declared before
// FDataObject.
TMirelKernel::TMirelKernel()
    : FLanguage(new TMRLanguageManager),
      FSubstPaths(new TSubstPathManager),
      FPropCon(new TPropCon),
      FObjects(new TMRObjects),
      FCommands(new TMRCommandManager),
      FMapWindows(new TMRWindowRegistry),
      FDBWindows(new TMRWindowRegistry),
      FCSManager(new TMRCSManager),
      FData(new TDataCollection),
      FDataObject(new TMRKernelDataObject(FData.get())),
      FVars(new TMRVars),
      FCache(new TMRCache)
{
    // Each known name gets an entry with an empty value, so the names exist before anything has
    // been assigned to them.
    for (const QString &name : KernelNamedObjects())
        FObjects->add(name, QString(), OleVariant());
    FSubstPaths->registerPath(SUBSTPATH_EXEFOLDER, ProgramFolder());
    // kernelPath() is the program file itself, so this path is the folder that holds the program.
    FSubstPaths->registerPath(SUBSTPATH_MIRELNTFOLDER, QFileInfo(kernelPath()).absolutePath());
    FCommands->OnRaise = [this](qint32 dispid, QList<OleVariant> &args) { raiseEvent(dispid, args); };
    // The active window for commands comes from the map windows alone; an active database window
    // does not count. Without an active map window the answer is handle 0.
    FCommands->OnActiveWindow = [this]() -> HWND {
        const ComPtr<IMRWindowEntry> active = FMapWindows->activeWindow();
        return active ? active->key() : HWND(0);
    };
}

// The attribute window of a table: the application names the table, the kernel opens it through its connection to
// the data collection and hands the recordset to the application's sink, which opens the window.
void TMirelKernel::RegisterAttributeTableCommands()
{
    // Asks the application which table is meant. Only S_OK with a non-empty key counts: S_FALSE,
    // though a success code, means no table, as does a missing client. The client is fetched at
    // each call, so the answer follows the application's present state.
    const auto source = [this](qint32 where, QString &key, QString &caption) {
        const ComPtr<IMRKernelClient> client = kernelClient();
        return client && client->attributeTableSource(where, key, caption) == S_OK && !key.isEmpty();
    };
    // Both commands share one implementation and differ only in the place passed to the
    // application: the data tree or the legend.
    for (const auto &[name, place] : {std::pair{QStringLiteral("showAttributeTable"), MRKERNEL_ATTRIBUTES_DATATREE},
                                      std::pair{QStringLiteral("legendShowAttributeTable"), MRKERNEL_ATTRIBUTES_LEGEND}}) {
        const qint32 where = place; // captured below: clang before version 16 captures no structured binding
        TKernelCommand command;
        command.Name = name;
        // The command is enabled exactly when a table can be named at this moment; the key and
        // caption found here are thrown away.
        command.Enabled = [source, where] {
            QString key, caption;
            return source(where, key, caption);
        };
        // Returns 0 on success, or 1 with the reason in error. The table is asked for again
        // because the selection may have changed since Enabled was evaluated.
        command.Execute = [this, source, where](qint32, QString &error) -> qint32 {
            QString key, caption;
            if (!source(where, key, caption)) {
                error = QStringLiteral("No table is selected.");
                return 1;
            }
            // Declared outside the try block because the recordset is still needed for the event
            // below, after opening has succeeded.
            ComPtr<IADORecordset> records;
            try {
                records = CoADORecordset::Create();
                // With adCmdTable the key is taken as a table name, not as an SQL text. The cursor
                // is static and read-only, so edits cannot be written back through this recordset.
                records->Open(OleVariant(key), OleVariant::FromUnknown(connection()), adOpenStatic, adLockReadOnly,
                              adCmdTable);
            } catch (const std::exception &e) {
                // Creating and opening the recordset report failure by exception. It is turned
                // into an error text here, and no event is raised for a table that did not open.
                error = ExceptionMessage(e);
                return 1;
            }
            // The order of the arguments is what the sinks rely on: caption, recordset, then an
            // empty variant.
            QList<OleVariant> args{OleVariant(caption), OleVariant::FromDispatch(ComPtr<IDispatch>(records)),
                                   OleVariant()};
            raiseEvent(MRKERNEL_EVENT_DBWINDOW, args);
            return 0;
        };
        FCommands->registerCommand(command);
    }
}

// Clearing the callbacks matters because both lambdas capture this: a command manager kept alive
// by another holder would otherwise call into a destroyed kernel.
TMirelKernel::~TMirelKernel()
{
    // The sub-objects may outlive the kernel (someone may hold them): they must not call back.
    FCommands->OnRaise = nullptr;
    FCommands->OnActiveWindow = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Sub-objects

ComPtr<IMRLanguageManager> TMirelKernel::languageManager() { return ComPtr<IMRLanguageManager>(FLanguage.get()); }
ComPtr<IMRCSManager> TMirelKernel::csManager() { return ComPtr<IMRCSManager>(FCSManager.get()); }
ComPtr<ITDataCollection> TMirelKernel::dataCollection() { return ComPtr<ITDataCollection>(FData.get()); }

// The connection is made on first request and then kept, so all callers, the attribute table
// commands among them, work through the same one.
ComPtr<IUnknown> TMirelKernel::connection()
{
    if (!FConnection)
        FConnection = ComPtr<IUnknown>(CreateDataCollectionConnection(FData.get()));
    return FConnection;
}
ComPtr<IMRKernelDataObject> TMirelKernel::dataObject() { return ComPtr<IMRKernelDataObject>(FDataObject.get()); }
ComPtr<IPropCon> TMirelKernel::propertyContainer() { return ComPtr<IPropCon>(FPropCon.get()); }
ComPtr<ISubstPathManager> TMirelKernel::substPathManager() { return ComPtr<ISubstPathManager>(FSubstPaths.get()); }
ComPtr<IMRObjects> TMirelKernel::objects() { return ComPtr<IMRObjects>(FObjects.get()); }
// The command manager, the command list and the command executor are three interfaces of the one
// object FCommands, so a change made through one shows in the others.
ComPtr<IMRCommandManager> TMirelKernel::commandManager() { return ComPtr<IMRCommandManager>(FCommands.get()); }
ComPtr<IMRCommandList> TMirelKernel::commandList() { return ComPtr<IMRCommandList>(FCommands.get()); }
ComPtr<IMRCommandExecutor> TMirelKernel::commandExecutor() { return ComPtr<IMRCommandExecutor>(FCommands.get()); }
ComPtr<IMRWindowRegistry> TMirelKernel::mapWindows() { return ComPtr<IMRWindowRegistry>(FMapWindows.get()); }
ComPtr<IMRWindowRegistry> TMirelKernel::databaseWindows() { return ComPtr<IMRWindowRegistry>(FDBWindows.get()); }
ComPtr<IMRVars> TMirelKernel::vars() { return ComPtr<IMRVars>(FVars.get()); }
ComPtr<IMRCache> TMirelKernel::cache() { return ComPtr<IMRCache>(FCache.get()); }

// ---------------------------------------------------------------------------------------------------------------
// Settings

void TMirelKernel::StoreSetting(const QString &name, const OleVariant &value)
{
    // Names are kept in lower case, which makes them case-insensitive, and a later value replaces
    // the earlier one. The setters below use the same store: after setUndoDepth(20),
    // kernelSetting("undodepth") gives 20.
    FSettings.insert(name.toLower(), value);
}

HRESULT TMirelKernel::setKernelSetting(const QString &name, const OleVariant &value)
{
    if (name.isEmpty())
        return E_INVALIDARG;
    StoreSetting(name, value);
    return S_OK;
}

// An unknown name gives an empty variant, not an error, so callers cannot tell it from a setting
// stored as empty.
OleVariant TMirelKernel::kernelSetting(const QString &name)
{
    return FSettings.value(name.toLower());
}

HRESULT TMirelKernel::addProgramVersion(qint32 version)
{
    // A version already in the list is not added again; the list keeps the order in which versions
    // first came.
    if (!FProgramVersions.contains(version))
        FProgramVersions << version;
    return S_OK;
}

HRESULT TMirelKernel::setUserDataFolder(const QString &folder)
{
    StoreSetting(QStringLiteral("UserDataFolder"), OleVariant(folder));
    return S_OK;
}

HRESULT TMirelKernel::setAngleUnit(qint32 unit)
{
    StoreSetting(QStringLiteral("AngleUnit"), OleVariant(unit));
    return S_OK;
}

HRESULT TMirelKernel::setUseZoomWindow(bool use)
{
    StoreSetting(QStringLiteral("UseZoomWindow"), OleVariant(use));
    return S_OK;
}

HRESULT TMirelKernel::setUseZoomWindowMB(bool use)
{
    StoreSetting(QStringLiteral("UseZoomWindowMB"), OleVariant(use));
    return S_OK;
}

HRESULT TMirelKernel::setDebugLevel(qint32 level)
{
    StoreSetting(QStringLiteral("DebugLevel"), OleVariant(level));
    return S_OK;
}

HRESULT TMirelKernel::setLanguage(qint32 languageId)
{
    StoreSetting(QStringLiteral("Language"), OleVariant(languageId));
    return S_OK;
}

HRESULT TMirelKernel::setApplicationID(const QString &id)
{
    StoreSetting(QStringLiteral("ApplicationID"), OleVariant(id));
    return S_OK;
}

HRESULT TMirelKernel::setLoadArg(const OleVariant &ids)
{
    FLoadArg = ids;
    return S_OK;
}

// FApplication and FClient each hold a reference to the application, the second through its client
// interface. An application without that interface is accepted, but then the attribute table
// commands are not registered and the close query goes unanswered.
HRESULT TMirelKernel::initialize(HWND appWindow, HWND mainWindow, const ComPtr<IUnknown> &application)
{
    FAppWindow = appWindow;
    FMainWindow = mainWindow;
    FApplication = application;
    FClient = application.query<IMRKernelClient>();
    // The commands that ask the application which table to show come with an application to ask.
    if (FClient)
        RegisterAttributeTableCommands();
    return S_OK;
}

HRESULT TMirelKernel::setModuleInstance(quint64 instance)
{
    StoreSetting(QStringLiteral("ModuleInstance"), OleVariant::FromUI8(instance));
    return S_OK;
}

HRESULT TMirelKernel::setMainWindow(HWND mainWindow)
{
    FMainWindow = mainWindow;
    return S_OK;
}

// Zero and negative code pages are refused and the former one stays in force. Whether a positive
// number is a known code page is not checked.
HRESULT TMirelKernel::setCodePage(qint32 codePage)
{
    if (codePage <= 0)
        return E_INVALIDARG;
    FCodePage = codePage;
    return S_OK;
}

// A depth of 0 is valid; only negative values are refused, leaving the stored depth as it was.
HRESULT TMirelKernel::setUndoDepth(qint32 depth)
{
    if (depth < 0)
        return E_INVALIDARG;
    StoreSetting(QStringLiteral("UndoDepth"), OleVariant(depth));
    return S_OK;
}

HRESULT TMirelKernel::setHelpFile(const QString &fileName)
{
    StoreSetting(QStringLiteral("HelpFile"), OleVariant(fileName));
    return S_OK;
}

QString TMirelKernel::kernelPath()
{
    // The kernel runs inside the program.
    return ProgramFileName();
}

HRESULT TMirelKernel::startRun()
{
    FRunning = true;
    return S_OK;
}

// The active command is cancelled before the loaded commands are cleared, so that none is removed
// while it is still active. Listeners, sinks and the client stay connected, unlike in
// applicationEnd().
HRESULT TMirelKernel::endRun()
{
    FCommands->CancelActive();
    FCommands->ClearLoaded();
    FEditedDatabase = OleVariant();
    FRunning = false;
    return S_OK;
}

// The order matters: the active command is cancelled first, while the sinks are still connected,
// so events raised by the cancelling still reach them. The references to the application go last,
// after everything that might still need it has been emptied.
HRESULT TMirelKernel::applicationEnd()
{
    FCommands->CancelActive();
    FObjects->ClearValues();
    FMapWindows->Clear();
    FDBWindows->Clear();
    FData->clear();
    FSinks.Clear();
    FListeners.clear();
    FEditedDatabase = OleVariant();
    FActiveWindowKey = OleVariant();
    FClient = nullptr;
    FApplication = nullptr;
    return S_OK;
}

HRESULT TMirelKernel::setDefaultCS(qint32 id)
{
    FDefaultCS = id;
    return S_OK;
}

HRESULT TMirelKernel::setDefaultCSForRasters(qint32 id)
{
    FDefaultCSForRasters = id;
    return S_OK;
}

HRESULT TMirelKernel::setWorkingDirectory(const QString &folder)
{
    FWorkingDirectory = folder;
    return S_OK;
}

// Needs exactly 14 values; another number is refused before anything is stored, so the previous
// block stays.
HRESULT TMirelKernel::setSettingsBlock(bool on, const QList<qint32> &values)
{
    if (values.size() != 14)
        return E_INVALIDARG;
    // The array runs from 0 to 14, both included, which makes 15 elements: element 0 holds the on
    // flag as 1 or 0, and the values follow one place further on. So values[0] goes to element 1
    // and values[13] to element 14.
    OleVariant block = OleVariant::CreateArray(0, 14, varInteger);
    block.PutElement(0, OleVariant(on ? 1 : 0));
    for (int i = 0; i < 14; ++i)
        block.PutElement(i + 1, OleVariant(values[i]));
    StoreSetting(QStringLiteral("SettingsBlock"), block);
    return S_OK;
}

HRESULT TMirelKernel::setEditedDatabase(const OleVariant &entry)
{
    FEditedDatabase = entry;
    return S_OK;
}

// A value of 0 clears the active window whatever key is given; another value makes key the active
// one. Only the key is kept here: the window registries are not touched.
HRESULT TMirelKernel::setActiveWindow(const OleVariant &key, qint32 value)
{
    FActiveWindowKey = value ? key : OleVariant();
    return S_OK;
}

// The answer is true for every window; the key is not looked at and listeners are not asked.
HRESULT TMirelKernel::windowTakesFocus(const OleVariant &, bool &takeFocus)
{
    takeFocus = true;
    return S_OK;
}

HRESULT TMirelKernel::setZoomWindowShown(bool shown)
{
    StoreSetting(QStringLiteral("ZoomWindowShown"), OleVariant(shown));
    return S_OK;
}

// Answers S_OK whatever happens in the dialog, so the outcome can be read from chosenId alone.
HRESULT TMirelKernel::coordSysDialog(HWND owner, qint32 currentId, qint32 &chosenId)
{
    chosenId = ChooseCoordSys(owner, currentId, FCSManager.get(), FLanguage.get());
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Commands

HRESULT TMirelKernel::executeCommand(const QString &name, qint32 word, qint32 &result)
{
    // The HRESULT says only that the call was made. The outcome of the command itself is in
    // result, and lastErrorText() gives the text the command manager holds for a failure.
    result = FCommands->Execute(name, word);
    return S_OK;
}

HRESULT TMirelKernel::commandChecked(const QString &name, qint32 &state)
{
    state = FCommands->CheckedState(name);
    return S_OK;
}

HRESULT TMirelKernel::commandEnabled(const QString &name, qint32 &state)
{
    state = FCommands->EnabledState(name);
    return S_OK;
}

HRESULT TMirelKernel::activeCommand(qint32 &index)
{
    index = FCommands->ActiveIndex();
    return S_OK;
}

HRESULT TMirelKernel::activeCommandLevel(qint32 &level)
{
    level = FCommands->ActiveLevel();
    return S_OK;
}

HRESULT TMirelKernel::activeCommandWindow(HWND &window)
{
    window = FCommands->ActiveWindow();
    return S_OK;
}

HRESULT TMirelKernel::cancelActiveCommand()
{
    FCommands->CancelActive();
    return S_OK;
}

HRESULT TMirelKernel::endActiveCommand()
{
    FCommands->EndActive();
    return S_OK;
}

HRESULT TMirelKernel::lastErrorText(QString &text)
{
    text = FCommands->LastError();
    return S_OK;
}

// Only records the request; the active command is not cancelled here, which is the task of
// cancelActiveCommand().
HRESULT TMirelKernel::setCancelRequest(qint32 request)
{
    FCancelRequest = request;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Events

std::vector<ComPtr<IMRKernelListener>> TMirelKernel::ListenersSnapshot() const
{
    // The calling loops run over this copy because a listener may add or remove listeners while it
    // is being called, which would invalidate iterators into FListeners. The copy also holds
    // references: a listener removed during a round stays alive and is still called in it, and one
    // added is first called in the next.
    std::vector<ComPtr<IMRKernelListener>> list;
    list.reserve(FListeners.size());
    for (const TListener &l : FListeners)
        list.push_back(l.Listener);
    return list;
}

// Returns the cookie that removeListener() needs, or 0 when there is no listener to add.
// Duplicates are not detected: a listener added twice has two cookies and is called twice.
quint32 TMirelKernel::addListener(IMRKernelListener *listener)
{
    if (!listener)
        return 0;
    const quint32 cookie = FNextListenerCookie++;
    FListeners.push_back(TListener{cookie, ComPtr<IMRKernelListener>(listener)});
    return cookie;
}

void TMirelKernel::removeListener(quint32 cookie)
{
    for (auto it = FListeners.begin(); it != FListeners.end(); ++it)
        if (it->Cookie == cookie) {
            // Erasing invalidates the iterator, so the loop must end here. An unknown cookie
            // changes nothing.
            FListeners.erase(it);
            return;
        }
}

// Events go to the advised sinks, not to the listeners. The list is passed on by reference, not
// copied for the caller.
HRESULT TMirelKernel::raiseEvent(qint32 dispid, QList<OleVariant> &args)
{
    FSinks.Fire(dispid, args);
    return S_OK;
}

HRESULT TMirelKernel::Advise(IMREventSink *sink, quint32 &cookie)
{
    return FSinks.Advise(sink, cookie);
}

HRESULT TMirelKernel::Unadvise(quint32 cookie)
{
    return FSinks.Unadvise(cookie);
}

// The text goes out as an event with six arguments, the level first and the text fourth. The
// kernel keeps no copy itself.
void TMirelKernel::Log(qint32 level, const QString &text)
{
    QList<OleVariant> args{OleVariant(level),       OleVariant(0), OleVariant(QStringLiteral("IMirelKernel")),
                           OleVariant(text), OleVariant(0), OleVariant(0)};
    raiseEvent(MRKERNEL_EVENT_LOG, args);
}

// Asks the client whether the project may close, saves if wanted, and reports the decision back.
// With close and save both true, the project may close only if the save succeeds; with close true
// and save false it may close unsaved; with close false the save flag is ignored.
void TMirelKernel::AnswerCloseProjectQuery()
{
    if (!FClient)
        return;
    const ComPtr<IMRKernelClient> client = FClient; // the handlers may end the application in between
    bool close = false, save = false;
    HRESULT hr = client->projectCanCloseQuery(close, save);
    if (FAILED(hr)) {
        Log(16, QStringLiteral("onCloseProjectQuery - error: ") + SysErrorMessage(hr));
        // After a failed call the flags may hold anything, so the answer falls back to keeping the
        // project open.
        close = false;
    } else if (close && save) {
        bool saved = false;
        hr = client->saveProject(saved);
        // Two ways to fail: the call itself returns an error, or it succeeds but reports that
        // nothing was saved. Only the first is logged.
        if (FAILED(hr) || !saved) {
            // The user wanted the changes kept: the project stays open rather than losing them.
            if (FAILED(hr))
                Log(16, QStringLiteral("onCloseProjectQuery - error: ") + SysErrorMessage(hr));
            close = false;
        }
    }
    // The client is told the decision in every case, also after a failure, so it is not left
    // waiting for an answer.
    hr = client->setProjectCanClose(close);
    if (FAILED(hr))
        Log(16, QStringLiteral("onCloseProjectQuery - error: ") + SysErrorMessage(hr));
}

HRESULT TMirelKernel::fireEvent(const QString &name)
{
    if (name.isEmpty())
        return E_INVALIDARG;
    // The name is compared without regard to case. The client is answered first, so the decision
    // has already been made when the listeners hear of the event.
    if (name.compare(QLatin1String("onCloseProjectQuery"), Qt::CaseInsensitive) == 0)
        AnswerCloseProjectQuery();
    for (const ComPtr<IMRKernelListener> &l : ListenersSnapshot())
        l->namedEvent(name);
    return S_OK;
}

// The fixed false marks this as an event rather than a query, and whatever ends up in answer is
// dropped.
HRESULT TMirelKernel::fireEventByNumber(qint32 number, const ComPtr<IUnknown> &sender, const OleVariant &p1,
                                        const OleVariant &p2, const OleVariant &p3)
{
    QList<OleVariant> params{p1, p2, p3};
    OleVariant answer;
    for (const ComPtr<IMRKernelListener> &l : ListenersSnapshot())
        l->numberedEvent(number, sender.get(), params, false, answer);
    return S_OK;
}

// The answer is emptied first, so a caller's old value cannot pass for a reply. The listeners are
// then called in turn with the same variant, so a later one can replace the answer of an earlier
// one.
HRESULT TMirelKernel::queryEventByNumber(qint32 number, const OleVariant &p1, const OleVariant &p2,
                                         const OleVariant &p3, OleVariant &answer)
{
    QList<OleVariant> params{p1, p2, p3};
    answer = OleVariant();
    for (const ComPtr<IMRKernelListener> &l : ListenersSnapshot())
        l->numberedEvent(number, nullptr, params, true, answer);
    return S_OK;
}

HRESULT TMirelKernel::notify(qint32 code, const ComPtr<IUnknown> &entry, const OleVariant &a1, const OleVariant &a2,
                             const OleVariant &a3)
{
    // The list is constant: a notification tells listeners something and takes no answers back.
    const QList<OleVariant> args{a1, a2, a3};
    for (const ComPtr<IMRKernelListener> &l : ListenersSnapshot())
        l->notification(code, entry.get(), args);
    return S_OK;
}

HRESULT TMirelKernel::replyDataRequest(const OleVariant &request, const OleVariant &value)
{
    for (const ComPtr<IMRKernelListener> &l : ListenersSnapshot())
        l->dataReply(request, value);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Window notifications

void TMirelKernel::Notify(qint32 code, QList<OleVariant> &args)
{
    for (const ComPtr<IMRKernelListener> &l : ListenersSnapshot())
        l->windowNotification(code, args);
}

// Builds the list as key, then the values, then cont, and reads cont back from the last place. For
// a mouse press that is key, button, shift, x, y, cont: six entries with the answer at index 5.
// Listeners must change the last entry in place, since an entry appended after it would be read
// instead.
HRESULT TMirelKernel::NotifyWindow(qint32 code, const OleVariant &key, QList<OleVariant> values, qint32 &cont)
{
    QList<OleVariant> args;
    args << key << values << OleVariant(cont);
    Notify(code, args);
    cont = IntOf(args.last(), cont);
    return S_OK;
}

HRESULT TMirelKernel::NotifyMouse(qint32 code, const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y,
                                  qint32 &cont)
{
    return NotifyWindow(code, key, {OleVariant(button), OleVariant(shift), OleVariant(x), OleVariant(y)}, cont);
}

// For notifications without a window: the list holds the one value, which is both the question and
// the answer.
HRESULT TMirelKernel::NotifyState(qint32 code, qint32 &value)
{
    QList<OleVariant> args{OleVariant(value)};
    Notify(code, args);
    value = IntOf(args.last(), value);
    return S_OK;
}

HRESULT TMirelKernel::onWindowCreated(const OleVariant &key, qint32 &cont)
{
    return NotifyWindow(MRNOTIFY_CREATED, key, {}, cont);
}

// The registries are updated before the listeners are told, so a listener that asks for the active
// window gets the new state. Both registries receive the handle because the key does not say which
// kind of window it belongs to.
HRESULT TMirelKernel::onWindowActivated(const OleVariant &key, qint32 &cont)
{
    const HWND h = KeyToHandle(key);
    FMapWindows->WindowActivated(h);
    FDBWindows->WindowActivated(h);
    return NotifyWindow(MRNOTIFY_ACTIVATED, key, {}, cont);
}

HRESULT TMirelKernel::onWindowDeactivated(const OleVariant &key, qint32 &cont)
{
    const HWND h = KeyToHandle(key);
    FMapWindows->WindowDeactivated(h);
    FDBWindows->WindowDeactivated(h);
    return NotifyWindow(MRNOTIFY_DEACTIVATED, key, {}, cont);
}

// Does not go through NotifyWindow() because two answers come back: canClose at index 1 and cont
// at index 2. Each keeps its incoming value if a listener leaves something unreadable in its
// place.
HRESULT TMirelKernel::onWindowCloseQuery(const OleVariant &key, qint32 &canClose, qint32 &cont)
{
    QList<OleVariant> args{key, OleVariant(canClose), OleVariant(cont)};
    Notify(MRNOTIFY_CLOSEQUERY, args);
    canClose = IntOf(args[1], canClose);
    cont = IntOf(args[2], cont);
    return S_OK;
}

// Marks the window as no longer active in both registries before the listeners hear of the
// closing; its entry is not removed here.
HRESULT TMirelKernel::onWindowClose(const OleVariant &key, qint32 &cont)
{
    const HWND h = KeyToHandle(key);
    FMapWindows->WindowDeactivated(h);
    FDBWindows->WindowDeactivated(h);
    return NotifyWindow(MRNOTIFY_CLOSE, key, {}, cont);
}

HRESULT TMirelKernel::onKeyDown(const OleVariant &key, qint32 shift, qint32 keyCode, qint32 &cont)
{
    return NotifyWindow(MRNOTIFY_KEYDOWN, key, {OleVariant(shift), OleVariant(keyCode)}, cont);
}

HRESULT TMirelKernel::onKeyUp(const OleVariant &key, qint32 shift, qint32 keyCode, qint32 &cont)
{
    return NotifyWindow(MRNOTIFY_KEYUP, key, {OleVariant(shift), OleVariant(keyCode)}, cont);
}

HRESULT TMirelKernel::onKeyPress(const OleVariant &key, qint32 shift, qint32 character, qint32 &cont)
{
    return NotifyWindow(MRNOTIFY_KEYPRESS, key, {OleVariant(shift), OleVariant(character)}, cont);
}

HRESULT TMirelKernel::onMouseDown(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont)
{
    return NotifyMouse(MRNOTIFY_MOUSEDOWN, key, button, shift, x, y, cont);
}

HRESULT TMirelKernel::onMouseUp(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont)
{
    return NotifyMouse(MRNOTIFY_MOUSEUP, key, button, shift, x, y, cont);
}

HRESULT TMirelKernel::onDblClick(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont)
{
    return NotifyMouse(MRNOTIFY_DBLCLICK, key, button, shift, x, y, cont);
}

HRESULT TMirelKernel::onMouseMove(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont)
{
    return NotifyMouse(MRNOTIFY_MOUSEMOVE, key, button, shift, x, y, cont);
}

HRESULT TMirelKernel::onMouseHover(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont)
{
    return NotifyMouse(MRNOTIFY_MOUSEHOVER, key, button, shift, x, y, cont);
}

HRESULT TMirelKernel::onMouseLeave(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont)
{
    return NotifyMouse(MRNOTIFY_MOUSELEAVE, key, button, shift, x, y, cont);
}

HRESULT TMirelKernel::onMouseWheel(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 delta,
                                   qint32 &cont)
{
    return NotifyWindow(MRNOTIFY_MOUSEWHEEL, key,
                        {OleVariant(button), OleVariant(shift), OleVariant(x), OleVariant(y), OleVariant(delta)}, cont);
}

HRESULT TMirelKernel::onScroll(const OleVariant &key, qint32 flags, qint32 xPos, qint32 yPos, qint32 &cont)
{
    return NotifyWindow(MRNOTIFY_SCROLL, key, {OleVariant(flags), OleVariant(xPos), OleVariant(yPos)}, cont);
}

HRESULT TMirelKernel::onViewChanged(const OleVariant &key, double v1, double h1, double vd, double hd, qint32 &cont)
{
    return NotifyWindow(MRNOTIFY_VIEWCHANGED, key, {OleVariant(v1), OleVariant(h1), OleVariant(vd), OleVariant(hd)},
                        cont);
}

HRESULT TMirelKernel::onControlResized(const OleVariant &key, qint32 width, qint32 height, qint32 &cont)
{
    return NotifyWindow(MRNOTIFY_RESIZED, key, {OleVariant(width), OleVariant(height)}, cont);
}

HRESULT TMirelKernel::onMaximize(qint32 &value)
{
    return NotifyState(MRNOTIFY_MAXIMIZE, value);
}

HRESULT TMirelKernel::onMinimize(qint32 &value)
{
    return NotifyState(MRNOTIFY_MINIMIZE, value);
}

HRESULT TMirelKernel::onRestore(qint32 &value)
{
    return NotifyState(MRNOTIFY_RESTORE, value);
}

// Here passOn takes the place of cont: it travels as the last argument and comes back with the
// listeners' decision.
HRESULT TMirelKernel::offerKey(const OleVariant &key, qint32 modifiers, qint32 keyCode, qint32 &passOn)
{
    return NotifyWindow(MRNOTIFY_KEYOFFER, key, {OleVariant(modifiers), OleVariant(keyCode)}, passOn);
}

// ---------------------------------------------------------------------------------------------------------------
// Menus and images: the kernel itself adds nothing; its listeners may.

HRESULT TMirelKernel::popupMenu(const OleVariant &context, qint32 x, qint32 y, OleVariant &result, OleVariant &captions,
                                OleVariant &images, OleVariant &flags, qint32 counter, qint32 &cont)
{
    // Listeners fill in the menu through this list. Indexes 3 to 6 (result, captions, images,
    // flags) and 8 (cont) are read back below, so the order must not change; changes to the
    // context, the position or the counter are ignored.
    QList<OleVariant> args{context, OleVariant(x), OleVariant(y), result, captions, images, flags,
                           OleVariant(counter), OleVariant(cont)};
    for (const ComPtr<IMRKernelListener> &l : ListenersSnapshot())
        l->kernelCall(QStringLiteral("popupMenu"), args);
    // These four are copied back as they are, whatever type a listener has put there; only cont is
    // checked to be an integer.
    result = args[3];
    captions = args[4];
    images = args[5];
    flags = args[6];
    cont = IntOf(args[8], cont);
    return S_OK;
}

HRESULT TMirelKernel::popupItemClick(const OleVariant &context, qint32 index, qint32 counter)
{
    QList<OleVariant> args{context, OleVariant(index), OleVariant(counter)};
    for (const ComPtr<IMRKernelListener> &l : ListenersSnapshot())
        l->kernelCall(QStringLiteral("popupItemClick"), args);
    return S_OK;
}

HRESULT TMirelKernel::toolbarItemClick(qint32 index, qint32 toolbarTag)
{
    QList<OleVariant> args{OleVariant(index), OleVariant(toolbarTag)};
    for (const ComPtr<IMRKernelListener> &l : ListenersSnapshot())
        l->kernelCall(QStringLiteral("toolbarItemClick"), args);
    return S_OK;
}

HRESULT TMirelKernel::changeImage(const QString &id)
{
    QList<OleVariant> args{OleVariant(id)};
    for (const ComPtr<IMRKernelListener> &l : ListenersSnapshot())
        l->kernelCall(QStringLiteral("changeImage"), args);
    return S_OK;
}

HRESULT TMirelKernel::drawImage(const QString &id, QPainter *, qint32 width, qint32 height)
{
    QList<OleVariant> args{OleVariant(id), OleVariant(width), OleVariant(height)};
    for (const ComPtr<IMRKernelListener> &l : ListenersSnapshot())
        l->kernelCall(QStringLiteral("drawImage"), args);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Service interface

HRESULT TMirelKernel::setCurveValue(qint32 kind, const OleVariant &value)
{
    // Both ends of the range are valid kinds. A kind outside it is refused, so FCurve never gets a
    // key that is not a curve kind.
    if (kind < MRCURVE_READ || kind > MRCURVE_LENGTH)
        return E_INVALIDARG;
    FCurve.insert(kind, value);
    return S_OK;
}

// The kind is not checked here: one that has not been set, or is out of range, gives an empty
// variant.
OleVariant TMirelKernel::curveValue(qint32 kind)
{
    return FCurve.value(kind);
}
