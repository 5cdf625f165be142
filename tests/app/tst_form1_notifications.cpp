// Desktop notifications of messages that come while the user is away, with a fake
// notification server: when one is shown and what it says, one notification for a run of
// messages, the password gate, the stored flag and its menu item, and what choosing the
// notification does.

#include "formfixture.h"
#include "settings/dialogs/tform7.h"

#include <QPointer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
struct Arrival {
    QString from;
    QString text;
};
} // namespace

class NotificationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { settingsHome().clear(); }

    void whatIsShown_data() {
        QTest::addColumn<QList<Arrival>>("arrivals");
        QTest::addColumn<bool>("gate");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        const QString longText = QString(250, u'あ');
        QTest::newRow("one message") << QList<Arrival>{{u"192.168.0.20"_s, u"taro > hello"_s}}
                                     << false << u"192.168.0.20"_s << u"taro > hello"_s;
        QTest::newRow("no sender field") << QList<Arrival>{{QString(), u"taro > hello"_s}} << false
                                         << u"非通知"_s << u"taro > hello"_s;
        QTest::newRow("a run counts, the newest text shows")
            << QList<Arrival>{{u"10.0.0.1"_s, u"a > 1"_s},
                              {u"10.0.0.2"_s, u"b > 2"_s},
                              {u"10.0.0.3"_s, u"c > 3"_s}}
            << false << u"10.0.0.3 (新着 3 件)"_s << u"c > 3"_s;
        QTest::newRow("Windows line ends") << QList<Arrival>{{u"10.0.0.1"_s, u"a > 1\r\n2"_s}}
                                           << false << u"10.0.0.1"_s << u"a > 1\n2"_s;
        QTest::newRow("a long text is cut") << QList<Arrival>{{u"10.0.0.1"_s, longText}} << false
                                            << u"10.0.0.1"_s << QString(200, u'あ') + u'…';
        QTest::newRow("a surrogate pair is not cut in two")
            << QList<Arrival>{{u"10.0.0.1"_s, QString(199, u'a') + u"😀😀"_s}} << false
            << u"10.0.0.1"_s << QString(199, u'a') + u'…';
        QTest::newRow("gate: no sender, no text")
            << QList<Arrival>{{u"192.168.0.20"_s, u"taro > secret"_s}} << true
            << u"新着メッセージが届きました。"_s << QString();
        QTest::newRow("gate: a run counts")
            << QList<Arrival>{{u"10.0.0.1"_s, u"a > 1"_s}, {u"10.0.0.2"_s, u"b > 2"_s}} << true
            << u"新着メッセージが 2 件届きました。"_s << QString();
    }
    void whatIsShown() {
        QFETCH(QList<Arrival>, arrivals);
        QFETCH(bool, gate);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        FormFixture f;
        f.form->Live.PasswordOnPopup = gate;
        f.form->Live.NotifyOnReceipt = false;
        f.ui().Button4->click(); // into the tray: the window is away
        for (const Arrival &arrival : arrivals)
            f.form->NMMSGServ1MSG(arrival.from, arrival.text);
        QVERIFY(f.notifier.shown);
        QCOMPARE(f.notifier.summary, summary);
        QCOMPARE(f.notifier.body, body);
        QCOMPARE(f.notifier.shows, arrivals.size());
    }

    // Only while the user is away: not while the window is active; off by the menu item,
    // which stores the choice, and by the stored flag read at start-up.
    void whenShown() {
        {
            FormFixture f;
            f.form->Live.NotifyOnReceipt = false;
            f.form->show();
            f.form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
            f.form->NMMSGServ1MSG(u"10.0.0.1"_s, u"a > 1"_s);
            QCOMPARE(f.notifier.shows, 0);
            f.form->showMinimized();
            QTRY_VERIFY(f.form->isMinimized());
            f.form->NMMSGServ1MSG(u"10.0.0.1"_s, u"a > 2"_s);
            QCOMPARE(f.notifier.shows, 1);
        }
        {
            FormFixture f;
            QVERIFY(f.ui().DesktopNotificationsItem->isChecked()); // on by default
            f.ui().DesktopNotificationsItem->trigger();
            QVERIFY(!f.ui().DesktopNotificationsItem->isChecked());
            QCOMPARE(settingsHome().stored(Stored::DesktopNotifications), u"0"_s);
            f.form->Live.NotifyOnReceipt = false;
            f.ui().Button4->click();
            f.form->NMMSGServ1MSG(u"10.0.0.1"_s, u"a > 1"_s);
            QCOMPARE(f.notifier.shows, 0);
        }
        {
            FormFixture f; // starts with the flag stored off above
            QVERIFY(!f.ui().DesktopNotificationsItem->isChecked());
            f.form->Live.NotifyOnReceipt = false;
            f.ui().Button4->click();
            f.form->NMMSGServ1MSG(u"10.0.0.1"_s, u"a > 1"_s);
            QCOMPARE(f.notifier.shows, 0);
        }
    }

    // Back at the window the notification goes and the next run counts from one; so it
    // does after the user closed the notification.
    void countStartsAnew() {
        FormFixture f;
        f.form->Live.NotifyOnReceipt = false;
        f.ui().Button4->click();
        f.form->NMMSGServ1MSG(u"10.0.0.1"_s, u"a > 1"_s);
        f.form->NMMSGServ1MSG(u"10.0.0.1"_s, u"a > 2"_s);
        f.ui().O1->trigger();
        QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
        QVERIFY(!f.notifier.shown);
        f.ui().Button4->click();
        f.form->NMMSGServ1MSG(u"10.0.0.1"_s, u"a > 3"_s);
        QCOMPARE(f.notifier.summary, u"10.0.0.1"_s);
        f.notifier.closeByUser();
        f.form->NMMSGServ1MSG(u"10.0.0.2"_s, u"b > 4"_s);
        QCOMPARE(f.notifier.summary, u"10.0.0.2"_s);
    }

    // Choosing the notification brings the window back as a double click on the tray
    // does: at once without the gate, through the gate with it.
    void choosingRestores() {
        {
            FormFixture f;
            f.form->Live.NotifyOnReceipt = false;
            f.ui().Button4->click();
            f.form->NMMSGServ1MSG(u"10.0.0.1"_s, u"a > 1"_s);
            QVERIFY(f.form->isHidden());
            f.notifier.choose();
            QVERIFY(f.form->isVisible());
        }
        {
            FormFixture f;
            f.form->Live.NotifyOnReceipt = false;
            f.form->Live.PasswordOnPopup = true;
            f.ui().Button4->click();
            f.form->NMMSGServ1MSG(u"10.0.0.1"_s, u"a > 1"_s);
            bool gateUp = false, windowHiddenMeanwhile = false;
            QTimer::singleShot(0, f.form.get(), [&] {
                QPointer<TForm7> gate = Form7;
                gateUp = gate && gate->isVisible();
                windowHiddenMeanwhile = f.form->isHidden();
                if (gate)
                    gate->done(QDialog::Rejected);
            });
            f.notifier.choose(); // returns once the gate has closed
            QVERIFY(gateUp);
            QVERIFY(windowHiddenMeanwhile);
        }
    }
};

QTEST_MAIN(NotificationsTest)
#include "tst_form1_notifications.moc"
