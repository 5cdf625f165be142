#pragma once
// The answer to the participants query, encoded once for each state of the list and shared
// by every answer until the list changes or the minute its header shows has passed: an
// answer costs no formatting, and any number of answers under way hold one copy of it.
// Each participant's line is encoded once, when it is first listed.

#include "participants.h"

#include <QByteArray>
#include <QHash>
#include <QList>

// The messages of one answer as they go on the wire.
struct AnswerMessages {
    QByteArray senderField;       // the counted sender field, the same for every message
    QList<QByteArray> textFields; // the counted text of each message
    int listed = 0;               // participants in the list
};

class SharedAnswer {
public:
    // The sender field's text must be one the wire can carry.
    explicit SharedAnswer(const QString &senderField);

    AnswerMessages current(const Participants &participants, const QDateTime &now);

private:
    struct Line {
        QString computer;
        QDateTime since;
        QByteArray bytes;
    };

    QByteArray m_senderField;
    QHash<QString, Line> m_lines; // by address
    quint64 m_generation = 0;
    QDateTime m_minute;
    AnswerMessages m_answer;
};
