#pragma once
// The answers to queries: one per asking machine at a time, many machines side by side, so
// that a slow or unreachable machine holds up no other. A machine that asks again while its
// answer is waiting or under way gets that one answer.
//
// Beyond the answers that may run side by side, queries wait their turn, first come first
// served; none is refused. An answer that stalls (its machine does not take a message in
// time) gives its place to the next one, and is left to end on its own short time. A machine
// whose last answer stalled waits behind every machine whose did not.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class Answers : public QObject {
    Q_OBJECT
public:
    enum class Event { Stalled, Done };
    // How a running answer reports back; Done ends it. Never called from inside Start.
    using Report = std::function<void(Event)>;
    using Start = std::function<void(const QString &destination, Report report)>;

    struct Limits {
        int running = 512;      // answers side by side, not counting stalled ones
        int waiting = 65536;    // queries waiting their turn
        int remembered = 65536; // machines remembered as stalling
    };

    Answers(Start start, Limits limits, QObject *parent = nullptr);

    enum class Queued { Started, Waiting, AlreadyUnderWay, Full, Stopped };
    Queued enqueue(const QString &destination);

    int underWay() const { return int(m_underWay.size()); }
    int waiting() const { return int(m_waitingPrompt.size() + m_waitingStalling.size()); }

    // Starts nothing more and returns the queries that were waiting; idle() follows once
    // every answer under way is over.
    QStringList stop();

Q_SIGNALS:
    void idle();

private:
    void report(const QString &destination, Event event);
    void startWaiting();
    void run(const QString &destination);

    Start m_start;
    Limits m_limits;
    QHash<QString, bool> m_underWay; // destination: whether it stalled
    int m_running = 0;               // under way and not stalled
    QList<QString> m_waitingPrompt;
    QList<QString> m_waitingStalling;
    QSet<QString> m_waiting;
    QSet<QString> m_stalling; // machines whose last answer stalled
    bool m_stopped = false;
};
