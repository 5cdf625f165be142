/*
 * Closes modal boxes of the start-up as Escape would, through an application-wide event filter
 * that queues a close for each modal dialog as it is shown, and for the one already open when
 * watching begins.
 */
#include "app/startupboxdismisser.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

namespace {
void answerAsEscape(QWidget *box) {
    // Queued: the box's own loop must be running for its close to end it.
    QMetaObject::invokeMethod(
        box, [box] { box->close(); }, Qt::QueuedConnection);
}
} // namespace

void StartUpBoxDismisser::stop() {
    // Removes the filter only if installed, so calling stop twice, or from the destructor after
    // stop, does nothing more.
    if (m_watching)
        qApp->removeEventFilter(this);
    m_watching = false;
}

void StartUpBoxDismisser::dismissFromNowOn() {
    if (!m_watching) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
    if (QWidget *box = QApplication::activeModalWidget())
        answerAsEscape(box);
}

bool StartUpBoxDismisser::eventFilter(QObject *watched, QEvent *event) {
    // Every shown object passes here; only modal dialogs are closed, and returning false lets each
    // show first.
    if (event->type() == QEvent::Show)
        if (auto *box = qobject_cast<QDialog *>(watched); box && box->isModal())
            answerAsEscape(box);
    return false;
}
