#pragma once
// The bound, in bytes, on what the listener has answered and the owner's thread has not yet
// handled. The listener's threads take from it before they answer a message; the owner's
// thread gives back once a message is handled. While it is full the listener reads and
// accepts nothing, so that it never answers a message it could not keep.

#include "net/listenerevent.h"

#include <QtGlobal>
#include <functional>
#include <mutex>

class QueueBudget {
public:
    // onRoom is called (on the giving thread) when a full budget has room again.
    QueueBudget(qint64 bound, std::function<void()> onRoom)
        : m_bound(bound), m_onRoom(std::move(onRoom)) {}

    // What one event holds while it waits: its fields and the bookkeeping around them.
    static qint64 cost(const ListenerEvent &event) {
        return event.sender.size() + event.text.size() + qint64(sizeof(ListenerEvent)) + 64;
    }

    // False, and full from then on, when the bytes do not fit. A single item larger than
    // the whole bound still fits into an empty budget.
    bool tryTake(qint64 bytes);
    // For items that must go through (a connection already accepted); may pass the bound
    // by their size, and makes the budget full when it does.
    void take(qint64 bytes);
    // Once a full budget is down to half its bound it has room again.
    void give(qint64 bytes);

    bool full() const;
    qint64 used() const;
    qint64 bound() const { return m_bound; }

private:
    const qint64 m_bound;
    const std::function<void()> m_onRoom;
    mutable std::mutex m_mutex;
    qint64 m_used = 0;
    bool m_full = false;
};
