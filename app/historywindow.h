#pragma once
// The history window: every record of the history files, newest last, with a search over
// the peer, the sender or status and the text. The records are selectable and copyable, and
// every control has a name for screen readers. A window beside the main window, not modal;
// Esc closes it.

#include <QDialog>
#include <QPair>
#include <QString>
#include <QStringList>

class HistoryModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class QTimer;

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    explicit HistoryWindow(QString folder, QWidget *parent = nullptr);

    // Reads the files again and shows the newest record.
    void reload();
    // Reads the files again if records were added since, while the newest one is in view
    // (a reader who scrolled back is not moved; F5 brings the new ones).
    void followNewRecords();

    QTableView *list() const { return m_list; }
    QLineEdit *searchBox() const { return m_search; }
    QPlainTextEdit *details() const { return m_details; }
    HistoryModel *model() const { return m_model; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applySearch();
    void showSelected();
    void copySelected();
    void updateCount();
    QPair<QStringList, qint64> filesState() const;

    const QString m_folder;
    HistoryModel *m_model;
    QLineEdit *m_search;
    QTableView *m_list;
    QPlainTextEdit *m_details;
    QLabel *m_count;
    QTimer *m_searchDelay;
    QTimer *m_follow;
    QPair<QStringList, qint64> m_loaded; // the files and the newest one's size when read
};
