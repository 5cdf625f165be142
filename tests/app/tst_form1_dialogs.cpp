// The main window's commands that open dialogs: what a dialog chooses reaches the running
// window, and the start-up choice reaches the desktop's autostart folder.

#include "formfixture.h"

#include "addressbook/tform6.h"
#include "settings/dialogs/tform5.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

namespace {

// If XDG_CONFIG_HOME is unset, the empty value makes this the absolute path
// "/autostart/mirevo.desktop".
QString autostartEntry() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") + u"/autostart/mirevo.desktop"_s;
}

} // namespace

class TestForm1Dialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Stored settings are wiped before every test, so one test's autostart flag or own name never
    // changes the next window's start state.
    void init() { settingsHome().clear(); }

    void addressBookEntryBecomesTheDestination() {
        // A single address book entry is stored. The test later expects the ED20 value in
        // ComboBox3 and the ED10 value in Edit8.
        settingsHome().prepare(Stored::Section::AddressBook,
                               {u"\"ED10\"=\"山田\""_s, u"\"ED20\"=\"pc-yamada\""_s});
        FormFixture f;
        f.ui().ComboBox3->setEditText(u"old-host"_s);

        // throughDialog runs the first lambda and hands the dialog that opens to the second. Its
        // true result is what the last test names "closed".
        QVERIFY(throughDialog([&f] { f.ui().Button6->click(); },
                              [](QDialog *book) {
                                  book->findChild<QRadioButton *>(u"RadioGroup1Item10"_s)->click();
                                  book->findChild<QPushButton *>(u"Button1"_s)->click();
                              }));

        // The edit text "old-host" set beforehand must be replaced outright by the chosen entry's
        // host.
        QCOMPARE(f.ui().ComboBox3->currentText(), u"pc-yamada"_s);
        QCOMPARE(f.ui().Edit8->text(), u"山田"_s);
        // Taking an entry from the book raises no message box in the main window.
        QVERIFY(f.dialogs.shown.isEmpty());
    }

    void nameDialogSetsTheOwnName() {
        FormFixture f;
        QVERIFY(throughDialog([&f] { f.ui().N1->trigger(); },
                              [](QDialog *names) {
                                  names->findChild<QLineEdit *>(u"Edit1"_s)->setText(u"花子"_s);
                                  names->findChild<QPushButton *>(u"Button1"_s)->click(); // 登録
                                  // After this round the name must be in the running window's
                                  // Edit2 and also in the stored settings. Registering therefore
                                  // has to do both.
                                  names->findChild<QPushButton *>(u"Button2"_s)->click(); // 閉じる
                              }));

        QCOMPARE(f.ui().Edit2->text(), u"花子"_s);
        QCOMPARE(settingsHome().stored(Stored::OwnName), u"花子"_s);
    }

    void startupDialogAddsAndRemovesTheAutostartEntry() {
        FormFixture f;
        QVERIFY(throughDialog(
            [&f] { f.ui().S1->trigger(); },
            [](QDialog *startup) {
                // Confirming the preselected option must create the autostart file and store "1".
                // The second round picks item 0 and expects the file gone and "0" stored.
                startup->findChild<QPushButton *>(u"Button1"_s)->click(); // 起動する is preselected
            }));
        QVERIFY(QFile::exists(autostartEntry()));
        QCOMPARE(settingsHome().stored(Stored::AutostartChoice), u"1"_s);

        QVERIFY(throughDialog(
            [&f] { f.ui().S1->trigger(); },
            [](QDialog *startup) {
                startup->findChild<QRadioButton *>(u"RadioGroup1Item0"_s)->click(); // 起動しない
                startup->findChild<QPushButton *>(u"Button1"_s)->click();
            }));
        QVERIFY(!QFile::exists(autostartEntry()));
        QCOMPARE(settingsHome().stored(Stored::AutostartChoice), u"0"_s);
        // Neither round may end the application: the fixture records no termination.
        QVERIFY(f.terminations.isEmpty());
    }

    // Each row pairs an action's object name with the object name of the dialog that action must
    // open.
    void menuCommandsReturnBeforeTheirDialogOpens_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("プリファレンス") << u"P2"_s << u"TForm3"_s;
        QTest::newRow("スタートアップ") << u"S1"_s << u"Form4"_s;
        QTest::newRow("ユーザー登録") << u"N1"_s << u"TForm5"_s;
        QTest::newRow("設定") << u"S2"_s << u"TForm8"_s;
        QTest::newRow("開く") << u"Post1"_s << u"Form6"_s;
        QTest::newRow("バージョン情報") << u"About1"_s << u"AboutBox"_s;
    }

    // Choosing the item returns at once (an accessibility client that chose it over the
    // bus is answered); the dialog opens right after, modal and owned by the window.
    void menuCommandsReturnBeforeTheirDialogOpens() {
        QFETCH(QString, action);
        FormFixture f;
        bool triggering = false, openedWhileTriggering = false;
        QString opened;
        bool modal = false;
        const bool closed = throughDialog(
            [&] {
                triggering = true;
                // The flag is true only while trigger() runs. If the dialog were opened inside
                // trigger(), the second lambda would read it as true and the row would fail.
                f.form->findChild<QAction *>(action)->trigger();
                triggering = false;
            },
            [&](QDialog *dialog) {
                openedWhileTriggering = triggering;
                opened = dialog->objectName();
                // Modality alone is not enough: the dialog's parent must be the fixture's window
                // itself.
                modal = dialog->isModal() && dialog->parentWidget() == f.form.get();
                // Rejecting closes each dialog without applying anything, so the rows test only
                // the opening.
                dialog->done(QDialog::Rejected);
            });
        QVERIFY(closed);
        QVERIFY2(!openedWhileTriggering, "the menu's call waited for the dialog");
        QTEST(opened, "dialog");
        QVERIFY(modal);
    }
};

QTEST_MAIN(TestForm1Dialogs)
#include "tst_form1_dialogs.moc"
