#pragma once
// Loading and saving the settings file: a missing file is an empty document, a file that
// cannot be read or parsed is reported and never overwritten, and a save replaces the
// file atomically with a private one (0600; folders created 0700). Only a regular file of
// at most MaxSettingsFileBytes is read: whatever else stands at the path (a pipe, a device,
// a link to one) is refused without waiting on it.

#include "settings/regdocument.h"

#include <QString>
#include <QStringList>

// Far above what the client ever stores (a few kilobytes), far below what would hurt.
constexpr qint64 MaxSettingsFileBytes = 1024 * 1024;

struct LoadedSettingsFile {
    enum Status { Ok, Missing, Unreadable, Corrupt, Refused } status = Missing;
    enum Refusal { NotARegularFile, TooLarge };
    RegDocument document;
    RegDocument::ParseError error{0, {}}; // Corrupt
    Refusal refusal = NotARegularFile;    // Refused
};

LoadedSettingsFile loadSettingsFile(const QString &path);

// Tells one version of the file from another: a save by this process, or a change that the
// file system shows (another program's edit or replacement).
struct SettingsFileVersion {
    quint64 savesInProcess = 0;
    bool exists = false;
    qint64 size = 0, inode = 0, modifiedNs = 0, changedNs = 0;
    bool operator==(const SettingsFileVersion &) const = default;
};
SettingsFileVersion settingsFileVersion(const QString &path);
bool saveSettingsFile(const QString &path, const RegDocument &document);

// Whether a save could replace the file: its folder, or the nearest one that exists to make
// it in, must be a folder this process can write. 0 when it can, otherwise the error number.
int settingsFolderWriteError(const QString &path);

// Moves an unparseable file aside, next to it, under a name no other file has; returns the
// new path, or an empty text when it could not be moved.
QString moveCorruptFileAside(const QString &path);

// What in the file's path another user could write, the way ssh judges its own files: the
// file and each folder above it up to the home folder (or the root), when it belongs to
// someone other than this user or root, or its group (unless that group is the user's
// own alone) or everyone may write it. A folder with the sticky bit, such as /tmp, lets
// others add entries but not replace this user's, and passes.
QStringList settingsPathsOthersCanWrite(const QString &path);
