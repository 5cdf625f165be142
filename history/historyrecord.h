#pragma once
// One line of the message history (docs/history.md): a received or a sent message, as
// tab-separated fields with the text's line breaks, tabs and backslashes escaped, so that
// every record is one line and every line parses one way only.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

struct HistoryRecord {
    enum class Direction { Received, Sent };

    QString time; // local time, ISO 8601 with milliseconds and the UTC offset
    Direction direction = Direction::Received;
    QString address; // received: the peer's IPv4 address; sent: the destination as typed
    QString detail;  // received: the sender field; sent: "delivered" or "failed: <status>"
    QString text;

    bool operator==(const HistoryRecord &) const = default;
};

namespace history {

inline constexpr QByteArrayView FileHeader = "#mirevo-history 1\n";

// The record as one line, with its newline.
QByteArray encode(const HistoryRecord &record);
// One line without its newline; nullopt for a comment, an empty line or anything that is
// not a record.
std::optional<HistoryRecord> parse(QByteArrayView line);

// A field's bytes as stored (escaped UTF-8) and back.
QByteArray escape(const QString &field);
std::optional<QString> unescape(QByteArrayView stored);

// The current local time in the record's format ("2026-12-13T17:01:02.345+09:00").
QString now();

QString delivered();
QString failed(const QString &status);

} // namespace history
