// Desktop notifications of messages that come while the user is away from the window (it is
// hidden, minimised or another program has the keyboard), and the menu item that turns
// them on and off. Choosing the notification brings the window back the way a double
// click on the tray icon does, through the password gate when that is on.

#include "app/tform1.h"

#include "app/arrivalnotifications.h"
#include "settings/settingsschema.h"
#include "settings/settingsstore.h"
#include "ui_tform1.h"

#include <QApplication>

void TForm1::connectNotifications() {
    m_arrivals = new ArrivalNotifications(m_services.notifier, this);
    connect(ui->DesktopNotificationsItem, &QAction::triggered, this,
            guard([this](bool on) { DesktopNotificationsItemClick(on); }));
    connect(m_arrivals, &ArrivalNotifications::activated, this,
            guard([this] { restoreFromTray(); }));
}

void TForm1::setDesktopNotifications(bool on) {
    ui->DesktopNotificationsItem->setChecked(on);
    m_arrivals->setEnabled(on);
}

void TForm1::DesktopNotificationsItemClick(bool on) {
    setDesktopNotifications(on);
    SettingsStore store;
    store.write(Stored::DesktopNotifications, on);
    store.close();
}

void TForm1::notifyArrival(const QString &from, const QString &text) {
    const bool away = isHidden() || isMinimized() || !QApplication::activeWindow();
    if (away)
        m_arrivals->messageArrived(from, text, Live.PasswordOnPopup);
}

void TForm1::userReturned() {
    m_arrivals->windowReturned();
}
