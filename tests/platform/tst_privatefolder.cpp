// The folder of the single-instance lock and socket: only one that this user alone can
// enter, whatever another user made first.

#include "platform/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Another user's id; only root can hand a folder to another user.
constexpr uid_t Neighbour = 65534;

// Makes the folder at 0700 and only then sets the requested mode with chmod, because mkdir's mode
// is reduced by the umask while chmod sets it exactly, so an "open" folder really ends up 0777.
// The chown to Neighbour needs root, which chosenFolder checks before calling here. A failing
// QVERIFY returns only from this helper, but it still marks the running test as failed.
void makeFolder(const QString &path, mode_t mode, bool neighbours) {
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(::mkdir(name.constData(), 0700) == 0);
    QVERIFY(::chmod(name.constData(), mode) == 0);
    if (neighbours)
        QVERIFY(::chown(name.constData(), Neighbour, Neighbour) == 0);
}

} // namespace

// Each data row builds some of the candidate folders inside one temporary directory and checks
// which of them privateRuntimeFolder returns, in the order runtime, temporary, cache.
class PrivateFolderTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString runtime() const { return m_dir.filePath(u"runtime"_s); }
    // Per-user folder under TMPDIR named with the effective uid, so uid 1000 gives
    // tmp/mirevo-1000; privateRuntimeFolder is expected to use this very path.
    QString temporary() const {
        return m_dir.filePath(u"tmp/mirevo-"_s + QString::number(::geteuid()));
    }
    // Lies under XDG_CACHE_HOME, which init points at the cache folder of the temporary directory.
    QString cache() const { return m_dir.filePath(u"cache/mirevo"_s); }

private Q_SLOTS:
    // Runs before every row, so no folder, link or file survives from the previous row.
    void init() {
        // This removes the temporary directory itself as well; the mkpath below recreates it
        // together with tmp.
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.filePath(u"tmp"_s)));
        // Mode 01777 (writable by all, sticky) makes tmp look like a system temporary folder, so
        // only the per-user folder inside it decides whether it is private.
        QVERIFY(::chmod(QFile::encodeName(m_dir.filePath(u"tmp"_s)).constData(), 01777) == 0);
        qputenv("TMPDIR", QFile::encodeName(m_dir.filePath(u"tmp"_s)));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(u"cache"_s)));
        // Unset so that a row has a runtime folder only when it makes one below.
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void chosenFolder_data() {
        QTest::addColumn<QString>("runtimeFolder");   // "" unset, "private", "open", "neighbour's"
        QTest::addColumn<QString>("temporaryFolder"); // "" missing, "open", "neighbour's", "link"
        QTest::addColumn<QString>("chosen");          // "runtime", "temporary", "cache"
        QTest::newRow("private runtime folder") << u"private"_s << u""_s << u"runtime"_s;
        QTest::newRow("no runtime folder") << u""_s << u""_s << u"temporary"_s;
        QTest::newRow("runtime folder open to all") << u"open"_s << u""_s << u"temporary"_s;
        QTest::newRow("another user's runtime folder")
            << u"neighbour's"_s << u""_s << u"temporary"_s;
        QTest::newRow("temporary folder made by another user")
            << u""_s << u"neighbour's"_s << u"cache"_s;
        QTest::newRow("own temporary folder open to all") << u""_s << u"open"_s << u"cache"_s;
        QTest::newRow("temporary folder a link to a private one")
            << u""_s << u"link"_s << u"cache"_s;
    }

    // The variable is set only after the folder exists, so "" rows test the fallback with no
    // XDG_RUNTIME_DIR at all.
    void chosenFolder() {
        QFETCH(QString, runtimeFolder);
        QFETCH(QString, temporaryFolder);
        QFETCH(QString, chosen);
        if ((runtimeFolder == u"neighbour's" || temporaryFolder == u"neighbour's") &&
            ::geteuid() != 0)
            QSKIP("handing a folder to another user needs root");
        if (!runtimeFolder.isEmpty()) {
            makeFolder(runtime(), runtimeFolder == u"open" ? 0777 : 0700,
                       runtimeFolder == u"neighbour's");
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
        }
        // The link points at a 0700 folder that is fully private, yet the row expects the cache
        // folder, so a link at the temporary path is refused whatever its target.
        if (temporaryFolder == u"link") {
            makeFolder(m_dir.filePath(u"elsewhere"_s), 0700, false);
            QVERIFY(QFile::link(m_dir.filePath(u"elsewhere"_s), temporary()));
        } else if (!temporaryFolder.isEmpty()) {
            makeFolder(temporary(), 0777, temporaryFolder == u"neighbour's");
        }

        const QString expected = chosen == u"runtime"     ? runtime()
                                 : chosen == u"temporary" ? temporary()
                                                          : cache();
        QCOMPARE(privateRuntimeFolder(), expected);
        // Whichever folder is chosen must also pass isPrivateFolder.
        QVERIFY(isPrivateFolder(expected));
    }

    // Nothing private to be had: no folder rather than a shared one.
    void noPrivateFolderAtAll() {
        // The temporary folder is open to all and cache is a regular file, so cache/mirevo cannot
        // be made; with XDG_RUNTIME_DIR unset by init, no candidate is left.
        makeFolder(temporary(), 0777, false);
        QVERIFY(QFile(m_dir.filePath(u"cache"_s)).open(QIODevice::WriteOnly)); // not a folder
        QCOMPARE(privateRuntimeFolder(), QString());
    }
};

QTEST_GUILESS_MAIN(PrivateFolderTest)
#include "tst_privatefolder.moc"
