// Message-box texts break between phrases and at punctuation, never inside a word.

#include "platform/japaneselinebreak.h"

#include <QApplication>
#include <QFontMetrics>
#include <QtTest>

using namespace Qt::StringLiterals;

// The font fixed here gives lines() its pixel widths, so the expected splits hold only for this
// family at 9 points.
class JapaneseLineBreakTest : public QObject {
    Q_OBJECT

    QFont m_font{u"IPAPGothic"_s, 9};

private Q_SLOTS:
    void breakOpportunities_data() {
        // mayBreakBetween is asked about the first character followed by the second.
        QTest::addColumn<QString>("pair"); // the characters before and after
        QTest::addColumn<bool>("mayBreak");
        QTest::newRow("inside katakana") << u"ショ"_s << false;
        QTest::newRow("before the long-vowel mark") << u"バー"_s << false;
        QTest::newRow("before a small kana") << u"ショ"_s << false;
        QTest::newRow("inside hiragana") << u"せな"_s << false;
        QTest::newRow("inside kanji") << u"設定"_s << false;
        QTest::newRow("kanji to its kana ending") << u"表せ"_s << false;
        QTest::newRow("particle to kanji") << u"の設"_s << true;
        QTest::newRow("particle to katakana") << u"のサ"_s << true;
        QTest::newRow("after the ideographic full stop") << u"。サ"_s << true;
        QTest::newRow("before the ideographic comma") << u"す、"_s << false;
        QTest::newRow("after a space") << u" で"_s << true;
        QTest::newRow("before a space") << u"2 "_s << false;
        QTest::newRow("before an opening bracket") << u"は「"_s << true;
        QTest::newRow("after an opening bracket") << u"「終"_s << false;
    }

    void breakOpportunities() {
        QFETCH(QString, pair);
        QFETCH(bool, mayBreak);
        QCOMPARE(JapaneseLineBreak::mayBreakBetween(pair.at(0), pair.at(1)), mayBreak);
    }

    void lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("expected");
        // At 400 pixels the whole text fits, so it comes back as one line.
        QTest::newRow("short question on one line")
            << u"アプリケーションの設定を出荷時状態に戻しますか？"_s << 400
            << QStringList{u"アプリケーションの設定を出荷時状態に戻しますか？"_s};
        QTest::newRow("short notice on one line")
            << u"CP932 で表せない文字があります"_s << 400
            << QStringList{u"CP932 で表せない文字があります"_s};
        // At 130 pixels the breaks fall after the particles を and に, and アプリケーション is never split.
        QTest::newRow("narrow: between phrases, katakana whole")
            << u"アプリケーションの設定を出荷時状態に戻しますか？"_s << 130
            << QStringList{u"アプリケーションの設定を"_s, u"出荷時状態に"_s, u"戻しますか？"_s};
        // A line ends after 。 rather than before it, so the full stop stays with its phrase.
        QTest::newRow("after punctuation, not before it")
            << u"接続できません。サーバーのホスト名を確かめてください。"_s << 110
            << QStringList{u"接続できません。"_s, u"サーバーのホスト名を"_s,
                           u"確かめてください。"_s};
        // A line feed ends a line even when there is room left, and is not kept in either line.
        QTest::newRow("line feeds kept")
            << u"一行目です\n二行目です"_s << 400 << QStringList{u"一行目です"_s, u"二行目です"_s};
        // With no break opportunity inside, the word comes back whole as one line, even though it
        // is wider than 40 pixels.
        QTest::newRow("a word wider than the line stays whole")
            << u"インターナショナライゼーション"_s << 40
            << QStringList{u"インターナショナライゼーション"_s};
    }

    void lines() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QStringList, expected);
        QCOMPARE(JapaneseLineBreak::lines(text, QFontMetrics(m_font), width), expected);
    }
};

// The application object is created before the test runs, since fonts and font metrics need one to
// exist.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    JapaneseLineBreakTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_japaneselinebreak.moc"
