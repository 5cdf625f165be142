// The window's listener answers senders only once the window's thread runs its event loop:
// a window that never gets that far (a start-up that hangs) has acknowledged nothing.

#include "formfixture.h"

#include <QTcpSocket>
#include <QtTest>
#include <poll.h>

using namespace Qt::StringLiterals;

class Form1ListenerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFiles(); }

    void answersOnceTheEventLoopRuns() {
        NetworkOptions network;
        network.listenAddress = QHostAddress::LocalHost;
        network.listenPort = 0;
        FormFixture f(network);
        QTcpSocket sender;
        sender.connectToHost(QHostAddress::LocalHost, f.form->NMMSGServ1->serverPort());
        QVERIFY(sender.waitForConnected());
        sender.write("0001a0005early");
        QVERIFY(sender.waitForBytesWritten());
        // The window is made, its thread has not yet turned its event loop: no answer.
        pollfd waiting{int(sender.socketDescriptor()), POLLIN, 0};
        QCOMPARE(::poll(&waiting, 1, 300), 0);
        QTRY_VERIFY(sender.bytesAvailable() >= 16);
        QCOMPARE(sender.read(16), "OK              "_ba);
        QTRY_COMPARE(f.memoLines(), QStringList{u"early"_s});
    }
};

QTEST_MAIN(Form1ListenerTest)
#include "tst_form1_listener.moc"
