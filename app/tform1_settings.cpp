// The window's values in the settings store: loaded at start-up, saved at close, and the
// reload command "最新の設定に更新(&N)".

#include "app/tform1.h"

#include "app/problemreport.h"
#include "platform/apptitle.h"
#include "platform/dialogs.h"
#include "settings/colourtext.h"
#include "settings/settingsfileproblems.h"
#include "settings/settingsschema.h"
#include "settings/settingsstore.h"
#include "ui_tform1.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {
constexpr int Memo1 = 0, Edit1 = 1, Edit3 = 2;

// The destination box never has list entries, so no stored index selects one; the text
// typed into the box stays as it is.
void selectDestinationItem(QComboBox *box, int index) {
    if (index >= 0 && index < box->count())
        box->setCurrentIndex(index);
}
} // namespace

void TForm1::connectSettings() {
    connect(ui->N2, &QAction::triggered, this, guard([this] { N2Click(); }));
    connect(&SettingsFileProblems::instance(), &SettingsFileProblems::found, this,
            [this](const QString &problem) { reportSettingsFileProblem(problem); });
}

// Whichever handler opened the store, a settings file that could not be read was kept
// aside (the values start from defaults) and the user is told, over the dialog in front.
void TForm1::reportSettingsFileProblem(const QString &problem) {
    if (m_sessionEnding) {
        ProblemReport::show(u"設定ファイルを読み取れません"_s, problem);
        return;
    }
    QWidget *front = QApplication::activeModalWidget();
    m_services.dialogs.messageBox(front ? front : this, problem, applicationTitle(),
                                  Dialogs::Warning);
}

// Each value is applied as soon as it is read, so an error leaves the later ones as they
// were. The window already stands at its centred place, which is the default position.
void TForm1::loadWindowSettings(SettingsStore &store) {
    const QPoint centred = pos();
    move(store.read(Stored::WindowX, centred.x()), y());
    move(x(), store.read(Stored::WindowY, centred.y()));
    selectFontSizeItem(store.read(Stored::FontSizeItem));
    selectDestinationItem(ui->ComboBox3, store.read(Stored::DestinationItem));
    ui->Edit2->setText(store.read(Stored::OwnName));
    for (const int field : {Memo1, Edit1, Edit3})
        setTextColour(field, textToColour(store.read(Stored::TextColour)));
    for (const int field : {Memo1, Edit1, Edit3})
        setBackgroundColour(field, textToColour(store.read(Stored::BackgroundColour)));
    setMemo1FontSize(store.read(Stored::PaneFontSize));
    Live.NotifyOnReceipt = store.read(Stored::NotifyOnReceipt);
    Live.SendOwnIp = store.read(Stored::SendOwnIp);
    Live.ShowAfterNotice = store.read(Stored::ShowAfterNotice);
    Live.StartInTray = store.read(Stored::StartInTray);
    Live.PasswordOnPopup = store.read(Stored::PasswordOnPopup);
    Live.WarnNoMac = store.read(Stored::WarnNoMac);
    setDesktopNotifications(store.read(Stored::DesktopNotifications));
}

void TForm1::loadServerSettings(SettingsStore &store) {
    const QString host = store.read(Stored::ServerHost);
    const bool linkEnabled = store.read(Stored::ServerLinkEnabled);
    const bool confirmed = serverSettingConfirmed(host);
    Live.ServerHost = confirmed ? host : QString();
    Live.ServerLinkEnabled = confirmed && linkEnabled;
}

// X and Y are the outer window's top-left corner, as they are applied at start-up; a
// window hidden in the tray keeps the place it had. A Wayland client never learns where
// its window is: the place stored by an earlier X11 session stays.
void TForm1::saveWindowSettings() {
    SettingsStore store;
    if (!QGuiApplication::platformName().startsWith("wayland"_L1)) {
        store.write(Stored::WindowX, pos().x());
        store.write(Stored::WindowY, pos().y());
    }
    store.write(Stored::DestinationItem, ui->ComboBox3->currentIndex());
    // Written once per field; what stays is Edit3's.
    for (const int field : {Memo1, Edit1, Edit3})
        store.write(Stored::TextColour, colourToText(m_fieldColours.at(field).text));
    for (const int field : {Memo1, Edit1, Edit3})
        store.write(Stored::BackgroundColour, colourToText(m_fieldColours.at(field).background));
    store.write(Stored::FontSizeItem, ui->ComboBox1->currentIndex());
    store.write(Stored::PaneFontSize, m_memo1FontSize);
    store.close();
}

// At the end of the session nobody answers a box and the session waits for the program: a
// failed save is reported where it can be read later, and the close goes on.
void TForm1::saveWindowSettingsAtClose() {
    if (!m_sessionEnding) {
        saveWindowSettings();
        return;
    }
    try {
        saveWindowSettings();
    } catch (const SettingsError &error) {
        ProblemReport::show(u"設定を保存できませんでした"_s,
                            u"%1（%2）"_s.arg(error.text(), SettingsStore::defaultFilePath()));
    }
}

// Reloads what the dialogs may have stored since start-up. Not the window's place, the
// display values or the start-in-tray flag; no announcement and no MAC warning.
void TForm1::N2Click() {
    if (m_services.dialogs.messageBox(this, u"アプリケーションの設定を更新しますか？"_s,
                                      applicationTitle(), Dialogs::YesNoQuestion) != Dialogs::Yes)
        return;
    SettingsStore store;
    selectDestinationItem(ui->ComboBox3, store.read(Stored::DestinationItem));
    ui->Edit2->setText(store.read(Stored::OwnName));
    Live.NotifyOnReceipt = store.read(Stored::NotifyOnReceipt);
    Live.SendOwnIp = store.read(Stored::SendOwnIp);
    Live.ShowAfterNotice = store.read(Stored::ShowAfterNotice);
    Live.PasswordOnPopup = store.read(Stored::PasswordOnPopup);
    Live.WarnNoMac = store.read(Stored::WarnNoMac, Stored::WarnNoMacDefaultOnRefresh);
    loadServerSettings(store);
    loadHistorySetting(store);
    store.close();
}
