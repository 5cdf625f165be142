// The message history: the menu "履歴(&R)", its window, and the record of each message sent.
// Received messages are recorded by the listener itself, before they are answered.

#include "app/tform1.h"

#include "app/historywindow.h"
#include "history/historystore.h"
#include "net/wirecodec.h"
#include "platform/apptitle.h"
#include "platform/dialogs.h"
#include "settings/settingsschema.h"
#include "settings/settingsstore.h"
#include "ui_tform1.h"

#include <QMenu>
#include <QMenuBar>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace {
// Compares the listener's reply byte for byte with wire::reply(): a match counts as delivered and
// an empty reply as failed with "no reply". Anything else is failed with the reply read as Latin-1
// and trimmed, so "ERR\r\n" is recorded as "reply ERR".
QString outcomeOf(const QByteArray &reply) {
    if (reply == wire::reply())
        return history::delivered();
    if (reply.isEmpty())
        return history::failed(u"no reply"_s);
    return history::failed(u"reply "_s + QString::fromLatin1(reply).trimmed());
}
} // namespace

void TForm1::connectHistory() {
    auto *menu = new QMenu(u"履歴(&R)"_s, ui->MainMenu1);
    menu->setObjectName(u"HistoryMenu"_s);
    // Inserted before the help menu's action, so the history menu sits just left of it.
    ui->MainMenu1->insertMenu(ui->HelpH1->menuAction(), menu);
    QAction *show = menu->addAction(u"履歴を表示(&V)"_s);
    show->setObjectName(u"ShowHistory"_s);
    connect(show, &QAction::triggered, this, guard([this] { openHistoryWindow(); }));
    m_keepHistoryAction = menu->addAction(u"履歴を残す(&K)"_s);
    m_keepHistoryAction->setObjectName(u"KeepHistory"_s);
    m_keepHistoryAction->setCheckable(true);
    // Starts at the schema default until loadHistorySetting puts in the stored value, at start-up
    // and on the reload command.
    m_keepHistoryAction->setChecked(Stored::KeepHistory.defaultValue);
    connect(m_keepHistoryAction, &QAction::triggered, this,
            guard([this](bool on) { setKeepHistory(on); }));

    // Without a store the menu still works, but the listener keeps nothing and no store problem is
    // shown.
    if (HistoryStore *history = m_services.history) {
        NMMSGServ1->keepBeforeAnswering(history);
        connect(history, &HistoryStore::problem, this, guard([this](const QString &text) {
                    m_services.dialogs.messageBox(this, text, applicationTitle(), Dialogs::Warning);
                }));
    }
}

void TForm1::loadHistorySetting(SettingsStore &store) {
    const bool on = store.read(Stored::KeepHistory);
    m_keepHistoryAction->setChecked(on);
    if (m_services.history)
        m_services.history->setEnabled(on);
}

void TForm1::setKeepHistory(bool on) {
    if (m_services.history)
        m_services.history->setEnabled(on);
    // Written at once through a store of its own rather than left to the close-time save.
    SettingsStore store;
    store.write(Stored::KeepHistory, on);
    store.close();
}

void TForm1::openHistoryWindow() {
    // Made once and kept, with its folder fixed then; reload picks up records added since it was
    // last shown.
    if (!m_historyWindow) {
        m_historyWindow = new HistoryWindow(m_services.history ? m_services.history->folder()
                                                               : HistoryStore::defaultFolder(),
                                            this);
    }
    m_historyWindow->reload();
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
    m_historyWindow->list()->setFocus();
}

QByteArray TForm1::postAndRecord(const QString &text) {
    // Read before the send so the record names the host this send went to.
    const QString destination = NMMsg1->Host;
    try {
        const QByteArray reply = NMMsg1->PostIt(text);
        if (m_services.history)
            m_services.history->recordSent(destination, text, outcomeOf(reply));
        return reply;
    } catch (const ESockError &error) {
        if (m_services.history)
            m_services.history->recordSent(destination, text, history::failed(error.text()));
        throw;
    }
}
