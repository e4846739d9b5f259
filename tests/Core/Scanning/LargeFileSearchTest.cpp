/*
 * Tests the large-file search and the tree walk under it against trees built in a sandboxed home
 * that SetUp resets before each test. Files are made with posix_fallocate, so their allocated
 * block size, which the search compares with its threshold, is known without writing any content.
 * `search` runs LargeFileSearch::run over the home with the user-content gate and keeps the
 * counters in the fixture, so a test can read how many files were visited after the call. Other
 * tests call walkTree, allocatedTreeSize and sortAndCap directly to check links, depth, hard
 * links, stopping and ordering.
 */
#include "Scanning/LargeFileSearch.h"
#include "Scanning/TreeWalk.h"

#include "Safety/PathSafety.h"

#include "FixtureTree.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;

namespace {

// A file whose allocated size is `bytes` rounded up to whole blocks; the
// content is never written.
QString allocated(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // O_TRUNC makes a second call on the same path start again from zero blocks.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path.toStdString();
    // posix_fallocate rejects a zero length, so an empty file skips the call and stays at zero
    // blocks.
    if (bytes > 0) {
        EXPECT_EQ(::posix_fallocate(fd, 0, bytes), 0);
    }
    ::close(fd);
    return path;
}

qint64 blocksOf(const QString &path)
{
    struct stat st;
    // st_blocks counts 512-byte units whatever the file system's block size, so 80 units give
    // 40,960 bytes; lstat reports a link itself, and -1 marks a path that could not be read.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

QStringList names(const QList<CleanableItem> &items)
{
    QStringList out;
    for (const CleanableItem &item : items)
        out.append(item.url.toLocalFile().mid(TestEnvironment::home().size() + 1));
    return out;
}

class LargeFileSearchTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }

    QString home(const QString &relative) const { return TestEnvironment::home() + "/" + relative; }

    QList<CleanableItem> search(qint64 minBytes, int cap = LargeFileSearch::defaultCap)
    {
        // Fields in order: root, minBytes, cap, gate.
        LargeFileSearch::Request request{TestEnvironment::home(), minBytes, cap, &PathSafety::isUserContentDeletable};
        std::atomic<bool> stop{false};
        return LargeFileSearch::run(request, counters, stop);
    }

    LargeFileSearch::Counters counters;
};

TEST_F(LargeFileSearchTest, LeavesOutWhatTheRulesSkipAndKeepsTheRest)
{
    const qint64 big = 200'000;
    const struct {
        const char *path;
        bool listed;
    } cases[] = {
        {"Documents/movie.mkv", true},
        {"Documents/Library/inside.bin", false},       // any folder named Library
        {"Library/Caches/cache.bin", false},
        {"Documents/library/walked.bin", true},        // the name test is exact
        {"Apps/Tool.APP/Contents/payload.bin", false}, // suffixes in any letter case
        {"Apps/Kit.Framework/lib.bin", false},
        {"Pictures/Trip.photoslibrary/master.jpg", false},
        {"Apps/Plugin.bundle/data.bin", false},
        {"Documents/Report.pages/Data/preview.bin", true}, // document packages are walked
        {"Documents/.hidden.bin", false},
        {".secret/deep/file.bin", false},
        {"Documents/a/b/c/d/deep.bin", true},
    };
    for (const auto &c : cases)
        allocated(home(c.path), big);
    allocated(home("Documents/small.bin"), 10'000);

    QStringList expected;
    for (const auto &c : cases) {
        if (c.listed)
            expected.append(c.path);
    }
    // The 100,000 threshold lies between small.bin's 10,000 and the others' 200,000. The 5 visited
    // below are movie, walked, preview, deep and small.bin; small.bin is visited but not listed.
    QStringList found = names(search(100'000));
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);
    // Hidden entries and skipped packages are not counted; the others are.
    EXPECT_EQ(counters.visited.load(), 5);
}

TEST_F(LargeFileSearchTest, KeepsFilesAtTheThresholdByAllocatedSize)
{
    const QString exact = allocated(home("Documents/exact.bin"), 40'960);
    // 36,864 is nine 4096-byte blocks, one short of exact.bin's ten.
    allocated(home("Documents/below.bin"), 36'864);
    allocated(home("Documents/empty.bin"), 0);
    // Makes sure the file system allocated exactly ten blocks before any threshold test depends on
    // that.
    ASSERT_EQ(blocksOf(exact), 40'960);

    EXPECT_EQ(names(search(40'960)), QStringList{"Documents/exact.bin"});
    // A zero threshold also lists the zero-block file, so a file at the threshold is kept.
    QStringList all = names(search(0));
    all.sort();
    EXPECT_EQ(all, (QStringList{"Documents/below.bin", "Documents/empty.bin", "Documents/exact.bin"}));
    // No allocated size reaches the largest qint64, so the list is empty.
    EXPECT_TRUE(search(std::numeric_limits<qint64>::max()).isEmpty());
}

TEST_F(LargeFileSearchTest, NeverFollowsLinksNorOpensSpecialFiles)
{
    FixtureTree outside(TestEnvironment::outside());
    allocated(outside.path("elsewhere/huge.bin"), 300'000);
    allocated(home("Documents/real.bin"), 300'000);
    FixtureTree tree(TestEnvironment::home());
    tree.symlink("Documents/linked-folder", outside.path("elsewhere"));
    tree.symlink("Documents/linked-file.bin", outside.path("elsewhere/huge.bin"));
    // A relative link from Documents back to the home; following it would enter the same folders
    // again.
    tree.symlink("Documents/loop", "..");
    ASSERT_EQ(::mkfifo(QFile::encodeName(home("Documents/pipe")).constData(), 0644), 0);
    // Makes a FIFO and a socket node, neither of which may be opened or listed.
    ASSERT_EQ(::mknod(QFile::encodeName(home("Documents/sock")).constData(), S_IFSOCK | 0644, 0), 0);

    // Only the real file is listed: the linked file is 300,000 bytes but is a link, and nothing
    // under the linked folder shows.
    EXPECT_EQ(names(search(0)), QStringList{"Documents/real.bin"});
}

TEST_F(LargeFileSearchTest, NamesThatAreNotTextAreCountedButNotListed)
{
    QDir().mkpath(home("Documents"));
    // The name is put together as raw bytes after the encoded folder, so it never passes through
    // QString.
    const QByteArray odd = QFile::encodeName(home("Documents/")) + QByteArray("bad-\xff\xfe.bin");
    const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::posix_fallocate(fd, 0, 200'000), 0);
    ::close(fd);
    allocated(home("Documents/plain name ñ.bin"), 200'000);

    EXPECT_EQ(names(search(100'000)), QStringList{"Documents/plain name ñ.bin"});
    // Both files are counted as visited, even though only the one with a text name is listed.
    EXPECT_EQ(counters.visited.load(), 2);
}

TEST_F(LargeFileSearchTest, HardLinkedFileIsListedOnce)
{
    const QString first = allocated(home("Documents/one.bin"), 200'000);
    QDir().mkpath(home("Music"));
    // A second name for the same inode, in another folder; the file must be listed only once.
    ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(home("Music/two.bin")).constData()), 0);
    EXPECT_EQ(search(100'000).size(), 1);
}

TEST_F(LargeFileSearchTest, KeepsTheLargestUpToTheCapInDescendingOrder)
{
    // 1,000 files of 1 to 1,000 blocks, created in shuffled order.
    QList<int> blocks;
    for (int i = 1; i <= 1000; ++i)
        blocks.append(i);
    // The fixed seed makes the shuffled creation order the same on every run.
    std::mt19937 rng(7);
    std::shuffle(blocks.begin(), blocks.end(), rng);
    for (int i = 0; i < blocks.size(); ++i)
        allocated(home(QStringLiteral("Documents/f%1/%2.bin").arg(i % 17).arg(i)), qint64(blocks[i]) * 4096);

    const QList<CleanableItem> found = search(0);
    // The default cap keeps 300 of the 1,000 files.
    ASSERT_EQ(found.size(), 300);
    for (int i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].size, qint64(1000 - i) * 4096) << i;
    for (const CleanableItem &item : found) {
        EXPECT_FALSE(item.isSelected);
        EXPECT_EQ(item.name, item.url.fileName());
        EXPECT_FALSE(item.id.isNull());
    }
}

TEST_F(LargeFileSearchTest, SortAndCapKeepsTheFirstFoundAmongEqualSizes)
{
    auto item = [](const char *name, qint64 size) {
        // Fields in order: id, url, name, size, isSelected.
        return CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(QString("/x/") + name), name, size, false};
    };
    // In the first case, b (9) leads, then a and c (5 each) in input order, and d falls past the
    // cap of 3. A cap of 0 empties the list.
    const struct {
        QList<CleanableItem> input;
        int cap;
        QStringList expected;
    } cases[] = {
        {{item("a", 5), item("b", 9), item("c", 5), item("d", 5)}, 3, {"b", "a", "c"}},
        {{item("a", 1), item("b", 1)}, 5, {"a", "b"}},
        {{item("a", 3), item("b", 4)}, 0, {}},
    };
    for (const auto &c : cases) {
        QList<CleanableItem> items = c.input;
        LargeFileSearch::sortAndCap(items, c.cap);
        QStringList got;
        for (const CleanableItem &i : items)
            got.append(i.name);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(LargeFileSearchTest, StoppedWalkReturnsNothing)
{
    allocated(home("Documents/a.bin"), 200'000);
    // The stop flag is already set before the walk starts, and the gate is left empty.
    LargeFileSearch::Request request{TestEnvironment::home(), 0, 300, {}};
    std::atomic<bool> stop{true};
    EXPECT_TRUE(LargeFileSearch::run(request, counters, stop).isEmpty());
}

TEST_F(LargeFileSearchTest, MissingOrUnreadableRootsGiveNothing)
{
    FixtureTree tree(TestEnvironment::home());
    allocated(home("Documents/locked/inside.bin"), 200'000);
    allocated(home("Documents/open.bin"), 200'000);
    ::chmod(QFile::encodeName(home("Documents/locked")).constData(), 0);
    std::atomic<bool> stop{false};
    // A path that does not exist and a root that is a regular file both give an empty list.
    for (const QString &root : {home("missing"), home("Documents/open.bin")}) {
        LargeFileSearch::Request request{root, 0, 300, {}};
        EXPECT_TRUE(LargeFileSearch::run(request, counters, stop).isEmpty()) << root.toStdString();
    }
    // Where permissions are not enforced, the locked folder could be read, so that check runs only
    // where they are.
    if (TestEnvironment::permissionsEnforced()) {
        EXPECT_EQ(names(search(0)), QStringList{"Documents/open.bin"});
    }
    ::chmod(QFile::encodeName(home("Documents/locked")).constData(), 0755);
}

TEST_F(LargeFileSearchTest, FolderSwappedForALinkDuringTheWalkIsNotEntered)
{
    FixtureTree outside(TestEnvironment::outside());
    allocated(outside.path("target/secret.bin"), 200'000);
    allocated(home("Work/first.bin"), 200'000);
    for (int i = 0; i < 8; ++i)
        allocated(home(QStringLiteral("Work/sub%1/x.bin").arg(i)), 4096);

    // On the first file, every sub-folder not yet entered becomes a link out.
    bool swapped = false;
    QStringList seen;
    TreeWalkRules rules;
    // The callback gets each file's folder as a byte string, the entry name and its stat.
    walkTree(home("Work"), rules, [&](const std::string &folder, const char *name, const struct stat &) {
        seen.append(QFile::decodeName(QByteArray::fromStdString(folder + "/" + name)));
        if (swapped)
            return;
        swapped = true;
        // Every sub-folder not yet entered is replaced by a link to the outside target, which
        // holds secret.bin.
        for (int i = 0; i < 8; ++i) {
            const QString sub = home(QStringLiteral("Work/sub%1").arg(i));
            // The sub-folder holding the file just seen is left as it is.
            if (seen.last().startsWith(sub + "/"))
                continue;
            Nimbral::Test::removeTree(sub);
            ::symlink(QFile::encodeName(outside.path("target")).constData(), QFile::encodeName(sub).constData());
        }
    });
    for (const QString &path : seen)
        EXPECT_FALSE(path.endsWith("secret.bin")) << path.toStdString();
}

TEST_F(LargeFileSearchTest, DeepTreesAreWalkedWithoutRecursion)
{
    // 1,000 levels, built relative to each folder so no path gets too long.
    int fd = ::open(QFile::encodeName(TestEnvironment::home()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int depth = 1000;
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    const int file = ::openat(fd, "bottom.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::posix_fallocate(file, 0, 8192), 0);
    ::close(file);
    ::close(fd);

    int files = 0;
    size_t deepest = 0;
    walkTree(TestEnvironment::home(), {}, [&](const std::string &folder, const char *, const struct stat &) {
        ++files;
        deepest = folder.size();
    });
    EXPECT_EQ(files, 1);
    // Each level adds "/d", two bytes, so the deepest folder string is the home's byte length plus
    // 2,000.
    EXPECT_EQ(deepest, size_t(TestEnvironment::home().toUtf8().size()) + 2 * depth);
    // allocatedTreeSize covers the same 1,000 levels and finds the single 8,192-byte file.
    EXPECT_EQ(allocatedTreeSize(TestEnvironment::home()), 8192);
}

TEST_F(LargeFileSearchTest, TreeSizeCountsHiddenFilesAndHardLinksOnce)
{
    const QString a = allocated(home("Box/a.bin"), 8192);
    allocated(home("Box/.hidden/b.bin"), 4096);
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(home("Box/again.bin")).constData()), 0);
    FixtureTree tree(TestEnvironment::home());
    allocated(TestEnvironment::outside() + "/far.bin", 40960);
    tree.symlink("Box/far", TestEnvironment::outside());

    const struct {
        QString path;
        qint64 size;
    } cases[] = {
        {home("Box"), 8192 + 4096},
        {home("Box/a.bin"), 8192},
        {home("Box/far"), 0},
        {home("nothing"), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(allocatedTreeSize(c.path), c.size) << c.path.toStdString();
    std::atomic<bool> stop{true};
    // With stop already set, the size is 0 even for a tree that holds files.
    EXPECT_EQ(allocatedTreeSize(home("Box"), &stop), 0);
}

} // namespace
