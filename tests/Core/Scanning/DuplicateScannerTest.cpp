/*
 * Exercises DuplicateScanner against real file trees built by FixtureTree under
 * TestEnvironment::home(), checking which files form groups of copies, their order and
 * preselection, the cut to the groups with the most waste, and the progress reports. Most tests
 * call performScan synchronously through the local scan helper, which gathers every progress
 * report; two tests use the asynchronous scan() and poll its future instead. SetUp resets the
 * environment once per test, so table-driven tests reset again for each case before rebuilding the
 * same fixed folder. Callbacks that alter files on the first "Comparing" report model changes made
 * between indexing and comparing, which the scanner must reject.
 */
#include "Scanning/DuplicateScanner.h"
#include "Support/FS.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <QDeadlineTimer>

#include <cstring>
#include <functional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// Builds a fixed noon UTC timestamp on day d of one month, so a larger d is later; tests use it
// only to order copies and to compare modification times.
QDateTime day(int d)
{
    return QDateTime(QDate(2024, 1, d), QTime(12, 0), Qt::UTC);
}

// Everything one synchronous scan produced: the groups, and each progress report in the order it
// arrived.
struct Scan {
    QList<DuplicateGroup> groups;
    QList<ScanProgress> progress;
};

// Runs performScan on the calling thread. The callback appends by reference, which is sound
// because performScan returns only after the scan ends. The default minimum of 1 leaves empty
// files out, as MinimumSizeAndEmptyFiles shows.
Scan scan(const QString &root, qint64 minSize = 1)
{
    Scan result;
    result.groups = DuplicateScanner::performScan(QUrl::fromLocalFile(root), minSize,
                                                  [&](const ScanProgress &p) { result.progress.append(p); })
                        .groups;
    return result;
}

// File names in the order the group holds them, so tests can check the oldest-first ordering as
// well as membership.
QStringList names(const DuplicateGroup &group)
{
    QStringList list;
    for (const DuplicateFile &file : group.files)
        list << file.name;
    return list;
}

// Every group as a sorted list of paths, the groups sorted too.
QList<QStringList> pathSets(const QList<DuplicateGroup> &groups)
{
    QList<QStringList> sets;
    for (const DuplicateGroup &group : groups) {
        QStringList paths;
        for (const DuplicateFile &file : group.files)
            paths << file.url.toLocalFile();
        paths.sort();
        sets << paths;
    }
    // Sorting the outer list too makes the comparison independent of how the scanner ranks its
    // groups.
    std::sort(sets.begin(), sets.end());
    return sets;
}

} // namespace

// root() and tree name the same folder, so tree.path(x) and root() + "/" + x agree, which several
// expectations rely on.
class DuplicateScannerTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
    QString root() const { return TestEnvironment::home() + QStringLiteral("/scan"); }
    FixtureTree tree{TestEnvironment::home() + QStringLiteral("/scan")};
};

TEST_F(DuplicateScannerTest, TwoCopiesFormOneGroup)
{
    // The second argument to randomBytes seeds the content, so each test gets its own bytes and
    // the same bytes on every run.
    const QByteArray content = randomBytes(200'000, 1);
    tree.fileWithContent(QStringLiteral("a/one.bin"), content, day(2));
    tree.fileWithContent(QStringLiteral("b/two.bin"), content, day(3));
    const Scan s = scan(root());
    ASSERT_EQ(s.groups.size(), 1);
    const DuplicateGroup &group = s.groups[0];
    // The group's size is the content length, whereas each file's size, per the comment below, is
    // what the file occupies on disk.
    EXPECT_EQ(group.size, 200'000);
    EXPECT_FALSE(group.isExpanded);
    EXPECT_EQ(names(group), (QStringList{"one.bin", "two.bin"}));
    EXPECT_EQ(group.files[0].url, QUrl::fromLocalFile(root() + QStringLiteral("/a/one.bin")));
    // What a copy frees is the blocks it holds, not its length.
    EXPECT_EQ(group.files[0].size, FS::size(group.files[0].url));
    // Copies are kept oldest first: one.bin is dated day 2 and two.bin day 3, so one.bin leads the
    // group, stays unselected and the other is preselected.
    EXPECT_EQ(group.files[0].modified, day(2));
    EXPECT_FALSE(group.files[0].isSelected);
    EXPECT_TRUE(group.files[1].isSelected);
    // With one preselected copy, the bytes a removal frees are exactly that copy's disk usage.
    EXPECT_EQ(group.selectedBytes(), FS::size(group.files[1].url));
    EXPECT_NE(group.files[0].id, group.files[1].id);
}

// Contents that agree in their first 64 KiB, or up to any later point, are
// still different; the full digest must cover every byte.
TEST_F(DuplicateScannerTest, EqualHeadsWithDifferentTailsAreNotDuplicates)
{
    // Each case gives a content length and the single offset at which y differs from x and z.
    struct Case {
        qint64 size;
        qint64 differAt;
    };
    const Case cases[] = {
        {65'536 + 1, 65'536},        // the first byte after the head
        {200'000, 199'999},          // the last byte
        {3 * 1'048'576 + 7, 1'048'576 + 65'536}, // a later block
        {65'536, 65'535},            // the last byte of a file the head covers whole
        {10, 9},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        // Seeding by size gives every case different content, so a leftover from one case cannot
        // match the next.
        const QByteArray original = randomBytes(c.size, quint32(c.size));
        QByteArray changed = original;
        // XOR with any nonzero constant always changes the byte, so y differs from x at exactly
        // this one offset.
        changed[c.differAt] = char(changed[c.differAt] ^ 0x5a);
        tree.fileWithContent(QStringLiteral("x"), original);
        tree.fileWithContent(QStringLiteral("y"), changed);
        tree.fileWithContent(QStringLiteral("z"), original);
        const Scan s = scan(root());
        ASSERT_EQ(s.groups.size(), 1) << c.size;
        // Only x and z may group; y shares their length and every byte but one, so a digest that
        // skipped that byte would wrongly add it.
        EXPECT_EQ(names(s.groups[0]), (QStringList{"x", "z"})) << c.size;
    }
}

// Files of one length are compared in stages (a first look, the head, then
// blocks read side by side); wherever two sets part, each keeps its own
// copies. Five files: a, b and e equal; c and d equal to each other but
// changed at one place; f changed at the same place in another way.
TEST_F(DuplicateScannerTest, SetsOfCopiesPartWhereverTheyDiffer)
{
    struct Case {
        qint64 size;
        qint64 differAt;
    };
    // Offsets in the cases are chosen against these two lengths, so the one differing byte falls
    // just inside or just past a boundary of a comparison stage.
    constexpr qint64 head = 65'536;
    constexpr qint64 block = 256 * 1024;
    const Case cases[] = {
        {5'000, 0},
        {5'000, 4'095},                 // the last byte of the first look
        {70'000, 4'096},                // the first byte after it
        {head + 3 * block, head + block - 1},
        {head + 3 * block, head + block}, // the first byte of a later block
        {24 * 1'048'576, 20 * 1'048'576}, // large enough to be read by a thread per file
        {24 * 1'048'576, 24 * 1'048'576 - 1},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        // Seeding by the offset keeps the two cases of equal size from sharing content.
        const QByteArray original = randomBytes(c.size, quint32(c.differAt));
        QByteArray changed = original;
        changed[c.differAt] = char(changed[c.differAt] ^ 0x5a);
        QByteArray other = original;
        // A different XOR constant at the same offset makes f unlike both a and c, so f must stay
        // alone rather than join either set.
        other[c.differAt] = char(other[c.differAt] ^ 0x33);
        // Dates interleave the sets (a 1, c 2, b 3, f 4, d 5, e 6), so members of one set are not
        // neighbours in date order; oldest-first order within each group then happens to be
        // alphabetical, matching the expected lists.
        tree.fileWithContent(QStringLiteral("a"), original, day(1));
        tree.fileWithContent(QStringLiteral("c"), changed, day(2));
        tree.fileWithContent(QStringLiteral("b"), original, day(3));
        tree.fileWithContent(QStringLiteral("f"), other, day(4));
        tree.fileWithContent(QStringLiteral("d"), changed, day(5));
        tree.fileWithContent(QStringLiteral("e"), original, day(6));
        const Scan s = scan(root());
        QList<QStringList> found;
        for (const DuplicateGroup &group : s.groups)
            found << names(group);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (QList<QStringList>{{"a", "b", "e"}, {"c", "d"}})) << c.size << " " << c.differAt;
    }
}

TEST_F(DuplicateScannerTest, OldestCopyFirstAndUnselected)
{
    const QByteArray content = randomBytes(5000, 2);
    // Creation order and name order both differ from date order, so the expected order can only
    // come from the modification times.
    tree.fileWithContent(QStringLiteral("middle"), content, day(5));
    tree.fileWithContent(QStringLiteral("newest"), content, day(9));
    tree.fileWithContent(QStringLiteral("oldest"), content, day(1));
    const Scan s = scan(root());
    ASSERT_EQ(s.groups.size(), 1);
    EXPECT_EQ(names(s.groups[0]), (QStringList{"oldest", "middle", "newest"}));
    EXPECT_FALSE(s.groups[0].files[0].isSelected);
    EXPECT_TRUE(s.groups[0].files[1].isSelected);
    EXPECT_TRUE(s.groups[0].files[2].isSelected);
    // The group's selected bytes must equal what removing both newer copies would free, as
    // FS::freedBy measures it for the two URLs together.
    EXPECT_EQ(s.groups[0].selectedBytes(), FS::freedBy({s.groups[0].files[1].url, s.groups[0].files[2].url}));
}

TEST_F(DuplicateScannerTest, MinimumSizeAndEmptyFiles)
{
    tree.fileWithContent(QStringLiteral("small1"), "0123456789");
    tree.fileWithContent(QStringLiteral("small2"), "0123456789");
    // Files created with only a name, named as empty; they group only when the minimum lets
    // zero-length files in.
    tree.file(QStringLiteral("empty1"));
    tree.file(QStringLiteral("empty2"));
    tree.file(QStringLiteral("empty3"));
    struct Case {
        qint64 minSize;
        QList<QStringList> groups; // names, sorted
    };
    // The minimum is inclusive: 11 drops the 10-byte pair, 10 keeps it. At 0 or below, the three
    // empty files form a group of their own beside the pair.
    const Case cases[] = {
        {11, {}},
        {10, {{"small1", "small2"}}},
        {1, {{"small1", "small2"}}},
        {0, {{"empty1", "empty2", "empty3"}, {"small1", "small2"}}},
        {-5, {{"empty1", "empty2", "empty3"}, {"small1", "small2"}}},
    };
    // The tree is not rebuilt between cases; the same five files are scanned with each minimum.
    for (const Case &c : cases) {
        QList<QStringList> found;
        for (const DuplicateGroup &group : scan(root(), c.minSize).groups) {
            QStringList n = names(group);
            n.sort();
            found << n;
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.groups) << c.minSize;
    }
}

TEST_F(DuplicateScannerTest, LibrariesPackagesHiddenEntriesAndLinksArePassedOver)
{
    const QByteArray content = randomBytes(3000, 3);
    tree.fileWithContent(QStringLiteral("keep"), content, day(1));
    // Passed over: any folder named exactly Library at any depth, folders with the package
    // extensions shown in any letter case, and hidden files or folders at any depth.
    const QStringList skipped{"Library/x", "deep/Library/x", "Thing.APP/x", "Fotos.PhotosLibrary/x",
                              "Kit.framework/x", "Res.Bundle/x", ".hidden", ".secret/x", "dir/.hidden"};
    for (const QString &path : skipped)
        tree.fileWithContent(path, content);
    // Kept: a lower-case library folder, a plain file ending in .app, a folder whose name only
    // starts with Library, and a folder named app without a dot; the test asserts each of these is
    // scanned.
    const QStringList found{"library/x", "file.app", "Libraryx/x", "app/x"};
    for (const QString &path : found)
        tree.fileWithContent(path, content, day(2));
    // Links are neither candidates nor followed.
    tree.fileWithContent(QStringLiteral("../outside/target"), content);
    tree.symlink(QStringLiteral("link-to-file"), root() + QStringLiteral("/keep"));
    tree.symlink(QStringLiteral("link-to-dir"), TestEnvironment::home() + QStringLiteral("/outside"));

    const Scan s = scan(root());
    ASSERT_EQ(s.groups.size(), 1);
    QStringList paths;
    for (const DuplicateFile &file : s.groups[0].files)
        paths << file.url.toLocalFile().mid(root().size() + 1);
    // keep is dated day 1 and every other kept copy day 2, so keep must lead the group.
    EXPECT_EQ(paths.first(), QStringLiteral("keep"));
    paths.sort();
    QStringList expected = found;
    expected << QStringLiteral("keep");
    expected.sort();
    EXPECT_EQ(paths, expected);
}

TEST_F(DuplicateScannerTest, ALibraryOrPackageChosenAsRootIsScanned)
{
    const QByteArray content = randomBytes(4000, 4);
    // Each base is passed over when met during a walk from root(), yet scanned when it is itself
    // the chosen root.
    for (const QString &base : {QStringLiteral("Library"), QStringLiteral("Some.app")}) {
        TestEnvironment::reset();
        tree.fileWithContent(base + QStringLiteral("/a"), content);
        tree.fileWithContent(base + QStringLiteral("/b"), content);
        EXPECT_EQ(scan(root() + QLatin1Char('/') + base).groups.size(), 1) << base.toStdString();
        EXPECT_EQ(scan(root()).groups.size(), 0) << base.toStdString();
    }
}

// Two names of one file are one file: removing "the copy" would free nothing.
TEST_F(DuplicateScannerTest, HardLinksAreOneFile)
{
    const QByteArray content = randomBytes(9000, 5);
    const QString first = tree.fileWithContent(QStringLiteral("a/first"), content, day(1));
    tree.dir(QStringLiteral("b"));
    // ::link makes b/second a second name for a/first's data; the scan must find no group, since
    // the two names share one file.
    ASSERT_EQ(::link(QFile::encodeName(first).constData(),
                     QFile::encodeName(tree.path(QStringLiteral("b/second"))).constData()),
              0);
    EXPECT_TRUE(scan(root()).groups.isEmpty());

    // A real copy makes a group of two: the hard-linked names count once, and copy, dated day 3,
    // comes after the day-1 name.
    tree.fileWithContent(QStringLiteral("c/copy"), content, day(3));
    const Scan s = scan(root());
    ASSERT_EQ(s.groups.size(), 1);
    ASSERT_EQ(s.groups[0].files.size(), 2);
    EXPECT_EQ(s.groups[0].files[1].name, QStringLiteral("copy"));
}

// A file that cannot be read in full must never count as a copy: two
// unreadable files of one length would otherwise look identical.
TEST_F(DuplicateScannerTest, UnreadableFilesAndFoldersAreLeftOut)
{
    // Without enforced permissions the locked files would be readable and would form a group, so
    // the test cannot make its point.
    if (!TestEnvironment::permissionsEnforced())
        GTEST_SKIP() << "permissions are not enforced for this user";
    const QByteArray content = randomBytes(70'000, 6);
    tree.fileWithContent(QStringLiteral("ok1"), content, day(1));
    tree.fileWithContent(QStringLiteral("ok2"), content, day(2));
    for (const char *name : {"locked1", "locked2", "locked3"}) {
        // The three locked files share content and length, so they would form a group if the
        // scanner read them.
        const QString path = tree.fileWithContent(QString::fromLatin1(name), randomBytes(70'000, 99));
        // Leaving only the owner's write permission removes read access to each locked file.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
    }
    tree.fileWithContent(QStringLiteral("closed/inside"), content);
    // The folder is closed only after its file is written, so inside holds the common content but
    // cannot be reached by the walk.
    tree.unreadableDir(QStringLiteral("closed"));
    const Scan s = scan(root());
    ASSERT_EQ(s.groups.size(), 1);
    EXPECT_EQ(names(s.groups[0]), (QStringList{"ok1", "ok2"}));
}

// A file that changes between the walk and its digest leaves the comparison.
TEST_F(DuplicateScannerTest, AFileThatShrinksDuringTheScanIsLeftOut)
{
    const QByteArray content = randomBytes(300'000, 7);
    tree.fileWithContent(QStringLiteral("a"), content, day(1));
    tree.fileWithContent(QStringLiteral("b"), content, day(2));
    const QString c = tree.fileWithContent(QStringLiteral("c"), content, day(3));
    // The first "Comparing" report comes after indexing and before digesting, so cutting c to 1000
    // bytes there makes its indexed length stale; a repeat of the resize changes nothing.
    QList<DuplicateGroup> groups = DuplicateScanner::performScan(
        QUrl::fromLocalFile(root()), 1, [&](const ScanProgress &p) {
            if (p.message.startsWith(QStringLiteral("Comparing")))
                QFile::resize(c, 1000);
        }).groups;
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(names(groups[0]), (QStringList{"a", "b"}));
}

TEST_F(DuplicateScannerTest, ProgressReports)
{
    // U+2026, the single-character ellipsis the scanner puts in its messages.
    const QString ellipsis = QString(QChar(0x2026));
    struct Case {
        const char *name;
        std::function<void()> build;
        QString root;
        QList<std::pair<double, QString>> expected;
    };
    // Traces: a missing root or a root that is a file reports indexing at 0.02 and then "Nothing
    // to scan" at 1.0; a lone file gives no comparison step. Each set of equal-length files adds
    // one "Comparing" report, one set at 0.95, two sets at 0.625 and then 0.95, before "Done" at
    // 1.0.
    const Case cases[] = {
        {"missing root", [] {}, QStringLiteral("/nonexistent/folder"),
         {{0.02, "Indexing files" + ellipsis}, {1.0, "Nothing to scan"}}},
        {"root is a file", [&] { tree.file(QStringLiteral("plain"), 5); }, root() + QStringLiteral("/plain"),
         {{0.02, "Indexing files" + ellipsis}, {1.0, "Nothing to scan"}}},
        {"no candidates", [&] { tree.file(QStringLiteral("only"), 5); }, root(),
         {{0.02, "Indexing files" + ellipsis}, {1.0, "Done"}}},
        {"one bucket",
         [&] {
             tree.file(QStringLiteral("a"), 5);
             tree.file(QStringLiteral("b"), 5);
             tree.file(QStringLiteral("lonely"), 6);
         },
         root(),
         {{0.02, "Indexing files" + ellipsis}, {0.95, "Comparing files" + ellipsis}, {1.0, "Done"}}},
        {"two buckets",
         [&] {
             tree.file(QStringLiteral("a"), 5);
             tree.file(QStringLiteral("b"), 5);
             tree.file(QStringLiteral("c"), 7);
             // c and d share a length, so they form the second set of equal-length files and get
             // their own "Comparing" report whatever their bytes.
             tree.file(QStringLiteral("d"), 7, {}, 'y');
         },
         root(),
         {{0.02, "Indexing files" + ellipsis},
          {0.625, "Comparing files" + ellipsis},
          {0.95, "Comparing files" + ellipsis},
          {1.0, "Done"}}},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        c.build();
        const Scan s = scan(c.root);
        // The count must match exactly, so a missing or extra report fails the case.
        ASSERT_EQ(s.progress.size(), c.expected.size()) << c.name;
        for (qsizetype i = 0; i < s.progress.size(); ++i) {
            EXPECT_DOUBLE_EQ(s.progress[i].fraction, c.expected[i].first) << c.name << " " << i;
            EXPECT_EQ(s.progress[i].message, c.expected[i].second) << c.name << " " << i;
        }
    }
}

TEST_F(DuplicateScannerTest, IndexingReportsEveryFiveHundredCandidates)
{
    // 1000 files of 1 to 7 bytes across ten folders, all at or above the minimum of 1.
    for (int i = 0; i < 1000; ++i)
        tree.file(QStringLiteral("d%1/f%2").arg(i % 10).arg(i), 1 + i % 7);
    tree.file(QStringLiteral("tiny"), 0); // below the minimum: not counted
    const Scan s = scan(root());
    QStringList indexing;
    for (const ScanProgress &p : s.progress) {
        // Only reports at exactly 0.25 are kept, which leaves out the opening "Indexing files"
        // report at 0.02; the counts are expected at 500 and at 1000 candidates.
        if (p.fraction == 0.25)
            indexing << p.message;
    }
    const QString ellipsis = QString(QChar(0x2026));
    EXPECT_EQ(indexing, (QStringList{"Indexing files" + ellipsis + " (500)", "Indexing files" + ellipsis + " (1000)"}));
}

TEST_F(DuplicateScannerTest, AtMostFiveHundredGroupsWithTheMostWaste)
{
    // 501 pairs of different lengths: pair n wastes n bytes.
    for (int n = 1; n <= 501; ++n) {
        // Seeding by n makes each pair's content unique, and the distinct lengths keep the pairs
        // apart before any bytes are compared.
        const QByteArray content = randomBytes(n, quint32(n));
        tree.fileWithContent(QStringLiteral("p%1/a").arg(n), content);
        tree.fileWithContent(QStringLiteral("p%1/b").arg(n), content);
    }
    // A triple wastes twice its length and sorts ahead of longer pairs.
    const QByteArray triple = randomBytes(400, 7777);
    for (const char *name : {"t/a", "t/b", "t/c"})
        tree.fileWithContent(QString::fromLatin1(name), triple + "!");
    const Scan s = scan(root());
    // 501 pairs and one triple make 502 groups; the result is cut to 500.
    ASSERT_EQ(s.groups.size(), 500);
    qint64 previous = std::numeric_limits<qint64>::max();
    QSet<qint64> sizes;
    for (const DuplicateGroup &group : s.groups) {
        // Waste by length: the group's size times the copies beyond the one kept.
        const qint64 wasted = group.size * (group.files.size() - 1);
        EXPECT_LE(wasted, previous);
        previous = wasted;
        sizes.insert(group.size);
    }
    EXPECT_EQ(s.groups.front().size, 401); // the triple: 802 bytes wasted
    // The cut drops the two least wasteful groups, the pairs of lengths 1 and 2, while length 3
    // survives.
    EXPECT_FALSE(sizes.contains(1));
    EXPECT_FALSE(sizes.contains(2));
    EXPECT_TRUE(sizes.contains(3));
}

TEST_F(DuplicateScannerTest, AsynchronousScanReportsOnAWorker)
{
    const QByteArray content = randomBytes(1000, 8);
    tree.fileWithContent(QStringLiteral("a"), content);
    tree.fileWithContent(QStringLiteral("b"), content);
    QList<ScanProgress> progress;
    // Atomic because the callback is expected to run on a thread other than the test's.
    std::atomic<bool> onMainThread = false;
    QThread *main = QThread::currentThread();
    // The scanner object is a temporary; the test reads everything it needs from the returned
    // future.
    QFuture<DuplicateScanResult> future = DuplicateScanner().scan(
        QUrl::fromLocalFile(root()), 1, [&](const ScanProgress &p) {
            progress.append(p);
            if (QThread::currentThread() == main)
                onMainThread = true;
        });
    // Waited for without waitForFinished, which runs a task that has not
    // started yet on the waiting thread itself.
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }, 60'000));
    const QList<DuplicateGroup> groups = future.result().groups;
    EXPECT_EQ(groups.size(), 1);
    // No progress report may arrive on the test's own thread.
    EXPECT_FALSE(onMainThread);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().message, QStringLiteral("Done"));
}

// The same sets as a real peer on a tree it reads the same way (no hidden
// entries, libraries, packages, links or empty files).
TEST_F(DuplicateScannerTest, AgreesWithJdupes)
{
    // Compared against the jdupes command-line tool when it is on the PATH.
    const QString jdupes = QStandardPaths::findExecutable(QStringLiteral("jdupes"));
    if (jdupes.isEmpty())
        GTEST_SKIP() << "jdupes is not installed";
    // A fixed seed makes the number of copies and the folder of each file the same on every run.
    QRandomGenerator generator(2024);
    // Lengths at and around 4096 and 65,536, and some well beyond them.
    const qint64 sizes[] = {1, 100, 4096, 65'535, 65'536, 65'537, 150'000, 1'100'000};
    QList<QByteArray> contents;
    for (qint64 size : sizes) {
        const QByteArray base = randomBytes(size, quint32(size));
        contents << base;
        // Same length, same head, different later.
        QByteArray late = base;
        // Flipping the lowest bit of the last byte gives a twin of the same length that differs
        // only at its end; for the 1-byte length that is its only byte.
        late[size - 1] = char(late[size - 1] ^ 1);
        contents << late;
    }
    int n = 0;
    for (const QByteArray &content : contents) {
        // One to three copies of each content; a content written once forms no group in either
        // tool.
        const int copies = int(generator.bounded(1, 4));
        for (int c = 0; c < copies; ++c)
            tree.fileWithContent(QStringLiteral("d%1/e%2/f%3.dat").arg(generator.bounded(4)).arg(c).arg(n++),
                                 content);
    }

    QProcess process;
    // -r recurses and -q silences progress; jdupes prints each set as lines of paths, with a blank
    // line after the set.
    process.start(jdupes, {QStringLiteral("-r"), QStringLiteral("-q"), root()});
    ASSERT_TRUE(process.waitForFinished(60'000));
    QList<QStringList> theirs;
    QStringList current;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // A blank line closes the current set; a second blank in a row adds nothing, because the
        // set is already empty.
        if (line.isEmpty()) {
            if (!current.isEmpty()) {
                current.sort();
                theirs << current;
            }
            current.clear();
        } else {
            current << line;
        }
    }
    std::sort(theirs.begin(), theirs.end());
    const QList<QStringList> ours = pathSets(scan(root()).groups);
    // Without this, both tools finding nothing would pass the equality below.
    EXPECT_FALSE(ours.isEmpty());
    EXPECT_EQ(ours, theirs);
}

// A name that is not exact text would be reported as a look-alike name,
// which may be another file: such entries (and folders) are left out.
TEST_F(DuplicateScannerTest, NamesThatAreNotExactTextAreLeftOut)
{
    const QByteArray content = randomBytes(5000, 40);
    tree.fileWithContent(QStringLiteral("a"), content, day(1));
    const QByteArray base = QFile::encodeName(root());
    // Names holding bytes that are not valid UTF-8, created with raw system calls because QString
    // cannot carry such bytes; one is a file, the other a file inside such a folder.
    for (const QByteArray &odd : {base + "/odd\xFF", base + "/dir\xFE/inner"}) {
        // The file in the oddly named folder needs that folder made first.
        if (odd.contains("dir")) {
            ASSERT_EQ(::mkdir((base + "/dir\xFE").constData(), 0700), 0);
        }
        const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }
    // The look-alike the odd name would decode to holds something else.
    tree.fileWithContent(QString::fromUtf8("odd\xEF\xBF\xBD"), randomBytes(5000, 41), day(2));
    // Both odd files hold a's content, so reading either would pair it with a; with both left out,
    // a has no partner and no group forms.
    EXPECT_TRUE(scan(root()).groups.isEmpty());
}

// A copy whose data has other names frees nothing when removed: it is not
// preselected and adds no waste to its group.
TEST_F(DuplicateScannerTest, CopiesWhoseDataHasOtherNamesAreNotPreselected)
{
    const QByteArray content = randomBytes(7000, 42);
    tree.fileWithContent(QStringLiteral("oldest"), content, day(1));
    const QString linked = tree.fileWithContent(QStringLiteral("linked"), content, day(2));
    // The second name lives outside the scanned root, so the walk never meets it.
    FixtureTree(TestEnvironment::outside()).dir(QStringLiteral("keep"));
    // After this link, removing linked would leave its data reachable through the outside name and
    // free nothing.
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(),
                     QFile::encodeName(TestEnvironment::outside() + "/keep/other-name").constData()),
              0);
    const QByteArray small = randomBytes(10, 43);
    tree.fileWithContent(QStringLiteral("s1"), small, day(1));
    tree.fileWithContent(QStringLiteral("s2"), small, day(2));
    const Scan s = scan(root());
    // The 10-byte pair ranks first: removing the 7000-byte linked copy frees nothing, so that
    // group's waste is zero.
    ASSERT_EQ(s.groups.size(), 2);
    // The linked pair frees nothing, so it ranks after the 10-byte pair.
    EXPECT_EQ(names(s.groups[0]), (QStringList{"s1", "s2"}));
    EXPECT_EQ(names(s.groups[1]), (QStringList{"oldest", "linked"}));
    // linked is newer than oldest and would otherwise be preselected; it is not, and the group
    // frees 0 bytes.
    EXPECT_FALSE(s.groups[1].files[1].isSelected);
    EXPECT_EQ(s.groups[1].selectedBytes(), 0);
}

// A name replaced by a FIFO after indexing must not hang the scan.
TEST_F(DuplicateScannerTest, AFileReplacedByAFifoDoesNotHangTheScan)
{
    const QByteArray content = randomBytes(200'000, 44);
    tree.fileWithContent(QStringLiteral("a"), content, day(1));
    tree.fileWithContent(QStringLiteral("b"), content, day(2));
    const QString c = tree.fileWithContent(QStringLiteral("c"), content, day(3));
    const QByteArray fifo = QFile::encodeName(c);
    QFuture<DuplicateScanResult> future = DuplicateScanner().scan(
        QUrl::fromLocalFile(root()), 1, [fifo](const ScanProgress &p) {
            if (p.message.startsWith(QStringLiteral("Comparing")) && ::unlink(fifo.constData()) == 0)
                ::mkfifo(fifo.constData(), 0600);
        });
    // Polls the future until the guard timeout, rather than waiting on it without limit.
    QDeadlineTimer deadline(Nimbral::Test::kHangGuardMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QThread::msleep(20);
    if (!future.isFinished()) {
        // Let a blocked reader go, so the process can end.
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        // Waits for the released scan so it has ended before the test reports its failure.
        future.waitForFinished();
        FAIL() << "the scan hung on a FIFO";
    }
    const QList<DuplicateGroup> groups = future.result().groups;
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(names(groups[0]), (QStringList{"a", "b"}));
}

// Three copies waste the blocks of two, not three: at the cut the triple of
// one-block files goes before every pair of one-block files, however long.
TEST_F(DuplicateScannerTest, TriplesRankByTheBlocksOfTwoCopiesAtTheCut)
{
    // 501 pairs of lengths 10 to 510 plus the triple make 502 groups, two more than the cut keeps.
    for (int n = 10; n <= 510; ++n) {
        const QByteArray content = randomBytes(n, quint32(n));
        tree.fileWithContent(QStringLiteral("p%1/a").arg(n), content);
        tree.fileWithContent(QStringLiteral("p%1/b").arg(n), content);
    }
    // By length the 8-byte triple wastes only 16 bytes, less than any pair, so it leads the result
    // only if waste is counted in blocks at the cut.
    const QByteArray triple = randomBytes(8, 9999); // two blocks: more than any pair
    for (const char *name : {"t/a", "t/b", "t/c"})
        tree.fileWithContent(QString::fromLatin1(name), triple);
    const Scan s = scan(root());
    ASSERT_EQ(s.groups.size(), 500);
    QSet<qint64> sizes;
    for (const DuplicateGroup &group : s.groups)
        sizes.insert(group.size);
    EXPECT_TRUE(sizes.contains(8));
    EXPECT_EQ(s.groups.front().size, 8);
}

// Copies of equal date keep the order the walk met them in.
TEST_F(DuplicateScannerTest, CopiesOfEqualDateKeepWalkOrder)
{
    const QByteArray content = randomBytes(3000, 45);
    // Forty copies all dated day 3, so date order alone cannot place them.
    for (int i = 0; i < 40; ++i)
        tree.fileWithContent(QStringLiteral("same/c%1").arg(i), content, day(3));
    // older, dated day 1, must lead the group ahead of every equal-dated copy.
    tree.fileWithContent(QStringLiteral("same/older"), content, day(1));
    QStringList walkOrder;
    // Reads the folder in the order the system lists it, skipping dot entries and older, to learn
    // the order a walk meets the copies in.
    DIR *dir = ::opendir(QFile::encodeName(tree.path(QStringLiteral("same"))).constData());
    ASSERT_NE(dir, nullptr);
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_name[0] != '.' && std::strcmp(e->d_name, "older") != 0)
            walkOrder << QString::fromLatin1(e->d_name);
    }
    ::closedir(dir);
    const Scan s = scan(root());
    ASSERT_EQ(s.groups.size(), 1);
    EXPECT_EQ(names(s.groups[0]), QStringList{"older"} + walkOrder);
}

// Many files of one length: more than a comparing thread keeps open, and more
// distinct contents than it holds blocks for at once, some differing only at
// one byte deep inside a block. Each set of copies must come out whole and
// alone.
TEST_F(DuplicateScannerTest, ManyFilesOfOneLengthPartExactlyByContent)
{
    struct Case {
        const char *what;
        qint64 size;
        // Tests: the number of distinct contents, each written copiesEach times.
        int contents;    // distinct contents
        int copiesEach;  // files per content
        qint64 differAt; // contents differ only here; -1: wholly different
    };
    const Case cases[] = {
        {"one set of many copies", 150'000, 1, 100, -1},
        {"many pairs, wholly different", 5'000, 40, 2, -1},
        {"many pairs, one byte at the end of the first look", 3'000, 30, 2, 2'999},
        {"many pairs, one byte inside a later block", 200'000, 30, 2, 150'001},
        {"many triples, one byte before the end", 140'000, 20, 3, 139'998},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        // With differAt set, every content is this base with one byte replaced.
        const QByteArray base = randomBytes(c.size, 77);
        QList<QStringList> expected;
        for (int k = 0; k < c.contents; ++k) {
            // Seeds from 1000 upward give each wholly different content its own bytes.
            QByteArray content = c.differAt < 0 ? randomBytes(c.size, quint32(1000 + k)) : base;
            if (c.differAt >= 0)
                content[c.differAt] = char(k);
            QStringList set;
            for (int i = 0; i < c.copiesEach; ++i) {
                // Spread over folders so copies are not met one after another.
                const QString path = QStringLiteral("f%1/k%2-%3").arg(i).arg(k).arg(i);
                // Copies are dated by their index, so a group's order follows the folders.
                set << tree.fileWithContent(path, content, day(1 + i));
            }
            set.sort();
            expected << set;
        }
        std::sort(expected.begin(), expected.end());
        const Scan s = scan(root());
        EXPECT_EQ(pathSets(s.groups), expected) << c.what;
    }
}

// A file changed after the walk indexed it is left out, whatever the change.
TEST_F(DuplicateScannerTest, FilesChangedAfterIndexingAreLeftOut)
{
    struct Case {
        const char *what;
        std::function<void(const QString &path, const QByteArray &content)> change;
    };
    // Opens with the given mode and writes the bytes; ReadWrite overwrites in place without
    // truncating, Append adds to the end.
    const auto writeOver = [](const QString &path, const QByteArray &content, QIODevice::OpenMode mode) {
        QFile file(path);
        ASSERT_TRUE(file.open(mode));
        ASSERT_EQ(file.write(content), content.size());
    };
    const Case cases[] = {
        {"grew by one byte", [&](const QString &path, const QByteArray &) {
             writeOver(path, QByteArray(1, 'x'), QIODevice::Append);
         }},
        {"grew by a block", [&](const QString &path, const QByteArray &content) {
             // Appending the whole content again doubles the file's length.
             writeOver(path, content, QIODevice::Append);
         }},
        {"rewritten in place with other bytes", [&](const QString &path, const QByteArray &content) {
             QByteArray other = content;
             other[0] = char(other[0] ^ 1);
             // Same length, first byte flipped: only the content differs from what was indexed.
             writeOver(path, other, QIODevice::ReadWrite);
         }},
        {"replaced by another file", [&](const QString &path, const QByteArray &content) {
             const QString fresh = path + QStringLiteral(".new");
             writeOver(fresh, content, QIODevice::WriteOnly);
             // rename puts a new file with identical content under the old name, so only the
             // file's identity has changed.
             ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
         }},
    };
    for (const Case &c : cases) {
        // Each change is tried on a small file and on a larger one.
        for (const qint64 size : {qint64(3'000), qint64(300'000)}) {
            TestEnvironment::reset();
            const QByteArray content = randomBytes(size, 8);
            tree.fileWithContent(QStringLiteral("a"), content, day(1));
            tree.fileWithContent(QStringLiteral("b"), content, day(2));
            const QString changed = tree.fileWithContent(QStringLiteral("c"), content, day(3));
            const QList<DuplicateGroup> groups = DuplicateScanner::performScan(
                QUrl::fromLocalFile(root()), 1, [&](const ScanProgress &p) {
                    // The change runs on every "Comparing" report; repeats only grow or rewrite c
                    // further, and it stays out either way.
                    if (p.message.startsWith(QStringLiteral("Comparing")))
                        c.change(changed, content);
                }).groups;
            ASSERT_EQ(groups.size(), 1) << c.what << " " << size;
            EXPECT_EQ(names(groups[0]), (QStringList{"a", "b"})) << c.what << " " << size;
        }
    }
}

// Folders nested past the longest path the system takes in one piece: the
// walk neither fails nor stops early, and copies it can reach are found.
TEST_F(DuplicateScannerTest, FoldersNestedBeyondTheLongestPathDoNotStopTheScan)
{
    const QByteArray content = randomBytes(20'000, 9);
    tree.fileWithContent(QStringLiteral("top/a"), content, day(1));
    // Everything below deep is built relative to an open descriptor, so no call ever needs the
    // full path.
    const QString deep = tree.dir(QStringLiteral("deep"));
    const QByteArray segment(100, 'd');
    // O_PATH | O_DIRECTORY yields a descriptor usable only as a base for the *at calls.
    int fd = ::open(QFile::encodeName(deep).constData(), O_PATH | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Sixty levels of 100-byte names put the deepest folder over 6000 bytes down, past the longest
    // path the comment above describes.
    for (int depth = 0; depth < 60; ++depth) {
        ASSERT_EQ(::mkdirat(fd, segment.constData(), 0700), 0) << std::strerror(errno);
        // The parent's descriptor is closed once the child's is open, so at most two are open at a
        // time.
        const int next = ::openat(fd, segment.constData(), O_PATH | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        // Depth 5 is six folders down, within reach by path; depth 59 is beyond it.
        if (depth == 5 || depth == 59) {
            const int file = ::openat(fd, "copy", O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(file, 0);
            ASSERT_EQ(::write(file, content.constData(), size_t(content.size())), content.size());
            ::close(file);
        }
    }
    ::close(fd);
    // zz sorts after deep, so b is found only if the walk carries on past the deep folder.
    tree.fileWithContent(QStringLiteral("zz/b"), content, day(2));
    const Scan s = scan(root());
    ASSERT_EQ(s.groups.size(), 1);
    QStringList found = names(s.groups[0]);
    found.sort();
    // The copy six folders down is reachable by its path; the one sixty
    // folders down is not, and must not take the others with it.
    EXPECT_EQ(found, (QStringList{"a", "b", "copy"}));
    // A walk that failed partway would not end with "Done".
    EXPECT_EQ(s.progress.last().message, QStringLiteral("Done"));
}

namespace {

// Tens of MiB quickly: a random stretch repeated, its period off every block
// length.
QByteArray largeContent(qint64 size, quint32 seed)
{
    // 1 MiB plus 7 bytes of random data.
    const QByteArray stretch = randomBytes((1 << 20) + 7, seed);
    QByteArray bytes;
    bytes.reserve(size);
    // left() stops at the stretch's end, so each pass adds a full stretch or the remainder: for 33
    // MiB + 12,345 bytes, 33 stretches fill 34,603,239 bytes and a last 12,114-byte piece makes
    // exactly 34,615,353.
    while (bytes.size() < size)
        bytes.append(stretch.left(size - bytes.size()));
    return bytes;
}

// Takes its input by value and returns it with one byte changed, leaving the caller's bytes
// unchanged.
QByteArray flipped(QByteArray bytes, qint64 at)
{
    bytes[at] = char(bytes[at] ^ 0x5a);
    return bytes;
}

} // namespace

// Large sets are read and digested side by side; they still part exactly
// where their members differ, and parted sets never merge again.
TEST_F(DuplicateScannerTest, LargeFilesPartExactlyByContent)
{
    constexpr qint64 mib = 1 << 20;
    struct Member {
        const char *name;
        qint64 size;
        // Also the offset at which this member is flipped from its length's common content.
        qint64 differAt; // -1: the common content
    };
    struct Case {
        const char *what;
        std::vector<Member> members;
        QList<QStringList> expected;
    };
    const qint64 big = 33 * mib + 12'345;
    // With 16 equal copies and 2 more that part at mib + 1, the case exceeds how many copies are
    // read side by side.
    const qint64 many = 4 * mib + 4'096; // sixteen of them are just over 64 MiB
    const Case cases[] = {
        {"an equal pair", {{"a", big, -1}, {"b", big, -1}}, {{"a", "b"}}},
        {"a pair, one differing in its last byte, one just past the head",
         {{"a", big, -1}, {"b", big, -1}, {"c", big, big - 1}, {"d", big, 70'000}},
         {{"a", "b"}}},
        {"two pairs that part in the middle of a block",
         {{"a", big, -1}, {"b", big, -1}, {"c", big, big / 2 + 1}, {"d", big, big / 2 + 1}},
         {{"a", "b"}, {"c", "d"}}},
        {"three pairs, one parting in the middle, one at the last byte",
         {{"a", 12 * mib, -1}, {"b", 12 * mib, -1}, {"c", 12 * mib, 4 * mib}, {"d", 12 * mib, 4 * mib},
          {"e", 12 * mib, 12 * mib - 1}, {"f", 12 * mib, 12 * mib - 1}},
         {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
        {"every member different near the end",
         {{"a", big, big - 3}, {"b", big, big - 2}, {"c", big, big - 1}}, {}},
        {"two lengths compared at once",
         {{"a", big, -1}, {"b", big, -1}, {"c", big + 1, -1}, {"d", big + 1, -1}},
         {{"a", "b"}, {"c", "d"}}},
        {"more copies than are read side by side, until two part",
         {{"m01", many, -1}, {"m02", many, -1}, {"m03", many, -1}, {"m04", many, -1},
          {"m05", many, -1}, {"m06", many, -1}, {"m07", many, -1}, {"m08", many, -1},
          {"m09", many, -1}, {"m10", many, -1}, {"m11", many, -1}, {"m12", many, -1},
          {"m13", many, -1}, {"m14", many, -1}, {"m15", many, -1}, {"m16", many, -1},
          {"m17", many, mib + 1}, {"m18", many, mib + 1}},
         {{"m01", "m02", "m03", "m04", "m05", "m06", "m07", "m08", "m09", "m10", "m11", "m12", "m13", "m14",
           "m15", "m16"},
          {"m17", "m18"}}},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        QByteArray base;
        // The base is rebuilt only when the length changes, always with seed 5, so members of one
        // length share it; big + 1 therefore begins with big's bytes, and only the lengths keep
        // the two pairs apart.
        for (const Member &m : c.members) {
            if (base.size() != m.size)
                base = largeContent(m.size, 5);
            // Members flipped at the same offset are equal to each other, as c and d are in the
            // mid-block case; flipped at different offsets, as in the near-the-end case, no two
            // match.
            tree.fileWithContent(QString::fromLatin1(m.name), m.differAt < 0 ? base : flipped(base, m.differAt),
                                 day(1));
        }
        QList<QStringList> expected;
        // Names become full paths so they compare with pathSets, which works from each file's
        // local path.
        for (const QStringList &set : c.expected) {
            QStringList paths;
            for (const QString &name : set)
                paths << tree.path(name);
            expected << paths;
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(pathSets(scan(root()).groups), expected) << c.what;
    }
}

// A large member that changes or cannot be read to its end after the walk
// leaves its set; the others still form their group.
TEST_F(DuplicateScannerTest, LargeFilesChangedAfterIndexingAreLeftOut)
{
    constexpr qint64 size = 33 * (1 << 20) + 999;
    struct Case {
        const char *what;
        std::function<void(const QString &path, const QByteArray &content)> change;
        // When set, the change is applied to b as well as c, leaving a without a partner.
        bool alsoSecond = false; // the change hits b as well as c
    };
    const Case cases[] = {
        {"cut short in the middle", [](const QString &path, const QByteArray &) {
             ASSERT_TRUE(QFile::resize(path, size / 2));
         }},
        {"two of three cut short", [](const QString &path, const QByteArray &) {
             ASSERT_TRUE(QFile::resize(path, size - (1 << 20)));
         }, true},
        {"grew by one byte", [](const QString &path, const QByteArray &) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             ASSERT_EQ(file.write("x", 1), 1);
         }},
        {"last byte rewritten in place", [](const QString &path, const QByteArray &content) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.seek(size - 1));
             ASSERT_EQ(file.write(flipped(content, size - 1).right(1)), 1);
         }},
        {"replaced by an equal file", [](const QString &path, const QByteArray &content) {
             const QString fresh = path + QStringLiteral(".new");
             QFile file(fresh);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_EQ(file.write(content), content.size());
             file.close();
             ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
         }},
    };
    // Built once and shared by every case, since producing 33 MiB is slow.
    const QByteArray content = largeContent(size, 6);
    for (const Case &c : cases) {
        TestEnvironment::reset();
        tree.fileWithContent(QStringLiteral("a"), content, day(1));
        const QString second = tree.fileWithContent(QStringLiteral("b"), content, day(2));
        const QString changed = tree.fileWithContent(QStringLiteral("c"), content, day(3));
        const QList<DuplicateGroup> groups = DuplicateScanner::performScan(
            QUrl::fromLocalFile(root()), 1, [&](const ScanProgress &p) {
                // Only "Comparing" reports trigger the change; a repeat cuts, appends or rewrites
                // the same file again and keeps it out.
                if (!p.message.startsWith(QStringLiteral("Comparing")))
                    return;
                c.change(changed, content);
                if (c.alsoSecond)
                    c.change(second, content);
            }).groups;
        if (c.alsoSecond) {
            // With b and c both cut short, a has no partner and no group may remain.
            EXPECT_TRUE(groups.isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(groups.size(), 1) << c.what;
        // Even "replaced by an equal file" must leave c out: same bytes, but not the file that was
        // indexed.
        EXPECT_EQ(names(groups[0]), (QStringList{"a", "b"})) << c.what;
    }
}
