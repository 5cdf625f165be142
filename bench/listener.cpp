// A headless message listener for load measurements: the product's TNMMSGServ with its
// real limits, each message delivered to this (the owner's) thread and counted there as
// the window's handler would receive it, with nothing printed per message.
// On SIGTERM or SIGINT it prints its counts and its peak resident memory, and exits 0.
//
// With --history DIR every message is also kept in a message history in DIR before it is
// answered, as the client does.
//
// With --stall-ms MS the owner's thread stops for MS ms at the first message and then at
// every --stall-every'th one, as a window's thread does when its display server stalls: what
// the listener holds meanwhile, and gives back afterwards, shows in its memory.
//
// usage: listener [--bind ADDR] [--port N] [--history DIR] [--stall-ms MS [--stall-every N]]
//        (default 127.0.0.1, port 16712)

#include "history/historystore.h"
#include "net/tnmmsgserv.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// "VmHWM" or "VmRSS" of this process in kB.
QByteArray residentKb(const QByteArray &field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return "?";
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().chopped(3).trimmed(); // "1234 kB"
    }
    return "?";
}

} // namespace

int main(int argc, char *argv[]) {
    // Blocked before any thread starts, so that every thread inherits the mask and the
    // signals arrive only through the descriptor read on this thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        std::perror("listener: signalfd");
        return 2;
    }

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({u"bind"_s, u"IPv4 address to listen on."_s, u"ADDR"_s, u"127.0.0.1"_s});
    parser.addOption({u"port"_s, u"Port to listen on."_s, u"N"_s, u"16712"_s});
    parser.addOption({u"history"_s, u"Keep a message history in this folder."_s, u"DIR"_s});
    parser.addOption(
        {u"stall-ms"_s, u"Stop the owner's thread this long now and then."_s, u"MS"_s, u"0"_s});
    parser.addOption({u"stall-every"_s, u"Messages between two stops."_s, u"N"_s, u"100000"_s});
    parser.process(app);
    bool portOk = false;
    const uint port = parser.value(u"port"_s).toUInt(&portOk);
    const QHostAddress address(parser.value(u"bind"_s));
    if (!portOk || port > 65535 || address.protocol() != QAbstractSocket::IPv4Protocol) {
        std::fprintf(stderr, "listener: bad --port or --bind\n");
        return 2;
    }

    std::unique_ptr<HistoryStore> history;
    if (parser.isSet(u"history"_s))
        history =
            std::make_unique<HistoryStore>(parser.value(u"history"_s), HistoryStore::Bounds{});
    TNMMSGServ server(TNMMSGServ::Limits{});
    server.Port = quint16(port);
    server.keepBeforeAnswering(history.get());

    quint64 contacts = 0, messages = 0, textBytes = 0;
    QObject owner;
    QObject::connect(&server, &TNMMSGServ::OnClientContact, &owner, [&contacts] { ++contacts; });
    const auto stall = std::chrono::milliseconds(parser.value(u"stall-ms"_s).toLongLong());
    const quint64 stallEvery = std::max(1ULL, parser.value(u"stall-every"_s).toULongLong());
    QObject::connect(
        &server, &TNMMSGServ::OnMSG, &owner,
        [&messages, &textBytes, stall, stallEvery](const QString &sFrom, const QString &sMsg) {
            if (stall.count() > 0 && messages % stallEvery == 0)
                std::this_thread::sleep_for(stall);
            ++messages;
            textBytes += quint64(sFrom.size() + sMsg.size());
        });

    QSocketNotifier stopNotifier(stopFd, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [stopFd] {
        signalfd_siginfo info;
        (void)!::read(stopFd, &info, sizeof info);
        QCoreApplication::quit();
    });

    // Answering starts after the line below is out: whoever waits for the first answer
    // finds the pid in it.
    if (!server.listen(address, TNMMSGServ::Answering::OnRequest)) {
        std::fprintf(stderr, "listener: cannot listen on %s:%u: %s\n",
                     qPrintable(address.toString()), port, qPrintable(server.errorString()));
        return 1;
    }
    std::fprintf(stderr, "listener: pid %d listening %s:%u\n", int(::getpid()),
                 qPrintable(address.toString()), unsigned(server.serverPort()));
    server.startAnswering();
    QCoreApplication::exec();

    std::printf("listener: messages %llu contacts %llu text_chars %llu peak_rss_kb %s rss_kb %s\n",
                static_cast<unsigned long long>(messages),
                static_cast<unsigned long long>(contacts),
                static_cast<unsigned long long>(textBytes), residentKb("VmHWM").constData(),
                residentKb("VmRSS").constData());
    std::fflush(stdout);
    return 0;
}
