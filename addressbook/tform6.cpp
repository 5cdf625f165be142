#include "addressbook/tform6.h"

#include "settings/dialogs/dialogform.h"
#include "settings/settingsschema.h"
#include "settings/settingsstore.h"
#include "ui_tform6.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Fields in the order they are read and stored: entry by entry, name, host, description.
QList<int> storeOrder() {
    QList<int> order;
    for (int entry = 1; entry <= 10; ++entry)
        order << entry << 10 + entry << 20 + entry;
    return order;
}

} // namespace

TForm6::TForm6(Dialogs &dialogs, SetDestination setDestination, QWidget *owner)
    : DialogForm(owner, dialogs), ui(std::make_unique<Ui::TForm6>()),
      m_setDestination(std::move(setDestination)), m_entries(new QButtonGroup(this)) {
    ui->setupUi(this);
    prepare(CaptionButtons::MenuAndClose);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);
    move(281, 144); // its designed place, not centred on the owner

    for (int n = 1; n <= 10; ++n)
        m_entries->addButton(findChild<QRadioButton *>(QStringLiteral("RadioGroup1Item%1").arg(n)),
                             n);
    for (int number = 1; number <= 30; ++number)
        connect(field(number), &QLineEdit::textChanged, this,
                guard([this](const QString &) { Edit1Change(); }));
    // Each field is named by its column and entry, as a person would say it.
    for (int entry = 1; entry <= 10; ++entry) {
        field(entry)->setAccessibleName(QStringLiteral("名前 %1").arg(entry));
        field(10 + entry)->setAccessibleName(QStringLiteral("ホスト %1").arg(entry));
        field(20 + entry)->setAccessibleName(QStringLiteral("説明 %1").arg(entry));
    }
    for (int number = 11; number <= 20; ++number) {
        // Host names and addresses are typed without the input method.
        field(number)->setAttribute(Qt::WA_InputMethodEnabled, false);
        field(number)->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    }
    connect(ui->Button1, &QPushButton::clicked, this, guard([this](bool) { Button1Click(); }));
    connect(ui->Button2, &QPushButton::clicked, this, guard([this](bool) { Button2Click(); }));
    connect(ui->Button3, &QPushButton::clicked, this, guard([this](bool) { Button3Click(); }));

    guard.run([this] { FormCreate(); });
}

TForm6::~TForm6() = default;

QLineEdit *TForm6::field(int number) const {
    return findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(number));
}

// Enter in a field presses no button: "宛先" would close the book and lose what was typed
// and not registered. A focused button still takes Enter itself.
void TForm6::keyPressEvent(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && qobject_cast<QLineEdit *>(focusWidget())) {
        event->accept();
        return;
    }
    DialogForm::keyPressEvent(event);
}

void TForm6::FormCreate() {
    SettingsStore store;
    for (int number : storeOrder())
        field(number)->setText(store.read(Stored::addressBookField(number)));
    store.close();
}

void TForm6::FormShow() {
    ui->Button2->setEnabled(false);
}

void TForm6::Edit1Change() {
    ui->Button2->setEnabled(true);
}

void TForm6::Button1Click() {
    const int entry = m_entries->checkedId();
    m_setDestination(field(10 + entry)->text(), field(entry)->text());
    close();
}

void TForm6::Button2Click() {
    SettingsStore store;
    for (int number : storeOrder())
        store.write(Stored::addressBookField(number), field(number)->text());
    store.close();
    ui->Button2->setEnabled(false);
}

void TForm6::Button3Click() {
    close();
}
