/*
 * Checks the performance screen's view model and the figure helpers under it. Most tests call them
 * as pure functions, from a snapshot, memory breakdown or battery to display maps. The live tests
 * attach a fake metrics centre with setAppState, publish snapshots and process listings, and read
 * back the row models and notify signals. Change recorders on each row model and on the view model
 * log row edits, inserts, removes, moves and fired signals, so a test can assert that a sample
 * touches only what changed. English and the aqua palette are set before each test so texts and
 * colours compare exactly.
 */
#include "FakeMetrics.h"
#include "LiveChanges.h"
#include "GroupedCounts.h"
#include "QtPrinters.h"
#include "MonitorFigures.h"
#include "PerformanceViewModel.h"
#include "Support/Localizer.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <functional>
#include <limits>

namespace Nimbral {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class PerformanceViewModelTest : public ::testing::Test {
protected:
    // Localizer and Theme are process-wide, so each test starts from English and aqua; a test that
    // switches language sets English back itself.
    void SetUp() override
    {
        Localizer::shared().set(AppLanguage::en);
        Theme::setCurrent(AppPalette::aqua());
    }
};

TEST_F(PerformanceViewModelTest, WholePercentRules)
{
    // Each case gives a fraction and the whole percent expected from rounding and from truncation:
    // 0.456 gives 46 and 45, 0.005 gives 1 and 0, and -0.005 rounds to -1 but truncates to 0. NaN
    // and infinity give 0 under both rules.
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
    // Load colours change at 0.6 and 0.85: just below a boundary keeps the lower colour, the
    // boundary itself takes the next one, and negative or NaN loads read as success.
    const struct {
        double f;
        QColor color;
    } loads[] = {{-0.2, Theme::success()}, {kNaN, Theme::success()},  {0.5999, Theme::success()},
                 {0.6, Theme::warning()},  {0.8499, Theme::warning()}, {0.85, Theme::danger()},
                 {1.2, Theme::danger()}};
    for (const auto &c : loads)
        EXPECT_EQ(MonitorFigures::loadColor(c.f), c.color) << c.f;
    // Health colours work on whole percents: success from 80, warning from 60 to 79, danger below
    // 60.
    const struct {
        int h;
        QColor color;
    } health[] = {{80, Theme::success()}, {79, Theme::warning()}, {60, Theme::warning()}, {59, Theme::danger()}};
    for (const auto &c : health)
        EXPECT_EQ(MonitorFigures::healthColor(c.h), c.color) << c.h;
}

TEST_F(PerformanceViewModelTest, GaugesClampAndCaptionTheDisk)
{
    // Every figure is out of range (CPU over one, pressure below zero, more disk free than total)
    // to check that the gauges clamp rather than pass raw values through.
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
    // CPU 1.3 shows as 100 in the danger colour, and the caption counts the two per-core entries
    // rather than using any usage value.
    EXPECT_EQ(g[0].toMap()["percent"].toString(), QStringLiteral("100"));
    EXPECT_EQ(g[0].toMap()["color"].value<QColor>(), Theme::danger());
    EXPECT_EQ(g[0].toMap()["caption"].toString(), QStringLiteral("2 cores"));
    // Pressure -0.2 clamps to 0 in both text and fraction, while the memory caption comes from
    // memory.used, 6,000,000,000 bytes reading as 6 GB in decimal units.
    EXPECT_EQ(g[1].toMap()["percent"].toString(), QStringLiteral("0"));
    EXPECT_EQ(g[1].toMap()["fraction"].toDouble(), 0.0);
    EXPECT_EQ(g[1].toMap()["caption"].toString(), QStringLiteral("6 GB in use"));
    // With free above total the used share clamps to 0, yet the caption still prints both raw
    // sizes; 104,857,600 purgeable bytes are enough to add the purgeable part, printed as 104.9
    // MB.
    EXPECT_EQ(g[2].toMap()["fraction"].toDouble(), 0.0);
    EXPECT_EQ(g[2].toMap()["caption"].toString(),
              QStringLiteral("600 GB free of 500 GB \u00B7 104.9 MB purgeable"));
    // One byte fewer drops the purgeable part, and so does a negative value, so the caption
    // threshold is inclusive at 104,857,600.
    s.diskPurgeable = 104'857'599;
    EXPECT_EQ(PerformanceViewModel::diskCaption(s), QStringLiteral("600 GB free of 500 GB"));
    s.diskPurgeable = -1;
    EXPECT_EQ(PerformanceViewModel::diskCaption(s), QStringLiteral("600 GB free of 500 GB"));
}

TEST_F(PerformanceViewModelTest, MemorySegmentsShareTheSumOfTheFour)
{
    // Shares come from app, wired, compressed and free summed, 8 GiB here, not from the 64 GiB
    // total: 4/8, 2/8, 1/8 and 1/8.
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
    // The third segment, compressed memory, carries the warning colour.
    EXPECT_EQ(seg[2].toMap()["color"].value<QColor>(), Theme::warning());

    // An all-zero breakdown gives zero shares instead of dividing by zero.
    seg = PerformanceViewModel::memorySegments(MemoryBreakdown{});
    for (const QVariant &v : seg)
        EXPECT_EQ(v.toMap()["share"].toDouble(), 0.0);
    // A negative size counts as zero, both for its own share and in the sum, so app becomes 4 of 6
    // GiB.
    m.wired = -5;
    seg = PerformanceViewModel::memorySegments(m);
    EXPECT_EQ(seg[1].toMap()["share"].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(seg[0].toMap()["share"].toDouble(), 4.0 / 6.0);
}

TEST_F(PerformanceViewModelTest, ThermalAndBatteryRows)
{
    // Each thermal level maps to its own colour, with fair on lime between success and warning.
    EXPECT_EQ(PerformanceViewModel::thermalColor(ThermalLevel::nominal), Theme::success());
    EXPECT_EQ(PerformanceViewModel::thermalColor(ThermalLevel::fair), Theme::lime());
    EXPECT_EQ(PerformanceViewModel::thermalColor(ThermalLevel::serious), Theme::warning());
    EXPECT_EQ(PerformanceViewModel::thermalColor(ThermalLevel::critical), Theme::danger());

    // Builds a present battery with only charge and power state set, so each case yields a single
    // row.
    const auto battery = [](int charge, bool charging, bool plugged) {
        BatteryInfo b;
        b.isPresent = true;
        b.chargePercent = charge;
        b.isCharging = charging;
        b.isPluggedIn = plugged;
        return b;
    };
    // Discharging charges turn from danger to warning at 15 and to the primary text colour at 35.
    // Charging gives success and the bolt symbol whatever the charge. Plugged in but not charging
    // gives success with the plug flag on.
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

    // With every optional figure set, the rows come in a fixed order: charge, health, cycles,
    // temperature, condition.
    BatteryInfo full = battery(50, false, false);
    full.healthPercent = 79;
    full.cycleCount = 312;
    full.temperatureC = 31.46;
    full.condition = QStringLiteral("<b>Normal</b>");
    QVariantList rows = PerformanceViewModel::batteryRows(full);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[1].toMap()["value"].toString(), QStringLiteral("79%"));
    // Health 79 takes the warning colour, by the same boundaries as healthColor.
    EXPECT_EQ(rows[1].toMap()["color"].value<QColor>(), Theme::warning());
    EXPECT_EQ(rows[2].toMap()["value"].toString(), QStringLiteral("312"));
    // The temperature shows one decimal with a degree sign, so 31.46 reads 31.5.
    EXPECT_EQ(rows[3].toMap()["value"].toString(), QStringLiteral("31.5 \u00B0C"));
    // The condition text is passed through as given, markup included.
    EXPECT_EQ(rows[4].toMap()["value"].toString(), QStringLiteral("<b>Normal</b>"));
    full.condition = QString();
    EXPECT_EQ(PerformanceViewModel::batteryRows(full).size(), 4) << "an empty condition shows no row";
    // A battery that is not present shows no rows, the same as no battery at all.
    full.isPresent = false;
    EXPECT_TRUE(PerformanceViewModel::batteryRows(full).isEmpty());
    EXPECT_TRUE(PerformanceViewModel::batteryRows(std::nullopt).isEmpty());
}

TEST_F(PerformanceViewModelTest, BatteryCyclesAreGroupedAsTheLanguageWritesThem)
{
    // Each shared case gives a language, a count and the text that language writes for it; the
    // cycles row is the second of two, after the charge row.
    for (const Nimbral::Test::GroupedCount &c : Nimbral::Test::groupedCounts()) {
        SCOPED_TRACE(c.text);
        // Switching the shared localizer changes the grouping; English is set back after the loop
        // so later tests see English texts.
        Localizer::shared().set(c.language);
        BatteryInfo b;
        b.isPresent = true;
        b.cycleCount = int(c.count);
        const QVariantList rows = PerformanceViewModel::batteryRows(b);
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[1].toMap()["value"].toString(), QString::fromLatin1(c.text));
    }
    Localizer::shared().set(AppLanguage::en);
}

TEST_F(PerformanceViewModelTest, FollowsTheCentre)
{
    // Eight processes with CPU falling from 250.4 in steps of 30 and memory rising; the last is
    // raised to 59.9 so it sits just under the 0.6 load boundary.
    QList<ProcessSample> processes;
    for (int i = 0; i < 8; ++i)
        processes.append({100 + i, QStringLiteral("proc%1").arg(i), 250.4 - i * 30, 1'000'000LL * (i + 1)});
    processes[7].cpuPercent = 59.9;
    Nimbral::Test::FakeMetrics metrics(processes);
    PerformanceViewModel vm;
    // The tester watches the process model from before it is attached and fails the test at once
    // on any inconsistent signal or row count.
    QAbstractItemModelTester tester(vm.processes(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    vm.setAppState(metrics.state.get());
    // Before any sample the CPU history holds two zero points, enough to draw a flat line.
    EXPECT_EQ(vm.cpuHistory(), (QVariantList{0.0, 0.0})) << "no sample yet: a flat line";
    EXPECT_FALSE(vm.hasProcesses());

    SystemSnapshot s;
    // Uptime 90,061 seconds is 86,400 plus 3,600 plus 60 plus 1, so it reads one day, one hour and
    // one minute, with the spare second dropped.
    s.cpuUsage = 0.456;
    s.loadAverage = {0.5, 1.234, 12};
    s.memoryPressure = 1.2;
    s.uptime = 90'061;
    // Waits until the listing published with this snapshot has reached the view model, so figures
    // and rows are read after it.
    ASSERT_TRUE(metrics.publishAndWaitForProcesses(s));
    EXPECT_EQ(vm.cpuTrailing(), QStringLiteral("46%"));
    EXPECT_EQ(vm.cpuHistory().size(), 1);
    // Pressure text is not clamped: 1.2 reads 120% in danger, unlike the gauge percent, which
    // clamped CPU 1.3 to 100.
    EXPECT_EQ(vm.pressureText(), QStringLiteral("120%"));
    EXPECT_EQ(vm.pressureColor(), Theme::danger());
    EXPECT_EQ(vm.uptimeText(), QStringLiteral("1d 1h 1m"));
    QStringList loads;
    for (int i = 0; i < vm.loads()->count(); ++i)
        loads << vm.loads()->get(i)["value"].toString();
    // Load averages show two decimals, so 1.234 reads 1.23 and 12 reads 12.00.
    EXPECT_EQ(loads, (QStringList{"0.50", "1.23", "12.00"}));

    RowListModel *model = vm.processes();
    ASSERT_EQ(model->rowCount(), 8);
    const auto at = [&](int row, const char *role) { return model->get(row)[QString::fromLatin1(role)]; };
    // Rows keep the listing's order: pid 100 first, pid 107 last.
    EXPECT_EQ(at(0, "pid").toInt(), 100);
    EXPECT_EQ(at(7, "pid").toInt(), 107);
    // 250.4% shows as 250%, but its bar fraction clamps to 1.0 and its colour is danger.
    EXPECT_EQ(at(0, "cpuText").toString(), QStringLiteral("250%"));
    EXPECT_EQ(at(0, "cpuFraction").toDouble(), 1.0);
    EXPECT_EQ(at(0, "cpuColor").value<QColor>(), Theme::danger());
    // 59.9% reads 60% after rounding, yet its colour comes from the unrounded 0.599, still below
    // 0.6, so it stays success.
    EXPECT_EQ(at(7, "cpuText").toString(), QStringLiteral("60%"));
    EXPECT_DOUBLE_EQ(at(7, "cpuFraction").toDouble(), 0.599);
    EXPECT_EQ(at(7, "cpuColor").value<QColor>(), Theme::success());
}

TEST_F(PerformanceViewModelTest, ASampleChangesOnlyTheRowsAndFiguresThatChanged)
{
    // One snapshot is edited step by step below, and each edit stays in place for the steps after
    // it.
    SystemSnapshot s;
    s.cpuUsage = 0.18;
    s.perCoreUsage = {0.2, 0.1, 0.3, 0.1};
    s.loadAverage = {0.5, 0.4, 0.3};
    s.memory = {.total = 16'000'000'000, .used = 8'000'000'000, .app = 5'000'000'000, .wired = 2'000'000'000,
                .compressed = 1'000'000'000, .free = 8'000'000'000};
    s.memoryPressure = 0.34;
    s.diskTotal = 1'000'000'000'000;
    s.diskFree = 600'000'000'000;
    s.uptime = 3600;
    BatteryInfo battery;
    battery.isPresent = true;
    battery.isCharging = true;
    battery.isPluggedIn = true;
    battery.chargePercent = 82;
    battery.healthPercent = 91;
    s.battery = battery;
    Nimbral::Test::FakeMetrics metrics;
    // A full CPU history of one value: an unchanged sample leaves the chart as it is.
    for (qsizetype i = 0; i < MetricsCenter::historyLimit; ++i)
        metrics.publish(s);
    PerformanceViewModel vm;
    vm.setAppState(metrics.state.get());
    using Changes = Nimbral::Test::ModelChanges;
    // The recorders are attached after the view model has taken the full history, so they see only
    // what the steps below publish.
    Changes gauges(vm.gauges()), perCore(vm.perCore()), loads(vm.loads()), memory(vm.memorySegments()),
        batteryRows(vm.batteryRows());
    // Records the names of the view model's notify signals as they fire.
    Nimbral::Test::NotifyRecorder notified(&vm);

    // Each step names a change, then the entries expected from each model (row:role edits,
    // inserts, removes), then the notify signals.
    const struct {
        const char *name;
        std::function<void(SystemSnapshot &)> change;
        QStringList gauges, perCore, loads, memory, battery, notified;
    } steps[] = {
        {"the same sample", [](SystemSnapshot &) {}, {}, {}, {}, {}, {}, {}},
        {"one core busier", [](SystemSnapshot &x) { x.perCoreUsage[2] = 0.6; }, {}, {"2:color", "2:fraction"}, {}, {}, {}, {}},
        {"the one-minute load", [](SystemSnapshot &x) { x.loadAverage[0] = 0.75; }, {}, {}, {"0:value"}, {}, {}, {}},
        {"memory pressure turns to danger",
         [](SystemSnapshot &x) { x.memoryPressure = 0.9; },
         {"1:color", "1:fraction", "1:percent"}, {}, {}, {}, {},
         {"pressureColorChanged", "pressureFractionChanged", "pressureTextChanged"}},
        {"apps take a gigabyte of the free memory",
         [](SystemSnapshot &x) {
             // Moving a gigabyte from free to app keeps the sum of the four the same, so only
             // segments 0 and 3 change, in bytes and share.
             x.memory.app += 1'000'000'000;
             x.memory.free -= 1'000'000'000;
         },
         {}, {}, {}, {"0:bytes", "0:share", "3:bytes", "3:share"}, {}, {}},
        {"the charger is pulled",
         [](SystemSnapshot &x) { x.battery->isCharging = x.battery->isPluggedIn = false; },
         {}, {}, {}, {}, {"0:color", "0:plug", "0:systemImage"}, {}},
        {"the battery is gone", [](SystemSnapshot &x) { x.battery.reset(); }, {}, {}, {}, {}, {"remove 0-1"}, {}},
        {"running hot", [](SystemSnapshot &x) { x.thermal = ThermalLevel::serious; }, {}, {}, {}, {}, {}, {"thermalChanged"}},
        {"uptime within the minute", [](SystemSnapshot &x) { x.uptime += 30; }, {}, {}, {}, {}, {}, {}},
        {"uptime into the next minute", [](SystemSnapshot &x) { x.uptime += 30; }, {}, {}, {}, {}, {}, {"uptimeTextChanged"}},
        {"CPU moves",
         [](SystemSnapshot &x) { x.cpuUsage = 0.45; },
         {"0:fraction", "0:percent"}, {}, {}, {}, {},
         {"cpuHistoryChanged", "cpuTrailingChanged"}},
        {"the same sample again: only the chart moves on", [](SystemSnapshot &) {}, {}, {}, {}, {}, {},
         {"cpuHistoryChanged"}},
    };
    // Each step edits the shared snapshot, publishes it once and takes each recorder's log since
    // the last take, so entries from one step do not carry into the next.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.change(s);
        metrics.publish(s);
        EXPECT_EQ(gauges.take(), step.gauges);
        EXPECT_EQ(perCore.take(), step.perCore);
        EXPECT_EQ(loads.take(), step.loads);
        EXPECT_EQ(memory.take(), step.memory);
        EXPECT_EQ(batteryRows.take(), step.battery);
        EXPECT_EQ(notified.take(), step.notified);
    }
    // Two 30-second steps moved uptime from 3600 to 3660: the first stayed within the minute and
    // fired nothing, the second changed the text to 1h 1m.
    EXPECT_EQ(vm.uptimeText(), QStringLiteral("1h 1m"));
    // CPU 0.45 reads 45 and stays below 0.6, which is why the CPU step changed the fraction and
    // percent but not the colour.
    EXPECT_EQ(vm.gauges()->get(0)["percent"].toString(), QStringLiteral("45"));
}

TEST_F(PerformanceViewModelTest, AListingChangesOnlyTheProcessRowsThatChanged)
{
    // Three processes already ranked by CPU: a at 50, b at 20 and c at 5.
    const QList<ProcessSample> three{{11, QStringLiteral("a"), 50.0, 300'000'000},
                                     {12, QStringLiteral("b"), 20.0, 200'000'000},
                                     {13, QStringLiteral("c"), 5.0, 100'000'000}};
    QList<ProcessSample> busier = three;
    busier[1].cpuPercent = 30.0;
    // c overtakes b, and a new process d ranks first: each row stays its
    // process's, moved where it ranks.
    const QList<ProcessSample> reRanked{{14, QStringLiteral("d"), 90.0, 1'000'000}, busier[0],
                                        {13, QStringLiteral("c"), 40.0, 100'000'000}, busier[1]};
    Nimbral::Test::FakeMetrics metrics;
    PerformanceViewModel vm;
    vm.setAppState(metrics.state.get());
    Nimbral::Test::ModelChanges rows(vm.processes());
    Nimbral::Test::NotifyRecorder notified(&vm);
    // An empty snapshot; only the process listing varies across the steps.
    const SystemSnapshot s;
    // An empty listing first, so no listing is under way when the steps begin.
    ASSERT_TRUE(metrics.publishAndWaitForProcesses(s));

    // Each step sets the listing, publishes, and compares the process model's change log and the
    // notify signals.
    const struct {
        const char *name;
        QList<ProcessSample> processes;
        QStringList rows;
        QStringList notified;
    } steps[] = {
        {"the first listing", three, {"insert 0-2"}, {"hasProcessesChanged"}},
        {"the same listing", three, {}, {}},
        {"one process busier", busier, {"1:cpuFraction", "1:cpuText"}, {}},
        {"re-ranked", reRanked, {"2:cpuFraction", "2:cpuText", "insert 0-0", "move 3-3 to 2"}, {}},
        {"two processes fewer", reRanked.mid(1, 2), {"remove 0-0", "remove 3-3"}, {}},
        {"none left", {}, {"remove 0-1"}, {"hasProcessesChanged"}},
    };
    // Drops the signals from the empty first listing, so the first step sees only its own.
    notified.take();
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // The next publish carries this listing.
        metrics.setProcesses(step.processes);
        ASSERT_TRUE(metrics.publishAndWaitForProcesses(s));
        EXPECT_EQ(rows.take(), step.rows);
        // The flat chart gets its points as the samples come; nothing else may change.
        QStringList names = notified.take();
        names.removeAll(QStringLiteral("cpuHistoryChanged"));
        EXPECT_EQ(names, step.notified);
    }
}

} // namespace
} // namespace Nimbral
