/*
 * Turns a connection's peer into dotted IPv4 text, and picks the address an announcing client is
 * listed under: the announced one, unless it is empty or a loopback address announced from another
 * machine.
 */
#include "peeraddress.h"

#include "net/presencemessage.h"

QString peerIPv4(const QHostAddress &peer) {
    bool ok = false;
    const quint32 v4 = peer.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : QString();
}

QString listedAddress(const QString &announced, const QHostAddress &peer) {
    const QString connection = peerIPv4(peer);
    if (connection.isEmpty())
        return announced;
    if (announced.isEmpty())
        return connection;
    const bool announcedLoopback = (parseDottedIPv4(announced).value_or(0) >> 24) == 127;
    if (announcedLoopback && !QHostAddress(connection).isLoopback())
        return connection;
    return announced;
}
