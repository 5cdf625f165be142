// The client's tray item on the panels people run, each the real program: lxqt-panel
// with its statusnotifier plug-in under openbox, and xfce4-panel with its systray
// plug-in under xfwm4, on Xvfb with a private session bus. The test reads what the panel
// reads (the menu layout it fetched, watched on the bus) and clicks the panel's icon as
// a user does (xdotool); the panel draws the menu and its mnemonics choose the items.
// Skipped when a panel or one of the tools is not installed.

#include "desktopsession.h"
#include "support/processoutput.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QImage>
#include <QtTest>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
constexpr int Skipped = 77;
constexpr int Long = 30'000; // generous: the panels start slowly on a loaded machine

struct Panel {
    QString program;
    QString windowManager;
    QStringList windowManagerArguments;
    // Writes the panel's configuration under the session's config folder.
    std::function<void(const QString &configHome)> configure;
};

void writeFile(const QString &path, const QString &text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// One panel at the top of the screen holding only the plug-in that hosts the items.
Panel lxqtPanel() {
    return {u"lxqt-panel"_s, u"openbox"_s, {}, [](const QString &configHome) {
                writeFile(configHome + u"/lxqt/panel.conf"_s,
                          u"[General]\n__userfile__=true\n\n"
                          "[panel1]\nplugins=statusnotifier\nposition=Top\npanelSize=32\n"
                          "iconSize=22\ndesktop=0\n\n"
                          "[statusnotifier]\ntype=statusnotifier\nalignment=Left\n"_s);
            }};
}

Panel xfcePanel() {
    return {u"xfce4-panel"_s, u"xfwm4"_s, {u"--compositor=off"_s}, [](const QString &configHome) {
                writeFile(configHome + u"/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"_s,
                          uR"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)"_s);
            }};
}

Panel panelNamed(const QString &name) {
    return name == u"xfce" ? xfcePanel() : lxqtPanel();
}

constexpr int PanelHeight = 40; // the panels stand in the top 40 rows
} // namespace

class PanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopSession> m_session;
    std::unique_ptr<Output> m_monitor;
    QProcess m_client;
    QString m_busAddress;

    // Everything said on the session bus since the desktop started.
    QString busTraffic() const { return m_monitor ? m_monitor->text : QString(); }

    QImage screen() const {
        QProcess import;
        import.setProcessEnvironment(m_session->environment());
        import.start(u"import"_s, {u"-window"_s, u"root"_s, u"png:-"_s});
        import.waitForFinished(20'000);
        return QImage::fromData(import.readAllStandardOutput(), "PNG");
    }

    // The middle of the client's icon in the panel: its blue telephone, the only blue in
    // the panel. Null while it is not there.
    QPoint iconCentre() const {
        const QImage shot = screen();
        qint64 sumX = 0, sumY = 0, count = 0;
        for (int y = 0; y < std::min(PanelHeight, shot.height()); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.blue() > c.red() + 60 && c.blue() > c.green() + 40) {
                    sumX += x;
                    sumY += y;
                    ++count;
                }
            }
        return count < 8 ? QPoint() : QPoint(int(sumX / count), int(sumY / count));
    }

    // The panel's menu is drawn under the icon: a light block where the screen is black.
    bool menuShownBelow(QPoint icon) const {
        const QImage shot = screen();
        int light = 0, all = 0;
        for (int y = PanelHeight + 4; y < PanelHeight + 30; ++y)
            for (int x = icon.x(); x < icon.x() + 80 && x < shot.width(); ++x, ++all)
                light += shot.pixelColor(x, y).lightness() > 160;
        return all > 0 && light * 2 > all;
    }

    void click(QPoint at, int button) const {
        m_session->x11(u"xdotool"_s,
                       {u"mousemove"_s, QString::number(at.x()), QString::number(at.y()),
                        u"click"_s, QString::number(button)});
    }

    // Opens the panel's menu on the icon, retrying while the panel is still busy.
    bool openMenu(QPoint icon) const {
        return QTest::qWaitFor(
            [&] {
                click(icon, 3);
                return QTest::qWaitFor([&] { return menuShownBelow(icon); }, 3000);
            },
            Long);
    }

    // A desktop with the panel; the client started with these settings once the panel
    // hosts items. Returns the icon's place.
    QPoint startDesktop(const QString &panelName, const QList<QStringList> &settings) {
        const Panel panel = panelNamed(panelName);
        m_session = std::make_unique<DesktopSession>();
        if (!m_session->startX())
            return {};
        m_busAddress = m_session->startSessionBus();
        if (m_busAddress.isEmpty())
            return {};
        m_monitor = std::make_unique<Output>();
        m_monitor->process.setProcessEnvironment(m_session->environment());
        m_monitor->start({u"dbus-monitor"_s, u"--address"_s, m_busAddress});
        panel.configure(m_session->home() + u"/config"_s);
        m_session->startProgram(panel.windowManager, panel.windowManagerArguments);
        m_session->startProgram(panel.program);
        if (!QTest::qWaitFor([&] { return hostRegistered(); }, Long))
            return {};
        for (const QStringList &value : settings)
            m_session->store(value.at(0), value.at(1), value.at(2));
        m_session->startClient(m_client, QStringLiteral(MIREVO_PATH));
        QPoint icon;
        (void)QTest::qWaitFor([&] { return !(icon = iconCentre()).isNull(); }, Long);
        return icon;
    }

    bool hostRegistered() const {
        QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, u"test"_s);
        QDBusMessage get = QDBusMessage::createMethodCall(
            u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s,
            u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << u"org.kde.StatusNotifierWatcher"_s << u"IsStatusNotifierHostRegistered"_s;
        const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage &&
               reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    }

    // The panel fetched the exported menu and got both items with their mnemonics.
    bool panelReadTheMenu() const {
        const QString traffic = busTraffic();
        return traffic.contains(
                   u"path=/MenuBar; interface=com.canonical.dbusmenu; member=GetLayout"_s) &&
               traffic.contains(u"string \"デスクトップに表示(_O)\""_s) &&
               traffic.contains(u"string \"終了(_C)\""_s);
    }

    void pressKey(const QString &key) const { m_session->x11(u"xdotool"_s, {u"key"_s, key}); }

    // One row per panel that is installed with its window manager.
    static void panels() {
        QTest::addColumn<QString>("panel");
        int rows = 0;
        for (const char *panel : {"lxqt", "xfce"}) {
            const Panel p = panelNamed(QString::fromLatin1(panel));
            if (DesktopSession::have(p.program) && DesktopSession::have(p.windowManager)) {
                QTest::newRow(panel) << QString::fromLatin1(panel);
                ++rows;
            }
        }
        if (rows == 0)
            QSKIP("needs lxqt-panel with openbox or xfce4-panel with xfwm4");
    }

private Q_SLOTS:
    void cleanup() {
        DesktopSession::stop(m_client);
        m_monitor.reset();
        m_session.reset();
        QDBusConnection::disconnectFromBus(u"test"_s);
    }

    void menuFromThePanel_data() { panels(); }

    // A right click on the icon shows the panel's own menu of the two items; its
    // "デスクトップに表示(&O)" shows the window put away at start, its "終了(&C)" ends the
    // client through the close sequence.
    void menuFromThePanel() {
        QFETCH(QString, panel);
        const QPoint icon = startDesktop(panel, {{u"F3"_s, u"CK4"_s, u"1"_s}});
        QVERIFY2(!icon.isNull(), "the client's icon did not appear in the panel");
        QTRY_VERIFY_WITH_TIMEOUT(m_session->mainWindowShown(), Long);
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->mainWindowShown(), Long); // in the tray

        QVERIFY2(openMenu(icon), "the panel showed no menu");
        QTRY_VERIFY_WITH_TIMEOUT(panelReadTheMenu(), Long);
        pressKey(u"o"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_session->mainWindowShown(), Long);
        QTRY_VERIFY_WITH_TIMEOUT(!menuShownBelow(icon), Long);

        QFile::remove(m_session->settingsFile());
        QVERIFY2(openMenu(icon), "the panel showed no menu the second time");
        pressKey(u"c"_s);
        QVERIFY(m_client.waitForFinished(Long));
        QCOMPARE(m_client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_client.exitCode(), 0);
        QVERIFY(QFile::exists(m_session->settingsFile())); // the close sequence saved
    }
};

int main(int argc, char **argv) {
    for (const QString &tool :
         {u"dbus-daemon"_s, u"dbus-monitor"_s, u"Xvfb"_s, u"xdotool"_s, u"import"_s}) {
        if (!DesktopSession::have(tool)) {
            std::fprintf(stderr,
                         "SKIP: needs %s (Debian packages dbus, dbus-bin, xvfb, xdotool, "
                         "imagemagick)\n",
                         qPrintable(tool));
            return Skipped;
        }
    }
    QCoreApplication app(argc, argv);
    PanelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_panels.moc"
