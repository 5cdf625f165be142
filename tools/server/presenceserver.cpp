/*
 * Runs the presence server. Messages from the listener are parsed and dispatched either to
 * announcements, which change the registry, or to queries, which are queued in Answers. When
 * Answers starts a query, answer() creates a ListDelivery that sends the current list to the
 * asking address and reports back when it stalls and when it is done. Lines about a peer go
 * through LogSummary, keyed by kind and peer address. stop() stops listening, gives up waiting
 * queries and lets each delivery end after its current message; stopped is emitted once Answers
 * reports idle.
 */
#include "presenceserver.h"

#include "answers.h"
#include "duration.h"
#include "listdelivery.h"
#include "logsummary.h"
#include "peeraddress.h"

#include "net/tnmmsgserv.h"

#include <QTimer>
#include <algorithm>

using namespace std::chrono_literals;

namespace {
// LAN timeouts for each message of an answer; a machine that keeps one waiting for a second
// is stalling and has four more for the rest of its answer.
const ListDelivery::Timeouts answerTimeouts{5s, 10s, 1s, 4s};

// Lines of one kind from one machine are printed at most once in this time, with a count.
constexpr std::chrono::seconds logWindow = 1s;

// A received text made safe for one log line: quoted, control characters escaped, shortened.
QString printable(const QString &text) {
    // Example: a 200-character text shows its first 80 characters, then "... (200 characters)".
    constexpr qsizetype maxChars = 80;
    QString out = QStringLiteral("\"");
    for (QChar c : text.left(maxChars)) {
        if (c == u'"' || c == u'\\')
            out += u'\\' + QString(c);
        else if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += u'"';
    if (text.size() > maxChars)
        out += QStringLiteral("... (%1 characters)").arg(text.size());
    return out;
}

QString describe(const QString &computer, const QString &address) {
    return QStringLiteral("%1 %2").arg(printable(computer), address);
}
} // namespace

PresenceServer::PresenceServer(const PresenceServerOptions &options, QTextStream &log,
                               QObject *parent)
    : QObject(parent), m_options(options), m_log(log),
      m_participants([] { return QDateTime::currentDateTime(); }, options.expireAfter,
                     options.limits),
      m_sharedAnswer(options.replyFrom), m_listener(new TNMMSGServ(this)),
      m_answers(new Answers([this](const QString &destination,
                                   const Answers::Report &report) { answer(destination, report); },
                            {}, this)),
      m_summary(new LogSummary([this](const QString &line) { logEvent(line); }, logWindow, this)),
      m_expiryTimer(new QTimer(this)) {
    // Only the port is set here; listening begins in start() on the bind address.
    m_listener->Port = options.port;
    connect(m_listener, &TNMMSGServ::OnMSG, this, &PresenceServer::onMessage);
    connect(m_answers, &Answers::idle, this, [this] {
        // Answers can go idle at any time; only during a stop does idle end the server. Held lines
        // are flushed before "stopped", so they appear ahead of it.
        if (m_stopping) {
            m_summary->flush();
            logEvent(QStringLiteral("stopped"));
            Q_EMIT stopped();
        }
    });

    if (options.expireAfter > 0s) {
        // The interval is half the expiry time, kept between 1 s and 60 s. For example, 24h would
        // give 12h and becomes 60s, and 1s would give 500 ms and becomes 1s. With no expiry the
        // timer is never connected or started.
        const auto interval =
            std::clamp<std::chrono::milliseconds>(options.expireAfter / 2, 1s, 60s);
        m_expiryTimer->setInterval(interval);
        connect(m_expiryTimer, &QTimer::timeout, this, &PresenceServer::expireSilent);
    }
}

PresenceServer::~PresenceServer() = default;

bool PresenceServer::start() {
    // On failure nothing has been logged and the timer is not running; errorString() tells why.
    if (!m_listener->listen(m_options.bind))
        return false;
    const QString expiry = m_options.expireAfter > 0s
                               ? QStringLiteral("participants silent for %1 are dropped")
                                     .arg(formatDuration(m_options.expireAfter))
                               : QStringLiteral("participants never expire");
    logEvent(QStringLiteral("listening on %1:%2, answers go to port %3, %4")
                 .arg(m_options.bind.toString())
                 .arg(m_listener->serverPort())
                 .arg(m_options.replyPort)
                 .arg(expiry));
    if (m_options.expireAfter > 0s)
        m_expiryTimer->start();
    return true;
}

QString PresenceServer::errorString() const {
    return m_listener->errorString();
}

void PresenceServer::stop(const QString &reason) {
    // A second signal during a stop is ignored, so the stop is not begun or logged twice.
    if (m_stopping)
        return;
    m_stopping = true;
    // The flush puts held-back counts ahead of the "stopping" line.
    m_summary->flush();
    logEvent(QStringLiteral("stopping on %1").arg(reason));
    // Once this is disconnected, no message received during the stop reaches the registry or the
    // queue.
    disconnect(m_listener, &TNMMSGServ::OnMSG, this, &PresenceServer::onMessage);
    m_expiryTimer->stop();
    // Queries still waiting are given up, and each one is logged under its own address.
    for (const QString &destination : m_answers->stop())
        logFrom(QStringLiteral("query"), destination,
                QStringLiteral("query from %1 not answered: stopping").arg(destination));
    // Each answer under way ends with the message on its way.
    for (ListDelivery *delivery : findChildren<ListDelivery *>(Qt::FindDirectChildrenOnly))
        delivery->stopAfterCurrentMessage();
}

void PresenceServer::onMessage(const QString &sFrom, const QString &sMsg,
                               const QHostAddress &peer) {
    const PresenceMessage message = parsePresenceMessage(sMsg);
    // The address is empty when the peer has no IPv4 address, and a malformed message is then
    // summarized under the empty source.
    const QString peerAddress = peerIPv4(peer);
    switch (message.kind) {
    case PresenceMessage::Kind::Connected:
    case PresenceMessage::Kind::Disconnected:
        announced(message, peer);
        break;
    case PresenceMessage::Kind::Query:
        queried(peer);
        break;
    case PresenceMessage::Kind::Malformed:
        logFrom(QStringLiteral("ignored"), peerAddress,
                QStringLiteral("ignored a message from %1 (sender field %2): %3")
                    .arg(peerAddress, printable(sFrom), printable(sMsg)));
        break;
    }
}

void PresenceServer::announced(const PresenceMessage &message, const QHostAddress &peer) {
    // A client without an address of its own, or that only knows a loopback address, is
    // listed under the address its connection came from.
    const QString peerAddress = peerIPv4(peer);
    // The listed address is the registry key, while peerAddress is the source used for the
    // per-source limit and the disconnect check.
    const QString address = listedAddress(message.address, peer);
    const QString who = describe(message.computer, address);
    if (message.kind == PresenceMessage::Kind::Connected) {
        const Participants::Connected result =
            m_participants.connect(message.computer, address, peerAddress);
        // The entry that gave way is logged before the line for the new entry.
        if (result.madeRoom)
            logFrom(QStringLiteral("connected"), peerAddress,
                    QStringLiteral("dropped %1 to make room: %2 entries from %3")
                        .arg(describe(result.madeRoom->computer, result.madeRoom->address))
                        .arg(m_participants.limits().maxPerSource)
                        .arg(peerAddress));
        switch (result.change) {
        case Participants::Change::Full:
            logFrom(QStringLiteral("connected"), peerAddress,
                    QStringLiteral("not listed %1: the list is full (%2 participants)")
                        .arg(who)
                        .arg(m_participants.size()));
            break;
        case Participants::Change::Renewed:
            logFrom(QStringLiteral("connected"), peerAddress,
                    QStringLiteral("connected again %1").arg(who));
            break;
        // connect() gives only Full, Renewed or Added, so this covers Added.
        default:
            logFrom(QStringLiteral("connected"), peerAddress,
                    QStringLiteral("connected %1").arg(who));
            break;
        }
    } else if (m_participants.disconnect(message.computer, address, peerAddress) ==
               Participants::Change::Removed) {
        logFrom(QStringLiteral("disconnected"), peerAddress,
                QStringLiteral("disconnected %1").arg(who));
    } else {
        logFrom(QStringLiteral("disconnected"), peerAddress,
                QStringLiteral("disconnected %1 (was not a participant)").arg(who));
    }
}

// The list goes to the address the query came from, whatever its sender field says, so
// that nobody can have it sent to another machine.
void PresenceServer::queried(const QHostAddress &peer) {
    const QString query = QStringLiteral("query");
    const QString peerAddress = peerIPv4(peer);
    // With no IPv4 peer there is nothing to answer or key a summary on, so the line goes straight
    // to the log.
    if (peerAddress.isEmpty()) {
        logEvent(
            QStringLiteral("query from %1 ignored: no address to answer").arg(peer.toString()));
        return;
    }
    // A query keeps the sender's entry alive even when the query itself is refused below.
    m_participants.seen(peerAddress);
    switch (m_answers->enqueue(peerAddress)) {
    case Answers::Queued::Started:
    case Answers::Queued::Waiting:
        break;
    case Answers::Queued::AlreadyUnderWay:
        logFrom(query, peerAddress,
                QStringLiteral("query from %1: its answer is already under way").arg(peerAddress));
        break;
    case Answers::Queued::Full:
        logFrom(query, peerAddress,
                QStringLiteral("query from %1 not answered: too many queries waiting")
                    .arg(peerAddress));
        break;
    case Answers::Queued::Stopped:
        logFrom(query, peerAddress,
                QStringLiteral("query from %1 not answered: stopping").arg(peerAddress));
        break;
    }
}

void PresenceServer::answer(const QString &destination, const Answers::Report &report) {
    // Expiring here keeps silent participants out of the list even between timer ticks.
    expireSilent();
    const AnswerMessages messages =
        m_sharedAnswer.current(m_participants, QDateTime::currentDateTime());
    auto *delivery = new ListDelivery(QHostAddress(destination), m_options.replyPort, messages,
                                      answerTimeouts, this);
    connect(delivery, &ListDelivery::stalled, this, [report] { report(Answers::Event::Stalled); });
    connect(
        delivery, &ListDelivery::finished, this,
        [this, delivery, destination, listed = messages.listed, report](const QString &failure) {
            if (failure.isEmpty())
                logFrom(QStringLiteral("query"), destination,
                        QStringLiteral("query from %1 answered (%2 in the list)")
                            .arg(destination)
                            .arg(listed));
            else
                logFrom(QStringLiteral("query"), destination,
                        QStringLiteral("query from %1 failed: %2").arg(destination, failure));
            // deleteLater is used because the delivery is still emitting finished while this runs.
            delivery->deleteLater();
            // Done lets Answers go on to the next query in its queue.
            report(Answers::Event::Done);
        });
    delivery->start();
}

void PresenceServer::expireSilent() {
    for (const Participant &p : m_participants.expire()) {
        // An expiry is summarized under the source that announced the entry, not under the listed
        // address.
        logFrom(QStringLiteral("expired"), p.source,
                QStringLiteral("expired %1 (silent since %2)")
                    .arg(describe(p.computer, p.address), p.lastSeen.toString(Qt::ISODate)));
    }
}

void PresenceServer::logFrom(const QString &kind, const QString &source, const QString &line) {
    m_summary->add(kind, source, line);
}

void PresenceServer::logEvent(const QString &line) {
    // The timestamp is left out when the journal stamps each line itself.
    if (m_options.stampLogLines)
        m_log << QDateTime::currentDateTime().toString(Qt::ISODate) << u' ';
    m_log << line << Qt::endl;
}
