#include "FakeMetrics.h"
#include "MonitorFigures.h"
#include "PerformanceViewModel.h"
#include "Support/Localizer.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <limits>

namespace Nimbral {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class PerformanceViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Localizer::shared().set(AppLanguage::en);
        Theme::setCurrent(AppPalette::aqua());
    }
};

TEST_F(PerformanceViewModelTest, WholePercentRules)
{
    const struct {
        double value;
        qint64 rounded;
        qint64 truncated;
    } cases[] = {{0.456, 46, 45}, {0.004, 0, 0},     {0.005, 1, 0},   {0.999, 100, 99}, {1.2, 120, 120},
                 {-0.005, -1, 0}, {kNaN, 0, 0},       {std::numeric_limits<double>::infinity(), 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MonitorFigures::roundedPercent(c.value), c.rounded);
        EXPECT_EQ(MonitorFigures::truncatedPercent(c.value), c.truncated);
    }
}

TEST_F(PerformanceViewModelTest, LoadAndHealthColoursAtTheirBoundaries)
{
    const struct {
        double f;
        QColor color;
    } loads[] = {{-0.2, Theme::success()}, {kNaN, Theme::success()},  {0.5999, Theme::success()},
                 {0.6, Theme::warning()},  {0.8499, Theme::warning()}, {0.85, Theme::danger()},
                 {1.2, Theme::danger()}};
    for (const auto &c : loads)
        EXPECT_EQ(MonitorFigures::loadColor(c.f), c.color) << c.f;
    const struct {
        int h;
        QColor color;
    } health[] = {{80, Theme::success()}, {79, Theme::warning()}, {60, Theme::warning()}, {59, Theme::danger()}};
    for (const auto &c : health)
        EXPECT_EQ(MonitorFigures::healthColor(c.h), c.color) << c.h;
}

TEST_F(PerformanceViewModelTest, GaugesClampAndCaptionTheDisk)
{
    SystemSnapshot s;
    s.cpuUsage = 1.3;
    s.memoryPressure = -0.2;
    s.memory.used = 6'000'000'000;
    s.perCoreUsage = {0.5, 0.5};
    s.diskTotal = 500'000'000'000;
    s.diskFree = 600'000'000'000;
    s.diskPurgeable = 104'857'600;
    const QVariantList g = PerformanceViewModel::gauges(s);
    ASSERT_EQ(g.size(), 3);
    EXPECT_EQ(g[0].toMap()["percent"].toString(), QStringLiteral("100"));
    EXPECT_EQ(g[0].toMap()["color"].value<QColor>(), Theme::danger());
    EXPECT_EQ(g[0].toMap()["caption"].toString(), QStringLiteral("2 cores"));
    EXPECT_EQ(g[1].toMap()["percent"].toString(), QStringLiteral("0"));
    EXPECT_EQ(g[1].toMap()["fraction"].toDouble(), 0.0);
    EXPECT_EQ(g[1].toMap()["caption"].toString(), QStringLiteral("6 GB in use"));
    EXPECT_EQ(g[2].toMap()["fraction"].toDouble(), 0.0);
    EXPECT_EQ(g[2].toMap()["caption"].toString(),
              QStringLiteral("600 GB free of 500 GB \u00B7 104.9 MB purgeable"));
    s.diskPurgeable = 104'857'599;
    EXPECT_EQ(PerformanceViewModel::diskCaption(s), QStringLiteral("600 GB free of 500 GB"));
    s.diskPurgeable = -1;
    EXPECT_EQ(PerformanceViewModel::diskCaption(s), QStringLiteral("600 GB free of 500 GB"));
}

TEST_F(PerformanceViewModelTest, MemorySegmentsShareTheSumOfTheFour)
{
    constexpr qint64 GiB = 1LL << 30;
    MemoryBreakdown m;
    m.total = 64 * GiB;
    m.app = 4 * GiB;
    m.wired = 2 * GiB;
    m.compressed = GiB;
    m.free = GiB;
    QVariantList seg = PerformanceViewModel::memorySegments(m);
    const double expected[] = {0.5, 0.25, 0.125, 0.125};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(seg[i].toMap()["share"].toDouble(), expected[i]) << i;
    EXPECT_EQ(seg[2].toMap()["color"].value<QColor>(), Theme::warning());

    seg = PerformanceViewModel::memorySegments(MemoryBreakdown{});
    for (const QVariant &v : seg)
        EXPECT_EQ(v.toMap()["share"].toDouble(), 0.0);
    m.wired = -5;
    seg = PerformanceViewModel::memorySegments(m);
    EXPECT_EQ(seg[1].toMap()["share"].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(seg[0].toMap()["share"].toDouble(), 4.0 / 6.0);
}

TEST_F(PerformanceViewModelTest, ThermalAndBatteryRows)
{
    EXPECT_EQ(PerformanceViewModel::thermalColor(ThermalLevel::nominal), Theme::success());
    EXPECT_EQ(PerformanceViewModel::thermalColor(ThermalLevel::fair), Theme::lime());
    EXPECT_EQ(PerformanceViewModel::thermalColor(ThermalLevel::serious), Theme::warning());
    EXPECT_EQ(PerformanceViewModel::thermalColor(ThermalLevel::critical), Theme::danger());

    const auto battery = [](int charge, bool charging, bool plugged) {
        BatteryInfo b;
        b.isPresent = true;
        b.chargePercent = charge;
        b.isCharging = charging;
        b.isPluggedIn = plugged;
        return b;
    };
    const struct {
        BatteryInfo b;
        QColor color;
        bool plug;
        const char *symbol;
    } charges[] = {
        {battery(14, false, false), Theme::danger(), false, "battery.75"},
        {battery(15, false, false), Theme::warning(), false, "battery.75"},
        {battery(34, false, false), Theme::warning(), false, "battery.75"},
        {battery(35, false, false), Theme::current().textPrimary, false, "battery.75"},
        {battery(5, true, false), Theme::success(), false, "battery.100.bolt"},
        {battery(100, false, true), Theme::success(), true, "battery.75"},
    };
    for (const auto &c : charges) {
        SCOPED_TRACE(c.b.chargePercent);
        const QVariantList rows = PerformanceViewModel::batteryRows(c.b);
        ASSERT_EQ(rows.size(), 1) << "only the charge is known";
        EXPECT_EQ(rows[0].toMap()["color"].value<QColor>(), c.color);
        EXPECT_EQ(rows[0].toMap()["plug"].toBool(), c.plug);
        EXPECT_EQ(rows[0].toMap()["systemImage"].toString(), QString::fromLatin1(c.symbol));
    }

    BatteryInfo full = battery(50, false, false);
    full.healthPercent = 79;
    full.cycleCount = 312;
    full.temperatureC = 31.46;
    full.condition = QStringLiteral("<b>Normal</b>");
    QVariantList rows = PerformanceViewModel::batteryRows(full);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[1].toMap()["value"].toString(), QStringLiteral("79%"));
    EXPECT_EQ(rows[1].toMap()["color"].value<QColor>(), Theme::warning());
    EXPECT_EQ(rows[2].toMap()["value"].toString(), QStringLiteral("312"));
    EXPECT_EQ(rows[3].toMap()["value"].toString(), QStringLiteral("31.5 \u00B0C"));
    EXPECT_EQ(rows[4].toMap()["value"].toString(), QStringLiteral("<b>Normal</b>"));
    full.condition = QString();
    EXPECT_EQ(PerformanceViewModel::batteryRows(full).size(), 4) << "an empty condition shows no row";
    full.isPresent = false;
    EXPECT_TRUE(PerformanceViewModel::batteryRows(full).isEmpty());
    EXPECT_TRUE(PerformanceViewModel::batteryRows(std::nullopt).isEmpty());
}

TEST_F(PerformanceViewModelTest, FollowsTheCentre)
{
    QList<ProcessSample> processes;
    for (int i = 0; i < 8; ++i)
        processes.append({100 + i, QStringLiteral("proc%1").arg(i), 250.4 - i * 30, 1'000'000LL * (i + 1)});
    processes[7].cpuPercent = 59.9;
    Nimbral::Test::FakeMetrics metrics(processes);
    PerformanceViewModel vm;
    QAbstractItemModelTester tester(vm.processes(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    vm.setAppState(metrics.state.get());
    EXPECT_EQ(vm.cpuHistory(), (QVariantList{0.0, 0.0})) << "no sample yet: a flat line";
    EXPECT_FALSE(vm.hasProcesses());

    SystemSnapshot s;
    s.cpuUsage = 0.456;
    s.loadAverage = {0.5, 1.234, 12};
    s.memoryPressure = 1.2;
    s.uptime = 90'061;
    ASSERT_TRUE(metrics.publishAndWaitForProcesses(s));
    EXPECT_EQ(vm.cpuTrailing(), QStringLiteral("46%"));
    EXPECT_EQ(vm.cpuHistory().size(), 1);
    EXPECT_EQ(vm.pressureText(), QStringLiteral("120%"));
    EXPECT_EQ(vm.pressureColor(), Theme::danger());
    EXPECT_EQ(vm.uptimeText(), QStringLiteral("1d 1h 1m"));
    QStringList loads;
    for (const QVariant &v : vm.loads())
        loads << v.toMap()["value"].toString();
    EXPECT_EQ(loads, (QStringList{"0.50", "1.23", "12.00"}));

    PerformanceProcessModel *model = vm.processes();
    ASSERT_EQ(model->rowCount(), 8);
    const auto at = [&](int row, int role) { return model->data(model->index(row), role); };
    EXPECT_EQ(at(0, PerformanceProcessModel::rank).toInt(), 1);
    EXPECT_EQ(at(7, PerformanceProcessModel::rank).toInt(), 8);
    EXPECT_EQ(at(0, PerformanceProcessModel::cpuText).toString(), QStringLiteral("250%"));
    EXPECT_EQ(at(0, PerformanceProcessModel::cpuFraction).toDouble(), 1.0);
    EXPECT_EQ(at(0, PerformanceProcessModel::cpuColor).value<QColor>(), Theme::danger());
    EXPECT_EQ(at(7, PerformanceProcessModel::cpuText).toString(), QStringLiteral("60%"));
    EXPECT_DOUBLE_EQ(at(7, PerformanceProcessModel::cpuFraction).toDouble(), 0.599);
    EXPECT_EQ(at(7, PerformanceProcessModel::cpuColor).value<QColor>(), Theme::success());
}

} // namespace
} // namespace Nimbral
