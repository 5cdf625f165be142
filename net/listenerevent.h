#pragma once
// What the listener's network side hands to its owner.

#include <QByteArray>
#include <QtGlobal>

struct ListenerEvent {
    enum class Kind { Contact, Message } kind;
    QByteArray sender;
    QByteArray text;
    quint32 peer = 0; // IPv4 address, host byte order
};
