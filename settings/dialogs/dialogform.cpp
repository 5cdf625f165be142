/*
 * Shared setup for the modal dialogs: prepareDialogForm sets flags, font, fixed size and
 * self-deletion, while DialogForm runs FormShow through the guard on program-made shows and
 * swallows a plain Escape. Length limiting is a pair: limitTypedLength installs a TypedLengthLimit
 * that tracks the field's length through textChanged, and setWholeText raises that length just
 * before setText so a long text set from code passes whole.
 */
#include "settings/dialogs/dialogform.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QValidator>

#include <algorithm>

namespace {

class TypedLengthLimit : public QValidator {
public:
    TypedLengthLimit(QLineEdit *field, qsizetype limit)
        : QValidator(field), m_limit(limit), m_current(field->text().size()) {
        connect(field, &QLineEdit::textChanged, this,
                [this](const QString &text) { m_current = text.size(); });
    }

    // Setting a text runs the validator too: a text set whole is let through.
    void allowWhole(qsizetype length) { m_current = std::max(m_current, length); }

    // The characters just inserted end at the cursor; what goes beyond the limit is cut
    // from their end.
    State validate(QString &input, int &cursor) const override {
        // The bound is the larger of the limit and the length before this edit: with limit 8 and a
        // 12-character text set whole, 12 are allowed, and after two are deleted only 10.
        const qsizetype allowed = std::max(m_limit, m_current);
        if (input.size() > allowed) {
            // Only characters before the cursor are cut: limit 8, 6 present, 5 pasted at the end
            // gives input 11, cursor 11, excess 3, so 2 of the paste stay and the cursor lands at
            // 8. With fewer characters before the cursor than the excess, the input stays too long
            // and is refused.
            const qsizetype excess = std::min<qsizetype>(input.size() - allowed, cursor);
            input.remove(cursor - excess, excess);
            cursor -= int(excess);
        }
        return input.size() > allowed ? Invalid : Acceptable;
    }

private:
    qsizetype m_limit;
    qsizetype m_current;
};

} // namespace

void prepareDialogForm(QDialog *dialog, CaptionButtons buttons) {
    // CustomizeWindowHint limits the title bar to the hints named here: None gets a title only,
    // MenuOnly adds the window menu, MenuAndClose also the close button.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (buttons != CaptionButtons::None)
        flags |= Qt::WindowSystemMenuHint;
    if (buttons == CaptionButtons::MenuAndClose)
        flags |= Qt::WindowCloseButtonHint;
    dialog->setWindowFlags(flags);

    QFont font = dialog->font();
    font.setPixelSize(12);
    dialog->setFont(font);

    // Takes the size the form's geometry gave in setupUi, so calling this earlier fixes a
    // different size.
    dialog->setFixedSize(dialog->size());
    dialog->setModal(true);
    // The dialog deletes itself on close, and runModal's QPointer then reads null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
}

void turnInputMethodOff(QLineEdit *field) {
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->setInputMethodHints(field->inputMethodHints() | Qt::ImhHiddenText |
                               Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhLatinOnly);
}

void limitTypedLength(QLineEdit *field, qsizetype limit) {
    // Replaces any validator the field had, including one from an earlier call.
    delete field->validator();
    // Lifts the field's own cut so that the validator alone enforces the limit; a caller that
    // passes the field's maxLength must read it before this call.
    field->setMaxLength(32767); // Qt's largest
    field->setValidator(new TypedLengthLimit(field, limit));
}

void setWholeText(QLineEdit *field, const QString &text) {
    // A field not limited by limitTypedLength just gets setText.
    if (auto *limit = dynamic_cast<const TypedLengthLimit *>(field->validator()))
        const_cast<TypedLengthLimit *>(limit)->allowWhole(text.size());
    field->setText(text);
}

bool isPlainEscape(const QKeyEvent *event) {
    return event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
}

void DialogForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only a show asked for by the program runs FormShow; one sent by the window system, such as a
    // restore, does not.
    if (!event->spontaneous())
        guard.run([this] { FormShow(); });
}

void DialogForm::keyPressEvent(QKeyEvent *event) {
    // Swallowed so that QDialog does not reject; Escape with a modifier and every other key go on.
    if (isPlainEscape(event))
        return;
    QDialog::keyPressEvent(event);
}
