/*
 * Each message moves the stage from Connecting to AwaitingReply on a fresh socket, then back to
 * Connecting for the next message, and finally to Done. Socket signals advance the stage, while a
 * steady tick checks three deadlines: the current step, the stall point and, once stalling, the
 * end of the whole rest. messageDone() and fail() both drop the socket first. finished() is
 * emitted once, either from sendNext() after the last message or from fail().
 */
#include "listdelivery.h"

#include "net/socketerrortext.h"
#include "net/wirecodec.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {
// The failures of a connection attempt that the transport reports as "Connection Failed".
bool isConnectFailure(QAbstractSocket::SocketError e) {
    return e == QAbstractSocket::ConnectionRefusedError || e == QAbstractSocket::NetworkError ||
           e == QAbstractSocket::SocketTimeoutError || e == QAbstractSocket::HostNotFoundError;
}

// Ticks per shortest limit: how late a limit may be noticed, as a share of it.
constexpr int ticksPerLimit = 5;
} // namespace

ListDelivery::ListDelivery(const QHostAddress &destination, quint16 port,
                           const AnswerMessages &messages, Timeouts timeouts, QObject *parent)
    : QObject(parent), m_destination(destination), m_port(port), m_messages(messages),
      m_timeouts(timeouts), m_tick(new QTimer(this)), m_stalledEnd(QDeadlineTimer::Forever) {
    const auto shortest =
        std::min({timeouts.connect, timeouts.reply, timeouts.stallAfter, timeouts.afterStall});
    // For example, with limits of 5000, 10000, 2000 and 1000 ms the tick is 200 ms. The 1 ms floor
    // keeps very short limits from giving a zero interval.
    m_tick->setInterval(std::max(shortest / ticksPerLimit, std::chrono::milliseconds(1)));
    connect(m_tick, &QTimer::timeout, this, &ListDelivery::onTick);
}

void ListDelivery::start() {
    // Queued, so finished() can never be emitted from inside start().
    QTimer::singleShot(0, this, &ListDelivery::sendNext);
    m_tick->start();
}

void ListDelivery::stopAfterCurrentMessage() {
    m_stopAfterCurrent = true;
    if (m_stalling)
        QTimer::singleShot(0, this, [this] { fail(stopping()); });
}

QString ListDelivery::stopping() {
    return QStringLiteral("the server is stopping");
}

void ListDelivery::sendNext() {
    // A queued call can arrive after fail() has ended the delivery.
    if (m_stage == Stage::Done)
        return;
    if (m_next >= m_messages.textFields.size()) {
        m_stage = Stage::Done;
        m_tick->stop();
        Q_EMIT finished(QString());
        return;
    }
    if (m_stopAfterCurrent) {
        fail(stopping());
        return;
    }
    m_socket = new QTcpSocket(this);
    // A LAN messenger connects directly: no proxy from the environment or the desktop.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QAbstractSocket::connected, this, &ListDelivery::onConnected);
    connect(m_socket, &QIODevice::readyRead, this, &ListDelivery::onReadyRead);
    connect(m_socket, &QAbstractSocket::disconnected, this, &ListDelivery::onDisconnected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &ListDelivery::onError);
    m_stage = Stage::Connecting;
    startStep(m_timeouts.connect);
    m_socket->connectToHost(m_destination, m_port);
}

void ListDelivery::startStep(std::chrono::milliseconds limit) {
    // Each step gets its own deadline. The stall clock restarts with each step only until stalling
    // begins; after that, m_stalledEnd bounds everything left.
    m_stepEnd.setRemainingTime(limit);
    if (!m_stalling)
        m_stallAt.setRemainingTime(m_timeouts.stallAfter);
}

void ListDelivery::onConnected() {
    // Ignores a connected signal that arrives in any other stage.
    if (m_stage != Stage::Connecting)
        return;
    m_stage = Stage::AwaitingReply;
    startStep(m_timeouts.reply);
    // The sender field and the text go out in two writes, as the transport sends them.
    m_socket->write(m_messages.senderField);
    m_socket->write(m_messages.textFields.at(m_next));
}

void ListDelivery::onReadyRead() {
    // The reply is never examined, only awaited.
    if (m_stage == Stage::AwaitingReply && m_socket->bytesAvailable() >= wire::ReplyBytes)
        messageDone();
}

void ListDelivery::onDisconnected() {
    // A peer that closes before its reply has still taken the message.
    if (m_stage == Stage::AwaitingReply)
        messageDone();
}

void ListDelivery::onError(QAbstractSocket::SocketError error) {
    switch (m_stage) {
    case Stage::Connecting:
        fail(isConnectFailure(error) ? QStringLiteral("Connection Failed") : sockerr::text(error));
        break;
    case Stage::AwaitingReply:
        // A peer that closed, or whose reply bytes already arrived, has taken the message, so the
        // error is not a failure.
        if (error == QAbstractSocket::RemoteHostClosedError ||
            m_socket->bytesAvailable() >= wire::ReplyBytes)
            messageDone();
        else
            fail(sockerr::text(error));
        break;
    case Stage::Idle:
    case Stage::Done:
        break;
    }
}

void ListDelivery::onTick() {
    if (m_stage != Stage::Connecting && m_stage != Stage::AwaitingReply)
        return;
    // Once stalling, both the step deadline and the shorter post-stall deadline apply; whichever
    // expires first ends the delivery.
    if (m_stepEnd.hasExpired() || m_stalledEnd.hasExpired()) {
        timedOut();
    } else if (!m_stalling && m_stallAt.hasExpired()) {
        m_stalling = true;
        m_stalledEnd.setRemainingTime(m_timeouts.afterStall);
        Q_EMIT stalled();
        // Stopping waits for no machine that stalls.
        if (m_stopAfterCurrent)
            fail(stopping());
    }
}

void ListDelivery::timedOut() {
    if (m_stage == Stage::Connecting)
        fail(QStringLiteral("Connection Failed"));
    else
        fail(sockerr::text(sockerr::TimedOut));
}

void ListDelivery::messageDone() {
    // The old socket is dropped before the next one is created, so its late signals cannot act on
    // the new message.
    dropSocket();
    ++m_next;
    sendNext();
}

void ListDelivery::fail(const QString &failure) {
    if (m_stage == Stage::Done)
        return;
    dropSocket();
    m_tick->stop();
    m_stage = Stage::Done;
    Q_EMIT finished(failure);
}

void ListDelivery::dropSocket() {
    if (!m_socket)
        return;
    // Disconnecting first keeps the signals that abort() may emit from re-entering these handlers.
    // deleteLater is used because this can run inside one of the socket's own signals.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}
