#pragma once
// One desktop notification of the program at a time, behind a small interface so that the
// main window is tested without a notification server.

#include <QObject>
#include <QString>

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows the notification, or replaces what the one already on screen says.
    virtual void show(const QString &summary, const QString &body) = 0;
    // Takes the notification off the screen; nothing happens when none is shown.
    virtual void withdraw() = 0;

Q_SIGNALS:
    // The user chose the notification (its default action).
    void activated();
    // The notification went away without the program taking it back (closed by the user,
    // expired): the next one starts afresh.
    void dismissed();
};
