// The message history of the real client, in a private network namespace: killed at random
// moments of a flood from several senders, it has kept every message its senders read "OK"
// for, once each and in each sender's order; on a full disk or a read-only folder it says so
// once and keeps receiving.

#include "history/historyrecord.h"
#include "history/historystore.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Prefixes the bytes with their length as four zero-padded decimal digits: a sender "s0" becomes
// "0002s0".
QByteArray field(const QByteArray &bytes) {
    return QByteArray::number(bytes.size()).rightJustified(4, '0') + bytes;
}

// One exchange with the client on port 6711: true when it answered "OK".
bool send(const QByteArray &sender, const QByteArray &text) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A five-second receive timeout makes the read fail instead of blocking forever when the
    // client is killed mid-exchange or never replies.
    const timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(6711);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray bytes = field(sender) + field(text);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
              ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    QByteArray reply;
    char buffer[16];
    // Reads until exactly 16 bytes have arrived; an end of stream or an error before then counts
    // as no answer.
    while (ok && reply.size() < 16) {
        const ssize_t n = ::read(fd, buffer, size_t(16 - reply.size()));
        ok = n > 0;
        if (ok)
            reply.append(buffer, n);
    }
    ::close(fd);
    // Only "OK" padded with spaces to 16 bytes counts as answered.
    return ok && reply == "OK              ";
}

struct Parsed {
    QList<HistoryRecord> records;
    QStringList bad; // lines that are not records
};

// Every line of the files in order; only the last file may end in a line cut by the kill.
Parsed parseFolder(const QString &folder) {
    Parsed parsed;
    const QStringList files = HistoryStore::files(folder);
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            parsed.bad.append(path + u": cannot read"_s);
            continue;
        }
        QList<QByteArray> lines = file.readAll().split('\n');
        // A last piece that is not empty means the file has no final newline; a kill can cut only
        // the line being written, so only the last file may end this way.
        if (!lines.last().isEmpty() && path != files.last())
            parsed.bad.append(path + u": ends inside a line"_s);
        // With a final newline the split leaves an empty last element, so dropping it loses
        // nothing; an empty file splits into one empty element and yields no lines.
        lines.removeLast(); // empty, or the line cut short
        for (const QByteArray &line : std::as_const(lines)) {
            if (line.startsWith('#'))
                continue;
            if (const auto record = history::parse(line))
                parsed.records.append(*record);
            else
                parsed.bad.append(QString::fromUtf8(line));
        }
    }
    return parsed;
}

} // namespace

class HistoryProcessTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString dataFolder() const { return m_home.filePath(u"data/mirevo"_s); }

    // Points HOME and the XDG folders into the temporary home, so the client's history lands under
    // dataFolder(). With mount options, the client runs in its own mount namespace with a tmpfs
    // over that folder.
    void start(QProcess &client, const QString &mountOptions = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, m_home.path());
        env.insert(u"XDG_RUNTIME_DIR"_s, m_home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        client.setProcessEnvironment(env);
        if (mountOptions.isEmpty()) {
            client.start(QStringLiteral(MIREVO_PATH), {});
            return;
        }
        // A file system of its own over the history folder, seen by the client only.
        client.start(u"unshare"_s, {u"-m"_s, u"--propagation"_s, u"private"_s, u"sh"_s, u"-c"_s,
                                    u"mount -t tmpfs -o \"$1\" tmpfs \"$2\" && exec \"$0\""_s,
                                    QStringLiteral(MIREVO_PATH), mountOptions, dataFolder()});
    }

    // The probe's own message goes into the history too; its sender "probe" keeps it out of the
    // per-sender check.
    static bool answers() { return send("probe", "are you there"); }

private Q_SLOTS:
    // Removes the history of earlier test functions so each one starts with an empty folder.
    void init() { QDir(m_home.filePath(u"data"_s)).removeRecursively(); }

    void killedDuringFloodKeepsEveryAnsweredMessage() {
        constexpr int Senders = 4;
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};
        std::mutex ackedMutex;
        std::vector<QList<int>> acked(Senders);
        std::vector<std::thread> senders;
        for (int s = 0; s < Senders; ++s) {
            senders.emplace_back([&, s] {
                const QByteArray name = "s" + QByteArray::number(s);
                // Each message once: one whose answer was lost is not sent again.
                for (int i = 0; !stop; ++i) {
                    // A failed send is not retried and its number is skipped, so every number goes
                    // out at most once and each acked list rises strictly.
                    if (send(name, QByteArray::number(i))) {
                        const std::lock_guard lock(ackedMutex);
                        acked[std::size_t(s)].append(i);
                        ++answered;
                    } else {
                        std::this_thread::sleep_for(5ms); // the client is down: no busy loop
                    }
                }
            });
        }
        const auto joinSenders = [&] {
            stop = true;
            for (std::thread &t : senders)
                if (t.joinable())
                    t.join();
        };
        // If a QVERIFY returns early, the guard still stops and joins the threads, which capture
        // this function's locals by reference; calling joinSenders again later is harmless because
        // of the joinable check.
        const auto joinOnFailure = qScopeGuard(joinSenders);
        for (int round = 0; round < 6; ++round) {
            QProcess client;
            client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            start(client);
            QVERIFY(client.waitForStarted());
            QVERIFY(QTest::qWaitFor(answers, 20'000));
            // Waits for between 20 and 599 further answers before the kill, so each of the six
            // kills lands at a different point in the flood.
            const int until = answered + int(QRandomGenerator::global()->bounded(20, 600));
            QVERIFY(QTest::qWaitFor([&] { return answered >= until; }, 30'000));
            ::kill(pid_t(client.processId()), SIGKILL);
            QVERIFY(client.waitForFinished(10'000));
        }
        joinSenders();

        const Parsed parsed = parseFolder(dataFolder());
        QVERIFY2(parsed.bad.isEmpty(), qPrintable(parsed.bad.join(u'\n')));
        std::vector<QList<int>> kept(Senders);
        for (const HistoryRecord &record : parsed.records) {
            // Only records whose detail begins with 's' are counted: detail "s2" with text "17"
            // appends 17 to kept[2].
            if (record.detail.startsWith(u's'))
                kept[std::size_t(record.detail.mid(1).toInt())].append(record.text.toInt());
        }
        int keptCount = 0;
        for (int s = 0; s < Senders; ++s) {
            const QList<int> &history = kept[std::size_t(s)];
            keptCount += int(history.size());
            // A strictly rising sequence shows both order and the absence of duplicates, and it
            // keeps the list sorted for the binary_search below.
            for (qsizetype i = 1; i < history.size(); ++i)
                QVERIFY2(
                    history[i - 1] < history[i], // in order, and none twice
                    qPrintable(
                        u"sender %1: %2 before %3"_s.arg(s).arg(history[i - 1]).arg(history[i])));
            // Every answered number must be kept; numbers whose answer was lost may be present or
            // missing.
            for (const int i : acked[std::size_t(s)])
                QVERIFY2(
                    std::binary_search(history.begin(), history.end(), i),
                    qPrintable(u"sender %1's message %2 was answered, not kept"_s.arg(s).arg(i)));
        }
        qInfo("answered %d messages over 6 kills; %d in the history", int(answered), keptCount);
    }

    void unwritableHistoryIsReportedOnce_data() {
        QTest::addColumn<QString>("mountOptions");
        QTest::addColumn<bool>("someKept");
        // A 64k tmpfs fills partway through the flood, so some records fit; mounted read-only, it
        // accepts none.
        QTest::newRow("full disk") << u"size=64k"_s << true;
        QTest::newRow("read-only folder") << u"ro,size=64k"_s << false;
    }
    void unwritableHistoryIsReportedOnce() {
        QFETCH(QString, mountOptions);
        QFETCH(bool, someKept);
        // The mount point must already exist for the tmpfs mount in the client's namespace.
        QVERIFY(QDir().mkpath(dataFolder()));
        QProcess client;
        start(client, mountOptions);
        QVERIFY(client.waitForStarted());
        QVERIFY2(QTest::qWaitFor(answers, 20'000), client.readAllStandardError().constData());
        // Far more than the folder holds, all answered.
        const QByteArray text(1000, 'x');
        // About 300 KB of text against a 64k folder: every message must still be answered "OK"
        // after writing fails.
        for (int i = 0; i < 300; ++i)
            QVERIFY2(send("flood", QByteArray::number(i) + ' ' + text),
                     qPrintable(QString::number(i)));
        // What the client sees of its own folder.
        const QString seen = u"/proc/%1/root%2"_s.arg(client.processId()).arg(dataFolder());
        // Parsed before the kill, because that view goes away once the client has ended.
        const Parsed parsed = parseFolder(seen);
        ::kill(pid_t(client.processId()), SIGKILL);
        QVERIFY(client.waitForFinished(10'000));
        const QString errors = QString::fromLocal8Bit(client.readAllStandardError());
        // The write failure must be reported once on standard error, not once per message.
        QCOMPARE(errors.count(u"履歴ファイル"_s), 1);
        QVERIFY(parsed.bad.isEmpty());
        QCOMPARE(!parsed.records.isEmpty(), someKept);
        // Fewer than the 300 flood messages fit, so any kept records are a strict part of them.
        QVERIFY(parsed.records.size() < 300);
    }
};

QTEST_GUILESS_MAIN(HistoryProcessTest)
#include "tst_e2e_history.moc"
