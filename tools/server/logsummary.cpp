/*
 * Thins out repeated log lines per kind and source. The first line for a key is printed at once
 * and opens a window; repeats inside the window are only counted, keeping the last one. When the
 * window closes, a summary is printed and a new window opens. A window that closes with nothing
 * held forgets the key, so the key's next line prints immediately. The deadlines sit in a FIFO
 * served by one precise single-shot timer.
 */
#include "logsummary.h"

#include <QTimer>

LogSummary::LogSummary(Print print, std::chrono::milliseconds window, QObject *parent)
    : QObject(parent), m_print(std::move(print)), m_window(window), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &LogSummary::closeDueWindows);
    m_clock.start();
}

void LogSummary::add(const QString &kind, const QString &source, const QString &line) {
    const QString key = kind + u'\n' + source;
    if (const auto open = m_open.find(key); open != m_open.end()) {
        ++open->count;
        open->last = line;
        return;
    }
    m_print(line);
    m_open.insert(key, {kind, source, 0, QString()});
    openWindow(key);
}

void LogSummary::flush() {
    // Prints what is held without closing any window. Later repeats are still counted against the
    // open windows.
    for (Held &held : m_open)
        printHeld(held);
}

void LogSummary::openWindow(const QString &key) {
    m_closing.push_back({m_clock.elapsed() + m_window.count(), key});
    if (!m_timer->isActive())
        m_timer->start(m_window);
}

// Every window lasts as long, so they close in the order they opened.
void LogSummary::closeDueWindows() {
    const qint64 now = m_clock.elapsed();
    while (!m_closing.empty() && m_closing.front().first <= now) {
        const QString key = m_closing.front().second;
        m_closing.pop_front();
        const auto open = m_open.find(key);
        if (open == m_open.end())
            continue;
        // Nothing arrived during this window, so the key is forgotten.
        if (open->count == 0) {
            m_open.erase(open);
            continue;
        }
        printHeld(*open);
        // For example, with a 1000 ms window: a line at 0 is printed, three more follow by 800,
        // and at 1000 "3 more" is printed with the last one and the window is reopened until 2000.
        m_closing.push_back({now + m_window.count(), key});
    }
    if (!m_closing.empty())
        m_timer->start(std::chrono::milliseconds(m_closing.front().first - now));
}

void LogSummary::printHeld(Held &held) {
    if (held.count == 0)
        return;
    m_print(QStringLiteral("%1 more \"%2\" lines from %3, the last: %4")
                .arg(held.count)
                .arg(held.kind, held.source, held.last));
    held.count = 0;
    held.last.clear();
}
