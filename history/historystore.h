#pragma once
// The message history on disk: every message received and sent, appended as one line each
// (history/historyrecord.h) to files of the user's own under $XDG_DATA_HOME/mirevo
// (the folder 0700, the files 0600). A received message is written to its file before
// the listener answers it; the files are synced at least once a second while records
// come in. The files rotate at a bounded size and the oldest go once the total passes its
// bound. A file that cannot be written is reported once (until writing works again); the
// records meanwhile are lost and everything else carries on.

#include "history/historyrecord.h"
#include "net/messagekeeper.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class HistoryStore final : public QObject, public MessageKeeper {
    Q_OBJECT
public:
    struct Bounds {
        qint64 fileBytes = qint64(16) << 20;   // a file past this starts the next one
        qint64 totalBytes = qint64(512) << 20; // past this the oldest files go
    };
    HistoryStore(QString folder, Bounds bounds, QObject *parent = nullptr);
    ~HistoryStore() override; // syncs and closes the file

    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // $XDG_DATA_HOME/mirevo (~/.local/share/mirevo when XDG_DATA_HOME is not set).
    static QString defaultFolder();
    // The history files in the folder, oldest first.
    static QStringList files(const QString &folder);

    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    QString folder() const { return m_folder; }

    void keep(std::span<const ListenerEvent> messages) noexcept override;
    void recordSent(const QString &destination, const QString &text, const QString &status);

Q_SIGNALS:
    // Once per run of failures, from whichever thread was writing (also on standard error).
    void problem(const QString &text);

private:
    void append(const QByteArray &records);
    bool openCurrent();
    void rotate();
    void dropOldest();
    void reportLocked(const QString &path, int error);
    void syncEverySecond();

    const QString m_folder;
    const Bounds m_bounds;
    std::atomic<bool> m_enabled{true};

    std::mutex m_mutex; // everything below
    int m_fd = -1;
    int m_sequence = 0; // of the current file
    qint64 m_size = 0;  // of the current file
    bool m_scanned = false;
    bool m_failing = false;
    bool m_dirty = false; // written since the last sync
    bool m_stop = false;
    std::condition_variable m_wake;
    std::thread m_syncer;
};
