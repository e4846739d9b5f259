// The uninstaller's scan over a fixture of 300 application bundles and 5,000
// support entries (1,200 of them owned by the applications).
//   uninstaller_scan --make-fixture DIR   build the fixture (DIR must not exist)
//   uninstaller_scan --scan DIR           scan it once and print the time and counts
//   NIMBRAL_BENCH_UNINSTALLER=DIR uninstaller_scan [benchmark flags]
#include "Apps/AppUninstaller.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts the fixture is built from: support entries are numbered 0 to 4,999, and the first 300 × 4
// = 1,200 are the owned ones made per application, so the loop for gone applications starts at
// 1,200 and adds 3,800 more.
constexpr int kApps = 300;
constexpr int kEntries = 5000;
constexpr int kOwnedPerApp = 4; // 1,200 entries belong to an application

// Nine library roots. placesUnder pairs each index with a leftover kind, and makeFixture spreads
// gone entries over them by e % 9, so the order must stay the same in both places.
const char *const kRoots[] = {"Caches", "Application Support", "Preferences", "Logs", "Containers",
                              "Group Containers", "Saved Application State", "HTTPStorages", "WebKit"};

// Writes the text first, then reserves `size` bytes from offset 0 with posix_fallocate, which
// grows the file without writing its blocks. Size 0 leaves just the text, and empty text with size
// 0 leaves an empty file.
bool writeFile(const std::string &path, off_t size, const std::string &text = {})
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = text.empty() || ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (size > 0)
        ok = ok && ::posix_fallocate(fd, 0, size) == 0;
    ::close(fd);
    return ok;
}

// A minimal property list carrying the bundle identifier and an icon name; the same id also names
// the app's Caches, Application Support, Preferences and saved-state entries below.
std::string infoList(const std::string &id)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" + id + "</string>"
           "<key>CFBundleIconFile</key><string>icon</string></dict></plist>\n";
}

int makeFixture(const std::string &root)
{
    // mkdir fails on a path that already exists, which is reported through perror and stops the
    // build before anything is written.
    if (::mkdir(root.c_str(), 0755) != 0) {
        std::perror(root.c_str());
        return 1;
    }
    ::mkdir((root + "/Applications").c_str(), 0755);
    ::mkdir((root + "/Library").c_str(), 0755);
    for (const char *r : kRoots)
        ::mkdir((root + "/Library/" + r).c_str(), 0755);
    for (int a = 0; a < kApps; ++a) {
        // Forty vendor prefixes repeat across the 300 apps, while the app number keeps each id
        // distinct: a = 41 gives com.vendor1.app41.
        const std::string id = "com.vendor" + std::to_string(a % 40) + ".app" + std::to_string(a);
        const std::string bundle = root + "/Applications/App " + std::to_string(a) + ".app";
        ::mkdir(bundle.c_str(), 0755);
        ::mkdir((bundle + "/Contents").c_str(), 0755);
        ::mkdir((bundle + "/Contents/MacOS").c_str(), 0755);
        ::mkdir((bundle + "/Contents/Resources").c_str(), 0755);
        if (!writeFile(bundle + "/Contents/Info.plist", 0, infoList(id)))
            return 1;
        // Executable sizes grow by 1,000 bytes per app, from 200,000 for app 0 to 499,000 for app
        // 299, and resources res0 to res19 take 4 KiB up to 80 KiB.
        writeFile(bundle + "/Contents/MacOS/app", 200'000 + 1000 * a);
        for (int r = 0; r < 20; ++r)
            writeFile(bundle + "/Contents/Resources/res" + std::to_string(r), 4096 * (r + 1));
        // Owned entries: a folder in Caches and Application Support, a
        // preferences file and a saved state folder.
        const std::string lib = root + "/Library/";
        ::mkdir((lib + "Caches/" + id).c_str(), 0755);
        for (int f = 0; f < 10; ++f)
            writeFile(lib + "Caches/" + id + "/blob" + std::to_string(f), 65536);
        ::mkdir((lib + "Application Support/" + id).c_str(), 0755);
        writeFile(lib + "Application Support/" + id + "/db", 1 << 20);
        writeFile(lib + "Preferences/" + id + ".plist", 2048);
        ::mkdir((lib + "Saved Application State/" + id + ".savedState").c_str(), 0755);
        writeFile(lib + "Saved Application State/" + id + ".savedState/windows.plist", 4096);
    }
    // The rest: support items of applications that are gone, spread over the roots.
    for (int e = kApps * kOwnedPerApp; e < kEntries; ++e) {
        // Gone entries rotate over the roots and 97 tool prefixes: e = 1200 lands in Logs (1200 %
        // 9 = 3) as org.gone36.tool1200.data.
        const std::string dir = root + "/Library/" + kRoots[e % 9] + "/org.gone" + std::to_string(e % 97) + ".tool"
            + std::to_string(e) + ".data";
        ::mkdir(dir.c_str(), 0755);
        writeFile(dir + "/content", 8192);
    }
    std::printf("fixture: %d bundles, %d support entries under %s\n", kApps, kEntries, root.c_str());
    return 0;
}

Nimbral::UninstallerPlaces placesUnder(const QString &root)
{
    Nimbral::UninstallerPlaces places;
    places.applicationFolders = {root + QStringLiteral("/Applications")};
    // Kinds line up with kRoots by index, so Containers and Group Containers both count as
    // container, and HTTPStorages and WebKit both count as webData.
    const Nimbral::LeftoverKind kinds[] = {
        Nimbral::LeftoverKind::cache,     Nimbral::LeftoverKind::appSupport, Nimbral::LeftoverKind::preferences,
        Nimbral::LeftoverKind::logs,      Nimbral::LeftoverKind::container,  Nimbral::LeftoverKind::container,
        Nimbral::LeftoverKind::savedState, Nimbral::LeftoverKind::webData,   Nimbral::LeftoverKind::webData};
    for (int r = 0; r < 9; ++r)
        places.leftoverRoots.append({root + QStringLiteral("/Library/") + QString::fromLatin1(kRoots[r]), kinds[r], {}});
    // This machine's installed software answers to support items as in a
    // real scan: its desktop entries, programs, configuration and packages.
    const Nimbral::UninstallerPlaces standard = Nimbral::UninstallerPlaces::standard();
    // Only the application folders and leftover roots point into the fixture; these four lists
    // come from the host machine, so counts and times can differ between machines.
    places.desktopEntryFolders = standard.desktopEntryFolders;
    places.programFolders = standard.programFolders;
    places.systemConfigFolders = standard.systemConfigFolders;
    places.packageListFolders = standard.packageListFolders;
    return places;
}

int scanOnce(const QString &root)
{
    const Nimbral::UninstallerPlaces places = placesUnder(root);
    // Only performScan is timed; building the places and summing the leftovers stay outside the
    // measured span.
    QElapsedTimer clock;
    clock.start();
    const Nimbral::UninstallerScanResult result = Nimbral::AppUninstaller::performScan(places, {});
    const qint64 ms = clock.elapsed();
    qsizetype leftovers = 0;
    for (const Nimbral::InstalledApp &app : result.apps)
        leftovers += app.leftovers.size();
    std::printf("scan: %lld ms, %lld applications, %lld leftovers, %lld orphans\n", qint64(ms),
                qint64(result.apps.size()), qint64(leftovers), qint64(result.orphans.size()));
    return 0;
}

void BM_UninstallerScan(benchmark::State &state)
{
    const char *root = std::getenv("NIMBRAL_BENCH_UNINSTALLER");
    if (!root) {
        state.SkipWithError("set NIMBRAL_BENCH_UNINSTALLER to a fixture made with --make-fixture");
        return;
    }
    // The places are built once, outside the loop, so each iteration times only the scan;
    // DoNotOptimize keeps its result from being discarded.
    const Nimbral::UninstallerPlaces places = placesUnder(QString::fromLocal8Bit(root));
    for (auto _ : state)
        benchmark::DoNotOptimize(Nimbral::AppUninstaller::performScan(places, {}));
}
BENCHMARK(BM_UninstallerScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--make-fixture")
        return makeFixture(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--scan")
        return scanOnce(QString::fromLocal8Bit(argv[2]));
    // Any other command line goes to the benchmark library, which removes its own flags from argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
