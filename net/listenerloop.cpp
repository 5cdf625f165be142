#include "net/listenerloop.h"

#include "net/arrivalorder.h"
#include "net/messagekeeper.h"
#include "net/wirecodec.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

struct ListenerLoop::Connection {
    int fd = -1; // -1 once closed; the record lives on until the current batch of events is done
    quint32 peer = 0;
    enum class Stage { Reading, Answering, Replied } stage = Stage::Reading;
    Clock::time_point deadline;
    wire::MessageDecoder decoder;
    Queue *queue = nullptr;
    Connection *prev = nullptr;
    Connection *next = nullptr;
};

// Connections in the order of their deadlines (all share one bound, so oldest first).
struct ListenerLoop::Queue {
    Connection *head = nullptr;
    Connection *tail = nullptr;

    void pushBack(Connection *c) {
        c->queue = this;
        c->prev = tail;
        c->next = nullptr;
        (tail ? tail->next : head) = c;
        tail = c;
    }
    void remove(Connection *c) {
        (c->prev ? c->prev->next : head) = c->next;
        (c->next ? c->next->prev : tail) = c->prev;
        c->prev = c->next = nullptr;
        c->queue = nullptr;
    }
};

namespace {
// epoll tags for the two descriptors that are not connections
char listenTag;
char stopTag;
constexpr auto AcceptPause = std::chrono::milliseconds(100);
constexpr int AcceptsPerWake = 64; // leaves the rest of a burst to the other threads
constexpr int MaxThreads = 4;
} // namespace

struct ListenerLoop::Shared {
    Shared(int listenFd, Limits limits, Sink sink, MessageKeeper *keeper, bool answering)
        : listenFd(listenFd), limits(limits), order(std::move(sink)), keeper(keeper),
          budget(limits.maxQueuedBytes, [this] { wakeAll(); }), answering(answering) {}

    bool mayAnswer() const { return answering.load(std::memory_order_relaxed) && !budget.full(); }
    void wakeAll();

    int listenFd;
    int stopFd = -1; // readable for good once the loop stops
    Limits limits;
    ArrivalOrder order;
    MessageKeeper *keeper;
    QueueBudget budget;
    std::atomic<bool> answering;
    std::atomic<bool> stop{false};
    std::atomic<int> open{0}; // connections in the unfinished and lingering queues
    std::vector<std::unique_ptr<Worker>> workers;
};

// One thread's loop. Its queues are changed by the thread itself and, to make room under
// the connection cap, by whichever thread holds the oldest connection; both under its mutex.
// Only the owning thread reads and writes its sockets and closes them.
struct ListenerLoop::Worker {
    explicit Worker(Shared &shared) : shared(shared) {}

    Shared &shared;
    int epollFd = -1;
    int wakeFd = -1; // written when the loop may answer again
    std::mutex queuesMutex;
    Queue unfinished; // still reading the message
    Queue lingering;  // replied, waiting for the peer's close
    Queue evicted;    // shut down by another thread to make room, waiting to be closed here
    std::vector<ArrivalOrder::Entry> produced; // handed over at the end of each round
    // The round's complete messages, kept and then answered together at its end.
    std::vector<Connection *> toAnswer;
    std::vector<ListenerEvent> answerEvents; // toAnswer's messages, in the same order
    std::vector<Connection *> closed;        // freed after the current batch of events
    // A complete message that found the bound reached: answered first once there is room.
    Connection *parked = nullptr;
    bool blocked = false; // parked one in this round: read and accept nothing more
    bool acceptPaused = false;
    Clock::time_point acceptResumes;
    char buffer[65536];

    void run();
    void acceptSome();
    void onReadable(Connection *c);
    bool queueAnswer(Connection *c);
    bool answerParked();
    void answerRound();
    void endRound();
    void waitForRoom();
    void close(Connection *c);
    void closeLocked(Connection *c);
    void closeAll();
    bool makeRoomHere();
    void makeRoomAnywhere();
    void sweep(Clock::time_point now);
    int msUntilNextDeadline(Clock::time_point now);
    void watchListener(bool on);
};

void ListenerLoop::Worker::watchListener(bool on) {
    if (on) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLEXCLUSIVE; // a new connection wakes one thread, not all
        ev.data.ptr = &listenTag;
        epoll_ctl(epollFd, EPOLL_CTL_ADD, shared.listenFd, &ev);
    } else {
        epoll_ctl(epollFd, EPOLL_CTL_DEL, shared.listenFd, nullptr);
    }
}

void ListenerLoop::Shared::wakeAll() {
    const quint64 one = 1;
    for (const auto &worker : workers)
        (void)!::write(worker->wakeFd, &one, sizeof one);
}

void ListenerLoop::Worker::closeLocked(Connection *c) {
    if (c == parked)
        parked = nullptr;
    if (c->queue != &evicted)
        shared.open.fetch_sub(1, std::memory_order_relaxed);
    c->queue->remove(c);
    ::close(c->fd);
    c->fd = -1;
    closed.push_back(c);
}

void ListenerLoop::Worker::close(Connection *c) {
    const std::lock_guard lock(queuesMutex);
    closeLocked(c);
}

void ListenerLoop::Worker::closeAll() {
    for (Queue *queue : {&unfinished, &lingering, &evicted}) {
        while (queue->head)
            closeLocked(queue->head);
    }
    for (Connection *c : closed)
        delete c;
    closed.clear();
}

// Frees a descriptor now: drops this thread's oldest answered connection, or else its
// oldest unfinished one.
bool ListenerLoop::Worker::makeRoomHere() {
    const std::lock_guard lock(queuesMutex);
    Connection *victim = lingering.head ? lingering.head : unfinished.head;
    if (!victim)
        return false;
    closeLocked(victim);
    return true;
}

// Under the connection cap: drops the oldest answered connection of all threads, or else
// the oldest unfinished one. Another thread's connection is shut down here and closed by
// its own thread when it sees the hang-up.
void ListenerLoop::Worker::makeRoomAnywhere() {
    std::vector<std::unique_lock<std::mutex>> locks;
    locks.reserve(shared.workers.size());
    for (const auto &w : shared.workers) // always in the same order
        locks.emplace_back(w->queuesMutex);
    Worker *owner = nullptr;
    Connection *victim = nullptr;
    for (Queue Worker::*queue : {&Worker::lingering, &Worker::unfinished}) {
        for (const auto &w : shared.workers) {
            Connection *head = ((*w).*queue).head;
            if (head && (!victim || head->deadline < victim->deadline)) {
                victim = head;
                owner = w.get();
            }
        }
        if (victim)
            break;
    }
    if (!victim)
        return;
    if (owner == this) {
        closeLocked(victim);
        return;
    }
    victim->queue->remove(victim);
    owner->evicted.pushBack(victim);
    shared.open.fetch_sub(1, std::memory_order_relaxed);
    ::shutdown(victim->fd, SHUT_RDWR);
}

void ListenerLoop::Worker::acceptSome() {
    for (int accepted = 0; accepted < AcceptsPerWake;) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int fd = accept4(shared.listenFd, reinterpret_cast<sockaddr *>(&address), &length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                if (makeRoomHere())
                    continue;
                // Nothing of ours to close: stop accepting for a moment instead of spinning.
                watchListener(false);
                acceptPaused = true;
                acceptResumes = Clock::now() + AcceptPause;
            }
            return;
        }
        ++accepted;
        if (shared.open.fetch_add(1, std::memory_order_relaxed) >= shared.limits.maxConnections)
            makeRoomAnywhere();
        auto *c = new Connection;
        c->fd = fd;
        c->peer = ntohl(address.sin_addr.s_addr);
        c->deadline = Clock::now() + shared.limits.readTimeout;
        {
            const std::lock_guard lock(queuesMutex);
            unfinished.pushBack(c);
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = c;
        if (epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) < 0) {
            close(c);
            continue;
        }
        // An accepted connection's contact is always handed over; it may fill the bound.
        ListenerEvent contact{ListenerEvent::Kind::Contact, {}, {}, c->peer};
        shared.budget.take(QueueBudget::cost(contact));
        produced.push_back({shared.order.takeTicket(), std::move(contact)});
        // A sender writes at once, so its message is often here already.
        onReadable(c);
        if (blocked || shared.budget.full())
            return;
    }
}

void ListenerLoop::Worker::onReadable(Connection *c) {
    if (c->stage == Connection::Stage::Answering) // answered at the end of this round
        return;
    for (;;) {
        const ssize_t n = ::read(c->fd, buffer, sizeof buffer);
        if (n > 0) {
            if (c->stage == Connection::Stage::Replied) // bytes after the text are ignored
                continue;
            const wire::MessageDecoder::Result result = c->decoder.feed(QByteArrayView(buffer, n));
            if (result.status == wire::MessageDecoder::Status::Complete) {
                queueAnswer(c);
                return;
            }
            if (result.status == wire::MessageDecoder::Status::NotANumber) {
                close(c);
                return;
            }
            if (size_t(n) < sizeof buffer)
                return;
        } else if (n == 0) { // the peer has closed (or the connection was shut down for room)
            if (c->stage == Connection::Stage::Reading &&
                c->decoder.finish() == wire::MessageDecoder::Status::Complete) {
                queueAnswer(c); // its close is seen again once it is answered
                return;
            }
            if (c->fd >= 0)
                close(c);
            return;
        } else {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                close(c);
            return;
        }
    }
}

// Takes the message's place in the bound and queues its answer for the end of the round;
// false when the bound leaves no room: the connection is parked, unanswered.
bool ListenerLoop::Worker::queueAnswer(Connection *c) {
    ListenerEvent message{ListenerEvent::Kind::Message, c->decoder.sender(), c->decoder.text(),
                          c->peer};
    if (!shared.budget.tryTake(QueueBudget::cost(message))) {
        parked = c;
        blocked = true;
        return false;
    }
    c->stage = Connection::Stage::Answering;
    toAnswer.push_back(c);
    answerEvents.push_back(std::move(message));
    return true;
}

// The round's messages are kept first, all together, and only then answered: a sender
// that reads "OK" finds its message kept, and the keeping costs one call per round.
void ListenerLoop::Worker::answerRound() {
    if (toAnswer.empty())
        return;
    static const QByteArray reply = wire::reply();
    // Those closed meanwhile to make room are not answered and not kept.
    std::size_t open = 0;
    for (std::size_t i = 0; i < toAnswer.size(); ++i) {
        if (toAnswer[i]->fd < 0) {
            shared.budget.give(QueueBudget::cost(answerEvents[i]));
            continue;
        }
        toAnswer[open] = toAnswer[i];
        answerEvents[open] = std::move(answerEvents[i]);
        ++open;
    }
    toAnswer.resize(open);
    answerEvents.resize(open);
    if (shared.keeper && !answerEvents.empty())
        shared.keeper->keep(answerEvents);
    for (std::size_t i = 0; i < toAnswer.size(); ++i) {
        Connection *c = toAnswer[i];
        // The ticket is taken before the reply goes out: a message its sender sends only
        // after reading this reply gets a later ticket, whichever thread serves it.
        const quint64 ticket = shared.order.takeTicket();
        const ssize_t sent = ::send(c->fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
        if (sent != reply.size()) { // the peer has gone: the message is lost with it
            produced.push_back({ticket, std::nullopt});
            close(c);
            shared.budget.give(QueueBudget::cost(answerEvents[i]));
            continue;
        }
        c->stage = Connection::Stage::Replied;
        {
            const std::lock_guard lock(queuesMutex);
            if (c->queue == &unfinished) { // else shut down for room: closed on its hang-up
                unfinished.remove(c);
                c->deadline = Clock::now() + shared.limits.lingerAfterReply;
                lingering.pushBack(c);
            }
        }
        produced.push_back({ticket, std::move(answerEvents[i])});
    }
    toAnswer.clear();
    answerEvents.clear();
}

// Queues the parked message's answer if there is room now; false while there is none.
bool ListenerLoop::Worker::answerParked() {
    Connection *c = parked;
    parked = nullptr;
    return queueAnswer(c);
}

// Answers what the round queued, hands its events over (once per round rather than per
// event: the owner's thread is woken once for everything that arrived together), and
// frees what it closed.
void ListenerLoop::Worker::endRound() {
    answerRound();
    if (!produced.empty()) {
        shared.order.handOver(produced);
        produced.clear();
    }
    sweep(Clock::now());
    for (Connection *c : closed)
        delete c;
    closed.clear();
}

// Waits, reading and accepting nothing, until the loop may answer again (or stops); the
// deadlines still close connections, a parked one included, whose time is up.
void ListenerLoop::Worker::waitForRoom() {
    pollfd fds[2] = {{shared.stopFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    ::poll(fds, 2, msUntilNextDeadline(Clock::now()));
    quint64 count;
    (void)!::read(wakeFd, &count, sizeof count);
    endRound();
}

void ListenerLoop::Worker::sweep(Clock::time_point now) {
    {
        const std::lock_guard lock(queuesMutex);
        while (unfinished.head && unfinished.head->deadline <= now)
            closeLocked(unfinished.head);
        while (lingering.head && lingering.head->deadline <= now)
            closeLocked(lingering.head);
    }
    if (acceptPaused && acceptResumes <= now) {
        acceptPaused = false;
        watchListener(true);
    }
}

int ListenerLoop::Worker::msUntilNextDeadline(Clock::time_point now) {
    Clock::time_point next = Clock::time_point::max();
    {
        const std::lock_guard lock(queuesMutex);
        if (unfinished.head)
            next = std::min(next, unfinished.head->deadline);
        if (lingering.head)
            next = std::min(next, lingering.head->deadline);
    }
    if (acceptPaused)
        next = std::min(next, acceptResumes);
    if (next == Clock::time_point::max())
        return -1;
    if (next <= now)
        return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return int(std::min<decltype(wait)>(wait, 60'000));
}

void ListenerLoop::Worker::run() {
    epoll_event events[256];
    while (!shared.stop.load(std::memory_order_relaxed)) {
        blocked = false;
        if (!shared.mayAnswer() || (parked && !answerParked())) {
            endRound();
            waitForRoom();
            continue;
        }
        // A parked message just queued is answered without waiting for other events.
        const int timeout = toAnswer.empty() ? msUntilNextDeadline(Clock::now()) : 0;
        const int n = epoll_wait(epollFd, events, 256, timeout);
        for (int i = 0; i < n && !blocked; ++i) {
            void *tag = events[i].data.ptr;
            if (tag == &listenTag) {
                if (!shared.budget.full())
                    acceptSome();
            } else if (tag != &stopTag)
                if (auto *c = static_cast<Connection *>(tag); c->fd >= 0)
                    onReadable(c);
        }
        endRound();
    }
}

ListenerLoop::ListenerLoop(int listenFd, Limits limits, Sink sink, MessageKeeper *keeper,
                           bool answering)
    : m_shared(std::make_unique<Shared>(listenFd, limits, std::move(sink), keeper, answering)) {
    const int count = limits.threads > 0
                          ? limits.threads
                          : std::clamp(int(std::thread::hardware_concurrency()), 1, MaxThreads);
    try {
        m_shared->stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_shared->stopFd < 0)
            throw std::system_error(errno, std::generic_category());
        for (int i = 0; i < count; ++i) {
            auto worker = std::make_unique<Worker>(*m_shared);
            worker->epollFd = epoll_create1(EPOLL_CLOEXEC);
            worker->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            if (worker->epollFd < 0 || worker->wakeFd < 0)
                throw std::system_error(errno, std::generic_category());
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.ptr = &stopTag;
            epoll_ctl(worker->epollFd, EPOLL_CTL_ADD, m_shared->stopFd, &ev);
            worker->watchListener(true);
            m_shared->workers.push_back(std::move(worker));
        }
        for (const auto &worker : m_shared->workers)
            m_threads.emplace_back([w = worker.get()] { w->run(); });
    } catch (...) {
        stopAndClose();
        throw;
    }
}

ListenerLoop::~ListenerLoop() {
    stopAndClose();
}

void ListenerLoop::startAnswering() {
    m_shared->answering = true;
    m_shared->wakeAll();
}

void ListenerLoop::handled(const ListenerEvent &event) {
    m_shared->budget.give(QueueBudget::cost(event));
}

qint64 ListenerLoop::queuedBytes() const {
    return m_shared->budget.used();
}

void ListenerLoop::stopAndClose() {
    m_shared->stop = true;
    if (m_shared->stopFd >= 0) {
        const quint64 one = 1;
        (void)!::write(m_shared->stopFd, &one, sizeof one); // never read: wakes every thread
    }
    for (std::thread &thread : m_threads)
        thread.join();
    for (const auto &worker : m_shared->workers) {
        worker->closeAll();
        if (worker->epollFd >= 0)
            ::close(worker->epollFd);
        if (worker->wakeFd >= 0)
            ::close(worker->wakeFd);
    }
    ::close(m_shared->listenFd);
    if (m_shared->stopFd >= 0)
        ::close(m_shared->stopFd);
}
