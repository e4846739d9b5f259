// An object made again under a found or picked name, with the inode number
// of the one that went (ext4 hands a freed number straight back) and, for a
// file, its size and time put back, is not the object found or picked: the
// birth time tells them apart wherever the file system reports one. Each
// case runs on a fresh ext4 of its own, where the reuse is certain, and
// shows that it happened.
#include "Safety/PathSafety.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"
#include "Scanning/SecureEraser.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;

namespace {

QUrl url(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

bool reportsBirth(const QString &path)
{
    struct statx stx {};
    return ::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) == 0
        && (stx.stx_mask & STATX_BTIME);
}

// The home of these cases is a fresh ext4 disk of its own (its Trash on it
// too), mounted in a private mount namespace, which needs root.
class BirthTimeRoadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::reset();
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "cannot make a private mount namespace here (" << std::strerror(errno)
                         << "): an ext4 disk of its own needs root or CAP_SYS_ADMIN";
    }
    void TearDown() override { unmount(); }

    // A fresh ext4 with inodes of `inodeSize` bytes (128 leaves no room for
    // a birth time) mounted over home; the reason when it cannot be had.
    QString ext4Home(int inodeSize)
    {
        unmount();
        const QString image = TestEnvironment::root() + QStringLiteral("/home-%1.img").arg(inodeSize);
        QFile::remove(image);
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(32 << 20))
            return QStringLiteral("cannot make an image");
        file.close();
        QProcess mkfs;
        mkfs.setWorkingDirectory(QStringLiteral("/"));
        mkfs.start(QStringLiteral("mkfs.ext4"),
                   {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"), QString::number(inodeSize),
                    image});
        if (!mkfs.waitForFinished(120'000) || mkfs.exitCode() != 0)
            return QStringLiteral("mkfs.ext4 failed: ") + QString::fromLocal8Bit(mkfs.readAllStandardError());
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-o"), QStringLiteral("loop"), image, TestEnvironment::home()});
        if (!mount.waitForFinished(120'000) || mount.exitCode() != 0)
            return QStringLiteral("cannot mount a loop image here: ")
                + QString::fromLocal8Bit(mount.readAllStandardError());
        m_mounted = true;
        // The XDG folders again, now on the disk.
        TestEnvironment::reset();
        return {};
    }

    void unmount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(TestEnvironment::home()).constData(), MNT_DETACH);
        m_mounted = false;
    }

    FixtureTree home{TestEnvironment::home()};

private:
    bool m_mounted = false;
};

const CleanableItem *itemAt(const QList<CleanupCategory> &categories, const QString &path)
{
    for (const CleanupCategory &category : categories) {
        for (const CleanableItem &item : category.items) {
            if (item.url == url(path))
                return &item;
        }
    }
    return nullptr;
}

} // namespace

// A Shredder pick of a folder that a tool removes and makes again under its
// name before the click (it gets the old inode number back) is not
// shredded: the new files stay as they are and the row says the pick changed
// since it was picked. So is a pick of a file in it, though there the folder
// held since the pick keeps its number from being handed out again.
TEST_F(BirthTimeRoadsTest, AShredderPickWhoseFolderWasMadeAgainIsNotShredded)
{
    const struct {
        const char *label;
        const char *picked;
        bool numberComesBack;
    } cases[] = {{"the folder picked", "Work/export", true}, {"a file in it picked", "Work/export/report.csv", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        if (const QString why = ext4Home(256); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(reportsBirth(TestEnvironment::home()));
        home.fileWithContent(QStringLiteral("Work/export/report.csv"), "the exported report");
        home.fileWithContent(QStringLiteral("Work/export/chart.png"), "the exported chart");
        const QString folder = home.path(QStringLiteral("Work/export"));
        const ino_t was = statOf(folder).st_ino;
        const QString picked = home.path(QString::fromUtf8(c.picked));
        const QList<SecureEraser::Pick> picks{SecureEraser::pick(url(picked))};
        ASSERT_EQ(picks.first().failed, SecureEraser::Untouched::none);

        // The tool regenerates its export.
        Nimbral::Test::removeTree(folder);
        home.fileWithContent(QStringLiteral("Work/export/report.csv"), "the new report");
        home.fileWithContent(QStringLiteral("Work/export/chart.png"), "the new chart");
        if (c.numberComesBack) {
            ASSERT_EQ(statOf(folder).st_ino, was) << "the inode number was not reused: this case shows nothing";
        }

        const SecureEraser::Result r = SecureEraser::performShred(picks, &PathSafety::isUserContentDeletable);
        ASSERT_EQ(r.items.size(), 1);
        EXPECT_EQ(r.shredded, 0);
        EXPECT_FALSE(r.items.first().removed);
        EXPECT_EQ(r.items.first().shreddedFiles, 0);
        EXPECT_EQ(r.items.first().reason, SecureEraser::Untouched::changedSincePicked);
        EXPECT_EQ(contentOf(folder + "/report.csv"), "the new report");
        EXPECT_EQ(contentOf(folder + "/chart.png"), "the new chart");
    }
}

// A file the scan found, deleted and written again before the clean with
// the same size and its time copied (as cp -p, rsync -t or an unpacker do),
// holds the same inode number here: it is still not what the scan found, and
// stays.
TEST_F(BirthTimeRoadsTest, AFileWrittenAgainWithItsSizeAndTimeAfterTheScanIsNotMoved)
{
    if (const QString why = ext4Home(256); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QDateTime old = QDateTime::currentDateTime().addDays(-200);
    const QString iso = home.fileWithContent(QStringLiteral("Downloads/installer.iso"), QByteArray(4000, 'a'), old);
    const QList<CleanupCategory> found = DiskScanner::performScan({CleanupKind::downloads}, {});
    const CleanableItem *item = itemAt(found, iso);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(reportsBirth(iso));

    const struct stat before = statOf(iso);
    ASSERT_EQ(::unlink(QFile::encodeName(iso).constData()), 0);
    home.fileWithContent(QStringLiteral("Downloads/installer.iso"), QByteArray(4000, 'b'));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(iso).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    const struct stat after = statOf(iso);
    ASSERT_EQ(after.st_ino, before.st_ino) << "the inode number was not reused: this case shows nothing";
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

    const CleanResult r = FileCleaner::performClean({*item}, DeletionMethod::trash);
    EXPECT_EQ(r.deletedCount, 0);
    EXPECT_EQ(r.changed, QList<QUrl>{item->url});
    EXPECT_EQ(contentOf(iso), QByteArray(4000, 'b'));
    EXPECT_TRUE(QDir(home.path(QStringLiteral(".local/share/Trash/files"))).isEmpty());
}

// A folder found or picked, replaced by a file that takes its inode number,
// is not removed, whether or not the file system reports birth times (with
// 128-byte inodes ext4 has none, and the type alone tells them apart).
TEST_F(BirthTimeRoadsTest, AFolderReplacedByAFileReusingItsInodeIsNotRemoved)
{
    const struct {
        const char *label;
        int inodeSize;
        bool birth;
    } systems[] = {{"ext4 with birth times", 256, true}, {"ext4 without birth times", 128, false}};
    for (const auto &fs : systems) {
        SCOPED_TRACE(fs.label);
        if (const QString why = ext4Home(fs.inodeSize); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_EQ(reportsBirth(TestEnvironment::home()), fs.birth);

        // The cleaner, with what the scan found.
        home.file(QStringLiteral(".cache/app/blob"), 4000);
        const QString cache = home.path(QStringLiteral(".cache/app"));
        const QList<CleanupCategory> found = DiskScanner::performScan({CleanupKind::userCaches}, {});
        const CleanableItem *item = itemAt(found, cache);
        ASSERT_NE(item, nullptr);
        const ino_t cacheWas = statOf(cache).st_ino;
        Nimbral::Test::removeTree(cache);
        home.fileWithContent(QStringLiteral(".cache/app"), "a file now");
        ASSERT_EQ(statOf(cache).st_ino, cacheWas) << "the inode number was not reused: this case shows nothing";
        const CleanResult r = FileCleaner::performClean({*item}, DeletionMethod::trash);
        EXPECT_EQ(r.deletedCount, 0);
        EXPECT_EQ(r.changed, QList<QUrl>{item->url});
        EXPECT_EQ(contentOf(cache), "a file now");

        // The Shredder, with what was picked.
        home.fileWithContent(QStringLiteral("Work/box/notes.txt"), "picked notes");
        const QString box = home.path(QStringLiteral("Work/box"));
        const QList<SecureEraser::Pick> picks{SecureEraser::pick(url(box))};
        const ino_t boxWas = statOf(box).st_ino;
        Nimbral::Test::removeTree(box);
        home.fileWithContent(QStringLiteral("Work/box"), "a file now");
        ASSERT_EQ(statOf(box).st_ino, boxWas) << "the inode number was not reused: this case shows nothing";
        const SecureEraser::Result shred = SecureEraser::performShred(picks, &PathSafety::isUserContentDeletable);
        ASSERT_EQ(shred.items.size(), 1);
        EXPECT_EQ(shred.shredded, 0);
        EXPECT_EQ(shred.items.first().reason, SecureEraser::Untouched::changedSincePicked);
        EXPECT_EQ(contentOf(box), "a file now");
    }
}
