#pragma once
// The message listener: accepts connections on threads of its own, reads the two counted
// fields, writes the reply and hands each message to the owner's thread in arrival order.
// The reply is sent only for a message that will be handed over: what waits for the owner's
// thread is bounded, and while the bound is reached the listener reads and accepts nothing
// (the senders wait, and give up after their own time).

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <chrono>

class MessageKeeper;

class TNMMSGServ : public QObject {
    Q_OBJECT
public:
    // Bounds that keep idle or slow peers from holding the listener.
    struct Limits {
        std::chrono::milliseconds readTimeout{30000}; // accept to both fields read
        std::chrono::milliseconds lingerAfterReply{30000};
        int maxConnections = 20000;      // the oldest answered, else unfinished, one makes room
        int threads = 0;                 // network threads; 0: one per CPU, at most 4
        qint64 maxQueuedBytes = 8 << 20; // answered and not yet handled by the owner's thread
    };

    enum class Answering { AtOnce, OnRequest };

    explicit TNMMSGServ(QObject *parent = nullptr);
    TNMMSGServ(Limits limits, QObject *parent = nullptr);
    ~TNMMSGServ() override; // closes the listening socket and every open connection

    quint16 Port = 6711;

    // Starts listening on the address (every local IPv4 address by default) and Port.
    // Returns false, with errorString() set, when the port cannot be taken. With
    // Answering::OnRequest, senders wait in the socket's backlog until startAnswering().
    bool listen(const QHostAddress &address = QHostAddress::AnyIPv4,
                Answering answering = Answering::AtOnce);
    void startAnswering();
    // Before listen(): each message is given to the keeper, and kept, before its sender is
    // answered. The keeper outlives the listener.
    void keepBeforeAnswering(MessageKeeper *keeper);
    bool isListening() const;
    quint16 serverPort() const; // the port actually bound (useful with Port = 0)
    QString errorString() const;
    // Bytes of the messages answered and not yet handled (for tests and measurements).
    qint64 queuedBytes() const;

Q_SIGNALS:
    void OnClientContact();
    // peer is the connecting machine's address; handlers may take only the first two.
    void OnMSG(const QString &sFrom, const QString &sMsg, const QHostAddress &peer);

private:
    struct Private;
    Private *d;
};
