/*
 * Unit tests for QuickCleanModel's phases: idle, scanning, results, cleaning and done. Fakes gives
 * the model a scanner and cleaner that record their input and return futures the test finishes by
 * hand. This lets each test set the exact scan categories and clean result and then check totals,
 * item order, what is left after a clean, reset, a superseded scan, and the Trash wording in
 * English and Spanish. The last two tests build the model with its default constructor against a
 * real test environment. One races a tray clean against the scheduled AutoClean over 600 Trash
 * files; the other queues a clean behind a held uninstall.
 */
#include "QuickCleanModel.h"

#include "Platform/UserLocations.h"
#include "Support/AutoClean.h"
#include "Support/Localizer.h"
#include "Support/NotificationManager.h"
#include "Support/SettingsStore.h"

#include "FakeNotificationService.h"
#include "FixtureTree.h"
#include "HeldRemoval.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureInterface>
#include <QSignalSpy>
#include <QTest>

namespace Nimbral {
namespace {

// Each call draws a new UUID, so items with equal names stay distinct; the URL is /sandbox/<name>
// and the item is selected by default.
CleanableItem item(const QString &name, qint64 size, bool selected = true)
{
    return CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/sandbox/") + name), name, size,
                         selected};
}

CleanupCategory category(CleanupKind kind, QList<CleanableItem> items)
{
    CleanupCategory c;
    c.kind = kind;
    c.items = std::move(items);
    return c;
}

// A scanner and a cleaner the test finishes by hand, recording what they got.
struct Fakes {
    QList<QList<CleanupKind>> scannedKinds;
    QList<QList<CleanableItem>> cleanedItems;
    QList<QFutureInterface<QList<CleanupCategory>>> scans;
    QList<QFutureInterface<CleanResult>> cleans;
    ProgressCallback lastScanProgress;
    CleanProgressCallback lastCleanProgress;

    QuickCleanModel::Scan scan()
    {
        return [this](const QList<CleanupKind> &kinds, ProgressCallback progress) {
            scannedKinds.append(kinds);
            // Only the latest progress callback is kept; tests call it to imitate the scanner or
            // cleaner reporting.
            lastScanProgress = std::move(progress);
            scans.append(QFutureInterface<QList<CleanupCategory>>());
            scans.last().reportStarted();
            return scans.last().future();
        };
    }
    QuickCleanModel::Clean clean()
    {
        return [this](const QList<CleanableItem> &items, CleanProgressCallback progress) {
            cleanedItems.append(items);
            lastCleanProgress = std::move(progress);
            cleans.append(QFutureInterface<CleanResult>());
            cleans.last().reportStarted();
            return cleans.last().future();
        };
    }
    // The result is reported before the finish, so the model sees a finished future that already
    // holds its value.
    static void finish(QFutureInterface<QList<CleanupCategory>> &f, QList<CleanupCategory> result)
    {
        f.reportAndMoveResult(std::move(result));
        f.reportFinished();
    }
    static void finish(QFutureInterface<CleanResult> &f, CleanResult result)
    {
        f.reportAndMoveResult(std::move(result));
        f.reportFinished();
    }
};

// Returns false on timeout rather than failing, so callers can ASSERT and stop.
bool waitForPhase(QuickCleanModel &model, QuickCleanModel::Phase phase)
{
    return QTest::qWaitFor([&] { return model.phase() == phase; }, Nimbral::Test::kHangGuardMs);
}

TEST(QuickCleanModelTest, ScanCoversTheFourKindsAndTotalsEveryItem)
{
    Fakes fakes;
    QuickCleanModel model(fakes.scan(), fakes.clean());
    EXPECT_EQ(model.phase(), QuickCleanModel::Phase::idle);
    model.scan();
    EXPECT_EQ(model.phase(), QuickCleanModel::Phase::scanning);
    ASSERT_EQ(fakes.scannedKinds.size(), 1);
    // The quick scan asks for exactly these four kinds, in this order.
    EXPECT_EQ(fakes.scannedKinds[0], (QList<CleanupKind>{CleanupKind::userCaches, CleanupKind::systemLogs,
                                                           CleanupKind::trash, CleanupKind::tempFiles}));
    fakes.lastScanProgress({0.5, QStringLiteral("Scanning Logs\u2026")});
    // The progress reaches the model later, so it is waited for rather than checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.progress() == 0.5; }, Nimbral::Test::kHangGuardMs));

    Fakes::finish(fakes.scans[0], {category(CleanupKind::userCaches, {item("a", 300), item("b", 200, false)}),
                                   category(CleanupKind::trash, {item("c", 50)})});
    ASSERT_TRUE(waitForPhase(model, QuickCleanModel::Phase::results));
    // 300 + 200 + 50 = 550: the unselected "b" is still counted.
    EXPECT_EQ(model.reclaimable(), 550) << "unselected items count too";
    EXPECT_EQ(model.itemCount(), 3);
    QStringList order;
    for (const CleanableItem &i : model.items())
        order << i.name;
    // Items are flattened across categories in the order the scan returned them.
    EXPECT_EQ(order, (QStringList{"a", "b", "c"}));
}

TEST(QuickCleanModelTest, NothingFoundLeavesCleanDoingNothing)
{
    Fakes fakes;
    QuickCleanModel model(fakes.scan(), fakes.clean());
    model.scan();
    Fakes::finish(fakes.scans[0], {});
    ASSERT_TRUE(waitForPhase(model, QuickCleanModel::Phase::results));
    EXPECT_EQ(model.reclaimable(), 0);
    EXPECT_EQ(model.itemCount(), 0);
    // With no items, clean() stays in results and never calls the cleaner.
    model.clean();
    EXPECT_EQ(model.phase(), QuickCleanModel::Phase::results);
    EXPECT_TRUE(fakes.cleanedItems.isEmpty());
}

TEST(QuickCleanModelTest, DoneReportsWhatReallyHappened)
{
    // failed and rejected index the three items; left counts both, and deletedCount is 3 minus
    // left. In "one failed, one refused", b fails and c is refused, leaving 2, and only a's 100
    // bytes are freed.
    const struct {
        const char *name;
        qint64 freed;
        QList<int> failed;   // indexes into the scanned items
        QList<int> rejected;
        int left;
    } cases[] = {
        {"everything removed", 600, {}, {}, 0},
        {"one failed, one refused", 100, {1}, {2}, 2},
        {"every item failed", 0, {0, 1, 2}, {}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fakes fakes;
        QuickCleanModel model(fakes.scan(), fakes.clean());
        const QList<CleanableItem> items{item("a", 100), item("b", 200), item("c", 300)};
        model.scan();
        Fakes::finish(fakes.scans[0], {category(CleanupKind::userCaches, items)});
        ASSERT_TRUE(waitForPhase(model, QuickCleanModel::Phase::results));
        model.clean();
        EXPECT_EQ(model.phase(), QuickCleanModel::Phase::cleaning);
        EXPECT_EQ(model.progress(), 0.0);
        ASSERT_EQ(fakes.cleanedItems.size(), 1);
        EXPECT_EQ(fakes.cleanedItems[0], items);
        CleanResult result;
        result.freedBytes = c.freed;
        for (int i : c.failed)
            result.failed.append(items[i].url);
        for (int i : c.rejected)
            result.rejected.append(items[i].url);
        // The cast holds because items has exactly three entries.
        result.deletedCount = int(items.size() - c.left);
        Fakes::finish(fakes.cleans[0], result);
        ASSERT_TRUE(waitForPhase(model, QuickCleanModel::Phase::done));
        EXPECT_EQ(model.lastFreed(), c.freed);
        EXPECT_EQ(model.failedCount(), c.left);
        EXPECT_EQ(model.items().size(), c.left) << "what could not be removed stays for the next clean";
        // 100 + 200 + 300 from the scan, kept even though only part was freed.
        EXPECT_EQ(model.reclaimable(), 600) << "the scan's figures stay into done";
        EXPECT_EQ(model.itemCount(), 3);

        // reset() zeroes every figure, including the last clean's, and returns to idle.
        model.reset();
        EXPECT_EQ(model.phase(), QuickCleanModel::Phase::idle);
        EXPECT_EQ(model.reclaimable(), 0);
        EXPECT_EQ(model.itemCount(), 0);
        EXPECT_EQ(model.progress(), 0.0);
        EXPECT_EQ(model.lastFreed(), 0);
        EXPECT_EQ(model.failedCount(), 0);
    }
}

// scans[0] and the clean give the done figures. scans[1] starts from done, and scans[2] replaces
// it before it finishes.
TEST(QuickCleanModelTest, ANewScanKeepsTheLastFiguresUntilItEndsAndVoidsAnOlderOne)
{
    Fakes fakes;
    QuickCleanModel model(fakes.scan(), fakes.clean());
    model.scan();
    Fakes::finish(fakes.scans[0], {category(CleanupKind::trash, {item("a", 10)})});
    ASSERT_TRUE(waitForPhase(model, QuickCleanModel::Phase::results));
    model.clean();
    CleanResult result;
    result.freedBytes = 10;
    Fakes::finish(fakes.cleans[0], result);
    ASSERT_TRUE(waitForPhase(model, QuickCleanModel::Phase::done));

    model.scan(); // from done, without reset
    EXPECT_EQ(model.reclaimable(), 10);
    EXPECT_EQ(model.lastFreed(), 10);
    model.scan(); // a newer scan supersedes it
    // The newer scan finishes first and sets the results.
    Fakes::finish(fakes.scans[2], {category(CleanupKind::tempFiles, {item("n", 7)})});
    ASSERT_TRUE(waitForPhase(model, QuickCleanModel::Phase::results));
    // The older scan finishes afterwards, and its 999 bytes must not replace the newer result.
    Fakes::finish(fakes.scans[1], {category(CleanupKind::tempFiles, {item("old", 999)})});
    // What finishing the older scan set off here has been handled.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(model.reclaimable(), 7) << "the older scan finished last and is dropped";
    EXPECT_EQ(model.lastFreed(), 10) << "kept until the next clean or reset";
}

// The results name what already lies in the Trash, and the done state says
// where the bytes went: moved to the Trash is not freed.
TEST(QuickCleanModelTest, ResultsAndDoneSayWhatGoesToTheTrashAndWhatIsDeletedForGood)
{
    // The note counts items already in the Trash. The headline splits freed into "deleted for
    // good" (freed minus trashed) and "moved to the Trash" (trashed). In "both", 5'000'000 freed
    // with 4'000'000 trashed gives 1 MB deleted for good and 4 MB moved.
    Localizer &l = Localizer::shared();
    struct Case {
        const char *name;
        QList<CleanupCategory> found;
        qint64 freed;
        qint64 trashed;
        int failed; // the first n items found fail
        QString note;
        QString headline;
    };
    const auto caches = [](qint64 size) { return category(CleanupKind::userCaches, {item("cache", size)}); };
    const auto inTrash = [](int n) {
        QList<CleanableItem> items;
        for (int i = 0; i < n; ++i)
            items.append(item(QStringLiteral("trashed-%1").arg(i), 1'000'000));
        return category(CleanupKind::trash, items);
    };
    for (AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
        l.set(language);
        const bool en = language == AppLanguage::en;
        // Expected sizes use the localizer's own formatting, so they match the model's text in
        // each language.
        const QString mb4 = l.formatBytes(4'000'000);
        const QString mb1 = l.formatBytes(1'000'000);
        const QString mb2 = l.formatBytes(2'000'000);
        const QString mb6 = l.formatBytes(6'000'000);
        // The cases cover singular against plural ("1 item" against "2 items"), a headline of only
        // moved or only deleted bytes, and freed 0 with a failure giving "Nothing could be
        // removed".
        const Case cases[] = {
            {"caches only, all moved", {caches(4'000'000)}, 4'000'000, 4'000'000, 0, QString(),
             en ? mb4 + " moved to the Trash" : mb4 + " movidos a la papelera"},
            {"the Trash only, all deleted", {inTrash(2)}, 2'000'000, 0, 0,
             en ? "Includes 2 items already in the Trash, deleted for good"
                : "Incluye 2 elementos que ya están en la papelera y se borrarán definitivamente",
             en ? mb2 + " deleted for good" : mb2 + " borrados definitivamente"},
            {"both", {caches(4'000'000), inTrash(1)}, 5'000'000, 4'000'000, 0,
             en ? "Includes 1 item already in the Trash, deleted for good"
                : "Incluye 1 elemento que ya está en la papelera y se borrará definitivamente",
             en ? mb1 + " deleted for good, " + mb4 + " moved to the Trash"
                : mb1 + " borrados definitivamente, " + mb4 + " movidos a la papelera"},
            {"both, six of each", {caches(6'000'000), inTrash(6)}, 12'000'000, 6'000'000, 0,
             en ? "Includes 6 items already in the Trash, deleted for good"
                : "Incluye 6 elementos que ya están en la papelera y se borrarán definitivamente",
             en ? mb6 + " deleted for good, " + mb6 + " moved to the Trash"
                : mb6 + " borrados definitivamente, " + mb6 + " movidos a la papelera"},
            {"nothing removed", {caches(4'000'000)}, 0, 0, 1, QString(),
             en ? "Nothing could be removed" : "No se pudo eliminar nada"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (en ? " en" : " es"));
            Fakes fakes;
            QuickCleanModel model(fakes.scan(), fakes.clean());
            model.scan();
            Fakes::finish(fakes.scans[0], c.found);
            ASSERT_TRUE(waitForPhase(model, QuickCleanModel::Phase::results));
            EXPECT_EQ(model.foundNote(), c.note);
            model.clean();
            CleanResult result;
            result.freedBytes = c.freed;
            result.trashedBytes = c.trashed;
            // The first n items handed to the cleaner are reported as failed.
            for (int i = 0; i < c.failed; ++i)
                result.failed.append(fakes.cleanedItems[0][i].url);
            Fakes::finish(fakes.cleans[0], result);
            ASSERT_TRUE(waitForPhase(model, QuickCleanModel::Phase::done));
            EXPECT_EQ(model.doneHeadline(), c.headline);
            // Never "freed": bytes moved to the Trash were not freed.
            EXPECT_FALSE(model.doneHeadline().contains(en ? QStringLiteral("freed") : QStringLiteral("liberados")));
        }
    }
    // The language is shared, so English is restored for later tests.
    l.set(AppLanguage::en);
}

// The tray's clean and the scheduled one emptying the same Trash at once:
// they take turns, so what both figures say was freed is what was there,
// each file counted by the clean that removed it.
TEST(QuickCleanModelTest, TheTrayAndTheScheduledCleanTogetherCountEachFileOnce)
{
    using namespace Nimbral::Test;
    // Real files in a reset environment. The model below uses its default scanner and cleaner, not
    // Fakes.
    TestEnvironment::reset();
    // The parent of the Trash's files directory, so the fixture writes both files/ and info/ with
    // a .trashinfo for each file.
    FixtureTree trash(QFileInfo(UserLocations::shared().xdgTrashFiles()).path());
    constexpr int kFiles = 600;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("old-%1.bin").arg(i);
        trash.file(QStringLiteral("files/") + name, 4096);
        trash.fileWithContent(QStringLiteral("info/") + name + QStringLiteral(".trashinfo"),
                              "[Trash Info]\nPath=/somewhere/" + name.toUtf8() + "\nDeletionDate=2020-01-01T00:00:00\n");
    }
    // A daily schedule written to a fresh settings file, so the scheduled clean is due.
    QFile settingsFile(TestEnvironment::outside() + QStringLiteral("/settings.conf"));
    ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly));
    settingsFile.write("[General]\ncleanSchedule=daily\n");
    settingsFile.close();
    SettingsStore settings(settingsFile.fileName());
    ASSERT_TRUE(settings.isAutoCleanDue());
    // A private bus with a fake notification service receives what the scheduled clean reports,
    // leaving the session's services untouched.
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeNotificationService service;
    ASSERT_TRUE(service.registerOn(bus.connect(QStringLiteral("service"))));
    NotificationManager notifications(bus.connect(QStringLiteral("client")));

    QuickCleanModel tray;
    tray.scan();
    ASSERT_TRUE(waitUntil([&] { return tray.phase() == QuickCleanModel::Phase::results; }, 60'000));
    // Nothing but the Trash is found here, so the figures add up to it.
    ASSERT_EQ(tray.itemCount(), kFiles);
    // Every item found is in the Trash, so reclaimable is the Trash's whole size.
    ASSERT_EQ(tray.inTrashCount(), kFiles);
    const qint64 there = tray.reclaimable();
    ASSERT_GT(there, 0);

    // The scheduled clean starts first and the tray clean right after, so both work on the same
    // Trash at once.
    const QFuture<void> scheduled = AutoClean::runIfDue(settings, notifications);
    tray.clean();
    ASSERT_TRUE(waitUntil([&] { return tray.phase() == QuickCleanModel::Phase::done && scheduled.isFinished(); },
                          120'000));
    // Hidden entries count too; the Trash files directory must end empty.
    EXPECT_TRUE(QDir(UserLocations::shared().xdgTrashFiles()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // Each file is counted by exactly one of the two cleans, so their sums add up to what was
    // there.
    EXPECT_EQ(tray.lastFreed() + settings.totalFreedAllTime(), there)
        << "the tray: " << tray.lastFreed() << ", the scheduled clean: " << settings.totalFreedAllTime();
    EXPECT_EQ(tray.failedCount(), 0);
}

// A quick clean queued behind a long removal says what it waits for, then
// goes on and says what it freed.
TEST(QuickCleanModelTest, AWaitingCleanSaysWhatItWaitsFor)
{
    using namespace Nimbral::Test;
    TestEnvironment::reset();
    Localizer::shared().set(AppLanguage::en);
    FixtureTree home(TestEnvironment::home());
    home.file(QStringLiteral(".cache/app-one/blob"), 40'000);

    QuickCleanModel tray;
    tray.scan();
    ASSERT_TRUE(waitUntil([&] { return tray.phase() == QuickCleanModel::Phase::results; }, 60'000));
    ASSERT_EQ(tray.itemCount(), 1);
    EXPECT_TRUE(tray.waitingText().isEmpty());

    // The uninstall removal is held before clean() is called, so the clean queues behind it until
    // release().
    HeldRemoval uninstall(WorkerPools::Removal::uninstall);
    tray.clean();
    // Bounded only to guard a hang: the wait lasts as long as the uninstall.
    ASSERT_TRUE(waitUntil([&] { return !tray.waitingText().isEmpty(); }, 60'000));
    EXPECT_EQ(tray.waitingText(), QStringLiteral("Waiting for the uninstall to finish…"));
    EXPECT_EQ(tray.phase(), QuickCleanModel::Phase::cleaning);
    // While it waits, progress stays 0 and the cache directory still exists.
    EXPECT_EQ(tray.progress(), 0);
    EXPECT_TRUE(home.exists(QStringLiteral(".cache/app-one")));

    uninstall.release();
    ASSERT_TRUE(waitUntil([&] { return tray.phase() == QuickCleanModel::Phase::done; }, 60'000));
    EXPECT_TRUE(tray.waitingText().isEmpty());
    // Everything found was freed once the uninstall let the clean go on.
    EXPECT_EQ(tray.lastFreed(), tray.reclaimable());
    EXPECT_FALSE(home.exists(QStringLiteral(".cache/app-one")));
}

} // namespace
} // namespace Nimbral
