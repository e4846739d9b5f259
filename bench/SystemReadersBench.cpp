// Cost of what the metrics centre does on its timer: one snapshot every two
// seconds, one process listing every four. Google Benchmark's CPU column is
// the figure that matters.
#include "Metrics/ProcessMonitor.h"
#include "Metrics/SystemMetrics.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

using namespace Nimbral;

void BM_Snapshot(benchmark::State &state)
{
    SystemMetrics metrics;
    metrics.snapshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(metrics.snapshot());
}
BENCHMARK(BM_Snapshot);

void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

// This machine has no battery and no thermal zones; a laptop has both. The
// real /proc with a laptop-like /sys: six thermal zones with three trips each,
// a battery, a mains adapter and a peripheral battery.
void BM_SnapshotLaptopSys(benchmark::State &state)
{
    QTemporaryDir sys;
    for (int z = 0; z < 6; ++z) {
        const QString zone = sys.path() + QStringLiteral("/class/thermal/thermal_zone%1/").arg(z);
        write(zone + QStringLiteral("temp"), "45000\n");
        const char *types[] = {"passive", "hot", "critical"};
        for (int t = 0; t < 3; ++t) {
            write(zone + QStringLiteral("trip_point_%1_type").arg(t), QByteArray(types[t]) + '\n');
            write(zone + QStringLiteral("trip_point_%1_temp").arg(t), QByteArray::number(80000 + t * 10000) + '\n');
        }
    }
    const QString ps = sys.path() + QStringLiteral("/class/power_supply/");
    write(ps + QStringLiteral("AC/type"), "Mains\n");
    write(ps + QStringLiteral("AC/online"), "1\n");
    for (const auto &[file, value] : std::initializer_list<std::pair<const char *, const char *>>{
             {"type", "Battery"}, {"present", "1"}, {"status", "Charging"}, {"capacity", "57"}, {"cycle_count", "321"},
             {"energy_full", "42000000"}, {"energy_full_design", "50000000"}, {"health", "Good"}, {"temp", "305"}})
        write(ps + QStringLiteral("BAT0/") + QLatin1String(file), QByteArray(value) + '\n');
    write(ps + QStringLiteral("hidpp_battery_0/type"), "Battery\n");
    write(ps + QStringLiteral("hidpp_battery_0/scope"), "Device\n");

    SystemMetrics::Sources sources;
    sources.sysRoot = sys.path();
    SystemMetrics metrics(sources);
    if (!metrics.snapshot().battery)
        state.SkipWithError("fixture battery not seen");
    for (auto _ : state)
        benchmark::DoNotOptimize(metrics.snapshot());
}
BENCHMARK(BM_SnapshotLaptopSys);

// Adds `extra` sleeping children so the listing walks a few hundred processes.
void BM_TopProcesses(benchmark::State &state)
{
    std::vector<pid_t> children;
    for (int i = 0; i < state.range(0); ++i) {
        pid_t pid = 0;
        char program[] = "/bin/sleep";
        char seconds[] = "600";
        char *argv[] = {program, seconds, nullptr};
        if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0)
            children.push_back(pid);
    }
    ProcessMonitor monitor;
    monitor.topProcesses(8);
    for (auto _ : state)
        benchmark::DoNotOptimize(monitor.topProcesses(8));
    state.counters["processes"] = double(QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size());

    for (pid_t pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(BM_TopProcesses)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
