#include "CleanupViewModel.h"

#include "FakeCleanup.h"
#include "FixtureTree.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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
    EXPECT_EQ(state->lastReclaimable(), stayedBytes);
    EXPECT_EQ(vm.totalReclaimable(), stayedBytes);
}
