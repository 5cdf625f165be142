/*
 * Tests the TForm4 autostart dialog against fake dialogs and a settings fixture. It covers which
 * radio button the stored AutostartChoice selects, and that closing stores the choice and writes
 * or removes the autostart entry. A failed write must show an error and keep the dialog open, and
 * an out-of-range stored choice must end the program with 255. init() clears settings, boxes and
 * recorded terminations, and the termination callback records each exit status together with the
 * boxes shown up to that moment.
 */
#include "platform/autostart.h"
#include "settings/dialogs/tform4.h"
#include "support/fakedialogs.h"
#include "support/settingsfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QtTest>

#include <optional>

class TestForm4 : public QObject {
    Q_OBJECT

private:
    SettingsFixture m_settings;
    FakeDialogs m_dialogs;
    // Statuses passed to the form's termination callback, in call order.
    QList<int> m_terminations;
    // The boxes shown at the moment of termination, kept apart from any shown later.
    QStringList m_boxesAtTermination;

    // Read from XDG_CONFIG_HOME, the same variable that XdgAutostart::defaultEntryPath follows.
    QString autostartFolder() const {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart");
    }
    QString entryPath() const { return autostartFolder() + QStringLiteral("/mirevo.desktop"); }

    // The form has no parent. The QPointer becomes null once the form is deleted after closing,
    // which closeByOk waits for.
    QPointer<TForm4> open(Autostart &autostart) {
        auto *form = new TForm4(m_dialogs, autostart, nullptr, [this](int status) {
            m_terminations.append(status);
            m_boxesAtTermination = m_dialogs.texts();
        });
        form->show();
        return form;
    }

    // Button 0 means "do not start" (removes the entry) and button 1 means "start" (writes it), as
    // the tests below show.
    static void choose(TForm4 *form, int index) {
        form->findChild<QRadioButton *>(QStringLiteral("RadioGroup1Item%1").arg(index))->click();
    }

    // Clicks OK and waits until the form has deleted itself.
    static void closeByOk(QPointer<TForm4> &form) {
        form->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        QTRY_VERIFY(form.isNull());
    }

    // Empty when nothing has been stored.
    std::optional<QString> storedChoice() const {
        return m_settings.storedValue(Stored::AutostartChoice);
    }

private Q_SLOTS:
    void init() {
        m_settings.clear();
        m_dialogs = FakeDialogs();
        m_terminations.clear();
        m_boxesAtTermination.clear();
    }

    // Values above 1 and non-numbers select 1; negative values select -1, meaning no button is
    // checked.
    void storedChoiceIsClamped_data() {
        QTest::addColumn<QString>("stored"); // null: nothing stored
        QTest::addColumn<int>("selected");
        QTest::newRow("nothing stored") << QString() << 1;
        QTest::newRow("0") << QStringLiteral("0") << 0;
        QTest::newRow("1") << QStringLiteral("1") << 1;
        QTest::newRow("5") << QStringLiteral("5") << 1;
        QTest::newRow("-1") << QStringLiteral("-1") << -1;
        QTest::newRow("-3") << QStringLiteral("-3") << -1;
        QTest::newRow("not a number") << QStringLiteral("abc") << 1;
    }

    void storedChoiceIsClamped() {
        QFETCH(QString, stored);
        QFETCH(int, selected);
        if (!stored.isNull())
            m_settings.store(Stored::AutostartChoice, stored);
        XdgAutostart autostart;
        QPointer<TForm4> form = open(autostart);
        QCOMPARE(form->itemIndex(), selected);
        QCOMPARE(form->findChild<QRadioButton *>(QStringLiteral("RadioGroup1Item0"))->isChecked(),
                 selected == 0);
        QCOMPARE(form->findChild<QRadioButton *>(QStringLiteral("RadioGroup1Item1"))->isChecked(),
                 selected == 1);
        // The form was never closed, so it is deleted directly.
        delete form;
    }

    void everyCloseRegisters_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << QStringLiteral("OK");
        QTest::newRow("Enter") << QStringLiteral("Enter");
        QTest::newRow("close button") << QStringLiteral("close button");
        QTest::newRow("Escape") << QStringLiteral("Escape");
    }

    // The first opening shows "起動する", so closing it in any way registers the program.
    void everyCloseRegisters() {
        QFETCH(QString, how);
        XdgAutostart autostart;
        QPointer<TForm4> form = open(autostart);
        // Enter reaches the default button; Escape and the window's close button must register the
        // program just as OK does.
        if (how == u"OK")
            form->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        else if (how == u"Enter")
            QTest::keyClick(form, Qt::Key_Return);
        else if (how == u"Escape")
            QTest::keyClick(form, Qt::Key_Escape);
        else
            form->close();
        QTRY_VERIFY(form.isNull());

        // The stored "1" and an entry for the running test binary, written exactly as entryText
        // produces it.
        QCOMPARE(storedChoice(), QStringLiteral("1"));
        QVERIFY(autostart.isEnabled());
        QFile entry(entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QCOMPARE(entry.readAll(), XdgAutostart::entryText(QCoreApplication::applicationFilePath()));
        // Success shows no box at all.
        QVERIFY(m_dialogs.shown.isEmpty());
    }

    void choosingTwiceLeavesOneEntry() {
        XdgAutostart autostart;
        for (int round = 0; round < 2; ++round) {
            QPointer<TForm4> form = open(autostart);
            choose(form, 1);
            closeByOk(form);
        }
        // Enabling the same path twice leaves exactly one file.
        QCOMPARE(QDir(autostartFolder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("mirevo.desktop")});
    }

    void notStartingRemovesTheEntry() {
        XdgAutostart autostart;
        autostart.enable(QStringLiteral("/usr/bin/mirevo"));
        QPointer<TForm4> form = open(autostart);
        choose(form, 0);
        closeByOk(form);
        QCOMPARE(storedChoice(), QStringLiteral("0"));
        QVERIFY(!QFile::exists(entryPath()));

        // With "0" now stored, closing again finds no entry; that must not produce an error box.
        form = open(autostart); // nothing to remove
        closeByOk(form);
        QVERIFY(m_dialogs.shown.isEmpty());
    }

    // The choice is stored, the error names the entry's file and the dialog stays open.
    void failedWriteAbandonsTheClose() {
        // The config folder is created first so that the blocker file can take the autostart
        // directory's place.
        QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
        QFile blocker(autostartFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        XdgAutostart autostart;
        QPointer<TForm4> form = open(autostart);
        form->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        // Exactly one box: an error naming the entry's path.
        QCOMPARE(m_dialogs.shown,
                 (QList<ShownBox>{
                     {ShownBox::Error, entryPath() + QStringLiteral(" に書き込めません"), {}, 0}}));
        QVERIFY(form->isVisible());
        // The choice is stored even though the entry could not be written.
        QCOMPARE(storedChoice(), QStringLiteral("1"));

        // With the blocker gone, the second OK writes the entry and closes the form.
        QVERIFY(QFile::remove(autostartFolder()));
        closeByOk(form);
        QVERIFY(autostart.isEnabled());
    }

    // Nothing selected: the notice, then the program ends with 255; the entry is untouched.
    void nothingSelectedEndsTheProgram() {
        // -3 is below the range and is clamped to -1, so no button is selected.
        m_settings.store(Stored::AutostartChoice, QStringLiteral("-3"));
        XdgAutostart autostart;
        autostart.enable(QStringLiteral("/usr/bin/mirevo"));
        const QByteArray entryBefore = XdgAutostart::entryText(QStringLiteral("/usr/bin/mirevo"));

        QPointer<TForm4> form = open(autostart);
        // Closing with nothing selected triggers the termination callback with 255.
        form->close();
        QCOMPARE(m_terminations, QList<int>{255});
        const QString notice = QStringLiteral("Iniファイル書き込み中、例外エラーが発生しました。");
        QCOMPARE(m_boxesAtTermination, QStringList{notice});
        // The notice is a plain message box, not an error.
        QCOMPARE(m_dialogs.shown.first().kind, ShownBox::Message);
        // The clamped value -1 is what gets stored back.
        QCOMPARE(storedChoice(), QStringLiteral("-1"));
        QFile entry(entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QCOMPARE(entry.readAll(), entryBefore);
        delete form;
    }
};

QTEST_MAIN(TestForm4)
#include "tst_form4.moc"
