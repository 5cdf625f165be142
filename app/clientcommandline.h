#pragma once
// What the client does before it opens a window: --help and --version, which need no
// display, and a clear end when no display can be opened.

#include <QtGlobal>
#include <optional>

// Prints the usage or the version on standard output when the command line asks for one and
// returns the exit status (0); nothing when the client is to start. Qt's own options
// (-platform, -display…) are left to Qt.
std::optional<int> answerInformationOptions(int argc, char **argv);

// Held while the QApplication is being made: when Qt can start no windowing system (no
// display), the program ends with Qt's reason, a line that says what to do, and status 1,
// instead of Qt's abort.
class DisplayFailureGuard {
public:
    DisplayFailureGuard();
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard &) = delete;
    DisplayFailureGuard &operator=(const DisplayFailureGuard &) = delete;

private:
    QtMessageHandler m_previous;
};
