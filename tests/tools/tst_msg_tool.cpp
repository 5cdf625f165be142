// mirevo-msg as a user runs it: two copies talking on port 6711, and each copy against a
// raw peer, byte-exact in CP932. Runs in a network namespace of its own.

#include "net/tnmmsgserv.h"
#include "support/scriptedpeer.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const QString Japanese = u"テスト～①ﾒｯｾｰｼﾞ"_s;
// Bytes the tests expect on the wire for Japanese: sendWritesCp932 checks that sending Japanese
// produces them, and listenReadsCp932 that receiving them prints Japanese. They are sixteen bytes,
// hence the 0016 length written before them.
const QByteArray JapaneseCp932 =
    "\x83\x65\x83\x58\x83\x67\x81\x60\x87\x40\xd2\xaf\xbe\xb0\xbc\xde"_ba;
// The 16-byte reply the listener must give after a message: OK padded with spaces.
const QByteArray OkReply = "OK              "_ba;

QString tool() {
    return QStringLiteral(MIREVO_MSG_PATH);
}

// Runs `mirevo-msg send ...` to the end; returns its exit status, stderr in `errors`.
int send(const QStringList &arguments, QByteArray *errors = nullptr, const QByteArray &input = {}) {
    QProcess process;
    process.start(tool(), QStringList{u"send"_s} + arguments);
    // Returns -1 when the tool cannot start, times out or crashes, so callers comparing with 0, 1
    // or 2 count each of these as a failure.
    if (!process.waitForStarted())
        return -1;
    // Standard input is written and then closed even when empty, so a send that reads its text
    // from standard input sees the end of input and does not wait for more.
    process.write(input);
    process.closeWriteChannel();
    // The listener of a test may live on this thread: keep its events flowing.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000))
        return -1;
    if (errors)
        *errors = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Runs mirevo-msg listen for one test and kills it in the destructor if it still runs, so a failed
// check does not leave a listener holding the port for the next test.
class Listener {
public:
    explicit Listener(const QStringList &arguments = {}) {
        m_process.start(tool(), QStringList{u"listen"_s} + arguments);
    }
    ~Listener() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Waits up to 10 s for "listening on" in standard error or for the process to end; true only
    // if it is still running then, so a listener that exits at once fails here.
    bool ready() {
        return QTest::qWaitFor(
                   [&] {
                       // Appended because each read drains the process buffer; m_errors keeps
                       // everything read across polls.
                       m_errors += m_process.readAllStandardError();
                       return m_errors.contains("listening on") ||
                              m_process.state() == QProcess::NotRunning;
                   },
                   10000) &&
               m_process.state() == QProcess::Running;
    }
    QByteArray lines() {
        // Same accumulation for standard output, so QTRY_COMPARE can call lines() repeatedly and
        // compare the whole output so far.
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
};

} // namespace

class TestMsgTool : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoCopiesTalk_data() {
        QTest::addColumn<QStringList>("sendArguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("text argument, sender field")
            << QStringList{u"--from"_s, u"10.0.0.7"_s, u"127.0.0.1"_s, u"山田 > "_s + Japanese}
            << QByteArray() << (u"10.0.0.7\t山田 > "_s + Japanese + u"\n"_s).toUtf8();
        QTest::newRow("text from standard input, its last line end removed")
            << QStringList{u"localhost"_s} << ("a\tb\\c\r\nd\n"_ba) << "\ta\\tb\\\\c\\r\\nd\n"_ba;
        QTest::newRow("empty text")
            << QStringList{u"127.0.0.1"_s, QString()} << QByteArray() << "\t\n"_ba;
    }
    void twoCopiesTalk() {
        QFETCH(QStringList, sendArguments);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, line);
        Listener listener; // port 6711, every address
        QVERIFY(listener.ready());
        QByteArray errors;
        QCOMPARE(send(sendArguments, &errors, input), 0);
        QCOMPARE(errors, QByteArray());
        QTRY_COMPARE(listener.lines(), line);
    }

    void sendWritesCp932() {
        ScriptedPeer peer;
        QVERIFY(peer.listen(QHostAddress::AnyIPv4, 6711));
        QCOMPARE(send({u"--from"_s, u"192.168.1.2"_s, u"127.0.0.1"_s, Japanese}), 0);
        QCOMPARE(peer.messages(), QList<QByteArray>{"0011192.168.1.20016"_ba + JapaneseCp932});
    }

    void listenReadsCp932() {
        Listener listener({u"--bind"_s, u"127.0.0.1"_s, u"--port"_s, u"16711"_s});
        QVERIFY(listener.ready());
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, 16711);
        QVERIFY(peer.waitForConnected());
        // Hand-built message: an empty sender field (0000), then the 16-byte text.
        peer.write("0000"_ba + "0016"_ba + JapaneseCp932);
        // Waits for the whole 16-byte reply before reading, since it may arrive in pieces.
        QTRY_COMPARE(peer.bytesAvailable(), 16);
        QCOMPARE(peer.readAll(), OkReply);
        QTRY_COMPARE(listener.lines(), (u"\t"_s + Japanese + u"\n"_s).toUtf8());
    }

    void sendEndsWithTheExchange_data() {
        QTest::addColumn<int>("answer"); // -1: nobody listens
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("errors");
        QTest::newRow("peer closes without a reply")
            << int(ScriptedPeer::Answer::CloseWithoutReply) << 0 << QByteArray();
        QTest::newRow("nobody listens") << -1 << 1 << "Connection Failed\n"_ba;
    }
    void sendEndsWithTheExchange() {
        QFETCH(int, answer);
        QFETCH(int, status);
        QFETCH(QByteArray, errors);
        // std::max keeps the enum conversion in range for the -1 row; that peer never listens, so
        // the send finds nobody on the port.
        ScriptedPeer peer{ScriptedPeer::Answer(std::max(answer, 0))};
        if (answer >= 0)
            QVERIFY(peer.listen(QHostAddress::LocalHost, 6711));
        QByteArray got;
        QCOMPARE(send({u"127.0.0.1"_s, u"x"_s}, &got), status);
        QCOMPARE(got, errors);
    }

    void refusedText() {
        ScriptedPeer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost, 6711));
        QByteArray errors;
        // The tool must end with a nonzero status naming U+20AC and must not connect at all, so
        // the text is refused before any connection.
        QVERIFY(send({u"127.0.0.1"_s, u"€"_s}, &errors) != 0);
        QVERIFY2(errors.contains("U+20AC"), errors.constData());
        QCOMPARE(peer.connections(), 0);
    }

    // Every wrong command line ends with status 2 and says why, as with mirevo-server;
    // nothing is sent.
    void refusesWrongCommandLines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("send to port 0")
            << QStringList{u"send"_s, u"--port"_s, u"0"_s, u"127.0.0.1"_s, u"x"_s};
        QTest::newRow("send, port not a number")
            << QStringList{u"send"_s, u"--port"_s, u"x"_s, u"127.0.0.1"_s, u"x"_s};
        QTest::newRow("send, unknown option")
            << QStringList{u"send"_s, u"--colour"_s, u"127.0.0.1"_s, u"x"_s};
        QTest::newRow("send, option without its value")
            << QStringList{u"send"_s, u"127.0.0.1"_s, u"--port"_s};
        QTest::newRow("send without a host") << QStringList{u"send"_s};
        QTest::newRow("listen on port 0") << QStringList{u"listen"_s, u"--port"_s, u"0"_s};
        QTest::newRow("listen, unknown option") << QStringList{u"listen"_s, u"-x"_s};
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{u"post"_s};
    }
    void refusesWrongCommandLines() {
        QFETCH(QStringList, arguments);
        ScriptedPeer peer;
        // A peer listens on the default port so that any send the tool attempted despite the wrong
        // command line would show up as a connection.
        QVERIFY(peer.listen(QHostAddress::LocalHost, 6711));
        QProcess process;
        process.start(tool(), arguments);
        QVERIFY(process.waitForFinished());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        const QByteArray errors = process.readAllStandardError();
        // Every row, whether send, listen or no command, must prefix its message with the program
        // name.
        QVERIFY2(errors.startsWith("mirevo-msg: "), errors.constData());
        QCOMPARE(peer.connections(), 0);
    }

    void listenFailsWhenThePortIsTaken() {
        TNMMSGServ holder;
        // The holder listens first; the listener started after it on its default port is expected
        // to exit nonzero with Address already in use on standard error.
        QVERIFY(holder.listen());
        Listener listener;
        // waitForFinished rather than ready(), since this listener must end by itself.
        QVERIFY(listener.process().waitForFinished());
        QVERIFY(listener.process().exitCode() != 0);
        const QByteArray errors = listener.process().readAllStandardError();
        QVERIFY2(errors.contains("Address already in use"), errors.constData());
    }

    void listenStopsCleanly_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void listenStopsCleanly() {
        QFETCH(int, signal);
        Listener listener;
        QVERIFY(listener.ready());
        // The message is sent before the signal, and a send returning 0 has already finished, so
        // the listener's output must hold it once it stops.
        QCOMPARE(send({u"127.0.0.1"_s, u"last words"_s}), 0);
        ::kill(pid_t(listener.process().processId()), signal);
        // A normal exit with status 0 shows the listener handles both signals itself instead of
        // being ended by them.
        QVERIFY(listener.process().waitForFinished());
        QCOMPARE(listener.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(listener.process().exitCode(), 0);
        // lines() reads what is left after the process ended: exactly the one line and nothing
        // more.
        QCOMPARE(listener.lines(), "\tlast words\n"_ba);
    }
};

QTEST_GUILESS_MAIN(TestMsgTool)
#include "tst_msg_tool.moc"
