/*
 * Server dialog: Edit1 and CheckBox1 load the host and the link flag, and a change to either
 * enables Button2, which writes both and disables itself. Loading fires those handlers as well,
 * which is why FormShow disables Button2 on each program-made show.
 */
#include "settings/dialogs/tform8.h"

#include "settings/dialogs/dialogform.h"
#include "settings/settingsschema.h"
#include "settings/settingsstore.h"
#include "ui_tform8.h"

TForm8::TForm8(QWidget *owner, Dialogs &dialogs)
    : DialogForm(owner, dialogs), ui(std::make_unique<Ui::TForm8>()) {
    ui->setupUi(this);
    prepare(CaptionButtons::MenuAndClose);
    turnInputMethodOff(ui->Edit1);

    connect(ui->Edit1, &QLineEdit::textChanged, this,
            guard([this](const QString &) { Edit1Change(); }));
    // toggled fires only on a change of state, so loading false into an unchecked box enables
    // nothing.
    connect(ui->CheckBox1, &QCheckBox::toggled, this, guard([this](bool) { CheckBox1Click(); }));
    connect(ui->Button1, &QPushButton::clicked, this, guard([this](bool) { Button1Click(); }));
    connect(ui->Button2, &QPushButton::clicked, this, guard([this](bool) { Button2Click(); }));

    guard.run([this] { FormCreate(); });
}

TForm8::~TForm8() = default;

void TForm8::showModal(QWidget *owner, Dialogs &dialogs) {
    runModal<TForm8>(owner, dialogs);
}

void TForm8::FormCreate() {
    SettingsStore store;
    ui->Edit1->setText(store.read(Stored::ServerHost));
    ui->CheckBox1->setChecked(store.read(Stored::ServerLinkEnabled));
    store.close();
}

void TForm8::FormShow() {
    ui->Button2->setEnabled(false);
}

void TForm8::Edit1Change() {
    ui->Button2->setEnabled(true);
}

void TForm8::CheckBox1Click() {
    ui->Button2->setEnabled(true);
}

void TForm8::Button1Click() {
    // Closing drops changes not yet written, and the dialog deletes itself.
    close();
}

// Both values are written together, even when only one changed.
void TForm8::Button2Click() {
    SettingsStore store;
    store.write(Stored::ServerHost, ui->Edit1->text());
    store.write(Stored::ServerLinkEnabled, ui->CheckBox1->isChecked());
    store.close();
    ui->Button2->setEnabled(false);
}
