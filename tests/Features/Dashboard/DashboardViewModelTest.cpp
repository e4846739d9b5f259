/*
 * Checks the dashboard view model in two ways. First, its static helpers (percent, disk subtitle,
 * stat cards, battery card, summary) are run over tables of inputs, with edge cases such as NaN,
 * overflow, negatives and thresholds. Then a live DashboardViewModel is attached to a FakeMetrics
 * feed, and the test follows the score, level, recommendations and navigation as samples and
 * reclaimable amounts are published. The last test records which rows, roles and notify signals
 * each step touches. Every fixture test starts in English with the aqua palette, so the literal
 * strings and the Theme colours in the tables match what the helpers produce.
 */
#include "DashboardViewModel.h"
#include "FakeMetrics.h"
#include "LiveChanges.h"
#include "QtPrinters.h"
#include "Support/Localizer.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace Nimbral {
namespace {

// A quiet NaN used as input to show that non-finite figures come out as 0% or as a finite
// fraction, never as NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class DashboardViewModelTest : public ::testing::Test {
protected:
    // Runs before each test: the expected strings are English and the expected tints are read from
    // the current palette, so both must be fixed first.
    void SetUp() override
    {
        Localizer::shared().set(AppLanguage::en);
        Theme::setCurrent(AppPalette::aqua());
    }
};

// By the table, a half rounds away from zero (0.005 gives 1%, 0.0049 gives 0%), values above 1
// clamp to 100%, and negative, NaN and infinite inputs all read 0%, infinity included.
TEST_F(DashboardViewModelTest, PercentRoundsHalfAwayAndClampsToTheCard)
{
    const struct {
        double x;
        const char *text;
    } cases[] = {{0.456, "46%"}, {0.005, "1%"}, {0.0049, "0%"}, {1.2, "100%"}, {1.7, "100%"}, {-0.1, "0%"},
                 {0, "0%"},      {kNaN, "0%"},  {std::numeric_limits<double>::infinity(), "0%"}};
    for (const auto &c : cases) {
        // Prints the failing input alongside the mismatch.
        SCOPED_TRACE(c.x);
        EXPECT_EQ(DashboardViewModel::percent(c.x), QString::fromLatin1(c.text));
    }
}

// The purgeable clause appears only from 104,857,600 bytes (100 MiB); one byte fewer, zero and
// negative amounts leave the base text. The amount is written in decimal units, so 104,857,600
// bytes reads "104.9 MB".
TEST_F(DashboardViewModelTest, DiskSubtitleAddsThePurgeableClauseFrom100MiB)
{
    SystemSnapshot s;
    s.diskTotal = 500'000'000'000;
    const QString base = QStringLiteral("free of 500 GB");
    const struct {
        qint64 purgeable;
        QString expected;
    } cases[] = {
        {104'857'599, base},
        {-104'857'600, base},
        {0, base},
        {104'857'600, base + QStringLiteral(" \u00B7 104.9 MB purgeable")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.purgeable);
        s.diskPurgeable = c.purgeable;
        EXPECT_EQ(DashboardViewModel::diskSubtitle(s), c.expected);
    }
}

// Cards come back in the order disk, memory, CPU, battery. On the disk card, used space is rounded
// up to a whole percent: 599 used of 1000 becomes 60% used, so the fraction is 0.4 and the tint is
// already warning, while 590 used stays at 59% (fraction 0.41, success). Memory shows the rounded
// percent but tints from the raw pressure: 0.5999 reads "60%" with success, and 0.8499 reads "85%"
// with warning. Free space above the total gives a fraction of 1.0, and a zero total gives 0.
TEST_F(DashboardViewModelTest, StatCardsFollowTheLoadColourAndKeepCpuInAccent2)
{
    const struct {
        const char *name;
        qint64 total;
        qint64 free;
        double pressure;
        double cpu;
        double diskFreeShare;
        QColor diskTint;
        QString memValue;
        QColor memTint;
        QString cpuValue;
    } cases[] = {
        // The bar is the free share its figure names, as df shows it (a
        // whole percent used, rounded up); the tint follows the share used.
        {"below the first threshold", 1000, 410, 0.5999, 0.2, 0.41, Theme::success(), "60%", Theme::success(), "20%"},
        {"a tenth below it reads as it", 1000, 401, 0.5, 0.2, 0.4, Theme::warning(), "50%", Theme::success(), "20%"},
        {"at the first threshold", 1000, 400, 0.6, 0.5, 0.4, Theme::warning(), "60%", Theme::warning(), "50%"},
        {"just below danger", 10000, 1600, 0.8499, 0.85, 0.16, Theme::warning(), "85%", Theme::warning(), "85%"},
        {"at danger", 100, 15, 0.85, 1.0, 0.15, Theme::danger(), "85%", Theme::danger(), "100%"},
        {"over full", 100, 0, 1.3, 1.4, 0.0, Theme::danger(), "100%", Theme::danger(), "100%"},
        {"free larger than total", 500, 600, 0, 0, 1.0, Theme::success(), "0%", Theme::success(), "0%"},
        {"no disk total", 0, 600, kNaN, kNaN, 0, Theme::success(), "0%", Theme::success(), "0%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SystemSnapshot s;
        s.diskTotal = c.total;
        s.diskFree = c.free;
        s.memoryPressure = c.pressure;
        s.cpuUsage = c.cpu;
        // Four per-core values, so the CPU subtitle must read "4 cores".
        s.perCoreUsage = {0.1, 0.2, 0.3, 0.4};
        // The two empty arguments are passed as defaults; only the snapshot drives these cases.
        const QVariantList cards = DashboardViewModel::statCards(s, {}, {});
        ASSERT_EQ(cards.size(), 4);
        const QVariantMap disk = cards[0].toMap(), mem = cards[1].toMap(), cpu = cards[2].toMap();
        EXPECT_NEAR(disk["fraction"].toDouble(), c.diskFreeShare, 1e-9);
        EXPECT_EQ(disk["tint"].value<QColor>(), c.diskTint);
        EXPECT_EQ(mem["value"].toString(), c.memValue);
        EXPECT_EQ(mem["tint"].value<QColor>(), c.memTint);
        // NaN pressure must still leave a finite bar fraction on the memory card.
        EXPECT_TRUE(std::isfinite(mem["fraction"].toDouble()));
        EXPECT_EQ(cpu["value"].toString(), c.cpuValue);
        // The CPU tint stays the palette's accent2 whatever the load, unlike disk and memory.
        EXPECT_EQ(cpu["tint"].value<QColor>(), Theme::current().accent2);
        EXPECT_EQ(cpu["subtitle"].toString(), QStringLiteral("4 cores"));
    }
}

// Charging or plugged in gives a success tint and the bolt accessory at any charge, yet
// plugged-but-not-charging still reads "On battery". On battery, 15 and below is danger, 16 to 30
// warning, and above 30 the accent colour. A known health percentage replaces the subtitle.
TEST_F(DashboardViewModelTest, BatteryCardTable)
{
    // Builds a present battery; health defaults to unknown, so only the "health known" row sets
    // it.
    const auto battery = [](int charge, bool charging, bool plugged, std::optional<int> health = std::nullopt) {
        BatteryInfo b;
        b.isPresent = true;
        b.chargePercent = charge;
        b.isCharging = charging;
        b.isPluggedIn = plugged;
        b.healthPercent = health;
        return std::optional<BatteryInfo>(b);
    };
    const struct {
        const char *name;
        std::optional<BatteryInfo> battery;
        QString value;
        QColor tint;
        QString subtitle;
        QString accessory;
    } cases[] = {
        {"charging at 5", battery(5, true, false), "5%", Theme::success(), "Charging", "bolt.fill"},
        {"plugged, not charging", battery(5, false, true), "5%", Theme::success(), "On battery", "bolt.fill"},
        {"15 on battery", battery(15, false, false), "15%", Theme::danger(), "On battery", ""},
        {"16 on battery", battery(16, false, false), "16%", Theme::warning(), "On battery", ""},
        {"30 on battery", battery(30, false, false), "30%", Theme::warning(), "On battery", ""},
        {"31 on battery", battery(31, false, false), "31%", Theme::current().accent, "On battery", ""},
        {"health known", battery(80, true, false, 87), "80%", Theme::success(), "Health 87%", "bolt.fill"},
        {"over full", battery(120, false, false), "120%", Theme::current().accent, "On battery", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap card = DashboardViewModel::batteryCard(c.battery);
        EXPECT_EQ(card["icon"].toString(), QStringLiteral("battery.100"));
        EXPECT_EQ(card["value"].toString(), c.value);
        EXPECT_EQ(card["tint"].value<QColor>(), c.tint);
        EXPECT_EQ(card["subtitle"].toString(), c.subtitle);
        EXPECT_EQ(card["accessory"].toString(), c.accessory);
        EXPECT_EQ(card["detail"].toString(), QStringLiteral("usageBar"));
        // The fraction is the charge over 100 without clamping, so 120% gives 1.2.
        EXPECT_DOUBLE_EQ(card["fraction"].toDouble(), c.battery->chargePercent / 100.0);
    }

    // isPresent is left at its default while a charge is set, to show that a charge alone does not
    // make a battery: both this and an empty optional must give the "No battery" card with an em
    // dash value.
    BatteryInfo absent;
    absent.chargePercent = 50;
    for (const auto &none : {std::optional<BatteryInfo>(), std::optional<BatteryInfo>(absent)}) {
        const QVariantMap card = DashboardViewModel::batteryCard(none);
        EXPECT_EQ(card["icon"].toString(), QStringLiteral("battery.slash"));
        EXPECT_EQ(card["value"].toString(), QString(QChar(0x2014)));
        EXPECT_EQ(card["subtitle"].toString(), QStringLiteral("No battery"));
        EXPECT_EQ(card["tint"].value<QColor>(), Theme::current().textTertiary);
        EXPECT_EQ(card["detail"].toString(), QStringLiteral("none"));
    }
}

// The count always appears; the space clause only for a positive byte count, with a singular "1
// byte" and decimal units (5,000,000,000 bytes is "5 GB").
TEST_F(DashboardViewModelTest, SummaryCountsEveryCardAndAddsSpaceFromOneByte)
{
    EXPECT_EQ(DashboardViewModel::summary(3, 0), QStringLiteral("Recommendations to review: 3."));
    EXPECT_EQ(DashboardViewModel::summary(3, -5), QStringLiteral("Recommendations to review: 3."));
    EXPECT_EQ(DashboardViewModel::summary(1, 1),
              QStringLiteral("Recommendations to review: 1. Space you can reclaim: 1 byte."));
    EXPECT_EQ(DashboardViewModel::summary(2, 5'000'000'000),
              QStringLiteral("Recommendations to review: 2. Space you can reclaim: 5 GB."));
}

// A healthy sample scores 100 with one recommendation that has no action section. Setting 6 GB
// reclaimable takes 12 off (88) and points that recommendation at cleanup with a warning tone.
TEST_F(DashboardViewModelTest, FollowsTheCentreAndTheReclaimableAmount)
{
    Nimbral::Test::FakeMetrics metrics;
    DashboardViewModel vm;
    vm.setAppState(metrics.state.get());

    SystemSnapshot healthy;
    healthy.diskTotal = 1000;
    healthy.diskFree = 900;
    healthy.memory.total = 8;
    metrics.publish(healthy);
    EXPECT_EQ(vm.score(), 100);
    EXPECT_EQ(vm.levelColor(), Theme::success());
    EXPECT_EQ(vm.levelText(), QStringLiteral("EXCELLENT"));
    ASSERT_EQ(vm.recommendations()->count(), 1);
    EXPECT_EQ(vm.recommendations()->get(0)["actionSection"].toString(), QString());
    // One sample: the history is too short for a chart.
    EXPECT_EQ(vm.statCards()->get(2)["values"].toList().size(), 1);

    metrics.state->setLastReclaimable(6'000'000'000);
    EXPECT_EQ(vm.score(), 88);
    EXPECT_EQ(vm.headline(), QStringLiteral("Your computer is in good shape"));
    const QVariantMap junk = vm.recommendations()->get(0);
    EXPECT_EQ(junk["actionSection"].toString(), QStringLiteral("cleanup"));
    EXPECT_EQ(junk["tone"].value<QColor>(), Theme::warning());

    SystemSnapshot busy = healthy;
    busy.diskFree = 50;
    busy.memoryPressure = 0.7;
    busy.cpuUsage = 0.9;
    metrics.publish(busy);
    // The 12 is the reclaimable deduction seen above and the 10 matches the memory-warning
    // deduction in the last test, which leaves 38 for the nearly full disk and the 90% CPU.
    EXPECT_EQ(vm.score(), 100 - 30 - 10 - 12 - 8);
    EXPECT_EQ(vm.levelColor(), Theme::danger());
    EXPECT_EQ(vm.recommendations()->get(0)["tone"].value<QColor>(), Theme::danger());
    EXPECT_EQ(vm.statCards()->get(2)["values"].toList().size(), 2);

    // The change is announced as animated; the flag holds while it is announced.
    bool animated = false;
    QObject::connect(metrics.state.get(), &AppState::sectionChanged,
                     [&] { animated = metrics.state->sectionChangeAnimated(); });
    vm.go(QStringLiteral("performance"));
    EXPECT_EQ(metrics.state->section(), AppSection::performance);
    EXPECT_TRUE(animated);
}

// The histories are filled to MetricsCenter::historyLimit with one identical sample before the
// view model attaches, so a repeated sample shifts nothing. Each step then lists the changes it
// expects: "row:role" for changed roles, or insert and remove ranges, together with the notify
// signals emitted.
TEST_F(DashboardViewModelTest, ASampleChangesOnlyTheRowsAndFiguresThatChanged)
{
    SystemSnapshot s;
    s.cpuUsage = 0.18;
    s.perCoreUsage = {0.2, 0.1};
    s.memory.total = 16'000'000'000;
    s.memory.used = 6'400'000'000;
    s.memoryPressure = 0.34;
    s.diskTotal = 1'000'000'000'000;
    s.diskFree = 600'000'000'000;
    BatteryInfo battery;
    battery.isPresent = true;
    battery.isCharging = true;
    battery.chargePercent = 82;
    s.battery = battery;
    Nimbral::Test::FakeMetrics metrics;
    // Full histories of one value: an unchanged sample leaves the charts as they are.
    for (qsizetype i = 0; i < MetricsCenter::historyLimit; ++i)
        metrics.publish(s);
    DashboardViewModel vm;
    vm.setAppState(metrics.state.get());
    Nimbral::Test::ModelChanges cards(vm.statCards());
    Nimbral::Test::ModelChanges recommendations(vm.recommendations());
    Nimbral::Test::NotifyRecorder notified(&vm);

    const struct {
        const char *name;
        std::function<void(SystemSnapshot &)> change;
        // Steps with no change function set this on the state instead of publishing a sample.
        std::optional<qint64> reclaimable; // set on the state instead of a sample
        QStringList cards;
        QStringList recommendations;
        QStringList notified;
    } steps[] = {
        {"the same sample", [](SystemSnapshot &) {}, {}, {}, {}, {}},
        {"CPU moves", [](SystemSnapshot &x) { x.cpuUsage = 0.25; }, {}, {"2:fraction", "2:value", "2:values"}, {}, {}},
        {"the same sample again: only the CPU chart moves on", [](SystemSnapshot &) {}, {}, {"2:values"}, {}, {}},
        {"the battery drains a percent",
         [](SystemSnapshot &x) { x.battery->chargePercent = 81; },
         {},
         {"2:values", "3:fraction", "3:value"},
         {},
         {}},
        {"memory pressure turns to a warning",
         [](SystemSnapshot &x) { x.memoryPressure = 0.65; },
         {},
         {"1:fraction", "1:tint", "1:value", "1:values", "2:values"},
         {"0:actionSection", "0:actionTitle", "0:detail", "0:systemImage", "0:title", "0:tone", "0:topic"},
         {"scoreChanged"}},
        {"a scan finds junk", nullptr, 6'000'000'000, {}, {"insert 1-1"}, {"levelChanged", "scoreChanged", "summaryChanged"}},
    };
    // Each step's expected lists follow from the sample. After CPU moves to 0.25, a repeated
    // sample still changes row 2's values, because the new 0.25 keeps moving through the chart
    // window. Row 2's values therefore keep appearing in the later sample steps too. The memory
    // warning rewrites every role of recommendation 0 and changes the score. Junk inserts a
    // recommendation at row 1 and touches no card.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // A null change marks the reclaimable step; the same snapshot is mutated and republished
        // for every other step.
        if (step.change) {
            step.change(s);
            metrics.publish(s);
        } else {
            metrics.state->setLastReclaimable(step.reclaimable);
        }
        EXPECT_EQ(cards.take(), step.cards);
        EXPECT_EQ(recommendations.take(), step.recommendations);
        EXPECT_EQ(notified.take(), step.notified);
    }
    // After the final step only the memory warning (10) and the reclaimable amount (12) are
    // deducted.
    EXPECT_EQ(vm.score(), 100 - 10 - 12);
    EXPECT_EQ(vm.statCards()->get(3)["value"].toString(), QStringLiteral("81%"));
}

} // namespace
} // namespace Nimbral
