#pragma once
// The texts of socket failures as the message client reports them: a Winsock-style
// error number, a colon and a short English description.

#include <QAbstractSocket>
#include <QString>
#include <optional>

namespace sockerr {

inline constexpr int ConnectionReset = 10054;
inline constexpr int TimedOut = 10060;
inline constexpr int ConnectionRefused = 10061;

// "10061:Connection refused"; "Unknown Error No. <n>" for a number without a description.
QString text(int number);

// The error number that stands for one of Qt's socket errors; none for the errors that
// have no socket error number (proxy, TLS and Qt's own state errors).
std::optional<int> numberFor(QAbstractSocket::SocketError error);

// The text for one of Qt's socket errors: text(number) when it has a number, otherwise a
// short English description without a number.
QString text(QAbstractSocket::SocketError error);

} // namespace sockerr
