// How long the client's settings accesses take on large settings files, and how much memory
// they need. Two files are generated in a temporary folder:
//   hex      a 1 MB binary value written over continuation lines, as exports wrap it;
//   values   50 MB of ordinary text values under other keys, the client's own at the end.
// For each file a child process opens the store and reads what the start-up reads (one
// opening), then opens it again and writes what the close writes (one opening), and prints
// the two times and its peak resident memory.
//
// usage: settingsfile [hex|values] [--hex-kb N]   (both files; the binary value 1024 KB)
//        settingsfile --case FILE                 (one measurement, used by the above)

#include "settings/settingsschema.h"
#include "settings/settingsstore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray StoreKey = "[HKEY_CURRENT_USER\\Software\\Pemrod\\Zantel\\Quenlo";

// The client's own values, as a user's file holds them after some use.
QByteArray ownSections() {
    return "\r\n" + StoreKey + "]\r\n\r\n" + StoreKey +
           "\\F1]\r\n"
           "\"X\"=\"120\"\r\n\"Y\"=\"80\"\r\n\"CB\"=\"2\"\r\n\"CB3\"=\"-1\"\r\n"
           "\"MyName\"=\"山田 太郎\"\r\n\"FC\"=\"clWindowText\"\r\n\"BK\"=\"clWindow\"\r\n"
           "\"F\"=\"11\"\r\n\r\n" +
           StoreKey +
           "\\F3]\r\n"
           "\"CK\"=\"1\"\r\n\"CK2\"=\"0\"\r\n\"CK3\"=\"1\"\r\n\"CK4\"=\"0\"\r\n"
           "\"CK5\"=\"0\"\r\n\"CK6\"=\"1\"\r\n\"ED1\"=\"\"\r\n\r\n" +
           StoreKey +
           "\\F8]\r\n"
           "\"HOST\"=\"server\"\r\n\"CB\"=\"1\"\r\n";
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One binary value of `size` bytes, 25 bytes to a line as exports wrap it.
bool generateHexFile(const QString &path, qsizetype size) {
    QByteArray text = "REGEDIT4\r\n" + ownSections();
    text += "\"Picture\"=hex:";
    for (qsizetype i = 0; i < size; ++i) {
        text += QByteArray::number(uint(i * 7 % 256), 16).rightJustified(2, '0');
        if (i + 1 < size)
            text += (i % 25 == 24) ? ",\\\r\n  " : ",";
    }
    text += "\r\n";
    return writeFile(path, text);
}

// Ordinary text values under other keys, 100 to a key, until the file has `size` bytes;
// the client's own sections come last.
bool generateValuesFile(const QString &path, qsizetype size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("REGEDIT4\r\n");
    qsizetype written = 0;
    for (int key = 0; written < size; ++key) {
        QByteArray block =
            "\r\n[HKEY_CURRENT_USER\\Software\\Other\\Key" + QByteArray::number(key) + "]\r\n";
        for (int value = 0; value < 100; ++value)
            block += "\"Value" + QByteArray::number(value) + "\"=\"some ordinary text number " +
                     QByteArray::number(key * 100 + value) + "\"\r\n";
        written += file.write(block);
    }
    return file.write(ownSections()) > 0;
}

double millisecondsSince(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// Processor time of this process, which a busy machine inflates less than the elapsed time.
double cpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The start-up's reads and the close's writes, each in one opening of the store.
int measure(const QString &path) {
    QElapsedTimer timer;
    timer.start();
    double cpu = cpuMilliseconds();
    {
        SettingsStore store(path);
        store.read(Stored::WindowX);
        store.read(Stored::WindowY);
        store.read(Stored::FontSizeItem);
        store.read(Stored::DestinationItem);
        store.read(Stored::OwnName);
        for (int field = 0; field < 3; ++field)
            store.read(Stored::TextColour);
        for (int field = 0; field < 3; ++field)
            store.read(Stored::BackgroundColour);
        store.read(Stored::PaneFontSize);
        for (const StoredFlag &flag :
             {Stored::NotifyOnReceipt, Stored::SendOwnIp, Stored::ShowAfterNotice,
              Stored::StartInTray, Stored::PasswordOnPopup, Stored::WarnNoMac})
            store.read(flag);
        store.read(Stored::ServerHost);
        store.read(Stored::ServerLinkEnabled);
        store.close();
    }
    const double startUp = millisecondsSince(timer);
    const double startUpCpu = cpuMilliseconds() - cpu;
    timer.restart();
    cpu = cpuMilliseconds();
    {
        SettingsStore store(path);
        store.write(Stored::WindowX, 121);
        store.write(Stored::WindowY, 81);
        store.write(Stored::DestinationItem, -1);
        for (int field = 0; field < 3; ++field)
            store.write(Stored::TextColour, u"clRed"_s);
        for (int field = 0; field < 3; ++field)
            store.write(Stored::BackgroundColour, u"clYellow"_s);
        store.write(Stored::FontSizeItem, 3);
        store.write(Stored::PaneFontSize, 12);
        store.close();
    }
    const double close = millisecondsSince(timer);
    const double closeCpu = cpuMilliseconds() - cpu;
    std::printf("  start-up reads %7.1f ms (cpu %7.1f)   close writes %7.1f ms (cpu %7.1f)",
                startUp, startUpCpu, close, closeCpu);
    return 0;
}

// Runs one measurement in a fresh process, so that its peak memory is its own.
bool measureInChild(const char *self, const QString &path) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const QByteArray file = path.toLocal8Bit();
        execl(self, self, "--case", file.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    std::printf("   peak RSS %7.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "--case") == 0)
        return measure(QString::fromLocal8Bit(argv[2]));

    QStringList cases{u"hex"_s, u"values"_s};
    qsizetype hexKb = 1024;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--hex-kb"_s && i + 1 < argc)
            hexKb = QString::fromLocal8Bit(argv[++i]).toLongLong();
        else if (arg == u"hex"_s || arg == u"values"_s)
            cases = QStringList{arg};
        else {
            std::fprintf(stderr, "usage: settingsfile [hex|values] [--hex-kb N]\n");
            return 2;
        }
    }

    QTemporaryDir dir;
    const char *self = "/proc/self/exe";
    for (const QString &name : cases) {
        const QString path = dir.filePath(name + u".reg"_s);
        const bool generated = name == u"hex"_s ? generateHexFile(path, hexKb * 1024)
                                                : generateValuesFile(path, 50 << 20);
        if (!dir.isValid() || !generated) {
            std::fprintf(stderr, "cannot write the files in %s\n", qPrintable(dir.path()));
            return 1;
        }
        std::printf("%-7s %5.1f MB", qPrintable(name), double(QFileInfo(path).size()) / (1 << 20));
        if (!measureInChild(self, path)) {
            std::printf("\nfailed\n");
            return 1;
        }
        QFile::remove(path);
    }
    return 0;
}
