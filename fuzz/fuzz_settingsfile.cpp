// The settings file parser on arbitrary files. A file that parses is saved and parsed
// again: every value is kept, a second save writes the same bytes, and setting one value
// changes no other.
//
// Input: the file, then (after the last zero byte, when there is one) the name and the
// text of a value to set, separated by the first byte 0x01 among them.

#include "settings/regdocument.h"

#include <QMap>
#include <QStringList>

#include <cstdlib>
#include <optional>
#include <utility>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// The key paths and value names that the file's lines mention, found by a plain reading
// of the lines: they are the places whose values must survive a save.
struct Places {
    QStringList keys;
    QStringList names;
};

Places placesIn(const QByteArray &bytes) {
    Places places;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromUtf8(line);
        const QString trimmed = text.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']') && trimmed.size() >= 2)
            places.keys.append(trimmed.mid(1, trimmed.size() - 2));
        if (text.startsWith(u'@'))
            places.names.append(QString());
        if (!text.startsWith(u'"'))
            continue;
        QString name;
        for (qsizetype i = 1; i < text.size() && text[i] != u'"'; ++i) {
            if (text[i] == u'\\' && i + 1 < text.size())
                ++i;
            name.append(text[i]);
        }
        places.names.append(name);
    }
    places.keys.removeDuplicates();
    places.names.removeDuplicates();
    // Bounded, so that a file of many lines stays quick to check.
    places.keys = places.keys.mid(0, 32);
    places.names = places.names.mid(0, 32);
    return places;
}

// Keyed as the document compares names: without regard to letter case.
using Values = QMap<std::pair<QString, QString>, std::pair<int, QString>>;

Values valuesAt(const RegDocument &document, const Places &places) {
    Values values;
    for (const QString &key : places.keys) {
        for (const QString &name : places.names) {
            if (const auto value = document.value(key, name))
                values.insert({key.toCaseFolded(), name.toCaseFolded()},
                              {int(value->kind), value->text});
        }
    }
    return values;
}

RegDocument parsed(const QByteArray &bytes) {
    auto result = RegDocument::parse(bytes);
    check(std::holds_alternative<RegDocument>(result)); // a saved file always reads back
    return std::get<RegDocument>(std::move(result));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lastZero = input.lastIndexOf('\0');
    const QByteArray file = lastZero < 0 ? input : input.left(lastZero);
    const QByteArray change = lastZero < 0 ? QByteArray() : input.mid(lastZero + 1);

    auto result = RegDocument::parse(file);
    if (const auto *error = std::get_if<RegDocument::ParseError>(&result)) {
        check(error->line >= 1 && error->line <= file.count('\n') + 1);
        check(!error->reason.isEmpty());
        return 0;
    }
    RegDocument document = std::get<RegDocument>(std::move(result));

    // Parse, save, parse: every value kept; a second save changes nothing.
    const QByteArray saved = document.toBytes();
    check(saved.isValidUtf8()); // whatever encoding was read, UTF-8 is written
    Places places = placesIn(file);
    const Values before = valuesAt(document, places);
    const RegDocument reread = parsed(saved);
    check(valuesAt(reread, places) == before);
    check(reread.toBytes() == saved);

    // Setting one value (in a key the file has) changes no other.
    if (places.keys.isEmpty())
        return 0;
    // The store always names its key; a value under the empty key "[]" is not a file.
    const QString key = places.keys.at(qsizetype(change.size()) % places.keys.size());
    if (key.isEmpty() || !document.hasKey(key))
        return 0;
    const qsizetype split = change.indexOf('\x01');
    const QString name = QString::fromUtf8(split < 0 ? change : change.left(split));
    const QString text = split < 0 ? QString() : QString::fromUtf8(change.mid(split + 1));
    if (!RegDocument::isWritableName(name)) {
        check(name.contains(u'\n') || name.contains(u'\r'));
        return 0;
    }
    document.setText(key, name, text);
    places.names.append(name);
    Values expected = valuesAt(reread, places);
    expected.insert({key.toCaseFolded(), name.toCaseFolded()},
                    {int(RegDocument::Kind::Text), text});
    check(valuesAt(document, places) == expected);
    const QByteArray changed = document.toBytes();
    const RegDocument changedReread = parsed(changed);
    check(valuesAt(changedReread, places) == expected);
    check(changedReread.toBytes() == changed);
    return 0;
}
