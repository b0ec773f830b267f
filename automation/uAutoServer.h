// The automation server of mirel32: the class factories of its automation classes, made when the program starts
// (before the main form exists), with the classes that clients may create announced under their ProgIDs; the
// server's switches of the command line (registration, unregistration, a start for a client) and the end of a
// program that a client started.
#pragma once

#include <QString>
#include <QStringList>

class TAutoObjectFactory;

// Makes the factory of every automation class, in the order of the program's modules, announces those that clients
// may create (single and multi instance) and sets the help file of the error information. Calling it again
// announces them again.
void CreateClassFactories();

// The server's switches: an argument "/" or "-" followed by the name, compared without regard to case.
struct TServerSwitches {
    bool RegServer = false;   // "REGSERVER"
    bool UnregServer = false; // "UNREGSERVER"
    bool Automation = false;  // "AUTOMATION": started by the bus for a client
    bool Embedding = false;   // "EMBEDDING": the same
    bool StartedForClient() const { return Automation || Embedding; }
};
// The switches among the arguments (the program's own name first, it is skipped).
TServerSwitches FindServerSwitches(const QStringList &Arguments);
// The arguments without the server's switches, for the program's own parameters.
QStringList WithoutServerSwitches(const QStringList &Arguments);

// Registration of the classes that clients may create, in the registry store under the classes root of the
// current user ("Software\Classes"): for each "CLSID\{clsid}" (the description; LocalServer32 the program's
// absolute path, quoted when it holds a blank; ProgID; TypeLib; Version) and the ProgID key with its Clsid; and
// the bus activation file "Mirel.Mirel32.service" (Exec: the program with "/AUTOMATION") in
// $XDG_DATA_HOME/dbus-1/services. Program is the executable's absolute path. False with the reason in Error when
// something could not be written or removed.
bool RegisterServer(const QString &Program, QString &Error);
bool UnregisterServer(QString &Error);
// The classes root of the current user in the registry store, and the activation file.
inline const QString CLASSES_ROOT_KEY = QStringLiteral("\\Software\\Classes");
QString BusServiceFileName();
// Serves "REGSERVER" or "UNREGSERVER" before anything else of the program runs: reports the outcome through the
// platform's log (the standard error while the program has no log of its own) and answers the process's exit code
// (0 done, 1 failed). Nothing is shown.
int ServeRegistrationSwitches(const TServerSwitches &Switches);

// A program started for a client ends itself, through the ordinary shut-down with closeMode 65535, once no client
// holds an object (one it created, or one the bus handed to it) and no client's call came for the grace period;
// also when its clients never created anything, and at once when its bus connection is lost. From the moment it
// begins to end, calls get the bus error of CO_E_SERVER_STOPPING. Set before the message loop runs.
void SetStartedForClient(bool Value);
bool StartedForClient();
// The grace period in milliseconds (SERVER_GRACE_PERIOD_MS unless set).
constexpr int SERVER_GRACE_PERIOD_MS = 5000;
void SetServerGracePeriod(int Ms);
int ServerGracePeriod();
// Asked when the user closes the main form: while clients still hold objects they created, a warning box with Yes
// and No (No the default) asks whether to close anyway. True: the close may go on.
bool ServerAllowsClose();
