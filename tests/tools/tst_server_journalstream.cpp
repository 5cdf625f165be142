// Whether the server's log goes to the journal, which stamps each line itself: only when
// JOURNAL_STREAM names the very file its descriptor refers to.

#include "tools/server/journalstream.h"

#include <QTemporaryFile>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

class TestJournalStream : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesOnlyItsOwnStream_data() {
        QTest::addColumn<QByteArray>("value"); // DEV, INO: the descriptor's; OTHER: neither
        QTest::addColumn<bool>("journal");
        QTest::newRow("same device and inode") << "DEV:INO"_ba << true;
        QTest::newRow("another inode") << "DEV:OTHER"_ba << false;
        QTest::newRow("another device") << "OTHER:INO"_ba << false;
        QTest::newRow("unset") << QByteArray() << false;
        QTest::newRow("empty") << ""_ba << false;
        QTest::newRow("no inode") << "DEV"_ba << false;
        QTest::newRow("three fields") << "DEV:INO:0"_ba << false;
        QTest::newRow("not numbers") << "dev:ino"_ba << false;
        QTest::newRow("negative") << "-DEV:INO"_ba << false;
    }

    void matchesOnlyItsOwnStream() {
        QFETCH(QByteArray, value);
        QFETCH(bool, journal);
        QTemporaryFile file;
        QVERIFY(file.open());
        struct stat status {};
        QCOMPARE(fstat(file.handle(), &status), 0);
        // Only a null value leaves the variable unset; any other row sets it, with the
        // placeholders replaced by the temporary file's numbers.
        if (value.isNull()) {
            qunsetenv("JOURNAL_STREAM");
        } else {
            // One more than the file's own inode, so OTHER always differs from it.
            const QByteArray other = QByteArray::number(qulonglong(status.st_ino) + 1);
            // Example: with device 2049 and inode 131, the row DEV:OTHER becomes 2049:132 and
            // -DEV:INO becomes -2049:131.
            qputenv("JOURNAL_STREAM",
                    value.replace("OTHER", other)
                        .replace("DEV", QByteArray::number(qulonglong(status.st_dev)))
                        .replace("INO", QByteArray::number(qulonglong(status.st_ino))));
        }
        // The descriptor checked is the one whose numbers were written, so only the rows naming
        // exactly that pair should count as the journal.
        QCOMPARE(isJournalStream(file.handle()), journal);
    }

    void closedDescriptorIsNoJournal() {
        // A value that parses as two numbers, so the false comes from the descriptor -1 alone.
        qputenv("JOURNAL_STREAM", "0:0");
        QCOMPARE(isJournalStream(-1), false);
    }
};

QTEST_GUILESS_MAIN(TestJournalStream)
#include "tst_server_journalstream.moc"
