#include "QuickCleanModel.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"

#include "FixtureTree.h"
#include "MixedHome.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WorkShare.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Nimbral;
using namespace Nimbral::Test;

// The tray's quick clean of a home whose Trash holds one folder of thousands
// of files among small items: its figure is the share of the work done,
// held midway and compared with the disk, and so at every report.
TEST(QuickCleanProgressTest, TheFigureIsTheShareOfTheWorkDone)
{
    TestEnvironment::reset();
    FixtureTree tree(TestEnvironment::home());
    const MixedHome home(tree);
    std::unique_ptr<WorkShareHold> hold;
    QuickCleanModel model(
        [](const QList<CleanupKind> &kinds, ProgressCallback onProgress) {
            return DiskScanner().scan(kinds, std::move(onProgress));
        },
        [&hold](const QList<CleanableItem> &items, CleanProgressCallback onProgress) {
            return FileCleaner().clean(items, DeletionMethod::trash, FileCleaner::defaultGate,
                                       hold->wrap(std::move(onProgress)));
        });
    model.scan();
    ASSERT_TRUE(waitUntil([&] { return model.phase() == QuickCleanModel::Phase::results; }));
    ASSERT_GE(model.itemCount(), 11);
    hold = std::make_unique<WorkShareHold>(home.share());
    model.clean();
    expectFigureFollowsWork(
        *hold, [&] { return model.progress(); },
        [&] { return model.phase() == QuickCleanModel::Phase::cleaning; },
        [&] { return model.phase() == QuickCleanModel::Phase::done; });
}
