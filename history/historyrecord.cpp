/*
 * Turns a HistoryRecord into one tab-separated line and back. encode writes the time and a
 * direction tag as they are, and passes the address, detail and text through escape. parse splits
 * a line into exactly five fields, checks the tag and the timestamp, and unescapes the last three;
 * if any step fails, the whole line is rejected. now, delivered and failed build the time and
 * detail strings.
 */
#include "history/historyrecord.h"

#include <QDateTime>
#include <QList>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace history {

namespace {
constexpr char Separator = '\t';
constexpr int FieldCount = 5;
constexpr QByteArrayView ReceivedTag = "in";
constexpr QByteArrayView SentTag = "out";

// Returns -1 for anything but a hex digit, so unescape rejects the sequence.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// Works on the UTF-8 bytes, so multi-byte characters (all of their bytes are 0x80 or above) pass
// unchanged. Other control bytes and DEL become \x and two lowercase digits, e.g. byte 0x01
// becomes \x01. The result never holds a raw tab or newline, which keeps splitting into fields and
// lines unambiguous.
QByteArray escape(const QString &field) {
    static constexpr char Hex[] = "0123456789abcdef";
    const QByteArray utf8 = field.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 8);
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\x";
                out += Hex[byte >> 4];
                out += Hex[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Rejects a raw tab or newline, a lone trailing backslash, and any escape letter that escape does
// not produce.
std::optional<QString> unescape(QByteArrayView stored) {
    QByteArray out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        if (c == '\t' || c == '\n')
            return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == stored.size())
            return std::nullopt;
        switch (stored[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'x': {
            // Here i sits on the x, so both digits must exist. "\x41" (size 4) passes, while "\x4"
            // (size 3) fails because i + 2 is 3.
            if (i + 2 >= stored.size())
                return std::nullopt;
            const int high = hexValue(stored[i + 1]);
            const int low = hexValue(stored[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out += char(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return QString::fromUtf8(out);
}

// The text fields follow in address, detail, text order, which is the order parse reads them from
// fields 2 to 4.
QByteArray encode(const HistoryRecord &record) {
    QByteArray line = record.time.toUtf8();
    line += Separator;
    line += record.direction == HistoryRecord::Direction::Received ? ReceivedTag : SentTag;
    for (const QString *field : {&record.address, &record.detail, &record.text}) {
        line += Separator;
        line += escape(*field);
    }
    line += '\n';
    return line;
}

// The loop runs one past the end, so the end of the line closes the last field as a tab would. A
// sixth field aborts before it can overrun the array. The file header and other lines starting
// with # are skipped.
std::optional<HistoryRecord> parse(QByteArrayView line) {
    if (line.isEmpty() || line.front() == '#')
        return std::nullopt;
    QByteArrayView fields[FieldCount];
    int count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != Separator)
            continue;
        if (count == FieldCount)
            return std::nullopt;
        fields[count++] = line.sliced(start, i - start);
        start = i + 1;
    }
    if (count != FieldCount)
        return std::nullopt;
    HistoryRecord record;
    if (fields[1] == ReceivedTag)
        record.direction = HistoryRecord::Direction::Received;
    else if (fields[1] == SentTag)
        record.direction = HistoryRecord::Direction::Sent;
    else
        return std::nullopt;
    // The original text is stored, not a reformatted QDateTime, so encode reproduces the line
    // exactly.
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    record.time = QString::fromLatin1(fields[0]);
    const auto address = unescape(fields[2]);
    const auto detail = unescape(fields[3]);
    const auto text = unescape(fields[4]);
    if (!address || !detail || !text)
        return std::nullopt;
    record.address = *address;
    record.detail = *detail;
    record.text = *text;
    return record;
}

// The offset is formatted by hand: an offset of -12600 seconds gives 210 minutes, written as
// -03:30.
QString now() {
    const QDateTime local = QDateTime::currentDateTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + (offset < 0 ? u'-' : u'+') +
           u"%1:%2"_s.arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

QString delivered() {
    return u"delivered"_s;
}

QString failed(const QString &status) {
    return u"failed: "_s + status;
}

} // namespace history
