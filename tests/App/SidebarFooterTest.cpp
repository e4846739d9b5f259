/*
 * Tests the sidebar footer's disk and memory figures. The first test publishes fake snapshots
 * through FakeMetrics and shows three QML screens, each fed its own view model: the sidebar
 * footer, the Dashboard and the tray panel. On each it checks that the disk figure shows the free
 * bytes and that the fill of its bar matches df's free share to within one pixel. The second test
 * calls SidebarFooterModel::figures directly to pin texts, fractions and colours at the threshold
 * edges. The third checks which change signals and which animations each new sample triggers.
 */
#include "DashboardViewModel.h"
#include "FakeMetrics.h"
#include "LiveChanges.h"
#include "MenuBarViewModel.h"
#include "QmlTestHarness.h"
#include "QtPrinters.h"
#include "ScreenLooks.h"
#include "SidebarFooterModel.h"
#include "Support/Localizer.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <QQuickItem>

namespace Nimbral {
namespace {

// Sets only the disk size, the free disk space, the total memory and the memory pressure, so a
// test that needs diskReserved sets it afterwards.
SystemSnapshot snapshot(qint64 diskTotal, qint64 diskFree, qint64 memTotal, double pressure)
{
    SystemSnapshot s;
    s.diskTotal = diskTotal;
    s.diskFree = diskFree;
    s.memory.total = memTotal;
    s.memoryPressure = pressure;
    return s;
}

// The usage bar drawn inside `item`.
QQuickItem *usageBarIn(QQuickItem *item)
{
    if (!item)
        return nullptr;
    // An item counts as a usage bar when it exposes both fillWidth and barHeight. The search goes
    // depth-first in child order and returns the first match, or null.
    if (item->property("fillWidth").isValid() && item->property("barHeight").isValid())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *bar = usageBarIn(child))
            return bar;
    return nullptr;
}

// Wherever the disk's figure is its free space (the sidebar's footer, the
// Dashboard's disk card, the tray panel), the bar under it fills with the
// free share, as df has it (available over used plus available), and all
// three draw the same.
TEST(SidebarFooterTest, TheDiskBarFillsWithTheFreeShareItsFigureNames)
{
    Nimbral::Test::screenLooks().first().apply();
    const struct {
        const char *name;
        qint64 total, free, reserved;
        int dfUsePercent; // as df prints it
    } disks[] = {
        {"a disk 70 % used", 250'000'000'000, 75'620'000'000, 0, 70},
        {"a nearly full disk with reserved blocks", 500'000'000'000, 20'000'000'000, 25'000'000'000, 96},
        {"an empty disk", 100'000'000'000, 100'000'000'000, 0, 0},
    };
    for (const auto &disk : disks) {
        SCOPED_TRACE(disk.name);
        SystemSnapshot s = snapshot(disk.total, disk.free, 16'000'000'000, 0.42);
        s.diskReserved = disk.reserved;
        Nimbral::Test::FakeMetrics metrics;
        metrics.publish(s);
        Nimbral::Test::WarningCollector warnings;
        // The expected share comes from df's printed percentage: 70 % used gives 0.30, 96 % gives
        // 0.04, and 0 % gives a full bar of 1.0.
        const double freeShare = (100 - disk.dfUsePercent) / 100.0;
        const QString figure = formatBytes(disk.free);

        auto *footer = new SidebarFooterModel(metrics.center);
        auto *dashboard = new DashboardViewModel;
        dashboard->setAppState(metrics.state.get());
        auto *tray = new MenuBarViewModel;
        tray->setAppState(metrics.state.get());
        const struct {
            const char *place;
            QString file;
            QVariantMap properties;
            const char *figureItem; // holds the figure and the bar
        } places[] = {
            {"footer", QStringLiteral("SidebarFooter.qml"), {{QStringLiteral("figures"), QVariant::fromValue(footer)}},
             "diskStat"},
            {"dashboard", QStringLiteral("DashboardView.qml"), {{QStringLiteral("vm"), QVariant::fromValue(dashboard)}},
             "statCard-0"},
            {"tray panel", QStringLiteral("MenuBarView.qml"), {{QStringLiteral("vm"), QVariant::fromValue(tray)}},
             "stat-0"},
        };
        for (const auto &place : places) {
            SCOPED_TRACE(place.place);
            Nimbral::Test::Scene scene = Nimbral::Test::showScreen(place.file, place.properties, 1000, 900);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            // Each properties map holds one entry, the model, so first() yields it. Parenting the
            // model to the scene root means deleting the root deletes the model too.
            QObject *model = place.properties.first().value<QObject *>();
            model->setParent(scene.root);
            // The window must settle first, so that the widths read below are final and not taken
            // in the middle of an animation.
            ASSERT_TRUE(Nimbral::Test::waitUntilStill(scene.window.get()));
            QQuickItem *holder = Nimbral::Test::findNamed(scene.root, QString::fromLatin1(place.figureItem));
            ASSERT_TRUE(holder);
            const QStringList texts = Nimbral::Test::shownTexts(holder);
            EXPECT_TRUE(texts.contains(figure)) << texts.join(u'|').toStdString();
            QQuickItem *bar = usageBarIn(holder);
            ASSERT_TRUE(bar);
            QQuickItem *fill = Nimbral::Test::findNamed(bar, QStringLiteral("usageFill"));
            ASSERT_TRUE(fill);
            ASSERT_GT(bar->width(), 20);
            // A hidden fill counts as an empty bar, so a screen may hide the fill instead of
            // giving it zero width.
            const double drawn = fill->isVisible() ? fill->width() / bar->width() : 0.0;
            // The allowed error is one pixel of the bar as a fraction: on a 200-pixel bar that is
            // 0.005. The bar must be wider than 20 pixels, which keeps this below 0.05.
            EXPECT_NEAR(drawn, freeShare, 1.0 / bar->width() + 1e-9)
                << "drawn " << drawn << " of the bar, free share " << freeShare;
            Nimbral::Test::dispose(scene);
        }
        // Warnings gather across all three screens of a disk, so any QML warning raised while
        // loading or laying them out fails that disk.
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

TEST(SidebarFooterTest, FiguresUseTheEmDashAndTheStatusThresholds)
{
    Localizer::shared().set(AppLanguage::en);
    // U+2014, the em dash, is the expected text of any figure with nothing read.
    const QString dash = QString(QChar(0x2014));
    const struct {
        const char *name;
        SystemSnapshot snapshot;
        QString diskValue;
        double diskFraction;
        QColor diskColor;
        QString memValue;
        double memFraction;
        QColor memColor;
    } cases[] = {
        // The disk's bar is the free share its figure names; its colour
        // tells the share used.
        {"nothing read", snapshot(0, 0, 0, 0.3), dash, 0, Theme::success(), dash, 0.3, Theme::success()},
        {"exactly 60 % used", snapshot(1000, 400, 8, 0.599), formatBytes(400), 0.4, Theme::warning(), "59%", 0.599,
         Theme::success()},
        {"exactly 85 % used", snapshot(1000, 150, 8, 0.85), formatBytes(150), 0.15, Theme::danger(), "85%", 0.85,
         Theme::danger()},
        {"free larger than total", snapshot(1000, 2000, 8, 0.6), formatBytes(2000), 1, Theme::success(), "60%", 0.6,
         Theme::warning()},
        {"real figures", snapshot(500'000'000'000, 245'300'000'000, 16, 0.42), QStringLiteral("245.3 GB"), 0.49,
         Theme::success(), "42%", 0.42, Theme::success()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With 400 of 1000 free the disk is 60 % used and already shows the warning colour, and
        // with 150 free it is 85 % used and already shows danger, so both thresholds include their
        // edge. Memory at 0.599 reads "59%" because the percent is cut, not rounded, and it keeps
        // the success colour below 0.6. Free space above the total clamps the fraction to 1.
        const auto f = SidebarFooterModel::figures(c.snapshot);
        EXPECT_EQ(f.disk.value, c.diskValue);
        EXPECT_NEAR(f.disk.fraction, c.diskFraction, 1e-9);
        EXPECT_EQ(f.disk.color, c.diskColor);
        EXPECT_EQ(f.memory.value, c.memValue);
        EXPECT_NEAR(f.memory.fraction, c.memFraction, 1e-9);
        EXPECT_EQ(f.memory.color, c.memColor);
    }
}

TEST(SidebarFooterTest, ASampleAnnouncesAndAnimatesOnlyTheFigureThatChanged)
{
    Nimbral::Test::screenLooks().first().apply();
    SystemSnapshot s = snapshot(500'000'000'000, 245'300'000'000, 16, 0.42);
    Nimbral::Test::FakeMetrics metrics;
    metrics.publish(s);
    Nimbral::Test::WarningCollector warnings;
    auto *figures = new SidebarFooterModel(metrics.center);
    // take() returns the signal names emitted since the previous take, which is why each step can
    // expect only its own signals.
    Nimbral::Test::NotifyRecorder notified(figures);
    const struct {
        const char *name;
        double pressure;
        QStringList notified;
    } steps[] = {
        {"the same sample", 0.42, {}},
        {"memory moves within its whole percent", 0.4249, {"memoryChanged"}},
        {"memory pressure rises", 0.7, {"memoryChanged"}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // Only the pressure changes. Republishing the same sample emits nothing, while 0.42 to
        // 0.4249 still reads "42%" yet emits memoryChanged, so the signal follows the fraction and
        // not only the text.
        s.memoryPressure = step.pressure;
        metrics.publish(s);
        EXPECT_EQ(notified.take(), step.notified);
    }

    Nimbral::Test::Scene scene = Nimbral::Test::showScreen(
        QStringLiteral("SidebarFooter.qml"), {{QStringLiteral("figures"), QVariant::fromValue(figures)}}, 222, 120);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    figures->setParent(scene.root);
    // Each step changes the sample, publishes it and names the items expected to animate. Taking
    // 50 GB off a 500 GB disk, a tenth, must animate only diskStat.
    Nimbral::Test::expectAnimationsPerSample(scene, metrics, s, {
        {"the same sample", [](SystemSnapshot &) {}, {}},
        {"memory pressure falls", [](SystemSnapshot &x) { x.memoryPressure = 0.3; }, {QStringLiteral("memoryStat")}},
        {"the disk fills by a tenth", [](SystemSnapshot &x) { x.diskFree -= 50'000'000'000; },
         {QStringLiteral("diskStat")}},
    });
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    Nimbral::Test::dispose(scene);
}

} // namespace
} // namespace Nimbral
