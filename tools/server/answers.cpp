/*
 * Keeps at most one answer per destination and hands destinations to the Start callback, up to
 * limits.running at a time. The rest queue first come first served in two lists, with destinations
 * that last stalled placed behind the others. Each run's report callback leads to report(), which
 * frees a running place on a stall or on Done and then pulls from the queues through
 * startWaiting(). After stop(), nothing more starts and idle() is emitted once no answer is under
 * way.
 */
#include "answers.h"

#include <QPointer>
#include <QTimer>

Answers::Answers(Start start, Limits limits, QObject *parent)
    : QObject(parent), m_start(std::move(start)), m_limits(limits) {}

Answers::Queued Answers::enqueue(const QString &destination) {
    if (m_stopped)
        return Queued::Stopped;
    if (m_underWay.contains(destination) || m_waiting.contains(destination))
        return Queued::AlreadyUnderWay;
    // A query starts at once only when nothing is waiting, so a newcomer cannot overtake queued
    // ones even if a place is free.
    if (m_running < m_limits.running && m_waiting.isEmpty()) {
        run(destination);
        return Queued::Started;
    }
    if (m_waiting.size() >= m_limits.waiting)
        return Queued::Full;
    (m_stalling.contains(destination) ? m_waitingStalling : m_waitingPrompt).append(destination);
    m_waiting.insert(destination);
    return Queued::Waiting;
}

QStringList Answers::stop() {
    m_stopped = true;
    const QStringList dropped = m_waitingPrompt + m_waitingStalling;
    m_waitingPrompt.clear();
    m_waitingStalling.clear();
    m_waiting.clear();
    if (m_underWay.isEmpty())
        QTimer::singleShot(0, this, &Answers::idle);
    return dropped;
}

void Answers::run(const QString &destination) {
    m_underWay.insert(destination, false);
    ++m_running;
    // The QPointer turns a report that arrives after this object is destroyed into a no-op.
    m_start(destination, [self = QPointer<Answers>(this), destination](Event event) {
        if (self)
            self->report(destination, event);
    });
}

void Answers::report(const QString &destination, Event event) {
    const auto found = m_underWay.find(destination);
    if (found == m_underWay.end())
        return;
    const bool stalled = found.value();
    switch (event) {
    case Event::Stalled:
        // A second Stalled is ignored, so the answer's running place is not given back twice.
        if (stalled)
            return;
        found.value() = true;
        --m_running;
        // When the set is full, one remembered machine is dropped to make room. A QSet has no
        // defined order, so which one is arbitrary.
        if (m_stalling.size() >= m_limits.remembered)
            m_stalling.erase(m_stalling.begin());
        m_stalling.insert(destination);
        break;
    case Event::Done:
        m_underWay.erase(found);
        // A stalled answer already freed its place when it stalled. Its machine also stays in
        // m_stalling, so that machine's next query waits behind prompt ones.
        if (!stalled) {
            --m_running;
            m_stalling.remove(destination);
        }
        break;
    }
    startWaiting();
    if (m_stopped && m_underWay.isEmpty() && event == Event::Done)
        Q_EMIT idle();
}

void Answers::startWaiting() {
    while (m_running < m_limits.running && !m_waiting.isEmpty()) {
        // The prompt queue is always emptied before any stalling machine is started.
        QList<QString> &queue = m_waitingPrompt.isEmpty() ? m_waitingStalling : m_waitingPrompt;
        const QString next = queue.takeFirst();
        m_waiting.remove(next);
        run(next);
    }
}
