#pragma once
// The desktop notification over the session bus (org.freedesktop.Notifications). Every
// call is asynchronous: without a notification server nothing happens and nothing waits.
// At most one call is under way; what the program shows meanwhile is sent once it has
// returned, so a flood of messages makes a handful of calls that update one notification.

#include "platform/desktopnotifier.h"

#include <QDBusConnection>
#include <optional>

class QDBusPendingCallWatcher;

class FreedesktopNotifier : public DesktopNotifier {
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                                 QObject *parent = nullptr);

    void show(const QString &summary, const QString &body) override;
    void withdraw() override;

private Q_SLOTS:
    void actionInvoked(uint id, const QString &action);
    void notificationClosed(uint id, uint reason);

private:
    struct Content {
        QString summary;
        QString body;
    };
    void sendNext();
    void askCapabilities();
    void notify(const Content &content);
    void close(uint id);
    void callReturned(QDBusPendingCallWatcher *call);

    QDBusConnection m_bus;
    uint m_id = 0;                    // the notification on screen, 0 when none
    bool m_callUnderWay = false;      // a Notify or GetCapabilities call has not returned
    bool m_withdrawn = false;         // taken back while its Notify call was under way
    std::optional<Content> m_next;    // what to show once the call under way returns
    std::optional<bool> m_bodyMarkup; // the server reads the body as markup
};
