#pragma once
// The message boxes and the colour picker that every window uses, behind one small
// interface so that tests answer them without a screen.

#include <QColor>
#include <QString>
#include <optional>

class QWidget;

class Dialogs {
public:
    // The kinds of question and warning box: icon and buttons. The values combine the
    // icon (16 stop, 32 question, 48 exclamation, 64 information), the buttons (0 OK,
    // 4 Yes and No) and 256 for No as the default button; DesktopDialogs reads them so.
    enum BoxKind {
        Stop = 16,                    // stop icon, OK
        YesNoQuestion = 36,           // question icon, Yes and No, Yes the default
        Warning = 48,                 // exclamation icon, OK
        Information = 64,             // information icon, OK
        YesNoQuestionDefaultNo = 292, // question icon, Yes and No, No the default
    };
    // The button that closed a box.
    enum Answer { Ok = 1, Yes = 6, No = 7 };

    virtual ~Dialogs() = default;

    // Plain notice: one OK button, no icon, the application title as caption.
    virtual void showMessage(QWidget *owner, const QString &text) = 0;
    // Question or warning box with an explicit caption; Ok for a box without Yes and No.
    virtual Answer messageBox(QWidget *owner, const QString &text, const QString &caption,
                              BoxKind kind) = 0;
    // The application's error box: error icon, application title, the text with its full stop.
    virtual void showError(QWidget *owner, const QString &text) = 0;
    // The colour picker: starts on initial; the chosen colour, or nothing when cancelled.
    virtual std::optional<QColor> chooseColor(QWidget *owner, const QColor &initial) = 0;
};
