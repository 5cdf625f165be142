#include "app/entry.h"

#include "app/clientcommandline.h"
#include "app/freedesktopnotifier.h"
#include "app/hold.h"
#include "app/problemreport.h"
#include "app/sessionend.h"
#include "app/startupboxdismisser.h"
#include "app/systemtrayicon.h"
#include "app/tform1.h"
#include "history/historystore.h"
#include "platform/apptitle.h"
#include "platform/desktopdialogs.h"
#include "platform/handlerguard.h"
#include "platform/linuxosqueries.h"
#include "platform/openfilelimit.h"
#include "platform/sessionbus.h"
#include "platform/windowhints.h"
#include "settings/settingsfile.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>
#include <exception>

using namespace Qt::StringLiterals;

std::optional<int> refuseSecondCopy(SingleInstance::Result instance, Dialogs &dialogs) {
    switch (instance) {
    case SingleInstance::Result::Acquired:
        return std::nullopt;
    case SingleInstance::Result::AlreadyRunning:
        qWarning().noquote() << u"mirevo: 同じプログラムが起動しています"_s;
        dialogs.showMessage(nullptr, u"同じプログラムが起動しています"_s);
        return 255;
    case SingleInstance::Result::Failed:
        break;
    }
    return 255;
}

void warnWhenSettingsCannotBeSaved() {
    const QString path = SettingsStore::defaultFilePath();
    if (const int error = settingsFolderWriteError(path))
        ProblemReport::show(
            u"設定を保存できません"_s,
            u"設定ファイル %1 のフォルダーに書き込めません（%2）。"
            u"終了するときに設定を保存できません。"_s.arg(path, qt_error_string(error)));
}

void warnWhenOthersCanWriteSettings() {
    const QString path = SettingsStore::defaultFilePath();
    const QStringList exposed = settingsPathsOthersCanWrite(path);
    if (!exposed.isEmpty())
        ProblemReport::show(u"設定ファイルを他のユーザーが書き換えられます"_s,
                            u"%1 は他のユーザーも書き込めます（%2）。chmod go-w で直せます。"
                            u"このファイルにあるサーバーは、確かめてから使います。"_s.arg(
                                path, exposed.join(u"、"_s)));
}

void installFontSubstitutes() {
    QFont::insertSubstitutions(u"ＭＳ Ｐゴシック"_s, {u"IPAPGothic"_s, u"Noto Sans CJK JP"_s});
}

int runClient(int argc, char **argv) {
    if (const auto status = answerInformationOptions(argc, argv))
        return *status;
    // Before Qt makes its first D-Bus call.
    neverStartSessionBus();
    // The marker is held until the process ends.
    SingleInstance instance;
    std::optional<DisplayFailureGuard> noDisplay(std::in_place);
    QApplication app(argc, argv);
    noDisplay.reset();
    raiseOpenFileLimit();
    // Every window gets the caption buttons its flags name, from the first notice on.
    WindowDecorations decorations;
    {
        const SingleInstance::Result acquired = instance.acquire();
        // The running copy may be hidden in the tray: it is asked for its window, and
        // this copy still says why it ends.
        if (acquired == SingleInstance::Result::AlreadyRunning)
            instance.askRunningCopyToShow();
        // Before the title is set: the notice is captioned with the program's name.
        DesktopDialogs early(QCoreApplication::applicationName());
        if (const auto status = refuseSecondCopy(acquired, early))
            return *status;
    }
    // Said before anything else can stop the start (a box, a hang), not first at the close.
    warnWhenSettingsCannotBeSaved();
    warnWhenOthersCanWriteSettings();
    installFontSubstitutes();
    // Qt's own texts (the colour picker, the edit boxes' context menu) in the language of
    // the rest of the program; without the translation files they stay in English.
    QTranslator qtTexts;
    if (qtTexts.load(u"qtbase_ja"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    // The picture of the window, the tray icon and the desktop entry "mirevo.desktop".
    QApplication::setWindowIcon(SystemTrayIcon::pictureIcon(TrayIcon::Picture::Application));
    QGuiApplication::setDesktopFileName(u"mirevo"_s);
    QApplication::setFont(QFont(u"ＭＳ Ｐゴシック"_s, 9));
    // The close sequence decides when the program ends, not the last window to close
    // (the window may be hidden in the tray while a notice closes).
    QApplication::setQuitOnLastWindowClosed(false);

    // Watched from before the window is made: a session end during start-up waits in the
    // watcher and closes the window once the event loop runs. A box shown while the window
    // is being made runs events, so a request that arrives then is remembered here.
    SessionEndWatcher sessionEnd;
    bool endRequestedDuringStartUp = false;
    StartUpBoxDismisser startUpBoxes;
    const QMetaObject::Connection startUpWatch = QObject::connect(
        &sessionEnd, &SessionEndWatcher::endRequested, [&endRequestedDuringStartUp, &startUpBoxes] {
            endRequestedDuringStartUp = true;
            startUpBoxes.dismissFromNowOn();
        });
    DesktopDialogs dialogs(applicationTitle());
    try {
        SleepingHold hold;
        SystemTrayIcon tray;
        LinuxOsQueries os;
        FreedesktopNotifier notifier;
        // Outlives the window: the listener's threads write to it until the window is gone.
        HistoryStore history(HistoryStore::defaultFolder(), {});
        FormServices services{dialogs, hold, tray, os};
        services.history = &history;
        services.notifier = &notifier;
        TForm1 window(services);
        QObject::connect(&window, &TForm1::mainWindowClosed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        const HandlerGuard guard(dialogs, &window);
        QObject::connect(&instance, &SingleInstance::showRequested, &window,
                         guard([&window] { window.restoreFromTray(); }), Qt::QueuedConnection);
        QObject::disconnect(startUpWatch);
        startUpBoxes.stop();
        QObject::connect(&sessionEnd, &SessionEndWatcher::endRequested, &window,
                         &TForm1::queueClose);
        if (endRequestedDuringStartUp)
            window.queueClose();
        window.show();
        QApplication::exec();
    } catch (const std::exception &error) {
        dialogs.showError(nullptr, QString::fromUtf8(error.what()));
    }
    ProblemReport::finishSending();
    return 0;
}
