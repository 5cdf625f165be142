// The machine's network identity in the "Network Config" group: read at creation, at
// every show and on "取得".

#include "app/tform1.h"

#include "platform/dialogs.h"
#include "ui_tform1.h"

namespace {

// The group's four fields and the warning box.
class IdentityFields : public IdentityView {
public:
    // Holds references to the form's fields and dialogs, so each caller makes one on the stack for
    // a single LocalIdentity call and lets it go.
    IdentityFields(Ui::TForm1 &ui, Dialogs &dialogs, QWidget *owner)
        : m_ui(ui), m_dialogs(dialogs), m_owner(owner) {}
    void setComputerName(const QString &text) override { m_ui.Edit7->setText(text); }
    void setAddress(const QString &text) override { m_ui.Edit6->setText(text); }
    void setUserName(const QString &text) override { m_ui.Edit5->setText(text); }
    void setMacAddress(const QString &text) override { m_ui.Edit4->setText(text); }
    // The flags come from LocalIdentity as a plain int and are passed on unchanged as a
    // Dialogs::BoxKind.
    void showWarning(const QString &text, const QString &caption, int flags) override {
        m_dialogs.messageBox(m_owner, text, caption, Dialogs::BoxKind(flags));
    }

private:
    Ui::TForm1 &m_ui;
    Dialogs &m_dialogs;
    QWidget *m_owner;
};

} // namespace

void TForm1::connectIdentity() {
    connect(ui->Button8, &QPushButton::clicked, this, guard([this] { Button8Click(); }));
}

// FormCreate reads socketsStarted, ownIp and ownComputerName from the result; whether a missing
// MAC address is warned about follows Live.WarnNoMac.
LocalIdentity::AtCreation TForm1::createIdentity() {
    IdentityFields fields(*ui, m_services.dialogs, this);
    return LocalIdentity(m_services.os, fields).create(Live.WarnNoMac);
}

void TForm1::showIdentity() {
    IdentityFields fields(*ui, m_services.dialogs, this);
    LocalIdentity(m_services.os, fields).show();
}

// Uses the same warning flag as creation, read at the moment of the click, so a value reloaded by
// N2Click since start-up applies.
void TForm1::Button8Click() {
    IdentityFields fields(*ui, m_services.dialogs, this);
    LocalIdentity(m_services.os, fields).refresh(Live.WarnNoMac);
}
