#include "FakeMetrics.h"
#include "LiveChanges.h"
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

SystemSnapshot snapshot(qint64 diskTotal, qint64 diskFree, qint64 memTotal, double pressure)
{
    SystemSnapshot s;
    s.diskTotal = diskTotal;
    s.diskFree = diskFree;
    s.memory.total = memTotal;
    s.memoryPressure = pressure;
    return s;
}

TEST(SidebarFooterTest, FiguresUseTheEmDashAndTheStatusThresholds)
{
    Localizer::shared().set(AppLanguage::en);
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
        {"nothing read", snapshot(0, 0, 0, 0.3), dash, 0, Theme::success(), dash, 0.3, Theme::success()},
        {"exactly 60 % used", snapshot(1000, 400, 8, 0.599), formatBytes(400), 0.6, Theme::warning(), "59%", 0.599,
         Theme::success()},
        {"exactly 85 % used", snapshot(1000, 150, 8, 0.85), formatBytes(150), 0.85, Theme::danger(), "85%", 0.85,
         Theme::danger()},
        {"free larger than total", snapshot(1000, 2000, 8, 0.6), formatBytes(2000), 0, Theme::success(), "60%", 0.6,
         Theme::warning()},
        {"real figures", snapshot(500'000'000'000, 245'300'000'000, 16, 0.42), QStringLiteral("245.3 GB"), 0.51,
         Theme::success(), "42%", 0.42, Theme::success()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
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
        s.memoryPressure = step.pressure;
        metrics.publish(s);
        EXPECT_EQ(notified.take(), step.notified);
    }

    Nimbral::Test::Scene scene = Nimbral::Test::showScreen(
        QStringLiteral("SidebarFooter.qml"), {{QStringLiteral("figures"), QVariant::fromValue(figures)}}, 222, 120);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    figures->setParent(scene.root);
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
