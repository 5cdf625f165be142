#pragma once
// The history files read for showing: each file is mapped into memory and only the start of
// every line is noted when it opens; a record is parsed when it is asked for. So a history of
// hundreds of megabytes opens in a fraction of a second and costs little memory beyond
// what the system's page cache holds.

#include "history/historyrecord.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QFile;

class HistoryIndex {
public:
    HistoryIndex();
    ~HistoryIndex();
    HistoryIndex(const HistoryIndex &) = delete;
    HistoryIndex &operator=(const HistoryIndex &) = delete;

    // Maps the files (oldest first) and notes their whole lines; a file that cannot be read
    // is left out and named in problems(). Replaces what was open before.
    void open(const QStringList &files);
    QStringList problems() const { return m_problems; }

    qsizetype count() const { return qsizetype(m_lines.size()); }
    QByteArrayView line(qsizetype row) const; // without its newline
    std::optional<HistoryRecord> record(qsizetype row) const;

    // The rows, in order, whose address, sender or status, or text contains the text
    // (letters A to Z in either case).
    std::vector<qsizetype> search(const QString &text) const;

private:
    struct Mapped {
        std::unique_ptr<QFile> file;
        const char *data = nullptr;
        qint64 size = 0;
        qsizetype firstLine = 0; // index into m_lines
    };
    std::vector<Mapped> m_files;
    std::vector<const char *> m_lines; // where each record starts
    QStringList m_problems;
};
