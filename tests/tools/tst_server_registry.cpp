// The presence server's protocol logic: the registry with its clock, where answers go, and
// the list as clients see it.

#include "tools/server/duration.h"
#include "tools/server/participantlist.h"
#include "tools/server/participants.h"
#include "tools/server/peeraddress.h"
#include "tools/server/sharedanswer.h"

#include "net/cp932.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace QTest {
// QCOMPARE prints a failing Participant, or a list of them, through this specialisation; QtTest
// takes the qstrdup'ed buffer and frees it with delete[], so the text must be copied out of the
// temporary QByteArray.
template <> char *toString(const Participant &p) {
    // The five fields appear in the same order as in the brace initialisers below: name, address,
    // since, last seen, and the machine that announced the entry.
    return qstrdup(QStringLiteral("Participant(\"%1\", %2, since %3, seen %4, from %5)")
                       .arg(p.computer, p.address, p.since.toString(Qt::ISODate),
                            p.lastSeen.toString(Qt::ISODate), p.source)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

namespace {
// The answer's texts as the client shows them.
QStringList shownTexts(const QList<Participant> &participants, const QDateTime &now,
                       int maxBytes = maxMessageBytes) {
    // Each participant is encoded to its one-line bytes first; encodeParticipantList then adds the
    // header for now and splits the lines into messages of at most maxBytes each.
    QList<QByteArray> lines;
    for (const Participant &p : participants)
        lines.append(encodeParticipantLine(p));
    // Each message is decoded back from CP932, so the tests compare what a client would display
    // rather than the wire bytes.
    QStringList texts;
    for (const QByteArray &text : encodeParticipantList(lines, now, maxBytes))
        texts.append(cp932::decode(text));
    return texts;
}

// Counts CP932 bytes, the unit maxMessageBytes is checked in; for example "PC1" counts 3, and a
// kana or kanji counts 2 each.
int wireSize(const QString &text) {
    return int(cp932::encode(text).bytes.size());
}
} // namespace

// A clock the test moves by hand.
struct ManualClock {
    // Starts at 09:00 and moves only when a test assigns now, so since, lastSeen and expiry are
    // exact to the second.
    QDateTime now{QDate(2024, 5, 1), QTime(9, 0)};
    // The lambda captures this, so the clock must outlive any registry holding it; every test
    // declares the clock first, and locals are destroyed in reverse order, so the registry goes
    // first.
    Participants::Clock function() {
        return [this] { return now; };
    }
};

// Exercises the server's logic as plain functions and objects, with no sockets or process, so
// every time and byte count is exact.
class TestServerRegistry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each _data slot fills rows for the slot of the same name, and QtTest runs that slot once per
    // row.
    void chooseReplyDestination_data();
    void chooseReplyDestination();
    void listsUnderTheConnectionsAddress_data();
    void listsUnderTheConnectionsAddress();
    void connectAndDisconnect();
    void secondConnectFromAnAddressReplacesIt();
    void disconnectOfUnknownChangesNothing_data();
    void disconnectOfUnknownChangesNothing();
    void refusesNewcomersWhileFull();
    void makesRoomAmongOneSourcesOwnEntries();
    void keepsNamesToTheStoredLength();
    void expiresSilentParticipants();
    void neverExpiresWithZero();
    void listIsSortedByNameThenAddress();
    void formatsList();
    void formatsEmptyList();
    void makesEveryNameSendableOnOneLine_data();
    void makesEveryNameSendableOnOneLine();
    void splitsLongListsIntoMessagesThatFit();
    void sharesOneEncodingUntilTheListChanges();
    void parsesDurations_data();
    void parsesDurations();
    void printsDurationsItReadsBack_data();
    void printsDurationsItReadsBack();
};

void TestServerRegistry::chooseReplyDestination_data() {
    QTest::addColumn<QHostAddress>("peer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("IPv4 peer") << QHostAddress(u"10.0.0.7"_s) << u"10.0.0.7"_s;
    QTest::newRow("mapped peer") << QHostAddress(u"::ffff:10.0.0.9"_s) << u"10.0.0.9"_s;
    // Rows cover a plain IPv4 peer, an IPv4-mapped IPv6 peer that must be unwrapped, and a pure
    // IPv6 peer, where the empty result means there is nowhere to answer.
    QTest::newRow("no IPv4 anywhere") << QHostAddress(u"fe80::1"_s) << QString();
}

// The answer goes where the query came from; the sender field plays no part.
void TestServerRegistry::chooseReplyDestination() {
    QFETCH(QHostAddress, peer);
    QFETCH(QString, expected);
    QCOMPARE(peerIPv4(peer), expected);
}

void TestServerRegistry::listsUnderTheConnectionsAddress_data() {
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QHostAddress>("peer");
    QTest::addColumn<QString>("listed");
    const QHostAddress peer(u"10.0.0.7"_s);
    QTest::newRow("own address") << u"10.0.0.2"_s << peer << u"10.0.0.2"_s;
    QTest::newRow("no address") << QString() << peer << u"10.0.0.7"_s;
    // A loopback address is kept only when the connection itself comes from loopback; from another
    // machine it would point back at the server, so the peer's address is listed instead.
    QTest::newRow("loopback from another machine") << u"127.0.1.1"_s << peer << u"10.0.0.7"_s;
    QTest::newRow("loopback from this machine")
        << u"127.0.1.1"_s << QHostAddress(QHostAddress::LocalHost) << u"127.0.1.1"_s;
    // The mapped form is unwrapped to dotted IPv4 even when no address was announced.
    QTest::newRow("mapped peer") << QString() << QHostAddress(u"::ffff:10.0.0.9"_s)
                                 << u"10.0.0.9"_s;
}

void TestServerRegistry::listsUnderTheConnectionsAddress() {
    QFETCH(QString, announced);
    QFETCH(QHostAddress, peer);
    QFETCH(QString, listed);
    QCOMPARE(listedAddress(announced, peer), listed);
}

void TestServerRegistry::connectAndDisconnect() {
    ManualClock clock;
    // connect takes the name, the announced address and the source machine; the 24 h expiry never
    // triggers here.
    Participants registry(clock.function(), 24h);
    QCOMPARE(registry.connect(u"PC1"_s, u"10.0.0.2"_s, u"10.0.0.2"_s).change,
             Participants::Change::Added);
    // PC2 connects a minute later, so its since and lastSeen read 09:01 while PC1's stay 09:00;
    // the list shows both at their connect time.
    clock.now = clock.now.addSecs(60);
    QCOMPARE(registry.connect(u"PC2"_s, u"10.0.0.3"_s, u"10.0.0.3"_s).change,
             Participants::Change::Added);
    QCOMPARE(registry.list(),
             (QList<Participant>{
                 {u"PC1"_s, u"10.0.0.2"_s, QDateTime(QDate(2024, 5, 1), QTime(9, 0)),
                  QDateTime(QDate(2024, 5, 1), QTime(9, 0)), u"10.0.0.2"_s},
                 {u"PC2"_s, u"10.0.0.3"_s, QDateTime(QDate(2024, 5, 1), QTime(9, 1)),
                  QDateTime(QDate(2024, 5, 1), QTime(9, 1)), u"10.0.0.3"_s},
             }));

    // Name, address and source all match the entry, so the close removes it.
    QCOMPARE(registry.disconnect(u"PC1"_s, u"10.0.0.2"_s, u"10.0.0.2"_s),
             Participants::Change::Removed);
    QCOMPARE(registry.size(), 1);
    QCOMPARE(registry.list().constFirst().computer, u"PC2"_s);
}

void TestServerRegistry::secondConnectFromAnAddressReplacesIt() {
    ManualClock clock;
    Participants registry(clock.function(), 24h);
    registry.connect(u"PC1"_s, u"10.0.0.2"_s, u"10.0.0.2"_s);
    // An hour later the same address announces a new name: the entry is renewed in place, so the
    // count stays 1 and both times restart at 10:00.
    clock.now = clock.now.addSecs(3600);
    QCOMPARE(registry.connect(u"PC1-new"_s, u"10.0.0.2"_s, u"10.0.0.2"_s).change,
             Participants::Change::Renewed);
    QCOMPARE(registry.list(), (QList<Participant>{{u"PC1-new"_s, u"10.0.0.2"_s, clock.now,
                                                   clock.now, u"10.0.0.2"_s}}));
}

void TestServerRegistry::disconnectOfUnknownChangesNothing_data() {
    QTest::addColumn<QString>("computer");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("source");
    // Each row differs from the listed entry in just one of name, address or source.
    QTest::newRow("unknown address") << u"PC1"_s << u"10.0.0.9"_s << u"10.0.0.2"_s;
    QTest::newRow("other name at the address") << u"PC9"_s << u"10.0.0.2"_s << u"10.0.0.2"_s;
    QTest::newRow("announced by another machine") << u"PC1"_s << u"10.0.0.2"_s << u"10.0.0.66"_s;
}

// Only the machine that announced an entry can announce its close.
void TestServerRegistry::disconnectOfUnknownChangesNothing() {
    QFETCH(QString, computer);
    QFETCH(QString, address);
    QFETCH(QString, source);
    ManualClock clock;
    Participants registry(clock.function(), 24h);
    registry.connect(u"PC1"_s, u"10.0.0.2"_s, u"10.0.0.2"_s);
    const QList<Participant> before = registry.list();
    QCOMPARE(registry.disconnect(computer, address, source), Participants::Change::Unknown);
    QCOMPARE(registry.list(), before);
}

void TestServerRegistry::refusesNewcomersWhileFull() {
    ManualClock clock;
    // The limits here are three entries in all, 64 per announcing machine and 255 characters per
    // stored name; only the first one binds, since each machine announces itself.
    Participants registry(clock.function(), 24h, {3, 64, 255});
    for (int i = 1; i <= 3; ++i)
        registry.connect(u"PC%1"_s.arg(i), u"10.0.0.%1"_s.arg(i), u"10.0.0.%1"_s.arg(i));
    const Participants::Connected refused =
        registry.connect(u"PC4"_s, u"10.0.0.4"_s, u"10.0.0.4"_s);
    QCOMPARE(refused.change, Participants::Change::Full);
    // Being refused for a full list never evicts anyone, so madeRoom stays empty.
    QVERIFY(!refused.madeRoom);
    QCOMPARE(registry.size(), 3);
    QVERIFY(!registry.find(u"10.0.0.4"_s));
    // Those already listed can still announce themselves again, and a close makes room.
    QCOMPARE(registry.connect(u"PC1"_s, u"10.0.0.1"_s, u"10.0.0.1"_s).change,
             Participants::Change::Renewed);
    // Closing PC2 frees one slot, so PC4 fits on its next try.
    registry.disconnect(u"PC2"_s, u"10.0.0.2"_s, u"10.0.0.2"_s);
    QCOMPARE(registry.connect(u"PC4"_s, u"10.0.0.4"_s, u"10.0.0.4"_s).change,
             Participants::Change::Added);
}

// A machine announcing more addresses than its share makes room among its own entries,
// the one silent longest first; other machines' entries stay.
void TestServerRegistry::makesRoomAmongOneSourcesOwnEntries() {
    ManualClock clock;
    // Each announcing machine may hold two entries; PC1 announces itself, so it does not count
    // against the share of the machine that announces A and B.
    Participants registry(clock.function(), 24h, {100, 2, 255});
    const QString source = u"10.0.0.66"_s;
    registry.connect(u"PC1"_s, u"10.0.0.1"_s, u"10.0.0.1"_s);
    registry.connect(u"A"_s, u"10.1.0.1"_s, source);
    clock.now = clock.now.addSecs(60);
    registry.connect(u"B"_s, u"10.1.0.2"_s, source);
    clock.now = clock.now.addSecs(60);
    // Times traced: A connected at 09:00 and was seen at 09:02, B connected at 09:01, so B has the
    // oldest lastSeen.
    registry.seen(u"10.1.0.1"_s); // A asked for the list: B is now the one silent longest
    // C would be that machine's third entry, one over its share of two, so B is evicted and
    // reported in madeRoom, and C is Added rather than refused.
    const Participants::Connected c = registry.connect(u"C"_s, u"10.1.0.3"_s, source);
    QCOMPARE(c.change, Participants::Change::Added);
    QVERIFY(c.madeRoom);
    QCOMPARE(c.madeRoom->computer, u"B"_s);
    QStringList listed;
    for (const Participant &p : registry.list())
        listed << p.computer;
    // The list is sorted by name, so the untouched PC1 follows the machine's entries A and C.
    QCOMPARE(listed, (QStringList{u"A"_s, u"C"_s, u"PC1"_s}));
}

void TestServerRegistry::keepsNamesToTheStoredLength() {
    ManualClock clock;
    // A stored name length of 8 cuts the 9900-character name to its first eight characters.
    Participants registry(clock.function(), 24h, {100, 64, 8});
    const QString longName(9900, u'x');
    registry.connect(longName, u"10.0.0.2"_s, u"10.0.0.2"_s);
    QCOMPARE(registry.find(u"10.0.0.2"_s)->computer, QString(8, u'x'));
    // The close announcement carries the whole name again, and still matches.
    QCOMPARE(registry.disconnect(longName, u"10.0.0.2"_s, u"10.0.0.2"_s),
             Participants::Change::Removed);
}

void TestServerRegistry::expiresSilentParticipants() {
    ManualClock clock;
    Participants registry(clock.function(), 24h);
    const QDateTime start = clock.now;
    registry.connect(u"PC1"_s, u"10.0.0.2"_s, u"10.0.0.2"_s);
    registry.connect(u"PC2"_s, u"10.0.0.3"_s, u"10.0.0.3"_s);

    // PC2's query moves its lastSeen to 20 h, so its deadline becomes 44 h, while PC1's stays at
    // 24 h.
    clock.now = start.addSecs(20 * 3600);
    registry.seen(u"10.0.0.3"_s);  // PC2 asked for the list
    registry.seen(u"10.0.0.99"_s); // not a participant: nothing happens

    clock.now = start.addSecs(24 * 3600);
    QVERIFY(registry.expire().isEmpty()); // exactly the expiry time is not yet too long

    // One second past PC1's deadline; PC2, seen at 20 h, still has 20 h to go.
    clock.now = start.addSecs(24 * 3600 + 1);
    const QList<Participant> expired = registry.expire();
    QCOMPARE(expired.size(), 1);
    QCOMPARE(expired.constFirst().computer, u"PC1"_s);
    QCOMPARE(registry.size(), 1);
    QCOMPARE(registry.find(u"10.0.0.3"_s)->since, start); // a query does not reset "since"

    // 24 h plus one second after PC2's last query, so it goes too.
    clock.now = start.addSecs(44 * 3600 + 1);
    QCOMPARE(registry.expire().size(), 1);
    QCOMPARE(registry.size(), 0);
}

void TestServerRegistry::neverExpiresWithZero() {
    ManualClock clock;
    // An expiry of zero turns expiry off: even a year of silence removes nothing.
    Participants registry(clock.function(), 0s);
    registry.connect(u"PC1"_s, u"10.0.0.2"_s, u"10.0.0.2"_s);
    clock.now = clock.now.addYears(1);
    QVERIFY(registry.expire().isEmpty());
    QCOMPARE(registry.size(), 1);
}

void TestServerRegistry::listIsSortedByNameThenAddress() {
    ManualClock clock;
    Participants registry(clock.function(), 24h);
    registry.connect(u"pc2"_s, u"10.0.0.10"_s, u"10.0.0.10"_s);
    registry.connect(u"PC1"_s, u"10.0.0.11"_s, u"10.0.0.11"_s);
    registry.connect(u"PC1"_s, u"10.0.0.9"_s, u"10.0.0.9"_s);
    registry.connect(u"PC1"_s, u"10.0.0.100"_s, u"10.0.0.100"_s);
    QStringList order;
    for (const Participant &p : registry.list())
        order << p.computer + u' ' + p.address;
    // Equal names are ordered by address numerically: 9 < 11 < 100, where string order would give
    // 100, 11, 9.
    QCOMPARE(order, (QStringList{u"PC1 10.0.0.9"_s, u"PC1 10.0.0.11"_s, u"PC1 10.0.0.100"_s,
                                 u"pc2 10.0.0.10"_s}));
}

void TestServerRegistry::formatsList() {
    const QDateTime t1(QDate(2024, 5, 1), QTime(9, 0));
    const QDateTime t2(QDate(2024, 5, 1), QTime(9, 5));
    const QList<Participant> participants{
        {u"PC1"_s, u"10.0.0.2"_s, t1, t1, u"10.0.0.2"_s},
        {u"営業部"_s, u"10.0.0.3"_s, t2, t2, u"10.0.0.3"_s},
        {QString(), u"10.0.0.4"_s, t2, t2, u"10.0.0.4"_s},
    };
    // Lines are joined by CRLF with none after the last; each participant line is indented two
    // spaces and uses two-space separators; an empty name shows as (名前なし); the header carries the
    // count and the current minute.
    QCOMPARE(shownTexts(participants, QDateTime(QDate(2024, 5, 1), QTime(10, 23))),
             QStringList{u"Mirevo Server > 参加ユーザー 3 人 (2024/05/01 10:23 現在)\r\n"
                         "  PC1  10.0.0.2  2024/05/01 09:00 から\r\n"
                         "  営業部  10.0.0.3  2024/05/01 09:05 から\r\n"
                         "  (名前なし)  10.0.0.4  2024/05/01 09:05 から"_s});
}

void TestServerRegistry::formatsEmptyList() {
    // With no participants the answer is still one message, made of the header alone.
    QCOMPARE(shownTexts({}, QDateTime(QDate(2024, 5, 1), QTime(10, 23))),
             QStringList{u"Mirevo Server > 参加ユーザー 0 人 (2024/05/01 10:23 現在)"_s});
}

void TestServerRegistry::makesEveryNameSendableOnOneLine_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << u"PC1"_s << u"PC1"_s;
    QTest::newRow("wave dash and circled digit") << u"PC～①"_s << u"PC～①"_s;
    QTest::newRow("line break") << u"PC\r\n1"_s << u"PC??1"_s;
    QTest::newRow("tab") << u"PC\t1"_s << u"PC?1"_s;
    QTest::newRow("replacement character") << u"PC\uFFFD"_s << u"PC?"_s;
    // The emoji is two UTF-16 units but becomes a single '?'.
    QTest::newRow("emoji") << u"PC\U0001F600!"_s << u"PC?!"_s;
    QTest::newRow("hangul") << u"PC한"_s << u"PC?"_s;
    // 70 characters are shown as 63 plus an ellipsis, 64 in all.
    QTest::newRow("too long") << QString(70, u'x') << QString(63, u'x') + u'…';
}

void TestServerRegistry::makesEveryNameSendableOnOneLine() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    const QDateTime t(QDate(2024, 5, 1), QTime(9, 0));
    // A single participant gives one message of exactly two lines, header and entry.
    const QStringList texts = shownTexts({{name, u"10.0.0.2"_s, t, t, u"10.0.0.2"_s}}, t);
    QCOMPARE(texts.size(), 1);
    const QStringList lines = texts.constFirst().split(u"\r\n"_s);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1), u"  %1  10.0.0.2  2024/05/01 09:00 から"_s.arg(shown));
}

void TestServerRegistry::splitsLongListsIntoMessagesThatFit() {
    const QDateTime t(QDate(2024, 5, 1), QTime(9, 0));
    QList<Participant> participants;
    for (int i = 0; i < 400; ++i)
        participants.append({u"コンピュータ%1"_s.arg(i, 3, 10, QLatin1Char('0')),
                             u"10.0.%1.%2"_s.arg(i / 250).arg(i % 250), t, t, u"10.0.0.1"_s});

    const QStringList texts = shownTexts(participants, t);
    QVERIFY2(texts.size() > 1, "400 participants do not fit one message");
    QStringList lines;
    // Each part must fit maxMessageBytes in CP932 bytes and repeat the full header with a 1-based
    // "part/total" suffix, so that joining the parts' remaining lines gives back all 400 in order.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QVERIFY2(wireSize(texts.at(i)) <= maxMessageBytes,
                 qPrintable(u"part %1: %2 bytes"_s.arg(i).arg(wireSize(texts.at(i)))));
        QStringList partLines = texts.at(i).split(u"\r\n"_s);
        QCOMPARE(
            partLines.takeFirst(),
            u"Mirevo Server > 参加ユーザー 400 人 (2024/05/01 09:00 現在) %1/%2"_s.arg(i + 1).arg(
                texts.size()));
        lines += partLines;
    }
    QCOMPARE(lines.size(), 400);
    QCOMPARE(lines.constFirst(), u"  コンピュータ000  10.0.0.0  2024/05/01 09:00 から"_s);
    QCOMPARE(lines.constLast(), u"  コンピュータ399  10.0.1.149  2024/05/01 09:00 から"_s);

    // A tight limit still puts at least one participant in each message.
    QCOMPARE(shownTexts(participants.mid(0, 3), t, 10).size(), 3);
}

// Answers share the encoded list until it changes; only then is it encoded again.
void TestServerRegistry::sharesOneEncodingUntilTheListChanges() {
    ManualClock clock;
    Participants registry(clock.function(), 24h);
    registry.connect(u"PC1"_s, u"10.0.0.2"_s, u"10.0.0.2"_s);
    // The sender field is a four-digit byte count followed by the bytes, so "srv" becomes
    // "0003srv".
    SharedAnswer shared(u"srv"_s);
    const AnswerMessages first = shared.current(registry, clock.now);
    // Thirty seconds later is still 09:00 and the list is unchanged, so the same buffer is
    // returned; isSharedWith proves it was not encoded again.
    const AnswerMessages again = shared.current(registry, clock.now.addSecs(30));
    QCOMPARE(first.senderField, "0003srv"_ba);
    QCOMPARE(first.textFields.size(), 1);
    QVERIFY(again.textFields.constFirst().isSharedWith(first.textFields.constFirst()));
    // listed counts the participants included in the answer.
    QCOMPARE(first.listed, 1);

    registry.connect(u"PC2"_s, u"10.0.0.3"_s, u"10.0.0.3"_s);
    // A new connect changes the list, so this answer is freshly encoded and lists two
    // participants.
    const AnswerMessages changed = shared.current(registry, clock.now.addSecs(30));
    QCOMPARE(changed.listed, 2);
    QVERIFY(cp932::decode(changed.textFields.constFirst()).contains(u"  PC2  10.0.0.3  "_s));
    // The header shows the minute: a new minute is a new text.
    const AnswerMessages later = shared.current(registry, clock.now.addSecs(60));
    QVERIFY(cp932::decode(later.textFields.constFirst()).contains(u"2024/05/01 09:01 現在"_s));
}

void TestServerRegistry::parsesDurations_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("seconds"); // -1: refused
    // A bare number counts hours, the units are s, m, h and d, and 0 means never; empty text, a
    // sign, a unit alone or an unknown unit are refused.
    QTest::newRow("hours") << u"24h"_s << qint64(86400);
    QTest::newRow("bare number counts hours") << u"2"_s << qint64(7200);
    QTest::newRow("minutes") << u"90m"_s << qint64(5400);
    QTest::newRow("seconds") << u"3s"_s << qint64(3);
    QTest::newRow("days") << u"7d"_s << qint64(7 * 86400);
    QTest::newRow("never") << u"0"_s << qint64(0);
    QTest::newRow("empty") << QString() << qint64(-1);
    QTest::newRow("negative") << u"-1h"_s << qint64(-1);
    QTest::newRow("plus sign") << u"+1h"_s << qint64(-1);
    QTest::newRow("unit only") << u"h"_s << qint64(-1);
    QTest::newRow("unknown unit") << u"3w"_s << qint64(-1);
    QTest::newRow("overflow") << u"99999999999999d"_s << qint64(-1);
}

void TestServerRegistry::parsesDurations() {
    QFETCH(QString, text);
    QFETCH(qint64, seconds);
    const auto parsed = parseDuration(text);
    // For a refused row, the failure message shows what the text was wrongly accepted as.
    if (seconds < 0)
        QVERIFY2(!parsed, qPrintable(u"accepted as %1 s"_s.arg(parsed ? parsed->count() : 0)));
    else
        QCOMPARE(parsed.value_or(-1s).count(), seconds);
}

void TestServerRegistry::printsDurationsItReadsBack_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // In these rows the printed unit is the largest one that divides the value exactly: 5400 s is
    // 1.5 h, so it prints as 90m, and 61 s stays in seconds.
    QTest::newRow("never") << qint64(0) << u"0"_s;
    QTest::newRow("day") << qint64(86400) << u"1d"_s;
    QTest::newRow("hours") << qint64(7200) << u"2h"_s;
    QTest::newRow("minutes") << qint64(5400) << u"90m"_s;
    QTest::newRow("seconds") << qint64(61) << u"61s"_s;
}

void TestServerRegistry::printsDurationsItReadsBack() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(formatDuration(std::chrono::seconds(seconds)), text);
    // Parsing the printed text must give back the same number of seconds.
    QCOMPARE(parseDuration(text).value_or(-1s).count(), seconds);
}

// Runs the tests under a QCoreApplication; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestServerRegistry)
#include "tst_server_registry.moc"
