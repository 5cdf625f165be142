// What a screen reader finds in every window, dialog and message box: a name for every
// control that takes focus, and box texts made of the message's own characters.

#include "formfixture.h"

#include "addressbook/tform6.h"
#include "app/aboutbox.h"
#include "platform/autostart.h"
#include "platform/desktopdialogs.h"
#include "platform/errortext.h"
#include "settings/dialogs/tform3.h"
#include "settings/dialogs/tform4.h"
#include "settings/dialogs/tform5.h"
#include "settings/dialogs/tform7.h"
#include "settings/dialogs/tform8.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QList<QAccessibleInterface *> walk(QAccessibleInterface *root) {
    QList<QAccessibleInterface *> all{root};
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface *child = root->child(i))
            all += walk(child);
    return all;
}

QString labelOf(QAccessibleInterface *iface) {
    const auto labels = iface->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.constFirst().first->text(QAccessible::Name);
}

// What a screen reader says a control is. A combo box's name is its current text on this
// platform; the label tied to it is what names it.
QString spokenName(QAccessibleInterface *iface) {
    if (iface->role() == QAccessible::ComboBox)
        return labelOf(iface);
    const QString name = iface->text(QAccessible::Name);
    return name.isEmpty() ? labelOf(iface) : name;
}

QString describe(QAccessibleInterface *iface) {
    QObject *object = iface->object();
    QString name = object ? object->objectName() : QString();
    if (object && name.isEmpty() && object->parent())
        name = object->parent()->objectName() + u"'s child"_s;
    return u"%1 (%2, %3)"_s
        .arg(name, QString::fromLatin1(object ? object->metaObject()->className() : "no object"))
        .arg(iface->role());
}

// The windows and dialogs as their commands open them, shown.
struct Windows {
    FormFixture main;
    LiveSettings live;
    XdgAutostart autostart;

    QWidget *open(const QString &which) {
        QWidget *owner = main.form.get();
        QDialog *dialog = nullptr;
        if (which == u"main window"_s) {
            main.form->show();
            return main.form.get();
        }
        if (which == u"preferences"_s)
            dialog = new TForm3(owner, main.dialogs, live);
        else if (which == u"start-up"_s)
            dialog = new TForm4(main.dialogs, autostart, owner, [](int) {});
        else if (which == u"name"_s)
            dialog = new TForm5(owner, main.dialogs, {});
        else if (which == u"address book"_s)
            dialog = new TForm6(main.dialogs, {}, owner);
        else if (which == u"password gate"_s)
            dialog = new TForm7(owner, main.dialogs, live, {});
        else if (which == u"server"_s)
            dialog = new TForm8(owner, main.dialogs);
        else if (which == u"version"_s)
            dialog = new TAboutBox(owner);
        dialog->show();
        return dialog;
    }
};

const QStringList AllWindows = {u"main window"_s,  u"preferences"_s,   u"start-up"_s, u"name"_s,
                                u"address book"_s, u"password gate"_s, u"server"_s,   u"version"_s};

// The characters of text that none of the allowed texts has, as code points.
QStringList foreignCharacters(const QString &text, const QStringList &allowed) {
    const QString known = allowed.join(QString());
    QStringList foreign;
    for (QChar c : text)
        if (c != u'\n' && !known.contains(c))
            foreign.append(u"U+%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0')));
    foreign.removeDuplicates();
    return foreign;
}

QString withoutBreaks(QString text) {
    return text.remove(u'\n').remove(u' ');
}

struct BoxReading {
    QString label;     // the text the box shows
    QStringList texts; // every name, description and value of the box and its parts
    QStringList allowed;
    QStringList linesWiderThanLabel;
    QString copied; // the whole text selected
};

// Reads the box that `show` opens and closes it with its first button.
BoxReading readBox(const std::function<void()> &show) {
    BoxReading reading;
    QTimer::singleShot(0, [&reading] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY2(box, "no message box open");
        auto *label = box->findChild<QLabel *>(u"qt_msgbox_label"_s);
        QVERIFY(label);
        reading.label = label->text();
        reading.allowed = {box->windowTitle()};
        for (QAbstractButton *button : box->buttons())
            reading.allowed += button->text();
        for (QAccessibleInterface *iface : walk(QAccessible::queryAccessibleInterface(box)))
            for (auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
                reading.texts += iface->text(kind);
        for (const QString &line : reading.label.split(u'\n'))
            if (label->fontMetrics().horizontalAdvance(line) > label->contentsRect().width())
                reading.linesWiderThanLabel += line;
        // What a copy of the whole text gives: the selection, its paragraph separators as
        // line feeds.
        label->setSelection(0, int(label->text().size()));
        reading.copied = label->selectedText().replace(QChar::ParagraphSeparator, u'\n');
        box->buttons().constFirst()->click();
    });
    show();
    return reading;
}

// Records the name of each notification for assistive technologies as it appears (Qt
// tells the accessibility bridge of the appearance; the bridge itself is tested end to end).
struct AnnouncementWatch : QObject {
    QStringList announced;
    bool eventFilter(QObject *watched, QEvent *event) override {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(watched);
        if (event->type() == QEvent::Show && iface && iface->role() == QAccessible::Notification)
            announced.append(iface->text(QAccessible::Name));
        return false;
    }
};

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { isolateUserFiles(); }

    void everyFocusableControlHasAName_data() {
        QTest::addColumn<QString>("window");
        for (const QString &window : AllWindows)
            QTest::newRow(qPrintable(window)) << window;
    }

    // Walks the window as a screen reader does: every control it can land on is named.
    void everyFocusableControlHasAName() {
        QFETCH(QString, window);
        Windows windows;
        QPointer<QWidget> shown = windows.open(window);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QStringList unnamed;
        int focusable = 0;
        for (QAccessibleInterface *iface : walk(QAccessible::queryAccessibleInterface(shown))) {
            const QAccessible::State state = iface->state();
            if (!state.focusable || state.invisible)
                continue;
            ++focusable;
            if (spokenName(iface).trimmed().isEmpty())
                unnamed.append(describe(iface));
        }
        QVERIFY(focusable > 0);
        QVERIFY2(unnamed.isEmpty(), qPrintable(u"without a name: "_s + unnamed.join(u", "_s)));
        if (shown != windows.main.form.get())
            delete shown;
    }

    void namesAPersonWouldSay_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control"); // object name; "ComboBox3/edit" its line edit
        QTest::addColumn<int>("text");        // QAccessible::Text
        QTest::addColumn<QString>("expected");
        const int name = QAccessible::Name, description = QAccessible::Description;
        auto row = [](const char *title, const QString &window, const QString &control, int text,
                      const QString &expected) {
            QTest::newRow(title) << window << control << text << expected;
        };
        const QString main = u"main window"_s;
        row("own name", main, u"Edit2"_s, name, u"自分の名前"_s);
        row("partner name", main, u"Edit8"_s, name, u"相手の名前"_s);
        row("destination box", main, u"ComboBox3"_s, name, u"相手先ホスト名"_s);
        row("destination edit", main, u"ComboBox3/edit"_s, name, u"相手先ホスト名"_s);
        row("last sender", main, u"Edit3"_s, name, u"最終メッセージのIPアドレス"_s);
        row("conversation pane", main, u"Memo1"_s, name, u"メッセージのやり取り"_s);
        row("message line", main, u"Edit1"_s, name, u"ﾒｯｾｰｼﾞ"_s);
        row("MAC address", main, u"Edit4"_s, name, u"Mac Address"_s);
        row("computer name", main, u"Edit7"_s, name, u"コンピュータ名"_s);
        row("text size", main, u"ComboBox1"_s, name, u"文字サイズ"_s);
        row("first password", u"preferences"_s, u"Edit1"_s, name, u"パスワード"_s);
        row("second password", u"preferences"_s, u"Edit2"_s, name, u"確認"_s);
        row("warning", u"preferences"_s, u"CheckBox2"_s, description,
            u"※信用する相手にしか通知しないで下さい"_s);
        row("gate's field", u"password gate"_s, u"Edit1"_s, name, u"パスワード"_s);
        row("gate's picture", u"password gate"_s, u"Image1"_s, name, u"禁止マーク"_s);
        row("own name field", u"name"_s, u"Edit1"_s, name, u"名前"_s);
        row("server field", u"server"_s, u"Edit1"_s, name, u"サーバー名"_s);
        row("first name", u"address book"_s, u"Edit1"_s, name, u"名前 1"_s);
        row("first host", u"address book"_s, u"Edit11"_s, name, u"ホスト 1"_s);
        row("last host", u"address book"_s, u"Edit20"_s, name, u"ホスト 10"_s);
        row("last description", u"address book"_s, u"Edit30"_s, name, u"説明 10"_s);
        row("program icon", u"version"_s, u"ProgramIcon"_s, name, u"プログラムのアイコン"_s);
    }

    void namesAPersonWouldSay() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(int, text);
        Windows windows;
        QPointer<QWidget> shown = windows.open(window);
        QWidget *widget = shown->findChild<QWidget *>(control.section(u'/', 0, 0));
        QVERIFY2(widget, qPrintable(control));
        if (control.endsWith(u"/edit"_s))
            widget = qobject_cast<QComboBox *>(widget)->lineEdit();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        const QString said =
            text == QAccessible::Name ? spokenName(iface) : iface->text(QAccessible::Text(text));
        QTEST(said, "expected");
        if (shown != windows.main.form.get())
            delete shown;
    }

    // A receipt appears as a notification named with the line, which a screen reader speaks
    // wherever the focus is; lines that arrive together are announced once, the last.
    void receiptsAreAnnounced() {
        FormFixture f;
        f.form->Live.NotifyOnReceipt = false;
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        f.ui().Edit1->setFocus();
        AnnouncementWatch watch;
        for (QWidget *widget : f.form->findChildren<QWidget *>())
            widget->installEventFilter(&watch);

        f.form->NMMSGServ1MSG(u"10.0.0.2"_s, u"花子 > やあ\r\n二行目"_s);
        QTRY_COMPARE(watch.announced, QStringList{u"花子 > やあ\n二行目"_s});
        f.form->NMMSGServ1MSG(u"10.0.0.3"_s, u"太郎 > 一"_s);
        f.form->NMMSGServ1MSG(u""_s, u"太郎 > 二"_s);
        QTRY_COMPARE(watch.announced.size(), 2);
        QCOMPARE(watch.announced.last(), u"太郎 > 二"_s);
        QCoreApplication::processEvents();
        QCOMPARE(watch.announced.size(), 2);
        QCOMPARE(QApplication::focusWidget(), f.ui().Edit1);
    }

    void boxesCarryTheMessagesOwnCharacters_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("notice")
            << u"notice"_s
            << u"設定を有効にするには、詳細設定の「最新の設定に更新」を実行して下さい。"_s;
        QTest::newRow("question")
            << u"question"_s
            << u"高速シャットダウンは、正常に終了出来ない時しか使用しないで下さい。アプリケーションを終了しますか？"_s;
        QTest::newRow("stop") << u"stop"_s
                              << u"パスワードが違います、大文字や小文字も確認して下さい。"_s;
        QTest::newRow("error") << u"error"_s << u"Connection Failed"_s;
        QTest::newRow("short notice") << u"notice"_s << u"同じプログラムが起動しています"_s;
    }

    // A box's text, everything a screen reader reads of it and what a copy gives hold only
    // the message's characters and line breaks; the lines are broken where Japanese may
    // break, and no line is broken again by the box.
    void boxesCarryTheMessagesOwnCharacters() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        DesktopDialogs dialogs(u"Mirevo For Windows"_s);
        QString message = text;
        const BoxReading reading = readBox([&] {
            if (kind == u"notice"_s)
                dialogs.showMessage(nullptr, text);
            else if (kind == u"question"_s)
                dialogs.messageBox(nullptr, text, u"Mirevo For Windows クライアント"_s,
                                   Dialogs::YesNoQuestionDefaultNo);
            else if (kind == u"stop"_s)
                dialogs.messageBox(nullptr, text, u"Mirevo For Windows クライアント"_s,
                                   Dialogs::Stop);
            else
                dialogs.showError(nullptr, text);
        });
        if (kind == u"error"_s)
            message = errorBoxText(text);
        QCOMPARE(withoutBreaks(reading.label), withoutBreaks(message));
        QStringList allowed = reading.allowed;
        allowed += message;
        // A box's icon is named for what it says.
        allowed += {u"エラー"_s, u"質問"_s};
        for (const QString &read : reading.texts)
            QVERIFY2(foreignCharacters(read, allowed).isEmpty(),
                     qPrintable(u"read: "_s + foreignCharacters(read, allowed).join(u' ')));
        QVERIFY2(reading.linesWiderThanLabel.isEmpty(),
                 qPrintable(reading.linesWiderThanLabel.join(u" | "_s)));
        QCOMPARE(withoutBreaks(reading.copied), withoutBreaks(message));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
