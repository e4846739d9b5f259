// Removal of whole trees by descriptors: any depth with a bounded number of
// open descriptors, and a way back up that must be the way down.
#include "Platform/SafeRemover.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::snapshotTree;
using Nimbral::Test::TestEnvironment;

namespace {

int openDescriptors()
{
    int count = 0;
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        while (const dirent *e = ::readdir(dir))
            count += e->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}

// Holds the soft limit on open descriptors a little above what is open now.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int headroom)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit tight = m_saved;
        tight.rlim_cur = rlim_t(openDescriptors() + headroom);
        m_set = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool isSet() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

void writeFile(int dirFd, const char *name, const char *content)
{
    const int fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, content, std::strlen(content)), ssize_t(std::strlen(content)));
    ::close(fd);
}

// A chain of `depth` folders named "d" below `root`, far past what a path
// can name, each holding a file; every tenth level also holds a side folder
// with a file, so the removal climbs back into folders it left.
void makeDeepTree(const QString &root, int depth)
{
    QDir().mkpath(root);
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < depth; ++level) {
        writeFile(fd, "f", "junk");
        if (level % 10 == 0) {
            ASSERT_EQ(::mkdirat(fd, "side", 0700), 0);
            const int side = ::openat(fd, "side", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            writeFile(side, "g", "junk");
            ::close(side);
        }
        ASSERT_EQ(::mkdirat(fd, "d", 0700), 0) << "level " << level << ": " << std::strerror(errno);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(next, 0) << std::strerror(errno);
        ::close(fd);
        fd = next;
    }
    ::close(fd);
}

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

class SafeRemoverTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
};

} // namespace

TEST_F(SafeRemoverTest, TreesOfAnyDepthGoWithFewDescriptors)
{
    for (const int depth : {1, 31, 32, 33, 65, 401, 1200}) {
        const QString item = TestEnvironment::home() + "/.cache/tree";
        makeDeepTree(item, depth);
        if (HasFatalFailure())
            return;
        const DescriptorLimit limit(48);
        ASSERT_TRUE(limit.isSet());
        SafeRemover::PinnedItem pinned;
        ASSERT_EQ(SafeRemover::pin(QFile::encodeName(item), pinned), SafeRemover::PinStatus::pinned);
        int files = 0;
        const bool removed = SafeRemover::removePermanently(pinned, [&](int, const char *, const struct stat &) {
            ++files;
            return true;
        });
        EXPECT_TRUE(removed) << "depth " << depth;
        EXPECT_FALSE(exists(item)) << "depth " << depth;
        EXPECT_EQ(files, depth + (depth + 9) / 10) << "depth " << depth;
    }
}

// A folder high up in the tree moved elsewhere while its depths are being
// removed: climbing back through ".." would land in the folder it was moved
// into and then in the one above that, acting there on the names it expects
// of the levels it left (an empty "d" standing for the folder of level 49).
TEST_F(SafeRemoverTest, AFolderMovedAwayMidRemovalStopsTheClimb)
{
    const QString item = TestEnvironment::home() + "/.cache/tree";
    makeDeepTree(item, 200);
    if (HasFatalFailure())
        return;
    FixtureTree outside(TestEnvironment::outside());
    outside.fileWithContent("elsewhere/f", "precious");
    outside.dir("d");
    const QStringList before = snapshotTree(TestEnvironment::outside());
    QString level50 = item;
    for (int i = 0; i < 50; ++i)
        level50 += "/d";
    QString level150 = level50;
    for (int i = 50; i < 150; ++i)
        level150 += "/d";
    struct stat deep;
    ASSERT_EQ(::stat(QFile::encodeName(level150).constData(), &deep), 0);
    SafeRemover::PinnedItem pinned;
    ASSERT_EQ(SafeRemover::pin(QFile::encodeName(item), pinned), SafeRemover::PinStatus::pinned);
    bool moved = false;
    const bool removed = SafeRemover::removePermanently(pinned, [&](int dirFd, const char *, const struct stat &) {
        // Down at level 150, far below the open descriptors: move level 50.
        struct stat here;
        if (!moved && ::fstat(dirFd, &here) == 0 && here.st_ino == deep.st_ino) {
            moved = ::rename(QFile::encodeName(level50).constData(),
                             QFile::encodeName(TestEnvironment::outside() + "/elsewhere/d").constData())
                == 0;
        }
        return true;
    });
    ASSERT_TRUE(moved) << std::strerror(errno);
    EXPECT_FALSE(removed);
    // What was moved in may be emptied; nothing that was there before may change.
    QStringList after = snapshotTree(TestEnvironment::outside());
    after.erase(std::remove_if(after.begin(), after.end(),
                               [](const QString &line) { return line.contains(QLatin1String("elsewhere/d")); }),
                after.end());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(exists(item));
}

// The last look before acting: the folder at the pinned path and the entry
// under the pinned name must be the very ones pinned. Swaps by real folders
// and files (no link anywhere) must be seen as well as the untouched case.
TEST_F(SafeRemoverTest, StillInPlaceSeesRealFoldersAndFilesPutInPlace)
{
    enum class Change { none, folderReplaced, itemReplaced, itemReplacedByFolder, itemRemoved, folderRenamedBack };
    const struct {
        const char *label;
        Change change;
        bool expected;
    } cases[] = {
        {"untouched", Change::none, true},
        {"folder replaced by a real folder", Change::folderReplaced, false},
        {"item replaced by a real file", Change::itemReplaced, false},
        {"item replaced by a real folder", Change::itemReplacedByFolder, false},
        {"item gone", Change::itemRemoved, false},
        {"folder moved away and back", Change::folderRenamedBack, true},
    };
    for (const auto &c : cases) {
        TestEnvironment::reset();
        FixtureTree tree(TestEnvironment::home());
        const QString item = tree.fileWithContent(".cache/box/item", "junk");
        const QString box = tree.path(".cache/box");
        SafeRemover::PinnedItem pinned;
        ASSERT_EQ(SafeRemover::pin(QFile::encodeName(item), pinned), SafeRemover::PinStatus::pinned);
        const auto move = [](const QString &from, const QString &to) {
            ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0)
                << std::strerror(errno);
        };
        switch (c.change) {
        case Change::none:
            break;
        case Change::folderReplaced:
            move(box, tree.path(".cache/box.old"));
            tree.fileWithContent(".cache/box/item", "junk");
            break;
        case Change::itemReplaced:
            move(tree.fileWithContent(".cache/other", "other"), item);
            break;
        case Change::itemReplacedByFolder:
            ASSERT_EQ(::unlink(QFile::encodeName(item).constData()), 0);
            tree.dir(".cache/box/item");
            break;
        case Change::itemRemoved:
            ASSERT_EQ(::unlink(QFile::encodeName(item).constData()), 0);
            break;
        case Change::folderRenamedBack:
            move(box, tree.path(".cache/box.old"));
            move(tree.path(".cache/box.old"), box);
            break;
        }
        EXPECT_EQ(SafeRemover::isStillInPlace(pinned), c.expected) << c.label;
    }
}

// A name goes only while it leads to the file it was asked for; a file that
// took the name is never unlinked and keeps the name.
TEST_F(SafeRemoverTest, ANameGoesOnlyWhileItLeadsToTheFileAskedFor)
{
    FixtureTree tree(TestEnvironment::home());
    tree.file("dir/mine", 10);
    tree.file("dir/other", 20);
    const QByteArray dir = QFile::encodeName(tree.path("dir"));
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    struct stat mine {};
    ASSERT_EQ(::fstatat(dirFd, "mine", &mine, AT_SYMLINK_NOFOLLOW), 0);
    QByteArray leftAt;

    // Another file under the name: untouched, and back under its name.
    ASSERT_EQ(::renameat(dirFd, "mine", dirFd, "mine.kept"), 0);
    ASSERT_EQ(::renameat(dirFd, "other", dirFd, "mine"), 0);
    EXPECT_EQ(SafeRemover::unlinkIfSameFile(dirFd, "mine", mine, leftAt), SafeRemover::NameRemoval::traded);
    EXPECT_EQ(leftAt, QByteArray("mine"));
    EXPECT_EQ(QFileInfo(tree.path("dir/mine")).size(), 20);

    // Nothing under the name: nothing goes.
    EXPECT_EQ(SafeRemover::unlinkIfSameFile(dirFd, "gone", mine, leftAt), SafeRemover::NameRemoval::kept);

    // The file itself: it goes, and no private name is left behind.
    EXPECT_EQ(SafeRemover::unlinkIfSameFile(dirFd, "mine.kept", mine, leftAt), SafeRemover::NameRemoval::removed);
    EXPECT_EQ(QDir(tree.path("dir")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"mine"});
    ::close(dirFd);
}

// The name a file gets back when its own was taken says so, numbered after
// the first, and stays within a file name's 255 bytes without splitting a
// character.
TEST_F(SafeRemoverTest, ARestoredNameSaysSoAndFitsAFileName)
{
    EXPECT_EQ(SafeRemover::restoredName("notes.txt", 1), QByteArray("notes.txt (restored by Nimbral)"));
    EXPECT_EQ(SafeRemover::restoredName("notes.txt", 3), QByteArray("notes.txt (restored by Nimbral, 3)"));
    const QByteArray longName = QString(120, QChar(0x00f1)).toUtf8(); // 240 bytes of two-byte characters
    for (const int number : {1, 2, 42}) {
        const QByteArray restored = SafeRemover::restoredName(longName, number);
        EXPECT_LE(restored.size(), 255) << number;
        EXPECT_TRUE(restored.endsWith(number == 1 ? QByteArray(" (restored by Nimbral)")
                                                  : " (restored by Nimbral, " + QByteArray::number(number) + ")"));
        EXPECT_TRUE(QString::fromUtf8(restored).toUtf8() == restored) << "a character was split";
    }
    EXPECT_TRUE(SafeRemover::isPrivateName(".shredding-0123456789abcdef01234567"));
    for (const char *name : {".shredding-0123456789abcdef0123456", ".shredding-0123456789ABCDEF01234567",
                             ".shredding-0123456789abcdef01234567x", "shredding-0123456789abcdef012345678", ".shredding-../../x"})
        EXPECT_FALSE(SafeRemover::isPrivateName(name)) << name;
}
