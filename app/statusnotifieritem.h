#pragma once
// The tray icon as a StatusNotifierItem on the session bus, for the desktops whose panels
// host tray icons over D-Bus (KDE Plasma, GNOME with the AppIndicator extension, the
// panels of XFCE and LXQt, Wayland sessions). The item is registered with the session's
// StatusNotifierWatcher; whether a host shows such items is watched while running.
// Its menu is exported over com.canonical.dbusmenu, so the host draws it itself.

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QString>

class DBusMenuExporter;
class QMenu;
class StatusNotifierItemAdaptor;

class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static const QString WatcherService; // org.kde.StatusNotifierWatcher

    explicit StatusNotifierItem(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // A StatusNotifierWatcher is on the bus and a host has registered with it.
    bool hostPresent() const { return m_hostPresent; }

    // Puts the item on the bus and registers it with the watcher (again, when it is there).
    void show(const QString &tip, const QIcon &icon);
    void setIcon(const QIcon &icon);
    // "NeedsAttention" rather than "Active", for hosts that highlight such items.
    void setNeedsAttention(bool needsAttention);
    // The item's menu, exported for the host to draw; none when null.
    void setMenu(QMenu *menu);
    void hide();
    bool isShown() const { return m_shown; }

    // What the item shows, for the properties the host reads.
    QString toolTip() const { return m_tip; }
    QIcon icon() const { return m_icon; }
    bool needsAttention() const { return m_needsAttention; }
    // The bus path of the exported menu, or "/NO_DBUSMENU" when there is none.
    QString menuPath() const;

Q_SIGNALS:
    void hostPresenceChanged(bool present);
    // The host's primary action on the item (usually a left click).
    void activated();
    // The host asks for the item's menu.
    void contextMenuRequested();
    void iconChanged();
    void statusChanged(const QString &status);

private Q_SLOTS:
    void recheckHostSlot();

private:
    void recheckHost();
    void registerWithWatcher();

    QDBusConnection m_bus;
    QString m_service;
    StatusNotifierItemAdaptor *m_adaptor;
    DBusMenuExporter *m_menu;
    QString m_tip;
    QIcon m_icon;
    bool m_hostPresent = false;
    bool m_shown = false;
    bool m_needsAttention = false;
};
