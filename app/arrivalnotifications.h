#pragma once
// Desktop notifications of messages that arrive while the window is away. A run of
// messages makes one notification that counts them; it is taken back when the user returns
// to the window. With the password gate on it says only that messages came.

#include <QObject>
#include <QString>

class DesktopNotifier;

class ArrivalNotifications : public QObject {
    Q_OBJECT
public:
    // Longest text a notification shows of a message, in characters.
    static constexpr int BodyLength = 200;

    explicit ArrivalNotifications(DesktopNotifier *notifier, QObject *parent = nullptr);

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // A message came while the window was away. sender is the message's sender field
    // (empty when it named none); guarded hides the sender and the text.
    void messageArrived(const QString &sender, const QString &text, bool guarded);
    // The user is at the window again: the notification goes and the count starts anew.
    void windowReturned();

Q_SIGNALS:
    // The user chose the notification.
    void activated();

private:
    DesktopNotifier *const m_notifier;
    bool m_enabled = true;
    int m_count = 0; // messages since the user was last at the window
};
