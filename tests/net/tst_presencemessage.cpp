// The presence messages as the window builds them and the server reads them.

#include "net/localidentity.h"
#include "net/presencemessage.h"

#include <QTest>

using Kind = PresenceMessage::Kind;
using namespace Qt::StringLiterals;

namespace QTest {
// Lets QCOMPARE print a PresenceMessage as Kind("computer", "address") on failure. kinds is
// indexed by int(m.kind), so its order must follow the enumeration. QTest frees the returned
// buffer with delete[], hence qstrdup.
template <> char *toString(const PresenceMessage &m) {
    static const char *const kinds[] = {"Connected", "Disconnected", "Query", "Malformed"};
    return qstrdup(QStringLiteral("%1(\"%2\", \"%3\")")
                       .arg(QString::fromLatin1(kinds[int(m.kind)]), m.computer, m.address)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// Tests parsePresenceMessage on hand-written lines and on lines built by startAnnouncement,
// closeAnnouncement and participantsQuery.
class TestPresenceMessage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesMessages_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PresenceMessage>("expected");
        // A presence line is a leading blank, the computer name, a blank, the address, then one of
        // these tails; the rows vary each part in turn.
        const QString conn = QStringLiteral(" Connected 接続されました");
        const QString disc = QStringLiteral(" Disconnected 切断されました");

        QTest::newRow("start") << (u" PC1 10.0.0.2"_s + conn)
                               << PresenceMessage{Kind::Connected, u"PC1"_s, u"10.0.0.2"_s};
        QTest::newRow("close") << (u" PC1 10.0.0.2"_s + disc)
                               << PresenceMessage{Kind::Disconnected, u"PC1"_s, u"10.0.0.2"_s};
        QTest::newRow("query") << u"0"_s << PresenceMessage{Kind::Query, {}, {}};
        QTest::newRow("japanese name")
            << (u" 営業部のパソコン 192.168.1.20"_s + conn)
            << PresenceMessage{Kind::Connected, u"営業部のパソコン"_s, u"192.168.1.20"_s};
        // The name keeps its inner blank, so the address is split off at the last blank before the
        // tail, not the first.
        QTest::newRow("name with blanks")
            << (u" My PC 10.0.0.2"_s + disc)
            << PresenceMessage{Kind::Disconnected, u"My PC"_s, u"10.0.0.2"_s};
        // An empty address is read as empty, and with two leading blanks the name is empty as
        // well.
        QTest::newRow("client without address")
            << (u" PC1 "_s + conn) << PresenceMessage{Kind::Connected, u"PC1"_s, {}};
        QTest::newRow("client without name or address")
            << (u"  "_s + conn) << PresenceMessage{Kind::Connected, {}, {}};
        // The expected address drops the leading zeros, so the parser gives the address back in
        // plain dotted form, not as written.
        QTest::newRow("leading zeros name the same machine")
            << (u" PC1 010.000.0.2"_s + conn)
            << PresenceMessage{Kind::Connected, u"PC1"_s, u"10.0.0.2"_s};
        // The whole no-address text reads as an empty address; the "part of the no-address text"
        // row shows that a fragment of it is rejected instead.
        QTest::newRow("start of a client whose machine has no address")
            << (u" PC3 0 or DHCPサーバ割当"_s + conn)
            << PresenceMessage{Kind::Connected, u"PC3"_s, {}};
        QTest::newRow("close of a client whose machine has no address")
            << (u" My PC 0 or DHCPサーバ割当"_s + disc)
            << PresenceMessage{Kind::Disconnected, u"My PC"_s, {}};
        QTest::newRow("no name and no address")
            << (u"  0 or DHCPサーバ割当"_s + conn) << PresenceMessage{Kind::Connected, {}, {}};

        // Every rejected line must compare equal to a default-constructed PresenceMessage.
        const PresenceMessage malformed;
        QTest::newRow("empty") << QString() << malformed;
        QTest::newRow("query with blank") << u"0 "_s << malformed;
        QTest::newRow("other number") << u"1"_s << malformed;
        QTest::newRow("ordinary message") << u"taro > hello"_s << malformed;
        // Matching is exact: the leading blank is required, both name and address words must be
        // present, and the tail must end the line, with no trailing line end.
        QTest::newRow("no leading blank") << (u"PC1 10.0.0.2"_s + conn) << malformed;
        QTest::newRow("tail only") << conn << malformed;
        QTest::newRow("only one word") << (u" PC1"_s + conn) << malformed;
        QTest::newRow("address not dotted") << (u" PC1 pc1.example"_s + conn) << malformed;
        // The address must be four dotted numbers, each at most 255; a short address or a host
        // name is rejected.
        QTest::newRow("address out of range") << (u" PC1 10.0.0.256"_s + conn) << malformed;
        QTest::newRow("short address") << (u" PC1 10.2"_s + conn) << malformed;
        QTest::newRow("english word only") << u" PC1 10.0.0.2 Connected"_s << malformed;
        QTest::newRow("text after tail") << (u" PC1 10.0.0.2"_s + conn + u"\r\n"_s) << malformed;
        // The English word is matched case-sensitively, and without the Japanese part the tail
        // does not match.
        QTest::newRow("lower case") << u" PC1 10.0.0.2 connected 接続されました"_s << malformed;
        QTest::newRow("part of the no-address text")
            << (u" PC3 DHCPサーバ割当"_s + conn) << malformed;
    }
    void parsesMessages() {
        QFETCH(QString, text);
        QFETCH(PresenceMessage, expected);
        QCOMPARE(parsePresenceMessage(text), expected);
    }

    // What a client sends is read back as what it announced, whatever its name and address.
    void readsBackWhatItBuilds_data() {
        // readAddress differs from address only when the builder is handed
        // LocalIdentity::NoAddressText: the text goes out verbatim and is read back as an empty
        // address.
        QTest::addColumn<QString>("computer");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("readAddress");
        QTest::newRow("name and address")
            << u"PC1"_s << u"10.0.0.2"_s << u" PC1 10.0.0.2 Connected 接続されました"_s
            << u"10.0.0.2"_s;
        QTest::newRow("no address")
            << u"PC3"_s << LocalIdentity::NoAddressText
            << u" PC3 0 or DHCPサーバ割当 Connected 接続されました"_s << QString();
        QTest::newRow("name with blanks, no address")
            << u"会議室 PC"_s << LocalIdentity::NoAddressText
            << u" 会議室 PC 0 or DHCPサーバ割当 Connected 接続されました"_s << QString();
        QTest::newRow("no name") << QString() << u"10.0.0.2"_s
                                 << u"  10.0.0.2 Connected 接続されました"_s << u"10.0.0.2"_s;
        QTest::newRow("loopback") << u"PC1"_s << u"127.0.1.1"_s
                                  << u" PC1 127.0.1.1 Connected 接続されました"_s << u"127.0.1.1"_s;
    }
    void readsBackWhatItBuilds() {
        QFETCH(QString, computer);
        QFETCH(QString, address);
        QFETCH(QString, startText);
        QFETCH(QString, readAddress);
        QCOMPARE(startAnnouncement(computer, address), startText);
        // Each builder's output parses back to the same kind, name and read address, even for
        // names with blanks or no name.
        QCOMPARE(parsePresenceMessage(startAnnouncement(computer, address)),
                 (PresenceMessage{Kind::Connected, computer, readAddress}));
        QCOMPARE(parsePresenceMessage(closeAnnouncement(computer, address)),
                 (PresenceMessage{Kind::Disconnected, computer, readAddress}));
        // Close and start texts differ only in their tails, so swapping the tail in the start text
        // must give the close text exactly.
        QCOMPARE(closeAnnouncement(computer, address),
                 QString(startText).replace(u" Connected 接続されました"_s,
                                            u" Disconnected 切断されました"_s));
    }

    // The participants query is the bare "0"; "0 " and "1" are rejected in parsesMessages.
    void queryIsZero() {
        QCOMPARE(participantsQuery(), u"0"_s);
        QCOMPARE(parsePresenceMessage(participantsQuery()), (PresenceMessage{Kind::Query, {}, {}}));
    }
};

QTEST_GUILESS_MAIN(TestPresenceMessage)
#include "tst_presencemessage.moc"
