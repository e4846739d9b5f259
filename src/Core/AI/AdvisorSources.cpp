/*
 * Fills the advisor's sources for the running machine. The caller's live-value callables are moved
 * in, and the readers and scanners are bound to the application's own blocking calls, each run
 * afresh whenever a tool invokes it. listLoginAgents reads each login item file the reader lists
 * into a label and program pair.
 */
#include "AI/AdvisorSources.h"

#include "Apps/AdwareScanner.h"
#include "Apps/StartupItemsModel.h"
#include "Metrics/DiagnosticsReader.h"
#include "Platform/LaunchItemReader.h"
#include "Scanning/DiskScanner.h"
#include "Support/SettingsStore.h"

namespace Nimbral {

AdvisorSources AdvisorSources::system(std::function<SystemSnapshot()> snapshot,
                                      std::function<QList<ProcessSample>()> processes,
                                      std::function<std::optional<qint64>()> lastReclaimable)
{
    AdvisorSources sources;
    sources.snapshot = std::move(snapshot);
    sources.processes = std::move(processes);
    sources.lastReclaimable = std::move(lastReclaimable);
    sources.readDisks = [] { return DiagnosticsReader().readDisksBlocking(); };
    sources.scanCleanup = [](const QList<CleanupKind> &kinds) { return DiskScanner::performScan(kinds, {}); };
    sources.scanAdware = [] { return AdwareScanner::performScan({}); };
    sources.listStartupItems = [] { return listLoginAgents(); };
    // Redaction is read from the settings once, when the sources are built.
    sources.redact = SettingsStore::shared().aiRedactSensitive();
    return sources;
}

QList<StartupEntry> listLoginAgents()
{
    QList<StartupEntry> entries;
    for (const QString &file : LaunchItemReader::loginItemFiles()) {
        const StartupItem item = StartupItemsModel::readItem(file);
        // Every listed file gives an entry, whatever readItem managed to read from it.
        entries.append(StartupEntry{item.label, item.program});
    }
    return entries;
}

} // namespace Nimbral
