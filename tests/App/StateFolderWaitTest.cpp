// A removal started on a screen while the app's state folder cannot be used
// waits under a strip that names the folder and what is wrong with it;
// Escape (or its Cancel) ends the removal before anything is touched, and
// the screen is back where it was, never showing it done or failed.
#include "AppVisit.h"
#include "CleanupViewModel.h"
#include "FixtureTree.h"
#include "MaintenanceModel.h"
#include "QmlTestHarness.h"
#include "RemovalWaitBridge.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include "Support/Localizer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

struct Road {
    const char *name;
    AppSection section;
    // Starts the screen's removal; returns whether the screen is back where
    // it was before it (called until it is).
    std::function<std::function<bool()>(AppVisit &app)> start;
};

TEST(StateFolderWaitTest, EveryScreenWaitingForTheStateFolderSaysWhyAndEndsOnEscape)
{
    Localizer::shared().set(AppLanguage::en);
    const QList<Road> roads{
        {"Smart Cleanup", AppSection::cleanup,
         [](AppVisit &app) -> std::function<bool()> {
             auto *vm = app.viewModel<CleanupViewModel>();
             if (!vm)
                 return {};
             vm->scan();
             if (!waitUntil([&] { return vm->phase() == CleanupViewModel::Phase::results; }))
                 return {};
             vm->clean();
             return [vm] { return vm->phase() == CleanupViewModel::Phase::results; };
         }},
        {"Maintenance's thumbnail reset", AppSection::maintenance,
         [](AppVisit &app) -> std::function<bool()> {
             auto *vm = app.viewModel<MaintenanceModel>();
             if (!vm)
                 return {};
             int row = -1;
             for (int i = 0; i < vm->taskList()->rowCount(); ++i) {
                 if (vm->taskList()->data(vm->taskList()->index(i), MaintenanceTaskList::KeyRole).toString()
                     == QLatin1String("maint.quicklook"))
                     row = i;
             }
             if (row < 0)
                 return {};
             vm->run(row);
             return [vm, row] { return vm->state(row) == MaintenanceModel::State::Idle; };
         }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        home.file(QStringLiteral(".cache/app-one/blob"), 40'000);
        home.file(QStringLiteral(".cache/thumbnails/normal/a.png"), 4000);
        // The state folder a link, as dotfile managers make it.
        const QString elsewhere = TestEnvironment::outside() + QStringLiteral("/elsewhere");
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral(".local/state"))));
        ASSERT_TRUE(QFile::link(elsewhere, home.path(QStringLiteral(".local/state/Nimbral"))));

        WarningCollector warnings;
        AppVisit app;
        ASSERT_TRUE(app.window());
        ASSERT_TRUE(app.go(road.section));
        const std::function<bool()> backWhereItWas = road.start(app);
        ASSERT_TRUE(backWhereItWas);
        const QStringList before = snapshotTree(TestEnvironment::home());

        RemovalWaitBridge &wait = RemovalWaitBridge::instance();
        ASSERT_TRUE(waitUntil([&] { return wait.waiting(); }));
        QQuickItem *strip = findNamed(app.window()->contentItem(), QStringLiteral("stateFolderWait"));
        ASSERT_TRUE(strip);
        // A chore under way keeps its spinner turning: the strip is waited for itself.
        EXPECT_TRUE(waitUntil([&] { return strip->isVisible(); }));
        const QString said = QStringLiteral("Waiting: ~/.local/state/Nimbral is a link.");
        const QStringList shown = shownTexts(strip);
        EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [&](const QString &t) { return t.startsWith(said); }))
            << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Cancel"))) << shown.join(QLatin1Char('|')).toStdString();
        if (road.section == AppSection::cleanup)
            grab(app.window(), QStringLiteral("state-folder-wait.png"));

        QTest::keyClick(app.window(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil(backWhereItWas));
        EXPECT_TRUE(waitUntil([&] { return !wait.waiting(); }));
        EXPECT_TRUE(wait.cancelled());
        EXPECT_EQ(wait.text(), QStringLiteral("Cancelled. Nothing was removed."));
        EXPECT_EQ(snapshotTree(TestEnvironment::home()), before);
        // Put away, as its Close does.
        QTest::keyClick(app.window(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !wait.cancelled(); }));
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

} // namespace
} // namespace Nimbral
