#pragma once
// A folder that belongs to this user alone, for files that another user must never plant or
// replace (the single-instance lock and socket).

#include <QString>

// A folder (not a link to one) owned by this process's user that no one else can enter,
// read or write.
bool isPrivateFolder(const QString &path);

// The folder for the single-instance marker: XDG_RUNTIME_DIR when it is private; otherwise
// mirevo-<uid> in the temporary folder; otherwise mirevo in the user's cache folder. Either
// of the last two is made (0700) when missing; one that exists but is not private, as when
// another user made it first, is passed over. Empty when none of them is private.
QString privateRuntimeFolder();
