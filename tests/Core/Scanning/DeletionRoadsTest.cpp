// The removal roads (clean to the Trash, remove for good, empty the Trash,
// shred) attacked with fixture homes: names that lead elsewhere through a
// link and "..", mounts inside items, folders swapped for links between the
// gate's check and the act, and items that exist but cannot be reached.
#include "Safety/PathSafety.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"
#include "Scanning/SecureEraser.h"
#include "Support/AutoClean.h"
#include "Support/Localizer.h"

#include "FixtureTree.h"
#include "SystemCallRacer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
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
// link at that very moment, the item's own folder or one further up, must
// not redirect the act.
TEST_F(DeletionRoadsTest, FolderSwappedForALinkAtTheLastCheckRedirectsNothing)
{
    for (const int level : {1, 2}) {
        for (Road road : {Road::trash, Road::permanent, Road::emptyTrash, Road::shred}) {
            TestEnvironment::reset();
            const QString base = road == Road::shred        ? home("Documents")
                                 : road == Road::emptyTrash ? home(".local/share/Trash/files")
                                                            : home(".cache");
            const QString item = base + "/grand/box/victim";
            // The folder swapped, and the decoy standing where its link leads.
            const QString swapped = level == 1 ? base + "/grand/box" : base + "/grand";
            const QString decoyVictim = level == 1 ? outside("decoy/victim") : outside("decoy/box/victim");
            FixtureTree(base).fileWithContent("grand/box/victim", "junk");
            FixtureTree(TestEnvironment::root()).fileWithContent(decoyVictim.mid(TestEnvironment::root().size() + 1),
                                                                 "precious");
            int calls = 0;
            const auto swapOnLastCall = [&, road](const QUrl &u) {
                const bool allowed =
                    road == Road::shred ? PathSafety::isUserContentDeletable(u) : FileCleaner::defaultGate(u);
                // The eraser asks once, the cleaner twice: swap on the last question.
                if (++calls == (road == Road::shred ? 1 : 2)) {
                    EXPECT_EQ(::rename(QFile::encodeName(swapped).constData(),
                                       QFile::encodeName(swapped + ".away").constData()),
                              0);
                    EXPECT_EQ(::symlink(QFile::encodeName(outside("decoy")).constData(),
                                        QFile::encodeName(swapped).constData()),
                              0);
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
            const QString away = level == 1 ? swapped + ".away/victim" : swapped + ".away/box/victim";
            EXPECT_FALSE(removed) << nameOf(road) << " level " << level;
            EXPECT_EQ(contentOf(decoyVictim), "precious") << nameOf(road) << " level " << level;
            EXPECT_EQ(contentOf(away), "junk") << nameOf(road) << " level " << level;
        }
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
    void TearDown() override { unmountAll(); }
    void unmountAll()
    {
        for (auto it = m_mounts.crbegin(); it != m_mounts.crend(); ++it)
            ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
        m_mounts.clear();
    }
    // A small ext4 disk of its own (an image on a loop device), as a USB
    // stick or a second disk would be.
    bool diskAt(const QString &path, const QStringList &mkfsOptions = {})
    {
        const QString image = TestEnvironment::outside() + "/disk-" + QString::number(m_mounts.size()) + ".img";
        QDir().mkpath(path);
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(4 << 20))
            return false;
        file.close();
        QProcess mkfs;
        mkfs.start(QStringLiteral("mkfs.ext4"), QStringList{QStringLiteral("-q"), QStringLiteral("-F")} + mkfsOptions + QStringList{image});
        if (!mkfs.waitForFinished(60000) || mkfs.exitCode() != 0)
            return false;
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, path});
        if (!mount.waitForFinished(60000) || mount.exitCode() != 0)
            return false;
        m_mounts << path;
        return true;
    }
    bool tmpfsAt(const QString &path, const char *size = "1m")
    {
        QDir().mkpath(path);
        if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, (QByteArray("size=") + size).constData())
            != 0)
            return false;
        m_mounts << path;
        return true;
    }
    // The disks live outside the cleaning bases: the Trash is under test, not the gate.
    static bool anywhere(const QUrl &) { return true; }
    bool bindAt(const QString &source, const QString &path)
    {
        struct stat st;
        if (::stat(QFile::encodeName(source).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            QDir().mkpath(path);
        else if (!exists(path))
            FixtureTree(TestEnvironment::root()).file(path.mid(TestEnvironment::root().size() + 1));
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

// A single file bind-mounted over a name (an administrator's bind of a file
// kept elsewhere) shares the device of the folder around it, but not its
// mount: it is never opened for writing, never unlinked, never moved.
TEST_F(DeletionRoadsMountTest, AFileBindMountIsNeverWrittenNorRemoved)
{
    const struct {
        Road road;
        const char *item;    // relative to home
        const char *mountAt; // relative to home: a file inside the item, or the item itself
    } cases[] = {
        {Road::shred, "Documents/mounted.txt", "Documents/mounted.txt"},
        {Road::shred, "Documents/box", "Documents/box/deep/mounted.txt"},
        {Road::permanent, ".cache/mounted", ".cache/mounted"},
        {Road::permanent, ".cache/app", ".cache/app/mounted"},
        {Road::trash, ".cache/mounted", ".cache/mounted"},
        {Road::emptyTrash, ".local/share/Trash/files/box", ".local/share/Trash/files/box/mounted"},
    };
    for (const auto &c : cases) {
        const QString item = home(QString::fromUtf8(c.item));
        const QString at = home(QString::fromUtf8(c.mountAt));
        if (at != item)
            FixtureTree(item).fileWithContent("own", "junk");
        FixtureTree(TestEnvironment::root()).fileWithContent(at.mid(TestEnvironment::root().size() + 1), "cover");
        const QByteArray secret = Nimbral::Test::randomBytes(64 * 1024, 9);
        const QString source = FixtureTree(TestEnvironment::outside()).fileWithContent("secret.bin", secret);
        ASSERT_TRUE(bindAt(source, at)) << std::strerror(errno);
        if (c.road == Road::shred) {
            const SecureEraser::Result r = SecureEraser::performShred({url(item)}, PathSafety::isUserContentDeletable);
            ASSERT_EQ(r.items.size(), 1);
            EXPECT_FALSE(r.items[0].removed) << c.item;
            EXPECT_EQ(r.items[0].untouchedFiles, 1) << c.item;
            EXPECT_EQ(r.items[0].reason, SecureEraser::Untouched::otherMount) << c.item;
        } else {
            EXPECT_FALSE(send(c.road, item)) << nameOf(c.road) << " " << c.item;
        }
        EXPECT_EQ(contentOf(source), secret) << nameOf(c.road) << " " << c.item;
        EXPECT_EQ(contentOf(at), secret) << nameOf(c.road) << " " << c.item;
    }
}

// A sparse file is shredded by its data: its holes stay holes, so a file far
// longer than its file system has room for takes no space to overwrite. One
// kept by its folder shows it exactly: the data is overwritten, the space
// used is what it was.
TEST_F(DeletionRoadsMountTest, ASparseFileIsOverwrittenByItsDataOnly)
{
    const QString volume = home("Documents/small");
    ASSERT_TRUE(tmpfsAt(volume, "64m")) << std::strerror(errno);
    for (const bool removable : {true, false}) {
        const QString folder = FixtureTree(volume).dir(removable ? "open" : "closed");
        const QString file = folder + "/sparse.img";
        const QByteArray data = Nimbral::Test::randomBytes(4096, 11);
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, data.constData(), 4096, 512LL << 20), 4096);
        ASSERT_EQ(::ftruncate(fd, 1LL << 30), 0);
        ::close(fd);
        if (!removable) {
            if (!TestEnvironment::permissionsEnforced())
                GTEST_SKIP() << "file permissions are not enforced for this user";
            ::chmod(QFile::encodeName(folder).constData(), 0500);
        }
        // Held by a path only while it is shredded: an open file would keep
        // the eraser from its lease.
        const int held = ::open(QFile::encodeName(file).constData(), O_PATH | O_CLOEXEC);
        struct statvfs before;
        ASSERT_EQ(::statvfs(QFile::encodeName(volume).constData(), &before), 0);
        struct stat stBefore;
        ASSERT_EQ(::fstat(held, &stBefore), 0);

        const SecureEraser::Result r = SecureEraser::performShred({url(file)}, PathSafety::isUserContentDeletable);
        const int keep = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(held)).constData(), O_RDONLY | O_CLOEXEC);
        ::close(held);
        ASSERT_EQ(r.items.size(), 1);
        struct statvfs after;
        ASSERT_EQ(::statvfs(QFile::encodeName(volume).constData(), &after), 0);
        struct stat stAfter;
        ASSERT_EQ(::fstat(keep, &stAfter), 0);
        QByteArray now(4096, '\0');
        ASSERT_EQ(::pread(keep, now.data(), 4096, 512LL << 20), 4096);
        EXPECT_NE(now, data) << "the data was not overwritten";
        EXPECT_EQ(stAfter.st_blocks, stBefore.st_blocks) << "holes were filled";
        EXPECT_EQ(::lseek(keep, 0, SEEK_HOLE), 0) << "the leading hole was filled";
        ::close(keep);
        // The witness holds the file's blocks: the free space is what it was.
        EXPECT_EQ(after.f_bfree, before.f_bfree);
        if (removable) {
            EXPECT_TRUE(r.items[0].isShredded());
        } else {
            ::chmod(QFile::encodeName(folder).constData(), 0700);
            EXPECT_EQ(r.items[0].overwrittenFiles, 1);
            EXPECT_FALSE(r.items[0].removed);
            EXPECT_EQ(r.items[0].keptPath, file);
        }
    }
}

// Where new data goes to new blocks (here the upper layer of an overlay,
// which copies a file up on its first write), overwriting would leave the
// old content where it was: such a file is left untouched, and says why.
TEST_F(DeletionRoadsMountTest, AFileThatCannotBeOverwrittenInPlaceIsLeftUntouched)
{
    const QString layers = TestEnvironment::outside() + "/layers";
    ASSERT_TRUE(tmpfsAt(layers, "8m")) << std::strerror(errno);
    const QByteArray secret = Nimbral::Test::randomBytes(20000, 12);
    FixtureTree(layers).fileWithContent("lower/secret.bin", secret);
    FixtureTree(layers).dir("upper");
    FixtureTree(layers).dir("work");
    const QString merged = FixtureTree(TestEnvironment::home()).dir("Documents/merged");
    const QByteArray options = "lowerdir=" + QFile::encodeName(layers) + "/lower,upperdir=" + QFile::encodeName(layers)
        + "/upper,workdir=" + QFile::encodeName(layers) + "/work";
    // The overlay makes its work folder with no permissions at all and needs
    // the file-access override the tests drop; it is lent for the mount only.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    ::syscall(SYS_capget, &header, caps);
    const auto dropped = caps[0].effective;
    caps[0].effective |= caps[0].permitted & (1u << CAP_DAC_OVERRIDE);
    ::syscall(SYS_capset, &header, caps);
    const int mounted = ::mount("overlay", QFile::encodeName(merged).constData(), "overlay", 0, options.constData());
    const int error = errno;
    caps[0].effective = dropped;
    ::syscall(SYS_capset, &header, caps);
    if (mounted != 0)
        GTEST_SKIP() << "cannot mount an overlay here (" << std::strerror(error) << ")";
    const SecureEraser::Result r =
        SecureEraser::performShred({url(merged + "/secret.bin")}, PathSafety::isUserContentDeletable);
    ::umount2(QFile::encodeName(merged).constData(), MNT_DETACH);
    ASSERT_EQ(r.items.size(), 1);
    EXPECT_EQ(r.items[0].untouchedFiles, 1);
    EXPECT_EQ(r.items[0].reason, SecureEraser::Untouched::notInPlace);
    EXPECT_FALSE(r.items[0].removed);
    EXPECT_EQ(contentOf(layers + "/lower/secret.bin"), secret);
    EXPECT_FALSE(exists(layers + "/upper/secret.bin")) << "the file was copied up for writing";
}

// The Trash of another file system is used only in its standard forms: a
// shared ".Trash" must carry the sticky bit, and a Trash folder must belong
// to the user; otherwise the next form is tried, and none is ever made the
// user's by force.
TEST_F(DeletionRoadsMountTest, ForeignOrUnstickyTrashFoldersOnAVolumeAreNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give folders away";
    const QString uid = QString::number(::geteuid());
    const struct {
        const char *label;
        const char *made;       // what the volume holds before the move
        mode_t mode;            // of ".Trash" when made
        bool foreignUserFolder; // ".Trash/$uid" or ".Trash-$uid" belongs to someone else
        const char *expected;   // where the item must land; empty: nowhere
    } cases[] = {
        {"shared Trash without the sticky bit", ".Trash", 0777, false, ".Trash-UID"},
        {"user folder in the shared Trash belongs to another", ".Trash", 01777, true, ".Trash-UID"},
        {"own Trash belongs to another", ".Trash-UID", 0700, true, ""},
        {"sticky shared Trash", ".Trash", 01777, false, ".Trash/UID"},
    };
    for (const auto &c : cases) {
        const QString volume = home("Volume-") + QString::number(qHash(QString::fromUtf8(c.label)));
        if (!diskAt(volume))
            GTEST_SKIP() << "no loop device for a disk image here";
        QString made = QString::fromUtf8(c.made).replace("UID", uid);
        FixtureTree tree(volume);
        tree.dir(made);
        ::chmod(QFile::encodeName(volume + "/" + made).constData(), c.mode);
        if (made == ".Trash") {
            tree.dir(".Trash/" + uid);
            if (c.foreignUserFolder) {
                ASSERT_EQ(::chown(QFile::encodeName(volume + "/.Trash/" + uid).constData(), 12345, 12345), 0);
                // Open to all, so only its owner keeps it from being used.
                ::chmod(QFile::encodeName(volume + "/.Trash/" + uid).constData(), 0777);
            }
        } else if (c.foreignUserFolder) {
            ASSERT_EQ(::chown(QFile::encodeName(volume + "/" + made).constData(), 12345, 12345), 0);
            ::chmod(QFile::encodeName(volume + "/" + made).constData(), 0777);
        }
        const QString item = tree.fileWithContent("junk", "junk");
        const CleanResult r = FileCleaner::performClean({itemAt(item)}, DeletionMethod::trash, anywhere);
        const QString expected = QString::fromUtf8(c.expected).replace("UID", uid);
        if (expected.isEmpty()) {
            EXPECT_EQ(r.failed.size(), 1) << c.label;
            EXPECT_EQ(contentOf(item), "junk") << c.label;
        } else {
            EXPECT_EQ(r.deletedCount, 1) << c.label;
            EXPECT_EQ(contentOf(volume + "/" + expected + "/files/junk"), "junk") << c.label;
            EXPECT_TRUE(exists(volume + "/" + expected + "/info/junk.trashinfo")) << c.label;
        }
        // Nothing of another user's was taken over.
        if (c.foreignUserFolder) {
            struct stat st;
            const QString foreign = made == ".Trash" ? volume + "/.Trash/" + uid : volume + "/" + made;
            ASSERT_EQ(::stat(QFile::encodeName(foreign).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, 12345u) << c.label;
            EXPECT_FALSE(exists(foreign + "/files/junk")) << c.label;
        }
    }
}

// An item on a disk the desktop shows goes to that disk's own Trash,
// "$topdir/.Trash-$uid", with a record relative to the top folder, and the
// done note says so.
TEST_F(DeletionRoadsMountTest, ItemOnAnotherFileSystemGoesToItsOwnTrash)
{
    const QString volume = home("Volume");
    if (!diskAt(volume))
        GTEST_SKIP() << "no loop device for a disk image here";
    FixtureTree(volume).fileWithContent("sub/junk file", "junk");
    const CleanResult r = FileCleaner::performClean({itemAt(volume + "/sub")}, DeletionMethod::trash, anywhere);
    EXPECT_EQ(r.deletedCount, 1);
    EXPECT_EQ(r.volumeTrashes, QStringList{volume});
    Localizer::shared().set(AppLanguage::en);
    EXPECT_EQ(removalNote(r, QStringLiteral("cleanup.done.detail")),
              "Removed items are in the Trash until you empty it. Items on " + volume
                  + " went to that disk's own Trash.");
    const QString trash = volume + "/.Trash-" + QString::number(::geteuid());
    EXPECT_EQ(contentOf(trash + "/files/sub/junk file"), "junk");
    const QByteArray record = contentOf(trash + "/info/sub.trashinfo");
    EXPECT_TRUE(record.startsWith("[Trash Info]\nPath=sub\nDeletionDate=")) << record.constData();
    EXPECT_FALSE(exists(home(".local/share/Trash/files/sub")));
}

// The drives the desktop lists get a Trash of their own at their top: USB
// disks under /media/<user> and /run/media/<user>, one whose name holds a
// space (written "\040" in the mount table) too. A folder of another disk
// bound at such a place, or a tmpfs there, is no drive: nothing is moved and
// no Trash folder is made.
TEST_F(DeletionRoadsMountTest, DrivesTheDesktopListsGetTheirOwnTrashAndNoOtherMountDoes)
{
    // The system's /media and /run, for this process's mounts only.
    if (!tmpfsAt(QStringLiteral("/media")) || !tmpfsAt(QStringLiteral("/run")))
        GTEST_SKIP() << "cannot mount over /media and /run here: " << std::strerror(errno);
    const QString uid = QString::number(::geteuid());
    enum class Kind { disk, boundFolder, tmpfs };
    const struct {
        const char *label;
        const char *top;
        Kind kind;
    } cases[] = {
        {"a USB disk under /media", "/media/u/Stick", Kind::disk},
        {"a disk whose name holds a space", "/media/u/My Disk", Kind::disk},
        {"a USB disk under /run/media", "/run/media/u/Stick", Kind::disk},
        {"a folder of another disk bound there", "/media/u/Bound", Kind::boundFolder},
        {"a tmpfs there", "/media/u/Ram", Kind::tmpfs},
    };
    const QString otherDisk = outside("other-disk");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString top = QString::fromUtf8(c.top);
        QDir().mkpath(top);
        bool mounted = false;
        switch (c.kind) {
        case Kind::disk:
            mounted = diskAt(top);
            break;
        case Kind::boundFolder:
            mounted = diskAt(otherDisk) && bindAt(FixtureTree(otherDisk).dir("shared"), top);
            break;
        case Kind::tmpfs:
            mounted = tmpfsAt(top);
            break;
        }
        if (!mounted)
            GTEST_SKIP() << "no loop device or mount here";
        const QString item = FixtureTree(top).fileWithContent("junk", "junk");
        const CleanResult r = FileCleaner::performClean({itemAt(item)}, DeletionMethod::trash, anywhere);
        const QString trash = top + "/.Trash-" + uid;
        if (c.kind == Kind::disk) {
            EXPECT_EQ(r.deletedCount, 1);
            EXPECT_EQ(r.volumeTrashes, QStringList{top});
            EXPECT_EQ(contentOf(trash + "/files/junk"), "junk");
            EXPECT_TRUE(exists(trash + "/info/junk.trashinfo"));
            EXPECT_FALSE(exists(item));
        } else {
            EXPECT_EQ(r.deletedCount, 0);
            EXPECT_EQ(r.noTrash, QList<QUrl>{url(item)});
            EXPECT_EQ(contentOf(item), "junk");
            EXPECT_FALSE(exists(trash));
            EXPECT_FALSE(exists(otherDisk + "/.Trash-" + uid));
        }
        EXPECT_FALSE(exists(home(".local/share/Trash/files/junk")));
    }
}

// Where the desktop shows no Trash for an item's mount (tmpfs, a bind
// mount, a disk mounted in a hidden folder of home), nothing is moved, no
// Trash folder is made there, and the result says why.
TEST_F(DeletionRoadsMountTest, ItemsWhereTheDesktopShowsNoTrashStayAndSayWhy)
{
    const QString uid = QString::number(::geteuid());
    const struct {
        const char *label;
        int kind; // 0 tmpfs, 1 bind mount, 2 a disk of its own
    } cases[] = {{"tmpfs over ~/.cache", 0}, {"a bind mount over ~/.cache", 1}, {"a disk mounted on ~/.cache", 2}};
    for (const auto &c : cases) {
        TestEnvironment::reset();
        const QString cache = home(".cache");
        const QString source = TestEnvironment::outside() + "/cache-source";
        QDir().mkpath(source);
        const bool mounted = c.kind == 0 ? tmpfsAt(cache) : c.kind == 1 ? bindAt(source, cache) : diskAt(cache);
        if (!mounted) {
            if (c.kind == 2)
                continue; // no loop device here: the other kinds still ran
            FAIL() << c.label << ": " << std::strerror(errno);
        }
        const QString item = FixtureTree(cache).fileWithContent("app/junk", "junk");
        const CleanResult r = FileCleaner::performClean({itemAt(cache + "/app")}, DeletionMethod::trash);
        EXPECT_EQ(r.deletedCount, 0) << c.label;
        EXPECT_EQ(r.failed, QList<QUrl>{url(cache + "/app")}) << c.label;
        EXPECT_EQ(r.noTrash, QList<QUrl>{url(cache + "/app")}) << c.label;
        EXPECT_EQ(contentOf(item), "junk") << c.label;
        EXPECT_FALSE(exists(cache + "/.Trash-" + uid)) << c.label;
        EXPECT_FALSE(exists(source + "/.Trash-" + uid)) << c.label;
        Localizer::shared().set(AppLanguage::es);
        EXPECT_EQ(removalNote(r, QStringLiteral("cleanup.done.detail")),
                  QStringLiteral("Dejados en su sitio: 1 (su disco no tiene una papelera que el escritorio muestre)."))
            << c.label;
        Localizer::shared().set(AppLanguage::en);
        unmountAll();
    }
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

// The Trash's records belong to the items in it: removing an item that lies
// elsewhere leaves every record alone, even one of the same name.
TEST_F(DeletionRoadsTest, RemovingAnItemOutsideTheTrashLeavesTheTrashRecordsAlone)
{
    FixtureTree tree(TestEnvironment::home());
    tree.fileWithContent(".local/share/Trash/files/same", "trashed");
    tree.fileWithContent(".local/share/Trash/info/same.trashinfo", "[Trash Info]\nPath=/x/same\n");
    tree.fileWithContent(".local/share/Trash/files/gone", "trashed");
    tree.fileWithContent(".local/share/Trash/info/gone.trashinfo", "[Trash Info]\nPath=/x/gone\n");
    tree.fileWithContent(".cache/same", "junk");
    EXPECT_TRUE(send(Road::permanent, home(".cache/same")));
    EXPECT_FALSE(exists(home(".cache/same")));
    EXPECT_TRUE(exists(home(".local/share/Trash/info/same.trashinfo")));
    EXPECT_EQ(contentOf(home(".local/share/Trash/files/same")), "trashed");
    // Emptying an item of the Trash takes its record with it, and only its own.
    EXPECT_TRUE(send(Road::emptyTrash, home(".local/share/Trash/files/gone")));
    EXPECT_FALSE(exists(home(".local/share/Trash/info/gone.trashinfo")));
    EXPECT_TRUE(exists(home(".local/share/Trash/info/same.trashinfo")));
}

// A base is where things are removed from, never a thing to remove: the
// private temporary folder, the cache folders and the Trash itself are
// refused on every road and keep what they hold.
TEST_F(DeletionRoadsTest, TheBasesThemselvesAreNeverRemoved)
{
    const QStringList bases{TestEnvironment::tmp(), home(".cache"), home("Library/Caches"), home("Library/Logs"),
                            home(".Trash"), home(".local/share/Trash/files")};
    for (const Road road : {Road::trash, Road::permanent}) {
        TestEnvironment::reset();
        for (const QString &base : bases)
            FixtureTree(base).fileWithContent("inside", "junk");
        for (const QString &base : bases) {
            EXPECT_FALSE(send(road, base)) << nameOf(road) << " " << base.toStdString();
            EXPECT_EQ(contentOf(base + "/inside"), "junk") << nameOf(road) << " " << base.toStdString();
        }
    }
}

// The re-check just before the act is about the very folder and item that
// were pinned: a real folder or file put in their place (no link anywhere)
// is not what the gate judged, and nothing is removed.
TEST_F(DeletionRoadsTest, ARealFolderOrFileSwappedInAtTheLastCheckIsNotRemoved)
{
    enum class Swap { folder, item };
    const struct {
        Road road;
        Swap swap;
        const char *parent; // relative to home
    } cases[] = {
        {Road::trash, Swap::folder, ".cache/box"},
        {Road::permanent, Swap::folder, ".cache/box"},
        {Road::emptyTrash, Swap::folder, ".local/share/Trash/files/box"},
        {Road::permanent, Swap::item, ".cache/box"},
        {Road::emptyTrash, Swap::item, ".local/share/Trash/files/box"},
    };
    for (const auto &c : cases) {
        TestEnvironment::reset();
        const QString parent = home(QString::fromUtf8(c.parent));
        const QString item = parent + "/victim";
        FixtureTree(parent).fileWithContent("victim", "junk");
        FixtureTree(TestEnvironment::home()).fileWithContent("Documents/new-victim", "precious");
        int calls = 0;
        const auto swapOnLastCall = [&](const QUrl &u) {
            const bool allowed = FileCleaner::defaultGate(u);
            if (++calls == 2) {
                if (c.swap == Swap::folder) {
                    // The pinned folder goes into Documents; a fresh one takes its name.
                    EXPECT_EQ(::rename(QFile::encodeName(parent).constData(),
                                       QFile::encodeName(home("Documents/moved")).constData()),
                              0);
                    FixtureTree(parent).fileWithContent("victim", "fresh");
                } else {
                    EXPECT_EQ(::rename(QFile::encodeName(home("Documents/new-victim")).constData(),
                                       QFile::encodeName(item).constData()),
                              0);
                }
            }
            return allowed;
        };
        const CleanResult r = FileCleaner::performClean(
            {itemAt(item)}, c.road == Road::trash ? DeletionMethod::trash : DeletionMethod::deletePermanently,
            swapOnLastCall);
        EXPECT_EQ(r.deletedCount, 0) << nameOf(c.road) << " " << c.parent;
        EXPECT_EQ(r.failed.size(), 1) << nameOf(c.road) << " " << c.parent;
        if (c.swap == Swap::folder) {
            EXPECT_EQ(contentOf(home("Documents/moved/victim")), "junk") << nameOf(c.road);
            EXPECT_EQ(contentOf(item), "fresh") << nameOf(c.road);
        } else {
            EXPECT_EQ(contentOf(item), "precious") << nameOf(c.road);
        }
    }
}

// Cases that change where the gate's places are must build the gate afresh:
// each runs in a re-executed child whose first gate call comes after the
// change; the child's exit status is the number of faults it found.
class FreshRoadsTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void setEnv(const char *name, const QString &value)
{
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

// The auto-clean's own scan and clean, run as the schedule runs them.
CleanResult runAutoClean()
{
    QList<CleanableItem> found;
    for (const CleanupCategory &category : DiskScanner::performScan(AutoClean::kinds(), {}))
        found.append(category.items);
    return FileCleaner::performClean(found, DeletionMethod::trash);
}

int countMissing(const QStringList &paths)
{
    int missing = 0;
    for (const QString &path : paths) {
        if (contentOf(path) != "document") {
            std::fprintf(stderr, "lost %s\n", qPrintable(path));
            ++missing;
        }
    }
    return missing;
}

// A base that resolves into one of the user's own folders (by a link, or a
// temporary folder set there) finds nothing, and the documents there stay.
TEST_F(FreshRoadsTest, BasesThatLeadIntoTheUsersFoldersFindNothing)
{
    struct Case {
        const char *label;
        void (*prepare)();
    };
    const Case cases[] = {
        {"~/.Trash linked to Documents",
         [] {
             Nimbral::Test::removeTree(home(".Trash"));
             FixtureTree(TestEnvironment::home()).symlink(".Trash", home("Documents/Archive"));
         }},
        {"Trash files linked to Documents",
         [] {
             FixtureTree(TestEnvironment::home()).dir(".local/share/Trash/info");
             FixtureTree(TestEnvironment::home()).symlink(".local/share/Trash/files", home("Documents/Archive"));
         }},
        {"~/Library/Caches linked to Documents",
         [] { FixtureTree(TestEnvironment::home()).symlink("Library/Caches", home("Documents/Archive")); }},
        {"TMPDIR in Documents",
         [] {
             ::chmod(QFile::encodeName(home("Documents/Archive")).constData(), 0700);
             setEnv("TMPDIR", home("Documents/Archive"));
         }},
        {"~/.cache linked into Pictures",
         [] {
             Nimbral::Test::removeTree(home(".cache"));
             FixtureTree(TestEnvironment::home()).dir("Pictures/Album");
             ::rename(QFile::encodeName(home("Documents/Archive")).constData(),
                      QFile::encodeName(home("Pictures/Album/Archive")).constData());
             FixtureTree(TestEnvironment::home()).symlink(".cache", home("Pictures/Album"));
         }},
    };
    for (const Case &c : cases) {
        EXPECT_EXIT(
            {
                FixtureTree tree(TestEnvironment::home());
                tree.fileWithContent("Documents/Archive/letter.odt", "document");
                tree.fileWithContent("Documents/Archive/2024/report.pdf", "document");
                c.prepare();
                const QString archive = QFile::exists(home("Documents/Archive")) ? home("Documents/Archive")
                                                                                 : home("Pictures/Album/Archive");
                const CleanResult r = runAutoClean();
                std::exit(countMissing({archive + "/letter.odt", archive + "/2024/report.pdf"}) + r.deletedCount);
            },
            ::testing::ExitedWithCode(0), "")
            << c.label;
    }
}

// A base reached through a link to a place that is not protected keeps its
// Trash move, but is never emptied nor removed from for good.
TEST_F(FreshRoadsTest, LinkedBasesAreNeverEmptiedNorRemovedFromForGood)
{
    EXPECT_EXIT(
        {
            FixtureTree tree(TestEnvironment::home());
            tree.fileWithContent("stuff/trashed/old.txt", "document");
            tree.dir(".local/share/Trash/info");
            tree.symlink(".local/share/Trash/files", home("stuff/trashed"));
            int faults = 0;
            for (const CleanupCategory &category : DiskScanner::performScan({CleanupKind::trash}, {}))
                faults += int(category.items.size());
            faults += FileCleaner::performClean({itemAt(home(".local/share/Trash/files/old.txt"))},
                                                DeletionMethod::trash)
                          .deletedCount;
            faults += countMissing({home("stuff/trashed/old.txt")});
            std::exit(faults);
        },
        ::testing::ExitedWithCode(0), "")
        << "linked Trash";
    EXPECT_EXIT(
        {
            Nimbral::Test::removeTree(home(".cache"));
            FixtureTree(TestEnvironment::outside()).fileWithContent("cache/app/f", "document");
            FixtureTree(TestEnvironment::outside()).fileWithContent("cache/other/f", "document");
            FixtureTree(TestEnvironment::home()).symlink(".cache", outside("cache"));
            int faults = 0;
            const CleanResult permanent =
                FileCleaner::performClean({itemAt(home(".cache/app"))}, DeletionMethod::deletePermanently);
            faults += permanent.deletedCount + int(permanent.rejected.size() != 1);
            faults += countMissing({outside("cache/app/f")});
            // The Trash move still works: the item can come back.
            faults += FileCleaner::performClean({itemAt(home(".cache/other"))}, DeletionMethod::trash).deletedCount != 1;
            std::exit(faults);
        },
        ::testing::ExitedWithCode(0), "")
        << "linked cache";
}

// A home whose name holds an accented letter, and beside it a folder whose
// name looks the same but is stored decomposed: that folder is outside home
// on every road.
TEST_F(FreshRoadsTest, ALookAlikeOfHomeIsAnotherFolder)
{
    EXPECT_EXIT(
        {
            const QString nfcHome = TestEnvironment::root() + QFile::decodeName("/jos\xC3\xA9");
            const QString twin = TestEnvironment::root() + QFile::decodeName("/jose\xCC\x81");
            FixtureTree own(nfcHome);
            own.dir(".local/share/Trash/files");
            own.dir(".local/state");
            own.dir(".config");
            own.dir("Documents");
            FixtureTree other(twin);
            for (const char *file : {".cache/x", ".cache/y", ".cache/z/f", "Documents/w"})
                other.fileWithContent(QString::fromLatin1(file), "document");
            own.symlink(".cache/to-twin", twin + "/.cache/z");
            setEnv("HOME", nfcHome);
            setEnv("XDG_CACHE_HOME", nfcHome + "/.cache");
            setEnv("XDG_CONFIG_HOME", nfcHome + "/.config");
            setEnv("XDG_DATA_HOME", nfcHome + "/.local/share");
            setEnv("XDG_STATE_HOME", nfcHome + "/.local/state");
            // Gate and remover both see "…/josé/…" in one form or the other.
            FileCleaner::performClean({itemAt(twin + "/.cache/x")}, DeletionMethod::deletePermanently);
            FileCleaner::performClean({itemAt(twin + "/.cache/y")}, DeletionMethod::trash);
            FileCleaner::performClean({itemAt(nfcHome + "/.cache/to-twin/f")}, DeletionMethod::trash);
            SecureEraser::performShred({url(twin + "/Documents/w")}, PathSafety::isUserContentDeletable);
            std::exit(countMissing({twin + "/.cache/x", twin + "/.cache/y", twin + "/.cache/z/f",
                                    twin + "/Documents/w"}));
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// Fills the file system holding `folder` to its last block, then `folder`'s
// own entries to its last byte: no name longer than those there can be added.
bool fillUp(const QString &folder, const QString &filler)
{
    const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray chunk(4096, 'f');
    for (size_t size = 4096; size > 0; size /= 2) {
        while (::write(fd, chunk.constData(), size) == ssize_t(size)) {
        }
    }
    ::fsync(fd);
    ::close(fd);
    // Names as long as a private one: each takes as much room in the folder.
    for (int i = 0; i < 100000; ++i) {
        const QByteArray name = QFile::encodeName(folder) + "/" + QByteArray::number(i).rightJustified(34, 'n');
        const int entry = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (entry < 0)
            return errno == ENOSPC;
        ::close(entry);
    }
    return false;
}

} // namespace

// On a full disk an item cannot be set aside under a private name (that
// takes room in its folder): it stays under its name, untouched, and the
// result says why. A file another program moves onto the name after any call
// is never the one removed.
TEST_F(DeletionRoadsMountTest, OnAFullDiskNothingIsRemovedByItsName)
{
    const QString trash = home(".local/share/Trash");
    const QString entry = trash + "/files/entry";
    const QString record = trash + "/info/entry.trashinfo";
    const QString keeper = trash + "/moved-aside";
    const QString intruder = trash + "/intruder";
    for (int at = 0; at < 1000; ++at) {
        SCOPED_TRACE("after call " + std::to_string(at));
        unmountAll();
        TestEnvironment::reset();
        // Small blocks, so that a folder's one block fills up soon.
        if (!diskAt(trash, {QStringLiteral("-b"), QStringLiteral("1024"), QStringLiteral("-m"), QStringLiteral("0")}))
            GTEST_SKIP() << "no loop device for a disk image here";
        FixtureTree disk(trash);
        disk.fileWithContent("files/entry", "scanned");
        disk.fileWithContent("info/entry.trashinfo", "[Trash Info]\n");
        disk.fileWithContent("intruder", "another program's");
        if (!fillUp(trash + "/files", trash + "/filler"))
            GTEST_SKIP() << "could not fill the disk image";
        // The disk really has no room for another name in that folder.
        const QByteArray probe = QFile::encodeName(trash + "/files/") + QByteArray(34, 'p');
        if (::renameat2(AT_FDCWD, QFile::encodeName(entry).constData(), AT_FDCWD, probe.constData(), RENAME_NOREPLACE) == 0) {
            std::rename(probe.constData(), QFile::encodeName(entry).constData());
            GTEST_SKIP() << "the full disk still takes a new name";
        }
        QList<CleanableItem> items;
        for (const CleanupCategory &category : DiskScanner::performScan({CleanupKind::trash}, {})) {
            for (const CleanableItem &item : category.items) {
                if (item.url.toLocalFile() == entry)
                    items.append(item);
            }
        }
        ASSERT_EQ(items.size(), 1);

        bool fired = false;
        CleanResult r;
        {
            const Nimbral::Test::SystemCallRacer racer([&](int call) {
                if (call != at)
                    return;
                fired = true;
                std::rename(QFile::encodeName(entry).constData(), QFile::encodeName(keeper).constData());
                std::rename(QFile::encodeName(intruder).constData(), QFile::encodeName(entry).constData());
            });
            r = FileCleaner::performClean(items, DeletionMethod::trash);
        }
        EXPECT_EQ(r.deletedCount, 0);
        if (!fired) {
            // Past the last call: left as it was, record included, and said why.
            EXPECT_EQ(contentOf(entry), "scanned");
            EXPECT_TRUE(exists(record));
            EXPECT_EQ(r.failed, QList<QUrl>{items[0].url});
            EXPECT_EQ(r.notMovedAside, QList<QUrl>{items[0].url});
            ASSERT_EQ(r.failureReasons.size(), 1);
            EXPECT_EQ(r.failureReasons[0].error, ENOSPC);
            Localizer::shared().set(AppLanguage::en);
            EXPECT_EQ(removalNote(r, QStringLiteral("cleanup.done.detail")),
                      "Left in place: 1 (they could not be set aside to be removed: the disk is full).");
            break;
        }
        // Either the item had been moved beside and the other file took its
        // name, or neither moved: both are whole.
        const bool traded = exists(keeper);
        EXPECT_EQ(contentOf(traded ? entry : intruder), "another program's");
        EXPECT_EQ(contentOf(traded ? keeper : entry), "scanned");
        if (HasFailure())
            break;
    }
}
