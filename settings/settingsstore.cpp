#include "settings/settingsstore.h"

#include "settings/integertext.h"
#include "settings/settingsfile.h"
#include "settings/settingsfileproblems.h"

#include <QStandardPaths>

#include <optional>

namespace {

QString storeKey() {
    return QStringLiteral("HKEY_CURRENT_USER\\") + QLatin1String(SettingsStore::KeyPath);
}

QString sectionKey(const QString &section) {
    return storeKey() + QLatin1Char('\\') + section;
}

QString whatWasFound(const QString &path, const LoadedSettingsFile &file) {
    if (file.status == LoadedSettingsFile::Corrupt)
        return QStringLiteral("設定ファイル %1 の %2 行目を読み取れません（%3）。")
            .arg(path)
            .arg(file.error.line)
            .arg(file.error.reason);
    if (file.refusal == LoadedSettingsFile::TooLarge)
        return QStringLiteral("設定ファイル %1 は %2 バイトを超えるため読み取りません。")
            .arg(path)
            .arg(MaxSettingsFileBytes);
    return QStringLiteral("設定ファイル %1 は通常のファイルではないため読み取りません。").arg(path);
}

// A file that is not read as settings: unparseable, or refused for its kind or size.
bool isSetAside(LoadedSettingsFile::Status status) {
    return status == LoadedSettingsFile::Corrupt || status == LoadedSettingsFile::Refused;
}

QString problemText(const QString &path, const LoadedSettingsFile &file, const QString &keptAt) {
    const QString found = whatWasFound(path, file);
    if (keptAt.isEmpty())
        return found + QStringLiteral("ファイルはそのまま残し、設定は既定値で使います。"
                                      "このファイルを直すか移すまで、設定は保存できません。");
    return found +
           QStringLiteral("ファイルは %1 に移して残し、設定は既定値から始めます。").arg(keptAt);
}

} // namespace

// The file is parsed once when the store opens and again only when it has changed since
// (a store opened inside this one, in a nested event loop, or another program wrote it), so
// stores opened one inside another never write back stale values.
struct SettingsStore::Private {
    QString path;
    QString problem;
    bool open = true;
    LoadedSettingsFile file;
    SettingsFileVersion version;

    LoadedSettingsFile &current();
    void load();
    std::optional<RegDocument::Value> find(const QString &section, const QString &name);
    void write(const QString &section, const QString &name, const QString &text);
    bool save();
};

SettingsStore::SettingsStore() : SettingsStore(defaultFilePath()) {}

SettingsStore::SettingsStore(const QString &filePath) : d(new Private{filePath, {}, true, {}, {}}) {
    d->load();
    if (isSetAside(d->file.status)) {
        const QString keptAt = moveCorruptFileAside(filePath);
        d->problem = problemText(filePath, d->file, keptAt);
        Q_EMIT SettingsFileProblems::instance().found(d->problem);
        if (keptAt.isEmpty())
            return;
        d->load();
    }
    if (d->file.status == LoadedSettingsFile::Unreadable || d->file.document.hasKey(storeKey()))
        return;
    d->file.document.addKey(storeKey());
    // A store that cannot be created is reported by its first write.
    d->save();
}

SettingsStore::~SettingsStore() {
    delete d;
}

QString SettingsStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Pemrod/Zantel/Quenlo.reg");
}

QString SettingsStore::fileProblem() const {
    return d->problem;
}

void SettingsStore::Private::load() {
    version = settingsFileVersion(path);
    file = loadSettingsFile(path);
}

LoadedSettingsFile &SettingsStore::Private::current() {
    Q_ASSERT(open);
    if (settingsFileVersion(path) != version)
        load();
    return file;
}

// After a failed save the file is read again, so that nothing unsaved is ever read.
bool SettingsStore::Private::save() {
    if (!saveSettingsFile(path, file.document)) {
        version = {};
        version.savesInProcess = ~quint64(0);
        return false;
    }
    file.status = LoadedSettingsFile::Ok;
    version = settingsFileVersion(path);
    return true;
}

std::optional<RegDocument::Value> SettingsStore::Private::find(const QString &section,
                                                               const QString &name) {
    const LoadedSettingsFile &loaded = current();
    if (loaded.status == LoadedSettingsFile::Unreadable)
        throw SettingsError(QStringLiteral("'%1' の取得に失敗しました").arg(name));
    if (loaded.status !=
        LoadedSettingsFile::Ok) // a file set aside but left in place reads as empty
        return std::nullopt;
    auto value = loaded.document.value(sectionKey(section), name);
    if (value && value->kind != RegDocument::Kind::Text)
        throw SettingsError(QStringLiteral("'%1' のデータ型が不正です").arg(name));
    return value;
}

namespace {
// Line breaks shown as \r and \n, so that the message names what was refused.
QString visibleBreaks(QString text) {
    return text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}
} // namespace

void SettingsStore::Private::write(const QString &section, const QString &name,
                                   const QString &text) {
    // A line break would end the key or value line early and leave a file that cannot be read.
    if (!RegDocument::isWritableName(section))
        throw SettingsError(
            QStringLiteral("キー %1 は改行を含むため作成できません").arg(visibleBreaks(section)));
    if (!RegDocument::isWritableName(name))
        throw SettingsError(
            QStringLiteral("'%1' は改行を含む名前のため設定できません").arg(visibleBreaks(name)));
    LoadedSettingsFile &loaded = current();
    if (loaded.status == LoadedSettingsFile::Unreadable || isSetAside(loaded.status))
        throw SettingsError(QStringLiteral("'%1' の設定に失敗しました").arg(name));
    RegDocument &document = loaded.document;
    const QString key = sectionKey(section);
    if (!document.hasKey(key)) {
        if (!document.hasKey(storeKey()))
            document.addKey(storeKey());
        document.addKey(key);
        if (!save())
            throw SettingsError(QStringLiteral("キー %1 の作成に失敗しました").arg(section));
    }
    if (!document.setText(key, name, text))
        return; // the same value again: nothing to save
    if (!save())
        throw SettingsError(QStringLiteral("'%1' の設定に失敗しました").arg(name));
}

QString SettingsStore::readText(const QString &section, const QString &name,
                                const QString &defaultText) {
    const auto value = d->find(section, name);
    return value ? value->text : defaultText;
}

int SettingsStore::readInteger(const QString &section, const QString &name, int defaultValue) {
    const auto value = d->find(section, name);
    return value ? parseStoredInteger(value->text).value_or(defaultValue) : defaultValue;
}

bool SettingsStore::readFlag(const QString &section, const QString &name, bool defaultValue) {
    return readInteger(section, name, defaultValue ? 1 : 0) != 0;
}

void SettingsStore::writeText(const QString &section, const QString &name, const QString &text) {
    d->write(section, name, text);
}

void SettingsStore::writeInteger(const QString &section, const QString &name, int value) {
    d->write(section, name, QString::number(value));
}

void SettingsStore::writeFlag(const QString &section, const QString &name, bool value) {
    d->write(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void SettingsStore::close() {
    d->open = false;
}
