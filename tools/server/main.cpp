// mirevo-server: the presence server that clients announce themselves to and ask for
// the participants.

#include "duration.h"
#include "journalstream.h"
#include "presenceserver.h"

#include "net/tnmmsg.h"
#include "platform/openfilelimit.h"
#include "platform/unixsignalwatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
// Only a whole number from 1 to 65535 is accepted. "70000" converts but is too large, and "abc" or
// "-1" fail to convert; both give nullopt.
std::optional<quint16> parsePort(const QString &text) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    raiseOpenFileLimit();
    QCoreApplication::setApplicationName(QStringLiteral("mirevo-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIREVO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Presence server for Mirevo clients: records the start and close announcements and\n"
        "answers the participants query by sending the list back to the asking machine."));
    // Each default is given as text, so a default goes through the same parsing and checks below
    // as a value typed on the command line.
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (default 6711)."),
                                        QStringLiteral("N"), QStringLiteral("6711"));
    const QCommandLineOption bindOption(
        QStringLiteral("bind"),
        QStringLiteral("IPv4 address to listen on (default: every local address)."),
        QStringLiteral("ADDR"), QStringLiteral("0.0.0.0"));
    const QCommandLineOption replyPortOption(
        QStringLiteral("reply-port"),
        QStringLiteral("Port of the clients that answers go to (default 6711)."),
        QStringLiteral("N"), QStringLiteral("6711"));
    const QCommandLineOption fromOption(
        QStringLiteral("from"), QStringLiteral("Sender field of the answers (default empty)."),
        QStringLiteral("TEXT"));
    const QCommandLineOption expireOption(
        QStringLiteral("expire"),
        QStringLiteral(
            "Drop a participant silent for this long: a number with s, m, h or d; a bare number "
            "counts hours; 0 never drops (default 24h)."),
        QStringLiteral("DURATION"), QStringLiteral("24h"));
    // The default comes from the registry's own limits, so the help text shows the same number the
    // registry would use.
    const QCommandLineOption maxParticipantsOption(
        QStringLiteral("max-participants"),
        QStringLiteral("Most participants in the list; while it is full, new ones are not listed "
                       "(default 20000)."),
        QStringLiteral("N"), QString::number(Participants::Limits().maxParticipants));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addOptions(
        {portOption, bindOption, replyPortOption, fromOption, expireOption, maxParticipantsOption});

    QTextStream err(stderr);
    // The lambda prints with the program's prefix and returns 2, so every caller can return its
    // result straight from main.
    const auto fail = [&](const QString &message) {
        err << "mirevo-server: " << message << Qt::endl;
        return 2;
    };
    // Every wrong command line, an unknown option included, ends with status 2.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText());
    // help-all has no option object here, so it is checked by name. showHelp and showVersion both
    // end the program.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (parser.isSet(versionOption))
        parser.showVersion();
    // Arguments that are not options are refused, and the first of them is named.
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1")
                        .arg(parser.positionalArguments().constFirst()));

    PresenceServerOptions options;
    const auto port = parsePort(parser.value(portOption));
    if (!port)
        return fail(
            QStringLiteral("--port wants a port number, not %1").arg(parser.value(portOption)));
    options.port = *port;
    const auto replyPort = parsePort(parser.value(replyPortOption));
    if (!replyPort)
        return fail(QStringLiteral("--reply-port wants a port number, not %1")
                        .arg(parser.value(replyPortOption)));
    options.replyPort = *replyPort;
    // The bind value must parse as an address and be IPv4, so text such as "::1" is refused even
    // though it is a valid address.
    if (!options.bind.setAddress(parser.value(bindOption)) ||
        options.bind.protocol() != QAbstractSocket::IPv4Protocol)
        return fail(
            QStringLiteral("--bind wants an IPv4 address, not %1").arg(parser.value(bindOption)));
    const auto expire = parseDuration(parser.value(expireOption));
    if (!expire)
        return fail(QStringLiteral("--expire wants a duration such as 24h or 90m, not %1")
                        .arg(parser.value(expireOption)));
    options.expireAfter = *expire;
    options.replyFrom = parser.value(fromOption);
    // The sender field is checked once, with an empty message, before listening, so a field that
    // cannot be sent ends the start with status 2.
    if (const QString problem = TNMMsg::checkMessage(options.replyFrom, QString());
        !problem.isEmpty())
        return fail(QStringLiteral("--from cannot be sent: %1").arg(problem));
    bool countOk = false;
    options.limits.maxParticipants = parser.value(maxParticipantsOption).toInt(&countOk);
    // A value that is not a number is refused, and so are 0 and negative numbers.
    if (!countOk || options.limits.maxParticipants < 1)
        return fail(QStringLiteral("--max-participants wants a number from 1, not %1")
                        .arg(parser.value(maxParticipantsOption)));
    // Where the log is the journal (as in the service), the journal stamps each line itself.
    options.stampLogLines = !isJournalStream(STDOUT_FILENO);

    QTextStream out(stdout);
    // The watcher is set up before the server starts, so a signal that comes after listening
    // begins reaches stop().
    UnixSignalWatcher watcher({SIGTERM, SIGINT});
    if (!watcher.isValid())
        return fail(QStringLiteral("cannot watch for SIGTERM"));
    PresenceServer server(options, out);
    if (!server.start()) {
        err << "mirevo-server: cannot listen on " << options.bind.toString() << ':' << options.port
            << ": " << server.errorString() << Qt::endl;
        // A failure to listen ends with status 1, apart from the status 2 of a wrong command line.
        return 1;
    }

    // Only SIGINT and SIGTERM are watched, so any other signal number is reported as SIGTERM.
    QObject::connect(&watcher, &UnixSignalWatcher::received, &server, [&server](int signal) {
        server.stop(signal == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"));
    });
    // After stop() the event loop keeps running until the server emits stopped, so answers under
    // way can send their current message first.
    QObject::connect(&server, &PresenceServer::stopped, &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
