#include "settings/settingsfile.h"

#include "settings/privatefilesave.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <sys/stat.h>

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

LoadedSettingsFile loadSettingsFile(const QString &path) {
    removeUnfinishedSave(path);
    LoadedSettingsFile loaded;
    QFile file(path);
    if (!file.exists())
        return loaded;
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.status = LoadedSettingsFile::Unreadable;
        return loaded;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        loaded.status = LoadedSettingsFile::Unreadable;
        return loaded;
    }
    // An empty file holds nothing that could be lost (a save never leaves one behind).
    if (QByteArrayView(bytes).trimmed().isEmpty())
        return loaded;
    auto parsed = RegDocument::parse(bytes);
    if (auto *error = std::get_if<RegDocument::ParseError>(&parsed)) {
        loaded.status = LoadedSettingsFile::Corrupt;
        loaded.error = *error;
        return loaded;
    }
    loaded.status = LoadedSettingsFile::Ok;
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
