/*
 * Tests `RecommendationEngine::evaluate`, which turns a system snapshot and a count of reclaimable
 * bytes into a `HealthReport` with a score, a level and an ordered list of recommendation cards.
 * Table cases start from `healthy()`, change some fields, and compare the score, the level and the
 * cards' symbol names. A second test checks each card's localized title, detail, arguments and
 * action through an English `Localizer`. The remaining tests cover the all-good card, a battery
 * without a condition, and repeated evaluation giving the same report with new ids.
 */
#include "Advisor/RecommendationEngine.h"

#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>

using namespace Nimbral;
using Nimbral::Test::TestEnvironment;

namespace {

// 2^30 bytes; the reclaimable thresholds in the table fall exactly on 1 and 5 of these.
constexpr qint64 GiB = 1073741824;

Localizer english()
{
    // English only, with its settings file kept under `TestEnvironment::tmp()`.
    return Localizer({QStringLiteral("en")}, TestEnvironment::tmp() + QStringLiteral("/Nimbral.conf"));
}

// An idle machine with half its disk free and no battery.
SystemSnapshot healthy()
{
    // Each field sits below its threshold, so only what a case changes can raise a card: 10 % CPU,
    // 0.2 pressure, 50 % of the disk used, nominal heat and no battery.
    SystemSnapshot s;
    s.cpuUsage = 0.1;
    s.memoryPressure = 0.2;
    s.memory.total = 16'000'000'000;
    s.memory.used = 8'000'000'000;
    s.diskTotal = 1000;
    s.diskFree = 500;
    s.thermal = ThermalLevel::nominal;
    return s;
}

BatteryInfo battery(bool present, std::optional<int> health, std::optional<QString> condition = {})
{
    BatteryInfo b;
    b.isPresent = present;
    b.healthPercent = health;
    b.condition = condition;
    return b;
}

// reclaimable is passed to evaluate on its own because it is not part of the snapshot.
struct Case {
    const char *name;
    std::function<void(SystemSnapshot &)> change;
    qint64 reclaimable;
    int score;
    HealthLevel level;
    QStringList symbols; // the cards, in report order
};

// Compares cards by symbol name alone; the list keeps the report's order.
QStringList symbolsOf(const HealthReport &report)
{
    QStringList symbols;
    for (const Recommendation &r : report.recommendations)
        symbols << r.systemImage;
    return symbols;
}

// Symbol of the single card given when no rule fires.
const QString allGood = QStringLiteral("checkmark.seal.fill");

} // namespace

TEST(RecommendationEngineTest, ScoresLevelsAndCardOrderAtEveryBoundary)
{
    // nothing leaves `healthy()` as it is, while "a snapshot before the first sample" replaces it
    // with a default snapshot that must still score 100.
    const auto nothing = [](SystemSnapshot &) {};
    // Each helper returns a change to one field, so cases can combine them with all(), which
    // applies its changes in the order given.
    const auto disk = [](qint64 total, qint64 free) {
        return [=](SystemSnapshot &s) { s.diskTotal = total; s.diskFree = free; };
    };
    const auto pressure = [](double p) { return [=](SystemSnapshot &s) { s.memoryPressure = p; }; };
    const auto thermal = [](ThermalLevel t) { return [=](SystemSnapshot &s) { s.thermal = t; }; };
    const auto cpu = [](double c) { return [=](SystemSnapshot &s) { s.cpuUsage = c; }; };
    const auto withBattery = [](std::optional<BatteryInfo> b) { return [=](SystemSnapshot &s) { s.battery = b; }; };
    const auto all = [](std::initializer_list<std::function<void(SystemSnapshot &)>> changes) {
        std::vector<std::function<void(SystemSnapshot &)>> list(changes);
        return [=](SystemSnapshot &s) { for (const auto &c : list) c(s); };
    };
    using enum HealthLevel;

    // The table implies these deductions from 100: disk 80–90 % used 15 and over 90 % 30; pressure
    // 0.6–0.8 10 and above 0.8 20; serious or critical heat 10; reclaimable 1–5 GiB 5 and above 5
    // GiB 12; battery health under 80 5; CPU above 0.85 8. Levels: 90 and up excellent, 75–89
    // good, 55–74 fair, under 55 poor. For example, everything at once gives 100 − 30 − 20 − 10 −
    // 12 − 8 − 5 = 15, poor.
    const std::vector<Case> cases{
        {"idle and healthy", nothing, GiB - 1, 100, excellent, {allGood}},
        {"a snapshot before the first sample", [](SystemSnapshot &s) { s = {}; }, 0, 100, excellent, {allGood}},
        {"no disk total, whatever is free", disk(0, 5), 0, 100, excellent, {allGood}},
        {"more free than total counts as empty", disk(100, 200), 0, 100, excellent, {allGood}},
        // The share as df shows it, rounded up: 79.9 % reads as 80 %.
        {"disk used just under 0.8", disk(1000, 210), 0, 100, excellent, {allGood}},
        {"disk used a tenth under 0.8 reads as 0.8", disk(1000, 201), 0, 85, good, {"internaldrive"}},
        {"disk used exactly 0.8", disk(1000, 200), 0, 85, good, {"internaldrive"}},
        {"disk used exactly 0.9", disk(1000, 100), 0, 85, good, {"internaldrive"}},
        {"disk used just over 0.9", disk(1'000'000'000, 99'999'999), 0, 70, fair, {"internaldrive.fill"}},
        {"a full disk", disk(1000, 0), 0, 70, fair, {"internaldrive.fill"}},
        {"memory pressure 0.59", pressure(0.59), 0, 100, excellent, {allGood}},
        {"memory pressure exactly 0.6", pressure(0.6), 0, 90, excellent, {"memorychip"}},
        {"memory pressure exactly 0.8", pressure(0.8), 0, 90, excellent, {"memorychip"}},
        {"memory pressure 0.81", pressure(0.81), 0, 80, good, {"memorychip.fill"}},
        {"thermal fair", thermal(ThermalLevel::fair), 0, 100, excellent, {allGood}},
        {"thermal serious", thermal(ThermalLevel::serious), 0, 90, excellent, {"thermometer.high"}},
        {"thermal critical", thermal(ThermalLevel::critical), 0, 90, excellent, {"thermometer.high"}},
        {"junk exactly 1 GiB", nothing, GiB, 95, excellent, {"trash"}},
        {"junk exactly 5 GiB", nothing, 5 * GiB, 95, excellent, {"trash"}},
        {"junk one byte over 5 GiB", nothing, 5 * GiB + 1, 88, good, {"trash.fill"}},
        {"battery health 79", withBattery(battery(true, 79)), 0, 95, excellent, {"battery.25"}},
        {"battery health 80", withBattery(battery(true, 80)), 0, 100, excellent, {allGood}},
        {"battery health unknown", withBattery(battery(true, std::nullopt)), 0, 100, excellent, {allGood}},
        {"battery not present", withBattery(battery(false, 50)), 0, 100, excellent, {allGood}},
        {"CPU exactly 0.85", cpu(0.85), 0, 100, excellent, {allGood}},
        {"CPU 0.86", cpu(0.86), 0, 92, excellent, {"cpu.fill"}},
        // Equal severities keep the rule order: junk before battery.
        {"small junk and a weak battery", withBattery(battery(true, 60)), GiB, 90, excellent,
         {"trash", "battery.25"}},
        {"low disk and a memory warning", all({disk(1000, 150), pressure(0.7)}), 0, 75, good,
         {"internaldrive", "memorychip"}},
        {"low disk and big junk", disk(1000, 150), 6 * GiB, 73, fair, {"internaldrive", "trash.fill"}},
        {"low disk, high memory and heat", all({disk(1000, 150), pressure(0.9), thermal(ThermalLevel::serious)}),
         0, 55, fair, {"memorychip.fill", "internaldrive", "thermometer.high"}},
        {"full disk, big junk and a weak battery", all({disk(1000, 50), withBattery(battery(true, 70))}),
         6 * GiB, 53, poor, {"internaldrive.fill", "trash.fill", "battery.25"}},
        {"full disk, memory warning and busy CPU", all({disk(1000, 50), pressure(0.7), cpu(0.9)}), 0, 52, poor,
         {"internaldrive.fill", "memorychip", "cpu.fill"}},
        {"everything at once",
         all({disk(1000, 50), pressure(0.95), thermal(ThermalLevel::critical), withBattery(battery(true, 10)),
              cpu(1.0)}),
         10 * GiB, 15, poor,
         {"internaldrive.fill", "memorychip.fill", "thermometer.high", "trash.fill", "cpu.fill", "battery.25"}},
    };
    // 89, 74 and 54 cannot be reached with these deductions; 90/88, 75/73 and
    // 55/53 are the nearest scores on either side of each level threshold.

    const Localizer localizer = english();
    // Cards come by severity, strongest first, and otherwise in rule order: disk, memory, heat,
    // junk, CPU, battery. With low disk, high memory and heat, for example, the memory card leads
    // the disk warning.
    for (const Case &c : cases) {
        SystemSnapshot snapshot = healthy();
        c.change(snapshot);
        const HealthReport report = RecommendationEngine::evaluate(snapshot, c.reclaimable, localizer);
        EXPECT_EQ(report.score, c.score) << c.name;
        EXPECT_EQ(report.level, c.level) << c.name;
        EXPECT_EQ(symbolsOf(report), c.symbols) << c.name;
    }
}

TEST(RecommendationEngineTest, CardsCarryTheirTextsArgumentsAndActions)
{
    const Localizer localizer = english();
    SystemSnapshot s = healthy();
    s.diskTotal = 500'000'000'000;
    s.diskFree = 80'000'000'000; // 84 % used
    s.memoryPressure = 0.7;
    // Used and total memory both appear in the memory card's detail, used first.
    s.memory.used = 6'000'000'000;
    s.memory.total = 16'000'000'000;
    s.thermal = ThermalLevel::serious;
    // Health 71 raises the informational battery card, and the condition string goes into its
    // detail.
    s.battery = battery(true, 71, QStringLiteral("Service Recommended"));
    s.cpuUsage = 0.99;
    // 7000000000 bytes is above 5 GiB (5368709120), so the big-junk card with its size in the
    // title is chosen. Sizes are shown in decimal units: 7000000000 as "7 GB" and 80000000000 free
    // as "80 GB".
    const HealthReport report = RecommendationEngine::evaluate(s, 7'000'000'000, localizer);

    // Expected texts come from the same localizer and keys, so the test checks which key and
    // arguments each card uses rather than the English wording.
    const auto format = [&](const char *key, const QList<FormatArg> &args) {
        return localizer.format(QString::fromLatin1(key), args);
    };
    const auto L = [&](const char *key) { return localizer.L(QString::fromLatin1(key)); };
    struct Expected {
        Severity severity;
        QString title, detail, symbol;
        std::optional<QString> actionTitle;
        std::optional<AppSection> actionSection;
    };
    const QString clean = L("rec.action.clean");
    const QString manage = L("rec.action.manageProcesses");
    // Five warnings in rule order, then the informational battery card last, the only one without
    // an action.
    const std::vector<Expected> expected{
        {Severity::warning, L("rec.diskLow.title"), format("rec.diskLow.detail", {QStringLiteral("80 GB")}),
         "internaldrive", clean, AppSection::cleanup},
        {Severity::warning, L("rec.memWarn.title"),
         format("rec.memWarn.detail", {QStringLiteral("6 GB"), QStringLiteral("16 GB")}), "memorychip", manage,
         AppSection::performance},
        {Severity::warning, L("rec.hot.title"), format("rec.hot.detail", {QStringLiteral("Serious")}),
         "thermometer.high", manage, AppSection::performance},
        {Severity::warning, format("rec.junkBig.title", {QStringLiteral("7 GB")}), L("rec.junkBig.detail"),
         "trash.fill", clean, AppSection::cleanup},
        {Severity::warning, L("rec.cpu.title"), L("rec.cpu.detail"), "cpu.fill", manage, AppSection::performance},
        {Severity::info, format("rec.battery.title", {71}), format("rec.battery.detail", {"Service Recommended"}),
         "battery.25", std::nullopt, std::nullopt},
    };
    ASSERT_EQ(report.recommendations.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const Recommendation &r = report.recommendations.at(qsizetype(i));
        const Expected &e = expected[i];
        EXPECT_EQ(r.severity, e.severity) << i;
        EXPECT_EQ(r.title, e.title) << i;
        EXPECT_EQ(r.detail, e.detail) << i;
        EXPECT_EQ(r.systemImage, e.symbol) << i;
        EXPECT_EQ(r.actionTitle, e.actionTitle) << i;
        EXPECT_EQ(r.actionSection, e.actionSection) << i;
        // Every text is a real translation, and every argument found its place.
        static const QRegularExpression unfilled(QStringLiteral("%(\\d\\$)?[@dil]"));
        for (const QString &text : {r.title, r.detail}) {
            // A text still starting with "rec." is a key that got no translation.
            EXPECT_FALSE(text.startsWith(QStringLiteral("rec."))) << text.toStdString();
            EXPECT_FALSE(text.contains(unfilled)) << text.toStdString();
        }
    }
    EXPECT_TRUE(report.recommendations.at(5).title.contains(QStringLiteral("71"))) << "health in the title";
    // Checks where the arguments were placed: the used figure must come before the total.
    EXPECT_TRUE(report.recommendations.at(1).detail.indexOf(QStringLiteral("6 GB"))
                < report.recommendations.at(1).detail.indexOf(QStringLiteral("16 GB")))
        << "used before total";
}

TEST(RecommendationEngineTest, AllGoodCardAndMissingBatteryCondition)
{
    const Localizer localizer = english();
    // With nothing to report, exactly one informational card without an action is expected.
    HealthReport report = RecommendationEngine::evaluate(healthy(), 0, localizer);
    ASSERT_EQ(report.recommendations.size(), 1);
    const Recommendation &card = report.recommendations.first();
    EXPECT_EQ(card.severity, Severity::info);
    EXPECT_EQ(card.title, localizer.L(QStringLiteral("rec.allGood.title")));
    EXPECT_EQ(card.detail, localizer.L(QStringLiteral("rec.allGood.detail")));
    EXPECT_FALSE(card.actionTitle.has_value());
    EXPECT_FALSE(card.actionSection.has_value());

    SystemSnapshot weak = healthy();
    // Health 50 with no condition: only the battery card appears, since no all-good card is added
    // once a rule fires, and its detail falls back to "Normal".
    weak.battery = battery(true, 50);
    report = RecommendationEngine::evaluate(weak, 0, localizer);
    ASSERT_EQ(report.recommendations.size(), 1);
    EXPECT_EQ(report.recommendations.first().detail,
              localizer.format(QStringLiteral("rec.battery.detail"), QList<FormatArg>{QStringLiteral("Normal")}));
}

TEST(RecommendationEngineTest, SameInputSameReportExceptFreshIds)
{
    const Localizer localizer = english();
    SystemSnapshot s = healthy();
    // Disk 95 % used, CPU 0.9 and 2 GiB reclaimable give several cards to compare.
    s.diskFree = 50;
    s.cpuUsage = 0.9;
    const HealthReport a = RecommendationEngine::evaluate(s, 2 * GiB, localizer);
    const HealthReport b = RecommendationEngine::evaluate(s, 2 * GiB, localizer);
    ASSERT_EQ(a.recommendations.size(), b.recommendations.size());
    EXPECT_EQ(a.score, b.score);
    for (qsizetype i = 0; i < a.recommendations.size(); ++i) {
        EXPECT_EQ(a.recommendations[i].title, b.recommendations[i].title);
        EXPECT_EQ(a.recommendations[i].detail, b.recommendations[i].detail);
        // Texts and score must match, while each call hands each card a new, non-null id.
        EXPECT_NE(a.recommendations[i].id, b.recommendations[i].id);
        EXPECT_FALSE(a.recommendations[i].id.isNull());
    }
}
