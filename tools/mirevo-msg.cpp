// mirevo-msg: the message transport on the command line.
//   mirevo-msg send [--from FIELD] [--port N] HOST [TEXT]   posts one message
//   mirevo-msg listen [--bind ADDR] [--port N]             prints every message received
//   mirevo-msg [COMMAND] --help | --version                 prints on standard output, status 0

#include "net/tnmmsg.h"
#include "net/tnmmsgserv.h"
#include "platform/openfilelimit.h"
#include "platform/unixsignalwatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Writes the text to standard error after the program name and returns 2, the status used for a
// wrong command line or a setup failure.
int fail(const QString &text) {
    QTextStream(stderr) << "mirevo-msg: " << text << '\n';
    return 2;
}

// A port from 1 to 65535, as mirevo-server takes it.
std::optional<quint16> parsePort(const QCommandLineParser &parser, const QCommandLineOption &option,
                                 quint16 fallback) {
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    // toUInt fails on anything but a plain unsigned number, so "abc" and "-1" give nullopt; "0"
    // and "70000" parse but are then rejected by the range check.
    const uint port = parser.value(option).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

const QString usage = u"usage: mirevo-msg send [--from FIELD] [--port N] HOST [TEXT]\n"
                      "       mirevo-msg listen [--bind ADDR] [--port N]\n"
                      "       mirevo-msg --help | --version"_s;

// Reads the command line; false (after the message, for status 2) when it is wrong, an
// unknown option included. Help or the version is printed on standard output and the
// program ends with status 0.
bool parseArguments(QCommandLineParser &parser, const QStringList &arguments) {
    // parse() is used rather than process(), so an unknown option is reported here and the caller
    // returns 2 instead of the program ending on its own. The help and version options are added
    // to each command's own parser.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    if (!parser.parse(arguments)) {
        fail(parser.errorText());
        return false;
    }
    // showHelp(0) and showVersion() end the program with status 0 and never return.
    if (parser.isSet(help) || parser.isSet(u"help-all"_s))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();
    return true;
}

// Backslash, newline, carriage return and tab as \\ \n \r \t: one message, one line.
QString escaped(const QString &text) {
    // The backslash is doubled first, so the escaping can be undone: "a\tb\" becomes "a\\tb\\\\"
    // with the tab written as backslash and t. The reserve is only a lower bound, because each
    // escape adds a character.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += u"\\\\"_s;
            break;
        case '\n':
            out += u"\\n"_s;
            break;
        case '\r':
            out += u"\\r"_s;
            break;
        case '\t':
            out += u"\\t"_s;
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

int send(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Posts one message and waits for the reply."_s);
    const QCommandLineOption from(u"from"_s, u"The sender field (empty by default)."_s, u"FIELD"_s);
    const QCommandLineOption port(u"port"_s, u"The destination port (6711)."_s, u"N"_s);
    parser.addOptions({from, port});
    parser.addPositionalArgument(u"send"_s, u"The command."_s);
    parser.addPositionalArgument(u"HOST"_s, u"Host name or dotted IPv4 address."_s);
    parser.addPositionalArgument(u"TEXT"_s, u"The text; read from standard input when absent."_s,
                                 u"[TEXT]"_s);
    if (!parseArguments(parser, arguments))
        return 2;
    const QStringList positional = parser.positionalArguments();
    // The command word "send" is itself the first positional argument, so two means HOST alone and
    // three means HOST and TEXT.
    if (positional.size() < 2 || positional.size() > 3)
        return fail(u"usage: mirevo-msg send [--from FIELD] [--port N] HOST [TEXT]"_s);
    const std::optional<quint16> destinationPort = parsePort(parser, port, 6711);
    if (!destinationPort)
        return fail(u"not a port number: %1"_s.arg(parser.value(port)));

    QString text;
    if (positional.size() == 3) {
        text = positional.at(2);
    } else {
        // Standard input is read to its end. One trailing LF or CRLF is removed, so the output of
        // "echo hi" is sent as "hi"; any earlier newlines stay in the text.
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return fail(u"cannot read standard input"_s);
        text = QString::fromUtf8(in.readAll());
        if (text.endsWith(u'\n'))
            text.chop(text.endsWith(u"\r\n"_s) ? 2 : 1);
    }

    // A failure to post is reported as ESockError and ends with status 1, which keeps it apart
    // from the command-line status 2.
    TNMMsg client;
    client.Host = positional.at(1);
    client.Port = *destinationPort;
    client.FromName = parser.value(from);
    try {
        client.PostIt(text);
    } catch (const ESockError &e) {
        QTextStream(stderr) << e.text() << '\n';
        return 1;
    }
    return 0;
}

int listen(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Prints every message received, one line each: the sender field, a tab, the text."_s);
    const QCommandLineOption bind(u"bind"_s, u"The local IPv4 address (all by default)."_s,
                                  u"ADDR"_s);
    const QCommandLineOption port(u"port"_s, u"The listening port (6711)."_s, u"N"_s);
    parser.addOptions({bind, port});
    parser.addPositionalArgument(u"listen"_s, u"The command."_s);
    if (!parseArguments(parser, arguments))
        return 2;
    // The single positional argument allowed is the word "listen" itself.
    if (parser.positionalArguments().size() != 1)
        return fail(u"usage: mirevo-msg listen [--bind ADDR] [--port N]"_s);
    const std::optional<quint16> listenPort = parsePort(parser, port, 6711);
    if (!listenPort)
        return fail(u"not a port number: %1"_s.arg(parser.value(port)));
    // Without --bind, the server listens on every IPv4 address. An address that cannot be parsed
    // ends the program with status 2.
    QHostAddress address = QHostAddress::AnyIPv4;
    if (parser.isSet(bind) && !address.setAddress(parser.value(bind)))
        return fail(u"not an address: %1"_s.arg(parser.value(bind)));

    // SIGINT and SIGTERM end the event loop normally, so the final flush after exec() still runs
    // and the status is 0.
    UnixSignalWatcher stopSignals({SIGINT, SIGTERM});
    if (!stopSignals.isValid())
        return fail(u"cannot set up signal handling"_s);
    QObject::connect(&stopSignals, &UnixSignalWatcher::received, qApp, &QCoreApplication::quit);

    raiseOpenFileLimit();

    TNMMSGServ server;
    server.Port = *listenPort;
    // Lines are written in batches: one flush after each run of messages delivered together.
    QTimer flush;
    // A zero-interval single-shot timer fires once the event loop has handled the events already
    // pending. Every message delivered in that pass therefore shares one fflush.
    flush.setSingleShot(true);
    flush.setInterval(0);
    QObject::connect(&flush, &QTimer::timeout, &server, [] { std::fflush(stdout); });
    QObject::connect(&server, &TNMMSGServ::OnMSG, &server,
                     [&flush](const QString &sFrom, const QString &sMsg, const QHostAddress &) {
                         // For example, sender "bob" and text "hi" plus a newline plus "there"
                         // give the line: bob, a tab, "hi\nthere" with the newline escaped, then a
                         // newline.
                         const QByteArray line =
                             (escaped(sFrom) + u'\t' + escaped(sMsg) + u'\n').toUtf8();
                         std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
                         // The timer is started only when it is idle, so a run of messages arms it
                         // once.
                         if (!flush.isActive())
                             flush.start();
                     });
    if (!server.listen(address))
        return fail(u"cannot listen on %1 port %2: %3"_s.arg(address.toString())
                        .arg(*listenPort)
                        .arg(server.errorString()));
    // Status goes to standard error so that standard output carries only message lines.
    // serverPort() reports the port actually bound.
    QTextStream(stderr) << "mirevo-msg: listening on " << address.toString() << " port "
                        << server.serverPort() << Qt::endl;
    QCoreApplication::exec();
    // Writes out any lines still buffered from messages that arrived after the last flush tick.
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"mirevo-msg"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(MIREVO_VERSION));
    const QStringList arguments = QCoreApplication::arguments();
    // Only "send" and "listen" pass the whole argument list on; their parsers read the command
    // word as the first positional argument.
    const QString command = arguments.size() > 1 ? arguments.at(1) : QString();
    if (command == u"send")
        return send(arguments);
    if (command == u"listen")
        return listen(arguments);
    // Top-level help and version are honoured only as the sole argument. "mirevo-msg --help
    // extra", no argument at all, or an unknown command falls through to the usage text and status
    // 2.
    if (arguments.size() == 2 && (command == u"--help" || command == u"-h")) {
        QTextStream(stdout)
            << "Sends and receives Mirevo messages.\n\n"
            << usage << "\n\nmirevo-msg COMMAND --help describes the options of a command.\n";
        return 0;
    }
    if (arguments.size() == 2 && (command == u"--version" || command == u"-v")) {
        QTextStream(stdout) << "mirevo-msg " << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    return fail(usage);
}
