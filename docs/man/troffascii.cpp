// Rewrites a UTF-8 manual page (standard input) as plain ASCII troff (standard output): every
// other character becomes the escape \[uXXXX], so the page reads the same whatever encoding
// man assumes for it. Where the output device has no glyph for such a character (the C
// locale's ASCII terminal), the page shows its code point, <U+XXXX>, instead of dropping it.
// Japanese has no spaces between words: a line may break after any of its characters.

#include <QFile>
#include <QString>
#include <QTextStream>
#include <set>

int main() {
    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 1;
    const QString page = QString::fromUtf8(in.readAll());

    const auto codePoint = [](char32_t c) {
        return QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    };
    QString body;
    std::set<char32_t> escaped;
    for (const char32_t c : page.toUcs4()) {
        if (c < 0x80) {
            body += QChar(c);
        } else {
            const bool eastAsian = c >= 0x2E80;
            body += QStringLiteral("\\[u%1]").arg(codePoint(c));
            if (eastAsian)
                body += QStringLiteral("\\:");
            escaped.insert(c);
        }
    }

    QTextStream text(&out);
    for (const char32_t c : escaped) {
        const QString code = codePoint(c);
        text << ".if !c\\[u" << code << "] .char \\[u" << code << "] <U+" << code << ">\n";
    }
    text << body;
    text.flush();
    return out.error() == QFile::NoError ? 0 : 1;
}
