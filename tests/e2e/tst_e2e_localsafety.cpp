// The client among other local users and odd files, as a program in a private network
// namespace: what stands at the settings path, another user's lock and socket where the
// single-instance marker could be, and a session end whose save fails. Runs the client
// under test users of its own (made when missing), so it needs root.

#include "net/tnmmsg.h"
#include "support/listenerprobe.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct UnixUser {
    uid_t uid;
    gid_t gid;
};

// A user of the tests' own, made on first use; nothing when it cannot be had.
std::optional<UnixUser> testUser(const QString &name) {
    const QByteArray login = name.toUtf8();
    if (!::getpwnam(login.constData()))
        QProcess::execute(u"useradd"_s,
                          {u"--system"_s, u"--no-create-home"_s, u"--home-dir"_s, u"/nonexistent"_s,
                           u"--shell"_s, u"/usr/sbin/nologin"_s, name});
    const passwd *entry = ::getpwnam(login.constData());
    if (!entry)
        return std::nullopt;
    return UnixUser{entry->pw_uid, entry->pw_gid};
}

// Runs the process under the user's ids, with no other groups; it never runs as root.
void runAs(QProcess &process, const UnixUser &user) {
    process.setChildProcessModifier([user] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)
            ::_exit(127);
    });
}

bool giveTo(const QString &path, const UnixUser &user) {
    return ::chown(QFile::encodeName(path).constData(), user.uid, user.gid) == 0;
}

bool setMode(const QString &path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The resident memory of a process in kilobytes, as the kernel counts it.
qint64 residentKilobytes(qint64 pid) {
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// A program whose standard output and error are collected as they come.
struct Program {
    QProcess process;
    QString out, err;
    Program() {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this] { out += QString::fromUtf8(process.readAllStandardOutput()); });
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [this] { err += QString::fromUtf8(process.readAllStandardError()); });
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    bool says(const QString &text, int timeoutMs = 20'000) {
        return QTest::qWaitFor([&] { return out.contains(text) || err.contains(text); }, timeoutMs);
    }
    // The exit status, -1 when it still runs after the time, -2 after a crash.
    int exitStatus(int timeoutMs = 20'000) {
        if (!process.waitForFinished(timeoutMs))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
};

} // namespace

class LocalSafetyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::optional<UnixUser> m_user, m_neighbour;

    // Everyone may pass through the test's folder; the user's home in it is the user's own,
    // and "shared" is open to all, as /tmp is.
    QString home() const { return m_root->filePath(u"home"_s); }
    QString shared() const { return m_root->filePath(u"shared"_s); }
    QString settingsFile() const { return home() + u"/config/Pemrod/Zantel/Quenlo.reg"_s; }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name :
             {u"DBUS_SESSION_BUS_ADDRESS"_s, u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s,
              u"XDG_RUNTIME_DIR"_s, u"XDG_CACHE_HOME"_s, u"XDG_CONFIG_HOME"_s})
            env.remove(name);
        env.insert(u"HOME"_s, home());
        env.insert(u"XDG_CONFIG_HOME"_s, home() + u"/config"_s);
        env.insert(u"TMPDIR"_s, shared());
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        return env;
    }

    void startClient(Program &client, const QProcessEnvironment &env) const {
        runAs(client.process, *m_user);
        client.process.setProcessEnvironment(env);
        client.process.start(QStringLiteral(MIREVO_PATH), {});
    }

private Q_SLOTS:
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("runs the client as other users: needs root");
        m_user = testUser(u"mirevo-test-user"_s);
        m_neighbour = testUser(u"mirevo-test-other"_s);
        if (!m_user || !m_neighbour)
            QSKIP("cannot make the test users (useradd, Debian package passwd)");
    }

    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid() && setMode(m_root->path(), 0755));
        QVERIFY(QDir().mkdir(home()) && giveTo(home(), *m_user) && setMode(home(), 0700));
        QVERIFY(QDir().mkdir(shared()) && setMode(shared(), 01777));
    }

    // What stands at the settings path is not waited on or read without end: the client
    // sets it aside, starts from defaults and stays small.
    void settingsPathThatIsNoFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << u"pipe"_s;
        QTest::newRow("link to /dev/zero") << u"zero"_s;
    }

    void settingsPathThatIsNoFile() {
        QFETCH(QString, kind);
        const QString folder = QFileInfo(settingsFile()).path();
        QVERIFY(QDir().mkpath(folder));
        for (QString path = folder; path != home(); path = QFileInfo(path).path())
            QVERIFY(giveTo(path, *m_user));
        const QByteArray path = QFile::encodeName(settingsFile());
        if (kind == u"pipe")
            QVERIFY(::mkfifo(path.constData(), 0600) == 0 && giveTo(settingsFile(), *m_user));
        else
            QVERIFY(::symlink("/dev/zero", path.constData()) == 0);

        Program client;
        startClient(client, environment());
        // Until the report is answered the path stays empty; then the store saves a file.
        const auto setAside = [&] {
            const QFileInfo file(settingsFile());
            return (!file.exists() || file.isFile()) && !file.isSymLink() &&
                   !QDir(folder)
                        .entryList({u"Quenlo.reg.corrupt-*"_s}, QDir::Files | QDir::System)
                        .isEmpty();
        };
        QVERIFY2(QTest::qWaitFor(setAside, 20'000), qPrintable(client.err));
        QCOMPARE(client.process.state(), QProcess::Running);
        const qint64 resident = residentKilobytes(client.process.processId());
        QVERIFY2(resident > 0 && resident < 300'000, qPrintable(QString::number(resident)));

        // Its report waits for an answer; a session end meanwhile still ends the client.
        ::kill(pid_t(client.process.processId()), SIGTERM);
        QCOMPARE(client.exitStatus(), 0);
        QVERIFY(QFileInfo(settingsFile()).isFile());
    }

    // Another user made the folders the lock and socket could be in, open to all, and put
    // a lock or a listening socket of their own there. The user's first copy still starts,
    // and a second copy asks the first, never the other user's socket.
    void anotherUsersLockAndSocket_data() {
        QTest::addColumn<QString>("planted"); // "file" or "socket"
        QTest::addColumn<bool>("openRuntimeFolder");
        QTest::newRow("lock, no runtime folder") << u"file"_s << false;
        QTest::newRow("socket, no runtime folder") << u"socket"_s << false;
        QTest::newRow("lock and socket in another user's runtime folder") << u"both"_s << true;
    }

    void anotherUsersLockAndSocket() {
        QFETCH(QString, planted);
        QFETCH(bool, openRuntimeFolder);
        const QString name = QString::fromUtf8(::getpwuid(m_user->uid)->pw_name);
        const QStringList folders{shared(), shared() + u"/runtime-"_s + name,
                                  shared() + u"/mirevo-"_s + QString::number(m_user->uid),
                                  shared() + u"/runtime"_s};
        QStringList plants;
        for (const QString &folder : folders.mid(1))
            plants << u"dir:"_s + folder;
        for (const QString &folder : folders) {
            if (planted != u"socket")
                plants << u"file:"_s + folder + u"/quenlo.lock"_s;
            if (planted != u"file")
                plants << u"socket:"_s + folder + u"/quenlo.socket"_s;
        }
        Program neighbour;
        runAs(neighbour.process, *m_neighbour);
        neighbour.process.start(QStringLiteral(NEIGHBOUR_PATH), plants);
        QVERIFY2(neighbour.says(u"ready"_s), qPrintable(neighbour.err));

        QProcessEnvironment env = environment();
        if (openRuntimeFolder)
            env.insert(u"XDG_RUNTIME_DIR"_s, folders.last());
        Program first;
        startClient(first, env);
        QVERIFY2(QTest::qWaitFor(listenerAnswers, 20'000), qPrintable(first.err));

        Program second;
        startClient(second, env);
        // The second copy has asked before it says why it ends.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return neighbour.out.contains(u"accepted"_s) ||
                       second.err.contains(u"同じプログラムが起動しています"_s);
            },
            20'000));
        QVERIFY2(!neighbour.out.contains(u"accepted"_s), qPrintable(neighbour.out));
        QVERIFY2(second.says(u"同じプログラムが起動しています"_s), qPrintable(second.err));
        QCOMPARE(first.process.state(), QProcess::Running);

        ::kill(pid_t(first.process.processId()), SIGTERM);
        QCOMPARE(first.exitStatus(), 0);
    }

    // A settings folder the user cannot write (made by root): the start says so at once,
    // and a session end reports the failed save on standard error and to the desktop's
    // notification service (dunst, on an X server of the test's own), and ends the client.
    void sessionEndWithUnsavableSettings() {
        for (const QString &program : {u"dbus-daemon"_s, u"dbus-send"_s, u"Xvfb"_s, u"dunst"_s})
            if (QStandardPaths::findExecutable(program).isEmpty())
                QSKIP("needs dbus-daemon, Xvfb and dunst (Debian packages dbus, xvfb, dunst)");
        QVERIFY(QDir().mkdir(home() + u"/config"_s)); // root's, 0755

        // The user's session bus and notification service.
        const QString busFolder = home() + u"/bus"_s;
        QVERIFY(QDir().mkdir(busFolder) && giveTo(busFolder, *m_user));
        QFile config(m_root->filePath(u"bus.conf"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(
            "<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(busFolder) +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy></busconfig>");
        config.close();
        Program bus;
        runAs(bus.process, *m_user);
        bus.process.start(u"dbus-daemon"_s, {u"--config-file="_s + config.fileName(), u"--nofork"_s,
                                             u"--print-address=1"_s});
        QVERIFY2(bus.says(u"unix:"_s), qPrintable(bus.err));
        const QString address = bus.out.trimmed();
        Program display;
        display.process.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s,
                                          u"-screen"_s, u"0"_s, u"640x480x24"_s});
        QVERIFY(QTest::qWaitFor([&] { return display.out.contains(u'\n'); }, 20'000));
        QProcessEnvironment env = environment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
        Program dunst;
        runAs(dunst.process, *m_user);
        QProcessEnvironment dunstEnv = env;
        dunstEnv.insert(u"DISPLAY"_s, u":"_s + display.out.trimmed());
        dunst.process.setProcessEnvironment(dunstEnv);
        dunst.process.start(u"dunst"_s, {u"-print"_s});
        const auto serviceOwned = [&] {
            QProcess ask;
            runAs(ask, *m_user);
            ask.setProcessEnvironment(env);
            ask.start(u"dbus-send"_s,
                      {u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.DBus"_s, u"/"_s,
                       u"org.freedesktop.DBus.NameHasOwner"_s,
                       u"string:org.freedesktop.Notifications"_s});
            return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("true");
        };
        QVERIFY2(QTest::qWaitFor(serviceOwned, 20'000), qPrintable(dunst.err));

        Program client;
        startClient(client, env);
        QVERIFY2(client.says(u"mirevo: 設定を保存できません: "_s), qPrintable(client.err));
        QVERIFY2(QTest::qWaitFor(listenerAnswers, 20'000), qPrintable(client.err));

        ::kill(pid_t(client.process.processId()), SIGTERM);
        QCOMPARE(client.exitStatus(), 0);
        QVERIFY2(client.err.contains(
                     u"mirevo: 設定を保存できませんでした: キー F1 の作成に失敗しました"_s),
                 qPrintable(client.err));
        QVERIFY2(dunst.says(u"summary: '設定を保存できませんでした'"_s), qPrintable(dunst.out));
        QVERIFY(dunst.out.contains(u"appname: 'mirevo'"_s));
    }
};

QTEST_GUILESS_MAIN(LocalSafetyTest)
#include "tst_e2e_localsafety.moc"
