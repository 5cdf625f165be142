#pragma once
// The conversation pane keeps the latest lines only, so that however many messages arrive
// (a peer flooding the port included) its memory stays bounded: past either limit the
// oldest lines give way.
//
// Lines are added to the pane together once the event loop turns: a burst of messages is
// then one edit of the pane instead of one each (laying out and shaping every line as it
// came made the window fall behind a flood by a factor of several). The pane shows the
// lines before it is next painted, in the order they were appended.

#include <QStringList>

class QPlainTextEdit;

class ConversationPane {
public:
    static constexpr int MaxLines = 5000;
    static constexpr int MaxCharacters = 1'000'000;

    // Sets the line limit on pane, which must outlive this object.
    explicit ConversationPane(QPlainTextEdit *pane);

    // Adds text (line breaks as LF) after everything appended before.
    void append(const QString &text);
    // Empties the pane, lines not yet shown included.
    void clear();

private:
    void flush();
    void dropOldestPending();

    QPlainTextEdit *const m_pane;
    QStringList m_pending;
    qsizetype m_pendingCharacters = 0;
    bool m_flushQueued = false;
};
