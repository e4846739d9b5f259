/*
 * Renders the menu bar panel's QML screen in every theme look for each state of a quick clean and
 * checks that it stays dark, fits its 320-pixel width and shows the right Trash and waiting texts.
 * It also tests the figures MenuBarViewModel::stats builds: truncated percents, the em dash for
 * missing data, labels per language, which roles a new sample reports as changed, and which
 * figures start an animation. DrivenQuickClean builds a QuickCleanModel whose scanner and cleaner
 * return futures that the test finishes by hand, so each test can put the model into a chosen
 * phase before the screen is shown. The last test loads the whole panel and changes language and
 * theme while it is live.
 */
#include "AppShell.h"
#include "FakeMetrics.h"
#include "LiveChanges.h"
#include "QtPrinters.h"
#include "MenuBarViewModel.h"
#include "QmlTestHarness.h"
#include "QuickCleanModel.h"
#include "ScreenLooks.h"
#include "Support/Localizer.h"
#include "Support/SettingsStore.h"
#include "Support/WorkerPools.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>

#include <QFutureInterface>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace Nimbral {
namespace {

// A fixed sample used throughout. Memory pressure 0.999 must show as 99% and CPU 0.6 as 60%, so
// percents are cut, not rounded. 245.3 GB of 500 GB is free.
SystemSnapshot snapshot()
{
    SystemSnapshot s;
    s.cpuUsage = 0.6;
    s.memory.total = 16'000'000'000;
    s.memoryPressure = 0.999;
    s.diskTotal = 500'000'000'000;
    s.diskFree = 245'300'000'000;
    return s;
}

// A quick clean driven into a given phase with fixed results.
struct DrivenQuickClean {
    // One future per scan() call. The helpers always finish the last one, which is the scan the
    // model is currently waiting on.
    QList<QFutureInterface<QList<CleanupCategory>>> scans;
    QList<QFutureInterface<CleanResult>> cleans;
    // The progress callbacks the model handed the cleaner, kept so the "waiting" state can later
    // call the latest one.
    QList<CleanProgressCallback> cleanProgress;
    // The struct never deletes the model; the screen tests hand it to the scene root with
    // setParent, and disposing the scene frees it.
    QuickCleanModel *model;

    DrivenQuickClean()
    {
        // Both lambdas capture this, so a DrivenQuickClean must outlive every scan and clean its
        // model starts, and it must not be copied.
        model = new QuickCleanModel(
            [this](const QList<CleanupKind> &, ProgressCallback) {
                // Started and left unfinished, so the model stays in scanning until scanned()
                // reports a result.
                scans.append(QFutureInterface<QList<CleanupCategory>>());
                scans.last().reportStarted();
                return scans.last().future();
            },
            [this](const QList<CleanableItem> &, CleanProgressCallback progress) {
                cleanProgress.append(std::move(progress));
                cleans.append(QFutureInterface<CleanResult>());
                cleans.last().reportStarted();
                return cleans.last().future();
            });
    }
    // Finishes a fresh scan with one category. For bytes > 0 it holds an item of that size plus a
    // zero-byte item at /sandbox/b, the path cleaned() can mark as failed. For 0 it holds no
    // items, which gives the "nothing" state.
    void scanned(qint64 bytes)
    {
        model->scan();
        CleanupCategory c;
        if (bytes > 0)
            c.items = {CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/sandbox/a")),
                                     QStringLiteral("a"), bytes, true},
                       CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/sandbox/b")),
                                     QStringLiteral("b"), 0, true}};
        // The result is reported before the finish, so the finished future already holds it when
        // the model reacts.
        scans.last().reportAndMoveResult(QList<CleanupCategory>{c});
        scans.last().reportFinished();
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot stop the calling test from
        // inside a helper.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->phase() == QuickCleanModel::Phase::results; }, Nimbral::Test::kHangGuardMs));
    }
    // Caches and two items already in the Trash.
    void scannedWithTrash()
    {
        model->scan();
        CleanupCategory caches;
        caches.kind = CleanupKind::userCaches;
        caches.items = {CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/sandbox/c")),
                                      QStringLiteral("c"), 5'000'000, true}};
        CleanupCategory trash;
        trash.kind = CleanupKind::trash;
        for (const char *name : {"t1", "t2"})
            trash.items.append(CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/sandbox/") + name),
                                             QString::fromLatin1(name), 1'000'000, true});
        scans.last().reportAndMoveResult(QList<CleanupCategory>{caches, trash});
        scans.last().reportFinished();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->phase() == QuickCleanModel::Phase::results; }, Nimbral::Test::kHangGuardMs));
    }
    // Needs a finished scan with items first, so that clean() reaches the cleaner and cleans has a
    // last entry to finish. oneFailed reports /sandbox/b as failed.
    void cleaned(qint64 freed, bool oneFailed, qint64 trashed = -1)
    {
        model->clean();
        CleanResult r;
        r.freedBytes = freed;
        // A negative trashed means "all of it was trashed": cleaned(1'234'000'000, false) reports
        // 1'234'000'000 freed and 1'234'000'000 trashed. "mixed" passes 7'000'000 freed, 5'000'000
        // trashed, so 2'000'000 were deleted for good.
        r.trashedBytes = trashed < 0 ? freed : trashed;
        if (oneFailed)
            r.failed = {QUrl::fromLocalFile(QStringLiteral("/sandbox/b"))};
        cleans.last().reportAndMoveResult(std::move(r));
        cleans.last().reportFinished();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->phase() == QuickCleanModel::Phase::done; }, Nimbral::Test::kHangGuardMs));
    }
};

// Searches the visual tree, which also holds what loaders made.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    // Depth-first, returning the first match in child order. A null root gives null, which the
    // callers' ASSERT_TRUE then reports.
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// HSL lightness in 0..1, compared against the thresholds below.
double lightness(const QColor &c) { return c.toHsl().lightnessF(); }

// Each theme look is crossed with each state, and every pass builds fresh metrics, a fresh model,
// view model and scene.
TEST(MenuBarScreenTest, FiveStatesInEveryThemeAndLanguageStayDarkAndFit)
{
    // "idle" matches no branch below, so the model is shown as constructed.
    const char *states[] = {"idle",  "scanning", "results", "intrash", "nothing",
                            "cleaning", "waiting", "done", "mixed", "failed", "allclean"};
    for (const auto &look : Nimbral::Test::allThemeLooks()) {
        // Sets the global look, which includes language. The first look is restored after the
        // loops.
        look.apply();
        for (const char *state : states) {
            SCOPED_TRACE(std::string(state) + look.suffix.toStdString());
            Nimbral::Test::FakeMetrics metrics;
            metrics.publish(snapshot());
            DrivenQuickClean quick;
            const QString name = QString::fromLatin1(state);
            if (name == "scanning")
                quick.model->scan();
            else if (name == "results")
                quick.scanned(1'234'000'000);
            else if (name == "intrash")
                quick.scannedWithTrash();
            else if (name == "nothing")
                quick.scanned(0);
            else if (name == "cleaning") {
                quick.scanned(1'234'000'000);
                // clean() with no result reported leaves the model in cleaning.
                quick.model->clean();
            } else if (name == "waiting") {
                // Queued behind an uninstall, the clean says so.
                quick.scanned(1'234'000'000);
                quick.model->clean();
                // Calls the cleaner's progress with the pool's waiting fraction and uninstall key,
                // the pair that makes the model show waiting text. That text is waited for,
                // because it may arrive later.
                quick.cleanProgress.last()(WorkerPools::waitingFraction,
                                           WorkerPools::waitingKey(WorkerPools::Removal::uninstall));
                ASSERT_TRUE(QTest::qWaitFor([&] { return !quick.model->waitingText().isEmpty(); }, Nimbral::Test::kHangGuardMs));
            } else if (name == "done") {
                quick.scanned(1'234'000'000);
                quick.cleaned(1'234'000'000, false);
            } else if (name == "mixed") {
                quick.scannedWithTrash();
                quick.cleaned(7'000'000, false, 5'000'000);
            } else if (name == "failed") {
                quick.scanned(1'234'000'000);
                quick.cleaned(0, true);
            } else if (name == "allclean") {
                quick.scanned(1'234'000'000);
                quick.cleaned(0, false);
            }
            // Collection starts before the screen is built, so warnings raised while loading or
            // rendering the QML are caught.
            Nimbral::Test::WarningCollector warnings;
            // Created on the heap and parented to the scene root once it exists, so disposing the
            // scene frees it.
            auto *vm = new MenuBarViewModel;
            vm->setAppState(metrics.state.get());
            Nimbral::Test::Scene scene = Nimbral::Test::showScreen(
                QStringLiteral("MenuBarView.qml"),
                {{QStringLiteral("vm"), QVariant::fromValue(vm)},
                 {QStringLiteral("quick"), QVariant::fromValue(quick.model)}},
                320, 330);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            vm->setParent(scene.root);
            quick.model->setParent(scene.root);
            // Waits until the window is still before grabbing, so the image and the geometry read
            // below are final.
            ASSERT_TRUE(Nimbral::Test::waitUntilStill(scene.window.get()));
            const QImage image = Nimbral::Test::grab(scene.window.get(),
                                                     QStringLiteral("menubar-%1%2.png").arg(name, look.suffix));
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
            // The panel says what is already in the Trash, and where the bytes went.
            auto *note = findItem(scene.root, QStringLiteral("foundInTrash"));
            ASSERT_TRUE(note);
            // The note about items already in the Trash exists in every state but is visible only
            // in "intrash".
            EXPECT_EQ(note->isVisible(), name == "intrash");
            if (name == "intrash") {
                EXPECT_EQ(note->property("text").toString(), quick.model->foundNote());
            }
            auto *cleaningText = findItem(scene.root, QStringLiteral("cleaningText"));
            ASSERT_TRUE(cleaningText);
            if (name == "waiting") {
                EXPECT_EQ(cleaningText->property("text").toString(),
                          Localizer::shared().language() == AppLanguage::es
                              ? QStringLiteral("Esperando a que termine la desinstalación…")
                              : QStringLiteral("Waiting for the uninstall to finish…"));
            }
            auto *headline = findItem(scene.root, QStringLiteral("doneHeadline"));
            ASSERT_TRUE(headline);
            // Both states finish with trashed bytes, since "done" defaults trashed to freed, so
            // both headlines must name the Trash.
            if (name == "done" || name == "mixed") {
                EXPECT_EQ(headline->property("text").toString(), quick.model->doneHeadline());
                EXPECT_TRUE(headline->property("text").toString().contains(
                    Localizer::shared().language() == AppLanguage::es ? QStringLiteral("papelera")
                                                                      : QStringLiteral("Trash")));
            }

            // Dark in every theme: a dark background under light labels.
            EXPECT_LT(lightness(image.pixelColor(300, 60)), 0.35);
            // Every mini stat label's own colour must be light, above 0.6, against that
            // background.
            for (QQuickItem *label : scene.root->findChildren<QQuickItem *>(QStringLiteral("miniStatLabel")))
                EXPECT_GT(lightness(label->property("color").value<QColor>()), 0.6);
            // The footer's two buttons fit side by side in the panel.
            auto *open = scene.root->findChild<QQuickItem *>(QStringLiteral("openButton"));
            auto *quit = scene.root->findChild<QQuickItem *>(QStringLiteral("quitButton"));
            ASSERT_TRUE(open && quit);
            // Both rectangles are mapped to scene coordinates so their edges can be compared
            // across different parents.
            const QRectF openRect = open->mapRectToScene(QRectF(0, 0, open->width(), open->height()));
            const QRectF quitRect = quit->mapRectToScene(QRectF(0, 0, quit->width(), quit->height()));
            // At least 8 pixels between the buttons. The quit button must end within a 14-pixel
            // right margin, with half a pixel allowed for fractional layout.
            EXPECT_LE(openRect.right() + 8, quitRect.left());
            EXPECT_LE(quitRect.right(), 320 - 14 + 0.5);
            EXPECT_GE(quit->width(), quit->implicitWidth()) << "the quit text is not cut";
            // The state's button keeps its own height (it was once stretched
            // to the tallest state's).
            for (const char *button : {"quickScanButton", "quickCleanButton", "scanAgainButton"}) {
                auto *item = scene.root->findChild<QQuickItem *>(QLatin1String(button));
                if (item && item->isVisible()) {
                    // Only visible buttons are checked; the half pixel absorbs fractional layout.
                    EXPECT_LE(item->height(), item->implicitHeight() + 0.5) << button;
                }
            }
            // Disposing the scene frees the view model and quick clean model parented to it.
            Nimbral::Test::dispose(scene);
        }
    }
    // Restores the first look so later tests do not inherit the last one applied.
    Nimbral::Test::screenLooks().first().apply();
}

TEST(MenuBarScreenTest, FiguresUseTheCutPercentAndTheEmDash)
{
    SystemSnapshot s = snapshot();
    // Rows are disk free, memory and CPU, in that order, as the label test shows.
    QVariantList stats = MenuBarViewModel::stats(s);
    EXPECT_EQ(stats[1].toMap()["value"].toString(), QStringLiteral("99%"));
    EXPECT_EQ(stats[2].toMap()["value"].toString(), QStringLiteral("60%"));
    // CPU at 0.6 already takes the warning colour; 0.5999 below turns success and shows 59%.
    EXPECT_EQ(stats[2].toMap()["color"].value<QColor>(), Theme::warning());
    s.cpuUsage = 0.5999;
    // Free space twice the total is clamped, so the disk bar's fraction is exactly 1.0.
    s.diskFree = s.diskTotal * 2;
    stats = MenuBarViewModel::stats(s);
    EXPECT_EQ(stats[2].toMap()["value"].toString(), QStringLiteral("59%"));
    EXPECT_EQ(stats[2].toMap()["color"].value<QColor>(), Theme::success());
    // Free beyond the total: nothing used, the bar of the free share full.
    EXPECT_EQ(stats[0].toMap()["fraction"].toDouble(), 1.0);

    // A default snapshot with only pressure and a NaN CPU set. Disk and memory values become em
    // dashes, memory keeps its bar and danger colour from pressure 0.9, and the NaN CPU reads 0%.
    SystemSnapshot empty;
    empty.memoryPressure = 0.9;
    empty.cpuUsage = std::numeric_limits<double>::quiet_NaN();
    stats = MenuBarViewModel::stats(empty);
    const QString dash(QChar(0x2014));
    EXPECT_EQ(stats[0].toMap()["value"].toString(), dash);
    EXPECT_EQ(stats[0].toMap()["color"].value<QColor>(), Theme::success());
    EXPECT_EQ(stats[1].toMap()["value"].toString(), dash);
    EXPECT_DOUBLE_EQ(stats[1].toMap()["fraction"].toDouble(), 0.9);
    EXPECT_EQ(stats[1].toMap()["color"].value<QColor>(), Theme::danger());
    EXPECT_EQ(stats[2].toMap()["value"].toString(), QStringLiteral("0%"));
}

TEST(MenuBarScreenTest, FigureLabelsFollowTheLanguage)
{
    const struct {
        AppLanguage language;
        QStringList labels;
    } cases[] = {{AppLanguage::en, {"Disk Free", "Memory", "CPU"}}, {AppLanguage::es, {"Disco libre", "Memoria", "CPU"}}};
    for (const auto &c : cases) {
        // Changes the shared language; English is set back after the loop so later tests are
        // unaffected.
        Localizer::shared().set(c.language);
        QStringList labels;
        for (const QVariant &stat : MenuBarViewModel::stats(snapshot()))
            labels.append(stat.toMap()["label"].toString());
        EXPECT_EQ(labels, c.labels);
    }
    Localizer::shared().set(AppLanguage::en);
}

TEST(MenuBarScreenTest, ASampleChangesOnlyTheFiguresThatChanged)
{
    Nimbral::Test::screenLooks().first().apply();
    SystemSnapshot s = snapshot();
    Nimbral::Test::FakeMetrics metrics;
    metrics.publish(s);
    MenuBarViewModel vm;
    vm.setAppState(metrics.state.get());
    // Records which roles of the stats model report a change, as "row:role" strings, handed over
    // by take().
    Nimbral::Test::ModelChanges stats(vm.stats());
    // The steps edit s in place, so each starts from the one before. For example, CPU 0.6049 still
    // shows 60%, so only its fraction changes. Disk free drops from 245.3 GB to 244.3 GB, changing
    // fraction and value.
    const struct {
        const char *name;
        std::function<void(SystemSnapshot &)> change;
        QStringList stats;
    } steps[] = {
        {"the same sample", [](SystemSnapshot &) {}, {}},
        {"CPU moves within its whole percent", [](SystemSnapshot &x) { x.cpuUsage = 0.6049; }, {"2:fraction"}},
        {"CPU drops below the warning", [](SystemSnapshot &x) { x.cpuUsage = 0.3; }, {"2:color", "2:fraction", "2:value"}},
        {"the disk fills a little", [](SystemSnapshot &x) { x.diskFree -= 1'000'000'000; }, {"0:fraction", "0:value"}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.change(s);
        metrics.publish(s);
        EXPECT_EQ(stats.take(), step.stats);
    }
}

// A screen-level counterpart of the test above: figures that change by less than they show must
// start no animation.
TEST(MenuBarScreenTest, OnlyAFigureThatChangesOnScreenStartsAnAnimation)
{
    Nimbral::Test::screenLooks().first().apply();
    SystemSnapshot s = snapshot();
    Nimbral::Test::FakeMetrics metrics;
    metrics.publish(s);
    DrivenQuickClean quick;
    Nimbral::Test::WarningCollector warnings;
    auto *vm = new MenuBarViewModel;
    vm->setAppState(metrics.state.get());
    Nimbral::Test::Scene scene = Nimbral::Test::showScreen(
        QStringLiteral("MenuBarView.qml"),
        {{QStringLiteral("vm"), QVariant::fromValue(vm)}, {QStringLiteral("quick"), QVariant::fromValue(quick.model)}},
        320, 330);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    vm->setParent(scene.root);
    quick.model->setParent(scene.root);
    // Of 500 GB, 100 MB is 0.02% of the disk bar, under a pixel, so nothing animates. 100 GB is a
    // fifth of the bar and animates stat-0.
    Nimbral::Test::expectAnimationsPerSample(scene, metrics, s, {
        {"the same sample", [](SystemSnapshot &) {}, {}},
        {"CPU drops", [](SystemSnapshot &x) { x.cpuUsage = 0.3; }, {QStringLiteral("menuBarView/stat-2")}},
        {"the disk fills by less than a pixel of its bar",
         [](SystemSnapshot &x) { x.diskFree -= 100'000'000; }, {}},
        {"the disk fills by a fifth", [](SystemSnapshot &x) { x.diskFree -= 100'000'000'000; },
         {QStringLiteral("menuBarView/stat-0")}},
    });
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    Nimbral::Test::dispose(scene);
}

TEST(MenuBarScreenTest, PanelFollowsALaterChangeOfLanguageAndTheme)
{
    Nimbral::Test::screenLooks().first().apply();
    // The panel starts in the aqua theme, so its open button must carry aqua's accent2 before the
    // change.
    SettingsStore::shared().setColorThemeRaw(QStringLiteral("aqua"));
    Nimbral::Test::WarningCollector warnings;
    auto engine = Nimbral::Test::makeEngine();
    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Nimbral/MenuBarPanel.qml")));
    // The component's root must be a window; the unique_ptr owns it and deletes it at the reset
    // below.
    std::unique_ptr<QQuickWindow> panel(qobject_cast<QQuickWindow *>(component.create()));
    ASSERT_TRUE(panel) << component.errorString().toStdString();
    panel->show();
    // One grab renders the panel, so its items exist before they are searched for.
    Nimbral::Test::grab(panel.get());
    const auto quitText = [&] {
        auto *quit = findItem(panel->contentItem(), QStringLiteral("quitButton"));
        return quit ? quit->property("text").toString() : QString();
    };
    const auto openTone = [&] {
        auto *open = findItem(panel->contentItem(), QStringLiteral("openButton"));
        return open ? open->property("tone").value<QColor>() : QColor();
    };
    EXPECT_EQ(quitText(), QStringLiteral("Quit Nimbral"));
    EXPECT_EQ(openTone(), AppPalette::aqua().accent2);

    Localizer::shared().set(AppLanguage::es);
    SettingsStore::shared().setColorThemeRaw(QStringLiteral("light"));
    Nimbral::Test::grab(panel.get(), QStringLiteral("menubar-panel-after-change.png"));
    // Deletes objects scheduled with deleteLater, so the searches below see only items still alive
    // after the change.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(quitText(), QStringLiteral("Salir de Nimbral"));
    EXPECT_EQ(openTone(), AppPalette::light().accent2);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();

    panel.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Stops the metrics held by the shared AppShell state, so they do not keep running into later
    // tests.
    AppShell::instance().state().metrics()->stop();
    // Theme and language are global, so both are put back to aqua and English.
    SettingsStore::shared().setColorThemeRaw(QStringLiteral("aqua"));
    Localizer::shared().set(AppLanguage::en);
}

} // namespace
} // namespace Nimbral
