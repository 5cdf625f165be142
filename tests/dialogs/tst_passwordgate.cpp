/*
 * Drives the TForm7 password gate through its widgets. Each test opens it over a hidden owner
 * widget with three things: a FakeDialogs recorder, a LiveSettings object and a callback that
 * counts how often the main window would be shown. The test then types into the Edit1 field and
 * checks what was recorded. init resets the store, the recorded boxes, the live settings and the
 * counter before every test, and cleanup deletes whatever gate the QPointer still holds. The
 * data-driven test covers empty, case-differing and over-eight-character passwords, and the rest
 * check that the gate cannot be escaped, that its modal run ends only on the right password, and
 * that a badly typed stored value keeps the previous password.
 */
#include "settings/dialogs/tform7.h"
#include "settings/livesettings.h"
#include "support/fakedialogs.h"
#include "support/settingsfixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

namespace {
const QString F3 = Stored::Section::Options;
// The one box a wrong password must produce; tests compare the whole recorded list against a list
// holding only this, so any extra or differently worded box fails.
const ShownBox Refusal{ShownBox::Box,
                       QStringLiteral("パスワードが違います、大文字や小文字も確認して下さい。"),
                       QStringLiteral("Mirevo For Windows クライアント"), Dialogs::Stop};
} // namespace

class TestPasswordGate : public QObject {
    Q_OBJECT

    SettingsFixture m_settings;
    FakeDialogs m_dialogs;
    // Shared with the gate: it fills StoredPassword on opening and EnteredPassword on each try.
    LiveSettings m_live;
    QWidget m_owner; // the main window, hidden in the tray
    // Raised by the callback passed to TForm7; an accepted password must bring it to exactly 1.
    int m_mainWindowShown = 0;
    // Goes null when the gate deletes itself after acceptance, so cleanup's delete then does
    // nothing.
    QPointer<TForm7> m_gate;

    TForm7 *open() {
        m_gate = new TForm7(&m_owner, m_dialogs, m_live, [this] { ++m_mainWindowShown; });
        m_gate->show();
        return m_gate;
    }
    static QLineEdit *field(TForm7 *gate) {
        return gate->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    }
    // Types the password and presses Enter, which presses "OK".
    static void enter(TForm7 *gate, const QString &typed) {
        QTest::keyClicks(field(gate), typed);
        QTest::keyClick(field(gate), Qt::Key_Return);
    }

private Q_SLOTS:
    // A small owner in the screen corner has its centre at (100, 50), far from the desktop centre,
    // so the centring check can tell the two apart.
    void initTestCase() { m_owner.setGeometry(0, 0, 200, 100); }
    void init() {
        m_settings.clear();
        m_dialogs = FakeDialogs();
        m_live = LiveSettings();
        m_mainWindowShown = 0;
    }
    void cleanup() { delete m_gate; }

    void comparesExactly_data();
    void comparesExactly();
    void offersNoOtherWayOut();
    void modalRunEndsOnlyWithTheRightPassword();
    void storeErrorKeepsThePreviousPassword();
};

void TestPasswordGate::comparesExactly_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    // With nothing stored the password counts as empty, so pressing Enter on an empty field opens
    // the gate.
    QTest::newRow("nothing stored, nothing typed") << QStringList() << QString() << true;
    QTest::newRow("empty stored, nothing typed")
        << QStringList{QStringLiteral("\"ED1\"=\"\"")} << QString() << true;
    QTest::newRow("empty stored, text typed")
        << QStringList{QStringLiteral("\"ED1\"=\"\"")} << QStringLiteral("a") << false;
    QTest::newRow("same") << QStringList{QStringLiteral("\"ED1\"=\"Secret1\"")}
                          << QStringLiteral("Secret1") << true;
    QTest::newRow("case of one letter")
        << QStringList{QStringLiteral("\"ED1\"=\"Secret1\"")} << QStringLiteral("secret1") << false;
    // Eight characters are typed, or as many as a longer stored password has.
    QTest::newRow("typed beyond eight") << QStringList{QStringLiteral("\"ED1\"=\"12345678\"")}
                                        << QStringLiteral("123456789") << true;
    // The limit is max(8, 12) = 12, so all twelve typed characters are kept and match.
    QTest::newRow("stored longer than eight")
        << QStringList{QStringLiteral("\"ED1\"=\"123456789abc\"")} << QStringLiteral("123456789abc")
        << true;
    // The limit is max(8, 9) = 9; "123456789abc" is cut to "123456789", which matches.
    QTest::newRow("typed beyond a longer stored one")
        << QStringList{QStringLiteral("\"ED1\"=\"123456789\"")} << QStringLiteral("123456789abc")
        << true;
    // Eight typed characters against twelve stored are compared whole and differ.
    QTest::newRow("longer stored, first eight typed")
        << QStringList{QStringLiteral("\"ED1\"=\"123456789abc\"")} << QStringLiteral("12345678")
        << false;
    QTest::newRow("second field is not the password")
        << QStringList{QStringLiteral("\"ED1\"=\"one\""), QStringLiteral("\"ED2\"=\"two\"")}
        << QStringLiteral("two") << false;
}

void TestPasswordGate::comparesExactly() {
    QFETCH(QStringList, values);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    if (!values.isEmpty())
        m_settings.prepare(F3, values);
    // The gate must overwrite this on opening; if "left over" stayed, the "nothing stored" row
    // could not be accepted with an empty entry.
    m_live.StoredPassword = QStringLiteral("left over");
    TForm7 *gate = open();
    enter(gate, typed);

    if (accepted) {
        QVERIFY(m_dialogs.shown.isEmpty());
        QCOMPARE(m_mainWindowShown, 1);
        // Waited for, since the gate's removal need not happen within the key press.
        QTRY_VERIFY(m_gate.isNull());
    } else {
        QCOMPARE(m_dialogs.shown, QList<ShownBox>{Refusal});
        // A refused try clears the field for the next one, and the gate stays open.
        QCOMPARE(field(gate)->text(), QString());
        QCOMPARE(m_mainWindowShown, 0);
        QVERIFY(gate->isVisible());
    }
    // The entry is cut to eight characters or the stored length, whichever is larger: stored
    // "12345678", typed "123456789" gives left(8) = "12345678".
    QCOMPARE(m_live.EnteredPassword,
             typed.left(std::max<qsizetype>(8, m_live.StoredPassword.size())));
}

void TestPasswordGate::offersNoOtherWayOut() {
    TForm7 *gate = open();
    QCOMPARE(gate->size(), QSize(425, 113));
    QVERIFY(!(gate->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)));
    // With input methods off, the typed keys go straight into the field.
    QVERIFY(!field(gate)->testAttribute(Qt::WA_InputMethodEnabled));
    QCOMPARE(field(gate)->echoMode(), QLineEdit::Password);
    // Centred on the desktop, not on the (hidden) main window; the window frame may shift it.
    const QPoint offCentre =
        gate->geometry().center() - m_owner.screen()->availableGeometry().center();
    // Up to 8 pixels of Manhattan distance are allowed for the frame offset.
    QVERIFY2(offCentre.manhattanLength() <= 8,
             qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));

    QTest::keyClick(field(gate), Qt::Key_Escape);
    // close() returns false because the gate ignores the close event.
    QVERIFY(!gate->close());
    QVERIFY(gate->isVisible());
    // A window manager that minimises it anyway gets it straight back.
    gate->showMinimized();
    // Restoring happens after the state change is processed, hence the wait.
    QTRY_VERIFY(!gate->isMinimized());
    QVERIFY(gate->isVisible());
    QCOMPARE(m_mainWindowShown, 0);
}

// As the tray's restore runs it: the caller waits until the gate has closed.
void TestPasswordGate::modalRunEndsOnlyWithTheRightPassword() {
    m_settings.prepare(F3, {QStringLiteral("\"ED1\"=\"pw\"")});
    QStringList attempts{QStringLiteral("PW"), QStringLiteral("pw")};
    // Runs from the event loop inside showModal. It waits until Form7 points at a visible gate,
    // checks that the gate is modal, then types the next attempt.
    auto typeNext = [&] {
        QTRY_VERIFY(Form7 && Form7->isVisible());
        QVERIFY(Form7->isModal());
        enter(Form7, attempts.takeFirst());
    };
    // Each refusal box queues the next attempt, so "PW" is refused and its box schedules "pw",
    // which is accepted; if showModal never returned, the test would hang here.
    m_dialogs.onShow = [&](const ShownBox &) { QTimer::singleShot(0, &m_owner, typeNext); };
    QTimer::singleShot(0, &m_owner, typeNext);

    TForm7::showModal(&m_owner, m_dialogs, m_live, [this] { ++m_mainWindowShown; });

    QVERIFY(attempts.isEmpty());
    QCOMPARE(m_dialogs.shown, QList<ShownBox>{Refusal});
    QCOMPARE(m_mainWindowShown, 1);
    // Form7 is null again once the modal run has ended.
    QVERIFY(Form7.isNull());
}

void TestPasswordGate::storeErrorKeepsThePreviousPassword() {
    // ED1 stored as a dword instead of text, so reading it as the password fails.
    m_settings.prepare(F3, {QStringLiteral("\"ED1\"=dword:00000001")});
    m_live.StoredPassword = QStringLiteral("before");
    TForm7 *gate = open();
    // The read error is reported once, and StoredPassword keeps its earlier value.
    QCOMPARE(m_dialogs.texts(), QStringList{QStringLiteral("'ED1' のデータ型が不正です")});
    QCOMPARE(m_live.StoredPassword, QStringLiteral("before"));
    // The earlier password still opens the gate.
    enter(gate, QStringLiteral("before"));
    QCOMPARE(m_mainWindowShown, 1);
}

QTEST_MAIN(TestPasswordGate)
#include "tst_passwordgate.moc"
