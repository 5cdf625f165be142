// The conversation of the main window against real sockets on the loopback interface:
// status line, boxes, buttons, the pane, and what a peer receives.

#include "app/conversationpane.h"
#include "formfixture.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString NameMissing = u"メッセージを送るには自分の名前を入力して下さい。"_s;
const QString NotFound =
    u"クライアントマシンが見つかりません、IPアドレスもしくはコンピュータ名を確認して下さい"_s;
const QString ConnectFailed =
    u"接続に失敗しました、宛先Hostをもう一度確認して下さい。\r\nもしくは相手先のMirevoが起動していません。"_s;
const QString NewMessage = u"新着メッセージが届きました。"_s;

// Answers gives the client a loopback peer that listens; Refuses points the client at a port where
// nothing listens, so the connection is refused.
enum class Peer { Answers, Refuses };

// A port on which nothing listens.
quint16 closedPort() {
    // Listening on port 0 lets the system pick a free port. The probe closes when it goes out of
    // scope, so the port it returns has no listener by the time the client connects. If listen
    // fails, serverPort() returns 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Builds the record expected for a plain message box with the given text, leaving the last two
// fields empty and zero, as every expectation in this file does.
ShownBox message(const QString &text) {
    return {ShownBox::Message, text, {}, 0};
}

} // namespace

class ConversationTest : public QObject {
    Q_OBJECT

    // A peer listening on the loopback address; the window's client sends to its port.
    std::unique_ptr<TNMMSGServ> peer;
    // Rebuilt by each towardsPeer call on the new peer's OnMSG signal. In each recorded call,
    // argument 0 is the sender address and argument 1 is the received text, as peerReceives reads
    // them. For a refusing peer it stays attached but never records, so its size stays 0.
    std::unique_ptr<QSignalSpy> received;

    // Replaces any earlier peer, so each test gets its own peer and spy. Port 0 and listen() with
    // no port take a free port, which becomes the client's send port. qFatal ends the whole run if
    // the loopback peer cannot listen.
    NetworkOptions towardsPeer(Peer kind) {
        NetworkOptions network = noListener();
        peer = std::make_unique<TNMMSGServ>();
        peer->Port = 0;
        if (kind == Peer::Answers) {
            if (!peer->listen(QHostAddress::LocalHost))
                qFatal("peer cannot listen");
            network.sendPort = peer->serverPort();
        } else {
            network.sendPort = closedPort();
        }
        received = std::make_unique<QSignalSpy>(peer.get(), &TNMMSGServ::OnMSG);
        return network;
    }

    // Setting Edit1 or ComboBox3 is itself a change that buttonStates shows enables Button1, so a
    // click after typeLine is not ignored as a click on a disabled button.
    static void typeLine(FormFixture &f, const QString &name, const QString &host,
                         const QString &line) {
        f.ui().Edit2->setText(name);
        f.ui().ComboBox3->setEditText(host);
        f.ui().Edit1->setText(line);
    }

private Q_SLOTS:
    void initTestCase() { isolateUserFiles(); }

    // statuses lists every status text in the order shown. An empty string means the status line
    // was cleared, so delivered ends in a cleared line. The host name row adds the resolving text
    // before it. When the host cannot be resolved there is no connection: Button1 stays enabled
    // and Edit1 keeps the line. A refusal disables Button1 but also keeps the line.
    void statusLine_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<Peer>("peerKind");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QList<ShownBox>>("boxes");
        QTest::addColumn<bool>("button1");
        QTest::addColumn<QStringList>("pane");
        QTest::addColumn<QString>("edit1");

        const QStringList delivered = {u"送信中です"_s, u"相手との接続が終了しました"_s, QString()};
        QTest::newRow("dotted address")
            << u"127.0.0.1"_s << Peer::Answers << delivered << QList<ShownBox>{} << false
            << QStringList{u"<< hello"_s} << QString();
        QTest::newRow("host name")
            << u"localhost"_s << Peer::Answers << (QStringList{u"接続しています"_s} + delivered)
            << QList<ShownBox>{} << false << QStringList{u"<< hello"_s} << QString();
        QTest::newRow("unresolvable name")
            << u"no-such-host.invalid"_s << Peer::Answers
            << QStringList{u"接続先が見つかりませんでした"_s} << QList<ShownBox>{message(NotFound)}
            << true << QStringList{} << u"hello"_s;
        QTest::newRow("0.0.0.0") << u"0.0.0.0"_s << Peer::Answers
                                 << QStringList{u"接続先が見つかりませんでした"_s}
                                 << QList<ShownBox>{message(NotFound)} << true << QStringList{}
                                 << u"hello"_s;
        QTest::newRow("refused connection")
            << u"127.0.0.1"_s << Peer::Refuses
            << QStringList{u"接続先が見つかりません"_s, QString()}
            << QList<ShownBox>{message(ConnectFailed)} << false << QStringList{} << u"hello"_s;
    }

    // hold.during runs inside the form's timed pause and onShow runs as each box appears, so the
    // two lists capture what was on screen at those moments, not just the final sequence.
    void statusLine() {
        QFETCH(QString, host);
        QFETCH(Peer, peerKind);
        FormFixture f(towardsPeer(peerKind));
        QStringList statusDuringHold, statusDuringBox;
        f.hold.during = [&] { statusDuringHold.append(f.status()); };
        f.dialogs.onShow = [&](const ShownBox &) { statusDuringBox.append(f.status()); };
        typeLine(f, u"太郎"_s, host, u"hello"_s);

        f.ui().Button1->click();

        QTEST(f.statuses, "statuses");
        QTEST(f.dialogs.shown, "boxes");
        QTEST(f.ui().Button1->isEnabled(), "button1");
        QTEST(f.memoLines(), "pane");
        QTEST(f.ui().Edit1->text(), "edit1");
        // The closing text stays on screen through the pause; a box shows the status it explains.
        if (f.hold.holds.isEmpty()) {
            QVERIFY(statusDuringHold.isEmpty());
        } else {
            // Exactly one pause of 2000 ms, during which the closing text was on screen.
            QCOMPARE(f.hold.holds, QList<std::chrono::milliseconds>{2000ms});
            QCOMPARE(statusDuringHold, QStringList{u"相手との接続が終了しました"_s});
        }
        if (peerKind == Peer::Refuses)
            QCOMPARE(statusDuringBox, QStringList{u"接続先が見つかりません"_s});
        // Only a refused connection sets SendFailed; an unresolved name or a delivered line leaves
        // it clear.
        QCOMPARE(f.form->Live.SendFailed, peerKind == Peer::Refuses);
    }

    // Once a refusal has set SendFailed, a later failure only updates the status line: no second
    // box appears and Button1 stays disabled. In statusLine's unresolvable row, SendFailed is
    // clear, and there the box appears and Button1 stays enabled.
    void afterRefusedConnectionFailuresAreSilent() {
        FormFixture f(towardsPeer(Peer::Refuses));
        typeLine(f, u"太郎"_s, u"127.0.0.1"_s, u"hello"_s);
        f.ui().Button1->click();
        QCOMPARE(f.dialogs.shown.size(), 1);

        f.ui().ComboBox3->setEditText(u"no-such-host.invalid"_s);
        // Cleared so that only the second click's statuses are compared.
        f.statuses.clear();
        f.ui().Button1->click();

        QCOMPARE(f.statuses, QStringList{u"接続先が見つかりませんでした"_s});
        QCOMPARE(f.dialogs.shown.size(), 1);
        QVERIFY(!f.ui().Button1->isEnabled());
        QCOMPARE(f.ui().Edit1->text(), u"hello"_s);
    }

    // The peer receives own name, " > " and the line. from is empty unless SendOwnIp is set, in
    // which case it is Edit6's text. The pane shows "<< " and the line. An empty line is still
    // sent.
    void peerReceives_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("sendOwnIp");
        QTest::addColumn<QString>("ownAddress");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("ownLine");

        QTest::newRow("address withheld")
            << u"こんにちは～①"_s << false << u"192.0.2.7"_s << u"山田 太郎 > こんにちは～①"_s
            << QString() << u"<< こんにちは～①"_s;
        QTest::newRow("own address sent") << u"hi"_s << true << u"192.0.2.7"_s
                                          << u"山田 太郎 > hi"_s << u"192.0.2.7"_s << u"<< hi"_s;
        QTest::newRow("empty line")
            << QString() << false << QString() << u"山田 太郎 > "_s << QString() << u"<< "_s;
    }

    void peerReceives() {
        QFETCH(QString, line);
        QFETCH(bool, sendOwnIp);
        QFETCH(QString, ownAddress);
        FormFixture f(towardsPeer(Peer::Answers));
        f.form->Live.SendOwnIp = sendOwnIp;
        f.ui().Edit6->setText(ownAddress);
        // Typing a draft first makes the next setText a real change of Edit1, even in the
        // empty-line row, where setting empty text on an empty edit would change nothing.
        typeLine(f, u"山田 太郎"_s, u"127.0.0.1"_s, u"draft"_s);
        f.ui().Edit1->setText(line);

        f.ui().Button1->click();

        // QTRY_COMPARE keeps the event loop running until the peer's signal arrives or the timeout
        // passes.
        QTRY_COMPARE(received->size(), 1);
        QTEST(received->at(0).at(1).toString(), "text");
        QTEST(received->at(0).at(0).toString(), "from");
        QTEST(f.memoLines().value(0), "ownLine");
        // After a delivery, the line and the partner's name are cleared, Button1 is disabled until
        // the next change, Button2 is enabled and the status line ends empty.
        QCOMPARE(f.ui().Edit1->text(), QString());
        QVERIFY(!f.ui().Button1->isEnabled());
        QVERIFY(f.ui().Button2->isEnabled());
        QCOMPARE(f.ui().Edit8->text(), QString());
        QCOMPARE(f.status(), QString());
    }

    // An empty own name stops the send before any connection: only the box appears, the status
    // list stays empty, the line is kept and Button1 is disabled.
    void ownNameMissing() {
        FormFixture f(towardsPeer(Peer::Answers));
        typeLine(f, QString(), u"127.0.0.1"_s, u"hello"_s);
        f.ui().Button1->click();

        QCOMPARE(f.dialogs.shown, QList<ShownBox>{message(NameMissing)});
        QCOMPARE(f.ui().Edit1->text(), u"hello"_s);
        QVERIFY(!f.ui().Button1->isEnabled());
        QVERIFY(f.statuses.isEmpty());
        // A name of blanks is a name.
        f.ui().Edit2->setText(u" "_s);
        f.ui().Edit1->setText(u"hello!"_s);
        f.ui().Button1->click();
        QTRY_COMPARE(received->size(), 1);
        // A name of one blank gives " " + " > " + "hello!", that is two blanks before ">". Setting
        // Edit1 again re-enables Button1 for this second click.
        QCOMPARE(received->at(0).at(1).toString(), u"  > hello!"_s);
    }

    void lineTheWireCannotCarry_data() {
        QTest::addColumn<QString>("line");
        // 10,000 'a's plus the "太郎 > " prefix is well over the 9,999-byte limit; the emoji has no
        // CP932 code.
        QTest::newRow("over 9,999 bytes") << QString(10000, QLatin1Char('a'));
        QTest::newRow("character outside CP932") << u"smile 😀"_s;
    }

    void lineTheWireCannotCarry() {
        QFETCH(QString, line);
        FormFixture f(towardsPeer(Peer::Answers));
        typeLine(f, u"太郎"_s, u"127.0.0.1"_s, line);

        f.ui().Button1->click();

        // The expected refusal comes from the same check the client runs on the full text, name
        // prefix included. The test requires that check to refuse and the same text to appear as
        // the only box.
        const QString refusal = TNMMsg::checkMessage(QString(), u"太郎 > "_s + line);
        QVERIFY(!refusal.isEmpty());
        QCOMPARE(f.dialogs.shown, QList<ShownBox>{message(refusal)});
        QCOMPARE(f.ui().Edit1->text(), line);
        QVERIFY(f.memoLines().isEmpty());
        QVERIFY(f.statuses.isEmpty()); // no connection was tried
        QCOMPARE(received->size(), 0);
    }

    void buttonStates_data() {
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("button1");
        QTest::addColumn<bool>("button2");
        QTest::newRow("window opens") << u"open"_s << false << false;
        QTest::newRow("change of Edit1") << u"edit1"_s << true << true;
        QTest::newRow("change of ComboBox3") << u"combo"_s << true << true;
        QTest::newRow("own-name message") << u"noname"_s << false << false;
        QTest::newRow("successful send") << u"sent"_s << false << true;
        QTest::newRow("failed send, SendFailed clear") << u"failed"_s << true << false;
        QTest::newRow("failed send, SendFailed set") << u"failedAgain"_s << false << false;
        QTest::newRow("Button2Click") << u"button2"_s << false << true;
    }

    void buttonStates() {
        QFETCH(QString, after);
        // FormFixture starts with both buttons disabled, as the "window opens" row expects; each
        // branch performs one step and the shared checks follow.
        FormFixture f(towardsPeer(Peer::Answers));
        // Rows that expect Button2 unchanged start it disabled after their typing, so
        // that only the step under test could have enabled it.
        if (after == u"edit1") {
            f.ui().Edit1->setText(u"x"_s);
        } else if (after == u"combo") {
            f.ui().ComboBox3->setEditText(u"x"_s);
        } else if (after == u"noname") {
            f.ui().Edit1->setText(u"x"_s);
            f.ui().Button2->setEnabled(false);
            f.ui().Button1->click();
        } else if (after == u"sent") {
            typeLine(f, u"太郎"_s, u"127.0.0.1"_s, u"x"_s);
            f.ui().Button2->setEnabled(false);
            f.ui().Button1->click();
        } else if (after == u"failed" || after == u"failedAgain") {
            f.form->Live.SendFailed = after == u"failedAgain";
            typeLine(f, u"太郎"_s, u"0.0.0.0"_s, u"x"_s);
            f.ui().Button2->setEnabled(false);
            f.ui().Button1->click();
        } else if (after == u"button2") {
            f.ui().Edit1->setText(u"x"_s);
            // Button2 clears Edit1, and the rows expect Button1 disabled and Button2 still enabled
            // after it.
            f.ui().Button2->click();
            QCOMPARE(f.ui().Edit1->text(), QString());
        }
        QTEST(f.ui().Button1->isEnabled(), "button1");
        QTEST(f.ui().Button2->isEnabled(), "button2");
    }

    void buttonDisabledWhileSending() {
        FormFixture f(towardsPeer(Peer::Answers));
        typeLine(f, u"太郎"_s, u"127.0.0.1"_s, u"x"_s);
        QList<bool> duringSend;
        // The hold runs while the send is in progress, so this records Button1's state during the
        // send.
        f.hold.during = [&] { duringSend.append(f.ui().Button1->isEnabled()); };
        f.ui().Button1->click();
        QCOMPARE(duringSend, QList<bool>{false});
    }

    // A second send while the first waits for its reply is refused through the failure
    // path; the first completes with its own line.
    void secondSendDuringFirstIsRefused() {
        // A plain server that does not reply until the whole first frame has arrived, keeping the
        // first send open while the second is tried.
        QTcpServer slowPeer;
        QVERIFY(slowPeer.listen(QHostAddress::LocalHost));
        NetworkOptions network = noListener();
        network.sendPort = slowPeer.serverPort();
        FormFixture f(network);
        typeLine(f, u"太郎"_s, u"127.0.0.1"_s, u"first"_s);

        QByteArray arrived;
        QPointer<QTcpSocket> connection;
        connect(&slowPeer, &QTcpServer::newConnection, this, [&] {
            connection = slowPeer.nextPendingConnection();
            connect(connection, &QTcpSocket::readyRead, this, [&] {
                arrived += connection->readAll();
                // readyRead can deliver the frame in pieces, so it waits until the bytes read so
                // far end with the line's last word.
                if (!arrived.endsWith("first"))
                    return;
                // The user types the next line and presses send while the first is open.
                f.ui().Edit1->setText(u"second"_s);
                // Typing the next line re-enables Button1 even while the first send is open, so
                // this click is not ignored.
                QVERIFY(f.ui().Button1->isEnabled());
                f.ui().Button1->click();
                // Sixteen bytes, "OK" then 14 blanks, followed by a disconnect, let the first send
                // finish normally.
                connection->write("OK" + QByteArray(14, ' '));
                connection->disconnectFromHost();
            });
        });

        f.ui().Button1->click();

        QCOMPARE(f.dialogs.shown, QList<ShownBox>{message(NotFound)});
        const QByteArray text = QStringEncoder("Shift_JIS").encode(u"太郎 > first"_s);
        // The frame is "0000", the byte count padded to four digits, then the Shift_JIS text. "太郎
        // > first" is 4 + 3 + 5 = 12 bytes, so the frame starts "00000012".
        QCOMPARE(arrived, "0000" + QByteArray::number(text.size()).rightJustified(4, '0') + text);
        QCOMPARE(f.memoLines(), QStringList{u"<< first"_s});
        QCOMPARE(f.ui().Edit1->text(), u"second"_s); // the next line stays
        // The client is no longer busy, so a later send would not be refused.
        QVERIFY(!f.form->NMMsg1->isBusy());
        QCOMPARE(f.statuses.last(), QString());
    }

    void receipt_data() {
        QTest::addColumn<bool>("notify");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("edit3");
        QTest::addColumn<QList<ShownBox>>("boxes");
        QTest::newRow("notice, sender withheld")
            << true << QString() << u"非通知"_s << QList<ShownBox>{message(NewMessage)};
        QTest::newRow("notice, sender address")
            << true << u"192.0.2.9"_s << u"192.0.2.9"_s << QList<ShownBox>{message(NewMessage)};
        QTest::newRow("no notice")
            << false << u"192.0.2.9"_s << u"192.0.2.9"_s << QList<ShownBox>{};
    }

    void receipt() {
        QFETCH(bool, notify);
        QFETCH(QString, from);
        FormFixture f;
        f.form->Live.NotifyOnReceipt = notify;
        // The CRLF splits the message into two pane lines. Edit3 shows the sender address, or the
        // withheld text when it is empty.
        f.form->NMMSGServ1MSG(from, u"花子 > やあ\r\n二行目"_s);
        QTEST(f.ui().Edit3->text(), "edit3");
        QCOMPARE(f.memoLines(), (QStringList{u"花子 > やあ"_s, u"二行目"_s}));
        QTEST(f.dialogs.shown, "boxes");
        // NoticeOpen is false again once the box has been shown.
        QVERIFY(!f.form->NoticeOpen);
    }

    // However many messages arrive, the pane keeps the newest whole lines within its limits.
    void paneKeepsTheNewestLines_data() {
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("linesEach");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<int>("shownEvery"); // messages between turns of the event loop
        const int lines = ConversationPane::MaxLines;
        // Enough 9,000-character lines to reach about twice the character limit: with a limit of
        // 90,000, 20 lines. shownEvery 0 means the event loop never turns until the end.
        const int longest = 2 * ConversationPane::MaxCharacters / 9000;
        QTest::newRow("short lines past the line limit, one burst") << lines + 700 << 1 << 20 << 0;
        QTest::newRow("short lines past the line limit, shown one by one")
            << lines + 700 << 1 << 20 << 1;
        QTest::newRow("three-line messages") << lines / 2 << 3 << 10 << 7;
        QTest::newRow("longest lines past the character limit, one burst")
            << longest << 1 << 9000 << 0;
        QTest::newRow("longest lines past the character limit, in bursts")
            << longest << 1 << 9000 << 10;
    }

    void paneKeepsTheNewestLines() {
        QFETCH(int, messages);
        QFETCH(int, linesEach);
        QFETCH(int, lineLength);
        QFETCH(int, shownEvery);
        FormFixture f;
        f.form->Live.NotifyOnReceipt = false;
        // Line n.l starts "n.l " and is padded with x to lineLength. leftJustified pads but never
        // truncates, so 20 gives "12.0 " plus 15 x's. Lines are joined with CRLF as a peer sends
        // them.
        const auto message = [&](int n) {
            QStringList lines;
            for (int line = 0; line < linesEach; ++line)
                lines << u"%1.%2 "_s.arg(n).arg(line).leftJustified(lineLength, u'x');
            return lines.join(u"\r\n"_s);
        };
        for (int n = 0; n < messages; ++n) {
            f.form->NMMSGServ1MSG(u"192.0.2.9"_s, message(n));
            // memoLines is called here only for its side effect of turning the event loop, so the
            // pane is trimmed between bursts.
            if (shownEvery && n % shownEvery == 0)
                f.memoLines();
        }

        const QStringList lines = f.memoLines();
        const QPlainTextEdit &pane = *f.ui().Memo1;
        QVERIFY(pane.blockCount() <= ConversationPane::MaxLines);
        QVERIFY(pane.document()->characterCount() <= ConversationPane::MaxCharacters);
        // Fewer lines than were sent proves that trimming happened.
        QVERIFY(pane.blockCount() < messages * linesEach);
        QCOMPARE(lines.last(), message(messages - 1).split(u"\r\n"_s).last());
        // What is left starts at a whole line and runs on without a gap.
        const QString firstNumber = lines.first().section(u' ', 0, 0);
        const int firstMessage = firstNumber.section(u'.', 0, 0).toInt();
        const int firstLine = firstNumber.section(u'.', 1, 1).toInt();
        QCOMPARE(lines.first(), message(firstMessage).split(u"\r\n"_s).at(firstLine));
        QCOMPARE(lines.size(), (messages - firstMessage) * linesEach - firstLine);
    }

    void receiptsWhileNoticeIsOpen() {
        NetworkOptions network = noListener();
        // A real listener on a free loopback port, so receipts travel through sockets into
        // NMMSGServ1.
        network.listen = true;
        network.listenAddress = QHostAddress::LocalHost;
        network.listenPort = 0;
        FormFixture f(network);
        f.form->Live.NotifyOnReceipt = true;
        const quint16 port = f.form->NMMSGServ1->serverPort();
        auto post = [port](const QString &from, const QString &text) {
            TNMMsg client;
            client.Host = u"127.0.0.1"_s;
            client.Port = port;
            client.FromName = from;
            client.PostIt(text);
        };
        bool noticeWasOpen = false;
        // Runs while the notice for the first receipt is shown. Two more receipts arrive and reach
        // the pane before the notice closes, yet only one box is expected for all three.
        f.dialogs.onShow = [&](const ShownBox &) {
            noticeWasOpen = f.form->NoticeOpen;
            post(u"192.0.2.2"_s, u"second"_s);
            post(u"192.0.2.3"_s, u"third"_s);
            QTRY_COMPARE(f.memoLines().size(), 3);
        };

        post(QString(), u"first"_s);

        QTRY_COMPARE(f.memoLines(), (QStringList{u"first"_s, u"second"_s, u"third"_s}));
        QVERIFY(noticeWasOpen);
        QCOMPARE(f.dialogs.shown, QList<ShownBox>{message(NewMessage)});
        // Edit3 shows the sender of the last receipt.
        QCOMPARE(f.ui().Edit3->text(), u"192.0.2.3"_s);
        QVERIFY(!f.form->NoticeOpen);
    }

    void noticeBringsHiddenWindowBack() {
        FormFixture f;
        f.form->Live.NotifyOnReceipt = true;
        // With ShowAfterNotice, a hidden window stays hidden while the notice shows and becomes
        // visible after it.
        f.form->Live.ShowAfterNotice = true;
        bool visibleDuringNotice = true;
        f.dialogs.onShow = [&](const ShownBox &) { visibleDuringNotice = f.form->isVisible(); };
        f.form->NMMSGServ1MSG(QString(), u"x"_s);
        QVERIFY(!visibleDuringNotice);
        QVERIFY(f.form->isVisible());
    }

    void enterPressesSendOnlyWhileEnabled_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("Edit1, enabled") << u"Edit1"_s << true;
        QTest::newRow("Edit1, disabled") << u"Edit1"_s << false;
        QTest::newRow("Edit2, enabled") << u"Edit2"_s << true;
        QTest::newRow("ComboBox3, enabled") << u"ComboBox3"_s << true;
        QTest::newRow("ComboBox3, disabled") << u"ComboBox3"_s << false;
    }

    void enterPressesSendOnlyWhileEnabled() {
        QFETCH(QString, control);
        QFETCH(bool, enabled);
        FormFixture f; // no own name: a send that runs shows the own-name message
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        // Only a change of Edit1 enables Button1, so the disabled rows press Return with Button1
        // still disabled as the window opened.
        if (enabled)
            f.ui().Edit1->setText(u"x"_s);
        QWidget *target = f.form->findChild<QWidget *>(control);
        // A combo box's keys go to its line edit, so focus and the key click go there.
        if (auto *combo = qobject_cast<QComboBox *>(target))
            target = combo->lineEdit();
        target->setFocus();

        QTest::keyClick(target, Qt::Key_Return);

        QCOMPARE(f.dialogs.texts(), enabled ? QStringList{NameMissing} : QStringList{});
    }

    void clicksClearTheStatusLine_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("clears");
        QTest::newRow("Edit1") << u"Edit1"_s << QPoint(5, 5) << true;
        QTest::newRow("Edit2") << u"Edit2"_s << QPoint(5, 5) << true;
        QTest::newRow("ComboBox3 text") << u"ComboBox3"_s << QPoint(5, 5) << true;
        // Both points are in ClientArea's coordinates: one on the bare background, one inside the
        // network frame.
        QTest::newRow("window background") << u"ClientArea"_s << QPoint(200, 50) << true;
        QTest::newRow("inside the network frame") << u"ClientArea"_s << QPoint(560, 320) << true;
        QTest::newRow("a label") << u"Label2"_s << QPoint(2, 2) << false;
        QTest::newRow("the pane") << u"Memo1"_s << QPoint(20, 20) << false;
    }

    void clicksClearTheStatusLine() {
        QFETCH(QString, control);
        QFETCH(QPoint, at);
        FormFixture f;
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        f.form->showStatusText(u"接続先が見つかりませんでした"_s);
        QWidget *target = f.form->findChild<QWidget *>(control);
        if (auto *combo = qobject_cast<QComboBox *>(target))
            target = combo->lineEdit();
        // A QPlainTextEdit receives mouse clicks on its viewport, not on the widget itself.
        if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
            target = memo->viewport();

        QTest::mouseClick(target, Qt::LeftButton, {}, at);

        QTEST(f.status().isEmpty(), "clears");
    }
};

// QTEST_MAIN creates the application object and runs the slots in order; the moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(ConversationTest)
#include "tst_conversation.moc"
