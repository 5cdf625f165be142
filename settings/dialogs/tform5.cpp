/*
 * Name dialog: FormCreate's setText fires Edit1Change and so enables the store button, which
 * FormShow disables again on each program-made show; after that only an edit enables it. Button1
 * stores the name, then hands it to the callback; Button2 closes, and the dialog deletes itself.
 */
#include "settings/dialogs/tform5.h"

#include "settings/dialogs/dialogform.h"
#include "settings/settingsschema.h"
#include "settings/settingsstore.h"
#include "ui_tform5.h"

TForm5::TForm5(QWidget *owner, Dialogs &dialogs, std::function<void(const QString &)> setOwnName)
    : DialogForm(owner, dialogs), ui(std::make_unique<Ui::TForm5>()),
      m_setOwnName(std::move(setOwnName)) {
    ui->setupUi(this);
    prepare(CaptionButtons::MenuAndClose);

    // Connected before FormCreate runs, so loading the name fires it too.
    connect(ui->Edit1, &QLineEdit::textChanged, this,
            guard([this](const QString &) { Edit1Change(); }));
    connect(ui->Button1, &QPushButton::clicked, this, guard([this](bool) { Button1Click(); }));
    connect(ui->Button2, &QPushButton::clicked, this, guard([this](bool) { Button2Click(); }));

    guard.run([this] { FormCreate(); });
}

TForm5::~TForm5() = default;

void TForm5::showModal(QWidget *owner, Dialogs &dialogs,
                       std::function<void(const QString &)> setOwnName) {
    runModal<TForm5>(owner, dialogs, std::move(setOwnName));
}

void TForm5::FormCreate() {
    SettingsStore store;
    ui->Edit1->setText(store.read(Stored::OwnName));
    store.close();
}

void TForm5::FormShow() {
    ui->Button1->setEnabled(false);
}

void TForm5::Edit1Change() {
    ui->Button1->setEnabled(true);
}

// The main window's box changes only once the name is stored.
void TForm5::Button1Click() {
    const QString name = ui->Edit1->text();
    SettingsStore store;
    store.write(Stored::OwnName, name);
    store.close();
    // An empty std::function is skipped, and the name is then only stored.
    if (m_setOwnName)
        m_setOwnName(name);
    ui->Button1->setEnabled(false);
}

void TForm5::Button2Click() {
    close();
}
