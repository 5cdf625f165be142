#pragma once
// Tells a screen reader that a message has arrived, wherever the keyboard focus is. A
// screen reader speaks the conversation pane's new text only while the pane has the focus;
// a notification, though, it speaks as soon as it appears. So each receipt shows, for
// assistive technologies only, a notification named with the received line. It takes no
// room and no focus, and nothing of it is drawn.

#include <QString>
#include <QWidget>

class ReceiptAnnouncement : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptAnnouncement(QWidget *parent);

    // Announces the line once the event loop turns; of lines that arrive together, the last.
    void announce(const QString &line);

private:
    void showLatest();

    QString m_latest;
    bool m_queued = false;
};
