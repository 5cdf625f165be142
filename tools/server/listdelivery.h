#pragma once
// Delivers the messages of one answer to one machine, each over a connection of its own
// as the message transport sends it, one after another. Works from the event loop without
// waiting in it, so that any number of deliveries run side by side and none holds up
// another. Every step is bounded: a destination that does not connect or does not reply
// ends the delivery with a failure. A destination that keeps a step waiting longer than
// the stall time is stalling: from then on the whole rest of the delivery has a short
// time of its own.

#include "sharedanswer.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QObject>
#include <chrono>

class QTcpSocket;
class QTimer;

class ListDelivery : public QObject {
    Q_OBJECT
public:
    struct Timeouts {
        std::chrono::milliseconds connect;
        std::chrono::milliseconds reply;
        std::chrono::milliseconds stallAfter; // a step waiting this long is a stall
        std::chrono::milliseconds afterStall; // for everything left once stalling
    };

    ListDelivery(const QHostAddress &destination, quint16 port, const AnswerMessages &messages,
                 Timeouts timeouts, QObject *parent = nullptr);

    // Starts with the first message; finished() follows, never from inside this call.
    void start();
    // Sends no message after the one on its way, and ends at once while stalling.
    void stopAfterCurrentMessage();

    int delivered() const { return int(m_next); }

Q_SIGNALS:
    // Once, when the delivery begins to stall.
    void stalled();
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
    void onTick();
    void timedOut();
    static QString stopping();
    void messageDone();
    void fail(const QString &failure);
    void dropSocket();
    void startStep(std::chrono::milliseconds limit);

    QHostAddress m_destination;
    quint16 m_port;
    AnswerMessages m_messages;
    Timeouts m_timeouts;
    qsizetype m_next = 0;
    Stage m_stage = Stage::Idle;
    bool m_stalling = false;
    bool m_stopAfterCurrent = false;
    QTcpSocket *m_socket = nullptr;
    // The limits are checked on a steady tick rather than with a timer for each step, which
    // keeps a thousand deliveries from crowding the event loop's timers.
    QTimer *m_tick;
    QDeadlineTimer m_stepEnd;
    QDeadlineTimer m_stallAt;    // while not stalling yet
    QDeadlineTimer m_stalledEnd; // for everything left, once stalling
};
