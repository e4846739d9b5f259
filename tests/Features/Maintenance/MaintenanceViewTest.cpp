/*
 * Renders MaintenanceView.qml over a MaintenanceModel backed by a fake machine and checks that the
 * cards follow task state, theme and language. It covers admin pills, disabled buttons for
 * unavailable tasks, spinners and outcome marks, accessible names and descriptions, keyboard
 * traversal with focus returning after a run, and text layout at the smallest window in Spanish.
 * Each test collects QML warnings and expects none. TearDown waits for the cleans pool and
 * restores the aqua palette and English so later tests start from the same look.
 */
#include "MaintenanceModel.h"
#include "QmlTestHarness.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "Theme.h"

#include "Support/Localizer.h"
#include "Support/WorkerPools.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThreadPool>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// A machine where the DNS flush fails, the memory purge succeeds, the index
// rebuild is still running and the periodic scripts have no tools.
MaintenanceRunner mixedMachine()
{
    // The scripts here write no call log; only their exit codes and durations matter to the view.
    const QString bin = TestEnvironment::outside() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    const auto program = [&](const char *name, const char *body) {
        QFile file(bin + QLatin1Char('/') + QLatin1String(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray("#!/bin/sh\n") + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    // Together with the resolve folder below, resolvectl is the chosen DNS step, and its exit 1
    // makes that task fail.
    program("resolvectl", "exit 1");
    program("sync", "exit 0");
    program("sysctl", "exit 0");
    // pkexec hands its arguments straight on, so purge runs sync then sysctl and succeeds.
    program("pkexec", "exec \"$@\"");
    // Three seconds under an 8-second limit keeps the index task in Running while the other
    // outcomes are checked.
    program("tracker3", "sleep 3");
    const QString root = TestEnvironment::outside() + QStringLiteral("/root");
    QDir().mkpath(root + QStringLiteral("/run/systemd/resolve"));
    MaintenanceRunner::Environment environment;
    environment.searchPaths = {bin};
    environment.systemRoot = root;
    // Thumbnails live in the test home's cache; no run-parts is installed, so the periodic task
    // has no tools.
    environment.thumbnailsFolder = TestEnvironment::home() + QStringLiteral("/.cache/thumbnails");
    environment.timeoutMs = 8000;
    return MaintenanceRunner(environment);
}

class MaintenanceViewTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
    void TearDown() override
    {
        EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
        Theme::setCurrent(AppPalette::aqua());
        Localizer::shared().set(AppLanguage::en);
    }
};

TEST_F(MaintenanceViewTest, EveryCardFollowsItsTaskState)
{
    WarningCollector warnings;
    struct Look {
        const AppPalette &palette;
        AppLanguage language;
        const char *suffix;
    };
    // Each look pairs a palette with a language and a file name suffix, so every combination gets
    // its own screenshots.
    for (const Look &look : {Look{AppPalette::aqua(), AppLanguage::en, ""},
                             Look{AppPalette::light(), AppLanguage::en, "-light"},
                             Look{AppPalette::purple(), AppLanguage::es, "-es"}}) {
        Theme::setCurrent(look.palette);
        Localizer::shared().set(look.language);
        // A fresh model per look, so outcomes from the previous look do not carry over.
        auto model = std::make_unique<MaintenanceModel>(std::make_shared<MaintenanceRunner>(mixedMachine()));
        Scene scene = showScreen(QStringLiteral("MaintenanceView.qml"),
                                 {{QStringLiteral("vm"), QVariant::fromValue(model.get())}}, 900, 980);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();

        // First display: every card offers its run button; admin pills follow the plans.
        QQuickItem *purge = findNamed(scene.root, QStringLiteral("maintenanceCard-maint.purge"));
        QQuickItem *finder = findNamed(scene.root, QStringLiteral("maintenanceCard-maint.finder"));
        QQuickItem *thumbnails = findNamed(scene.root, QStringLiteral("maintenanceCard-maint.quicklook"));
        ASSERT_TRUE(purge && finder && thumbnails);
        EXPECT_TRUE(findNamed(purge, QStringLiteral("adminPill"))->isVisible());
        EXPECT_FALSE(findNamed(thumbnails, QStringLiteral("adminPill"))->isVisible());
        EXPECT_FALSE(findNamed(finder, QStringLiteral("runButton"))->isEnabled());
        EXPECT_TRUE(findNamed(finder, QStringLiteral("unavailableLine"))->isVisible());
        EXPECT_TRUE(findNamed(purge, QStringLiteral("runButton"))->isEnabled());
        EXPECT_FALSE(findNamed(purge, QStringLiteral("unavailableLine"))->isVisible());
        grab(scene.window.get(), QStringLiteral("maintenance-idle%1.png").arg(QLatin1String(look.suffix)));

        // Rows 0, 1 and 2 are dns, purge and spotlight, in the model's fixed task order.
        model->run(0);
        model->run(1);
        model->run(2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->state(0) == MaintenanceModel::State::Failed; }, Nimbral::Test::kHangGuardMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->state(1) == MaintenanceModel::State::Success; }, Nimbral::Test::kHangGuardMs));
        // tracker3 is still sleeping, so the index card must show its spinner instead of its run
        // button.
        ASSERT_EQ(model->state(2), MaintenanceModel::State::Running);
        QQuickItem *index = findNamed(scene.root, QStringLiteral("maintenanceCard-maint.spotlight"));
        EXPECT_FALSE(findNamed(index, QStringLiteral("runButton"))->isVisible());
        EXPECT_TRUE(findNamed(index, QStringLiteral("spinner"))->isVisible());
        EXPECT_TRUE(findNamed(purge, QStringLiteral("outcomeMark"))->isVisible());
        // After a success the button offers to run again; after the DNS failure it offers a retry.
        EXPECT_EQ(findNamed(purge, QStringLiteral("runButton"))->property("text").toString(),
                  Localizer::shared().L(QStringLiteral("maint.runAgain")));
        QQuickItem *dns = findNamed(scene.root, QStringLiteral("maintenanceCard-maint.dns"));
        EXPECT_EQ(findNamed(dns, QStringLiteral("runButton"))->property("text").toString(),
                  Localizer::shared().L(QStringLiteral("maint.retry")));
        grab(scene.window.get(), QStringLiteral("maintenance-states%1.png").arg(QLatin1String(look.suffix)));
        // Lets the sleeping tracker3 finish before the next look builds a new model.
        EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A screen reader hears which task each run button runs, and a verb the
// task's title starts with only once.
TEST_F(MaintenanceViewTest, EachRunButtonNamesItsTaskOnce)
{
    WarningCollector warnings;
    const struct {
        AppLanguage language;
        const char *card, *name;
    } cases[] = {
        {AppLanguage::en, "maint.dns", "Run Flush DNS Cache"},
        {AppLanguage::en, "maint.periodic", "Run Maintenance Scripts"},
        {AppLanguage::es, "maint.dns", "Ejecutar Vaciar la caché DNS"},
        {AppLanguage::es, "maint.periodic", "Ejecutar scripts de mantenimiento"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Localizer::shared().set(c.language);
        auto model = std::make_unique<MaintenanceModel>(std::make_shared<MaintenanceRunner>(mixedMachine()));
        Scene scene = showScreen(QStringLiteral("MaintenanceView.qml"),
                                 {{QStringLiteral("vm"), QVariant::fromValue(model.get())}}, 900, 980);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickItem *card = findNamed(scene.root, QStringLiteral("maintenanceCard-") + QLatin1String(c.card));
        ASSERT_TRUE(card);
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(findNamed(card, QStringLiteral("runButton")));
        ASSERT_TRUE(button);
        // The expected names show the verb prefix being left off when the localized title already
        // starts with it, as in "Run Maintenance Scripts".
        EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8(c.name));
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// By keys alone: Tab reaches every task, the unavailable ones with why;
// each run button says what its task does; a run keeps the keys on its card
// and gives them back to the button, and its outcome is said once.
TEST_F(MaintenanceViewTest, ByKeysEveryTaskIsReachedDescribedAndItsOutcomeSaid)
{
    WarningCollector warnings;
    // Turns accessibility on for the process, so the view's items answer with accessible names and
    // descriptions.
    QAccessible::setActive(true);
    for (AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
        Localizer::shared().set(language);
        // One thumbnail file gives the reset something to remove, which the check after the run
        // confirms.
        const QString thumbnails = TestEnvironment::home() + QStringLiteral("/.cache/thumbnails/normal");
        QDir().mkpath(thumbnails);
        QFile(thumbnails + QStringLiteral("/a.png")).open(QIODevice::WriteOnly);
        auto model = std::make_unique<MaintenanceModel>(std::make_shared<MaintenanceRunner>(mixedMachine()));
        Scene scene = showScreen(QStringLiteral("MaintenanceView.qml"),
                                 {{QStringLiteral("vm"), QVariant::fromValue(model.get())}}, 900, 980);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickWindow *window = scene.window.get();
        window->requestActivate();
        QQuickItem *finder = findNamed(scene.root, QStringLiteral("maintenanceCard-maint.finder"));
        QQuickItem *card = findNamed(scene.root, QStringLiteral("maintenanceCard-maint.quicklook"));
        ASSERT_TRUE(finder && card);
        QQuickItem *run = findNamed(card, QStringLiteral("runButton"));

        // Round the Tab order once.
        QSet<QQuickItem *> reached;
        // Twenty Tab presses, collecting every item that takes focus on the way, give the set of
        // items reachable by keys.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            reached.insert(window->activeFocusItem());
        }
        // The unavailable finder card must still take focus and describe why it is not offered.
        EXPECT_TRUE(reached.contains(finder)) << "the task that is not offered is reached";
        const QString finderSaid = QAccessible::queryAccessibleInterface(finder)->text(QAccessible::Description);
        EXPECT_TRUE(finderSaid.contains(Localizer::shared().L(QStringLiteral("maint.finder.unavailable"))))
            << finderSaid.toStdString();
        ASSERT_TRUE(reached.contains(run));
        const QString detail = Localizer::shared().L(QStringLiteral("maint.quicklook.detail"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(run)->text(QAccessible::Description), detail);

        // Space on the focused run button starts the thumbnail reset, which is row 3.
        run->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->state(3) == MaintenanceModel::State::Success; },
                                    Nimbral::Test::kHangGuardMs));
        QQuickItem *said = findNamed(card, QStringLiteral("outcomeSaid"));
        ASSERT_TRUE(said);
        EXPECT_TRUE(QTest::qWaitFor([&] { return said->isVisible(); }, Nimbral::Test::kHangGuardMs));
        // The spoken outcome is the localized "done" text with the task's title filled in.
        EXPECT_EQ(said->property("text").toString(),
                  Localizer::shared().format(QStringLiteral("maint.result.done"),
                                             QList<FormatArg>{Localizer::shared().L(QStringLiteral("maint.quicklook.title"))}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return run->hasActiveFocus(); }, Nimbral::Test::kHangGuardMs))
            << "the keys are back on the button";
        // Either outcome is accepted: the normal folder emptied or removed with the rest of the
        // cache content.
        EXPECT_TRUE(QDir(thumbnails).isEmpty() || !QDir(thumbnails).exists());
        EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(MaintenanceViewTest, NoTextOfACardOverlapsAnotherInSpanishAtTheSmallestWindow)
{
    WarningCollector warnings;
    Localizer::shared().set(AppLanguage::es);
    // Nothing installed: every card that needs a tool says it is unavailable;
    // then the tools of the mixed machine, with the administrator pills.
    MaintenanceRunner::Environment bare;
    // This search folder is never created, so no program is found and every task that needs one is
    // unavailable.
    bare.searchPaths = {TestEnvironment::outside() + QStringLiteral("/empty")};
    bare.systemRoot = TestEnvironment::outside() + QStringLiteral("/root");
    bare.thumbnailsFolder = TestEnvironment::home() + QStringLiteral("/.cache/thumbnails");
    int pills = 0;
    int round = 0;
    // The first round shows every card unavailable and the second the mixed machine's tools, so
    // both kinds of text are measured.
    for (const MaintenanceRunner &machine : {MaintenanceRunner(bare), mixedMachine()}) {
        ++round;
        auto model = std::make_unique<MaintenanceModel>(std::make_shared<MaintenanceRunner>(machine));
        // The smallest window (1040 x 680) less the sidebar.
        Scene scene = showScreen(QStringLiteral("MaintenanceView.qml"),
                                 {{QStringLiteral("vm"), QVariant::fromValue(model.get())}}, 1040 - 246, 680);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        ASSERT_TRUE(waitUntilStill(scene.window.get()));
        grab(scene.window.get(), QStringLiteral("maintenance-smallest-es-%1.png").arg(round));
        int cards = 0;
        for (const char *key : {"maint.dns", "maint.purge", "maint.spotlight", "maint.quicklook", "maint.finder",
                                "maint.periodic"}) {
            SCOPED_TRACE(key);
            QQuickItem *card = findNamed(scene.root, QStringLiteral("maintenanceCard-") + QLatin1String(key));
            // A card that is not found is skipped, and the count check below allows at most one to
            // be missing.
            if (!card)
                continue;
            ++cards;
            QQuickItem *pill = findNamed(card, QStringLiteral("adminPill"));
            // Pills are counted across both rounds; the bare machine has no pkexec, so any pill
            // comes from the mixed machine.
            pills += pill && pill->isVisible() ? 1 : 0;
            const QList<std::pair<QString, QRectF>> texts = shownTextAreas(card);
            const QRectF cardArea = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            for (qsizetype i = 0; i < texts.size(); ++i) {
                // Every visible text must lie inside its card's scene rectangle and must not
                // intersect any other text on that card.
                EXPECT_TRUE(cardArea.contains(texts[i].second)) << texts[i].first.toStdString() << " leaves its card";
                for (qsizetype j = i + 1; j < texts.size(); ++j)
                    EXPECT_FALSE(texts[i].second.intersects(texts[j].second))
                        << texts[i].first.toStdString() << " / " << texts[j].first.toStdString();
            }
        }
        EXPECT_GE(cards, 5);
    }
    EXPECT_GT(pills, 0) << "a pill was measured too";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
