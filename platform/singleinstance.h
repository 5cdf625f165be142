#pragma once
// The single-instance marker "quenlo": a lock file in a folder of the user's own that no
// other user can enter (see privateRuntimeFolder), held until the process ends; a crashed
// copy's stale lock is taken over. Nothing another user plants can stop or answer the
// client.
//
// Next to the lock, the running copy listens on a local socket "quenlo.socket" that only
// its own user can reach. A second copy connects to it to ask for the window back; the
// connection is the whole request: nothing is read from it or written to it.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Result { Acquired, AlreadyRunning, Failed };

    // directory defaults to privateRuntimeFolder().
    explicit SingleInstance(const QString &directory = {});
    // Takes the marker; the copy that has it starts listening for later copies.
    Result acquire();
    // From a copy that found the marker taken: asks the running copy to show its window.
    // False when no running copy answered.
    bool askRunningCopyToShow() const;

    QString socketPath() const { return m_socketPath; }

Q_SIGNALS:
    // A later copy of the same user asked for the window.
    void showRequested();

private:
    void listen();
    void answer();

    QString m_path;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};
