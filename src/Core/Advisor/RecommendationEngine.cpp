/*
 * Scores one metrics snapshot by checking disk, memory, thermal, junk, battery and CPU rules in
 * that fixed order; every rule that fires adds a Deduction pairing its points with a localized
 * card. The score is 100 minus all points, the level comes from fixed thresholds, and cards are
 * then stable-sorted by severity. When no rule fires, a single all-good card costing zero points
 * is the report.
 */
#include "Advisor/RecommendationEngine.h"

#include "Support/LocalizedNames.h"

#include <QUuid>

#include <algorithm>

namespace Nimbral::RecommendationEngine {

namespace {

// Binary sizes: 2^30 bytes and five times that.
constexpr qint64 oneGiB = 1073741824;
constexpr qint64 fiveGiB = 5368709120;

struct Deduction {
    int points;
    Recommendation card;
};

// Each card gets a fresh random id; the battery and all-good cards pass no action, so both action
// members stay absent.
Recommendation card(Severity severity, QString title, QString detail, const char *systemImage,
                    std::optional<QString> actionTitle = std::nullopt,
                    std::optional<AppSection> actionSection = std::nullopt)
{
    return Recommendation{QUuid::createUuid(),     severity,    std::move(title), std::move(detail),
                          QString::fromLatin1(systemImage), std::move(actionTitle), actionSection};
}

// Thresholds are inclusive: 90 is excellent, 89 and 75 are good, 74 is fair, 54 is poor. The
// largest total deduction is 30+20+10+12+5+8 = 85, so the lowest score is 15.
HealthLevel levelFor(int score)
{
    if (score >= 90)
        return HealthLevel::excellent;
    if (score >= 75)
        return HealthLevel::good;
    if (score >= 55)
        return HealthLevel::fair;
    return HealthLevel::poor;
}

} // namespace

HealthReport evaluate(const SystemSnapshot &snapshot, qint64 reclaimableBytes, const Localizer &localizer)
{
    const auto L = [&](const char *key) { return localizer.L(QString::fromLatin1(key)); };
    const auto format = [&](const char *key, const QList<FormatArg> &args) {
        return localizer.format(QString::fromLatin1(key), args);
    };
    const QString clean = L("rec.action.clean");
    const QString manageProcesses = L("rec.action.manageProcesses");

    QList<Deduction> found;

    // Skipped when the total is under one byte, so no used fraction is taken of a zero-sized disk.
    // Above 0.9 costs 30 points; 0.8 up to 0.9 inclusive costs 15.
    if (snapshot.diskTotal >= 1) {
        const double fraction = diskUsedFraction(snapshot);
        const QString freeText = localizer.formatBytes(snapshot.diskFree);
        if (fraction > 0.9)
            found.append({30, card(Severity::critical, L("rec.diskFull.title"),
                                   format("rec.diskFull.detail", {freeText}), "internaldrive.fill", clean,
                                   AppSection::cleanup)});
        else if (fraction >= 0.8)
            found.append({15, card(Severity::warning, L("rec.diskLow.title"),
                                   format("rec.diskLow.detail", {freeText}), "internaldrive", clean,
                                   AppSection::cleanup)});
    }

    // Pressure above 0.8 costs 20; 0.6 up to 0.8 inclusive costs 10 and shows used against total
    // memory.
    if (snapshot.memoryPressure > 0.8)
        found.append({20, card(Severity::critical, L("rec.memHigh.title"), L("rec.memHigh.detail"),
                               "memorychip.fill", manageProcesses, AppSection::performance)});
    else if (snapshot.memoryPressure >= 0.6)
        found.append({10, card(Severity::warning, L("rec.memWarn.title"),
                               format("rec.memWarn.detail", {localizer.formatBytes(snapshot.memory.used),
                                                             localizer.formatBytes(snapshot.memory.total)}),
                               "memorychip", manageProcesses, AppSection::performance)});

    // Only the serious and critical thermal levels count.
    if (snapshot.thermal == ThermalLevel::serious || snapshot.thermal == ThermalLevel::critical)
        found.append({10, card(Severity::warning, L("rec.hot.title"),
                               format("rec.hot.detail", {localized(snapshot.thermal, localizer)}),
                               "thermometer.high", manageProcesses, AppSection::performance)});

    // Above 5 GiB costs 12; from 1 GiB up to exactly 5 GiB costs 5, so exactly 5 GiB takes the
    // small card.
    if (reclaimableBytes > fiveGiB)
        found.append({12, card(Severity::warning, format("rec.junkBig.title", {localizer.formatBytes(reclaimableBytes)}),
                               L("rec.junkBig.detail"), "trash.fill", clean, AppSection::cleanup)});
    else if (reclaimableBytes >= oneGiB)
        found.append({5, card(Severity::info, format("rec.junkSmall.title", {localizer.formatBytes(reclaimableBytes)}),
                              L("rec.junkSmall.detail"), "trash", clean, AppSection::cleanup)});

    // Needs a present battery with a known health value of 79 or less; an unknown condition is
    // shown as "Normal".
    if (snapshot.battery && snapshot.battery->isPresent && snapshot.battery->healthPercent
        && *snapshot.battery->healthPercent <= 79)
        found.append({5, card(Severity::info, format("rec.battery.title", {*snapshot.battery->healthPercent}),
                              format("rec.battery.detail",
                                     {snapshot.battery->condition.value_or(QStringLiteral("Normal"))}),
                              "battery.25")});

    // The limit is strict: usage of exactly 0.85 costs nothing.
    if (snapshot.cpuUsage > 0.85)
        found.append({8, card(Severity::warning, L("rec.cpu.title"), L("rec.cpu.detail"), "cpu.fill",
                              manageProcesses, AppSection::performance)});

    if (found.isEmpty())
        found.append({0, card(Severity::info, L("rec.allGood.title"), L("rec.allGood.detail"),
                              "checkmark.seal.fill")});

    // Example: disk at 0.85 used (15) and memory pressure 0.7 (10) give 100 - 25 = 75, which is
    // good.
    HealthReport report;
    report.score = 100;
    for (const Deduction &deduction : found) {
        report.score -= deduction.points;
        report.recommendations.append(deduction.card);
    }
    report.level = levelFor(report.score);
    // Cards with a larger raw severity value come first; cards of equal severity keep the rule
    // order above.
    std::stable_sort(report.recommendations.begin(), report.recommendations.end(),
                     [](const Recommendation &a, const Recommendation &b) {
                         return rawValue(a.severity) > rawValue(b.severity);
                     });
    return report;
}

} // namespace Nimbral::RecommendationEngine
