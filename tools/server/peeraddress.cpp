#include "peeraddress.h"

#include "net/presencemessage.h"

QString peerIPv4(const QHostAddress &peer) {
    bool ok = false;
    const quint32 v4 = peer.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : QString();
}

QString replyDestination(const QString &senderField, const QHostAddress &peer) {
    const std::optional<quint32> field = parseDottedIPv4(senderField);
    // 0.0.0.0 and the broadcast address name no machine to connect to.
    if (field && *field != 0 && *field != 0xFFFFFFFFu)
        return QHostAddress(*field).toString();
    return peerIPv4(peer);
}
