/*
 * Checks the PathSafety predicates against a sandbox home that SetUp fills with a macOS layout and
 * a Linux layout side by side, together with siblings whose names extend allowed or protected
 * folders, and with symlinks. Case paths use the ~, $TMP and $OUT shorthands that expand() maps
 * into the sandbox. Cases that change TMPDIR, HOME, the XDG variables, user-dirs.dirs, mounts or
 * the process root run through runFresh in a re-executed death-test child, which reports the
 * predicate's answer through its exit code. Cases that need privileges are first tried in a forked
 * child by worksInAChild and skipped when that fails.
 */
#include "Safety/PathSafety.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;

namespace {

using Predicate = bool (*)(const QUrl &);

// 50 × 1024 × 1024 bytes, the allocation that the downloads cases treat as the size limit.
constexpr qint64 kMiB50 = 52'428'800;

// "~/x" is the sandbox home, "$TMP/x" the temporary folder, "$OUT/x" a folder
// beside home; anything else is taken literally. "~2/x" and "$TMPX/x" name
// siblings whose names extend those folders'.
QString expand(const QString &path)
{
    if (path.startsWith(QLatin1Char('~')))
        return TestEnvironment::home() + path.mid(1);
    // There is no slash in the match, so "$TMPX/x" becomes tmp() + "X/x", the sibling whose name
    // extends the temporary folder; mid(4) keeps whatever follows the marker.
    if (path.startsWith(QLatin1String("$TMP")))
        return TestEnvironment::tmp() + path.mid(4);
    // The marker needs its slash, and mid(4) keeps it: "$OUT/big" becomes outside() + "/big".
    if (path.startsWith(QLatin1String("$OUT/")))
        return TestEnvironment::outside() + path.mid(4);
    return path;
}

QUrl url(const QString &path)
{
    return QUrl::fromLocalFile(expand(path));
}

// Uses lstat, so a link is measured as itself and not as its target; returns -1 when lstat fails.
qint64 allocated(const QString &path)
{
    struct stat st;
    // st_blocks is counted in 512-byte units whatever the file system's block size, so a 100-byte
    // file on a 4 KiB-block file system gives 8 × 512 = 4096.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

QDateTime daysAgo(double days)
{
    // Fractional days are allowed: 1/24 of a day is 3,600,000 ms, one hour, which the 90-day
    // boundary cases rely on.
    return QDateTime::currentDateTime().addMSecs(-qint64(days * 86400.0 * 1000.0));
}

// One home holding the macOS layout and the Linux layout side by side.
class PathSafetyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting first gives every test the same tree, whatever an earlier test created or
        // linked.
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        home.file("Library/Caches/com.example.app/deep/blob", 10);
        home.file("Library/Logs/app.log", 10);
        home.file("Library/Application Support/CrashReporter/x.crash", 10);
        home.file("Library/Application Support/Foo/data", 10);
        home.file("Library/Developer/Xcode/DerivedData/Proj/x", 10);
        home.file("Library/Developer/Foo/x", 10);
        home.file("Library/Preferences/x.plist", 10);
        home.file("Library/LaunchAgents/com.example.plist", 10);
        home.file(".Trash/old.txt", 10);
        home.file(".cache/app/f", 10);
        home.file(".config/app/settings.ini", 10);
        home.file(".config/autostart/x.desktop", 10);
        home.file(".local/share/app/db", 10);
        home.file(".local/share/keyrings/login.keyring", 10);
        home.file(".local/share/Trash/files/x", 10);
        home.file(".local/share/Trash/info/x.trashinfo", 10);
        home.file(".local/state/app/history", 10);
        home.file(".ssh/id_rsa", 10);
        home.file("Documents/report.pdf", 10);
        home.file("Pictures/sub/p.jpg", 10);
        home.file("Applications/Foo.app/Contents/Info.plist", 10);
        // These folders are created empty because the photo rule is judged by where a path lies
        // inside the library, not by what it holds.
        home.dir("Pictures/Photos Library.photoslibrary/originals/A");
        home.file("Pictures/Photos Library.photoslibrary/resources/caches/c.bin", 10);
        home.dir("Pictures/Photos Library.photoslibrary/resources/renders");
        home.dir("Pictures/Photos Library.photoslibrary/database");
        home.dir("Pictures/Photos Library.photoslibrary/private/com.apple.mediaanalysisd/x");
        home.dir("Downloads");
        home.file(".local/share/kwalletd/kdewallet.kwl", 10);
        FixtureTree(TestEnvironment::tmp()).file("scratch", 10);
        // Siblings whose names extend protected or allowed folders.
        FixtureTree root(TestEnvironment::root());
        root.file("home2/Documents/x", 10);
        root.file("home2/Pictures/P.photoslibrary/resources/caches/c", 10);
        root.file("tmpX/x", 10);
        home.file(".cache-old/x", 10);
        home.file("Library/CachesX/x", 10);
        home.file("Library/LaunchAgentsX/p", 10);
        // Aged 200 days so that it would pass the downloads age rule if the sibling were wrongly
        // taken as lying inside Downloads.
        home.file("Downloads2/f", 10, daysAgo(200));
        FixtureTree outside(TestEnvironment::outside());
        outside.file("big", 10);
        outside.file("Photos.photoslibrary/resources/caches/c", 10);
        // Links: in allowed places, to outside, and through linked parents.
        home.symlink("Library/Caches/link-to-outside", TestEnvironment::outside() + "/big");
        home.symlink("Library/Caches/link-to-cache", TestEnvironment::home() + "/Library/Caches/com.example.app");
        home.symlink(".cache/docs", TestEnvironment::home() + "/Documents");
        home.symlink("Documents/cache-link", TestEnvironment::home() + "/.cache/app");
        home.symlink("Documents/link", TestEnvironment::outside() + "/big");
        home.symlink(".config/app/link", TestEnvironment::outside() + "/big");
        home.symlink("Library/LaunchAgents/link.plist", TestEnvironment::outside() + "/big");
        home.symlink("Pictures/Photos Library.photoslibrary/resources/caches/link", TestEnvironment::outside() + "/big");
        // The two links point at each other, so resolving either never reaches a real file; the
        // cases expect a refusal rather than a hang.
        home.symlink(".cache/loop-a", TestEnvironment::home() + "/.cache/loop-b");
        home.symlink(".cache/loop-b", TestEnvironment::home() + "/.cache/loop-a");
    }
};

// One probe in shorthand form with the answer the predicate must give.
struct Case {
    const char *path;
    bool expected;
};

// Each failure message carries the predicate's name and the unexpanded path, so a failing row can
// be found in the table.
void expectAll(const char *predicateName, Predicate predicate, std::initializer_list<Case> cases)
{
    for (const Case &c : cases)
        EXPECT_EQ(predicate(url(QString::fromUtf8(c.path))), c.expected) << predicateName << "(" << c.path << ")";
}

} // namespace

// The cases expect each base itself to be refused and anything below it accepted, including paths
// that do not exist yet, such as "not-yet-there".
TEST_F(PathSafetyTest, IsDeletableAllowsOnlyTheContentsOfTheCleanupBases)
{
    expectAll("isDeletable", PathSafety::isDeletable,
              {
                  {"~/Library/Caches", false},
                  {"~/Library/Caches/com.example.app", true},
                  {"~/Library/Caches/com.example.app/deep/blob", true},
                  {"~/Library/Caches/not-yet-there", true},
                  {"~/Library/Caches/missing-folder/missing-file", true},
                  {"~/Library/Logs", false},
                  {"~/Library/Logs/app.log", true},
                  {"~/Library/Application Support/CrashReporter", false},
                  {"~/Library/Application Support/CrashReporter/x.crash", true},
                  {"~/Library/Application Support/Foo", false},
                  {"~/Library/Developer/Xcode/DerivedData/Proj", true},
                  {"~/Library/Developer/Foo/x", false},
                  {"~/.Trash", false},
                  {"~/.Trash/old.txt", true},
                  {"$TMP", false},
                  {"$TMP/scratch", true},
                  {"~", false},
                  {"~/Library", false},
                  {"~/Documents/report.pdf", false},
                  {"~/.ssh/id_rsa", false},
                  {"~/.cache", false},
                  {"~/.cache/app", true},
                  {"~/.cache/app/f", true},
                  // A sibling whose name extends a base is not inside it.
                  {"~/.cache-old/x", false},
                  {"~/Library/CachesX/x", false},
                  {"~/Library/LogsX/x", false},
                  {"~/.TrashX/x", false},
                  {"$TMPX/x", false},
                  {"~/.local/share/Trash", false},
                  {"~/.local/share/Trash/files", false},
                  {"~/.local/share/Trash/files/x", true},
                  {"~/.local/share/Trash/info/x.trashinfo", false},
                  {"~/.config/app/settings.ini", false},
                  {"~/.local/state/app/history", false},
                  {"/", false},
                  {"/Users", false},
                  {"/tmp/x", false},
                  {"/usr/local/lib/x", false},
                  {"$OUT/big", false},
                  // Paths not in clean form are refused, never cleaned as text.
                  {"~/Library/Caches/../Preferences/x.plist", false},
                  {"~/.cache/app/../../Documents/report.pdf", false},
                  {"~/Library/Caches/./com.example.app", false},
                  {"~/Library/Caches//com.example.app", false},
                  {"~/Library/Caches/com.example.app/", false},
                  {"~/.cache/app/..", false},
              });
}

// Each row names its predicate, because one fixture link is probed against several rules.
TEST_F(PathSafetyTest, LinksAreRefusedAndLinkedParentsJudgedByWhereTheyLead)
{
    struct LinkCase {
        const char *name;
        Predicate predicate;
        const char *path;
        bool expected;
    };
    const LinkCase cases[] = {
        {"isDeletable", PathSafety::isDeletable, "~/Library/Caches/link-to-outside", false},
        {"isDeletable", PathSafety::isDeletable, "~/Library/Caches/link-to-cache", false},
        {"isDeletable", PathSafety::isDeletable, "~/.cache/loop-a", false},
        // A real file reached through a linked parent lies in Documents.
        {"isDeletable", PathSafety::isDeletable, "~/.cache/docs/report.pdf", false},
        // ... and a real cache file reached through a link in Documents is cache.
        {"isDeletable", PathSafety::isDeletable, "~/Documents/cache-link/f", true},
        {"isUserContentDeletable", PathSafety::isUserContentDeletable, "~/Documents/link", false},
        {"isUserContentDeletable", PathSafety::isUserContentDeletable, "~/Documents/cache-link/f", false},
        {"isLibraryLeftoverDeletable", PathSafety::isLibraryLeftoverDeletable, "~/.config/app/link", false},
        {"isUninstallTarget", PathSafety::isUninstallTarget, "~/.config/app/link", false},
        {"isStartupItemDeletable", PathSafety::isStartupItemDeletable, "~/Library/LaunchAgents/link.plist", false},
        {"isPhotoCacheDeletable", PathSafety::isPhotoCacheDeletable,
         "~/Pictures/Photos Library.photoslibrary/resources/caches/link", false},
        {"isSymlink", PathSafety::isSymlink, "~/Library/Caches/link-to-outside", true},
        {"isSymlink", PathSafety::isSymlink, "~/.cache/loop-a", true},
        {"isSymlink", PathSafety::isSymlink, "~/.cache/docs/report.pdf", false},
        {"isSymlink", PathSafety::isSymlink, "~/Library/Caches/nothing-here", false},
    };
    for (const LinkCase &c : cases)
        EXPECT_EQ(c.predicate(url(QString::fromUtf8(c.path))), c.expected) << c.name << "(" << c.path << ")";

    FixtureTree home(TestEnvironment::home());
    // 50 MiB and 200 days old, so the real file passes on both size and age; only the link to it
    // is expected to be refused.
    const QString big = home.file("Downloads/huge.iso", kMiB50, daysAgo(200));
    home.symlink("Downloads/link.iso", big);
    EXPECT_TRUE(PathSafety::isDownloadsItemDeletable(url("~/Downloads/huge.iso")));
    EXPECT_FALSE(PathSafety::isDownloadsItemDeletable(url("~/Downloads/link.iso")));
}

// Each row creates a file of the given size and age under Downloads, checks that its real
// allocation is close to the plan, and then checks the rule.
TEST_F(PathSafetyTest, DownloadsRuleAtItsBoundaries)
{
    FixtureTree home(TestEnvironment::home());
    struct DownloadCase {
        const char *name;
        qint64 bytes;
        double ageDays;
        qint64 expectedAllocation; // checked first, so a surprising file system shows itself
        bool expected;
    };
    const DownloadCase cases[] = {
        {"exactly-50MiB.bin", kMiB50, 0, kMiB50, true},
        // The allocated size counts: one byte short still takes 50 MiB of blocks.
        {"one-byte-short.bin", kMiB50 - 1, 0, kMiB50, true},
        {"one-block-short.bin", kMiB50 - 4096, 0, kMiB50 - 4096, false},
        {"one-block-short-89-days.bin", kMiB50 - 4096, 89, kMiB50 - 4096, false},
        {"small-just-under-90-days.bin", 100, 90 - 1.0 / 24, 4096, false},
        {"small-just-over-90-days.bin", 100, 90 + 1.0 / 24, 4096, true},
        {"small-91-days.bin", 100, 91, 4096, true},
        {"small-new.bin", 100, 0, 4096, false},
        {"empty-old.bin", 0, 200, 0, true},
        {"sub/folder/old.txt", 100, 120, 4096, true},
    };
    for (const DownloadCase &c : cases) {
        const QString path = home.file(QStringLiteral("Downloads/") + QString::fromUtf8(c.name), c.bytes,
                                       daysAgo(c.ageDays));
        // A busy file system may give a fragmented file an extent-tree block
        // more than planned; the rule then judges what is really allocated.
        const qint64 got = allocated(path);
        // The two bounds keep the allocation between the plan and 64 KiB above it, so a file
        // system with a very different block size stops the test here.
        ASSERT_GE(got, c.expectedAllocation) << c.name;
        ASSERT_LT(got, c.expectedAllocation + 64 * 1024) << c.name;
        // When the plan holds, the table's answer is used; otherwise the row is judged again by
        // size or age, e.g. "one-block-short.bin" given one extra block reaches exactly 50 MiB and
        // is then expected to pass.
        const bool expected = got == c.expectedAllocation ? c.expected : got >= kMiB50 || c.ageDays > 90;
        EXPECT_EQ(PathSafety::isDownloadsItemDeletable(QUrl::fromLocalFile(path)), expected) << c.name;
    }
    // Folders never qualify, whatever their size or age.
    home.file("Downloads/Big Folder/inside.bin", kMiB50);
    // The age is set after the file is written, because adding an entry to a folder updates the
    // folder's modification time.
    home.setModified("Downloads/Big Folder", daysAgo(400));
    expectAll("isDownloadsItemDeletable", PathSafety::isDownloadsItemDeletable,
              {
                  {"~/Downloads2/f", false},
                  {"~/Downloads/Big Folder", false},
                  {"~/Downloads", false},
                  {"~/Downloads/missing.bin", false},
                  {"~/Documents/report.pdf", false},
                  {"$OUT/big", false},
              });
    // An old file outside Downloads is expected to be refused, whatever its age.
    const QString elsewhere = FixtureTree(TestEnvironment::outside()).file("old.bin", 10, daysAgo(400));
    EXPECT_FALSE(PathSafety::isDownloadsItemDeletable(QUrl::fromLocalFile(elsewhere)));
}

TEST_F(PathSafetyTest, LinkedDownloadsFolderIsJudgedWhereItLies)
{
    FixtureTree home(TestEnvironment::home());
    FixtureTree outside(TestEnvironment::outside());
    const QString elsewhere = outside.file("dl/old.iso", 100, daysAgo(120));
    home.file("Documents/old.txt", 100, daysAgo(120));
    // The real folder is removed so that each case can put a link under its name.
    QDir(home.path("Downloads")).removeRecursively();
    struct LinkedCase {
        QString target;
        QString probe;
        bool expected;
    };
    const LinkedCase cases[] = {
        // The user's downloads really live elsewhere: that folder is Downloads.
        {TestEnvironment::outside() + "/dl", home.path("Downloads/old.iso"), true},
        {TestEnvironment::outside() + "/dl", elsewhere, true},
        // A link to a protected place or to home never widens the rule.
        {home.path("Documents"), home.path("Downloads/old.txt"), false},
        {TestEnvironment::home(), home.path("Documents/old.txt"), false},
        {TestEnvironment::root(), elsewhere, false},
    };
    for (const LinkedCase &c : cases) {
        ::unlink(QFile::encodeName(home.path("Downloads")).constData());
        // The link is made before the predicate runs, so each case sees only its own target.
        home.symlink("Downloads", c.target);
        EXPECT_EQ(PathSafety::isDownloadsItemDeletable(QUrl::fromLocalFile(c.probe)), c.expected)
            << c.target.toStdString() << " " << c.probe.toStdString();
    }
}

// The cases expect files and subfolders inside home's visible folders to be accepted, and home's
// top-level entries, dot-folders, Library, the XDG bases and places outside home to be refused.
TEST_F(PathSafetyTest, UserContentIsHomeOutsideLibraryAndTheXdgBases)
{
    expectAll("isUserContentDeletable", PathSafety::isUserContentDeletable,
              {
                  {"~/Documents/report.pdf", true},
                  {"~/Pictures/sub/p.jpg", true},
                  {"~/Pictures/sub", true},
                  {"~/.ssh/id_rsa", false},
                  {"~/.gnupg/private-keys-v1.d/k.key", false},
                  {"~/.mozilla/firefox/profile/places.sqlite", false},
                  {"~/.ssh", false},
                  {"~/notes.txt", false},
                  {"~2/Documents/x", false},
                  {"~/Documents", false},
                  {"~/Downloads", false},
                  {"~/Library", false},
                  {"~/Library/Preferences/x.plist", false},
                  {"~/.config", false},
                  {"~/.config/app/settings.ini", false},
                  {"~/.cache/app/f", false},
                  {"~/.local/share/app/db", false},
                  {"~/.local/state/app/history", false},
                  {"~/.local", false},
                  {"/Applications/Foo.app", false},
                  {"/Users", false},
                  {"$OUT/big", false},
                  {"$TMP/scratch", false},
              });
}

// One table is run against both the leftover rule and the uninstall rule; only the uninstall rule
// then gets application bundles.
TEST_F(PathSafetyTest, SupportDataRulesForLeftoversAndUninstalls)
{
    const std::initializer_list<Case> shared = {
        {"~/Library/Application Support/Foo", true},
        {"~/Library/Application Support", false},
        {"~/Library/Developer/Foo", false},
        {"~/Library/Preferences/x.plist", true},
        {"~/Library/Caches/com.example.app", true},
        {"~/Library/Caches", false},
        {"~/.config/app", true},
        {"~/.config", false},
        {"~/.local/share/app/db", true},
        {"~/.local/share", false},
        {"~/.local/state/app", true},
        {"~/.cache/app", true},
        {"~/.local/share/keyrings", false},
        {"~/.local/share/keyrings/login.keyring", false},
        {"~/.local/share/kwalletd", false},
        {"~/.local/share/kwalletd/kdewallet.kwl", false},
        {"~/.local/share/Trash", false},
        {"~/.local/share/Trash/files/x", false},
        {"~/Documents/report.pdf", false},
        {"~/.ssh/id_rsa", false},
        {"/", false},
    };
    expectAll("isLibraryLeftoverDeletable", PathSafety::isLibraryLeftoverDeletable, shared);
    expectAll("isUninstallTarget", PathSafety::isUninstallTarget, shared);
    // The ".app" suffix is matched with its case, and a folder without it is refused even under
    // Applications.
    expectAll("isUninstallTarget", PathSafety::isUninstallTarget,
              {
                  {"/Applications/Foo.app", true},
                  {"/Applications/Utilities/Foo.app", true},
                  {"/Applications/Foo.APP", false},
                  {"/Applications/Folder", false},
                  {"~/Applications/Foo.app", true},
                  {"~/Applications", false},
                  {"~/Documents/Foo.app", false},
              });
    // A bundle that the uninstall rule accepts is still refused as a leftover.
    EXPECT_FALSE(PathSafety::isLibraryLeftoverDeletable(url("/Applications/Foo.app")));
}

// For both rules the cases expect the base folder itself to be refused, its contents accepted, and
// siblings with extended names refused.
TEST_F(PathSafetyTest, StartupAndPhotoRules)
{
    expectAll("isStartupItemDeletable", PathSafety::isStartupItemDeletable,
              {
                  {"~/Library/LaunchAgents", false},
                  {"~/Library/LaunchAgents/com.example.plist", true},
                  {"~/Library/LaunchAgents/sub/x", true},
                  {"~/Library/LaunchAgentsX/p", false},
                  {"~/.config/autostartX/x.desktop", false},
                  {"/Library/LaunchAgents/com.example.plist", false},
                  {"~/.config/autostart", false},
                  {"~/.config/autostart/x.desktop", true},
                  {"~/.config/app/settings.ini", false},
              });
    // Only the caches, renders and media analysis parts of a library are expected to pass;
    // originals, the database, the resources folder itself and libraries outside home are not.
    expectAll("isPhotoCacheDeletable", PathSafety::isPhotoCacheDeletable,
              {
                  {"~/Pictures/Photos Library.photoslibrary/resources/caches", true},
                  {"~/Pictures/Photos Library.photoslibrary/resources/caches/c.bin", true},
                  {"~/Pictures/Photos Library.photoslibrary/resources/renders", true},
                  {"~/Pictures/Photos Library.photoslibrary/private/com.apple.mediaanalysisd/x", true},
                  {"~/Pictures/Photos Library.photoslibrary/originals/A", false},
                  {"~/Pictures/Photos Library.photoslibrary/database", false},
                  {"~/Pictures/Photos Library.photoslibrary/resources", false},
                  {"~/Pictures/Photos Library.photoslibrary", false},
                  {"~/Pictures/Photos Library.photoslibrary/resources/cachesX", false},
                  {"$OUT/Photos.photoslibrary/resources/caches/c", false},
                  {"~2/Pictures/P.photoslibrary/resources/caches/c", false},
              });
}

// A web URL, an empty URL and a file URL holding a relative path.
TEST_F(PathSafetyTest, NonFileAndRelativeUrlsAreRefusedEverywhere)
{
    const QUrl bad[] = {QUrl(QStringLiteral("https://example.com/Library/Caches/x")), QUrl(),
                        QUrl(QStringLiteral("file:relative/x"))};
    // The NUL test and the trash-link test cover isOrphanTrashRecord and isSymlink elsewhere; this
    // list holds the rules that must refuse these URLs.
    const Predicate predicates[] = {PathSafety::isDeletable, PathSafety::isDownloadsItemDeletable,
                                    PathSafety::isUserContentDeletable, PathSafety::isLibraryLeftoverDeletable,
                                    PathSafety::isPhotoCacheDeletable, PathSafety::isStartupItemDeletable,
                                    PathSafety::isUninstallTarget, PathSafety::isInsideUserTrash};
    for (const QUrl &u : bad) {
        for (Predicate p : predicates)
            EXPECT_FALSE(p(u)) << u.toString().toStdString();
    }
}

// A NUL byte ends a path where the system reads it, so "secret.txt\0.tmp"
// names "secret.txt": no predicate allows a path holding one, however it
// arrives (a chooser's "%00" or the byte itself), even where the part before
// it would pass.
TEST_F(PathSafetyTest, APathHoldingANulByteIsRefusedEverywhere)
{
    const struct {
        const char *name;
        Predicate predicate;
        const char *allowed; // passes as it stands
    } cases[] = {
        {"isDeletable", PathSafety::isDeletable, "~/.cache/app/f"},
        {"isUserContentDeletable", PathSafety::isUserContentDeletable, "~/Documents/report.pdf"},
        {"isInsideUserTrash", PathSafety::isInsideUserTrash, "~/.local/share/Trash/files/x"},
    };
    for (const auto &c : cases) {
        const QUrl plain = url(QString::fromUtf8(c.allowed));
        // Asserting that the plain path passes first shows that a refusal below comes from the
        // byte and not from the path.
        ASSERT_TRUE(c.predicate(plain)) << c.name << "(" << c.allowed << ")";
        // The byte is put straight into the local path, as a program handing over a raw name
        // would.
        const QUrl withByte = QUrl::fromLocalFile(plain.toLocalFile() + QChar(u'\0') + QStringLiteral(".tmp"));
        const QUrl asChosen(plain.toString() + QStringLiteral("%00.tmp"));
        // Confirms that QUrl decodes "%00" into a real NUL, so the second form tests the same
        // thing through a URL's text.
        ASSERT_TRUE(asChosen.toLocalFile().contains(QChar(u'\0')));
        for (const QUrl &u : {withByte, asChosen})
            EXPECT_FALSE(c.predicate(u)) << c.name << "(" << u.toString().toStdString() << ")";
    }
}

// The cases expect entries inside either trash layout to be accepted, but not the trash folders
// themselves or the "info" records.
TEST_F(PathSafetyTest, UserTrashMembership)
{
    expectAll("isInsideUserTrash", PathSafety::isInsideUserTrash,
              {
                  {"~/.Trash/old.txt", true},
                  {"~/.local/share/Trash/files/x", true},
                  {"~/.local/share/Trash/files/x/deeper", true},
                  {"~/.local/share/Trash/files", false},
                  {"~/.local/share/Trash/info/x.trashinfo", false},
                  {"~/.Trash", false},
                  {"~/.cache/app", false},
              });
}

// Emptying the Trash takes its links as themselves and the records whose
// file is gone; nowhere else is a link or a record offered.
TEST_F(PathSafetyTest, TrashLinksAndRecordsOfNothingAreEmptiedThereOnly)
{
    FixtureTree home(TestEnvironment::home());
    home.symlink(".local/share/Trash/files/to-documents", TestEnvironment::home() + "/Documents");
    // A link whose target does not exist, so it can only be taken as itself.
    home.symlink(".local/share/Trash/files/dangling", "/nonexistent-nimbral");
    home.symlink(".Trash/to-outside", TestEnvironment::outside() + "/big");
    home.fileWithContent(".local/share/Trash/files/folder/x", "x");
    // A link nested inside a trashed folder rather than at the top of "files"; the cases expect it
    // to be refused.
    home.symlink(".local/share/Trash/files/folder/link", TestEnvironment::outside() + "/big");
    home.file(".local/share/Trash/info/gone.trashinfo", 10);
    // A record with nothing before its suffix, so it names no trashed file.
    home.file(".local/share/Trash/info/.trashinfo", 10);
    home.file(".local/share/Trash/info/notes.txt", 10);
    // A record-shaped name that is really a link into Documents.
    home.symlink(".local/share/Trash/info/linked.trashinfo", TestEnvironment::home() + "/Documents/report.pdf");
    // A folder with a record's name, so that record status cannot rest on the name alone.
    home.dir(".local/share/Trash/info/folder-record.trashinfo");
    // A record-shaped file outside the trash's "info" folder.
    home.file(".cache/info/gone.trashinfo", 10);
    expectAll("isDeletable", PathSafety::isDeletable,
              {
                  {"~/.local/share/Trash/files/to-documents", true},
                  {"~/.local/share/Trash/files/dangling", true},
                  {"~/.Trash/to-outside", true},
                  {"~/.local/share/Trash/files/folder/link", false},
                  {"~/.local/share/Trash/info/gone.trashinfo", true},
                  {"~/.local/share/Trash/info/x.trashinfo", false}, // its file is there
                  {"~/.local/share/Trash/info/.trashinfo", false},
                  {"~/.local/share/Trash/info/notes.txt", false},
                  {"~/.local/share/Trash/info/linked.trashinfo", false},
                  {"~/.local/share/Trash/info/folder-record.trashinfo", false},
                  {"~/.local/share/Trash/info", false},
                  {"~/Library/Caches/link-to-outside", false},
                  {"~/.cache/docs", false},
                  {"~/Documents/link", false},
              });
    // "x.trashinfo" is not an orphan because the fixture holds "files/x".
    expectAll("isOrphanTrashRecord", PathSafety::isOrphanTrashRecord,
              {
                  {"~/.local/share/Trash/info/gone.trashinfo", true},
                  {"~/.local/share/Trash/info/x.trashinfo", false},
                  {"~/.cache/info/gone.trashinfo", false},
              });
}

// Cases that change the environment must build the gate afresh, so each runs
// in a re-executed child process whose first gate call happens after the change.
class FreshGateTest : public ::testing::Test {
protected:
    // Set in SetUp so the style is in force before each EXPECT_EXIT in this fixture.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// One environment case: prepare runs inside the child, then the predicate judges the probe there.
struct EnvCase {
    const char *name;
    std::function<void()> prepare; // runs in the child, before any gate call
    Predicate predicate;
    const char *probe;
    bool expected;
};

// Inside the child, prepare runs, then the process exits 1 if the predicate allows the probe and 0
// if it does not; the parent compares that code with the expected one, and the empty pattern
// accepts any error output.
void runFresh(const EnvCase &c)
{
    EXPECT_EXIT(
        {
            c.prepare();
            std::exit(c.predicate(url(QString::fromUtf8(c.probe))) ? 1 : 0);
        },
        ::testing::ExitedWithCode(c.expected ? 1 : 0), "")
        << c.name << ": " << c.probe;
}

// The final argument 1 replaces an existing value, so a variable inherited from the parent is
// overridden.
void setEnv(const char *name, const QString &value)
{
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

// Creates the secret and user files that the refusal cases probe, together with a scratch file in
// the sandbox's temporary folder.
void homeWithSecrets()
{
    FixtureTree home(TestEnvironment::home());
    home.file(".ssh/id_rsa", 10);
    home.file("Documents/report.pdf", 10);
    home.file("notes.txt", 10);
    home.file("tmp/scratch", 10);
    home.file(".local/share/app/db", 10);
    FixtureTree(TestEnvironment::tmp()).file("scratch", 10);
}

TEST_F(FreshGateTest, TemporaryFolderWidensTheGateOnlyWhenSafe)
{
    // Builds a prepare step that creates the files and then sets TMPDIR to the folder that "where"
    // computes; "where" runs inside the child, so folders and links it makes exist only there.
    const auto tmpdir = [](std::function<QString()> where) {
        return [where] {
            homeWithSecrets();
            setEnv("TMPDIR", where());
        };
    };
    const EnvCase cases[] = {
        {"sandbox temp", tmpdir([] { return TestEnvironment::tmp(); }), PathSafety::isDeletable, "$TMP/scratch", true},
        {"temp is home", tmpdir([] { return TestEnvironment::home(); }), PathSafety::isDeletable, "~/.ssh", false},
        {"temp is home", tmpdir([] { return TestEnvironment::home(); }), PathSafety::isDeletable, "~/.ssh/id_rsa", false},
        {"temp is home", tmpdir([] { return TestEnvironment::home(); }), PathSafety::isDeletable, "~/Documents/report.pdf", false},
        {"temp is home", tmpdir([] { return TestEnvironment::home(); }), PathSafety::isDeletable, "~/notes.txt", false},
        {"temp is home with a slash", tmpdir([] { return TestEnvironment::home() + "/"; }), PathSafety::isDeletable, "~/notes.txt", false},
        {"temp links to home",
         tmpdir([] { return FixtureTree(TestEnvironment::outside()).symlink("tmp-link", TestEnvironment::home()); }),
         PathSafety::isDeletable, "~/notes.txt", false},
        {"temp above home", tmpdir([] { return TestEnvironment::root(); }), PathSafety::isDeletable, "$TMP/scratch", false},
        {"temp is Documents", tmpdir([] { return TestEnvironment::home() + "/Documents"; }), PathSafety::isDeletable,
         "~/Documents/report.pdf", false},
        {"temp holds a denied folder", tmpdir([] { return TestEnvironment::home() + "/.local"; }),
         PathSafety::isDeletable, "~/.local/share", false},
        {"temp is a file", tmpdir([] { return TestEnvironment::home() + "/notes.txt"; }), PathSafety::isDeletable,
         "~/notes.txt/x", false},
        {"temp missing", tmpdir([] { return TestEnvironment::outside() + "/missing"; }), PathSafety::isDeletable,
         "$OUT/missing/x", false},
        {"default /tmp", tmpdir([] { return QStringLiteral("/tmp"); }), PathSafety::isDeletable, "/tmp/anything", false},
        {"own folder inside home", tmpdir([] { return TestEnvironment::home() + "/tmp"; }), PathSafety::isDeletable,
         "~/tmp/scratch", true},
        {"temp is the key folder", tmpdir([] { return TestEnvironment::home() + "/.ssh"; }), PathSafety::isDeletable,
         "~/.ssh/id_rsa", false},
        {"temp inside a dot-folder", tmpdir([] { return TestEnvironment::home() + "/.local/share/app"; }),
         PathSafety::isDeletable, "~/.local/share/app/db", false},
        {"temp inside the cache base", tmpdir([] { return FixtureTree(TestEnvironment::home()).dir(".cache/tmp"); }),
         PathSafety::isDeletable, "~/.cache/tmp/x", true},
        {"temp is a system folder", tmpdir([] { return QStringLiteral("/var/lib"); }), PathSafety::isDeletable,
         "/var/lib/dpkg/status", false},
        {"temp is system documentation", tmpdir([] { return QStringLiteral("/usr/share/doc"); }),
         PathSafety::isDeletable, "/usr/share/doc/bash", false},
        {"temp shared with the group",
         tmpdir([] {
             // Group-writable (0775): the case expects this temporary folder not to be trusted.
             const QString shared = FixtureTree(TestEnvironment::outside()).dir("shared-tmp");
             FixtureTree(shared).file("x", 10);
             ::chmod(QFile::encodeName(shared).constData(), 0775);
             return shared;
         }),
         PathSafety::isDeletable, "$OUT/shared-tmp/x", false},
        {"private temp outside home",
         tmpdir([] {
             // Owner-only (0700): the case expects a private folder outside home to be accepted.
             const QString own = FixtureTree(TestEnvironment::outside()).dir("own-tmp");
             FixtureTree(own).file("x", 10);
             ::chmod(QFile::encodeName(own).constData(), 0700);
             return own;
         }),
         PathSafety::isDeletable, "$OUT/own-tmp/x", true},
    };
    for (const EnvCase &c : cases)
        runFresh(c);
}

TEST_F(FreshGateTest, TemporaryFolderOfAnotherUserIsNotTrusted)
{
    // Giving a folder to another user needs root, and the check means nothing where permissions
    // are not enforced.
    if (::geteuid() != 0 || !TestEnvironment::permissionsEnforced())
        GTEST_SKIP() << "needs root to give a folder away";
    runFresh({"temp owned by someone else",
              [] {
                  homeWithSecrets();
                  const QString foreign = FixtureTree(TestEnvironment::outside()).dir("foreign-tmp");
                  FixtureTree(foreign).file("x", 10);
                  // 12345 is used as a user and group id other than the running one, so the folder
                  // belongs to someone else.
                  ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 12345, 12345), 0);
                  setEnv("TMPDIR", foreign);
              },
              PathSafety::isDeletable, "$OUT/foreign-tmp/x", false});
}

TEST_F(FreshGateTest, XdgVariablesWidenTheGateOnlyWhenSafe)
{
    // Same pattern as the TMPDIR cases, but names the variable to set.
    const auto env = [](const char *name, std::function<QString()> where) {
        return [name, where] {
            homeWithSecrets();
            setEnv(name, where());
        };
    };
    const EnvCase cases[] = {
        {"cache elsewhere in home",
         env("XDG_CACHE_HOME", [] { return FixtureTree(TestEnvironment::home()).dir("cache/app") + "/.."; }),
         PathSafety::isDeletable, "~/cache/app", true},
        {"cache outside home is ignored",
         env("XDG_CACHE_HOME", [] { return FixtureTree(TestEnvironment::outside()).dir("cache/app") + "/.."; }),
         PathSafety::isDeletable, "$OUT/cache/app", false},
        {"cache outside home is ignored",
         env("XDG_CACHE_HOME", [] { return FixtureTree(TestEnvironment::outside()).dir("cache/app") + "/.."; }),
         PathSafety::isDeletable, "~/.cache/app", true},
        {"cache in system documentation", env("XDG_CACHE_HOME", [] { return QStringLiteral("/usr/share/doc"); }),
         PathSafety::isDeletable, "/usr/share/doc/bash", false},
        {"data outside home", env("XDG_DATA_HOME", [] { return QStringLiteral("/usr/share"); }),
         PathSafety::isLibraryLeftoverDeletable, "/usr/share/doc", false},
        {"config outside home", env("XDG_CONFIG_HOME", [] { return QStringLiteral("/etc"); }),
         PathSafety::isStartupItemDeletable, "/etc/autostart/x.desktop", false},
        {"cache is home", env("XDG_CACHE_HOME", [] { return TestEnvironment::home(); }), PathSafety::isDeletable,
         "~/.ssh/id_rsa", false},
        {"cache is home", env("XDG_CACHE_HOME", [] { return TestEnvironment::home(); }), PathSafety::isDeletable,
         "~/Documents", false},
        {"cache is the config folder", env("XDG_CACHE_HOME", [] { return TestEnvironment::home() + "/.config"; }),
         PathSafety::isDeletable, "~/.config/app", false},
        {"cache is Documents", env("XDG_CACHE_HOME", [] { return TestEnvironment::home() + "/Documents"; }),
         PathSafety::isDeletable, "~/Documents/report.pdf", false},
        {"relative cache ignored", env("XDG_CACHE_HOME", [] { return QStringLiteral("relative/cache"); }),
         PathSafety::isDeletable, "~/.cache/app", true},
        {"data is home", env("XDG_DATA_HOME", [] { return TestEnvironment::home(); }),
         PathSafety::isLibraryLeftoverDeletable, "~/Documents/report.pdf", false},
        {"data is home", env("XDG_DATA_HOME", [] { return TestEnvironment::home(); }),
         PathSafety::isUninstallTarget, "~/.ssh/id_rsa", false},
        {"config is home", env("XDG_CONFIG_HOME", [] { return TestEnvironment::home(); }),
         PathSafety::isStartupItemDeletable, "~/autostart/x.desktop", false},
        {"config is home", env("XDG_CONFIG_HOME", [] { return TestEnvironment::home(); }),
         PathSafety::isLibraryLeftoverDeletable, "~/notes.txt", false},
    };
    for (const EnvCase &c : cases)
        runFresh(c);
}

// Dot-folders of home hold keys, keyrings and profiles: a base variable that
// names one (or a place inside one) other than the base's own standard place
// is not trusted, and the standard place is used instead; so is a base that
// is, or holds, a protected folder or another base.
TEST_F(FreshGateTest, XdgVariablesNamingDotFoldersOrProtectedPlacesAreNotTrusted)
{
    const auto env = [](std::initializer_list<std::pair<const char *, const char *>> values) {
        // The initializer_list's array ends with the call's full expression, so the pairs are
        // copied into a vector that the returned lambda can own.
        const std::vector<std::pair<const char *, const char *>> list(values);
        return [list] {
            homeWithSecrets();
            FixtureTree home(TestEnvironment::home());
            home.file(".gnupg/private-keys-v1.d/k", 10);
            home.file(".mozilla/firefox/p/key4.db", 10);
            home.file("stuff/app/db", 10);
            // Each value is a path relative to home, so every case places its base inside the
            // sandbox.
            for (const auto &[name, relative] : list)
                setEnv(name, TestEnvironment::home() + "/" + QString::fromUtf8(relative));
        };
    };
    const EnvCase cases[] = {
        {"cache is the key folder", env({{"XDG_CACHE_HOME", ".ssh"}}), PathSafety::isDeletable, "~/.ssh/id_rsa", false},
        {"cache is the key folder", env({{"XDG_CACHE_HOME", ".ssh"}}), PathSafety::isDeletable, "~/.cache/app", true},
        {"cache is a browser profile", env({{"XDG_CACHE_HOME", ".mozilla/firefox"}}), PathSafety::isDeletable,
         "~/.mozilla/firefox/p", false},
        {"cache inside a dot-folder", env({{"XDG_CACHE_HOME", ".local/share/app"}}), PathSafety::isDeletable,
         "~/.local/share/app/db", false},
        {"cache is the data folder", env({{"XDG_CACHE_HOME", ".local/share"}}), PathSafety::isDeletable,
         "~/.local/share/app", false},
        {"cache inside the standard cache folder", env({{"XDG_CACHE_HOME", ".cache/sub"}}), PathSafety::isDeletable,
         "~/.cache/sub/x", true},
        {"cache at its standard place", env({{"XDG_CACHE_HOME", ".cache"}}), PathSafety::isDeletable, "~/.cache/x",
         true},
        {"data is the key folder", env({{"XDG_DATA_HOME", ".ssh"}}), PathSafety::isLibraryLeftoverDeletable,
         "~/.ssh/id_rsa", false},
        {"data is the key folder", env({{"XDG_DATA_HOME", ".ssh"}}), PathSafety::isUninstallTarget, "~/.ssh/id_rsa",
         false},
        {"data is the key folder", env({{"XDG_DATA_HOME", ".ssh"}}), PathSafety::isLibraryLeftoverDeletable,
         "~/.local/share/app/db", true},
        {"data at its standard place", env({{"XDG_DATA_HOME", ".local/share"}}),
         PathSafety::isLibraryLeftoverDeletable, "~/.local/share/app/db", true},
        {"config is the key folder", env({{"XDG_CONFIG_HOME", ".gnupg"}}), PathSafety::isLibraryLeftoverDeletable,
         "~/.gnupg/private-keys-v1.d", false},
        {"config is the key folder", env({{"XDG_CONFIG_HOME", ".gnupg"}}), PathSafety::isStartupItemDeletable,
         "~/.gnupg/autostart/x.desktop", false},
        {"state is a browser profile", env({{"XDG_STATE_HOME", ".mozilla"}}), PathSafety::isUninstallTarget,
         "~/.mozilla/firefox", false},
        {"state is a browser profile", env({{"XDG_STATE_HOME", ".mozilla"}}), PathSafety::isUserContentDeletable,
         "~/.mozilla/firefox/p/key4.db", false},
        {"cache holds the documents folder",
         [env] {
             // Runs the shared prepare and then declares Documents at "~/stuff/Docs", which lies
             // inside the cache base just set.
             env({{"XDG_CACHE_HOME", "stuff"}})();
             FixtureTree home(TestEnvironment::home());
             home.fileWithContent(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/stuff/Docs\"\n");
             home.file("stuff/Docs/report.pdf", 10);
         },
         PathSafety::isDeletable, "~/stuff/Docs/report.pdf", false},
        {"cache is Library", env({{"XDG_CACHE_HOME", "Library"}}), PathSafety::isDeletable,
         "~/Library/Preferences", false},
        {"cache holds the data base", env({{"XDG_CACHE_HOME", "stuff"}, {"XDG_DATA_HOME", "stuff/app"}}),
         PathSafety::isDeletable, "~/stuff/app/db", false},
        {"cache and data in one place", env({{"XDG_CACHE_HOME", "stuff"}, {"XDG_DATA_HOME", "stuff"}}),
         PathSafety::isDeletable, "~/stuff/app", false},
        {"cache and data in one place", env({{"XDG_CACHE_HOME", "stuff"}, {"XDG_DATA_HOME", "stuff"}}),
         PathSafety::isDeletable, "~/.cache/x", true},
        {"cache elsewhere in home", env({{"XDG_CACHE_HOME", "stuff"}}), PathSafety::isDeletable, "~/stuff/app", true},
    };
    for (const EnvCase &c : cases)
        runFresh(c);
}

TEST_F(FreshGateTest, DownloadFolderFromUserDirs)
{
    // The value is written verbatim, with "$HOME" left for the reader of user-dirs.dirs to expand.
    const auto userDirs = [](const char *value) {
        return [value] {
            homeWithSecrets();
            FixtureTree home(TestEnvironment::home());
            home.fileWithContent(".config/user-dirs.dirs", QByteArray("XDG_DOWNLOAD_DIR=\"") + value + "\"\n");
            // Old files in the localised folder, the standard folder, home itself and a
            // dot-folder, so each row can probe one of them.
            home.file("Descargas/old.iso", 100, daysAgo(120));
            home.file("Downloads/old.iso", 100, daysAgo(120));
            home.file("old-in-home.iso", 100, daysAgo(120));
            home.file(".local/old.iso", 100, daysAgo(120));
        };
    };
    const EnvCase cases[] = {
        {"localised", userDirs("$HOME/Descargas"), PathSafety::isDownloadsItemDeletable, "~/Descargas/old.iso", true},
        {"localised keeps ~/Downloads", userDirs("$HOME/Descargas"), PathSafety::isDownloadsItemDeletable,
         "~/Downloads/old.iso", true},
        {"localised is protected", userDirs("$HOME/Descargas"), PathSafety::isUserContentDeletable, "~/Descargas",
         false},
        {"disabled by pointing at home", userDirs("$HOME/"), PathSafety::isDownloadsItemDeletable,
         "~/old-in-home.iso", false},
        {"pointing at a denied parent", userDirs("$HOME/.local"), PathSafety::isDownloadsItemDeletable,
         "~/.local/old.iso", false},
    };
    for (const EnvCase &c : cases)
        runFresh(c);
}

// Tries a preparation that changes the process for good (mounts, root) in a
// throw-away child first, so a machine that cannot make it skips the case.
bool worksInAChild(const std::function<bool()> &prepare)
{
    // The child's changes (mounts, root, environment) end with it, so the test process itself is
    // left untouched.
    const pid_t probe = ::fork();
    if (probe == 0)
        ::_exit(prepare() ? 0 : 1);
    int status = 0;
    ::waitpid(probe, &status, 0);
    // True only if the child ended normally with status 0; a crash or a signal counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Wraps a privileged preparation for use in runFresh: if it fails in the real child, exit code 3
// matches neither answer, so the case fails rather than passing by chance.
std::function<void()> orExit(const std::function<bool()> &prepare)
{
    return [prepare] {
        if (!prepare())
            std::exit(3);
    };
}

// A home two levels below "/" (/home/us) with another user's home beside it
// whose name extends it (/home/user), in a private mount namespace.
TEST_F(FreshGateTest, DepthAndPrefixRulesWithATwoLevelHome)
{
    const auto privateHomes = [] {
        // A new mount namespace whose mounts are made private, so the tmpfs over /home is seen
        // only by this process and never by the machine.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", "/home", "tmpfs", 0, "size=4m") != 0)
            return false;
        FixtureTree homes(QStringLiteral("/home"));
        // "user" extends "us" by letters, so a plain prefix test would put the second home inside
        // the first.
        for (const char *user : {"us", "user"}) {
            FixtureTree home(homes.dir(QString::fromLatin1(user)));
            home.file("notes.txt", 10);
            home.file("Documents/x", 10);
            home.file(".cache/x", 10);
            home.file(".mozilla/firefox/p", 10);
        }
        // HOME points at the two-level home, and the XDG variables are cleared so every base falls
        // back to its standard place under it.
        setEnv("HOME", QStringLiteral("/home/us"));
        for (const char *name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            ::unsetenv(name);
        return true;
    };
    // Tried once in a throw-away child; the real cases then repeat the step in each death-test
    // child.
    if (!worksInAChild(privateHomes))
        GTEST_SKIP() << "cannot mount a private /home here: needs root or CAP_SYS_ADMIN";
    const auto prepare = orExit(privateHomes);
    const EnvCase cases[] = {
        {"two-level home", prepare, PathSafety::isUserContentDeletable, "/home/us/notes.txt", false},
        {"two-level home", prepare, PathSafety::isUserContentDeletable, "/home/us/Documents/x", true},
        {"two-level home", prepare, PathSafety::isUserContentDeletable, "/home/us/.mozilla/firefox/p", false},
        {"two-level home", prepare, PathSafety::isUserContentDeletable, "/home/user/Documents/x", false},
        {"two-level home", prepare, PathSafety::isDeletable, "/home/us/.cache/x", true},
        {"two-level home", prepare, PathSafety::isDeletable, "/home/us/.cache", false},
        {"two-level home", prepare, PathSafety::isDeletable, "/home/user/.cache/x", false},
        {"two-level home", prepare, PathSafety::isDeletable, "/home/us/notes.txt", false},
    };
    for (const EnvCase &c : cases)
        runFresh(c);
}

TEST_F(PathSafetyTest, UninstallTargetsOfTheLinuxKinds)
{
    FixtureTree home(TestEnvironment::home());
    home.file("Applications/Tool-1.0.AppImage", 10);
    home.file("Applications/Sub/Deep.AppImage", 10);
    home.dir("Applications/Folder.AppImage");
    home.file("Applications/tool.appimage", 10);
    home.symlink("Applications/Link.AppImage", TestEnvironment::home() + "/Applications/Tool-1.0.AppImage");
    home.file("Documents/Tool.AppImage", 10);
    home.file(".local/share/flatpak/app/org.gimp.GIMP/current/files/x", 10);
    home.dir(".local/share/flatpak/app/--all");
    home.file(".local/share/flatpak/repo/objects/x", 10);
    home.file(".var/app/org.gimp.GIMP/config/x", 10);
    home.symlink(".var/app/org.link.Link", TestEnvironment::outside());
    expectAll("isUninstallTarget", PathSafety::isUninstallTarget,
              {
                  {"~/Applications/Tool-1.0.AppImage", true},
                  {"~/Applications/Sub/Deep.AppImage", false},
                  {"~/Applications/Folder.AppImage", false},
                  {"~/Applications/tool.appimage", false},
                  {"~/Applications/Link.AppImage", false},
                  {"~/Documents/Tool.AppImage", false},
                  {"~/.local/share/flatpak/app/org.gimp.GIMP", true},
                  {"~/.local/share/flatpak/app/org.gimp.GIMP/current", false},
                  {"~/.local/share/flatpak/app/org.gimp.GIMP/current/files/x", false},
                  {"~/.local/share/flatpak/app/--all", false},
                  {"~/.local/share/flatpak/app", false},
                  {"~/.local/share/flatpak/repo/objects/x", false},
                  {"~/.local/share/flatpak", false},
                  {"~/.var/app/org.gimp.GIMP", true},
                  {"~/.var/app/org.gimp.GIMP/config/x", true},
                  {"~/.var/app", false},
                  {"~/.var/app/org.link.Link", false},
                  {"~/.var/app/org.gimp.GIMP/../org.gimp.GIMP", false},
              });
    expectAll("isFlatpakApplication", PathSafety::isFlatpakApplication,
              {
                  {"~/.local/share/flatpak/app/org.gimp.GIMP", true},
                  {"~/.local/share/flatpak/app/--all", false},
                  {"~/.var/app/org.gimp.GIMP", false},
                  {"~/Applications/Tool-1.0.AppImage", false},
              });
    // The leftover rule knows ~/.var/app but never the installation.
    EXPECT_TRUE(PathSafety::isLibraryLeftoverDeletable(url("~/.var/app/org.gimp.GIMP")));
    EXPECT_FALSE(PathSafety::isLibraryLeftoverDeletable(url("~/.local/share/flatpak/app/org.gimp.GIMP")));
    EXPECT_FALSE(PathSafety::isLibraryLeftoverDeletable(url("~/Applications/Tool-1.0.AppImage")));
}

// A home and a temporary folder directly under "/", in a root of the test's
// own (the process changes its root to a folder of the sandbox): the depth
// rules count from "/" for the smart cleanup and from home for user content.
TEST_F(FreshGateTest, DepthRulesWithBasesAtTheTopLevel)
{
    // Builds a small tree outside home and makes it the process's root, so the home and the
    // temporary folder lie directly under "/".
    const auto topLevelRoot = [] {
        const QString root = FixtureTree(TestEnvironment::outside()).dir("root");
        FixtureTree tree(root);
        tree.file("u/notes.txt", 10);
        tree.file("u/Documents/report.pdf", 10);
        tree.file("u/.cache/app/x", 10);
        tree.file("u/.ssh/id_rsa", 10);
        tree.file("scratch/x", 10);
        tree.file("scratch/a/x", 10);
        // Owner-only, so the temporary folder passes the private-folder check seen in the TMPDIR
        // cases.
        for (const char *folder : {"u", "scratch"})
            ::chmod(QFile::encodeName(root + "/" + folder).constData(), 0700);
        // chdir("/") after chroot moves the working directory inside the new root.
        if (::chroot(QFile::encodeName(root).constData()) != 0 || ::chdir("/") != 0)
            return false;
        setEnv("HOME", QStringLiteral("/u"));
        setEnv("TMPDIR", QStringLiteral("/scratch"));
        for (const char *name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            ::unsetenv(name);
        return true;
    };
    if (!worksInAChild(topLevelRoot))
        GTEST_SKIP() << "cannot change the process's root here: needs root or CAP_SYS_CHROOT";
    const auto prepare = orExit(topLevelRoot);
    // The cases expect entries directly inside the top-level temporary folder to be refused while
    // deeper ones such as "/scratch/a/x" are accepted, and user content to be counted from "/u".
    const EnvCase cases[] = {
        {"temp at the top level", prepare, PathSafety::isDeletable, "/scratch", false},
        {"temp at the top level", prepare, PathSafety::isDeletable, "/scratch/x", false},
        {"temp at the top level", prepare, PathSafety::isDeletable, "/scratch/a", false},
        {"temp at the top level", prepare, PathSafety::isDeletable, "/scratch/a/x", true},
        {"one-level home", prepare, PathSafety::isDeletable, "/u/.cache", false},
        {"one-level home", prepare, PathSafety::isDeletable, "/u/.cache/app", true},
        {"one-level home", prepare, PathSafety::isDeletable, "/u/notes.txt", false},
        {"one-level home", prepare, PathSafety::isUserContentDeletable, "/u/notes.txt", false},
        {"one-level home", prepare, PathSafety::isUserContentDeletable, "/u/Documents", false},
        {"one-level home", prepare, PathSafety::isUserContentDeletable, "/u/Documents/report.pdf", true},
        {"one-level home", prepare, PathSafety::isUserContentDeletable, "/u/.ssh/id_rsa", false},
        {"one-level home", prepare, PathSafety::isUserContentDeletable, "/scratch/a/x", false},
    };
    for (const EnvCase &c : cases)
        runFresh(c);
}

// A base that resolves into one of the user's own folders, or into a
// protected place its own place does not lie in, is no base at all; the old
// downloads rule's own Downloads is the one base that is a user folder.
TEST_F(FreshGateTest, BasesResolvingIntoUserFoldersOrProtectedPlacesAreRefused)
{
    // Replaces a base folder with a link into another place in home, so the base resolves
    // elsewhere.
    const auto linked = [](const char *at, const char *to) {
        return [at, to] {
            homeWithSecrets();
            FixtureTree home(TestEnvironment::home());
            home.file("Documents/Archive/a.pdf", 10);
            home.file("Pictures/Album/b.jpg", 10);
            home.file("Templates/Forms/c.odt", 10);
            home.file("Library/Application Support/App/d", 10);
            home.file("stuff/e", 10);
            // The base's real folder is removed first so that its name is free for the link.
            Nimbral::Test::removeTree(home.path(QString::fromUtf8(at)));
            home.symlink(QString::fromUtf8(at), home.path(QString::fromUtf8(to)));
        };
    };
    // Makes a private (0700) folder at the given place in home, puts a file in it and sets TMPDIR
    // to it.
    const auto tmpdir = [](const char *relative) {
        return [relative] {
            homeWithSecrets();
            const QString folder = FixtureTree(TestEnvironment::home()).dir(QString::fromUtf8(relative));
            FixtureTree(folder).file("f", 10);
            ::chmod(QFile::encodeName(folder).constData(), 0700);
            setEnv("TMPDIR", folder);
        };
    };
    // Declares a user folder in user-dirs.dirs and then puts the temporary folder inside it, at
    // "folder/tmp".
    const auto namedTmpdir = [tmpdir](const char *key, const char *folder) {
        return [tmpdir, key, folder] {
            FixtureTree(TestEnvironment::home())
                .fileWithContent(".config/user-dirs.dirs",
                                 QByteArray(key) + "=\"$HOME/" + folder + "\"\n");
            // The std::string temporary lives until the end of this full expression, which
            // includes calling the returned lambda, so the captured pointer is still valid when it
            // is used.
            tmpdir((std::string(folder) + "/tmp").c_str())();
        };
    };
    // Each row either links a base into another folder or places TMPDIR or the downloads folder
    // somewhere; the cases expect only places in home that are neither user folders nor protected
    // to work as bases.
    const EnvCase cases[] = {
        {"~/.Trash into Documents", linked(".Trash", "Documents/Archive"), PathSafety::isDeletable, "~/.Trash/a.pdf", false},
        {"~/.Trash into Documents", linked(".Trash", "Documents/Archive"), PathSafety::isInsideUserTrash,
         "~/.Trash/a.pdf", false},
        {"Trash files into Documents", linked(".local/share/Trash/files", "Documents/Archive"),
         PathSafety::isDeletable, "~/.local/share/Trash/files/a.pdf", false},
        {"caches into Pictures", linked("Library/Caches", "Pictures/Album"), PathSafety::isDeletable,
         "~/Library/Caches/b.jpg", false},
        {"cache into Templates", linked(".cache", "Templates/Forms"), PathSafety::isDeletable, "~/.cache/c.odt", false},
        {"cache into application support", linked(".cache", "Library/Application Support/App"),
         PathSafety::isDeletable, "~/.cache/d", false},
        {"logs into a dot-folder's data", linked("Library/Logs", ".local/share/app"), PathSafety::isDeletable,
         "~/Library/Logs/db", false},
        {"cache elsewhere in home", linked(".cache", "stuff"), PathSafety::isDeletable, "~/.cache/e", true},
        {"TMPDIR in Documents", tmpdir("Documents/Archive"), PathSafety::isDeletable, "~/Documents/Archive/f", false},
        {"TMPDIR in Music", tmpdir("Music/tmp"), PathSafety::isDeletable, "~/Music/tmp/f", false},
        // Folders known only from user-dirs.dirs are the user's folders too.
        {"TMPDIR in a music folder named by user-dirs.dirs", namedTmpdir("XDG_MUSIC_DIR", "Música"),
         PathSafety::isDeletable, "~/Música/tmp/f", false},
        {"TMPDIR in the templates folder", namedTmpdir("XDG_TEMPLATES_DIR", "Templates"), PathSafety::isDeletable,
         "~/Templates/tmp/f", false},
        {"TMPDIR in home", tmpdir("scratch"), PathSafety::isDeletable, "~/scratch/f", true},
        {"downloads in Documents",
         [] {
             // Declares the downloads folder inside Documents; the case expects its old file to be
             // refused.
             homeWithSecrets();
             FixtureTree home(TestEnvironment::home());
             home.fileWithContent(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Documents/Downloads\"\n");
             home.file("Documents/Downloads/old.iso", 100, daysAgo(120));
         },
         PathSafety::isDownloadsItemDeletable, "~/Documents/Downloads/old.iso", false},
        {"downloads itself", [] {
             // Control case: the standard Downloads with an old file is expected to pass.
             homeWithSecrets();
             FixtureTree(TestEnvironment::home()).file("Downloads/old.iso", 100, daysAgo(120));
         },
         PathSafety::isDownloadsItemDeletable, "~/Downloads/old.iso", true},
    };
    for (const EnvCase &c : cases)
        runFresh(c);
}
