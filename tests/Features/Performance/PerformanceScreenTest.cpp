#include "FakeMetrics.h"
#include "LiveChanges.h"
#include "QtPrinters.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"

#include "PerformanceViewModel.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

namespace Nimbral {
namespace {

SystemSnapshot busySnapshot(double cpu)
{
    SystemSnapshot s;
    s.cpuUsage = cpu;
    s.perCoreUsage = {0.92, 0.1, 0.0, 0.45, 0.66, 0.3, 0.88, 0.2};
    s.loadAverage = {2.41, 1.87, 1.52};
    s.memory.total = 16'000'000'000;
    s.memory.used = 9'800'000'000;
    s.memory.app = 6'200'000'000;
    s.memory.wired = 2'100'000'000;
    s.memory.compressed = 1'500'000'000;
    s.memory.free = 6'200'000'000;
    s.memoryPressure = 0.63;
    s.diskTotal = 500'000'000'000;
    s.diskFree = 245'300'000'000;
    s.diskPurgeable = 3'200'000'000;
    s.thermal = ThermalLevel::fair;
    s.uptime = 93'784;
    BatteryInfo b;
    b.isPresent = true;
    b.isPluggedIn = true;
    b.isCharging = true;
    b.chargePercent = 76;
    b.healthPercent = 88;
    b.cycleCount = 312;
    b.temperatureC = 31.46;
    b.condition = QStringLiteral("Normal");
    s.battery = b;
    return s;
}

QList<ProcessSample> processes()
{
    return {{412, QStringLiteral("firefox-esr"), 132.6, 1'240'000'000},
            {1201, QStringLiteral("Xwayland"), 41.2, 210'000'000},
            {988, QStringLiteral("a-process-with-a-very-long-name-that-cannot-fit-in-its-column --and-flags"), 22.0, 95'000'000},
            {77, QStringLiteral("<b>gnome-shell</b>"), 9.5, 420'000'000},
            {3005, QStringLiteral("nimbral"), 3.1, 180'000'000},
            {1, QStringLiteral("systemd"), 0.2, 12'000'000}};
}

TEST(PerformanceScreenTest, EveryStateLoadsWithoutWarningsInEveryLook)
{
    SystemSnapshot plain; // no battery, no cores: the reader gave nothing
    plain.cpuUsage = 0.05;
    plain.memory.total = 8'000'000'000;
    const struct {
        const char *name;
        QList<SystemSnapshot> samples;
        QList<ProcessSample> processes;
    } states[] = {
        {"live", {busySnapshot(0.31), busySnapshot(0.52), busySnapshot(0.47), busySnapshot(0.58)}, processes()},
        {"starting", {plain}, {}},
    };
    for (const auto &look : Nimbral::Test::screenLooks()) {
        look.apply();
        for (const auto &state : states) {
            SCOPED_TRACE(std::string(state.name) + look.suffix.toStdString());
            Nimbral::Test::FakeMetrics metrics(state.processes);
            for (const SystemSnapshot &s : state.samples)
                metrics.publish(s);
            if (!state.processes.isEmpty()) {
                ASSERT_TRUE(metrics.publishAndWaitForProcesses(state.samples.last()));
            }
            Nimbral::Test::WarningCollector warnings;
            auto *vm = new PerformanceViewModel;
            vm->setAppState(metrics.state.get());
            Nimbral::Test::Scene scene = Nimbral::Test::showScreen(QStringLiteral("PerformanceView.qml"),
                                                 {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 1500);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            vm->setParent(scene.root);
            // A further sample while shown: the view follows it without warnings.
            metrics.publish(state.samples.last());
            ASSERT_TRUE(Nimbral::Test::waitUntilStill(scene.window.get())); // bars and rings finish their first animation
            Nimbral::Test::grab(scene.window.get(), QStringLiteral("performance-%1%2.png").arg(state.name, look.suffix));
            auto *list = scene.root->findChild<QQuickItem *>(QStringLiteral("processList"));
            ASSERT_TRUE(list);
            EXPECT_EQ(list->property("count").toInt(), state.processes.size());
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
            Nimbral::Test::dispose(scene);
        }
    }
    Nimbral::Test::screenLooks().first().apply();
}

TEST(PerformanceScreenTest, OnlyAFigureThatChangesOnScreenStartsAnAnimation)
{
    Nimbral::Test::screenLooks().first().apply();
    SystemSnapshot s = busySnapshot(0.31);
    Nimbral::Test::FakeMetrics metrics(processes());
    // A full CPU history of one value: an unchanged sample leaves the chart as it is.
    for (qsizetype i = 0; i < MetricsCenter::historyLimit; ++i)
        metrics.publish(s);
    ASSERT_TRUE(metrics.publishAndWaitForProcesses(s));
    Nimbral::Test::WarningCollector warnings;
    auto *vm = new PerformanceViewModel;
    vm->setAppState(metrics.state.get());
    Nimbral::Test::Scene scene = Nimbral::Test::showScreen(QStringLiteral("PerformanceView.qml"),
                                                           {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 1500);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    vm->setParent(scene.root);
    const QString header = QStringLiteral("performanceView/cpuHeader");
    const QString memoryBar = QStringLiteral("performanceView/memoryBar");
    Nimbral::Test::expectAnimationsPerSample(scene, metrics, s, {
        {"the same sample", [](SystemSnapshot &) {}, {}},
        {"an idle core gets busy", [](SystemSnapshot &x) { x.perCoreUsage[2] = 0.5; },
         {QStringLiteral("performanceView/perCoreBars/core-2")}},
        // The ring moves and "31%" rolls to "52%" in the card's header.
        {"CPU moves", [](SystemSnapshot &x) { x.cpuUsage = 0.52; },
         {QStringLiteral("performanceView/gauge-0"), header, header}},
        {"memory pressure rises", [](SystemSnapshot &x) { x.memoryPressure = 0.7; },
         {QStringLiteral("performanceView/gauge-1"), QStringLiteral("performanceView/pressureBar")}},
        {"apps take a gigabyte of the free memory",
         [](SystemSnapshot &x) {
             x.memory.app += 1'000'000'000;
             x.memory.free -= 1'000'000'000;
         },
         {memoryBar, memoryBar}},
        {"the battery drains: its figure is text", [](SystemSnapshot &x) { x.battery->chargePercent = 66; }, {}},
    });
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    Nimbral::Test::dispose(scene);
}

} // namespace
} // namespace Nimbral

namespace Nimbral {
namespace {

// In Spanish every figure of the screen is written the Spanish way: the load
// averages and the battery's temperature among the byte sizes, and no number
// anywhere with an English decimal point.
TEST(PerformanceScreenTest, EveryFigureIsWrittenInTheScreensLanguage)
{
    const Nimbral::Test::ScreenLook spanish = Nimbral::Test::screenLooks().last();
    ASSERT_EQ(spanish.language, AppLanguage::es);
    spanish.apply();
    SystemSnapshot s = busySnapshot(0.31);
    s.loadAverage = {42.72, 46.34, 36.41};
    Nimbral::Test::FakeMetrics metrics(processes());
    metrics.publish(s);
    ASSERT_TRUE(metrics.publishAndWaitForProcesses(s));
    Nimbral::Test::WarningCollector warnings;
    auto *vm = new PerformanceViewModel;
    vm->setAppState(metrics.state.get());
    Nimbral::Test::Scene scene = Nimbral::Test::showScreen(QStringLiteral("PerformanceView.qml"),
                                                           {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 1500);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    vm->setParent(scene.root);
    ASSERT_TRUE(Nimbral::Test::waitUntilStill(scene.window.get()));
    const QStringList texts = Nimbral::Test::shownTexts(scene.root);
    for (const char *figure : {"42,72", "46,34", "36,41", "31,5 \u00B0C", "9,8 GB"}) {
        const QString wanted = QString::fromUtf8(figure);
        EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return t.contains(wanted); }))
            << figure << " in " << texts.join(u'|').toStdString();
    }
    static const QRegularExpression englishDecimal(QStringLiteral("\\d\\.\\d"));
    for (const QString &text : texts)
        EXPECT_FALSE(text.contains(englishDecimal)) << text.toStdString();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    Nimbral::Test::dispose(scene);
    Nimbral::Test::screenLooks().first().apply();
}

} // namespace
} // namespace Nimbral
