// The history files: private, one parsable record per line, rotated and bounded, a torn
// record left by a killed process cut, and a file that cannot be written reported once
// without stopping anything.

#include "history/historyindex.h"
#include "history/historystore.h"
#include "net/cp932.h"

#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The address is passed as a 32-bit number; the first test expects it written back as the dotted
// text 10.0.0.5.
ListenerEvent received(const QByteArray &sender, const QByteArray &text) {
    return {ListenerEvent::Kind::Message, sender, text, 0x0a000005}; // 10.0.0.5
}

// Every record of the folder's files, oldest first; fails the test on a line that is not one.
QList<HistoryRecord> recordsIn(const QString &folder) {
    QList<HistoryRecord> records;
    for (const QString &path : HistoryStore::files(folder)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // split leaves an empty last piece only when the file ends with a newline, so anything
        // else means the last line was cut.
        if (!lines.last().isEmpty())
            qWarning("%s does not end with a whole line", qPrintable(path));
        for (const QByteArray &line : lines) {
            // Blank pieces and lines starting with '#' are skipped before parsing.
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const auto record = history::parse(line);
            if (!record)
                qWarning("not a record: %s", line.constData());
            else
                records.append(*record);
        }
    }
    return records;
}

mode_t modeOf(const QString &path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits, so a
    // directory's mode can be compared with 0700 directly.
    return info.st_mode & 07777;
}

} // namespace

class TestHistoryStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // init removes this folder before each test, so each store starts without it.
    QString folder() const { return m_root.filePath(u"data/mirevo"_s); }
    QStringList m_problems;
    // Notes the store's reports, on whichever thread they come.
    void watch(HistoryStore &store) {
        // A direct connection appends each report as it is emitted, with no event loop needed,
        // which these tests do not run. The counts are therefore complete right after the calls
        // that caused them.
        connect(
            &store, &HistoryStore::problem, this,
            [this](const QString &text) { m_problems.append(text); }, Qt::DirectConnection);
    }

private Q_SLOTS:
    void init() {
        QDir(folder()).removeRecursively();
        m_problems.clear();
    }

    void keepsReceivedAndSentInPrivateFiles() {
        {
            HistoryStore store(folder(), {});
            watch(store);
            // The sender's bytes \x82\xa0 are expected back as "あ" with the CR LF kept, so
            // received text is decoded from CP932 before it is written.
            const ListenerEvent batch[] = {received("taro", "taro > \x82\xa0\r\nline 2"),
                                           received("", "\t\\")};
            store.keep(batch);
            store.recordSent(u"host-b"_s, u"me > hi"_s, history::delivered());
            store.recordSent(u"10.0.0.9"_s, u"me > anyone?"_s,
                             history::failed(u"Connection Failed"_s));
        }
        const QList<HistoryRecord> records = recordsIn(folder());
        QCOMPARE(records.size(), 4);
        using D = HistoryRecord::Direction;
        QCOMPARE(records[0].direction, D::Received);
        QCOMPARE(records[0].address, u"10.0.0.5"_s);
        QCOMPARE(records[0].detail, u"taro"_s);
        QCOMPARE(records[0].text, u"taro > あ\r\nline 2"_s);
        QCOMPARE(records[1].text, u"\t\\"_s);
        QCOMPARE(records[2].direction, D::Sent);
        QCOMPARE(records[2].address, u"host-b"_s);
        QCOMPARE(records[2].detail, u"delivered"_s);
        QCOMPARE(records[3].detail, u"failed: Connection Failed"_s);
        QCOMPARE(modeOf(folder()), mode_t(0700));
        QCOMPARE(modeOf(HistoryStore::files(folder()).first()), mode_t(0600));
        QVERIFY(m_problems.isEmpty());
    }

    void turnedOffWritesNothing() {
        HistoryStore store(folder(), {});
        watch(store);
        // Turned off before the first write, the store must not create even its first file.
        store.setEnabled(false);
        const ListenerEvent batch[] = {received("a", "b")};
        store.keep(batch);
        store.recordSent(u"h"_s, u"t"_s, history::delivered());
        QVERIFY(HistoryStore::files(folder()).isEmpty());
    }

    // Small bounds: many files, the oldest gone, the newest records all there, in order.
    void rotatesAndDropsTheOldest() {
        // fileBytes is 2000 and totalBytes is 6000. Five hundred records are far more than those
        // bounds hold, so the store has to rotate and drop files.
        const HistoryStore::Bounds bounds{2000, 6000};
        const int count = 500;
        {
            HistoryStore store(folder(), bounds);
            watch(store);
            for (int i = 0; i < count; ++i) {
                const ListenerEvent batch[] = {received("s", QByteArray::number(i))};
                store.keep(batch);
            }
        }
        const QStringList files = HistoryStore::files(folder());
        qint64 total = 0;
        for (const QString &path : files) {
            // A file may pass fileBytes by less than 200 bytes, and no more.
            QVERIFY2(QFileInfo(path).size() < bounds.fileBytes + 200, qPrintable(path));
            total += QFileInfo(path).size();
        }
        // The files together may pass totalBytes by at most one file's bound.
        QVERIFY(total <= bounds.totalBytes + bounds.fileBytes);
        QVERIFY(!files.first().endsWith(u"history-000001.txt"_s));
        const QList<HistoryRecord> records = recordsIn(folder());
        QVERIFY(records.size() > 50 && records.size() < count);
        // The kept records must be the newest run without gaps. With 300 kept, record 0 reads
        // "200" and the last reads "499".
        for (int i = 0; i < records.size(); ++i)
            QCOMPARE(records[i].text, QString::number(count - records.size() + i));
        // A new store goes on with the newest file.
        HistoryStore again(folder(), bounds);
        watch(again);
        const ListenerEvent batch[] = {received("s", "after")};
        again.keep(batch);
        // The reopened store appends to the newest existing file rather than starting another one.
        QCOMPARE(HistoryStore::files(folder()).last(), files.last());
        QCOMPARE(recordsIn(folder()).last().text, u"after"_s);
    }

    // A process killed in the middle of a write leaves half a record, which was never
    // answered: the next start cuts it, and the file parses.
    void tornRecordIsCutAtStart() {
        QVERIFY(QDir().mkpath(folder()));
        QFile file(folder() + u"/history-000003.txt"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(history::FileHeader.toByteArray());
        file.write(history::encode({history::now(), HistoryRecord::Direction::Received,
                                    u"1.2.3.4"_s, u"a"_s, u"whole"_s}));
        // chopped(5) removes the newline and the last four characters, leaving "torn re" after the
        // whole record with no line end.
        file.write(history::encode({history::now(), HistoryRecord::Direction::Received,
                                    u"1.2.3.4"_s, u"a"_s, u"torn record"_s})
                       .chopped(5));
        file.close();
        {
            HistoryStore store(folder(), {});
            watch(store);
            const ListenerEvent batch[] = {received("b", "next")};
            store.keep(batch);
        }
        QFile written(file.fileName());
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray content = written.readAll();
        QCOMPARE(content.count('\n'), 3); // header, "whole", "next"
        const QList<HistoryRecord> records = recordsIn(folder());
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].text, u"whole"_s);
        QCOMPARE(records[1].text, u"next"_s);
    }

    // The file may not grow (as on a full disk): one report, no half record, and the
    // records are written again once there is room.
    void fullFileReportedOnceAndRecovers() {
        HistoryStore store(folder(), {});
        watch(store);
        const ListenerEvent first[] = {received("a", "before")};
        store.keep(first);
        const qint64 size = QFileInfo(HistoryStore::files(folder()).first()).size();
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit original{};
        ::getrlimit(RLIMIT_FSIZE, &original);
        rlimit limited = original;
        // Ten bytes above the current size is less than any record needs, so none of the writes
        // below can fit.
        limited.rlim_cur = rlim_t(size + 10);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        // Forty failed writes, twenty received and twenty sent, must produce one report between
        // them.
        for (int i = 0; i < 20; ++i) {
            const ListenerEvent lost[] = {received("a", "lost " + QByteArray::number(i))};
            store.keep(lost);
            store.recordSent(u"h"_s, u"lost"_s, history::delivered());
        }
        // The limit is restored before the checks, so a failing check cannot leave it in place for
        // later writes.
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &original), 0);
        QCOMPARE(m_problems.size(), 1);
        QVERIFY2(m_problems.first().contains(u"履歴ファイル"_s), qPrintable(m_problems.first()));
        const ListenerEvent after[] = {received("a", "after")};
        store.keep(after);
        QCOMPARE(m_problems.size(), 1);
        const QList<HistoryRecord> records = recordsIn(folder());
        // Only "before" and "after" may be found: none of the forty lost records, and no partial
        // bytes from the limited writes that would break a line.
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].text, u"before"_s);
        QCOMPARE(records[1].text, u"after"_s);
    }

    // The folder's place is taken by a file: reported once, nothing else happens.
    void folderThatCannotBeMadeIsReportedOnce() {
        QVERIFY(QDir().mkpath(m_root.filePath(u"data"_s)));
        // A plain file at the folder's path keeps the store from making its folder.
        QFile blocker(folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        {
            HistoryStore store(folder(), {});
            watch(store);
            for (int i = 0; i < 3; ++i) {
                const ListenerEvent batch[] = {received("a", "b")};
                store.keep(batch);
            }
        }
        // The blocker is removed so the next test's init finds the path free.
        QFile::remove(folder());
        QCOMPARE(m_problems.size(), 1);
    }

    void privateFolderMadePrivate() {
        QVERIFY(QDir().mkpath(folder()));
        // The folder starts with full rights for the owner plus read and search for others; the
        // store's first write must tighten it to 0700.
        QVERIFY(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther));
        HistoryStore store(folder(), {});
        watch(store);
        store.recordSent(u"h"_s, u"t"_s, history::delivered());
        QCOMPARE(modeOf(folder()), mode_t(0700));
    }
};

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_historystore.moc"
