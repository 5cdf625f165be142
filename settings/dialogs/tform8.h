#pragma once
// The server dialog: stores the presence server's host (Stored::ServerHost) and whether the
// presence server is used (Stored::ServerLinkEnabled). The running client is left as it is.

#include "settings/dialogs/dialogform.h"

#include <memory>

class Dialogs;
namespace Ui {
class TForm8;
}

class TForm8 : public DialogForm {
    Q_OBJECT
public:
    TForm8(QWidget *owner, Dialogs &dialogs);
    ~TForm8() override;

    // Creates the dialog over owner and waits until it has closed.
    static void showModal(QWidget *owner, Dialogs &dialogs);

private:
    void FormCreate();
    void FormShow() override;
    void Edit1Change();
    void CheckBox1Click();
    void Button1Click();
    void Button2Click();

    std::unique_ptr<Ui::TForm8> ui;
};
