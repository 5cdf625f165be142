#pragma once
// What the X11 window manager is told about each top-level window, beyond what Qt tells it.
//
// Caption buttons: Qt turns a window's flags into Motif hints, but a window whose flags
// grant none of minimise, maximise and close gets every function, so the window manager
// offered buttons that the forms do not have. WindowDecorations rewrites the hints of
// every window as it is shown: the buttons its flags name, maximise only where the size
// can change, and no resizing of a fixed-size window.
//
// Task bar: a window that lives in the tray has no task-bar entry while a notification
// area is there (_NET_WM_STATE_SKIP_TASKBAR); without one it keeps its entry and may be
// minimised, so that it can always be found again.
//
// Both do nothing on other window systems (Wayland offers a client no way to ask).

#include <QObject>

class QWidget;

class WindowDecorations : public QObject {
    Q_OBJECT
public:
    // Watches the windows of the application it is made in.
    explicit WindowDecorations(QObject *parent = nullptr);
    bool eventFilter(QObject *watched, QEvent *event) override;
};

namespace WindowHints {
// Whether the window is to have a task-bar entry (and a minimise button with it).
// Applies at once to a shown window and is kept for later showings.
void setTaskbarEntry(QWidget *window, bool entry);
// Writes the window's Motif hints from its flags and size; done by WindowDecorations.
void applyDecorations(QWidget *window);
} // namespace WindowHints
