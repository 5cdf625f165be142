/*
 * Finds break opportunities between neighbouring characters from a few character classes, then
 * fills lines greedily. Each paragraph is cut at every opportunity into pieces, and pieces join
 * the current line until the trimmed result would be wider than the limit.
 */
#include "platform/japaneselinebreak.h"

#include <QFontMetrics>

namespace {

bool isHiragana(QChar c) {
    return c.unicode() >= 0x3041 && c.unicode() <= 0x309F;
}

bool isKatakana(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x30A1 && u <= 0x30FA) || u == 0x30FC // with the long-vowel mark
           || (u >= 0xFF66 && u <= 0xFF9F);            // half-width forms
}

// Small kana and marks that belong to the character before them.
bool belongsToPrevious(QChar c) {
    static const QString marks =
        QStringLiteral("ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶー゛゜ｧｨｩｪｫｯｬｭｮｰﾞﾟ");
    return marks.contains(c);
}

bool isClosing(QChar c) {
    static const QString closing = QStringLiteral("、。，．・：；？！）」』】〕〉》”’,.:;?!)]}…");
    return closing.contains(c);
}

bool isOpening(QChar c) {
    static const QString opening = QStringLiteral("（「『【〔〈《“‘([{");
    return opening.contains(c);
}

} // namespace

bool JapaneseLineBreak::mayBreakBetween(QChar before, QChar after) {
    // The prohibitions are checked first, so they win over every permission below: for example a
    // space before a closing bracket still forbids the break.
    if (isClosing(after) || belongsToPrevious(after) || after.isSpace() || isOpening(before))
        return false;
    if (before.isSpace() || isClosing(before) || isOpening(after))
        return true;
    // Two katakana in a row are one word; this is reached only when neither character is a space,
    // a punctuation mark or a bracket.
    if (isKatakana(before) && isKatakana(after))
        return false;
    // A phrase ends in kana (particles, endings); the next one starts with another script.
    return isHiragana(before) && !isHiragana(after);
}

QStringList JapaneseLineBreak::lines(const QString &text, const QFontMetrics &metrics, int width) {
    QStringList result;
    for (const QString &paragraph : text.split(u'\n')) {
        // The paragraph in the pieces between its break opportunities.
        QStringList pieces;
        qsizetype start = 0;
        // i runs up to the size so that the last piece is cut at the end; an empty paragraph
        // yields no pieces but still one empty line below.
        for (qsizetype i = 1; i <= paragraph.size(); ++i)
            if (i == paragraph.size() || mayBreakBetween(paragraph.at(i - 1), paragraph.at(i))) {
                pieces.append(paragraph.mid(start, i - start));
                start = i;
            }
        QString line;
        for (const QString &piece : std::as_const(pieces)) {
            // The piece is measured trimmed, so a trailing space does not push it to the next
            // line; an empty line always takes the piece, so an oversized piece stands alone on
            // its line.
            if (!line.isEmpty() && metrics.horizontalAdvance(line + piece.trimmed()) > width) {
                result.append(line.trimmed());
                line.clear();
            }
            line += piece;
        }
        result.append(line.trimmed());
    }
    return result;
}
