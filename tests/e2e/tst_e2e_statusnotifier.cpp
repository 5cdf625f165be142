// The client on desktops whose panel hosts tray icons over D-Bus: a private session bus
// with a small StatusNotifierWatcher and host, the client on an X server without any
// XEmbed tray, and on a headless Wayland compositor. Skipped when dbus-daemon, Xvfb,
// xdotool or weston is missing.

#include "desktopsession.h"
#include "statusnotifierhost.h"

#include <QtTest>
#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
constexpr int Skipped = 77;

int exitStatusOf(QProcess &process) {
    if (!process.waitForFinished(20'000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}
} // namespace

class StatusNotifierTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopSession> m_session;
    std::unique_ptr<StatusNotifierHost> m_panel;
    QProcess m_client;

    // A desktop with the panel on a bus of its own; the client's settings as given.
    void startDesktop(bool wayland, const QList<QStringList> &settings) {
        m_session = std::make_unique<DesktopSession>();
        QVERIFY(wayland ? m_session->startWayland() : m_session->startX());
        const QString address = m_session->startSessionBus();
        QVERIFY(!address.isEmpty());
        m_panel = std::make_unique<StatusNotifierHost>(address);
        QVERIFY(m_panel->start());
        for (const QStringList &value : settings)
            m_session->store(value.at(0), value.at(1), value.at(2));
        m_session->startClient(m_client, QStringLiteral(MIREVO_PATH));
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->items().isEmpty(), 20'000);
    }

private Q_SLOTS:
    void cleanup() {
        DesktopSession::stop(m_client);
        m_panel.reset();
        m_session.reset();
    }

    // Hidden into the tray at start; a receipt changes the picture; the host's activation
    // brings the window back and the normal picture with it.
    void activationRestoresTheWindowAndPicture() {
        startDesktop(false, {{u"F3"_s, u"CK4"_s, u"1"_s}, {u"F3"_s, u"CK"_s, u"0"_s}});
        if (QTest::currentTestFailed())
            return;
        const QByteArray application = m_panel->iconBytes();
        QVERIFY(!application.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(m_session->mainWindowShown(), 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->mainWindowShown(), 20'000); // in the tray

        QVERIFY(QTest::qWaitFor([] { return postToClient(u"peer > hello"_s); }, 20'000));
        QTRY_VERIFY(!m_panel->iconBytes().isEmpty() && m_panel->iconBytes() != application);
        QVERIFY(!m_session->mainWindowShown());

        m_panel->call(u"Activate"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_session->mainWindowShown(), 20'000);
        QTRY_COMPARE(m_panel->iconBytes(), application);
    }

    // With PasswordOnPopup the activation opens the gate; the right password shows the
    // window.
    void activationOpensTheGate() {
        startDesktop(false, {{u"F3"_s, u"CK4"_s, u"1"_s},
                             {u"F3"_s, u"CK5"_s, u"1"_s},
                             {u"F3"_s, u"ED1"_s, u"abc"_s}});
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_session->mainWindowShown(), 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->mainWindowShown(), 20'000);

        m_panel->call(u"Activate"_s);
        const QString gate =
            m_session->waitForWindow(DesktopSession::MainCaption, DesktopSession::GateSize);
        QVERIFY(!gate.isEmpty());
        QVERIFY(!m_session->mainWindowShown());
        m_session->typeInto(gate, {u"a"_s, u"b"_s, u"c"_s, u"Return"_s});
        QTRY_VERIFY_WITH_TIMEOUT(m_session->mainWindowShown(), 20'000);
        QVERIFY(m_session->visibleWindows(DesktopSession::MainCaption).size() ==
                1); // the gate closed
    }

    // The panel ends while the window is in the tray: the window comes back. A panel that
    // starts again gets the item again.
    void panelGoingAwayBringsTheWindowBack() {
        startDesktop(false, {{u"F3"_s, u"CK4"_s, u"1"_s}});
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_session->mainWindowShown(), 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->mainWindowShown(), 20'000);
        m_panel->leave();
        QTRY_VERIFY_WITH_TIMEOUT(m_session->mainWindowShown(), 20'000);
        QVERIFY(m_panel->start());
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->items().isEmpty(), 20'000);
    }

    // The context request opens the tray menu; its "終了(&C)" ends the client through the
    // close sequence, and the item leaves the panel.
    void contextMenuExitEndsTheClient() {
        startDesktop(false, {});
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_session->mainWindowShown(), 20'000);
        QFile::remove(m_session->settingsFile());
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_panel->call(u"ContextMenu"_s);
                // The open menu holds the keyboard: its accelerator chooses the item.
                m_session->x11(u"xdotool"_s, {u"key"_s, u"c"_s});
                return m_client.waitForFinished(500);
            },
            20'000));
        QCOMPARE(m_client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_client.exitCode(), 0);
        QVERIFY(QFile::exists(m_session->settingsFile()));
        QTRY_VERIFY(m_panel->items().isEmpty());
    }

    // Under Wayland: the client starts and registers its item, receives, and a session end
    // saves the settings but keeps the place stored by an X11 session.
    void waylandReceivesAndKeepsTheStoredPlace() {
        if (!DesktopSession::have(u"weston"_s))
            QSKIP("needs weston (Debian package weston)");
        startDesktop(true, {{u"F1"_s, u"X"_s, u"40"_s}, {u"F1"_s, u"Y"_s, u"30"_s}});
        if (QTest::currentTestFailed())
            return;
        const QByteArray application = m_panel->iconBytes();
        QVERIFY(!application.isEmpty());
        QVERIFY(QTest::qWaitFor([] { return postToClient(u"peer > hello"_s); }, 20'000));
        QTRY_VERIFY(!m_panel->iconBytes().isEmpty() && m_panel->iconBytes() != application);
        m_panel->call(u"Activate"_s);
        QTRY_COMPARE(m_panel->iconBytes(), application);

        ::kill(pid_t(m_client.processId()), SIGTERM);
        QCOMPARE(exitStatusOf(m_client), 0);
        QCOMPARE(m_session->stored(u"F1"_s, u"X"_s), u"40"_s);
        QCOMPARE(m_session->stored(u"F1"_s, u"Y"_s), u"30"_s);
        QCOMPARE(m_session->stored(u"F1"_s, u"FC"_s), u"clWindowText"_s); // the close saved
    }
};

int main(int argc, char **argv) {
    for (const QString &tool : {u"dbus-daemon"_s, u"Xvfb"_s, u"xdotool"_s}) {
        if (!DesktopSession::have(tool)) {
            std::fprintf(stderr, "SKIP: needs %s (Debian packages dbus, xvfb, xdotool)\n",
                         qPrintable(tool));
            return Skipped;
        }
    }
    QCoreApplication app(argc, argv);
    StatusNotifierTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_statusnotifier.moc"
