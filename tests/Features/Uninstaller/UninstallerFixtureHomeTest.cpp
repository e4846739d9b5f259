/*
 * Drives the uninstaller view model end to end over real files: the real scan and AppRemover run
 * on trees laid out with FixtureTree, and FakeFlatpak logs and answers uninstall commands. Each
 * test lays out files, builds a model with model(), scans until the results phase and ticks apps,
 * leftovers or orphans. It then removes them and waits until removal ends. Afterwards it checks
 * the files on disk, the model's lists, its notice and freed size, and in two tests the QML
 * screen. SetUp and TearDown bracket every test so no state or background job leaks into the next.
 */
#include "UninstallerViewModel.h"

#include "Platform/UserLocations.h"
#include "Safety/PathSafety.h"
#include "Support/Localizer.h"
#include "Support/WorkerPools.h"

#include "FakeFlatpak.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"
#include "FixtureTree.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>

#include <functional>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// The screen's model with the real scanner and remover on a fixture home:
// system folders live in a fixture beside home, the flatpak command is a
// fake first on PATH.
class UninstallerFixtureHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::reset();
        Localizer::shared().set(AppLanguage::en);
        // Every test starts with uninstalls that succeed; loops that reset the environment per
        // case call behave again for the same reason.
        flatpak.behave(QStringLiteral("succeed"));
    }
    void TearDown() override
    {
        // Scans and removals run on these pools; waiting here keeps a job from a finished test
        // running while the next one resets the environment.
        WorkerPools::scans()->waitForDone();
        WorkerPools::cleans()->waitForDone();
    }

    static QString userFlatpak() { return UserLocations::shared().dataHome + QStringLiteral("/flatpak"); }
    static QString systemFlatpak() { return TestEnvironment::outside() + QStringLiteral("/sys/var/lib/flatpak"); }

    // Redirects each folder the scan reads into the home or sys fixture, and empties the
    // claim-only and package-list folders so the scan reads none of them.
    UninstallerPlaces places() const
    {
        UninstallerPlaces p = UninstallerPlaces::standard();
        p.applicationFolders = {home.path("Applications")};
        p.claimOnlyFolders = {};
        // Only the system installation's root (index 1) is overridden; the remover options in
        // model() set the same index, so scan and removal look at one tree.
        p.flatpakInstallations[1].root = systemFlatpak();
        p.desktopEntryFolders = {UserLocations::shared().dataHome + QStringLiteral("/applications"),
                                 sys.path("usr/share/applications"),
                                 userFlatpak() + QStringLiteral("/exports/share/applications"),
                                 systemFlatpak() + QStringLiteral("/exports/share/applications")};
        p.programFolders = {sys.path("usr/bin")};
        p.systemConfigFolders = {sys.path("etc")};
        p.packageListFolders = {};
        return p;
    }

    // The gate decides, per item, whether removal may touch a path; tests wrap it to act at
    // deletion time while still deferring to the real check.
    std::unique_ptr<UninstallerViewModel> model(DeletionGate gate = &PathSafety::isUninstallTarget) const
    {
        UninstallerViewModel::Services services;
        // Captures the places computed now, but the scan reads the disk when it runs, so files
        // laid out after model() but before scan() are found.
        services.scan = [p = places()](const ProgressCallback &onProgress) {
            return AppUninstaller::performScan(p, onProgress);
        };
        services.remove = [gate = std::move(gate)](const QList<AppRemover::Item> &items) {
            AppRemover::Options options;
            options.flatpakInstallations[1].root = systemFlatpak();
            return AppRemover::recycleAsync(items, gate, options);
        };
        return std::make_unique<UninstallerViewModel>(services);
    }

    static void scanned(UninstallerViewModel &vm)
    {
        vm.scan();
        // Results is the phase reached once a scan has finished and its lists are filled.
        ASSERT_TRUE(waitUntil([&] { return vm.phase() == UninstallerViewModel::Phase::results; }));
    }

    static void removed(UninstallerViewModel &vm)
    {
        // Removal shells out to the flatpak fake and moves files, so it gets the longer hang guard
        // instead of waitUntil's default wait.
        ASSERT_TRUE(waitUntil([&] { return !vm.isRemoving(); }, Nimbral::Test::kHangGuardMs));
    }

    static const InstalledApp *app(UninstallerViewModel &vm, const QString &name)
    {
        for (const InstalledApp &a : vm.apps()->apps()) {
            if (a.name == name)
                return &a;
        }
        // Lookup is by exact display name, so a Flatpak is found by the Name in its desktop entry,
        // not by its id.
        return nullptr;
    }

    // Lays out a minimal Flatpak installation under root: a 4096-byte binary and a desktop entry
    // in one deployment, reached through the links active → abc and current → x86_64/stable.
    static void flatpakApp(const QString &root, const QString &id, const QByteArray &name)
    {
        FixtureTree tree(root);
        const QString deploy = QStringLiteral("app/") + id + QStringLiteral("/x86_64/stable/abc");
        tree.file(deploy + QStringLiteral("/files/bin/app"), 4096);
        tree.fileWithContent(deploy + QStringLiteral("/export/share/applications/") + id + QStringLiteral(".desktop"),
                             "[Desktop Entry]\nName=" + name + "\nExec=/usr/bin/flatpak run " + id.toUtf8() + "\n");
        tree.symlink(QStringLiteral("app/") + id + QStringLiteral("/x86_64/stable/active"), QStringLiteral("abc"));
        tree.symlink(QStringLiteral("app/") + id + QStringLiteral("/current"), QStringLiteral("x86_64/stable"));
        // The installation's export: a link into the active deployment.
        tree.symlink(QStringLiteral("exports/share/applications/") + id + QStringLiteral(".desktop"),
                     QStringLiteral("../../../app/") + id + QStringLiteral("/current/active/export/share/applications/")
                         + id + QStringLiteral(".desktop"));
    }

    // Scans, then ticks GIMP with its data but not its cache.
    static void tickGimpButItsCache(UninstallerViewModel &vm)
    {
        scanned(vm);
        const InstalledApp *gimp = app(vm, QStringLiteral("GIMP"));
        ASSERT_TRUE(gimp);
        // Callers give GIMP one .var/app data folder and one folder under ~/.cache, hence two.
        ASSERT_EQ(gimp->leftovers.size(), 2);
        const QString id = gimp->id.toString();
        const QList<AppLeftover> leftovers = gimp->leftovers;
        vm.toggleApp(id);
        for (const AppLeftover &l : leftovers) {
            // toggleApp ran first, so toggling the cache leftover afterwards unticks only it and
            // leaves the data ticked.
            if (l.url.toLocalFile().contains(QLatin1String("/.cache/")))
                vm.toggleLeftover(id, l.id.toString());
        }
    }

    static QStringList orphanNames(UninstallerViewModel &vm)
    {
        QStringList names;
        for (const OrphanItem &o : vm.orphans()->orphans())
            names.append(o.name);
        // Sorted so expectations do not depend on the order in which the model lists orphans.
        names.sort();
        return names;
    }

    FixtureTree home{TestEnvironment::home()};
    FixtureTree sys{TestEnvironment::outside() + QStringLiteral("/sys")};
    // The fake is told both installation roots, the user's under the fixture data home and the
    // system's under the outside fixture.
    FakeFlatpak flatpak{{userFlatpak(), systemFlatpak()}};
};

TEST_F(UninstallerFixtureHomeTest, AnAppImageGoesWithEverythingItKeeps)
{
    home.file("Applications/Obsidian-1.4.16.AppImage", 4096);
    const QStringList data{home.file(".config/obsidian/obsidian.json", 100),
                           home.file(".local/share/obsidian/vault.db", 100), home.file(".cache/obsidian/blob", 100)};

    auto vm = model();
    scanned(*vm);
    const InstalledApp *obsidian = app(*vm, QStringLiteral("Obsidian"));
    ASSERT_TRUE(obsidian);
    // The config, the data and the cache folder are each matched to Obsidian; since Obsidian is
    // installed, none is an orphan.
    ASSERT_EQ(obsidian->leftovers.size(), 3);
    EXPECT_TRUE(vm->orphans()->orphans().isEmpty());

    // Matched by name alone: ticking the application leaves them to the user.
    const QString id = obsidian->id.toString();
    vm->toggleApp(id);
    const QList<AppLeftover> leftovers = app(*vm, QStringLiteral("Obsidian"))->leftovers;
    // Each leftover starts unticked after the app is ticked; toggling it here ticks it, so all
    // three go with the AppImage.
    for (const AppLeftover &l : leftovers) {
        EXPECT_FALSE(l.isSelected) << l.url.toLocalFile().toStdString();
        vm->toggleLeftover(id, l.id.toString());
    }
    vm->removeSelectedApps();
    removed(*vm);
    // An empty notice means every selected item was removed as asked.
    EXPECT_TRUE(vm->notice().isEmpty()) << vm->notice().toStdString();
    EXPECT_TRUE(vm->apps()->apps().isEmpty());
    for (const QString &path : data)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();

    // A fresh scan finds neither the app nor any orphan, so nothing of Obsidian survived the
    // removal.
    scanned(*vm);
    EXPECT_TRUE(vm->apps()->apps().isEmpty());
    EXPECT_TRUE(vm->orphans()->orphans().isEmpty());
}

TEST_F(UninstallerFixtureHomeTest, ARemovedFlatpaksDataIsAnOrphanUntilItIsInstalledAgain)
{
    home.file(".var/app/com.spotify.Client/config/spotify/prefs", 100);
    // An empty installation string means com.spotify.Client is not installed, so its .var/app data
    // can only be an orphan.
    const struct {
        const char *installation; // where com.spotify.Client is installed, if anywhere
        bool orphan;
    } cases[] = {{"", true}, {"user", false}, {"system", false}};
    for (const auto &c : cases) {
        const QString installation = QString::fromUtf8(c.installation);
        if (!installation.isEmpty())
            flatpakApp(installation == u"user" ? userFlatpak() : systemFlatpak(), QStringLiteral("com.spotify.Client"),
                       "Spotify");
        auto vm = model();
        scanned(*vm);
        // Installed in either installation, the data is the app's leftover and no orphan.
        EXPECT_EQ(orphanNames(*vm), c.orphan ? QStringList{QStringLiteral("com.spotify.Client")} : QStringList{})
            << c.installation;
        for (const OrphanItem &o : vm->orphans()->orphans())
            EXPECT_FALSE(o.isSelected);
        if (!installation.isEmpty()) {
            const InstalledApp *spotify = app(*vm, QStringLiteral("Spotify"));
            ASSERT_TRUE(spotify) << c.installation;
            ASSERT_EQ(spotify->leftovers.size(), 1) << c.installation;
            // Unlike name-matched leftovers, the Flatpak's own .var/app folder comes ticked.
            EXPECT_TRUE(spotify->leftovers.first().isSelected) << c.installation;
            // The environment is not reset between cases, so the .var data persists; only this
            // case's deployment is deleted so the next case starts without the app installed.
            removeTree((installation == u"user" ? userFlatpak() : systemFlatpak()) + QStringLiteral("/app/com.spotify.Client"));
        }
    }
}

// A Flatpak's display name is borrowed from what it packages: the native
// program's data under that name is no leftover of it and stays when it goes.
TEST_F(UninstallerFixtureHomeTest, AFlatpaksDisplayNameClaimsNothing)
{
    // Each case gives the Flatpak a display name that is also a folder name used by another
    // program's data (victim).
    const struct {
        const char *id;
        const char *name;
        const char *victim;
    } cases[] = {
        {"org.example.Mail", "Evolution", ".local/share/evolution/mail/local/inbox"},
        {"org.example.Fonts", "fonts", ".local/share/fonts/Inter.ttf"},
        {"org.example.Games", "Steam", ".local/share/Steam/steamapps/game.bin"},
        {"org.example.Recent", "recently-used", ".local/share/recently-used.xbel"},
        {"org.example.Tray", "Evolution", ".cache/evolution/mail/x"},
    };
    for (const auto &c : cases) {
        TestEnvironment::reset();
        flatpak.behave(QStringLiteral("succeed"));
        // Clearing the log leaves only this case's flatpak commands for the check after removal.
        FakeFlatpak::clearLog();
        const QString id = QString::fromUtf8(c.id);
        flatpakApp(userFlatpak(), id, c.name);
        const QString own = home.file(QStringLiteral(".var/app/") + id + QStringLiteral("/config/x"), 100);
        const QString victim = home.file(QString::fromUtf8(c.victim), 100);

        auto vm = model();
        scanned(*vm);
        const InstalledApp *a = app(*vm, QString::fromUtf8(c.name));
        ASSERT_TRUE(a) << c.id;
        QStringList leftovers;
        for (const AppLeftover &l : a->leftovers)
            leftovers.append(l.url.toLocalFile());
        // Only the Flatpak's own .var/app/<id> folder is offered, never the victim sharing its
        // display name.
        EXPECT_EQ(leftovers, QStringList{home.path(QStringLiteral(".var/app/") + id)}) << c.id;

        vm->toggleApp(a->id.toString());
        vm->removeSelectedApps();
        removed(*vm);
        // Installed in the user installation, so exactly one uninstall with --user runs.
        EXPECT_EQ(FakeFlatpak::calls(), QStringList{QStringLiteral("uninstall --noninteractive --user ") + id}) << c.id;
        EXPECT_FALSE(QFile::exists(own)) << c.id;
        EXPECT_TRUE(QFile::exists(victim)) << c.id;
        EXPECT_TRUE(vm->notice().isEmpty()) << c.id << vm->notice().toStdString();
    }
}

// GIMP installed twice, from the system's packages and as a Flatpak: the
// native one's cache and data under the shared identifier are not the
// Flatpak's to offer, and removing the Flatpak leaves them.
TEST_F(UninstallerFixtureHomeTest, AFlatpakNeverTakesTheNativePackagesDataOfTheSameIdentifier)
{
    const struct {
        const char *what;
        const char *exec; // the native desktop entry's program
    } cases[] = {
        {"a program named on PATH", "gimp"},
        {"a program named by its path", ""}, // filled with the fixture's path below
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestEnvironment::reset();
        flatpak.behave(QStringLiteral("succeed"));
        FakeFlatpak::clearLog();
        const QString program = sys.file("usr/bin/gimp", 100);
        // An empty exec in the table means the entry names the fixture program by its absolute
        // path; both forms must lead the scan to the native program.
        const QByteArray exec = *c.exec ? QByteArray(c.exec) : QFile::encodeName(program);
        sys.fileWithContent("usr/share/applications/org.gimp.GIMP.desktop",
                            "[Desktop Entry]\nName=GNU Image Manipulation Program\nExec=" + exec + " %U\n");
        flatpakApp(userFlatpak(), QStringLiteral("org.gimp.GIMP"), "GIMP");
        const QString own = home.file(".var/app/org.gimp.GIMP/config/GIMP/gimprc", 100);
        const QStringList native{home.file(".cache/org.gimp.GIMP/thumbnails/x", 100),
                                 home.file(".local/share/org.gimp.GIMP/brushes/x", 100)};

        auto vm = model();
        scanned(*vm);
        const InstalledApp *gimp = app(*vm, QStringLiteral("GIMP"));
        ASSERT_TRUE(gimp);
        QStringList offered;
        for (const AppLeftover &l : gimp->leftovers)
            offered.append(l.url.toLocalFile());
        // The native package's cache and data under org.gimp.GIMP belong to the installed native
        // program, so the Flatpak is offered only its .var/app folder.
        EXPECT_EQ(offered, QStringList{home.path(".var/app/org.gimp.GIMP")});
        // Nor are they orphans, since a native program still claims them.
        EXPECT_TRUE(vm->orphans()->orphans().isEmpty()) << orphanNames(*vm).join(' ').toStdString();

        vm->toggleApp(gimp->id.toString());
        vm->removeSelectedApps();
        removed(*vm);
        EXPECT_EQ(FakeFlatpak::calls(), QStringList{QStringLiteral("uninstall --noninteractive --user org.gimp.GIMP")});
        EXPECT_FALSE(QFile::exists(own));
        for (const QString &path : native)
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        EXPECT_TRUE(vm->notice().isEmpty()) << vm->notice().toStdString();
    }
}

TEST_F(UninstallerFixtureHomeTest, LeftoversTheUserUntickedStayWithTheirApplicationGone)
{
    flatpakApp(userFlatpak(), QStringLiteral("org.gimp.GIMP"), "GIMP");
    const QString data = home.file(".var/app/org.gimp.GIMP/config/GIMP/gimprc", 100);
    const QString cache = home.file(".cache/org.gimp.GIMP/thumbs/x", 100);

    auto vm = model();
    tickGimpButItsCache(*vm);
    vm->removeSelectedApps();
    removed(*vm);
    EXPECT_TRUE(vm->apps()->apps().isEmpty());
    EXPECT_FALSE(QFile::exists(data));
    // The helper unticked the cache, so it outlives the app; the ticked data does not.
    EXPECT_TRUE(QFile::exists(cache));
    EXPECT_TRUE(vm->notice().isEmpty()) << vm->notice().toStdString();
}

// A refused uninstall (a cancelled password prompt) leaves the application
// installed: its data stays with it, its card keeps every support item as it
// was ticked, and the notice says nothing else was touched.
TEST_F(UninstallerFixtureHomeTest, ARefusedUninstallTouchesNothingElseOfTheApplication)
{
    const struct {
        AppLanguage language;
        const char *notice;
    } cases[] = {
        {AppLanguage::en, "Could not remove 1 of the selected applications; nothing else of them was touched."},
        {AppLanguage::es, "No se pudieron eliminar 1 de las aplicaciones seleccionadas; no se tocó nada más de ellas."},
    };
    for (const auto &c : cases) {
        TestEnvironment::reset();
        Localizer::shared().set(c.language);
        // The fake refuses the uninstall, as when the user cancels a password prompt.
        flatpak.behave(QStringLiteral("refuse"));
        flatpakApp(userFlatpak(), QStringLiteral("org.gimp.GIMP"), "GIMP");
        const QString data = home.file(".var/app/org.gimp.GIMP/config/GIMP/gimprc", 100);
        const QString cache = home.file(".cache/org.gimp.GIMP/thumbs/x", 100);

        auto vm = model();
        tickGimpButItsCache(*vm);
        // Snapshots each leftover's tick by path before removal so the card can be compared
        // afterwards.
        QHash<QString, bool> ticks;
        for (const AppLeftover &l : app(*vm, QStringLiteral("GIMP"))->leftovers)
            ticks.insert(l.url.toLocalFile(), l.isSelected);
        vm->removeSelectedApps();
        removed(*vm);

        EXPECT_TRUE(QFile::exists(data));
        EXPECT_TRUE(QFile::exists(cache));
        const InstalledApp *gimp = app(*vm, QStringLiteral("GIMP"));
        ASSERT_TRUE(gimp);
        QHash<QString, bool> after;
        for (const AppLeftover &l : gimp->leftovers)
            after.insert(l.url.toLocalFile(), l.isSelected);
        // A refused uninstall restores the card exactly, unticked cache included.
        EXPECT_EQ(after, ticks);
        EXPECT_EQ(vm->notice(), QString::fromUtf8(c.notice));
        // Nothing was removed, so nothing was freed.
        EXPECT_EQ(vm->lastFreed(), 0);
    }
    // The loop ends on Spanish; English is restored for whatever runs next on the shared
    // localizer.
    Localizer::shared().set(AppLanguage::en);
}

// What the screen says after an uninstall is what was done: an AppImage
// whose folder was renamed after the scan stays with every support file the
// user ticked, and the notice says nothing else of it was touched; one moved
// to the Trash is gone with its support files, even when a new version took
// its name at once.
TEST_F(UninstallerFixtureHomeTest, TheNoticeSaysWhatTheRemovalDid)
{
    const struct {
        const char *what;
        bool renamed;     // ~/Applications renamed after the scan
        bool replacedNow; // a new version takes the AppImage's name once it went
        const char *notice;
    } cases[] = {
        {"the applications folder renamed after the scan", true, false,
         "Could not remove 1 of the selected applications; nothing else of them was touched."},
        {"moved, a new version under its name at once", false, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestEnvironment::reset();
        flatpak.behave(QStringLiteral("succeed"));
        const QString image = home.file("Applications/Obsidian-1.4.16.AppImage", 4096);
        const QStringList data{home.file(".config/obsidian/obsidian.json", 100),
                               home.file(".cache/obsidian/blob", 100)};

        const bool replacedNow = c.replacedNow;
        // The gate runs per item during removal: once the AppImage has left its path, it writes an
        // 8192-byte file there, modelling a new version appearing at once, then applies the real
        // check.
        auto vm = model([&, replacedNow](const QUrl &url) {
            if (replacedNow && !QFileInfo::exists(image))
                home.file("Applications/Obsidian-1.4.16.AppImage", 8192);
            return PathSafety::isUninstallTarget(url);
        });
        scanned(*vm);
        WarningCollector warnings;
        Scene scene = showScreen(QStringLiteral("UninstallerView.qml"), {{"vm", QVariant::fromValue(vm.get())}}, 1000, 700);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        const InstalledApp *obsidian = app(*vm, QStringLiteral("Obsidian"));
        ASSERT_TRUE(obsidian);
        ASSERT_EQ(obsidian->leftovers.size(), 2);
        const QString id = obsidian->id.toString();
        vm->toggleApp(id);
        const QList<AppLeftover> leftovers = obsidian->leftovers;
        // These leftovers are matched by name, so they start unticked after toggleApp; toggling
        // ticks both.
        for (const AppLeftover &l : leftovers)
            vm->toggleLeftover(id, l.id.toString());
        if (c.renamed) {
            // After the scan the AppImage's recorded path no longer exists, so its removal fails.
            ASSERT_TRUE(QDir().rename(home.path("Applications"), home.path("Programs")));
        }

        vm->removeSelectedApps();
        removed(*vm);
        EXPECT_EQ(vm->notice(), QString::fromUtf8(c.notice));
        QQuickItem *banner = findNamed(scene.root, QStringLiteral("noticeBanner"));
        ASSERT_TRUE(banner);
        // The banner is shown exactly when there is a notice.
        EXPECT_EQ(banner->isVisible(), !vm->notice().isEmpty());
        if (!vm->notice().isEmpty()) {
            // Shown once the screen has faded in.
            EXPECT_TRUE(waitUntil([&] {
                // Walks up to the root, since a fading ancestor hides the banner even when its own
                // opacity is 1.
                for (QQuickItem *item = banner; item; item = item->parentItem()) {
                    if (item->opacity() < 1.0)
                        return false;
                }
                return true;
            }));
            EXPECT_TRUE(shownTexts(banner).contains(vm->notice())) << shownTexts(banner).join(" | ").toStdString();
        }
        for (const QString &path : data)
            EXPECT_EQ(QFile::exists(path), c.renamed) << path.toStdString();
        const InstalledApp *after = app(*vm, QStringLiteral("Obsidian"));
        // The failed app stays listed; the one moved to the Trash is gone.
        EXPECT_EQ(after != nullptr, c.renamed);
        if (after) {
            // Its card keeps every support file, still ticked.
            EXPECT_EQ(after->leftovers.size(), 2);
            for (const AppLeftover &l : after->leftovers)
                EXPECT_TRUE(l.isSelected) << l.url.toLocalFile().toStdString();
            EXPECT_TRUE(QFile::exists(home.path("Programs/Obsidian-1.4.16.AppImage")));
        } else {
            // The file written by the gate after the move has 8192 bytes, so its size shows
            // removal did not take it.
            EXPECT_EQ(QFileInfo(image).size(), 8192) << "the new version is never touched";
        }
        // Screenshots are named by case, one for each outcome.
        grab(scene.window.get(), QStringLiteral("uninstaller-notice-%1.png").arg(c.renamed ? "renamed" : "replaced"));
        dispose(scene);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

TEST_F(UninstallerFixtureHomeTest, OrphansTickedAfterTheQuestionWaitForTheirOwn)
{
    const QString asked = home.file(".config/com.gone.asked.conf", 100);
    const QString later = home.file(".config/com.gone.later.conf", 200);

    auto vm = model();
    scanned(*vm);
    // Both config files are listed as orphans, since no installed app claims them.
    ASSERT_EQ(orphanNames(*vm), QStringList({"com.gone.asked.conf", "com.gone.later.conf"}));
    const auto idOf = [&](const QString &path) {
        for (const OrphanItem &o : vm->orphans()->orphans()) {
            if (o.url.toLocalFile() == path)
                return o.id.toString();
        }
        return QString();
    };
    qint64 askedSize = 0;
    for (const OrphanItem &o : vm->orphans()->orphans())
        askedSize += o.url.toLocalFile() == asked ? o.size : 0;
    vm->toggleOrphan(idOf(asked));
    vm->askToRemoveOrphans();
    // The question counts only the orphan ticked when it was asked.
    ASSERT_EQ(vm->confirmCount(), 1);
    vm->toggleOrphan(idOf(later)); // after the question
    // Removes what the question covered; the later tick waits for its own question.
    vm->removeSelectedOrphans();
    removed(*vm);
    EXPECT_FALSE(QFile::exists(asked));
    EXPECT_TRUE(QFile::exists(later));
    // The later orphan is still listed, still waiting.
    EXPECT_EQ(orphanNames(*vm), QStringList{QStringLiteral("com.gone.later.conf")});
    // Freed size counts only what the answered question removed.
    EXPECT_EQ(vm->lastFreed(), askedSize);
}

// Between the question and the answer the orphan's folder is swapped for a
// link to the user's documents: the link is left, and nothing behind it goes.
TEST_F(UninstallerFixtureHomeTest, AnOrphanSwappedForALinkAfterTheScanTakesNothingWithIt)
{
    const QString folder = home.file(".config/obsidian/obsidian.json", 100);
    const QString documents = home.file("Documents/thesis.odt", 100);

    auto vm = model();
    scanned(*vm);
    ASSERT_EQ(orphanNames(*vm), QStringList{QStringLiteral("obsidian")});
    vm->toggleOrphan(vm->orphans()->orphans().first().id.toString());
    vm->askToRemoveOrphans();
    // Between the question and the answer, the orphan folder is swapped for a link to Documents.
    removeTree(home.path(".config/obsidian"));
    home.symlink(".config/obsidian", home.path("Documents"));
    vm->removeSelectedOrphans();
    removed(*vm);
    EXPECT_TRUE(QFile::exists(documents));
    EXPECT_TRUE(QFileInfo(home.path(".config/obsidian")).isSymLink());
    // The orphan stays listed and a notice reports that it was not removed.
    EXPECT_EQ(orphanNames(*vm), QStringList{QStringLiteral("obsidian")});
    EXPECT_FALSE(vm->notice().isEmpty());
    Q_UNUSED(folder);
}

// The screen on a Linux home as the scanner really finds it: an AppImage
// whose leftovers wait for their ticks, a Flatpak with its data, and the
// orphans of a removed Flatpak and a removed AppImage.
TEST_F(UninstallerFixtureHomeTest, TheScreenOnALinuxHomeInEveryLook)
{
    // Sizes are given in KiB so each row shows a distinct size on the screen.
    home.file("Applications/Obsidian-1.4.16.AppImage", 180 * 1024);
    home.file(".config/obsidian/Cache/data", 96 * 1024);
    home.file(".local/share/obsidian/vault.db", 40 * 1024);
    home.file(".cache/obsidian/blob", 12 * 1024);
    flatpakApp(userFlatpak(), QStringLiteral("org.gimp.GIMP"), "GNU Image Manipulation Program");
    home.file(".var/app/org.gimp.GIMP/config/GIMP/gimprc", 64 * 1024);
    home.file(".var/app/com.spotify.Client/cache/x", 300 * 1024);
    home.file(".config/joplin-desktop/database.sqlite", 120 * 1024);
    // Evolution's data is listed as neither a leftover nor an orphan; the orphan list below names
    // only the two removed apps.
    home.file(".local/share/evolution/mail/inbox", 100);

    // Each look applies its own settings; a fresh model and screen per look give every screenshot
    // a clean start.
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        const QString png = look.suffix + QStringLiteral(".png");
        WarningCollector warnings;
        auto vm = model();
        scanned(*vm);
        Scene scene = showScreen(QStringLiteral("UninstallerView.qml"), {{"vm", QVariant::fromValue(vm.get())}}, 1000, 700);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        const InstalledApp *obsidian = app(*vm, QStringLiteral("Obsidian"));
        ASSERT_TRUE(obsidian);
        // Expanded and ticked so its leftovers show on the apps screenshot.
        vm->toggleExpanded(obsidian->id.toString());
        vm->toggleApp(obsidian->id.toString());
        // Waits until the window stops changing so the screenshot holds no half-finished
        // animation.
        ASSERT_TRUE(waitUntilStill(scene.window.get()));
        grab(scene.window.get(), "uninstaller-linux-apps" + png);
        vm->setTab(UninstallerViewModel::Tab::orphans);
        ASSERT_TRUE(waitUntilStill(scene.window.get()));
        grab(scene.window.get(), "uninstaller-linux-orphans" + png);
        // Spotify's .var/app data with no Flatpak installed and Joplin's config with no app are
        // the two orphans.
        EXPECT_EQ(orphanNames(*vm), QStringList({"com.spotify.Client", "joplin-desktop"}));
        dispose(scene);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    // Restores the theme and language the looks changed, to the values the other tests start from.
    Theme::setCurrent(AppPalette::aqua());
    Localizer::shared().set(AppLanguage::en);
}

} // namespace
} // namespace Nimbral
