// Display preferences of the main window: the colour commands and their picker, the
// pane's font size, the factory colours and clearing the pane.

#include "formfixture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// The question and caption are compared exactly, together with the box kind, in factoryColours.
const QString FactoryQuestion = u"アプリケーションの設定を出荷時状態に戻しますか？"_s;
const QString FactoryCaption = u"Mirevo For Windows LOAD DEFAULT!!"_s;

// The window's section is read only after closeWindow succeeds. A failed close returns a text that
// no expected value matches, so the comparison fails and shows it.
QString storedAfterClose(FormFixture &f, const QString &name) {
    if (!f.closeWindow())
        return u"(not closed)"_s;
    return settingsHome().stored(Stored::Section::Window, name);
}

// The user picks an item of the size list with the keyboard.
void pickSize(FormFixture &f, const QString &size) {
    // Home selects the first item, then Down steps until the text matches or the last index is
    // reached. A size missing from the list therefore ends on the last item instead of looping.
    QComboBox *list = f.ui().ComboBox1;
    QTest::keyClick(list, Qt::Key_Home);
    while (list->currentText() != size && list->currentIndex() < list->count() - 1)
        QTest::keyClick(list, Qt::Key_Down);
}
} // namespace

class Form1DisplayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { settingsHome().clear(); }

    void chosenColourIsShownAndStored_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QColor>("chosen");
        QTest::addColumn<QString>("storedText");
        QTest::newRow("text, pure red") << u"F1"_s << QColor(255, 0, 0) << u"clRed"_s;
        // No colour name fits, so the stored text is hexadecimal with red in the low byte. Tracing
        // (255, 128, 0): blue 0x00, green 0x80, red 0xFF gives 0x000080FF.
        QTest::newRow("text, no name") << u"F1"_s << QColor(255, 128, 0) << u"0x000080FF"_s;
        QTest::newRow("background, pure red") << u"B1"_s << QColor(255, 0, 0) << u"clRed"_s;
        QTest::newRow("background, no name") << u"B1"_s << QColor(255, 128, 0) << u"0x000080FF"_s;
    }

    void chosenColourIsShownAndStored() {
        QFETCH(QString, command);
        QFETCH(QColor, chosen);
        const bool text = command == u"F1";
        FormFixture f;
        // The fake picker answers with the queued colour.
        f.dialogs.colours = {chosen};
        (text ? f.ui().F1 : f.ui().B1)->trigger();

        // Colour::rgb packs the three components into the int that FieldColours holds. The other
        // half of the pair keeps its default, Window or WindowText.
        const int value = Colour::rgb(chosen.red(), chosen.green(), chosen.blue());
        const FieldColours expected =
            text ? FieldColours{value, Colour::Window} : FieldColours{Colour::WindowText, value};
        // The fields are indexed 0 to 2, and all three must carry the same pair.
        for (int field = 0; field < 3; ++field)
            QCOMPARE(f.form->fieldColours(field), expected);
        // A text colour must reach the Text palette role, a background colour the Base role.
        const QPalette::ColorRole role = text ? QPalette::Text : QPalette::Base;
        for (QWidget *field :
             {static_cast<QWidget *>(f.ui().Memo1), static_cast<QWidget *>(f.ui().Edit1),
              static_cast<QWidget *>(f.ui().Edit3)})
            QCOMPARE(field->palette().color(role), chosen);
        QTEST(storedAfterClose(f, text ? u"FC"_s : u"BK"_s), "storedText");
    }

    // One picker serves both commands: it opens on the colour last confirmed in it,
    // black at first, and a cancel changes nothing.
    void pickerRemembersLastConfirmedColour() {
        FormFixture f;
        // A nullopt entry stands for a cancelled picker. Entries are used in the order the
        // commands fire.
        f.dialogs.colours = {QColor(255, 0, 0), std::nullopt, QColor(0, 0, 255), std::nullopt};
        f.ui().F1->trigger();
        f.ui().B1->trigger(); // cancelled
        f.ui().B1->trigger();
        f.ui().F1->trigger(); // cancelled
        // Traced: the first opening is black; the second opens on red, the last confirmed; the
        // third is still red because the cancel changed nothing; the fourth is blue.
        QCOMPARE(f.dialogs.colourInitials, (QList<QColor>{Qt::black, QColor(255, 0, 0),
                                                          QColor(255, 0, 0), QColor(0, 0, 255)}));
        // Red from the first confirm is the text and blue from the third is the background; both
        // cancels left them.
        QCOMPARE(f.form->fieldColours(1),
                 (FieldColours{Colour::rgb(255, 0, 0), Colour::rgb(0, 0, 255)}));
    }

    void sizeListSetsThePaneOnly() {
        FormFixture f;
        // The input font size is taken first, so the later checks show that only Memo1 changed.
        const int inputSize = f.ui().Edit1->font().pointSize();
        pickSize(f, u"15"_s);
        QCOMPARE(f.ui().ComboBox1->currentText(), u"15"_s);
        QCOMPARE(f.ui().Memo1->font().pointSize(), 15);
        QCOMPARE(f.ui().Edit1->font().pointSize(), inputSize);
        QCOMPARE(f.ui().Edit3->font().pointSize(), inputSize);
        // The size is stored twice: as its text "15" in the window's section and as the list index
        // "6" under FontSizeItem.
        QCOMPARE(storedAfterClose(f, u"F"_s), u"15"_s);
        QCOMPARE(settingsHome().stored(Stored::FontSizeItem), u"6"_s);
    }

    void factoryColours_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("resets");
        // Answers go to the fake dialogs' queue as ints, which is why the column type is int.
        QTest::newRow("yes") << int(Dialogs::Yes) << true;
        QTest::newRow("no") << int(Dialogs::No) << false;
    }

    // Only the colours go back; the size and the list stay.
    void factoryColours() {
        QFETCH(int, answer);
        QFETCH(bool, resets);
        FormFixture f;
        pickSize(f, u"12"_s);
        f.dialogs.colours = {QColor(255, 0, 0), QColor(0, 0, 128)};
        f.ui().F1->trigger();
        f.ui().B1->trigger();
        const FieldColours chosen{Colour::rgb(255, 0, 0), Colour::rgb(0, 0, 128)};
        // Clearing the log here leaves only the question raised by D1 for the check below.
        f.dialogs.shown.clear();
        f.dialogs.answers = {answer};

        f.ui().D1->trigger();

        QCOMPARE(f.dialogs.shown, (QList<ShownBox>{{ShownBox::Box, FactoryQuestion, FactoryCaption,
                                                    Dialogs::YesNoQuestion}}));
        // A default-constructed FieldColours is the factory pair. It is stored as clWindowText and
        // clWindow, as the last two comparisons expect.
        const FieldColours expected = resets ? FieldColours{} : chosen;
        for (int field = 0; field < 3; ++field)
            QCOMPARE(f.form->fieldColours(field), expected);
        // After a reset the text colour equals the application palette's, not a stored value.
        QCOMPARE(f.ui().Edit3->palette().color(QPalette::Text),
                 resets ? QApplication::palette().color(QPalette::Text) : QColor(255, 0, 0));
        QCOMPARE(f.ui().Memo1->font().pointSize(), 12);
        QCOMPARE(f.ui().ComboBox1->currentText(), u"12"_s);
        QCOMPARE(storedAfterClose(f, u"FC"_s), resets ? u"clWindowText"_s : u"clRed"_s);
        // The chosen navy, (0, 0, 128), has a colour name, so it stays stored as clNavy when the
        // answer is no.
        QCOMPARE(settingsHome().stored(Stored::BackgroundColour),
                 resets ? u"clWindow"_s : u"clNavy"_s);
    }

    void clearingThePaneAsksNothing() {
        FormFixture f;
        f.form->Live.NotifyOnReceipt = false;
        f.form->NMMSGServ1MSG(u"10.0.0.2"_s, u"山田 > こんにちは"_s);
        f.form->NMMSGServ1MSG(QString(), u"鈴木 > はい"_s);
        QCOMPARE(f.memoLines().size(), 2);
        f.ui().Button3->click();
        QCOMPARE(f.ui().Memo1->toPlainText(), QString());
        // After clearing, Edit3 reads 非通知, the same text the notification tests expect for a
        // message with no sender.
        QCOMPARE(f.ui().Edit3->text(), u"非通知"_s);
        QVERIFY(f.dialogs.shown.isEmpty());

        // A line that came just before the click and was not yet shown goes with the rest.
        f.form->NMMSGServ1MSG(QString(), u"鈴木 > まだ"_s);
        f.ui().Button3->click();
        // memoLines is checked rather than the plain text, so a line still waiting to be shown
        // would be counted.
        QCOMPARE(f.memoLines(), QStringList());
    }
};

QTEST_MAIN(Form1DisplayTest)
#include "tst_form1_display.moc"
