#pragma once
// Replaces a file atomically with a private one (0600): the bytes go to a copy beside it
// under a fixed name, reach the disk, and are renamed over the file. A save cut short
// (the process killed) leaves at most that copy, which the next save or opening removes;
// the file itself is always the old one or the new one.

#include <QByteArray>
#include <QString>

bool savePrivateFile(const QString &path, const QByteArray &bytes);

// Removes the copy that a save cut short may have left beside the file.
void removeUnfinishedSave(const QString &path);
