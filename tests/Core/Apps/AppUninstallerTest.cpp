#include "Apps/AppUninstaller.h"

#include "FixtureTree.h"
#include "PropertyListFixture.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include "Platform/UserLocations.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// A Linux home with the macOS layout beside it; the system folders
// ("/Applications", "/System/Applications", "/var/lib/flatpak",
// "/usr/share/applications") live in a fixture folder outside home.
class AppUninstallerTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }

    FixtureTree home{TestEnvironment::home()};
    FixtureTree sys{TestEnvironment::outside() + QStringLiteral("/sys")};

    UninstallerPlaces places() const
    {
        UninstallerPlaces p = UninstallerPlaces::standard();
        p.applicationFolders = {sys.path("Applications"), sys.path("Applications/Utilities"),
                                home.path("Applications")};
        p.claimOnlyFolders = {sys.path("System/Applications")};
        p.flatpakInstallations[1].root = sys.path("var/lib/flatpak");
        p.desktopEntryFolders = {UserLocations::shared().dataHome + QStringLiteral("/applications"),
                                 sys.path("usr/share/applications")};
        return p;
    }

    // A bundle with a binary of `size` bytes; no identifier when `id` is empty.
    static void bundle(FixtureTree &tree, const QString &path, const QString &id, qint64 size = 8192)
    {
        QVariantMap info{{QStringLiteral("CFBundleName"), QStringLiteral("x")}};
        if (!id.isEmpty())
            info.insert(QStringLiteral("CFBundleIdentifier"), id);
        tree.fileWithContent(path + QStringLiteral("/Contents/Info.plist"), propertyList(info, PlistFormat::binary));
        tree.file(path + QStringLiteral("/Contents/MacOS/binary"), size);
    }

    static void flatpak(FixtureTree &tree, const QString &root, const QString &id, const QByteArray &desktopEntry)
    {
        const QString deploy = root + QStringLiteral("/app/") + id + QStringLiteral("/x86_64/stable/abc");
        tree.file(deploy + QStringLiteral("/files/bin/app"), 4096);
        if (!desktopEntry.isEmpty())
            tree.fileWithContent(deploy + QStringLiteral("/export/share/applications/") + id + QStringLiteral(".desktop"),
                                 desktopEntry);
        tree.symlink(root + QStringLiteral("/app/") + id + QStringLiteral("/x86_64/stable/active"), QStringLiteral("abc"));
        tree.symlink(root + QStringLiteral("/app/") + id + QStringLiteral("/current"), QStringLiteral("x86_64/stable"));
    }

    static UninstallerScanResult scan(const UninstallerPlaces &p, QList<ScanProgress> *reports = nullptr)
    {
        return AppUninstaller::performScan(p, [reports](const ScanProgress &r) {
            if (reports)
                reports->append(r);
        });
    }

    static const InstalledApp *app(const UninstallerScanResult &r, const QString &name)
    {
        for (const InstalledApp &a : r.apps) {
            if (a.name == name)
                return &a;
        }
        return nullptr;
    }

    static QStringList leftoverNames(const InstalledApp *a)
    {
        QStringList names;
        for (const AppLeftover &l : a->leftovers)
            names.append(l.url.fileName() + QLatin1Char(':') + caseName(l.kind));
        return names;
    }

    static QStringList orphanNames(const UninstallerScanResult &r)
    {
        QStringList names;
        for (const OrphanItem &o : r.orphans)
            names.append(o.name + QLatin1Char(':') + caseName(o.kind));
        names.sort();
        return names;
    }
};

TEST_F(AppUninstallerTest, MatchesLeftoversAndFindsOrphansOnBothLayouts)
{
    bundle(sys, "Applications/Notes.app", "com.acme.notes");
    bundle(sys, "Applications/Acme Notes.app", "");
    bundle(sys, "Applications/Sub/Nested.app", "com.nested.app");
    bundle(sys, "System/Applications/Mail.app", "com.system.mail");
    sys.fileWithContent("usr/share/applications/org.example.Desk.desktop", "[Desktop Entry]\nName=Desk\n");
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
    for (const auto &e : entries)
        home.file(QString::fromUtf8(e.path), e.size);
    home.dir("Library/Caches/com.empty.thing.cache");
    home.dir("Library/Preferences/com.empty.orphan.folder");

    const UninstallerScanResult r = scan(places());

    QStringList names;
    for (const InstalledApp &a : r.apps)
        names.append(a.name);
    names.sort();
    EXPECT_EQ(names, QStringList({"Acme Notes", "GNU Image Manipulation Program", "Notes"}));

    const InstalledApp *notes = app(r, "Notes");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->bundleID, std::optional<QString>("com.acme.notes"));
    EXPECT_EQ(leftoverNames(notes), QStringList({"com.acme.notes:cache", "com.acme.notes.plist:preferences",
                                                 "Com.Acme.Notes:container", "com.acme.notes.savedState:savedState"}));
    for (const AppLeftover &l : notes->leftovers)
        EXPECT_TRUE(l.isSelected);
    EXPECT_FALSE(notes->isSelected);
    EXPECT_FALSE(notes->isExpanded);
    EXPECT_GT(notes->appSize, 0);

    const InstalledApp *acme = app(r, "Acme Notes");
    ASSERT_TRUE(acme);
    EXPECT_FALSE(acme->bundleID);
    EXPECT_EQ(leftoverNames(acme), QStringList({"ACME NOTES:appSupport"}));

    const InstalledApp *gimp = app(r, "GNU Image Manipulation Program");
    ASSERT_TRUE(gimp);
    EXPECT_EQ(gimp->bundleID, std::optional<QString>("org.gimp.GIMP"));
    EXPECT_EQ(leftoverNames(gimp), QStringList({"org.gimp.GIMP:cache", "org.gimp.GIMP:container"}));

    EXPECT_EQ(orphanNames(r), QStringList({"com.acme.tool.plist:preferences", "com.github.gone.Thing:container",
                                           "com.gone.app.conf:preferences",
                                           "group.com.gone.shared.store:container"}));
    for (const OrphanItem &o : r.orphans) {
        EXPECT_FALSE(o.isSelected) << o.name.toStdString(); // orphans wait for the user's tick
        EXPECT_GT(o.size, 0);
    }
}

TEST_F(AppUninstallerTest, ListsOnlyDirectBundlesAndKeepsOrderOnTies)
{
    bundle(sys, "Applications/Alpha.app", "com.x.alpha", 4096);
    bundle(sys, "Applications/Utilities/Beta.app", "com.x.beta", 4096);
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
    EXPECT_EQ(r.apps[0].leftovers.size(), 1);
    EXPECT_EQ(r.apps[1].leftovers.size(), 1);
    EXPECT_EQ(r.apps[0].leftovers[0].url, r.apps[1].leftovers[0].url);
    EXPECT_TRUE(r.orphans.isEmpty());
}

TEST_F(AppUninstallerTest, AppImagesAreFilesDirectlyInApplications)
{
    for (const char *name : {"Obsidian-1.4.16.AppImage", "Krita-5.2.2-x86_64.AppImage", "my_tool_x86_64.AppImage",
                             "Plain.AppImage", "Foo.appimage"})
        home.file(QStringLiteral("Applications/") + QString::fromUtf8(name), 4096);
    home.dir("Applications/Folder.AppImage");
    home.symlink("Applications/Linked.AppImage", home.path("Applications/Plain.AppImage"));
    home.file("Applications/Sub/Deep.AppImage", 4096);
    home.file(".config/obsidian/settings.json", 100);      // preferences: no name match
    home.file(".cache/obsidian/blob", 100);                // cache: name match

    const UninstallerScanResult r = scan(places());
    QStringList names;
    for (const InstalledApp &a : r.apps) {
        names.append(a.name);
        EXPECT_FALSE(a.bundleID);
        EXPECT_EQ(a.appSize, 4096);
    }
    names.sort();
    EXPECT_EQ(names, QStringList({"Krita", "Obsidian", "Plain", "my_tool"}));
    EXPECT_EQ(leftoverNames(app(r, "Obsidian")), QStringList({"obsidian:cache"}));
}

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

TEST(StrippedNameTest, TeamAndGroupPrefixes)
{
    EXPECT_EQ(AppUninstaller::strippedName("group.com.apple.notes"), "com.apple.notes");
    EXPECT_EQ(AppUninstaller::strippedName("UBF8T346G9.com.acme.x"), "com.acme.x");
    EXPECT_EQ(AppUninstaller::strippedName("UBF8T346G9.group.com.acme.x"), "com.acme.x");
    EXPECT_EQ(AppUninstaller::strippedName("ubf8t346g9.com.acme.x"), "ubf8t346g9.com.acme.x");
    EXPECT_EQ(AppUninstaller::strippedName("Com.Acme.X"), "com.acme.x");
}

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
    const UninstallerScanResult empty = scan(places(), &reports);
    EXPECT_TRUE(empty.apps.isEmpty());
    seen.clear();
    for (const ScanProgress &p : reports)
        seen.append(QString::number(p.fraction));
    EXPECT_EQ(seen, QStringList({"0.05", "0.2", "0.78", "1"}));
}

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
    ASSERT_EQ(::mkfifo(QFile::encodeName(sys.path("Applications/Fifo.app/Contents/Info.plist")).constData(), 0600), 0);
    sys.fileWithContent("Applications/Garbage.app/Contents/Info.plist", QByteArray(300, '\x07'));
    sys.symlink("Applications/LinkedContents.app", sys.path("Applications/Good.app"));
    // Unreadable places are passed over.
    home.file("Library/Preferences/com.x.hidden.pref.plist", 100);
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
    const UninstallerScanResult r = AppUninstaller(places()).scan({}).result();
    EXPECT_EQ(r.apps.size(), 1);
    EXPECT_EQ(r.orphans.size(), 1);
    EXPECT_EQ(snapshotTree(TestEnvironment::root()), before);
}

} // namespace
