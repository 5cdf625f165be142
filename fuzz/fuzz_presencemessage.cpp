// The presence server's messages on arbitrary wire bytes: the announcements and the
// query parse without fault, a parsed announcement written out again parses to itself,
// and an announcement built from a computer name and an address parses back to them.

#include "net/cp932.h"
#include "presencemessage.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The client's announcements: " " + computer + " " + address + the tail.
QString announcement(PresenceMessage::Kind kind, const QString &computer, const QString &address)
{
    return u' ' + computer + u' ' + address
            + (kind == PresenceMessage::Kind::Connected ? QStringLiteral(" Connected 接続されました")
                                                       : QStringLiteral(" Disconnected 切断されました"));
}

bool isAnnouncement(PresenceMessage::Kind kind)
{
    return kind == PresenceMessage::Kind::Connected || kind == PresenceMessage::Kind::Disconnected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // As the server reads it: the text field of a message, decoded from CP932.
    const QString text = cp932::decode(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const PresenceMessage message = parsePresenceMessage(text);
    if (message.kind == PresenceMessage::Kind::Query)
        check(text == u"0");
    if (isAnnouncement(message.kind)) {
        check(message.address.isEmpty() || parseDottedIPv4(message.address));
        check(parsePresenceMessage(announcement(message.kind, message.computer, message.address)) == message);
    } else {
        check(message.computer.isEmpty() && message.address.isEmpty());
    }
    // Any sender field names at most one machine to answer.
    const QString destination = replyDestination(text, QHostAddress(QHostAddress::LocalHost));
    check(destination == u"127.0.0.1" || parseDottedIPv4(destination));

    // Built from a computer name (anything CP932 carries) and an IPv4 address or none.
    FuzzedDataProvider input(data, size);
    const auto kind = input.ConsumeBool() ? PresenceMessage::Kind::Connected : PresenceMessage::Kind::Disconnected;
    const QString address = input.ConsumeBool()
            ? QHostAddress(input.ConsumeIntegral<quint32>()).toString()
            : QString();
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QString computer = cp932::decode(QByteArrayView(rest.data(), qsizetype(rest.size())));
    const PresenceMessage built{kind, computer, address};
    check(parsePresenceMessage(announcement(kind, computer, address)) == built);
    check(parsePresenceMessage(cp932::decode(cp932::encode(announcement(kind, computer, address)).bytes)) == built);
    return 0;
}
