#pragma once
// What every settings dialog shares: created per opening, modal, released when it closes,
// a fixed client size taken from its form, and the forms' font.

#include <QtGlobal>

class QDialog;
class QKeyEvent;
class QLineEdit;
class QString;

enum class CaptionButtons {
    None,           // no window menu, no close button
    MenuOnly,       // window menu, close button greyed (absent)
    MenuAndClose,   // window menu and close button
};

// Applies the window flags, the fixed size of the form's geometry, the 12-pixel font
// and release on close. Call after setupUi.
void prepareDialogForm(QDialog *dialog, CaptionButtons buttons);

// A password field takes no input-method composition: only what the keys type.
void turnInputMethodOff(QLineEdit *field);

// Typing and pasting leave at most `limit` characters in the field (extra characters are cut
// as a maximum length cuts them), while a longer text set by setWholeText stays whole:
// editing may shorten it but never lengthen it. Replaces the field's maximum length.
void limitTypedLength(QLineEdit *field, qsizetype limit);
// Sets the text of a field limited as above, however long it is.
void setWholeText(QLineEdit *field, const QString &text);

// Escape closes none of these dialogs: they are left through their own buttons.
bool isPlainEscape(const QKeyEvent *event);
