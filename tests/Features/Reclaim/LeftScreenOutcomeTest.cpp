#include "AppVisit.h"
#include "CleanupViewModel.h"
#include "DuplicatesViewModel.h"
#include "AccessibleItems.h"
#include "FixtureTree.h"
#include "FocusChain.h"
#include "InputModality.h"
#include "HeldRemoval.h"
#include "KeptRun.h"
#include "LargeFilesViewModel.h"
#include "MaintenanceModel.h"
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

#include <QAccessible>
#include <QPointer>
#include <QTest>

#include <functional>
#include <optional>
#include <vector>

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
    // What a reader must hear of it, when that is not the words shown (a
    // mark beside a task); empty: the words shown.
    std::function<QString()> said = {};
    // Said by the screen as a whole (false: only on the row it concerns).
    bool saysOutcome = true;
};

template <typename ViewModel>
ViewModel *shownVm(AppVisit &app)
{
    return app.viewModel<ViewModel>();
}

KeptRun *startupRun() { return KeptRun::of(QStringLiteral("startup")); }

// The thumbnail reset, the maintenance chore that removes files here.
KeptRun *thumbnailsRun() { return KeptRun::of(QStringLiteral("maintenance.maint.quicklook")); }

int thumbnailsRow(const MaintenanceModel &vm)
{
    for (int row = 0; row < vm.rowCount(); ++row) {
        if (vm.tasks().at(row).key == QLatin1String("maint.quicklook"))
            return row;
    }
    return -1;
}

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
     },
     {}, false},
    {"Maintenance", AppSection::maintenance, thumbnailsRun,
     [](AppVisit &app, FixtureTree &home) {
         home.file(QStringLiteral(".cache/thumbnails/normal/thumb-0.png"), 4000);
         auto *vm = shownVm<MaintenanceModel>(app);
         if (!vm || thumbnailsRow(*vm) < 0)
             return false;
         vm->run(thumbnailsRow(*vm));
         return thumbnailsRun()->isRunning();
     },
     [](AppVisit &app) {
         auto *vm = shownVm<MaintenanceModel>(app);
         return vm && vm->state(thumbnailsRow(*vm)) == MaintenanceModel::State::Success ? L(QStringLiteral("maint.runAgain"))
                                                                                       : QString();
     },
     [] {
         return Localizer::shared().format(QStringLiteral("maint.result.done"),
                                           QList<FormatArg>{L(QStringLiteral("maint.quicklook.title"))});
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
        InputModality::instance().setKeyboard(false);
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

// Waits for a still window. The clock moves on while it waits: an animation
// started by an event that came late (a loaded machine) would otherwise
// never end.
bool settle(AppVisit &app, SteppedAnimations &animations)
{
    return waitUntil([&] {
        animations.step();
        return isStill(app.window());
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
    ASSERT_TRUE(settle(app, animations));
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

// Where the keys go while a removal runs, and how they come back to its
// screen.
struct KeysAway {
    const char *name;
    AppLanguage language;
    // The section chosen meanwhile (and then the screen's own again), with
    // the keys left on the sidebar; none: the keys only wait on the sidebar.
    std::optional<AppSection> through;
};

const KeysAway kKeysAway[] = {
    {"OnTheSidebarAndBack", AppLanguage::en, std::nullopt},
    {"ToMaintenanceAndBack", AppLanguage::en, AppSection::maintenance},
    {"EnEspanolAlSidebarYVuelta", AppLanguage::es, std::nullopt},
    {"EnEspanolAMantenimientoYVuelta", AppLanguage::es, AppSection::maintenance},
};

std::vector<RemovalScreen> screensThatSayTheirOutcome()
{
    std::vector<RemovalScreen> screens;
    for (const RemovalScreen &screen : kScreens) {
        if (screen.saysOutcome)
            screens.push_back(screen);
    }
    return screens;
}

// What a reader hears on `window` now: what the control with the keys reads
// (its name and description) and every announcement shown.
QString heardNow(QQuickWindow *window)
{
    QStringList heard;
    if (QQuickItem *focused = window->activeFocusItem()) {
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(focused))
            heard << iface->text(QAccessible::Name) << iface->text(QAccessible::Description);
    }
    const std::function<void(QQuickItem *)> announcements = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (AccessibleItems::declaredRole(child) == QAccessible::Notification && child->isVisible())
                heard << AccessibleItems::shownText(child);
            announcements(child);
        }
    };
    announcements(window->contentItem());
    return heard.join(QLatin1Char('\n'));
}

class KeysElsewhereOutcomeTest : public ::testing::TestWithParam<std::tuple<RemovalScreen, KeysAway>> {
protected:
    void SetUp() override
    {
        TestEnvironment::reset();
        InputModality::instance().setKeyboard(false);
        InterruptedShreds::shared().set({});
        KeptRun::shredder()->setLeftOver({});
    }
    void TearDown() override
    {
        InputModality::instance().setKeyboard(false);
        Localizer::shared().set(AppLanguage::en);
    }
};

// The keys leave a screen while its removal runs (to the sidebar, perhaps on
// to another section): the outcome it shows meanwhile is not taken in by
// anyone, however long it shows. It stays for the screen, is said as the keys
// come back to it, and is used up only once it was in view with them there.
TEST_P(KeysElsewhereOutcomeTest, AnOutcomeShownWhileTheKeysWereElsewhereIsSaidWhenTheyComeBack)
{
    const auto &[screen, away] = GetParam();
    Localizer::shared().set(away.language);
    FixtureTree home(TestEnvironment::home());
    WarningCollector warnings;
    SteppedOutcomeClock clock;
    AppVisit app;
    SteppedAnimations animations;
    ASSERT_TRUE(app.window());
    app.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window()));
    KeptRun *run = screen.run();
    run->dismiss();
    ASSERT_TRUE(goAndSettle(app, animations, screen.section));

    std::optional<HeldRemoval> held(std::in_place, WorkerPools::Removal::clean);
    ASSERT_TRUE(screen.start(app, home)) << screen.name;
    // Shift+Tab from the screen's first control: the section's row.
    InputModality::instance().setKeyboard(true);
    QQuickItem *row = findNamed(app.window()->contentItem(),
                                QStringLiteral("sidebarRow-") + toString(screen.section));
    ASSERT_TRUE(row);
    row->forceActiveFocus(Qt::BacktabFocusReason);
    held.reset();
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }));
    ASSERT_TRUE(waitUntil([&] { return !screen.outcome(app).isEmpty(); })) << "not shown in view";
    const QString said = screen.said ? screen.said() : screen.outcome(app);
    animations.step(1000);
    ASSERT_TRUE(settle(app, animations));
    // A screen left with nothing the keys can come back to (its last row
    // removed) has them as near as they come on its sidebar row: said there.
    if (!FocusChain::firstStop(app.screen())) {
        EXPECT_TRUE(heardNow(app.window()).contains(said)) << screen.name << ": " << said.toStdString()
                                                           << " never said, with nowhere for the keys to go";
        clock.step(KeptRun::seenAfterMs);
        ASSERT_TRUE(goAndSettle(app, animations, AppSection::settings));
        ASSERT_TRUE(goAndSettle(app, animations, screen.section));
        EXPECT_FALSE(run->hasOutcome()) << screen.name << " kept an outcome it said";
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        return;
    }
    EXPECT_FALSE(heardNow(app.window()).contains(said)) << "said where the keys were not";
    // Long in view, with the keys elsewhere.
    clock.step(2000);

    if (away.through) {
        // Another section than the screen's own.
        ASSERT_TRUE(goAndSettle(app, animations,
                                *away.through != screen.section ? *away.through : AppSection::diagnostics));
        clock.step(2000);
        ASSERT_TRUE(goAndSettle(app, animations, screen.section));
        animations.step(1000);
        ASSERT_TRUE(settle(app, animations));
        ASSERT_FALSE(screen.outcome(app).isEmpty()) << screen.name << " came back without its outcome";
    }
    // Tab from the sidebar: the keys come back to the screen, and hear it
    // (as the section opened, or with the control they land on).
    const QString heardOnReturn = heardNow(app.window());
    QQuickItem *first = FocusChain::firstStop(app.screen());
    ASSERT_TRUE(first);
    first->forceActiveFocus(Qt::TabFocusReason);
    animations.step(1000);
    ASSERT_TRUE(settle(app, animations));
    const QString heard = heardOnReturn + QLatin1Char('\n') + heardNow(app.window());
    EXPECT_TRUE(heard.contains(said)) << screen.name << ": " << said.toStdString() << " never said; heard "
                                      << heard.toStdString();

    // In view with the keys on it now: once long enough, it is used up.
    clock.step(KeptRun::seenAfterMs);
    ASSERT_TRUE(goAndSettle(app, animations, AppSection::settings));
    ASSERT_TRUE(goAndSettle(app, animations, screen.section));
    EXPECT_TRUE(screen.outcome(app).isEmpty()) << screen.name << " showed its outcome twice";
    EXPECT_FALSE(run->hasOutcome());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryRemovalScreen, KeysElsewhereOutcomeTest,
                         ::testing::Combine(::testing::ValuesIn(screensThatSayTheirOutcome()),
                                            ::testing::ValuesIn(kKeysAway)),
                         [](const ::testing::TestParamInfo<KeysElsewhereOutcomeTest::ParamType> &param) {
                             return std::string(std::get<0>(param.param).name) + "_"
                                    + std::get<1>(param.param).name;
                         });

} // namespace
} // namespace Nimbral
