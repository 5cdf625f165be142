/*
 * Tracks used bytes under one mutex, with a full flag that has hysteresis. The flag is set when a
 * take fails or reaches the bound, and cleared only when give() brings usage down to half.
 */
#include "net/queuebudget.h"

bool QueueBudget::tryTake(qint64 bytes) {
    const std::lock_guard lock(m_mutex);
    if (m_full || (m_used > 0 && m_used + bytes > m_bound)) {
        m_full = true;
        return false;
    }
    m_used += bytes;
    return true;
}

void QueueBudget::take(qint64 bytes) {
    const std::lock_guard lock(m_mutex);
    m_used += bytes;
    if (m_used >= m_bound)
        m_full = true;
}

void QueueBudget::give(qint64 bytes) {
    bool room = false;
    {
        const std::lock_guard lock(m_mutex);
        m_used -= bytes;
        if (m_full && m_used <= m_bound / 2) {
            m_full = false;
            room = true;
        }
    }
    // The callback runs after the lock is released, so onRoom may call back into the budget.
    if (room && m_onRoom)
        m_onRoom();
}

bool QueueBudget::full() const {
    const std::lock_guard lock(m_mutex);
    return m_full;
}

qint64 QueueBudget::used() const {
    const std::lock_guard lock(m_mutex);
    return m_used;
}
