#pragma once
// The entry routine of the desktop client.

#include "platform/singleinstance.h"

#include <optional>

class Dialogs;

// The exit status when this copy must not run (255, after the notice when another copy
// runs; silently when the marker could not be made), or nothing when it may go on.
std::optional<int> refuseSecondCopy(SingleInstance::Result instance, Dialogs &dialogs);

// Tells at once (standard error, a desktop notification) when the settings file's folder
// cannot be written, so that the loss is known before the close.
void warnWhenSettingsCannotBeSaved();

// Tells at once (standard error, a desktop notification) when another user could write the
// settings file: the file or a folder above it is theirs or open to them.
void warnWhenOthersCanWriteSettings();

// The window font "ＭＳ Ｐゴシック" is drawn with a Japanese font that is installed here.
void installFontSubstitutes();

// Runs the client until its main window has closed; returns the exit status.
int runClient(int argc, char **argv);
