/*
 * Builds the participants answer on the wire and caches it, rebuilding only when the list's
 * generation or the current minute changes; each participant's encoded line is kept by address and
 * reused while its computer and since are unchanged.
 */
#include "sharedanswer.h"

#include "participantlist.h"

#include "net/cp932.h"
#include "net/wirecodec.h"

namespace {
// Drops seconds and milliseconds, so 12:34:56.789 and 12:34:01 both give 12:34:00.
QDateTime minuteOf(const QDateTime &t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
}
} // namespace

SharedAnswer::SharedAnswer(const QString &senderField)
    : m_senderField(wire::encodeField(cp932::encode(senderField).bytes)) {}

AnswerMessages SharedAnswer::current(const Participants &participants, const QDateTime &now) {
    // A null m_minute marks an answer never built, so the first call always encodes.
    if (!m_minute.isNull() && m_generation == participants.generation() &&
        m_minute == minuteOf(now))
        return m_answer;

    const QList<Participant> listed = participants.list();
    QHash<QString, Line> lines;
    lines.reserve(listed.size());
    QList<QByteArray> lineBytes;
    lineBytes.reserve(listed.size());
    for (const Participant &p : listed) {
        Line line = m_lines.value(p.address);
        // A fresh entry has null bytes, which forces encoding.
        if (line.bytes.isNull() || line.computer != p.computer || line.since != p.since)
            line = {p.computer, p.since, encodeParticipantLine(p)};
        lineBytes.append(line.bytes);
        lines.insert(p.address, line);
    }
    // Replacing the map drops lines of addresses no longer listed.
    m_lines = std::move(lines);

    QList<QByteArray> textFields;
    for (const QByteArray &text : encodeParticipantList(lineBytes, now))
        textFields.append(wire::encodeField(text));
    m_answer = {m_senderField, textFields, int(listed.size())};
    m_generation = participants.generation();
    m_minute = minuteOf(now);
    return m_answer;
}
