#pragma once
// A notification server for tests: keeps what the desktop would show and lets the test
// play the user choosing or closing the notification.

#include "platform/desktopnotifier.h"

#include <QString>

class FakeNotifier : public DesktopNotifier {
    Q_OBJECT
public:
    bool shown = false;
    QString summary;
    QString body;
    int shows = 0; // calls of show, each an update of the one notification

    void show(const QString &newSummary, const QString &newBody) override {
        shown = true;
        summary = newSummary;
        body = newBody;
        ++shows;
    }
    void withdraw() override { shown = false; }

    void choose() {
        shown = false;
        Q_EMIT activated();
    }
    void closeByUser() {
        shown = false;
        Q_EMIT dismissed();
    }
};
