// Sizing a folder tree with FS::size.
//   fs_size_bench --make-tree DIR [ENTRIES]   build the synthetic tree (about
//                                   ENTRIES entries, 200,000 unless given)
//   fs_size_bench --size DIR        print FS::size of DIR once (for timing beside du -s)
//   NIMBRAL_BENCH_TREE=DIR fs_size_bench [benchmark flags]
#include "Support/FS.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSubFolders = 50;
constexpr int kFilesPerFolder = 98; // with its link, a leaf folder is 100 entries

// Mostly small files, a few large ones; space is allocated, not written.
off_t pickSize(std::mt19937 &rng)
{
    const int roll = std::uniform_int_distribution<int>(0, 999)(rng);
    if (roll < 300)
        return std::uniform_int_distribution<off_t>(0, 512)(rng);
    if (roll < 900)
        return std::uniform_int_distribution<off_t>(513, 16384)(rng);
    if (roll < 995)
        return std::uniform_int_distribution<off_t>(16385, 262144)(rng);
    return std::uniform_int_distribution<off_t>(262145, 4 << 20)(rng);
}

int makeTree(const std::string &root, long wanted)
{
    // 40 top folders make about 200,000 entries.
    const long topFolders = std::max(1L, wanted / (kSubFolders * 100L));
    std::mt19937 rng(20261214);
    if (::mkdir(root.c_str(), 0755) != 0) {
        std::perror(root.c_str());
        return 1;
    }
    long entries = 0;
    for (long t = 0; t < topFolders; ++t) {
        const std::string top = root + "/top" + std::to_string(t);
        ::mkdir(top.c_str(), 0755);
        ++entries;
        for (int s = 0; s < kSubFolders; ++s) {
            const std::string dir = top + "/sub" + std::to_string(s);
            ::mkdir(dir.c_str(), 0755);
            ++entries;
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const std::string file = dir + "/" + (f % 10 == 0 ? "." : "") + "file" + std::to_string(f);
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0)
                    continue;
                const off_t size = pickSize(rng);
                if (size > 0 && ::posix_fallocate(fd, 0, size) != 0)
                    (void)::ftruncate(fd, size);
                ::close(fd);
                ++entries;
            }
            // Some links: to a sibling folder and to the root (never followed).
            const std::string target = (s % 2 == 0) ? "../sub0" : root;
            if (::symlink(target.c_str(), (dir + "/link").c_str()) == 0)
                ++entries;
        }
    }
    std::printf("%ld entries under %s\n", entries, root.c_str());
    return 0;
}

QUrl benchTree()
{
    const char *tree = std::getenv("NIMBRAL_BENCH_TREE");
    return QUrl::fromLocalFile(QString::fromLocal8Bit(tree ? tree : "."));
}

void BM_FsSize(benchmark::State &state)
{
    const QUrl tree = benchTree();
    qint64 size = 0;
    for (auto _ : state) {
        size = Nimbral::FS::size(tree);
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_FsSize)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--make-tree") == 0)
        return makeTree(argv[2], argc == 4 ? std::atol(argv[3]) : 200'000);
    if (argc == 3 && std::strcmp(argv[1], "--size") == 0) {
        std::printf("%lld\n", static_cast<long long>(Nimbral::FS::size(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])))));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
