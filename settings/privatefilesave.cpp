#include "settings/privatefilesave.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

namespace {

// Not a name that Qt's temporary files take, so nothing but a save ever uses it.
QString copyPath(const QString &path) {
    return path + QStringLiteral(".saving");
}

} // namespace

bool savePrivateFile(const QString &path, const QByteArray &bytes) {
    const QString copy = copyPath(path);
    removeUnfinishedSave(path);
    QFile file(copy);
    // Unbuffered, so that a short write (full disk, size limit) shows at once.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                   QFile::ReadOwner | QFile::WriteOwner))
        return false;
    bool saved = file.write(bytes) == bytes.size() && ::fsync(file.handle()) == 0;
    file.close();
    saved =
        saved && file.error() == QFileDevice::NoError &&
        std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0;
    if (!saved)
        QFile::remove(copy);
    return saved;
}

void removeUnfinishedSave(const QString &path) {
    QFile::remove(copyPath(path));
}
