/*
 * Tests how the XDG autostart entry is written: how entryText quotes and escapes the executable in
 * Exec and TryExec, and that a written entry passes desktop-file-validate. It also checks that
 * enable creates or replaces a single file, that disable removes it, that a failed write throws
 * AutostartError naming the file, and where the default entry path lies. Every test writes into a
 * temporary directory by passing an explicit path to XdgAutostart.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QtTest>

class TestAutostart : public QObject {
    Q_OBJECT

private:
    // Returns the first whole line starting with "key=", or an empty array if none does. The "="
    // keeps a key from matching a longer key with the same beginning.
    static QByteArray line(const QByteArray &entry, const QByteArray &key) {
        for (const QByteArray &line : entry.split('\n'))
            if (line.startsWith(key + '='))
                return line;
        return {};
    }

    // Empty when the file cannot be opened, so a missing entry compares unequal to any real text.
    static QByteArray contents(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    // Exec takes the path as one argument: quoted when it holds reserved characters,
    // with the quoting escapes and then the string escapes of a desktop entry. TryExec names
    // the same file as a plain string, so that the session skips the entry once the program
    // is gone.
    void execNamesTheExecutable_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QByteArray>("exec");
        QTest::addColumn<QByteArray>("tryExec");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/mirevo")
                               << QByteArray("Exec=/usr/bin/mirevo")
                               << QByteArray("TryExec=/usr/bin/mirevo");
        QTest::newRow("space") << QStringLiteral("/opt/My Apps/mirevo")
                               << QByteArray("Exec=\"/opt/My Apps/mirevo\"")
                               << QByteArray("TryExec=/opt/My Apps/mirevo");
        // The quote is escaped to \" for Exec quoting, then the string escape doubles that
        // backslash, giving \\" inside the quotes. TryExec keeps the quote unchanged.
        QTest::newRow("quote") << QStringLiteral("/opt/a\"b/mirevo")
                               << QByteArray(R"(Exec="/opt/a\\"b/mirevo")")
                               << QByteArray(R"(TryExec=/opt/a"b/mirevo)");
        QTest::newRow("dollar") << QStringLiteral("/opt/$HOME/mirevo")
                                << QByteArray(R"(Exec="/opt/\\$HOME/mirevo")")
                                << QByteArray("TryExec=/opt/$HOME/mirevo");
        QTest::newRow("backslash")
            << QStringLiteral("/opt/a\\b/mirevo") << QByteArray(R"(Exec="/opt/a\\\\b/mirevo")")
            << QByteArray(R"(TryExec=/opt/a\\b/mirevo)");
        // % is doubled to %% and needs no quoting; TryExec keeps a single %.
        QTest::newRow("percent") << QStringLiteral("/opt/100%/mirevo")
                                 << QByteArray("Exec=/opt/100%%/mirevo")
                                 << QByteArray("TryExec=/opt/100%/mirevo");
        // Non-ASCII characters pass through unquoted in both keys.
        QTest::newRow("japanese") << QStringLiteral("/home/山田/mirevo")
                                  << QByteArray("Exec=/home/山田/mirevo")
                                  << QByteArray("TryExec=/home/山田/mirevo");
    }

    void execNamesTheExecutable() {
        QFETCH(QString, executable);
        QFETCH(QByteArray, exec);
        QFETCH(QByteArray, tryExec);
        const QByteArray entry = XdgAutostart::entryText(executable);
        QCOMPARE(line(entry, "Exec"), exec);
        QCOMPARE(line(entry, "TryExec"), tryExec);
        // The group header must be the very first line, and Type must be a whole line of its own.
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
    }

    // The entry as written passes the desktop entry validator, quoting and escapes included.
    void entryIsValid() {
        const QString validator =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (desktop-file-utils)");
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("autostart/mirevo.desktop"));
        // Space, percent and quotes in one path exercise every escape at once. The autostart
        // directory does not exist yet, so enable has to create it.
        XdgAutostart(path).enable(QStringLiteral("/opt/My Apps/100% \"mirevo\""));
        QProcess validate;
        // Merged so that anything the validator prints lands in output.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {path});
        QVERIFY(validate.waitForFinished(20000));
        const QByteArray output = validate.readAll();
        QVERIFY2(validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0,
                 output.constData());
        // An exit code of 0 is not enough; any printed message also fails the test.
        QVERIFY2(output.isEmpty(), output.constData());
    }

    void enableCreatesAndReplaces() {
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("config/autostart/mirevo.desktop"));
        XdgAutostart autostart(path);
        QVERIFY(!autostart.isEnabled());

        autostart.enable(QStringLiteral("/usr/bin/mirevo"));
        QVERIFY(autostart.isEnabled());
        autostart.enable(QStringLiteral("/opt/mirevo/mirevo"));
        // The second enable replaces the content rather than appending to it.
        QCOMPARE(contents(path), XdgAutostart::entryText(QStringLiteral("/opt/mirevo/mirevo")));
        // Hidden files are listed too, so a leftover file from writing would be caught.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("mirevo.desktop")});

        autostart.disable();
        QVERIFY(!autostart.isEnabled());
        // A second disable, with no entry left, must pass without error.
        autostart.disable();
    }

    void failedWriteNamesTheFile() {
        QTemporaryDir home;
        // A plain file named "autostart" sits where the directory is needed, so creating the entry
        // must fail.
        QFile blocker(home.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = home.filePath(QStringLiteral("autostart/mirevo.desktop"));
        XdgAutostart autostart(path);
        try {
            autostart.enable(QStringLiteral("/usr/bin/mirevo"));
            QFAIL("no error");
        } catch (const AutostartError &error) {
            // what() holds UTF-8: the path followed by " に書き込めません".
            QCOMPARE(QString::fromUtf8(error.what()), path + QStringLiteral(" に書き込めません"));
        }
    }

    void defaultEntryFollowsXdgConfigHome() {
        QTemporaryDir home;
        // The variable stays set for the rest of the process; defaultEntryPath reads it here.
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        QCOMPARE(XdgAutostart::defaultEntryPath(),
                 home.filePath(QStringLiteral("autostart/mirevo.desktop")));
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
