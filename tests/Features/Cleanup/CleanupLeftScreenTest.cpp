/*
 * Drives the whole app through AppVisit: a real scan of a sandbox home, a clean started from the
 * Cleanup section, and a move to the dashboard tied to the kept cleanup run. It then checks that
 * coming back to Cleanup shows the finished outcome through the view model's counts, the texts on
 * screen and the rows model after showRemaining. It also checks that a visit to Settings and back
 * then finds the idle phase. The view model pointer is fetched again after every go, so no pointer
 * from an earlier visit is used after a navigation.
 */
#include "AppVisit.h"
#include "CleanupViewModel.h"
#include "FixtureTree.h"
#include "KeptRun.h"
#include "QmlTestHarness.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include "Support/Localizer.h"

#include <gtest/gtest.h>

#include <QDir>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// A clean whose screen is left in its last moment (the work done, the
// outcome on its way while the screen left still fades out) is shown when
// the user comes back: what it freed, and the item it left with the reason.
TEST(CleanupLeftScreenTest, ACleanLeftInItsLastMomentIsShownOnReturn)
{
    TestEnvironment::reset();
    // English is set so that the exact English strings compared below match what the screen shows.
    Localizer::shared().set(AppLanguage::en);
    FixtureTree home(TestEnvironment::home());
    FixtureTree outside(TestEnvironment::outside());
    home.file(QStringLiteral(".cache/app-one/blob"), 40'000);
    home.file(QStringLiteral(".cache/app-two/blob"), 20'000);
    // Fifty files sit under one Trash entry, "old", with its single .trashinfo beside them; after
    // the clean the whole folder must be gone.
    for (int i = 0; i < 50; ++i)
        home.file(QStringLiteral(".local/share/Trash/files/old/%1.bin").arg(i), 1000);
    home.file(QStringLiteral(".local/share/Trash/info/old.trashinfo"), 60);
    // The target that app-two is turned into a link to once the scan is over.
    outside.file(QStringLiteral("precious/data.bin"), 30'000);

    // Collects warnings for the whole visit; the last check demands that there are none.
    WarningCollector warnings;
    AppVisit app;
    ASSERT_TRUE(app.window());
    ASSERT_TRUE(app.go(AppSection::cleanup));
    CleanupViewModel *vm = app.viewModel<CleanupViewModel>();
    ASSERT_TRUE(vm);
    vm->scan();
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == CleanupViewModel::Phase::results; }, 60'000));
    // Changed after the scan: it stays, saying why.
    ASSERT_TRUE(QDir(home.path(QStringLiteral(".cache/app-two"))).removeRecursively());
    // app-two was scanned as a folder and is now a symlink out of the home, so it is the one item
    // expected to stay, with the changed-since-scan reason.
    home.symlink(QStringLiteral(".cache/app-two"), outside.path(QStringLiteral("precious")));
    vm->clean();
    // The kept cleanup run must no longer be running once this navigation returns.
    ASSERT_TRUE(app.goAsTheRunEnds(AppSection::dashboard, KeptRun::cleanup()));
    ASSERT_FALSE(KeptRun::cleanup()->isRunning());
    EXPECT_FALSE(home.exists(QStringLiteral(".local/share/Trash/files/old")));
    EXPECT_FALSE(home.exists(QStringLiteral(".cache/app-one")));

    ASSERT_TRUE(app.go(AppSection::cleanup));
    vm = app.viewModel<CleanupViewModel>();
    ASSERT_TRUE(vm);
    // Worked counts: app-one and the Trash entry old are removed (2), and app-two stays (1
    // failed).
    EXPECT_EQ(vm->phase(), CleanupViewModel::Phase::done);
    EXPECT_GT(vm->lastFreed(), 0);
    EXPECT_EQ(vm->removedCount(), 2);
    EXPECT_EQ(vm->failedCount(), 1);
    // Waits for animations to end before the shown texts are read.
    ASSERT_TRUE(waitForAnimations());
    const QStringList shown = shownTexts(app.screen());
    for (const QString &text : {vm->doneHeadline(), QStringLiteral("1 item could not be removed and is still listed")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " in " << shown.join(QLatin1Char('|')).toStdString();

    vm->showRemaining();
    QMap<QString, QString> why;
    ReclaimRowsModel *rows = vm->rows();
    // Only rows of kind "item" are collected, mapping title to failure reason; rows of other kinds
    // are skipped.
    for (int r = 0; r < rows->rowCount(); ++r) {
        const QModelIndex index = rows->index(r);
        if (rows->data(index, ReclaimRowsModel::KindRole).toString() == QLatin1String("item"))
            why.insert(rows->data(index, ReclaimRowsModel::TitleRole).toString(),
                       rows->data(index, ReclaimRowsModel::FailureRole).toString());
    }
    EXPECT_EQ(why, (QMap<QString, QString>{{"app-two", "Skipped: it changed since the scan"}}));

    // Shown once: the next visit starts afresh.
    ASSERT_TRUE(app.go(AppSection::settings));
    // The outcome was already shown once, so this visit must find the idle phase.
    ASSERT_TRUE(app.go(AppSection::cleanup));
    vm = app.viewModel<CleanupViewModel>();
    ASSERT_TRUE(vm);
    EXPECT_EQ(vm->phase(), CleanupViewModel::Phase::idle);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
