/*
 * Builds the wire text of the answer to the participants query. wireSafeLine and
 * encodeParticipantLine turn one participant into one encoded line. encodeParticipantList takes
 * lines that are already encoded, so it can split on their exact byte lengths, and packs them in
 * order into as few texts as fit the byte limit. Each text starts with a header that gives the
 * total and, when there is more than one text, the part number.
 */
#include "participantlist.h"

#include "net/cp932.h"

#include <algorithm>

namespace {
constexpr qsizetype maxNameChars = 64;
const QByteArray lineEnd = QByteArrayLiteral("\r\n");

QString stamp(const QDateTime &t) {
    return t.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

QByteArray header(qsizetype total, const QDateTime &now, const QString &part) {
    QString h =
        QStringLiteral("Mirevo Server > 参加ユーザー %1 人 (%2 現在)").arg(total).arg(stamp(now));
    if (!part.isEmpty())
        h += u' ' + part;
    return cp932::encode(h).bytes;
}

bool isControl(QChar c) {
    return c.category() == QChar::Other_Control;
}
} // namespace

QString wireSafeLine(const QString &text) {
    // Fast path: when no character needs replacing, the text is returned as it is. Otherwise it is
    // rebuilt one code point at a time.
    if (std::none_of(text.begin(), text.end(), isControl) && !cp932::encode(text).unencodable)
        return text;
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken whole, so a character outside the basic plane is judged and
        // replaced as one "?" rather than two. A high surrogate at the very end is taken alone.
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, len);
        i += len;
        if (isControl(ch.at(0))) {
            safe += u'?';
            continue;
        }
        safe += cp932::encode(ch).unencodable ? QStringLiteral("?") : ch;
    }
    return safe;
}

QByteArray encodeParticipantLine(const Participant &participant) {
    QString name =
        participant.computer.isEmpty() ? QStringLiteral("(名前なし)") : participant.computer;
    // The name is cut to 64 characters with the ellipsis counted: a 100-character name keeps its
    // first 63 characters plus "…".
    if (name.size() > maxNameChars)
        name = name.left(maxNameChars - 1) + u'…';
    const QString line = QStringLiteral("  %1  %2  %3 から")
                             .arg(name, participant.address, stamp(participant.since));
    return cp932::encode(wireSafeLine(line)).bytes;
}

QList<QByteArray> encodeParticipantList(const QList<QByteArray> &lines, const QDateTime &now,
                                        int maxBytes) {
    const qsizetype total = lines.size();
    // Room for the longest header a part can have ("n/n" with n no larger than the total).
    const qsizetype headerRoom = header(total, now, QStringLiteral("%1/%1").arg(total)).size();

    // Where each part begins: a part takes lines while they fit, and at least one.
    QList<qsizetype> starts{0};
    qsizetype partBytes = headerRoom;
    for (qsizetype i = 0; i < total; ++i) {
        const qsizetype lineBytes = lineEnd.size() + lines.at(i).size();
        if (i > starts.last() && partBytes + lineBytes > maxBytes) {
            starts.append(i);
            partBytes = headerRoom;
        }
        partBytes += lineBytes;
    }
    // This end marker lets part p run from starts[p] up to starts[p + 1]. With no lines there is
    // one part that holds only the header.
    starts.append(total);

    const qsizetype parts = starts.size() - 1;
    QList<QByteArray> texts;
    texts.reserve(parts);
    for (qsizetype p = 0; p < parts; ++p) {
        // A list that fits in one text gets no part number.
        const QString part = parts > 1 ? QStringLiteral("%1/%2").arg(p + 1).arg(parts) : QString();
        QByteArray text = header(total, now, part);
        text.reserve(headerRoom + maxBytes);
        for (qsizetype i = starts.at(p); i < starts.at(p + 1); ++i) {
            text += lineEnd;
            text += lines.at(i);
        }
        // Gives back the room reserved above once the part is complete.
        text.squeeze();
        texts.append(text);
    }
    return texts;
}
