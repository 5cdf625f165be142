/*
 * Records each dialog call in shown, in call order; the three message calls also pass the new
 * entry to onShow, if set, so a test can act while the box would be up. messageBox and chooseColor
 * take their replies from the front of their queues.
 */
#include "support/fakedialogs.h"

void FakeDialogs::showMessage(QWidget *, const QString &text) {
    shown.append({ShownBox::Message, text, {}, 0});
    if (onShow)
        onShow(shown.back());
}

Dialogs::Answer FakeDialogs::messageBox(QWidget *, const QString &text, const QString &caption,
                                        BoxKind kind) {
    shown.append({ShownBox::Box, text, caption, kind});
    if (onShow)
        onShow(shown.back());
    // Only the two yes/no kinds consume answers; any other kind returns Ok and leaves the queue as
    // it is.
    if (kind != YesNoQuestion && kind != YesNoQuestionDefaultNo)
        return Ok;
    return answers.isEmpty() ? Yes : Answer(answers.takeFirst());
}

void FakeDialogs::showError(QWidget *, const QString &text) {
    shown.append({ShownBox::Error, text, {}, 0});
    if (onShow)
        onShow(shown.back());
}

std::optional<QColor> FakeDialogs::chooseColor(QWidget *, const QColor &initial) {
    shown.append({ShownBox::Colour, {}, {}, 0});
    colourInitials.append(initial);
    return colours.isEmpty() ? std::nullopt : colours.takeFirst();
}

QStringList FakeDialogs::texts() const {
    QStringList result;
    for (const ShownBox &box : shown)
        result.append(box.text);
    return result;
}

char *toString(const ShownBox &box) {
    // Indexed by ShownBox::Kind, so this order must follow the enum's.
    static const char *kinds[] = {"Message", "Box", "Error", "Colour"};
    return QTest::toString(QStringLiteral("%1(\"%2\", \"%3\", %4)")
                               .arg(QLatin1String(kinds[box.kind]), box.text, box.caption)
                               .arg(box.flags));
}
