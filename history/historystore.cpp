/*
 * Appends encoded records to the newest of a series of numbered files in one folder, always under
 * m_mutex. The first append creates and tightens the folder, finds the highest-numbered file and
 * opens it, cutting a half-written last line and writing the header if the file is empty. An
 * append that reaches the per-file bound closes the file, so the next append opens the next
 * number, and the oldest files are unlinked while the total exceeds its bound. A background thread
 * fdatasyncs about a second after a write marks the file dirty.
 */
#include "history/historystore.h"

#include "net/cp932.h"

#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Pads to six digits, e.g. sequence 42 gives history-000042.txt. Larger numbers grow wider, and
// sequenceOf accepts up to nine digits.
QString fileName(int sequence) {
    return u"history-%1.txt"_s.arg(sequence, 6, 10, QChar(u'0'));
}

// Returns 0 for a name that is not a history file, so files skips it. Nine digits at most keeps
// toInt within int range.
int sequenceOf(const QString &name) {
    static const QRegularExpression pattern(u"^history-(\\d{6,9})\\.txt$"_s);
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Creates the folder and the missing folders above it as private ones; a folder of the
// user's own that others may enter is made private. 0 or the error.
int makePrivateFolder(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            return errno;
        const QString parent = QFileInfo(path).path();
        if (parent != path)
            if (const int error = makePrivateFolder(parent); error != 0)
                return error;
        // EEXIST is tolerated because the folder may appear between lstat and mkdir; the second
        // lstat then checks what is really there.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (::lstat(native.constData(), &info) != 0)
            return errno;
    }
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    return 0;
}

// Because lstat does not follow links, a symlink counts as a non-directory and is refused, as is a
// folder owned by someone else. Otherwise any group and other permission bits are dropped.
int makeOwnFolderPrivate(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    if (info.st_uid != ::geteuid())
        return EPERM;
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return errno;
    return 0;
}

// Cuts a record that a killed process left half-written (it was never answered) from the
// end of the file, so that the file ends with a whole line.
bool cutTornTail(int fd, qint64 &size) {
    // Scans backwards in 4096-byte chunks for the last newline and truncates just after it.
    // Example: at size 10000 with the last newline at offset 5000, the chunk 5904–9999 has none,
    // the chunk 1808–5903 finds it, and size becomes 5001. With no newline at all, the file is
    // emptied, so openCurrent writes the header again.
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, size - 1) != 1)
        return false;
    if (last == '\n')
        return true;
    qint64 end = size;
    char chunk[4096];
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - qint64(sizeof chunk));
        const ssize_t n = ::pread(fd, chunk, size_t(end - start), start);
        if (n != end - start)
            return false;
        for (qint64 i = n - 1; i >= 0; --i) {
            if (chunk[i] == '\n') {
                size = start + i + 1;
                return ::ftruncate(fd, size) == 0;
            }
        }
        end = start;
    }
    size = 0;
    return ::ftruncate(fd, 0) == 0;
}

} // namespace

HistoryStore::HistoryStore(QString folder, Bounds bounds, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_bounds(bounds) {
    m_syncer = std::thread([this] { syncEverySecond(); });
}

// m_stop is set under the mutex so the syncer cannot miss it between its predicate and its wait.
// The join comes first, so no dup of m_fd is in flight when the last sync and close run.
HistoryStore::~HistoryStore() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_syncer.join();
    if (m_fd >= 0) {
        ::fdatasync(m_fd);
        ::close(m_fd);
    }
}

QString HistoryStore::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/mirevo"_s;
}

// Sorts by the parsed number rather than the name, so history-1000000.txt comes after
// history-999999.txt.
QStringList HistoryStore::files(const QString &folder) {
    QList<std::pair<int, QString>> found;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (const int sequence = sequenceOf(name); sequence > 0)
            found.append({sequence, name});
    }
    std::sort(found.begin(), found.end());
    QStringList paths;
    for (const auto &entry : std::as_const(found))
        paths.append(folder + u'/' + entry.second);
    return paths;
}

// All messages of one call share one timestamp and go out in a single write. The catch-all keeps
// anything thrown from leaving this noexcept function, which would call std::terminate.
void HistoryStore::keep(std::span<const ListenerEvent> messages) noexcept {
    if (!m_enabled || messages.empty())
        return;
    try {
        HistoryRecord record;
        record.time = history::now();
        record.direction = HistoryRecord::Direction::Received;
        QByteArray lines;
        for (const ListenerEvent &message : messages) {
            record.address = QHostAddress(message.peer).toString();
            record.detail = cp932::decode(message.sender);
            record.text = cp932::decode(message.text);
            lines += history::encode(record);
        }
        append(lines);
    } catch (...) {
        // Out of memory: the messages are answered and shown without their records.
    }
}

void HistoryStore::recordSent(const QString &destination, const QString &text,
                              const QString &status) {
    if (!m_enabled)
        return;
    append(history::encode(
        {history::now(), HistoryRecord::Direction::Sent, destination, status, text}));
}

// Loops because write may take only part of the buffer. On an error or a zero-byte write, it
// truncates back to m_size (the length before this call), reports, and closes, so the next append
// reopens and retries. Rotation is checked after the write, so a file can pass fileBytes by up to
// one batch.
void HistoryStore::append(const QByteArray &records) {
    const std::lock_guard lock(m_mutex);
    if (m_fd < 0 && !openCurrent())
        return;
    qsizetype written = 0;
    while (written < records.size()) {
        const ssize_t n =
            ::write(m_fd, records.constData() + written, size_t(records.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // No half record stays behind: the next one starts on a line of its own.
            (void)!::ftruncate(m_fd, m_size);
            reportLocked(m_folder + u'/' + fileName(m_sequence), error);
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        written += n;
    }
    m_size += records.size();
    m_failing = false;
    if (!m_dirty) {
        m_dirty = true;
        m_wake.notify_all();
    }
    if (m_size >= m_bounds.fileBytes)
        rotate();
}

// The folder checks and the scan for the newest sequence run only once. O_NOFOLLOW refuses a
// symlink in the file's place, O_APPEND keeps every write at the end, and wider modes are narrowed
// to 0600. A failed header write truncates the file back to empty.
bool HistoryStore::openCurrent() {
    if (!m_scanned) {
        if (const int error = makePrivateFolder(m_folder); error != 0) {
            reportLocked(m_folder, error);
            return false;
        }
        if (const int error = makeOwnFolderPrivate(m_folder); error != 0) {
            reportLocked(m_folder, error);
            return false;
        }
        const QStringList existing = files(m_folder);
        // Continues the newest existing file instead of starting a new one; an empty folder starts
        // at 1.
        m_sequence = existing.isEmpty() ? 1 : sequenceOf(QFileInfo(existing.last()).fileName());
        m_scanned = true;
        dropOldest();
    }
    const QString path = m_folder + u'/' + fileName(m_sequence);
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        reportLocked(path, errno);
        return false;
    }
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)
        error = errno;
    qint64 size = info.st_size;
    if (error == 0 && !cutTornTail(fd, size))
        error = errno ? errno : EIO;
    if (error == 0 && size == 0) {
        if (::write(fd, history::FileHeader.data(), size_t(history::FileHeader.size())) ==
            history::FileHeader.size())
            size = history::FileHeader.size();
        else
            error = errno ? errno : ENOSPC;
        if (error != 0)
            (void)!::ftruncate(fd, 0);
    }
    if (error != 0) {
        ::close(fd);
        reportLocked(path, error);
        return false;
    }
    m_fd = fd;
    m_size = size;
    return true;
}

// Only closes the file; the next append's openCurrent creates the next one. dropOldest already
// sees the new sequence, so the file just closed may be deleted.
void HistoryStore::rotate() {
    ::fdatasync(m_fd);
    ::close(m_fd);
    m_fd = -1;
    ++m_sequence;
    m_size = 0;
    dropOldest();
}

// While the files pass the total bound, the oldest goes (never the current one).
void HistoryStore::dropOldest() {
    const QStringList existing = files(m_folder);
    const QString current = m_folder + u'/' + fileName(m_sequence);
    qint64 total = 0;
    QList<qint64> sizes;
    for (const QString &path : existing) {
        sizes.append(QFileInfo(path).size());
        total += sizes.last();
    }
    // Deletes oldest first, and a failed unlink leaves the total unchanged. Reaching the current
    // file stops the loop even while the total is still over the bound.
    for (qsizetype i = 0; i < existing.size() && total > m_bounds.totalBytes; ++i) {
        if (existing[i] == current)
            break;
        if (::unlink(QFile::encodeName(existing[i]).constData()) == 0)
            total -= sizes[i];
    }
}

// m_failing suppresses repeats until a successful append clears it. The signal is emitted with
// m_mutex held, on the thread that called append.
void HistoryStore::reportLocked(const QString &path, int error) {
    if (m_failing)
        return;
    m_failing = true;
    const QString text =
        u"履歴ファイル %1 に書き込めません（%2）。メッセージの送受信は続けますが、履歴には残りません。"_s
            .arg(QDir::toNativeSeparators(path), errorText(error));
    std::fprintf(stderr, "mirevo: %s\n", text.toLocal8Bit().constData());
    Q_EMIT problem(text);
}

// Sleeps until a write sets m_dirty, then waits one more second so a burst of records shares one
// fdatasync. It syncs a dup of the descriptor with the mutex released, so appends do not wait on
// the disk, and a rotate or close of m_fd meanwhile leaves the duplicate valid.
void HistoryStore::syncEverySecond() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_dirty || m_stop; });
        if (m_stop)
            return;
        // The first record after a quiet spell waits at most this long for its sync.
        if (m_wake.wait_for(lock, 1s, [this] { return m_stop; }))
            return;
        m_dirty = false;
        const int fd = m_fd >= 0 ? ::dup(m_fd) : -1;
        lock.unlock();
        if (fd >= 0) {
            ::fdatasync(fd);
            ::close(fd);
        }
        lock.lock();
    }
}
