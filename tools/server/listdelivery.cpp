#include "listdelivery.h"

#include "net/cp932.h"
#include "net/socketerrortext.h"
#include "net/tnmmsg.h"
#include "net/wirecodec.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace {
// The failures of a connection attempt that the transport reports as "Connection Failed".
bool isConnectFailure(QAbstractSocket::SocketError e) {
    return e == QAbstractSocket::ConnectionRefusedError || e == QAbstractSocket::NetworkError ||
           e == QAbstractSocket::SocketTimeoutError || e == QAbstractSocket::HostNotFoundError;
}
} // namespace

ListDelivery::ListDelivery(const QHostAddress &destination, quint16 port, const QString &fromName,
                           const QStringList &texts, Timeouts timeouts, QObject *parent)
    : QObject(parent), m_destination(destination), m_port(port), m_fromName(fromName),
      m_texts(texts), m_timeouts(timeouts), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ListDelivery::onTimeout);
}

void ListDelivery::start() {
    QTimer::singleShot(0, this, &ListDelivery::sendNext);
}

void ListDelivery::sendNext() {
    if (m_next >= m_texts.size()) {
        m_stage = Stage::Done;
        Q_EMIT finished(QString());
        return;
    }
    if (const QString problem = TNMMsg::checkMessage(m_fromName, m_texts.at(m_next));
        !problem.isEmpty()) {
        fail(problem);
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
    m_timer->start(m_timeouts.connect);
    m_socket->connectToHost(m_destination, m_port);
}

void ListDelivery::onConnected() {
    if (m_stage != Stage::Connecting)
        return;
    m_stage = Stage::AwaitingReply;
    m_timer->start(m_timeouts.reply);
    // The sender field and the text go out in two writes, as the transport sends them.
    m_socket->write(wire::encodeField(cp932::encode(m_fromName).bytes));
    m_socket->write(wire::encodeField(cp932::encode(m_texts.at(m_next)).bytes));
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

void ListDelivery::onTimeout() {
    if (m_stage == Stage::Connecting)
        fail(QStringLiteral("Connection Failed"));
    else if (m_stage == Stage::AwaitingReply)
        fail(sockerr::text(sockerr::TimedOut));
}

void ListDelivery::messageDone() {
    dropSocket();
    ++m_next;
    sendNext();
}

void ListDelivery::fail(const QString &failure) {
    dropSocket();
    m_stage = Stage::Done;
    Q_EMIT finished(failure);
}

void ListDelivery::dropSocket() {
    m_timer->stop();
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}
