/*
 * Announces the automation classes, writes and removes their registration, and ends a program
 * started for a client once it falls idle. Command-line arguments become a TServerSwitches, which
 * ServeRegistrationSwitches turns into a registration or an unregistration; both work on the same
 * class list and the same activation file. The ending is driven by events: SetStartedForClient
 * hooks the release of objects and the bus bridge, activity restarts a clock, and a single-shot
 * timer compares that clock with the grace period before it closes the application.
 */
#include "automation/uAutoServer.h"

#include "automation/uAutoObject.h"
#include "automation/uAutomationHost.h"
#include "automation/uBusBridge.h"
#include "automation/uDBWindowsAuto.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uIMRProject.h"
#include "automation/uINamedViewPorts.h"
#include "automation/uIProjectRes.h"
#include "automation/uMapLegendAuto.h"
#include "automation/uMapWindowAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "automation/uMRCartoConnector.h"
#include "automation/uMirel32Auto.h"
#include "automation/uMirelAtlas.h"
#include "automation/uMRShell.h"
#include "automation/uMirelPellin.h"
#include "automation/uOptionsAuto.h"
#include "automation/uStyleLibsAuto.h"
#include "automation/uTransfersAuto.h"
#include "automation/uWindowAuto.h"
#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {
// The timer and the queued callbacks check this flag again when they run, so clearing it also
// disarms callbacks that are already waiting in the loop.
bool StartedByClient = false;

// The classes that clients may create, as the library lists them.
QList<const TCoClassDesc *> CreatableClasses()
{
    // The pointers lead into the type library's own class list, so they hold only while that
    // description stays unchanged.
    QList<const TCoClassDesc *> list;
    for (const TCoClassDesc &c : MirelTypeLib().CoClasses)
        if (c.Instancing != TInstancing::Internal)
            list << &c;
    return list;
}

QString ClassKey(const TCoClassDesc &C)
{
    return CLASSES_ROOT_KEY + QStringLiteral("\\CLSID\\") + GuidText(C.CLSID);
}

QString ProgIDKey(const TCoClassDesc &C)
{
    return CLASSES_ROOT_KEY + QLatin1Char('\\') + QLatin1String(C.ProgID);
}

// Throws instead of answering false, so that RegisterServer can write its whole series of keys
// under one catch.
void WriteKey(TRegistry &Reg, const QString &Key, const QString &Value)
{
    if (!Reg.OpenKey(Key, true))
        throw ERegistryException(QStringLiteral("The key %1 cannot be created").arg(Key));
    Reg.WriteString(QString(), Value);
    Reg.CloseKey();
}

// A key that does not exist counts as removed, so unregistering twice, or after an incomplete
// registration, still succeeds.
void RemoveKey(TRegistry &Reg, const QString &Key)
{
    if (Reg.KeyExists(Key) && !Reg.DeleteKey(Key))
        throw ERegistryException(QStringLiteral("The key %1 cannot be removed").arg(Key));
}

// A program path as the bus's activation files want it in their Exec line: quoted when it holds anything but
// letters, digits and / . _ + -.
QString ExecWord(const QString &Path)
{
    // /opt/mirel/mirel32 passes as it is, while "/opt/my app/mirel32" gets quotes. An empty path
    // does not match either and becomes a pair of quotes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    if (plain.match(Path).hasMatch())
        return Path;
    QString quoted = Path;
    // The backslash must come first: replaced later, it would double the backslashes just put
    // before the other characters. A path with a"b becomes a\"b.
    for (const char *special : {"\\", "\"", "$", "`"})
        quoted.replace(QLatin1String(special), QStringLiteral("\\") + QLatin1String(special));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The length test keeps front() off an empty argument and rejects a lone "/" or "-". The rest must
// equal the whole name: "-automation" matches AUTOMATION, "/AUTOMATION1" does not.
bool IsSwitch(const QString &Argument, const char *Name)
{
    return Argument.size() > 1 && (Argument.front() == QLatin1Char('/') || Argument.front() == QLatin1Char('-'))
           && Argument.mid(1).compare(QLatin1String(Name), Qt::CaseInsensitive) == 0;
}

// The names must stay the same as those in FindServerSwitches; one missing here would be
// recognised there and still be left among the program's own parameters.
bool IsServerSwitch(const QString &Argument)
{
    for (const char *name : {"REGSERVER", "UNREGSERVER", "AUTOMATION", "EMBEDDING"})
        if (IsSwitch(Argument, name))
            return true;
    return false;
}
} // namespace

void CreateClassFactories()
{
    // The elements of a braced list are evaluated from left to right, so the order written here is
    // the order of the ClassFactory calls, and all of them have returned before the first
    // Announce. A new automation class needs its line here to be announced with the rest.
    TAutoObjectFactory *factories[] = {
        &TWindow::ClassFactory(),
        &THint::ClassFactory(),
        &TMirel32::ClassFactory(),
        &TMapWindows::ClassFactory(),
        &TMRMapWindowTools::ClassFactory(),
        &TZoomWindow::ClassFactory(),
        &TMapWindow::ClassFactory(),
        &TViewPorts::ClassFactory(),
        &TDBWindows::ClassFactory(),
        &TDBWindow::ClassFactory(),
        &TMapLegend::ClassFactory(),
        &TMapLegendItem::ClassFactory(),
        &TMRDataTree::ClassFactory(),
        &TMRDataItem::ClassFactory(),
        &TMRProject::ClassFactory(),
        &TIMRProjectRes::ClassFactory(),
        &TNamedViewPorts::ClassFactory(),
        &TNamedViewPort::ClassFactory(),
        &TMR32Options::ClassFactory(),
        &TMR32EditOptions::ClassFactory(),
        &TMR32CommonOptions::ClassFactory(),
        &TMRShell::ClassFactory(),
        &TMirelPellin::ClassFactory(),
        &TMirelAtlas::ClassFactory(),
        &TMRCartoConnector::ClassFactory(),
        &TMRColorTransfers::ClassFactory(),
        &TMRColorTransferItem::ClassFactory(),
        &TMRSymbolTransfers::ClassFactory(),
        &TMRSymbolTransferItem::ClassFactory(),
        &TMRStyleTransfers::ClassFactory(),
        &TMRStyleTransferItem::ClassFactory(),
        &TMRStyleLibs::ClassFactory(),
        &TMRStyleLibsItem::ClassFactory(),
    };
    for (TAutoObjectFactory *factory : factories)
        factory->Announce();
    SetServerHelpFile(ProgramHelpFile());
}

// ---------------------------------------------------------------------------------------------------------------
// Switches

TServerSwitches FindServerSwitches(const QStringList &Arguments)
{
    TServerSwitches switches;
    for (qsizetype i = 1; i < Arguments.size(); ++i) {
        const QString &a = Arguments[i];
        // The results are collected with |=, so the order and repetition of switches do not
        // matter, and several can be set at once.
        switches.RegServer |= IsSwitch(a, "REGSERVER");
        switches.UnregServer |= IsSwitch(a, "UNREGSERVER");
        switches.Automation |= IsSwitch(a, "AUTOMATION");
        switches.Embedding |= IsSwitch(a, "EMBEDDING");
    }
    return switches;
}

QStringList WithoutServerSwitches(const QStringList &Arguments)
{
    QStringList list;
    // The first argument stays even if it looks like a switch, so the program's name keeps index
    // 0.
    for (qsizetype i = 0; i < Arguments.size(); ++i)
        if (i == 0 || !IsServerSwitch(Arguments[i]))
            list << Arguments[i];
    return list;
}

// ---------------------------------------------------------------------------------------------------------------
// Registration

QString BusServiceFileName()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an unset one: "share" gives .local/share under the
    // home folder. Unregistering finds the file only when the variable leads to the same folder as
    // at registration.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/dbus-1/services/") + MIREL_BUS_SERVICE_FILE;
}

bool RegisterServer(const QString &Program, QString &Error)
{
    const QString program = QFileInfo(Program).absoluteFilePath();
    // This quoted form is for LocalServer32 only. The Exec line has other quoting rules, so
    // ExecWord gets the bare path further down.
    const QString server = program.contains(QLatin1Char(' ')) ? QLatin1Char('"') + program + QLatin1Char('"') : program;
    const TTypeLibDesc &lib = MirelTypeLib();
    try {
        TRegistry reg;
        // Keys written before a failure stay in place; a repeated registration writes over them.
        for (const TCoClassDesc *c : CreatableClasses()) {
            const QString description = QLatin1String(c->HelpString);
            const QString classKey = ClassKey(*c);
            WriteKey(reg, classKey, description);
            WriteKey(reg, classKey + QStringLiteral("\\LocalServer32"), server);
            WriteKey(reg, classKey + QStringLiteral("\\ProgID"), QLatin1String(c->ProgID));
            WriteKey(reg, classKey + QStringLiteral("\\TypeLib"), GuidText(lib.LIBID));
            WriteKey(reg, classKey + QStringLiteral("\\Version"), lib.VersionText());
            WriteKey(reg, ProgIDKey(*c), description);
            WriteKey(reg, ProgIDKey(*c) + QStringLiteral("\\Clsid"), GuidText(c->CLSID));
        }
    } catch (const Exception &e) {
        Error = e.Message();
        return false;
    }

    const QString fileName = BusServiceFileName();
    // QSaveFile does not create folders, and the services folder may not exist yet for this user.
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) {
        Error = QStringLiteral("The folder %1 cannot be created").arg(QFileInfo(fileName).absolutePath());
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so the bus does not
    // find a half-written activation file and a failed write leaves the previous one as it was.
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream out(&file);
        out << "[D-BUS Service]\n"
            << "Name=" << MIREL_BUS_NAME << "\n"
            << "Exec=" << ExecWord(program) << " /AUTOMATION\n";
        // The stream buffers its text; without the flush, commit could put the file in place
        // before the text has reached it.
        out.flush();
        if (file.commit())
            return true;
    }
    // Reached when the open fails and when the commit fails; errorString gives the reason in both
    // cases.
    Error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
    return false;
}

bool UnregisterServer(QString &Error)
{
    // The activation file first (it stands for the library's registration), then the keys of each class, the
    // subkeys first.
    const QString fileName = BusServiceFileName();
    if (QFile::exists(fileName) && !QFile::remove(fileName)) {
        Error = QStringLiteral("%1 cannot be removed").arg(fileName);
        return false;
    }
    try {
        TRegistry reg;
        for (const TCoClassDesc *c : CreatableClasses()) {
            const QString classKey = ClassKey(*c);
            RemoveKey(reg, classKey + QStringLiteral("\\TypeLib"));
            RemoveKey(reg, classKey + QStringLiteral("\\Version"));
            RemoveKey(reg, classKey + QStringLiteral("\\ProgID"));
            RemoveKey(reg, ProgIDKey(*c) + QStringLiteral("\\Clsid"));
            RemoveKey(reg, ProgIDKey(*c));
            RemoveKey(reg, classKey + QStringLiteral("\\LocalServer32"));
            RemoveKey(reg, classKey);
        }
        // The CLSID key the registration made goes too when nothing else is in it.
        const QString clsidKey = CLASSES_ROOT_KEY + QStringLiteral("\\CLSID");
        // Opened without creating, so that looking does not bring a missing key back. The key is
        // closed before it is removed.
        if (reg.OpenKey(clsidKey, false)) {
            const bool empty = !reg.HasSubKeys() && reg.GetValueNames().isEmpty();
            reg.CloseKey();
            if (empty)
                RemoveKey(reg, clsidKey);
        }
    } catch (const Exception &e) {
        Error = e.Message();
        return false;
    }
    return true;
}

int ServeRegistrationSwitches(const TServerSwitches &Switches)
{
    QString error;
    // UNREGSERVER wins when both switches are given. With neither set this would register, so the
    // caller has to check for a switch first.
    const bool unregister = Switches.UnregServer;
    const bool done = unregister ? UnregisterServer(error) : RegisterServer(ProgramFileName(), error);
    const QString what = unregister ? QStringLiteral("UNREGSERVER") : QStringLiteral("REGSERVER");
    if (done) {
        PlatformLog(64, AutomationLogSource, QStringLiteral("%1 - done").arg(what));
        return 0;
    }
    // Without the application's log this reaches the standard error.
    PlatformLog(16, AutomationLogSource, QStringLiteral("%1: %2").arg(what, error));
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// The end of a program started for a client

namespace {
int GracePeriodMs = SERVER_GRACE_PERIOD_MS;

// Ends the program through the ordinary shut-down; from then on the bus answers every call with an error.
void EndServedProgram(const QString &Why)
{
    if (!RunningApplication())
        return;
    PlatformLog(64, AutomationLogSource, Why + QStringLiteral(" - the program ends"));
    if (TBusBridge *bridge = AutomationBridge())
        bridge->SetEnding();
    // Must precede ExternalClose: with this close mode ServerAllowsClose answers true without
    // showing its box, which nobody may be there to answer.
    RunningApplication()->SetCloseMode(65535);
    RunningApplication()->ExternalClose();
}

// The grace period runs from the last activity: a client's call, a client leaving the bus, the last release of a
// client's object. When it has passed the program ends unless a client holds an object or a call is being served.
// A call only notes the time; the timer, when it fires early, waits for the rest.
QElapsedTimer &LastActivity()
{
    // The clock is read only while the timer is active or firing, and RestartGracePeriod starts
    // the clock before it starts the timer, so an unstarted clock is not read.
    static QElapsedTimer since;
    return since;
}

QTimer *GraceTimer()
{
    // The application object owns the timer and deletes it at its end; QPointer then turns null,
    // so no dangling pointer is left. Callers must expect null while there is no application
    // object.
    static QPointer<QTimer> timer;
    if (!timer && QCoreApplication::instance()) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] {
            if (!StartedByClient)
                return;
            // With 5000 ms, a start at 0 and a call at 3000, the timer fires at 5000, finds 2000
            // elapsed and waits the remaining 3000, so the end comes at 8000.
            if (const qint64 left = GracePeriodMs - LastActivity().elapsed(); left > 0) {
                timer->start(int(left));
                return;
            }
            // Returns without starting the timer again: the release of the last object restarts
            // the period through the handler set in SetStartedForClient, so no polling is needed
            // while objects live.
            if (ServerObjectCount() > 0)
                return;
            const TBusBridge *bridge = AutomationBridge();
            // Here too the timer stays off until the bridge reports new activity. Ending() keeps
            // the shut-down from being started a second time.
            if (bridge && (bridge->HoldsForClients() || bridge->Serving() || bridge->Ending()))
                return;
            EndServedProgram(bridge ? QStringLiteral("no client holds an object or called for %1 ms").arg(GracePeriodMs)
                                    : QStringLiteral("no bus to serve clients on"));
        });
    }
    return timer;
}

void RestartGracePeriod()
{
    if (!StartedByClient)
        return;
    LastActivity().start();
    // An active timer is left alone, so frequent calls cost only a reset of the clock; the timeout
    // works out the remaining time.
    if (QTimer *timer = GraceTimer(); timer && !timer->isActive())
        timer->start(GracePeriodMs);
}
} // namespace

void SetStartedForClient(bool Value)
{
    StartedByClient = Value;
    if (!Value) {
        // The handlers are detached before the timer stops, so no new activity can start it again.
        SetServerObjectsReleasedHandler({});
        SetAutomationBridgeEvents({}, {});
        if (QTimer *timer = GraceTimer())
            timer->stop();
        return;
    }
    // The last release may come from deep inside a call: the grace period runs from the loop.
    SetServerObjectsReleasedHandler([] { QTimer::singleShot(0, [] { RestartGracePeriod(); }); });
    SetAutomationBridgeEvents([] { RestartGracePeriod(); },
                              [] {
                                  // No client can reach the program any more.
                                  QTimer::singleShot(0, [] {
                                      // Checked again because SetStartedForClient(false) may have
                                      // run between the loss and this pass of the loop.
                                      if (StartedByClient)
                                          EndServedProgram(QStringLiteral("the bus connection is lost"));
                                  });
                              });
    // Needs the QCoreApplication to exist; without it GraceTimer gives null and no timer runs
    // until a later activity.
    RestartGracePeriod();
}

bool StartedForClient()
{
    return StartedByClient;
}

void SetServerGracePeriod(int Ms)
{
    GracePeriodMs = Ms;
    // A running wait is adjusted to the new period: set to 1000 with 400 elapsed it waits 600
    // more, with 3000 elapsed it fires on the next pass of the loop.
    if (QTimer *timer = GraceTimer(); timer && timer->isActive())
        timer->start(std::max<qint64>(0, GracePeriodMs - LastActivity().elapsed()));
}

int ServerGracePeriod()
{
    return GracePeriodMs;
}

bool ServerAllowsClose()
{
    if (ServerObjectCount() <= 0 || (RunningApplication() && RunningApplication()->GetCloseMode() == 65535))
        return true;
    // Without a running application there is no language table to ask, so the text's key itself is
    // shown, with an empty caption.
    const QString text = RunningApplication() ? RunningApplication()->GetLangText(QStringLiteral("msAutoObjectsAlive"))
                                   : QStringLiteral("msAutoObjectsAlive");
    const QString caption = RunningApplication() ? RunningApplication()->GetLangText(QStringLiteral("msAutoWarning")) : QString();
    return MessageBox(nullptr, text, caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}
