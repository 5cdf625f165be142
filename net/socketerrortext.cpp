/*
 * Turns socket error numbers and Qt socket errors into the texts the program shows. text(int)
 * looks a number up in a fixed table. text(SocketError) first maps the Qt error to a number
 * through numberFor, and falls back to its own fixed texts for errors that have no number.
 */
#include "net/socketerrortext.h"

namespace sockerr {

QString text(int number) {
    const char *description = nullptr;
    // A description must be ASCII, because it is read through QLatin1StringView below.
    switch (number) {
    case 10013:
        description = "Permission denied";
        break;
    // Some numbers, such as 10024, 10051, 10053 and 10065, have a description but no Qt error maps
    // to them, so they are reached only by callers passing the number itself.
    case 10024:
        description = "Too many open files";
        break;
    case 10045:
        description = "Operation not supported";
        break;
    case 10048:
        description = "Address already in use";
        break;
    case 10049:
        description = "Cannot assign requested address";
        break;
    case 10050:
        description = "Network is down";
        break;
    case 10051:
        description = "Network is unreachable";
        break;
    case 10053:
        description = "Software caused connection abort";
        break;
    case ConnectionReset:
        description = "Connection reset by peer";
        break;
    case 10055:
        description = "No buffer space available";
        break;
    case TimedOut:
        description = "Connection timed out";
        break;
    case ConnectionRefused:
        description = "Connection refused";
        break;
    case 10065:
        description = "No route to host";
        break;
    case 11001:
        description = "Host not found";
        break;
    default:
        break;
    }
    // Example: text(42) gives "Unknown Error No. 42".
    if (!description)
        return QStringLiteral("Unknown Error No. %1").arg(number);
    // Example: text(10048) gives "10048:Address already in use", with no blank after the colon.
    return QStringLiteral("%1:%2").arg(number).arg(QLatin1StringView(description));
}

std::optional<int> numberFor(QAbstractSocket::SocketError error) {
    // Each number returned here has a case in text(int), so a mapped Qt error always reads as a
    // number and a description, never as an unknown number.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        return ConnectionReset;
    case QAbstractSocket::HostNotFoundError:
        return 11001;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketTimeoutError:
        return TimedOut;
    case QAbstractSocket::NetworkError:
        return 10050;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    // Errors without a number, UnknownSocketError included, return nothing here and are worded by
    // text(SocketError).
    default:
        return std::nullopt;
    }
}

QString text(QAbstractSocket::SocketError error) {
    // A Qt error that has a number reads exactly like that number passed to text(int).
    if (const std::optional<int> number = numberFor(error))
        return text(*number);
    switch (error) {
    case QAbstractSocket::DatagramTooLargeError:
        return QStringLiteral("Datagram too large");
    case QAbstractSocket::UnfinishedSocketOperationError:
        return QStringLiteral("Operation already in progress");
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QStringLiteral("Proxy authentication required");
    case QAbstractSocket::SslHandshakeFailedError:
        return QStringLiteral("TLS handshake failed");
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QStringLiteral("Proxy connection refused");
    case QAbstractSocket::ProxyConnectionClosedError:
        return QStringLiteral("Proxy connection closed");
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QStringLiteral("Proxy connection timed out");
    case QAbstractSocket::ProxyNotFoundError:
        return QStringLiteral("Proxy not found");
    case QAbstractSocket::ProxyProtocolError:
        return QStringLiteral("Proxy protocol error");
    case QAbstractSocket::OperationError:
        return QStringLiteral("Operation not allowed now");
    case QAbstractSocket::SslInternalError:
        return QStringLiteral("TLS internal error");
    case QAbstractSocket::SslInvalidUserDataError:
        return QStringLiteral("Invalid TLS data");
    case QAbstractSocket::TemporaryError:
        return QStringLiteral("Temporary error");
    // Reached by UnknownSocketError and by any error that neither numberFor nor this switch lists.
    default:
        return QStringLiteral("Unknown socket error");
    }
}

} // namespace sockerr
