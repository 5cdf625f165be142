// The server's log under a flood: lines of one kind from one machine are summarised.

#include "tools/server/logsummary.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

class TestServerLogSummary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void summarisesRepeatedLines() {
        QStringList printed;
        LogSummary log([&](const QString &line) { printed.append(line); }, 100ms);
        for (int i = 1; i <= 500; ++i)
            log.add(u"ignored"_s, u"10.0.0.7"_s, u"ignored message %1 from 10.0.0.7"_s.arg(i));
        // Other kinds and other machines are not held up by the flood.
        log.add(u"connected"_s, u"10.0.0.7"_s, u"connected PC7"_s);
        log.add(u"ignored"_s, u"10.0.0.8"_s, u"ignored message from 10.0.0.8"_s);
        QCOMPARE(printed, (QStringList{u"ignored message 1 from 10.0.0.7"_s, u"connected PC7"_s,
                                       u"ignored message from 10.0.0.8"_s}));
        // When the window closes: one line with the count and the last line held back.
        QTRY_COMPARE(printed.size(), 4);
        QCOMPARE(printed.constLast(),
                 u"499 more \"ignored\" lines from 10.0.0.7, the last: ignored message 500 from "
                 "10.0.0.7"_s);

        // A machine that keeps on gets one line per window; one that stopped starts afresh.
        log.add(u"ignored"_s, u"10.0.0.7"_s, u"ignored message 501 from 10.0.0.7"_s);
        log.add(u"ignored"_s, u"10.0.0.7"_s, u"ignored message 502 from 10.0.0.7"_s);
        QCOMPARE(printed.size(), 4);
        QTRY_COMPARE(printed.size(), 5);
        QVERIFY2(printed.constLast().startsWith(u"2 more \"ignored\" lines from 10.0.0.7"_s),
                 qPrintable(printed.constLast()));
        QTRY_COMPARE(log.openWindows(), 0);
        QCOMPARE(printed.size(), 5);
        log.add(u"ignored"_s, u"10.0.0.7"_s, u"ignored message 503 from 10.0.0.7"_s);
        QCOMPARE(printed.constLast(), u"ignored message 503 from 10.0.0.7"_s);
    }

    void flushPrintsWhatIsHeld() {
        QStringList printed;
        LogSummary log([&](const QString &line) { printed.append(line); }, 1h);
        log.add(u"query"_s, u"10.0.0.2"_s, u"first"_s);
        log.add(u"query"_s, u"10.0.0.2"_s, u"second"_s);
        log.flush();
        QCOMPARE(
            printed,
            (QStringList{u"first"_s, u"1 more \"query\" lines from 10.0.0.2, the last: second"_s}));
        log.flush();
        QCOMPARE(printed.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestServerLogSummary)
#include "tst_server_logsummary.moc"
