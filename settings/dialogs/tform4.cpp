/*
 * Autostart choice dialog: two radio buttons in a QButtonGroup with ids 0 and 1 mirror
 * Stored::AutostartChoice. FormCreate checks the stored choice, and every way of closing goes
 * through done, which runs FormCloseQuery under the guard to store the choice and switch autostart
 * before the dialog may close.
 */
#include "settings/dialogs/tform4.h"

#include "platform/autostart.h"
#include "platform/dialogs.h"
#include "settings/dialogs/dialogform.h"
#include "settings/settingsschema.h"
#include "settings/settingsstore.h"
#include "ui_tform4.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>

void TForm4::exitAtOnce(int status) {
    // Ends the process at once: no destructors, atexit handlers or stream flushing run.
    std::_Exit(status);
}

TForm4::TForm4(Dialogs &dialogs, Autostart &autostart, QWidget *owner, Terminator terminate)
    : QDialog(owner), ui(std::make_unique<Ui::TForm4>()), m_guard(dialogs, this),
      m_dialogs(dialogs), m_autostart(autostart), m_terminate(std::move(terminate)),
      m_choices(new QButtonGroup(this)) {
    ui->setupUi(this);
    prepareDialogForm(this, CaptionButtons::MenuAndClose);
    m_choices->addButton(ui->RadioGroup1Item0, 0);
    m_choices->addButton(ui->RadioGroup1Item1, 1);
    connect(ui->Button1, &QPushButton::clicked, this, m_guard([this](bool) { Button1Click(); }));

    m_guard.run([this] { FormCreate(); });
}

TForm4::~TForm4() = default;

int TForm4::itemIndex() const {
    return m_choices->checkedId();
}

void TForm4::setItemIndex(int index) {
    // Indexes 0 and 1 check their button; any other, such as -1, clears the selection.
    if (QAbstractButton *button = m_choices->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its checked button by itself.
    if (QAbstractButton *checked = m_choices->checkedButton()) {
        m_choices->setExclusive(false);
        checked->setChecked(false);
        m_choices->setExclusive(true);
    }
}

void TForm4::done(int result) {
    // The close button, close() and Escape all reach done through reject; QDialog::done is called
    // only when the guard's run returns true.
    if (m_guard.run([this] { FormCloseQuery(); }))
        QDialog::done(result);
}

void TForm4::FormCreate() {
    SettingsStore store;
    const int stored = store.read(Stored::AutostartChoice);
    // Stored values outside -1..1 become -1 or 1, and -1 leaves both buttons unchecked.
    setItemIndex(std::clamp(stored, -1, 1));
    store.close();
}

void TForm4::Button1Click() {
    close();
}

void TForm4::FormCloseQuery() {
    const QString executable = QCoreApplication::applicationFilePath();
    const int index = itemIndex();
    {
        // The store is closed in this inner block before autostart changes or the process ends,
        // since exitAtOnce would run no destructor.
        SettingsStore store;
        store.write(Stored::AutostartChoice, index);
        store.close();
    }
    // With nothing checked the index is -1: that value is still stored, then the message is shown
    // and the process ends with status 255.
    switch (index) {
    case 0:
        m_autostart.disable();
        break;
    case 1:
        m_autostart.enable(executable);
        break;
    default:
        m_dialogs.showMessage(this,
                              QStringLiteral("Iniファイル書き込み中、例外エラーが発生しました。"));
        m_terminate(255);
    }
}
