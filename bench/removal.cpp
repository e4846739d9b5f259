// Removal through the cleaner's own road (default gate, removal layer).
//   removal --make-tree DIR FILES   a tree of FILES small files in folders of 1,000
//   removal --remove DIR            removes DIR for good, as one item
//   removal --trash DIR             moves every entry of DIR to the Trash, one item each
//   removal --empty-trash           empties the Trash as Smart Cleanup does: its scan, then the clean
//   removal --make-trash DIR ITEMS  a Trash folder of ITEMS small files, each with its record
//   a last argument --told has each of them tell its progress, as a screen
//   showing it gets it, to weigh what that costs
// Run it inside a sandbox home (see removal_compare.sh): the default gate
// only allows places under $HOME/.cache and the like.
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Nimbral;

namespace {

int makeTree(const QByteArray &root, long files)
{
    if (::mkdir(root.constData(), 0700) != 0)
        return 1;
    const char content[] = "a small file of junk\n";
    for (long i = 0; i < files; ++i) {
        const QByteArray folder = root + "/d" + QByteArray::number(i / 1000);
        if (i % 1000 == 0 && ::mkdir(folder.constData(), 0700) != 0)
            return 1;
        const QByteArray file = folder + "/f" + QByteArray::number(i);
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ::write(fd, content, sizeof content - 1) < 0)
            return 1;
        ::close(fd);
    }
    return 0;
}

int makeTrash(const QByteArray &trash, long items)
{
    if (::mkdir(trash.constData(), 0700) != 0 || ::mkdir((trash + "/files").constData(), 0700) != 0
        || ::mkdir((trash + "/info").constData(), 0700) != 0)
        return 1;
    const char content[] = "a small file of junk\n";
    for (long i = 0; i < items; ++i) {
        const QByteArray name = "f" + QByteArray::number(i);
        const QByteArray record = "[Trash Info]\nPath=/home/someone/junk/" + name + "\nDeletionDate=2026-01-01T00:00:00\n";
        const int file = ::open((trash + "/files/" + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (file < 0 || ::write(file, content, sizeof content - 1) < 0)
            return 1;
        ::close(file);
        const int info = ::open((trash + "/info/" + name + ".trashinfo").constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (info < 0 || ::write(info, record.constData(), size_t(record.size())) < 0)
            return 1;
        ::close(info);
    }
    return 0;
}

CleanableItem itemAt(const QString &path)
{
    return CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(path), QUrl::fromLocalFile(path).fileName(), 1,
                         true};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // What a screen's relay keeps of each report: the last one.
    CleanProgressCallback told;
    double lastFraction = 0;
    QString lastName;
    if (argc > 2 && std::strcmp(argv[argc - 1], "--told") == 0) {
        --argc;
        told = [&](double fraction, const QString &name) {
            lastFraction = fraction;
            lastName = name;
        };
    }
    if (argc == 4 && std::strcmp(argv[1], "--make-tree") == 0)
        return makeTree(argv[2], std::atol(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--make-trash") == 0)
        return makeTrash(argv[2], std::atol(argv[3]));
    if (argc == 2 && std::strcmp(argv[1], "--empty-trash") == 0) {
        // As the automatic clean hands them on.
        const QList<CleanableItem> items = allItems(DiskScanner::performScan({CleanupKind::trash}, {}));
        const CleanResult result = FileCleaner::performClean(items, DeletionMethod::trash, {}, told);
        std::printf("%d\n", result.deletedCount);
        return result.failed.isEmpty() && result.rejected.isEmpty() && result.deletedCount == items.size() ? 0 : 1;
    }
    if (argc != 3)
        return 2;
    const QString target = QFile::decodeName(argv[2]);
    QList<CleanableItem> items;
    DeletionMethod method = DeletionMethod::deletePermanently;
    if (std::strcmp(argv[1], "--remove") == 0) {
        items.append(itemAt(target));
    } else if (std::strcmp(argv[1], "--trash") == 0) {
        method = DeletionMethod::trash;
        for (const QString &name : QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            items.append(itemAt(target + QLatin1Char('/') + name));
    } else {
        return 2;
    }
    const CleanResult result = FileCleaner::performClean(items, method, {}, told);
    if (!result.failed.isEmpty() || !result.rejected.isEmpty() || result.deletedCount != items.size()) {
        std::fprintf(stderr, "removed %d of %lld (failed %lld, refused %lld)\n", result.deletedCount,
                     qlonglong(items.size()), qlonglong(result.failed.size()), qlonglong(result.rejected.size()));
        return 1;
    }
    return 0;
}
