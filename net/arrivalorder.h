#pragma once
// Puts the events of the listener's threads back into one order: each event takes a ticket
// at the moment it happens (a message when its reply is about to be sent), and the threads'
// batches are released in ticket order however they interleave. So a message answered before
// another one was even received is always handed over first.

#include "net/listenerevent.h"

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class ArrivalOrder {
public:
    // Called with the events whose predecessors have all been handed over, in ticket order,
    // never on two threads at once; it takes the events out of the vector.
    using Sink = std::function<void(std::vector<ListenerEvent> &)>;

    struct Entry {
        quint64 ticket;
        std::optional<ListenerEvent> event; // empty: the ticket came to nothing
    };

    explicit ArrivalOrder(Sink sink) : m_sink(std::move(sink)) {}

    quint64 takeTicket() { return m_nextTicket.fetch_add(1); }

    // One thread's entries, in the order of their tickets. Every ticket taken must come
    // back once, or the events after it wait forever.
    void handOver(std::vector<Entry> &batch);

private:
    void release(std::optional<ListenerEvent> &event);

    std::atomic<quint64> m_nextTicket{0};
    std::mutex m_mutex;
    quint64 m_released = 0;                                  // the next ticket to release
    std::map<quint64, std::optional<ListenerEvent>> m_early; // waiting for an earlier ticket
    std::vector<ListenerEvent> m_ready;
    Sink m_sink;
};
