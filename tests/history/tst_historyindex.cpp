// Reading the history for the window: whole records only, across files in order, and the
// search over the peer, the sender or status and the text.

#include "history/historyindex.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using D = HistoryRecord::Direction;
// Every record gets this time, and the time itself contains "2026". The search row for "2026"
// expects only row 3, whose text holds it, so a match on the time would show up as all four rows.
const QString Time = u"2026-12-13T17:01:02.345+09:00"_s;

// Writes the header, then each record through history::encode, then the tail bytes as they are, so
// a test can end the file with a line that has no newline. A file that cannot be opened ends the
// whole run through qFatal.
void writeFile(const QString &path, const QList<HistoryRecord> &records,
               const QByteArray &tail = {}) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(history::FileHeader.toByteArray());
    for (const HistoryRecord &record : records)
        file.write(history::encode(record));
    file.write(tail);
}

} // namespace

class TestHistoryIndex : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Opened once in initTestCase and shared by every test function and data row, so they all see
    // the same four records.
    HistoryIndex m_index;

private Q_SLOTS:
    void initTestCase() {
        // Rows are numbered across the files in the order given to open: this file's two records
        // are rows 0 and 1, and the second file's are rows 2 and 3.
        writeFile(m_dir.filePath(u"history-000001.txt"_s),
                  {{Time, D::Received, u"192.168.0.5"_s, u"Taro"_s, u"taro > lunch?"_s},
                   {Time, D::Sent, u"hanako-pc"_s, u"delivered"_s, u"me > yes\nat noon"_s}});
        writeFile(m_dir.filePath(u"history-000002.txt"_s),
                  {{Time, D::Received, u"10.0.0.7"_s, u""_s, u"会議は\t3時から"_s},
                   {Time, D::Sent, u"10.0.0.9"_s, u"failed: Connection Failed"_s, u"me > 2026"_s}},
                  "2026-12-13T17:01:02.345+09:00\tin\t10.0.0.7\tbeing\twrit"); // no newline yet
        // The missing path between the two real files adds one problem and no rows.
        m_index.open({m_dir.filePath(u"history-000001.txt"_s), m_dir.filePath(u"missing.txt"_s),
                      m_dir.filePath(u"history-000002.txt"_s)});
    }

    void wholeRecordsInOrder() {
        QCOMPARE(m_index.count(), 4);
        QCOMPARE(m_index.problems().size(), 1); // the missing file
        QCOMPARE(m_index.record(0)->detail, u"Taro"_s);
        QCOMPARE(m_index.record(1)->text, u"me > yes\nat noon"_s);
        QCOMPARE(m_index.record(3)->detail, u"failed: Connection Failed"_s);
        // Asking for one past the last row gives an empty optional.
        QCOMPARE(m_index.record(4), std::nullopt);
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<qsizetype>>("rows");
        QTest::newRow("nothing typed: all") << QString() << std::vector<qsizetype>{0, 1, 2, 3};
        QTest::newRow("peer address") << u"10.0.0."_s << std::vector<qsizetype>{2, 3};
        QTest::newRow("destination") << u"hanako"_s << std::vector<qsizetype>{1};
        QTest::newRow("sender, either case") << u"taRO"_s << std::vector<qsizetype>{0};
        QTest::newRow("status") << u"failed"_s << std::vector<qsizetype>{3};
        QTest::newRow("text across a line break") << u"yes\nat"_s << std::vector<qsizetype>{1};
        QTest::newRow("text with a tab, Japanese") << u"は\t3時"_s << std::vector<qsizetype>{2};
        QTest::newRow("the time is not searched, the text is")
            << u"2026"_s << std::vector<qsizetype>{3};
        // "writ" appears only in the tail, which has no newline and so never becomes a row.
        QTest::newRow("the record being written is not found")
            << u"writ"_s << std::vector<qsizetype>{};
        QTest::newRow("no such text") << u"dinner"_s << std::vector<qsizetype>{};
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(std::vector<qsizetype>, rows);
        QCOMPARE(m_index.search(text), rows);
    }
};

QTEST_GUILESS_MAIN(TestHistoryIndex)
#include "tst_historyindex.moc"
