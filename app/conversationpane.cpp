#include "app/conversationpane.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace ConversationPane {

void bound(QPlainTextEdit *pane)
{
    pane->setMaximumBlockCount(MaxLines);
    pane->document()->setUndoRedoEnabled(false);
}

void append(QPlainTextEdit *pane, const QString &text)
{
    pane->appendPlainText(text);
    QTextDocument *const document = pane->document();
    if (document->characterCount() <= MaxCharacters)
        return;
    // Whole lines go, the oldest first; the newest stays even when it alone is longer.
    QTextBlock keptFrom = document->firstBlock();
    int length = document->characterCount();
    while (length > MaxCharacters && keptFrom != document->lastBlock()) {
        length -= keptFrom.length();
        keptFrom = keptFrom.next();
    }
    QTextCursor cursor(document);
    cursor.setPosition(keptFrom.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

} // namespace ConversationPane
