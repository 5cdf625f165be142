// The listener on loopback against well-behaved and bad peers: the reading rules, the
// bounds on idle and slow peers, the connection cap, the bound on what waits for the owner's
// thread and delivery on that thread.

#include "net/messagekeeper.h"
#include "net/tnmmsgserv.h"
#include "net/wirecodec.h"

#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

namespace {

const QByteArray OkReply = "OK              "_ba;

struct Received {
    QString from;
    QString text;
    bool operator==(const Received &) const = default;
};

class MessageLog : public QObject {
public:
    explicit MessageLog(TNMMSGServ &server) {
        connect(&server, &TNMMSGServ::OnClientContact, this, [this] { ++contacts; });
        connect(&server, &TNMMSGServ::OnMSG, this,
                [this](const QString &from, const QString &text, const QHostAddress &peer) {
                    messages.append({from, text});
                    peers.append(peer);
                    if (onMessage)
                        onMessage();
                });
    }
    int contacts = 0;
    QList<Received> messages;
    QList<QHostAddress> peers;
    std::function<void()> onMessage;
};

QByteArray message(const QByteArray &from, const QByteArray &text) {
    return QByteArray::number(from.size()).rightJustified(4, '0') + from +
           QByteArray::number(text.size()).rightJustified(4, '0') + text;
}

// A raw peer: writes what it is given and reports what came back.
struct RawPeer {
    QTcpSocket socket;

    bool open(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(5000);
    }
    void send(const QByteArray &bytes) {
        socket.write(bytes);
        socket.waitForBytesWritten(5000);
    }
    void closeWriting() { ::shutdown(int(socket.socketDescriptor()), SHUT_WR); }
    // Reads until 16 bytes have come or the listener has closed (bounded, for a failing run).
    QByteArray reply() {
        QByteArray got;
        while (got.size() < 16 && socket.state() == QAbstractSocket::ConnectedState) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(5000))
                break;
            got += socket.read(16 - got.size());
        }
        return got;
    }
    bool closedByListener() {
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            socket.readAll();
        return socket.state() != QAbstractSocket::ConnectedState;
    }
};

// Connects, writes and reads the reply with plain blocking calls, for use off the test's thread.
enum class KeepOpen { No, Yes };
std::vector<int> keptOpen; // closed by the test's cleanup
std::mutex keptOpenMutex;

// replyWithin bounds the wait for the reply (0: no bound), as a sender that gives up does.
bool sendBlocking(quint16 port, const QByteArray &bytes, KeepOpen keep = KeepOpen::No,
                  milliseconds replyWithin = milliseconds(0)) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && replyWithin.count() > 0) {
        const timeval timeout{replyWithin.count() / 1000, (replyWithin.count() % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = fd >= 0 &&
              ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
              ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    QByteArray got;
    char buffer[16];
    while (ok && got.size() < 16) {
        const ssize_t n = ::read(fd, buffer, size_t(16 - got.size()));
        ok = n > 0;
        if (ok)
            got.append(buffer, n);
    }
    if (fd >= 0 && keep == KeepOpen::Yes) {
        const std::lock_guard lock(keptOpenMutex);
        keptOpen.push_back(fd);
    } else if (fd >= 0) {
        ::close(fd);
    }
    return ok && got == OkReply;
}

// Runs `senders` threads at once, each making `perSender` blocking exchanges one after
// another (send(s, i) for sender s and its i-th message); returns how many failed.
int failuresSendingFrom(int senders, int perSender, const std::function<bool(int, int)> &send) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s) {
        threads.emplace_back([s, perSender, &send, &failures] {
            for (int i = 0; i < perSender; ++i) {
                if (!send(s, i))
                    ++failures;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    return failures.load();
}

// Notes the texts of the messages it is given, as the history does.
class TextKeeper : public MessageKeeper {
public:
    void keep(std::span<const ListenerEvent> messages) noexcept override {
        const std::lock_guard lock(m_mutex);
        for (const ListenerEvent &message : messages)
            m_kept.insert(message.text);
    }
    bool has(const QByteArray &text) {
        const std::lock_guard lock(m_mutex);
        return m_kept.count(text) == 1;
    }

private:
    std::mutex m_mutex;
    std::set<QByteArray> m_kept;
};

} // namespace

namespace QTest {
template <> char *toString(const Received &r) {
    return qstrdup((u"{"_s + r.from + u" | "_s + r.text + u"}"_s).toUtf8());
}
} // namespace QTest

class TestTNMMSGServ : public QObject {
    Q_OBJECT

    std::unique_ptr<TNMMSGServ> server;
    std::unique_ptr<MessageLog> log;

    // Several network threads whatever the machine, so that every case also covers their
    // sharing of the listening socket, the connection cap and the delivery order.
    void start(TNMMSGServ::Limits limits = {milliseconds(5000), milliseconds(5000), 1000, 4},
               TNMMSGServ::Answering answering = TNMMSGServ::Answering::AtOnce,
               MessageKeeper *keeper = nullptr) {
        server = std::make_unique<TNMMSGServ>(limits);
        server->Port = 0;
        server->keepBeforeAnswering(keeper);
        QVERIFY2(server->listen(QHostAddress::LocalHost, answering),
                 qPrintable(server->errorString()));
        log = std::make_unique<MessageLog>(*server);
    }

    // A good message after a bad one: once it is delivered, anything the bad one
    // raised would have been delivered before it.
    void sendSentinel() {
        RawPeer peer;
        QVERIFY(peer.open(server->serverPort()));
        peer.send(message("s", "sentinel"));
        QCOMPARE(peer.reply(), OkReply);
        QTRY_VERIFY(log->messages.contains(Received{u"s"_s, u"sentinel"_s}));
    }

private Q_SLOTS:
    void cleanup() {
        log.reset();
        server.reset();
        for (int fd : std::exchange(keptOpen, {}))
            ::close(fd);
    }

    void readingRules_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("peerCloses"); // half-close after writing
        QTest::addColumn<bool>("replied");
        QTest::addColumn<QList<Received>>("delivered");
        QTest::newRow("sender and text") << message("192.168.0.5", "taro > hello") << false << true
                                         << QList<Received>{{u"192.168.0.5"_s, u"taro > hello"_s}};
        QTest::newRow("both fields empty") << "00000000"_ba << false << true << QList<Received>{{}};
        QTest::newRow("CP932 text")
            << message("", "\x82\xa0\x81\x60\x87\x40\xd2\xaf\xbe\xb0\xbc\xde") << false << true
            << QList<Received>{{QString(), u"あ～①ﾒｯｾｰｼﾞ"_s}};
        QTest::newRow("invalid CP932 and zero bytes shown as replacements")
            << message("a\x00"_ba, "\xff"
                                   "b"_ba)
            << false << true << QList<Received>{{u"a\uFFFD"_s, u"\uFFFDb"_s}};
        QTest::newRow("blank-padded and signed counts")
            << "  +1a -01"_ba << false << true << QList<Received>{{u"a"_s, QString()}};
        QTest::newRow("bytes after the text are ignored")
            << message("a", "b") + "0003xyzjunk" << false << true
            << QList<Received>{{u"a"_s, u"b"_s}};
        QTest::newRow("four letters: dropped, no reply")
            << "abcd0001x"_ba << false << false << QList<Received>{};
        QTest::newRow("text count not a number")
            << "0001aXY1Z"_ba << false << false << QList<Received>{};
        QTest::newRow("close mid count") << "00"_ba << true << false << QList<Received>{};
        QTest::newRow("close mid sender field")
            << "0009abc"_ba << true << false << QList<Received>{};
        QTest::newRow("close mid text: empty text, replied")
            << "0001a0009abc"_ba << true << true << QList<Received>{{u"a"_s, QString()}};
    }
    void readingRules() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, peerCloses);
        QFETCH(bool, replied);
        QFETCH(QList<Received>, delivered);
        start();
        RawPeer peer;
        QVERIFY(peer.open(server->serverPort()));
        peer.send(bytes);
        if (peerCloses)
            peer.closeWriting();
        QCOMPARE(peer.reply(), replied ? OkReply : QByteArray());
        if (!replied)
            QVERIFY(peer.closedByListener());
        QTRY_COMPARE(log->contacts, 1);
        sendSentinel();
        delivered.append({u"s"_s, u"sentinel"_s});
        QCOMPARE(log->messages, delivered);
        QCOMPARE(log->peers.first(), QHostAddress(QHostAddress::LocalHost));
    }

    void slowSenderHoldsUpNobody() {
        start();
        RawPeer slow;
        QVERIFY(slow.open(server->serverPort()));
        const QByteArray slowMessage = message("slow", "one byte at a time");
        slow.send(slowMessage.first(7));
        sendSentinel(); // served while the slow one is half-way
        qsizetype sent = 7;
        QTimer drip;
        connect(&drip, &QTimer::timeout, this, [&] {
            if (sent < slowMessage.size())
                slow.socket.write(slowMessage.mid(sent++, 1));
        });
        drip.start(2);
        QTRY_COMPARE(log->messages.size(), 2);
        QCOMPARE(log->messages.last(), (Received{u"slow"_s, u"one byte at a time"_s}));
        QCOMPARE(slow.reply(), OkReply);
    }

    void boundsOnIdlePeers_data() {
        QTest::addColumn<bool>("sendsMessage");
        QTest::newRow("silent peer dropped without a reply") << false;
        QTest::newRow("answered peer released after the linger") << true;
    }
    void boundsOnIdlePeers() {
        QFETCH(bool, sendsMessage);
        start({milliseconds(200), milliseconds(200), 1000, 4});
        RawPeer peer;
        QVERIFY(peer.open(server->serverPort()));
        if (sendsMessage) {
            peer.send(message("", "hi"));
            QCOMPARE(peer.reply(), OkReply);
        }
        QVERIFY(peer.closedByListener());
        QCOMPARE(peer.socket.readAll(), QByteArray());
    }

    void capMakesRoomForARealSender() {
        const int cap = 5;
        start({milliseconds(30000), milliseconds(30000), cap, 4});
        std::vector<std::unique_ptr<RawPeer>> idle;
        for (int i = 0; i < cap; ++i) {
            idle.push_back(std::make_unique<RawPeer>());
            QVERIFY(idle.back()->open(server->serverPort()));
            idle.back()->send("00"_ba);         // unfinished
            QTRY_COMPARE(log->contacts, i + 1); // accepted in this order
        }
        sendSentinel();
        QVERIFY(idle.front()->closedByListener()); // the oldest unfinished one made room
        QCOMPARE(idle[1]->socket.state(), QAbstractSocket::ConnectedState);
    }

    // Many more senders than the cap, from several threads at once, each keeping its
    // connection open after the reply: the threads keep making room for each other.
    void capUnderLoadAnswersEverySender() {
        const int cap = 20;
        start({milliseconds(30000), milliseconds(30000), cap, 4});
        const int senders = 4;
        const int perSender = 200;
        const quint16 port = server->serverPort();
        QCOMPARE(failuresSendingFrom(senders, perSender,
                                     [port](int, int) {
                                         return sendBlocking(port, message("", "x"), KeepOpen::Yes);
                                     }),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(log->messages.size(), senders * perSender, 10000);
    }

    void simultaneousSendersAllAnswered() {
        start();
        const int senders = 50;
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        QSet<QString> expected;
        for (int i = 0; i < senders; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            const QByteArray text = "message " + QByteArray::number(i);
            expected.insert(QString::fromLatin1(text));
            connect(socket.get(), &QTcpSocket::connected, socket.get(),
                    [s = socket.get(), text] { s->write(message("", text)); });
            socket->connectToHost(QHostAddress::LocalHost, server->serverPort());
            sockets.push_back(std::move(socket));
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(sockets.begin(), sockets.end(),
                        [](const auto &s) { return s->bytesAvailable() >= 16; }),
            10000);
        for (const auto &s : sockets)
            QCOMPARE(s->read(16), OkReply);
        QTRY_COMPARE(log->messages.size(), senders);
        QSet<QString> texts;
        for (const Received &r : std::as_const(log->messages))
            texts.insert(r.text);
        QCOMPARE(texts, expected); // each once: 50 messages, 50 distinct texts
        QCOMPARE(log->contacts, senders);
    }

    // One sender after another: delivered in the order they were answered, also when a
    // handler waits in a nested event loop (as a modal notice does).
    void deliveryKeepsArrivalOrder() {
        start();
        QList<Received> sent;
        bool nested = false;
        log->onMessage = [&] {
            if (nested)
                return;
            nested = true;
            QEventLoop modal;
            QTimer poll;
            connect(&poll, &QTimer::timeout, &modal, [&] {
                if (log->messages.size() >= 10)
                    modal.quit();
            });
            poll.start(1);
            for (int i = 1; i < 10; ++i) {
                RawPeer peer;
                QVERIFY(peer.open(server->serverPort()));
                peer.send(message("", QByteArray::number(i)));
                QCOMPARE(peer.reply(), OkReply);
            }
            modal.exec();
        };
        RawPeer first;
        QVERIFY(first.open(server->serverPort()));
        first.send(message("", "0"));
        QCOMPARE(first.reply(), OkReply);
        QTRY_COMPARE(log->messages.size(), 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(log->messages.at(i).text, QString::number(i));
    }

    // Senders that each send numbered messages as fast as they can, the next one only after
    // the reply to the previous: each sender's messages arrive in its order, whichever of
    // the network threads serve them.
    void answeredMessagesKeepTheirOrderAcrossThreads() {
        start();
        const int senders = 8;
        const int perSender = 300;
        const quint16 port = server->serverPort();
        QCOMPARE(failuresSendingFrom(senders, perSender,
                                     [port](int s, int i) {
                                         return sendBlocking(port, message(QByteArray::number(s),
                                                                           QByteArray::number(i)));
                                     }),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(log->messages.size(), senders * perSender, 10000);
        std::vector<int> next(senders, 0);
        for (const Received &r : std::as_const(log->messages)) {
            const int s = r.from.toInt();
            QCOMPARE(r.text.toInt(), next[s]);
            ++next[s];
        }
    }

    // The owner's thread stalls while senders flood the listener with the largest messages,
    // each sender giving up on a reply after a short while. Only what fits the bound is
    // answered; every answered message is delivered once the thread runs again, and then
    // the listener answers again.
    void stalledOwnerBoundsWhatIsAnswered() {
        const qint64 bound = 64 * 1024;
        TNMMSGServ::Limits limits{milliseconds(5000), milliseconds(5000), 1000, 4};
        limits.maxQueuedBytes = bound;
        start(limits);
        const int senders = 8;
        const int perSender = 40;
        const QByteArray text(wire::MaxFieldBytes, 'x');
        const quint16 port = server->serverPort();
        std::mutex ackedMutex;
        std::set<QString> acked;
        std::atomic<int> connections{0};
        std::vector<char> gaveUp(senders, 0);
        // This thread waits for the senders without running its event loop: the stall. A
        // sender gives up after its first unanswered message.
        failuresSendingFrom(senders, perSender, [&](int s, int i) {
            if (gaveUp[s])
                return false;
            ++connections;
            const QByteArray from = QByteArray::number(s) + '/' + QByteArray::number(i);
            if (!sendBlocking(port, message(from, text), KeepOpen::No, milliseconds(1000))) {
                gaveUp[s] = 1;
                return false;
            }
            const std::lock_guard lock(ackedMutex);
            acked.insert(QString::fromLatin1(from));
            return true;
        });
        QVERIFY(!acked.empty());
        QVERIFY2(qint64(acked.size()) * text.size() <= bound,
                 qPrintable(u"%1 messages of %2 bytes answered with a bound of %3 bytes"_s
                                .arg(acked.size())
                                .arg(text.size())
                                .arg(bound)));
        QVERIFY(server->queuedBytes() <= bound + 64 * 1024); // contacts may pass it a little

        const auto deliveredAll = [&] {
            std::set<QString> delivered;
            for (const Received &r : std::as_const(log->messages))
                delivered.insert(r.from);
            return std::includes(delivered.begin(), delivered.end(), acked.begin(), acked.end());
        };
        QTRY_VERIFY(deliveredAll());
        // Those who gave up wrote their messages into the backlog: they are answered (and
        // kept) late, once there is room, and then nothing is left waiting.
        QTRY_COMPARE(log->contacts, connections.load());
        std::set<QString> once;
        for (const Received &r : std::as_const(log->messages))
            QVERIFY2(once.insert(r.from).second, qPrintable(r.from));
        sendSentinel();
        QTRY_COMPARE(server->queuedBytes(), 0);
    }

    void answersOnlyOnceAsked() {
        start({milliseconds(5000), milliseconds(5000), 1000, 4}, TNMMSGServ::Answering::OnRequest);
        RawPeer peer;
        QVERIFY(peer.open(server->serverPort()));
        peer.send(message("a", "early"));
        // Not answered, however long this thread runs its events.
        pollfd waiting{int(peer.socket.socketDescriptor()), POLLIN, 0};
        QCoreApplication::processEvents();
        QCOMPARE(::poll(&waiting, 1, 300), 0);
        QCOMPARE(log->contacts, 0);
        server->startAnswering();
        QCOMPARE(peer.reply(), OkReply);
        QTRY_COMPARE(log->messages, (QList<Received>{{u"a"_s, u"early"_s}}));
    }

    // Senders on several threads: each one that reads "OK" finds its message kept already.
    void keptBeforeAnswered() {
        TextKeeper keeper;
        start({milliseconds(5000), milliseconds(5000), 1000, 4}, TNMMSGServ::Answering::AtOnce,
              &keeper);
        const quint16 port = server->serverPort();
        QCOMPARE(failuresSendingFrom(8, 100,
                                     [&](int s, int i) {
                                         const QByteArray text =
                                             QByteArray::number(s) + '/' + QByteArray::number(i);
                                         return sendBlocking(port, message("", text)) &&
                                                keeper.has(text);
                                     }),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(log->messages.size(), 800, 10000);
    }

    void portTaken() {
        start();
        TNMMSGServ second;
        second.Port = server->serverPort();
        QVERIFY(!second.listen(QHostAddress::LocalHost));
        QCOMPARE(second.errorString(), u"Address already in use"_s);
        QVERIFY(!second.isListening());
    }

    void destroyedWhileBusy() {
        start();
        RawPeer idle, answered;
        QVERIFY(idle.open(server->serverPort()));
        QVERIFY(answered.open(server->serverPort()));
        answered.send(message("", "pending delivery"));
        QCOMPARE(answered.reply(), OkReply);
        server.reset(); // with a message not yet delivered and two connections open
        QVERIFY(idle.closedByListener());
        QVERIFY(answered.closedByListener());
    }
};

QTEST_GUILESS_MAIN(TestTNMMSGServ)
#include "tst_tnmmsgserv.moc"
