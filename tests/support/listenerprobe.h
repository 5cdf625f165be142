#pragma once
// Whether a client's listener answers on this machine's port 6711: one probe message.

#include "net/tnmmsg.h"

inline bool listenerAnswers() {
    TNMMsg client;
    client.Host = QStringLiteral("127.0.0.1");
    try {
        client.PostIt(QStringLiteral("probe > are you there"));
        return true;
    } catch (const ESockError &) {
        return false;
    }
}
