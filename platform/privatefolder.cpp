#include "platform/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the folder when it is missing, then takes it only if it is private: whoever made
// it, the checks run on what stands there now.
QString madePrivate(const QString &path) {
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    return isPrivateFolder(path) ? path : QString();
}

} // namespace

bool isPrivateFolder(const QString &path) {
    struct stat info {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString privateRuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return runtime;
    const QString temporary =
        madePrivate(QDir::tempPath() + QStringLiteral("/mirevo-") + QString::number(::geteuid()));
    if (!temporary.isEmpty())
        return temporary;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    return madePrivate(cache + QStringLiteral("/mirevo"));
}
