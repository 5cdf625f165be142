#pragma once
// Tells the client whenever an opening of the settings store finds the file unreadable as
// settings (it is then moved aside, or left in place when it cannot be moved), wherever the
// store was opened: start-up, a command, a dialog or the close. Delivered at once, on the
// thread that opened the store, while the store is open.

#include <QObject>
#include <QString>

class SettingsFileProblems : public QObject {
    Q_OBJECT
public:
    static SettingsFileProblems &instance();

Q_SIGNALS:
    // The text of SettingsStore::fileProblem(), once per opening that found the problem.
    void found(const QString &problem);

private:
    SettingsFileProblems() = default;
};
