// The figures that say what a removal frees, on a home that is a file system
// of its own: its free space tells exactly what left the disk. Each road
// offers a pick (its figure), removes it and says what it freed; both must be
// what the disk gained, for files with other names inside and outside the
// pick, sparse files and bind mounts inside a picked folder.
#include "Models/CleanupCategory.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/DuplicateScanner.h"
#include "Scanning/FileCleaner.h"
#include "Scanning/LargeFileSearch.h"
#include "Scanning/TreeWalk.h"
#include "Support/FS.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;

namespace {

constexpr qint64 kMB = 1024 * 1024;

QString home(const QString &relative)
{
    return TestEnvironment::home() + QLatin1Char('/') + relative;
}

qint64 freeBytes()
{
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(TestEnvironment::home()).constData(), &vfs) != 0)
        return -1;
    return qint64(vfs.f_bfree) * qint64(vfs.f_frsize);
}

void link(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).path());
    ASSERT_EQ(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0) << to.toStdString();
}

// A file `length` long holding one written block at its end.
void sparse(const QString &path, qint64 length, char fill = 'x')
{
    QDir().mkpath(QFileInfo(path).path());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(length)), 0);
    ASSERT_EQ(::pwrite(fd, &fill, 1, off_t(length - 1)), 1);
    ::close(fd);
}

// What a road shows before the removal, and says after it.
struct Figures {
    qint64 offered = -1;
    qint64 freed = -1;
};

enum class Road { trash, caches, duplicates, largeFiles };

const char *nameOf(Road road)
{
    switch (road) {
    case Road::trash: return "Smart Cleanup, Trash";
    case Road::caches: return "Smart Cleanup, caches";
    case Road::duplicates: return "Duplicates";
    case Road::largeFiles: return "Large Files";
    }
    return "";
}

// Where each road finds what it offers.
QString pickFolder(Road road)
{
    switch (road) {
    case Road::trash: return home(QStringLiteral(".local/share/Trash/files"));
    case Road::caches: return home(QStringLiteral(".cache"));
    case Road::duplicates: return home(QStringLiteral("Copies"));
    case Road::largeFiles: return home(QStringLiteral("Big"));
    }
    return {};
}

Figures cleanFound(const QList<CleanableItem> &items, DeletionMethod method)
{
    Figures figures;
    figures.offered = FS::freedTogether(items);
    figures.freed = FileCleaner::performClean(items, method, [](const QUrl &) { return true; }).freedFromDisk();
    return figures;
}

// Scans, shows the figure of all it offers, removes all of it and reports.
Figures run(Road road)
{
    const QString root = pickFolder(road);
    switch (road) {
    case Road::trash:
    case Road::caches: {
        const CleanupKind kind = road == Road::trash ? CleanupKind::trash : CleanupKind::userCaches;
        const QList<CleanupCategory> found = DiskScanner::performScan({kind}, {});
        QList<CleanableItem> items = allItems(found);
        for (CleanableItem &item : items)
            item.isSelected = true;
        Figures figures;
        figures.offered = found.isEmpty() ? 0 : found.first().selectedSize();
        figures.freed = cleanFound(items, DeletionMethod::deletePermanently).freed;
        return figures;
    }
    case Road::duplicates: {
        const DuplicateScanResult found = DuplicateScanner::performScan(QUrl::fromLocalFile(root), 1, {});
        QList<CleanableItem> items;
        qint64 offered = 0;
        for (DuplicateGroup group : found.groups) {
            // Every copy but the oldest: what the user may choose.
            for (qsizetype i = 1; i < group.files.size(); ++i)
                group.files[i].isSelected = true;
            offered += group.selectedBytes();
            for (const DuplicateFile &file : group.files.mid(1))
                items.append({QUuid::createUuid(), file.url, file.name, file.size, true, file.found, {}, file.shared});
        }
        Figures figures = cleanFound(items, DeletionMethod::deletePermanently);
        figures.offered = offered;
        return figures;
    }
    case Road::largeFiles: {
        LargeFileSearch::Counters counters;
        const std::atomic<bool> stop{false};
        QList<CleanableItem> items = LargeFileSearch::run({root, 1, 100, {}}, counters, stop);
        for (CleanableItem &item : items)
            item.isSelected = true;
        return cleanFound(items, DeletionMethod::deletePermanently);
    }
    }
    return {};
}

class RemovalFiguresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::reset();
        // Mounts made here are this thread's own: everything below runs on it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "cannot make a private mount namespace here (" << std::strerror(errno)
                         << "): a home of its own needs root or CAP_SYS_ADMIN";
        if (::mount("tmpfs", QFile::encodeName(TestEnvironment::home()).constData(), "tmpfs", 0, "size=256m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs home (" << std::strerror(errno) << ")";
        m_mounts << TestEnvironment::home();
        // The home's usual folders, now on the new file system.
        TestEnvironment::reset();
    }
    void TearDown() override
    {
        for (auto it = m_mounts.crbegin(); it != m_mounts.crend(); ++it)
            ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
        m_mounts.clear();
        TestEnvironment::reset();
    }
    bool bind(const QString &source, const QString &at)
    {
        QDir().mkpath(at);
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(at).constData(), nullptr, MS_BIND,
                    nullptr)
            != 0)
            return false;
        m_mounts << at;
        return true;
    }

    QStringList m_mounts;
};

enum class Shape {
    otherNameOutside, // a picked name of a file whose other name stays in ~/Documents
    bothNamesPicked,  // two picked names of one file
    sparse,           // a long file holding one block
    bindMountInside,  // a picked folder holding a bind mount of a folder outside
    fileBoundInside,  // a file outside bound over a name where the road looks
};

const char *nameOf(Shape shape)
{
    switch (shape) {
    case Shape::otherNameOutside: return "a name whose other name stays outside";
    case Shape::bothNamesPicked: return "both names of one file picked";
    case Shape::sparse: return "a sparse file";
    case Shape::bindMountInside: return "a bind mount inside a picked folder";
    case Shape::fileBoundInside: return "a file bound over a name inside";
    }
    return "";
}

TEST_F(RemovalFiguresTest, EveryFigureIsWhatLeavesTheDisk)
{
    const Road roads[] = {Road::trash, Road::caches, Road::duplicates, Road::largeFiles};
    const Shape shapes[] = {Shape::otherNameOutside, Shape::bothNamesPicked, Shape::sparse, Shape::bindMountInside,
                            Shape::fileBoundInside};
    for (const Road road : roads) {
        for (const Shape shape : shapes) {
            SCOPED_TRACE(std::string(nameOf(road)) + ", " + nameOf(shape));
            const QString pick = pickFolder(road);
            FixtureTree tree(TestEnvironment::home());
            const QString kept = home(QStringLiteral("Documents/kept"));
            // Duplicates needs an oldest copy that stays; Large Files finds
            // files only, so its folder is the one searched.
            const bool copies = road == Road::duplicates;
            const bool folders = road == Road::trash || road == Road::caches;
            const QString holder = folders ? pick + "/box" : pick;
            // The caches are offered folder by folder: each name in one of its own.
            const QString first = road == Road::caches ? pick + "/first" : pick;
            const QString second = road == Road::caches ? pick + "/second" : pick;
            if (copies)
                tree.file(QStringLiteral("Copies/oldest"), 3 * kMB);
            switch (shape) {
            case Shape::otherNameOutside:
                tree.file(QStringLiteral("Documents/kept"), 3 * kMB);
                link(kept, first + "/alias");
                break;
            case Shape::bothNamesPicked:
                link(tree.file(first.mid(TestEnvironment::home().size() + 1) + "/one", 3 * kMB), second + "/two");
                break;
            case Shape::sparse:
                sparse(first + "/hollow", 3 * kMB, '\0');
                if (copies) {
                    QFile::remove(pick + "/oldest");
                    sparse(pick + "/oldest", 3 * kMB, '\0');
                    sparse(pick + "/hollow2", 3 * kMB, '\0');
                }
                break;
            case Shape::bindMountInside: {
                tree.file(QStringLiteral("Documents/mounted/inner"), 3 * kMB);
                tree.file(holder.mid(TestEnvironment::home().size() + 1) + "/own", 3 * kMB);
                ASSERT_TRUE(bind(home(QStringLiteral("Documents/mounted")), holder + "/bound"));
                break;
            }
            case Shape::fileBoundInside: {
                // A copy of the oldest's content where Duplicates looks too.
                const QString source = tree.file(QStringLiteral("Documents/mounted/inner"), 3 * kMB);
                tree.file(holder.mid(TestEnvironment::home().size() + 1) + "/own", 3 * kMB);
                const QString at = tree.file(holder.mid(TestEnvironment::home().size() + 1) + "/file-bound", 0);
                ASSERT_EQ(::mount(QFile::encodeName(source).constData(), QFile::encodeName(at).constData(), nullptr,
                                  MS_BIND, nullptr),
                          0)
                    << std::strerror(errno);
                m_mounts << at;
                break;
            }
            }
            // A first removal keeps its own small records: made before the count.
            const QString warm = tree.file(QStringLiteral("Documents/warm"), 1);
            FileCleaner::performClean({{QUuid::createUuid(), QUrl::fromLocalFile(warm), QStringLiteral("warm"), 4096}},
                                      DeletionMethod::deletePermanently, [](const QUrl &) { return true; });
            ASSERT_FALSE(QFileInfo::exists(warm));
            const qint64 before = freeBytes();
            const Figures figures = run(road);
            const qint64 gained = freeBytes() - before;
            EXPECT_EQ(figures.offered, gained);
            EXPECT_EQ(figures.freed, gained);
            // What was not chosen is all still there.
            EXPECT_TRUE(QFileInfo::exists(home(QStringLiteral("Documents/mounted/inner")))
                        || (shape != Shape::bindMountInside && shape != Shape::fileBoundInside));
            EXPECT_TRUE(QFileInfo::exists(kept) || shape != Shape::otherNameOutside);
            TearDown();
            SetUp();
            if (IsSkipped())
                return;
        }
    }
}

// The measure itself, on picks a removal meets: an item that is a mount
// point, a file bound over a name inside a folder, a pick inside another,
// names spread over several items.
TEST_F(RemovalFiguresTest, TheMeasureFollowsTheRemover)
{
    FixtureTree tree(TestEnvironment::home());
    const QString outer = tree.file(QStringLiteral("Documents/outer"), kMB);
    tree.file(QStringLiteral("Documents/src/inner"), kMB);
    tree.file(QStringLiteral("pick/own"), kMB);
    tree.file(QStringLiteral("pick/file-bound"), 0);
    ASSERT_TRUE(bind(home(QStringLiteral("Documents/src")), home(QStringLiteral("mountpoint"))));
    // A file can be bound over a name too.
    ASSERT_EQ(::mount(QFile::encodeName(outer).constData(), QFile::encodeName(home("pick/file-bound")).constData(),
                      nullptr, MS_BIND, nullptr),
              0);
    m_mounts << home(QStringLiteral("pick/file-bound"));
    const QString three = tree.file(QStringLiteral("spread/a/three"), kMB);
    link(three, home(QStringLiteral("spread/b/three")));
    link(three, home(QStringLiteral("spread/c/three")));

    const struct {
        const char *name;
        QStringList picks;
        qint64 freed;
    } cases[] = {
        {"a bind mount point picked", {"mountpoint"}, 0},
        {"a file bound over a name inside", {"pick"}, kMB},
        {"a file inside a picked folder picked too", {"pick", "pick/own"}, kMB},
        {"the same pick twice", {"pick/own", "pick/own"}, kMB},
        {"two of three names", {"spread/a", "spread/b"}, 0},
        {"all three names, one pick holding two", {"spread/a", "spread/b/three", "spread/c"}, kMB},
        {"all three names through their parent", {"spread"}, kMB},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QUrl> urls;
        QList<FS::Footprint> footprints;
        for (const QString &pick : c.picks) {
            urls << QUrl::fromLocalFile(home(pick));
            footprints << FS::footprint(urls.last());
        }
        EXPECT_EQ(FS::freedBy(urls), c.freed);
        // Footprints alone know nothing of nesting: only picks apart from each other.
        if (!c.picks.contains(QStringLiteral("pick/own"))) {
            EXPECT_EQ(FS::freedTogether(footprints), c.freed);
        }
    }
    EXPECT_TRUE(FS::footprint(QUrl::fromLocalFile(home(QStringLiteral("spread/a/three")))).keptByOtherNames());
    EXPECT_FALSE(FS::footprint(QUrl::fromLocalFile(home(QStringLiteral("pick/own")))).keptByOtherNames());
}

// A folder's count of files, as the Shredder's confirmation gives it, leaves
// out what a bind mount inside shows: the shred never goes there.
TEST_F(RemovalFiguresTest, AFolderCountsNoFileBehindAMount)
{
    FixtureTree tree(TestEnvironment::home());
    tree.file(QStringLiteral("Documents/box/a"), 10);
    tree.file(QStringLiteral("Documents/box/deep/b"), 10);
    tree.file(QStringLiteral("Documents/elsewhere/c"), 10);
    tree.file(QStringLiteral("Documents/elsewhere/d"), 10);
    ASSERT_TRUE(bind(home(QStringLiteral("Documents/elsewhere")), home(QStringLiteral("Documents/box/deep/bound"))));
    const int fd = ::open(QFile::encodeName(home(QStringLiteral("Documents/box"))).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(countFilesBelow(fd), 2);
    ::close(fd);
}

} // namespace
