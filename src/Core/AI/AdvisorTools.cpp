/*
 * Builds the advisor's tools, each with a name, description, input schema and a run function that
 * turns the sources' readings into small JSON objects for the model. Quick readings are answered
 * at once through ready futures. Blocking readers and scanners run on the scan pool through
 * offMainThread, and their JSON is built back on the main thread. The navigation and proposal
 * tools leave their outcome on the registry through a guarded pointer and never act themselves.
 */
#include "AI/AdvisorTools.h"

#include "AI/AIUnits.h"
#include "AI/Redaction.h"
#include "Advisor/RecommendationEngine.h"
#include "Support/WorkerPools.h"
#include "Support/MainThreadFuture.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent>

namespace Nimbral::AdvisorTools {

namespace {

using Tool = AIToolRegistry::Tool;
using namespace AIUnits;

// Runs `work` on the low-priority scan pool and `build` with its result on
// the main thread. The application object is the context, so the result is
// built even when the registry has been dropped meanwhile.
template <typename Work, typename Build>
QFuture<JSONValue> offMainThread(Work work, Build build)
{
    // The pool result comes back through onMainThread before build is chained, so build, and any
    // registry write inside it, runs on the main thread the registry is confined to.
    return onMainThread(QtConcurrent::run(WorkerPools::scans(), std::move(work)))
        .then(QCoreApplication::instance(), std::move(build));
}

// Lets tools that compute on the spot share the future-returning signature of the blocking ones.
QFuture<JSONValue> ready(JSONValue value) { return QtFuture::makeReadyFuture(std::move(value)); }

const JSONValue &emptyObject()
{
    // Built once on first use: an object schema with no properties, so the model calls these tools
    // with an empty object and their input is ignored.
    static const JSONValue schema = JSONValue::object(
        {{QStringLiteral("type"), QStringLiteral("object")}, {QStringLiteral("properties"), JSONValue::Object{}}});
    return schema;
}

Tool readOnly(const char *name, const char *description, std::function<QFuture<JSONValue>(const JSONValue &)> run)
{
    // Read-only tools are never mutating and all share the empty schema.
    return Tool{QString::fromUtf8(name), QString::fromUtf8(description), emptyObject(), false, std::move(run)};
}

JSONValue systemMetrics(const SystemSnapshot &snapshot)
{
    // Fractions become whole percentages and bytes become one-decimal gigabytes: a cpuUsage of
    // 0.437 gives 44, and 1610612736 used bytes gives 1.5. The core count is the length of the
    // per-core list.
    JSONValue::Object result{
        {QStringLiteral("cpuUsagePercent"), percent(snapshot.cpuUsage)},
        {QStringLiteral("coreCount"), qint64(snapshot.perCoreUsage.size())},
        {QStringLiteral("memoryPressurePercent"), percent(snapshot.memoryPressure)},
        {QStringLiteral("memoryUsedGB"), gigabytes(snapshot.memory.used)},
        {QStringLiteral("memoryTotalGB"), gigabytes(snapshot.memory.total)},
        {QStringLiteral("diskUsedPercent"), qint64(diskUsedPercent(snapshot))},
        {QStringLiteral("diskFreeGB"), gigabytes(snapshot.diskFree)},
        {QStringLiteral("thermalState"), toString(snapshot.thermal)},
        {QStringLiteral("uptime"), formattedUptime(snapshot.uptime)},
    };
    // When no battery is present the battery keys are left out rather than set to null, and health
    // is added only when the battery reports it.
    if (snapshot.battery && snapshot.battery->isPresent) {
        result.insert(QStringLiteral("batteryChargePercent"), qint64(snapshot.battery->chargePercent));
        if (snapshot.battery->healthPercent)
            result.insert(QStringLiteral("batteryHealthPercent"), qint64(*snapshot.battery->healthPercent));
    }
    return JSONValue(result);
}

JSONValue topProcesses(const QList<ProcessSample> &processes, bool redact)
{
    JSONValue::Array list;
    // Keeps at most eight entries, taken in the order given, which the sources keep busiest first.
    for (qsizetype i = 0; i < std::min<qsizetype>(processes.size(), 8); ++i) {
        const ProcessSample &sample = processes.at(i);
        // Redacted names take the 1-based rank, so the first process is named by
        // Redaction::processName(1). A memory of 524288000 bytes reads 500 MB.
        list.append(JSONValue::object({
            {QStringLiteral("name"), redact ? Redaction::processName(i + 1) : sample.name},
            {QStringLiteral("cpuPercent"), rounded(sample.cpuPercent)},
            {QStringLiteral("memoryMB"), megabytes(sample.memoryBytes)},
        }));
    }
    return JSONValue::object({{QStringLiteral("processes"), list}});
}

JSONValue diskHealth(const QList<DiskHealth> &disks, bool redact)
{
    JSONValue::Array list;
    for (const DiskHealth &disk : disks) {
        // Under redaction every disk gets the same Redaction::diskName() value, while the SMART
        // status is sent as read. healthy is true when the status contains verified in any case,
        // so Verified gives true.
        list.append(JSONValue::object({
            {QStringLiteral("name"), redact ? Redaction::diskName() : disk.name},
            {QStringLiteral("smartStatus"), disk.smartStatus},
            {QStringLiteral("totalGB"), gigabytes(disk.totalBytes)},
            {QStringLiteral("isInternal"), disk.isInternal},
            {QStringLiteral("healthy"), disk.smartStatus.toLower().contains(QStringLiteral("verified"))},
        }));
    }
    return JSONValue::object({{QStringLiteral("disks"), list}});
}

qint64 totalSize(const CleanupCategory &category)
{
    return FS::freedTogether(category.items);
}

JSONValue cleanupSummary(const QList<CleanupCategory> &categories)
{
    JSONValue::Array list;
    QList<CleanableItem> all;
    for (const CleanupCategory &category : categories) {
        const qint64 size = totalSize(category);
        // Items are pooled across categories so the total is measured once over all of them.
        // Adding the rounded per-category megabytes would drop each category's fraction: three
        // categories of 0.4 MB each read 0 apiece.
        all.append(category.items);
        list.append(JSONValue::object({
            {QStringLiteral("kind"), toString(category.kind)},
            {QStringLiteral("sizeMB"), megabytes(size)},
            {QStringLiteral("items"), qint64(category.items.size())},
        }));
    }
    return JSONValue::object({{QStringLiteral("reclaimableMB"), megabytes(FS::freedTogether(all))},
                              {QStringLiteral("categories"), list}});
}

JSONValue startupItems(const QList<StartupEntry> &entries, bool redact)
{
    JSONValue::Array list;
    for (const StartupEntry &entry : entries) {
        // Label and program each go through Redaction::userText when redaction is on, and count is
        // the full number of entries.
        list.append(JSONValue::object({
            {QStringLiteral("label"), redact ? Redaction::userText(entry.label) : entry.label},
            {QStringLiteral("program"), redact ? Redaction::userText(entry.program) : entry.program},
        }));
    }
    return JSONValue::object({{QStringLiteral("startupItems"), list}, {QStringLiteral("count"), qint64(entries.size())}});
}

JSONValue adwareFindings(const QList<ThreatFinding> &findings, bool redact)
{
    JSONValue::Array names;
    // Only the first five titles are named, while count covers all findings: twelve findings give
    // a count of 12 and five names.
    for (qsizetype i = 0; i < std::min<qsizetype>(findings.size(), 5); ++i)
        names.append(redact ? Redaction::userText(findings.at(i).title) : findings.at(i).title);
    return JSONValue::object({{QStringLiteral("count"), qint64(findings.size())}, {QStringLiteral("names"), names}});
}

JSONValue healthReport(const HealthReport &report)
{
    JSONValue::Array findings;
    // The model gets only each recommendation's title, beside the score and level.
    for (const Recommendation &recommendation : report.recommendations)
        findings.append(recommendation.title);
    return JSONValue::object({
        {QStringLiteral("score"), qint64(report.score)},
        {QStringLiteral("level"), toString(report.level)},
        {QStringLiteral("findings"), findings},
    });
}

std::optional<AppSection> resolveSection(const JSONValue &input)
{
    // The key is read before the object check. A non-object input or a non-string section gives no
    // section.
    const JSONValue section = input[QStringLiteral("section")];
    if (!input.isObject() || !section.isString())
        return std::nullopt;
    // The environment-name form is tried first, and the plain section name second.
    if (std::optional<AppSection> alias = appSectionFromEnvName(section.toString()))
        return alias;
    return appSectionFromString(section.toString());
}

// Proposals never stage downloads: the user's own files are not junk.
const QList<CleanupKind> &proposalKinds()
{
    static const QList<CleanupKind> kinds{CleanupKind::userCaches, CleanupKind::developerJunk,
                                          CleanupKind::browserData, CleanupKind::systemLogs,
                                          CleanupKind::trash,       CleanupKind::tempFiles};
    return kinds;
}

CleanupProposal makeProposal(const QList<CleanupCategory> &categories)
{
    CleanupProposal proposal;
    // Each call draws a new random id.
    proposal.id = QUuid::createUuid();
    for (const CleanupCategory &category : categories) {
        proposal.kinds.append(category.kind);
        proposal.items.append(category.items);
    }
    // The staged total is measured over all items together, like the scan summary's total.
    proposal.bytes = FS::freedTogether(proposal.items);
    return proposal;
}

JSONValue proposalResult(const CleanupProposal &proposal, const QList<CleanupCategory> &categories)
{
    JSONValue::Array list;
    for (const CleanupCategory &category : categories)
        list.append(JSONValue::object({{QStringLiteral("kind"), toString(category.kind)},
                                       {QStringLiteral("sizeMB"), megabytes(totalSize(category))}}));
    // requiresConfirmation is always true, and the note tells the model that nothing has been
    // deleted.
    return JSONValue::object({
        {QStringLiteral("requiresConfirmation"), true},
        {QStringLiteral("reclaimableMB"), megabytes(proposal.bytes)},
        {QStringLiteral("categories"), list},
        {QStringLiteral("note"), QStringLiteral("Awaiting explicit user confirmation; nothing has been deleted.")},
    });
}

} // namespace

QList<Tool> make(AIToolRegistry *registry, const AdvisorSources &sources)
{
    // Redaction is copied once here, so a later change to sources does not reach tools already
    // built.
    const bool redact = sources.redact;
    // The QPointer turns null when the registry is destroyed, so a late continuation skips its
    // write instead of touching a deleted object.
    const QPointer<AIToolRegistry> weakRegistry(registry);
    QList<Tool> tools;

    // Each tool captures its source callable by value, so the tools stay usable after sources goes
    // away. This tool reads the snapshot on every call.
    tools.append(readOnly("get_system_metrics",
                          "Current CPU, memory pressure, disk usage, thermal state, uptime and battery.",
                          [snapshot = sources.snapshot](const JSONValue &) { return ready(systemMetrics(snapshot())); }));

    tools.append(readOnly("list_top_processes", "The processes currently using the most CPU (name, CPU %, memory).",
                          [processes = sources.processes, redact](const JSONValue &) {
                              return ready(topProcesses(processes(), redact));
                          }));

    tools.append(readOnly("get_disk_health", "SMART status, size and internal/external flag for each physical drive.",
                          [read = sources.readDisks, redact](const JSONValue &) {
                              // Reading the disks blocks, so it runs on the scan pool and the JSON
                              // is built on the main thread.
                              return offMainThread(read, [redact](const QList<DiskHealth> &disks) {
                                  return diskHealth(disks, redact);
                              });
                          }));

    tools.append(readOnly("summarize_cleanup_scan",
                          "Run a cleanup scan and return reclaimable space totals per category (no deletion).",
                          [scan = sources.scanCleanup](const JSONValue &) {
                              // The summary scans allCleanupKinds(), whereas the proposal tool
                              // scans only proposalKinds().
                              return offMainThread([scan] { return scan(allCleanupKinds()); },
                                                   [](const QList<CleanupCategory> &categories) {
                                                       return cleanupSummary(categories);
                                                   });
                          }));

    tools.append(readOnly("list_startup_items", "User login agents (LaunchAgents) that start automatically at login.",
                          [list = sources.listStartupItems, redact](const JSONValue &) {
                              return offMainThread(list, [redact](const QList<StartupEntry> &entries) {
                                  return startupItems(entries, redact);
                              });
                          }));

    tools.append(readOnly("list_adware_findings",
                          "Scan known macOS adware/PUP signatures and return how many suspicious items were found.",
                          [scan = sources.scanAdware, redact](const JSONValue &) {
                              return offMainThread(scan, [redact](const QList<ThreatFinding> &findings) {
                                  return adwareFindings(findings, redact);
                              });
                          }));

    tools.append(readOnly("get_health_report",
                          "The app's deterministic 0\u2013100 health score, level and rule-based findings.",
                          [snapshot = sources.snapshot, reclaimable = sources.lastReclaimable](const JSONValue &) {
                              // An empty lastReclaimable function and an absent amount both count
                              // as zero reclaimable bytes.
                              const qint64 bytes = reclaimable ? reclaimable().value_or(0) : 0;
                              return ready(healthReport(RecommendationEngine::evaluate(snapshot(), bytes)));
                          }));

    // This is the only tool whose schema requires an argument, a string named section. It is not
    // marked mutating and only records a suggestion.
    tools.append(Tool{
        QStringLiteral("navigate_to_section"),
        QStringLiteral("Suggest taking the user to a Nimbral section. Provide a valid section id."),
        JSONValue::object({
            {QStringLiteral("type"), QStringLiteral("object")},
            {QStringLiteral("properties"),
             JSONValue::object({{QStringLiteral("section"), JSONValue::object({{QStringLiteral("type"), QStringLiteral("string")}})}})},
            {QStringLiteral("required"), JSONValue::array({QStringLiteral("section")})},
        }),
        false,
        [weakRegistry](const JSONValue &input) {
            const std::optional<AppSection> section = resolveSection(input);
            // An unresolved section answers ok false and leaves any earlier pending navigation in
            // place.
            if (!section)
                return ready(JSONValue::object(
                    {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("unknown section")}}));
            // With the registry gone, the tool still answers ok true but records nothing.
            if (weakRegistry)
                weakRegistry->setPendingNavigation(*section);
            return ready(JSONValue::object({{QStringLiteral("ok"), true}, {QStringLiteral("section"), toString(*section)}}));
        },
    });

    // This is the one mutating tool. It scans only proposalKinds() on the scan pool and builds the
    // proposal on the main thread.
    tools.append(Tool{
        QStringLiteral("propose_cleanup"),
        QStringLiteral("Stage a safe cleanup (caches/logs/temp/dev-junk/trash) for the user to confirm. "
                       "Never deletes by itself."),
        JSONValue::object(
            {{QStringLiteral("type"), QStringLiteral("object")}, {QStringLiteral("properties"), JSONValue::Object{}}}),
        true,
        [weakRegistry, scan = sources.scanCleanup](const JSONValue &) {
            return offMainThread([scan] { return scan(proposalKinds()); },
                                 [weakRegistry](const QList<CleanupCategory> &categories) {
                                     const CleanupProposal proposal = makeProposal(categories);
                                     // A new proposal replaces any pending one. With the registry
                                     // gone, the result is still returned but nothing is staged.
                                     if (weakRegistry)
                                         weakRegistry->setPendingProposal(proposal);
                                     return proposalResult(proposal, categories);
                                 });
        },
    });

    // This order becomes the order of the registry's specs.
    return tools;
}

} // namespace Nimbral::AdvisorTools
