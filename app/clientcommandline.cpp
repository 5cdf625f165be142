#include "app/clientcommandline.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

QtMessageHandler previousHandler = nullptr;

void endWithoutDisplay(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type != QtFatalMsg) {
        previousHandler(type, context, text);
        return;
    }
    std::fprintf(stderr,
                 "%s\nmirevo: no display could be opened: start it in a desktop "
                 "session, or set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland)\n",
                 qPrintable(text));
    std::_Exit(1);
}

} // namespace

std::optional<int> answerInformationOptions(int argc, char **argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    // -platform and -display are Qt's options, single words after one dash.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        u"Desktop messenger for the local network. The options every Qt program takes are "
        "accepted as well, such as -platform NAME and -display DISPLAY; see mirevo(1)."_s);
    const QCommandLineOption help({u"h"_s, u"help"_s}, u"Displays this help."_s);
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    // Qt's own options are unknown to this parser and read by Qt later: errors do not count.
    (void)parser.parse(arguments);
    const bool helpAsked = parser.isSet(help);
    if (!helpAsked && !parser.isSet(version))
        return std::nullopt;
    // Without an application object the parser knows no program name for its first line.
    const QString usage = parser.helpText().section(u'\n', 1);
    const QString text = helpAsked ? u"Usage: mirevo [options]\n"_s + usage
                                   : u"mirevo %1\n"_s.arg(QStringLiteral(MIREVO_VERSION));
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

DisplayFailureGuard::DisplayFailureGuard() : m_previous(qInstallMessageHandler(endWithoutDisplay)) {
    previousHandler = m_previous;
}

DisplayFailureGuard::~DisplayFailureGuard() {
    qInstallMessageHandler(m_previous);
}
