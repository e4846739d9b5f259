#include "ReclaimViewModel.h"

#include "FakeReclaim.h"
#include "FixtureTree.h"
#include "ImmutableFile.h"
#include "TestEnvironment.h"

#include "Reclaim/BrowserCleanupFeature.h"
#include "Support/FS.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <memory>

using namespace Nimbral;
using namespace Nimbral::Test;

// The real browser feature and cleaner on a sandbox home: a cookie store
// of which one file cannot go (it is immutable) frees only what went, and
// stays listed under the store's own name and place at the size left, saying
// only a part went. Once the file can go, cleaning the row again takes it.
TEST(StuckCompanionTest, ACookieStoreWhoseFileStayedCountsOnlyWhatWentAndKeepsItsName)
{
    struct Case {
        const char *name;
        const char *stuck; // the file that cannot go
    };
    const Case cases[] = {
        {"the journal stays", "Cookies-journal"},
        {"the database stays", "Cookies"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        const QString folder = QStringLiteral(".config/google-chrome/Default/");
        home.file(folder + "Cookies", 90'000);
        home.file(folder + "Cookies-journal", 30'000);
        auto stays = std::make_unique<ImmutableFile>(home.path(folder + QLatin1String(c.stuck)));
        if (!stays->isSet())
            GTEST_SKIP() << "cannot mark a file immutable here (needs root and a file system that keeps the mark)";

        ReclaimViewModel vm(std::make_shared<BrowserCleanupFeature>());
        vm.scan();
        ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
        qint64 scanned = 0;
        QString storeDetail;
        for (const ReclaimSection &section : vm.sections())
            for (const ReclaimItem &item : section.items) {
                scanned += item.size;
                if (item.title == QLatin1String("Cookies"))
                    storeDetail = item.detail;
            }
        ASSERT_GT(scanned, 0);

        vm.clean();
        ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
        const QUrl store = QUrl::fromLocalFile(home.path(folder + QStringLiteral("Cookies")));
        const QUrl stuck = QUrl::fromLocalFile(home.path(folder + QLatin1String(c.stuck)));
        const qint64 left = FS::size(stuck);
        ASSERT_GT(left, 0);
        EXPECT_EQ(vm.lastFreed(), scanned - left) << "only what left the disk counts";
        EXPECT_EQ(vm.failedCount(), 1);
        ASSERT_EQ(vm.sections().size(), 1);
        ASSERT_EQ(vm.sections().at(0).items.size(), 1);
        const ReclaimItem listed = vm.sections().at(0).items.at(0);
        EXPECT_EQ(listed.title, QStringLiteral("Cookies")) << "never the name of one of its files";
        EXPECT_EQ(listed.detail, storeDetail);
        EXPECT_EQ(listed.url, store);
        EXPECT_EQ(listed.size, left);
        EXPECT_FALSE(listed.isSelected);
        EXPECT_EQ(vm.rows()->failed().value(listed.id), QStringLiteral("reclaim.why.partly"));

        // Cleaned again once it can go: what was left goes, and nothing stays.
        stays.reset();
        vm.showRemaining();
        vm.toggleItem(vm.sections().at(0).id, listed.id);
        vm.clean();
        ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
        EXPECT_FALSE(QFileInfo::exists(stuck.toLocalFile()));
        EXPECT_EQ(vm.failedCount(), 0);
        EXPECT_TRUE(vm.sections().isEmpty());
    }
}
