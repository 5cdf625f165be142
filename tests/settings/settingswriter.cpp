// Writes values through the settings store in an endless loop, opening the store for
// each write as a handler does, and prints the number of each finished write, so that a
// test can kill it at any moment and know which values it may find.
//   settingswriter FILE FIRST     (FIRST: the number of the first write)

#include "settingswriterplan.h"

#include "settings/settingsstore.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: settingswriter FILE FIRST\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    for (int i = std::atoi(argv[2]);; ++i) {
        SettingsStore store(path);
        store.writeText(WriterPlan::Section, WriterPlan::name(i), WriterPlan::text(i));
        store.close();
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
}
