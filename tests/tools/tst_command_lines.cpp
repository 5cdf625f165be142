// The three programs' command lines as an administrator meets them, without any display:
// --help and --version answer on standard output with status 0, a wrong command line gets
// its usage on standard error, and the client ends with a clear message when it has no
// display to open.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString version = QStringLiteral(MIREVO_VERSION);

// Maps a row's program name to its built path; any name other than the two tested returns the
// server's path, so a misspelt name in a row runs mirevo-server.
QString programPath(const QString &name) {
    if (name == u"mirevo")
        return QStringLiteral(MIREVO_PATH);
    if (name == u"mirevo-msg")
        return QStringLiteral(MIREVO_MSG_PATH);
    return QStringLiteral(MIREVO_SERVER_PATH);
}
} // namespace

class TestCommandLines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answers_data();
    void answers();
};

void TestCommandLines::answers_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // Expected exit status: 0 for answers to --help or --version, 2 for a wrong command line, 1
    // when the client cannot open a display.
    QTest::addColumn<int>("status");
    // A text that standard output holds (empty: nothing at all is written there).
    QTest::addColumn<QString>("out");
    // A text that standard error holds (empty: nothing at all is written there).
    QTest::addColumn<QString>("err");

    // Only the first words of the usage, so one value matches both the -h answer on standard
    // output and the usage printed on standard error after a wrong command line.
    const QString msgUsage = u"usage: mirevo-msg send"_s;
    QTest::newRow("msg --help") << u"mirevo-msg"_s << QStringList{u"--help"_s} << 0
                                << u"mirevo-msg listen [--bind ADDR]"_s << QString();
    QTest::newRow("msg -h") << u"mirevo-msg"_s << QStringList{u"-h"_s} << 0 << msgUsage
                            << QString();
    QTest::newRow("msg --version") << u"mirevo-msg"_s << QStringList{u"--version"_s} << 0
                                   << u"mirevo-msg %1\n"_s.arg(version) << QString();
    QTest::newRow("msg send --help") << u"mirevo-msg"_s << QStringList{u"send"_s, u"--help"_s} << 0
                                     << u"--from <FIELD>"_s << QString();
    QTest::newRow("msg listen --help") << u"mirevo-msg"_s << QStringList{u"listen"_s, u"--help"_s}
                                       << 0 << u"--bind <ADDR>"_s << QString();
    QTest::newRow("msg send --version") << u"mirevo-msg"_s << QStringList{u"send"_s, u"--version"_s}
                                        << 0 << u"mirevo-msg %1\n"_s.arg(version) << QString();
    QTest::newRow("msg without a command")
        << u"mirevo-msg"_s << QStringList{} << 2 << QString() << msgUsage;
    QTest::newRow("msg unknown command")
        << u"mirevo-msg"_s << QStringList{u"post"_s} << 2 << QString() << msgUsage;
    // --help followed by anything else is a wrong command line, not a request for help: status 2
    // and usage on standard error.
    QTest::newRow("msg --help with more")
        << u"mirevo-msg"_s << QStringList{u"--help"_s, u"send"_s} << 2 << QString() << msgUsage;

    QTest::newRow("server --help") << u"mirevo-server"_s << QStringList{u"--help"_s} << 0
                                   << u"--expire <DURATION>"_s << QString();
    QTest::newRow("server --help-all") << u"mirevo-server"_s << QStringList{u"--help-all"_s} << 0
                                       << u"--expire <DURATION>"_s << QString();
    QTest::newRow("server --version") << u"mirevo-server"_s << QStringList{u"--version"_s} << 0
                                      << u"mirevo-server %1\n"_s.arg(version) << QString();

    QTest::newRow("client --help")
        << u"mirevo"_s << QStringList{u"--help"_s} << 0 << u"-platform NAME"_s << QString();
    // Qt's own -platform option and its value come before --help; the row expects help on standard
    // output with status 0 although no display variable is set.
    QTest::newRow("client --help after Qt's options")
        << u"mirevo"_s << QStringList{u"-platform"_s, u"xcb"_s, u"--help"_s} << 0
        << u"Usage: mirevo"_s << QString();
    QTest::newRow("client --version") << u"mirevo"_s << QStringList{u"--version"_s} << 0
                                      << u"mirevo %1\n"_s.arg(version) << QString();
    // Relies on answers() removing every display variable: the client must end normally with
    // status 1 and this message.
    QTest::newRow("client without a display") << u"mirevo"_s << QStringList{} << 1 << QString()
                                              << u"mirevo: no display could be opened"_s;
}

void TestCommandLines::answers() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // No display of any kind, and nothing of the user's touched should the client start.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // Starts from the test's own environment so the rest of it stays, then strips what could let
    // the client find a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    // HOME and both XDG directories point into the temporary directory, removed when home goes out
    // of scope, so a client that starts writes nothing outside it.
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.path());

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(programPath(program), arguments);
    // Twenty seconds at most; a program that hangs fails the row here instead of blocking the run.
    QVERIFY(process.waitForFinished(20000));
    const QString standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    const QString standardError = QString::fromUtf8(process.readAllStandardError());
    // Both streams joined with a separator, shown as the failure message of every check below.
    const QByteArray both = (standardOutput + u"\n---\n"_s + standardError).toUtf8();
    // A crashed process has no meaningful exit code, so normal exit is checked before the status.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, both.constData());
    QVERIFY2(process.exitCode() == status, both.constData());
    // An empty expectation is strict: any output at all fails, which catches help or errors
    // written to the wrong stream.
    if (out.isEmpty())
        QVERIFY2(standardOutput.isEmpty(), both.constData());
    else
        QVERIFY2(standardOutput.contains(out), both.constData());
    if (err.isEmpty())
        QVERIFY2(standardError.isEmpty(), both.constData());
    else
        QVERIFY2(standardError.contains(err), both.constData());
}

QTEST_GUILESS_MAIN(TestCommandLines)
#include "tst_command_lines.moc"
