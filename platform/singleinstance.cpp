#include "platform/singleinstance.h"

#include "platform/privatefolder.h"

#include <QDir>
#include <QLocalSocket>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Connecting to a live copy on this machine is immediate; a hung copy must not keep the
// second one waiting.
constexpr int ConnectTimeoutMs = 2000;

bool sameUser(const QLocalSocket &peer) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                        &size) == 0 &&
           credentials.uid == ::geteuid();
}
} // namespace

SingleInstance::SingleInstance(const QString &directory) {
    const QString dir = directory.isEmpty() ? privateRuntimeFolder() : directory;
    if (!dir.isEmpty()) {
        m_path = QDir(dir).filePath(QStringLiteral("quenlo.lock"));
        m_socketPath = QDir(dir).filePath(QStringLiteral("quenlo.socket"));
    }
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

SingleInstance::Result SingleInstance::acquire() {
    if (m_path.isEmpty()) {
        qWarning("mirevo: no private folder for the single-instance lock (XDG_RUNTIME_DIR, "
                 "the temporary folder and the cache folder are not this user's alone)");
        return Result::Failed;
    }
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // only a dead owner makes the lock stale, never its age
    if (m_lock->tryLock(0)) {
        listen();
        return Result::Acquired;
    }
    return m_lock->error() == QLockFile::LockFailedError ? Result::AlreadyRunning : Result::Failed;
}

// Holding the lock, this copy is the only one: a socket file left by a crashed copy is
// taken over. Without the socket the program runs on; a later copy only shows its notice.
void SingleInstance::listen() {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_socketPath);
    m_server.listen(m_socketPath);
}

void SingleInstance::answer() {
    while (QLocalSocket *peer = m_server.nextPendingConnection()) {
        const bool asked = sameUser(*peer);
        peer->disconnectFromServer();
        peer->deleteLater();
        if (asked)
            Q_EMIT showRequested();
    }
}

bool SingleInstance::askRunningCopyToShow() const {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}
