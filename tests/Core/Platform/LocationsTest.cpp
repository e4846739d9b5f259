/*
 * Tests the path helpers and the user-location resolver against a fake home that
 * TestEnvironment::reset sets up again for each test. The path tests check that canonicalPath
 * cleans and resolves links but keeps Unicode bytes as given, that "inside" means strictly below,
 * and which absolute forms count as clean. The location tests set XDG variables through ScopedEnv
 * for one scope and then call UserLocations::resolve. They check when a base falls back to its
 * standard place, and that the home Trash follows the data variable even where the data base does
 * not.
 */
#include "Platform/CanonicalPath.h"
#include "Platform/DirectoryHandle.h"
#include "Platform/UserLocations.h"

#include "FixtureTree.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::ScopedEnv;
using Nimbral::Test::TestEnvironment;

TEST(CanonicalPathTest, CleansResolvesAndKeepsTheBytes)
{
    // Reset runs before home() is read and the tree is built under it, so every case starts from
    // this test's fresh home.
    TestEnvironment::reset();
    const QString home = TestEnvironment::home();
    FixtureTree tree(home);
    tree.file("real/file", 1);
    tree.symlink("link", home + "/real");
    // "loop" points at itself, so it cannot be resolved; the cases expect it back as given rather
    // than empty.
    tree.symlink("loop", home + "/loop");
    tree.dir(QString::fromUtf8("caf\xC3\xA9")); // NFC "café"

    struct Case {
        QString input;
        QString expected;
    };
    const QString nfd = QString::fromUtf8("cafe\xCC\x81"); // "café" decomposed
    // A missing tail after a resolved link is kept as text, so home/link/missing/deeper/still
    // becomes home/real/missing/deeper/still; relative and empty input give an empty result.
    const Case cases[] = {
        {home + "/real/file", home + "/real/file"},
        {home + "//real/./file", home + "/real/file"},
        {home + "/real/", home + "/real"},
        {home + "/link/file", home + "/real/file"},
        {home + "/link", home + "/real"},
        {home + "/link/missing", home + "/real/missing"},
        {home + "/link/missing/deeper/still", home + "/real/missing/deeper/still"},
        {home + "/real/../link/file", home + "/real/file"},
        {home + "/loop", home + "/loop"},
        // A look-alike in another Unicode form is another name, kept as it is.
        {home + "/" + nfd + "/x", home + "/" + nfd + "/x"},
        {home + QString::fromUtf8("/caf\xC3\xA9/x"), home + QString::fromUtf8("/caf\xC3\xA9/x")},
        {"/", "/"},
        {"relative/path", ""},
        {"", ""},
    };
    // The input is streamed so that a failing row names itself.
    for (const Case &c : cases)
        EXPECT_EQ(canonicalPath(c.input), c.expected) << c.input.toStdString();
}

TEST(CanonicalPathTest, PathsThatAreNotExactTextAreNeverJudged)
{
    TestEnvironment::reset();
    // A lone 0xFF byte is never valid UTF-8, so the folder is made with raw bytes that a QString
    // cannot hold.
    const QByteArray folder = QFile::encodeName(TestEnvironment::home()) + "/bad\xFF";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // A link whose target name is not text: the link resolves to bytes that
    // cannot be carried as text, so the result is empty.
    const QByteArray link = QFile::encodeName(TestEnvironment::home()) + "/to-bad";
    ASSERT_EQ(::symlink(folder.constData(), link.constData()), 0);
    EXPECT_EQ(canonicalPath(QFile::decodeName(link) + "/x"), QString());
    // The first name fails because of the 0xFF byte; the second is valid two-byte UTF-8 and
    // passes.
    EXPECT_FALSE(isExactText(QByteArray("bad\xFF")));
    EXPECT_TRUE(isExactText(QByteArray("caf\xC3\xA9")));
}

TEST(CanonicalPathTest, InsideMeansStrictlyBelow)
{
    struct Case {
        const char *path;
        const char *base;
        bool inside;
    };
    // "/a/bc" shares the text prefix of "/a/b" but not a whole component, so it is outside; the
    // base itself and "/a/b/" are not strictly below; "/x" is not counted as inside "/".
    const Case cases[] = {
        {"/a/b/c", "/a/b", true},   {"/a/b", "/a/b", false},  {"/a/bc", "/a/b", false},
        {"/a/b/", "/a/b", false},   {"/a", "/a/b", false},    {"/x", "/", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isInsidePath(QString::fromLatin1(c.path), QString::fromLatin1(c.base)), c.inside)
            << c.path << " in " << c.base;
    EXPECT_EQ(pathComponentCount(QStringLiteral("/Users/name/Library")), 3);
    // Empty pieces from repeated or trailing slashes are not counted, so "//a///b/" has 2
    // components.
    EXPECT_EQ(pathComponentCount(QStringLiteral("//a///b/")), 2);
    EXPECT_EQ(pathComponentCount(QStringLiteral("/")), 0);
    EXPECT_EQ(pathComponentCount(QStringLiteral("")), 0);
    EXPECT_EQ(pathComponentCount(QStringLiteral("a")), 1);
}

TEST(CanonicalPathTest, CleanFormIsExactlyAbsoluteWithoutDotEmptyOrTrailingPieces)
{
    // Clean means a leading "/", no empty piece, no "." or ".." piece and no trailing slash, with
    // "/" alone allowed; names that only contain dots, such as ".b", "b.." or "...", are ordinary.
    const struct {
        const char *path;
        bool clean;
    } cases[] = {
        {"/", true},          {"/a", true},          {"/a/b/c", true},     {"/a/.b", true},
        {"/a/..b", true},     {"/a/b..", true},      {"/.../x", true},     {"/a/b.", true},
        {"", false},          {"a/b", false},        {"//", false},        {"/a/", false},
        {"/a//b", false},     {"/.", false},         {"/..", false},       {"/a/./b", false},
        {"/a/../b", false},   {"/a/..", false},      {"/a/.", false},      {"//a", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isCleanAbsolutePath(QByteArray(c.path)), c.clean) << '"' << c.path << '"';
}

TEST(UserLocationsTest, XdgBasesHonourTheVariablesWithTheirDefaults)
{
    TestEnvironment::reset();
    const QString home = TestEnvironment::home();
    {
        // A null value unsets the variable and "" sets it empty; both, like the relative data
        // value, leave the standard place under home.
        ScopedEnv cache("XDG_CACHE_HOME", nullptr);
        ScopedEnv config("XDG_CONFIG_HOME", "");
        ScopedEnv data("XDG_DATA_HOME", "relative/data");
        ScopedEnv state("XDG_STATE_HOME", "/elsewhere//state/"); // outside home: ignored
        const UserLocations l = UserLocations::resolve();
        EXPECT_EQ(l.home, home);
        EXPECT_EQ(l.cacheHome, home + "/.cache");
        EXPECT_EQ(l.configHome, home + "/.config");
        EXPECT_EQ(l.dataHome, home + "/.local/share");
        EXPECT_EQ(l.stateHome, home + "/.local/state");
        // The Trash paths follow the data base here, because the relative XDG_DATA_HOME gives way
        // to the standard place.
        EXPECT_EQ(l.xdgTrashFiles(), home + "/.local/share/Trash/files");
        EXPECT_EQ(l.xdgTrashInfo(), home + "/.local/share/Trash/info");
    }
    // The ScopedEnv destructors have restored the variables by now, so this resolve sees the
    // environment TestEnvironment left.
    const UserLocations l = UserLocations::resolve();
    EXPECT_EQ(l.tempFolder, TestEnvironment::tmp());
    EXPECT_EQ(l.downloadFolder, home + "/Downloads");
    // With no user-dirs.dirs file, only the standard Downloads folder is listed.
    ASSERT_EQ(l.downloadsFolders().size(), 1);
    EXPECT_EQ(l.browserCacheFolders().size(), 10);
    // The cache folders include both home/Library/Caches and the XDG cache base.
    EXPECT_TRUE(l.cacheFolders().contains(home + "/Library/Caches"));
    EXPECT_TRUE(l.cacheFolders().contains(home + "/.cache"));
}

// The home Trash is the one the desktop shows: in the data folder GLib
// takes from $XDG_DATA_HOME as it stands, even where that folder is not
// trusted as a base to clean.
TEST(UserLocationsTest, TheHomeTrashIsWhereGLibKeepsIt)
{
    TestEnvironment::reset();
    const QString home = TestEnvironment::home();
    const QString outside = TestEnvironment::outside();
    const struct {
        const char *label;
        // std::nullopt means the variable is unset and is passed as nullptr; QString() encodes to
        // empty bytes, so the variable is set but empty.
        std::optional<QString> value;
        QString trash;
    } cases[] = {
        {"unset", std::nullopt, home + "/.local/share/Trash"},
        {"empty", QString(), home + "/.local/share/Trash"},
        {"relative", QStringLiteral("relative/data"), home + "/.local/share/Trash"},
        {"a dot-folder of home", home + "/.mydata", home + "/.mydata/Trash"},
        {"outside home", outside + "/data//", outside + "/data/Trash"},
        {"the standard place", home + "/.local/share", home + "/.local/share/Trash"},
    };
    // Each ScopedEnv lasts for one iteration only, so every case starts with the variable
    // restored.
    for (const auto &c : cases) {
        const QByteArray value = c.value ? QFile::encodeName(*c.value) : QByteArray();
        ScopedEnv data("XDG_DATA_HOME", c.value ? value.constData() : nullptr);
        const UserLocations l = UserLocations::resolve();
        EXPECT_EQ(l.trashHome, c.trash) << c.label;
        EXPECT_EQ(l.xdgTrashFiles(), c.trash + "/files") << c.label;
        EXPECT_EQ(l.xdgTrashInfo(), c.trash + "/info") << c.label;
        // dataHome stays at the standard place even for the dot-folder and outside cases, while
        // trashHome takes their values.
        EXPECT_EQ(l.dataHome, home + "/.local/share") << c.label; // the base stays where it is trusted
    }
}

TEST(UserLocationsTest, PathsBelowHomeReadWithATilde)
{
    // Only home needs setting, because withTilde reads nothing else and no resolve is needed.
    UserLocations l;
    l.home = QStringLiteral("/home/ana");
    const struct {
        const char *path, *read;
    } cases[] = {
        {"/home/ana", "~"},
        {"/home/ana/.config/Signal/Cache", "~/.config/Signal/Cache"},
        {"/home/ana2/Cache", "/home/ana2/Cache"}, // a sibling is not below home
        {"/srv/mail", "/srv/mail"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(l.withTilde(QString::fromUtf8(c.path)).toStdString(), c.read) << c.path;
}

TEST(UserLocationsTest, UserFoldersComeFromUserDirs)
{
    TestEnvironment::reset();
    const QString home = TestEnvironment::home();
    // "$HOME/" names home itself and must not become a user folder; the Music name has a non-ASCII
    // character, to check that it is kept.
    FixtureTree(home).fileWithContent(".config/user-dirs.dirs",
                                      "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n"
                                      "XDG_DOCUMENTS_DIR=\"$HOME/\"\n"
                                      "XDG_MUSIC_DIR=\"$HOME/M\xC3\xBAsica\"\n");
    const UserLocations l = UserLocations::resolve();
    EXPECT_EQ(l.downloadFolder, home + "/Descargas");
    // The standard Downloads comes first and the one from user-dirs.dirs second, so both are
    // listed.
    ASSERT_EQ(l.downloadsFolders().size(), 2);
    EXPECT_EQ(l.downloadsFolders().at(0).path, home + "/Downloads");
    EXPECT_EQ(l.downloadsFolders().at(1).path, home + "/Descargas");
    QStringList folders;
    for (const auto &f : l.userFolders)
        folders.append(f.path);
    EXPECT_TRUE(folders.contains(home + QString::fromUtf8("/M\xC3\xBAsica")));
    // A folder pointed at home is no folder: home is never a user folder.
    EXPECT_FALSE(folders.contains(home));
}

// A base variable that names a folder holding another base or a user
// folder, or a place inside a user folder, falls back to its standard place;
// one that names its folder through a link is used, and marked as linked.
TEST(UserLocationsTest, XdgBasesThatHoldOrSitInsideProtectedPlacesFallBack)
{
    TestEnvironment::reset();
    const QString home = TestEnvironment::home();
    FixtureTree tree(home);
    // With XDG_CACHE_HOME at "other" and XDG_DATA_HOME at "other/app", the cache base would hold
    // the data base.
    tree.dir("other/app");
    tree.dir("Documents/cache");
    tree.dir("Pictures/cfg");
    tree.dir("real-cache");
    tree.symlink("cache-link", home + "/real-cache");
    // Music at stuff/Music makes "stuff" a folder that holds a user folder.
    tree.fileWithContent(".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/stuff/Music\"\n");
    tree.dir("stuff/Music");
    const struct {
        const char *label;
        // A list of variables lets one case set two bases together.
        std::vector<std::pair<const char *, QString>> env;
        // The member pointer picks which resolved base each case checks.
        QString UserLocations::*field;
        QString expected;
        bool linked;
    } cases[] = {
        {"holds the data base", {{"XDG_CACHE_HOME", home + "/other"}, {"XDG_DATA_HOME", home + "/other/app"}},
         &UserLocations::cacheHome, home + "/.cache", false},
        {"the data base inside it is kept", {{"XDG_CACHE_HOME", home + "/other"}, {"XDG_DATA_HOME", home + "/other/app"}},
         &UserLocations::dataHome, home + "/other/app", false},
        {"holds a user folder", {{"XDG_CACHE_HOME", home + "/stuff"}}, &UserLocations::cacheHome,
         home + "/.cache", false},
        {"inside Documents", {{"XDG_CACHE_HOME", home + "/Documents/cache"}}, &UserLocations::cacheHome,
         home + "/.cache", false},
        {"inside Pictures", {{"XDG_STATE_HOME", home + "/Pictures/cfg"}}, &UserLocations::stateHome,
         home + "/.local/state", false},
        {"through a link", {{"XDG_CACHE_HOME", home + "/cache-link"}}, &UserLocations::cacheHome,
         home + "/real-cache", true},
        {"plain", {{"XDG_CACHE_HOME", home + "/real-cache"}}, &UserLocations::cacheHome, home + "/real-cache", false},
    };
    for (const auto &c : cases) {
        // Each ScopedEnv lives until the vector is destroyed at the end of the iteration, which
        // restores the variables for the next case.
        std::vector<std::unique_ptr<ScopedEnv>> scoped;
        for (const auto &[name, value] : c.env)
            scoped.push_back(std::make_unique<ScopedEnv>(name, QFile::encodeName(value).constData()));
        const UserLocations l = UserLocations::resolve();
        EXPECT_EQ(l.*c.field, c.expected) << c.label;
        // Only the link case expects its resolved target, real-cache, in linkedXdgBases; the plain
        // case names the same folder directly and stays unmarked.
        EXPECT_EQ(l.linkedXdgBases.contains(c.expected), c.linked) << c.label;
    }
}
