// The settings file survives whatever stops a write: a writer killed at any moment, a
// full disk, a read-only folder, a folder where the file should be. The file always
// parses and holds each value's old or new text, stays private, and no temporary copy is
// left beside it; a write that cannot be made is reported and changes nothing.

#include "settingserror.h"
#include "settingswriterplan.h"

#include "settings/settingsfile.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <sys/mount.h>
#include <thread>

namespace {

const QString F6Key = QStringLiteral("HKEY_CURRENT_USER\\") +
                      QLatin1String(SettingsStore::KeyPath) + QStringLiteral("\\") +
                      WriterPlan::Section;
constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files in the settings file's folder, hidden ones included.
QStringList filesBeside(const QString &path) {
    return QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QString writerPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/settingswriter");
}

// The private tmpfs that run-with-small-tmpfs.sh mounted, or empty when there is none.
QString smallTmpfs() {
    return qEnvironmentVariable("MIREVO_SMALL_TMPFS");
}

} // namespace

class TestStoreCrashSafety : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedWriterLeavesOldOrNewValues();
    void directoryWhereTheFileShouldBe();
    void fullDiskKeepsOldFile();
    void readOnlyFolderKeepsOldFile();

private:
    void failingWriteKeepsOldFile(const QString &path, const std::function<void()> &breakIt,
                                  const std::function<void()> &mendIt);
};

void TestStoreCrashSafety::killedWriterLeavesOldOrNewValues() {
    QVERIFY(QFileInfo::exists(writerPath()));
    QTemporaryDir home;
    const QString path = home.path() + QStringLiteral("/Pemrod/Zantel/Quenlo.reg");
    constexpr int Kills = 100;
    constexpr int TimeLimitMs = 120'000;
    QStringList held(WriterPlan::Names); // what the file holds, as last seen
    int next = 0;                        // the number of the next write
    int kills = 0;
    QElapsedTimer clock;
    clock.start();
    for (; kills < Kills && clock.elapsed() < TimeLimitMs; ++kills) {
        QProcess writer;
        writer.start(writerPath(), {path, QString::number(next)});
        QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
        // Most kills land once writes are under way, some during the first one.
        if (kills % 4 != 0)
            QVERIFY(writer.waitForReadyRead(30'000));
        // The random moment of the kill: from nothing to a few writes' time.
        std::this_thread::sleep_for(
            std::chrono::microseconds(QRandomGenerator::global()->bounded(20'000)));
        writer.kill();
        QVERIFY(writer.waitForFinished(30'000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        const QByteArray complaint = writer.readAllStandardError(); // a failed write, a sanitizer
        QVERIFY2(complaint.isEmpty(), complaint.constData());

        const QList<QByteArray> reported = writer.readAllStandardOutput().split('\n');
        const int last = reported.size() >= 2 ? reported[reported.size() - 2].toInt() : next - 1;
        const int cut = last + 1; // the write that may or may not have reached the file
        QStringList finished = held;
        for (int write = next; write <= last; ++write)
            finished[write % WriterPlan::Names] = WriterPlan::text(write);

        if (!QFileInfo::exists(path)) {
            QCOMPARE(next, 0); // only a kill before the very first write leaves no file
            continue;
        }
        const LoadedSettingsFile loaded = loadSettingsFile(path);
        QVERIFY2(loaded.status == LoadedSettingsFile::Ok,
                 qPrintable(QStringLiteral("kill %1: status %2, line %3: %4")
                                .arg(kills)
                                .arg(loaded.status)
                                .arg(loaded.error.line)
                                .arg(loaded.error.reason)));
        for (int n = 0; n < WriterPlan::Names; ++n) {
            const auto value = loaded.document.value(F6Key, WriterPlan::name(n));
            const QString text = value ? value->text : QString();
            const bool isCut = cut % WriterPlan::Names == n && text == WriterPlan::text(cut);
            QVERIFY2(text == finished[n] || isCut,
                     qPrintable(QStringLiteral("kill %1, %2: %3 characters, expected %4")
                                    .arg(kills)
                                    .arg(WriterPlan::name(n))
                                    .arg(text.size())
                                    .arg(finished[n].size())));
            held[n] = text;
        }
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), OwnerOnly);
        // A kill during a save may leave its copy; reading the file, as every opening of
        // the store does, removes it.
        const QStringList files = filesBeside(path);
        QVERIFY2(files == QStringList{QStringLiteral("Quenlo.reg")},
                 qPrintable(QStringLiteral("kill %1 left %2").arg(kills).arg(files.join(u' '))));
        next = cut + 1;
    }
    qInfo("%d kills after %d writes in %lld ms", kills, next, qint64(clock.elapsed()));
    QVERIFY2(kills >= Kills, "too few kills within the time limit");
}

// Writes a value, breaks the file system with breakIt, and checks that a write then fails
// with the store's error, leaves the file as it was and no temporary copy; after mendIt
// the store writes again.
void TestStoreCrashSafety::failingWriteKeepsOldFile(const QString &path,
                                                    const std::function<void()> &breakIt,
                                                    const std::function<void()> &mendIt) {
    const QString section = QStringLiteral("F1");
    const QString name = QStringLiteral("MyName");
    {
        SettingsStore store(path);
        store.writeText(section, name, QStringLiteral("山田"));
    }
    const QByteArray before = readAll(path);
    QVERIFY(!before.isEmpty());
    breakIt();
    {
        SettingsStore store(path);
        QCOMPARE(errorOf([&] { store.writeText(section, name, QString(4000, QChar(u'鈴'))); }),
                 QStringLiteral("'MyName' の設定に失敗しました"));
        QCOMPARE(errorOf([&] {
                     store.writeText(QStringLiteral("F8"), QStringLiteral("HOST"),
                                     QStringLiteral("x"));
                 }),
                 QStringLiteral("キー F8 の作成に失敗しました"));
        QCOMPARE(store.readText(section, name, {}), QStringLiteral("山田"));
    }
    QCOMPARE(readAll(path), before);
    QCOMPARE(filesBeside(path), QStringList{QStringLiteral("Quenlo.reg")});
    mendIt();
    SettingsStore store(path);
    store.writeText(section, name, QStringLiteral("鈴木"));
    QCOMPARE(store.readText(section, name, {}), QStringLiteral("鈴木"));
}

void TestStoreCrashSafety::directoryWhereTheFileShouldBe() {
    QTemporaryDir home;
    const QString path = home.path() + QStringLiteral("/Quenlo.reg");
    QVERIFY(QDir().mkpath(path));
    QFile inside(path + QStringLiteral("/keep"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.write("kept");
    inside.close();

    SettingsStore store(path);
    QCOMPARE(errorOf([&] {
                 store.writeText(QStringLiteral("F1"), QStringLiteral("X"), QStringLiteral("1"));
             }),
             QStringLiteral("'X' の設定に失敗しました"));
    QCOMPARE(errorOf([&] { store.readText(QStringLiteral("F1"), QStringLiteral("X"), {}); }),
             QStringLiteral("'X' の取得に失敗しました"));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(readAll(path + QStringLiteral("/keep")), QByteArray("kept"));
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Quenlo.reg")});
}

void TestStoreCrashSafety::fullDiskKeepsOldFile() {
    if (smallTmpfs().isEmpty())
        QSKIP("needs the small private tmpfs of run-with-small-tmpfs.sh");
    const QString path = smallTmpfs() + QStringLiteral("/full/Pemrod/Zantel/Quenlo.reg");
    const QString filler = smallTmpfs() + QStringLiteral("/filler");
    failingWriteKeepsOldFile(
        path,
        [&] {
            QFile file(filler);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (file.write(block) == block.size()) {
            }
            QCOMPARE(file.error(), QFileDevice::ResourceError); // the disk is full
        },
        [&] { QVERIFY(QFile::remove(filler)); });
}

void TestStoreCrashSafety::readOnlyFolderKeepsOldFile() {
    // Root writes into folders without write permission, so the folder is made read-only
    // by a read-only bind mount of itself.
    if (smallTmpfs().isEmpty())
        QSKIP("needs the private mount namespace of run-with-small-tmpfs.sh");
    const QString path = smallTmpfs() + QStringLiteral("/readonly/Pemrod/Zantel/Quenlo.reg");
    const QByteArray folder = QFileInfo(path).path().toLocal8Bit();
    failingWriteKeepsOldFile(
        path,
        [&] {
            QCOMPARE(mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr), 0);
            QCOMPARE(mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr),
                     0);
        },
        [&] { QCOMPARE(umount(folder.constData()), 0); });
}

QTEST_GUILESS_MAIN(TestStoreCrashSafety)
#include "tst_storecrashsafety.moc"
