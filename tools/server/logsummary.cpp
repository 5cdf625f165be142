#include "logsummary.h"

#include <QTimer>

LogSummary::LogSummary(Print print, std::chrono::milliseconds window, QObject *parent)
    : QObject(parent), m_print(std::move(print)), m_window(window) {}

void LogSummary::add(const QString &kind, const QString &source, const QString &line) {
    const QString key = kind + u'\n' + source;
    if (const auto open = m_open.find(key); open != m_open.end()) {
        ++open->count;
        open->last = line;
        return;
    }
    m_print(line);
    m_open.insert(key, {kind, source, 0, QString()});
    QTimer::singleShot(m_window, this, [this, key] { closeWindow(key); });
}

void LogSummary::flush() {
    for (Held &held : m_open)
        printHeld(held);
}

void LogSummary::closeWindow(const QString &key) {
    const auto open = m_open.find(key);
    if (open == m_open.end())
        return;
    if (open->count == 0) {
        m_open.erase(open);
        return;
    }
    printHeld(*open);
    QTimer::singleShot(m_window, this, [this, key] { closeWindow(key); });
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
