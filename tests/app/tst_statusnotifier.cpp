// The tray item on a private session bus, as a panel sees it: the item's Status and Menu
// properties, and the menu exported over com.canonical.dbusmenu (its layout with the
// protocol's signatures, the chosen item's command, changes reported to the host, errors
// for items that do not exist). Skipped without dbus-daemon.

#include "app/dbusmenuexporter.h"
#include "app/statusnotifieritem.h"
#include "app/systemtrayicon.h"
#include "e2e/statusnotifierhost.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
const QString MenuInterface = u"com.canonical.dbusmenu"_s;

// Collects the signals a host receives.
class Received : public QObject {
    Q_OBJECT
public:
    QList<QDBusMessage> messages;
public Q_SLOTS:
    void record(const QDBusMessage &message) { messages.append(message); }
};
} // namespace

// Starts one private dbus-daemon for the whole run and opens two named connections to it, "item"
// and "host". Each test then gets a fresh menu and item exported on "item", and queries it from
// "host" the way a panel would.
class StatusNotifierTest : public QObject {
    Q_OBJECT

    QProcess m_daemon;
    // Bus address printed by the daemon. The tray icon test hands it to its own panel so that the
    // panel joins the same private bus.
    QString m_address;
    // The item keeps only the raw pointer from get(), so cleanup() destroys the item before this
    // menu.
    std::unique_ptr<QMenu> m_menu;
    // Owned by m_menu; valid only between init() and cleanup().
    QAction *m_show = nullptr;
    QAction *m_exit = nullptr;
    // Item under test. Resetting it releases its bus name, which the tray icon test needs before
    // creating its own item.
    std::unique_ptr<StatusNotifierItem> m_item;

    // Looks up the connection opened under the name "host" in initTestCase; no new connection is
    // made here.
    QDBusConnection host() const { return QDBusConnection(u"host"_s); }
    // Built from the process id and a fixed 1: pid 4242 gives org.kde.StatusNotifierItem-4242-1.
    // Every call in these tests goes to this name, so both the plain item and the tray icon's item
    // answer under it.
    QString itemService() const {
        return u"org.kde.StatusNotifierItem-%1-1"_s.arg(QCoreApplication::applicationPid());
    }

    // Calls a dbusmenu method on the exporter's path and returns whatever comes back, reply or
    // error. Tests inspect its type, signature, arguments or error name.
    QDBusMessage callMenu(const QString &method, const QVariantList &arguments) const {
        QDBusMessage call = QDBusMessage::createMethodCall(itemService(), DBusMenuExporter::Path,
                                                           MenuInterface, method);
        call.setArguments(arguments);
        // The item answers on this thread: the call waits in an event loop.
        return host().call(call, QDBus::BlockWithGui, 10'000);
    }

    // Reads one StatusNotifierItem property through Properties.Get. The reply's first argument is
    // a QDBusVariant that has to be unwrapped to reach the value. On an error reply there are no
    // arguments, so value(0) gives an invalid QVariant instead of failing.
    QVariant itemProperty(const QString &name) const {
        QDBusMessage get =
            QDBusMessage::createMethodCall(itemService(), u"/StatusNotifierItem"_s,
                                           u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        // Get expects the interface name first, then the property name.
        get << u"org.kde.StatusNotifierItem"_s << name;
        const QDBusMessage reply = host().call(get, QDBus::BlockWithGui, 10'000);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // Parent 0 is the root, depth -1 means the whole tree, and an empty name list means all
    // properties. The reply is (revision, layout), so the layout is argument 1.
    DBusMenuLayoutItem layout() const {
        const QDBusMessage reply = callMenu(u"GetLayout"_s, {0, -1, QStringList()});
        return qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1));
    }

    // Searches only direct children of the root, comparing the exported label (with the mnemonic
    // already converted, such as "終了(_C)"). It returns -1 when nothing matches, so callers check
    // for id > 0 before using the result.
    int idOf(const QString &label) const {
        for (const DBusMenuLayoutItem &child : layout().children)
            if (child.properties.value(u"label"_s).toString() == label)
                return child.id;
        return -1;
    }

private Q_SLOTS:
    // --print-address=1 makes the daemon write its address as the first line on stdout. That line
    // is read here, and both connections are opened on it for all tests.
    void initTestCase() {
        if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
            QSKIP("needs dbus-daemon (Debian package dbus)");
        m_daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        // Waits up to 20 s for the address line; without it, readLine would give an empty address.
        QVERIFY(m_daemon.waitForReadyRead(20'000));
        m_address = QString::fromLatin1(m_daemon.readLine().trimmed());
        QVERIFY(QDBusConnection::connectToBus(m_address, u"item"_s).isConnected());
        QVERIFY(QDBusConnection::connectToBus(m_address, u"host"_s).isConnected());
    }

    // The item goes before the connection it is registered on, then the daemon is stopped.
    void cleanupTestCase() {
        m_item.reset();
        QDBusConnection::disconnectFromBus(u"item"_s);
        QDBusConnection::disconnectFromBus(u"host"_s);
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    // Each test starts from a two-action menu and a shown item, so disabled actions or added
    // separators from one test never reach the next.
    void init() {
        m_menu = std::make_unique<QMenu>();
        m_show = m_menu->addAction(u"デスクトップに表示(&O)"_s);
        m_exit = m_menu->addAction(u"終了(&C)"_s);
        m_item = std::make_unique<StatusNotifierItem>(QDBusConnection(u"item"_s));
        m_item->setMenu(m_menu.get());
        m_item->show(u"Dravin For Windows"_s, QIcon());
    }

    // The item first, since it still points at the menu.
    void cleanup() {
        m_item.reset();
        m_menu.reset();
    }

    // Traces dbusMenuLabel: "&O" becomes "_O", "&&" collapses to one "&", and a literal "_" is
    // doubled so the host does not take it as a mnemonic. A lone trailing "&" is dropped, and
    // "&&&x" reads as "&&" then "&x", giving "&_x".
    void labelsKeepTheirMnemonics_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("label");
        QTest::newRow("show") << u"デスクトップに表示(&O)"_s << u"デスクトップに表示(_O)"_s;
        QTest::newRow("exit") << u"終了(&C)"_s << u"終了(_C)"_s;
        QTest::newRow("plain ampersand") << u"A && B"_s << u"A & B"_s;
        QTest::newRow("underscore is no mnemonic") << u"snake_case"_s << u"snake__case"_s;
        QTest::newRow("ampersand at the end") << u"end&"_s << u"end"_s;
        QTest::newRow("plain then mnemonic") << u"&&&x"_s << u"&_x"_s;
    }

    // Pure string conversion; this row needs no bus.
    void labelsKeepTheirMnemonics() {
        QFETCH(QString, caption);
        QFETCH(QString, label);
        QCOMPARE(dbusMenuLabel(caption), label);
    }

    // What a host reads first: the item names its menu, the menu has the protocol's
    // types and the two items in order.
    void hostReadsTheMenu() {
        // The Menu property is an object path, and a host follows it to find the exported menu.
        const QString path = itemProperty(u"Menu"_s).value<QDBusObjectPath>().path();
        QCOMPARE(path, DBusMenuExporter::Path);

        const QDBusMessage reply = callMenu(u"GetLayout"_s, {0, -1, QStringList()});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // u is the layout revision; (ia{sv}av) is id, properties, and children packed as variants.
        QCOMPARE(reply.signature(), u"u(ia{sv}av)"_s);
        const DBusMenuLayoutItem root = qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1));
        QCOMPARE(root.id, 0);
        QCOMPARE(root.properties.value(u"children-display"_s).toString(), u"submenu"_s);
        QCOMPARE(root.children.size(), 2);
        QStringList labels;
        for (const DBusMenuLayoutItem &child : root.children) {
            labels << child.properties.value(u"label"_s).toString();
            QVERIFY(child.properties.value(u"enabled"_s).toBool());
            QVERIFY(child.properties.value(u"visible"_s).toBool());
            // Real items have positive ids; 0 is the root.
            QVERIFY(child.id > 0);
        }
        QCOMPARE(labels, (QStringList{u"デスクトップに表示(_O)"_s, u"終了(_C)"_s}));

        // Depth 0 gives the root alone; a property list gives only those properties.
        const DBusMenuLayoutItem bare = qdbus_cast<DBusMenuLayoutItem>(
            callMenu(u"GetLayout"_s, {0, 0, QStringList()}).arguments().value(1));
        QVERIFY(bare.children.isEmpty());
        const int exitId = idOf(u"終了(_C)"_s);
        // Takes a list of ids plus a property-name filter. With only "label" requested, nothing
        // else may come back.
        const QDBusMessage group =
            callMenu(u"GetGroupProperties"_s,
                     {QVariant::fromValue(QList<int>{exitId}), QStringList{u"label"_s}});
        QCOMPARE(group.signature(), u"a(ia{sv})"_s);
        const auto items = qdbus_cast<DBusMenuItemList>(group.arguments().value(0));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).properties, (QVariantMap{{u"label"_s, u"終了(_C)"_s}}));
        // GetProperty answers with a single variant, unwrapped the same way as in itemProperty.
        const QDBusMessage single = callMenu(u"GetProperty"_s, {exitId, u"label"_s});
        QCOMPARE(single.arguments().value(0).value<QDBusVariant>().variant().toString(),
                 u"終了(_C)"_s);
    }

    // A click in the host's menu runs the item's command; "hovered" runs nothing, nor
    // does a click on a disabled item.
    void chosenItemRunsItsCommand_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("runs");
        QTest::newRow("Event clicked") << u"Event"_s << u"clicked"_s << true << true;
        // EventGroup is the batched form of Event and must run the command just the same.
        QTest::newRow("EventGroup clicked") << u"EventGroup"_s << u"clicked"_s << true << true;
        QTest::newRow("hovered") << u"Event"_s << u"hovered"_s << true << false;
        QTest::newRow("disabled") << u"Event"_s << u"clicked"_s << false << false;
    }

    void chosenItemRunsItsCommand() {
        QFETCH(QString, method);
        QFETCH(QString, eventId);
        QFETCH(bool, enabled);
        QFETCH(bool, runs);
        // Set before the call, so the exporter sees the disabled state when the event arrives.
        m_exit->setEnabled(enabled);
        QSignalSpy exitRan(m_exit, &QAction::triggered);
        QSignalSpy showRan(m_show, &QAction::triggered);
        // The id is read from a fresh layout; disabling an action does not change its id.
        const int id = idOf(u"終了(_C)"_s);
        QVERIFY(id > 0);
        QDBusMessage reply;
        if (method == u"Event") {
            // Arguments are id, event id, data and timestamp. 0u sends the timestamp as an
            // unsigned int; a plain 0 would be marshalled as a signed int.
            reply = callMenu(method, {id, eventId, QVariant::fromValue(QDBusVariant(0)), 0u});
        } else {
            // The same four fields as one struct, sent as a one-element list.
            const DBusMenuEvent event{id, eventId, QDBusVariant(0), 0};
            reply = callMenu(method, {QVariant::fromValue(DBusMenuEventList{event})});
        }
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // The command is queued before the reply goes out.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(exitRan.size(), runs ? 1 : 0);
        // The show action must stay silent, proving the id reached the exit action only.
        QCOMPARE(showRan.size(), 0);
    }

    // 99 is not an id in the two-item menu, so each single-item method must answer with UnknownId.
    void unknownItemsAreErrors() {
        QCOMPARE(callMenu(u"Event"_s, {99, u"clicked"_s, QVariant::fromValue(QDBusVariant(0)), 0u})
                     .errorName(),
                 u"com.canonical.dbusmenu.Error.UnknownId"_s);
        QCOMPARE(callMenu(u"GetLayout"_s, {99, -1, QStringList()}).errorName(),
                 u"com.canonical.dbusmenu.Error.UnknownId"_s);
        QCOMPARE(callMenu(u"AboutToShow"_s, {99}).errorName(),
                 u"com.canonical.dbusmenu.Error.UnknownId"_s);
        const int exitId = idOf(u"終了(_C)"_s);
        // Unlike the single calls, the group call still replies normally. Its second result lists
        // only the ids that failed: 99, not the root 0 or the exit item.
        const QDBusMessage group =
            callMenu(u"AboutToShowGroup"_s, {QVariant::fromValue(QList<int>{0, exitId, 99})});
        QCOMPARE(group.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(qdbus_cast<QList<int>>(group.arguments().value(1)), QList<int>{99});
        // A valid event sits next to the unknown one, so the reply's error list must hold 99
        // alone.
        const DBusMenuEvent known{exitId, u"hovered"_s, QDBusVariant(0), 0};
        const DBusMenuEvent unknown{99, u"clicked"_s, QDBusVariant(0), 0};
        const QDBusMessage events =
            callMenu(u"EventGroup"_s, {QVariant::fromValue(DBusMenuEventList{known, unknown})});
        QCOMPARE(qdbus_cast<QList<int>>(events.arguments().value(0)), QList<int>{99});
    }

    void aboutToShowPreparesTheMenu() {
        QSignalSpy prepared(m_menu.get(), &QMenu::aboutToShow);
        // AboutToShow on the root emits QMenu::aboutToShow once. A false result tells the host its
        // layout needs no refresh.
        const QDBusMessage reply = callMenu(u"AboutToShow"_s, {0});
        QCOMPARE(reply.arguments().value(0).toBool(), false); // the host's layout is current
        QCOMPARE(prepared.size(), 1);
    }

    // A host that has drawn the menu hears of changes to it.
    void changesReachTheHost() {
        Received received;
        for (const char *signal : {"LayoutUpdated", "ItemsPropertiesUpdated"})
            QVERIFY(host().connect(itemService(), DBusMenuExporter::Path, MenuInterface,
                                   QString::fromLatin1(signal), &received,
                                   SLOT(record(QDBusMessage))));
        // Revision before any change, compared later with the revision carried by LayoutUpdated.
        const uint revision =
            callMenu(u"GetLayout"_s, {0, -1, QStringList()}).arguments().value(0).toUInt();
        const int showId = idOf(u"デスクトップに表示(_O)"_s);

        // Changing a property of an existing action sends only ItemsPropertiesUpdated, which is
        // why exactly one message is expected.
        m_show->setEnabled(false);
        QTRY_COMPARE(received.messages.size(), 1);
        QCOMPARE(received.messages.at(0).member(), u"ItemsPropertiesUpdated"_s);
        // The first array carries changed properties per id, the second the names of removed
        // properties per id.
        QCOMPARE(received.messages.at(0).signature(), u"a(ia{sv})a(ias)"_s);
        const auto updated =
            qdbus_cast<DBusMenuItemList>(received.messages.at(0).arguments().value(0));
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated.at(0).id, showId);
        QCOMPARE(updated.at(0).properties.value(u"enabled"_s), QVariant(false));

        // A new entry changes the tree itself, so a LayoutUpdated with a higher revision follows.
        m_menu->addSeparator();
        QTRY_COMPARE(received.messages.size(), 2);
        QCOMPARE(received.messages.at(1).member(), u"LayoutUpdated"_s);
        QVERIFY(received.messages.at(1).arguments().value(0).toUInt() > revision);
        const DBusMenuLayoutItem now = layout();
        // The separator is appended third and exported with type "separator".
        QCOMPARE(now.children.size(), 3);
        QCOMPARE(now.children.at(2).properties.value(u"type"_s).toString(), u"separator"_s);
    }

    // The item's Status follows the new-message picture, and the host is told.
    void statusNeedsAttentionWhileAMessageWaits() {
        // A freshly shown item starts out Active.
        QCOMPARE(itemProperty(u"Status"_s).toString(), u"Active"_s);
        Received received;
        QVERIFY(host().connect(itemService(), u"/StatusNotifierItem"_s,
                               u"org.kde.StatusNotifierItem"_s, u"NewStatus"_s, &received,
                               SLOT(record(QDBusMessage))));
        // Each change emits NewStatus once; the second message comes from switching back to false.
        m_item->setNeedsAttention(true);
        QTRY_COMPARE(received.messages.size(), 1);
        QCOMPARE(received.messages.at(0).arguments().value(0).toString(), u"NeedsAttention"_s);
        QCOMPARE(itemProperty(u"Status"_s).toString(), u"NeedsAttention"_s);
        m_item->setNeedsAttention(false);
        QTRY_COMPARE(received.messages.size(), 2);
        QCOMPARE(itemProperty(u"Status"_s).toString(), u"Active"_s);
    }

    // The tray icon as the window uses it, on a panel of the test's own: the new-message
    // picture asks for attention, and a ContextMenu call is not answered with a menu
    // window of the client's own off X11 (this runs on the offscreen platform), while the
    // primary action still arrives.
    void trayIconOnAStatusNotifierHost() {
        m_item.reset(); // the tray icon's item takes the item's name on the bus
        // The panel answers on a thread of its own, as a panel process would: the tray
        // icon asks it with blocking calls.
        QThread panelThread;
        // The thread must be running before the blocking invokeMethod, or the call would wait
        // forever for an event loop that never runs.
        panelThread.start();
        // A context object on the panel thread, so lambdas invoked on it run there.
        QObject panelSide;
        panelSide.moveToThread(&panelThread);
        StatusNotifierHost *panel = nullptr;
        QMetaObject::invokeMethod(
            &panelSide,
            [&] {
                // Created on the panel thread so that its objects belong to that thread.
                panel = new StatusNotifierHost(m_address);
                panel->start();
            },
            Qt::BlockingQueuedConnection);
        // Deletes the host on its own thread and stops the thread, even when a failed check leaves
        // the test early.
        const auto stopPanel = qScopeGuard([&] {
            QMetaObject::invokeMethod(
                &panelSide, [&] { delete panel; }, Qt::BlockingQueuedConnection);
            panelThread.quit();
            panelThread.wait();
        });

        SystemTrayIcon tray(std::chrono::milliseconds(50), QDBusConnection(u"item"_s));
        // Retried because the tray icon detects the host asynchronously.
        QTRY_COMPARE(tray.host(), SystemTrayIcon::Host::StatusNotifier);
        tray.setMenu(m_menu.get());
        tray.add(u"Dravin For Windows"_s, TrayIcon::Picture::Application);
        QCOMPARE(itemProperty(u"Menu"_s).value<QDBusObjectPath>().path(), DBusMenuExporter::Path);

        // The new-message picture maps to NeedsAttention and the application picture maps back to
        // Active, each readable right after the call.
        tray.setPicture(TrayIcon::Picture::NewMessage);
        QCOMPARE(itemProperty(u"Status"_s).toString(), u"NeedsAttention"_s);
        tray.setPicture(TrayIcon::Picture::Application);
        QCOMPARE(itemProperty(u"Status"_s).toString(), u"Active"_s);

        QSignalSpy notified(&tray, &TrayIcon::notified);
        // Both methods take x and y and must reply normally. Only Activate yields a notification,
        // so exactly one notified signal arrives, reported as LeftDoubleClick.
        for (const QString &method : {u"ContextMenu"_s, u"Activate"_s}) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                itemService(), u"/StatusNotifierItem"_s, u"org.kde.StatusNotifierItem"_s, method);
            call << 10 << 10;
            QCOMPARE(host().call(call, QDBus::BlockWithGui, 10'000).type(),
                     QDBusMessage::ReplyMessage);
        }
        QTRY_COMPARE(notified.size(), 1);
        QCOMPARE(notified.at(0).at(0).value<TrayIcon::Notification>(),
                 TrayIcon::Notification::LeftDoubleClick);
    }

    // A hidden item's menu leaves the bus with it; an item without a menu says so.
    void menuGoesWithTheItem() {
        // Hiding also takes down the menu object, so GetLayout gets an error reply.
        m_item->hide();
        QCOMPARE(callMenu(u"GetLayout"_s, {0, -1, QStringList()}).type(),
                 QDBusMessage::ErrorMessage);
        m_item->setMenu(nullptr);
        m_item->show(u"Dravin For Windows"_s, QIcon());
        // Shown again without a menu, the item reports the path "/NO_DBUSMENU" instead of the
        // exporter's path.
        QCOMPARE(itemProperty(u"Menu"_s).value<QDBusObjectPath>().path(), u"/NO_DBUSMENU"_s);
    }
};

QTEST_MAIN(StatusNotifierTest)
#include "tst_statusnotifier.moc"
