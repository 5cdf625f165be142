#include "app/systemtrayicon.h"

#include <QApplication>
#include <QIcon>

using namespace Qt::StringLiterals;

// The pictures are built into the program; a static library's resources are attached
// by name.
static void attachPictures() {
    Q_INIT_RESOURCE(resources);
}

SystemTrayIcon::SystemTrayIcon(std::chrono::milliseconds pollInterval, QDBusConnection bus,
                               QObject *parent)
    : TrayIcon(parent), m_item(std::move(bus)) {
    attachPictures();
    connect(&m_item, &StatusNotifierItem::hostPresenceChanged, this, &SystemTrayIcon::update);
    // Queued: the host's call returns at once, also when the window then opens the modal
    // password gate.
    connect(&m_item, &StatusNotifierItem::activated, this, &SystemTrayIcon::activate,
            Qt::QueuedConnection);
    connect(&m_item, &StatusNotifierItem::contextMenuRequested, this,
            &SystemTrayIcon::requestContextMenu, Qt::QueuedConnection);
    m_host = currentHost();
    m_poll.setInterval(pollInterval);
    connect(&m_poll, &QTimer::timeout, this, &SystemTrayIcon::update);
    m_poll.start();
}

SystemTrayIcon::~SystemTrayIcon() = default;

QIcon SystemTrayIcon::pictureIcon(Picture picture) {
    attachPictures();
    return QIcon(picture == Picture::NewMessage ? u":/icons/icon4.svg"_s
                                                : u":/icons/mainicon.svg"_s);
}

SystemTrayIcon::Host SystemTrayIcon::currentHost() const {
    if (m_item.hostPresent())
        return Host::StatusNotifier;
    if (QGuiApplication::platformName() == "xcb"_L1 && QSystemTrayIcon::isSystemTrayAvailable())
        return Host::XEmbed;
    return Host::None;
}

QRect SystemTrayIcon::geometry() const {
    return m_icon && m_host == Host::XEmbed ? m_icon->geometry() : QRect();
}

void SystemTrayIcon::add(const QString &tip, Picture picture) {
    m_added = true;
    m_tip = tip;
    m_picture = picture;
    showIn(m_host);
}

void SystemTrayIcon::showIn(Host host) {
    if (host == Host::StatusNotifier) {
        if (m_icon)
            m_icon->hide();
        m_item.setNeedsAttention(m_picture == Picture::NewMessage);
        m_item.show(m_tip, pictureIcon(m_picture));
        return;
    }
    m_item.hide();
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>();
        connect(m_icon.get(), &QSystemTrayIcon::activated, this, &SystemTrayIcon::forward);
    }
    // Hiding first makes the icon register afresh with a notification area that has
    // just appeared.
    m_icon->hide();
    m_icon->setToolTip(m_tip);
    m_icon->setIcon(pictureIcon(m_picture));
    m_icon->show();
}

void SystemTrayIcon::setPicture(Picture picture) {
    m_picture = picture;
    if (m_icon)
        m_icon->setIcon(pictureIcon(picture));
    m_item.setIcon(pictureIcon(picture));
    m_item.setNeedsAttention(picture == Picture::NewMessage);
}

void SystemTrayIcon::setMenu(QMenu *menu) {
    m_item.setMenu(menu);
}

// A host that calls ContextMenu rather than drawing the exported menu. On X11 the window
// opens its menu at the cursor. A Wayland client cannot place a popup of its own next to
// the panel: the menu would be an ordinary window somewhere on the screen, so it is not
// opened; the host has the exported menu.
void SystemTrayIcon::requestContextMenu() {
    if (QGuiApplication::platformName() == "xcb"_L1)
        Q_EMIT notified(Notification::RightButtonPress);
}

void SystemTrayIcon::remove() {
    m_added = false;
    if (m_icon)
        m_icon->hide();
    m_item.hide();
}

void SystemTrayIcon::update() {
    const Host host = currentHost();
    if (host == m_host)
        return;
    const bool wasAvailable = isAvailable();
    m_host = host;
    // An icon that was put in moves to the kind of area that is there now.
    if (m_added && host != Host::None)
        showIn(host);
    if (isAvailable() != wasAvailable)
        Q_EMIT availabilityChanged(isAvailable());
}

// A StatusNotifierItem host activates the item with one click and has no double-click:
// its activation stands for the double-click of an XEmbed icon. A user who double-clicks
// out of habit sends two activations; the second within the double-click time is the
// same request.
void SystemTrayIcon::activate() {
    if (m_lastActivation.isValid() &&
        m_lastActivation.elapsed() < QApplication::doubleClickInterval())
        return;
    m_lastActivation.start();
    Q_EMIT notified(Notification::LeftDoubleClick);
}

void SystemTrayIcon::forward(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Context:
        Q_EMIT notified(Notification::RightButtonPress);
        return;
    case QSystemTrayIcon::DoubleClick:
        Q_EMIT notified(Notification::LeftDoubleClick);
        return;
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
    Q_EMIT notified(Notification::Other);
}
