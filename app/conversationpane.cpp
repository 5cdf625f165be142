/*
 * Collects appended lines in m_pending and writes them to the pane in one appendPlainText on a
 * queued call; m_flushQueued keeps at most one call queued per burst. The pane's block limit caps
 * the number of lines, and flush removes whole oldest blocks to cap the characters.
 */
#include "app/conversationpane.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

ConversationPane::ConversationPane(QPlainTextEdit *pane) : m_pane(pane) {
    m_pane->setMaximumBlockCount(MaxLines);
    // Undo is off, so appended and removed text keeps no undo history.
    m_pane->document()->setUndoRedoEnabled(false);
}

void ConversationPane::append(const QString &text) {
    m_pending.append(text);
    // The +1 counts the line break the join or the pane puts between lines, so a 10-character line
    // weighs 11.
    m_pendingCharacters += text.size() + 1;
    // What waits is bounded like the pane: lines past the limits would go at once.
    while (m_pending.size() > 1 &&
           (m_pending.size() > MaxLines || m_pendingCharacters > MaxCharacters))
        dropOldestPending();
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(
        m_pane, [this] { flush(); }, Qt::QueuedConnection);
}

void ConversationPane::clear() {
    m_pending.clear();
    m_pendingCharacters = 0;
    // m_flushQueued is left as it is: a flush already queued still runs and finds nothing pending.
    m_pane->clear();
}

void ConversationPane::dropOldestPending() {
    m_pendingCharacters -= m_pending.constFirst().size() + 1;
    m_pending.removeFirst();
}

void ConversationPane::flush() {
    m_flushQueued = false;
    if (m_pending.isEmpty())
        return;
    m_pane->appendPlainText(m_pending.join(u'\n'));
    m_pending.clear();
    m_pendingCharacters = 0;
    QTextDocument *const document = m_pane->document();
    if (document->characterCount() <= MaxCharacters)
        return;
    // Whole lines go, the oldest first; the newest stays even when it alone is longer.
    QTextBlock keptFrom = document->firstBlock();
    int length = document->characterCount();
    // For example, 1,000,050 characters with a first block of length 80: one step leaves 999,970,
    // so only that block goes. Stopping at lastBlock keeps the newest line.
    while (length > MaxCharacters && keptFrom != document->lastBlock()) {
        length -= keptFrom.length();
        keptFrom = keptFrom.next();
    }
    QTextCursor cursor(document);
    // The cursor starts at position 0, so KeepAnchor selects from the start of the document up to
    // the first kept block.
    cursor.setPosition(keptFrom.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}
