// Messages go straight to the other machine whatever proxy the environment names: two
// namespaces joined by a veth pair, a fake proxy listening on the sending side, and the
// proxy variables set for the sender. The message must arrive and the proxy see no byte.
// Covers the client the window uses (TNMMsg in this process), mirevo-msg and the answers
// of mirevo-server.

#include "net/tnmmsg.h"
#include "peernamespace.h"
#include "support/processoutput.h"

#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString farAddress = u"10.69.0.2"_s;  // the receiving machine
const QString nearAddress = u"10.69.0.1"_s; // this one, the sender
constexpr quint16 proxyPort = 3128;

QString program(const QString &relativePath) {
    return qEnvironmentVariable("MIREVO_BINARY_DIR") + u"/"_s + relativePath;
}

// Accepts connections and keeps whatever they send, answering nothing.
class FakeProxy : public QObject {
public:
    bool listen() {
        m_server.setProxy(QNetworkProxy::NoProxy);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QIODevice::readyRead, this,
                        [this, socket] { received += socket->readAll(); });
            }
        });
        return m_server.listen(QHostAddress::AnyIPv4, proxyPort);
    }
    int connections = 0;
    QByteArray received;

private:
    QTcpServer m_server;
};

// The proxy variables of one case, set in this process (for the client it uses) and
// handed to the programs it starts; removed again at the end of the case.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QStringList &assignments) {
        for (const QString &assignment : assignments) {
            const QString name = assignment.section(u'=', 0, 0);
            m_names.append(name);
            qputenv(name.toUtf8().constData(), assignment.section(u'=', 1).toUtf8());
        }
    }
    ~ProxyEnvironment() {
        for (const QString &name : m_names)
            qunsetenv(name.toUtf8().constData());
    }

private:
    QStringList m_names;
};

} // namespace

class E2eProxyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_far.start(u"mp0"_s, nearAddress + u"/24"_s, u"02:00:00:00:69:01"_s, u"mp1"_s,
                            farAddress + u"/24"_s));
    }

    void cleanup() {
        const std::unique_ptr<FakeProxy> proxy(std::exchange(m_proxy, nullptr));
        QCOMPARE(proxy ? proxy->connections : 0, 0);
    }

    void client_data() { environments(); }
    void client() {
        QFETCH(QStringList, environment);
        Output listener;
        QVERIFY(startListener(listener, 6711));
        const ProxyEnvironment proxied(environment);

        TNMMsg client;
        client.Host = farAddress;
        client.FromName = nearAddress;
        try {
            client.PostIt(u"直接 > こんにちは"_s);
        } catch (const ESockError &e) {
            QFAIL(qPrintable(e.text()));
        }
        QTRY_VERIFY2(listener.text.contains(u"10.69.0.1\t直接 > こんにちは"_s),
                     qPrintable(listener.text));
        QCOMPARE(m_proxy->received, QByteArray());
    }

    void msgTool_data() { environments(); }
    void msgTool() {
        QFETCH(QStringList, environment);
        Output listener;
        QVERIFY(startListener(listener, 6711));

        Output sender;
        sender.process.setProcessEnvironment(withProxy(environment));
        sender.start({program(u"tools/mirevo-msg"_s), u"send"_s, farAddress, u"直接"_s});
        QVERIFY(sender.process.waitForFinished(30000));
        QVERIFY2(sender.process.exitCode() == 0, qPrintable(sender.text));
        QTRY_VERIFY2(listener.text.contains(u"\t直接"_s), qPrintable(listener.text));
        QCOMPARE(m_proxy->received, QByteArray());
    }

    // The server runs on this side with the proxy variables; the far machine asks and
    // receives the list on port 6712.
    void serverAnswers_data() { environments(); }
    void serverAnswers() {
        QFETCH(QStringList, environment);
        Output listener;
        QVERIFY(startListener(listener, 6712));

        Output server;
        server.process.setProcessEnvironment(withProxy(environment));
        server.start({program(u"tools/mirevo-server"_s), u"--reply-port"_s, u"6712"_s});
        QVERIFY2(saysListening(server), qPrintable(server.text));

        QVERIFY(PeerNamespace::run(
            m_far.inside({program(u"tools/mirevo-msg"_s), u"send"_s, nearAddress, u"0"_s})));
        QTRY_VERIFY2_WITH_TIMEOUT(server.text.contains(u"query from 10.69.0.2 answered"_s),
                                  qPrintable(server.text), 30000);
        QTRY_VERIFY2(listener.text.contains(u"Mirevo Server > 参加ユーザー 0 人"_s),
                     qPrintable(listener.text));
        QCOMPARE(m_proxy->received, QByteArray());
    }

private:
    static void environments() {
        const QString proxy = u"http://%1:%2"_s.arg(nearAddress).arg(proxyPort);
        QTest::addColumn<QStringList>("environment");
        QTest::newRow("http_proxy") << QStringList{u"http_proxy="_s + proxy};
        QTest::newRow("HTTP_PROXY") << QStringList{u"HTTP_PROXY="_s + proxy};
        QTest::newRow("all_proxy") << QStringList{u"all_proxy="_s + proxy};
        QTest::newRow("no_proxy naming another machine")
            << QStringList{u"http_proxy="_s + proxy, u"no_proxy=localhost,10.1.2.3"_s};
        QTest::newRow("no_proxy naming the destination")
            << QStringList{u"http_proxy="_s + proxy, u"no_proxy="_s + farAddress};
    }

    static QProcessEnvironment withProxy(const QStringList &assignments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &assignment : assignments)
            environment.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
        return environment;
    }

    // mirevo-msg listening in the far namespace; the fake proxy listening here.
    bool startListener(Output &listener, quint16 port) {
        m_proxy = new FakeProxy;
        if (!m_proxy->listen())
            return false;
        listener.start(m_far.inside(
            {program(u"tools/mirevo-msg"_s), u"listen"_s, u"--port"_s, QString::number(port)}));
        return saysListening(listener, 10000);
    }

    PeerNamespace m_far;
    FakeProxy *m_proxy = nullptr;
};

QTEST_GUILESS_MAIN(E2eProxyTest)
#include "tst_e2e_proxy.moc"
