/*
 * Exercises FileCleaner::performClean and the asynchronous FileCleaner::clean against real fixture
 * trees under a test home that is reset before each case. Most tests build files with FixtureTree,
 * and often run DiskScanner::performScan first to get items the way the app would. They then clean
 * and inspect the disk with lstat and the files/ and info/ folders of the XDG Trash. The fixture's
 * run helper records every progress callback, so tests can check fractions and names in order. The
 * CleanResult counters and the rejected, failed and partlyRemoved lists are checked against what
 * actually left the disk.
 */
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"

#include "Support/FS.h"

#include "DiskUsage.h"
#include "FixtureTree.h"
#include "FolderReports.h"
#include "ImmutableFile.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WorkShare.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::expectFolderReports;
using Nimbral::Test::ImmutableFile;
using Nimbral::Test::sizeByDu;
using Nimbral::Test::TestEnvironment;

namespace {

// Builds an item with a fresh id, the path as a file URL, the URL's last segment as its name, the
// last field set to true, and the given size. The size is taken as given, not measured, so tests
// can show that freedBytes sums recorded sizes rather than real usage.
CleanableItem itemAt(const QString &path, qint64 size)
{
    return CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(path), QUrl::fromLocalFile(path).fileName(), size,
                         true};
}

// Returns the bytes held by the path's own inode, or -1 if lstat fails. st_blocks is always in
// 512-byte units whatever the file system's block size, so 8 blocks give 4096 bytes. lstat does
// not follow links, so a symlink reports its own blocks.
qint64 allocatedOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// lstat rather than a following check, so a dangling symlink still counts as present and a link is
// judged by itself, not by its target.
bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Paths in the test home's Trash. files/ holds the trashed entries and info/ holds their
// .trashinfo records; an empty argument gives the Trash folder itself.
QString xdgTrash(const QString &relative = {})
{
    const QString base = TestEnvironment::home() + "/.local/share/Trash";
    return relative.isEmpty() ? base : base + "/" + relative;
}

// Lists every entry in Trash/files, hidden and system ones included, sorted by name so it can be
// compared with literal lists. A missing folder gives an empty list.
QStringList trashedNames()
{
    return QDir(xdgTrash("files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::Name);
}

// One progress report: the fraction of the work done and the name shown with it.
struct Progress {
    double fraction;
    QString name;
};

class FileCleanerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tree is built after the reset so it roots at the fresh home.
        TestEnvironment::reset();
        home = std::make_unique<FixtureTree>(TestEnvironment::home());
    }
    // Clears progress first, so a test that calls run several times sees only the last run's
    // reports. The default gate is empty, which DefaultGateIsTheSmartCleanupRule shows means the
    // cleaner's own rule.
    CleanResult run(const QList<CleanableItem> &items, DeletionMethod method = DeletionMethod::trash,
                    const DeletionGate &gate = {})
    {
        progress.clear();
        return FileCleaner::performClean(items, method, gate, [this](double f, const QString &name) {
            progress.append({f, name});
        });
    }
    std::unique_ptr<FixtureTree> home;
    QList<Progress> progress;
};

} // namespace

TEST_F(FileCleanerTest, EmptyListDoesNothing)
{
    // An empty list gives zero counters and no progress call at all, not even a final 1.0.
    const CleanResult r = run({});
    EXPECT_EQ(r.freedBytes, 0);
    EXPECT_EQ(r.deletedCount, 0);
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_TRUE(r.rejected.isEmpty());
    EXPECT_TRUE(progress.isEmpty());
}

TEST_F(FileCleanerTest, TrashesItemsCountingTheirRecordedSizes)
{
    const QString a = home->file(".cache/a/data", 1000);
    const QString b = home->file("Library/Caches/b/data", 1000);
    const QString c = home->file("Library/Logs/c.log", 1000);
    // Each file holds 1000 bytes, but freedBytes is 10 + 20 + 30 = 60: the cleaner reports the
    // recorded sizes. There is one report per item at i/3, named by the item, so "a" is reported
    // rather than its file "data".
    const CleanResult r = run({itemAt(home->path(".cache/a"), 10), itemAt(home->path("Library/Caches/b"), 20),
                               itemAt(c, 30)});
    EXPECT_EQ(r.freedBytes, 60);
    EXPECT_EQ(r.deletedCount, 3);
    EXPECT_EQ(r.trashedCount, 3);
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_TRUE(r.rejected.isEmpty());
    ASSERT_EQ(progress.size(), 3);
    EXPECT_DOUBLE_EQ(progress[0].fraction, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(progress[1].fraction, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(progress[2].fraction, 1.0);
    EXPECT_EQ(progress[0].name, "a");
    EXPECT_EQ(progress[1].name, "b");
    EXPECT_EQ(progress[2].name, "c.log");
    EXPECT_FALSE(exists(a));
    EXPECT_FALSE(exists(b));
    EXPECT_FALSE(exists(c));
    // Recoverable: each one is in the Trash with its record.
    EXPECT_EQ(trashedNames(), QStringList({"a", "b", "c.log"}));
    // The folder moved whole, its contents inside it.
    EXPECT_TRUE(exists(xdgTrash("files/a/data")));
    for (const char *name : {"a", "b", "c.log"})
        EXPECT_TRUE(exists(xdgTrash(QStringLiteral("info/%1.trashinfo").arg(name)))) << name;
}

// Keeps the outcomes apart. The outside file and the Documents file are refused by the default
// gate, the link is refused as a link, the vanished path is passed over silently, and the locked
// folder counts as failed. Progress still reports all five items.
TEST_F(FileCleanerTest, RefusalsVanishedItemsAndFailuresAreSeparated)
{
    // Where a read-only folder would not stop a move, the locked case could not fail.
    if (!TestEnvironment::permissionsEnforced())
        GTEST_SKIP() << "file permissions are not enforced for this user";
    const QString outsideFile = FixtureTree(TestEnvironment::outside()).file("keep.txt", 100);
    const QString doc = home->file("Documents/report.pdf", 100);
    const QString link = home->symlink(".cache/link", outsideFile);
    const QString vanished = home->path(".cache/vanished");
    const QString locked = home->file("Library/Caches/locked/x", 100);
    ::chmod(QFile::encodeName(home->path("Library/Caches")).constData(), 0555);
    // Library/Caches has just been made read-only, so locked cannot be moved out of it. The mode
    // is set back right after so the home can be cleared later.
    const CleanResult r = run({itemAt(outsideFile, 1), itemAt(doc, 2), itemAt(link, 3), itemAt(vanished, 4),
                               itemAt(home->path("Library/Caches/locked"), 5)});
    ::chmod(QFile::encodeName(home->path("Library/Caches")).constData(), 0755);
    // Refusals keep the order of the input list.
    EXPECT_EQ(r.rejected, QList<QUrl>({QUrl::fromLocalFile(outsideFile), QUrl::fromLocalFile(doc),
                                       QUrl::fromLocalFile(link)}));
    EXPECT_EQ(r.failed, QList<QUrl>({QUrl::fromLocalFile(home->path("Library/Caches/locked"))}));
    EXPECT_EQ(r.freedBytes, 0);
    EXPECT_EQ(r.deletedCount, 0);
    EXPECT_EQ(progress.size(), 5);
    EXPECT_DOUBLE_EQ(progress.last().fraction, 1.0);
    // locked is the file inside the folder; its survival shows the folder stayed too.
    for (const QString &path : {outsideFile, doc, link, locked})
        EXPECT_TRUE(exists(path)) << path.toStdString();
    EXPECT_TRUE(trashedNames().isEmpty());
}

// Links are refused even under a gate that allows everything, with both methods, so the link check
// stands apart from the gate. A dangling link is seen by lstat but not by the cleaner, so it is
// neither refused nor failed.
TEST_F(FileCleanerTest, LinksAreRefusedEvenWhenTheGateAllowsThem)
{
    const QString target = home->file(".cache/real/data", 100);
    const QString link = home->symlink(".cache/link-to-real", home->path(".cache/real"));
    const QString dangling = home->symlink(".cache/dangling", home->path(".cache/nowhere"));
    const auto allowAll = [](const QUrl &) { return true; };
    for (DeletionMethod method : {DeletionMethod::trash, DeletionMethod::deletePermanently}) {
        const CleanResult r = run({itemAt(link, 10)}, method, allowAll);
        EXPECT_EQ(r.rejected, QList<QUrl>({QUrl::fromLocalFile(link)}));
        EXPECT_EQ(r.deletedCount, 0);
    }
    // A dangling link "does not exist" and is passed over.
    const CleanResult r = run({itemAt(dangling, 10)}, DeletionMethod::deletePermanently, allowAll);
    EXPECT_TRUE(r.rejected.isEmpty() && r.failed.isEmpty());
    EXPECT_EQ(r.deletedCount, 0);
    EXPECT_TRUE(exists(link));
    EXPECT_TRUE(exists(dangling));
    EXPECT_TRUE(exists(target));
}

TEST_F(FileCleanerTest, GateIsAskedAgainJustBeforeRemoval)
{
    const QString path = home->file(".cache/a/x", 100);
    int calls = 0;
    const CleanResult r = run({itemAt(home->path(".cache/a"), 10)}, DeletionMethod::trash,
                              [&calls](const QUrl &) { return ++calls == 1; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(r.rejected.size(), 1);
    EXPECT_TRUE(exists(path));
}

TEST_F(FileCleanerTest, SameUrlTwiceIsRemovedAndCountedOnce)
{
    home->file(".cache/a/x", 100);
    const CleanableItem item = itemAt(home->path(".cache/a"), 10);
    // The same item twice is removed and counted once (deletedCount 1, freedBytes 10, not 20). The
    // second entry, already gone, is not a failure, yet it still gets its own progress report.
    const CleanResult r = run({item, item});
    EXPECT_EQ(r.deletedCount, 1);
    EXPECT_EQ(r.freedBytes, 10);
    EXPECT_TRUE(r.failed.isEmpty() && r.rejected.isEmpty());
    EXPECT_EQ(progress.size(), 2);
    EXPECT_EQ(trashedNames(), QStringList({"a"}));
}

// Items come from a real scan, then their paths are swapped for links before the clean. Both are
// refused and Documents is unchanged, so the cleaner checks each path, and the folders above it,
// at clean time rather than trusting the scan.
TEST_F(FileCleanerTest, LinksSwappedInAfterTheScanAreRefused)
{
    const QString doc = home->file("Documents/report.pdf", 100);
    home->file(".cache/app/data", 4000);
    home->file("Library/Caches/com.example/data", 4000);
    const QList<CleanupCategory> found = DiskScanner::performScan({CleanupKind::userCaches}, {});
    ASSERT_EQ(found.size(), 1);
    ASSERT_EQ(found[0].items.size(), 2);
    // The item itself becomes a link to Documents; the macOS cache folder
    // above the other item becomes one too.
    QDir(home->path(".cache/app")).removeRecursively();
    home->symlink(".cache/app", home->path("Documents"));
    QDir(home->path("Library/Caches")).removeRecursively();
    // Documents/com.example is created so the second item's path still resolves through the link
    // to a real folder. Without it, the item would be passed over as vanished instead of refused.
    home->file("Documents/com.example/data", 4000);
    home->symlink("Library/Caches", home->path("Documents"));
    const QStringList before = Nimbral::Test::snapshotTree(home->path("Documents"));
    const CleanResult r = run(found[0].items);
    EXPECT_EQ(r.rejected.size(), 2);
    EXPECT_EQ(r.deletedCount, 0);
    EXPECT_EQ(Nimbral::Test::snapshotTree(home->path("Documents")), before);
    EXPECT_TRUE(exists(doc));
}

// a is deleted after the scan, so only b goes. The freed figure equals FS::size of b where it lies
// in the Trash, so the scan's recorded size matches that measure. The vanished item still gets a
// progress report.
TEST_F(FileCleanerTest, VanishedBetweenScanAndClean)
{
    home->file(".cache/a/data", 4000);
    home->file(".cache/b/data", 4000);
    const QList<CleanupCategory> found = DiskScanner::performScan({CleanupKind::userCaches}, {});
    ASSERT_EQ(found.size(), 1);
    QDir(home->path(".cache/a")).removeRecursively();
    const CleanResult r = run(found[0].items);
    EXPECT_EQ(r.deletedCount, 1);
    EXPECT_EQ(r.freedBytes, FS::size(QUrl::fromLocalFile(xdgTrash("files/b"))));
    EXPECT_TRUE(r.failed.isEmpty() && r.rejected.isEmpty());
    EXPECT_EQ(progress.size(), 2);
}

// Emptying a Trash folder of many files moves the progress as they go, not
// only when it is done.
TEST_F(FileCleanerTest, ATrashFolderReportsAsItsFilesGo)
{
    // The info records make these real Trash entries, so they are emptied for good and each file's
    // removal counts as work.
    home->file(".local/share/Trash/files/single", 10);
    home->file(".local/share/Trash/info/single.trashinfo", 50);
    // i % 3 spreads the 300 files over three subfolders, 100 in each.
    for (int i = 0; i < 300; ++i)
        home->file(QStringLiteral(".local/share/Trash/files/box/sub%1/f%2").arg(i % 3).arg(i), 10);
    home->file(".local/share/Trash/info/box.trashinfo", 50);
    const CleanResult r = run({itemAt(xdgTrash("files/single"), 10), itemAt(xdgTrash("files/box"), 3000)});
    EXPECT_EQ(r.deletedCount, 2);
    EXPECT_FALSE(exists(xdgTrash("files/box")));
    QList<std::pair<double, QString>> reports;
    for (const Progress &p : progress)
        reports.append({p.fraction, p.name});
    ASSERT_FALSE(reports.isEmpty());
    // Each weighs what it costs: one file, then 300 files and their folder.
    constexpr double whole = 1.0 + 301.0;
    EXPECT_EQ(reports.first().second, "single");
    EXPECT_DOUBLE_EQ(reports.first().first, 1.0 / whole);
    expectFolderReports(reports.mid(1), 1.0 / whole, 1.0, QStringLiteral("box"),
                        QRegularExpression(QStringLiteral("^f\\d+$")));
}

// Items already in either Trash folder are deleted for good under either method, and their
// .trashinfo record goes with them. The link inside x is removed without following, so its outside
// target stays.
TEST_F(FileCleanerTest, ItemsAlreadyInTheTrashAreEmptiedWhateverTheMethod)
{
    for (DeletionMethod method : {DeletionMethod::trash, DeletionMethod::deletePermanently}) {
        // Reset on each round, since the first round removes the fixtures.
        TestEnvironment::reset();
        FixtureTree h(TestEnvironment::home());
        h.file(".Trash/old.txt", 100);
        h.file(".local/share/Trash/files/x/inner/deep", 100);
        h.file(".local/share/Trash/info/x.trashinfo", 50);
        h.file(".local/share/Trash/files/y", 100);
        h.file(".local/share/Trash/info/y.trashinfo", 50);
        const QString outsideTarget = FixtureTree(TestEnvironment::outside()).file("keep", 100);
        h.symlink(".local/share/Trash/files/x/inner/link", outsideTarget);
        const QList<CleanupCategory> found = DiskScanner::performScan({CleanupKind::trash}, {});
        ASSERT_EQ(found.size(), 1);
        QList<CleanableItem> chosen;
        // The scan offers three entries; dropping y by name leaves ~/.Trash/old.txt and x.
        for (const CleanableItem &item : found[0].items) {
            if (item.name != "y")
                chosen.append(item);
        }
        ASSERT_EQ(chosen.size(), 2);
        const CleanResult r = run(chosen, method);
        EXPECT_EQ(r.deletedCount, 2);
        EXPECT_EQ(r.trashedCount, 0) << "emptied, not moved";
        // The freed figure is the scan's recorded sizes of the two chosen items.
        EXPECT_EQ(r.freedBytes, chosen[0].size + chosen[1].size);
        EXPECT_FALSE(exists(h.path(".Trash/old.txt")));
        EXPECT_FALSE(exists(xdgTrash("files/x")));
        EXPECT_FALSE(exists(xdgTrash("info/x.trashinfo")));
        // Nothing came back into the Trash, and the other entry is untouched.
        EXPECT_EQ(trashedNames(), QStringList({"y"}));
        EXPECT_TRUE(exists(xdgTrash("info/y.trashinfo")));
        EXPECT_TRUE(exists(outsideTarget));
    }
}

// One clean over a cache and an item already in the Trash: the result says
// which went to the Trash and which went for good, and the note under the
// done headline says the same.
TEST_F(FileCleanerTest, TheResultTellsTrashedFromDeletedForGood)
{
    // Built before any files exist; each case resets and recreates the files, so the URL is valid
    // when it runs.
    const CleanableItem inTrash = itemAt(xdgTrash("files/old.txt"), 100);
    // The note follows from two facts the cases cover in turn: something went for good, something
    // went to the Trash, both, or nothing. A permanent removal of a cache file gives the same note
    // as emptying the Trash, and the never-created .cache/gone gives no counts and an empty note.
    const struct {
        QList<CleanableItem> items;
        DeletionMethod method;
        int deleted;
        int trashed;
        const char *note;
    } cases[] = {
        {{inTrash}, DeletionMethod::trash, 1, 0, "Items that were already in the Trash were deleted for good."},
        {{itemAt(home->path(".cache/a"), 100), inTrash}, DeletionMethod::trash, 2, 1,
         "Items that were already in the Trash were deleted for good; the others are in the Trash until you empty it."},
        {{itemAt(home->path(".cache/b"), 100)}, DeletionMethod::trash, 1, 1,
         "Removed items are in the Trash until you empty it."},
        {{itemAt(home->path(".cache/c"), 100)}, DeletionMethod::deletePermanently, 1, 0,
         "Items that were already in the Trash were deleted for good."},
        {{itemAt(home->path(".cache/gone"), 100)}, DeletionMethod::trash, 0, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.note);
        TestEnvironment::reset();
        FixtureTree h(TestEnvironment::home());
        h.file(".cache/a/data", 100);
        h.file(".cache/b", 100);
        h.file(".cache/c", 100);
        h.file(".local/share/Trash/files/old.txt", 100);
        h.file(".local/share/Trash/info/old.txt.trashinfo", 50);
        const CleanResult r = run(c.items, c.method);
        EXPECT_EQ(r.deletedCount, c.deleted);
        EXPECT_EQ(r.trashedCount, c.trashed);
        // trashedBytes counts only moved items: 100 per trashed item, never the 100 of old.txt
        // emptied from the Trash.
        EXPECT_EQ(r.trashedBytes, 100 * c.trashed) << "only what moved to the Trash";
        EXPECT_EQ(removalNote(r, QStringLiteral("cleanup.done.detail")), QString::fromUtf8(c.note));
    }
}

// An entry of the Trash that a removal for good could take only part of
// (a file in it is immutable) is a failure of which a part went; one of
// which nothing went is a plain failure. Either way its record stays.
TEST_F(FileCleanerTest, ATrashEntryPartlyDeletedForGoodSaysSo)
{
    // An entry is partly removed when at least one removable file went. An entry holding only the
    // immutable file, or being that file, is a plain failure.
    struct Case {
        const char *name;
        QStringList removable; // files of the entry that can go
        QString stuck;         // the immutable one, relative to the entry
        bool partly;
    };
    const Case cases[] = {
        {"mixed", {"big.bin"}, "small.bin", true},
        {"deep", {"a/one", "a/b/two"}, "a/b/stuck", true},
        {"only-stuck", {}, "stuck", false},
        {"stuck.txt", {}, "", false}, // the entry is the immutable file itself
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment::reset();
        FixtureTree h(TestEnvironment::home());
        const QString entry = xdgTrash(QStringLiteral("files/") + QLatin1String(c.name));
        for (const QString &file : c.removable)
            h.file(QStringLiteral(".local/share/Trash/files/%1/%2").arg(QLatin1String(c.name), file), 40'000);
        // With no relative name, the entry is itself the immutable file. Otherwise that file sits
        // inside the entry beside the removable ones.
        const QString stuck = c.stuck.isEmpty()
                                  ? h.file(QStringLiteral(".local/share/Trash/files/") + QLatin1String(c.name), 5'000)
                                  : h.file(QStringLiteral(".local/share/Trash/files/%1/%2").arg(QLatin1String(c.name), c.stuck),
                                           5'000);
        h.file(QStringLiteral(".local/share/Trash/info/%1.trashinfo").arg(QLatin1String(c.name)), 50);
        ImmutableFile immutable(stuck);
        if (!immutable.isSet())
            GTEST_SKIP() << "cannot mark a file immutable here (needs root and a file system that keeps the mark)";
        // The measured size is used as the recorded size, so the freed figure can be checked
        // exactly as before minus what remains.
        const qint64 before = FS::size(QUrl::fromLocalFile(entry));
        const CleanResult r = run({itemAt(entry, before)});
        // Any stuck file makes the entry fail with deletedCount 0. Still, in "mixed" the
        // 40,000-byte big.bin leaves and is counted, in both freedBytes and partlyFreedBytes.
        EXPECT_EQ(r.failed, QList<QUrl>{QUrl::fromLocalFile(entry)});
        EXPECT_EQ(r.partlyRemoved, c.partly ? QList<QUrl>{QUrl::fromLocalFile(entry)} : QList<QUrl>{});
        EXPECT_EQ(r.deletedCount, 0);
        // What left is counted, what stays is not.
        EXPECT_EQ(r.freedBytes, before - FS::size(QUrl::fromLocalFile(entry)));
        EXPECT_EQ(r.partlyFreedBytes, c.partly ? r.freedBytes : 0);
        // freedFromDisk must equal freedBytes here, since nothing went to the Trash.
        EXPECT_EQ(r.freedFromDisk(), r.freedBytes);
        for (const QString &file : c.removable)
            EXPECT_FALSE(exists(entry + QLatin1Char('/') + file)) << file.toStdString();
        EXPECT_TRUE(exists(stuck));
        EXPECT_TRUE(exists(xdgTrash(QStringLiteral("info/%1.trashinfo").arg(QLatin1String(c.name)))))
            << "what is left is still in the Trash";
    }
}

// Removes the whole tree, the hidden file and the link itself, without entering the link's outside
// target, and puts nothing in the Trash.
TEST_F(FileCleanerTest, PermanentRemovalTakesFoldersButNeverFollowsLinks)
{
    const QString outsideTarget = FixtureTree(TestEnvironment::outside()).file("keep/file", 100);
    home->file(".cache/tree/a/b/c", 100);
    home->file(".cache/tree/.hidden", 100);
    home->symlink(".cache/tree/a/to-outside", TestEnvironment::outside() + "/keep");
    const CleanResult r = run({itemAt(home->path(".cache/tree"), 1)}, DeletionMethod::deletePermanently);
    EXPECT_EQ(r.deletedCount, 1);
    EXPECT_FALSE(exists(home->path(".cache/tree")));
    EXPECT_TRUE(exists(outsideTarget));
    EXPECT_TRUE(trashedNames().isEmpty());
}

TEST_F(FileCleanerTest, PermanentRemovalThatCannotFinishIsAFailure)
{
    if (!TestEnvironment::permissionsEnforced())
        GTEST_SKIP() << "file permissions are not enforced for this user";
    // locked is made read-only next, so x cannot be unlinked. The item then counts as failed, not
    // deleted, even if other parts of the tree went.
    home->file(".cache/tree/locked/x", 100);
    home->file(".cache/tree/free", 100);
    ::chmod(QFile::encodeName(home->path(".cache/tree/locked")).constData(), 0555);
    const CleanResult r = run({itemAt(home->path(".cache/tree"), 1)}, DeletionMethod::deletePermanently);
    EXPECT_EQ(r.failed.size(), 1);
    EXPECT_EQ(r.deletedCount, 0);
    EXPECT_TRUE(exists(home->path(".cache/tree/locked/x")));
}

// With a plain file where the Trash folder should be, Trash/files cannot be made, so the move
// fails. The item is reported failed and stays in place.
TEST_F(FileCleanerTest, ARefusedMoveToTheTrashIsAFailureNotADelete)
{
    const QString item = home->file(".cache/a/data", 100);
    // The working folder is set to the outside folder, so anything written relative to it would
    // show up there, and the last check would catch it.
    QDir::setCurrent(TestEnvironment::outside());
    QDir(xdgTrash()).removeRecursively();
    home->file(".local/share/Trash", 1); // a file where the Trash folder should be
    const CleanResult r = run({itemAt(home->path(".cache/a"), 10)});
    EXPECT_EQ(r.failed.size(), 1);
    EXPECT_EQ(r.deletedCount, 0);
    EXPECT_TRUE(exists(item));
    // Nothing was set aside in some other place either.
    EXPECT_TRUE(QDir(TestEnvironment::outside()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The default rule allows a Downloads file 120 days old and a cache file, but refuses a fresh
// Downloads file and anything in Documents. A gate passed by the caller replaces that rule
// entirely.
TEST_F(FileCleanerTest, DefaultGateIsTheSmartCleanupRule)
{
    const QString old = home->file("Downloads/old.pdf", 100, QDateTime::currentDateTime().addDays(-120));
    const QString fresh = home->file("Downloads/new.pdf", 100);
    const QString cache = home->file(".cache/a", 100);
    const QString doc = home->file("Documents/report.pdf", 100);
    const CleanResult r = run({itemAt(old, 1), itemAt(fresh, 2), itemAt(cache, 3), itemAt(doc, 4)});
    EXPECT_EQ(r.deletedCount, 2);
    EXPECT_EQ(r.rejected, QList<QUrl>({QUrl::fromLocalFile(fresh), QUrl::fromLocalFile(doc)}));
    EXPECT_EQ(trashedNames(), QStringList({"a", "old.pdf"}));
    // A caller's own rule replaces it.
    const QString doc2 = home->file("Documents/other.pdf", 100);
    const CleanResult own = run({itemAt(doc2, 5)}, DeletionMethod::trash,
                                [](const QUrl &u) { return u.fileName() == "other.pdf"; });
    EXPECT_EQ(own.deletedCount, 1);
}

// The name bad\xFF in ~/.Trash cannot be written as text, so the scan offers nothing for it. When
// the look-alike is added, only the look-alike is offered and removed, and the raw name survives.
// A cache folder holding such a name is moved by its own name, so the inner bytes arrive intact.
TEST_F(FileCleanerTest, NamesThatAreNotTextAreNeverRemovedInPlaceOfAnother)
{
    home->dir(".Trash");
    home->dir(".cache/app");
    const QByteArray trash = QFile::encodeName(home->path(".Trash"));
    const QByteArray bad = trash + "/bad\xFF";
    const QByteArray lookalike = trash + "/bad\xEF\xBF\xBD"; // how the bad name reads as text
    const QByteArray inCache = QFile::encodeName(home->path(".cache/app")) + "/inner\xFE";
    // fopen takes the raw bytes, so the names are made exactly as written. ASSERT_NE inside this
    // void lambda returns from the lambda only.
    const auto write = [](const QByteArray &path) {
        FILE *f = std::fopen(path.constData(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("content", f);
        std::fclose(f);
    };
    write(bad);
    write(inCache);
    struct stat st;
    // Only the bad name in the Trash: nothing is offered there.
    EXPECT_TRUE(DiskScanner::performScan({CleanupKind::trash}, {}).isEmpty());
    // With a look-alike beside it, only the look-alike is offered and removed.
    write(lookalike);
    QList<CleanableItem> all;
    for (const CleanupCategory &c : DiskScanner::performScan({CleanupKind::trash, CleanupKind::userCaches}, {}))
        all.append(c.items);
    ASSERT_EQ(all.size(), 2);
    const CleanResult r = run(all);
    EXPECT_EQ(r.deletedCount, 2);
    EXPECT_NE(::lstat(lookalike.constData(), &st), 0);
    EXPECT_EQ(::lstat(bad.constData(), &st), 0);
    // A folder holding a bad name moves whole, its bytes intact.
    EXPECT_EQ(::lstat((QFile::encodeName(xdgTrash("files/app")) + "/inner\xFE").constData(), &st), 0);
}

// clean returns a QFuture. The gate and progress callbacks record, under a mutex, whether they ran
// on the application's main thread. Both flags start true, so they turn false only when a callback
// actually ran elsewhere.
TEST_F(FileCleanerTest, AsyncCleanRunsOffTheMainThread)
{
    home->file(".cache/a/x", 100);
    FileCleaner cleaner;
    QMutex mutex;
    bool progressOnMain = true;
    bool gateOnMain = true;
    QFuture<CleanResult> future = cleaner.clean(
        {itemAt(home->path(".cache/a"), 7)}, DeletionMethod::trash,
        [&](const QUrl &u) {
            QMutexLocker lock(&mutex);
            gateOnMain = QThread::currentThread() == qApp->thread();
            // Defers to the default rule, so the cache folder is still allowed and the clean runs.
            return FileCleaner::defaultGate(u);
        },
        [&](double, const QString &) {
            QMutexLocker lock(&mutex);
            progressOnMain = QThread::currentThread() == qApp->thread();
        });
    // Waited for without waitForFinished, which runs a task that has not
    // started yet on the waiting thread itself.
    ASSERT_TRUE(Nimbral::Test::waitUntil([&] { return future.isFinished(); }, 60'000));
    EXPECT_EQ(future.result().deletedCount, 1);
    EXPECT_EQ(future.result().freedBytes, 7);
    EXPECT_FALSE(gateOnMain);
    EXPECT_FALSE(progressOnMain);
}

// Whatever the items hold, the figure is the share of the work done: a
// folder of thousands of files among small items weighs its files when it
// goes for good (emptied from the Trash or removed), one rename when it
// moves to the Trash. Checked inside every report against the disk.
TEST_F(FileCleanerTest, ProgressFollowsTheWorkOfAMixedSelection)
{
    // Four ways an item can go: removed for good, emptied from the Trash, moved to the Trash, and
    // a mix of moved small items with an emptied large folder. Every item's recorded size is a
    // flat 4096, so progress cannot follow recorded bytes and must follow the work.
    constexpr int kLargeFiles = 3000;
    struct Road {
        const char *name;
        DeletionMethod method;
        QString smallBase; // where the small items lie
        QString largeBase; // where the large folder lies
    };
    const QString trash = ".local/share/Trash/files";
    const Road roads[] = {
        {"removed for good", DeletionMethod::deletePermanently, ".cache", ".cache"},
        {"emptied from the Trash", DeletionMethod::trash, trash, trash},
        {"moved to the Trash", DeletionMethod::trash, ".cache", ".cache"},
        {"moved beside a Trash emptied", DeletionMethod::trash, ".cache", trash},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        TestEnvironment::reset();
        FixtureTree tree(TestEnvironment::home());
        QList<CleanableItem> items;
        QStringList moved;
        QStringList forGood;
        const auto add = [&](const QString &base, const QString &name, bool folder, int files) {
            const QString path = tree.path(base + "/" + name);
            for (int i = 0; i < files; ++i)
                tree.file(base + "/" + name + (folder ? QStringLiteral("/sub%1/f%2").arg(i % 7).arg(i) : QString()), 100);
            if (base == trash)
                tree.file(".local/share/Trash/info/" + name + ".trashinfo", 60);
            items.append(itemAt(path, 4096));
            // An item goes for good under deletePermanently, or whenever it lies in the Trash,
            // whatever the method. Its base folder is then listed once in forGood.
            const bool goesForGood = road.method == DeletionMethod::deletePermanently || base == trash;
            if (!goesForGood)
                moved.append(path);
            else if (!forGood.contains(tree.path(base)))
                forGood.append(tree.path(base));
        };
        // Ten small items: even ones are folders of two files, odd ones single files. The large
        // folder comes in the middle, so progress must move through it rather than jump.
        for (int i = 0; i < 5; ++i)
            add(road.smallBase, QStringLiteral("junk-%1").arg(i), i % 2 == 0, i % 2 == 0 ? 2 : 1);
        add(road.largeBase, QStringLiteral("large"), true, kLargeFiles);
        for (int i = 5; i < 10; ++i)
            add(road.smallBase, QStringLiteral("junk-%1").arg(i), i % 2 == 0, i % 2 == 0 ? 2 : 1);
        // The WorkShare helpers get the folders whose contents go for good and the paths that
        // move. The wrapped callback compares each report with that measure; the worst gap must be
        // at most 0.03, with at least three reports in between.
        const auto share = std::make_shared<const Nimbral::Test::WorkShare>(forGood, moved);
        const Nimbral::Test::WorkShareHold check(share, false);
        // The empty gate selects the default rule.
        const CleanResult r = FileCleaner::performClean(items, road.method, {}, check.wrap({}));
        EXPECT_EQ(r.deletedCount, items.size());
        EXPECT_TRUE(r.failed.isEmpty() && r.rejected.isEmpty());
        EXPECT_LE(check.worstGap(), 0.03) << check.worst().toStdString();
        EXPECT_GE(check.midwayReports(), 3);
        EXPECT_DOUBLE_EQ(share->done(), 1.0);
    }
}

// A file under many names in the Trash or a cache is offered, and counted
// freed, once; one that keeps a name elsewhere frees nothing. The scan's
// sizes are du's for each item, and the clean frees what they said.
TEST_F(FileCleanerTest, OfferAndFreedFigureCountWhatLeavesTheDisk)
{
    // Hard links. Each file gets count names in all: count-1 extra ones, spread over n0..n4 and
    // named copy-n-basename.
    const QString outside = TestEnvironment::outside() + "/kept";
    ASSERT_TRUE(QDir().mkpath(outside));
    const auto names = [&](const QString &first, const QString &folder, int count) {
        for (int n = 1; n < count; ++n) {
            const QString name = QStringLiteral("%1/n%2/copy-%3-%4").arg(folder).arg(n % 5).arg(n).arg(QFileInfo(first).fileName());
            QDir().mkpath(QFileInfo(name).path());
            ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(name).constData()), 0);
        }
    };
    // The Trash: a folder of 4 files under 200 names each, one also kept outside.
    const QString bin = xdgTrash("files/linked");
    for (int f = 0; f < 4; ++f)
        names(home->file(QStringLiteral(".local/share/Trash/files/linked/f%1").arg(f), 256 * 1024), bin, 200);
    home->file(".local/share/Trash/info/linked.trashinfo", 60);
    ASSERT_EQ(::link(QFile::encodeName(bin + "/f0").constData(), QFile::encodeName(outside + "/f0").constData()), 0);
    // A cache folder of one file under 50 names.
    const QString cache = home->path(".cache/linked-cache");
    names(home->file(".cache/linked-cache/blob", 128 * 1024), cache, 50);

    QList<CleanableItem> items;
    for (const CleanupCategory &category : DiskScanner::performScan({CleanupKind::userCaches, CleanupKind::trash}, {}))
        items += category.items;
    // du counts each inode once across its arguments, and outside comes first, so f0 is charged to
    // outside. bin then adds only f1..f3, three times f1's blocks, as checked below. The scan must
    // match: a file with a name outside the item frees nothing.
    const QMap<QString, qint64> expected{{bin, sizeByDu({outside, bin})}, {cache, sizeByDu({cache})}};
    EXPECT_EQ(expected.value(bin), 3 * allocatedOf(bin + "/f1"));
    qint64 offered = 0;
    for (const CleanableItem &item : items) {
        const QString path = item.url.toLocalFile();
        ASSERT_TRUE(expected.contains(path)) << path.toStdString();
        EXPECT_EQ(item.size, expected.value(path)) << path.toStdString();
        offered += item.size;
    }
    ASSERT_EQ(items.size(), 2);
    // The clean frees exactly what was offered. The Trash entry goes for good and the cache moves
    // to the Trash, so freed minus trashed bytes is bin's share, and f0 keeps its outside name.
    const CleanResult r = FileCleaner::performClean(items, DeletionMethod::trash);
    EXPECT_EQ(r.deletedCount, 2);
    EXPECT_EQ(r.freedBytes, offered);
    EXPECT_EQ(r.freedBytes - r.trashedBytes, expected.value(bin)) << "deleted for good";
    EXPECT_TRUE(exists(outside + "/f0"));
}
