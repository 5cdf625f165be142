/*
 * Exercises the TForm3 preferences dialog. Each test prepares values in the options section, opens
 * the form over a plain owner widget, and drives its six check boxes, two password fields and
 * three buttons found by object name. It then checks what was stored, what LiveSettings holds and
 * which boxes FakeDialogs recorded. Check box 5 governs the password group and disables check box
 * 3; Button2 stores the boxes and both fields, Button3 registers the password pair, and Button1 is
 * the only way out. init clears the store, the recorded boxes and the live settings before each
 * test, and cleanup deletes a form still open.
 */
#include "settings/dialogs/tform3.h"
#include "settings/dialogs/tform7.h"
#include "settings/livesettings.h"
#include "support/fakedialogs.h"
#include "support/settingsfixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

namespace {
const QString F3 = Stored::Section::Options;
// Expected box texts are compared exactly, so each must match the dialog's wording character for
// character.
const QString MismatchText = QStringLiteral("もう一度入力しなおして下さい！！");
const QString ClientCaption = QStringLiteral("Mirevo For Windows クライアント");
const QString RefreshHint =
    QStringLiteral("設定を有効にするには、詳細設定の「最新の設定に更新」を実行して下さい。");
} // namespace

class TestPreferencesDialog : public QObject {
    Q_OBJECT

    SettingsFixture m_settings;
    FakeDialogs m_dialogs;
    LiveSettings m_live;
    QWidget m_owner;
    // Becomes null once the form deletes itself after Button1, so cleanup's delete does nothing
    // then.
    QPointer<TForm3> m_form;

    // Opens the dialog over the stand-in main window as the menu command does.
    TForm3 *open() {
        m_form = new TForm3(&m_owner, m_dialogs, m_live);
        m_form->show();
        return m_form;
    }
    template <class T> T *control(const char *name) {
        // qFatal stops the whole run when a named widget is absent, instead of crashing later on a
        // null pointer.
        T *found = m_form->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QCheckBox *box(int n) {
        // Builds the object name "CheckBox" followed by the number, e.g. "CheckBox3".
        return control<QCheckBox>(QByteArray("CheckBox" + QByteArray::number(n)).constData());
    }
    QLineEdit *field(const char *name) { return control<QLineEdit>(name); }
    QPushButton *closeButton() { return control<QPushButton>("Button1"); }
    QPushButton *updateButton() { return control<QPushButton>("Button2"); }
    QPushButton *registerButton() { return control<QPushButton>("Button3"); }
    // Replaces a password field's text as the user does, so its change handler runs.
    void retype(const char *name, const QString &text) {
        QLineEdit *edit = field(name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // Typing rather than setText makes the field apply its typing limit and report a user
        // edit, which enables Register.
        QTest::keyClicks(edit, text);
    }

private Q_SLOTS:
    void init() {
        m_settings.clear();
        m_dialogs = FakeDialogs();
        m_live = LiveSettings();
    }
    void cleanup() { delete m_form; }

    void loadsStoredFlags_data();
    void loadsStoredFlags();
    void passwordRuleFollowsCheckBox5();
    void updateStoresWhatTheBoxesShow();
    void updateStoresBothFieldsAsTheyStand();
    void registration_data();
    void registration();
    void passwordFieldsTakeEightCharacters();
    void longerStoredPasswordStaysWhole();
    void leavesOnlyThroughCloseButton();
    void storeErrorsAreShownAndTheDialogStays();
};

void TestPreferencesDialog::loadsStoredFlags_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QList<bool>>("ticked"); // CheckBox1 .. CheckBox6
    QTest::addColumn<bool>("checkBox3Enabled");
    QTest::addColumn<bool>("passwordGroupEnabled");

    // An empty store ticks only CheckBox1, leaves check box 3 enabled and keeps the password group
    // disabled because CK5 is off.
    QTest::newRow("empty store") << QStringList()
                                 << QList<bool>{true, false, false, false, false, false} << true
                                 << false;
    QTest::newRow("CK3 on, CK5 off")
        << QStringList{QStringLiteral("\"CK3\"=\"1\""), QStringLiteral("\"CK5\"=\"0\"")}
        << QList<bool>{true, false, true, false, false, false} << true << false;
    // CK5 on wins over CK3: box 3 is loaded unticked and disabled, and the password group is
    // enabled.
    QTest::newRow("CK3 and CK5 on")
        << QStringList{QStringLiteral("\"CK3\"=\"1\""), QStringLiteral("\"CK5\"=\"1\"")}
        << QList<bool>{true, false, false, false, true, false} << false << true;
    // "CK" feeds CheckBox1, so "0" unticks it, and "-1" for CK4 leaves box 4 unticked just as "0"
    // would.
    QTest::newRow("the others") << QStringList{QStringLiteral("\"CK\"=\"0\""),
                                               QStringLiteral("\"CK2\"=\"1\""),
                                               QStringLiteral("\"CK4\"=\"-1\""),
                                               QStringLiteral("\"CK6\"=\"1\"")}
                                << QList<bool>{false, true, false, true, false, true} << true
                                << false;
}

void TestPreferencesDialog::loadsStoredFlags() {
    QFETCH(QStringList, values);
    QFETCH(QList<bool>, ticked);
    QFETCH(bool, checkBox3Enabled);
    QFETCH(bool, passwordGroupEnabled);
    // Both password values are added to every row, so field loading is checked whatever the flags
    // are.
    m_settings.prepare(F3, values + QStringList{QStringLiteral("\"ED1\"=\"one\""),
                                                QStringLiteral("\"ED2\"=\"two\"")});
    open();

    for (int n = 1; n <= 6; ++n)
        QVERIFY2(box(n)->isChecked() == ticked[n - 1],
                 qPrintable(QStringLiteral("CheckBox%1").arg(n)));
    QCOMPARE(box(3)->isEnabled(), checkBox3Enabled);
    QCOMPARE(control<QGroupBox>("GroupBox1")->isEnabled(), passwordGroupEnabled);
    QCOMPARE(field("Edit1")->isEnabled(), passwordGroupEnabled);
    QCOMPARE(field("Edit2")->isEnabled(), passwordGroupEnabled);
    QCOMPARE(field("Edit1")->text(), QStringLiteral("one"));
    QCOMPARE(field("Edit2")->text(), QStringLiteral("two"));
    // Whatever the loading ran, both buttons start disabled.
    QVERIFY(!updateButton()->isEnabled());
    QVERIFY(!registerButton()->isEnabled());
    // A clean load shows no box at all.
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestPreferencesDialog::passwordRuleFollowsCheckBox5() {
    m_settings.prepare(F3, {QStringLiteral("\"CK3\"=\"1\"")});
    open();
    QVERIFY(box(3)->isChecked());

    // Ticking box 5 unticks and disables box 3, enables both fields and makes Update available.
    box(5)->click();
    QVERIFY(!box(3)->isChecked());
    QVERIFY(!box(3)->isEnabled());
    QVERIFY(field("Edit1")->isEnabled());
    QVERIFY(field("Edit2")->isEnabled());
    QVERIFY(updateButton()->isEnabled());

    box(5)->click();
    QVERIFY(!field("Edit1")->isEnabled());
    QVERIFY(!field("Edit2")->isEnabled());
    QVERIFY(!control<QGroupBox>("GroupBox1")->isEnabled());
    QVERIFY(box(3)->isEnabled());
    QVERIFY(!box(3)->isChecked()); // unticking the password box does not tick it again
}

void TestPreferencesDialog::updateStoresWhatTheBoxesShow() {
    // Box 3 is loaded unticked here, because box 5 is on.
    m_settings.prepare(F3, {QStringLiteral("\"CK3\"=\"1\""), QStringLiteral("\"CK5\"=\"1\"")});
    open();
    box(4)->click();
    QVERIFY(updateButton()->isEnabled());
    updateButton()->click();

    // Update shows one plain message with the refresh hint, no caption and code 0.
    QCOMPARE(m_dialogs.shown, (QList<ShownBox>{{ShownBox::Message, RefreshHint, {}, 0}}));
    // CK3 is written as "0" even though "1" was stored, since loading with box 5 on unticked it;
    // CK4 is "1" from the click.
    const QList<std::pair<const char *, const char *>> expected{
        {"CK", "1"}, {"CK2", "0"}, {"CK3", "0"}, {"CK4", "1"}, {"CK5", "1"}, {"CK6", "0"}};
    for (const auto &[name, value] : expected)
        QCOMPARE(m_settings.stored(F3, QLatin1String(name)), QString::fromLatin1(value));
    // Update turns itself off again after storing.
    QVERIFY(!updateButton()->isEnabled());
    // The main window's saved place is the main window's own business.
    QCOMPARE(m_settings.stored(Stored::WindowY), SettingsFixture::missing());
    QVERIFY(m_form->isVisible());
}

void TestPreferencesDialog::updateStoresBothFieldsAsTheyStand() {
    m_settings.prepare(F3, {QStringLiteral("\"CK5\"=\"1\"")});
    open();
    retype("Edit1", QStringLiteral("first"));
    retype("Edit2", QStringLiteral("second"));
    // Editing the fields does not enable Update, so a check box click is needed before Update can
    // store them.
    box(6)->click();
    updateButton()->click();

    // Update stores both fields as they stand, with no match check, so no mismatch box appears.
    QCOMPARE(m_settings.stored(Stored::Password), QStringLiteral("first"));
    QCOMPARE(m_settings.stored(Stored::PasswordConfirmation), QStringLiteral("second"));
    QVERIFY(!m_dialogs.texts().contains(MismatchText));
}

void TestPreferencesDialog::registration_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("match");

    QTest::newRow("same") << QStringLiteral("pass") << QStringLiteral("pass") << true;
    QTest::newRow("both empty") << QString() << QString() << true;
    QTest::newRow("case of one letter")
        << QStringLiteral("pass") << QStringLiteral("Pass") << false;
    QTest::newRow("different") << QStringLiteral("pass") << QStringLiteral("word") << false;
}

void TestPreferencesDialog::registration() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, match);
    // ED1 holds "old" so the test can show that registering never writes the gate's password.
    m_settings.prepare(F3, {QStringLiteral("\"CK5\"=\"1\""), QStringLiteral("\"ED1\"=\"old\"")});
    open();
    retype("Edit1", QStringLiteral("x"));
    retype("Edit1", first);
    retype("Edit2", second);
    QVERIFY(registerButton()->isEnabled());
    registerButton()->click();

    // Register copies Edit1 into StoredPassword and Edit2 into EnteredPassword whether or not they
    // match.
    QCOMPARE(m_live.StoredPassword, first);
    QCOMPARE(m_live.EnteredPassword, second);
    if (match) {
        QVERIFY(m_dialogs.shown.isEmpty());
        // On a match only the confirmation value is written, and the fields keep their text.
        QCOMPARE(m_settings.stored(Stored::PasswordConfirmation), second);
        QCOMPARE(field("Edit1")->text(), first);
    } else {
        QCOMPARE(m_dialogs.shown,
                 (QList<ShownBox>{{ShownBox::Box, MismatchText, ClientCaption, Dialogs::Stop}}));
        // On a mismatch nothing is written, both fields are emptied and a Stop box with the client
        // caption is shown.
        QCOMPARE(m_settings.stored(Stored::PasswordConfirmation), SettingsFixture::missing());
        QCOMPARE(field("Edit1")->text(), QString());
        QCOMPARE(field("Edit2")->text(), QString());
    }
    // The gate's password is untouched, and only a check box click enables "更新".
    QCOMPARE(m_settings.stored(Stored::Password), QStringLiteral("old"));
    QVERIFY(!registerButton()->isEnabled());
    QVERIFY(!updateButton()->isEnabled());
}

void TestPreferencesDialog::passwordFieldsTakeEightCharacters() {
    m_settings.prepare(F3, {QStringLiteral("\"CK5\"=\"1\"")});
    open();
    for (const char *name : {"Edit1", "Edit2"}) {
        // Ten digits are typed but only "01234567" is kept.
        retype(name, QStringLiteral("0123456789"));
        QCOMPARE(field(name)->text(), QStringLiteral("01234567"));
        QCOMPARE(field(name)->echoMode(), QLineEdit::Password);
        QVERIFY(!field(name)->testAttribute(Qt::WA_InputMethodEnabled));
    }
}

// Eight characters bound what is typed, not what is stored: a longer stored password is
// shown, compared and stored back whole, and the gate still opens with it.
void TestPreferencesDialog::longerStoredPasswordStaysWhole() {
    const QString password = QStringLiteral("abcdefghijkl");
    m_settings.prepare(F3,
                       {QStringLiteral("\"CK5\"=\"1\""), QStringLiteral("\"ED1\"=\"abcdefghijkl\""),
                        QStringLiteral("\"ED2\"=\"abcdefghijkl\"")});
    open();
    // Loading is not bound by the typing limit, so all twelve letters show.
    QCOMPARE(field("Edit1")->text(), password);
    QCOMPARE(field("Edit2")->text(), password);

    box(6)->click();
    updateButton()->click();
    QCOMPARE(m_settings.stored(Stored::Password), password);
    QCOMPARE(m_settings.stored(Stored::PasswordConfirmation), password);

    // Retyping the last letter of the second field keeps it whole; typing never lengthens it.
    QLineEdit *second = field("Edit2");
    second->end(false);
    // Shift+Left selects the last letter "l"; the typed "l" replaces it, giving twelve letters
    // again, and "m" would make thirteen, so it does not go in.
    QTest::keyClick(second, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClicks(second, QStringLiteral("lm"));
    QCOMPARE(second->text(), password);
    QVERIFY(registerButton()->isEnabled());
    registerButton()->click();
    // The refresh hint from the earlier Update stays last, so registering the matching pair added
    // no mismatch box.
    QVERIFY(m_dialogs.texts().endsWith(RefreshHint));
    QCOMPARE(m_live.StoredPassword, password);
    QCOMPARE(m_settings.stored(Stored::PasswordConfirmation), password);
    QCOMPARE(m_settings.stored(Stored::Password), password);

    // Only the first eight letters in the second field: compared whole, they differ.
    retype("Edit2", password.left(8));
    registerButton()->click();
    QCOMPARE(m_dialogs.texts().last(), MismatchText);
    QCOMPARE(m_settings.stored(Stored::PasswordConfirmation), password);
    closeButton()->click();
    QTRY_VERIFY(m_form.isNull());

    int mainWindowShown = 0;
    // A gate opened on the same store accepts all twelve letters, since its limit is max(8, 12) =
    // 12.
    QPointer<TForm7> gate = new TForm7(&m_owner, m_dialogs, m_live, [&] { ++mainWindowShown; });
    gate->show();
    QLineEdit *typed = gate->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    QTest::keyClicks(typed, password);
    QTest::keyClick(typed, Qt::Key_Return);
    QCOMPARE(mainWindowShown, 1);
    QTRY_VERIFY(gate.isNull());
}

void TestPreferencesDialog::leavesOnlyThroughCloseButton() {
    open();
    QCOMPARE(m_form->size(), QSize(440, 311));
    QVERIFY(!(m_form->windowFlags() & Qt::WindowCloseButtonHint));
    // This change is never stored, so the close check below can show that closing saves nothing.
    box(2)->click();

    // Both close() and Escape are refused; the form stays up.
    QVERIFY(!m_form->close());
    QTest::keyClick(m_form, Qt::Key_Escape);
    QVERIFY(m_form->isVisible());

    closeButton()->click();
    QTRY_VERIFY(m_form.isNull());
    // Closing through Button1 wrote nothing for the unsaved click.
    QCOMPARE(m_settings.stored(Stored::SendOwnIp), SettingsFixture::missing());
}

void TestPreferencesDialog::storeErrorsAreShownAndTheDialogStays() {
    // CK stored as a dword, so reading the first flag fails.
    m_settings.prepare(F3,
                       {QStringLiteral("\"CK\"=dword:00000001"), QStringLiteral("\"CK5\"=\"0\"")});
    open();
    // The load error comes as an Error box with no caption and code 0, and the dialog still opens.
    QCOMPARE(
        m_dialogs.shown,
        (QList<ShownBox>{{ShownBox::Error, QStringLiteral("'CK' のデータ型が不正です"), {}, 0}}));
    QVERIFY(m_form->isVisible());
    QVERIFY(!box(1)->isChecked()); // the loading stopped at the failing value

    m_dialogs.shown.clear();
    box(2)->click();
    // From here every write fails. The hint is still recorded first, then a single failure for
    // 'CK', and Update stays enabled for another try.
    m_settings.breakStore();
    updateButton()->click();
    QCOMPARE(m_dialogs.texts(),
             (QStringList{RefreshHint, QStringLiteral("'CK' の設定に失敗しました")}));
    QVERIFY(m_form->isVisible());
    QVERIFY(updateButton()->isEnabled());
}

QTEST_MAIN(TestPreferencesDialog)
#include "tst_preferencesdialog.moc"
