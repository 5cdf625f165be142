/*
 * The history window's table model over a HistoryIndex: load and setSearch reset the model, reopen
 * or search the index, and, while a search text is set, keep the found index rows so that view
 * rows map through them. Records are parsed only when a cell asks for them. recordAt keeps the
 * last parsed row because a view asks for every column and role of one row in turn. A line that
 * does not parse is shown as raw text in the Text column and in describe.
 */
#include "history/historymodel.h"

using namespace Qt::StringLiterals;

namespace {

QString directionText(HistoryRecord::Direction direction) {
    return direction == HistoryRecord::Direction::Received ? u"受信"_s : u"送信"_s;
}

// "2026-12-13T17:01:02.345+09:00" shown as "2026-12-13 17:01:02".
QString shortTime(const QString &time) {
    // Keeps the date and seconds and drops the fraction and zone offset. A time shorter than 19
    // characters is kept whole, with its T replaced.
    return time.left(19).replace(u'T', u' ');
}

// A line of the list shows the text's line breaks as a mark.
QString oneLine(const QString &text) {
    QString line = text;
    // "\r\n" becomes "\n" first, so that a CRLF break shows as one mark and not as a mark beside a
    // stray carriage return.
    line.replace(u"\r\n"_s, u"\n"_s).replace(u'\n', u" ⏎ "_s).replace(u'\t', u' ');
    return line;
}

} // namespace

HistoryModel::HistoryModel(QObject *parent) : QAbstractTableModel(parent) {}

void HistoryModel::load(const QStringList &files) {
    beginResetModel();
    m_index.open(files);
    // Cleared before the reset ends, because a cached row number would point into the files that
    // were open before.
    m_cachedRow = -1;
    m_filtered = !m_search.isEmpty();
    // The kept search runs again, so that the found rows index the new files and not the old ones.
    m_found = m_filtered ? m_index.search(m_search) : std::vector<qsizetype>{};
    endResetModel();
}

void HistoryModel::setSearch(const QString &text) {
    if (text == m_search)
        return;
    beginResetModel();
    m_search = text;
    m_filtered = !text.isEmpty();
    m_found = m_filtered ? m_index.search(text) : std::vector<qsizetype>{};
    m_cachedRow = -1;
    endResetModel();
}

qsizetype HistoryModel::indexRow(int row) const {
    // When filtered, view row i is the i-th found row: with m_found {3, 9}, row 1 maps to index
    // row 9.
    return m_filtered ? m_found.at(std::size_t(row)) : qsizetype(row);
}

std::optional<HistoryRecord> HistoryModel::recordAt(int row) const {
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    const qsizetype at = indexRow(row);
    if (at != m_cachedRow) {
        m_cached = m_index.record(at);
        m_cachedRow = at;
    }
    return m_cached;
}

QString HistoryModel::describe(const QList<int> &rows) const {
    QStringList paragraphs;
    for (const int row : rows) {
        const auto record = recordAt(row);
        if (!record) {
            // A record that does not parse is given as its raw line bytes.
            paragraphs.append(QString::fromUtf8(m_index.line(indexRow(row))));
            continue;
        }
        const bool received = record->direction == HistoryRecord::Direction::Received;
        QString text = record->text;
        text.replace(u"\r\n"_s, u"\n"_s);
        paragraphs.append(u"%1 %2 %3 %4\n%5"_s.arg(
            record->time, directionText(record->direction),
            (received ? u"from "_s : u"to "_s) + record->address,
            record->detail.isEmpty() && received ? u"(非通知)"_s : record->detail, text));
    }
    return paragraphs.join(u"\n\n"_s);
}

int HistoryModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    return int(m_filtered ? qsizetype(m_found.size()) : m_index.count());
}

int HistoryModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole))
        return {};
    const auto record = recordAt(index.row());
    if (!record)
        return index.column() == Text ? QString::fromUtf8(m_index.line(indexRow(index.row())))
                                      : QVariant();
    switch (index.column()) {
    case Time:
        // Only the display role is shortened; the tooltip and accessible text carry the full
        // stored time.
        return role == Qt::DisplayRole ? shortTime(record->time) : record->time;
    case Direction:
        return directionText(record->direction);
    case Address:
        return record->address;
    case Detail:
        return record->detail;
    case Text:
        // The tooltip keeps real line breaks but stops at 2000 characters; the cell shows one
        // line.
        return role == Qt::ToolTipRole ? record->text.left(2000) : oneLine(record->text);
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Time:
        return u"日時"_s;
    case Direction:
        return u"方向"_s;
    case Address:
        return u"相手"_s;
    case Detail:
        return u"名前／結果"_s;
    case Text:
        return u"本文"_s;
    default:
        return {};
    }
}
