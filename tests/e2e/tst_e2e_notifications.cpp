// Desktop notifications against a real notification server (dunst) on a private session
// bus under Xvfb and openbox: what the server is sent (read off the bus), one notification
// on screen for a run of messages, the default action bringing the window back (through
// the password gate when it is on), and a bus without a server. Skipped without Xvfb,
// openbox, dbus-daemon, dbus-monitor, dunst or xdotool.

#include "desktopsession.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// The arguments of one Notify call as dbus-monitor prints them.
struct NotifyCall {
    QString summary;
    QString body;
};

// The Notify calls in dbus-monitor's output, in order.
QList<NotifyCall> notifyCalls(const QString &monitorOutput) {
    QList<NotifyCall> calls;
    const QStringList blocks = monitorOutput.split(u"member=Notify\n"_s);
    static const QRegularExpression stringLine(uR"re(^\s*string "(.*)"$)re"_s,
                                               QRegularExpression::MultilineOption);
    for (qsizetype i = 1; i < blocks.size(); ++i) {
        QStringList strings;
        for (auto it = stringLine.globalMatch(blocks.at(i)); it.hasNext() && strings.size() < 4;)
            strings.append(it.next().captured(1));
        if (strings.size() == 4) // application, icon, summary, body
            calls.append({strings.at(2), strings.at(3)});
    }
    return calls;
}
} // namespace

class NotificationsDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopSession> m_session;
    QProcess *m_monitor = nullptr;
    QString m_monitored;
    QProcess m_client;
    QString m_window;

    // A desktop with a session bus, optionally with dunst on it, and the client started
    // and minimised there with these settings; false when something did not come up.
    [[nodiscard]] bool startAway(bool withServer, const QList<QStringList> &settings) {
        for (const QString &tool : {u"Xvfb"_s, u"openbox"_s, u"dbus-daemon"_s, u"dbus-monitor"_s,
                                    u"dunst"_s, u"dunstctl"_s, u"xdotool"_s})
            if (!DesktopSession::have(tool))
                return false;
        m_session = std::make_unique<DesktopSession>();
        if (!m_session->startX() || m_session->startSessionBus().isEmpty())
            return false;
        m_session->startProgram(u"openbox"_s);
        m_monitor = &m_session->startProgram(u"dbus-monitor"_s,
                                             {u"interface='org.freedesktop.Notifications'"_s});
        if (withServer) {
            m_session->startProgram(u"dunst"_s);
            if (!QTest::qWaitFor([&] { return dunst({u"is-paused"_s}) == u"false"; }, 30'000))
                return false;
        }
        // The new-message notice box stays off: it would take the screen's focus.
        m_session->store(u"F3"_s, u"CK"_s, u"0"_s);
        for (const QStringList &value : settings)
            m_session->store(value.at(0), value.at(1), value.at(2));
        m_session->startClient(m_client, QStringLiteral(MIREVO_PATH));
        m_window = m_session->waitForWindow(DesktopSession::MainCaption);
        if (m_window.isEmpty())
            return false;
        return QTest::qWaitFor(
            [&] {
                m_session->x11(u"xdotool"_s, {u"windowminimize"_s, m_window});
                return !m_session->mainWindowShown();
            },
            20'000);
    }

    QString dunst(const QStringList &arguments) const {
        return m_session->x11(u"dunstctl"_s, arguments);
    }

    // Sends one message to the client as a peer would; true when the client answered "OK".
    bool send(const QString &from, const QString &text) const {
        QProcess sender;
        sender.start(QStringLiteral(MSG_PATH),
                     {u"send"_s, u"--from"_s, from, u"127.0.0.1"_s, text});
        return sender.waitForFinished(20'000) && sender.exitStatus() == QProcess::NormalExit &&
               sender.exitCode() == 0;
    }

    QList<NotifyCall> received() {
        m_monitored += QString::fromUtf8(m_monitor->readAllStandardOutput());
        return notifyCalls(m_monitored);
    }

private Q_SLOTS:
    void cleanup() {
        DesktopSession::stop(m_client);
        m_session.reset();
        m_monitored.clear();
    }

    // A run of messages is one notification on screen that counts them; the peer's text
    // arrives as itself (markup in it stays text); choosing the notification brings the
    // window back and the notification goes.
    void runOfMessagesRestores() {
        if (!startAway(true, {}))
            QSKIP("needs Xvfb, openbox, dbus-daemon, dbus-monitor, dunst and xdotool");
        constexpr int Messages = 20;
        for (int i = 1; i <= Messages; ++i)
            QVERIFY(send(u"10.0.0.%1"_s.arg(i), u"taro > <b>%1</b> & more"_s.arg(i)));
        QTRY_VERIFY_WITH_TIMEOUT(!received().isEmpty() &&
                                     received().constLast().summary ==
                                         u"10.0.0.%1 (新着 %1 件)"_s.arg(Messages),
                                 20'000);
        QCOMPARE(received().constLast().body, u"taro &gt; &lt;b&gt;20&lt;/b&gt; &amp; more"_s);
        QVERIFY(received().size() <= Messages);
        QCOMPARE(dunst({u"count"_s, u"displayed"_s}), u"1"_s);

        dunst({u"action"_s, u"0"_s});
        QTRY_VERIFY_WITH_TIMEOUT(m_session->mainWindowShown(), 20'000);
        QTRY_COMPARE_WITH_TIMEOUT(dunst({u"count"_s, u"displayed"_s}), u"0"_s, 20'000);
    }

    // With the gate on, neither the sender nor the text leaves the program, and choosing
    // the notification opens the gate; the window comes only after the password.
    void gateHidesTheTextAndGuardsTheRestore() {
        if (!startAway(true, {{u"F3"_s, u"CK5"_s, u"1"_s}, {u"F3"_s, u"ED1"_s, u"abc"_s}}))
            QSKIP("needs Xvfb, openbox, dbus-daemon, dbus-monitor, dunst and xdotool");
        QVERIFY(send(u"10.0.0.7"_s, u"taro > secret"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!received().isEmpty(), 20'000);
        QCOMPARE(received().constLast().summary, u"新着メッセージが届きました。"_s);
        QCOMPARE(received().constLast().body, QString());
        QVERIFY(!m_monitored.contains(u"secret"_s) && !m_monitored.contains(u"10.0.0.7"_s));

        dunst({u"action"_s, u"0"_s});
        const QString gate =
            m_session->waitForWindow(DesktopSession::MainCaption, DesktopSession::GateSize);
        QVERIFY(!gate.isEmpty());
        QVERIFY(!m_session->mainWindowShown());
        m_session->typeInto(gate, {u"a"_s, u"b"_s, u"c"_s, u"Return"_s});
        QTRY_VERIFY_WITH_TIMEOUT(m_session->mainWindowShown(), 20'000);
    }

    // A session bus without a notification server: every message is still taken at once.
    void noServerNothingWaits() {
        if (!startAway(false, {}))
            QSKIP("needs Xvfb, openbox, dbus-daemon, dbus-monitor, dunst and xdotool");
        for (int i = 1; i <= 5; ++i)
            QVERIFY(send(u"10.0.0.1"_s, u"taro > %1"_s.arg(i)));
        QCOMPARE(m_client.state(), QProcess::Running);
    }
};

QTEST_MAIN(NotificationsDesktopTest)
#include "tst_e2e_notifications.moc"
