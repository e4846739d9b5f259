#include "ReclaimViewModel.h"
#include "Reclaim/BrowserCleanupFeature.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WorkShare.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Nimbral;
using namespace Nimbral::Test;

// A reclaim screen's rows, one a cache of thousands of files among small
// ones: each row goes to the Trash by one rename whatever it holds, so the
// figure is the share of the rows moved, held midway and compared with the
// disk, and so at every report.
TEST(ReclaimRemovalProgressTest, TheFigureIsTheShareOfTheWorkDone)
{
    TestEnvironment::reset();
    FixtureTree home(TestEnvironment::home());
    const QStringList caches{".cache/google-chrome", ".cache/chromium", ".cache/mozilla/firefox",
                             ".cache/BraveSoftware", ".cache/microsoft-edge"};
    QStringList moved;
    for (const QString &cache : caches) {
        const int files = cache == caches.first() ? 3000 : 2;
        for (int i = 0; i < files; ++i)
            home.file(QStringLiteral("%1/Cache_Data/f_%2").arg(cache).arg(i, 6, 16, QLatin1Char('0')), 300);
        moved.append(home.path(cache));
    }
    std::unique_ptr<WorkShareHold> hold;
    const ReclaimCleanPlan::Cleaner trash = ReclaimCleanPlan::trashCleaner();
    ReclaimViewModel vm(std::make_shared<BrowserCleanupFeature>(),
                        [&hold, trash](const QList<CleanableItem> &items, const DeletionGate &gate,
                                       CleanProgressCallback progress) {
                            return trash(items, gate, hold->wrap(std::move(progress)));
                        });
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
    hold = std::make_unique<WorkShareHold>(std::make_shared<const WorkShare>(QStringList{}, moved));
    vm.clean();
    expectFigureFollowsWork(
        *hold, [&] { return vm.progress(); }, [&] { return vm.phase() == ReclaimViewModel::Phase::cleaning; },
        [&] { return vm.phase() == ReclaimViewModel::Phase::done; });
}
