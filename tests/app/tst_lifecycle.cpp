// The main window's life: the ways it ends, its place, activation and the version box.

#include "app/aboutbox.h"
#include "app/sessionend.h"
#include "app/windowplacement.h"
#include "formfixture.h"
#include "ui_aboutbox.h"

#include <QScreen>
#include <QSignalSpy>
#include <QtTest>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {
const QString ExitQuestion = u"アプリケーションを終了してもよろしいですか？"_s;
const QString FastShutdownQuestion =
    u"高速シャットダウンは、正常に終了出来ない時しか使用しないで下さい。アプリケーションを終了しますか？"_s;
} // namespace

class LifecycleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // initTestCase runs once before the first test function, so the isolated user files hold for
    // every row of every test below, including the settings store that unsavableSettingsAtClose
    // breaks.
    void initTestCase() {
        isolateUserFiles();
        // The session end's reports go to standard error only, never to the desktop of
        // whoever runs the tests.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // Each row pairs one of the two exit commands with a preset answer; only a Yes is expected to
    // close the window, and a No must leave it shown.
    void exitWithConfirmation_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("button, yes") << u"Button7"_s << int(Dialogs::Yes) << true;
        QTest::newRow("button, no") << u"Button7"_s << int(Dialogs::No) << false;
        QTest::newRow("menu, yes") << u"Exit1"_s << int(Dialogs::Yes) << true;
        QTest::newRow("menu, no") << u"Exit1"_s << int(Dialogs::No) << false;
    }

    // The answer is queued before the command fires, because the question is asked inside the
    // click or trigger itself and takes its reply from that queue; every check below runs right
    // after it returns.
    void exitWithConfirmation() {
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        FormFixture f;
        f.form->show();
        QSignalSpy closed(f.form.get(), &TForm1::mainWindowClosed);
        f.dialogs.answers = {answer};

        if (command == u"Button7")
            f.ui().Button7->click();
        else
            f.ui().Exit1->trigger();

        // Both commands must show exactly one box with this text, caption and Yes/No buttons, so a
        // second box or a different default button fails the list comparison.
        const ShownBox question{ShownBox::Box, ExitQuestion, u"Mirevo For Windows"_s,
                                Dialogs::YesNoQuestion};
        QCOMPARE(f.dialogs.shown, QList<ShownBox>{question});
        QCOMPARE(closed.size(), closes ? 1 : 0);
        QCOMPARE(f.form->isVisible(), !closes);
        // A confirmed exit goes through the window's close sequence and never through process
        // termination, so no termination code is recorded in any row.
        QVERIFY(f.terminations.isEmpty());
    }

    void trayExitAsksNothing_data() {
        QTest::addColumn<bool>("visible");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden in the tray") << false;
    }

    // The tray's exit asks nothing and closes whether the window was shown or already hidden; in
    // both rows it ends hidden after exactly one mainWindowClosed.
    void trayExitAsksNothing() {
        QFETCH(bool, visible);
        FormFixture f;
        f.form->setVisible(visible);
        QSignalSpy closed(f.form.get(), &TForm1::mainWindowClosed);
        f.ui().Exit2->trigger();
        QVERIFY(f.dialogs.shown.isEmpty());
        QCOMPARE(closed.size(), 1);
        QVERIFY(!f.form->isVisible());
    }

    // A Yes must record exactly one termination with code 255 and a No none; QTEST reads the
    // recorded list against this column.
    void fastShutdown_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<int>>("terminations");
        QTest::newRow("yes") << int(Dialogs::Yes) << QList<int>{255};
        QTest::newRow("no") << int(Dialogs::No) << QList<int>{};
    }

    // Unlike the ordinary exit, this question defaults to No, and a Yes ends through the recorded
    // termination instead of the close sequence, so mainWindowClosed is never emitted in either
    // row.
    void fastShutdown() {
        QFETCH(int, answer);
        FormFixture f;
        f.form->show();
        QSignalSpy closed(f.form.get(), &TForm1::mainWindowClosed);
        f.dialogs.answers = {answer};
        f.ui().K1->trigger();
        const ShownBox question{ShownBox::Box, FastShutdownQuestion,
                                u"Mirevo For Windows クライアント"_s,
                                Dialogs::YesNoQuestionDefaultNo};
        QCOMPARE(f.dialogs.shown, QList<ShownBox>{question});
        QTEST(f.terminations, "terminations");
        QCOMPARE(closed.size(), 0); // the close sequence does not run
    }

    // close() returns false when the close event is refused; the window stays shown and the close
    // sequence never starts, so only the application's own commands end it.
    void windowManagerCloseIsIgnored() {
        FormFixture f;
        f.form->show();
        QSignalSpy closed(f.form.get(), &TForm1::mainWindowClosed);
        QVERIFY(!f.form->close());
        QVERIFY(f.form->isVisible());
        QCOMPARE(closed.size(), 0);
    }

    // queueClose only posts the close: nothing is emitted by the time the call returns, and
    // QSignalSpy::wait runs the event loop until mainWindowClosed arrives. No question is asked on
    // this path.
    void queuedCloseRunsFromTheEventLoop() {
        FormFixture f;
        f.form->show();
        QSignalSpy closed(f.form.get(), &TForm1::mainWindowClosed);
        f.form->queueClose();
        QCOMPARE(closed.size(), 0);
        QVERIFY(closed.wait());
        QVERIFY(!f.form->isVisible());
        QVERIFY(f.dialogs.shown.isEmpty());
    }

    void sessionEndSignals_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    // The raised signal reaches the window only through endRequested, which is connected to
    // queueClose, so the close happens on the event loop and wait() must run before the count is
    // checked.
    void sessionEndSignals() {
        QFETCH(int, signal);
        FormFixture f;
        SessionEndWatcher watcher;
        connect(&watcher, &SessionEndWatcher::endRequested, f.form.get(), &TForm1::queueClose);
        QSignalSpy closed(f.form.get(), &TForm1::mainWindowClosed);
        ::raise(signal);
        QVERIFY(closed.wait());
        QCOMPARE(closed.size(), 1);
    }

    // A close the user asked for shows a failed save and stays open; at the end of the
    // session nobody could answer the box, so the failure goes to standard error (and the
    // desktop's notifications) and the close goes on.
    void unsavableSettingsAtClose_data() {
        QTest::addColumn<bool>("sessionEnd");
        QTest::newRow("session end") << true;
        QTest::newRow("tray exit") << false;
    }

    void unsavableSettingsAtClose() {
        QFETCH(bool, sessionEnd);
        FormFixture f;
        f.form->show();
        // Saving the settings fails from here on; the scope guard clears the settings home on
        // every way out of this function, a failed QCOMPARE included, so later tests start with a
        // working store.
        settingsHome().breakStore();
        const auto restoreStore = qScopeGuard([] { settingsHome().clear(); });
        QSignalSpy closed(f.form.get(), &TForm1::mainWindowClosed);
        if (sessionEnd) {
            // ignoreMessage must be registered before the warning is printed, and the test fails
            // if no warning matches; the pattern spans the whole line, from the program prefix to
            // the settings file name.
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(u"^mirevo: 設定を保存できませんでした: "
                                                 u"'X' の設定に失敗しました（.*Quenlo.reg）$"_s));
            f.form->queueClose();
            QVERIFY(closed.wait());
            // On failure the message lists every text that was shown, joined with '|'.
            QVERIFY2(f.dialogs.shown.isEmpty(), qPrintable(f.dialogs.texts().join(u'|')));
        } else {
            f.ui().Exit2->trigger();
            // A close the user asked for shows the failure text alone, without the file name, and
            // the window stays open with no close emitted.
            QCOMPARE(f.dialogs.texts(), QStringList{u"'X' の設定に失敗しました"_s});
            QCOMPARE(closed.size(), 0);
            QVERIFY(f.form->isVisible());
        }
    }

    // Rows expect half the difference on each axis with integer division: 1280−690=590 gives 295
    // and 1024−540=484 gives 242; 329 gives 164 and 227 gives 113; −5 gives −2, since division
    // truncates toward zero.
    void centredPosition_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("even") << QSize(1280, 1024) << QSize(690, 540) << QPoint(295, 242);
        QTest::newRow("odd differences truncate")
            << QSize(1024, 768) << QSize(695, 541) << QPoint(164, 113);
        QTest::newRow("screen smaller than window")
            << QSize(640, 480) << QSize(645, 485) << QPoint(-2, -2);
    }

    void centredPosition() {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        // The leading :: picks the free function, which the test slot of the same name hides
        // inside the class.
        QTEST(::centredPosition(screen, window), "position");
    }

    void opensCentredOnThePrimaryScreen() {
        FormFixture f;
        f.form->show();
        // Waiting for exposure lets the window be placed before its frame geometry is read; the
        // whole frame, title bar included, is what gets centred on the primary screen.
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QCOMPARE(f.form->frameGeometry().topLeft(),
                 ::centredPosition(screen, f.form->frameGeometry().size()));
    }

    void activation_data() {
        QTest::addColumn<bool>("startInTray");
        QTest::newRow("start in tray") << true;
        QTest::newRow("normal start") << false;
    }

    void activation() {
        QFETCH(bool, startInTray);
        FormFixture f;
        f.form->Live.StartInTray = startInTray;
        QEvent activate(QEvent::WindowActivate);
        // sendEvent delivers the activation synchronously without showing the window; Timer1 must
        // start only when the window starts in the tray, with a one-second interval in both rows.
        QCoreApplication::sendEvent(f.form.get(), &activate);
        QCOMPARE(f.form->Timer1->isActive(), startInTray);
        QCOMPARE(f.form->Timer1->interval(), 1000);
    }

    void versionBox() {
        FormFixture f;
        f.form->show();
        QPointer<TAboutBox> seen;
        bool modal = false;
        QString name, version;
        bool isAboutBox = false, ownedByTheWindow = false;
        // throughDialog triggers About1 and hands the dialog it opens to the callback, which
        // records what it sees and accepts it so the modal loop can end; every check runs after it
        // returns, outside the callback.
        QVERIFY(throughDialog([&f] { f.ui().About1->trigger(); },
                              [&](QDialog *dialog) {
                                  seen = qobject_cast<TAboutBox *>(dialog);
                                  // AboutBox must point at the very dialog being shown, and it
                                  // must be null again once the box is gone.
                                  isAboutBox = seen && AboutBox == seen.data();
                                  ownedByTheWindow = dialog->parentWidget() == f.form.get();
                                  modal = dialog->isModal();
                                  if (seen) {
                                      name = seen->ui->ProductName->text();
                                      version = seen->ui->Version->text();
                                  }
                                  dialog->accept();
                              }));
        QVERIFY(isAboutBox);
        QVERIFY(ownedByTheWindow);
        QVERIFY(modal);
        QCOMPARE(name, u"Mirevo for Linux"_s);
        QVERIFY2(version.contains(QRegularExpression(u"\\d+\\.\\d+"_s)), qPrintable(version));
        // QTRY_VERIFY keeps processing events while it polls, so a deferred deletion of the box is
        // carried out; the QPointer turns null only when the object is destroyed.
        QTRY_VERIFY(seen.isNull()); // released when closed
        QCOMPARE(AboutBox, nullptr);
    }
};

QTEST_MAIN(LifecycleTest)
#include "tst_lifecycle.moc"
