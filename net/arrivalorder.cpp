#include "net/arrivalorder.h"

void ArrivalOrder::release(std::optional<ListenerEvent> &event) {
    ++m_released;
    if (event)
        m_ready.push_back(std::move(*event));
}

void ArrivalOrder::handOver(std::vector<Entry> &batch) {
    const std::lock_guard lock(m_mutex);
    for (Entry &entry : batch) {
        if (entry.ticket != m_released) {
            m_early.emplace(entry.ticket, std::move(entry.event));
            continue;
        }
        release(entry.event);
        while (!m_early.empty() && m_early.begin()->first == m_released) {
            release(m_early.begin()->second);
            m_early.erase(m_early.begin());
        }
    }
    // Under the lock, so that what one thread releases reaches the sink before what
    // another releases after it.
    if (!m_ready.empty()) {
        m_sink(m_ready);
        m_ready.clear();
    }
}
