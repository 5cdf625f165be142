#pragma once
// The settings file's contents in the syntax of a registry export ("REGEDIT4", or
// "Windows Registry Editor Version 5.00"). The text is kept byte for byte as it was read, so
// comments, other keys, values of other kinds and every line end are written back unchanged;
// setting a value replaces that value's lines only. Text values are read and set by key path
// and value name (both compared without regard to letter case, as the registry does).
// Parsing is linear in the size of the file, and so are reading and setting a value.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

class RegDocument {
public:
    // Text covers "quoted" values, text in hexadecimal form (hex(1), and expandable text
    // hex(2), which is taken unexpanded) and data of any kind with no bytes at all (the
    // empty text); everything else is another kind.
    enum class Kind { Text, OtherKind };
    struct Value {
        Kind kind;
        QString text;
    };
    struct ParseError {
        int line; // 1-based
        QString reason;
    };

    // The header line only.
    RegDocument();
    // Accepts UTF-8 with or without a byte-order mark, UTF-16 and CP932 (see filetext.h),
    // and LF or CRLF line ends.
    static std::variant<RegDocument, ParseError> parse(const QByteArray &bytes);
    // UTF-8; lines added take the header line's line end.
    QByteArray toBytes() const;

    bool hasKey(QStringView keyPath) const;
    // Appends the key line, after a blank line.
    void addKey(const QString &keyPath);
    // The last definition of the value under the key, if any; a deletion mark ("X"=-)
    // defines none.
    std::optional<Value> value(QStringView keyPath, QStringView name) const;
    // Whether a value line can hold the name, or a key line the path: neither may hold
    // a line break.
    static bool isWritableName(QStringView name);
    // Replaces the value (whatever its kind) or appends it to the key, which must exist;
    // the name must be writable. False when the file already holds that text in quotes:
    // then nothing changes.
    bool setText(QStringView keyPath, const QString &name, const QString &text);

private:
    // A value definition: its lines in m_text, line ends included, and a hash of its key
    // and case-folded name.
    struct Entry {
        size_t hash;
        qsizetype begin;
        qsizetype end;
        qsizetype key; // in m_keys
    };
    struct Key {
        qsizetype insertAt; // just past the last line of the key's last block
    };

    qsizetype keyIndex(QStringView keyPath) const;
    qsizetype addKeyIndex(QStringView keyPath);
    // The last definition, in m_entries.
    qsizetype find(qsizetype key, QStringView name) const;
    QString nameAt(const Entry &entry) const;
    std::optional<QString> quotedTextAt(const Entry &entry) const;
    void splice(qsizetype begin, qsizetype end, const QByteArray &bytes);

    QByteArray m_text;                    // UTF-8
    QByteArray m_lineEnd = "\n";          // for lines added
    QHash<QString, qsizetype> m_keyIndex; // case-folded key path -> m_keys
    QList<Key> m_keys;
    // Every definition, by hash and then by place in the file.
    std::vector<Entry> m_entries;
};
