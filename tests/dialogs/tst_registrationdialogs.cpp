/*
 * Tests two small settings dialogs: TForm5, which edits the own name in the window section and
 * passes each stored name to a callback, and TForm8, which edits a host and a link flag in the
 * server section. Both open over a plain owner widget with a FakeDialogs recorder and are held in
 * one QPointer, so the shared control and field helpers work on whichever is open. init clears the
 * store, the recorded boxes and the collected names, and cleanup deletes a form still open. Each
 * test checks what got stored, which boxes were recorded and how the dialog may be left.
 */
#include "settings/dialogs/tform5.h"
#include "settings/dialogs/tform8.h"
#include "support/fakedialogs.h"
#include "support/settingsfixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

namespace {
const QString F1 = Stored::Section::Window;
const QString F8 = Stored::Section::Server;
} // namespace

class TestRegistrationDialogs : public QObject {
    Q_OBJECT

    SettingsFixture m_settings;
    FakeDialogs m_dialogs;
    QWidget m_owner;
    QStringList m_ownNames; // what the main window's own-name box was set to
    // Typed as QDialog so either form fits, and null once the open one deletes itself.
    QPointer<QDialog> m_form;

    TForm5 *openName() {
        auto *form =
            new TForm5(&m_owner, m_dialogs, [this](const QString &name) { m_ownNames << name; });
        m_form = form;
        form->show();
        return form;
    }
    TForm8 *openServer() {
        auto *form = new TForm8(&m_owner, m_dialogs);
        m_form = form;
        form->show();
        return form;
    }
    template <class T> T *control(const char *name) {
        T *found = m_form->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QLineEdit *field() { return control<QLineEdit>("Edit1"); }
    void retype(const QString &text) {
        field()->selectAll();
        QTest::keyClick(field(), Qt::Key_Delete);
        for (const QChar c : text) // any text, as the keyboard's input delivers it
            QTest::sendKeyEvent(QTest::Click, field(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

private Q_SLOTS:
    void init() {
        m_settings.clear();
        m_dialogs = FakeDialogs();
        m_ownNames.clear();
    }
    void cleanup() { delete m_form; }

    void nameDialogStoresAndSetsTheOwnName_data();
    void nameDialogStoresAndSetsTheOwnName();
    void enterInNameFieldClosesWithoutStoring();
    void nameDialogCaptionCloseStoresNothing();
    void failedNameWriteLeavesTheOwnNameBox();
    void serverDialogLoads_data();
    void serverDialogLoads();
    void serverDialogStoresHostAndFlag();
    void serverDialogOkStoresNothing();
    void serverDialogShowsReadErrors();
};

void TestRegistrationDialogs::nameDialogStoresAndSetsTheOwnName_data() {
    QTest::addColumn<QString>("name");
    // A space and quotes are stored and passed on unchanged.
    QTest::newRow("name") << QStringLiteral("山田 \"taro\"");
    // Emptying the field is stored too and passed on as an empty name.
    QTest::newRow("emptied") << QString();
}

void TestRegistrationDialogs::nameDialogStoresAndSetsTheOwnName() {
    QFETCH(QString, name);
    m_settings.prepare(F1, {QStringLiteral("\"MyName\"=\"old name\"")});
    openName();
    QCOMPARE(m_form->size(), QSize(423, 118));
    const QFont captionFont = control<QLabel>("Label3")->font(); // bold, still the form's 12 px
    QVERIFY(captionFont.bold());
    QCOMPARE(captionFont.pixelSize(), 12);
    QCOMPARE(field()->text(), QStringLiteral("old name"));
    QPushButton *store = control<QPushButton>("Button1");
    // The store button starts disabled until the field is edited.
    QVERIFY(!store->isEnabled());

    retype(name);
    QVERIFY(store->isEnabled());
    store->click();

    QCOMPARE(m_settings.stored(Stored::OwnName), name);
    QCOMPARE(m_ownNames, QStringList{name});
    // After storing, the button is disabled again and the dialog stays open.
    QVERIFY(!store->isEnabled());
    QVERIFY(m_form->isVisible());
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestRegistrationDialogs::enterInNameFieldClosesWithoutStoring() {
    openName();
    QTest::keyClicks(field(), QStringLiteral("typed"));
    QTest::keyClick(field(), Qt::Key_Escape); // does not close
    QVERIFY(m_form->isVisible());
    // Return closes the name dialog without storing or calling back; Escape above did not close
    // it.
    QTest::keyClick(field(), Qt::Key_Return);

    QTRY_VERIFY(m_form.isNull());
    QCOMPARE(m_settings.stored(Stored::OwnName), SettingsFixture::missing());
    QVERIFY(m_ownNames.isEmpty());
}

void TestRegistrationDialogs::nameDialogCaptionCloseStoresNothing() {
    openName();
    // Unlike the gate and the preferences dialog, this one has a caption close button; closing
    // through it stores nothing.
    QVERIFY(m_form->windowFlags() & Qt::WindowCloseButtonHint);
    retype(QStringLiteral("typed"));
    QVERIFY(m_form->close());
    QTRY_VERIFY(m_form.isNull());
    QCOMPARE(m_settings.stored(Stored::OwnName), SettingsFixture::missing());
    QVERIFY(m_ownNames.isEmpty());
}

void TestRegistrationDialogs::failedNameWriteLeavesTheOwnNameBox() {
    openName();
    retype(QStringLiteral("new"));
    // With writes failing, the error names 'MyName', the callback is not called and the dialog
    // stays open.
    m_settings.breakStore();
    control<QPushButton>("Button1")->click();

    QCOMPARE(m_dialogs.texts(), QStringList{QStringLiteral("'MyName' の設定に失敗しました")});
    QVERIFY(m_ownNames.isEmpty());
    QVERIFY(m_form->isVisible());
}

void TestRegistrationDialogs::serverDialogLoads_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("ticked");

    // An empty store gives an empty host and the link box unticked.
    QTest::newRow("empty store") << QStringList() << QString() << false;
    QTest::newRow("host, link on")
        << QStringList{QStringLiteral("\"HOST\"=\"server1\""), QStringLiteral("\"CB\"=\"1\"")}
        << QStringLiteral("server1") << true;
    QTest::newRow("host, link off")
        << QStringList{QStringLiteral("\"HOST\"=\"10.0.0.5\""), QStringLiteral("\"CB\"=\"0\"")}
        << QStringLiteral("10.0.0.5") << false;
}

void TestRegistrationDialogs::serverDialogLoads() {
    QFETCH(QStringList, values);
    QFETCH(QString, host);
    QFETCH(bool, ticked);
    if (!values.isEmpty())
        m_settings.prepare(F8, values);
    openServer();

    QCOMPARE(m_form->size(), QSize(511, 198));
    QCOMPARE(field()->text(), host);
    QCOMPARE(control<QCheckBox>("CheckBox1")->isChecked(), ticked);
    // The store button starts disabled after loading.
    QVERIFY(!control<QPushButton>("Button2")->isEnabled());
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestRegistrationDialogs::serverDialogStoresHostAndFlag() {
    openServer();
    QPushButton *store = control<QPushButton>("Button2");
    // Ticking alone enables storing; the untouched empty host is written as empty text along with
    // the flag "1".
    control<QCheckBox>("CheckBox1")->click();
    QVERIFY(store->isEnabled());
    store->click();
    QCOMPARE(m_settings.stored(Stored::ServerHost), QString());
    QCOMPARE(m_settings.stored(Stored::ServerLinkEnabled), QStringLiteral("1"));
    QVERIFY(!store->isEnabled());

    // Leading and trailing spaces reach the store untrimmed.
    retype(QStringLiteral(" host-2 "));
    QVERIFY(store->isEnabled());
    store->click();
    QCOMPARE(m_settings.stored(Stored::ServerHost), QStringLiteral(" host-2 "));
    QVERIFY(m_form->isVisible());
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestRegistrationDialogs::serverDialogOkStoresNothing() {
    openServer();
    retype(QStringLiteral("typed"));
    QTest::keyClick(field(), Qt::Key_Return); // no default button: Enter does nothing
    QTest::keyClick(field(), Qt::Key_Escape);
    QVERIFY(m_form->isVisible());
    // Button1 closes the dialog and stores nothing that was typed.
    control<QPushButton>("Button1")->click();
    QTRY_VERIFY(m_form.isNull());
    QCOMPARE(m_settings.stored(Stored::ServerHost), SettingsFixture::missing());
}

void TestRegistrationDialogs::serverDialogShowsReadErrors() {
    // HOST stored as hex data fails to read; loading stops there, so CB's "1" never ticks the box.
    m_settings.prepare(F8, {QStringLiteral("\"HOST\"=hex:41,00"), QStringLiteral("\"CB\"=\"1\"")});
    openServer();
    QCOMPARE(m_dialogs.texts(), QStringList{QStringLiteral("'HOST' のデータ型が不正です")});
    QVERIFY(m_form->isVisible());
    QVERIFY(!control<QCheckBox>("CheckBox1")->isChecked()); // loading stopped before CB
}

QTEST_MAIN(TestRegistrationDialogs)
#include "tst_registrationdialogs.moc"
