/*
 * Tests the application scanner and the remover against fixture trees. The home folder holds both
 * a Linux XDG layout and a macOS-style Library, and system folders are built under a separate sys
 * folder. Each fixture test creates files with FixtureTree helpers and points the scan at them
 * through places(). It then runs AppUninstaller::performScan and compares apps, leftovers and
 * orphans written as "name:kind" strings. Two plain tests call the name helpers appImageName and
 * strippedName directly. The last test swaps what the scan found for other objects before
 * AppRemover::recycle runs, and expects nothing to be removed.
 */
#include "Apps/AppUninstaller.h"

#include "Apps/AppRemover.h"
#include "Safety/PathSafety.h"

#include "FixtureTree.h"
#include "PropertyListFixture.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include "Platform/UserLocations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/stat.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// A Linux home with the macOS layout beside it; the system folders
// ("/Applications", "/System/Applications", "/var/lib/flatpak",
// "/usr/share/applications") live in a fixture folder outside home.
class AppUninstallerTest : public ::testing::Test {
protected:
    // Runs before each test. The table-driven tests also call reset at the top of every case,
    // because their cases share one test body and would otherwise see each other's files.
    void SetUp() override { TestEnvironment::reset(); }

    // Paths given to its helpers are relative to the test home, as home.path("Applications")
    // shows.
    FixtureTree home{TestEnvironment::home()};
    // System folders such as Applications, usr/bin and var/lib/flatpak are created here, under the
    // outside folder, so none of them lies inside home.
    FixtureTree sys{TestEnvironment::outside() + QStringLiteral("/sys")};

    // Starts from the standard places and redirects each system location to a folder under sys.
    // User-side desktop entry folders come from UserLocations. Flatpak installations other than
    // index 1 keep what standard() gave them, and tests rely on them to find Flatpaks placed under
    // home's .local/share/flatpak.
    UninstallerPlaces places() const
    {
        UninstallerPlaces p = UninstallerPlaces::standard();
        p.applicationFolders = {sys.path("Applications"), sys.path("Applications/Utilities"),
                                home.path("Applications")};
        // Bundles here are not listed as apps but still claim their identifiers. In the first test
        // Mail.app is absent from the app list, yet com.system.mail.plist is neither a leftover
        // nor an orphan.
        p.claimOnlyFolders = {sys.path("System/Applications")};
        p.flatpakInstallations[1].root = sys.path("var/lib/flatpak");
        // Installations export their entries as links, as the real ones do.
        p.desktopEntryFolders = {UserLocations::shared().dataHome + QStringLiteral("/applications"),
                                 sys.path("usr/share/applications"),
                                 UserLocations::shared().dataHome + QStringLiteral("/flatpak/exports/share/applications"),
                                 sys.path("var/lib/flatpak/exports/share/applications")};
        // Only sys/usr/bin is searched for programs, so a file there makes its name count as
        // installed software, as usr/bin/steam and usr/bin/git do in the Linux tests.
        p.programFolders = {sys.path("usr/bin")};
        // A name found in either folder counts as installed: etc/fonts keeps the fonts data from
        // being a leftover, and etc/xdg/kdeglobals-thing keeps the config folder of that name from
        // being an orphan.
        p.systemConfigFolders = {sys.path("etc"), sys.path("etc/xdg")};
        // Package list files named "name:arch.list" claim their name: krita:amd64.list keeps
        // .config/krita, and obs-studio:amd64.list keeps .config/obs-studio.
        p.packageListFolders = {sys.path("var/lib/dpkg/info")};
        return p;
    }

    // A bundle with a binary of `size` bytes; no identifier when `id` is empty.
    static void bundle(FixtureTree &tree, const QString &path, const QString &id, qint64 size = 8192)
    {
        // CFBundleName is the same "x" for every bundle, so the listed name must come from the
        // folder: "Notes.app" lists as "Notes" in the first test.
        QVariantMap info{{QStringLiteral("CFBundleName"), QStringLiteral("x")}};
        // With an empty id the key is left out, and the app lists with no bundleID, as "Acme
        // Notes" and the bad-input cases expect.
        if (!id.isEmpty())
            info.insert(QStringLiteral("CFBundleIdentifier"), id);
        // Written in the binary property list format, so the scan has to parse binary lists and
        // not only XML.
        tree.fileWithContent(path + QStringLiteral("/Contents/Info.plist"), propertyList(info, PlistFormat::binary));
        // The binary's size feeds appSize; the ties test gives both copies of Alpha the same 4096
        // bytes so they tie.
        tree.file(path + QStringLiteral("/Contents/MacOS/binary"), size);
    }

    // Lays out a deployment as an installation holds one. Files live under
    // app/<id>/x86_64/stable/abc, "active" links to abc, and "current" links to x86_64/stable, so
    // app/<id>/current/active resolves to the deployment. The scan therefore has to follow
    // relative links to reach the entry.
    static void flatpak(FixtureTree &tree, const QString &root, const QString &id, const QByteArray &desktopEntry)
    {
        // "abc" is the deployment folder's name, and the "active" link made below points at it by
        // that name.
        const QString deploy = root + QStringLiteral("/app/") + id + QStringLiteral("/x86_64/stable/abc");
        // This 4096-byte program is why FlatpakApplicationsOfBothInstallations expects each
        // Flatpak's appSize to be at least 4096.
        tree.file(deploy + QStringLiteral("/files/bin/app"), 4096);
        // An empty entry means neither a desktop file nor an export link is made. Such a Flatpak
        // still lists, named after the last dotted part of its id ("NoEntry").
        if (!desktopEntry.isEmpty()) {
            // The desktop file's name is the id, which the scan can use as the Flatpak's
            // identifier.
            tree.fileWithContent(deploy + QStringLiteral("/export/share/applications/") + id + QStringLiteral(".desktop"),
                                 desktopEntry);
            // The installation's export: a link into the active deployment.
            tree.symlink(root + QStringLiteral("/exports/share/applications/") + id + QStringLiteral(".desktop"),
                         QStringLiteral("../../../app/") + id + QStringLiteral("/current/active/export/share/applications/")
                             + id + QStringLiteral(".desktop"));
        }
        // The export link made above only resolves once both of these links exist. From
        // root/exports/share/applications, "../../../" climbs back to root, then app/<id>/current
        // becomes app/<id>/x86_64/stable and active becomes abc.
        tree.symlink(root + QStringLiteral("/app/") + id + QStringLiteral("/x86_64/stable/active"), QStringLiteral("abc"));
        tree.symlink(root + QStringLiteral("/app/") + id + QStringLiteral("/current"), QStringLiteral("x86_64/stable"));
    }

    // Passes a callback that appends each progress report when reports is given and drops it
    // otherwise, so callers that ignore progress can pass nothing.
    static UninstallerScanResult scan(const UninstallerPlaces &p, QList<ScanProgress> *reports = nullptr)
    {
        return AppUninstaller::performScan(p, [reports](const ScanProgress &r) {
            if (reports)
                reports->append(r);
        });
    }

    // Returns the first app whose display name matches, or nullptr. The pointer points into r.apps
    // and is valid only while r lives.
    static const InstalledApp *app(const UninstallerScanResult &r, const QString &name)
    {
        for (const InstalledApp &a : r.apps) {
            if (a.name == name)
                return &a;
        }
        return nullptr;
    }

    // Keeps the scan's own order of leftovers, unsorted, so expectations also fix that order. For
    // Notes it runs cache, preferences, container, savedState.
    static QStringList leftoverNames(const InstalledApp *a)
    {
        QStringList names;
        for (const AppLeftover &l : a->leftovers)
            names.append(l.url.fileName() + QLatin1Char(':') + caseName(l.kind));
        return names;
    }

    // "file:kind:ticked|unticked", in scan order.
    static QStringList tickedNames(const InstalledApp *a)
    {
        QStringList names;
        for (const AppLeftover &l : a->leftovers)
            names.append(l.url.fileName() + QLatin1Char(':') + caseName(l.kind)
                         + (l.isSelected ? QStringLiteral(":ticked") : QStringLiteral(":unticked")));
        return names;
    }

    // Sorted, so orphan expectations don't depend on the order the scan visited folders.
    static QStringList orphanNames(const UninstallerScanResult &r)
    {
        QStringList names;
        for (const OrphanItem &o : r.orphans)
            names.append(o.name + QLatin1Char(':') + caseName(o.kind));
        names.sort();
        return names;
    }
};

// Notes gets only folders named exactly by its identifier, in any case ("Com.Acme.Notes").
// "com.acme.notesync" is no match although it starts with the identifier. Names stripped of
// "group." or a team prefix match too.
TEST_F(AppUninstallerTest, MatchesLeftoversAndFindsOrphansOnBothLayouts)
{
    bundle(sys, "Applications/Notes.app", "com.acme.notes");
    bundle(sys, "Applications/Acme Notes.app", "");
    bundle(sys, "Applications/Sub/Nested.app", "com.nested.app");
    bundle(sys, "System/Applications/Mail.app", "com.system.mail");
    sys.fileWithContent("usr/share/applications/org.example.Desk.desktop", "[Desktop Entry]\nName=Desk\n");
    // A user-installation Flatpak whose listed name comes from the Name line of its desktop entry.
    flatpak(home, ".local/share/flatpak", "org.gimp.GIMP", "[Desktop Entry]\nName=GNU Image Manipulation Program\n");

    const struct {
        const char *path;
        qint64 size; // 0: an empty folder
    } entries[] = {
        {"Library/Preferences/com.acme.notes.plist", 100},
        {"Library/Saved Application State/com.acme.notes.savedState/data", 100},
        {"Library/Caches/com.acme.notes/cache.db", 100},
        {"Library/Containers/Com.Acme.Notes/Data/x", 100},
        {"Library/Preferences/com.acme.notesync.plist", 100},     // neither leftover nor orphan
        {"Library/Application Support/ACME NOTES/db", 100},        // by name, any case
        {"Library/Preferences/acme notes.plist", 100},             // name rule skips preferences
        {"Library/Containers/com.acme.tool/Data/x", 100},          // base has two parts only
        {"Library/Preferences/com.acme.tool.plist", 100},          // orphan
        {"Library/Preferences/.com.acme.hidden.plist", 100},       // hidden
        {"Library/Preferences/com.acme.two", 100},                 // base has two parts only
        {"Library/Group Containers/group.com.apple.notes/x", 100}, // Apple's, behind "group."
        {"Library/Group Containers/UBF8T346G9.com.acme.notes.shared/x", 100}, // team prefix
        {"Library/Group Containers/group.com.gone.shared.store/x", 100},     // orphan
        {"Library/Preferences/com.nested.app.plist", 100},         // claimed by a nested bundle
        {"Library/Preferences/com.system.mail.plist", 100},        // claimed by a system bundle
        {"Library/Preferences/com.apple.finder.plist", 100},
        {".config/org.example.Desk.conf", 100},                    // claimed by a desktop entry
        {".config/com.gone.app.conf", 100},                        // orphan
        {".var/app/org.gimp.GIMP/config/x", 100},                  // the Flatpak's own data
        {".var/app/com.github.gone.Thing/config/x", 100},          // orphan
        {".local/share/keyrings/com.acme.keys.keyring", 100},      // never an entry
        {".local/share/applications/com.gone.old.desktop", 100},   // never an entry (a claim)
        {".cache/org.gimp.GIMP/thumb", 100},
    };
    // Each entry is a file of its size at that path under home, parent folders included.
    for (const auto &e : entries)
        home.file(QString::fromUtf8(e.path), e.size);
    // Empty folders with identifier-shaped names: neither is listed as an orphan below, and every
    // orphan listed has a size above zero.
    home.dir("Library/Caches/com.empty.thing.cache");
    home.dir("Library/Preferences/com.empty.orphan.folder");

    const UninstallerScanResult r = scan(places());

    QStringList names;
    for (const InstalledApp &a : r.apps)
        names.append(a.name);
    names.sort();
    // Only three apps list. Nested.app sits one folder too deep, Mail.app is in a claim-only
    // folder, and the plain desktop entry Desk names no application.
    EXPECT_EQ(names, QStringList({"Acme Notes", "GNU Image Manipulation Program", "Notes"}));

    const InstalledApp *notes = app(r, "Notes");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->bundleID, std::optional<QString>("com.acme.notes"));
    // A preferences file counts by name without its .plist suffix, and saved state without its
    // .savedState suffix. Group containers behind "group." or a team prefix that strip to
    // com.acme.notes are left out.
    EXPECT_EQ(leftoverNames(notes), QStringList({"com.acme.notes:cache", "com.acme.notes.plist:preferences",
                                                 "Com.Acme.Notes:container", "com.acme.notes.savedState:savedState"}));
    for (const AppLeftover &l : notes->leftovers)
        EXPECT_TRUE(l.isSelected);
    // Apps start unticked and collapsed while their leftovers found by identifier start ticked.
    EXPECT_FALSE(notes->isSelected);
    EXPECT_FALSE(notes->isExpanded);
    EXPECT_GT(notes->appSize, 0);

    const InstalledApp *acme = app(r, "Acme Notes");
    ASSERT_TRUE(acme);
    EXPECT_FALSE(acme->bundleID);
    // Without an identifier only the name rule applies, and it matched Application Support but
    // skipped "acme notes.plist" in Preferences.
    EXPECT_EQ(leftoverNames(acme), QStringList({"ACME NOTES:appSupport"}));

    const InstalledApp *gimp = app(r, "GNU Image Manipulation Program");
    ASSERT_TRUE(gimp);
    EXPECT_EQ(gimp->bundleID, std::optional<QString>("org.gimp.GIMP"));
    // The Flatpak's leftovers are .cache/org.gimp.GIMP as cache and .var/app/org.gimp.GIMP as
    // container; its identifier comes from the deployment.
    EXPECT_EQ(leftoverNames(gimp), QStringList({"org.gimp.GIMP:cache", "org.gimp.GIMP:container"}));

    // Orphans are identifier-shaped names nothing installed claims. "com.acme.two" and
    // "com.acme.tool" under Containers have only two parts after the base and are left out, as are
    // hidden files and keyrings.
    EXPECT_EQ(orphanNames(r), QStringList({"com.acme.tool.plist:preferences", "com.github.gone.Thing:container",
                                           "com.gone.app.conf:preferences",
                                           "group.com.gone.shared.store:container"}));
    for (const OrphanItem &o : r.orphans) {
        EXPECT_FALSE(o.isSelected) << o.name.toStdString(); // orphans wait for the user's tick
        EXPECT_GT(o.size, 0);
    }
}

// Only bundles directly in an application folder list. The nested Deep/Hidden.app, the link
// Link.app, the hidden .Secret.app and the folder with an upper-case "APP" extension are all
// skipped.
TEST_F(AppUninstallerTest, ListsOnlyDirectBundlesAndKeepsOrderOnTies)
{
    bundle(sys, "Applications/Alpha.app", "com.x.alpha", 4096);
    bundle(sys, "Applications/Utilities/Beta.app", "com.x.beta", 4096);
    // Same identifier as the copy under sys, so one preferences file answers to both.
    bundle(home, "Applications/Alpha.app", "com.x.alpha", 4096); // a second copy
    bundle(sys, "Applications/Deep/Hidden.app", "com.x.hidden");
    sys.symlink("Applications/Link.app", sys.path("Applications/Alpha.app"));
    bundle(sys, "Applications/.Secret.app", "com.x.secret");
    sys.dir("Applications/lower.APP");
    home.file("Library/Preferences/com.x.alpha.plist", 4096);

    const UninstallerScanResult r = scan(places());
    QStringList paths;
    for (const InstalledApp &a : r.apps)
        paths.append(a.url.toLocalFile().mid(TestEnvironment::root().size()));
    // Both copies carry the shared leftover, so they sort first, in scan order.
    EXPECT_EQ(paths, QStringList({"/outside/sys/Applications/Alpha.app", "/home/Applications/Alpha.app",
                                  "/outside/sys/Applications/Utilities/Beta.app"}));
    // Each copy carries that one leftover, and both point at the same file.
    EXPECT_EQ(r.apps[0].leftovers.size(), 1);
    EXPECT_EQ(r.apps[1].leftovers.size(), 1);
    EXPECT_EQ(r.apps[0].leftovers[0].url, r.apps[1].leftovers[0].url);
    EXPECT_TRUE(r.orphans.isEmpty());
}

// Only regular files directly in an application folder with the exact ".AppImage" extension list.
// "Foo.appimage", the Folder.AppImage directory, the link and Sub/Deep.AppImage are skipped.
TEST_F(AppUninstallerTest, AppImagesAreFilesDirectlyInApplications)
{
    for (const char *name : {"Obsidian-1.4.16.AppImage", "Krita-5.2.2-x86_64.AppImage", "my_tool_x86_64.AppImage",
                             "Plain.AppImage", "Foo.appimage"})
        home.file(QStringLiteral("Applications/") + QString::fromUtf8(name), 4096);
    home.dir("Applications/Folder.AppImage");
    home.symlink("Applications/Linked.AppImage", home.path("Applications/Plain.AppImage"));
    home.file("Applications/Sub/Deep.AppImage", 4096);

    const UninstallerScanResult r = scan(places());
    QStringList names;
    for (const InstalledApp &a : r.apps) {
        names.append(a.name);
        EXPECT_FALSE(a.bundleID);
        // An AppImage's size is its file's size, and it has no identifier.
        EXPECT_EQ(a.appSize, 4096);
    }
    names.sort();
    // Names are cut by appImageName, so "Krita-5.2.2-x86_64" becomes "Krita" and "my_tool_x86_64"
    // becomes "my_tool".
    EXPECT_EQ(names, QStringList({"Krita", "Obsidian", "Plain", "my_tool"}));
}

// Which support items an application gets, ticked (by identifier) or not
// (by name alone), on Linux homes where other software lives beside it.
TEST_F(AppUninstallerTest, LinuxApplicationsGetOnlyWhatIsTheirs)
{
    // Relative path of the AppImage shared by the first two cases, named "Obsidian" after cutting.
    const QString image = QStringLiteral("Applications/Obsidian-1.4.16.AppImage");
    struct Case {
        const char *name;
        std::function<void()> setUp;
        const char *app;
        QStringList leftovers; // "file:kind:ticked|unticked", in scan order
    };
    // Returns a set-up closure that installs a Flatpak whose desktop entry borrows another
    // program's name, plus its own .var/app config. That config is the one leftover each Flatpak
    // case expects, ticked because it is found by identifier.
    const auto flatpakNamed = [this](const char *id, const char *name) {
        return [this, id, name] {
            flatpak(home, ".local/share/flatpak", QString::fromUtf8(id),
                    "[Desktop Entry]\nName=" + QByteArray(name) + "\nExec=/usr/bin/flatpak run " + id + "\n");
            home.file(QStringLiteral(".var/app/") + QString::fromUtf8(id) + QStringLiteral("/config/x"), 100);
        };
    };
    const std::vector<Case> cases{
        {"an AppImage's data under its name in config, data and cache",
         [&] {
             // Only the name matches here, so config, data and cache are offered unticked, in
             // cache, preferences, appSupport order.
             home.file(image, 4096);
             home.file(".config/obsidian/obsidian.json", 100);
             home.file(".local/share/obsidian/vault.db", 100);
             home.file(".cache/obsidian/blob", 100);
         },
         "Obsidian", {"obsidian:cache:unticked", "obsidian:preferences:unticked", "obsidian:appSupport:unticked"}},
        {"an AppImage's own desktop entry and program link are the AppImage itself",
         [&] {
             // home.file returns the absolute path. The desktop entry's Exec and the usr/bin link
             // both lead to the AppImage itself, so neither counts as another program answering to
             // "obsidian" and its config stays a leftover.
             const QString path = home.file(image, 4096);
             home.fileWithContent(".local/share/applications/appimagekit_0f-Obsidian.desktop",
                                    "[Desktop Entry]\nName=Obsidian\nExec=\"" + path.toUtf8() + "\" %U\n");
             sys.symlink("usr/bin/obsidian", path);
             home.file(".config/obsidian/obsidian.json", 100);
         },
         "Obsidian", {"obsidian:preferences:unticked"}},
        {"a native mail client answers to the AppImage's name",
         [&] {
             // A native desktop entry named Evolution answers to the same name, so the AppImage
             // gets nothing; the data belongs to that program.
             home.file("Applications/Evolution-3.46.AppImage", 4096);
             sys.fileWithContent("usr/share/applications/org.gnome.Evolution.desktop",
                                   "[Desktop Entry]\nName=Evolution\nExec=evolution %U\n");
             home.file(".local/share/evolution/mail/inbox", 100);
             home.file(".config/evolution/sources/x", 100);
         },
         "Evolution", {}},
        {"a program on PATH answers to the AppImage's name",
         [&] {
             home.file("Applications/Steam-1.0.AppImage", 4096);
             // A program named steam on the program path answers, so the Steam data is not
             // offered.
             sys.file("usr/bin/steam", 100);
             home.file(".local/share/Steam/steamapps/game", 100);
         },
         "Steam", {}},
        {"system configuration answers to the AppImage's name",
         [&] {
             home.file("Applications/fonts-2.AppImage", 4096);
             sys.file("etc/fonts/fonts.conf", 100);
             home.file(".local/share/fonts/Inter.ttf", 100);
         },
         "fonts", {}},
        {"a Debian package answers to the AppImage's name",
         [&] {
             home.file("Applications/Krita-5.2.2-x86_64.AppImage", 4096);
             // The package list claims "krita", so the AppImage's config by that name is not
             // offered.
             sys.file("var/lib/dpkg/info/krita:amd64.list", 100);
             home.file(".config/krita/kritarc", 100);
         },
         "Krita", {}},
        {"a bundle and an AppImage of one name share nothing",
         [&] {
             // The bundle without an identifier shares the name "Notes", so neither is given
             // .cache/notes.
             home.file("Applications/Notes-2.0.AppImage", 4096);
             bundle(sys, "Applications/Notes.app", "");
             home.file(".cache/notes/x", 100);
         },
         "Notes", {}},
        {"a bundle: identifier matches ticked, name matches not",
         [&] {
             bundle(sys, "Applications/Notes.app", "com.acme.notes");
             // Identifier match, ticked; the Application Support folder named Notes matches by
             // name only and stays unticked.
             home.file("Library/Caches/com.acme.notes/x", 100);
             home.file("Library/Application Support/Notes/x", 100);
         },
         "Notes", {"com.acme.notes:cache:ticked", "Notes:appSupport:unticked"}},
        {"a Flatpak named Evolution", flatpakNamed("org.example.Mail", "Evolution"), "Evolution",
         {"org.example.Mail:container:ticked"}},
        {"a Flatpak named fonts", flatpakNamed("org.example.Fonts", "fonts"), "fonts",
         {"org.example.Fonts:container:ticked"}},
        {"a Flatpak named Steam", flatpakNamed("org.example.Games", "Steam"), "Steam",
         {"org.example.Games:container:ticked"}},
        {"a Flatpak named recently-used", flatpakNamed("org.example.Recent", "recently-used"), "recently-used",
         {"org.example.Recent:container:ticked"}},
        {"a Flatpak's cache and config named exactly by its identifier",
         [&] {
             // Calls the returned closure at once, then adds exact-id cache and config. The plain
             // .cache/gimp does not match: a Flatpak answers to its identifier, not its display
             // name.
             flatpakNamed("org.gimp.GIMP", "GIMP")();
             home.file(".cache/org.gimp.GIMP/x", 100);
             home.file(".config/org.gimp.GIMP.conf", 100);
             home.file(".cache/gimp/x", 100);
         },
         "GIMP", {"org.gimp.GIMP:cache:ticked", "org.gimp.GIMP:container:ticked"}},
    };
    // Each case rebuilds the environment, adds the shared victim files, then its own set-up, so no
    // case sees another's files.
    for (const Case &c : cases) {
        TestEnvironment::reset();
        // Victims of borrowed names: other software's data, never anyone's leftover.
        home.file(".local/share/evolution/mail/inbox", 100);
        home.file(".local/share/fonts/Inter.ttf", 100);
        home.file(".local/share/Steam/steamapps/game", 100);
        home.file(".local/share/recently-used.xbel", 100);
        c.setUp();
        const UninstallerScanResult r = scan(places());
        const InstalledApp *a = app(r, QString::fromUtf8(c.app));
        ASSERT_TRUE(a) << c.name;
        EXPECT_EQ(tickedNames(a), c.leftovers) << c.name;
        // None of the victims in .local/share may turn up as orphans either.
        EXPECT_TRUE(r.orphans.isEmpty()) << c.name << ": " << orphanNames(r).join(' ').toStdString();
    }
}

// Folders in $XDG_CONFIG_HOME are orphans when nothing installed answers to
// them; ~/.var/app children are identifiers as they stand.
TEST_F(AppUninstallerTest, LinuxOrphansAreWhatNoInstalledSoftwareAnswersTo)
{
    // One user Flatpak, one system Flatpak and a second user Flatpak, so .var/app children are
    // checked against both installations.
    flatpak(home, ".local/share/flatpak", "org.gimp.GIMP", "[Desktop Entry]\nName=GIMP\n");
    flatpak(sys, "var/lib/flatpak", "org.kde.krita", "[Desktop Entry]\nName=Krita\n");
    flatpak(home, ".local/share/flatpak", "com.valvesoftware.Steam", "[Desktop Entry]\nName=Steam\n");
    home.file("Applications/Joplin-2.13.AppImage", 4096);
    sys.file("usr/bin/git", 100);
    sys.fileWithContent("usr/share/applications/google-chrome.desktop", "[Desktop Entry]\nName=Google Chrome\n");
    sys.fileWithContent("usr/share/applications/org.kde.kate.desktop", "[Desktop Entry]\nName=Text\n");
    // sys.file returns the absolute path, and the Exec runs it behind "env LANG=C". The
    // expectations show the program's name answers while "env" does not, and the TryExec path
    // answers too.
    const QByteArray writer = sys.file("opt/writer/wordsmith", 100).toUtf8();
    sys.fileWithContent("usr/share/applications/org.example.Writer.desktop",
                        "[Desktop Entry]\nName=Pen And Paper\nExec=env LANG=C " + writer + " --new %F\n"
                        "TryExec=" + writer + "-check\n");
    // Creates the TryExec target, so this entry counts as installed, unlike the Gone entry whose
    // TryExec does not exist.
    sys.file("opt/writer/wordsmith-check", 100);
    // Entries of programs no longer there: an AppImage's integration left
    // behind, and one whose TryExec is missing.
    home.fileWithContent(".local/share/applications/appimagekit_1f-Zettlr.desktop",
                         "[Desktop Entry]\nName=Zettlr\nExec=\"" + home.path("Applications/Zettlr-3.0.AppImage").toUtf8()
                             + "\" %U\n");
    sys.fileWithContent("usr/share/applications/org.example.Gone.desktop",
                        "[Desktop Entry]\nName=Gone Editor\nExec=gone-editor\nTryExec=gone-editor\n");
    // Package list file; "obs-studio" is taken from the part before the colon.
    sys.file("var/lib/dpkg/info/obs-studio:amd64.list", 100);
    sys.file("etc/xdg/kdeglobals-thing/x", 100);
    // Lives outside home and is reached only through the links made below. The final assertion
    // checks that the scan left it in place.
    const QString outsideData = FixtureTree(TestEnvironment::outside()).file("elsewhere/big", 100);

    const struct {
        const char *path;
        bool orphan;
    } entries[] = {
        {".config/obsidian/obsidian.json", true},          // its AppImage is gone
        {".config/Gone App/settings", true},                // any name will do for a folder
        {".config/odd\nname/x", true},
        {".config/steam/registry", true},                   // a Flatpak's display name claims nothing
        {".config/joplin/x", false},                        // the AppImage's own, by name
        {".config/gtk-3.0/settings.ini", false},            // the desktop's own
        {".config/autostart/x.desktop", false},
        {".config/mozilla/firefox/profile/places.sqlite", false}, // shared by several programs
        {".config/Nimbral/Nimbral.conf", false},            // ours
        {".config/git/config", false},                      // a program on PATH
        {".config/google-chrome/Default/x", false},         // a desktop entry's file name
        {".config/kate/x", false},                          // its last dotted part
        {".config/Wordsmith/x", false},                     // its program
        {".config/wordsmith-check/x", false},               // its TryExec
        {".config/pen and paper/x", false},                 // its name
        {".config/env/x", true},                            // what runs it is not it
        {".config/Zettlr/x", true},                         // its AppImage is gone, its entry stayed
        {".config/gone-editor/x", true},                    // its TryExec is missing
        {".config/obs-studio/x", false},                    // a Debian package
        {".config/kdeglobals-thing/x", false},              // system configuration
        {".config/mimeapps.list", false},                   // a file needs a dotted name
        {".config/com.gone.tool.conf", true},               // and with one it is an orphan
        {".config/.hidden/x", false},
        {".var/app/com.spotify.Client/config/x", true},     // three parts, taken whole
        {".var/app/org.gimp.GIMP/config/x", false},         // installed for the user
        {".var/app/org.kde.krita/config/x", false},         // installed for the system
        {".var/app/com.valvesoftware.Steam/x", false},
        {".var/app/org.gimp.GIMP.Plugin.Resynthesizer/x", false}, // begins with an installed identifier
        {".local/share/obsidian/x", false},                 // only config offers plain names
        {".cache/obsidian/x", false},
    };
    for (const auto &e : entries)
        home.file(QString::fromUtf8(e.path), 100);
    // Neither the empty folder nor the two links appear among the expected orphans.
    home.dir(".config/empty");
    home.symlink(".config/linked", TestEnvironment::outside() + QStringLiteral("/elsewhere"));
    home.symlink(".var/app/com.linked.App", TestEnvironment::outside() + QStringLiteral("/elsewhere"));

    const UninstallerScanResult r = scan(places());
    QStringList expected;
    for (const auto &e : entries) {
        const QString path = QString::fromUtf8(e.path);
        // Builds the expected orphan names from the table. A .var path keeps its third part and
        // other paths their second, each with the kind. For example ".config/Gone App/settings"
        // gives "Gone App:preferences" and ".var/app/org.gimp.GIMP/config/x" would give
        // "org.gimp.GIMP:container".
        const bool container = path.startsWith(QLatin1String(".var"));
        if (e.orphan)
            expected.append(path.section(QLatin1Char('/'), container ? 2 : 1, container ? 2 : 1)
                            + (container ? QStringLiteral(":container") : QStringLiteral(":preferences")));
    }
    expected.sort();
    EXPECT_EQ(orphanNames(r), expected);
    for (const OrphanItem &o : r.orphans)
        EXPECT_FALSE(o.isSelected) << o.name.toStdString();
    // The file behind the followed links still exists.
    EXPECT_TRUE(QFile::exists(outsideData));
}

// An identifier claims only what no other installed program answers to: a
// bundle naming another program's identifier gets none of its data, while
// that program keeps what is its own.
TEST_F(AppUninstallerTest, ABundleNamingAnotherProgramsIdentifierGetsNoneOfItsData)
{
    // owner is left null when the data's program is not listed as an app; owned then stays empty.
    struct Case {
        const char *name;
        const char *id; // the bundle's identifier
        std::function<void()> setUp;
        QStringList victims;
        const char *owner = nullptr; // the program whose data it is, when listed
        QStringList owned = {};     // its leftovers, "file:kind:ticked|unticked"
    };
    // Every such Flatpak is named "Messenger" and run by a flatpak program made in sys/usr/bin, so
    // the owner is looked up by that name.
    const auto flatpakWithData = [this](const char *id) {
        const QByteArray runner = sys.file("usr/bin/flatpak", 100).toUtf8();
        flatpak(home, ".local/share/flatpak", QString::fromUtf8(id),
                "[Desktop Entry]\nName=Messenger\nExec=" + runner + " run " + id + "\n");
    };
    const std::vector<Case> cases{
        {"a native mail client's desktop entry", "org.gnome.Evolution",
         [&] {
             sys.file("usr/bin/evolution", 100);
             sys.fileWithContent("usr/share/applications/org.gnome.Evolution.desktop",
                                 "[Desktop Entry]\nName=Evolution\nExec=evolution %U\n");
         },
         {".local/share/org.gnome.Evolution/mail/local/inbox", ".config/org.gnome.Evolution/sources/x",
          ".cache/org.gnome.Evolution/x"}},
        {"a messenger's Flatpak", "org.signal.Signal", [&] { flatpakWithData("org.signal.Signal"); },
         {".var/app/org.signal.Signal/config/Signal/db.sqlite", ".config/org.signal.Signal.conf"}, "Messenger",
         {"org.signal.Signal:container:ticked"}},
        {"a browser's Flatpak, with a prefix of its identifier", "org.mozilla",
         [&] { flatpakWithData("org.mozilla.firefox"); },
         {".var/app/org.mozilla.firefox/.mozilla/firefox/profile/places.sqlite", ".cache/org.mozilla.firefox/x"},
         "Messenger", {"org.mozilla.firefox:container:ticked"}},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        // The bundle declares the other program's identifier, or in the last case a prefix of it.
        bundle(home, "Applications/Impostor.app", QString::fromUtf8(c.id));
        c.setUp();
        for (const QString &victim : c.victims)
            home.file(victim, 100);
        const UninstallerScanResult r = scan(places());
        const InstalledApp *impostor = app(r, QStringLiteral("Impostor"));
        ASSERT_TRUE(impostor) << c.name;
        // The impostor gets nothing, not even data under the exact identifier or under an
        // identifier that starts with its own.
        EXPECT_EQ(leftoverNames(impostor), QStringList{}) << c.name;
        // The native mail client is not listed as an app, so that case checks only the impostor
        // and the orphans.
        if (c.owner) {
            const InstalledApp *owner = app(r, QString::fromUtf8(c.owner));
            ASSERT_TRUE(owner) << c.name;
            EXPECT_EQ(tickedNames(owner), c.owned) << c.name;
        }
        for (const OrphanItem &o : r.orphans)
            EXPECT_FALSE(o.isSelected) << c.name << o.name.toStdString();
    }
}

// Desktop entries reached through links count: a Flatpak installation
// exports its entries as links, and packages may link theirs. Each answers
// as it would as a file: a native program to its names, a Flatpak's export
// to its identifier only.
TEST_F(AppUninstallerTest, DesktopEntriesReachedThroughLinksAnswerToo)
{
    const struct {
        const char *name;
        bool nativeLinked; // a linked native Evolution is installed
        bool flatpakNamed; // a Flatpak whose display name is Evolution is installed
        QStringList leftovers;
    } cases[] = {
        {"a native mail client's linked entry answers to its name", true, false, {}},
        {"a Flatpak's exported entry answers to its identifier only", false, true,
         {"evolution:preferences:unticked"}},
    };
    for (const auto &c : cases) {
        TestEnvironment::reset();
        home.file("Applications/Evolution-3.46.AppImage", 4096);
        home.file(".config/evolution/sources/x", 100);
        if (c.nativeLinked) {
            // An absolute program path in the entry's Exec.
            const QByteArray program = sys.file("opt/evolution/bin/evolution", 100).toUtf8();
            sys.fileWithContent("usr/lib/evolution/org.gnome.Evolution.desktop",
                                "[Desktop Entry]\nName=Evolution\nExec=" + program + " %U\n");
            // Relative link: from usr/share/applications, "../../" climbs to usr, so it resolves
            // to usr/lib/evolution/org.gnome.Evolution.desktop.
            sys.symlink("usr/share/applications/org.gnome.Evolution.desktop",
                        QStringLiteral("../../lib/evolution/org.gnome.Evolution.desktop"));
        }
        if (c.flatpakNamed) {
            const QByteArray runner = sys.file("usr/bin/flatpak", 100).toUtf8();
            flatpak(home, ".local/share/flatpak", QStringLiteral("org.example.Mail"),
                    "[Desktop Entry]\nName=Evolution\nExec=" + runner + " run org.example.Mail\n");
        }
        // Links that lead to no entry are passed over.
        home.symlink(".local/share/applications/dangling.desktop", home.path("nowhere.desktop"));
        // A link to a folder named like a desktop entry; like the dangling one, the expectations
        // show it is passed over.
        home.symlink(".local/share/applications/folder.desktop", home.path(".config"));
        const UninstallerScanResult r = scan(places());
        const InstalledApp *image = nullptr;
        // Picked by extension rather than by name, since the Flatpak in the second case is also
        // listed as "Evolution".
        for (const InstalledApp &a : r.apps) {
            if (a.url.fileName().endsWith(QLatin1String(".AppImage")))
                image = &a;
        }
        ASSERT_TRUE(image) << c.name;
        // A linked native entry claims "evolution" by name, so nothing is offered. The Flatpak's
        // display name claims nothing, so the config is offered unticked.
        EXPECT_EQ(tickedNames(image), c.leftovers) << c.name;
        EXPECT_TRUE(r.orphans.isEmpty()) << c.name << ": " << orphanNames(r).join(' ').toStdString();
    }
}

// The ".AppImage" suffix goes, and so does a tail after a dash or underscore that holds a version
// number or an architecture, in any case. "Open-Shot-v3" keeps its tail, and "-1.0" keeps all of
// it, so no name is cut down to nothing.
TEST(AppImageNameTest, CutsBeforeVersionOrArchitecture)
{
    const struct {
        const char *file;
        const char *name;
    } cases[] = {
        {"Obsidian-1.4.16.AppImage", "Obsidian"},
        {"Krita-5.2.2-x86_64.AppImage", "Krita"},
        {"my_tool_x86_64.AppImage", "my_tool"},
        {"Tool-aarch64.AppImage", "Tool"},
        {"Tool_AMD64.AppImage", "Tool"},
        {"Tool-i386.AppImage", "Tool"},
        {"Open-Shot-v3.AppImage", "Open-Shot-v3"},
        {"Some-App.AppImage", "Some-App"},
        {"-1.0.AppImage", "-1.0"},
        {"Plain.AppImage", "Plain"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppUninstaller::appImageName(QString::fromUtf8(c.file)), QString::fromUtf8(c.name)) << c.file;
}

// Names are lowercased, and "group." is dropped, as is an upper-case team prefix before it. The
// all-lowercase prefix is kept, so that name comes back unchanged.
TEST(StrippedNameTest, TeamAndGroupPrefixes)
{
    EXPECT_EQ(AppUninstaller::strippedName("group.com.apple.notes"), "com.apple.notes");
    EXPECT_EQ(AppUninstaller::strippedName("UBF8T346G9.com.acme.x"), "com.acme.x");
    EXPECT_EQ(AppUninstaller::strippedName("UBF8T346G9.group.com.acme.x"), "com.acme.x");
    EXPECT_EQ(AppUninstaller::strippedName("ubf8t346g9.com.acme.x"), "ubf8t346g9.com.acme.x");
    EXPECT_EQ(AppUninstaller::strippedName("Com.Acme.X"), "com.acme.x");
}

// Both installations are read. "--all", "not-an-id", the hidden folder and the linked folder under
// app are not listed. An entry with no group, or a blank Name, falls back to the id's last dotted
// part.
TEST_F(AppUninstallerTest, FlatpakApplicationsOfBothInstallations)
{
    flatpak(home, ".local/share/flatpak", "org.gimp.GIMP", "[Desktop Entry]\nName=GIMP\n");
    flatpak(sys, "var/lib/flatpak", "org.example.NoEntry", "");
    flatpak(sys, "var/lib/flatpak", "org.example.Broken", "no group here\nName=Wrong\n");
    flatpak(sys, "var/lib/flatpak", "org.example.Blank", "[Desktop Entry]\nName=  \n");
    sys.dir("var/lib/flatpak/app/--all");
    sys.dir("var/lib/flatpak/app/not-an-id");
    sys.dir("var/lib/flatpak/app/.hidden.app.Id");
    sys.symlink("var/lib/flatpak/app/org.example.Linked", sys.path("var/lib/flatpak/app/org.example.NoEntry"));

    const UninstallerScanResult r = scan(places());
    QStringList seen;
    for (const InstalledApp &a : r.apps)
        seen.append(a.name + QLatin1Char('=') + a.bundleID.value_or(QStringLiteral("-")));
    seen.sort();
    EXPECT_EQ(seen, QStringList({"Blank=org.example.Blank", "Broken=org.example.Broken", "GIMP=org.gimp.GIMP",
                                 "NoEntry=org.example.NoEntry"}));
    for (const InstalledApp &a : r.apps)
        EXPECT_GE(a.appSize, 4096) << a.name.toStdString();
}

// Fixed fractions mark each phase, with one "Inspecting" report per app between 0.2 and 0.78. With
// two apps these are 0.3 and 0.5, and the empty run below has none.
TEST_F(AppUninstallerTest, ProgressMessagesAndFractions)
{
    bundle(sys, "Applications/Big.app", "com.x.big", 65536);
    bundle(sys, "Applications/Utilities/Small.app", "com.x.small", 4096);
    QList<ScanProgress> reports;
    scan(places(), &reports);
    QStringList seen;
    for (const ScanProgress &p : reports)
        seen.append(QString::number(p.fraction) + QLatin1Char(' ') + p.message);
    EXPECT_EQ(seen, QStringList({"0.05 Finding applications…", "0.2 Scanning support files…",
                                 "0.3 Inspecting Big…", "0.5 Inspecting Small…",
                                 "0.78 Looking for orphaned files…", "1 Done"}));

    TestEnvironment::reset();
    reports.clear();
    // With no apps the phase reports still arrive, in the same order.
    const UninstallerScanResult empty = scan(places(), &reports);
    EXPECT_TRUE(empty.apps.isEmpty());
    seen.clear();
    for (const ScanProgress &p : reports)
        seen.append(QString::number(p.fraction));
    EXPECT_EQ(seen, QStringList({"0.05", "0.2", "0.78", "1"}));
}

// Bundles whose property list is an array, a FIFO, garbage or a link still list, without an
// identifier. The bundle that is itself a link, LinkedContents.app, is not listed.
TEST_F(AppUninstallerTest, BadInputEndsAsNotListedOrWithoutIdentifier)
{
    // A property list that is not a dictionary, one that is a link to a good
    // one, one that is a FIFO, and one that is garbage.
    sys.fileWithContent("Applications/Array.app/Contents/Info.plist",
                        propertyList(QVariantList{QStringLiteral("com.x.array")}, PlistFormat::xml));
    bundle(sys, "Applications/Good.app", "com.x.good");
    sys.dir("Applications/Linked.app/Contents");
    sys.symlink("Applications/Linked.app/Contents/Info.plist", sys.path("Applications/Good.app/Contents/Info.plist"));
    sys.dir("Applications/Fifo.app/Contents");
    // The FIFO must exist, or the case would test nothing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(sys.path("Applications/Fifo.app/Contents/Info.plist")).constData(), 0600), 0);
    sys.fileWithContent("Applications/Garbage.app/Contents/Info.plist", QByteArray(300, '\x07'));
    sys.symlink("Applications/LinkedContents.app", sys.path("Applications/Good.app"));
    // Unreadable places are passed over.
    home.file("Library/Preferences/com.x.hidden.pref.plist", 100);
    // The preferences file inside is an orphan candidate. It is expected to stay unfound only when
    // permissions are enforced, since otherwise the folder can still be read.
    home.unreadableDir("Library/Preferences");
    home.unreadableDir("Library/Caches");

    const UninstallerScanResult r = scan(places());
    QStringList seen;
    for (const InstalledApp &a : r.apps)
        seen.append(a.name + QLatin1Char('=') + a.bundleID.value_or(QStringLiteral("-")));
    seen.sort();
    EXPECT_EQ(seen, QStringList({"Array=-", "Fifo=-", "Garbage=-", "Good=com.x.good", "Linked=-"}));
    if (TestEnvironment::permissionsEnforced()) {
        EXPECT_TRUE(r.orphans.isEmpty());
    }
}

TEST_F(AppUninstallerTest, ScanReadsAndChangesNothing)
{
    bundle(sys, "Applications/Notes.app", "com.acme.notes");
    home.file("Library/Preferences/com.acme.notes.plist", 100);
    home.file("Library/Preferences/com.gone.thing.plist", 100);
    const QStringList before = snapshotTree(TestEnvironment::root());
    // Goes through an AppUninstaller object's scan and result rather than performScan, then
    // compares a snapshot of the whole tree taken before with one taken after.
    const UninstallerScanResult r = AppUninstaller(places()).scan({}).result();
    EXPECT_EQ(r.apps.size(), 1);
    EXPECT_EQ(r.orphans.size(), 1);
    EXPECT_EQ(snapshotTree(TestEnvironment::root()), before);
}

} // namespace

// The Applications folder becomes a link after the scan, to a folder holding
// a bundle and an AppImage of the same names; a leftover's name now holds
// another file. The removal gives up nothing: every item is another object
// than the one found, and what the scan found (moved aside) stays too.
TEST_F(AppUninstallerTest, AfterTheScanOnlyTheObjectsFoundAreRemoved)
{
    // The Notes bundle, an AppImage, one leftover and one orphan; each gets a found token during
    // the scan.
    bundle(home, "Applications/Notes.app", "com.acme.notes");
    home.file("Applications/Tool.AppImage", 4096);
    home.file("Library/Caches/com.acme.notes", 100);
    home.file("Library/Preferences/com.gone.tool.plist", 100);
    const UninstallerScanResult r = scan(places());
    const auto byFile = [&r](const QString &name) -> const InstalledApp * {
        for (const InstalledApp &a : r.apps) {
            if (a.url.fileName() == name)
                return &a;
        }
        return nullptr;
    };
    const InstalledApp *notes = byFile("Notes.app");
    const InstalledApp *tool = byFile("Tool.AppImage");
    ASSERT_TRUE(notes && tool);
    ASSERT_EQ(notes->leftovers.size(), 1);
    QList<AppRemover::Item> items;
    for (const InstalledApp *a : {notes, tool}) {
        EXPECT_TRUE(a->found.isValid());
        // Each removal item carries the url, size and found token the scan recorded; the third
        // field is left default.
        items.append({a->url, a->appSize, {}, a->found});
    }
    const AppLeftover &leftover = notes->leftovers.first();
    EXPECT_TRUE(leftover.found.isValid());
    items.append({leftover.url, leftover.size, {}, leftover.found});
    const auto orphan = std::find_if(r.orphans.cbegin(), r.orphans.cend(),
                                     [](const OrphanItem &o) { return o.url.fileName() == "com.gone.tool.plist"; });
    ASSERT_NE(orphan, r.orphans.cend());
    EXPECT_TRUE(orphan->found.isValid());
    items.append({orphan->url, orphan->size, {}, orphan->found});

    // The real Applications folder is moved aside, and a link of the same name now leads to
    // Shared, which holds a different bundle and AppImage under the same names.
    ASSERT_EQ(std::rename(QFile::encodeName(home.path("Applications")).constData(),
                          QFile::encodeName(home.path("Applications.old")).constData()),
              0);
    bundle(home, "Shared/Notes.app", "com.other.notes");
    home.fileWithContent("Shared/Tool.AppImage", "another program");
    home.symlink("Applications", home.path("Shared"));
    home.dir("Documents");
    // The leftover is moved away, and a new file is written at its old path.
    ASSERT_EQ(std::rename(QFile::encodeName(home.path("Library/Caches/com.acme.notes")).constData(),
                          QFile::encodeName(home.path("Documents/kept")).constData()),
              0);
    home.fileWithContent("Library/Caches/com.acme.notes", "written after the scan");
    home.fileWithContent("Library/Preferences/com.gone.tool.plist", "rewritten after the scan");

    // Every item now names a different object than the one found. The expectations are that
    // nothing is trashed, nothing is counted as freed, and every file remains.
    const AppRemover::Result removed = AppRemover::recycle(items, &PathSafety::isUninstallTarget);
    EXPECT_TRUE(removed.trashed.isEmpty());
    EXPECT_EQ(removed.freed, 0);
    for (const char *left : {"Shared/Notes.app/Contents/MacOS/binary", "Shared/Tool.AppImage",
                             "Library/Caches/com.acme.notes", "Applications.old/Notes.app", "Applications.old/Tool.AppImage",
                             "Documents/kept", "Library/Preferences/com.gone.tool.plist"})
        EXPECT_TRUE(home.exists(QString::fromUtf8(left))) << left;
    // The user's trash folder stays empty as well.
    EXPECT_TRUE(QDir(UserLocations::shared().xdgTrashFiles()).isEmpty());
}
