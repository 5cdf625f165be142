#pragma once
// The name dialog: stores the own display name (Stored::OwnName) and puts it into the main
// window's own-name box at once.

#include "settings/dialogs/dialogform.h"

#include <functional>
#include <memory>

class Dialogs;
namespace Ui {
class TForm5;
}

class TForm5 : public DialogForm {
    Q_OBJECT
public:
    // setOwnName receives the name after it has been stored.
    TForm5(QWidget *owner, Dialogs &dialogs, std::function<void(const QString &)> setOwnName);
    ~TForm5() override;

    // Creates the dialog over owner and waits until it has closed.
    static void showModal(QWidget *owner, Dialogs &dialogs,
                          std::function<void(const QString &)> setOwnName);

private:
    void FormCreate();
    void FormShow() override;
    void Edit1Change();
    void Button1Click();
    void Button2Click();

    std::unique_ptr<Ui::TForm5> ui;
    std::function<void(const QString &)> m_setOwnName;
};
