#pragma once
// The messages a client sends to the presence server, as the window builds them and the
// server reads them:
//   start announcement   " " + computer + " " + address + " Connected 接続されました"
//   close announcement   " " + computer + " " + address + " Disconnected 切断されました"
//   participants query   "0"
// The address is the client's own IPv4 address as its window shows it: dotted, or the text
// for "no address" when the machine has none. Pure functions of Qt Core, no sockets.

#include "net/wirecodec.h"

#include <QString>
#include <optional>

// The most bytes one presence message, or one message of the server's answer, may hold.
inline constexpr int maxPresenceMessageBytes = wire::MaxFieldBytes;

struct PresenceMessage {
    enum class Kind { Connected, Disconnected, Query, Malformed };
    Kind kind = Kind::Malformed;
    QString computer; // announcements only; may hold blanks or be empty
    QString address;  // announcements only; dotted IPv4 (leading zeros dropped), or empty
                      // when the client announced no address

    friend bool operator==(const PresenceMessage &, const PresenceMessage &) = default;
};

// Reads any text; whatever is neither announcement nor query is Kind::Malformed.
PresenceMessage parsePresenceMessage(const QString &text);

QString startAnnouncement(const QString &computer, const QString &address);
QString closeAnnouncement(const QString &computer, const QString &address);
QString participantsQuery();

// The value of a strict dotted-quad IPv4 address ("10.0.0.2"), nothing for anything else.
std::optional<quint32> parseDottedIPv4(const QString &text);
