#include "FakeMetrics.h"
#include "LiveChanges.h"
#include "QtPrinters.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"

#include "DashboardViewModel.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace Nimbral {
namespace {

SystemSnapshot healthySnapshot()
{
    SystemSnapshot s;
    s.cpuUsage = 0.18;
    s.perCoreUsage = {0.2, 0.1, 0.3, 0.1, 0.2, 0.15, 0.1, 0.25};
    s.memory.total = 16'000'000'000;
    s.memory.used = 6'400'000'000;
    s.memoryPressure = 0.34;
    s.diskTotal = 500'000'000'000;
    s.diskFree = 245'300'000'000;
    s.diskPurgeable = 3'200'000'000;
    BatteryInfo b;
    b.isPresent = true;
    b.isCharging = true;
    b.isPluggedIn = true;
    b.chargePercent = 82;
    b.healthPercent = 91;
    s.battery = b;
    return s;
}

SystemSnapshot strainedSnapshot()
{
    SystemSnapshot s = healthySnapshot();
    s.cpuUsage = 0.92;
    s.memoryPressure = 0.88;
    s.diskFree = 30'000'000'000;
    s.thermal = ThermalLevel::serious;
    s.battery->isCharging = false;
    s.battery->isPluggedIn = false;
    s.battery->chargePercent = 12;
    s.battery->healthPercent = 71;
    return s;
}

struct State {
    const char *name;
    QList<SystemSnapshot> samples;
    std::optional<qint64> reclaimable;
};

TEST(DashboardScreenTest, EveryStateLoadsWithoutWarningsInEveryLook)
{
    SystemSnapshot noBattery = healthySnapshot();
    noBattery.battery.reset();
    SystemSnapshot empty; // before the first real sample
    const QList<State> states = {

        {"healthy", {healthySnapshot()}, 1'800'000'000},
        {"strained", {healthySnapshot(), strainedSnapshot(), strainedSnapshot()}, 7'400'000'000},
        {"nobattery", {noBattery, noBattery}, std::nullopt},
        {"empty", {empty}, std::nullopt},
    };
    for (const auto &look : Nimbral::Test::screenLooks()) {
        look.apply();
        for (const State &state : states) {
            SCOPED_TRACE(std::string(state.name) + look.suffix.toStdString());
            Nimbral::Test::FakeMetrics metrics;
            for (const SystemSnapshot &s : state.samples)
                metrics.publish(s);
            metrics.state->setLastReclaimable(state.reclaimable);
            Nimbral::Test::WarningCollector warnings;
            auto *vm = new DashboardViewModel;
            vm->setAppState(metrics.state.get());
            Nimbral::Test::Scene scene = Nimbral::Test::showScreen(QStringLiteral("DashboardView.qml"),
                                                 {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 900);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            vm->setParent(scene.root);
            ASSERT_TRUE(Nimbral::Test::waitUntilStill(scene.window.get())); // bars and rings finish their first animation
            Nimbral::Test::grab(scene.window.get(), QStringLiteral("dashboard-%1%2.png").arg(state.name, look.suffix));
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
            Nimbral::Test::dispose(scene);
        }
    }
    Nimbral::Test::screenLooks().first().apply();
}

TEST(DashboardScreenTest, HeroButtonOpensSmartCleanup)
{
    Nimbral::Test::screenLooks().first().apply();
    Nimbral::Test::FakeMetrics metrics;
    metrics.publish(healthySnapshot());
    auto *vm = new DashboardViewModel;
    vm->setAppState(metrics.state.get());
    Nimbral::Test::Scene scene =
        Nimbral::Test::showScreen(QStringLiteral("DashboardView.qml"), {{QStringLiteral("vm"), QVariant::fromValue(vm)}});
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    vm->setParent(scene.root);
    auto *button = scene.root->findChild<QObject *>(QStringLiteral("smartScanButton"));
    ASSERT_TRUE(button);
    QMetaObject::invokeMethod(button, "clicked");
    EXPECT_EQ(metrics.state->section(), AppSection::cleanup);
    Nimbral::Test::dispose(scene);
}

TEST(DashboardScreenTest, OnlyAFigureThatChangesOnScreenStartsAnAnimation)
{
    Nimbral::Test::screenLooks().first().apply();
    SystemSnapshot s = healthySnapshot();
    s.memoryPressure = 0.65; // a score of 90
    Nimbral::Test::FakeMetrics metrics;
    // Full histories of one value: an unchanged sample leaves the charts as they are.
    for (qsizetype i = 0; i < MetricsCenter::historyLimit; ++i)
        metrics.publish(s);
    Nimbral::Test::WarningCollector warnings;
    auto *vm = new DashboardViewModel;
    vm->setAppState(metrics.state.get());
    Nimbral::Test::Scene scene = Nimbral::Test::showScreen(QStringLiteral("DashboardView.qml"),
                                                           {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 900);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    vm->setParent(scene.root);
    const QString cpu = QStringLiteral("dashboardView/statCard-2/statValue");
    Nimbral::Test::expectAnimationsPerSample(scene, metrics, s, {
        {"the same sample", [](SystemSnapshot &) {}, {}},
        // "18%" to "25%": two characters roll; the chart is redrawn, not animated.
        {"CPU moves", [](SystemSnapshot &x) { x.cpuUsage = 0.25; }, {cpu, cpu}},
        {"CPU moves by less than a whole percent", [](SystemSnapshot &x) { x.cpuUsage = 0.2501; }, {}},
        // "82%" to "72%": one character rolls and the bar shortens.
        {"the battery drains",
         [](SystemSnapshot &x) { x.battery->chargePercent = 72; },
         {QStringLiteral("dashboardView/statCard-3"), QStringLiteral("dashboardView/statCard-3/statValue")}},
        {"memory pressure rises", [](SystemSnapshot &x) { x.memoryPressure = 0.7; },
         {QStringLiteral("dashboardView/statCard-1/statValue"), QStringLiteral("dashboardView/statCard-1/statValue")}},
        // The score drops from 90 to 80: the ring moves and one figure rolls.
        {"running hot", [](SystemSnapshot &x) { x.thermal = ThermalLevel::serious; },
         {QStringLiteral("dashboardView/heroCard/scoreFigure"),
          QStringLiteral("dashboardView/heroCard/scoreFigure/scoreText")}},
    });
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    Nimbral::Test::dispose(scene);
}

} // namespace
} // namespace Nimbral
