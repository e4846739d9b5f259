#include "CleanupViewModel.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"

#include "FixtureTree.h"
#include "MixedHome.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WorkShare.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

using namespace Nimbral;
using namespace Nimbral::Test;

// The default selection of a home whose Trash holds one folder of thousands
// of files among small items: the figure on the screen is the share of the
// work done, held midway and compared with the disk, in every look.
TEST(CleanupProgressTest, TheDefaultSelectionShowsTheShareOfTheWorkDone)
{
    for (const ScreenLook &look : screenLooks()) {
        SCOPED_TRACE(look.suffix.toStdString());
        TestEnvironment::reset();
        look.apply();
        FixtureTree tree(TestEnvironment::home());
        const MixedHome home(tree);
        std::unique_ptr<WorkShareHold> hold;
        CleanupViewModel vm(std::make_shared<DiskScanner>(),
                            [&hold](const QList<CleanableItem> &items, const DeletionGate &gate,
                                    CleanProgressCallback progress) {
                                return FileCleaner().clean(items, DeletionMethod::trash, gate, hold->wrap(progress));
                            });
        WarningCollector warnings;
        Scene scene = showScreen(QStringLiteral("CleanupView.qml"), {{"vm", QVariant::fromValue(&vm)}}, 980, 700);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        vm.scan();
        ASSERT_TRUE(waitUntil([&] { return vm.phase() == CleanupViewModel::Phase::results; }));
        ASSERT_GE(vm.selectedCount(), 11);
        hold = std::make_unique<WorkShareHold>(home.share());
        vm.clean();
        // The ring's whole percent, as the screen shows it.
        expectFigureFollowsWork(
            *hold, [&] { return vm.percent() / 100.0; },
            [&] { return vm.phase() == CleanupViewModel::Phase::cleaning; },
            [&] { return vm.phase() == CleanupViewModel::Phase::done; },
            [&] {
                ASSERT_TRUE(waitUntilStill(scene.window.get()));
                EXPECT_TRUE(shownTexts(scene.root).contains(QString::number(vm.percent()) + QLatin1Char('%')));
                grab(scene.window.get(), QStringLiteral("cleanup-progress-mixed%1.png").arg(look.suffix));
            });
        dispose(scene);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    screenLooks().at(0).apply();
}
