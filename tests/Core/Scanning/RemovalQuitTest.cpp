// A logout's SIGTERM (or a SIGINT, a SIGHUP) that comes while a removal
// runs quits the app as its Quit command does: the removal ends the item it
// is on and its turn, as cleanly as a finished one (no note left, nothing
// under a private name), and nothing it was not asked to remove is gone.
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"
#include "Support/QuitSignals.h"
#include "Support/WorkerPools.h"

#include "FixtureTree.h"
#include "QtPrinters.h"
#include "SystemCallRacer.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QtConcurrent>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::snapshotTree;
using Nimbral::Test::SystemCallRacer;
using Nimbral::Test::TestEnvironment;

namespace {

// A picked item and its Trash record, if it has one (relative to home).
struct Pick {
    QString path;
    QString record;
};

// A removal to be signalled: what it removes and how, laid out in `home`.
struct Road {
    const char *what;
    CleanupKind kind;
    DeletionMethod method;
    QList<Pick> picked;
    std::function<void(FixtureTree &home)> lay;
};

const QString kTrash = QStringLiteral(".local/share/Trash/");

const Road kRoads[] = {
    {"the Trash emptied (a file, a folder, a record left alone)", CleanupKind::trash, DeletionMethod::trash,
     {{kTrash + "files/note.txt", kTrash + "info/note.txt.trashinfo"},
      {kTrash + "files/folder", kTrash + "info/folder.trashinfo"},
      {kTrash + "info/gone.trashinfo", {}}},
     [](FixtureTree &home) {
         home.fileWithContent(kTrash + "files/note.txt", "note");
         home.fileWithContent(kTrash + "info/note.txt.trashinfo", "[Trash Info]\n");
         home.fileWithContent(kTrash + "files/folder/a", "a");
         home.fileWithContent(kTrash + "files/folder/deeper/b", "b");
         home.fileWithContent(kTrash + "info/folder.trashinfo", "[Trash Info]\n");
         home.fileWithContent(kTrash + "info/gone.trashinfo", "[Trash Info]\n");
     }},
    {"cache folders removed for good", CleanupKind::userCaches, DeletionMethod::deletePermanently,
     {{QStringLiteral(".cache/first"), {}}, {QStringLiteral(".cache/second"), {}}},
     [](FixtureTree &home) {
         home.fileWithContent(QStringLiteral(".cache/first/a"), "a");
         home.fileWithContent(QStringLiteral(".cache/first/deeper/b"), "b");
         home.fileWithContent(QStringLiteral(".cache/second/c"), "c");
     }},
};

// The signals that end a session or a terminal, taken in turn by placement.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

constexpr char kRoadVariable[] = "NIMBRAL_QUIT_ROAD";
constexpr char kAtVariable[] = "NIMBRAL_QUIT_AT";
constexpr char kSignalled[] = "signal sent during the removal";
// Far more calls than any of these removals makes: only a guard.
constexpr int kMostCalls = 5000;

QStringList snapshotBut(const QStringList &skip)
{
    QStringList lines = snapshotTree(TestEnvironment::home());
    lines.removeIf([&](const QString &line) {
        const QString path = line.section(QLatin1Char(' '), 0, 0).mid(1);
        return std::any_of(skip.cbegin(), skip.cend(), [&](const QString &s) {
            return path == s || path.startsWith(s + QLatin1Char('/'));
        });
    });
    return lines;
}

std::string lines(const QStringList &list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

// In a process of its own: the removal of `road`, signalled right after its
// call number `at`, with the app's quit path.
void removeAndQuit(const Road &road, int at)
{
    FixtureTree home(TestEnvironment::home());
    road.lay(home);
    QList<CleanableItem> items;
    for (const CleanupCategory &category : DiskScanner::performScan({road.kind}, {}))
        items += category.items;
    QStringList picks;
    QStringList skipped{QStringLiteral(".local/state/Nimbral")};
    for (const Pick &p : road.picked) {
        picks.append(home.path(p.path));
        skipped << p.path << p.record;
    }
    skipped.removeAll(QString());
    items.removeIf([&](const CleanableItem &item) { return !picks.contains(item.url.toLocalFile()); });
    ASSERT_EQ(items.size(), road.picked.size());
    QHash<QString, QStringList> whole;
    for (const QString &p : picks)
        whole[p] = snapshotTree(p);
    const QStringList others = snapshotBut(skipped);

    QEventLoop loop;
    bool quitAsked = false;
    const QuitSignals onSignals([&] {
        quitAsked = true;
        loop.quit();
    });
    ASSERT_TRUE(onSignals.installed());
    std::atomic<bool> signalled = false;
    const int number = kSignals[at % std::size(kSignals)];
    QFutureWatcher<CleanResult> watcher;
    QObject::connect(&watcher, &QFutureWatcher<CleanResult>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(WorkerPools::cleans(), [&] {
        const SystemCallRacer racer([&](int call) {
            if (call != at)
                return;
            signalled = true;
            ::kill(::getpid(), number);
            // Still on its step when the quit comes: a step of a removal
            // can take as long as it takes.
            while (!WorkerPools::quitting())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        return FileCleaner::performClean(items, road.method);
    }));
    if (!watcher.isFinished())
        loop.exec();
    // As the app does once its event loop ended: back once the turn ended,
    // before the removal's own thread is done with it.
    WorkerPools::endTurnsForQuit();
    if (signalled) {
        std::printf("%s\n", kSignalled);
        EXPECT_TRUE(quitAsked);
    }

    // As cleanly as a finished turn: no note, nothing under a private name.
    EXPECT_FALSE(QFileInfo(TestEnvironment::home() + QStringLiteral("/.local/state/Nimbral/removing.note")).isFile());
    for (const QString &line : snapshotTree(TestEnvironment::home())) {
        const QString path = line.section(QLatin1Char(' '), 0, 0);
        EXPECT_FALSE(path.section(QLatin1Char('/'), -1).startsWith(QLatin1String(".removing-"))) << path.toStdString();
    }
    // Each pick is whole with its record, or gone with it; nothing else changed.
    for (const Pick &pick : road.picked) {
        const QString p = home.path(pick.path);
        const QStringList now = snapshotTree(p);
        const bool there = QFileInfo::exists(p) || QFileInfo(p).isSymLink();
        EXPECT_TRUE(there ? now == whole[p] : now.isEmpty()) << p.toStdString() << ":\n" << lines(now);
        if (!pick.record.isEmpty()) {
            EXPECT_EQ(QFileInfo::exists(home.path(pick.record)), there) << pick.record.toStdString();
        }
    }
    EXPECT_EQ(lines(snapshotBut(skipped)), lines(others));
    watcher.waitForFinished();
}

} // namespace

// Each removal signalled after each of its calls, in a process of its own
// that quits as the app does: the process ends by its own hand, its turn
// ended cleanly.
TEST(RemovalQuitTest, ASignalDuringARemovalEndsItsTurnAsCleanlyAsAFinishedOne)
{
    if (qEnvironmentVariableIsSet(kAtVariable)) {
        removeAndQuit(kRoads[qEnvironmentVariableIntValue(kRoadVariable)], qEnvironmentVariableIntValue(kAtVariable));
        return;
    }
    const QString name = QStringLiteral("RemovalQuitTest.ASignalDuringARemovalEndsItsTurnAsCleanlyAsAFinishedOne");
    for (size_t road = 0; road < std::size(kRoads); ++road) {
        int at = 0;
        for (; at < kMostCalls; ++at) {
            const std::string label = std::string(kRoads[road].what) + ", signalled after call " + std::to_string(at);
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kRoadVariable), QString::number(road));
            env.insert(QString::fromLatin1(kAtVariable), QString::number(at));
            // Its sandbox goes beside this one.
            env.insert(QStringLiteral("TMPDIR"), QFileInfo(TestEnvironment::root()).path());
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            // A folder an earlier test removed may be this process's own.
            child.setWorkingDirectory(QStringLiteral("/"));
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
            // Only a guard against a hang.
            ASSERT_TRUE(child.waitForFinished(Nimbral::Test::kHangGuardMs)) << label;
            const QString output = QString::fromUtf8(child.readAll());
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << label << ": ended by the signal\n" << output.toStdString();
            EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test."))) << label << "\n" << output.toStdString();
            if (!output.contains(QLatin1String(kSignalled)) || ::testing::Test::HasFailure())
                break;
        }
        EXPECT_GT(at, 10) << kRoads[road].what;
        EXPECT_LT(at, kMostCalls) << kRoads[road].what;
        if (::testing::Test::HasFailure())
            break;
    }
}
