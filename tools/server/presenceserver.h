#pragma once
// The presence server's daemon side: listens for announcements and queries, keeps the
// registry, answers each query by posting the list to the machine the query came from, and
// prints one line per event (repeated ones summarised).

#include "answers.h"
#include "participants.h"
#include "sharedanswer.h"

#include "net/presencemessage.h"

#include <QHostAddress>
#include <QObject>
#include <QTextStream>
#include <chrono>
#include <functional>

class LogSummary;
class TNMMSGServ;
class QTimer;

struct PresenceServerOptions {
    QHostAddress bind = QHostAddress::AnyIPv4;
    quint16 port = 6711;
    quint16 replyPort = 6711;
    QString replyFrom; // sender field of the answers; one the wire can carry
    std::chrono::seconds expireAfter = std::chrono::hours(24); // zero: never
    Participants::Limits limits;
    bool stampLogLines = true; // each log line starts with the time
};

class PresenceServer : public QObject {
    Q_OBJECT
public:
    PresenceServer(const PresenceServerOptions &options, QTextStream &log,
                   QObject *parent = nullptr);
    ~PresenceServer() override;

    // Starts listening; false, with the reason in errorString(), when the port cannot be taken.
    bool start();
    QString errorString() const;

    // Sends nothing more; stopped() follows once an answer under way is over.
    void stop(const QString &reason);

Q_SIGNALS:
    void stopped();

private:
    void onMessage(const QString &sFrom, const QString &sMsg, const QHostAddress &peer);
    void announced(const PresenceMessage &message, const QHostAddress &peer);
    void queried(const QHostAddress &peer);
    void answer(const QString &destination, const Answers::Report &report);
    void expireSilent();
    void logEvent(const QString &line);
    // A line about one machine's messages, summarised when that machine repeats itself.
    void logFrom(const QString &kind, const QString &source, const QString &line);

    PresenceServerOptions m_options;
    QTextStream &m_log;
    Participants m_participants;
    SharedAnswer m_sharedAnswer;
    TNMMSGServ *m_listener;
    Answers *m_answers;
    LogSummary *m_summary;
    QTimer *m_expiryTimer;
    bool m_stopping = false;
};
