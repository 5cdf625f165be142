// The message history in the main window: what is recorded of messages sent and received,
// the menu that turns the recording off and on, and the history window.

#include "app/historywindow.h"
#include "formfixture.h"
#include "history/historymodel.h"
#include "history/historystore.h"

#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Files that cannot be opened are skipped, and only lines that history::parse turns into a record
// are kept. A record text holding '\n' is still read back from one line, so the store must not
// write that newline raw.
QList<HistoryRecord> recordsIn(const QString &folder) {
    QList<HistoryRecord> records;
    for (const QString &path : HistoryStore::files(folder)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (const auto record = history::parse(line))
                records.append(*record);
    }
    return records;
}

// The result is null if the window has no action with that object name.
QAction *menuItem(FormFixture &f, const QString &name) {
    return f.form->findChild<QAction *>(name);
}

} // namespace

class Form1HistoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_folder;
    // Both the folder and the store are replaced in init, so each test records into an empty
    // folder.
    std::unique_ptr<HistoryStore> m_store;

    // The hook points the fixture's history at this test's store. The store outlives each fixture,
    // because m_store changes only in init.
    std::function<void(FormFixture &)> withHistory() {
        return [this](FormFixture &f) { f.history = m_store.get(); };
    }

private Q_SLOTS:
    // User files are isolated once for the whole case, before any window is made.
    void initTestCase() { isolateUserFiles(); }
    void init() {
        settingsHome().clear();
        m_folder = std::make_unique<QTemporaryDir>();
        // Default Bounds are used; no test here depends on a limit.
        m_store = std::make_unique<HistoryStore>(m_folder->path(), HistoryStore::Bounds{});
    }

    void sentMessagesWithTheirOutcome_data() {
        QTest::addColumn<bool>("peerListens");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("answered") << true << u"delivered"_s;
        QTest::newRow("nobody listens") << false << u"failed: Connection Failed"_s;
    }
    void sentMessagesWithTheirOutcome() {
        QFETCH(bool, peerListens);
        TNMMSGServ peer;
        peer.Port = 0;
        QTcpServer closed;
        NetworkOptions network = noListener();
        if (peerListens) {
            QVERIFY(peer.listen(QHostAddress::LocalHost));
            network.sendPort = peer.serverPort();
        } else {
            // Listening, then closing, leaves a local port with no listener. The send is then
            // refused and recorded as "failed: Connection Failed".
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            network.sendPort = closed.serverPort();
            closed.close();
        }
        FormFixture f(network, withHistory());
        f.ui().Edit2->setText(u"太郎"_s);
        f.ui().ComboBox3->setEditText(u"127.0.0.1"_s);
        f.ui().Edit1->setText(u"hello"_s);
        f.ui().Button1->click();
        // The records are read right after the click with no wait, so the send and its record must
        // be finished when click() returns.
        const QList<HistoryRecord> records = recordsIn(m_folder->path());
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].direction, HistoryRecord::Direction::Sent);
        QCOMPARE(records[0].address, u"127.0.0.1"_s);
        QTEST(records[0].detail, "outcome");
        // The recorded text is the sender's name from Edit2, " > ", and then the message.
        QCOMPARE(records[0].text, u"太郎 > hello"_s);
    }

    // A received message is in the history by the time its sender reads "OK".
    void receivedMessageKeptBeforeItsAnswer() {
        NetworkOptions network;
        network.listenAddress = QHostAddress::LocalHost;
        network.listenPort = 0;
        FormFixture f(network, withHistory());
        QTcpSocket sender;
        sender.connectToHost(QHostAddress::LocalHost, f.form->NMMSGServ1->serverPort());
        QVERIFY(sender.waitForConnected());
        sender.write("0004taro0015taro > line 1\n2");
        // The answer is 16 bytes: "OK" padded with spaces, as the next line compares.
        QTRY_VERIFY(sender.bytesAvailable() >= 16);
        QCOMPARE(sender.read(16), "OK              "_ba);
        // There is no wait after the answer: the record must already be readable from disk.
        const QList<HistoryRecord> records = recordsIn(m_folder->path());
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].direction, HistoryRecord::Direction::Received);
        QCOMPARE(records[0].address, u"127.0.0.1"_s);
        // The received record's detail holds the sender's name field, not an outcome.
        QCOMPARE(records[0].detail, u"taro"_s);
        QCOMPARE(records[0].text, u"taro > line 1\n2"_s);
    }

    void menuTurnsRecordingOffAndOn() {
        // A stored History of "0" must start the item unchecked and the store disabled.
        settingsHome().prepare(u"Desktop"_s, {u"\"History\"=\"0\""_s});
        FormFixture f(noListener(), withHistory());
        QAction *keep = menuItem(f, u"KeepHistory"_s);
        QVERIFY(keep->isCheckable());
        QVERIFY(!keep->isChecked());
        QVERIFY(!m_store->isEnabled());
        keep->trigger();
        QVERIFY(m_store->isEnabled());
        // Each toggle writes KeepHistory at once; no window close is needed.
        QCOMPARE(SettingsStore().read(Stored::KeepHistory), true);
        keep->trigger();
        QVERIFY(!m_store->isEnabled());
        QCOMPARE(SettingsStore().read(Stored::KeepHistory), false);
    }

    // New records come into view while the newest is shown; a reader who went back is told
    // of them instead of being moved.
    void windowFollowsNewRecords() {
        // This record is made before the window exists, so the window must load it at opening.
        m_store->recordSent(u"h"_s, u"first"_s, history::delivered());
        FormFixture f(noListener(), withHistory());
        menuItem(f, u"ShowHistory"_s)->trigger();
        auto *window = f.form->findChild<HistoryWindow *>();
        QVERIFY(window);
        QCOMPARE(window->model()->rowCount(), 1);
        m_store->recordSent(u"h"_s, u"second"_s, history::delivered());
        // QTRY is used because the new record reaches the model after the call, not during it.
        QTRY_COMPARE(window->model()->rowCount(), 2);
        QCOMPARE(window->list()->currentIndex().row(), 1);
        // Selecting the older row stands for a reader who went back from the newest.
        window->list()->selectRow(0);
        m_store->recordSent(u"h"_s, u"third"_s, history::delivered());
        auto *count = window->findChild<QLabel *>(u"HistoryCount"_s);
        QTRY_VERIFY(count->text().contains(u"新しい記録があります"_s));
        // The third record is not added while the reader is away from the newest. The count label
        // tells of it instead, and the selection stays on row 0.
        QCOMPARE(window->model()->rowCount(), 2);
        QCOMPARE(window->list()->currentIndex().row(), 0);
    }

    void windowShowsSearchesAndCopies() {
        m_store->recordSent(u"hanako-pc"_s, u"taro > lunch?"_s, history::delivered());
        m_store->recordSent(u"10.0.0.9"_s, u"taro > meeting\nat 3"_s,
                            history::failed(u"Connection Failed"_s));
        FormFixture f(noListener(), withHistory());
        menuItem(f, u"ShowHistory"_s)->trigger();
        auto *window = f.form->findChild<HistoryWindow *>();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        // Newest last, and the newest is the current one, shown in full.
        QCOMPARE(window->model()->rowCount(), 2);
        QCOMPARE(window->list()->currentIndex().row(), 1);
        QVERIFY(window->details()->toPlainText().contains(u"taro > meeting\nat 3"_s));
        QVERIFY(window->details()->isReadOnly());
        // Every control a screen reader meets has a name.
        for (QWidget *control :
             {static_cast<QWidget *>(window->searchBox()), static_cast<QWidget *>(window->list()),
              static_cast<QWidget *>(window->details())})
            QVERIFY2(
                !QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).isEmpty(),
                qPrintable(control->objectName()));
        // The search, by keyboard.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->searchBox()->setFocus();
        // The record's address "hanako-pc" matches "HANAKO", so the search ignores case. Return
        // applies it, leaving one row.
        QTest::keyClicks(window->searchBox(), u"HANAKO"_s);
        QTest::keyClick(window->searchBox(), Qt::Key_Return);
        QCOMPARE(window->model()->rowCount(), 1);
        QTest::keyClick(window->searchBox(), Qt::Key_Tab);
        // Tab must move focus from the search box straight to the list.
        QCOMPARE(QApplication::focusWidget(), window->list());
        QTest::keyClick(window->list(), Qt::Key_C, Qt::ControlModifier);
        const QString copied = QApplication::clipboard()->text();
        // The copied text must carry both the message and the address of the current row.
        QVERIFY2(copied.contains(u"taro > lunch?"_s) && copied.contains(u"hanako-pc"_s),
                 qPrintable(copied));
        // Esc closes it.
        QTest::keyClick(window->list(), Qt::Key_Escape);
        // Escape hides the window.
        QVERIFY(!window->isVisible());
    }
};

QTEST_MAIN(Form1HistoryTest)
#include "tst_form1_history.moc"
