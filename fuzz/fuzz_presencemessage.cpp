// The presence messages on arbitrary wire bytes: the announcements and the query parse
// without fault, a parsed announcement built again parses to itself, and an announcement
// built from a computer name and an address (or the text for none) parses back to them.

#include "net/cp932.h"
#include "net/localidentity.h"
#include "net/presencemessage.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

QString built(PresenceMessage::Kind kind, const QString &computer, const QString &address) {
    return kind == PresenceMessage::Kind::Connected ? startAnnouncement(computer, address)
                                                    : closeAnnouncement(computer, address);
}

// As the server reads a message: its text field decoded from CP932.
QString received(const QString &text) {
    return cp932::decode(cp932::encode(text).bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text =
        cp932::decode(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const PresenceMessage message = parsePresenceMessage(text);
    switch (message.kind) {
    case PresenceMessage::Kind::Query:
        check(text == participantsQuery());
        break;
    case PresenceMessage::Kind::Connected:
    case PresenceMessage::Kind::Disconnected:
        check(message.address.isEmpty() || parseDottedIPv4(message.address));
        check(parsePresenceMessage(built(message.kind, message.computer, message.address)) ==
              message);
        break;
    case PresenceMessage::Kind::Malformed:
        check(message.computer.isEmpty() && message.address.isEmpty());
        break;
    }

    // Built from a computer name and an address, none, or the
    // text a machine without an address shows.
    FuzzedDataProvider input(data, size);
    const auto kind = input.ConsumeBool() ? PresenceMessage::Kind::Connected
                                          : PresenceMessage::Kind::Disconnected;
    const quint32 value = input.ConsumeIntegral<quint32>();
    const int addressForm = input.ConsumeIntegralInRange(0, 2);
    const QString address = addressForm == 0 ? QStringLiteral("%1.%2.%3.%4")
                                                   .arg(value >> 24)
                                                   .arg(value >> 16 & 0xFF)
                                                   .arg(value >> 8 & 0xFF)
                                                   .arg(value & 0xFF)
                            : addressForm == 1 ? LocalIdentity::NoAddressText
                                               : QString();
    const std::string rest = input.ConsumeRemainingBytesAsString();
    // The client refuses what CP932 cannot carry, so no replacement character is sent.
    const QString computer = cp932::decode(QByteArrayView(rest.data(), qsizetype(rest.size())))
                                 .remove(QChar::ReplacementCharacter);
    const PresenceMessage expected{kind, computer, addressForm == 0 ? address : QString()};
    check(parsePresenceMessage(built(kind, computer, address)) == expected);
    check(parsePresenceMessage(received(built(kind, computer, address))) == expected);
    return 0;
}
