// The client under a real window manager (openbox) with an XEmbed tray (trayer): the
// task-bar state follows the tray, the window manager offers only the caption buttons
// each window has, a second launch brings the running window back, and no session bus is
// started where there is none. Skipped when Xvfb, openbox, trayer, xdotool or x11-utils
// is missing.

#include "desktopsession.h"

#include <QDir>
#include <QLocalSocket>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr int Skipped = 77;
// Motif functions.
constexpr int FuncResize = 2, FuncMove = 4, FuncMaximize = 16, FuncClose = 32;

int exitStatusOf(QProcess &process) {
    if (!process.waitForFinished(20'000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

// Whether a process of another user (nobody) can connect to the socket at this path.
bool otherUserConnects(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        ::_exit(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The process ids of the D-Bus programs (a bus daemon, or dbus-launch, which starts one and
// stays) that run with this home folder in their environment: started for this session.
QList<pid_t> busProgramsOf(const QString &home) {
    QList<pid_t> found;
    const QByteArray homeEntry = "HOME=" + QFile::encodeName(home);
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isProcess = false;
        const pid_t pid = entry.toInt(&isProcess);
        QFile name(u"/proc/%1/comm"_s.arg(entry));
        QFile environment(u"/proc/%1/environ"_s.arg(entry));
        if (!isProcess || !name.open(QIODevice::ReadOnly) || !environment.open(QIODevice::ReadOnly))
            continue;
        const QByteArray program = name.readAll().trimmed();
        if ((program == "dbus-daemon" || program == "dbus-launch") &&
            environment.readAll().split('\0').contains(homeEntry))
            found.append(pid);
    }
    return found;
}
} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopSession> m_session;
    QProcess *m_trayer = nullptr;
    QProcess m_client;

    // False when the desktop did not come up.
    [[nodiscard]] bool startDesktop(const QList<QStringList> &settings) {
        m_session = std::make_unique<DesktopSession>();
        if (!m_session->startX())
            return false;
        // The window manager first, then the tray, each ready before the next starts. A
        // window manager that ends during its start (as openbox now and then does on a
        // loaded machine) is started again.
        QProcess *openbox = &m_session->startProgram(u"openbox"_s);
        if (!QTest::qWaitFor(
                [&] {
                    if (openbox->state() == QProcess::NotRunning)
                        openbox = &m_session->startProgram(u"openbox"_s);
                    return m_session->x11(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s})
                        .contains(u"window id"_s);
                },
                30'000))
            return false;
        m_trayer = &m_session->startProgram(u"trayer"_s, {u"--edge"_s, u"top"_s, u"--align"_s,
                                                          u"right"_s, u"--widthtype"_s,
                                                          u"request"_s, u"--height"_s, u"32"_s});
        if (!QTest::qWaitFor(
                [&] {
                    return !m_session
                                ->x11(u"xdotool"_s, {u"search"_s, u"--classname"_s, u"trayer"_s})
                                .isEmpty();
                },
                30'000))
            return false;
        for (const QStringList &value : settings)
            m_session->store(value.at(0), value.at(1), value.at(2));
        return true;
    }

    QString startClient() {
        m_session->startClient(m_client, QStringLiteral(MIREVO_PATH));
        return m_session->waitForWindow(DesktopSession::MainCaption);
    }

    bool skipsTaskbar(const QString &window) const {
        return m_session->property(window, u"_NET_WM_STATE"_s)
            .contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s);
    }

    // Whether trayer's panel holds a window of the client: its XEmbed icon.
    bool trayHoldsAnIcon() const {
        const QStringList panels =
            m_session->x11(u"xdotool"_s, {u"search"_s, u"--classname"_s, u"panel"_s})
                .split(u'\n', Qt::SkipEmptyParts);
        for (const QString &panel : panels)
            if (m_session->x11(u"xwininfo"_s, {u"-tree"_s, u"-id"_s, panel})
                    .contains(u"(\"mirevo\" \"mirevo\")"_s))
                return true;
        return false;
    }

private Q_SLOTS:
    void cleanup() {
        DesktopSession::stop(m_client);
        m_session.reset();
    }

    void taskbarEntryOnlyWithoutTray() {
        QVERIFY(startDesktop({}));
        const QString window = startClient();
        QVERIFY(!window.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(skipsTaskbar(window), 20'000);
        DesktopSession::stop(*m_trayer);
        QTRY_VERIFY_WITH_TIMEOUT(!skipsTaskbar(window), 20'000);
    }

    // Without a session bus the client starts none: no bus daemon is left behind by its
    // start or its end, and its icon still goes to the XEmbed tray.
    void startsNoSessionBusWithoutOne() {
        if (!DesktopSession::have(u"dbus-launch"_s))
            QSKIP("needs dbus-launch (Debian package dbus-x11), which D-Bus would start");
        QVERIFY(startDesktop({}));
        QVERIFY(!m_session->environment().contains(u"DBUS_SESSION_BUS_ADDRESS"_s));
        const QString window = startClient();
        QVERIFY(!window.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(skipsTaskbar(window), 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(trayHoldsAnIcon(), 20'000);
        m_client.terminate();
        QVERIFY(exitStatusOf(m_client) >= 0);
        const QList<pid_t> left = busProgramsOf(m_session->home());
        for (const pid_t pid : left)
            ::kill(pid, SIGTERM);
        QVERIFY2(left.isEmpty(), "the client started a session bus");
    }

    // Fixed border, system menu only: the window manager may move it, nothing else.
    void mainWindowOffersNoMaximiseOrClose() {
        QVERIFY(startDesktop({}));
        const QString window = startClient();
        QVERIFY(!window.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_session->motifFunctions(window), FuncMove, 20'000);
        QTRY_VERIFY(m_session->property(window, u"_NET_WM_ALLOWED_ACTIONS"_s).contains(u"MOVE"_s));
        const QString actions = m_session->property(window, u"_NET_WM_ALLOWED_ACTIONS"_s);
        QVERIFY2(!actions.contains(u"MAXIMIZE"_s) && !actions.contains(u"RESIZE"_s),
                 qPrintable(actions));
    }

    // Fixed-size dialogs: the preferences dialog has the window menu only, the name
    // dialog the window menu and a close box.
    void dialogsOfferTheirOwnButtons_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("functions");
        QTest::newRow("preferences")
            << QStringList{u"alt+s"_s, u"p"_s} << u"Mirevoプリファレンス"_s << FuncMove;
        QTest::newRow("name") << QStringList{u"alt+a"_s, u"u"_s} << u"ユーザー登録"_s
                              << (FuncMove | FuncClose);
    }

    void dialogsOfferTheirOwnButtons() {
        QFETCH(QStringList, keys);
        QFETCH(QString, caption);
        QFETCH(int, functions);
        QVERIFY(startDesktop({}));
        const QString window = startClient();
        QVERIFY(!window.isEmpty());
        QString dialog;
        // Keys sent before the window takes input are lost: try again until it opens.
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_session->typeInto(window, keys);
                dialog = m_session->waitForWindow(caption, {}, 1000);
                return !dialog.isEmpty();
            },
            20'000));
        QTRY_COMPARE(m_session->motifFunctions(dialog), functions);
        QTRY_VERIFY(m_session->property(dialog, u"_NET_WM_ALLOWED_ACTIONS"_s).contains(u"MOVE"_s));
        QVERIFY(!m_session->property(dialog, u"_NET_WM_ALLOWED_ACTIONS"_s).contains(u"MAXIMIZE"_s));
    }

    // The first copy is in the tray; a second copy says it is not needed, ends with 255,
    // and the first copy's window is back. Message boxes have a close box, no maximise.
    void secondLaunchShowsTheRunningWindow() {
        QVERIFY(startDesktop({{u"F3"_s, u"CK4"_s, u"1"_s}}));
        QVERIFY(!startClient().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->mainWindowShown(), 20'000);

        QProcess second;
        m_session->startClient(second, QStringLiteral(MIREVO_PATH));
        const QString notice = m_session->waitForWindow(u"mirevo"_s);
        QVERIFY(!notice.isEmpty());
        QTRY_VERIFY(m_session->mainWindowShown());
        QTRY_COMPARE(m_session->motifFunctions(notice) & (FuncMaximize | FuncResize | FuncClose),
                     FuncClose);
        QVERIFY(!m_session->property(notice, u"_NET_WM_ALLOWED_ACTIONS"_s).contains(u"MAXIMIZE"_s));
        m_session->typeInto(notice, {u"Return"_s});
        QCOMPARE(exitStatusOf(second), 255);
        QCOMPARE(m_client.state(), QProcess::Running);
    }

    // With PasswordOnPopup the second launch opens the gate, which has no caption buttons.
    void secondLaunchOpensTheGate() {
        QVERIFY(startDesktop({{u"F3"_s, u"CK4"_s, u"1"_s},
                              {u"F3"_s, u"CK5"_s, u"1"_s},
                              {u"F3"_s, u"ED1"_s, u"abc"_s}}));
        QVERIFY(!startClient().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->mainWindowShown(), 20'000);

        QProcess second;
        m_session->startClient(second, QStringLiteral(MIREVO_PATH));
        const QString gate =
            m_session->waitForWindow(DesktopSession::MainCaption, DesktopSession::GateSize);
        QVERIFY(!gate.isEmpty());
        QCOMPARE(m_session->motifFunctions(gate), FuncMove);
        const QString notice = m_session->waitForWindow(u"mirevo"_s);
        QVERIFY(!notice.isEmpty());
        m_session->typeInto(notice, {u"Return"_s});
        QCOMPARE(exitStatusOf(second), 255);
        QVERIFY(!m_session->mainWindowShown());
        m_session->typeInto(gate, {u"a"_s, u"b"_s, u"c"_s, u"Return"_s});
        QTRY_VERIFY_WITH_TIMEOUT(m_session->mainWindowShown(), 20'000);
    }

    // The socket next to the lock is the user's own: another user cannot connect to it,
    // this user can.
    void onlyTheSameUserReachesTheSocket() {
        QVERIFY(startDesktop({}));
        QVERIFY(!startClient().isEmpty());
        const QString path = m_session->runtimeDirectory() + u"/quenlo.socket"_s;
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFile::permissions(path) &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        // The folder is the user's too: open it up to show the socket's own mode holds.
        QFile::setPermissions(m_session->runtimeDirectory(), QFile::Permissions(0x7777));
        QVERIFY(!otherUserConnects(path));
        QLocalSocket own;
        own.connectToServer(path);
        QVERIFY(own.waitForConnected(5000));
    }
};

int main(int argc, char **argv) {
    for (const QString &tool :
         {u"Xvfb"_s, u"openbox"_s, u"trayer"_s, u"xdotool"_s, u"xprop"_s, u"xwininfo"_s}) {
        if (!DesktopSession::have(tool)) {
            std::fprintf(
                stderr,
                "SKIP: needs %s (Debian packages xvfb, openbox, trayer, xdotool, x11-utils)\n",
                qPrintable(tool));
            return Skipped;
        }
    }
    QCoreApplication app(argc, argv);
    DesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_desktop.moc"
