/*
 * Tests SettingsStore on a registry-export style file in a fresh temporary directory per test: how
 * integer, flag and text values are parsed and written, the exact bytes a save produces, how
 * unreadable or unusual files are set aside and reported, file and folder modes, failing writes
 * and exports from Windows. A test opens one or more stores on m_path, reads and writes through
 * Stored descriptors or section and name pairs, then checks the bytes on disk with readAll or by
 * reopening the file. Tests that write the file by hand create its folders first; otherwise the
 * store creates them when it opens.
 */
#include "settings/settingsfile.h"
#include "settings/settingsschema.h"
#include "settings/settingsstore.h"
#include "settingserror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Header line of the store's own key; F1Key and F3Key head its sections F1 and F3 in the saved
// bytes.
const QByteArray StoreKey = "[HKEY_CURRENT_USER\\Software\\Pemrod\\Zantel\\Quenlo]";
const QByteArray F1Key = "[HKEY_CURRENT_USER\\Software\\Pemrod\\Zantel\\Quenlo\\F1]";
const QByteArray F3Key = "[HKEY_CURRENT_USER\\Software\\Pemrod\\Zantel\\Quenlo\\F3]";

// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray readAll(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file with a section F3 holding the given lines.
QByteArray fileWithF3(const QByteArray &values) {
    return "REGEDIT4\n\n" + StoreKey + "\n\n" + F3Key + "\n" + values + "\n";
}

// Lets writes grow no file beyond the given size, as a full disk would.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first so that a write past the limit fails with an error instead of
    // ending the test process. Only the soft limit is lowered, and the limits in force are saved
    // for the destructor.
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void openingCreatesTheKey();
    void integerGrammar_data();
    void integerGrammar();
    void flagGrammar_data();
    void flagGrammar();
    void writtenIntegersAndFlags();
    void otherKindsRaiseTypeError_data();
    void otherKindsRaiseTypeError();
    void expandableTextReadsUnexpanded();
    void readingNeverCreatesASection();
    void textRoundTrip_data();
    void textRoundTrip();
    void fileSyntax();
    void foreignLinesWrittenBackUnchanged();
    void acceptsCrlfAndByteOrderMark();
    void corruptFileKeptAndReported_data();
    void corruptFileKeptAndReported();
    void otherKindsOfFileSetAside_data();
    void otherKindsOfFileSetAside();
    void fileAtTheSizeLimitIsRead();
    void fileChangedToGarbageIsNotOverwritten();
    void privateModes();
    void failingWriteRaisesAndKeepsOldFile_data();
    void failingWriteRaisesAndKeepsOldFile();
    void storesOpenTogetherKeepEachOthersWrites();
    void savingChangesOnlyWhatItSets_data();
    void savingChangesOnlyWhatItSets();
    void namesWithLineBreaksAreRefused_data();
    void namesWithLineBreaksAreRefused();
    void windowsExportsAreRead_data();
    void windowsExportsAreRead();
    void textInHexadecimalForm_data();
    void textInHexadecimalForm();
    void deletionMarkAndEmptyData_data();
    void deletionMarkAndEmptyData();

private:
    // Held by pointer so that init can put a new directory in place for each test, which also
    // deletes the previous one.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestSettingsStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Both folders of this path are missing at first, so opening a store must create them.
    m_path = m_dir->filePath(QStringLiteral("Pemrod/Zantel/Quenlo.reg"));
}

void TestSettingsStore::openingCreatesTheKey() {
    SettingsStore store(m_path);
    // A new file holds only the header and the store's key; no section is written until a value is
    // set.
    QCOMPARE(readAll(m_path), "REGEDIT4\n\n" + StoreKey + "\n");
    QVERIFY(store.fileProblem().isEmpty());
}

void TestSettingsStore::integerGrammar_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    // def is returned whenever the text is not a 32-bit integer. Per the rows: leading blanks are
    // skipped but trailing ones are not, a sign is allowed only before decimal digits, the hex
    // prefixes are 0x, 0X, $ and x, up to eight hex digits are taken as a signed value (0xFFFFFFFF
    // gives -1), and only ASCII digits count.
    const int def = 42;
    QTest::newRow("abc") << QStringLiteral("abc") << def;
    QTest::newRow("empty") << QString() << def;
    QTest::newRow("eleven digits") << QStringLiteral("12345678901") << def;
    QTest::newRow("0x10") << QStringLiteral("0x10") << 16;
    QTest::newRow("0X10") << QStringLiteral("0X10") << 16;
    QTest::newRow("$10") << QStringLiteral("$10") << 16;
    QTest::newRow("x10") << QStringLiteral("x10") << 16;
    QTest::newRow("leading blank") << QStringLiteral(" 7") << 7;
    QTest::newRow("trailing blank") << QStringLiteral("7 ") << def;
    QTest::newRow("plus") << QStringLiteral("+5") << 5;
    QTest::newRow("minus") << QStringLiteral("-1") << -1;
    QTest::newRow("largest") << QStringLiteral("2147483647") << 2147483647;
    // Written as a sum because the literal 2147483648 does not fit in an int.
    QTest::newRow("smallest") << QStringLiteral("-2147483648") << -2147483647 - 1;
    QTest::newRow("above 32 bits") << QStringLiteral("2147483648") << def;
    QTest::newRow("below 32 bits") << QStringLiteral("-2147483649") << def;
    QTest::newRow("eight hex digits wrap") << QStringLiteral("0xFFFFFFFF") << -1;
    QTest::newRow("nine hex digits") << QStringLiteral("0x100000000") << def;
    QTest::newRow("sign before hex") << QStringLiteral("-$10") << def;
    QTest::newRow("prefix alone") << QStringLiteral("0x") << def;
    QTest::newRow("sign alone") << QStringLiteral("-") << def;
    QTest::newRow("full-width digits") << QStringLiteral("７") << def;
}

void TestSettingsStore::integerGrammar() {
    QFETCH(QString, stored);
    QFETCH(int, expected);
    SettingsStore store(m_path);
    // Stored as raw text so that the integer read has to parse it.
    store.writeText(Stored::WindowX.section, Stored::WindowX.name, stored);
    QCOMPARE(store.read(Stored::WindowX, 42), expected);
}

void TestSettingsStore::flagGrammar_data() {
    // Per the rows, any integer other than 0 reads as true, 0 as false, and text that is not an
    // integer or is empty gives the default.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("defaultFlag");
    QTest::addColumn<bool>("expected");
    QTest::newRow("2") << QStringLiteral("2") << false << true;
    QTest::newRow("-1") << QStringLiteral("-1") << false << true;
    QTest::newRow("1") << QStringLiteral("1") << false << true;
    QTest::newRow("0") << QStringLiteral("0") << true << false;
    QTest::newRow("yes, default on") << QStringLiteral("yes") << true << true;
    QTest::newRow("yes, default off") << QStringLiteral("yes") << false << false;
    QTest::newRow("empty, default on") << QString() << true << true;
}

void TestSettingsStore::flagGrammar() {
    QFETCH(QString, stored);
    QFETCH(bool, defaultFlag);
    QFETCH(bool, expected);
    SettingsStore store(m_path);
    store.writeText(Stored::NotifyOnReceipt.section, Stored::NotifyOnReceipt.name, stored);
    QCOMPARE(store.read(Stored::NotifyOnReceipt, defaultFlag), expected);
}

// Integers are saved as decimal text and flags as "1" or "0"; the second store reads what the
// first left on disk.
void TestSettingsStore::writtenIntegersAndFlags() {
    {
        SettingsStore store(m_path);
        store.write(Stored::DestinationItem, -1);
        store.write(Stored::NotifyOnReceipt, true);
        store.write(Stored::SendOwnIp, false);
        store.close();
    }
    SettingsStore store(m_path);
    QCOMPARE(store.readText(Stored::DestinationItem.section, Stored::DestinationItem.name, {}),
             QStringLiteral("-1"));
    QCOMPARE(store.readText(Stored::NotifyOnReceipt.section, Stored::NotifyOnReceipt.name, {}),
             QStringLiteral("1"));
    QCOMPARE(store.readText(Stored::SendOwnIp.section, Stored::SendOwnIp.name, {}),
             QStringLiteral("0"));
    QCOMPARE(store.read(Stored::SendOwnIp, true), false);
}

void TestSettingsStore::otherKindsRaiseTypeError_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("dword") << QByteArray("\"CK\"=dword:00000001");
    QTest::newRow("binary") << QByteArray("\"CK\"=hex:01,00");
    QTest::newRow("multi-text") << QByteArray("\"CK\"=hex(7):41,00,00,00");
}

void TestSettingsStore::otherKindsRaiseTypeError() {
    QFETCH(QByteArray, line);
    QDir().mkpath(QFileInfo(m_path).path());
    writeAll(m_path, fileWithF3(line));
    SettingsStore store(m_path);
    // The Options section is F3, the section fileWithF3 writes to.
    const QString F3 = Stored::Section::Options, CK = QStringLiteral("CK");
    const QString typeError = QStringLiteral("'CK' のデータ型が不正です");
    // errorOf runs the read, catches the SettingsError and returns its text, so all three reads
    // must raise the same type error.
    QCOMPARE(errorOf([&] { store.readText(F3, CK, {}); }), typeError);
    QCOMPARE(errorOf([&] { store.readInteger(F3, CK, 0); }), typeError);
    QCOMPARE(errorOf([&] { store.readFlag(F3, CK, true); }), typeError);
}

void TestSettingsStore::expandableTextReadsUnexpanded() {
    QDir().mkpath(QFileInfo(m_path).path());
    // "%HOME%" and a zero byte, continued over two lines as exports wrap long values.
    writeAll(m_path, fileWithF3("\"ED1\"=hex(2):25,48,4f,\\\n  4d,45,25,00"));
    SettingsStore store(m_path);
    // Password is ED1 in F3; the result keeps %HOME% as it stands and leaves out the terminating
    // zero byte.
    QCOMPARE(store.read(Stored::Password, {}), QStringLiteral("%HOME%"));
}

void TestSettingsStore::readingNeverCreatesASection() {
    SettingsStore store(m_path);
    // ServerHost lives in F8, a section the file does not have; each read returns its default
    // without touching the file.
    QCOMPARE(store.read(Stored::ServerHost, QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(store.read(Stored::AutostartChoice, 1), 1);
    QCOMPARE(store.read(Stored::NotifyOnReceipt, true), true);
    QVERIFY(!readAll(m_path).contains("F8"));
    QVERIFY(!readAll(m_path).contains("F3"));

    // A write adds only its own section F3, and since each write saves at once, the file can be
    // checked right after it.
    store.write(Stored::WarnNoMac, true);
    QVERIFY(readAll(m_path).contains(F3Key + "\n\"CK6\"=\"1\"\n"));
    QVERIFY(!readAll(m_path).contains("F8"));
}

void TestSettingsStore::textRoundTrip_data() {
    // Rows cover the characters the file syntax escapes or could mistake for syntax: quotes,
    // backslashes, line breaks and text that looks like a key or a value line.
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("quotes") << QStringLiteral("say \"hi\"");
    QTest::newRow("backslashes") << QStringLiteral("C:\\temp\\");
    QTest::newRow("japanese") << QStringLiteral("山田 太郎～①");
    QTest::newRow("escape-like") << QStringLiteral("\\\"\\\\\"");
    QTest::newRow("blanks kept") << QStringLiteral("  a  ");
    QTest::newRow("section-like") << QStringLiteral("[x]\n\"CK\"=dword:00000001");
    QTest::newRow("carriage return") << QStringLiteral("a\r\nb");
}

void TestSettingsStore::textRoundTrip() {
    QFETCH(QString, text);
    {
        SettingsStore store(m_path);
        store.write(Stored::addressBookField(1), text);
        // A second value is written after the tested one so that the read of field 2 shows the
        // tested text did not run into the following line.
        store.write(Stored::addressBookField(2), QStringLiteral("next"));
    }
    SettingsStore store(m_path);
    // A problem here would mean the saved text broke the file's syntax.
    QVERIFY2(store.fileProblem().isEmpty(), qPrintable(store.fileProblem()));
    QCOMPARE(store.read(Stored::addressBookField(1), QStringLiteral("d")), text);
    QCOMPARE(store.read(Stored::addressBookField(2), {}), QStringLiteral("next"));
}

// The expected bytes show the save format: sections in the order first written, a blank line
// before each key header, values in the order first set, and a second write of X replacing its
// line in place, so 254 stays first in F1. Quotes in text are escaped with a backslash and an
// empty text is written as "".
void TestSettingsStore::fileSyntax() {
    {
        SettingsStore store(m_path);
        store.write(Stored::WindowX, 253);
        store.write(Stored::OwnName, QStringLiteral("山田 \"taro\""));
        store.write(Stored::NotifyOnReceipt, true);
        store.write(Stored::Password, QString());
        store.write(Stored::WindowX, 254);
    }
    QCOMPARE(QString::fromUtf8(readAll(m_path)),
             QString::fromUtf8("REGEDIT4\n\n" + StoreKey + "\n\n" + F1Key +
                               "\n\"X\"=\"254\"\n\"MyName\"=\"山田 \\\"taro\\\"\"\n\n" + F3Key +
                               "\n\"CK\"=\"1\"\n\"ED1\"=\"\"\n"));
}

void TestSettingsStore::foreignLinesWrittenBackUnchanged() {
    // Holds lines the store does not use itself: a comment, another key, a default value @, dword
    // and continued hex data, a deletion mark and a subkey; all must come back byte for byte.
    const QByteArray foreign = "REGEDIT4\n"
                               "; exported by hand\n"
                               "\n"
                               "[HKEY_CURRENT_USER\\Software\\Pemrod\\Zantel]\n"
                               "\"Other\"=\"kept\"\n"
                               "\n" +
                               StoreKey +
                               "\n"
                               "@=\"default value\"\n"
                               "\n" +
                               F3Key +
                               "\n"
                               "\"CK\"=dword:00000001\n"
                               "\"Blob\"=hex:00,01,02,\\\n"
                               "  03,04\n"
                               "\"Gone\"=-\n"
                               "\"CK2\"=\"0\"\n"
                               "\n"
                               "[HKEY_CURRENT_USER\\Software\\Pemrod\\Zantel\\Quenlo\\F3\\Sub]\n"
                               "\"CK3\"=\"1\"\n";
    QDir().mkpath(QFileInfo(m_path).path());
    writeAll(m_path, foreign);
    {
        SettingsStore store(m_path);
        // ShowAfterNotice is CK3; the CK3 line belongs to the subkey F3\Sub, not to F3, so the
        // default is read.
        QCOMPARE(store.read(Stored::ShowAfterNotice, false), false);
        store.write(Stored::SendOwnIp, true);
        store.write(Stored::ShowAfterNotice, true);
    }
    QByteArray expected = foreign;
    // SendOwnIp (CK2) is rewritten in place, and the new CK3 goes after the last value of the F3
    // block, before the blank line and the subkey.
    expected.replace("\"CK2\"=\"0\"\n", "\"CK2\"=\"1\"\n\"CK3\"=\"1\"\n");
    QCOMPARE(readAll(m_path), expected);
}

void TestSettingsStore::acceptsCrlfAndByteOrderMark() {
    QDir().mkpath(QFileInfo(m_path).path());
    QByteArray bytes = "\xEF\xBB\xBF" + fileWithF3("\"ED1\"=\"パス\"\n\"CK\"=\"0\"");
    // The replace makes every line end CRLF, including the header's; the byte-order mark stays in
    // front.
    bytes.replace("\n", "\r\n");
    writeAll(m_path, bytes);
    SettingsStore store(m_path);
    QVERIFY2(store.fileProblem().isEmpty(), qPrintable(store.fileProblem()));
    QCOMPARE(store.read(Stored::Password, {}), QStringLiteral("パス"));
    QCOMPARE(store.read(Stored::NotifyOnReceipt, true), false);
}

void TestSettingsStore::corruptFileKeptAndReported_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::newRow("no header") << QByteArray(F3Key + "\n\"CK\"=\"1\"\n") << 1;
    QTest::newRow("unquoted name") << fileWithF3("\"CK\"=\"1\"\nCK2=\"1\"") << 7;
    QTest::newRow("unterminated text") << fileWithF3("\"CK\"=\"1") << 6;
    QTest::newRow("unknown escape") << fileWithF3("\"ED1\"=\"C:\\temp\"") << 6;
    QTest::newRow("short dword") << fileWithF3("\"CK\"=dword:1") << 6;
    QTest::newRow("value before key") << QByteArray("REGEDIT4\n\"CK\"=\"1\"\n") << 2;
    QTest::newRow("neither UTF-8 nor CP932") << fileWithF3("\"ED1\"=\"\x93\xfa\xff\"") << 6;
    QTest::newRow("unfinished hex") << fileWithF3("\"B\"=hex:01,\\") << 6;
}

// The store renames the unreadable file to a name starting Quenlo.reg.corrupt- and reports the
// path, the line number and the kept file's name in fileProblem.
void TestSettingsStore::corruptFileKeptAndReported() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QDir().mkpath(QFileInfo(m_path).path());
    writeAll(m_path, bytes);

    SettingsStore store(m_path);
    const QString problem = store.fileProblem();
    QVERIFY(problem.contains(m_path));
    QVERIFY2(problem.contains(QStringLiteral(" %1 行目").arg(line)), qPrintable(problem));
    const QStringList aside =
        QFileInfo(m_path).dir().entryList({QStringLiteral("Quenlo.reg.corrupt-*")});
    QCOMPARE(aside.size(), 1);
    const QString keptAt = QFileInfo(m_path).dir().filePath(aside.first());
    QVERIFY(problem.contains(keptAt));
    // The set-aside file keeps the original bytes unchanged.
    QCOMPARE(readAll(keptAt), bytes);

    // The store goes on from defaults without touching the kept file.
    QCOMPARE(store.read(Stored::NotifyOnReceipt, true), true);
    // This write creates a new file at m_path while the kept one stays untouched.
    store.write(Stored::NotifyOnReceipt, false);
    QCOMPARE(store.read(Stored::NotifyOnReceipt, true), false);
    QCOMPARE(readAll(keptAt), bytes);

    // The new file was written by the store itself, so reopening reports nothing.
    SettingsStore reopened(m_path);
    QVERIFY(reopened.fileProblem().isEmpty());
}

// What stands at the path is never waited on or read without bound: it is set aside under
// the usual report, and the store starts from defaults and saves a regular file.
void TestSettingsStore::otherKindsOfFileSetAside_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reported");
    QTest::newRow("pipe") << QStringLiteral("pipe") << QStringLiteral("通常のファイルではない");
    QTest::newRow("link to /dev/zero")
        << QStringLiteral("zero") << QStringLiteral("通常のファイルではない");
    QTest::newRow("one byte over the limit")
        << QStringLiteral("large")
        << QStringLiteral(" %1 バイトを超える").arg(MaxSettingsFileBytes);
}

void TestSettingsStore::otherKindsOfFileSetAside() {
    QFETCH(QString, kind);
    QFETCH(QString, reported);
    QDir().mkpath(QFileInfo(m_path).path());
    const QByteArray path = QFile::encodeName(m_path);
    // Opening a FIFO for reading would block with no writer, and /dev/zero never ends, so the
    // store must decide from the kind of file without reading it.
    if (kind == u"pipe")
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    else if (kind == u"zero")
        QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
    else
        writeAll(m_path, fileWithF3("\"CK\"=\"0\"").leftJustified(MaxSettingsFileBytes + 1, ';'));
    struct stat before {};
    // lstat, not stat, so for the link row this is the link's own inode; equal inodes below show
    // that the very object was renamed aside, not copied or followed.
    QCOMPARE(::lstat(path.constData(), &before), 0);

    SettingsStore store(m_path);
    const QString problem = store.fileProblem();
    QVERIFY2(problem.contains(reported), qPrintable(problem));
    const QStringList aside = QFileInfo(m_path).dir().entryList(
        {QStringLiteral("Quenlo.reg.corrupt-*")}, QDir::Files | QDir::System);
    QCOMPARE(aside.size(), 1);
    const QString keptAt = QFileInfo(m_path).dir().filePath(aside.first());
    QVERIFY2(problem.contains(keptAt), qPrintable(problem));
    struct stat kept {};
    QCOMPARE(::lstat(QFile::encodeName(keptAt).constData(), &kept), 0);
    QCOMPARE(kept.st_ino, before.st_ino);

    QCOMPARE(store.read(Stored::NotifyOnReceipt, true), true);
    store.write(Stored::NotifyOnReceipt, false);
    // The save replaces the set-aside object with a regular file, not a link.
    QVERIFY(QFileInfo(m_path).isFile() && !QFileInfo(m_path).isSymLink());
    QCOMPARE(SettingsStore(m_path).read(Stored::NotifyOnReceipt, true), false);
}

void TestSettingsStore::fileAtTheSizeLimitIsRead() {
    QDir().mkpath(QFileInfo(m_path).path());
    // Padded to exactly MaxSettingsFileBytes bytes, the largest size that is still read.
    const QByteArray bytes = fileWithF3("\"CK\"=\"0\"").leftJustified(MaxSettingsFileBytes, ';');
    writeAll(m_path, bytes);
    SettingsStore store(m_path);
    QVERIFY2(store.fileProblem().isEmpty(), qPrintable(store.fileProblem()));
    QCOMPARE(store.read(Stored::NotifyOnReceipt, true), false);
}

void TestSettingsStore::fileChangedToGarbageIsNotOverwritten() {
    SettingsStore store(m_path);
    // The file is replaced behind the open store; the store must notice it when writing instead of
    // saving over it.
    const QByteArray garbage = "not a registry export\n";
    writeAll(m_path, garbage);
    QCOMPARE(errorOf([&] { store.write(Stored::OwnName, {}); }),
             QStringLiteral("'MyName' の設定に失敗しました"));
    // The write raised and left the garbage as it was.
    QCOMPARE(readAll(m_path), garbage);
    // The read does not raise and gives the default.
    QCOMPARE(store.read(Stored::OwnName, QStringLiteral("d")), QStringLiteral("d"));
}

void TestSettingsStore::privateModes() {
    SettingsStore store(m_path);
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    // ReadUser and WriteUser are masked out because QFile reports them for the current user, who
    // is the owner here; the file must be 0600 and the two folders above it 0700.
    QCOMPARE(QFile::permissions(m_path) & ~(QFile::ReadUser | QFile::WriteUser), owner);
    const QString folder = QFileInfo(m_path).path();
    const QFile::Permissions folderOwner = owner | QFile::ExeOwner;
    const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QCOMPARE(QFile::permissions(folder) & ~userBits, folderOwner);
    // The parent folder of the store's folder was also made by the store when it opened.
    QCOMPARE(QFile::permissions(QFileInfo(folder).path()) & ~userBits, folderOwner);

    // A file made readable by others gets private again with the next write.
    QVERIFY(QFile::setPermissions(m_path, owner | QFile::ReadGroup | QFile::ReadOther));
    // The write itself brings the mode back to owner-only.
    store.write(Stored::Password, QStringLiteral("secret"));
    QCOMPARE(QFile::permissions(m_path) & ~(QFile::ReadUser | QFile::WriteUser), owner);
}

void TestSettingsStore::failingWriteRaisesAndKeepsOldFile_data() {
    // A value in the existing section F1 fails with a text naming the value; one in the missing
    // section F8 fails with a text naming the key it could not create.
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("error");
    QTest::newRow("existing section")
        << QString(Stored::Section::Window) << QStringLiteral("'MyName' の設定に失敗しました");
    QTest::newRow("new section") << QString(Stored::Section::Server)
                                 << QStringLiteral("キー F8 の作成に失敗しました");
}

void TestSettingsStore::failingWriteRaisesAndKeepsOldFile() {
    QFETCH(QString, section);
    QFETCH(QString, error);
    SettingsStore store(m_path);
    store.writeText(Stored::WindowX.section, Stored::WindowX.name, QStringLiteral("10"));
    const QByteArray before = readAll(m_path);
    QString raised;
    {
        // The limit is the current size, so any save that makes the file larger fails and the old
        // file must stay as it is.
        FileSizeLimit full(before.size());
        raised = errorOf(
            [&] { store.writeText(section, QStringLiteral("MyName"), QStringLiteral("山田")); });
    }
    QCOMPARE(raised, error);
    QCOMPARE(readAll(m_path), before);
    // No temporary or set-aside file is left behind after the failure.
    QCOMPARE(QFileInfo(m_path).dir().entryList(QDir::Files),
             QStringList{QStringLiteral("Quenlo.reg")});
    // The store still reads the value saved before the failed write.
    QCOMPARE(store.read(Stored::WindowX, 0), 10);
}

// Each write is merged with what is in the file at that moment, so outer's later save keeps
// inner's value and outer reads it too.
void TestSettingsStore::storesOpenTogetherKeepEachOthersWrites() {
    SettingsStore outer(m_path);
    SettingsStore inner(m_path);
    inner.write(Stored::ServerHost, QStringLiteral("server"));
    outer.write(Stored::ServerLinkEnabled, true);
    QCOMPARE(outer.read(Stored::ServerHost, {}), QStringLiteral("server"));
    SettingsStore later(m_path);
    QCOMPARE(later.read(Stored::ServerHost, {}), QStringLiteral("server"));
    QCOMPARE(later.read(Stored::ServerLinkEnabled, false), true);
}

void TestSettingsStore::savingChangesOnlyWhatItSets_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("name"); // set to "1" in F3
    QTest::addColumn<QByteArray>("after");
    // Every row starts from this CRLF head, and name is set to "1" in F3; each row lists the
    // expected bytes after that.
    const QByteArray head = "REGEDIT4\r\n\r\n" + StoreKey + "\r\n\r\n" + F3Key + "\r\n";
    // The stray CR in the ED1 line is kept, since only the CK line is rewritten.
    QTest::newRow("line ending in CR CR LF")
        << head + "\"ED1\"=\"a\"\r\r\n\"CK\"=\"0\"\r\n"
        << "CK" << head + "\"ED1\"=\"a\"\r\r\n\"CK\"=\"1\"\r\n";
    // The new value goes after the last value of F3 and before the comment, ending in CRLF like
    // the file's other lines.
    QTest::newRow("CRLF file, value added")
        << head + "\"CK\"=\"0\"\r\n; note\r\n"
        << "CK2" << head + "\"CK\"=\"0\"\r\n\"CK2\"=\"1\"\r\n; note\r\n";
    QTest::newRow("mixed line ends kept") << head + "\"CK\"=\"0\"\n\"CK2\"=\"0\"\r\n"
                                          << "CK" << head + "\"CK\"=\"1\"\n\"CK2\"=\"0\"\r\n";
    // A missing final line end is added before the new value is appended.
    QTest::newRow("no line end at the end") << head + "\"CK\"=\"0\""
                                            << "CK2" << head + "\"CK\"=\"0\"\r\n\"CK2\"=\"1\"\r\n";
    // The later of two definitions is the one in force, so only it is rewritten.
    QTest::newRow("last of two definitions") << head + "\"CK\"=\"0\"\r\n\"CK\"=\"2\"\r\n"
                                             << "CK" << head + "\"CK\"=\"0\"\r\n\"CK\"=\"1\"\r\n";
    // With F3 in two blocks, the new value is appended to the last one, before its trailing blank
    // line.
    QTest::newRow("key in two blocks")
        << head + "\"CK\"=\"0\"\r\n\r\n" + F1Key + "\r\n\"X\"=\"1\"\r\n\r\n" + F3Key +
               "\r\n\"CK3\"=\"0\"\r\n\r\n"
        << "CK2"
        << head + "\"CK\"=\"0\"\r\n\r\n" + F1Key + "\r\n\"X\"=\"1\"\r\n\r\n" + F3Key +
               "\r\n\"CK3\"=\"0\"\r\n\"CK2\"=\"1\"\r\n\r\n";
    QTest::newRow("deletion mark") << head + "\"CK\"=-\r\n"
                                   << "CK" << head + "\"CK\"=\"1\"\r\n";
    // Both lines of the continued value are replaced by one line.
    QTest::newRow("continued value") << head + "\"CK\"=hex(1):30,\\\r\n  00\r\n\"CK2\"=\"0\"\r\n"
                                     << "CK" << head + "\"CK\"=\"1\"\r\n\"CK2\"=\"0\"\r\n";
    // The value already equals "1", so the line keeps its blanks around '=' and nothing is
    // rewritten.
    QTest::newRow("same value again") << head + "\"CK\" = \"1\"\r\n"
                                      << "CK" << head + "\"CK\" = \"1\"\r\n";
}

// Setting a value rewrites that value's lines and nothing else: other lines keep their
// bytes and line ends, and a second save changes nothing.
void TestSettingsStore::savingChangesOnlyWhatItSets() {
    QFETCH(QByteArray, before);
    QFETCH(QString, name);
    QFETCH(QByteArray, after);
    QDir().mkpath(QFileInfo(m_path).path());
    writeAll(m_path, before);
    {
        SettingsStore store(m_path);
        QVERIFY2(store.fileProblem().isEmpty(), qPrintable(store.fileProblem()));
        store.writeText(Stored::Section::Options, name, QStringLiteral("1"));
        QCOMPARE(store.readText(Stored::Section::Options, name, {}), QStringLiteral("1"));
    }
    QCOMPARE(readAll(m_path), after);
    SettingsStore again(m_path);
    // A second save of the same value must leave the bytes exactly as the first one left them.
    again.writeText(Stored::Section::Options, name, QStringLiteral("1"));
    QCOMPARE(readAll(m_path), after);
}

void TestSettingsStore::namesWithLineBreaksAreRefused_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    // The expected texts show the line break escaped as \n or \r.
    QTest::addColumn<QString>("error");
    QTest::newRow("LF in a name") << QString(Stored::Section::Options) << QStringLiteral("C\nK")
                                  << QStringLiteral("'C\\nK' は改行を含む名前のため設定できません");
    QTest::newRow("CR in a name") << QString(Stored::Section::Options) << QStringLiteral("CK\r")
                                  << QStringLiteral("'CK\\r' は改行を含む名前のため設定できません");
    QTest::newRow("LF in a section") << QStringLiteral("F\n9") << QStringLiteral("CK")
                                     << QStringLiteral("キー F\\n9 は改行を含むため作成できません");
}

// A name with a line break would end its line early and leave a file that cannot be read.
void TestSettingsStore::namesWithLineBreaksAreRefused() {
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QString, error);
    SettingsStore store(m_path);
    // A valid value is saved first, so the file has content to compare once the write is refused.
    store.writeText(Stored::NotifyOnReceipt.section, Stored::NotifyOnReceipt.name,
                    QStringLiteral("1"));
    const QByteArray before = readAll(m_path);
    QCOMPARE(errorOf([&] { store.writeText(section, name, QStringLiteral("x")); }), error);
    // A refused write leaves the file exactly as it was.
    QCOMPARE(readAll(m_path), before);
    SettingsStore reopened(m_path);
    QVERIFY(reopened.fileProblem().isEmpty());
    QCOMPARE(reopened.readText(Stored::NotifyOnReceipt.section, Stored::NotifyOnReceipt.name, {}),
             QStringLiteral("1"));
}

namespace {
// Prepends the byte-order mark FF FE, then writes each UTF-16 code unit low byte first; characters
// outside the BMP come out as their surrogate pair.
QByteArray utf16LittleEndian(const QString &text) {
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}
} // namespace

void TestSettingsStore::windowsExportsAreRead_data() {
    QTest::addColumn<QByteArray>("bytes");
    // header is the first line the saved file must still start with.
    QTest::addColumn<QByteArray>("header");
    const QString key =
        QStringLiteral("[HKEY_CURRENT_USER\\Software\\Pemrod\\Zantel\\Quenlo\\F1]\r\n");
    // 表 is 0x95 0x5C in CP932: its second byte is a backslash.
    QTest::newRow("REGEDIT4 in CP932")
        << QByteArray("REGEDIT4\r\n\r\n") + key.toLatin1() +
               "\"MyName\"=\"\x8e\x52\x93\x63 \x95\x5c\"\r\n\"X\"=\"10\"\r\n"
        << QByteArray("REGEDIT4\r\n");
    const QString unicode = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n") + key +
                            QStringLiteral("\"MyName\"=\"山田 表\"\r\n\"X\"=\"10\"\r\n");
    QTest::newRow("version 5.00 in UTF-16LE")
        << utf16LittleEndian(unicode) << QByteArray("Windows Registry Editor Version 5.00\r\n");
    // mid(2) drops the two byte-order mark bytes, so the encoding must be told from the bytes
    // themselves.
    QTest::newRow("version 5.00 in UTF-16LE without byte-order mark")
        << utf16LittleEndian(unicode).mid(2)
        << QByteArray("Windows Registry Editor Version 5.00\r\n");
    // A hand-edited line of full-width spaces is as blank as one of ASCII blanks.
    QTest::newRow("UTF-8 with a line of ideographic spaces")
        << QByteArray("REGEDIT4\r\n\r\n") + key.toUtf8() + "\xe3\x80\x80\xe3\x80\x80\r\n" +
               QStringLiteral("\"MyName\"=\"山田 表\"\r\n\"X\"=\"10\"\r\n").toUtf8()
        << QByteArray("REGEDIT4\r\n");
}

// Exports brought over from Windows are read; a save writes UTF-8 and keeps their lines.
void TestSettingsStore::windowsExportsAreRead() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, header);
    QDir().mkpath(QFileInfo(m_path).path());
    writeAll(m_path, bytes);
    {
        SettingsStore store(m_path);
        QVERIFY2(store.fileProblem().isEmpty(), qPrintable(store.fileProblem()));
        QCOMPARE(store.read(Stored::OwnName, {}), QStringLiteral("山田 表"));
        // Saving rewrites the X line in place, next to MyName and with its CRLF.
        store.write(Stored::WindowX, 20);
    }
    const QByteArray saved = readAll(m_path);
    // Saved files are UTF-8 even when the original was UTF-16 or CP932, but keep the original
    // header line.
    QVERIFY(saved.isValidUtf8());
    QVERIFY(saved.startsWith(header));
    QVERIFY(saved.contains("\"MyName\"=\"山田 表\"\r\n\"X\"=\"20\"\r\n"));
    SettingsStore reopened(m_path);
    QVERIFY(reopened.fileProblem().isEmpty());
    QCOMPARE(reopened.read(Stored::OwnName, {}), QStringLiteral("山田 表"));
}

void TestSettingsStore::textInHexadecimalForm_data() {
    // For each row the store has to tell from the bytes alone which encoding the data is in, with
    // or without a terminating zero, and read it as the text beside it.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-16LE") << QByteArray("hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00")
                              << QStringLiteral("%HOME%");
    QTest::newRow("UTF-16LE, high bytes set")
        << QByteArray("hex(1):71,5c,30,75,00,00") << QStringLiteral("山田");
    QTest::newRow("UTF-16LE, no end") << QByteArray("hex(1):41,00,42,00") << QStringLiteral("AB");
    QTest::newRow("UTF-8") << QByteArray("hex(2):25,48,4f,4d,45,25,00") << QStringLiteral("%HOME%");
    QTest::newRow("UTF-8 Japanese")
        << QByteArray("hex(1):e5,b1,b1,e7,94,b0,00") << QStringLiteral("山田");
    QTest::newRow("UTF-8, no end") << QByteArray("hex(1):41,42") << QStringLiteral("AB");
    QTest::newRow("CP932") << QByteArray("hex(2):8e,52,93,63,00") << QStringLiteral("山田");
    QTest::newRow("one character") << QByteArray("hex(1):41,00") << QStringLiteral("A");
}

void TestSettingsStore::textInHexadecimalForm() {
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QDir().mkpath(QFileInfo(m_path).path());
    // ED1 in F3 is the value read as Password below.
    writeAll(m_path, fileWithF3("\"ED1\"=" + data));
    SettingsStore store(m_path);
    QCOMPARE(store.read(Stored::Password, QStringLiteral("d")), text);
}

void TestSettingsStore::deletionMarkAndEmptyData_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("text"); // read with the default "d"
    QTest::newRow("deletion mark") << QByteArray("\"CK\"=-") << QStringLiteral("d");
    // A later deletion mark removes the value defined before it, so the default is read.
    QTest::newRow("deletion mark after a value")
        << QByteArray("\"CK\"=\"0\"\n\"CK\"=-") << QStringLiteral("d");
    // Empty data of the kinds that raise a type error in otherKindsRaiseTypeError reads as empty
    // text instead.
    QTest::newRow("empty binary") << QByteArray("\"CK\"=hex:") << QString();
    QTest::newRow("empty number") << QByteArray("\"CK\"=hex(4):") << QString();
    QTest::newRow("empty multi-text") << QByteArray("\"CK\"=hex(7):") << QString();
}

// A deletion mark defines no value, and data of no bytes is the empty text, whatever its
// kind: neither is a type error, and a flag reads its default from both.
void TestSettingsStore::deletionMarkAndEmptyData() {
    QFETCH(QByteArray, line);
    QFETCH(QString, text);
    QDir().mkpath(QFileInfo(m_path).path());
    writeAll(m_path, fileWithF3(line));
    SettingsStore store(m_path);
    QCOMPARE(store.readText(Stored::NotifyOnReceipt.section, Stored::NotifyOnReceipt.name,
                            QStringLiteral("d")),
             text);
    // Both defaults come back, so neither a deletion mark nor empty data is read as 0 or 1.
    QCOMPARE(store.read(Stored::NotifyOnReceipt, true), true);
    QCOMPARE(store.read(Stored::NotifyOnReceipt, false), false);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
