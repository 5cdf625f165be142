// The message client against real loopback peers: the order of its events, its error
// texts and the bytes it puts on the wire. Runs in a network namespace of its own, where
// names other than localhost cannot be resolved.

#include "net/socketerrortext.h"
#include "net/tnmmsg.h"
#include "support/scriptedpeer.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The reply ScriptedPeer sends by default; PostIt's result is compared with it as Latin-1, one
// character per byte.
const QByteArray OkReply = "OK              "_ba;

// Records the client's events and how PostIt ended, in order.
class EventLog : public QObject {
public:
    // Each signal appends its name, so events holds the order of emission. OnInvalidHost passes
    // its flag by reference: when onInvalidHost is set, its return value is written back to the
    // client, otherwise the flag is left as the client passed it.
    explicit EventLog(TNMMsg &client) {
        connect(&client, &TNMMsg::OnHostResolved, this, [this] { events << u"OnHostResolved"_s; });
        connect(&client, &TNMMsg::OnInvalidHost, this, [this](bool &handled) {
            events << u"OnInvalidHost"_s;
            if (onInvalidHost)
                handled = onInvalidHost();
        });
        connect(&client, &TNMMsg::OnConnect, this, [this] { events << u"OnConnect"_s; });
        connect(&client, &TNMMsg::OnConnectionFailed, this,
                [this] { events << u"OnConnectionFailed"_s; });
        connect(&client, &TNMMsg::OnDisconnect, this, [this] { events << u"OnDisconnect"_s; });
    }
    QStringList events;
    std::function<bool()> onInvalidHost;
};

// PostIt's outcome: "reply:<bytes>" or "error:<text>".
QString post(TNMMsg &client, const QString &text) {
    // Turns PostIt's two outcomes, returned bytes or a thrown ESockError, into one string, so a
    // row can check either with a single QCOMPARE.
    try {
        return u"reply:"_s + QString::fromLatin1(client.PostIt(text));
    } catch (const ESockError &e) {
        return u"error:"_s + e.text();
    }
}

// The probe takes a free localhost port and closes it on return, leaving a port number with
// nothing listening, for the no-listener row.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes
}

// A listener that never accepts, its queue already full: further connection attempts
// are left unanswered, as behind a host that has gone away.
class SaturatedListener {
public:
    // The socket listens with a backlog of 0 and three fillers connect to it, but accept is never
    // called, so a later connection attempt gets no answer rather than a refusal. bind uses port 0
    // from the zeroed address, so getsockname reads back the port the kernel picked.
    SaturatedListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(m_fd, 0);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        for (QTcpSocket &filler : m_fillers)
            filler.connectToHost(QHostAddress::LocalHost, m_port);
    }
    // Only the listening descriptor is closed here; the filler sockets are destroyed as members
    // after this body runs.
    ~SaturatedListener() { ::close(m_fd); }
    quint16 port() const { return m_port; }

private:
    int m_fd;
    quint16 m_port;
    QTcpSocket m_fillers[3];
};

} // namespace

// Each test starts a ScriptedPeer on loopback, points a TNMMsg at it and drives one PostIt call,
// then checks the outcome string, the signal order and what the peer received.
class TestTNMMsg : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exchange_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("text");
        // wire is exactly what the peer received: a four-digit length, FromName, a four-digit
        // length, then the text, with lengths in CP932 bytes; both empty gives "00000000".
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QStringList>("events");
        const QStringList dotted{u"OnConnect"_s, u"OnDisconnect"_s};
        // OnHostResolved comes only when Host is a name; a dotted address goes straight to
        // OnConnect.
        const QStringList named{u"OnHostResolved"_s, u"OnConnect"_s, u"OnDisconnect"_s};
        QTest::newRow("dotted address: no lookup event")
            << u"127.0.0.1"_s << u"10.1.2.3"_s << u"hello"_s << "000810.1.2.30005hello"_ba
            << dotted;
        // Removing the blank leaves the wire as "0000000812345678": an empty sender field, then
        // eight bytes of text.
        QTest::newRow("host name resolved first")
            << u"localhost"_s << QString() << u"12345678"_s
            << "000000081234567 8"_ba.replace(" ", "") << named;
        QTest::newRow("both fields empty")
            << u"127.0.0.1"_s << QString() << QString() << "00000000"_ba << dotted;
        QTest::newRow("Japanese text counted in CP932 bytes")
            << u"127.0.0.1"_s << QString() << u"あいう"_s << "00000006\x82\xa0\x82\xa2\x82\xa4"_ba
            << dotted;
        // 9,999 bytes is the largest text sent; refusedBeforeConnecting starts at 10,000.
        QTest::newRow("9999 bytes arrive whole")
            << u"127.0.0.1"_s << QString() << QString(9999, u'x')
            << "00009999"_ba + QByteArray(9999, 'x') << dotted;
    }
    void exchange() {
        QFETCH(QString, host);
        QFETCH(QString, fromName);
        QFETCH(QString, text);
        QFETCH(QByteArray, wire);
        QFETCH(QStringList, events);
        ScriptedPeer peer;
        QVERIFY(peer.listen());
        TNMMsg client;
        EventLog log(client);
        client.Host = host;
        client.Port = peer.port();
        client.FromName = fromName;
        QCOMPARE(post(client, text), u"reply:"_s + QString::fromLatin1(OkReply));
        QCOMPARE(log.events, events);
        QCOMPARE(peer.messages(), QList<QByteArray>{wire});
        // After PostIt returns, the client is no longer busy, whatever the outcome.
        QVERIFY(!client.isBusy());
    }

    void failures_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("destination"); // "peer", "closed port", "saturated"
        QTest::addColumn<int>("handledAnswer");   // -1: no handler; 0/1: Handled; 2: mend Host
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("outcome");
        const QString ok = u"reply:"_s + QString::fromLatin1(OkReply);
        QTest::newRow("unresolvable, Handled left false")
            << u"no-such-host.invalid"_s << u"peer"_s << -1 << QStringList{u"OnInvalidHost"_s}
            << u"error:Null Remote Address"_s;
        // With Handled set the name is looked up again, yet OnInvalidHost is logged once, so the
        // repeated failure ends in the error without a second event.
        QTest::newRow("unresolvable, Handled set: raised once, resolved again")
            << u"no-such-host.invalid"_s << u"peer"_s << 1 << QStringList{u"OnInvalidHost"_s}
            << u"error:Null Remote Address"_s;
        QTest::newRow("handler mends the host")
            << u"no-such-host.invalid"_s << u"peer"_s << 2
            << QStringList{u"OnInvalidHost"_s, u"OnConnect"_s, u"OnDisconnect"_s} << ok;
        QTest::newRow("0.0.0.0 is no address")
            << u"0.0.0.0"_s << u"peer"_s << -1 << QStringList{u"OnInvalidHost"_s}
            << u"error:Null Remote Address"_s;
        QTest::newRow("no listener")
            << u"127.0.0.1"_s << u"closed port"_s << -1 << QStringList{u"OnConnectionFailed"_s}
            << u"error:Connection Failed"_s;
        // The saturated listener never answers, so this fails only when the client's connection
        // wait runs out.
        QTest::newRow("connection not answered in time")
            << u"127.0.0.1"_s << u"saturated"_s << -1 << QStringList{u"OnConnectionFailed"_s}
            << u"error:Connection Failed"_s;
        QTest::newRow("unreachable network")
            << u"10.255.255.1"_s << u"peer"_s << -1 << QStringList{u"OnConnectionFailed"_s}
            << u"error:Connection Failed"_s;
    }
    void failures() {
        QFETCH(QString, host);
        QFETCH(QString, destination);
        QFETCH(int, handledAnswer);
        QFETCH(QStringList, events);
        QFETCH(QString, outcome);
        ScriptedPeer peer;
        QVERIFY(peer.listen());
        SaturatedListener saturated;
        // The first duration is the short one here and peerEndsTheExchange swaps them; from those
        // rows, the first bounds connecting, which the saturated row relies on, and the second
        // bounds waiting for the reply.
        TNMMsg client({std::chrono::milliseconds(300), std::chrono::milliseconds(3000)});
        EventLog log(client);
        client.Host = host;
        client.Port = destination == u"peer"        ? peer.port()
                      : destination == u"saturated" ? saturated.port()
                                                    : closedPort();
        // The handler captures client and handledAnswer by reference and runs during PostIt, so a
        // changed Host takes effect on the client's retry.
        if (handledAnswer >= 0)
            log.onInvalidHost = [&] {
                if (handledAnswer == 2)
                    client.Host = u"127.0.0.1"_s;
                return handledAnswer != 0;
            };
        QCOMPARE(post(client, u"x"_s), outcome);
        QCOMPARE(log.events, events);
        QVERIFY(!client.isBusy());
    }

    void peerEndsTheExchange_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("closes without replying: empty reply, no error")
            << int(ScriptedPeer::Answer::CloseWithoutReply) << u"reply:"_s;
        QTest::newRow("never replies: bounded wait")
            << int(ScriptedPeer::Answer::Silent) << u"error:10060:Connection timed out"_s;
    }
    // A peer that closes without replying gives an empty reply and no error, while a silent one
    // ends in a timeout error after the short reply bound. Both still log OnConnect then
    // OnDisconnect, and one message reaches the peer each time. The second post then checks that a
    // failed exchange leaves nothing behind.
    void peerEndsTheExchange() {
        QFETCH(int, answer);
        QFETCH(QString, outcome);
        ScriptedPeer peer{ScriptedPeer::Answer(answer)};
        QVERIFY(peer.listen());
        TNMMsg client({std::chrono::milliseconds(3000), std::chrono::milliseconds(300)});
        EventLog log(client);
        client.Host = u"127.0.0.1"_s;
        client.Port = peer.port();
        QCOMPARE(post(client, u"hi"_s), outcome);
        QCOMPARE(log.events, (QStringList{u"OnConnect"_s, u"OnDisconnect"_s}));
        QCOMPARE(peer.messages().size(), 1);
        // The next call starts afresh.
        peer.setAnswer(ScriptedPeer::Answer::Reply);
        QCOMPARE(post(client, u"again"_s), u"reply:"_s + QString::fromLatin1(OkReply));
    }

    // A second PostIt while one is under way fails without disturbing the first.
    void alreadyConnected_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("host resolved") << u"OnHostResolved"_s;
        QTest::newRow("connected") << u"OnConnect"_s;
        QTest::newRow("waiting for the lookup or connection") << u"timer"_s;
        QTest::newRow("waiting for the reply") << u"peer has the message"_s;
    }
    // The second post runs from a signal handler or a zero timer, which only fire while the first
    // PostIt is waiting, so PostIt must process events while it waits. Host is a name so that the
    // lookup stage exists.
    void alreadyConnected() {
        QFETCH(QString, when);
        ScriptedPeer peer;
        QVERIFY(peer.listen());
        TNMMsg client;
        client.Host = u"localhost"_s;
        client.Port = peer.port();
        QString second;
        // The guard keeps the nested post to one call even if the chosen signal fires again.
        auto secondPost = [&] {
            if (second.isEmpty())
                second = post(client, u"second"_s);
        };
        if (when == u"OnHostResolved")
            connect(&client, &TNMMsg::OnHostResolved, this, secondPost);
        else if (when == u"OnConnect")
            connect(&client, &TNMMsg::OnConnect, this, secondPost);
        else if (when == u"timer")
            QTimer::singleShot(0, this, secondPost);
        else
            connect(&peer, &ScriptedPeer::messageReceived, this, secondPost);
        QCOMPARE(post(client, u"first"_s), u"reply:"_s + QString::fromLatin1(OkReply));
        QCOMPARE(second, u"error:Already connected"_s);
        // Only the first message reaches the peer; removing one zero gives "00000005first", an
        // empty sender field and five bytes of text.
        QCOMPARE(peer.messages(), QList<QByteArray>{"000000005first"_ba.remove(4, 1)});
    }

    // Refused before any event or connection, with a message that names the problem.
    void refusedBeforeConnecting_data() {
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("text over 9,999 bytes")
            << QString() << QString(10000, u'x') << u"10000 バイト"_s;
        // 5,000 double-byte characters count as 10,000 bytes in CP932, so the limit is on encoded
        // bytes, not characters.
        QTest::newRow("double-byte text over 9,999 bytes")
            << QString() << QString(5000, u'あ') << u"10000 バイト"_s;
        QTest::newRow("sender field over 9,999 bytes")
            << QString(10000, u'1') << u"x"_s << u"送信者欄"_s;
        QTest::newRow("character CP932 cannot carry") << QString() << u"smile 😀"_s << u"😀"_s;
        QTest::newRow("euro sign") << QString() << u"10€"_s << u"U+20AC"_s;
    }
    // checkMessage is static and can be called without a client; PostIt must throw exactly its
    // text, emit no signal and open no connection to the peer.
    void refusedBeforeConnecting() {
        QFETCH(QString, fromName);
        QFETCH(QString, text);
        QFETCH(QString, mentions);
        ScriptedPeer peer;
        QVERIFY(peer.listen());
        TNMMsg client;
        EventLog log(client);
        client.Host = u"localhost"_s;
        client.Port = peer.port();
        client.FromName = fromName;
        const QString problem = TNMMsg::checkMessage(fromName, text);
        QVERIFY2(problem.contains(mentions), qPrintable(problem));
        QCOMPARE(post(client, text), u"error:"_s + problem);
        QCOMPARE(log.events, QStringList());
        QCOMPARE(peer.connections(), 0);
        QVERIFY(!client.isBusy());
    }

    void socketErrorTexts_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << 10061 << u"10061:Connection refused"_s;
        QTest::newRow("reset") << 10054 << u"10054:Connection reset by peer"_s;
        QTest::newRow("timed out") << 10060 << u"10060:Connection timed out"_s;
        // A number with no description gets "Unknown Error No. n" instead of "n:description".
        QTest::newRow("no description") << 4242 << u"Unknown Error No. 4242"_s;
    }
    void socketErrorTexts() {
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(sockerr::text(number), text);
    }

    // Qt's socket errors: those with a socket error number show it, the others (proxy,
    // TLS, Qt's own) a description without any number, never Qt's enumeration value.
    void qtSocketErrorTexts_data() {
        QTest::addColumn<QAbstractSocket::SocketError>("error");
        QTest::addColumn<QString>("text");
        using E = QAbstractSocket::SocketError;
        QTest::newRow("refused") << E::ConnectionRefusedError << u"10061:Connection refused"_s;
        QTest::newRow("unsupported")
            << E::UnsupportedSocketOperationError << u"10045:Operation not supported"_s;
        QTest::newRow("access") << E::SocketAccessError << u"10013:Permission denied"_s;
        QTest::newRow("proxy closed")
            << E::ProxyConnectionClosedError << u"Proxy connection closed"_s;
        QTest::newRow("proxy refused")
            << E::ProxyConnectionRefusedError << u"Proxy connection refused"_s;
        QTest::newRow("operation") << E::OperationError << u"Operation not allowed now"_s;
        QTest::newRow("unknown") << E::UnknownSocketError << u"Unknown socket error"_s;
    }
    void qtSocketErrorTexts() {
        QFETCH(QAbstractSocket::SocketError, error);
        QFETCH(QString, text);
        // Qt errors with a socket error number map to "number:description"; the rest get a
        // description with no number.
        QCOMPARE(sockerr::text(error), text);
    }

    // Walks every value from UnknownSocketError, which is -1, through TemporaryError. A value
    // numberFor maps must start with that number and a colon, and the number must be at least
    // 10000; any other value's text must hold no digit at all, so an enumeration value can never
    // show through.
    void noQtErrorShowsItsEnumerationValue() {
        for (int value = QAbstractSocket::UnknownSocketError;
             value <= QAbstractSocket::TemporaryError; ++value) {
            const auto error = QAbstractSocket::SocketError(value);
            const QString text = sockerr::text(error);
            const std::optional<int> number = sockerr::numberFor(error);
            if (number)
                QVERIFY2(text.startsWith(QString::number(*number) + u':') && *number >= 10000,
                         qPrintable(text));
            else
                QVERIFY2(!text.contains(QRegularExpression(u"\\d"_s)), qPrintable(text));
        }
    }
};

// Unlike the codec test this creates a QCoreApplication, since sockets, lookups and timers need an
// event loop.
QTEST_GUILESS_MAIN(TestTNMMsg)
#include "tst_tnmmsg.moc"
