// The client as a screen reader meets it: the real AT-SPI registry on a private session
// bus, the client on an X server of its own with its accessibility bridge on, and a small
// pyatspi client (atspi_reader.py) that reads the windows, sends a message to a peer in
// another network namespace through AT-SPI alone and is told of the answer. Skipped
// without Xvfb, dbus-daemon, at-spi-bus-launcher or python3-pyatspi.

#include "desktopsession.h"
#include "peernamespace.h"
#include "support/processoutput.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString Python = u"/usr/bin/python3"_s;
const QString BusLauncher = u"/usr/libexec/at-spi-bus-launcher"_s;
const QString NearAddress = u"10.72.0.1"_s;
const QString FarAddress = u"10.72.0.2"_s;

QString program(const QString &relativePath) {
    return qEnvironmentVariable("MIREVO_BINARY_DIR") + u"/"_s + relativePath;
}

QString readerScript() {
    return qEnvironmentVariable("MIREVO_SOURCE_DIR") + u"/tests/e2e/atspi_reader.py"_s;
}

bool havePyatspi() {
    QProcess python;
    python.start(Python, {u"-c"_s, u"import pyatspi"_s});
    return python.waitForFinished(20'000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

// Waits for the program to end; its remaining output is collected.
bool finished(Output &program, int timeout) {
    const bool done = program.process.waitForFinished(timeout);
    program.text += QString::fromUtf8(program.process.readAll());
    return done && program.process.exitStatus() == QProcess::NormalExit;
}

} // namespace

class E2eAccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopSession> m_session;
    PeerNamespace m_peer;
    QProcess m_client;

    void startReader(Output &reader, const QStringList &arguments) {
        reader.process.setProcessEnvironment(m_session->environment());
        reader.start(QStringList{Python, readerScript()} + arguments);
    }

    QString read(const QStringList &arguments) {
        Output reader;
        startReader(reader, arguments);
        if (!finished(reader, 90'000))
            return u"(did not finish) "_s + reader.text;
        return reader.text;
    }

    // X, a session bus with the AT-SPI bus launcher, and the client with its accessibility
    // bridge on; true once the client's window is up.
    bool startDesktop() {
        DesktopSession::stop(m_client);
        m_session = std::make_unique<DesktopSession>();
        if (!m_session->startX() || m_session->startSessionBus().isEmpty())
            return false;
        m_session->startProgram(BusLauncher, {u"--launch-immediately"_s});
        // No notice box: the receipt is heard from the pane alone.
        m_session->store(u"F3"_s, u"CK"_s, u"0"_s);

        QProcessEnvironment environment = m_session->environment();
        environment.insert(u"QT_ACCESSIBILITY"_s, u"1"_s);
        environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        m_client.setProcessEnvironment(environment);
        m_client.setProcessChannelMode(QProcess::ForwardedChannels);
        m_client.start(program(u"app/mirevo"_s), {});
        return m_client.waitForStarted() &&
               !m_session->waitForWindow(DesktopSession::MainCaption).isEmpty();
    }

private Q_SLOTS:
    void initTestCase() {
        if (!DesktopSession::have(u"Xvfb"_s) || !DesktopSession::have(u"dbus-daemon"_s) ||
            !QFile::exists(BusLauncher) || !havePyatspi())
            QSKIP("needs Xvfb, dbus-daemon, at-spi-bus-launcher and python3-pyatspi");
        QVERIFY(m_peer.start(u"a11ynear"_s, NearAddress + u"/24"_s, u"02:00:00:00:72:01"_s,
                             u"a11yfar"_s, FarAddress + u"/24"_s));
        // Other tests of the machine start and stop X servers too, and one may take the
        // display socket of ours as it starts: the desktop is then started anew.
        bool started = false;
        for (int attempt = 0; attempt < 3 && !started; ++attempt)
            started = startDesktop();
        QVERIFY(started);
    }

    void cleanupTestCase() {
        DesktopSession::stop(m_client);
        m_session.reset();
    }

    // Every control a screen reader lands on in the main window has a name, and the
    // fields are named by their labels.
    void readsTheMainWindow() {
        const QString reading = read({u"read"_s});
        qInfo().noquote() << "main window as read over AT-SPI:\n" << reading;
        QVERIFY2(reading.contains(u"[frame] 'Mirevo For Windows クライアント'"_s),
                 qPrintable(reading));
        QVERIFY2(!reading.contains(u"UNNAMED"_s), qPrintable(reading));
        // A combo box's own name is its text; the label tied to it names it.
        for (const QString &expected :
             {u"\\[text\\] '自分の名前'"_s, u"\\[combo box\\] .* labelled-by '相手先ホスト名'"_s,
              u"\\[text\\] '相手先ホスト名'"_s, u"\\[text\\] 'メッセージのやり取り'"_s,
              u"\\[text\\] 'ﾒｯｾｰｼﾞ'"_s, u"\\[combo box\\] '9' labelled-by '文字サイズ'"_s})
            QVERIFY2(reading.contains(QRegularExpression(expected)), qPrintable(expected));
    }

    void menuCommandsAnswerAtOnce_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("closeButton");
        QTest::addColumn<QString>("expected"); // a line of the dialog's reading
        QTest::newRow("preferences") << u"詳細設定(S)"_s << u"プリファレンス(P)"_s << u"閉じる"_s
                                     << u"[password text] '確認' labelled-by 'Verify'"_s;
        QTest::newRow("start-up") << u"メインメニュー(M)"_s << u"スタートアップ(S)"_s << u"OK"_s
                                  << u"[radio button] '起動する'"_s;
        QTest::newRow("name") << u"アドレス帳(A)"_s << u"ユーザー登録(U)"_s << u"閉じる"_s
                              << u"[text] '名前' labelled-by '名前'"_s;
        QTest::newRow("server") << u"ホスト設定(H)"_s << u"設定(S)"_s << u"OK"_s
                                << u"[text] 'サーバー名' labelled-by 'サーバー名'"_s;
        QTest::newRow("address book")
            << u"アドレス帳(A)"_s << u"開く(O)"_s << u"閉じる"_s << u"[text] 'ホスト 10'"_s;
        QTest::newRow("history") << u"履歴(R)"_s << u"履歴を表示(V)"_s << u"閉じる(C)"_s
                                 << u"[table] '履歴の一覧'"_s;
        QTest::newRow("version") << u"情報(I)"_s << u"バージョン情報(V)"_s << u"OK"_s
                                 << u"'プログラムのアイコン'"_s;
    }

    // Choosing a menu item over AT-SPI is answered before the dialog it opens is closed;
    // the dialog is then read and left through its button, over AT-SPI too.
    void menuCommandsAnswerAtOnce() {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QString, closeButton);
        const QString reading = read({u"menu"_s, menu, item, closeButton});
        qInfo().noquote() << item << "as read over AT-SPI:\n" << reading;
        QVERIFY2(reading.contains(u"returned after"_s), qPrintable(reading));
        QVERIFY2(!reading.contains(u"UNNAMED"_s), qPrintable(reading));
        QVERIFY2(reading.contains(u"[dialog] "_s), qPrintable(reading));
        QFETCH(QString, expected);
        QVERIFY2(reading.contains(expected), qPrintable(expected));
    }

    // The fields are set and "送信" pressed through AT-SPI alone; the peer receives the
    // line and answers. The screen-reader client is told of the answer twice: as text
    // inserted into the conversation pane (spoken while the pane has the focus) and as a
    // notification that appears (spoken wherever the focus is).
    void sendsAndHearsTheAnswer() {
        Output peer;
        peer.start(m_peer.inside({program(u"tools/mirevo-msg"_s), u"listen"_s}));
        QVERIFY2(saysListening(peer, 20'000), qPrintable(peer.text));

        Output reader;
        startReader(reader,
                    {u"converse"_s, FarAddress, u"読み上げ"_s, u"こんにちは"_s, u"お返事です"_s});
        QTRY_VERIFY2_WITH_TIMEOUT(reader.text.contains(u"sent"_s), qPrintable(reader.text), 60'000);
        QTRY_VERIFY2_WITH_TIMEOUT(peer.text.contains(u"読み上げ > こんにちは"_s),
                                  qPrintable(peer.text), 30'000);

        QVERIFY(PeerNamespace::run(m_peer.inside(
            {program(u"tools/mirevo-msg"_s), u"send"_s, NearAddress, u"相手 > お返事です"_s})));
        QVERIFY2(finished(reader, 90'000), qPrintable(reader.text));
        qInfo().noquote() << "receipt as heard over AT-SPI:\n" << reader.text;
        QVERIFY2(reader.process.exitCode() == 0, qPrintable(reader.text));
        QVERIFY2(reader.text.contains(u"by [text] 'メッセージのやり取り'"_s),
                 qPrintable(reader.text));
        QVERIFY2(reader.text.contains(u"by [notification] '相手 > お返事です'"_s),
                 qPrintable(reader.text));
    }
};

QTEST_GUILESS_MAIN(E2eAccessibilityTest)
#include "tst_e2e_accessibility.moc"
