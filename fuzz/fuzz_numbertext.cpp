// The integer and colour texts of the settings on arbitrary text: decimal texts read as
// their value within 32 bits, the colour grammar accepts whatever the integer grammar
// does, and every value written as text reads back as itself.

#include "settings/colourtext.h"
#include "settings/integertext.h"

#include <QRegularExpression>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

std::optional<int> colourOf(const QString &text) {
    try {
        return textToColour(text);
    } catch (const ColourTextError &error) {
        check(!error.text().isEmpty());
        return std::nullopt;
    }
}

// Leading blanks, an optional sign and decimal digits: the value when it fits in 32 bits.
std::optional<std::optional<int>> decimalValue(const QString &text) {
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(u" *([+-]?)0*([0-9]+)"));
    const auto match = decimal.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    if (match.capturedLength(2) > 10)
        return std::optional<int>();
    const qlonglong value = (match.captured(1) + match.captured(2)).toLongLong();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::optional<int>();
    return std::optional<int>(int(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<int> stored = parseStoredInteger(text);
    const std::optional<int> colourInteger = parseColourInteger(text);
    if (stored)
        check(colourInteger == stored);
    if (const auto expected = decimalValue(text))
        check(stored == *expected);

    // A colour read from any text is written as a text that reads back as the same colour.
    if (const auto colour = colourOf(text)) {
        if (colourInteger)
            check(*colour == *colourInteger || text.startsWith(u"cl", Qt::CaseInsensitive));
        const QString written = colourToText(*colour);
        check(colourOf(written) == colour);
        check(colourToText(*colourOf(written)) == written);
    }

    // Any 32-bit value, taken from the input's first bytes.
    int value = 0;
    std::memcpy(&value, data, std::min(size, sizeof value));
    check(parseStoredInteger(QString::number(value)) == value);
    check(parseColourInteger(QString::number(value)) == value);
    check(colourOf(colourToText(value)) == value);
    const QString hex = QStringLiteral("0x%1").arg(uint(value), 8, 16, QLatin1Char('0'));
    check(parseStoredInteger(hex) == value && parseStoredInteger(hex.toUpper()) == value);
    return 0;
}
