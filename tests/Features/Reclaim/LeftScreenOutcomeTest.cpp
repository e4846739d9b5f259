#include "AppVisit.h"
#include "CleanupViewModel.h"
#include "DuplicatesViewModel.h"
#include "FixtureTree.h"
#include "HeldRemoval.h"
#include "KeptRun.h"
#include "LargeFilesViewModel.h"
#include "QmlTestHarness.h"
#include "ReclaimViewModel.h"
#include "ShredderModel.h"
#include "StartupItemsViewModel.h"
#include "SteppedTime.h"
#include "TestEnvironment.h"
#include "UninstallerViewModel.h"
#include "WaitUntil.h"

#include "Support/Localizer.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <functional>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// A screen that shows a removal's outcome: how to start a removal on it in a
// fixture home, the kept run that outlives it, and the outcome it shows.
struct RemovalScreen {
    const char *name;
    AppSection section;
    std::function<KeptRun *()> run;
    // Scans and starts the removal; false when it could not.
    std::function<bool(AppVisit &, FixtureTree &)> start;
    // The outcome's words on the screen shown; empty when it shows none.
    std::function<QString(AppVisit &)> outcome;
};

template <typename ViewModel>
ViewModel *shownVm(AppVisit &app)
{
    return app.viewModel<ViewModel>();
}

KeptRun *startupRun() { return KeptRun::of(QStringLiteral("startup")); }

// Lists one autostart entry and removes it; `refused` rewrites it after the
// scan into one the session no longer starts, so it stays, its row marked.
bool startStartupRemoval(AppVisit &app, FixtureTree &home, bool refused)
{
    const QString entry = QStringLiteral(".config/autostart/syncer.desktop");
    const QByteArray started = "[Desktop Entry]\nType=Application\nName=Syncer\nExec=/usr/bin/syncer\n";
    home.fileWithContent(entry, started);
    auto *vm = shownVm<StartupItemsViewModel>(app);
    if (!vm)
        return false;
    vm->scan();
    if (!waitUntil([&] { return vm->didScan() && vm->count() == 1; }))
        return false;
    if (refused)
        home.fileWithContent(entry, started + "Hidden=true\n");
    vm->remove(vm->rows()->items().constFirst().id.toString());
    return startupRun()->isRunning();
}

const RemovalScreen kScreens[] = {
    {"SmartCleanup", AppSection::cleanup, [] { return KeptRun::cleanup(); },
     [](AppVisit &app, FixtureTree &home) {
         home.file(QStringLiteral(".cache/app-one/blob"), 40'000);
         auto *vm = shownVm<CleanupViewModel>(app);
         if (!vm)
             return false;
         vm->scan();
         if (!waitUntil([&] { return vm->phase() == CleanupViewModel::Phase::results; }) || vm->selectedCount() < 1)
             return false;
         vm->clean();
         return vm->phase() == CleanupViewModel::Phase::cleaning;
     },
     [](AppVisit &app) {
         auto *vm = shownVm<CleanupViewModel>(app);
         return vm && vm->phase() == CleanupViewModel::Phase::done && vm->removedCount() == 1 ? vm->doneHeadline()
                                                                                             : QString();
     }},
    {"BrowserData", AppSection::browser, [] { return KeptRun::of(QStringLiteral("reclaim.browser")); },
     [](AppVisit &app, FixtureTree &home) {
         home.file(QStringLiteral(".cache/google-chrome/Default/Cache/data_1"), 40'000);
         auto *vm = shownVm<ReclaimViewModel>(app);
         if (!vm)
             return false;
         vm->scan();
         if (!waitUntil([&] { return vm->phase() == ReclaimViewModel::Phase::results; }))
             return false;
         for (const ReclaimSection &section : vm->sections()) {
             if (section.selectedSize() == 0)
                 vm->toggleSection(section.id);
         }
         if (vm->selectedCount() < 1)
             return false;
         vm->clean();
         return vm->phase() == ReclaimViewModel::Phase::cleaning;
     },
     [](AppVisit &app) {
         auto *vm = shownVm<ReclaimViewModel>(app);
         return vm && vm->phase() == ReclaimViewModel::Phase::done && vm->lastFreed() > 0 ? vm->doneHeadline()
                                                                                          : QString();
     }},
    {"Duplicates", AppSection::duplicates, [] { return KeptRun::of(QStringLiteral("duplicates")); },
     [](AppVisit &app, FixtureTree &home) {
         const QByteArray content(30'000, 'd');
         home.fileWithContent(QStringLiteral("Dups/a.bin"), content);
         home.fileWithContent(QStringLiteral("Dups/b.bin"), content);
         auto *vm = shownVm<DuplicatesViewModel>(app);
         if (!vm)
             return false;
         vm->setScanRoot(QUrl::fromLocalFile(home.path(QStringLiteral("Dups"))));
         vm->setMinSizeMB(0);
         vm->scan();
         if (!waitUntil([&] { return vm->phase() == DuplicatesViewModel::Phase::results; }))
             return false;
         vm->autoSelectKeepingOne();
         vm->clean();
         return vm->phase() == DuplicatesViewModel::Phase::cleaning;
     },
     [](AppVisit &app) {
         auto *vm = shownVm<DuplicatesViewModel>(app);
         return vm && vm->phase() == DuplicatesViewModel::Phase::done && vm->lastFreed() > 0 ? vm->doneHeadline()
                                                                                             : QString();
     }},
    {"LargeFiles", AppSection::largeFiles, [] { return KeptRun::of(QStringLiteral("largeFiles")); },
     [](AppVisit &app, FixtureTree &home) {
         home.file(QStringLiteral("Videos/film.bin"), 300'000);
         auto *vm = shownVm<LargeFilesViewModel>(app);
         if (!vm)
             return false;
         vm->setMinSizeMB(0.2);
         vm->scan();
         if (!waitUntil([&] { return vm->didScan() && !vm->isScanning(); }) || vm->files()->items().size() != 1)
             return false;
         vm->toggle(vm->files()->items().constFirst().id.toString());
         vm->deleteSelected();
         return vm->isRemoving();
     },
     [](AppVisit &app) {
         auto *vm = shownVm<LargeFilesViewModel>(app);
         return vm && !vm->isRemoving() ? vm->doneLine() : QString();
     }},
    {"Uninstaller", AppSection::uninstaller, [] { return KeptRun::of(QStringLiteral("uninstaller.apps")); },
     [](AppVisit &app, FixtureTree &home) {
         home.file(QStringLiteral("Applications/Obsidian-1.4.16.AppImage"), 4096);
         auto *vm = shownVm<UninstallerViewModel>(app);
         if (!vm)
             return false;
         vm->scan();
         if (!waitUntil([&] { return vm->phaseName() == QLatin1String("results"); }))
             return false;
         for (const InstalledApp &installed : vm->apps()->apps()) {
             if (installed.name == QLatin1String("Obsidian"))
                 vm->toggleApp(installed.id.toString());
         }
         vm->removeSelectedApps();
         return vm->isRemoving();
     },
     [](AppVisit &app) {
         auto *vm = shownVm<UninstallerViewModel>(app);
         return vm && !vm->isRemoving() ? vm->doneLine() : QString();
     }},
    {"Shredder", AppSection::shredder, [] { return KeptRun::shredder(); },
     [](AppVisit &app, FixtureTree &home) {
         const QString secret = home.file(QStringLiteral("Documents/secret.txt"), 9000);
         auto *vm = shownVm<ShredderModel>(app);
         if (!vm)
             return false;
         vm->addUrls({QUrl::fromLocalFile(secret)});
         vm->shred();
         return vm->isShredding();
     },
     [](AppVisit &app) {
         auto *vm = shownVm<ShredderModel>(app);
         if (!vm || !vm->didShred())
             return QString();
         return vm->lastFailedCount() > 0 ? vm->lastFailedText() : L(QStringLiteral("shred.done.title"));
     }},
    {"StartupItems", AppSection::startup, startupRun,
     [](AppVisit &app, FixtureTree &home) { return startStartupRemoval(app, home, false); },
     [](AppVisit &app) {
         auto *vm = shownVm<StartupItemsViewModel>(app);
         return vm && !startupRun()->isRunning() && vm->count() == 0 ? vm->doneLine() : QString();
     }},
    // A removal that left the file in place says so on its row.
    {"StartupItemsRefused", AppSection::startup, startupRun,
     [](AppVisit &app, FixtureTree &home) { return startStartupRemoval(app, home, true); },
     [](AppVisit &app) {
         auto *vm = shownVm<StartupItemsViewModel>(app);
         return vm && !startupRun()->isRunning() && vm->count() == 1 && vm->failedCount() == 1
                    ? L(QStringLiteral("startup.removeFailed"))
                    : QString();
     }},
};

// When the removal's result arrives, against the click that leaves the
// screen (the old screen fades out over 200 ms).
struct Moment {
    const char *name;
    // The result arrives this long before the click (the screen in view
    // shows it meanwhile), or, when negative, this long after it.
    int beforeClickMs;
};

const Moment kMoments[] = {
    {"ArrivingAtTheClick", 0},
    {"ArrivingHalfASecondBefore", 500},
    {"ArrivingJustUnderASecondBefore", int(KeptRun::seenAfterMs) - 1},
    {"ArrivingAsTheFadeBegins", -1},
    {"ArrivingMidFade", -96},
    {"ArrivingAtTheFadesLastFrame", -192},
    {"ArrivingAfterTheFade", -400},
    {"ArrivingTwoSecondsAfter", -2000},
};

class LeftScreenOutcomeTest : public ::testing::TestWithParam<std::tuple<RemovalScreen, Moment>> {
protected:
    void SetUp() override
    {
        TestEnvironment::reset();
        Localizer::shared().set(AppLanguage::en);
        InterruptedShreds::shared().set({});
        KeptRun::shredder()->setLeftOver({});
    }
};

// Chooses `section` as the sidebar does and lets the fade run out.
bool goAndSettle(AppVisit &app, SteppedAnimations &animations, AppSection section)
{
    QPointer<QObject> left = app.screen();
    AppShell::instance().state().go(section);
    return waitUntil([&] {
        animations.step();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return left.isNull() && app.screen() != nullptr;
    });
}

// Whatever the moment the user leaves a screen while its removal ends, the
// outcome waits for a screen in view: coming back shows it.
TEST_P(LeftScreenOutcomeTest, TheOutcomeIsShownOnReturnWhateverTheMomentTheScreenWasLeft)
{
    const auto &[screen, moment] = GetParam();
    FixtureTree home(TestEnvironment::home());
    WarningCollector warnings;
    SteppedOutcomeClock clock;
    AppVisit app;
    SteppedAnimations animations;
    ASSERT_TRUE(app.window());
    KeptRun *run = screen.run();
    run->dismiss();
    ASSERT_TRUE(goAndSettle(app, animations, screen.section));

    std::optional<HeldRemoval> held(std::in_place, WorkerPools::Removal::clean);
    ASSERT_TRUE(screen.start(app, home)) << screen.name;
    ASSERT_TRUE(run->isRunning());
    const auto arrive = [&] {
        held.reset();
        return waitUntil([&] { return !run->isRunning(); });
    };

    if (moment.beforeClickMs >= 0) {
        ASSERT_TRUE(arrive());
        // The screen in view has it for a moment before the click lands.
        ASSERT_FALSE(screen.outcome(app).isEmpty()) << "not shown before the click";
        clock.step(moment.beforeClickMs);
        ASSERT_TRUE(goAndSettle(app, animations, AppSection::dashboard));
    } else {
        QPointer<QObject> left = app.screen();
        AppShell::instance().state().go(AppSection::dashboard);
        const int afterMs = -moment.beforeClickMs - 1;
        if (afterMs < 200) {
            // Mid-fade: the screen left is still there when the result lands.
            animations.step(afterMs);
            ASSERT_TRUE(arrive());
            ASSERT_FALSE(left.isNull()) << "the fade ended before the result";
        }
        ASSERT_TRUE(waitUntil([&] {
            animations.step();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return left.isNull();
        }));
        if (afterMs >= 200) {
            clock.step(afterMs);
            ASSERT_TRUE(arrive());
        }
    }
    clock.step(2000);

    ASSERT_TRUE(goAndSettle(app, animations, screen.section));
    animations.step(1000);
    // The clock moves on while it waits: an animation started by an event
    // that came late (a loaded machine) would otherwise never end.
    ASSERT_TRUE(waitUntil([&] {
        animations.step();
        return isStill(app.window());
    }));
    const QString outcome = screen.outcome(app);
    ASSERT_FALSE(outcome.isEmpty()) << screen.name << " came back without its outcome";
    const QStringList shown = shownTexts(app.screen());
    EXPECT_TRUE(shown.contains(outcome)) << outcome.toStdString() << " in " << shown.join(QLatin1Char('|')).toStdString();

    // Seen now: once shown long enough, the next visit starts afresh.
    clock.step(KeptRun::seenAfterMs);
    ASSERT_TRUE(goAndSettle(app, animations, AppSection::settings));
    ASSERT_TRUE(goAndSettle(app, animations, screen.section));
    EXPECT_TRUE(screen.outcome(app).isEmpty()) << screen.name << " showed its outcome twice";
    EXPECT_FALSE(run->hasOutcome());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryRemovalScreen, LeftScreenOutcomeTest,
                         ::testing::Combine(::testing::ValuesIn(kScreens), ::testing::ValuesIn(kMoments)),
                         [](const ::testing::TestParamInfo<LeftScreenOutcomeTest::ParamType> &param) {
                             return std::string(std::get<0>(param.param).name) + "_"
                                    + std::get<1>(param.param).name;
                         });

} // namespace
} // namespace Nimbral
