// Duplicate scan benchmark over a synthetic tree (see duplicate_scan_compare.sh).
//   duplicate_scan --make-tree DIR   builds the tree
//   NIMBRAL_DUP_TREE=DIR duplicate_scan [benchmark flags]   times a scan of it
#include "Scanning/DuplicateScanner.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Nimbral;

namespace {

// Fast deterministic bytes; the content only has to differ where we say so.
struct XorShift {
    quint64 state;
    quint64 next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    void fill(char *out, size_t length)
    {
        for (size_t i = 0; i < length; i += 8) {
            const quint64 v = next();
            std::memcpy(out + i, &v, std::min<size_t>(8, length - i));
        }
    }
};

// About 20,000 files and 2 GB in 200 folders: 40 distinct lengths between
// 66 KB and 134 KB (so every length bucket is large), four shared 64 KiB
// heads per length (so most same-length files agree in their head and differ
// later), and a third of all files are copies of others.
int makeTree(const QString &root)
{
    constexpr int folders = 200;
    constexpr int uniques = 13'334;
    constexpr int copies = 6'666;
    constexpr int lengths = 40;
    constexpr int headsPerLength = 4;
    constexpr qint64 head = 65'536;
    std::vector<qint64> sizes;
    for (int k = 0; k < lengths; ++k)
        sizes.push_back(66'000 + k * 68'000 / (lengths - 1));
    std::vector<std::vector<char>> heads(lengths * headsPerLength, std::vector<char>(head));
    XorShift random{0x9e3779b97f4a7c15ull};
    for (auto &h : heads)
        random.fill(h.data(), h.size());

    std::vector<QString> written;
    std::vector<char> buffer(200'000);
    const auto write = [&](const QString &path, const char *data, qint64 length) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data, length) != length) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    };
    for (int f = 0; f < folders; ++f)
        QDir().mkpath(QStringLiteral("%1/d%2").arg(root).arg(f, 3, 10, QLatin1Char('0')));
    for (int i = 0; i < uniques; ++i) {
        const int k = i % lengths;
        const qint64 size = sizes[size_t(k)];
        std::memcpy(buffer.data(), heads[size_t(k * headsPerLength + (i / lengths) % headsPerLength)].data(), head);
        random.fill(buffer.data() + head, size_t(size - head));
        const QString path = QStringLiteral("%1/d%2/u%3.bin").arg(root).arg(i % folders, 3, 10, QLatin1Char('0')).arg(i);
        write(path, buffer.data(), size);
        written.push_back(path);
    }
    for (int c = 0; c < copies; ++c) {
        const QString &source = written[size_t(random.next() % written.size())];
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray content = in.readAll();
        const QString path = QStringLiteral("%1/d%2/c%3.bin").arg(root).arg(int(random.next() % folders), 3, 10, QLatin1Char('0')).arg(c);
        write(path, content.constData(), content.size());
    }
    return 0;
}

void BM_DuplicateScan(benchmark::State &state)
{
    const char *tree = std::getenv("NIMBRAL_DUP_TREE");
    if (!tree) {
        state.SkipWithError("set NIMBRAL_DUP_TREE to a tree made with --make-tree");
        return;
    }
    const QUrl root = QUrl::fromLocalFile(QString::fromLocal8Bit(tree));
    qsizetype groups = 0;
    for (auto _ : state) {
        const QList<DuplicateGroup> found = DuplicateScanner::performScan(root, 1, {});
        groups = found.size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["groups"] = double(groups);
}
BENCHMARK(BM_DuplicateScan)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--make-tree") == 0)
        return makeTree(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
