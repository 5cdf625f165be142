// mirevo-server as a process on loopback, inside a private network namespace: it binds
// 127.0.0.1:6711 and answers queries on port 6711 of the address the query came from, where
// the test listens (127.0.0.2) like a client would.

#include "net/cp932.h"
#include "net/tnmmsg.h"
#include "net/tnmmsgserv.h"
#include "net/wirecodec.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
const QString serverAddress = u"127.0.0.1"_s;
const QString askerAddress = u"127.0.0.2"_s;
const QString connected = u" Connected 接続されました"_s;
const QString disconnected = u" Disconnected 切断されました"_s;
constexpr int waitMs = 10000;

struct Received {
    QString from;
    QString text;
};

// One message as a client at the source address sends it.
struct Exchange {
    QString source;
    QString text;
};

// The nth of many machines' addresses in the block 127.block.x.y.
QString machine(int block, int n) {
    return u"127.%1.%2.%3"_s.arg(block).arg(n / 250).arg(n % 250 + 1);
}

Exchange announcementFrom(const QString &source, const QString &computer) {
    return {source, u" %1 %2"_s.arg(computer, source) + connected};
}

// Listens on port 6711 of many addresses, takes every answer's connection and never reads.
class StallingMachines {
public:
    bool listen(const QStringList &addresses) {
        for (const QString &address : addresses) {
            auto *server = new QTcpServer;
            m_servers.emplace_back(server);
            if (!server->listen(QHostAddress(address), 6711))
                return false;
        }
        return true;
    }

private:
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
};
} // namespace

class TestServerProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void answersQueriesWithTheCurrentParticipants();
    void keepsReceivingWhileAnAnswerWaits();
    void answersARepeatingMachineOnce();
    void reportsAnAskerThatCannotBeReached();
    void dropsParticipantsThatFellSilent();
    void summarisesAFlood();
    void answersAQueryDuringABurstOfQueries();
    void servesAClientAmongStallingMachines();
    void boundsTheList();
    void summarisesExpiredLines();
    void refusesAPortThatIsTaken();
    void refusesWrongOptions_data();
    void refusesWrongOptions();

private:
    [[nodiscard]] bool startServer(const QStringList &extraArguments = {});
    void collectOutput();
    // Posts one message to the server as a client would.
    [[nodiscard]] bool post(const QString &from, const QString &text);
    // Asks for the list as the client at that address would: the query's connection comes
    // from there, and so does its sender field.
    [[nodiscard]] bool ask(const QString &address);
    // Sends every message, many side by side, each from its own source address; true once
    // every one has its reply.
    [[nodiscard]] bool sendAll(const QList<Exchange> &exchanges);
    // Waits for the server to print a line that contains the text, after the lines already
    // matched.
    [[nodiscard]] bool waitForOutput(const QString &contains);
    [[nodiscard]] bool nextAnswer(Received &answer);

    QProcess *m_server = nullptr;
    QByteArray m_outputBytes;
    QString m_output;
    qsizetype m_outputSeen = 0;
    TNMMSGServ *m_asker = nullptr;
    QList<Received> m_answers;
};

void TestServerProcess::init() {
    m_outputBytes.clear();
    m_output.clear();
    m_outputSeen = 0;
    m_answers.clear();
    m_asker = new TNMMSGServ(this);
    QVERIFY2(m_asker->listen(QHostAddress(askerAddress)), qPrintable(m_asker->errorString()));
    connect(m_asker, &TNMMSGServ::OnMSG, this,
            [this](const QString &from, const QString &text, const QHostAddress &) {
                m_answers.append({from, text});
            });
}

void TestServerProcess::cleanup() {
    if (m_server) {
        m_server->kill();
        m_server->waitForFinished();
        delete m_server;
        m_server = nullptr;
    }
    delete m_asker;
    m_asker = nullptr;
}

bool TestServerProcess::startServer(const QStringList &extraArguments) {
    m_server = new QProcess;
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_server, &QProcess::readyReadStandardOutput, this, &TestServerProcess::collectOutput);
    m_server->start(QStringLiteral(MIREVO_SERVER_PATH),
                    QStringList{u"--bind"_s, serverAddress} + extraArguments);
    if (!m_server->waitForStarted()) {
        qWarning() << "mirevo-server did not start:" << m_server->errorString();
        return false;
    }
    return waitForOutput(u"listening on 127.0.0.1:6711"_s);
}

void TestServerProcess::collectOutput() {
    // Decoded as a whole, so that a character split between two reads stays whole.
    m_outputBytes += m_server->readAllStandardOutput();
    m_output = QString::fromUtf8(m_outputBytes);
}

bool TestServerProcess::post(const QString &from, const QString &text) {
    TNMMsg client;
    client.Host = serverAddress;
    client.FromName = from;
    try {
        client.PostIt(text);
        return true;
    } catch (const ESockError &e) {
        qWarning() << "posting to the server failed:" << e.text();
        return false;
    }
}

bool TestServerProcess::ask(const QString &address) {
    QTcpSocket socket;
    if (!socket.bind(QHostAddress(address)))
        return false;
    socket.connectToHost(QHostAddress(serverAddress), 6711);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, waitMs))
        return false;
    socket.write(wire::encodeField(cp932::encode(address).bytes) +
                 wire::encodeField(QByteArrayView("0")));
    if (!QTest::qWaitFor([&] { return socket.bytesAvailable() >= wire::ReplyBytes; }, waitMs)) {
        qWarning() << "the server did not take the query from" << address;
        return false;
    }
    return true;
}

bool TestServerProcess::sendAll(const QList<Exchange> &exchanges) {
    constexpr qsizetype batch = 200;
    for (qsizetype first = 0; first < exchanges.size(); first += batch) {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (const Exchange &e : exchanges.mid(first, batch)) {
            auto &socket = sockets.emplace_back(std::make_unique<QTcpSocket>());
            if (!socket->bind(QHostAddress(e.source)))
                return false;
            socket->connectToHost(QHostAddress(serverAddress), 6711);
            socket->write(wire::encodeField(cp932::encode(e.source).bytes) +
                          wire::encodeField(cp932::encode(e.text).bytes));
        }
        for (auto &socket : sockets) {
            while (socket->bytesAvailable() < wire::ReplyBytes) {
                if (!socket->waitForReadyRead(waitMs)) {
                    qWarning() << "no reply to a message from" << socket->localAddress();
                    return false;
                }
            }
        }
    }
    return true;
}

bool TestServerProcess::waitForOutput(const QString &contains) {
    qsizetype at = -1;
    if (!QTest::qWaitFor(
            [&] {
                collectOutput();
                return (at = m_output.indexOf(contains, m_outputSeen)) >= 0;
            },
            waitMs)) {
        qWarning().noquote() << "no" << contains << "in the server's output:\n" << m_output;
        return false;
    }
    m_outputSeen = m_output.indexOf(u'\n', at) + 1;
    return true;
}

bool TestServerProcess::nextAnswer(Received &answer) {
    if (!QTest::qWaitFor([&] { return !m_answers.isEmpty(); }, waitMs)) {
        qWarning().noquote() << "no answer arrived; the server's output:\n" << m_output;
        return false;
    }
    answer = m_answers.takeFirst();
    return true;
}

void TestServerProcess::answersQueriesWithTheCurrentParticipants() {
    QVERIFY(startServer());
    QVERIFY(post(u"127.0.0.2"_s, u" PC1 127.0.0.2"_s + connected));
    QVERIFY(waitForOutput(u"connected \"PC1\" 127.0.0.2"_s));
    QVERIFY(post(u"127.0.0.3"_s, u" 会議室 PC 127.0.0.3"_s + connected));
    QVERIFY(waitForOutput(u"connected \"会議室 PC\" 127.0.0.3"_s));

    QVERIFY(ask(askerAddress));
    Received answer;
    QVERIFY(nextAnswer(answer));
    QCOMPARE(answer.from, QString());
    const QRegularExpression twoParticipants(
        u"^Mirevo Server > 参加ユーザー 2 人 \\(\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d 現在\\)\r\n"
        "  PC1  127\\.0\\.0\\.2  \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d から\r\n"
        "  会議室 PC  127\\.0\\.0\\.3  \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d から$"_s);
    QVERIFY2(twoParticipants.match(answer.text).hasMatch(), qPrintable(answer.text));
    QVERIFY(waitForOutput(u"query from 127.0.0.2 answered (2 in the list)"_s));

    QVERIFY(post(u"127.0.0.3"_s, u" 会議室 PC 127.0.0.3"_s + disconnected));
    QVERIFY(waitForOutput(u"disconnected \"会議室 PC\" 127.0.0.3"_s));
    QVERIFY(post(u"127.0.0.3"_s, u" 会議室 PC 127.0.0.3"_s + disconnected));
    QVERIFY(waitForOutput(u"(was not a participant)"_s));
    QVERIFY(post(u"127.0.0.3"_s, u"hello > there"_s));
    QVERIFY(waitForOutput(
        u"ignored a message from 127.0.0.1 (sender field \"127.0.0.3\"): \"hello > there\""_s));

    QVERIFY(ask(askerAddress));
    QVERIFY(nextAnswer(answer));
    QVERIFY2(answer.text.startsWith(u"Mirevo Server > 参加ユーザー 1 人 ("_s),
             qPrintable(answer.text));
    QCOMPARE(answer.text.count(u"\r\n"_s), 1);
    QVERIFY(answer.text.contains(u"\r\n  PC1  127.0.0.2  "_s));

    m_server->terminate();
    QVERIFY(m_server->waitForFinished(waitMs));
    QCOMPARE(m_server->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_server->exitCode(), 0);
    QVERIFY(waitForOutput(u"stopping on SIGTERM"_s));
    QVERIFY(waitForOutput(u"stopped"_s));
}

void TestServerProcess::keepsReceivingWhileAnAnswerWaits() {
    // An asker that accepts the answer's connection and then says nothing.
    QTcpServer silentAsker;
    QVERIFY(silentAsker.listen(QHostAddress(u"127.0.0.4"_s), 6711));
    QVERIFY(startServer());

    QVERIFY(ask(u"127.0.0.4"_s));
    QVERIFY(silentAsker.hasPendingConnections() || silentAsker.waitForNewConnection(waitMs));
    QTcpSocket *held = silentAsker.nextPendingConnection();

    // While that answer waits for its reply, announcements arrive, and another machine's
    // query is answered at once.
    QVERIFY(post(u"127.0.0.5"_s, u" PC5 127.0.0.5"_s + connected));
    QVERIFY(waitForOutput(u"connected \"PC5\" 127.0.0.5"_s));
    QVERIFY(ask(askerAddress));
    Received answer;
    QVERIFY(nextAnswer(answer));
    QVERIFY2(answer.text.contains(u"  PC5  127.0.0.5  "_s), qPrintable(answer.text));
    QVERIFY(waitForOutput(u"query from 127.0.0.2 answered (1 in the list)"_s));
    QVERIFY2(!m_output.contains(u"query from 127.0.0.4"_s), qPrintable(m_output));

    // The silent asker goes away: its answer ends too.
    held->abort();
    QVERIFY(waitForOutput(u"query from 127.0.0.4"_s));
}

// Queries from a machine whose answer is under way get that one answer, not one each.
void TestServerProcess::answersARepeatingMachineOnce() {
    QTcpServer slowAsker;
    QVERIFY(slowAsker.listen(QHostAddress(u"127.0.0.4"_s), 6711));
    QVERIFY(startServer());
    QVERIFY(ask(u"127.0.0.4"_s));
    QVERIFY(slowAsker.hasPendingConnections() || slowAsker.waitForNewConnection(waitMs));
    QTcpSocket *held = slowAsker.nextPendingConnection();
    for (int i = 0; i < 5; ++i)
        QVERIFY(ask(u"127.0.0.4"_s));
    // The server takes messages in order: once this answer is out, it has seen them all.
    QVERIFY(ask(askerAddress));
    Received answer;
    QVERIFY(nextAnswer(answer));

    QVERIFY(QTest::qWaitFor([&] { return held->bytesAvailable() > 0; }, waitMs));
    held->write("OK              ");
    QVERIFY(waitForOutput(u"query from 127.0.0.4 answered (0 in the list)"_s));
    // Another round trip through the server, then count what reached the slow asker.
    QVERIFY(ask(askerAddress));
    QVERIFY(nextAnswer(answer));
    QVERIFY(!slowAsker.hasPendingConnections());
    QVERIFY(!slowAsker.waitForNewConnection(0));
}

void TestServerProcess::reportsAnAskerThatCannotBeReached() {
    QVERIFY(startServer());
    QVERIFY(ask(u"127.0.0.9"_s)); // nothing listens there
    QVERIFY(waitForOutput(u"query from 127.0.0.9 failed: Connection Failed"_s));
    QVERIFY(ask(askerAddress));
    Received answer;
    QVERIFY(nextAnswer(answer));
    QVERIFY2(answer.text.startsWith(u"Mirevo Server > 参加ユーザー 0 人"_s),
             qPrintable(answer.text));
}

void TestServerProcess::dropsParticipantsThatFellSilent() {
    QVERIFY(startServer({u"--expire"_s, u"1s"_s}));
    QVERIFY(post(u"127.0.0.3"_s, u" PC3 127.0.0.3"_s + connected));
    QVERIFY(waitForOutput(u"expired \"PC3\" 127.0.0.3 (silent since "_s));
    QVERIFY(ask(askerAddress));
    Received answer;
    QVERIFY(nextAnswer(answer));
    QVERIFY2(answer.text.startsWith(u"Mirevo Server > 参加ユーザー 0 人"_s),
             qPrintable(answer.text));
}

// A flood of messages to ignore from one machine: one line for the first, then one line
// per second with the count and the last message, instead of a line each.
void TestServerProcess::summarisesAFlood() {
    QVERIFY(startServer());
    constexpr int flood = 50;
    for (int i = 1; i <= flood; ++i)
        QVERIFY(post(u"127.0.0.3"_s, u"spam %1"_s.arg(i)));
    QVERIFY(post(u"127.0.0.3"_s, u" PC3 127.0.0.3"_s + connected));
    QVERIFY(waitForOutput(u"connected \"PC3\" 127.0.0.3"_s));
    QVERIFY(waitForOutput(u"\"spam %1\""_s.arg(flood)));

    const QStringList lines = m_output.split(u'\n', Qt::SkipEmptyParts).filter(u"ignored"_s);
    const QRegularExpression summary(
        u"(\\d+) more \"ignored\" lines from 127\\.0\\.0\\.1, the last: "
        "ignored a message from 127\\.0\\.0\\.1"_s);
    int counted = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = summary.match(line);
        counted += match.hasMatch() ? match.captured(1).toInt() : 1;
    }
    QCOMPARE(counted, flood);
    QVERIFY2(lines.size() < 10, qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.constFirst().endsWith(u"ignored a message from 127.0.0.1 (sender field "
                                         "\"127.0.0.3\"): \"spam 1\""_s),
             qPrintable(lines.constFirst()));
}

// Many machines ask at once while the list is long: each answer goes out without the list
// being formatted again for it, and another machine's query is answered meanwhile, as is
// SIGTERM.
void TestServerProcess::answersAQueryDuringABurstOfQueries() {
    QVERIFY(startServer());
    constexpr int participants = 2000;
    QList<Exchange> announcements;
    for (int i = 0; i < participants; ++i)
        announcements.append(announcementFrom(machine(1, i), u"PC-%1"_s.arg(i)));
    QVERIFY(sendAll(announcements));
    // Nothing listens on the asking machines: each of their answers fails at once.
    QList<Exchange> burst;
    for (int i = 0; i < 300; ++i)
        burst.append({machine(2, i), u"0"_s});
    QVERIFY(sendAll(burst));

    QVERIFY(ask(askerAddress));
    Received answer;
    QVERIFY(nextAnswer(answer));
    QVERIFY2(answer.text.startsWith(u"Mirevo Server > 参加ユーザー %1 人 "_s.arg(participants)),
             qPrintable(answer.text.left(200)));
    m_server->terminate();
    QVERIFY(m_server->waitForFinished(waitMs));
    QCOMPARE(m_server->exitCode(), 0);
}

// Machines that take their answer's connection and never read hold up no real client: its
// queries wait their turn, if at all, and each is answered.
void TestServerProcess::servesAClientAmongStallingMachines() {
    QStringList stalling;
    for (int i = 0; i < 300; ++i)
        stalling.append(machine(2, i));
    StallingMachines machines;
    QVERIFY(machines.listen(stalling));
    QVERIFY(startServer());
    QList<Exchange> burst;
    for (const QString &address : stalling)
        burst.append({address, u"0"_s});
    QVERIFY(sendAll(burst));

    for (int i = 0; i < 5; ++i) {
        QVERIFY(ask(askerAddress));
        Received answer;
        QVERIFY(nextAnswer(answer));
        QVERIFY2(answer.text.startsWith(u"Mirevo Server > 参加ユーザー 0 人"_s),
                 qPrintable(answer.text));
    }
    QVERIFY2(!m_output.contains(u"not answered"_s), qPrintable(m_output));
    // Nor do they hold up its end.
    m_server->terminate();
    QVERIFY(m_server->waitForFinished(waitMs));
    QCOMPARE(m_server->exitCode(), 0);
}

// The list has a size, names a length, and one machine's announcements a share of it; a close
// announcement counts only from the machine that announced the entry.
void TestServerProcess::boundsTheList() {
    QVERIFY(startServer({u"--max-participants"_s, u"3"_s}));
    QVERIFY(sendAll({announcementFrom(u"127.0.0.3"_s, QString(9900, u'x')),
                     announcementFrom(u"127.0.0.4"_s, u"PC4"_s),
                     announcementFrom(u"127.0.0.5"_s, u"PC5"_s)}));
    QVERIFY(sendAll({announcementFrom(u"127.0.0.6"_s, u"PC6"_s)}));
    QVERIFY(waitForOutput(u"not listed \"PC6\" 127.0.0.6: the list is full (3 participants)"_s));
    // A close announcement for PC4 from another machine.
    QVERIFY(post(u"127.0.0.4"_s, u" PC4 127.0.0.4"_s + disconnected));
    QVERIFY(waitForOutput(u"disconnected \"PC4\" 127.0.0.4 (was not a participant)"_s));

    QVERIFY(ask(askerAddress));
    Received answer;
    QVERIFY(nextAnswer(answer));
    const QStringList lines = answer.text.split(u"\r\n"_s);
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(0).startsWith(u"Mirevo Server > 参加ユーザー 3 人"_s),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(u"  PC4  127.0.0.4  "_s), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(3).startsWith(u"  %1…  127.0.0.3  "_s.arg(QString(63, u'x'))),
             qPrintable(lines.at(3)));

    // Its own close announcement removes it, which makes room.
    QVERIFY(sendAll({{u"127.0.0.4"_s, u" PC4 127.0.0.4"_s + disconnected}}));
    QVERIFY(waitForOutput(u"disconnected \"PC4\" 127.0.0.4"_s));
    QVERIFY(sendAll({announcementFrom(u"127.0.0.6"_s, u"PC6"_s)}));
    QVERIFY(waitForOutput(u"connected \"PC6\" 127.0.0.6"_s));
}

// Entries that expire together are summarised like any other repeated line: per machine
// that announced them.
void TestServerProcess::summarisesExpiredLines() {
    QVERIFY(startServer({u"--expire"_s, u"1s"_s}));
    constexpr int forged = 50;
    QList<Exchange> announcements;
    for (int i = 0; i < forged; ++i)
        announcements.append({u"127.0.0.3"_s, u" PC%1 10.9.0.%1"_s.arg(i + 1) + connected});
    QVERIFY(sendAll(announcements));
    QVERIFY(waitForOutput(u"more \"expired\" lines from 127.0.0.3, the last: expired "_s));

    const QStringList lines = m_output.split(u'\n', Qt::SkipEmptyParts).filter(u"expired"_s);
    const QRegularExpression summary(u"(\\d+) more \"expired\" lines from 127\\.0\\.0\\.3"_s);
    int counted = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = summary.match(line);
        counted += match.hasMatch() ? match.captured(1).toInt() : 1;
    }
    QCOMPARE(counted, forged);
    QVERIFY2(lines.size() < 10, qPrintable(lines.join(u'\n')));
}

void TestServerProcess::refusesAPortThatIsTaken() {
    QVERIFY(startServer());
    QProcess second;
    second.start(QStringLiteral(MIREVO_SERVER_PATH), {u"--bind"_s, serverAddress});
    QVERIFY(second.waitForFinished(waitMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    const QString error = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(error.startsWith(u"mirevo-server: cannot listen on 127.0.0.1:6711: "_s),
             qPrintable(error));
}

void TestServerProcess::refusesWrongOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{u"--colour"_s};
    QTest::newRow("port 0") << QStringList{u"--port"_s, u"0"_s};
    QTest::newRow("port not a number") << QStringList{u"--port"_s, u"x"_s};
    QTest::newRow("option without its value") << QStringList{u"--port"_s};
    QTest::newRow("argument") << QStringList{u"extra"_s};
    QTest::newRow("no room for participants") << QStringList{u"--max-participants"_s, u"0"_s};
    QTest::newRow("sender field the wire cannot carry") << QStringList{u"--from"_s, u"€"_s};
}

// A wrong command line ends with status 2, whatever is wrong with it.
void TestServerProcess::refusesWrongOptions() {
    QFETCH(QStringList, arguments);
    QProcess server;
    server.start(QStringLiteral(MIREVO_SERVER_PATH), arguments);
    QVERIFY(server.waitForFinished(waitMs));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 2);
    const QString error = QString::fromUtf8(server.readAllStandardError());
    QVERIFY2(error.startsWith(u"mirevo-server: "_s), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestServerProcess)
#include "tst_server_process.moc"
