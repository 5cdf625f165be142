#include "history/historyindex.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstring>
#include <sys/mman.h>

using namespace Qt::StringLiterals;

namespace {

unsigned char asciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Finds a needle in a text, letters A to Z in either case (Boyer-Moore-Horspool with a
// table over all byte values: a few hundred megabytes a second).
class CaselessSearch {
public:
    explicit CaselessSearch(const QByteArray &needle) : m_needle(needle) {
        for (char &c : m_needle)
            c = char(asciiLower(static_cast<unsigned char>(c)));
        const auto length = std::size_t(m_needle.size());
        m_skip.fill(length);
        for (std::size_t i = 0; i + 1 < length; ++i) {
            const auto c = static_cast<unsigned char>(m_needle[qsizetype(i)]);
            m_skip[c] = length - 1 - i;
            if (c >= 'a' && c <= 'z')
                m_skip[c - 'a' + 'A'] = length - 1 - i;
        }
    }

    // The first place in [from, end) where the needle starts, or end.
    const char *find(const char *from, const char *end) const {
        const auto length = std::size_t(m_needle.size());
        const auto *needle = reinterpret_cast<const unsigned char *>(m_needle.constData());
        for (auto *p = reinterpret_cast<const unsigned char *>(from);
             std::size_t(reinterpret_cast<const unsigned char *>(end) - p) >= length;) {
            const unsigned char last = p[length - 1];
            if (asciiLower(last) == needle[length - 1]) {
                std::size_t i = 0;
                while (i + 1 < length && asciiLower(p[i]) == needle[i])
                    ++i;
                if (i + 1 >= length)
                    return reinterpret_cast<const char *>(p);
            }
            p += m_skip[last];
        }
        return end;
    }

private:
    QByteArray m_needle;
    std::array<std::size_t, 256> m_skip{};
};

// Where the fields after the time and the direction begin (the text the search covers).
const char *searchedPart(const char *line, const char *end) {
    const char *tab = static_cast<const char *>(std::memchr(line, '\t', size_t(end - line)));
    if (!tab)
        return end;
    tab = static_cast<const char *>(std::memchr(tab + 1, '\t', size_t(end - tab - 1)));
    return tab ? tab + 1 : end;
}

} // namespace

HistoryIndex::HistoryIndex() = default;

HistoryIndex::~HistoryIndex() = default;

void HistoryIndex::open(const QStringList &files) {
    m_lines.clear();
    m_files.clear();
    m_problems.clear();
    for (const QString &path : files) {
        Mapped mapped;
        mapped.file = std::make_unique<QFile>(path);
        if (!mapped.file->open(QIODevice::ReadOnly)) {
            m_problems.append(path + u": "_s + mapped.file->errorString());
            continue;
        }
        mapped.size = mapped.file->size();
        if (mapped.size == 0)
            continue;
        // The file is read once from start to end right away: ask for it all at once.
        mapped.data = reinterpret_cast<const char *>(mapped.file->map(0, mapped.size));
        if (!mapped.data) {
            m_problems.append(path + u": "_s + mapped.file->errorString());
            continue;
        }
        ::madvise(const_cast<char *>(mapped.data), size_t(mapped.size), MADV_WILLNEED);
        mapped.firstLine = qsizetype(m_lines.size());
        const char *end = mapped.data + mapped.size;
        // Only whole lines: a record being written at this moment is left for the next time.
        for (const char *p = mapped.data; p < end;) {
            const auto *newline = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!newline)
                break;
            if (*p != '#' && newline != p)
                m_lines.push_back(p);
            p = newline + 1;
        }
        m_files.push_back(std::move(mapped));
    }
}

QByteArrayView HistoryIndex::line(qsizetype row) const {
    if (row < 0 || row >= count())
        return {};
    const char *start = m_lines[size_t(row)];
    // The file holding the row bounds the search for its end.
    const auto file =
        std::upper_bound(m_files.begin(), m_files.end(), row,
                         [](qsizetype r, const Mapped &m) { return r < m.firstLine; }) -
        1;
    const char *end = file->data + file->size;
    const auto *newline = static_cast<const char *>(std::memchr(start, '\n', size_t(end - start)));
    return {start, newline ? newline : end};
}

std::optional<HistoryRecord> HistoryIndex::record(qsizetype row) const {
    return history::parse(line(row));
}

std::vector<qsizetype> HistoryIndex::search(const QString &text) const {
    std::vector<qsizetype> rows;
    const QByteArray needle = history::escape(text);
    if (needle.isEmpty()) {
        rows.resize(m_lines.size());
        for (qsizetype i = 0; i < count(); ++i)
            rows[size_t(i)] = i;
        return rows;
    }
    const CaselessSearch searcher(needle);
    for (std::size_t f = 0; f < m_files.size(); ++f) {
        const Mapped &mapped = m_files[f];
        const qsizetype lastLine =
            f + 1 < m_files.size() ? m_files[f + 1].firstLine : qsizetype(m_lines.size());
        const auto linesBegin = m_lines.begin() + mapped.firstLine;
        const auto linesEnd = m_lines.begin() + lastLine;
        const char *end = mapped.data + mapped.size;
        for (const char *from = mapped.data; from < end;) {
            const char *hit = searcher.find(from, end);
            if (hit == end)
                break;
            // The record holding the hit, if any (the header and a half line hold none).
            const auto next = std::upper_bound(linesBegin, linesEnd, hit);
            if (next == linesBegin) {
                from = hit + 1;
                continue;
            }
            const qsizetype row = (next - 1) - m_lines.begin();
            const QByteArrayView found = line(row);
            const char *lineEnd = found.data() + found.size();
            const char *searched = searchedPart(found.data(), lineEnd);
            if (hit >= lineEnd) { // past the last whole line
                from = hit + 1;
            } else if (hit < searched) { // in the time: the fields after it may still hold it
                from = searched;
            } else {
                rows.push_back(row);
                from = lineEnd + 1; // one hit per record is enough
            }
        }
    }
    return rows;
}
