// The endpoint of this process on the message bus: a local server at "<bus folder>/<pid>.sock" that takes one frame
// a connection from other processes of the same user and delivers it here as a broadcast (see uMessageBus.cpp for
// the frame and for sending). Runs on the GUI thread.
#include "platform/uMessageBus.h"
#include "platform/uMessageBusParts.h"
#include "platform/uPlatformLog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace MessageBusParts;

namespace {

constexpr int ReceiveTimeoutMs = 2000;
constexpr int MaxPendingConnections = 64;
// Of the 16,384 registered numbers, one other process may take 1,024 and all others together half.
constexpr int PeerNameShare = 1024;
constexpr int OtherProcessesNameShare = 8192;

struct TEndpointState {
    QPointer<QLocalServer> Server;
    int PendingConnections = 0;
    int Dropped = 0;
    QHash<pid_t, int> PeerNames; // names other processes registered here, by process
    int PeerNamesTotal = 0;
    QSet<pid_t> RefusedPeers;    // processes whose refusal was logged
};

// Never destroyed, as the bus's own state.
TEndpointState &EndpointState()
{
    static TEndpointState *state = new TEndpointState;
    return *state;
}

// The number of a name that arrived from another process. New names count against that process's share and
// against the share of all other processes together, so that no peer can use up the numbers this program's own
// names need; beyond it the name is refused (0) and the first refusal per peer is logged.
quint32 RegisterPeerMessage(const QString &name, pid_t pid)
{
    TEndpointState &s = EndpointState();
    if (const quint32 known = FindRegisteredMessage(name))
        return known;
    int &used = s.PeerNames[pid];
    if (used >= PeerNameShare || s.PeerNamesTotal >= OtherProcessesNameShare) {
        if (!s.RefusedPeers.contains(pid)) {
            s.RefusedPeers.insert(pid);
            PlatformLog(48, QStringLiteral("MessageBus"),
                        QStringLiteral("Process %1 has used up its share of message names; the further names it "
                                       "sends are refused")
                            .arg(pid));
        }
        return 0;
    }
    const quint32 msg = RegisterWindowMessage(name);
    if (msg != 0) {
        ++used;
        ++s.PeerNamesTotal;
    }
    return msg;
}

// Reads the one frame of a connection and delivers it; anything else counts as dropped.
class TBusConnection : public QObject {
public:
    explicit TBusConnection(QLocalSocket *socket)
        : QObject(socket)
        , FSocket(socket)
    {
        ++EndpointState().PendingConnections;
        if (!PeerIsThisUser(socket->socketDescriptor(), &FPeer)) {
            Finish(false);
            return;
        }
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this] { Process(); });
        QObject::connect(socket, &QLocalSocket::disconnected, this, [this] { Process(); });
        QTimer::singleShot(ReceiveTimeoutMs, this, [this] { Finish(false); });
        // Data and the end of the connection may have arrived before the socket was handed out.
        QTimer::singleShot(0, this, [this] { Process(); });
    }
    ~TBusConnection() override
    {
        if (!FDone)
            --EndpointState().PendingConnections;
    }

private:
    void Process()
    {
        if (FDone)
            return;
        const qint64 room = MaxFrameSize + 1 - FData.size();
        if (room > 0)
            FData.append(FSocket->read(room));
        QString name;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        const TBusFrameState state = FData.isEmpty() ? TBusFrameState::Incomplete
                                                  : DecodeBusFrame(FData, &name, &wParam, &lParam);
        if (state == TBusFrameState::Invalid) {
            Finish(false);
            return;
        }
        if (state == TBusFrameState::Incomplete) {
            if (FSocket->state() != QLocalSocket::ConnectedState && FSocket->bytesAvailable() == 0)
                Finish(false); // truncated
            return;
        }
        // Complete; a frame followed by more bytes is malformed.
        if (FSocket->bytesAvailable() > 0) {
            Finish(false);
            return;
        }
        const quint32 msg = RegisterPeerMessage(name, FPeer);
        if (msg == 0) {
            Finish(false);
            return;
        }
        Finish(true);
        QueueLocalBroadcast(msg, wParam, lParam, true);
    }

    void Finish(bool accepted)
    {
        if (FDone)
            return;
        FDone = true;
        --EndpointState().PendingConnections;
        if (!accepted)
            ++EndpointState().Dropped;
        FSocket->abort();
        FSocket->deleteLater();
    }

    QLocalSocket *FSocket;
    pid_t FPeer = 0;
    QByteArray FData;
    bool FDone = false;
};

void AcceptConnections(QLocalServer *server)
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        if (EndpointState().PendingConnections >= MaxPendingConnections) {
            ++EndpointState().Dropped;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new TBusConnection(socket);
    }
}

QString SocketName(qint64 pid)
{
    return QStringLiteral("%1.sock").arg(pid);
}

bool EnsurePrivateFolder(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) < 0 && errno != EEXIST) {
        *error = QStringLiteral("Cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) < 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 0077) != 0) {
        *error = QStringLiteral("%1 is not a private folder of this user").arg(path);
        return false;
    }
    return true;
}

} // namespace

bool StartMessageBus(QString *error)
{
    QString reason;
    if (!error)
        error = &reason;
    TEndpointState &s = EndpointState();
    if (s.Server && s.Server->isListening())
        return true;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        *error = QStringLiteral("The message bus needs a running application object");
        return false;
    }
    const QString folder = MessageBusFolder();
    if (folder.isEmpty()) {
        *error = QStringLiteral("There is no private runtime folder for the message bus");
        return false;
    }
    if (!EnsurePrivateFolder(folder, error))
        return false;
    const QString path = folder + QLatin1Char('/') + SocketName(qint64(::getpid()));
    if (QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        *error = QStringLiteral("The path of the message bus endpoint is too long: %1").arg(path);
        return false;
    }
    // A file of our own pid is left over from an ended process that had it before.
    QLocalServer::removeServer(path);
    delete s.Server.data();
    auto *server = new QLocalServer(app);
    server->setMaxPendingConnections(MaxPendingConnections);
    QObject::connect(server, &QLocalServer::newConnection, server, [server] { AcceptConnections(server); });
    if (!server->listen(path)) {
        *error = QStringLiteral("Cannot listen on %1: %2").arg(path, server->errorString());
        delete server;
        return false;
    }
    // The folder keeps others out already; the endpoint itself is private too.
    ::chmod(QFile::encodeName(path).constData(), 0600);
    s.Server = server;
    return true;
}

void StopMessageBus()
{
    TEndpointState &s = EndpointState();
    if (s.Server) {
        s.Server->close(); // removes the socket file
        delete s.Server.data();
    }
}

bool MessageBusRunning()
{
    const TEndpointState &s = EndpointState();
    return s.Server && s.Server->isListening();
}

int DroppedBusMessageCount()
{
    return EndpointState().Dropped;
}
