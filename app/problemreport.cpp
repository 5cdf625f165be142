/*
 * Reports a problem as a warning line on standard error and as a critical desktop notification
 * sent asynchronously over the session bus. The pending calls are kept in a list until
 * finishSending waits for them, each for at most a second.
 */
#include "app/problemreport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QList>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

QList<QDBusPendingCall> &callsUnderWay() {
    // Held across calls so the pending calls stay alive until finishSending.
    static QList<QDBusPendingCall> calls;
    return calls;
}

// Each call waits at most this long for its answer: nothing here needs the answer.
constexpr int CallTimeoutMs = 1000;

void notify(const QString &summary, const QString &body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus only the standard error line is written.
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s,
        u"org.freedesktop.Notifications"_s, u"Notify"_s);
    const QVariantMap hints{{u"desktop-entry"_s, u"mirevo"_s},
                            {u"urgency"_s, QVariant::fromValue(uchar(2))}}; // critical
    // A replaced id of 0 makes each report a new notification rather than replacing an earlier
    // one.
    call << u"mirevo"_s << uint(0) << u"dialog-warning"_s << summary << body << QStringList()
         << hints << int(-1);
    callsUnderWay().append(bus.asyncCall(call, CallTimeoutMs));
}

} // namespace

void ProblemReport::show(const QString &summary, const QString &body) {
    qWarning().noquote() << u"mirevo: %1: %2"_s.arg(summary, body);
    notify(summary, body);
}

void ProblemReport::finishSending() {
    for (QDBusPendingCall &call : callsUnderWay())
        call.waitForFinished();
    // Cleared once waited on, so a later finishSending waits only for later reports.
    callsUnderWay().clear();
}
