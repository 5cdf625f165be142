#include "settings/dialogs/tform3.h"

#include "platform/apptitle.h"
#include "platform/dialogs.h"
#include "settings/dialogs/dialogform.h"
#include "settings/livesettings.h"
#include "settings/settingsschema.h"
#include "settings/settingsstore.h"
#include "ui_tform3.h"

TForm3::TForm3(QWidget *owner, Dialogs &dialogs, LiveSettings &live)
    : DialogForm(owner, dialogs), ui(std::make_unique<Ui::TForm3>()), m_dialogs(dialogs),
      m_live(live) {
    ui->setupUi(this);
    // The close item is greyed: no close button, and a close request is ignored.
    prepare(CaptionButtons::MenuOnly);
    turnInputMethodOff(ui->Edit1);
    turnInputMethodOff(ui->Edit2);
    // At most eight characters are typed; a longer stored password is shown, compared
    // and stored back whole.
    limitTypedLength(ui->Edit1, ui->Edit1->maxLength());
    limitTypedLength(ui->Edit2, ui->Edit2->maxLength());

    // toggled runs for a change from code as for a click, whenever the state changes.
    for (QCheckBox *box :
         {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4, ui->CheckBox6})
        connect(box, &QCheckBox::toggled, this, guard([this](bool) { CheckBox2Click(); }));
    connect(ui->CheckBox5, &QCheckBox::toggled, this, guard([this](bool) { CheckBox5Click(); }));
    for (QLineEdit *field : {ui->Edit1, ui->Edit2})
        connect(field, &QLineEdit::textChanged, this,
                guard([this](const QString &) { Edit1Change(); }));
    connect(ui->Button1, &QPushButton::clicked, this, guard([this](bool) { Button1Click(); }));
    connect(ui->Button2, &QPushButton::clicked, this, guard([this](bool) { Button2Click(); }));
    connect(ui->Button3, &QPushButton::clicked, this, guard([this](bool) { Button3Click(); }));

    guard.run([this] { FormCreate(); });
}

TForm3::~TForm3() = default;

void TForm3::showModal(QWidget *owner, Dialogs &dialogs, LiveSettings &live) {
    runModal<TForm3>(owner, dialogs, live);
}

void TForm3::reject() {}

void TForm3::FormCreate() {
    SettingsStore store;
    ui->CheckBox1->setChecked(store.read(Stored::NotifyOnReceipt));
    ui->CheckBox3->setChecked(store.read(Stored::ShowAfterNotice));
    ui->CheckBox4->setChecked(store.read(Stored::StartInTray));
    ui->CheckBox2->setChecked(store.read(Stored::SendOwnIp));
    ui->CheckBox5->setChecked(store.read(Stored::PasswordOnPopup));
    ui->CheckBox6->setChecked(store.read(Stored::WarnNoMac));
    if (!ui->CheckBox5->isChecked()) {
        ui->Edit1->setEnabled(false);
        ui->Edit2->setEnabled(false);
        ui->GroupBox1->setEnabled(false);
    }
    setWholeText(ui->Edit1, store.read(Stored::Password));
    setWholeText(ui->Edit2, store.read(Stored::PasswordConfirmation));
    store.close();
}

void TForm3::FormShow() {
    ui->Button2->setEnabled(false);
    ui->Button3->setEnabled(false);
}

void TForm3::CheckBox2Click() {
    ui->Button2->setEnabled(true);
}

// Restoring from the tray never opens by itself after a notice while it asks for a
// password: the password rule keeps "show after notice" off while it is on.
void TForm3::CheckBox5Click() {
    if (ui->CheckBox5->isChecked()) {
        ui->GroupBox1->setEnabled(true);
        ui->Edit1->setEnabled(true);
        ui->Edit2->setEnabled(true);
        ui->CheckBox3->setChecked(false);
        ui->CheckBox3->setEnabled(false);
    } else {
        ui->Edit1->setEnabled(false);
        ui->Edit2->setEnabled(false);
        ui->GroupBox1->setEnabled(false);
        ui->CheckBox3->setEnabled(true);
    }
    ui->Button2->setEnabled(true);
}

void TForm3::Edit1Change() {
    ui->Button3->setEnabled(true);
}

void TForm3::Button1Click() {
    done(QDialog::Rejected);
}

// Stores the flags and both password fields as they stand. The main window's saved top
// edge (F1 Y) is left alone: only the main window's own close writes it.
void TForm3::Button2Click() {
    m_dialogs.showMessage(
        this,
        QStringLiteral("設定を有効にするには、詳細設定の「最新の設定に更新」を実行して下さい。"));
    SettingsStore store;
    store.write(Stored::NotifyOnReceipt, ui->CheckBox1->isChecked());
    store.write(Stored::SendOwnIp, ui->CheckBox2->isChecked());
    store.write(Stored::ShowAfterNotice, ui->CheckBox3->isChecked());
    store.write(Stored::StartInTray, ui->CheckBox4->isChecked());
    store.write(Stored::PasswordOnPopup, ui->CheckBox5->isChecked());
    store.write(Stored::WarnNoMac, ui->CheckBox6->isChecked());
    store.write(Stored::Password, ui->Edit1->text());
    store.write(Stored::PasswordConfirmation, ui->Edit2->text());
    store.close();
    ui->Button2->setEnabled(false);
}

// Confirms that both fields agree (exactly, case included) and stores the second one.
// The gate's password is the first field, which only "更新" stores.
void TForm3::Button3Click() {
    m_live.StoredPassword = ui->Edit1->text();
    m_live.EnteredPassword = ui->Edit2->text();
    if (m_live.StoredPassword != m_live.EnteredPassword) {
        m_dialogs.messageBox(this, QStringLiteral("もう一度入力しなおして下さい！！"),
                             mainWindowCaption(), Dialogs::Stop);
        ui->Edit1->clear();
        ui->Edit2->clear();
    } else {
        SettingsStore store;
        store.write(Stored::PasswordConfirmation, ui->Edit2->text());
        store.close();
    }
    ui->Button3->setEnabled(false);
}
