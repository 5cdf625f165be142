#include "platform/sessionbus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest/QtTest>

using namespace Qt::StringLiterals;

class TestSessionBus : public QObject {
    Q_OBJECT

    QTemporaryDir m_runtime;

    // Sets the two variables libdbus looks at; an empty value is left unset.
    void setEnvironment(const QByteArray &address, const QByteArray &runtimeDirectory) {
        if (address.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        if (runtimeDirectory.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtimeDirectory);
    }

private Q_SLOTS:
    void cleanup() {
        QFile::remove(m_runtime.filePath(u"bus"_s));
        QFile::remove(m_runtime.filePath(u"socket"_s));
    }

    void busIsFoundWhereLibdbusLooks_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QString>("busFile"); // what $XDG_RUNTIME_DIR/bus is
        QTest::addColumn<bool>("exists");
        QTest::newRow("address") << QByteArray("unix:path=/run/user/1000/bus") << u"none"_s << true;
        QTest::newRow("empty address") << QByteArray("") << u"none"_s << false;
        QTest::newRow("user socket") << QByteArray() << u"socket"_s << true;
        QTest::newRow("no socket") << QByteArray() << u"none"_s << false;
        QTest::newRow("plain file") << QByteArray() << u"file"_s << false;
        QTest::newRow("link to a socket") << QByteArray() << u"link"_s << false;
        QTest::newRow("no runtime folder") << QByteArray() << u"no folder"_s << false;
    }

    void busIsFoundWhereLibdbusLooks() {
        QFETCH(QByteArray, address);
        QFETCH(QString, busFile);
        QFETCH(bool, exists);
        const QString bus = m_runtime.filePath(u"bus"_s);
        QLocalServer server;
        if (busFile == u"socket")
            QVERIFY(server.listen(bus));
        if (busFile == u"link") {
            QVERIFY(server.listen(m_runtime.filePath(u"socket"_s)));
            QVERIFY(QFile::link(m_runtime.filePath(u"socket"_s), bus));
        }
        if (busFile == u"file") {
            QFile file(bus);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        setEnvironment(address,
                       busFile == u"no folder" ? QByteArray() : m_runtime.path().toLocal8Bit());
        QCOMPARE(sessionBusExists(), exists);

        // An existing bus is used as it is; without one the address can never start one.
        neverStartSessionBus();
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), exists ? address : QByteArray("disabled:"));
    }

    // The address set in place of a missing bus is refused by libdbus itself, before any
    // attempt to start one (which, without an X display, would fail with another error).
    void qtDBusFailsAtOnceWithoutBus() {
        qunsetenv("DISPLAY");
        setEnvironment({}, m_runtime.path().toLocal8Bit());
        neverStartSessionBus();
        const QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(!bus.isConnected());
        QCOMPARE(bus.lastError().type(), QDBusError::BadAddress);
    }
};

QTEST_GUILESS_MAIN(TestSessionBus)
#include "tst_sessionbus.moc"
