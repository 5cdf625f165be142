#pragma once
// The listener's network side: a few threads, each with an epoll loop over non-blocking
// sockets, sharing the one listening socket. Each thread serves the connections it accepted
// (read the two fields, write the reply, wait for the peer's close) with a small record per
// connection and two deadline queues; the events of all threads are handed over in the
// order they happened. What is handed over and not yet handled is bounded in bytes: while
// that bound is reached, or before the owner has said it takes messages, the threads read
// and accept nothing, so a message is answered only when it can be kept.

#include "net/listenerevent.h"
#include "net/queuebudget.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class ArrivalOrder;
class MessageKeeper;

class ListenerLoop {
public:
    struct Limits {
        std::chrono::milliseconds readTimeout;
        std::chrono::milliseconds lingerAfterReply;
        int maxConnections;    // over all threads
        int threads;           // 0: one per CPU, at most 4
        qint64 maxQueuedBytes; // handed over and not yet handled
    };
    // Called on one of the loop's threads, never on two at once, with events in the order
    // they happened (a message's place is when its reply was sent); it takes the events
    // out of the vector.
    using Sink = std::function<void(std::vector<ListenerEvent> &)>;

    // Takes over listenFd, a listening non-blocking socket. Throws std::system_error
    // when the loop cannot be set up. Connections wait in the socket's backlog until
    // startAnswering(), unless answering is true. The keeper, if any, keeps each message
    // before it is answered; it outlives the loop.
    ListenerLoop(int listenFd, Limits limits, Sink sink, MessageKeeper *keeper, bool answering);
    ~ListenerLoop(); // stops the threads and closes every socket

    void startAnswering();
    // The owner has handled an event the sink was given: its bytes leave the bound.
    void handled(const ListenerEvent &event);
    qint64 queuedBytes() const;

    ListenerLoop(const ListenerLoop &) = delete;
    ListenerLoop &operator=(const ListenerLoop &) = delete;

private:
    struct Connection;
    struct Queue;
    struct Worker;
    struct Shared;

    void stopAndClose();

    std::unique_ptr<Shared> m_shared;
    std::vector<std::thread> m_threads;
};
