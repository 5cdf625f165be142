// CP932 decoding of arbitrary bytes: never fails, gives valid UTF-16 without zero
// characters, one character for each character of the input, and a replacement character
// only for bytes that are not a CP932 character. Text that could be encoded decodes to
// text that encodes to the same bytes.

#include "net/cp932.h"

#include <QHash>
#include <QList>

#include <array>

#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool isLeadByte(uchar b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isTrailByte(uchar b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

bool isSingleCharacter(uchar b) {
    return (b >= 0x01 && b <= 0x7F) || (b >= 0xA1 && b <= 0xDF);
}

// The input's characters: a single byte, a lead byte with its trail byte, or one byte
// that is neither (an invalid byte, a zero byte, a lead byte without its trail byte).
QList<QByteArrayView> characters(QByteArrayView bytes) {
    QList<QByteArrayView> out;
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype length =
            isLeadByte(uchar(bytes[i])) && i + 1 < bytes.size() && isTrailByte(uchar(bytes[i + 1]))
                ? 2
                : 1;
        out.append(bytes.sliced(i, length));
        i += length;
    }
    return out;
}

// Each character's decoding alone and whether CP932 carries a character, remembered:
// a converter is costly to open, and there are few such pieces.
QString decodedAlone(QByteArrayView piece) {
    static QHash<QByteArray, QString> known;
    const QByteArray key = piece.toByteArray();
    auto it = known.constFind(key);
    if (it == known.constEnd())
        it = known.insert(key, cp932::decode(piece));
    return *it;
}

bool isEncodable(QChar c) {
    static std::array<signed char, 0x10000> known{}; // 0 unknown, 1 yes, -1 no
    signed char &entry = known[c.unicode()];
    if (entry == 0)
        entry = cp932::encode(QString(c)).unencodable ? -1 : 1;
    return entry > 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = cp932::decode(bytes);

    check(text.isValidUtf16());
    check(!text.contains(QChar(0)));

    // Each input character decodes to one character, whatever surrounds it.
    const QList<QByteArrayView> pieces = characters(bytes);
    check(text.size() == pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QChar c = text.at(i);
        check(!c.isSurrogate());
        check(decodedAlone(pieces[i]) == QString(c));
        if (pieces[i].size() == 1)
            check((c == QChar::ReplacementCharacter) != isSingleCharacter(uchar(pieces[i][0])));
        // What is not a replacement is a character that CP932 carries.
        if (c != QChar::ReplacementCharacter)
            check(isEncodable(c));
    }

    // The decoded text without its replacement characters encodes, and its bytes decode
    // back to the same text.
    QString valid = text;
    valid.remove(QChar::ReplacementCharacter);
    const cp932::Encoded encoded = cp932::encode(valid);
    check(!encoded.unencodable);
    check(cp932::decode(encoded.bytes) == valid);
    return 0;
}
