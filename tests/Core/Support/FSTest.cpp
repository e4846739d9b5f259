/*
 * Tests the FS helpers that list a folder's children and measure its size on disk, against a
 * fixture tree rebuilt in the sandbox home before each test. Listings are compared as sorted file
 * names. Expected sizes come from the real filesystem, as allocated blocks read through lstat,
 * find or du, rather than from constants. The fixture mixes hidden entries, a bundle-like folder,
 * an awkward name and three symlinks (to a file, to a folder outside the tree, and dangling) so
 * each test can check that links are neither listed nor sized.
 */
#include "Support/FS.h"

#include "DiskUsage.h"
#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::sizeByDu;
using Nimbral::Test::TestEnvironment;

namespace {

QUrl url(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// File names only, sorted, so comparisons ignore listing order and the directory part of each URL.
QStringList names(const QList<QUrl> &urls)
{
    QStringList list;
    for (const QUrl &u : urls)
        list.append(u.fileName());
    list.sort();
    return list;
}

// Bytes allocated to the entry itself: st_blocks counts 512-byte units, and lstat makes a symlink
// report its own blocks, not its target's; -1 when the entry cannot be stat'ed, which the listing
// test uses to show that each URL resolves.
qint64 allocated(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// The same figure as `find DIR -type f -printf '%b\n'`, summed and times 512.
qint64 sizeByFind(const QString &dir)
{
    // Only regular files are counted (type f), so the blocks of the folders themselves and of
    // symlinks add nothing to the expected figure.
    return Nimbral::Test::blocksByFind(dir, QStringLiteral("f"));
}

class FSTest : public ::testing::Test {
protected:
    // The 1 MiB target is written outside the tree, so following any link while sizing would
    // visibly inflate the result.
    void SetUp() override
    {
        TestEnvironment::reset();
        root = TestEnvironment::home() + "/tree";
        FixtureTree t(root);
        t.file("plain.txt", 1);
        t.file(".hidden", 10);
        t.dir(".hidden-dir");
        t.dir("Foo.app/Contents");
        t.dir("folder");
        t.file("odd name #1 %20?.txt", 5);
        t.symlink("link-to-file", TestEnvironment::outside() + "/big");
        t.symlink("link-to-dir", TestEnvironment::outside());
        t.symlink("dangling", root + "/nowhere");
        FixtureTree(TestEnvironment::outside()).file("big", 1 << 20);
    }
    QString root;
};

} // namespace

TEST_F(FSTest, ChildrenKeepHiddenUnlessAskedAndNeverLinks)
{
    // With true, dot-entries are dropped; in both forms the three symlinks are absent, and Foo.app
    // is listed as an ordinary entry.
    EXPECT_EQ(names(FS::children(url(root), false)),
              QStringList({".hidden", ".hidden-dir", "Foo.app", "folder", "odd name #1 %20?.txt", "plain.txt"}));
    EXPECT_EQ(names(FS::children(url(root), true)),
              QStringList({"Foo.app", "folder", "odd name #1 %20?.txt", "plain.txt"}));
    // Hidden folders are kept here, and link-to-dir is left out even though it points at a folder.
    EXPECT_EQ(names(FS::childDirectories(url(root))), QStringList({".hidden-dir", "Foo.app", "folder"}));
    // Every URL leads back to the very entry it names.
    for (const QUrl &u : FS::children(url(root), false))
        EXPECT_GE(allocated(u.toLocalFile()), 0) << u.toString().toStdString();
}

TEST_F(FSTest, ListingsOfWhatCannotBeListedAreEmpty)
{
    FixtureTree t(root);
    t.unreadableDir("locked");
    // A missing path, a regular file and an empty path each give empty listings rather than a
    // failure.
    const QString cases[] = {root + "/missing", root + "/plain.txt", QString()};
    for (const QString &path : cases) {
        EXPECT_TRUE(FS::children(url(path)).isEmpty()) << path.toStdString();
        EXPECT_TRUE(FS::childDirectories(url(path)).isEmpty()) << path.toStdString();
    }
    // Only checked where permission bits bind, which is not the case for a privileged user; an
    // unreadable folder then lists nothing and sizes as 0.
    if (TestEnvironment::permissionsEnforced()) {
        EXPECT_TRUE(FS::children(url(root + "/locked")).isEmpty());
        EXPECT_EQ(FS::size(url(root + "/locked")), 0);
    }
    // A URL that is not a local file lists nothing.
    EXPECT_TRUE(FS::children(QUrl(QStringLiteral("https://example.com/"))).isEmpty());
}

TEST_F(FSTest, NamesThatAreNotTextAreLeftOut)
{
    const QByteArray dir = QFile::encodeName(root);
    // A lone 0xFF byte is not valid UTF-8, so that name has no text form; the lookalike is a real
    // folder whose name equals the text the bad name would turn into.
    const QByteArray bad = dir + "/bad\xFF";
    const QByteArray lookalike = dir + "/bad\xEF\xBF\xBD"; // what the bad name would read as
    ASSERT_EQ(::mkdir(bad.constData(), 0700), 0);
    ASSERT_EQ(::mkdir(lookalike.constData(), 0700), 0);
    const QStringList listed = names(FS::childDirectories(url(root)));
    EXPECT_TRUE(listed.contains(QString::fromUtf8("bad\xEF\xBF\xBD")));
    // Exactly one match: the bad folder is left out instead of appearing as a second copy of the
    // lookalike.
    EXPECT_EQ(listed.count(QString::fromUtf8("bad\xEF\xBF\xBD")), 1);
    // The bad-named folder still counts when its parent is sized.
    FILE *f = std::fopen((bad + "/data").constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    // Sizing still walks the bad folder, so the byte written inside it is counted and the total
    // matches find.
    EXPECT_EQ(FS::size(url(root)), sizeByFind(root));
}

TEST_F(FSTest, SizeIsAllocatedAndNeverFollowsLinks)
{
    FixtureTree t(root);
    // The folder one holds a single one-byte file, so that file's allocation is the folder's whole
    // size; the two links added inside it must add nothing.
    const QString one = t.file("one/byte", 1);
    t.dir("empty");
    t.symlink("one/link-to-big", TestEnvironment::outside() + "/big");
    t.symlink("one/link-to-outside", TestEnvironment::outside());
    struct Case {
        QString path;
        qint64 expected;
    };
    const Case cases[] = {
        {root + "/link-to-file", 0},
        {root + "/link-to-dir", 0},
        {root + "/dangling", 0},
        {root + "/missing", 0},
        {root + "/empty", 0},
        {root + "/one/byte", allocated(one)},
        {root + "/one", allocated(one)},
        {TestEnvironment::outside() + "/big", allocated(TestEnvironment::outside() + "/big")},
    };
    // Sizes are allocated blocks, not lengths: a one-byte file takes more than one byte.
    EXPECT_GT(allocated(one), 1);
    for (const Case &c : cases)
        EXPECT_EQ(FS::size(url(c.path)), c.expected) << c.path.toStdString();
}

TEST_F(FSTest, SizeAgreesWithFind)
{
    FixtureTree t(root);
    // Forty files spread over d0..d6 and e0..e2 with sizes 0, 3001, 6002 and so on; the first is
    // empty.
    for (int i = 0; i < 40; ++i)
        t.file(QStringLiteral("d%1/e%2/f%3.bin").arg(i % 7).arg(i % 3).arg(i), qint64(i) * 3001);
    t.file("deep/a/b/c/d/e/f/g/h/i/j/k.bin", 123457);
    t.file(".hidden-dir/inside", 70000);
    t.file("Foo.app/Contents/MacOS/Foo", 9000);
    // A link loop, an unreadable folder and a link out of the tree: sizing must still end and
    // agree with find.
    t.symlink("d1/loop", root + "/d1");
    t.unreadableDir("locked");
    t.symlink("d2/out", TestEnvironment::outside());
    // A sparse file: allocation, not length, is what counts.
    QFile sparse(root + "/sparse.img");
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(64 << 20));
    sparse.close();
    const qint64 expected = sizeByFind(root);
    EXPECT_GT(expected, 0);
    EXPECT_EQ(FS::size(url(root)), expected);
    // A trailing slash names the same folder and must give the same size.
    EXPECT_EQ(FS::size(url(root + "/")), expected);
}

// A file with several names takes its blocks once, as du counts them; one
// that also has a name outside the folder stays on the disk when the folder
// goes, so it counts nothing (du, told of that outside place first, agrees).
TEST_F(FSTest, AFileWithSeveralNamesCountsOnceAndOnlyWhenAllAreInside)
{
    struct Case {
        const char *name;
        int insideNames;  // names of the shared file inside the folder
        int outsideNames; // and outside it
        int files;        // shared files alike
    };
    // Each shared file is 256 KiB; inside names are spread over d0..d3 and e0..e2 subfolders, and
    // alone.bin (70000 bytes) has no other name.
    const Case cases[] = {
        {"names inside only", 40, 0, 3},
        {"one name inside, one outside", 1, 1, 2},
        {"many inside, one outside", 30, 1, 2},
        {"many names of many files", 25, 0, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment::reset();
        FixtureTree t(root);
        const QString folder = root + "/" + c.name;
        const QString outside = TestEnvironment::outside() + "/" + c.name;
        t.file(QStringLiteral("%1/plain/alone.bin").arg(c.name), 70000);
        ASSERT_TRUE(QDir().mkpath(outside));
        for (int f = 0; f < c.files; ++f) {
            // The first name is the file the fixture writes; every other name, inside or outside,
            // is a hard link to it made with ::link.
            const QString first = t.file(QStringLiteral("%1/d0/shared-%2.bin").arg(c.name).arg(f), 256 * 1024);
            for (int n = 1; n < c.insideNames; ++n) {
                const QString name =
                    QStringLiteral("%1/d%2/e%3/shared-%4-%5.bin").arg(folder).arg(n % 4).arg(n % 3).arg(f).arg(n);
                QDir().mkpath(QFileInfo(name).path());
                ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(name).constData()), 0);
            }
            for (int n = 0; n < c.outsideNames; ++n) {
                const QString name = QStringLiteral("%1/other-%2-%3.bin").arg(outside).arg(f).arg(n);
                ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(name).constData()), 0);
            }
        }
        // The expected figure stays above zero even where every shared file also has an outside
        // name, because alone.bin lives only inside the folder.
        const qint64 expected = sizeByDu({outside, folder});
        EXPECT_GT(expected, 0);
        EXPECT_EQ(FS::size(url(folder)), expected);
        // Without outside names, du over the folder alone must give the same figure, so the
        // outside-first order changes nothing there.
        if (c.outsideNames == 0) {
            EXPECT_EQ(FS::size(url(folder)), sizeByDu({folder})) << "as du -s counts the folder";
        }
    }
}
