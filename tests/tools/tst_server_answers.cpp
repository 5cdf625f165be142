// The answers to queries: one at a time per asking machine, machines side by side, and
// each answer's messages delivered over real loopback connections with bounded waits.

#include "support/scriptedpeer.h"
#include "tools/server/answers.h"
#include "tools/server/listdelivery.h"

#include "net/wirecodec.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {
// Stands in for the deliveries: records which answers started and reports for them when the
// test says so.
struct FakeStarts {
    QStringList started;
    QHash<QString, Answers::Report> running;

    Answers::Start function() {
        return [this](const QString &destination, Answers::Report report) {
            started.append(destination);
            running.insert(destination, std::move(report));
        };
    }
    void stall(const QString &destination) { running.value(destination)(Answers::Event::Stalled); }
    void finish(const QString &destination) { running.take(destination)(Answers::Event::Done); }
};

Answers::Limits runningAtOnce(int running) {
    Answers::Limits limits;
    limits.running = running;
    return limits;
}

const ListDelivery::Timeouts fast{2s, 200ms, 10s, 10s};

// The messages of an answer as they go out, with this sender field.
AnswerMessages messages(const QByteArray &sender, const QList<QByteArray> &texts) {
    AnswerMessages m{wire::encodeField(sender), {}, 0};
    for (const QByteArray &text : texts)
        m.textFields.append(wire::encodeField(text));
    return m;
}

quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes
}
} // namespace

class TestServerAnswers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersMachinesSideBySide() {
        FakeStarts starts;
        Answers answers(starts.function(), runningAtOnce(16));
        for (const QString &d : {u"10.0.0.2"_s, u"10.0.0.3"_s, u"10.0.0.4"_s})
            QCOMPARE(answers.enqueue(d), Answers::Queued::Started);
        // Every answer has started without waiting for another to end.
        QCOMPARE(starts.started, (QStringList{u"10.0.0.2"_s, u"10.0.0.3"_s, u"10.0.0.4"_s}));
        starts.finish(u"10.0.0.3"_s);
        QCOMPARE(answers.underWay(), 2);
        QCOMPARE(answers.enqueue(u"10.0.0.5"_s), Answers::Queued::Started);
        QCOMPARE(starts.started.constLast(), u"10.0.0.5"_s);
    }

    void answersARepeatingMachineOnce() {
        FakeStarts starts;
        Answers answers(starts.function(), runningAtOnce(1));
        QCOMPARE(answers.enqueue(u"10.0.0.2"_s), Answers::Queued::Started);
        QCOMPARE(answers.enqueue(u"10.0.0.3"_s), Answers::Queued::Waiting);
        // Again while under way, and again while waiting: still one answer each.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(answers.enqueue(u"10.0.0.2"_s), Answers::Queued::AlreadyUnderWay);
            QCOMPARE(answers.enqueue(u"10.0.0.3"_s), Answers::Queued::AlreadyUnderWay);
        }
        starts.finish(u"10.0.0.2"_s);
        starts.finish(u"10.0.0.3"_s);
        QCOMPARE(starts.started, (QStringList{u"10.0.0.2"_s, u"10.0.0.3"_s}));
        // Once the answer is over, the next query gets a fresh one.
        QCOMPARE(answers.enqueue(u"10.0.0.2"_s), Answers::Queued::Started);
        QCOMPARE(starts.started.size(), 3);
    }

    // Beyond the answers that run side by side, queries wait in their order of arrival;
    // none is refused.
    void queuesBeyondWhatRunsAtOnce() {
        FakeStarts starts;
        Answers answers(starts.function(), runningAtOnce(2));
        for (int i = 2; i <= 6; ++i)
            answers.enqueue(u"10.0.0.%1"_s.arg(i));
        QCOMPARE(starts.started, (QStringList{u"10.0.0.2"_s, u"10.0.0.3"_s}));
        QCOMPARE(answers.waiting(), 3);
        starts.finish(u"10.0.0.3"_s);
        starts.finish(u"10.0.0.2"_s);
        starts.finish(u"10.0.0.4"_s);
        QCOMPARE(starts.started, (QStringList{u"10.0.0.2"_s, u"10.0.0.3"_s, u"10.0.0.4"_s,
                                              u"10.0.0.5"_s, u"10.0.0.6"_s}));
        QCOMPARE(answers.waiting(), 0);
    }

    // A stalled answer gives its place to the next; the machine's next query waits behind
    // those of machines that did not stall, until one of its answers goes through unstalled.
    void servesStallingMachinesLast() {
        FakeStarts starts;
        Answers answers(starts.function(), runningAtOnce(1));
        const QString slow = u"10.0.0.66"_s;
        answers.enqueue(slow);
        answers.enqueue(u"10.0.0.2"_s);
        starts.stall(slow);
        QCOMPARE(starts.started, (QStringList{slow, u"10.0.0.2"_s}));
        QCOMPARE(answers.underWay(), 2);
        starts.finish(slow);

        // Its next query comes first, yet waits behind a later one from a prompt machine.
        answers.enqueue(slow);
        answers.enqueue(u"10.0.0.3"_s);
        starts.finish(u"10.0.0.2"_s);
        QCOMPARE(starts.started.constLast(), u"10.0.0.3"_s);
        starts.finish(u"10.0.0.3"_s);
        QCOMPARE(starts.started.constLast(), slow);

        // This time it takes its answer without stalling: it is a prompt machine again.
        starts.finish(slow);
        answers.enqueue(u"10.0.0.4"_s);
        answers.enqueue(slow);
        answers.enqueue(u"10.0.0.5"_s);
        starts.finish(u"10.0.0.4"_s);
        QCOMPARE(starts.started.constLast(), slow);
    }

    void stopWaitsForEveryAnswerUnderWay() {
        FakeStarts starts;
        Answers answers(starts.function(), runningAtOnce(2));
        QSignalSpy idle(&answers, &Answers::idle);
        answers.enqueue(u"10.0.0.2"_s);
        answers.enqueue(u"10.0.0.3"_s);
        answers.enqueue(u"10.0.0.4"_s);
        QCOMPARE(answers.stop(), QStringList{u"10.0.0.4"_s});
        QCOMPARE(answers.enqueue(u"10.0.0.5"_s), Answers::Queued::Stopped);
        starts.finish(u"10.0.0.3"_s);
        QTest::qWait(0);
        QVERIFY(idle.isEmpty());
        starts.finish(u"10.0.0.2"_s);
        QCOMPARE(idle.size(), 1);
        QCOMPARE(starts.started.size(), 2);
    }

    void stopWhenIdleReportsIdle() {
        FakeStarts starts;
        Answers answers(starts.function(), runningAtOnce(16));
        QSignalSpy idle(&answers, &Answers::idle);
        QVERIFY(answers.stop().isEmpty());
        QVERIFY(idle.wait());
        QVERIFY(starts.started.isEmpty());
    }

    // Each message over a connection of its own, with the sender field, as the transport
    // sends it; a peer that closes without its reply has still taken the message.
    void deliversEveryMessage_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("peer replies") << int(ScriptedPeer::Answer::Reply);
        QTest::newRow("peer closes without reply") << int(ScriptedPeer::Answer::CloseWithoutReply);
    }
    void deliversEveryMessage() {
        QFETCH(int, answer);
        ScriptedPeer peer{ScriptedPeer::Answer(answer)};
        QVERIFY(peer.listen());
        const QByteArray waveDash = "\x81\x60"_ba;
        ListDelivery delivery(QHostAddress::LocalHost, peer.port(),
                              messages("srv", {"part 1", waveDash + "2"}), fast);
        QSignalSpy finished(&delivery, &ListDelivery::finished);
        delivery.start();
        QVERIFY(finished.isEmpty()); // never from inside start()
        QVERIFY(finished.wait());
        QCOMPARE(finished.constFirst().constFirst().toString(), QString());
        QCOMPARE(peer.messages(),
                 (QList<QByteArray>{"0003srv0006part 1"_ba, "0003srv0003"_ba + waveDash + "2"}));
    }

    void endsAtTheFirstFailure_data() {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("connections");
        QTest::newRow("peer never replies") << true << u"10060:Connection timed out"_s << 1;
        QTest::newRow("nobody listens") << false << u"Connection Failed"_s << 0;
    }
    void endsAtTheFirstFailure() {
        QFETCH(bool, listening);
        QFETCH(QString, failure);
        QFETCH(int, connections);
        ScriptedPeer peer{ScriptedPeer::Answer::Silent};
        QVERIFY(peer.listen());
        const quint16 port = listening ? peer.port() : closedPort();
        ListDelivery delivery(QHostAddress::LocalHost, port, messages({}, {"1", "2"}), fast);
        QSignalSpy finished(&delivery, &ListDelivery::finished);
        delivery.start();
        QVERIFY(finished.wait());
        const QString got = finished.constFirst().constFirst().toString();
        QVERIFY2(got.startsWith(failure), qPrintable(got));
        QCOMPARE(peer.connections(), connections);
    }

    // Once a machine keeps a message waiting past the stall time, the whole rest of its
    // answer has the short time after a stall, not the reply time of each message.
    void boundsTheRestOnceItStalls() {
        ScriptedPeer silent{ScriptedPeer::Answer::Silent};
        QVERIFY(silent.listen());
        const ListDelivery::Timeouts stallSoon{2s, 60s, 50ms, 300ms};
        ListDelivery delivery(QHostAddress::LocalHost, silent.port(), messages({}, {"1", "2", "3"}),
                              stallSoon);
        QSignalSpy stalled(&delivery, &ListDelivery::stalled);
        QSignalSpy finished(&delivery, &ListDelivery::finished);
        delivery.start();
        QVERIFY(finished.wait(10000));
        QCOMPARE(stalled.size(), 1);
        QCOMPARE(finished.constFirst().constFirst().toString(), u"10060:Connection timed out"_s);
        QCOMPARE(delivery.delivered(), 0);
    }

    void aPromptMachineDoesNotStall() {
        ScriptedPeer prompt;
        QVERIFY(prompt.listen());
        const ListDelivery::Timeouts stallLate{2s, 2s, 2s, 2s};
        ListDelivery delivery(QHostAddress::LocalHost, prompt.port(), messages({}, {"1", "2", "3"}),
                              stallLate);
        QSignalSpy stalled(&delivery, &ListDelivery::stalled);
        QSignalSpy finished(&delivery, &ListDelivery::finished);
        delivery.start();
        QVERIFY(finished.wait());
        QCOMPARE(finished.constFirst().constFirst().toString(), QString());
        QVERIFY(stalled.isEmpty());
    }

    // Stopping lets the message on its way arrive and sends no further one.
    void stopsAfterTheMessageOnItsWay() {
        ScriptedPeer peer;
        QVERIFY(peer.listen());
        ListDelivery delivery(QHostAddress::LocalHost, peer.port(), messages({}, {"1", "2", "3"}),
                              fast);
        connect(&peer, &ScriptedPeer::messageReceived, &delivery,
                &ListDelivery::stopAfterCurrentMessage);
        QSignalSpy finished(&delivery, &ListDelivery::finished);
        delivery.start();
        QVERIFY(finished.wait());
        QCOMPARE(finished.constFirst().constFirst().toString(), u"the server is stopping"_s);
        QCOMPARE(peer.messages().size(), 1);
        QCOMPARE(delivery.delivered(), 1);
    }

    // Stopping waits for no machine that stalls.
    void stopsAtOnceWhileStalling() {
        ScriptedPeer silent{ScriptedPeer::Answer::Silent};
        QVERIFY(silent.listen());
        const ListDelivery::Timeouts stallSoon{60s, 60s, 50ms, 60s};
        ListDelivery delivery(QHostAddress::LocalHost, silent.port(), messages({}, {"1"}),
                              stallSoon);
        connect(&delivery, &ListDelivery::stalled, &delivery,
                &ListDelivery::stopAfterCurrentMessage);
        QSignalSpy finished(&delivery, &ListDelivery::finished);
        delivery.start();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.constFirst().constFirst().toString(), u"the server is stopping"_s);
    }

    // A machine that never replies holds up no other delivery.
    void aSilentMachineHoldsUpNoOther() {
        ScriptedPeer silent{ScriptedPeer::Answer::Silent};
        ScriptedPeer prompt;
        QVERIFY(silent.listen());
        QVERIFY(prompt.listen());
        const ListDelivery::Timeouts slow{2s, 60s, 60s, 60s};
        ListDelivery held(QHostAddress::LocalHost, silent.port(), messages({}, {"1"}), slow);
        ListDelivery other(QHostAddress::LocalHost, prompt.port(), messages({}, {"1", "2"}), slow);
        QSignalSpy heldFinished(&held, &ListDelivery::finished);
        QSignalSpy otherFinished(&other, &ListDelivery::finished);
        held.start();
        QTRY_COMPARE(silent.messages().size(), 1);
        other.start();
        QVERIFY(otherFinished.wait());
        QCOMPARE(otherFinished.constFirst().constFirst().toString(), QString());
        QCOMPARE(prompt.messages().size(), 2);
        QVERIFY(heldFinished.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServerAnswers)
#include "tst_server_answers.moc"
