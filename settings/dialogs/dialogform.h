#pragma once
// What every dialog shares: created per opening, modal, released when it closes, a fixed
// client size taken from its form, the forms' font, and its handlers run through a guard.

#include "platform/handlerguard.h"

#include <QDialog>
#include <QPointer>

#include <utility>

class Dialogs;
class QKeyEvent;
class QLineEdit;
class QShowEvent;
class QString;

enum class CaptionButtons {
    None,         // no window menu, no close button
    MenuOnly,     // window menu, close button greyed (absent)
    MenuAndClose, // window menu and close button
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

// The frame of the dialogs: a dialog sets up its form, calls prepare() and connects its
// controls through `guard`, so that an error a handler does not catch is shown in the
// error box and ends that handler only. FormShow runs each time the program shows the
// dialog, and a plain Escape leaves none of them: each is left through its own buttons.
class DialogForm : public QDialog {
    Q_OBJECT
public:
    // Creates the dialog, keeps it in `open` while it is shown and waits until it has
    // closed; it releases itself then.
    template <class Form, class... Args>
    static void runModal(QPointer<Form> &open, Args &&...args) {
        open = new Form(std::forward<Args>(args)...);
        open->exec();
    }
    template <class Form, class... Args> static void runModal(Args &&...args) {
        QPointer<Form> open;
        runModal(open, std::forward<Args>(args)...);
    }

protected:
    DialogForm(QWidget *owner, Dialogs &dialogs) : QDialog(owner), guard(dialogs, this) {}

    // See prepareDialogForm. Call after setupUi.
    void prepare(CaptionButtons buttons) { prepareDialogForm(this, buttons); }

    // What the dialog does each time the program shows it.
    virtual void FormShow() {}

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    const HandlerGuard guard;
};
