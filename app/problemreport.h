#pragma once
// Tells the user about a problem without a box that waits for an answer, for the moments
// when nobody may be there to answer one (the end of the session, a service stop) or the
// program must not stop for it: a line on standard error and, where the desktop session has
// a bus, a desktop notification. The notification is sent without waiting for its answer.

#include <QString>

namespace ProblemReport {

void show(const QString &summary, const QString &body);

// Waits until the notifications sent have been answered, or a second at most each, so that
// a program about to end does not drop them.
void finishSending();

} // namespace ProblemReport
