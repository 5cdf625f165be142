/*
 * Turns arrivals into one counting notification. messageArrived raises the count and replaces what
 * the notifier shows. Choosing the notification, dismissing it, turning notifications off and
 * windowReturned each reset the count. Without a notifier no notification is shown and no signal
 * is connected.
 */
#include "app/arrivalnotifications.h"

#include "platform/desktopnotifier.h"

using namespace Qt::StringLiterals;

namespace {
// The text as a notification shows it: Windows line ends made plain, at most BodyLength
// characters, a surrogate pair never cut in two.
QString bodyText(const QString &text) {
    QString body = text;
    body.replace(u"\r\n"_s, u"\n"_s);
    if (body.size() <= ArrivalNotifications::BodyLength)
        return body;
    qsizetype cut = ArrivalNotifications::BodyLength;
    // With BodyLength 200, a high surrogate at index 199 would be kept without its partner, so the
    // cut moves to 199 and the whole pair goes before the ellipsis.
    if (body.at(cut - 1).isHighSurrogate())
        --cut;
    return body.left(cut) + u'…';
}
} // namespace

ArrivalNotifications::ArrivalNotifications(DesktopNotifier *notifier, QObject *parent)
    : QObject(parent), m_notifier(notifier) {
    if (!m_notifier)
        return;
    connect(m_notifier, &DesktopNotifier::activated, this, [this] {
        m_count = 0;
        Q_EMIT activated();
    });
    connect(m_notifier, &DesktopNotifier::dismissed, this, [this] { m_count = 0; });
}

void ArrivalNotifications::setEnabled(bool enabled) {
    m_enabled = enabled;
    // Turning notifications off also takes back any shown notification and restarts the count.
    if (!enabled)
        windowReturned();
}

void ArrivalNotifications::messageArrived(const QString &sender, const QString &text,
                                          bool guarded) {
    if (!m_notifier || !m_enabled)
        return;
    ++m_count;
    // Guarded arrivals still count, so the text can say how many came while naming neither sender
    // nor text.
    if (guarded) {
        m_notifier->show(m_count == 1 ? u"新着メッセージが届きました。"_s
                                      : u"新着メッセージが %1 件届きました。"_s.arg(m_count),
                         {});
        return;
    }
    const QString from = sender.isEmpty() ? u"非通知"_s : sender;
    m_notifier->show(m_count == 1 ? from : u"%1 (新着 %2 件)"_s.arg(from).arg(m_count),
                     bodyText(text));
}

void ArrivalNotifications::windowReturned() {
    m_count = 0;
    if (m_notifier)
        m_notifier->withdraw();
}
