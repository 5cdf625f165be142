/*
 * Drives the address book dialog TForm6 through its buttons, fields and keys and checks what it
 * shows, what it stores and which destination it hands back. Before each test, init empties the
 * settings store and resets the fake dialogs and the list of destinations. Each test opens a fresh
 * book with open(), which records every call of the book's destination callback as a (host, name)
 * pair. Stored values are checked through the settings fixture by name "EDn". One test lowers this
 * process's file size limit so that a registration fails partway through its writes.
 */
#include "addressbook/tform6.h"
#include "settings/settingsstore.h"
#include "support/fakedialogs.h"
#include "support/settingsfixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QtTest>

#include <optional>

#include <csignal>
#include <sys/resource.h>

namespace {

using Destination = std::pair<QString, QString>; // host, name

// The fields in the order the book reads and stores them.
QList<int> storeOrder() {
    // Each entry adds its name, host and description in turn, so the list runs 1, 11, 21, 2, 12,
    // 22 and so on to 10, 20, 30.
    QList<int> order;
    for (int entry = 1; entry <= 10; ++entry)
        order << entry << 10 + entry << 20 + entry;
    return order;
}

// Matches the stored names of the schema, so number 14 gives "ED14".
QString valueName(int number) {
    return QStringLiteral("ED%1").arg(number);
}

// Stores a full book whose value n is prefix + n.
void storeBook(const QString &prefix) {
    // Writes ED1 to ED30 in numeric order, and each write saves the file; with prefix "value " ED7
    // holds "value 7". The store is closed before it goes out of scope.
    SettingsStore store;
    for (int number = 1; number <= 30; ++number)
        store.writeText(Stored::Section::AddressBook, valueName(number),
                        prefix + QString::number(number));
    store.close();
}

// Caps the size of files this process writes, so that the store's file stops growing.
class FileSizeCap {
public:
    // SIGXFSZ is ignored so that a write past the limit fails with an error rather than ending the
    // process. Only the soft limit is lowered.
    explicit FileSizeCap(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit capped = m_saved;
        capped.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    // Restores the limit read at construction, so later writes in this process can grow the file
    // again.
    ~FileSizeCap() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

} // namespace

class TestAddressBook : public QObject {
    Q_OBJECT

private:
    // Cleared by init, so each test starts from an empty store.
    SettingsFixture m_settings;
    // Records every message box the book shows.
    FakeDialogs m_dialogs;
    // One (host, name) pair per call of the book's destination callback.
    QList<Destination> m_destinations;

    // Opens the book as the main window does: created afresh and shown.
    QPointer<TForm6> open(QWidget *owner = nullptr) {
        // The tests expect the book to delete itself once closed, which the QPointer then reports
        // as null. A given owner becomes the book's parent.
        auto *form = new TForm6(
            m_dialogs,
            [this](const QString &host, const QString &name) {
                m_destinations.append({host, name});
            },
            owner);
        form->show();
        return form;
    }

    // Looks the button up by its object name.
    static QPushButton *button(TForm6 *form, const char *name) {
        return form->findChild<QPushButton *>(QLatin1String(name));
    }

    // Deletion can happen after the close returns, so the check polls the event loop until the
    // pointer is null.
    static void closeAndWait(QPointer<TForm6> &form) {
        form->close();
        QTRY_VERIFY(form.isNull());
    }

private Q_SLOTS:
    void init() {
        m_settings.clear();
        m_dialogs = FakeDialogs();
        m_destinations.clear();
    }

    // Even with entry 1 empty, Button1 hands back one empty pair, closes the book and shows no
    // box.
    void emptyStoreOpensEmpty() {
        QPointer<TForm6> form = open();
        for (int number = 1; number <= 30; ++number)
            QCOMPARE(form->field(number)->text(), QString());
        QVERIFY(!button(form, "Button2")->isEnabled());
        QVERIFY(form->findChild<QRadioButton *>(QStringLiteral("RadioGroup1Item1"))->isChecked());

        button(form, "Button1")->click();
        QCOMPARE(m_destinations.size(), 1);
        QCOMPARE(m_destinations.first(), Destination());
        QTRY_VERIFY(form.isNull());
        QVERIFY(m_dialogs.shown.isEmpty());
    }

    // Loading the stored values into the fields does not count as an edit, so registration stays
    // disabled.
    void storedEntriesOpenWithRegistrationDisabled() {
        storeBook(QStringLiteral("value "));
        QPointer<TForm6> form = open();
        for (int number = 1; number <= 30; ++number)
            QCOMPARE(form->field(number)->text(), QStringLiteral("value %1").arg(number));
        QVERIFY(!button(form, "Button2")->isEnabled());
        closeAndWait(form);
    }

    // The first field, a host field and the last field.
    void typingEnablesRegistration_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("name of entry 1") << 1;
        QTest::newRow("host of entry 10") << 20;
        QTest::newRow("description of entry 10") << 30;
    }

    // Registering disables the button again, stores the typed text and leaves the book open.
    void typingEnablesRegistration() {
        QFETCH(int, number);
        QPointer<TForm6> form = open();
        QTest::keyClicks(form->field(number), QStringLiteral("x"));
        QVERIFY(button(form, "Button2")->isEnabled());

        button(form, "Button2")->click();
        QVERIFY(!button(form, "Button2")->isEnabled());
        QCOMPARE(m_settings.storedValue(Stored::Section::AddressBook, valueName(number)),
                 QStringLiteral("x"));
        QVERIFY(form->isVisible());
        closeAndWait(form);
    }

    // Registration writes every field, empty ones too, so ED3's stored "old name" becomes empty
    // text rather than staying as it was.
    void registrationStoresAllThirty() {
        m_settings.store(Stored::addressBookField(3), QStringLiteral("old name"));
        QPointer<TForm6> form = open();
        form->field(3)->clear();
        form->field(14)->setText(QStringLiteral("192.168.0.4"));
        button(form, "Button2")->click();

        for (int number = 1; number <= 30; ++number) {
            const QString expected = number == 14 ? QStringLiteral("192.168.0.4") : QString();
            QCOMPARE(m_settings.storedValue(Stored::Section::AddressBook, valueName(number)),
                     expected);
        }
        QVERIFY(m_dialogs.shown.isEmpty());
        closeAndWait(form);
    }

    // Button3 closes without storing, so the reopened book reads "佐藤" again.
    void unregisteredEditsAreLostOnClose() {
        m_settings.store(Stored::addressBookField(1), QStringLiteral("佐藤"));
        QPointer<TForm6> form = open();
        form->field(1)->setText(QStringLiteral("鈴木"));
        button(form, "Button3")->click();
        QTRY_VERIFY(form.isNull());

        form = open();
        QCOMPARE(form->field(1)->text(), QStringLiteral("佐藤"));
        closeAndWait(form);
    }

    // Escape leaves the book and what was typed in place; the close box still closes it.
    void escapeDoesNotClose() {
        QPointer<TForm6> form = open();
        form->activateWindow();
        form->field(1)->setFocus();
        QTest::keyClicks(form->field(1), QStringLiteral("suzuki"));
        // Escape is sent both to the field and to the form itself, so neither route may close the
        // book or clear the text.
        QTest::keyClick(form->field(1), Qt::Key_Escape);
        QTest::keyClick(form, Qt::Key_Escape);
        QVERIFY(!form.isNull());
        QVERIFY(form->isVisible());
        QCOMPARE(form->field(1)->text(), QStringLiteral("suzuki"));
        QVERIFY(button(form, "Button2")->isEnabled());
        closeAndWait(form);
    }

    // Keys only. Enter in a field presses no button: the book stays open with what was typed.
    // Tab reaches every field and button, Enter on a focused button presses it, and the
    // arrows choose the entry.
    void keyboardOnly() {
        QPointer<TForm6> form = open();
        form->activateWindow();
        // The window must be active for the key presses to reach the focused widget.
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Tabs on from the current focus until target has it; the bound of 40 presses keeps a
        // target that Tab never reaches from looping forever, and then false is returned.
        auto tabTo = [&form](QWidget *target) {
            for (int presses = 0; presses < 40 && QApplication::focusWidget() != target; ++presses)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            return QApplication::focusWidget() == target;
        };

        QVERIFY(tabTo(form->field(1)));
        QTest::keyClicks(form->field(1), QStringLiteral("Alice"));
        QTest::keyClick(form->field(1), Qt::Key_Return);
        QVERIFY2(form->isVisible(), "Enter in a field closed the book");
        QVERIFY(tabTo(form->field(11)));
        QTest::keyClicks(form->field(11), QStringLiteral("pc-alice"));
        // The keypad's Enter is checked as well as Return.
        QTest::keyClick(form->field(11), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(!form.isNull() && form->isVisible());
        QCOMPARE(form->field(1)->text(), QStringLiteral("Alice"));
        QVERIFY(m_destinations.isEmpty());

        QVERIFY(tabTo(button(form, "Button2"))); // アドレス帳に登録
        // Return on the focused button presses it, which stores ED1 as "Alice".
        QTest::keyClick(button(form, "Button2"), Qt::Key_Return);
        QCOMPARE(m_settings.storedValue(Stored::Section::AddressBook, valueName(1)),
                 QStringLiteral("Alice"));

        auto *first = form->findChild<QRadioButton *>(QStringLiteral("RadioGroup1Item1"));
        auto *second = form->findChild<QRadioButton *>(QStringLiteral("RadioGroup1Item2"));
        QVERIFY(tabTo(first));
        // The arrows move the checked entry from 1 to 2 and back to 1.
        QTest::keyClick(first, Qt::Key_Down);
        QVERIFY(second->isChecked());
        QTest::keyClick(second, Qt::Key_Up);
        QVERIFY(first->isChecked());

        QVERIFY(tabTo(button(form, "Button1"))); // 宛先
        // Entry 1 is handed back as host from field 11 and name from field 1.
        QTest::keyClick(button(form, "Button1"), Qt::Key_Return);
        QCOMPARE(m_destinations, QList<Destination>{Destination(QStringLiteral("pc-alice"),
                                                                QStringLiteral("Alice"))});
        QTRY_VERIFY(form.isNull());
    }

    // The first, a middle and the last entry.
    void destinationTakesTheSelectedEntry_data() {
        QTest::addColumn<int>("entry");
        QTest::newRow("entry 1") << 1;
        QTest::newRow("entry 4") << 4;
        QTest::newRow("entry 10") << 10;
    }

    // The fields as they stand are used, registered or not; the store keeps its values.
    void destinationTakesTheSelectedEntry() {
        // For entry 4 the name is field 4 and the host field 14; the edited texts are handed back
        // while the store keeps "stored 4" and "stored 14".
        QFETCH(int, entry);
        storeBook(QStringLiteral("stored "));
        QPointer<TForm6> form = open();
        form->field(entry)->setText(QStringLiteral("edited name"));
        form->field(10 + entry)->setText(QStringLiteral("edited.host"));
        form->findChild<QRadioButton *>(QStringLiteral("RadioGroup1Item%1").arg(entry))->click();
        button(form, "Button1")->click();

        QCOMPARE(m_destinations.size(), 1);
        QCOMPARE(m_destinations.first(),
                 Destination(QStringLiteral("edited.host"), QStringLiteral("edited name")));
        QTRY_VERIFY(form.isNull());
        QCOMPARE(m_settings.storedValue(Stored::Section::AddressBook, valueName(entry)),
                 QStringLiteral("stored %1").arg(entry));
        QCOMPARE(m_settings.storedValue(Stored::Section::AddressBook, valueName(10 + entry)),
                 QStringLiteral("stored %1").arg(10 + entry));
    }

    // A store failure in the middle of a registration: the values before it stay
    // written in the book's order, the rest are not, and the button stays enabled.
    void failedRegistrationStopsAtTheFailingValue() {
        // Each field gets 100 copies of one letter, 'a' plus number modulo 26, so field 1 holds
        // "bbb…". Since every write saves the whole file, the file grows with each value and stops
        // being writable partway through the 30.
        QPointer<TForm6> form = open();
        for (int number = 1; number <= 30; ++number)
            form->field(number)->setText(QString(100, QLatin1Char('a' + number % 26)));
        {
            // The cap lives in its own block so that the limit is lifted before the checks and the
            // later tests.
            const FileSizeCap cap(1500);
            button(form, "Button2")->click();
        }
        QVERIFY(button(form, "Button2")->isEnabled());
        QCOMPARE(m_dialogs.shown.size(), 1);
        QCOMPARE(m_dialogs.shown.first().kind, ShownBox::Error);

        const QList<int> order = storeOrder();
        // Counts the unbroken run of stored values in the book's order. If ED1, ED11, ED21 and ED2
        // are stored and ED12 is not, written is 4 and the box must name ED12.
        qsizetype written = 0;
        while (written < order.size() &&
               m_settings.storedValue(Stored::Section::AddressBook, valueName(order[written]))
                   .has_value())
            ++written;
        // The failure must fall after the first value and before the last, or the test would not
        // show a stop partway.
        QVERIFY2(written > 0 && written < order.size(), qPrintable(QString::number(written)));
        QCOMPARE(m_dialogs.shown.first().text,
                 QStringLiteral("'%1' の設定に失敗しました").arg(valueName(order[written])));
        // Every value before the failing one holds its field's text; none after it was written.
        for (qsizetype i = 0; i < order.size(); ++i) {
            const auto stored =
                m_settings.storedValue(Stored::Section::AddressBook, valueName(order[i]));
            QCOMPARE(stored,
                     i < written ? std::optional(form->field(order[i])->text()) : std::nullopt);
        }
        closeAndWait(form);
    }

    void opensAtItsDesignedPlace() {
        // The book is checked against a fixed point while its owner stands at 600,500 with a size
        // of 400 by 300.
        QWidget owner;
        owner.setGeometry(600, 500, 400, 300);
        owner.show();
        QPointer<TForm6> form = open(&owner);
        QCOMPARE(form->pos(), QPoint(281, 144));
        closeAndWait(form);
    }
};

// Runs each private slot as a test, calling init before each one.
QTEST_MAIN(TestAddressBook)
#include "tst_addressbook.moc"
