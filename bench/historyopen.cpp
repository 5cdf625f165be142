// How long the history window takes to open a large history: writes a history of the given
// size (100 MB by default) into a temporary folder in the files the client writes, then
// opens the window on it and prints the time until the newest records are painted, the
// time of a search, and the memory the window took. Prints figures only; it judges nothing.
//
// usage: historyopen [--megabytes N] [--folder DIR]   (an existing DIR is read as it is)
// Runs on the platform of QT_QPA_PLATFORM (offscreen when it is not set).

#include "app/historywindow.h"
#include "history/historymodel.h"
#include "history/historyrecord.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

qint64 residentKb() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().chopped(3).trimmed().toLongLong();
    }
    return -1;
}

// Files of 16 MiB, as the client rotates them; records of 20 to 400 characters, a few with
// line breaks and Japanese text.
qint64 writeHistory(const QString &folder, qint64 bytes, qint64 &records) {
    QRandomGenerator random(42);
    const QString words[] = {u"hello"_s,    u"会議"_s, u"は"_s,  u"3時から"_s, u"lunch?"_s,
                             u"了解です"_s, u"see"_s,  u"you"_s, u"資料"_s,    u"\r\n"_s};
    qint64 written = 0;
    for (int sequence = 1; written < bytes; ++sequence) {
        QFile file(folder + u"/history-%1.txt"_s.arg(sequence, 6, 10, QChar(u'0')));
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        QByteArray chunk = history::FileHeader.toByteArray();
        while (chunk.size() < (16 << 20) && written + chunk.size() < bytes) {
            HistoryRecord record;
            record.time = u"2026-12-13T17:01:02.345+09:00"_s;
            const bool received = random.bounded(3) != 0;
            record.direction =
                received ? HistoryRecord::Direction::Received : HistoryRecord::Direction::Sent;
            record.address = u"192.168.%1.%2"_s.arg(random.bounded(4)).arg(random.bounded(254));
            record.detail = received ? u"user%1"_s.arg(random.bounded(50)) : u"delivered"_s;
            const int length = 20 + int(random.bounded(380));
            QString text = u"user > "_s;
            while (text.size() < length)
                text += words[random.bounded(10)] + u' ';
            record.text = text;
            chunk += history::encode(record);
            ++records;
        }
        written += chunk.size();
        file.write(chunk);
    }
    return written;
}

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({u"megabytes"_s, u"Size of the history to write."_s, u"N"_s, u"100"_s});
    parser.addOption({u"folder"_s, u"Read this history folder instead."_s, u"DIR"_s});
    parser.process(app);

    QTemporaryDir temporary;
    QString folder = parser.value(u"folder"_s);
    if (folder.isEmpty()) {
        folder = temporary.path();
        qint64 records = 0;
        const qint64 bytes =
            writeHistory(folder, parser.value(u"megabytes"_s).toLongLong() << 20, records);
        if (bytes < 0) {
            std::fprintf(stderr, "historyopen: cannot write into %s\n", qPrintable(folder));
            return 1;
        }
        std::printf("history: %.1f MB in %lld records (written just now: in the page cache)\n",
                    double(bytes) / (1 << 20), static_cast<long long>(records));
    }

    const qint64 before = residentKb();
    QElapsedTimer clock;
    clock.start();
    HistoryWindow window(folder);
    window.reload();
    window.show();
    window.list()->viewport()->repaint(); // the newest records painted
    const qint64 openMs = clock.elapsed();
    const qint64 after = residentKb();
    std::printf("open: %lld ms from the window's creation to the newest records painted, "
                "%d records; memory +%lld kB\n",
                static_cast<long long>(openMs), window.model()->rowCount(),
                static_cast<long long>(after - before));

    for (const QString &text : {u"了解です 資料"_s, u"user17"_s, u"no such text"_s}) {
        clock.restart();
        window.searchBox()->setText(text);
        Q_EMIT window.searchBox()->returnPressed();
        window.list()->viewport()->repaint();
        std::printf("search \"%s\": %lld ms, %d records found\n", qPrintable(text),
                    static_cast<long long>(clock.elapsed()), window.model()->rowCount());
    }
    std::fflush(stdout);
    return 0;
}
