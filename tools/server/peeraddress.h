#pragma once
// Addresses of the machines the presence server hears from.

#include <QHostAddress>
#include <QString>

// The IPv4 address of a connection's peer as dotted text (IPv4-mapped IPv6 unwrapped),
// empty when the peer has none. Answers to queries go there, whatever the sender field says.
QString peerIPv4(const QHostAddress &peer);

// The address an announcing client is listed under: the address it announced, or the one
// its connection came from when it announced none, or a loopback address while it is
// another machine.
QString listedAddress(const QString &announced, const QHostAddress &peer);
