// The Smart Cleanup scan of all seven kinds over a synthetic home folder.
//   cleanup_scan --make-home ROOT [FILES]   build ROOT/home and ROOT/tmp (about
//                                   FILES files, 200,000 unless given) and
//                                   print the folders the scan walks
//   cleanup_scan --scan ROOT        scan once with HOME=ROOT/home, TMPDIR=ROOT/tmp
//   NIMBRAL_BENCH_HOME=ROOT cleanup_scan [benchmark flags]
#include "Models/CleanupKind.h"
#include "Scanning/DiskScanner.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Where the files go, relative to ROOT, and how many folders of how many files.
struct Place {
    const char *folder;
    int apps;
    int subFolders;
    int filesPerFolder;
};
constexpr Place kPlaces[] = {
    {"home/.cache", 40, 25, 100},                           // 100,000
    {"home/.cache/google-chrome/Default", 1, 40, 100},      //   4,000
    {"home/Library/Caches", 30, 10, 100},                   //  30,000
    {"home/Library/Developer/Xcode/DerivedData", 10, 20, 100}, // 20,000
    {"home/Library/Logs", 20, 5, 100},                      //  10,000
    {"home/.local/share/Trash/files", 20, 10, 100},         //  20,000
    {"tmp", 16, 10, 100},                                   //  16,000
};
// The folders whose total `du -s` is compared with.
constexpr const char *kWalked[] = {"home/.cache", "home/Library/Caches", "home/Library/Developer/Xcode/DerivedData",
                                   "home/Library/Logs", "home/.local/share/Trash/files", "home/Downloads", "tmp"};

void mkdirs(const std::string &path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0755);
    }
}

// Mostly small files; space is allocated, not written.
off_t pickSize(std::mt19937 &rng)
{
    const int roll = std::uniform_int_distribution<int>(0, 999)(rng);
    if (roll < 300)
        return std::uniform_int_distribution<off_t>(1, 512)(rng);
    if (roll < 950)
        return std::uniform_int_distribution<off_t>(513, 16384)(rng);
    return std::uniform_int_distribution<off_t>(16385, 262144)(rng);
}

bool makeFile(const std::string &path, off_t size, time_t modified = 0)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    if (size > 0 && ::posix_fallocate(fd, 0, size) != 0)
        (void)::ftruncate(fd, size);
    ::close(fd);
    if (modified != 0) {
        const struct timeval times[2] = {{modified, 0}, {modified, 0}};
        ::utimes(path.c_str(), times);
    }
    return true;
}

int makeHome(const std::string &root, long wanted)
{
    std::mt19937 rng(20261214);
    long files = 0;
    for (const Place &place : kPlaces) {
        // The places hold 200,000 files as listed; other sizes scale the apps.
        const long apps = std::max(1L, std::lround(double(place.apps) * double(wanted) / 200'000.0));
        for (long a = 0; a < apps; ++a) {
            for (int s = 0; s < place.subFolders; ++s) {
                const std::string dir = root + "/" + place.folder + "/app" + std::to_string(a) + "/sub" + std::to_string(s);
                mkdirs(dir);
                for (int f = 0; f < place.filesPerFolder; ++f)
                    files += makeFile(dir + "/f" + std::to_string(f), pickSize(rng)) ? 1 : 0;
            }
        }
    }
    // Downloads: recent files stay, old ones are offered.
    const std::string downloads = root + "/home/Downloads";
    mkdirs(downloads);
    const time_t old = ::time(nullptr) - 200L * 86400;
    for (int f = 0; f < 200; ++f)
        files += makeFile(downloads + "/download" + std::to_string(f) + ".bin", pickSize(rng), f % 2 ? old : 0) ? 1 : 0;
    mkdirs(root + "/home/Documents");
    std::printf("%ld files under %s\n", files, root.c_str());
    return 0;
}

// Points the process at ROOT's home before anything reads the locations.
void useHome(const char *root)
{
    const std::string base(root);
    ::setenv("HOME", (base + "/home").c_str(), 1);
    ::setenv("TMPDIR", (base + "/tmp").c_str(), 1);
    for (const char *name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        ::unsetenv(name);
}

struct Totals {
    qint64 bytes = 0;
    qint64 items = 0;
};

Totals scanOnce()
{
    Totals totals;
    for (const Nimbral::CleanupCategory &category : Nimbral::DiskScanner::performScan(Nimbral::allCleanupKinds(), {})) {
        for (const Nimbral::CleanableItem &item : category.items) {
            totals.bytes += item.size;
            ++totals.items;
        }
    }
    return totals;
}

void BM_CleanupScan(benchmark::State &state)
{
    Totals totals;
    for (auto _ : state) {
        totals = scanOnce();
        benchmark::DoNotOptimize(totals.bytes);
    }
    state.counters["bytes"] = double(totals.bytes);
    state.counters["items"] = double(totals.items);
}
BENCHMARK(BM_CleanupScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--make-home") == 0) {
        const int made = makeHome(argv[2], argc == 4 ? std::atol(argv[3]) : 200'000);
        for (const char *folder : kWalked)
            std::printf("%s/%s\n", argv[2], folder);
        return made;
    }
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) {
        useHome(argv[2]);
        const Totals totals = scanOnce();
        std::printf("%lld bytes in %lld items\n", static_cast<long long>(totals.bytes),
                    static_cast<long long>(totals.items));
        return 0;
    }
    if (const char *root = std::getenv("NIMBRAL_BENCH_HOME"))
        useHome(root);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
