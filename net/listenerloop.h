#pragma once
// The listener's network side: a few threads, each with an epoll loop over non-blocking
// sockets, sharing the one listening socket. Each thread serves the connections it accepted
// (read the two fields, write the reply, wait for the peer's close) with a small record per
// connection and two deadline queues; the events of all threads are handed over in the
// order they happened.

#include "net/listenerevent.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class ArrivalOrder;

class ListenerLoop {
public:
    struct Limits {
        std::chrono::milliseconds readTimeout;
        std::chrono::milliseconds lingerAfterReply;
        int maxConnections; // over all threads
        int threads;        // 0: one per CPU, at most 4
    };
    // Called on one of the loop's threads, never on two at once, with events in the order
    // they happened (a message's place is when its reply was sent); it takes the events
    // out of the vector.
    using Sink = std::function<void(std::vector<ListenerEvent> &)>;

    // Takes over listenFd, a listening non-blocking socket. Throws std::system_error
    // when the loop cannot be set up.
    ListenerLoop(int listenFd, Limits limits, Sink sink);
    ~ListenerLoop(); // stops the threads and closes every socket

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
