// The removal roads (clean to the Trash, remove for good, empty the Trash,
// shred) attacked with fixture homes: names that lead elsewhere through a
// link and "..", mounts inside items, folders swapped for links between the
// gate's check and the act, and items that exist but cannot be reached.
#include "Safety/PathSafety.h"
#include "Scanning/FileCleaner.h"
#include "Scanning/SecureEraser.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::snapshotTree;
using Nimbral::Test::TestEnvironment;

namespace {

QUrl url(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

CleanableItem itemAt(const QString &path, qint64 size = 10)
{
    return CleanableItem{QUuid::createUuid(), url(path), url(path).fileName(), size, true};
}

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QString home(const QString &relative)
{
    return TestEnvironment::home() + "/" + relative;
}

QString outside(const QString &relative)
{
    return TestEnvironment::outside() + "/" + relative;
}

// Which road an item is sent down.
enum class Road { trash, permanent, emptyTrash, shred };

const char *nameOf(Road road)
{
    switch (road) {
    case Road::trash:
        return "trash";
    case Road::permanent:
        return "permanent";
    case Road::emptyTrash:
        return "empty trash";
    case Road::shred:
        return "shred";
    }
    return "?";
}

// Sends one item down a road with that road's own gate; true when the road
// reports it removed.
bool send(Road road, const QString &path)
{
    if (road == Road::shred) {
        const SecureEraser::Result r = SecureEraser::performShred({url(path)}, PathSafety::isUserContentDeletable);
        EXPECT_EQ(r.shredded + r.failed.size(), 1);
        return r.shredded == 1;
    }
    const DeletionMethod method = road == Road::trash ? DeletionMethod::trash : DeletionMethod::deletePermanently;
    const CleanResult r = FileCleaner::performClean({itemAt(path)}, method);
    EXPECT_EQ(r.deletedCount + r.failed.size() + r.rejected.size(), 1) << path.toStdString();
    return r.deletedCount == 1;
}

class DeletionRoadsTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
};

} // namespace

// A name that climbs out of a linked folder with ".." is judged as written
// by nobody: every road refuses it and the file it would reach stays.
TEST_F(DeletionRoadsTest, DotDotAfterALinkReachesNothing)
{
    struct Case {
        Road road;
        const char *linkAt;   // relative to home
        const char *linkTo;   // relative to home
        const char *victim;   // relative to home: what the system would reach
        const char *asked;    // relative to home: the name handed to the road
    };
    const Case cases[] = {
        {Road::trash, ".cache/evil", "Documents/sub", "Documents/secret.txt", ".cache/evil/../secret.txt"},
        {Road::permanent, ".cache/evil", "Documents/sub", "Documents/secret.txt", ".cache/evil/../secret.txt"},
        {Road::emptyTrash, ".local/share/Trash/files/evil", "Documents/sub", "Documents/doc.txt",
         ".local/share/Trash/files/evil/../doc.txt"},
        {Road::shred, "Documents/evil", ".config/sub", ".config/app.conf", "Documents/evil/../app.conf"},
        {Road::permanent, ".cache/evil", "Documents/sub", "Documents/secret.txt", ".cache/./evil/../secret.txt"},
        {Road::trash, ".cache/evil", "Documents/sub", "Documents/kept.txt", ".cache/evil/.."},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        FixtureTree tree(TestEnvironment::home());
        tree.dir(QString::fromUtf8(c.linkTo));
        tree.fileWithContent(QString::fromUtf8(c.victim), "precious");
        tree.dir(".local/share/Trash/files");
        tree.symlink(QString::fromUtf8(c.linkAt), home(QString::fromUtf8(c.linkTo)));
        const QStringList before = snapshotTree(TestEnvironment::root());
        EXPECT_FALSE(send(c.road, home(QString::fromUtf8(c.asked)))) << nameOf(c.road) << " " << c.asked;
        EXPECT_EQ(snapshotTree(TestEnvironment::root()), before) << nameOf(c.road) << " " << c.asked;
    }
}

// The gate's second word comes just before the act; a folder swapped for a
// link at that very moment must not redirect the act.
TEST_F(DeletionRoadsTest, FolderSwappedForALinkAtTheLastCheckRedirectsNothing)
{
    for (Road road : {Road::trash, Road::permanent, Road::emptyTrash, Road::shred}) {
        TestEnvironment::reset();
        FixtureTree tree(TestEnvironment::home());
        const QString parent = road == Road::shred        ? home("Documents/box")
                               : road == Road::emptyTrash ? home(".local/share/Trash/files/box")
                                                          : home(".cache/box");
        const QString item = parent + "/victim";
        FixtureTree(parent).fileWithContent("victim", "junk");
        FixtureTree(TestEnvironment::outside()).fileWithContent("decoy/victim", "precious");
        int calls = 0;
        const auto swapOnLastCall = [&, road](const QUrl &u) {
            const bool allowed = road == Road::shred ? PathSafety::isUserContentDeletable(u) : FileCleaner::defaultGate(u);
            // The eraser asks once, the cleaner twice: swap on the last question.
            if (++calls == (road == Road::shred ? 1 : 2)) {
                EXPECT_EQ(::rename(QFile::encodeName(parent).constData(), QFile::encodeName(parent + ".away").constData()), 0);
                EXPECT_EQ(::symlink(QFile::encodeName(outside("decoy")).constData(), QFile::encodeName(parent).constData()), 0);
            }
            return allowed;
        };
        bool removed;
        if (road == Road::shred) {
            removed = SecureEraser::performShred({url(item)}, swapOnLastCall).shredded == 1;
        } else {
            const CleanResult r = FileCleaner::performClean(
                {itemAt(item)}, road == Road::trash ? DeletionMethod::trash : DeletionMethod::deletePermanently,
                swapOnLastCall);
            removed = r.deletedCount == 1;
            EXPECT_EQ(r.failed.size() + r.rejected.size(), removed ? 0 : 1);
        }
        EXPECT_FALSE(removed) << nameOf(road);
        EXPECT_EQ(contentOf(outside("decoy/victim")), "precious") << nameOf(road);
        EXPECT_EQ(contentOf(parent + ".away/victim"), "junk") << nameOf(road);
    }
}

// Something that exists but cannot be reached is a failure the user sees,
// never silently skipped.
TEST_F(DeletionRoadsTest, ExistingItemsThatCannotBeReachedAreFailures)
{
    FixtureTree tree(TestEnvironment::home());
    // A path longer than the system takes in one piece, built step by step.
    QString deep = home(".cache/deep");
    tree.dir(".cache/deep");
    const QByteArray segment(200, 'd');
    int fd = ::open(QFile::encodeName(deep).constData(), O_PATH | O_DIRECTORY);
    while (deep.size() < 4200) {
        deep += "/" + QString::fromLatin1(segment);
        ASSERT_EQ(::mkdirat(fd, segment.constData(), 0700), 0) << std::strerror(errno);
        const int next = ::openat(fd, segment.constData(), O_PATH | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    const int leafFd = ::openat(fd, "leaf", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leafFd, 0);
    ASSERT_EQ(::write(leafFd, "0123456789", 10), 10);
    ::close(leafFd);
    const QString leaf = deep + "/leaf";
    const CleanResult deepResult = FileCleaner::performClean({itemAt(leaf)}, DeletionMethod::deletePermanently);
    // Reachable piece by piece: removed, or at least reported.
    EXPECT_EQ(deepResult.deletedCount + deepResult.failed.size(), 1);
    if (deepResult.deletedCount == 1) {
        EXPECT_NE(::faccessat(fd, "leaf", F_OK, AT_SYMLINK_NOFOLLOW), 0);
    }
    ::close(fd);
    // The whole chain goes by descriptors, however long its paths.
    EXPECT_EQ(FileCleaner::performClean({itemAt(home(".cache/deep"))}, DeletionMethod::deletePermanently).deletedCount, 1);
    EXPECT_FALSE(exists(home(".cache/deep")));

    if (!TestEnvironment::permissionsEnforced())
        GTEST_SKIP() << "file permissions are not enforced for this user";
    tree.file(".cache/closed/inside/item", 10);
    ::chmod(QFile::encodeName(home(".cache/closed")).constData(), 0600); // listable, not searchable
    const QString hidden = home(".cache/closed/inside");
    const CleanResult r = FileCleaner::performClean({itemAt(hidden)}, DeletionMethod::deletePermanently);
    ::chmod(QFile::encodeName(home(".cache/closed")).constData(), 0700);
    EXPECT_EQ(r.failed, QList<QUrl>{url(hidden)});
    EXPECT_EQ(r.deletedCount, 0);
    EXPECT_TRUE(exists(home(".cache/closed/inside/item")));
}

// Mounts need a private mount namespace, which root can make here.
class DeletionRoadsMountTest : public DeletionRoadsTest {
protected:
    void SetUp() override
    {
        DeletionRoadsTest::SetUp();
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "cannot make a private mount namespace here (" << std::strerror(errno)
                         << "): mount cases need root or CAP_SYS_ADMIN";
    }
    void TearDown() override
    {
        for (auto it = m_mounts.crbegin(); it != m_mounts.crend(); ++it)
            ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
    }
    bool tmpfsAt(const QString &path)
    {
        QDir().mkpath(path);
        if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=1m") != 0)
            return false;
        m_mounts << path;
        return true;
    }
    bool bindAt(const QString &source, const QString &path)
    {
        QDir().mkpath(path);
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(path).constData(), nullptr, MS_BIND,
                    nullptr)
            != 0)
            return false;
        m_mounts << path;
        return true;
    }

private:
    QStringList m_mounts;
};

TEST_F(DeletionRoadsMountTest, NothingOnAnotherMountInsideAnItemIsTouched)
{
    struct Case {
        Road road;
        const char *item;      // relative to home
        const char *mountAt;   // relative to the item; empty: the item itself
        bool bind;             // a bind mount of a folder outside, else a fresh file system
    };
    const Case cases[] = {
        {Road::permanent, ".cache/app", "mnt", false},
        {Road::permanent, ".cache/app", "deep/er/bind", true},
        {Road::emptyTrash, ".local/share/Trash/files/box", "mnt", false},
        {Road::emptyTrash, ".local/share/Trash/files/box", "bind", true},
        {Road::shred, "Documents/box", "mnt", false},
        {Road::shred, "Documents/box", "bind", true},
        {Road::permanent, ".cache/mounted", "", true},
        {Road::shred, "Documents/mounted", "", true},
    };
    for (const Case &c : cases) {
        const QString item = home(QString::fromUtf8(c.item));
        FixtureTree(item).fileWithContent("own", "junk");
        const QString at = *c.mountAt ? item + "/" + QString::fromUtf8(c.mountAt) : item;
        QString held;
        if (c.bind) {
            FixtureTree(TestEnvironment::outside()).fileWithContent("data/kept", "precious");
            ASSERT_TRUE(bindAt(outside("data"), at)) << std::strerror(errno);
            held = outside("data/kept");
        } else {
            ASSERT_TRUE(tmpfsAt(at)) << std::strerror(errno);
            FixtureTree(at).fileWithContent("kept", "precious");
            held = at + "/kept";
        }
        EXPECT_FALSE(send(c.road, item)) << nameOf(c.road) << " " << c.item;
        EXPECT_EQ(contentOf(held), "precious") << nameOf(c.road) << " " << c.item;
        EXPECT_EQ(contentOf(at + "/kept"), "precious") << nameOf(c.road) << " " << c.item;
    }
}

// An item on another file system goes to that file system's own Trash,
// "$topdir/.Trash-$uid", with a record relative to the top folder.
TEST_F(DeletionRoadsMountTest, ItemOnAnotherFileSystemGoesToItsOwnTrash)
{
    const QString volume = TestEnvironment::tmp() + "/volume";
    ASSERT_TRUE(tmpfsAt(volume)) << std::strerror(errno);
    FixtureTree(volume).fileWithContent("sub/junk file", "junk");
    const CleanResult r = FileCleaner::performClean({itemAt(volume + "/sub")}, DeletionMethod::trash);
    EXPECT_EQ(r.deletedCount, 1);
    const QString trash = volume + "/.Trash-" + QString::number(::geteuid());
    EXPECT_EQ(contentOf(trash + "/files/sub/junk file"), "junk");
    const QByteArray record = contentOf(trash + "/info/sub.trashinfo");
    EXPECT_TRUE(record.startsWith("[Trash Info]\nPath=sub\nDeletionDate=")) << record.constData();
    EXPECT_FALSE(exists(home(".local/share/Trash/files/sub")));
}

// The gate's refusal is reported even for an item that has vanished.
TEST_F(DeletionRoadsTest, ARefusedItemThatHasVanishedIsStillRejected)
{
    const QString gone = home("Documents/gone.txt");
    const CleanResult r = FileCleaner::performClean({itemAt(gone)}, DeletionMethod::trash);
    EXPECT_EQ(r.rejected, QList<QUrl>{url(gone)});
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_EQ(r.deletedCount, 0);
}

// The gate compares names in one Unicode form, but the disk keeps the bytes
// it was given: an item whose name is stored decomposed is removed by its own
// bytes (never silently skipped), and a look-alike stored composed beside it
// stays.
TEST_F(DeletionRoadsTest, ANameStoredDecomposedIsRemovedByItsOwnBytes)
{
    const QString decomposed = QFile::decodeName("cafe\xCC\x81"); // e + combining acute
    const QString composed = QFile::decodeName("caf\xC3\xA9");
    ASSERT_NE(decomposed, composed);
    struct Case {
        Road road;
        const char *folder; // relative to home
    };
    const Case cases[] = {
        {Road::trash, ".cache/app"},
        {Road::permanent, ".cache/app"},
        {Road::emptyTrash, ".local/share/Trash/files"},
        {Road::shred, "Documents/box"},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        const QString folder = home(QString::fromUtf8(c.folder));
        FixtureTree(folder).fileWithContent(decomposed, "junk");
        FixtureTree(folder).fileWithContent(composed, "look-alike");
        EXPECT_TRUE(send(c.road, folder + "/" + decomposed)) << nameOf(c.road);
        EXPECT_FALSE(exists(folder + "/" + decomposed)) << nameOf(c.road);
        EXPECT_EQ(contentOf(folder + "/" + composed), "look-alike") << nameOf(c.road);
    }
}

// Every road takes a tree far deeper than a path can name, with few open
// descriptors; nothing is left behind and nothing is reported failed.
TEST_F(DeletionRoadsTest, TreesFarDeeperThanAPathAreRemovedOnEveryRoad)
{
    const struct {
        Road road;
        const char *item; // relative to home
    } cases[] = {
        {Road::trash, ".cache/deep"},
        {Road::permanent, ".cache/deep"},
        {Road::emptyTrash, ".local/share/Trash/files/deep"},
        {Road::shred, "Documents/deep"},
    };
    for (const auto &c : cases) {
        TestEnvironment::reset();
        const QString item = home(QString::fromUtf8(c.item));
        QDir().mkpath(item);
        int fd = ::open(QFile::encodeName(item).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (int level = 0; level < 600; ++level) {
            const int file = ::openat(fd, "junk", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(file, 0) << nameOf(c.road) << " level " << level << ": " << std::strerror(errno);
            ASSERT_EQ(::write(file, "junk", 4), 4) << nameOf(c.road) << " level " << level << ": " << std::strerror(errno);
            ::close(file);
            ASSERT_EQ(::mkdirat(fd, "level", 0700), 0) << std::strerror(errno);
            const int next = ::openat(fd, "level", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        ::close(fd);
        rlimit saved{};
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit tight = saved;
        tight.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &tight);
        EXPECT_TRUE(send(c.road, item)) << nameOf(c.road);
        EXPECT_FALSE(exists(item)) << nameOf(c.road);
        if (c.road == Road::trash) {
            // Moved whole; emptying the Trash then takes it for good.
            const QString trashed = home(".local/share/Trash/files/deep");
            EXPECT_TRUE(exists(trashed + "/level/level/junk"));
            EXPECT_TRUE(send(Road::emptyTrash, trashed));
            EXPECT_FALSE(exists(trashed));
        }
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }
}
