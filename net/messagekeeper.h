#pragma once
// Something that keeps the messages the listener is about to answer, before their senders
// hear "OK" (the message history).

#include "net/listenerevent.h"

#include <span>

class MessageKeeper {
public:
    virtual ~MessageKeeper() = default;
    // Called on a listener thread, on several at once, with the messages one round is
    // about to answer; returns once they are kept (or keeping them has failed, which the
    // keeper reports itself: the messages are answered and shown all the same).
    virtual void keep(std::span<const ListenerEvent> messages) noexcept = 0;
};
