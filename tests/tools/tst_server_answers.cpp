// The answers to queries: one at a time per asking machine, machines side by side, and
// each answer's messages delivered over real loopback connections with bounded waits.

#include "support/scriptedpeer.h"
#include "tools/server/answers.h"
#include "tools/server/listdelivery.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {
// Stands in for the deliveries: records which answers started and ends them when the test
// says so.
struct FakeStarts {
    QStringList started;
    QHash<QString, Answers::Done> running;

    Answers::Start function() {
        return [this](const QString &destination, Answers::Done done) {
            started.append(destination);
            running.insert(destination, std::move(done));
        };
    }
    void finish(const QString &destination) { running.take(destination)(); }
};

const ListDelivery::Timeouts fast{2s, 200ms};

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
        Answers answers(starts.function(), 16);
        for (const QString &d : {u"10.0.0.2"_s, u"10.0.0.3"_s, u"10.0.0.4"_s})
            QCOMPARE(answers.enqueue(d), Answers::Queued::Yes);
        // Every answer has started without waiting for another to end.
        QCOMPARE(starts.started, (QStringList{u"10.0.0.2"_s, u"10.0.0.3"_s, u"10.0.0.4"_s}));
        starts.finish(u"10.0.0.3"_s);
        QCOMPARE(answers.underWay(), 2);
        QCOMPARE(answers.enqueue(u"10.0.0.5"_s), Answers::Queued::Yes);
        QCOMPARE(starts.started.constLast(), u"10.0.0.5"_s);
    }

    void answersARepeatingMachineOnce() {
        FakeStarts starts;
        Answers answers(starts.function(), 16);
        QCOMPARE(answers.enqueue(u"10.0.0.2"_s), Answers::Queued::Yes);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(answers.enqueue(u"10.0.0.2"_s), Answers::Queued::AlreadyUnderWay);
        QCOMPARE(starts.started, QStringList{u"10.0.0.2"_s});
        // Once the answer is over, the next query gets a fresh one.
        starts.finish(u"10.0.0.2"_s);
        QCOMPARE(answers.enqueue(u"10.0.0.2"_s), Answers::Queued::Yes);
        QCOMPARE(starts.started, (QStringList{u"10.0.0.2"_s, u"10.0.0.2"_s}));
    }

    void refusesBeyondCapacity() {
        FakeStarts starts;
        Answers answers(starts.function(), 2);
        QCOMPARE(answers.enqueue(u"10.0.0.2"_s), Answers::Queued::Yes);
        QCOMPARE(answers.enqueue(u"10.0.0.3"_s), Answers::Queued::Yes);
        QCOMPARE(answers.enqueue(u"10.0.0.4"_s), Answers::Queued::Full);
        starts.finish(u"10.0.0.2"_s);
        QCOMPARE(answers.enqueue(u"10.0.0.4"_s), Answers::Queued::Yes);
        QCOMPARE(starts.started.size(), 3);
    }

    void stopWaitsForEveryAnswerUnderWay() {
        FakeStarts starts;
        Answers answers(starts.function(), 16);
        QSignalSpy idle(&answers, &Answers::idle);
        answers.enqueue(u"10.0.0.2"_s);
        answers.enqueue(u"10.0.0.3"_s);
        answers.stop();
        QCOMPARE(answers.enqueue(u"10.0.0.4"_s), Answers::Queued::Stopped);
        starts.finish(u"10.0.0.3"_s);
        QTest::qWait(0);
        QVERIFY(idle.isEmpty());
        starts.finish(u"10.0.0.2"_s);
        QCOMPARE(idle.size(), 1);
        QCOMPARE(starts.started.size(), 2);
    }

    void stopWhenIdleReportsIdle() {
        FakeStarts starts;
        Answers answers(starts.function(), 16);
        QSignalSpy idle(&answers, &Answers::idle);
        answers.stop();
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
        ListDelivery delivery(QHostAddress::LocalHost, peer.port(), u"srv"_s,
                              {u"part 1"_s, u"～2"_s}, fast);
        QSignalSpy finished(&delivery, &ListDelivery::finished);
        delivery.start();
        QVERIFY(finished.isEmpty()); // never from inside start()
        QVERIFY(finished.wait());
        QCOMPARE(finished.constFirst().constFirst().toString(), QString());
        const QByteArray waveDash = "\x81\x60"_ba;
        QCOMPARE(peer.messages(),
                 (QList<QByteArray>{"0003srv0006part 1"_ba, "0003srv0003"_ba + waveDash + "2"}));
    }

    void endsAtTheFirstFailure_data() {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("connections");
        QTest::newRow("peer never replies")
            << true << QString() << u"10060:Connection timed out"_s << 1;
        QTest::newRow("nobody listens") << false << QString() << u"Connection Failed"_s << 0;
        QTest::newRow("sender field the wire cannot carry")
            << true << u"€"_s << u"送信者欄に送信できない文字"_s << 0;
    }
    void endsAtTheFirstFailure() {
        QFETCH(bool, listening);
        QFETCH(QString, fromName);
        QFETCH(QString, failure);
        QFETCH(int, connections);
        ScriptedPeer peer{ScriptedPeer::Answer::Silent};
        QVERIFY(peer.listen());
        const quint16 port = listening ? peer.port() : closedPort();
        ListDelivery delivery(QHostAddress::LocalHost, port, fromName, {u"1"_s, u"2"_s}, fast);
        QSignalSpy finished(&delivery, &ListDelivery::finished);
        delivery.start();
        QVERIFY(finished.wait());
        const QString got = finished.constFirst().constFirst().toString();
        QVERIFY2(got.startsWith(failure), qPrintable(got));
        QCOMPARE(peer.connections(), connections);
    }

    // A machine that never replies holds up no other delivery.
    void aSilentMachineHoldsUpNoOther() {
        ScriptedPeer silent{ScriptedPeer::Answer::Silent};
        ScriptedPeer prompt;
        QVERIFY(silent.listen());
        QVERIFY(prompt.listen());
        const ListDelivery::Timeouts slow{2s, 60s};
        ListDelivery held(QHostAddress::LocalHost, silent.port(), {}, {u"1"_s}, slow);
        ListDelivery other(QHostAddress::LocalHost, prompt.port(), {}, {u"1"_s, u"2"_s}, slow);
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
