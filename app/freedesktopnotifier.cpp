/*
 * Shows at most one desktop notification at a time over the session bus, updating it in place.
 * show keeps only the newest content in m_next and sends it unless a call is under way. sendNext
 * first asks the server's capabilities, once per server, to learn whether the body is read as
 * markup, then calls Notify with the current m_id so the server replaces that notification rather
 * than adding one. callReturned records the id, carries out a withdraw made during the call and
 * sends whatever arrived meanwhile. The server's signals are matched against m_id to emit
 * activated or dismissed.
 */
#include "app/freedesktopnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {
const QString Service = u"org.freedesktop.Notifications"_s;
const QString Path = u"/org/freedesktop/Notifications"_s;
const QString Interface = u"org.freedesktop.Notifications"_s;
const QString DefaultAction = u"default"_s;

// A body is plain text to a server without markup, and markup to one with it: a peer's
// "<" or "&" must stay what it is.
QString bodyFor(const QString &text, bool markup) {
    // With markup, "a<b & c" is sent as "a&lt;b &amp; c", which the server shows as typed.
    return markup ? text.toHtmlEscaped() : text;
}
} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QObject *parent)
    : DesktopNotifier(parent), m_bus(std::move(bus)) {
    // Without a connection nothing is subscribed, and show returns at once, so no call is ever
    // made.
    if (!m_bus.isConnected())
        return;
    // The server signals for every client's notifications; the slots keep only those whose id is
    // m_id.
    m_bus.connect(Service, Path, Interface, u"ActionInvoked"_s, this,
                  SLOT(actionInvoked(uint, QString)));
    m_bus.connect(Service, Path, Interface, u"NotificationClosed"_s, this,
                  SLOT(notificationClosed(uint, uint)));
}

void FreedesktopNotifier::show(const QString &summary, const QString &body) {
    if (!m_bus.isConnected())
        return;
    // A second show before the call returns replaces the first content, which is then never sent.
    m_next = Content{summary, body};
    // A show after a withdraw cancels the close that was waiting for the call's answer.
    m_withdrawn = false;
    if (!m_callUnderWay)
        sendNext();
}

void FreedesktopNotifier::withdraw() {
    m_next.reset();
    // The id of the notification being sent is not known until the reply, so callReturned closes
    // it.
    if (m_callUnderWay) {
        m_withdrawn = true; // closed once the server has said which one it is
        return;
    }
    // m_id is cleared before the close, so later signals for that id are ignored.
    if (m_id != 0)
        close(std::exchange(m_id, 0u));
}

void FreedesktopNotifier::sendNext() {
    if (!m_next)
        return;
    // Capabilities are unknown on the first call and after a failed one; the answer's handler
    // calls sendNext again.
    if (!m_bodyMarkup) {
        askCapabilities();
        return;
    }
    // m_next is emptied before the call, so anything shown during it is kept as the next content.
    const Content content = *std::exchange(m_next, std::nullopt);
    notify(content);
}

void FreedesktopNotifier::askCapabilities() {
    const QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, u"GetCapabilities"_s);
    m_callUnderWay = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_callUnderWay = false;
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            // No notification server: what waited is dropped, the next message asks again.
            m_next.reset();
            return;
        }
        m_bodyMarkup = reply.value().contains(u"body-markup"_s);
        sendNext();
    });
}

void FreedesktopNotifier::notify(const Content &content) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, u"Notify"_s);
    const QVariantMap hints{{u"desktop-entry"_s, u"mirevo"_s},
                            {u"category"_s, u"im.received"_s},
                            {u"urgency"_s, QVariant::fromValue(uchar(1))}};
    // The Notify arguments are the application name, the id to replace (0 adds a new one), the
    // icon, the summary, the body, the action key and label pairs, the hints and the expiry, where
    // -1 leaves it to the server.
    call << u"Mirevo"_s << m_id << u"mirevo"_s << content.summary
         << bodyFor(content.body, *m_bodyMarkup) << QStringList{DefaultAction, u"表示"_s} << hints
         << -1;
    m_callUnderWay = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &FreedesktopNotifier::callReturned);
}

void FreedesktopNotifier::callReturned(QDBusPendingCallWatcher *call) {
    call->deleteLater();
    m_callUnderWay = false;
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        // The server went away: the next notification is a new one.
        m_id = 0;
        m_bodyMarkup.reset();
    } else {
        m_id = reply.value();
    }
    // The withdraw also emptied m_next, so after closing the returned id nothing more is sent.
    if (std::exchange(m_withdrawn, false)) {
        withdraw();
        return;
    }
    sendNext();
}

void FreedesktopNotifier::close(uint id) {
    m_bus.asyncCall(QDBusMessage::createMethodCall(Service, Path, Interface, u"CloseNotification"_s)
                    << id);
}

void FreedesktopNotifier::actionInvoked(uint id, const QString &action) {
    // An id of 0 never matches, since m_id is 0 only when nothing is on screen.
    if (id == 0 || id != m_id || action != DefaultAction)
        return;
    Q_EMIT activated();
}

void FreedesktopNotifier::notificationClosed(uint id, uint reason) {
    Q_UNUSED(reason);
    if (id == 0 || id != m_id)
        return;
    m_id = 0;
    Q_EMIT dismissed();
}
