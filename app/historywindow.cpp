/*
 * Lists the history records of the folder's files through HistoryModel. The search runs 250 ms
 * after the last keystroke, or at once on Enter. Once reload has run, m_follow compares the file
 * list and the last file's size with what was read each second, then either reloads or adds a
 * notice to the count label, and stops itself while the window is hidden. Selecting rows fills the
 * details pane with at most the last 200 of them; the copy shortcut on the list copies every
 * selected row.
 */
#include "app/historywindow.h"

#include "history/historymodel.h"
#include "history/historystore.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

// Every widget and timer is a child of the dialog and is deleted with it.
HistoryWindow::HistoryWindow(QString folder, QWidget *parent)
    : QDialog(parent), m_folder(std::move(folder)), m_model(new HistoryModel(this)),
      m_search(new QLineEdit(this)), m_list(new QTableView(this)),
      m_details(new QPlainTextEdit(this)), m_count(new QLabel(this)),
      m_searchDelay(new QTimer(this)), m_follow(new QTimer(this)) {
    setObjectName(u"HistoryWindow"_s);
    setWindowTitle(u"履歴"_s);
    setAccessibleName(u"履歴"_s);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    resize(760, 520);

    auto *searchLabel = new QLabel(u"検索(&F):"_s, this);
    searchLabel->setBuddy(m_search);
    m_search->setObjectName(u"HistorySearch"_s);
    m_search->setAccessibleName(u"履歴の検索"_s);
    m_search->setAccessibleDescription(
        u"相手、名前、送信結果、本文のどれかに含む記録だけを表示します"_s);
    m_search->setPlaceholderText(u"相手・名前・本文"_s);
    m_search->setClearButtonEnabled(true);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(250);
    // Each keystroke restarts the single-shot timer, so fast typing makes one search 250 ms after
    // the last key.
    connect(m_search, &QLineEdit::textChanged, m_searchDelay, qOverload<>(&QTimer::start));
    connect(m_searchDelay, &QTimer::timeout, this, [this] { applySearch(); });
    // applySearch stops the delay timer, so Enter does not lead to a second search when it fires.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { applySearch(); });
    // The timer is started by reload, not here: nothing is read until reload has been called.
    m_follow->setInterval(1000);
    connect(m_follow, &QTimer::timeout, this, [this] { followNewRecords(); });

    m_list->setObjectName(u"HistoryList"_s);
    m_list->setAccessibleName(u"履歴の一覧"_s);
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    m_list->setTabKeyNavigation(false);
    m_list->verticalHeader()->hide();
    // Rows of one height: the view never measures the records it does not show.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed height from the font (its line height plus 6 pixels) for every row.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setColumnWidth(HistoryModel::Time, 150);
    m_list->setColumnWidth(HistoryModel::Direction, 50);
    m_list->setColumnWidth(HistoryModel::Address, 120);
    m_list->setColumnWidth(HistoryModel::Detail, 120);
    // The filter takes the copy shortcut from the list so that every selected row is copied in
    // full.
    m_list->installEventFilter(this);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { showSelected(); });

    m_details->setObjectName(u"HistoryDetails"_s);
    m_details->setAccessibleName(u"選択した記録"_s);
    m_details->setReadOnly(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto *reloadButton = new QPushButton(u"最新の状態に更新(&U)"_s, this);
    reloadButton->setObjectName(u"HistoryReload"_s);
    reloadButton->setShortcut(QKeySequence(Qt::Key_F5));
    connect(reloadButton, &QPushButton::clicked, this, [this] { reload(); });
    auto *closeButton = new QPushButton(u"閉じる(&C)"_s, this);
    closeButton->setObjectName(u"HistoryClose"_s);
    // With neither button auto-default, Enter in the search box presses no button and only
    // searches.
    closeButton->setAutoDefault(false);
    reloadButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    m_count->setObjectName(u"HistoryCount"_s);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_list);
    splitter->addWidget(m_details);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(searchLabel);
    top->addWidget(m_search, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_count, 1);
    bottom->addWidget(reloadButton);
    bottom->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
    setTabOrder(m_search, m_list);
    setTabOrder(m_list, m_details);
    setTabOrder(m_details, reloadButton);
    setTabOrder(reloadButton, closeButton);
}

QPair<QStringList, qint64> HistoryWindow::filesState() const {
    const QStringList files = HistoryStore::files(m_folder);
    // Adding a file changes the list, and appending to the last one changes its size: a last file
    // grown from 4096 to 4200 bytes counts as new records.
    return {files, files.isEmpty() ? 0 : QFileInfo(files.last()).size()};
}

void HistoryWindow::followNewRecords() {
    // Polling stops while hidden; the next reload starts it again.
    if (!isVisible()) {
        m_follow->stop();
        return;
    }
    if (filesState() == m_loaded)
        return;
    const QModelIndex current = m_list->currentIndex();
    // With 10 rows, a current row of 9 and one row selected, the window reloads; with a current
    // row of 4, or several rows selected, it only shows the notice.
    const bool atNewest =
        m_model->rowCount() == 0 || (current.row() == m_model->rowCount() - 1 &&
                                     m_list->selectionModel()->selectedRows().size() <= 1);
    if (atNewest)
        reload();
    else
        m_count->setText(m_count->text().section(u'　', 0, 0) +
                         u"　新しい記録があります（F5 で表示）"_s);
}

void HistoryWindow::reload() {
    // The state is taken before the files are read, so a write during the load shows as a change
    // at the next tick.
    m_loaded = filesState();
    m_follow->start();
    m_model->load(HistoryStore::files(m_folder));
    updateCount();
    if (m_model->rowCount() > 0) {
        const QModelIndex newest = m_model->index(m_model->rowCount() - 1, 0);
        // Making the newest row current selects it, which fills the details pane through
        // showSelected.
        m_list->setCurrentIndex(newest);
        m_list->scrollToBottom();
    }
}

void HistoryWindow::applySearch() {
    m_searchDelay->stop();
    m_model->setSearch(m_search->text());
    updateCount();
    if (m_model->rowCount() > 0) {
        m_list->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 0));
        m_list->scrollToBottom();
    } else {
        // With no rows left no selection change fires, so the pane is cleared here.
        m_details->clear();
    }
}

void HistoryWindow::updateCount() {
    // The total alone without a search, the total and the matches with one.
    QString text = m_model->search().isEmpty()
                       ? u"%1 件"_s.arg(m_model->totalCount())
                       : u"%1 件中 %2 件"_s.arg(m_model->totalCount()).arg(m_model->rowCount());
    if (const QStringList problems = m_model->problems(); !problems.isEmpty())
        text += u"（読めないファイル: %1）"_s.arg(problems.join(u", "_s));
    m_count->setText(text);
}

namespace {
QList<int> selectedRowsOf(const QTableView *view) {
    QList<int> rows;
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        rows.append(index.row());
    // selectedRows comes in the order of selecting; sorting gives the records in list order.
    std::sort(rows.begin(), rows.end());
    return rows;
}
} // namespace

void HistoryWindow::showSelected() {
    QList<int> rows = selectedRowsOf(m_list);
    // Only the pane is capped, at the last 200 rows; a copy takes every selected row.
    if (rows.size() > 200)
        rows = rows.mid(rows.size() - 200);
    m_details->setPlainText(m_model->describe(rows));
}

void HistoryWindow::copySelected() {
    const QList<int> rows = selectedRowsOf(m_list);
    if (!rows.isEmpty())
        QApplication::clipboard()->setText(m_model->describe(rows));
}

bool HistoryWindow::eventFilter(QObject *watched, QEvent *event) {
    // Returning true consumes the key, so the view's own copy does not run as well.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        copySelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
