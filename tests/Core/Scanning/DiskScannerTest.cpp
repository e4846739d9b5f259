/*
 * Tests the disk scanner against a fixture home that mixes macOS and Linux layouts, checking which
 * paths each cleanup kind offers and which it leaves out. Most tests call buildHome, which resets
 * the test environment and lays out files, links and empty entries in home, the temporary folder
 * and an outside folder that links point at. They then run a synchronous performScan for one kind
 * through scanOne and compare home-relative paths. Other tests cover item order, progress from the
 * asynchronous scan, unreadable places, names that are not text, odd Trash names that FileCleaner
 * must then empty with their records, and a temporary folder equal to home.
 */
#include "Scanning/DiskScanner.h"

#include "Scanning/FileCleaner.h"
#include "Support/FS.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMutex>
#include <QFile>
#include <QThread>

#include <cstdlib>
#include <sys/stat.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;

namespace {

// Size of the large Downloads fixtures; the test expects a loose file of this size to be offered
// but not the old folder holding one.
constexpr qint64 kMiB50 = 52'428'800;

QDateTime daysAgo(double days)
{
    // Days become milliseconds before going back from now, so 91 days steps back 91 × 86400 × 1000
    // = 7,862,400,000 ms; fractional days keep their part of a day.
    return QDateTime::currentDateTime().addMSecs(-qint64(days * 86400.0 * 1000.0));
}

// "~/..." for paths in home, "$TMP/..." for the temporary folder.
QString shortPath(const QUrl &url)
{
    const QString path = url.toLocalFile();
    // Matching home plus "/" keeps a sibling such as a home path with extra letters from being
    // shortened; with home "/h", "/h/a" becomes "~/a" while "/h2/a" stays as it is.
    if (path.startsWith(TestEnvironment::home() + "/"))
        return "~" + path.mid(TestEnvironment::home().size());
    if (path.startsWith(TestEnvironment::tmp() + "/"))
        return "$TMP" + path.mid(TestEnvironment::tmp().size());
    return path;
}

QStringList sortedPaths(const QList<CleanableItem> &items)
{
    QStringList paths;
    for (const CleanableItem &item : items)
        paths.append(shortPath(item.url));
    // Sorting makes the expected lists independent of the scanner's own largest-first order.
    paths.sort();
    return paths;
}

QList<CleanableItem> scanOne(CleanupKind kind)
{
    // One kind and no progress callback; a kind that finds nothing gives no category at all, so
    // the list holds zero or one entries.
    const QList<CleanupCategory> categories = DiskScanner::performScan({kind}, {});
    EXPECT_LE(categories.size(), 1);
    // An empty category list becomes an empty item list, so callers can compare against an empty
    // expectation without a special case.
    return categories.isEmpty() ? QList<CleanableItem>{} : categories.first().items;
}

// A home laid out the macOS way and the Linux way side by side.
void buildHome()
{
    TestEnvironment::reset();
    const QString out = TestEnvironment::outside();
    FixtureTree outside(out);
    // Targets outside home for the links below: a link must not make its target's size count or
    // its target be offered.
    outside.file("big", 1 << 20);
    outside.file("docs/report.pdf", 1 << 20);
    FixtureTree home(TestEnvironment::home());
    // User caches, both layouts.
    home.file("Library/Caches/com.example.app/data", 5000);
    home.file("Library/Caches/com.example.app/.hidden", 3000);
    home.symlink("Library/Caches/com.example.app/link-to-big", out + "/big");
    home.file("Library/Caches/.hidden-cache/x", 100);
    // Neither the empty folder, the folder holding only a link, the loose file nor the link to
    // outside shows up among the user caches expected by the first test.
    home.dir("Library/Caches/empty-folder");
    home.symlink("Library/Caches/links-only/a", out + "/big");
    home.file("Library/Caches/plain-file.txt", 9000);
    home.symlink("Library/Caches/link-to-outside", out);
    home.file("Library/Caches/Google/Chrome/Default/Cache/f", 7000);
    // Only the Chrome part of the Google folder is browser data; this sibling is offered by no
    // kind in the first test.
    home.file("Library/Caches/Google/Other/f", 7000);
    home.file("Library/Caches/Firefox/Profiles/f", 6000);
    home.file(".cache/fontconfig/cache-1", 4000);
    home.file(".cache/google-chrome/Default/f", 8000);
    home.file(".cache/mozilla/firefox/p/f", 8000);
    home.file(".cache/mozilla/other/f", 8000);
    // A cache entry that is a link to outside is offered neither as a user cache nor as browser
    // data.
    home.symlink(".cache/chromium", out);
    // Developer junk (macOS only).
    home.file("Library/Developer/Xcode/DerivedData/Proj-abc/Build/x", 20000);
    // Developer junk is offered one level below DerivedData, Archives and the simulator caches, so
    // this file's folder "2024" is the item.
    home.file("Library/Developer/Xcode/Archives/2024/a.xcarchive", 100);
    home.file("Library/Developer/CoreSimulator/Caches/dyld/x", 100);
    // Logs.
    home.file("Library/Logs/app.log", 100);
    home.file("Library/Logs/Folder/x.log", 100);
    // The log link and the empty log below are not among the expected logs.
    home.symlink("Library/Logs/link.log", out + "/big");
    home.file("Library/Application Support/CrashReporter/x.crash", 100);
    // Trash, both layouts.
    home.file(".Trash/old.txt", 100);
    // Unlike the cache links, this link is offered as a Trash entry in its own right.
    home.symlink(".Trash/link", out + "/big");
    home.file(".local/share/Trash/files/x", 100);
    // The record beside an existing entry is not offered itself; gone.trashinfo, whose file is
    // missing, is.
    home.file(".local/share/Trash/info/x.trashinfo", 50);
    // Empty entries, and a record whose file is gone: the Trash alone offers them.
    home.file(".local/share/Trash/files/empty", 0);
    home.dir(".local/share/Trash/files/empty folder");
    home.file(".local/share/Trash/info/gone.trashinfo", 50);
    // Without the .trashinfo suffix this file is not offered as a record.
    home.file(".local/share/Trash/info/notes.txt", 50);
    home.dir(".cache/empty-cache");
    home.file("Library/Logs/empty.log", 0);
    // Zero-size entries outside the Trash are left out; only the Trash's own empty file and folder
    // are expected.
    FixtureTree(TestEnvironment::tmp()).file("empty", 0);
    // Temporary files.
    FixtureTree(TestEnvironment::tmp()).file("scratch", 100);
    // Downloads.
    home.file("Downloads/huge.iso", kMiB50);
    // Age decides for small files: this 91-day-old file is expected and the fresh new.pdf beside
    // it is not.
    home.file("Downloads/old.pdf", 100, daysAgo(91));
    home.file("Downloads/new.pdf", 100);
    home.file("Downloads/Old Folder/inside.bin", kMiB50);
    // Set after its contents are written, so the folder keeps the old time; even so the old folder
    // is not expected among downloads.
    home.setModified("Downloads/Old Folder", daysAgo(400));
    // A link to a download is not offered beside its target.
    home.symlink("Downloads/link.iso", TestEnvironment::home() + "/Downloads/huge.iso");
    // Never offered.
    home.file("Documents/report.pdf", 100000);
    // A volume's Trash where a cache or temporary folder is a mount of its own.
    const QString uid = QString::number(::geteuid());
    // None of these volume Trash folders is expected under user caches, Trash or temporary files,
    // whether named for this user's id or another's.
    home.file(".cache/.Trash-" + uid + "/files/old.bin", 8000);
    home.file(".cache/.Trash/" + uid + "/files/old.bin", 8000);
    home.file("Library/Caches/.Trash-1001/files/old.bin", 8000);
    FixtureTree(TestEnvironment::tmp()).file(".Trash-" + uid + "/files/old.bin", 8000);
    // Configuration is offered by no kind.
    home.file(".config/app/settings", 100);
}

} // namespace

TEST(DiskScannerTest, EachKindFindsItsPlacesInBothLayouts)
{
    buildHome();
    struct Case {
        CleanupKind kind;
        QStringList expected;
    };
    // Each list is the exact set the kind must offer, sorted the way sortedPaths sorts.
    const Case cases[] = {
        {CleanupKind::userCaches,
         {"~/.cache/fontconfig", "~/Library/Caches/.hidden-cache", "~/Library/Caches/com.example.app"}},
        {CleanupKind::browserData,
         {"~/.cache/google-chrome", "~/.cache/mozilla/firefox", "~/Library/Caches/Firefox",
          "~/Library/Caches/Google/Chrome"}},
        {CleanupKind::developerJunk,
         {"~/Library/Developer/CoreSimulator/Caches/dyld", "~/Library/Developer/Xcode/Archives/2024",
          "~/Library/Developer/Xcode/DerivedData/Proj-abc"}},
        {CleanupKind::systemLogs,
         {"~/Library/Application Support/CrashReporter/x.crash", "~/Library/Logs/Folder", "~/Library/Logs/app.log"}},
        // Links as themselves: emptying removes the link, never what it leads to.
        {CleanupKind::trash,
         {"~/.Trash/link", "~/.Trash/old.txt", "~/.local/share/Trash/files/empty",
          "~/.local/share/Trash/files/empty folder", "~/.local/share/Trash/files/x",
          "~/.local/share/Trash/info/gone.trashinfo"}},
        {CleanupKind::tempFiles, {"$TMP/scratch"}},
        {CleanupKind::downloads, {"~/Downloads/huge.iso", "~/Downloads/old.pdf"}},
    };
    for (const Case &c : cases) {
        const QList<CleanableItem> items = scanOne(c.kind);
        EXPECT_EQ(sortedPaths(items), c.expected) << toString(c.kind).toStdString();
        for (const CleanableItem &item : items) {
            // Everything found starts selected except downloads, which the user must pick by hand.
            EXPECT_EQ(item.isSelected, c.kind != CleanupKind::downloads) << shortPath(item.url).toStdString();
            EXPECT_EQ(item.name, item.url.fileName());
            // The item's size must match a fresh measurement of its own URL.
            EXPECT_EQ(item.size, FS::size(item.url));
            EXPECT_FALSE(item.id.isNull());
        }
    }
}

TEST(DiskScannerTest, CacheFolderSizeCountsHiddenFilesAndNotLinks)
{
    buildHome();
    FixtureTree home(TestEnvironment::home());
    const QList<CleanableItem> items = scanOne(CleanupKind::userCaches);
    const auto it = std::find_if(items.cbegin(), items.cend(),
                                 [](const CleanableItem &i) { return i.name == "com.example.app"; });
    ASSERT_NE(it, items.cend());
    // Only the regular and hidden files count; the 1 MiB link target beside them must add nothing.
    EXPECT_EQ(it->size, FS::size(QUrl::fromLocalFile(home.path("Library/Caches/com.example.app/data")))
                            + FS::size(QUrl::fromLocalFile(home.path("Library/Caches/com.example.app/.hidden"))));
}

TEST(DiskScannerTest, ItemsAreLargestFirstAndEqualSizesKeepListingOrder)
{
    TestEnvironment::reset();
    FixtureTree home(TestEnvironment::home());
    // Eight entries of equal size make a tie whose order the scanner must not change.
    for (int i = 0; i < 8; ++i)
        home.file(QStringLiteral(".Trash/same-%1").arg(i), 100);
    home.file(".Trash/bigger", 100000);
    home.file(".Trash/biggest", 200000);
    // Taken from FS::children rather than by name, since ties must keep that listing order, which
    // need not be alphabetical.
    QStringList listed; // the folder's own listing order of the equal-size entries
    for (const QUrl &u : FS::children(QUrl::fromLocalFile(home.path(".Trash")))) {
        if (u.fileName().startsWith("same-"))
            listed.append(u.fileName());
    }
    const QList<CleanableItem> items = scanOne(CleanupKind::trash);
    ASSERT_EQ(items.size(), 10);
    EXPECT_EQ(items[0].name, "biggest");
    EXPECT_EQ(items[1].name, "bigger");
    QStringList ordered;
    for (int i = 2; i < items.size(); ++i)
        ordered.append(items[i].name);
    // Equal-size items keep their listing order, so the sort behind the result must be stable.
    EXPECT_EQ(ordered, listed);
}

TEST(DiskScannerTest, ProgressReportsBeforeEachKindAndAtTheEnd)
{
    buildHome();
    struct Report {
        double fraction;
        QString message;
        bool onMainThread;
    };
    QList<Report> reports;
    // The callback runs on a scanner thread, so appends to reports are guarded.
    QMutex mutex;
    DiskScanner scanner;
    // Trash appears twice to check that a repeated kind gives two categories with distinct ids.
    const QList<CleanupKind> kinds{CleanupKind::userCaches, CleanupKind::developerJunk, CleanupKind::trash,
                                   CleanupKind::trash};
    // No developer junk in this home: the kind reports but gives no category.
    QDir(TestEnvironment::home() + "/Library/Developer").removeRecursively();
    // The callback captures locals by reference, which holds because the test waits for the future
    // before they go out of scope.
    QFuture<QList<CleanupCategory>> future = scanner.scan(kinds, [&](const ScanProgress &p) {
        QMutexLocker lock(&mutex);
        reports.append({p.fraction, p.message, QThread::currentThread() == qApp->thread()});
    });
    // Waited for without waitForFinished, which runs a task that has not
    // started yet on the waiting thread itself.
    ASSERT_TRUE(Nimbral::Test::waitUntil([&] { return future.isFinished(); }, 60'000));
    const QList<CleanupCategory> categories = future.result();
    // Developer junk reported progress but left no category, so four kinds yield three.
    ASSERT_EQ(categories.size(), 3);
    EXPECT_EQ(categories[0].kind, CleanupKind::userCaches);
    EXPECT_EQ(categories[1].kind, CleanupKind::trash);
    EXPECT_EQ(categories[2].kind, CleanupKind::trash);
    EXPECT_NE(categories[1].id, categories[2].id);
    for (const CleanupCategory &c : categories)
        EXPECT_FALSE(c.isExpanded);
    // Before each kind the fraction is its index over the kind count, 0, 1/4, 2/4 and 3/4 for four
    // kinds, and a final report gives 1.0.
    const QList<std::pair<double, QString>> expected{
        {0.0, QString::fromUtf8("Scanning User Caches\u2026")},
        {0.25, QString::fromUtf8("Scanning Developer Junk\u2026")},
        {0.5, QString::fromUtf8("Scanning Trash Bins\u2026")},
        {0.75, QString::fromUtf8("Scanning Trash Bins\u2026")},
        {1.0, QStringLiteral("Scan complete")},
    };
    ASSERT_EQ(reports.size(), expected.size());
    for (int i = 0; i < reports.size(); ++i) {
        EXPECT_DOUBLE_EQ(reports[i].fraction, expected[i].first) << i;
        EXPECT_EQ(reports[i].message, expected[i].second) << i;
        // Every report, the last included, comes from off the main thread.
        EXPECT_FALSE(reports[i].onMainThread) << i;
    }
}

TEST(DiskScannerTest, ProgressFractionsForThreeKinds)
{
    buildHome();
    QList<double> fractions;
    DiskScanner::performScan({CleanupKind::tempFiles, CleanupKind::downloads, CleanupKind::systemLogs},
                             [&](const ScanProgress &p) { fractions.append(p.fraction); });
    ASSERT_EQ(fractions.size(), 4);
    EXPECT_DOUBLE_EQ(fractions[0], 0.0);
    // With three kinds the fractions step by 1/3, and the final report adds 1.0 for four calls.
    EXPECT_DOUBLE_EQ(fractions[1], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(fractions[2], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(fractions[3], 1.0);
    // Display names in the order allCleanupKinds lists the kinds.
    const QStringList names{"User Caches", "Developer Junk", "Browser Data", "Logs", "Trash Bins",
                            "Temporary Files", "Downloads"};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(DiskScanner::progressName(allCleanupKinds()[i]), names[i]);
}

TEST(DiskScannerTest, EmptyKindListAnswersAtOnceAndReportsLaterOnTheMainThread)
{
    QList<ScanProgress> reports;
    bool onMainThread = false;
    DiskScanner scanner;
    QFuture<QList<CleanupCategory>> future = scanner.scan({}, [&](const ScanProgress &p) {
        reports.append(p);
        onMainThread = QThread::currentThread() == qApp->thread();
    });
    // With no kinds the future is already finished when scan returns.
    ASSERT_TRUE(future.isFinished());
    EXPECT_TRUE(future.result().isEmpty());
    // The single report is queued rather than called at once, so nothing arrives until the event
    // loop runs.
    EXPECT_TRUE(reports.isEmpty());
    // Running pending events delivers the queued report on the main thread.
    QCoreApplication::processEvents();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_DOUBLE_EQ(reports[0].fraction, 1.0);
    EXPECT_EQ(reports[0].message, "Nothing to scan");
    EXPECT_TRUE(onMainThread);
}

TEST(DiskScannerTest, UnreadableAndRefusedPlacesGiveNothing)
{
    buildHome();
    if (!TestEnvironment::permissionsEnforced())
        GTEST_SKIP() << "file permissions are not enforced for this user";
    FixtureTree home(TestEnvironment::home());
    home.file("Library/Caches/partly/readable", 4000);
    home.file("Library/Caches/partly/locked/secret", 4000);
    // Locked after its file is written; the cache folder above it stays readable, so the scan
    // offers it at the readable file's size.
    home.unreadableDir("Library/Caches/partly/locked");
    home.file(".cache/locked-cache/x", 4000);
    // Here the top folder itself is locked, so the scan offers nothing for it.
    home.unreadableDir(".cache/locked-cache");
    // The Linux Trash turned into a link to Documents: whatever it lists
    // really lies in Documents, however large, and the gate refuses it.
    QDir(home.path(".local/share/Trash/files")).removeRecursively();
    home.file("Documents/huge.bin", 1 << 20);
    // The files folder becomes a link to Documents, holding the 1 MiB file just written.
    home.symlink(".local/share/Trash/files", home.path("Documents"));

    const QList<CleanableItem> caches = scanOne(CleanupKind::userCaches);
    QStringList cacheNames;
    for (const CleanableItem &item : caches) {
        cacheNames.append(item.name);
        if (item.name == "partly") {
            EXPECT_EQ(item.size, FS::size(QUrl::fromLocalFile(home.path("Library/Caches/partly/readable"))));
        }
    }
    EXPECT_TRUE(cacheNames.contains("partly"));
    EXPECT_FALSE(cacheNames.contains("locked-cache"));
    // Nor are the records of that Trash offered, with nothing of its own to tell them by.
    EXPECT_EQ(sortedPaths(scanOne(CleanupKind::trash)), QStringList({"~/.Trash/link", "~/.Trash/old.txt"}));
}

TEST(DiskScannerTest, NamesThatAreNotTextAreNeverOffered)
{
    TestEnvironment::reset();
    FixtureTree home(TestEnvironment::home());
    home.dir(".Trash");
    const QByteArray trash = QFile::encodeName(home.path(".Trash"));
    // One name is not valid text; the scan must offer only the other, whose path encodes back to
    // the very bytes written.
    for (const QByteArray &name : {QByteArray("bad\xFF"), QByteArray("bad\xEF\xBF\xBD")}) {
        // Created through the C library so the raw bytes reach the file system as they stand,
        // without Qt's name conversion.
        FILE *f = std::fopen((trash + "/" + name).constData(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("content", f);
        std::fclose(f);
    }
    const QList<CleanableItem> items = scanOne(CleanupKind::trash);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].url.toLocalFile().toUtf8(), trash + "/bad\xEF\xBF\xBD");
}

// A Trash's entries are held as names under their folder: each still reads
// as the very URL, path, name and size it had as a path of its own, compares
// and hashes as that URL, and is emptied with its record.
TEST(DiskScannerTest, TrashEntriesWithOddNamesReadAsThePathsTheyAre)
{
    TestEnvironment::reset();
    FixtureTree home(TestEnvironment::home());
    // Names that look like options, URL syntax, whitespace, escapes or non-ASCII text, each of
    // which must survive the round trip through URL, path and name.
    const QStringList names = {
        "-rf",
        "--help",
        ".hidden",
        "..dots",
        "line\nbreak",
        "tab\there",
        "50%25 off #1?x=y&z",
        " spaced ",
        "back\\slash",
        QString::fromUtf8("ñandú 名前 🦤"),
        "file:not-a-scheme",
        // As long as a name can be with its record's suffix.
        QString(245, QLatin1Char('n')),
        QString::fromUtf8("é").repeated(122) + "x",
    };
    const QString files = home.dir(".local/share/Trash/files");
    home.dir(".local/share/Trash/info");
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Every third name, starting with the first, is a folder holding a file, so folders are
        // covered too; sizes of 1000 × (i + 1) bytes are all positive and distinct.
        if (i % 3 == 0)
            home.file(".local/share/Trash/files/" + names[i] + "/inside", 1000 * (i + 1));
        else
            home.file(".local/share/Trash/files/" + names[i], 1000 * (i + 1));
        home.file(".local/share/Trash/info/" + names[i] + ".trashinfo", 60);
    }
    const QList<CleanableItem> items = scanOne(CleanupKind::trash);
    ASSERT_EQ(items.size(), names.size());
    QStringList seen;
    for (const CleanableItem &item : items) {
        SCOPED_TRACE(item.name.toStdString());
        seen.append(item.name);
        const QString path = files + "/" + item.name;
        const QUrl expected = QUrl::fromLocalFile(path);
        EXPECT_EQ(item.url.url(), expected);
        EXPECT_TRUE(item.url == expected);
        EXPECT_TRUE(expected == item.url);
        EXPECT_EQ(qHash(item.url), qHash(expected));
        EXPECT_EQ(QUrl(item.url).toLocalFile(), path);
        EXPECT_EQ(item.url.toLocalFile(), path);
        EXPECT_EQ(item.url.fileName(), expected.fileName());
        EXPECT_EQ(item.url.toString(), expected.toString());
        EXPECT_EQ(localPathOf(item.url), path);
        EXPECT_TRUE(item.url.isLocalFile());
        // The raw found path must equal the encoded text path, so the bytes the cleaner acts on
        // match what the URL shows.
        EXPECT_EQ(item.found.path, QFile::encodeName(path));
        EXPECT_EQ(item.size, FS::size(expected));
        EXPECT_GT(item.size, 0);
        // A copy given a URL of its own is the same item.
        CleanableItem copy = item;
        copy.url = expected;
        // Equality and hashing go by URL, so replacing the URL with an equal one leaves the item
        // equal.
        EXPECT_EQ(copy, item);
        EXPECT_EQ(qHash(copy), qHash(item));
    }
    seen.sort();
    QStringList sortedNames = names;
    sortedNames.sort();
    EXPECT_EQ(seen, sortedNames);

    // Emptying uses the Trash deletion method with no progress and no further options.
    const CleanResult result = FileCleaner::performClean(items, DeletionMethod::trash, {}, {});
    EXPECT_EQ(result.deletedCount, names.size());
    EXPECT_TRUE(result.failed.isEmpty());
    EXPECT_TRUE(result.rejected.isEmpty());
    // Both the entries and their records must be gone, so each record is removed along with its
    // entry.
    EXPECT_TRUE(QDir(files).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(home.path(".local/share/Trash/info"))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

TEST(DiskScannerTest, TemporaryFilesFindNothingWhenTheTemporaryFolderIsHome)
{
    // Threadsafe style re-executes the test binary for the child, so the changed TMPDIR stays in
    // that child and the running process, which has threads, is not forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only when the temporary-files scan, with TMPDIR pointing at home, returns
    // no category.
    EXPECT_EXIT(
        {
            buildHome();
            ::setenv("TMPDIR", QFile::encodeName(TestEnvironment::home()).constData(), 1);
            const QList<CleanupCategory> found = DiskScanner::performScan({CleanupKind::tempFiles}, {});
            std::exit(found.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
