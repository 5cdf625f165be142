// The history's line format: every text survives the round trip on one line, and a line
// that is not a whole record is never taken for one.

#include "history/historyrecord.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Lets HistoryRecord be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(HistoryRecord)

namespace QTest {
// QCOMPARE uses this to print a record that differs. Newlines become a backslash and n so the
// message stays on one line, and the direction is left out. The buffer comes from qstrdup because
// QTest frees it with delete[].
template <> char *toString(const HistoryRecord &r) {
    return qstrdup((r.time + u" | "_s + r.address + u" | "_s + r.detail + u" | "_s + r.text)
                       .toUtf8()
                       .replace('\n', "\\n"));
}
} // namespace QTest

class TestHistoryRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data() {
        QTest::addColumn<HistoryRecord>("record");
        const QString time = u"2026-12-13T17:01:02.345+09:00"_s;
        using D = HistoryRecord::Direction;
        QTest::newRow("plain received")
            << HistoryRecord{time, D::Received, u"192.168.0.5"_s, u"taro"_s, u"taro > hello"_s};
        QTest::newRow("empty fields") << HistoryRecord{time, D::Received, u"10.0.0.1"_s, {}, {}};
        QTest::newRow("line breaks of both kinds, tabs and backslashes") << HistoryRecord{
            time, D::Received, u"10.0.0.1"_s, u"a\tb"_s, u"one\r\ntwo\nthree\\n not a break\\\t"_s};
        QTest::newRow("other control characters and Japanese") << HistoryRecord{
            time, D::Received, u"10.0.0.1"_s, u"\u0001\u007f"_s, u"あ～①ﾒｯｾｰｼﾞ\u0000end"_s};
        QTest::newRow("sent, delivered")
            << HistoryRecord{time, D::Sent, u"host-a"_s, u"delivered"_s, u"me > hi"_s};
        QTest::newRow("sent, failed with a status")
            << HistoryRecord{u"2026-01-01T00:00:00.000-05:30"_s, D::Sent, u"10.9.9.9"_s,
                             u"failed: Connection Failed"_s, u"me > anyone?"_s};
    }
    void roundTrip() {
        QFETCH(HistoryRecord, record);
        const QByteArray line = history::encode(record);
        // There must be exactly one newline, at the end, and four tabs separating five fields, so
        // every tab and line break inside a field must have been escaped. chopped(1) drops that
        // newline because parse takes a line without it.
        QVERIFY(line.endsWith('\n'));
        QCOMPARE(line.count('\n'), 1);
        QCOMPARE(line.count('\t'), 4);
        QCOMPARE(history::parse(line.chopped(1)), std::optional<HistoryRecord>(record));
    }

    void notARecord_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("file header") << history::FileHeader.chopped(1).toByteArray();
        QTest::newRow("cut in the text field's escape")
            << "2026-12-13T17:01:02.345+09:00\tin\t1.2.3.4\ta\tb\\"_ba;
        QTest::newRow("cut before the text field")
            << "2026-12-13T17:01:02.345+09:00\tin\t1.2.3.4"_ba;
        // Five fields are required: one more tab makes the line a non-record even though every
        // field would read.
        QTest::newRow("a sixth field") << "2026-12-13T17:01:02.345+09:00\tin\t1\t2\t3\t4"_ba;
        QTest::newRow("unknown direction") << "2026-12-13T17:01:02.345+09:00\tup\t1\t2\t3"_ba;
        QTest::newRow("not a time") << "yesterday\tin\t1\t2\t3"_ba;
        QTest::newRow("unknown escape") << "2026-12-13T17:01:02.345+09:00\tin\t1\t2\t\\q"_ba;
        QTest::newRow("short hex escape") << "2026-12-13T17:01:02.345+09:00\tin\t1\t2\t\\x4"_ba;
    }
    void notARecord() {
        QFETCH(QByteArray, line);
        QCOMPARE(history::parse(line), std::nullopt);
    }

    void timeCarriesItsOffset() {
        const QString now = history::now();
        // The pattern demands milliseconds and a signed hh:mm offset, so even a UTC time must be
        // written as +00:00 rather than Z.
        QVERIFY2(QRegularExpression(
                     u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"_s)
                     .match(now)
                     .hasMatch(),
                 qPrintable(now));
        QVERIFY(history::parse((now + u"\tin\t1\t2\t3"_s).toUtf8()).has_value());
    }
};

QTEST_GUILESS_MAIN(TestHistoryRecord)
#include "tst_historyrecord.moc"
