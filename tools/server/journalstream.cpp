/*
 * Splits JOURNAL_STREAM into two unsigned numbers and compares them with the device and inode that
 * fstat reports for the descriptor. Exactly two fields are required, and both must parse.
 */
#include "journalstream.h"

#include <QByteArray>
#include <QList>
#include <sys/stat.h>

bool isJournalStream(int fd) {
    const QList<QByteArray> fields = qgetenv("JOURNAL_STREAM").split(':');
    if (fields.size() != 2)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = fields.at(0).toULongLong(&deviceOk);
    const qulonglong inode = fields.at(1).toULongLong(&inodeOk);
    struct stat status {};
    if (!deviceOk || !inodeOk || fstat(fd, &status) != 0)
        return false;
    return status.st_dev == device && status.st_ino == inode;
}
