#pragma once
// Keeps a flood out of the server's log. Lines are of a kind ("ignored", "query"...) and
// come from a source (the peer's address): the first line of a kind from a source is
// printed at once; further ones within the next window (a second) are only counted, and
// when the window closes one line says how many there were and shows the last of them.
// A source that keeps on gets one such line per window.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <utility>

class QTimer;

class LogSummary : public QObject {
    Q_OBJECT
public:
    using Print = std::function<void(const QString &line)>;

    LogSummary(Print print, std::chrono::milliseconds window, QObject *parent = nullptr);

    void add(const QString &kind, const QString &source, const QString &line);
    // Prints what is being held back now (before the program ends).
    void flush();
    // Kinds and sources whose window is still open.
    int openWindows() const { return int(m_open.size()); }

private:
    struct Held {
        QString kind;
        QString source;
        int count = 0;
        QString last;
    };
    void openWindow(const QString &key);
    void closeDueWindows();
    void printHeld(Held &held);

    Print m_print;
    std::chrono::milliseconds m_window;
    QHash<QString, Held> m_open; // by kind and source
    // When each open window closes, in that order; one timer for all of them, so that
    // thousands of machines' windows cost no more than one.
    std::deque<std::pair<qint64, QString>> m_closing;
    QTimer *m_timer;
    QElapsedTimer m_clock;
};
