// Residency in the notification area, with a fake tray: the icon's pictures, the mouse
// notifications and the tray menu, hiding and starting in the tray, the password gate,
// closing, and desktops that have no notification area or lose it.

#include "formfixture.h"
#include "settings/dialogs/tform7.h"

#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

using Picture = TrayIcon::Picture;
using Notification = TrayIcon::Notification;

namespace {

// The exact text of the box the gate must show after a wrong password.
const QString WrongPassword = u"パスワードが違います、大文字や小文字も確認して下さい。"_s;

// One tick of the start-in-tray timer, without waiting for it.
void tick(TForm1 &form) {
    // Invoking the timeout signal by name runs the timer's connected slot at once, so the test
    // needs no wait of the interval.
    QVERIFY(QMetaObject::invokeMethod(form.Timer1, "timeout"));
}

void activate(TForm1 &form) {
    // Sends a WindowActivate event straight to the form, the event that arms the start-in-tray
    // timer.
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&form, &activation);
}

// What the user does, by name, for the tables below.
void perform(FormFixture &f, const QString &step) {
    // Maps each step name to one user action. An unknown name fails the test, so a typo in a table
    // row cannot pass silently.
    if (step == u"hide")
        f.ui().Button4->click();
    else if (step == u"receipt")
        f.form->NMMSGServ1MSG(u"192.168.0.20"_s, u"taro > hello"_s);
    else if (step == u"double-click")
        f.tray.leftDoubleClick();
    else if (step == u"right-press")
        f.tray.rightButtonPress();
    else if (step == u"other")
        f.tray.otherMouseAction();
    else if (step == u"menu show")
        f.ui().O1->trigger();
    else
        QFAIL(qPrintable(u"unknown step "_s + step));
}

} // namespace

// Each test builds a FormFixture whose fake tray records the icon's presence, tip, picture,
// additions and menu. The fake also raises mouse notifications and changes availability.
class TrayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test starts from an empty settings home.
    void init() { settingsHome().clear(); }

    // Creating the form adds the icon once, with its tip and the application picture.
    void iconRegisteredAtCreation() {
        FormFixture f;
        QVERIFY(f.tray.present);
        QCOMPARE(f.tray.tip, u"Dravin For Windows"_s);
        QCOMPARE(f.tray.picture, Picture::Application);
        QCOMPARE(f.tray.additions, 1);
    }

    // Each row gives a sequence of steps, separated by ", ", and the picture and visibility
    // expected after all of them.
    void pictureAndWindow_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<Picture>("picture");
        QTest::addColumn<bool>("visible");
        // Splits the text "hide, receipt" on ", " into the two steps "hide" and "receipt".
        const auto steps = [](const char *list) { return QString::fromUtf8(list).split(u", "_s); };
        QTest::newRow("receipt while hidden")
            << steps("hide, receipt") << Picture::NewMessage << false;
        QTest::newRow("receipt while shown") << steps("receipt") << Picture::NewMessage << true;
        // A double-click restores both the window and the application picture, whether the window
        // was hidden or already shown.
        QTest::newRow("double-click restores both")
            << steps("hide, receipt, double-click") << Picture::Application << true;
        QTest::newRow("double-click on a shown window")
            << steps("receipt, double-click") << Picture::Application << true;
        QTest::newRow("new message again after a double-click")
            << steps("receipt, double-click, receipt") << Picture::NewMessage << true;
        // Showing the window from the menu restores it but keeps the new-message picture.
        QTest::newRow("menu shows, icon stays")
            << steps("hide, receipt, menu show") << Picture::NewMessage << true;
        QTest::newRow("other mouse actions ignored")
            << steps("hide, receipt, other, other") << Picture::NewMessage << false;
        // A right press only opens the menu. It neither shows the window nor changes the picture.
        QTest::newRow("right press only opens the menu")
            << steps("hide, receipt, right-press") << Picture::NewMessage << false;
    }

    void pictureAndWindow() {
        QFETCH(QStringList, steps);
        QFETCH(Picture, picture);
        QFETCH(bool, visible);
        FormFixture f;
        f.form->show();
        for (const QString &step : steps)
            perform(f, step);
        QCOMPARE(f.tray.picture, picture);
        QCOMPARE(f.form->isVisible(), visible);
        QVERIFY(!f.form->isMinimized());
        // No step adds the icon again, so additions stays at 1 for every row.
        QCOMPARE(f.tray.additions, 1);
    }

    void noticeShowsWindowKeepsNewMessagePicture_data() {
        QTest::addColumn<bool>("trayAvailable");
        QTest::newRow("hidden in the tray") << true;
        QTest::newRow("minimised, no tray") << false;
    }

    // With both notice flags on, a receipt brings the window back un-minimised, from the tray or
    // from the minimised state. The picture is checked only when a tray exists.
    void noticeShowsWindowKeepsNewMessagePicture() {
        QFETCH(bool, trayAvailable);
        // The setup hook sets tray availability before the form is created.
        FormFixture f(noListener(), [&](FormFixture &f) { f.tray.available = trayAvailable; });
        f.form->Live.NotifyOnReceipt = true;
        f.form->Live.ShowAfterNotice = true;
        f.form->show();
        perform(f, u"hide"_s);
        perform(f, u"receipt"_s);
        QVERIFY(f.form->isVisible());
        QVERIFY(!f.form->isMinimized());
        if (trayAvailable)
            QCOMPARE(f.tray.picture, Picture::NewMessage);
    }

    void menuOnRightPressOnly_data() {
        QTest::addColumn<Notification>("notification");
        QTest::addColumn<bool>("menu");
        QTest::newRow("right press") << Notification::RightButtonPress << true;
        QTest::newRow("double-click") << Notification::LeftDoubleClick << false;
        QTest::newRow("release, move or single click") << Notification::Other << false;
    }

    void menuOnRightPressOnly() {
        QFETCH(Notification, notification);
        QFETCH(bool, menu);
        FormFixture f;
        f.form->show();
        // The cursor is placed first so that a menu opened by a right press can be checked to
        // appear at that point.
        const QPoint cursor(300, 200);
        QCursor::setPos(cursor);
        Q_EMIT f.tray.notified(notification);
        QCOMPARE(f.form->PopupMenu1->isVisible(), menu);
        if (menu)
            QCOMPARE(f.form->PopupMenu1->pos(), cursor);
        // Closes the menu so it does not stay open into the next row.
        f.form->PopupMenu1->close();
    }

    void menuItemsCarryTheirCommands() {
        FormFixture f;
        const QList<QAction *> items = f.form->PopupMenu1->actions();
        // The menu holds exactly the show and exit items, in that order.
        QCOMPARE(items, (QList<QAction *>{f.ui().O1, f.ui().Exit2}));
        QCOMPARE(f.tray.menu, f.form->PopupMenu1); // for areas that draw the menu themselves
        QCOMPARE(f.ui().O1->text(), u"デスクトップに表示(&O)"_s);
        QCOMPARE(f.ui().Exit2->text(), u"終了(&C)"_s);
    }

    // The real gate over a stored password: the window comes back only after the right
    // one, and a double-click while the gate is up opens no second gate.
    void passwordGate() {
        // The stored password is written before the form starts. The gate compares it with case,
        // as the "secret1" attempt below shows.
        settingsHome().prepare(Stored::Section::Options, {u"\"ED1\"=\"Secret1\""_s});
        FormFixture f;
        f.form->Live.PasswordOnPopup = true;
        f.form->Live.NotifyOnReceipt = false;
        f.form->show();
        perform(f, u"hide"_s);

        // Observations gathered inside the gate's event loop, checked only after the outer
        // double-click returns.
        struct Seen {
            bool gateUp = false, windowHiddenMeanwhile = false, gateOpenSet = false;
            Picture pictureAfterSecondClick = Picture::NewMessage;
            int secondGates = 0;
            bool gateStaysAfterWrongPassword = false;
        } seen;
        // Queued so it runs once the gate's modal loop is spinning, because the double-click below
        // blocks until the gate closes.
        QTimer::singleShot(0, f.form.get(), [&] {
            // A QPointer, so the later checks see a null pointer if the gate has been deleted.
            QPointer<TForm7> gate = Form7;
            seen.gateUp = gate && gate->isVisible();
            seen.windowHiddenMeanwhile = !f.form->isVisible();
            seen.gateOpenSet = f.form->GateOpen;
            // A message and a second double-click while the gate is on screen. A second
            // gate, were one to open, is counted and closed.
            perform(f, u"receipt"_s);
            // Queued behind the second double-click, so it runs inside any nested modal loop. It
            // counts and rejects every other visible gate.
            QTimer::singleShot(0, f.form.get(), [&f, &seen, gate] {
                for (TForm7 *other : f.form->findChildren<TForm7 *>())
                    if (other != gate && other->isVisible()) {
                        ++seen.secondGates;
                        other->done(QDialog::Rejected);
                    }
            });
            f.tray.leftDoubleClick();
            // The second double-click resets the picture to Application despite the receipt, and
            // opens no second gate.
            seen.pictureAfterSecondClick = f.tray.picture;
            if (!gate)
                return;
            auto *field = gate->findChild<QLineEdit *>(u"Edit1"_s);
            auto *ok = gate->findChild<QPushButton *>(u"Button1"_s);
            // The wrong-case password comes first. The gate stays, the window stays hidden, and
            // the Stop box with the wrong-password text is recorded.
            field->setText(u"secret1"_s);
            ok->click();
            seen.gateStaysAfterWrongPassword = gate->isVisible() && !f.form->isVisible();
            field->setText(u"Secret1"_s);
            ok->click();
            // A gate still visible is rejected, so a failed check cannot leave the test blocked in
            // the modal loop.
            if (gate && gate->isVisible())
                gate->done(QDialog::Rejected); // never leave the test waiting
        });
        f.tray.leftDoubleClick(); // returns when the gate has closed

        QVERIFY(seen.gateUp);
        QVERIFY(seen.windowHiddenMeanwhile);
        QVERIFY(seen.gateOpenSet);
        QCOMPARE(seen.pictureAfterSecondClick, Picture::Application);
        QCOMPARE(seen.secondGates, 0);
        QVERIFY(seen.gateStaysAfterWrongPassword);
        QCOMPARE(f.dialogs.shown,
                 (QList<ShownBox>{{ShownBox::Box, WrongPassword,
                                   u"Mirevo For Windows クライアント"_s, Dialogs::Stop}}));
        QVERIFY(f.form->isVisible());
        // GateOpen is set while the gate is up and cleared once it closes.
        QVERIFY(!f.form->GateOpen);

        // The menu item shows the window without the gate.
        perform(f, u"hide"_s);
        perform(f, u"menu show"_s);
        QVERIFY(f.form->isVisible());
        // A null Form7 shows the menu item created no gate.
        QVERIFY(!Form7);
    }

    void startInTray_data() {
        QTest::addColumn<bool>("trayAvailable");
        QTest::newRow("into the tray") << true;
        QTest::newRow("no notification area: minimised") << false;
    }

    void startInTray() {
        QFETCH(bool, trayAvailable);
        FormFixture f;
        f.form->Live.StartInTray = true;
        f.form->show();
        // The area is taken away after show, so the timer finds no tray when it fires.
        if (!trayAvailable)
            f.tray.setAvailable(false);
        // The first activation arms Timer1 at 1000 ms.
        activate(*f.form);
        QVERIFY(f.form->Timer1->isActive());
        QCOMPARE(f.form->Timer1->interval(), 1000);

        // The first tick clears StartInTray and keeps the window shown and the timer running.
        tick(*f.form);
        QVERIFY(f.form->isVisible());
        QVERIFY(!f.form->Live.StartInTray);
        QVERIFY(f.form->Timer1->isActive());

        // The second tick brings TrayTickCount to 2 and stops the timer. It hides the window into
        // the tray, or minimises it when no tray exists.
        activate(*f.form); // a running timer is not restarted, nor a second one armed
        tick(*f.form);
        QCOMPARE(f.form->TrayTickCount, 2);
        QVERIFY(!f.form->Timer1->isActive());
        QCOMPARE(f.form->isVisible(), !trayAvailable);
        QCOMPARE(f.form->isMinimized(), !trayAvailable);

        // Shown again, the window stays: the flag is gone and the count is past 2.
        perform(f, u"menu show"_s);
        // With the flag cleared and the count past 2, activation arms nothing, and an extra tick
        // leaves the window shown.
        activate(*f.form);
        QVERIFY(!f.form->Timer1->isActive());
        tick(*f.form);
        QVERIFY(f.form->isVisible());
        QVERIFY(!f.form->isMinimized());
    }

    // An activation before the first tick leaves the timer's interval running: the window
    // still hides two seconds after its first activation, not after its last.
    void activationBeforeFirstTickKeepsTheTimerRunning() {
        FormFixture f;
        f.form->Live.StartInTray = true;
        f.form->show();
        activate(*f.form);
        // Waits until over 200 ms of the interval have passed, so any restart would show as a
        // larger remaining time.
        QTRY_VERIFY(f.form->Timer1->remainingTime() < 800);
        const int remaining = f.form->Timer1->remainingTime();
        activate(*f.form);
        QVERIFY(f.form->Timer1->isActive());
        QVERIFY2(f.form->Timer1->remainingTime() <= remaining,
                 qPrintable(QString::number(f.form->Timer1->remainingTime())));
        // No tick has run, so the count is still 0.
        QCOMPARE(f.form->TrayTickCount, 0);
    }

    // Exit from the tray menu closes the window with no question and removes the icon, without any
    // termination call.
    void trayExitClosesAndRemovesIcon() {
        FormFixture f;
        f.form->show();
        perform(f, u"hide"_s);
        QSignalSpy closed(f.form.get(), &TForm1::mainWindowClosed);
        perform(f, u"right-press"_s);
        f.ui().Exit2->trigger();
        QCOMPARE(closed.size(), 1);
        QVERIFY(f.dialogs.shown.isEmpty());
        QVERIFY(!f.tray.present);
        QVERIFY(f.terminations.isEmpty());
    }

    void fastShutdownLeavesIcon() {
        FormFixture f;
        f.form->show();
        f.dialogs.answers = {Dialogs::Yes};
        // K1 with a Yes answer records a termination with code 255 and leaves the icon present.
        f.ui().K1->trigger();
        QCOMPARE(f.terminations, QList<int>{255});
        QVERIFY(f.tray.present);
    }

    // Without a notification area the window is minimised rather than hidden; an area
    // that appears gets the icon with the picture of the moment.
    void windowStaysReachableWithoutTray() {
        FormFixture f(noListener(), [](FormFixture &f) { f.tray.available = false; });
        f.form->show();
        QVERIFY(!f.tray.present);
        perform(f, u"receipt"_s);
        // Without a notification area, hide minimises the window, which stays visible.
        perform(f, u"hide"_s);
        QVERIFY(f.form->isVisible());
        QVERIFY(f.form->isMinimized());
        perform(f, u"menu show"_s);
        QVERIFY(!f.form->isMinimized());

        // When the area appears, the icon is added with the current new-message picture, and hide
        // then hides the window again.
        f.tray.setAvailable(true);
        QVERIFY(f.tray.present);
        QCOMPARE(f.tray.tip, u"Dravin For Windows"_s);
        QCOMPARE(f.tray.picture, Picture::NewMessage);
        perform(f, u"hide"_s);
        QVERIFY(!f.form->isVisible());
    }

    void windowComesBackWhenTrayGoes() {
        FormFixture f;
        f.form->show();
        perform(f, u"hide"_s);
        QVERIFY(!f.form->isVisible());
        // Losing the area while hidden shows the window again, so it stays reachable.
        f.tray.setAvailable(false);
        QVERIFY(f.form->isVisible());
    }

    void closedWindowStaysClosedWhenTrayChanges() {
        FormFixture f;
        f.form->show();
        // Exit removes the icon. Later availability changes neither add it again nor show the
        // window.
        f.ui().Exit2->trigger();
        f.tray.setAvailable(false);
        f.tray.setAvailable(true);
        QVERIFY(!f.form->isVisible());
        QVERIFY(!f.tray.present);
    }
};

// QTEST_MAIN creates the application object and runs every private slot of TrayTest, with init
// before each.
QTEST_MAIN(TrayTest)
#include "tst_form1_tray.moc"
