#pragma once
// The conversation pane keeps the latest lines only, so that however many messages arrive
// (a peer flooding the port included) its memory stays bounded: past either limit the
// oldest lines give way.

class QPlainTextEdit;
class QString;

namespace ConversationPane {

inline constexpr int MaxLines = 5000;
inline constexpr int MaxCharacters = 1'000'000;

// Sets the line limit on the pane; call once on the pane before anything is appended.
void bound(QPlainTextEdit *pane);

// Appends text (line breaks as LF) and drops the oldest lines past MaxCharacters.
void append(QPlainTextEdit *pane, const QString &text);

} // namespace ConversationPane
