// The Dashboard's "Space you can reclaim" follows the disk: after a removal
// by any road, cancelled while it waited, finished, or failed in part, it
// says what a clean-up scan finds there now, never what the removal meant
// to take.
#include "CleanupViewModel.h"
#include "FakeMetrics.h"
#include "FixtureTree.h"
#include "ShredderModel.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include "Apps/AppRemover.h"
#include "ReclaimCleanPlan.h"
#include "Safety/PathSafety.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"
#include "Support/Localizer.h"
#include "Support/WorkerPools.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <functional>
#include <unistd.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Each removal road is run once per outcome: cancelled while waiting for the state folder,
// completed, or with one pick refused.
enum class Outcome { cancelledAtTheWait, finished, partlyFailed };

// Used only for the trace label; the final return is reached only for a value outside the three
// enumerators.
const char *nameOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::cancelledAtTheWait: return "cancelled at the wait";
    case Outcome::finished: return "finished";
    case Outcome::partlyFailed: return "partly failed";
    }
    return "";
}

// What a clean-up scan of the fixture finds now, in bytes.
qint64 reclaimableOnDisk()
{
    // Runs every cleanup kind with an empty second argument and blocks until done. The sum of
    // every item's size over all categories is the figure the dashboard is expected to end up
    // showing.
    QFuture<QList<CleanupCategory>> scan = DiskScanner().scan(allCleanupKinds(), {});
    scan.waitForFinished();
    qint64 total = 0;
    for (const CleanupCategory &category : scan.result()) {
        for (const CleanableItem &item : category.items)
            total += item.size;
    }
    return total;
}

QList<CleanableItem> cleanable(const QStringList &paths)
{
    QList<CleanableItem> items;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // The size is read from the file as it is now, so it is 0 for a path that no longer
        // exists.
        items.append({QUuid::createUuid(), QUrl::fromLocalFile(path), info.fileName(), info.size(), true});
    }
    return items;
}

template <typename T>
std::function<bool()> whenFinished(QFuture<T> future)
{
    // The future is captured by copy, so the poller still works after the function that started
    // the removal has returned.
    return [future] { return future.isFinished(); };
}

// One way a removal can happen: the relative paths it takes under home, how a refused pick is
// provoked, and how it starts.
struct Road {
    const char *name;
    // What it removes, under home; in part failed, a pick it must leave is
    // added (`refusedByName`: a file with another name outside, which the
    // shredder leaves; else a file outside home, which the gate refuses).
    QStringList picks;
    // Only the Shredder sets this; every other road gets a file outside home as its refused pick
    // instead.
    bool refusedByName;
    // Starts the removal; returns whether it ended.
    std::function<std::function<bool()>(AppState &, const QStringList &paths, Outcome)> start;
};

// A clean of the given paths the way a screen cleans them.
Road fileCleanerRoad(const char *name, QStringList picks, DeletionGate gate)
{
    // The outcome is ignored here. A partial failure comes from the outside path the test appends,
    // and a cancellation from the state-folder link the test sets up.
    return {name, std::move(picks), false, [gate](AppState &, const QStringList &paths, Outcome) {
                return whenFinished(FileCleaner().clean(cleanable(paths), DeletionMethod::trash, gate, {}));
            }};
}

// Paths relative to the fixture home; "older" is a folder whose contents count toward it.
const QStringList kTrashEntries{QStringLiteral(".local/share/Trash/files/old.bin"),
                                QStringLiteral(".local/share/Trash/files/older")};
const QStringList kDocuments{QStringLiteral("Documents/report.bin"), QStringLiteral("Documents/notes.bin")};

QList<Road> roads()
{
    return {
        {"Smart Cleanup", {}, false,
         [](AppState &state, const QStringList &paths, Outcome outcome) -> std::function<bool()> {
             // In part failed: the gate refuses the last pick offered.
             ReclaimCleanPlan::Cleaner cleaner = [](const QList<CleanableItem> &items, const DeletionGate &gate,
                                                    CleanProgressCallback progress) {
                 // The last item offered is refused; with no items the refused URL is empty and
                 // matches none, so every item falls through to the real gate.
                 const QUrl refused = items.isEmpty() ? QUrl() : QUrl(items.constLast().url);
                 return FileCleaner().clean(items, DeletionMethod::trash,
                                            [gate, refused](const QUrl &url) { return url != refused && gate(url); },
                                            std::move(progress));
             };
             // The view model cleans what its own scan finds, which is why this road's picks list
             // is empty.
             Q_UNUSED(paths);
             auto *vm = new CleanupViewModel(std::make_shared<DiskScanner>(),
                                             outcome == Outcome::partlyFailed ? cleaner
                                                                              : ReclaimCleanPlan::trashCleaner(),
                                             nullptr, &state);
             vm->setAppState(&state);
             vm->scan();
             // If the scan never reaches results, an empty function is returned and
             // ASSERT_TRUE(ended) in the test fails.
             if (!waitUntil([vm] { return vm->phase() == CleanupViewModel::Phase::results; }))
                 return {};
             vm->clean();
             // Either phase counts as ended, since a clean that stops early can come back to
             // results rather than reach done.
             return [vm] {
                 return vm->phase() == CleanupViewModel::Phase::done || vm->phase() == CleanupViewModel::Phase::results;
             };
         }},
        // Each screen's own call, with its own gate.
        fileCleanerRoad("a reclaim screen", kTrashEntries, &FileCleaner::defaultGate),
        fileCleanerRoad("the tray panel", kTrashEntries, &FileCleaner::defaultGate),
        fileCleanerRoad("automatic cleanup", kTrashEntries, {}),
        fileCleanerRoad("Duplicates", kDocuments, &PathSafety::isUserContentDeletable),
        fileCleanerRoad("Large Files", kDocuments, &PathSafety::isUserContentDeletable),
        {"the Uninstaller", {QStringLiteral(".config/some-app"), QStringLiteral(".local/share/some-app")}, false,
         [](AppState &, const QStringList &paths, Outcome) {
             // Each item is given a nominal size of 1000 and empty trailing fields; the
             // reclaimable check scans the disk, so this size does not enter the figure.
             QList<AppRemover::Item> items;
             for (const QString &path : paths)
                 items.append({QUrl::fromLocalFile(path), 1000, {}, {}});
             return whenFinished(AppRemover::recycleAsync(items, &PathSafety::isUninstallTarget));
         }},
        {"the Shredder", {QStringLiteral("Downloads/old-download.bin")}, true,
         [](AppState &state, const QStringList &paths, Outcome) -> std::function<bool()> {
             auto *model = new ShredderModel(&PathSafety::isUserContentDeletable,
                                             ShredderModel::PickEraser([](const QList<SecureEraser::Pick> &picks,
                                                                          const SecureEraser::Gate &gate,
                                                                          const SecureEraser::Progress &progress) {
                                                 return SecureEraser::performShred(picks, gate, progress);
                                             }),
                                             nullptr, &state);
             QList<QUrl> urls;
             for (const QString &path : paths)
                 urls.append(QUrl::fromLocalFile(path));
             model->addUrls(urls);
             // Every path must be accepted as a pick, or an empty function is returned and the
             // test fails at ASSERT_TRUE(ended).
             if (model->pickCount() != paths.size())
                 return {};
             model->shred();
             return [model] { return !model->isShredding(); };
         }},
    };
}

// For every road and outcome, a fresh fixture is built, its reclaimable total is recorded, the
// removal is run, and the test waits until the state's figure equals a new scan of the disk.
TEST(ReclaimableAfterRemovalTest, TheDashboardFigureFollowsTheDiskAfterEveryRoadsRemoval)
{
    Localizer::shared().set(AppLanguage::en);
    for (const Road &road : roads()) {
        for (const Outcome outcome : {Outcome::cancelledAtTheWait, Outcome::finished, Outcome::partlyFailed}) {
            SCOPED_TRACE(std::string(road.name) + ", " + nameOf(outcome));
            // Gives each run an empty home and outside folder, so one run's leftovers cannot
            // change the next baseline.
            TestEnvironment::reset();
            FixtureTree home(TestEnvironment::home());
            FixtureTree outside(TestEnvironment::outside());
            home.file(QStringLiteral(".cache/app-one/blob"), 40'000);
            home.file(QStringLiteral(".cache/app-two/blob"), 30'000);
            home.file(QStringLiteral(".local/share/Trash/files/old.bin"), 50'000);
            home.file(QStringLiteral(".local/share/Trash/files/older/part"), 20'000);
            home.file(QStringLiteral("Documents/report.bin"), 60'000);
            home.file(QStringLiteral("Documents/notes.bin"), 25'000);
            home.file(QStringLiteral(".config/some-app/settings"), 12'000);
            home.file(QStringLiteral(".local/share/some-app/data"), 9'000);
            // Old enough to be offered as a download to clean up.
            home.file(QStringLiteral("Downloads/old-download.bin"), 80'000, QDateTime::currentDateTime().addYears(-2));
            QStringList paths;
            for (const QString &pick : road.picks)
                paths.append(home.path(pick));
            // The Shredder gets a hard link inside home to a file outside under another name,
            // which it leaves alone. Every other road gets a plain file outside home, which the
            // gate refuses.
            if (outcome == Outcome::partlyFailed) {
                if (road.refusedByName) {
                    const QString other = outside.file(QStringLiteral("other-name.bin"), 15'000);
                    const QString inside = home.path(QStringLiteral("Downloads/two-names.bin"));
                    // ::link returns 0 on success; the two names then share one file.
                    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(inside).constData()), 0);
                    paths.append(inside);
                } else {
                    paths.append(outside.file(QStringLiteral("refused.bin"), 15'000));
                }
            }
            // Holds the id of the waiting removal; 0 means no wait has been reported yet.
            std::atomic<quint64> wait{0};
            if (outcome == Outcome::cancelledAtTheWait) {
                // The state folder a link: the removal waits for it until cancelled.
                const QString stateFolder = home.path(QStringLiteral(".local/state/Nimbral"));
                // The parent folder is created first so that the link can be made at the state
                // folder's path.
                ASSERT_TRUE(QDir().mkpath(QFileInfo(stateFolder).path()));
                ASSERT_TRUE(QFile::link(TestEnvironment::outside(), stateFolder));
                // Records the id only when a reason is given.
                WorkerPools::setPlaceWaitWatcher([&wait](std::optional<WorkerPools::Removal> why, quint64 id) {
                    if (why)
                        wait = id;
                });
            }

            FakeMetrics metrics;
            AppState &state = *metrics.state;
            // Called before any removal starts; the final check relies on the state updating its
            // figure without further help from the test.
            state.followRemovals();
            // The baseline comes from the disk itself and must be positive, or the
            // before-and-after comparison would prove nothing.
            state.setLastReclaimable(reclaimableOnDisk());
            const qint64 before = *state.lastReclaimable();
            ASSERT_GT(before, 0);

            const std::function<bool()> ended = road.start(state, paths, outcome);
            ASSERT_TRUE(ended);
            // Cancels only once the watcher has reported the wait, and expects cancelWaiting to
            // accept that id.
            if (outcome == Outcome::cancelledAtTheWait) {
                ASSERT_TRUE(waitUntil([&] { return wait != 0; }));
                EXPECT_TRUE(WorkerPools::cancelWaiting(wait));
            }
            EXPECT_TRUE(waitUntil(ended));
            // The watcher captures this run's wait by reference, so it must be cleared before that
            // variable goes out of scope.
            WorkerPools::setPlaceWaitWatcher({});
            // Removes the state-folder link so the following scan does not see it.
            QFile::remove(home.path(QStringLiteral(".local/state/Nimbral")));

            const qint64 now = reclaimableOnDisk();
            // A cancelled removal must leave the disk as it was. Any other outcome must change it,
            // or the test could pass without showing anything.
            if (outcome == Outcome::cancelledAtTheWait) {
                EXPECT_EQ(now, before);
            } else {
                EXPECT_NE(now, before) << "the fixture shows no change";
            }
            // The state updates on its own schedule, so the test polls; the message prints the
            // shown and on-disk figures when they differ.
            EXPECT_TRUE(waitUntil([&] { return state.lastReclaimable() == now; }))
                << state.lastReclaimable().value_or(-1) << " shown, " << now << " on the disk";
            WorkerPools::setTurnEndWatcher({});
        }
    }
}

} // namespace
} // namespace Nimbral
