#pragma once
// A small StatusNotifierWatcher with a host, as a desktop panel runs them, on a private
// session bus: it records the items that register and acts on them as a panel does
// (activation, context request) and reads what they show.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QtTest>

class StatusNotifierHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit StatusNotifierHost(const QString &address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("panel"))) {}
    ~StatusNotifierHost() override { QDBusConnection::disconnectFromBus(QStringLiteral("panel")); }

    // Takes the watcher's name on the bus; the host registers with it at once.
    bool start() {
        if (!m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                  QDBusConnection::ExportAllContents) ||
            !m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))
            return false;
        m_itemWatcher.setConnection(m_bus);
        m_itemWatcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&m_itemWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
                [this](const QString &service) {
                    if (m_items.removeAll(service))
                        Q_EMIT StatusNotifierItemUnregistered(service);
                });
        RegisterStatusNotifierHost(QStringLiteral("org.kde.StatusNotifierHost-test"));
        return true;
    }

    QStringList items() const { return m_items; }
    bool hostRegistered() const { return m_hostRegistered; }
    int protocolVersion() const { return 0; }

    // Calls a method of the first registered item without waiting for it to return (the
    // item may open a modal window before it answers).
    void call(const QString &method) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(m_items.value(0), QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.kde.StatusNotifierItem"), method);
        message << 10 << 10;
        m_bus.asyncCall(message);
    }

    // The first picture of the item's IconPixmap as raw bytes (empty when unreadable).
    QByteArray iconBytes() {
        QDBusMessage get = QDBusMessage::createMethodCall(
            m_items.value(0), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
        QDBusPendingCall pending = m_bus.asyncCall(get, 5000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10'000) || pending.isError())
            return {};
        const QDBusArgument argument = pending.reply()
                                           .arguments()
                                           .value(0)
                                           .value<QDBusVariant>()
                                           .variant()
                                           .value<QDBusArgument>();
        QByteArray first;
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0, height = 0;
            QByteArray pixels;
            argument.beginStructure();
            argument >> width >> height >> pixels;
            argument.endStructure();
            if (first.isEmpty())
                first = pixels;
        }
        argument.endArray();
        return first;
    }

    // The host and the watcher leave the bus, as when the panel ends.
    void leave() {
        m_hostRegistered = false;
        m_items.clear();
        Q_EMIT StatusNotifierHostUnregistered();
        m_bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service) {
        if (!m_items.contains(service))
            m_items.append(service);
        m_itemWatcher.addWatchedService(service);
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) {
        m_hostRegistered = true;
        Q_EMIT StatusNotifierHostRegistered();
    }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    QDBusConnection m_bus;
    QStringList m_items;
    QDBusServiceWatcher m_itemWatcher; // items leave when their name leaves the bus
    bool m_hostRegistered = false;
};
