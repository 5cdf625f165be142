#pragma once
// A process whose merged output (standard output and error) is collected as it arrives,
// and which is killed if it still runs when the test lets go of it.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

struct Output {
    QProcess process;
    QString text;
    Output() {
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, &process,
                         [this] { text += QString::fromUtf8(process.readAll()); });
    }
    ~Output() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    void start(const QStringList &command) { process.start(command.first(), command.mid(1)); }
};

// Whether mirevo-server or mirevo-msg's listener has said, within the time, that it listens.
inline bool saysListening(const Output &program, int timeoutMs = 5000) {
    return QTest::qWaitFor([&] { return program.text.contains(QStringLiteral("listening on")); },
                           timeoutMs);
}
