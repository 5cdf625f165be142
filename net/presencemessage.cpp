/*
 * Builds and reads the presence server's three message forms. An announcement is a blank, the
 * computer, the address and a fixed tail. parsePresenceMessage strips the blank and the tail and
 * hands the middle to parseAnnouncement, which splits the address off the end and normalises it
 * through parseDottedIPv4 and dotted().
 */
#include "net/presencemessage.h"

#include "net/localidentity.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
const QString connectedTail = u" Connected 接続されました"_s;
const QString disconnectedTail = u" Disconnected 切断されました"_s;
const QString query = u"0"_s;

QString announcement(const QString &computer, const QString &address, const QString &tail) {
    return u" "_s + computer + u" "_s + address + tail;
}

QString dotted(quint32 value) {
    return u"%1.%2.%3.%4"_s.arg(value >> 24)
        .arg(value >> 16 & 0xFF)
        .arg(value >> 8 & 0xFF)
        .arg(value & 0xFF);
}

// "computer address": the address is the last blank-separated word, or the whole text a
// client without an address shows there, or empty; a computer name may itself hold blanks.
PresenceMessage parseAnnouncement(PresenceMessage::Kind kind, const QString &middle) {
    // This is checked first because the no-address text holds blanks itself, so splitting at the
    // last blank would take only its last word.
    const QString noAddress = u" "_s + LocalIdentity::NoAddressText;
    if (middle.endsWith(noAddress))
        return {kind, middle.chopped(noAddress.size()), {}};
    const qsizetype lastBlank = middle.lastIndexOf(u' ');
    if (lastBlank < 0)
        return {};
    const QString word = middle.mid(lastBlank + 1);
    QString address;
    // An empty last word, as in the middle "PC1 ", still makes an announcement, with no address;
    // any other word must be a dotted IPv4 address.
    if (!word.isEmpty()) {
        const std::optional<quint32> value = parseDottedIPv4(word);
        if (!value)
            return {};
        address = dotted(*value); // "010.0.0.2" and "10.0.0.2" are one machine
    }
    return {kind, middle.left(lastBlank), address};
}
} // namespace

PresenceMessage parsePresenceMessage(const QString &text) {
    if (text == query)
        return {PresenceMessage::Kind::Query, {}, {}};
    if (!text.startsWith(u' '))
        return {};
    if (text.endsWith(connectedTail))
        return parseAnnouncement(PresenceMessage::Kind::Connected,
                                 text.mid(1, text.size() - 1 - connectedTail.size()));
    if (text.endsWith(disconnectedTail))
        return parseAnnouncement(PresenceMessage::Kind::Disconnected,
                                 text.mid(1, text.size() - 1 - disconnectedTail.size()));
    return {};
}

QString startAnnouncement(const QString &computer, const QString &address) {
    return announcement(computer, address, connectedTail);
}

QString closeAnnouncement(const QString &computer, const QString &address) {
    return announcement(computer, address, disconnectedTail);
}

QString participantsQuery() {
    return query;
}

std::optional<quint32> parseDottedIPv4(const QString &text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString &part : parts) {
        // Each part holds one to three ASCII digits, so toUInt() cannot fail or overflow, and
        // leading zeros are accepted.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        const uint octet = part.toUInt();
        if (octet > 255)
            return std::nullopt;
        value = value << 8 | octet;
    }
    return value;
}
