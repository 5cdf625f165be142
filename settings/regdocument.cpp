/*
 * Parses a registry export into a document that keeps the UTF-8 text byte for byte and indexes it,
 * so values can be read and replaced in place. parse walks the text with Lines and readItem,
 * records each key's block end in m_keys and each value definition's byte range and name hash in
 * m_entries, then sorts those entries by hash and place. value and setText look a definition up
 * through find, then read its line again from m_text rather than from anything stored. Each edit
 * goes through splice, which shifts every recorded offset past the change, so the offsets and the
 * hash order stay valid between calls.
 */
#include "settings/regdocument.h"

#include "settings/filetext.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

constexpr QByteArrayView Header = "REGEDIT4";
constexpr QByteArrayView UnicodeHeader = "Windows Registry Editor Version 5.00";
constexpr QByteArrayView ByteOrderMark = "\xEF\xBB\xBF";

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// A line of nothing but blanks, the full-width space of a Japanese input method included.
bool isBlankLine(QByteArrayView bare) {
    // The text is decoded only when its first byte is non-ASCII, so plain lines stay cheap.
    return bare.isEmpty() ||
           (uchar(bare.front()) >= 0x80 && QString::fromUtf8(bare).trimmed().isEmpty());
}

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix) {
    return text.size() >= prefix.size() &&
           QLatin1StringView(text.first(prefix.size()))
                   .compare(QLatin1StringView(prefix), Qt::CaseInsensitive) == 0;
}

// A key index and a case-folded name together give one hash; hashWritten must produce the same
// value as hashName for the same name, or find misses it.
size_t hashFolded(qsizetype key, QStringView foldedName) {
    return qHashMulti(0, key, foldedName);
}

size_t hashName(qsizetype key, QStringView name) {
    return hashFolded(key, QStringView(name.toString().toCaseFolded()));
}

// Ties go by position, so among equal hashes the last definition in the file sorts last, which
// find relies on.
constexpr auto byHashAndPlace = [](const auto &a, const auto &b) {
    return a.hash != b.hash ? a.hash < b.hash : a.begin < b.begin;
};

// A physical line: its text without the line end (LF, and one CR before it).
struct Line {
    QByteArrayView content;
    qsizetype next = 0; // where the next line starts
};

class Lines {
public:
    Lines(QByteArrayView text, qsizetype from, int number)
        : m_text(text), m_pos(from), m_number(number) {}
    bool atEnd() const { return m_pos >= m_text.size(); }
    qsizetype position() const { return m_pos; }
    int number() const { return m_number; } // of the line that next() reads next
    Line next() {
        // For "a\r\nb" read from 0, end is 2 and next is 3; the CR is dropped, giving "a", and the
        // next call gives "b" with next 4.
        qsizetype end = m_text.indexOf('\n', m_pos);
        const qsizetype next = end < 0 ? m_text.size() : end + 1;
        if (end < 0)
            end = m_text.size();
        else if (end > m_pos && m_text[end - 1] == '\r')
            --end;
        const Line line{m_text.sliced(m_pos, end - m_pos), next};
        m_pos = next;
        ++m_number;
        return line;
    }

private:
    QByteArrayView m_text;
    qsizetype m_pos;
    int m_number;
};

// A quoted string starting at text[pos] == '"', with \\ and \" as its only escapes.
// On success pos is just past the closing quote, and out (when given) holds the string.
bool parseQuoted(QByteArrayView text, qsizetype &pos, QByteArray *out) {
    // The search starts after the opening quote; out gets the unescaped characters, so "a\"b"
    // yields a"b.
    for (qsizetype i = pos + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"'))
                return false;
            ++i;
        }
        if (out)
            out->append(text[i]);
    }
    return false;
}

QString quoted(const QString &text) {
    QString out = text;
    // Backslashes are doubled first, so those added for quotes are not doubled again.
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// "b1,b2,..." (possibly nothing), each byte one or two hexadecimal digits; the number of
// bytes, or -1. The bytes go to out when given.
qsizetype parseHexBytes(QByteArrayView text, QByteArray *out) {
    // A blank list is zero bytes, not an error; otherwise each comma-separated part must hold one
    // or two hex digits.
    if (trimmed(text).isEmpty())
        return 0;
    qsizetype count = 0;
    // The bound is <= so that a trailing comma gives an empty last part and fails: "41,4" counts
    // 2, "41," returns -1.
    for (qsizetype begin = 0; begin <= text.size(); ++count) {
        qsizetype end = text.indexOf(',', begin);
        if (end < 0)
            end = text.size();
        const QByteArrayView part = trimmed(text.sliced(begin, end - begin));
        if (part.isEmpty() || part.size() > 2 || !isHexDigit(part[0]) ||
            (part.size() == 2 && !isHexDigit(part[1])))
            return -1;
        if (out)
            out->append(char(QByteArray(part.data(), part.size()).toUInt(nullptr, 16)));
        begin = end + 1;
    }
    return count;
}

enum class DataKind { Text, Other, Deleted };
struct Data {
    DataKind kind;
    QString text;
};

// The part after '=': "text", dword:, hex:, hex(n): or the deletion mark "-". The text is
// decoded only when asked for.
std::optional<Data> parseData(QByteArrayView data, bool decode) {
    if (data.startsWith('"')) {
        qsizetype pos = 0;
        QByteArray text;
        // With decode false the quoted text is only checked, so parse never builds strings;
        // nothing but blanks may follow the closing quote.
        if (!parseQuoted(data, pos, decode ? &text : nullptr) ||
            !trimmed(data.sliced(pos)).isEmpty())
            return std::nullopt;
        return Data{DataKind::Text, QString::fromUtf8(text)};
    }
    data = trimmed(data);
    if (data == "-")
        return Data{DataKind::Deleted, {}};
    if (startsWithNoCase(data, "dword:")) {
        const QByteArrayView digits = data.sliced(6);
        // Exactly eight hex digits are required; "dword:1" is rejected.
        if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), isHexDigit))
            return std::nullopt;
        return Data{DataKind::Other, {}};
    }
    if (!startsWithNoCase(data, "hex"))
        return std::nullopt;
    data = data.sliced(3);
    int type = 3; // binary
    if (data.startsWith('(')) {
        const qsizetype close = data.indexOf(')');
        bool ok = false;
        // close > 1 needs at least one digit between the parentheses; a missing ')' gives -1 and
        // leaves ok false, so both fail.
        if (close > 1)
            type = QByteArray(data.sliced(1, close - 1).data(), close - 1).toInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        data = data.sliced(close + 1);
    }
    if (!data.startsWith(':'))
        return std::nullopt;
    QByteArray bytes;
    const qsizetype count = parseHexBytes(data.sliced(1), decode ? &bytes : nullptr);
    if (count < 0)
        return std::nullopt;
    if (count == 0) // no data at all reads as the empty text, whatever its kind
        return Data{DataKind::Text, {}};
    if (type == 1 || type == 2)
        return Data{DataKind::Text, decode ? textFromData(bytes) : QString()};
    return Data{DataKind::Other, {}};
}

// One line of the file, or a value with its continuation lines.
struct Item {
    enum Type { Plain, Key, Entry } type = Plain;
    qsizetype begin = 0;
    qsizetype end = 0;        // just past its last line end
    QByteArrayView keyPath;   // Key
    QByteArrayView nameBytes; // Entry: the quoted name as written, or "@"
    QByteArrayView data;      // Entry: after '=', continuation lines joined
    // When the data was continued, data views this buffer instead of the file text.
    QByteArray joined;        // holds the data when it was continued
};

using ItemOrError = std::variant<Item, RegDocument::ParseError>;

RegDocument::ParseError error(int line, const char *reason) {
    return RegDocument::ParseError{line, QString::fromUtf8(reason)};
}

ItemOrError readItem(Lines &lines, bool inKey) {
    const int number = lines.number();
    Item item;
    item.begin = lines.position();
    const Line line = lines.next();
    item.end = line.next;
    const QByteArrayView text = line.content;
    const QByteArrayView bare = trimmed(text);
    // Blank and comment lines become Plain items that span just their own line.
    if (isBlankLine(bare) || bare.startsWith(';'))
        return item;
    if (bare.startsWith('[') && bare.endsWith(']')) {
        item.type = Item::Key;
        item.keyPath = bare.sliced(1, bare.size() - 2);
        return item;
    }
    // A value line must begin in its first column with '"' or '@'; leading blanks make it
    // unreadable, although key lines are trimmed.
    if (!text.startsWith('"') && !text.startsWith('@'))
        return error(number, "解釈できない行です");
    if (!inKey)
        return error(number, "キーの行より前に値があります");

    qsizetype pos = 1;
    if (text.startsWith('"')) {
        pos = 0;
        if (!parseQuoted(text, pos, nullptr))
            return error(number, "値の名前の書式が不正です");
    }
    item.nameBytes = text.first(pos);
    // Only spaces, not tabs, are skipped around '='.
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    if (pos >= text.size() || text[pos] != '=')
        return error(number, "値の名前の後に = がありません");
    ++pos;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;

    // Hexadecimal data may go on over lines ending in a backslash; the pieces are joined
    // without the backslashes and the blanks around them.
    item.data = text.sliced(pos);
    // Continuation applies only to hex data whose line ends in a backslash after trailing blanks;
    // quoted text never continues.
    if (startsWithNoCase(item.data, "hex") && trimmed(item.data).endsWith('\\')) {
        item.joined = item.data.toByteArray();
        for (;;) {
            while (!item.joined.isEmpty() && isBlank(item.joined.back()))
                item.joined.chop(1);
            if (!item.joined.endsWith('\\'))
                break;
            if (lines.atEnd())
                return error(number, "値の続きの行がありません");
            // The backslash goes, then the next line is appended trimmed, and the item grows to
            // cover it; a missing next line is an error at the value's first line.
            item.joined.chop(1);
            const Line next = lines.next();
            item.joined += trimmed(next.content);
            item.end = next.next;
        }
        item.data = item.joined;
    }
    item.type = Item::Entry;
    return item;
}

// The hash of a name as written; a plain ASCII name is folded without decoding it.
size_t hashWritten(qsizetype key, QByteArrayView nameBytes);

QString nameOf(QByteArrayView nameBytes) {
    if (nameBytes == "@")
        return QString();
    QByteArray name;
    qsizetype pos = 0;
    parseQuoted(nameBytes, pos, &name);
    return QString::fromUtf8(name);
}

size_t hashWritten(qsizetype key, QByteArrayView nameBytes) {
    QVarLengthArray<char16_t, 64> folded;
    // Only the characters between the quotes are folded; a non-ASCII byte or an escape falls back
    // to decoding the whole name.
    for (qsizetype i = 1; i + 1 < nameBytes.size(); ++i) {
        const char c = nameBytes[i];
        if (uchar(c) >= 0x80 || c == '\\')
            return hashName(key, nameOf(nameBytes));
        folded.append(char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    }
    if (nameBytes == "@")
        folded.clear();
    return hashFolded(key, QStringView(folded.data(), folded.size()));
}

// A text that a quoted value cannot hold on one line is written as text in hexadecimal
// form. The stored text ends at its first zero character, as a read takes it.
QString textData(const QString &whole) {
    // With no zero character indexOf gives -1, and left(-1) keeps the whole text.
    const QString text = whole.left(whole.indexOf(QChar(0)));
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return quoted(text);
    // A line break cannot stand inside quotes, so such text goes out as UTF-8 bytes with a closing
    // zero: "a\nb" becomes hex(1):61,0a,62,00.
    QStringList bytes;
    for (char byte : text.toUtf8())
        bytes.append(QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0')));
    bytes.append(QStringLiteral("00"));
    return QStringLiteral("hex(1):") + bytes.join(u',');
}

// The line end at the end of [begin, end), or nothing.
QByteArrayView lineEndBefore(QByteArrayView text, qsizetype end) {
    // CRLF is returned as two bytes, a lone LF as one, so a replaced line keeps the line end it
    // had.
    if (end > 0 && text[end - 1] == '\n')
        return (end > 1 && text[end - 2] == '\r') ? text.sliced(end - 2, 2)
                                                  : text.sliced(end - 1, 1);
    return {};
}

} // namespace

// The header with LF and no keys; m_lineEnd keeps its default LF.
RegDocument::RegDocument() : m_text(Header.toByteArray() + '\n') {}

std::variant<RegDocument, RegDocument::ParseError> RegDocument::parse(const QByteArray &bytes) {
    FileText text = fileTextAsUtf8(bytes);
    if (!text.utf8)
        return error(text.badLine, "UTF-8 としても CP932 としても読めない文字があります");

    RegDocument doc;
    doc.m_text = std::move(*text.utf8);
    const QByteArrayView all(doc.m_text);
    Lines lines(all, 0, 1);
    if (lines.atEnd())
        return error(1, "先頭行が REGEDIT4 ではありません");
    const Line first = lines.next();
    QByteArrayView header = first.content;
    if (header.startsWith(ByteOrderMark))
        header = header.sliced(ByteOrderMark.size());
    if (trimmed(header) != Header && trimmed(header) != UnicodeHeader)
        return error(1, "先頭行が REGEDIT4 ではありません");
    // Lines added later copy the header's line end; a file that is only a header without a line
    // end falls back to LF.
    doc.m_lineEnd = lineEndBefore(all, first.next).toByteArray();
    if (doc.m_lineEnd.isEmpty())
        doc.m_lineEnd = "\n";

    // Every definition takes at least one line, so the count of LFs plus one bounds the entries.
    doc.m_entries.reserve(std::count(doc.m_text.cbegin(), doc.m_text.cend(), '\n') + 1);
    qsizetype key = -1;
    while (!lines.atEnd()) {
        const int number = lines.number();
        // Values are accepted only after some key line, since key stays -1 until then.
        ItemOrError read = readItem(lines, key >= 0);
        if (auto *failed = std::get_if<ParseError>(&read))
            return *failed;
        const Item &item = std::get<Item>(read);
        if (item.type == Item::Key) {
            // A key written more than once maps to one index, and insertAt follows its latest
            // block.
            key = doc.addKeyIndex(QString::fromUtf8(item.keyPath));
            // insertAt moves only past key and value lines, so blank or comment lines after a
            // block stay after any value appended to it.
            doc.m_keys[key].insertAt = item.end;
        } else if (item.type == Item::Entry) {
            if (!parseData(item.data, false))
                return error(number, "値の書式が不正です");
            // The entry keeps the name's hash and byte range, not the name itself.
            doc.m_entries.push_back(
                Entry{hashWritten(key, item.nameBytes), item.begin, item.end, key});
            doc.m_keys[key].insertAt = item.end;
        }
    }
    // Entries are sorted once here; setText later inserts each new one in order.
    std::sort(doc.m_entries.begin(), doc.m_entries.end(), byHashAndPlace);
    return doc;
}

QByteArray RegDocument::toBytes() const {
    return m_text;
}

qsizetype RegDocument::keyIndex(QStringView keyPath) const {
    return m_keyIndex.value(keyPath.toString().toCaseFolded(), -1);
}

qsizetype RegDocument::addKeyIndex(QStringView keyPath) {
    const QString folded = keyPath.toString().toCaseFolded();
    const auto found = m_keyIndex.constFind(folded);
    if (found != m_keyIndex.cend())
        return *found;
    // A new key's appended values go at the current end of the text.
    m_keys.append(Key{m_text.size()});
    m_keyIndex.insert(folded, m_keys.size() - 1);
    return m_keys.size() - 1;
}

bool RegDocument::hasKey(QStringView keyPath) const {
    return keyIndex(keyPath) >= 0;
}

void RegDocument::addKey(const QString &keyPath) {
    if (!m_text.endsWith('\n'))
        m_text += m_lineEnd;
    // Finds where the last line starts (0 when there is one line), so a blank line is added only
    // when that line holds something.
    const qsizetype lastLine = m_text.lastIndexOf('\n', m_text.size() - 2) + 1;
    if (!trimmed(QByteArrayView(m_text).sliced(lastLine)).isEmpty())
        m_text += m_lineEnd;
    m_text += '[' + keyPath.toUtf8() + ']' + m_lineEnd;
    // Set after appending, so the key's first value goes right after its key line.
    m_keys[addKeyIndex(keyPath)].insertAt = m_text.size();
}

QString RegDocument::nameAt(const Entry &entry) const {
    // The name is read again from the text, since entries keep only its hash.
    Lines lines(m_text, entry.begin, 0);
    const QByteArrayView text = lines.next().content;
    if (text.startsWith('@'))
        return QString();
    qsizetype pos = 0;
    parseQuoted(text, pos, nullptr);
    return nameOf(text.first(pos));
}

qsizetype RegDocument::find(qsizetype key, QStringView name) const {
    const size_t hash = hashName(key, name);
    // it lands just past the last entry of this hash; walking back visits that hash's definitions
    // from last to first, skipping other keys and colliding names.
    auto it = std::partition_point(m_entries.cbegin(), m_entries.cend(),
                                   [hash](const Entry &entry) { return entry.hash <= hash; });
    for (; it != m_entries.cbegin() && std::prev(it)->hash == hash; --it) {
        const Entry &entry = *std::prev(it);
        if (entry.key == key && nameAt(entry).compare(name, Qt::CaseInsensitive) == 0)
            return std::prev(it) - m_entries.cbegin();
    }
    return -1;
}

// The text of a value written in quotes (however spaced), if it is one.
std::optional<QString> RegDocument::quotedTextAt(const Entry &entry) const {
    Lines lines(m_text, entry.begin, 0);
    // The entry's line parsed during parse, so readItem gives an Item here; hex data returns no
    // text, so only quoted values count as already set.
    const ItemOrError read = readItem(lines, true);
    const Item &item = std::get<Item>(read);
    if (!item.data.startsWith('"'))
        return std::nullopt;
    return parseData(item.data, true)->text;
}

std::optional<RegDocument::Value> RegDocument::value(QStringView keyPath, QStringView name) const {
    const qsizetype key = keyIndex(keyPath);
    if (key < 0)
        return std::nullopt;
    const qsizetype entry = find(key, name);
    if (entry < 0)
        return std::nullopt;
    Lines lines(m_text, m_entries[entry].begin, 0);
    const ItemOrError read = readItem(lines, true);
    const auto data = parseData(std::get<Item>(read).data, true);
    // A deletion mark hides the value even when an earlier definition exists, as find returns only
    // the last.
    if (!data || data->kind == DataKind::Deleted)
        return std::nullopt;
    if (data->kind == DataKind::Other)
        return Value{Kind::OtherKind, {}};
    return Value{Kind::Text, data->text};
}

bool RegDocument::isWritableName(QStringView name) {
    return !name.contains(u'\n') && !name.contains(u'\r');
}

void RegDocument::splice(qsizetype begin, qsizetype end, const QByteArray &bytes) {
    // Offsets at or past the end of the replaced range move by the change in length; those before
    // it stay.
    const qsizetype shift = bytes.size() - (end - begin);
    m_text.replace(begin, end - begin, bytes);
    for (Entry &entry : m_entries) {
        if (entry.begin >= end) {
            entry.begin += shift;
            entry.end += shift;
        }
    }
    for (Key &key : m_keys) {
        // A key whose insertAt equals an insertion point moves past the inserted bytes, so
        // appended values keep their order.
        if (key.insertAt >= end)
            key.insertAt += shift;
    }
}

bool RegDocument::setText(QStringView keyPath, const QString &name, const QString &text) {
    Q_ASSERT(isWritableName(name));
    const qsizetype key = keyIndex(keyPath);
    Q_ASSERT(key >= 0);
    const QByteArray line = (quoted(name) + QLatin1Char('=') + textData(text)).toUtf8();
    if (const qsizetype found = find(key, name); found >= 0) {
        const Entry entry = m_entries[found];
        // The new single line takes the old definition's line end and replaces all of its
        // continuation lines.
        const QByteArray replacement = line + lineEndBefore(m_text, entry.end).toByteArray();
        // Unchanged bytes, or a quoted value already holding this text, count as no change, so
        // nothing is spliced.
        if (QByteArrayView(m_text).sliced(entry.begin, entry.end - entry.begin) == replacement ||
            quotedTextAt(entry) == text)
            return false;
        splice(entry.begin, entry.end, replacement);
        // splice shifts only what starts at or after the old end, so this entry's end is set here;
        // its begin and hash stay, which keeps the sort order.
        m_entries[found].end = entry.begin + replacement.size();
        return true;
    }
    const qsizetype at = m_keys[key].insertAt;
    // When the key's block ends without a line end, one is added first so the new line starts on
    // its own.
    const QByteArray before = (at > 0 && m_text[at - 1] != '\n') ? m_lineEnd : QByteArray();
    splice(at, at, before + line + m_lineEnd);
    const Entry added{hashName(key, name), at + before.size(),
                      at + before.size() + line.size() + m_lineEnd.size(), key};
    // Every entry at or after at was shifted by the same amount, so lower_bound still finds the
    // sorted place for the new one.
    m_entries.insert(std::lower_bound(m_entries.begin(), m_entries.end(), added, byHashAndPlace),
                     added);
    return true;
}
