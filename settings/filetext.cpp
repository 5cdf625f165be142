/*
 * Turns settings-file bytes and hexadecimal value data into text by trying encodings in turn: a
 * UTF-16 mark or header, then UTF-8, then CP932 through decodeCp932. fileTextAsUtf8 returns UTF-8
 * bytes or, when that fails, the first line firstLineNotUtf8 finds invalid; textFromData always
 * returns text, falling back to lossy UTF-8.
 */
#include "settings/filetext.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

bool isLeadByte(uchar b) {
    // The byte ranges that open a two-byte CP932 character; other bytes from 0x80 up stand alone.
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// CP932 through ICU, which exchanges some control characters and marks a byte it cannot
// decode with U+001A or U+FFFD: bytes below 0x80 are taken as they are, and each run of
// other characters (a second byte may lie below 0x80) must decode without such a mark.
std::optional<QString> decodeCp932(QByteArrayView bytes) {
    QStringDecoder decoder("windows-31j", QStringDecoder::Flag::Stateless);
    // Without a windows-31j codec, every input with a byte from 0x80 up fails.
    if (!decoder.isValid())
        return std::nullopt;
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        if (uchar(bytes[i]) < 0x80) {
            text.append(QChar(char16_t(uchar(bytes[i++]))));
            continue;
        }
        qsizetype end = i;
        while (end < bytes.size() && uchar(bytes[end]) >= 0x80)
            end += isLeadByte(uchar(bytes[end])) ? 2 : 1;
        // A lead byte at the very end steps past the data; the run is cut there, decodes with a
        // mark or error, and the whole decode fails.
        end = std::min(end, bytes.size());
        decoder.resetState();
        const QString run = decoder.decode(bytes.sliced(i, end - i));
        if (decoder.hasError() || run.contains(QChar(0x1A)) ||
            run.contains(QChar::ReplacementCharacter))
            return std::nullopt;
        text.append(run);
        i = end;
    }
    return text;
}

QString fromUtf16Le(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size() / 2);
    // Bytes pair low then high; an odd last byte is dropped.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
    return text;
}

bool isUtf16Le(QByteArrayView data) {
    if (data.isEmpty() || data.size() % 2 != 0)
        return false;
    // A final zero character is enough: 41 42 00 00 is taken as UTF-16 although its high byte 42
    // is not zero.
    if (data.endsWith(QByteArrayView("\0\0", 2)))
        return true;
    // Otherwise every high byte must be zero, so only characters up to U+00FF pass.
    for (qsizetype i = 1; i < data.size(); i += 2) {
        if (data[i] != 0)
            return false;
    }
    return true;
}

int firstLineNotUtf8(QByteArrayView bytes) {
    // Lines count from 1 and split at '\n'; empty input returns 1.
    int line = 1;
    for (qsizetype begin = 0; begin < bytes.size(); ++line) {
        qsizetype end = bytes.indexOf('\n', begin);
        if (end < 0)
            end = bytes.size();
        if (!bytes.sliced(begin, end - begin).isValidUtf8())
            return line;
        begin = end + 1;
    }
    return line;
}

} // namespace

FileText fileTextAsUtf8(const QByteArray &bytes) {
    // Little-endian comes from its mark or from the header's first two characters in UTF-16LE
    // without a mark; big-endian only from its mark.
    const bool littleEndian = bytes.startsWith("\xFF\xFE") ||
                              bytes.startsWith(QByteArrayView("R\0E\0", 4)) ||
                              bytes.startsWith(QByteArrayView("W\0i\0", 4));
    if (littleEndian || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return {std::nullopt, 1};
        return {text.toUtf8(), 0};
    }
    if (bytes.isValidUtf8())
        return {bytes, 0};
    if (const auto text = decodeCp932(bytes))
        return {text->toUtf8(), 0};
    return {std::nullopt, firstLineNotUtf8(bytes)};
}

QString textFromData(QByteArrayView data) {
    if (isUtf16Le(data)) {
        QString text = fromUtf16Le(data);
        // The text ends at its first zero character, or at the end of the data.
        const qsizetype end = text.indexOf(QChar(0));
        return end < 0 ? text : text.left(end);
    }
    const qsizetype end = data.indexOf('\0');
    const QByteArrayView text = end < 0 ? data : data.first(end);
    if (text.isValidUtf8())
        return QString::fromUtf8(text);
    // When CP932 fails too, the invalid bytes become replacement characters.
    return decodeCp932(text).value_or(QString::fromUtf8(text));
}
