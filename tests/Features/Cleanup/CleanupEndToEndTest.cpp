#include "CleanupViewModel.h"

#include "FakeCleanup.h"
#include "FixtureTree.h"
#include "HeldRemoval.h"
#include "ImmutableFile.h"
#include "QtPrinters.h"
#include "SteppedTime.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include "Support/FS.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

const CleanupCategory *find(const QList<CleanupCategory> &categories, CleanupKind kind)
{
    for (const CleanupCategory &c : categories) {
        if (c.kind == kind)
            return &c;
    }
    return nullptr;
}

QStringList names(const CleanupCategory *category)
{
    QStringList list;
    if (category) {
        for (const CleanableItem &item : category->items)
            list.append(item.name);
    }
    list.sort();
    return list;
}

// Title and reason of every item row shown.
QMap<QString, QString> reasonsShown(ReclaimRowsModel *rows)
{
    QMap<QString, QString> why;
    for (int r = 0; r < rows->rowCount(); ++r) {
        const QModelIndex index = rows->index(r);
        if (rows->data(index, ReclaimRowsModel::KindRole).toString() == QLatin1String("item"))
            why.insert(rows->data(index, ReclaimRowsModel::TitleRole).toString(),
                       rows->data(index, ReclaimRowsModel::FailureRole).toString());
    }
    return why;
}

} // namespace

// The real scanner and cleaner on a sandbox home: what changes on disk
// between the scan and the clean is judged again, and what could not go
// stays listed and counted.
TEST(CleanupEndToEndTest, ALinkSwappedInAfterTheScanIsRefusedAndWhatStaysIsCounted)
{
    FixtureTree home(TestEnvironment::home());
    FixtureTree outside(TestEnvironment::outside());
    home.file(".cache/app-one/blob", 40'000);
    home.file(".cache/app-two/blob", 20'000);
    home.file(".cache/app-locked/inner/blob", 10'000);
    home.file(".cache/vanishes/blob", 5'000);
    home.file(".cache/<i>odd & name ..\n/blob", 3'000);
    home.file("Documents/keep.txt", 100);
    outside.file("precious/data.bin", 30'000);
    const QStringList outsideBefore = snapshotTree(TestEnvironment::outside());
    const QStringList documentsBefore = snapshotTree(home.path("Documents"));

    std::unique_ptr<AppState> state(new AppState(std::nullopt, new MetricsCenter()));
    CleanupViewModel vm;
    vm.setAppState(state.get());
    vm.scan();
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::results; }));
    QList<CleanupCategory> found = vm.categories();
    const CleanupCategory *caches = find(found, CleanupKind::userCaches);
    ASSERT_TRUE(caches);
    EXPECT_EQ(names(caches), QStringList({"<i>odd & name ..\n", "app-locked", "app-one", "app-two", "vanishes"}));

    // Between scan and clean: app-two becomes a link to a precious folder
    // outside, "vanishes" is gone, and app-locked cannot be moved (a folder
    // moved to another parent needs write access to itself).
    removeTree(home.path(".cache/app-two"));
    home.symlink(".cache/app-two", outside.path("precious"));
    removeTree(home.path(".cache/vanishes"));
    const bool lockable = TestEnvironment::permissionsEnforced();
    if (lockable)
        ::chmod(QFile::encodeName(home.path(".cache/app-locked")).constData(), 0555);

    vm.clean();
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::done; }));
    if (lockable)
        ::chmod(QFile::encodeName(home.path(".cache/app-locked")).constData(), 0755);

    EXPECT_EQ(snapshotTree(TestEnvironment::outside()), outsideBefore);
    EXPECT_EQ(snapshotTree(home.path("Documents")), documentsBefore);
    EXPECT_TRUE(home.exists(".cache/app-two"));
    EXPECT_FALSE(home.exists(".cache/app-one"));
    EXPECT_FALSE(home.exists(".cache/<i>odd & name ..\n"));

    found = vm.categories();
    caches = find(found, CleanupKind::userCaches);
    ASSERT_TRUE(caches);
    const QStringList stayed = lockable ? QStringList({"app-locked", "app-two"}) : QStringList({"app-two"});
    EXPECT_EQ(names(caches), stayed);
    EXPECT_EQ(vm.failedCount(), stayed.size());
    for (const CleanableItem &item : caches->items)
        EXPECT_FALSE(item.isSelected) << item.name.toStdString();
    // Freed: what really went (the vanished folder was not freed by us).
    qint64 stayedBytes = 0;
    for (const CleanableItem &item : caches->items)
        stayedBytes += item.size;
    EXPECT_GT(vm.lastFreed(), 0);
    // What went to the Trash is still there to reclaim.
    EXPECT_EQ(state->lastReclaimable(), stayedBytes + vm.lastFreed());
    EXPECT_EQ(vm.totalReclaimable(), stayedBytes);
}

// Entries of the Trash are deleted for good. One of which only a part could
// go (a file in it is immutable) counts what went and stays listed at what
// is left on disk, saying so; one of which nothing went says it could not be
// deleted, not that it could not be moved to the Trash. Show Remaining opens
// the card that holds them.
TEST(CleanupEndToEndTest, ATrashEntryPartlyDeletedCountsWhatWentAndListsWhatIsLeft)
{
    TestEnvironment::reset();
    FixtureTree home(TestEnvironment::home());
    home.file(".local/share/Trash/files/mixed/big.bin", 400'000);
    const QString small = home.file(".local/share/Trash/files/mixed/small.bin", 50'000);
    const QString stuck = home.file(".local/share/Trash/files/stuck.txt", 20'000);
    home.file(".local/share/Trash/files/fine.bin", 10'000);
    for (const char *name : {"mixed", "stuck.txt", "fine.bin"})
        home.file(QStringLiteral(".local/share/Trash/info/%1.trashinfo").arg(QLatin1String(name)), 60);
    ImmutableFile smallStays(small);
    ImmutableFile stuckStays(stuck);
    if (!smallStays.isSet() || !stuckStays.isSet())
        GTEST_SKIP() << "cannot mark a file immutable here (needs root and a file system that keeps the mark)";

    CleanupViewModel vm;
    vm.scan();
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::results; }));
    const QList<CleanupCategory> before = vm.categories();
    const CleanupCategory *trash = find(before, CleanupKind::trash);
    ASSERT_TRUE(trash);
    ASSERT_EQ(names(trash), QStringList({"fine.bin", "mixed", "stuck.txt"}));
    QHash<QString, qint64> scanned;
    for (const CleanableItem &item : trash->items)
        scanned.insert(item.name, item.size);

    vm.clean();
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::done; }));
    EXPECT_FALSE(home.exists(".local/share/Trash/files/mixed/big.bin"));
    EXPECT_FALSE(home.exists(".local/share/Trash/files/fine.bin"));

    const QList<CleanupCategory> after = vm.categories();
    trash = find(after, CleanupKind::trash);
    ASSERT_TRUE(trash);
    EXPECT_EQ(names(trash), QStringList({"mixed", "stuck.txt"}));
    const qint64 mixedLeft = FS::size(QUrl::fromLocalFile(home.path(".local/share/Trash/files/mixed")));
    for (const CleanableItem &item : trash->items) {
        if (item.name == QLatin1String("mixed"))
            EXPECT_EQ(item.size, mixedLeft) << "listed at what is left on disk";
        else
            EXPECT_EQ(item.size, scanned.value(item.name));
    }
    EXPECT_EQ(vm.lastFreed(), scanned.value("fine.bin") + scanned.value("mixed") - mixedLeft)
        << "what went of the entry counts";
    EXPECT_EQ(vm.failedCount(), 2);
    EXPECT_EQ(vm.removalNote(), QStringLiteral("Items that were already in the Trash were deleted for good."));

    // Each row that stayed says why.
    const auto reasons = [&] { return reasonsShown(vm.rows()); };
    EXPECT_TRUE(reasons().isEmpty()) << "the card is closed until the user asks";
    vm.showRemaining();
    EXPECT_EQ(vm.phase(), CleanupViewModel::Phase::results);
    const QMap<QString, QString> expected{
        {"mixed", "Only part of it was removed; the rest is still on disk"},
        {"stuck.txt", "Could not be deleted"},
    };
    EXPECT_EQ(reasons(), expected);
}

// The clean acts on what the scan recorded: an item made again under its
// name since the scan (a folder a program regenerated, a file written anew
// with its size and time copied) is another object and stays, saying why,
// while the rest goes.
TEST(CleanupEndToEndTest, AnItemMadeAgainSinceTheScanStaysAndSaysWhy)
{
    TestEnvironment::reset();
    FixtureTree home(TestEnvironment::home());
    FixtureTree tmp(TestEnvironment::tmp());
    const QDateTime when = QDateTime::currentDateTime().addDays(-3);
    home.file(".cache/app-one/blob", 40'000);
    home.file(".cache/app-two/blob", 20'000);
    tmp.file("scratch.tmp", 30'000, when);

    CleanupViewModel vm;
    vm.scan();
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::results; }));
    ASSERT_EQ(names(find(vm.categories(), CleanupKind::userCaches)), QStringList({"app-one", "app-two"}));
    ASSERT_TRUE(names(find(vm.categories(), CleanupKind::tempFiles)).contains("scratch.tmp"));

    // Each made before the old one goes, so it is surely another object.
    home.file(".cache/app-two.new/fresh", 20'000);
    removeTree(home.path(".cache/app-two"));
    ASSERT_TRUE(QDir().rename(home.path(".cache/app-two.new"), home.path(".cache/app-two")));
    tmp.file("scratch.new", 30'000, when);
    ASSERT_EQ(::rename(QFile::encodeName(tmp.path("scratch.new")).constData(),
                       QFile::encodeName(tmp.path("scratch.tmp")).constData()),
              0);

    vm.clean();
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::done; }));
    EXPECT_FALSE(home.exists(".cache/app-one"));
    EXPECT_TRUE(home.exists(".cache/app-two/fresh"));
    EXPECT_TRUE(tmp.exists("scratch.tmp"));
    const QStringList trashed =
        QDir(home.path(".local/share/Trash/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(trashed.contains("app-one"));
    EXPECT_FALSE(trashed.contains("app-two"));
    EXPECT_FALSE(trashed.contains("scratch.tmp"));
    EXPECT_EQ(names(find(vm.categories(), CleanupKind::userCaches)), QStringList({"app-two"}));
    EXPECT_EQ(names(find(vm.categories(), CleanupKind::tempFiles)), QStringList({"scratch.tmp"}));
    EXPECT_EQ(vm.failedCount(), 2);

    vm.showRemaining();
    const QMap<QString, QString> expected{
        {"scratch.tmp", "Skipped: it changed since the scan"},
        {"app-two", "Skipped: it changed since the scan"},
    };
    EXPECT_EQ(reasonsShown(vm.rows()), expected);
}

// A clean queued behind a long removal says what it waits for, and goes on
// when the user leaves the section: a screen made again while it waits
// shows it waiting, and one made after it ended shows what it freed.
TEST(CleanupEndToEndTest, AWaitingCleanSaysSoAndOutlivesItsScreen)
{
    SteppedOutcomeClock clock;
    for (const bool backAfterTheEnd : {false, true}) {
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        home.file(".cache/app-one/blob", 40'000);
        const QString waiting = QStringLiteral("Waiting for the shred to finish…");

        auto vm = std::make_unique<CleanupViewModel>();
        vm->scan();
        ASSERT_TRUE(settle([&] { return vm->phase() == CleanupViewModel::Phase::results; }));
        ASSERT_GT(vm->selectedReclaimable(), 0);
        const qint64 chosen = vm->selectedReclaimable();

        HeldRemoval shred(WorkerPools::Removal::shred);
        vm->clean();
        // Bounded only to guard a hang: the wait lasts as long as the shred.
        ASSERT_TRUE(waitUntil([&] { return vm->statusText() == waiting; }, 60'000)) << vm->statusText().toStdString();
        EXPECT_EQ(vm->phase(), CleanupViewModel::Phase::cleaning);
        EXPECT_EQ(vm->percent(), 0);

        // The user leaves the section and comes back.
        vm.reset();
        vm = std::make_unique<CleanupViewModel>();
        EXPECT_EQ(vm->phase(), CleanupViewModel::Phase::cleaning) << backAfterTheEnd;
        EXPECT_EQ(vm->statusText(), waiting);

        if (backAfterTheEnd)
            vm.reset();
        shred.release();
        if (backAfterTheEnd) {
            ASSERT_TRUE(waitUntil([&] { return !home.exists(".cache/app-one"); }, 60'000));
            // Until the outcome has landed where screens find it.
            ASSERT_TRUE(waitUntil(
                [&] {
                    if (!vm)
                        vm = std::make_unique<CleanupViewModel>();
                    if (vm->phase() == CleanupViewModel::Phase::done)
                        return true;
                    vm.reset();
                    return false;
                },
                60'000));
        }
        ASSERT_TRUE(waitUntil([&] { return vm->phase() == CleanupViewModel::Phase::done; }, 60'000));
        EXPECT_EQ(vm->lastFreed(), chosen) << backAfterTheEnd;
        EXPECT_EQ(vm->removedCount(), 1);
        EXPECT_EQ(vm->failedCount(), 0);
        EXPECT_FALSE(home.exists(".cache/app-one"));

        // Seen once (shown long enough): the next screen starts afresh.
        clock.step(KeptRun::seenAfterMs);
        vm.reset();
        vm = std::make_unique<CleanupViewModel>();
        EXPECT_EQ(vm->phase(), CleanupViewModel::Phase::idle) << backAfterTheEnd;
    }
}

// The screen of a section left a moment ago can still be there, told of the
// clean's end before the screen shown: it takes nothing from the shown one,
// and when it followed the clean too, both show the outcome.
TEST(CleanupEndToEndTest, AScreenLeftAMomentAgoTakesNothingFromTheShownOne)
{
    SteppedOutcomeClock clock;
    for (const bool leftFollows : {false, true}) {
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        home.file(".cache/app-one/blob", 40'000);

        // Held so a followed clean cannot end before the shown screen is made:
        // a screen made after the end rightly finds nothing.
        std::optional<HeldRemoval> shred;
        auto left = std::make_unique<CleanupViewModel>();
        if (leftFollows) {
            left->scan();
            ASSERT_TRUE(settle([&] { return left->phase() == CleanupViewModel::Phase::results; }));
            shred.emplace(WorkerPools::Removal::shred);
            left->clean();
        }
        auto shown = std::make_unique<CleanupViewModel>();
        if (leftFollows) {
            EXPECT_EQ(shown->phase(), CleanupViewModel::Phase::cleaning);
            shred.reset();
        } else {
            shown->scan();
            ASSERT_TRUE(settle([&] { return shown->phase() == CleanupViewModel::Phase::results; }));
            shown->clean();
        }
        // A clean that ends at once may already be shown.
        ASSERT_NE(shown->phase(), CleanupViewModel::Phase::idle) << leftFollows;
        ASSERT_TRUE(waitUntil([&] { return shown->phase() == CleanupViewModel::Phase::done; }, 60'000))
            << leftFollows << " " << shown->statusText().toStdString();
        EXPECT_EQ(shown->removedCount(), 1);
        EXPECT_EQ(left->phase(), leftFollows ? CleanupViewModel::Phase::done : CleanupViewModel::Phase::idle);
        EXPECT_FALSE(home.exists(".cache/app-one"));

        // Shown where it was followed, and, once seen, by no screen made later.
        clock.step(KeptRun::seenAfterMs);
        left.reset();
        shown.reset();
        shown = std::make_unique<CleanupViewModel>();
        EXPECT_EQ(shown->phase(), CleanupViewModel::Phase::idle) << leftFollows;
    }
}
