// Duplicate scan over synthetic trees (see duplicate_scan_compare.sh).
//   duplicate_scan --make-tree KIND DIR   builds a tree: few-sizes, small-files or huge
//   duplicate_scan --scan DIR             prints the groups found, one path a line,
//                                         a blank line after each group
//   NIMBRAL_DUP_TREE=DIR duplicate_scan [benchmark flags]   times scans of a tree
#include "Scanning/DuplicateScanner.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

void writeFile(const QString &path, const std::function<void(QFile &)> &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    body(file);
    if (file.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

void writeBytes(const QString &path, const char *data, qint64 length)
{
    writeFile(path, [&](QFile &file) { file.write(data, length); });
}

QString folderOf(const QString &root, int index)
{
    const QString folder = QStringLiteral("%1/d%2").arg(root).arg(index, 4, 10, QLatin1Char('0'));
    QDir().mkpath(folder);
    return folder;
}

// Copies of files already written, picked at random.
void writeCopies(const QString &root, const std::vector<QString> &originals, int copies, int folders, XorShift &random)
{
    for (int c = 0; c < copies; ++c) {
        QFile in(originals[size_t(random.next() % originals.size())]);
        if (!in.open(QIODevice::ReadOnly))
            std::exit(1);
        const QByteArray content = in.readAll();
        writeBytes(QStringLiteral("%1/c%2.bin").arg(folderOf(root, int(random.next() % quint64(folders)))).arg(c),
                   content.constData(), content.size());
    }
}

// About 20,000 files and 2 GB in 200 folders: 40 distinct lengths between
// 66 KB and 134 KB (so every length bucket is large), four shared 64 KiB
// heads per length (so most same-length files agree in their head and differ
// later), and a third of all files are copies of others.
void makeFewSizes(const QString &root)
{
    constexpr int folders = 200, uniques = 13'334, copies = 6'666, lengths = 40, headsPerLength = 4;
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
    for (int i = 0; i < uniques; ++i) {
        const int k = i % lengths;
        const qint64 size = sizes[size_t(k)];
        std::memcpy(buffer.data(), heads[size_t(k * headsPerLength + (i / lengths) % headsPerLength)].data(), head);
        random.fill(buffer.data() + head, size_t(size - head));
        written.push_back(QStringLiteral("%1/u%2.bin").arg(folderOf(root, i % folders)).arg(i));
        writeBytes(written.back(), buffer.data(), size);
    }
    writeCopies(root, written, copies, folders, random);
}

// 300,000 files of 1 to 16 KiB in 1,000 folders: 2,000 distinct lengths, so
// about 150 files share each length, with random content; a tenth are copies.
void makeSmallFiles(const QString &root)
{
    constexpr int folders = 1'000, uniques = 270'000, copies = 30'000, lengths = 2'000;
    constexpr qint64 longest = 16'384;
    XorShift random{0x2545f4914f6cdd1dull};
    std::vector<QString> written;
    std::vector<char> buffer(longest);
    for (int i = 0; i < uniques; ++i) {
        const qint64 size = 1'024 + qint64(i % lengths) * (longest - 1'024) / (lengths - 1);
        random.fill(buffer.data(), size_t(size));
        written.push_back(QStringLiteral("%1/u%2.bin").arg(folderOf(root, i % folders)).arg(i));
        writeBytes(written.back(), buffer.data(), size);
    }
    writeCopies(root, written, copies, folders, random);
}

// Two equal files of 1 GiB.
void makeHuge(const QString &root)
{
    constexpr qint64 size = qint64(1) << 30, block = 1 << 20;
    std::vector<char> buffer(block);
    QDir().mkpath(root);
    for (const char *name : {"a.bin", "b.bin"}) {
        writeFile(root + QLatin1Char('/') + QLatin1String(name), [&](QFile &file) {
            XorShift random{11};
            for (qint64 offset = 0; offset < size; offset += block) {
                random.fill(buffer.data(), block);
                file.write(buffer.data(), block);
            }
        });
    }
}

int printGroups(const QString &root)
{
    const QList<DuplicateGroup> groups = DuplicateScanner::performScan(QUrl::fromLocalFile(root), 1, {}).groups;
    for (const DuplicateGroup &group : groups) {
        for (const DuplicateFile &file : group.files)
            std::printf("%s\n", QFile::encodeName(file.url.toLocalFile()).constData());
        std::printf("\n");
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
        const QList<DuplicateGroup> found = DuplicateScanner::performScan(root, 1, {}).groups;
        groups = found.size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["groups"] = double(groups);
}
BENCHMARK(BM_DuplicateScan)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--make-tree") == 0) {
        const QString kind = QString::fromLocal8Bit(argv[2]);
        const QString root = QString::fromLocal8Bit(argv[3]);
        if (kind == QLatin1String("few-sizes"))
            makeFewSizes(root);
        else if (kind == QLatin1String("small-files"))
            makeSmallFiles(root);
        else if (kind == QLatin1String("huge"))
            makeHuge(root);
        else
            return 2;
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0)
        return printGroups(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
