#include "platform/desktopdialogs.h"

#include "platform/errortext.h"
#include "platform/japaneselinebreak.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// The parts of a message-box flag word: buttons in the low nibble, icon in the next,
// default button in the third.
constexpr int ButtonMask = 0x0F, YesNoButtons = 0x04;
constexpr int IconMask = 0xF0, IconStop = 0x10, IconQuestion = 0x20, IconWarning = 0x30,
              IconInformation = 0x40;
constexpr int SecondButtonDefault = 0x100;

QMessageBox::Icon iconFor(int flags) {
    switch (flags & IconMask) {
    case IconStop:
        return QMessageBox::Critical;
    case IconQuestion:
        return QMessageBox::Question;
    case IconWarning:
        return QMessageBox::Warning;
    case IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Room in the title bar for its icon, buttons and margins, besides the caption.
constexpr int CaptionChrome = 120;

// A message box is as wide as its text, so a short text under a long caption leaves the
// title bar too narrow and the window manager cuts the caption ("Mirev... dows"). A
// zero-height row as wide as the caption keeps the whole caption readable.
void leaveRoomForCaption(QMessageBox &box) {
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + CaptionChrome;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// The widest line of a box's text.
constexpr int TextWidth = 400;
// A box lays its text out on one line per line feed until the box would grow past half the
// screen (and past 500 pixels at most); beyond that it wraps the text itself, and Qt breaks
// Japanese between any two characters. So the lines are broken here, no wider than what
// leaves the box within that limit.
constexpr int WrapLimit = 500;

QLabel *textLabel(QMessageBox &box) {
    return box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
}

// What the box adds beside its text: the margins, the icon and the spaces between them.
int roomBesideText(QMessageBox &box, QLabel *label) {
    box.setText(QString(80, u'W')); // wider than any row of buttons
    box.layout()->activate();
    return box.layout()->totalMinimumSize().width() - label->minimumSizeHint().width();
}

int lineWidth(QMessageBox &box, QLabel *label) {
    const QScreen *screen = box.screen();
    if (!screen)
        return TextWidth;
    const int wrapsAt = std::min(screen->availableGeometry().width() / 2, WrapLimit);
    return std::clamp(wrapsAt - roomBesideText(box, label), 1, TextWidth);
}

// Sets the box's text broken where Japanese may break. The text keeps the message's own
// characters: what a screen reader reads and what a copy gives is the message.
void setText(QMessageBox &box, const QString &text) {
    // Received texts reach boxes too: never read as markup.
    box.setTextFormat(Qt::PlainText);
    QLabel *label = textLabel(box);
    if (!label) {
        box.setText(text);
        return;
    }
    const int width = lineWidth(box, label);
    box.setText(JapaneseLineBreak::lines(text, label->fontMetrics(), width).join(u'\n'));
}

// The box's icon is named for what it says.
void nameIcon(QMessageBox &box) {
    auto *icon = box.findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label"));
    if (!icon)
        return;
    switch (box.icon()) {
    case QMessageBox::Critical:
        icon->setAccessibleName(QStringLiteral("エラー"));
        break;
    case QMessageBox::Question:
        icon->setAccessibleName(QStringLiteral("質問"));
        break;
    case QMessageBox::Warning:
        icon->setAccessibleName(QStringLiteral("警告"));
        break;
    case QMessageBox::Information:
        icon->setAccessibleName(QStringLiteral("情報"));
        break;
    case QMessageBox::NoIcon:
        break;
    }
}

} // namespace

DesktopDialogs::DesktopDialogs(QString appTitle) : m_appTitle(std::move(appTitle)) {}

void DesktopDialogs::showMessage(QWidget *owner, const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, m_appTitle, {}, QMessageBox::Ok, owner);
    setText(box, text);
    nameIcon(box);
    leaveRoomForCaption(box);
    box.exec();
}

Dialogs::Answer DesktopDialogs::messageBox(QWidget *owner, const QString &text,
                                           const QString &caption, BoxKind kind) {
    const int flags = kind;
    QMessageBox box(iconFor(flags), caption, {}, QMessageBox::NoButton, owner);
    setText(box, text);
    nameIcon(box);
    leaveRoomForCaption(box);
    if ((flags & ButtonMask) == YesNoButtons) {
        QPushButton *yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
        box.setDefaultButton(flags & SecondButtonDefault ? no : yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? Yes : No;
    }
    box.addButton(QMessageBox::Ok);
    box.exec();
    return Ok;
}

void DesktopDialogs::showError(QWidget *owner, const QString &text) {
    QMessageBox box(QMessageBox::Critical, m_appTitle, {}, QMessageBox::Ok, owner);
    setText(box, errorBoxText(text));
    nameIcon(box);
    leaveRoomForCaption(box);
    box.exec();
}

std::optional<QColor> DesktopDialogs::chooseColor(QWidget *owner, const QColor &initial) {
    const QColor chosen = QColorDialog::getColor(initial, owner);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}
