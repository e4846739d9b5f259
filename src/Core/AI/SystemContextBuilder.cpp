/*
 * Builds the SystemContext a model reads from one metrics snapshot, the recent CPU and memory
 * histories and the other collected records, passing each number through an AIUnits helper on the
 * way in. summarize reduces a history list to its mean and peak, and build then fills the document
 * section by section, copying optional inputs only when they are set. With `redact` on,
 * top-process names, disk names and the local findings are swapped through Redaction, which gets
 * the disk list for the findings. No state is kept between calls.
 */
#include "AI/SystemContextBuilder.h"

#include "AI/AIUnits.h"
#include "AI/Redaction.h"

#include <algorithm>

namespace Nimbral::SystemContextBuilder {

namespace {

// Mean and peak of one history, both zero when the history is empty.
struct HistorySummary {
    qint64 meanPercent = 0;
    qint64 peakPercent = 0;
};

HistorySummary summarize(const QList<double> &history)
{
    // Also keeps max_element from returning end() on an empty list, which would then be
    // dereferenced.
    if (history.isEmpty())
        return {};
    double sum = 0.0;
    for (double sample : history)
        sum += sample;
    // Example: history {0.2, 0.4, 0.9} gives sum 1.5, mean 0.5 and peak 0.9, and both go through
    // AIUnits::percent the same way as the live sample.
    const double peak = *std::max_element(history.cbegin(), history.cend());
    return {AIUnits::percent(sum / static_cast<double>(history.size())), AIUnits::percent(peak)};
}

} // namespace

SystemContext build(const SystemSnapshot &snapshot, const QList<double> &cpuHistory, const QList<double> &memHistory,
                    const QList<ProcessSample> &processes, const QList<DiskHealth> &disks,
                    const CleanupSummary &cleanup, std::optional<qint64> adwareCount,
                    std::optional<qint64> startupCount, const HealthReport &health,
                    const QList<AnomalyFlag> &localFindings, const QString &locale, bool redact)
{
    using namespace AIUnits;
    SystemContext context;
    context.locale = locale;
    context.redacted = redact;

    const HistorySummary cpuSummary = summarize(cpuHistory);
    // Aggregate order must follow the CPU fields: usage, core count, the three load averages
    // (indexes 0, 1, 2 for 1, 5 and 15 minutes), then history mean and peak; the core count is the
    // number of per-core entries in the snapshot.
    context.cpu = {percent(snapshot.cpuUsage),
                   static_cast<qint64>(snapshot.perCoreUsage.size()),
                   twoDecimals(snapshot.loadAverage[0]),
                   twoDecimals(snapshot.loadAverage[1]),
                   twoDecimals(snapshot.loadAverage[2]),
                   cpuSummary.meanPercent,
                   cpuSummary.peakPercent};

    const HistorySummary memSummary = summarize(memHistory);
    const MemoryBreakdown &memory = snapshot.memory;
    // Order must follow the Memory fields: total, used, app, wired, compressed, free, current
    // pressure, then history mean and peak.
    context.memory = {gigabytes(memory.total), gigabytes(memory.used),       gigabytes(memory.app),
                      gigabytes(memory.wired), gigabytes(memory.compressed), gigabytes(memory.free),
                      percent(snapshot.memoryPressure), memSummary.meanPercent, memSummary.peakPercent};

    context.disk = {gigabytes(snapshot.diskTotal), gigabytes(snapshot.diskFree),
                    qint64(diskUsedPercent(snapshot))};
    context.thermalState = toString(snapshot.thermal);
    context.uptime = formattedUptime(snapshot.uptime);

    // The battery section stays absent unless the snapshot has a battery that reports itself
    // present; health, cycle count and temperature are copied only when known, temperature rounded
    // to one decimal, and condition is copied as the same optional.
    if (snapshot.battery && snapshot.battery->isPresent) {
        const BatteryInfo &info = *snapshot.battery;
        SystemContext::Battery battery;
        battery.chargePercent = info.chargePercent;
        if (info.healthPercent)
            battery.healthPercent = *info.healthPercent;
        if (info.cycleCount)
            battery.cycleCount = *info.cycleCount;
        battery.condition = info.condition;
        if (info.temperatureC)
            battery.temperatureC = oneDecimal(*info.temperatureC);
        battery.charging = info.isCharging;
        context.battery = battery;
    }

    // Takes at most the first five processes in the order given, without sorting, so the caller's
    // order decides which count as top; redacted names are numbered from 1 by that position.
    for (qsizetype i = 0; i < std::min<qsizetype>(processes.size(), 5); ++i) {
        const ProcessSample &sample = processes.at(i);
        context.topProcesses.append({redact ? Redaction::processName(i + 1) : sample.name,
                                     rounded(sample.cpuPercent), megabytes(sample.memoryBytes)});
    }

    for (const DiskHealth &disk : disks) {
        // healthy is true when the SMART status contains "verified" in any letter case; the status
        // text itself is kept even when redacting.
        context.diskHealth.append({redact ? Redaction::diskName() : disk.name, disk.smartStatus,
                                   gigabytes(disk.totalBytes), disk.isInternal,
                                   disk.smartStatus.toLower().contains(QStringLiteral("verified"))});
    }

    // Reclaimable size and categories stay absent when the summary has none, which differs from a
    // present but empty category list.
    context.cleanup.scanned = cleanup.scanned;
    if (cleanup.reclaimableBytes)
        context.cleanup.reclaimableMB = megabytes(*cleanup.reclaimableBytes);
    if (cleanup.categories) {
        QList<SystemContext::Cleanup::Category> categories;
        for (const CleanupSummary::Entry &entry : *cleanup.categories)
            categories.append({toString(entry.kind), megabytes(entry.bytes), entry.items});
        context.cleanup.categories = categories;
    }

    // Counts pass through unchanged; nullopt marks them unknown and keeps them out of the JSON.
    context.adwareFindings = adwareCount;
    context.startupItems = startupCount;

    context.health.score = health.score;
    context.health.level = toString(health.level);
    // Only each recommendation's title is carried into the document, in the report's order.
    for (const Recommendation &recommendation : health.recommendations)
        context.health.ruleBasedFindings.append(recommendation.title);

    // Findings get the disk list so redaction can work on them alongside the disk names.
    context.localFindings = redact ? Redaction::flags(localFindings, disks) : localFindings;
    return context;
}

} // namespace Nimbral::SystemContextBuilder
