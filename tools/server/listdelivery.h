#pragma once
// Delivers the messages of one answer to one machine, each over a connection of its own
// as the message transport sends it, one after another. Works from the event loop without
// waiting in it, so that any number of deliveries run side by side and none holds up
// another. Every step is bounded: a destination that does not connect or does not reply
// ends the delivery with a failure.

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <chrono>

class QTcpSocket;
class QTimer;

class ListDelivery : public QObject {
    Q_OBJECT
public:
    struct Timeouts {
        std::chrono::milliseconds connect;
        std::chrono::milliseconds reply;
    };

    ListDelivery(const QHostAddress &destination, quint16 port, const QString &fromName,
                 const QStringList &texts, Timeouts timeouts, QObject *parent = nullptr);

    // Starts with the first message; finished() follows, never from inside this call.
    void start();

Q_SIGNALS:
    // Every message has been delivered (failure empty), or the delivery stopped at the
    // first that failed: "Connection Failed" or the transport's socket error text.
    void finished(const QString &failure);

private:
    enum class Stage { Idle, Connecting, AwaitingReply, Done };

    void sendNext();
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onTimeout();
    void messageDone();
    void fail(const QString &failure);
    void dropSocket();

    QHostAddress m_destination;
    quint16 m_port;
    QString m_fromName;
    QStringList m_texts;
    Timeouts m_timeouts;
    qsizetype m_next = 0;
    Stage m_stage = Stage::Idle;
    QTcpSocket *m_socket = nullptr;
    QTimer *m_timer;
};
