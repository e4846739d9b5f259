/*
 * Tests AppRemover::recycle. It takes items made of a URL, a size, optionally the URL of the
 * application the item belongs to, and optionally the object recorded at scan time, plus a
 * deletion gate. Passing items go to the Trash, and Flatpak applications go through the flatpak
 * command; the result lists the paths removed and the bytes freed. Tests cover duplicates counted
 * once, gate refusals, flatpak success, failure, timeout and absence, support items sharing their
 * application's fate, and replaced objects left alone. A separate group checks which folders
 * flatpakArguments accepts.
 */
#include "Apps/AppRemover.h"

#include "FakeFlatpak.h"
#include "FixtureTree.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include "Platform/FoundObjectReader.h"
#include "Platform/UserLocations.h"
#include "Safety/PathSafety.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// Real moves into the sandbox home's Trash, and a fake flatpak program first
// on PATH that records its arguments and acts on the fixture installation.
class AppRemoverTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }

    // Sets how the fake answers later calls; the failure test also uses fail and hang, and
    // simulates a missing flatpak with an unusable PATH instead.
    void fakeFlatpak(const QString &behaviour) { flatpak.behave(behaviour); }
    // The logged calls, one space-joined argument line per invocation, as the expected strings
    // show.
    static QStringList flatpakCalls() { return FakeFlatpak::calls(); }

    QString sysRoot() const { return sysRootPath(); }

    // Points the installation at index 1 at the sandboxed system root; the system-scope case shows
    // that entry maps to --system. timeoutMs bounds each flatpak call, and the hang case lowers it
    // to 300.
    AppRemover::Options options(int timeoutMs = 20000) const
    {
        AppRemover::Options o;
        o.flatpakInstallations[1].root = sysRoot();
        o.flatpakTimeoutMs = timeoutMs;
        return o;
    }

    // A standalone item: no owning application and no recorded object.
    static AppRemover::Item item(const QString &path, qint64 size)
    {
        return {QUrl::fromLocalFile(path), size, {}};
    }

    // Looks for a top-level name in the XDG Trash files folder, where moved items keep their base
    // name.
    bool inTrash(const QString &name) const
    {
        return QFile::exists(UserLocations::shared().xdgTrashFiles() + QLatin1Char('/') + name);
    }

    // Static so the flatpak member initializer can use it.
    static QString sysRootPath() { return TestEnvironment::outside() + QStringLiteral("/sys/var/lib/flatpak"); }

    FixtureTree home{TestEnvironment::home()};
    FakeFlatpak flatpak{{UserLocations::shared().dataHome + QStringLiteral("/flatpak"), sysRootPath()}};
};

// The cache is passed twice but moved and counted once: freed is 4096 + 4096 + 100 + 100 = 8392,
// not 8492. Bundles, AppImages and leftovers need no flatpak call.
TEST_F(AppRemoverTest, MovesBundlesAppImagesAndLeftoversCountingEachPathOnce)
{
    const QString app = home.dir("Applications/Notes.app");
    home.file("Applications/Notes.app/Contents/MacOS/notes", 4096);
    const QString image = home.file("Applications/Tool-1.0.AppImage", 4096);
    const QString cache = home.file("Library/Caches/com.acme.notes", 100);
    const QString config = home.file(".config/com.acme.notes.conf", 100);

    const AppRemover::Result r = AppRemover::recycle(
        {item(app, 4096), item(cache, 100), item(image, 4096), item(cache, 100), item(config, 100)},
        &PathSafety::isUninstallTarget);
    EXPECT_EQ(r.trashed, QSet<QString>({app, image, cache, config}));
    EXPECT_EQ(r.freed, 4096 + 4096 + 100 + 100);
    for (const char *name : {"Notes.app", "Tool-1.0.AppImage", "com.acme.notes", "com.acme.notes.conf"})
        EXPECT_TRUE(inTrash(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(flatpakCalls().isEmpty());
}

// Every item here is refused: a link to a bundle outside home, a bundle outside home, a vanished
// path, an AppImage one folder too deep, a bundle under Documents, a path whose .. leads into
// Documents, and a keyring. A snapshot of the whole sandbox shows nothing moved.
TEST_F(AppRemoverTest, WhatIsNotPassedOnStaysAndIsNotCounted)
{
    FixtureTree outside(TestEnvironment::outside());
    const QString target = outside.file("Real.app/Contents/x", 100);
    const QString link = home.symlink("Applications/Link.app", TestEnvironment::outside() + "/Real.app");
    const QString outsideApp = outside.dir("Elsewhere.app");
    const QString gone = home.path("Applications/Gone.app"); // removed by hand before the click
    const QString nested = home.file("Applications/Sub/Deep.AppImage", 100);
    const QString documents = home.file("Documents/Notes.app", 100);
    // Spelled through Library/Caches, but .. resolves it into Documents, so it is refused like the
    // direct path.
    const QString dotdot = home.path("Library/Caches/../../Documents/Notes.app");
    const QString keyring = home.file(".local/share/keyrings/login.keyring", 100);
    const QStringList before = snapshotTree(TestEnvironment::root());

    const AppRemover::Result r = AppRemover::recycle({item(link, 1), item(outsideApp, 1), item(gone, 1), item(nested, 1),
                                                      item(documents, 1), item(dotdot, 1), item(keyring, 1)},
                                                     &PathSafety::isUninstallTarget);
    EXPECT_TRUE(r.trashed.isEmpty());
    EXPECT_EQ(r.freed, 0);
    EXPECT_EQ(snapshotTree(TestEnvironment::root()), before);
    EXPECT_TRUE(QFile::exists(target));
}

// A Flatpak folder in the user installation is uninstalled with --user using its folder name as
// the identifier, its ~/.var/app data is moved to the Trash, and both sizes count. The fake leaves
// a marker named after the identifier.
TEST_F(AppRemoverTest, FlatpakApplicationsGoThroughTheCommandOnly)
{
    const QString dataHome = UserLocations::shared().dataHome;
    const QString gimp = FixtureTree(dataHome).file("flatpak/app/org.gimp.GIMP/current/files/bin", 4096);
    const QString gimpDir = dataHome + QStringLiteral("/flatpak/app/org.gimp.GIMP");
    const QString varApp = home.file(".var/app/org.gimp.GIMP/config/x", 100);
    const QString varDir = home.path(".var/app/org.gimp.GIMP");
    FixtureTree(sysRoot()).file("app/org.example.Sys/current/x", 100);
    const QString sysDir = sysRoot() + QStringLiteral("/app/org.example.Sys");
    fakeFlatpak(QStringLiteral("succeed"));

    AppRemover::Result r = AppRemover::recycle({item(gimpDir, 4096), item(varDir, 100)}, &PathSafety::isUninstallTarget,
                                               options());
    EXPECT_EQ(r.trashed, QSet<QString>({gimpDir, varDir}));
    EXPECT_EQ(r.freed, 4096 + 100);
    EXPECT_TRUE(QFile::exists(TestEnvironment::outside() + "/uninstalled-org.gimp.GIMP"));
    EXPECT_TRUE(inTrash(QStringLiteral("org.gimp.GIMP"))); // the ~/.var/app data went to the Trash

    // The system installation lies outside what the real gate knows here, so
    // a gate that trusts it stands in.
    r = AppRemover::recycle({item(sysDir, 100)}, [](const QUrl &) { return true; }, options());
    EXPECT_EQ(r.trashed, QSet<QString>({sysDir}));
    // Exactly two calls: the ~/.var/app item caused none.
    EXPECT_EQ(flatpakCalls(), QStringList({"uninstall --noninteractive --user org.gimp.GIMP",
                                           "uninstall --noninteractive --system org.example.Sys"}));
    // These paths exist only to create the fixture files.
    Q_UNUSED(gimp);
    Q_UNUSED(varApp);
}

// Whether flatpak fails, hangs past a 300 ms limit or is absent, nothing is removed or counted and
// both folders remain. The folder named with a space is no valid identifier, so it never reaches
// the command.
TEST_F(AppRemoverTest, FlatpakFailuresLeaveTheApplicationListed)
{
    const QString dataHome = UserLocations::shared().dataHome;
    FixtureTree(dataHome).file("flatpak/app/org.gimp.GIMP/current/x", 100);
    const QString gimpDir = dataHome + QStringLiteral("/flatpak/app/org.gimp.GIMP");
    FixtureTree(dataHome).file("flatpak/app/bad id/x", 100);
    const QString badDir = dataHome + QStringLiteral("/flatpak/app/bad id");

    const struct {
        const char *behaviour;
        int timeoutMs;
    } cases[] = {{"fail", 20000}, {"hang", 300}, {"missing", 20000}};
    for (const auto &c : cases) {
        FakeFlatpak::clearLog();
        // PATH is changed for the rest of the process; this case is last in the array, after the
        // cases that need the fake on PATH.
        if (QString::fromUtf8(c.behaviour) == QLatin1String("missing"))
            ::setenv("PATH", "/nonexistent", 1);
        else
            fakeFlatpak(QString::fromUtf8(c.behaviour));
        const AppRemover::Result r = AppRemover::recycle({item(gimpDir, 100), item(badDir, 100)},
                                                         &PathSafety::isUninstallTarget, options(c.timeoutMs));
        EXPECT_TRUE(r.trashed.isEmpty()) << c.behaviour;
        EXPECT_EQ(r.freed, 0) << c.behaviour;
        EXPECT_TRUE(QFile::exists(gimpDir)) << c.behaviour;
        EXPECT_TRUE(QFile::exists(badDir)) << c.behaviour;
        EXPECT_FALSE(FakeFlatpak::hangRanToItsEnd()) << c.behaviour << ": a call past its limit is ended";
        // Never more than the one valid identifier, never an option.
        for (const QString &call : flatpakCalls())
            EXPECT_EQ(call, QStringLiteral("uninstall --noninteractive --user org.gimp.GIMP")) << c.behaviour;
    }
}

// An application that stays keeps its data: its support items wait for it
// to go, whether its uninstall is refused or its bundle cannot be moved.
TEST_F(AppRemoverTest, SupportItemsStayWithAnApplicationThatStays)
{
    const QString dataHome = UserLocations::shared().dataHome;
    FixtureTree(dataHome).file("flatpak/app/org.gimp.GIMP/current/x", 100);
    const QString gimpDir = dataHome + QStringLiteral("/flatpak/app/org.gimp.GIMP");
    const QString gimpData = home.file(".var/app/org.gimp.GIMP/config/GIMP/gimprc", 100);
    const QString gimpCache = home.file(".cache/org.gimp.GIMP/thumbs/x", 100);
    const QString notes = home.file("Applications/Notes.app/Contents/MacOS/notes", 100);
    const QString notesApp = home.path("Applications/Notes.app");
    const QString notesCache = home.file("Library/Caches/com.acme.notes/x", 100);
    const QString tool = home.file("Applications/Tool-1.0.AppImage", 100);
    const QString toolConfig = home.file(".config/tool/settings", 100);
    const QString shared = home.file(".config/acme-shared.conf", 100); // Tool's and Notes'
    fakeFlatpak(QStringLiteral("refuse"));

    // Builds a support item tied to its application by URL.
    const auto of = [](const QString &path, qint64 size, const QString &application) {
        return AppRemover::Item{QUrl::fromLocalFile(path), size, QUrl::fromLocalFile(application)};
    };
    // Notes' bundle is refused by the gate, as one that cannot be moved.
    const DeletionGate gate = [&](const QUrl &url) {
        return url.toLocalFile() != notesApp && PathSafety::isUninstallTarget(url);
    };
    const AppRemover::Result r = AppRemover::recycle(
        {item(gimpDir, 100), of(home.path(".var/app/org.gimp.GIMP"), 100, gimpDir),
         of(home.path(".cache/org.gimp.GIMP"), 100, gimpDir), item(notesApp, 100),
         of(home.path("Library/Caches/com.acme.notes"), 100, notesApp), item(tool, 100),
         of(home.path(".config/tool"), 100, tool), of(shared, 100, tool), of(shared, 100, notesApp)},
        gate, options());
    EXPECT_EQ(r.trashed, QSet<QString>({tool, home.path(".config/tool")}));
    EXPECT_EQ(r.freed, 200);
    for (const QString &path : {gimpDir, gimpData, gimpCache, notes, notesCache, shared})
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_FALSE(QFile::exists(toolConfig));
    EXPECT_EQ(flatpakCalls(), QStringList{QStringLiteral("uninstall --noninteractive --user org.gimp.GIMP")});
}

// An application's fate is what this run did to it, never what its path
// leads to afterwards: one whose path stopped leading to it after the scan
// is left with every support item it has, and one moved to the Trash is
// removed, its support items with it, even when another file took its name
// at once.
TEST_F(AppRemoverTest, AnApplicationsFateIsWhatThisRunDidToIt)
{
    // change runs between recording and removal; onceGone runs inside the gate once nothing
    // remains under the AppImage's name, creating a replacement at that moment.
    struct Case {
        const char *what;
        // After the scan, before the removal.
        std::function<void(FixtureTree &)> change;
        // Called by the gate once the AppImage's name leads nowhere.
        std::function<void(FixtureTree &)> onceGone;
        bool removed;
        const char *stillThere; // where the AppImage is afterwards, if anywhere
        bool nameTaken;         // another file holds its name afterwards
    };
    const Case cases[] = {
        {"the applications folder renamed",
         [](FixtureTree &h) { ASSERT_TRUE(QDir().rename(h.path("Applications"), h.path("Apps"))); }, {}, false,
         "Apps/Tool-1.0.AppImage", false},
        {"the AppImage moved into a subfolder",
         [](FixtureTree &h) {
             h.dir("Applications/old");
             ASSERT_TRUE(QDir().rename(h.path("Applications/Tool-1.0.AppImage"),
                                       h.path("Applications/old/Tool-1.0.AppImage")));
         },
         {}, false, "Applications/old/Tool-1.0.AppImage", false},
        {"another file under its name since the scan",
         [](FixtureTree &h) {
             ASSERT_TRUE(QDir().rename(h.path("Applications/Tool-1.0.AppImage"), h.path("Applications/kept.bin")));
             h.file("Applications/Tool-1.0.AppImage", 4096);
         },
         {}, false, "Applications/kept.bin", true},
        {"moved, and a new version took its name at once", {},
         [](FixtureTree &h) { h.file("Applications/Tool-1.0.AppImage", 8192); }, true, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case resets the sandbox and rebuilds the AppImage and config so the records below
        // are fresh.
        TestEnvironment::reset();
        const QString image = home.file("Applications/Tool-1.0.AppImage", 4096);
        const QString config = home.dir(".config/tool");
        home.file(".config/tool/settings", 100);
        // Removal is judged against these records, not against whatever the paths hold at removal
        // time.
        const FoundObject imageFound = FoundObjectReader::read(image);
        const FoundObject configFound = FoundObjectReader::read(config);
        ASSERT_TRUE(imageFound.isValid() && configFound.isValid());
        if (c.change)
            c.change(home);
        const DeletionGate gate = [&](const QUrl &url) {
            if (c.onceGone && !home.exists("Applications/Tool-1.0.AppImage"))
                c.onceGone(home);
            return PathSafety::isUninstallTarget(url);
        };

        const AppRemover::Result r = AppRemover::recycle(
            {{QUrl::fromLocalFile(image), 4096, {}, imageFound},
             {QUrl::fromLocalFile(config), 100, QUrl::fromLocalFile(image), configFound}},
            gate, options());
        // Both go or neither: freed is 4096 + 100 = 4196, or 0.
        EXPECT_EQ(r.trashed, c.removed ? QSet<QString>({image, config}) : QSet<QString>());
        EXPECT_EQ(r.freed, c.removed ? 4096 + 100 : 0);
        EXPECT_EQ(home.exists(".config/tool/settings"), !c.removed);
        EXPECT_EQ(inTrash(QStringLiteral("tool")), c.removed);
        if (c.stillThere)
            EXPECT_TRUE(home.exists(QString::fromUtf8(c.stillThere)));
        else
            EXPECT_TRUE(inTrash(QStringLiteral("Tool-1.0.AppImage")));
        // What took the name is never touched.
        EXPECT_EQ(home.exists("Applications/Tool-1.0.AppImage"), c.nameTaken);
    }
}

// Only folders directly under app/ with a valid identifier yield arguments. The cases show an
// empty part, a leading dash or digit, and a dash in a middle part are refused, and two parts are
// too few. Runtimes and the app folder itself give nothing.
TEST(FlatpakArgumentsTest, OnlyApplicationFoldersOfTheInstallationsWithValidIdentifiers)
{
    TestEnvironment::reset();
    const QString root = TestEnvironment::outside() + QStringLiteral("/fp");
    FixtureTree tree(root);
    for (const char *id : {"org.gimp.GIMP", "--all", "org..x", "org.x", "1org.x.y", "org.x-y.z", "org.x.y-z", "a.b.c"})
        tree.dir(QStringLiteral("app/") + QString::fromUtf8(id));
    tree.dir("runtime/org.freedesktop.Platform");
    const QList<Flatpak::Installation> installations{{root, Flatpak::Installation::Scope::system}};
    const struct {
        const char *path;
        bool valid;
    } cases[] = {
        {"app/org.gimp.GIMP", true}, {"app/--all", false},  {"app/org..x", false},   {"app/org.x", false},
        {"app/1org.x.y", false},     {"app/org.x-y.z", false}, {"app/org.x.y-z", true}, {"app/a.b.c", true},
        {"runtime/org.freedesktop.Platform", false}, {"app", false},
    };
    for (const auto &c : cases) {
        const auto args = AppRemover::flatpakArguments(root + QLatin1Char('/') + QString::fromUtf8(c.path), installations);
        EXPECT_EQ(args.has_value(), c.valid) << c.path;
        if (args) {
            // The first three arguments follow the installation's scope, here system.
            EXPECT_EQ(args->mid(0, 3), QStringList({"uninstall", "--noninteractive", "--system"}));
        }
    }
}

} // namespace

// A Flatpak application's folder that is another folder than the one the
// scan found is not handed to the flatpak command.
TEST_F(AppRemoverTest, AFlatpakFolderReplacedAfterTheScanIsNotUninstalled)
{
    const QString dataHome = UserLocations::shared().dataHome;
    FixtureTree(dataHome).file("flatpak/app/org.gimp.GIMP/current/files/bin", 4096);
    const QString gimpDir = dataHome + QStringLiteral("/flatpak/app/org.gimp.GIMP");
    const FoundObject found = FoundObjectReader::read(gimpDir);
    ASSERT_TRUE(found.isValid());
    ASSERT_TRUE(QDir().rename(gimpDir, dataHome + QStringLiteral("/flatpak/gimp-old")));
    FixtureTree(dataHome).file("flatpak/app/org.gimp.GIMP/current/files/other", 4096);
    fakeFlatpak(QStringLiteral("succeed"));

    const AppRemover::Result r =
        AppRemover::recycle({{QUrl::fromLocalFile(gimpDir), 4096, {}, found}}, &PathSafety::isUninstallTarget, options());
    EXPECT_TRUE(r.trashed.isEmpty());
    EXPECT_TRUE(flatpakCalls().isEmpty());
    EXPECT_TRUE(QFile::exists(gimpDir + QStringLiteral("/current/files/other")));
}
