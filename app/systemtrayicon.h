#pragma once
// The tray icon on the desktop, in whichever kind of notification area the session has:
// a StatusNotifierItem where a host for them is registered on the session bus, otherwise
// an XEmbed icon in the X11 system tray (QSystemTrayIcon). The kind follows the desktop
// while running.

#include "app/statusnotifieritem.h"
#include "platform/trayicon.h"

#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <memory>

class SystemTrayIcon : public TrayIcon {
    Q_OBJECT
public:
    enum class Host { None, StatusNotifier, XEmbed };
    Q_ENUM(Host)

    // Desktops gain and lose their notification area (a panel that starts late or
    // restarts): the X11 system tray is looked at every pollInterval, the session bus is
    // followed as it changes, and changes are reported.
    explicit SystemTrayIcon(std::chrono::milliseconds pollInterval = std::chrono::seconds(3),
                            QDBusConnection bus = QDBusConnection::sessionBus(),
                            QObject *parent = nullptr);
    ~SystemTrayIcon() override;

    bool isAvailable() const override { return m_host != Host::None; }
    void add(const QString &tip, Picture picture) override;
    void setPicture(Picture picture) override;
    void remove() override;
    void setMenu(QMenu *menu) override;

    Host host() const { return m_host; }
    // Where the XEmbed icon is on the screen; empty while it is in no notification area.
    QRect geometry() const;

    static QIcon pictureIcon(Picture picture);

private:
    void update();
    Host currentHost() const;
    void showIn(Host host);
    void forward(QSystemTrayIcon::ActivationReason reason);
    void activate();
    void requestContextMenu();

    StatusNotifierItem m_item;
    // Made only for an XEmbed area: Qt decides once per run whether its own icons go to
    // the session bus, so none is made while a StatusNotifierItem host is there.
    std::unique_ptr<QSystemTrayIcon> m_icon;
    Host m_host = Host::None;
    bool m_added = false;
    QString m_tip;
    Picture m_picture = Picture::Application;
    QTimer m_poll;
    QElapsedTimer m_lastActivation;
};
