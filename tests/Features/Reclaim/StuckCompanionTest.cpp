#include "ReclaimViewModel.h"

#include "FakeReclaim.h"
#include "FixtureTree.h"
#include "ImmutableFile.h"
#include "TestEnvironment.h"

#include "Reclaim/BrowserCleanupFeature.h"
#include "Support/FS.h"

#include <gtest/gtest.h>

using namespace Nimbral;
using namespace Nimbral::Test;

// The real browser feature and cleaner on a sandbox home: a cookie store
// whose journal cannot go (it is immutable) frees only the database, and
// stays listed under the journal's name at the journal's size, saying only
// a part went; a store whose database stays keeps its own name.
TEST(StuckCompanionTest, ACookieStoreWhoseCompanionStayedCountsOnlyWhatWentAndIsNamedByWhatStayed)
{
    struct Case {
        const char *name;
        const char *stuck; // the file that cannot go
        QString listedTitle;
    };
    const Case cases[] = {
        {"the journal stays", "Cookies-journal", QStringLiteral("Cookies-journal")},
        {"the database stays", "Cookies", QStringLiteral("Cookies")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        const QString folder = QStringLiteral(".config/google-chrome/Default/");
        home.file(folder + "Cookies", 90'000);
        home.file(folder + "Cookies-journal", 30'000);
        ImmutableFile stays(home.path(folder + QLatin1String(c.stuck)));
        if (!stays.isSet())
            GTEST_SKIP() << "cannot mark a file immutable here (needs root and a file system that keeps the mark)";

        ReclaimViewModel vm(std::make_shared<BrowserCleanupFeature>());
        vm.scan();
        ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
        qint64 scanned = 0;
        for (const ReclaimSection &section : vm.sections())
            for (const ReclaimItem &item : section.items)
                scanned += item.size;
        ASSERT_GT(scanned, 0);

        vm.clean();
        ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
        const QUrl stuck = QUrl::fromLocalFile(home.path(folder + QLatin1String(c.stuck)));
        const qint64 left = FS::size(stuck);
        ASSERT_GT(left, 0);
        EXPECT_EQ(vm.lastFreed(), scanned - left) << "only what left the disk counts";
        EXPECT_EQ(vm.failedCount(), 1);
        ASSERT_EQ(vm.sections().size(), 1);
        ASSERT_EQ(vm.sections().at(0).items.size(), 1);
        const ReclaimItem &listed = vm.sections().at(0).items.at(0);
        EXPECT_EQ(listed.title, c.listedTitle);
        EXPECT_EQ(listed.url, stuck) << "named and found by what is still there";
        EXPECT_EQ(listed.size, left);
        EXPECT_FALSE(listed.isSelected);
        EXPECT_EQ(vm.rows()->failed().value(listed.id), QStringLiteral("reclaim.why.partly"));
    }
}
