#pragma once
// The answers to queries that are under way: one per asking machine at a time, any number
// of machines side by side (up to a cap), so that a slow or unreachable machine holds up
// no other. A machine that asks again while its answer is under way gets that one answer.

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class Answers : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void()>;
    // Starts the answer to the destination and calls done once it is over, never from
    // inside the call.
    using Start = std::function<void(const QString &destination, Done done)>;

    Answers(Start start, int capacity, QObject *parent = nullptr);

    enum class Queued { Yes, AlreadyUnderWay, Full, Stopped };
    Queued enqueue(const QString &destination);

    int underWay() const { return int(m_underWay.size()); }

    // Starts nothing more; idle() follows once every answer under way is over.
    void stop();

Q_SIGNALS:
    void idle();

private:
    void finish(const QString &destination);

    Start m_start;
    int m_capacity;
    QSet<QString> m_underWay;
    bool m_stopped = false;
};
