#pragma once
// Whether a file descriptor is the stream that systemd connected to its journal: the service
// manager names that stream's device and inode in JOURNAL_STREAM ("DEVICE:INODE"); a
// descriptor redirected elsewhere since (a pipe, a file) no longer matches.

// False when JOURNAL_STREAM is unset or malformed, or names another file.
bool isJournalStream(int fd);
