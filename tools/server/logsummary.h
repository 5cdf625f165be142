#pragma once
// Keeps a flood out of the server's log. Lines are of a kind ("ignored", "query"...) and
// come from a source (the peer's address): the first line of a kind from a source is
// printed at once; further ones within the next window (a second) are only counted, and
// when the window closes one line says how many there were and shows the last of them.
// A source that keeps on gets one such line per window.

#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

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
    void closeWindow(const QString &key);
    void printHeld(Held &held);

    Print m_print;
    std::chrono::milliseconds m_window;
    QHash<QString, Held> m_open; // by kind and source
};
