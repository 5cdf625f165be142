#include "answers.h"

#include <QPointer>
#include <QTimer>

Answers::Answers(Start start, int capacity, QObject *parent)
    : QObject(parent), m_start(std::move(start)), m_capacity(capacity) {}

Answers::Queued Answers::enqueue(const QString &destination) {
    if (m_stopped)
        return Queued::Stopped;
    if (m_underWay.contains(destination))
        return Queued::AlreadyUnderWay;
    if (m_underWay.size() >= m_capacity)
        return Queued::Full;
    m_underWay.insert(destination);
    m_start(destination, [self = QPointer<Answers>(this), destination] {
        if (self)
            self->finish(destination);
    });
    return Queued::Yes;
}

void Answers::stop() {
    m_stopped = true;
    if (m_underWay.isEmpty())
        QTimer::singleShot(0, this, &Answers::idle);
}

void Answers::finish(const QString &destination) {
    m_underWay.remove(destination);
    if (m_stopped && m_underWay.isEmpty())
        Q_EMIT idle();
}
