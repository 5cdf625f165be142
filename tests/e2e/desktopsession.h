#pragma once
// A desktop for process-level tests of the client: an X server (Xvfb) or a headless
// Wayland compositor (weston), optionally a window manager, a tray and a private session
// bus, each started on demand and stopped with the session; the client program started
// in it with a private home; windows looked up and their properties read with the X tools.

#include "net/tnmmsg.h"
#include "settings/settingsstore.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <list>

class DesktopSession {
public:
    // The main window and the password gate share this caption; the gate has this size.
    static inline const QString MainCaption = QStringLiteral("Mirevo For Windows クライアント");
    static constexpr QSize GateSize{425, 113};

    DesktopSession() { m_home.setAutoRemove(true); }
    ~DesktopSession() {
        // Started last, stopped first: the client's servers outlive it.
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
            stop(*it);
    }

    static bool have(const QString &program) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    }

    QString home() const { return m_home.path(); }
    QString settingsFile() const {
        return m_home.filePath(QStringLiteral("config/Pemrod/Zantel/Quenlo.reg"));
    }
    QString runtimeDirectory() const { return m_home.path(); }

    // An X server of its own; false when it did not start.
    bool startX() {
        QProcess &xvfb =
            spawn(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1024x768x24")});
        if (!xvfb.waitForReadyRead(20'000))
            return false;
        m_env.insert(QStringLiteral("DISPLAY"),
                     u':' + QString::fromLatin1(xvfb.readLine().trimmed()));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return true;
    }

    // A headless Wayland compositor of its own, its socket in the private runtime folder.
    bool startWayland() {
        const QString socket = QStringLiteral("wayland-mirevo-test");
        QProcess &weston =
            spawn(QStringLiteral("weston"),
                  {QStringLiteral("--backend=headless-backend.so"),
                   QStringLiteral("--socket=") + socket, QStringLiteral("--idle-time=0")});
        const QString path = m_home.filePath(socket);
        if (!QTest::qWaitFor(
                [&] { return QFile::exists(path) || weston.state() == QProcess::NotRunning; },
                20'000) ||
            weston.state() == QProcess::NotRunning)
            return false;
        m_env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        m_env.remove(QStringLiteral("DISPLAY"));
        return true;
    }

    // A session bus of its own; returns its address (empty when it did not start).
    QString startSessionBus() {
        QProcess &bus = spawn(QStringLiteral("dbus-daemon"),
                              {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        if (!bus.waitForReadyRead(20'000))
            return {};
        const QString address = QString::fromLatin1(bus.readLine().trimmed());
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        return address;
    }

    // Another program of the desktop (window manager, tray), running until stopped.
    QProcess &startProgram(const QString &program, const QStringList &arguments = {}) {
        return spawn(program, arguments);
    }

    static void stop(QProcess &process) {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10'000)) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Writes values into the client's settings before it starts.
    void store(const QString &section, const QString &name, const QString &value) const {
        SettingsStore(settingsFile()).writeText(section, name, value);
    }
    QString stored(const QString &section, const QString &name) const {
        return SettingsStore(settingsFile()).readText(section, name, QStringLiteral("(missing)"));
    }

    void startClient(QProcess &client, const QString &path) const {
        client.setProcessEnvironment(m_env);
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(path, {});
    }

    // Runs an X tool on the display and returns what it printed.
    QString x11(const QString &tool, const QStringList &arguments) const {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(tool, arguments);
        process.waitForFinished(10'000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The visible windows with exactly this title.
    QStringList visibleWindows(const QString &title) const {
        const QString pattern = u'^' + QRegularExpression::escape(title) + u'$';
        return x11(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), pattern})
            .split(u'\n', Qt::SkipEmptyParts);
    }

    // Waits for a visible window with this title and size (any size when empty).
    QString waitForWindow(const QString &title, QSize size = {}, int timeout = 20'000) const {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                for (const QString &window : visibleWindows(title))
                    if (size.isEmpty() || windowSize(window) == size)
                        found = window;
                return !found.isEmpty();
            },
            timeout);
        return found;
    }

    QSize windowSize(const QString &window) const {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)"))
                .match(
                    x11(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window}));
        return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt())
                                : QSize();
    }

    // Whether a visible window with the main caption is the main window, not the gate.
    bool mainWindowShown() const {
        for (const QString &window : visibleWindows(MainCaption))
            if (windowSize(window) != GateSize)
                return true;
        return false;
    }

    // One property of a window as xprop prints it after the '=' (empty when unset).
    QString property(const QString &window, const QString &name) const {
        const QString line = x11(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name});
        const qsizetype equals = line.indexOf(u'=');
        return equals < 0 ? QString() : line.mid(equals + 1).trimmed();
    }

    // The functions word of the window's Motif hints (-1 when it has none).
    int motifFunctions(const QString &window) const {
        const QStringList words = property(window, QStringLiteral("_MOTIF_WM_HINTS")).split(u',');
        bool ok = false;
        const int functions = words.size() >= 2 ? words.at(1).trimmed().toInt(&ok, 16) : -1;
        return ok ? functions : -1;
    }

    // Gives the window the keyboard and types.
    void typeInto(const QString &window, const QStringList &keys) const {
        x11(QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        for (const QString &key : keys)
            x11(QStringLiteral("xdotool"),
                {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
    }

    QProcessEnvironment environment() const { return m_env; }

private:
    QProcess &spawn(const QString &program, const QStringList &arguments) {
        QProcess &process = m_processes.emplace_back();
        process.setProcessEnvironment(m_env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        process.waitForStarted();
        return process;
    }

    static QProcessEnvironment initialEnvironment(const QString &home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        return env;
    }

    QTemporaryDir m_home;
    QProcessEnvironment m_env = initialEnvironment(m_home.path());
    std::list<QProcess> m_processes;
};

// Sends one message to the client's listener on port 6711 of this namespace; true once
// the client has received it and replied.
inline bool postToClient(const QString &text) {
    TNMMsg client;
    client.Host = QStringLiteral("127.0.0.1");
    try {
        client.PostIt(text);
        return true;
    } catch (const ESockError &) {
        return false;
    }
}
