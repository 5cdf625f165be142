// The main window's values in the settings file: what the start-up loads, what the close
// writes, in which order, and the reload command.

#include "app/windowplacement.h"
#include "formfixture.h"
#include "platform/errortext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The section names come from the store's own definitions, so namesInFile looks for the same
// section texts the store writes and the tests never spell the keys themselves.
const QString F1 = Stored::Section::Window, F3 = Stored::Section::Options,
              F8 = Stored::Section::Server;
// The exact text the refresh command must ask. The refresh test compares the recorded box against
// it, caption and flags included.
const QString RefreshQuestion = u"アプリケーションの設定を更新しますか？"_s;

// A value to put in the store before the window starts.
struct Entry {
    // Entry needs a default constructor because Q_DECLARE_METATYPE and QTest data columns require
    // default-constructible types to hold QList<Entry>.
    Entry() = default;
    Entry(const QString &section, const QString &name, const QString &text)
        : section(section), name(name), text(text) {}
    // Lets a table row name a value by its StoredValue, as in {Stored::PaneFontSize, u"15"_s},
    // with section and name taken from it.
    template <typename Kind>
    Entry(const StoredValue<Kind> &value, const QString &text)
        : Entry(value.section, value.name, text) {}
    QString section, name, text;
};

// Writes every entry as raw text through one SettingsStore before a FormFixture starts the window.
// Unparseable texts such as "abc" or "7 " therefore reach the file exactly as given.
void store(const QList<Entry> &values) {
    SettingsStore settings;
    for (const Entry &value : values)
        settings.writeText(value.section, value.name, value.text);
}

// Reads a value back as text from the settings home, so the test can compare what the close wrote
// with the expected strings.
template <typename Kind> QString stored(const StoredValue<Kind> &value) {
    return settingsHome().stored(value);
}

// The value names of one section in the order the file holds them.
QStringList namesInFile(const QString &section) {
    // A missing file yields an empty list, so a section that reading never created compares equal
    // to QStringList().
    QFile file(SettingsStore::defaultFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // The section is found by its name closed with "]" after a backslash, which is the last
    // component of a key line such as "[...\\F1]".
    const qsizetype start = text.indexOf(u"\\"_s + section + u"]"_s);
    if (start < 0)
        return {};
    // The section runs to the next line that starts with "[", or to the end of the text. A
    // negative end becomes a length of -1, which makes mid take the rest.
    const qsizetype end = text.indexOf(u"\n["_s, start);
    QStringList names;
    // Captures the quoted name at the start of each line, so a line "\"X\"=\"31\"" yields X. The
    // static regex is compiled once for every call.
    static const QRegularExpression valueLine(u"^\"([^\"]+)\"="_s,
                                              QRegularExpression::MultilineOption);
    // Value lines are matched only within the slice for this section, so names from other sections
    // never appear in the result.
    for (auto match = valueLine.globalMatch(text.mid(start, end < 0 ? -1 : end - start));
         match.hasNext();)
        names.append(match.next().captured(1));
    return names;
}

} // namespace

// Registers Entry with the meta-type system, so QTest::addColumn and QFETCH accept QList<Entry>.
Q_DECLARE_METATYPE(Entry)

class Form1SettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test starts from an empty settings home, so values written by one test never reach the
    // next.
    void init() { settingsHome().clear(); }

    // With nothing stored, the window is centred, the size list and the pane show 9, every field
    // has the default colours, no box appears and nothing is written.
    void emptyStoreGivesDefaults() {
        FormFixture f;
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        // The centred position is derived from the frame size on the primary screen. QTRY_COMPARE
        // retries until the window reaches it or the timeout passes.
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QTRY_COMPARE(f.form->pos(), ::centredPosition(screen, f.form->frameGeometry().size()));
        QCOMPARE(f.ui().ComboBox1->currentText(), u"9"_s);
        QCOMPARE(f.ui().Memo1->font().pointSize(), 9);
        QCOMPARE(f.ui().Edit2->text(), QString());
        // All three fields share one colour pair, and with an empty store it is the window-text
        // and window colours.
        for (int field = 0; field < 3; ++field)
            QCOMPARE(f.form->fieldColours(field),
                     (FieldColours{Colour::WindowText, Colour::Window}));
        // The default colours must resolve to the application palette's text and base colours,
        // checked here on two different widgets.
        const QPalette app = QApplication::palette();
        QCOMPARE(f.ui().Edit3->palette().color(QPalette::Text), app.color(QPalette::Text));
        QCOMPARE(f.ui().Memo1->palette().color(QPalette::Base), app.color(QPalette::Base));
        const LiveSettings &live = f.form->Live;
        QVERIFY(live.NotifyOnReceipt);
        QVERIFY(!live.SendOwnIp && !live.ShowAfterNotice && !live.StartInTray &&
                !live.PasswordOnPopup && !live.WarnNoMac && !live.ServerLinkEnabled);
        QVERIFY(f.dialogs.shown.isEmpty());
        // Reading creates no section.
        QCOMPARE(namesInFile(F1), QStringList());
    }

    // Closing writes the window's own values to the window section in a fixed order, and only
    // those values. The next start then reuses the position.
    void closeWritesWindowValuesInOrder() {
        QPoint place;
        {
            FormFixture f;
            f.form->show();
            QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
            // The offset of 31,17 moves the window away from the centred default, so the stored X
            // and Y can only have come from the moved window.
            f.form->move(f.form->pos() + QPoint(31, 17));
            place = f.form->pos();
            // Text typed into the destination combo is not one of its items, so the stored
            // destination index is -1.
            f.ui().ComboBox3->setEditText(u"pc02"_s);
            QVERIFY(f.closeWindow());
        }
        // The exact order of the written names is checked. Reordering the writes in the close
        // breaks this test.
        QCOMPARE(namesInFile(F1),
                 (QStringList{u"X"_s, u"Y"_s, u"CB3"_s, u"FC"_s, u"BK"_s, u"CB"_s, u"F"_s}));
        QCOMPARE(stored(Stored::WindowX), QString::number(place.x()));
        QCOMPARE(stored(Stored::WindowY), QString::number(place.y()));
        // -1 comes from the typed destination text, which matches no list item.
        QCOMPARE(stored(Stored::DestinationItem), u"-1"_s);
        QCOMPARE(stored(Stored::TextColour), u"clWindowText"_s);
        QCOMPARE(stored(Stored::BackgroundColour), u"clWindow"_s);
        // FontSizeItem holds the list index, 0 for size 9, while PaneFontSize holds the point size
        // itself.
        QCOMPARE(stored(Stored::FontSizeItem), u"0"_s);
        QCOMPARE(stored(Stored::PaneFontSize), u"9"_s);
        // Only the window's own values: the flags and the server belong to the dialogs.
        QCOMPARE(namesInFile(F3), QStringList());
        QCOMPARE(namesInFile(F8), QStringList());

        // The next start opens where the window was closed, and stays there.
        FormFixture again;
        // The position is checked before show and again after events are processed. This shows the
        // window neither moves on show nor is re-centred afterwards.
        QCOMPARE(again.form->pos(), place);
        again.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(again.form.get()));
        QCoreApplication::processEvents();
        QCOMPARE(again.form->pos(), place);
    }

    // Each row stores a list position and a pane size. It then checks what the list and the pane
    // show and what the close writes back for each.
    void storedValuesLoadAndWriteBack_data() {
        QTest::addColumn<QList<Entry>>("values");
        QTest::addColumn<QString>("listShows");
        QTest::addColumn<int>("paneSize");
        QTest::addColumn<QString>("writtenCB");
        QTest::addColumn<QString>("writtenF");

        // Position 3 makes the list show "12", while the pane takes 15 from its own value. The two
        // values are read independently.
        QTest::newRow("list position apart from the size")
            << QList<Entry>{{Stored::FontSizeItem, u"3"_s}, {Stored::PaneFontSize, u"15"_s}}
            << u"12"_s << 15 << u"3"_s << u"15"_s;
        // Positions 9 and -1 lie outside the list, so the list shows no text and the close writes
        // -1, while the pane keeps its default 9.
        QTest::newRow("list position past the list")
            << QList<Entry>{{Stored::FontSizeItem, u"9"_s}} << QString() << 9 << u"-1"_s << u"9"_s;
        QTest::newRow("negative list position")
            << QList<Entry>{{Stored::FontSizeItem, u"-1"_s}} << QString() << 9 << u"-1"_s << u"9"_s;
        // "abc" and "7 " (note the trailing space) both fail to parse. Each falls back to its
        // default: position 0 showing "9", and pane size 9.
        QTest::newRow("unparseable values take their defaults")
            << QList<Entry>{{Stored::FontSizeItem, u"abc"_s}, {Stored::PaneFontSize, u"7 "_s}}
            << u"9"_s << 9 << u"0"_s << u"9"_s;
        // A pane size of 0 is not applied to the font, which stays at 9, yet the close writes "0"
        // back unchanged.
        QTest::newRow("a size no font has is kept")
            << QList<Entry>{{Stored::FontSizeItem, u"6"_s}, {Stored::PaneFontSize, u"0"_s}}
            << u"15"_s << 9 << u"6"_s << u"0"_s;
    }

    void storedValuesLoadAndWriteBack() {
        QFETCH(QList<Entry>, values);
        store(values);
        FormFixture f;
        QTEST(f.ui().ComboBox1->currentText(), "listShows");
        QTEST(f.ui().Memo1->font().pointSize(), "paneSize");
        QVERIFY(f.closeWindow());
        QTEST(stored(Stored::FontSizeItem), "writtenCB");
        QTEST(stored(Stored::PaneFontSize), "writtenF");
    }

    // The name with a space and quotes must survive quoting in the file. Colour names are read
    // without regard to case, so "CLRED" becomes red and is written back as "clRed". The hex text
    // 0x00563412 is read as rgb(0x12,0x34,0x56) and written back unchanged.
    void storedFlagsNameAndColours() {
        store({{Stored::OwnName, u"山田 \"taro\""_s},
               {Stored::TextColour, u"CLRED"_s},
               {Stored::BackgroundColour, u"0x00563412"_s},
               {Stored::NotifyOnReceipt, u"0"_s},
               {Stored::SendOwnIp, u"1"_s},
               {Stored::ShowAfterNotice, u"2"_s},
               {Stored::StartInTray, u"-1"_s},
               {Stored::PasswordOnPopup, u"yes"_s},
               {Stored::WarnNoMac, u"1"_s}});
        FormFixture f;
        QCOMPARE(f.ui().Edit2->text(), u"山田 \"taro\""_s);
        for (int field = 0; field < 3; ++field)
            QCOMPARE(f.form->fieldColours(field),
                     (FieldColours{Colour::rgb(255, 0, 0), Colour::rgb(0x12, 0x34, 0x56)}));
        QCOMPARE(f.ui().Edit1->palette().color(QPalette::Text), QColor(255, 0, 0));
        QCOMPARE(f.ui().Edit3->palette().color(QPalette::Base), QColor(0x12, 0x34, 0x56));
        const LiveSettings &live = f.form->Live;
        QVERIFY(!live.NotifyOnReceipt);
        // Any nonzero integer counts as true, as the stored "2" and "-1" show here.
        QVERIFY(live.SendOwnIp && live.ShowAfterNotice && live.StartInTray && live.WarnNoMac);
        // A text that is no integer leaves the flag at its default, which is false for this flag.
        QVERIFY(!live.PasswordOnPopup); // "yes" is no integer: the default
        QVERIFY(f.closeWindow());
        QCOMPARE(stored(Stored::TextColour), u"clRed"_s);
        QCOMPARE(stored(Stored::BackgroundColour), u"0x00563412"_s);
    }

    // A colour text that is no colour ends the start-up at that read: the error box shows
    // it, everything read later keeps its initial state, and the window still opens.
    void malformedColourEndsStartUp() {
        // Every value stored after the malformed TextColour ("15", "1", "server") must stay
        // unapplied. Only OwnName, read earlier, takes effect.
        store({{Stored::OwnName, u"taro"_s},
               {Stored::TextColour, u"zzz"_s},
               {Stored::PaneFontSize, u"15"_s},
               {Stored::SendOwnIp, u"1"_s},
               {Stored::ServerHost, u"server"_s}});
        FormFixture f;
        QCOMPARE(f.dialogs.shown,
                 (QList<ShownBox>{{ShownBox::Error, u"'zzz' は整数ではありません"_s, {}, 0}}));
        // errorBoxText ends the shown message with a period, so the error box reads the recorded
        // text plus ".".
        QCOMPARE(errorBoxText(f.dialogs.shown.value(0).text), u"'zzz' は整数ではありません."_s);
        QCOMPARE(f.ui().Edit2->text(), u"taro"_s); // read before the colour
        QCOMPARE(f.ui().Memo1->font().pointSize(), 9);
        QCOMPARE(f.form->fieldColours(0), (FieldColours{Colour::WindowText, Colour::Window}));
        // Field 2 expects black text with the default background, unlike field 0. This pins the
        // colour state left at the point where the start-up stopped.
        QCOMPARE(f.form->fieldColours(2), (FieldColours{Colour::rgb(0, 0, 0), Colour::Window}));
        // NotifyOnReceipt is false here although an empty store gives true. Its initial state
        // stays because it is read after the colour.
        QVERIFY(!f.form->Live.NotifyOnReceipt);
        QVERIFY(!f.form->Live.SendOwnIp);
        QCOMPARE(f.form->Live.ServerHost, QString());
        QCOMPARE(f.ui().Edit7->text(), QString()); // the identity was not read
        // The os fake records its calls. The absence of a hostName call shows the identity step
        // was never reached.
        QVERIFY(!f.os.calls.contains(u"hostName"_s));

        f.form->show();
        QVERIFY(f.form->isVisible());
        QVERIFY(f.closeWindow());
        // The close writes the colours the window holds, so black text is stored as "clBlack" in
        // place of the malformed "zzz".
        QCOMPARE(stored(Stored::TextColour), u"clBlack"_s);
        QCOMPARE(stored(Stored::BackgroundColour), u"clWindow"_s);
        QCOMPARE(stored(Stored::PaneFontSize), u"9"_s);
    }

    // A file that is no settings file gives exactly one warning box whose text names its path. The
    // window then starts from defaults.
    void unreadableFileIsReportedAndKept() {
        const QString path = SettingsStore::defaultFilePath();
        // The settings directory is created before the file is written into it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is not a settings file\n");
        file.close();

        FormFixture f;
        QCOMPARE(f.dialogs.shown.size(), 1);
        const ShownBox box = f.dialogs.shown.value(0);
        QCOMPARE(box.kind, ShownBox::Box);
        QCOMPARE(box.caption, u"Mirevo For Windows"_s);
        QCOMPARE(box.flags, Dialogs::Warning);
        QVERIFY2(box.text.contains(path), qPrintable(box.text));
        // The window starts from defaults.
        QVERIFY(f.form->Live.NotifyOnReceipt);
        QCOMPARE(f.ui().ComboBox1->currentText(), u"9"_s);
    }

    // After start-up too, from wherever the store is opened: the refresh command, a dialog
    // and the close each find a broken file, set it aside and say so once.
    void fileSetAsideLaterIsReported() {
        const QString path = SettingsStore::defaultFilePath();
        // Overwrites the settings file with text that is no settings file. QVERIFY inside the
        // lambda returns only from the lambda.
        const auto breakFile = [&path] {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("broken by hand\n");
        };
        FormFixture f;
        QVERIFY(f.dialogs.shown.isEmpty());
        // Collects only the set-aside warnings, filtering by kind, flags and caption. This keeps
        // the refresh question and other boxes out of the count.
        const auto warnings = [&f] {
            QStringList texts;
            for (const ShownBox &box : f.dialogs.shown) {
                if (box.kind == ShownBox::Box && box.flags == Dialogs::Warning &&
                    box.caption == u"Mirevo For Windows"_s)
                    texts.append(box.text);
            }
            return texts;
        };

        // The refresh command opens the store, so it is the first of the three detections.
        breakFile();
        f.ui().N2->trigger();
        QCOMPARE(warnings().size(), 1);

        breakFile();
        // The dialog opened through P2 reads the store, which is the second detection. Its Button1
        // closes it, so throughDialog returns.
        QVERIFY(throughDialog([&f] { f.ui().P2->trigger(); },
                              [](QDialog *dialog) {
                                  dialog->findChild<QPushButton *>(u"Button1"_s)->click(); // 閉じる
                              }));
        QCOMPARE(warnings().size(), 2);

        breakFile();
        QVERIFY(f.closeWindow());
        const QStringList texts = warnings();
        QCOMPARE(texts.size(), 3);
        // Each detection leaves its own copy matching the pattern, so three breaks give three
        // files. Each copy's path followed by " に" appears in exactly one warning.
        const QStringList aside = QFileInfo(path).dir().entryList({u"Quenlo.reg.corrupt-*"_s});
        QCOMPARE(aside.size(), 3);
        for (const QString &name : aside)
            QCOMPARE(texts.filter(QFileInfo(path).dir().filePath(name) + u" に"_s).size(), 1);
        // After the last set-aside the close writes a fresh file, so the pane size reads back as
        // 9.
        QCOMPARE(stored(Stored::PaneFontSize), u"9"_s); // the close wrote to a fresh file
    }

    // An export of the key made on Windows (UTF-16, with the server host as expandable
    // text in UTF-16) starts the window with its values; the close writes the file as UTF-8.
    void windowsExportStartsTheWindow() {
        // Section and value lines are laid out as an export holds them, with CRLF line ends. The
        // HOST value is given as hex(2) bytes, and the check below expects it to arrive as the
        // server host.
        const QString text = u"Windows Registry Editor Version 5.00\r\n\r\n"
                             u"[HKEY_CURRENT_USER\\Software\\Pemrod\\Zantel\\Quenlo\\F1]\r\n"
                             u"\"MyName\"=\"山田\"\r\n\r\n"
                             u"[HKEY_CURRENT_USER\\Software\\Pemrod\\Zantel\\Quenlo\\F3]\r\n"
                             u"\"CK\"=\"0\"\r\n\r\n"
                             u"[HKEY_CURRENT_USER\\Software\\Pemrod\\Zantel\\Quenlo\\F8]\r\n"
                             u"\"HOST\"=hex(2):73,00,76,00,72,00,00,00\r\n"_s;
        const QString path = SettingsStore::defaultFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file starts with the FF FE byte order mark. The text's UTF-16 code units follow as
        // raw bytes, two per character, in host byte order.
        QByteArray bytes("\xFF\xFE");
        bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        file.write(bytes);
        file.close();

        FormFixture f;
        QVERIFY(f.dialogs.shown.isEmpty());
        QCOMPARE(f.ui().Edit2->text(), u"山田"_s);
        QVERIFY(!f.form->Live.NotifyOnReceipt);
        QCOMPARE(f.form->Live.ServerHost, u"svr"_s);
        QVERIFY(f.closeWindow());
        // The same QFile is reopened after the close, so it reads what the close wrote.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QVERIFY(saved.isValidUtf8());
        // The value line comes back in UTF-8 with the same quoting and CRLF ending.
        QVERIFY(saved.contains("\"MyName\"=\"山田\"\r\n"));
        QCOMPARE(stored(Stored::OwnName), u"山田"_s);
    }

    // No leaves the running values untouched. Yes replaces the reloadable ones with what the
    // now-empty store gives.
    void refresh_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("declined") << int(Dialogs::No) << false;
        QTest::newRow("accepted") << int(Dialogs::Yes) << true;
    }

    // The running window's values are all set apart from what the empty store gives, so
    // that every reloaded one shows.
    void refresh() {
        QFETCH(int, answer);
        QFETCH(bool, reloads);
        // Every stored value is set apart from what the reload of an empty store will give, so
        // each field shows whether it was reloaded.
        store({{Stored::OwnName, u"taro"_s},
               {Stored::NotifyOnReceipt, u"0"_s},
               {Stored::SendOwnIp, u"1"_s},
               {Stored::ShowAfterNotice, u"1"_s},
               {Stored::StartInTray, u"1"_s},
               {Stored::PasswordOnPopup, u"1"_s},
               {Stored::WarnNoMac, u"0"_s},
               {Stored::FontSizeItem, u"2"_s},
               {Stored::PaneFontSize, u"13"_s}});
        FormFixture f;
        // Server host and link are set on the live settings directly, not stored, to see whether a
        // reload overwrites them.
        f.form->Live.ServerHost = u"server"_s;
        f.form->Live.ServerLinkEnabled = true;
        f.ui().ComboBox3->setEditText(u"pc02"_s);
        // A copy of the live settings before the command, which is the expected state when the
        // answer is No.
        const LiveSettings before = f.form->Live;
        // The store is cleared after start-up, so an accepted reload reads nothing and every
        // reloaded field falls back.
        settingsHome().clear();
        f.dialogs.answers = {answer};

        f.ui().N2->trigger();

        QCOMPARE(f.dialogs.shown,
                 (QList<ShownBox>{{ShownBox::Box, RefreshQuestion, u"Mirevo For Windows"_s,
                                   Dialogs::YesNoQuestion}}));
        const LiveSettings &live = f.form->Live;
        // On Yes, NotifyOnReceipt and WarnNoMac become true, the other flags false and the host
        // empty. On No, each keeps its value from before.
        QCOMPARE(live.NotifyOnReceipt, reloads ? true : before.NotifyOnReceipt);
        QCOMPARE(live.SendOwnIp, reloads ? false : before.SendOwnIp);
        QCOMPARE(live.ShowAfterNotice, reloads ? false : before.ShowAfterNotice);
        QCOMPARE(live.PasswordOnPopup, reloads ? false : before.PasswordOnPopup);
        QCOMPARE(live.WarnNoMac, reloads ? true : before.WarnNoMac);
        QCOMPARE(live.ServerHost, reloads ? QString() : before.ServerHost);
        QCOMPARE(live.ServerLinkEnabled, reloads ? false : before.ServerLinkEnabled);
        QCOMPARE(live.StartInTray, true); // never reloaded
        QCOMPARE(f.ui().Edit2->text(), reloads ? QString() : u"taro"_s);
        // Not reloaded: the display values and the destination's text.
        QCOMPARE(f.ui().ComboBox1->currentText(), u"11"_s);
        QCOMPARE(f.ui().Memo1->font().pointSize(), 13);
        QCOMPARE(f.ui().ComboBox3->currentText(), u"pc02"_s);
        // Reading creates nothing, and nothing is announced.
        QCOMPARE(namesInFile(F1), QStringList());
        // statuses records status messages, so an empty list means the reload announced nothing.
        QVERIFY(f.statuses.isEmpty());
    }
};

// QTEST_MAIN creates the application object and runs every private slot of Form1SettingsTest, with
// init before each.
QTEST_MAIN(Form1SettingsTest)
#include "tst_form1_settings.moc"
