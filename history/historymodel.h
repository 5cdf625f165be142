#pragma once
// The history as rows for the history window: all records, or those a search found, each
// parsed only when it is shown.

#include "history/historyindex.h"

#include <QAbstractTableModel>
#include <vector>

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Direction, Address, Detail, Text, ColumnCount };

    explicit HistoryModel(QObject *parent = nullptr);

    // Reads the files (oldest first) anew; the search stays.
    void load(const QStringList &files);
    // Shows only the records whose peer, sender or status, or text holds the text; an
    // empty text shows them all.
    void setSearch(const QString &text);
    QString search() const { return m_search; }

    std::optional<HistoryRecord> recordAt(int row) const;
    // The records of the rows as the user reads them, one paragraph each.
    QString describe(const QList<int> &rows) const;
    int totalCount() const { return int(m_index.count()); }
    QStringList problems() const { return m_index.problems(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    qsizetype indexRow(int row) const;

    HistoryIndex m_index;
    QString m_search;
    bool m_filtered = false;
    std::vector<qsizetype> m_found;
    // The row asked for last: a view asks for every column and role of a row in turn.
    mutable qsizetype m_cachedRow = -1;
    mutable std::optional<HistoryRecord> m_cached;
};
