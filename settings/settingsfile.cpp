#include "settings/settingsfile.h"

#include "settings/privatefilesave.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QFile::Permissions PrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Creates each missing folder of the path, private to the user.
bool makeFolders(const QString &folder) {
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink())
        return false;
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath() || !makeFolders(parent))
        return false;
    return QDir().mkdir(info.absoluteFilePath(), PrivateFolder);
}

std::atomic<quint64> savesInProcess{0};

} // namespace

SettingsFileVersion settingsFileVersion(const QString &path) {
    SettingsFileVersion version;
    version.savesInProcess = savesInProcess.load();
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return version;
    version.exists = true;
    version.size = info.st_size;
    version.inode = qint64(info.st_ino);
    version.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    version.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return version;
}

namespace {

// The file's bytes, read through a descriptor that never blocks: the path is looked at
// before it is opened (no device is opened at all) and the opened file again, since the
// path may have changed in between.
LoadedSettingsFile readRegularFile(const QString &path, QByteArray &bytes) {
    LoadedSettingsFile loaded;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return loaded; // as missing: the first save says what is wrong with the path
    const auto refuse = [&loaded](LoadedSettingsFile::Refusal refusal) {
        loaded.status = LoadedSettingsFile::Refused;
        loaded.refusal = refusal;
        return loaded;
    };
    // A folder in the file's place is left alone: every access to the store fails.
    if (S_ISDIR(info.st_mode)) {
        loaded.status = LoadedSettingsFile::Unreadable;
        return loaded;
    }
    if (!S_ISREG(info.st_mode))
        return refuse(LoadedSettingsFile::NotARegularFile);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            loaded.status = LoadedSettingsFile::Unreadable;
        return loaded;
    }
    const auto closeAfter = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &info) != 0) {
        loaded.status = LoadedSettingsFile::Unreadable;
        return loaded;
    }
    if (!S_ISREG(info.st_mode))
        return refuse(LoadedSettingsFile::NotARegularFile);
    if (info.st_size > MaxSettingsFileBytes)
        return refuse(LoadedSettingsFile::TooLarge);
    // One byte more than allowed shows a file that grew while it was read.
    bytes.resize(MaxSettingsFileBytes + 1);
    qint64 total = 0;
    while (total < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            loaded.status = LoadedSettingsFile::Unreadable;
            return loaded;
        }
        total += count;
    }
    if (total > MaxSettingsFileBytes)
        return refuse(LoadedSettingsFile::TooLarge);
    bytes.truncate(total);
    bytes.squeeze();
    loaded.status = LoadedSettingsFile::Ok;
    return loaded;
}

} // namespace

LoadedSettingsFile loadSettingsFile(const QString &path) {
    removeUnfinishedSave(path);
    QByteArray bytes;
    LoadedSettingsFile loaded = readRegularFile(path, bytes);
    if (loaded.status != LoadedSettingsFile::Ok)
        return loaded;
    // An empty file holds nothing that could be lost (a save never leaves one behind).
    if (QByteArrayView(bytes).trimmed().isEmpty()) {
        loaded.status = LoadedSettingsFile::Missing;
        return loaded;
    }
    auto parsed = RegDocument::parse(bytes);
    if (auto *error = std::get_if<RegDocument::ParseError>(&parsed)) {
        loaded.status = LoadedSettingsFile::Corrupt;
        loaded.error = *error;
        return loaded;
    }
    loaded.document = std::get<RegDocument>(std::move(parsed));
    return loaded;
}

bool saveSettingsFile(const QString &path, const RegDocument &document) {
    if (!makeFolders(QFileInfo(path).absolutePath()))
        return false;
    // Not QSaveFile: a kill between its link of the new file and the rename leaves a copy
    // under a random name that nothing ever removes.
    ++savesInProcess;
    return savePrivateFile(path, document.toBytes());
}

int settingsFolderWriteError(const QString &path) {
    QString folder = QFileInfo(path).absolutePath();
    for (;;) {
        const QByteArray name = QFile::encodeName(folder);
        struct stat info {};
        if (::stat(name.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return ENOTDIR;
            return ::access(name.constData(), W_OK | X_OK) == 0 ? 0 : errno;
        }
        if (errno != ENOENT)
            return errno;
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return ENOENT;
        folder = parent;
    }
}

QString moveCorruptFileAside(const QString &path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString target = path + QStringLiteral(".corrupt-") + stamp;
        if (attempt > 0)
            target += QLatin1Char('-') + QString::number(attempt);
        if (QFile::exists(target))
            continue;
        if (QFile::rename(path, target))
            return target;
        if (!QFile::exists(target))
            break; // not a clash of names: the file cannot be moved
    }
    return {};
}

namespace {

// The user's own group, with nobody else in it (the Debian default for a new user).
bool isUsersOwnGroup(gid_t group) {
    const passwd *user = ::getpwuid(::geteuid());
    if (!user || user->pw_gid != group)
        return false;
    const struct group *entry = ::getgrgid(group);
    if (!entry)
        return false;
    for (char **member = entry->gr_mem; *member; ++member)
        if (qstrcmp(*member, user->pw_name) != 0)
            return false;
    return true;
}

bool othersCanWrite(const struct stat &info) {
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return true;
    if (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX))
        return false;
    return (info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && !isUsersOwnGroup(info.st_gid));
}

} // namespace

QStringList settingsPathsOthersCanWrite(const QString &path) {
    const QString home = QDir::cleanPath(QDir::homePath());
    QStringList exposed;
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (;;) {
        struct stat info {};
        if (::stat(QFile::encodeName(current).constData(), &info) == 0 && othersCanWrite(info))
            exposed.append(current);
        const QString parent = QFileInfo(current).path();
        if (current == home || parent == current)
            break;
        current = parent;
    }
    return exposed;
}
