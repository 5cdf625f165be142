#pragma once
// Addresses of the machines the presence server hears from.

#include <QHostAddress>
#include <QString>

// The IPv4 address of a connection's peer as dotted text (IPv4-mapped IPv6 unwrapped),
// empty when the peer has none.
QString peerIPv4(const QHostAddress &peer);

// Where the answer to a query goes: the sender field when it is an IPv4 address a
// connection can go to, otherwise the address the query came from.
QString replyDestination(const QString &senderField, const QHostAddress &peer);
