// The large-files walk from the command line (see large_files_vs_find.sh).
//   large_files --make-tree DIR [ENTRIES]   builds a tree of about ENTRIES
//                                      entries (200,000 unless given) with a
//                                      few files over 100 MiB
//   large_files --walk DIR MIN_MIB     prints the files of at least MIN_MIB
//                                      found by the walk, one path a line
#include "Scanning/LargeFileSearch.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

using namespace Nimbral;

namespace {

bool writeFile(const QByteArray &path, qint64 bytes, bool allocateOnly)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    if (allocateOnly) {
        // Blocks are reserved without writing them, so a big file costs no time.
        ok = ::posix_fallocate(fd, 0, bytes) == 0;
    } else if (bytes > 0) {
        char buffer[4096];
        std::memset(buffer, 'x', sizeof buffer);
        ok = ::write(fd, buffer, size_t(std::min<qint64>(bytes, sizeof buffer))) >= 0;
    }
    ::close(fd);
    return ok;
}

// Folders of 500 small files in two levels (400 of them make 200,000
// entries), plus a big file in every 33rd folder.
int makeTree(const QString &root, long entries)
{
    const long folders = std::max(1L, entries / 501);
    for (long top = 0; top * 20 < folders; ++top) {
        for (long sub = 0; sub < 20 && top * 20 + sub < folders; ++sub) {
            const QString folder = QStringLiteral("%1/d%2/s%3").arg(root).arg(top).arg(sub);
            if (!QDir().mkpath(folder))
                return 1;
            for (int f = 0; f < 500; ++f) {
                const QByteArray path = QStringLiteral("%1/f%2.txt").arg(folder).arg(f).toLocal8Bit();
                if (!writeFile(path, (f % 7) * 300, false))
                    return 1;
            }
            if ((top * 20 + sub) % 33 == 0) {
                const QByteArray big = QStringLiteral("%1/big.bin").arg(folder).toLocal8Bit();
                if (!writeFile(big, 120ll << 20, true))
                    return 1;
            }
        }
    }
    return 0;
}

int walk(const QString &root, qint64 minMiB)
{
    LargeFileSearch::Counters counters;
    std::atomic<bool> stop{false};
    LargeFileSearch::Request request;
    request.root = root;
    request.minBytes = minMiB << 20;
    request.gate = [](const QUrl &) { return true; };
    const QList<CleanableItem> found = LargeFileSearch::run(request, counters, stop);
    for (const CleanableItem &item : found)
        std::printf("%s\n", item.url.toLocalFile().toLocal8Bit().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--make-tree") == 0)
        return makeTree(QString::fromLocal8Bit(argv[2]), argc == 4 ? std::atol(argv[3]) : 200'000);
    if (argc == 4 && std::strcmp(argv[1], "--walk") == 0)
        return walk(QString::fromLocal8Bit(argv[2]), std::atoll(argv[3]));
    std::fprintf(stderr, "usage: large_files --make-tree DIR [ENTRIES] | --walk DIR MIN_MIB\n");
    return 2;
}
