// The listener threads' batches put back into ticket order: what waits for an earlier
// ticket, what a ticket that came to nothing releases, and how the sink is called.

#include "net/arrivalorder.h"

#include <QTest>

namespace {

// "0a 1b 2-": ticket 0 with text a, ticket 1 with text b, ticket 2 came to nothing.
std::vector<ArrivalOrder::Entry> batch(const QByteArray &tickets) {
    std::vector<ArrivalOrder::Entry> entries;
    for (const QByteArray &item : tickets.split(' ')) {
        ArrivalOrder::Entry entry{item.chopped(1).toULongLong(), std::nullopt};
        if (!item.endsWith('-'))
            entry.event = ListenerEvent{ListenerEvent::Kind::Message, {}, item.last(1), 0};
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

class TestArrivalOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void releasesInTicketOrder_data() {
        QTest::addColumn<QList<QByteArray>>("batches"); // in the order they are handed over
        QTest::addColumn<QList<QByteArray>>("calls");   // the texts of each sink call
        QTest::newRow("one thread")
            << QList<QByteArray>{"0a 1b", "2c"} << QList<QByteArray>{"ab", "c"};
        QTest::newRow("a later batch waits for the earlier one")
            << QList<QByteArray>{"1b 2c", "0a"} << QList<QByteArray>{"abc"};
        QTest::newRow("a gap filled in two steps")
            << QList<QByteArray>{"2c", "1b", "0a"} << QList<QByteArray>{"abc"};
        QTest::newRow("released up to the next gap")
            << QList<QByteArray>{"0a 2c", "1b 4e", "3d"} << QList<QByteArray>{"a", "bc", "de"};
        QTest::newRow("a ticket that came to nothing releases what waits on it")
            << QList<QByteArray>{"1b", "0-"} << QList<QByteArray>{"b"};
        QTest::newRow("nothing to release, no call")
            << QList<QByteArray>{"0-", "2c", "1-"} << QList<QByteArray>{"c"};
    }
    void releasesInTicketOrder() {
        QFETCH(QList<QByteArray>, batches);
        QFETCH(QList<QByteArray>, calls);
        QList<QByteArray> got;
        ArrivalOrder order([&got](std::vector<ListenerEvent> &events) {
            QByteArray texts;
            for (ListenerEvent &event : events)
                texts += std::exchange(event.text, {});
            got.append(texts);
        });
        for (const QByteArray &tickets : batches) {
            std::vector<ArrivalOrder::Entry> entries = batch(tickets);
            order.handOver(entries);
        }
        QCOMPARE(got, calls);
    }

    void ticketsCountUp() {
        ArrivalOrder order([](std::vector<ListenerEvent> &) {});
        QCOMPARE(order.takeTicket(), 0u);
        QCOMPARE(order.takeTicket(), 1u);
    }
};

QTEST_GUILESS_MAIN(TestArrivalOrder)
#include "tst_arrivalorder.moc"
