/*
 * Announces received lines to assistive technologies through an invisible widget that reports
 * itself as a notification; showing it again after each receipt is what gets it read.
 */
#include "app/receiptannouncement.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface *notificationInterface(const QString &className, QObject *object) {
    // Consulted for each accessible object's class; returning null for other classes leaves them
    // their usual interfaces.
    if (className == QLatin1String("ReceiptAnnouncement") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

ReceiptAnnouncement::ReceiptAnnouncement(QWidget *parent) : QWidget(parent) {
    // The static's initializer runs once, so the factory is installed once however many widgets
    // are made.
    static const bool installed = [] {
        QAccessible::installFactory(notificationInterface);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("ReceiptAnnouncement"));
    setFixedSize(0, 0);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void ReceiptAnnouncement::announce(const QString &line) {
    m_latest = line;
    if (m_queued)
        return;
    m_queued = true;
    // Lines announced before the event loop turns share one queued call, which shows only the
    // last.
    QMetaObject::invokeMethod(this, &ReceiptAnnouncement::showLatest, Qt::QueuedConnection);
}

// Appearing is what is announced: hidden first, so that every receipt appears anew.
void ReceiptAnnouncement::showLatest() {
    m_queued = false;
    hide();
    setAccessibleName(m_latest);
    show();
}
