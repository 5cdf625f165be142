#pragma once
// Line breaking for the message boxes' Japanese texts. Qt breaks Japanese between any two
// characters, so a box could split "アプリケーション" after "アプリケーショ". Here a text
// breaks only between phrases (where kana of a word's ending meet the next word's kanji,
// katakana or Latin letters), at spaces, and after punctuation; never inside a word of
// katakana, and never before closing punctuation.

#include <QString>
#include <QStringList>

class QFontMetrics;

namespace JapaneseLineBreak {
// Whether a line may break between the two characters.
bool mayBreakBetween(QChar before, QChar after);
// The text in lines no wider than width, each broken where it may break; a part that
// cannot break and is wider stays whole on a line of its own. Line feeds in the text
// are kept.
QStringList lines(const QString &text, const QFontMetrics &metrics, int width);
} // namespace JapaneseLineBreak
