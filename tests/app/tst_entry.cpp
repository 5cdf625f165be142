// The entry routine's single-instance decision, on real lock files.

#include "app/entry.h"
#include "support/fakedialogs.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Each test makes its SingleInstance objects on a fresh QTemporaryDir, so a lock file left by one
// test never reaches another.
class EntryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void singleInstance() {
        QTemporaryDir runtime;
        FakeDialogs dialogs;

        // The first acquire on an empty folder wins: refuseSecondCopy returns nullopt, which lets
        // start-up go on, and it shows nothing.
        SingleInstance first(runtime.path());
        QCOMPARE(refuseSecondCopy(first.acquire(), dialogs), std::nullopt);
        QVERIFY(dialogs.shown.isEmpty());

        SingleInstance second(runtime.path());
        // Same folder, lock already held: the second copy gets exit code 255 and exactly one
        // message.
        QCOMPARE(refuseSecondCopy(second.acquire(), dialogs), std::optional<int>(255));
        QCOMPARE(dialogs.texts(), QStringList{u"同じプログラムが起動しています"_s});
    }

    void markerThatCannotBeMadeEndsSilently() {
        QTemporaryDir runtime;
        // The nested path does not exist, so no marker can be made; the result is still 255, but
        // nothing is shown.
        const QString missing = runtime.filePath(u"no/such/dir"_s);
        FakeDialogs dialogs;
        SingleInstance instance(missing);
        QCOMPARE(refuseSecondCopy(instance.acquire(), dialogs), std::optional<int>(255));
        QVERIFY(dialogs.shown.isEmpty());
    }
};

QTEST_MAIN(EntryTest)
#include "tst_entry.moc"
