/*
 * Checks that UnixSignalWatcher delivers the signals it watches as its received signal on the
 * event loop, in the order they were raised, and that after the watcher is destroyed each of them
 * is back to its default disposition.
 */
#include "platform/unixsignalwatcher.h"

#include <QSignalSpy>
#include <QtTest/QtTest>

#include <csignal>

namespace {

bool handledByDefault(int signal) {
    // Passing no new action to sigaction only reads the current one and changes nothing.
    struct sigaction current = {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

} // namespace

class TestUnixSignalWatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The handler only wakes the event loop; each signal arrives there with its number.
    void signalsArriveOnTheEventLoop() {
        {
            // Lives in its own scope so that the checks after it run once the watcher has been
            // destroyed.
            UnixSignalWatcher watcher({SIGHUP, SIGTERM});
            QVERIFY(watcher.isValid());
            QSignalSpy received(&watcher, &UnixSignalWatcher::received);
            ::raise(SIGHUP);
            // Nothing has arrived yet although raise has returned: delivery waits for the event
            // loop.
            QCOMPARE(received.size(), 0);
            // wait runs the event loop until the first emission or its timeout.
            QVERIFY(received.wait());
            QCOMPARE(received.takeFirst().at(0).toInt(), SIGHUP);

            ::raise(SIGTERM);
            ::raise(SIGHUP);
            // QTRY_COMPARE keeps running the event loop until both emissions are in.
            QTRY_COMPARE(received.size(), 2);
            QCOMPARE(received.at(0).at(0).toInt(), SIGTERM);
            QCOMPARE(received.at(1).at(0).toInt(), SIGHUP);
        }
        QVERIFY(handledByDefault(SIGHUP));
        QVERIFY(handledByDefault(SIGTERM));
    }
};

QTEST_GUILESS_MAIN(TestUnixSignalWatcher)
#include "tst_unixsignalwatcher.moc"
