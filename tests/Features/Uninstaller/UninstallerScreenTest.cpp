/*
 * Drives the QML uninstaller screen through an UninstallerViewModel whose scan and remover come
 * from the fixture, for every screen look (theme and language). It checks which named items are
 * visible or enabled, grabs a screenshot of each state, and reads accessibility text reached from
 * the keyboard. makeVm builds a scan that first reports half progress and can block on the
 * fixture's semaphore until the test releases it. scanned runs a scan to the results phase before
 * show loads the screen, so most screens open on finished results. TearDown frees any blocked
 * scan, waits for the scan pool, then restores the aqua palette and English, so each test starts
 * from the same look.
 */
#include "UninstallerViewModel.h"

#include "InputModality.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"
#include "Support/Localizer.h"
#include "Support/WorkerPools.h"
#include "TestEnvironment.h"
#include "Theme.h"
#include "UninstallerFakes.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <semaphore>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Four applications and four orphans with sizes from 4,096 bytes to 412,000,000, several leftover
// kinds, an application without a bundle identifier, and very long container and orphan paths, so
// every card layout appears in the shots; extraApps appends plain applications with no leftovers
// to make the list long.
UninstallerScanResult sampleResult(int extraApps = 0)
{
    const QString h = TestEnvironment::home();
    UninstallerScanResult r;
    r.apps = {
        installed("Notes", QStringLiteral("com.acme.notes"), "/Applications/Notes.app", 412'000'000,
                  {leftover(h + "/Library/Caches/com.acme.notes", 96'000'000),
                   leftover(h + "/Library/Preferences/com.acme.notes.plist", 8'192, LeftoverKind::preferences),
                   leftover(h + "/Library/Containers/com.acme.notes.with.a.very.long.container.name.that.keeps.going",
                            1'200'000, LeftoverKind::container),
                   leftover(h + "/Library/Saved Application State/com.acme.notes.savedState", 40'960,
                            LeftoverKind::savedState)}),
        installed("GNU Image Manipulation Program", QStringLiteral("org.gimp.GIMP"),
                  h + "/.local/share/flatpak/app/org.gimp.GIMP", 310'000'000,
                  {leftover(h + "/.var/app/org.gimp.GIMP", 22'000'000, LeftoverKind::container)}),
        installed("Obsidian", std::nullopt, h + "/Applications/Obsidian-1.4.16.AppImage", 120'000'000),
        installed("Calculator", QStringLiteral("com.acme.calculator"), "/Applications/Utilities/Calculator.app", 4'096),
    };
    // Each extra application gets its own index in name, identifier and path, and a size of
    // 1,000,000 - i, so no two are equal: i = 0 gives 1,000,000 and i = 299 gives 999,701.
    for (int i = 0; i < extraApps; ++i)
        r.apps.append(installed(QStringLiteral("App %1").arg(i), QStringLiteral("com.example.app%1").arg(i),
                                QStringLiteral("/Applications/App%1.app").arg(i), 1'000'000 - i));
    r.orphans = {orphan(h + "/Library/Preferences/com.gone.editor.plist", 65'536),
                 orphan(h + "/.config/com.old.tool.with.a.name.long.enough.to.be.cut.in.the.middle.conf", 12'288),
                 orphan(h + "/.var/app/com.github.someone.Gone", 48'000'000, LeftoverKind::container),
                 orphan(h + "/Library/Caches/com.gone.browser", 230'000'000, LeftoverKind::cache)};
    return r;
}

class UninstallerScreenTest : public ::testing::Test {
protected:
    // release(4) lets any scan still waiting on the gate return, which waitForDone needs; four is
    // the semaphore's maximum, and each test here leaves at most one scan blocked.
    void TearDown() override
    {
        release.release(4);
        EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
        Theme::setCurrent(AppPalette::aqua());
        Localizer::shared().set(AppLanguage::en);
    }

    // The scan lambda copies the result, so every call returns the same data however often the
    // view model rescans; gate points at the fixture's semaphore, which outlives the view model
    // because TearDown runs after the test body.
    std::unique_ptr<UninstallerViewModel> makeVm(UninstallerScanResult result, FakeRemover remover = {},
                                                 bool blocks = false)
    {
        auto *gate = &release;
        // The 0.5 progress is reported before any blocking, so a blocked scan still shows 50
        // percent; the scanning shot waits on exactly that value.
        UninstallerViewModel::Scan scan = [result, blocks, gate](const ProgressCallback &onProgress) {
            onProgress({0.5, QStringLiteral("Inspecting GNU Image Manipulation Program…")});
            if (blocks)
                gate->acquire();
            return result;
        };
        return std::make_unique<UninstallerViewModel>(UninstallerViewModel::Services{scan, remover.function()});
    }

    // Every post-scan state in these tests starts here: scan() returns at once and the results
    // phase arrives later, so the wait is what makes the lists ready.
    static void scanned(UninstallerViewModel &vm)
    {
        vm.scan();
        ASSERT_TRUE(waitUntil([&] { return vm.phase() == UninstallerViewModel::Phase::results; }));
    }

    // Looks up a QQuickItem by objectName anywhere under the scene root; the result is null when
    // no such item exists.
    static QQuickItem *find(const Scene &scene, const char *name)
    {
        return scene.root->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
    // Same lookup for non-visual objects, such as a dialog, that are not QQuickItems.
    static QObject *findObject(const Scene &scene, const char *name)
    {
        return scene.root->findChild<QObject *>(QString::fromLatin1(name));
    }

    // The results fade in when they appear; shots wait for it.
    static Scene show(UninstallerViewModel &vm)
    {
        // Loads the view with the view model handed over under the name vm, in a 1000 by 700
        // window.
        Scene scene = showScreen(QStringLiteral("UninstallerView.qml"), {{"vm", QVariant::fromValue(&vm)}}, 1000, 700);
        settle();
        return scene;
    }
    // Selection changes animate for a moment.
    static void settle() { EXPECT_TRUE(waitForAnimations()); }

    // Starts at zero, so a blocking scan waits until the test itself calls release().
    std::counting_semaphore<4> release{0};
};

// Each look runs five independent scenes (idle, scanning, selections with confirmation and notice,
// empty), each with its own view model and window destroyed at the end of its block; warnings from
// all of them are checked once per look.
TEST_F(UninstallerScreenTest, EveryStateInTwoThemesAndSpanish)
{
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        // The look's suffix keeps each theme and language in its own file.
        const QString png = look.suffix + QStringLiteral(".png");
        WarningCollector warnings;
        {
            auto vm = makeVm(sampleResult());
            Scene scene = show(*vm);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            EXPECT_TRUE(find(scene, "scanButton")->isVisible());
            grab(scene.window.get(), "uninstaller-idle" + png);
        }
        {
            // The third argument makes this scan block on the gate after reporting 0.5 progress.
            auto vm = makeVm(sampleResult(), {}, true);
            Scene scene = show(*vm);
            vm->scan();
            ASSERT_TRUE(waitUntil([&] { return vm->percent() == 50; }));
            settle();
            grab(scene.window.get(), "uninstaller-scanning" + png);
            // One permit lets the blocked scan return; waiting for the results keeps the view
            // model alive until the scan has finished, before the block destroys it.
            release.release();
            ASSERT_TRUE(waitUntil([&] { return vm->phase() == UninstallerViewModel::Phase::results; }));
        }
        {
            FakeRemover remover;
            const UninstallerScanResult result = sampleResult();
            // The remover leaves these two paths in place: the GIMP bundle and the first orphan,
            // so both removals below report a failure.
            remover.staying = {result.apps[1].url.toLocalFile(), result.orphans[0].url.toLocalFile()};
            auto vm = makeVm(result, remover);
            scanned(*vm);
            Scene scene = show(*vm);
            // Right after a scan nothing is selected: the action is off.
            EXPECT_FALSE(find(scene, "actionButton")->isEnabled());
            // Notes is expanded and ticked, then its container leftover alone is flipped, and GIMP
            // is ticked, so the shot shows an open card with mixed ticks.
            vm->toggleExpanded(result.apps[0].id.toString());
            vm->toggleApp(result.apps[0].id.toString());
            vm->toggleLeftover(result.apps[0].id.toString(), result.apps[0].leftovers[2].id.toString());
            vm->toggleApp(result.apps[1].id.toString());
            EXPECT_TRUE(find(scene, "actionButton")->isEnabled());
            settle();
            grab(scene.window.get(), "uninstaller-apps" + png);

            // The action button follows the current tab's selection: ticked applications do not
            // enable it on the orphans tab.
            vm->setTab(UninstallerViewModel::Tab::orphans);
            EXPECT_FALSE(find(scene, "actionButton")->isEnabled());
            // The first and last orphans are ticked; the first is one the remover keeps.
            vm->toggleOrphan(result.orphans[0].id.toString());
            vm->toggleOrphan(result.orphans[3].id.toString());
            EXPECT_TRUE(find(scene, "actionButton")->isEnabled());
            settle();
            grab(scene.window.get(), "uninstaller-orphans" + png);

            // The action asks first; nothing is removed until the user confirms.
            QMetaObject::invokeMethod(find(scene, "actionButton"), "clicked");
            ASSERT_TRUE(waitUntil([&] { return vm->isConfirmingOrphans(); }));
            ASSERT_TRUE(waitUntil([&] { return findObject(scene, "confirmDialog")->property("opened").toBool(); }));
            grab(scene.window.get(), "uninstaller-confirm" + png);
            EXPECT_TRUE(remover.calls->isEmpty());
            // Cancelled, then asked again: the question comes back.
            QMetaObject::invokeMethod(find(scene, "cancelRemoval"), "clicked");
            ASSERT_TRUE(waitUntil([&] { return !findObject(scene, "confirmDialog")->property("visible").toBool(); }));
            EXPECT_FALSE(vm->isConfirmingOrphans());
            QMetaObject::invokeMethod(find(scene, "actionButton"), "clicked");
            ASSERT_TRUE(waitUntil([&] { return findObject(scene, "confirmDialog")->property("opened").toBool(); }));
            EXPECT_TRUE(remover.calls->isEmpty());
            // Confirms through the view model rather than the dialog; of the two ticked orphans
            // one stays, so a notice appears and 4 - 1 = 3 orphans remain listed.
            vm->removeSelectedOrphans();
            ASSERT_TRUE(waitUntil([&] { return !vm->isRemoving() && !vm->notice().isEmpty(); }));
            ASSERT_TRUE(waitUntil([&] { return !findObject(scene, "confirmDialog")->property("visible").toBool(); }));
            EXPECT_EQ(vm->orphans()->count(), 3);

            // A removal that left an application in place shows the notice.
            vm->setTab(UninstallerViewModel::Tab::applications);
            // Notes and GIMP are still ticked from above and applications need no confirmation;
            // GIMP's bundle stays, so 4 - 1 = 3 applications remain and the notice shows.
            vm->removeSelectedApps();
            ASSERT_TRUE(waitUntil([&] { return !vm->isRemoving(); }));
            EXPECT_EQ(vm->apps()->count(), 3);
            EXPECT_TRUE(find(scene, "noticeBanner")->isVisible());
            settle();
            grab(scene.window.get(), "uninstaller-notice" + png);
            // The notice is not bound to a tab: it stays visible after the switch until
            // clearNotice().
            vm->setTab(UninstallerViewModel::Tab::orphans);
            EXPECT_TRUE(find(scene, "noticeBanner")->isVisible());
            vm->clearNotice();
            EXPECT_FALSE(find(scene, "noticeBanner")->isVisible());
        }
        {
            // An empty result: both tabs show their empty state and the action stays off.
            auto vm = makeVm({});
            scanned(*vm);
            Scene scene = show(*vm);
            EXPECT_TRUE(find(scene, "noAppsState")->isVisible());
            EXPECT_FALSE(find(scene, "actionButton")->isEnabled());
            grab(scene.window.get(), "uninstaller-empty" + png);
            vm->setTab(UninstallerViewModel::Tab::orphans);
            EXPECT_TRUE(find(scene, "noOrphansState")->isVisible());
            grab(scene.window.get(), "uninstaller-empty-orphans" + png);
        }
        EXPECT_TRUE(warnings.warnings().isEmpty()) << look.theme.toStdString() << look.suffix.toStdString() << ": "
                                                   << warnings.joined().toStdString();
    }
}

// An uninstall by keys that left the application in place: what could not
// be removed is heard, with the control that gets the keys or on its own.
TEST_F(UninstallerScreenTest, AFailedUninstallByKeysIsHeard)
{
    // Keyboard modality makes the screen behave as when driven from the keys; the scope guard
    // turns it off again even when an assertion ends the test early.
    WarningCollector warnings;
    InputModality::instance().setKeyboard(true);
    const auto restore = qScopeGuard([] { InputModality::instance().setKeyboard(false); });
    // Accessibility must be active for queryAccessibleInterface to give the texts read below.
    QAccessible::setActive(true);
    FakeRemover remover;
    const UninstallerScanResult result = sampleResult();
    // Only Notes's bundle stays, so the uninstall ends with a notice.
    remover.staying = {result.apps[0].url.toLocalFile()};
    auto vm = makeVm(result, remover);
    scanned(*vm);
    Scene scene = show(*vm);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickWindow *window = scene.window.get();
    window->requestActivate();
    vm->toggleApp(result.apps[0].id.toString());
    QQuickItem *action = find(scene, "actionButton");
    ASSERT_TRUE(action && action->isEnabled());
    // Space on the focused action button starts the removal straight away, since applications are
    // not confirmed.
    action->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !vm->isRemoving() && !vm->notice().isEmpty(); }));
    const QString notice = vm->notice();
    QQuickItem *said = find(scene, "noticeSaid");
    QString heard;
    // The notice counts as heard in either of two ways: it is part of the description of the item
    // holding active focus, or the visible noticeSaid item carries exactly its text; the loop
    // polls until one holds.
    EXPECT_TRUE(waitUntil([&] {
        QQuickItem *focused = window->activeFocusItem();
        // A missing or hidden focus item yields an empty string rather than a query on it.
        heard = focused && focused->isVisible()
                    ? QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Description) : QString();
        return heard.contains(notice) || (said && said->isVisible() && said->property("text").toString() == notice);
    })) << "heard: " << heard.toStdString();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(UninstallerScreenTest, ListCreatesOnlyTheCardsOnScreen)
{
    WarningCollector warnings;
    // 4 sample applications plus 300 extra ones give 304 cards to a list that shows only a
    // handful.
    auto vm = makeVm(sampleResult(300));
    scanned(*vm);
    Scene scene = show(*vm);
    // Grabbing the window makes it render, so the list has laid out its delegates before they are
    // counted.
    grab(scene.window.get());
    int cards = 0;
    // Walks the whole visual tree; QML types report a class name that begins with their
    // component's name, hence the prefix match.
    std::function<void(QQuickItem *)> count = [&](QQuickItem *item) {
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(QStringLiteral("UninstallerAppCard")))
            ++cards;
        for (QQuickItem *child : item->childItems())
            count(child);
    };
    count(scene.root);
    // At least one card must exist, and far fewer than 304, which shows the list creates only the
    // delegates in view.
    EXPECT_GT(cards, 0);
    EXPECT_LT(cards, 30);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral

namespace Nimbral {
namespace {

// An uninstall ends with a line that names what went and where, and the
// orphans are found again: a support file left behind by the removed
// application now has no application.
TEST_F(UninstallerScreenTest, AnUninstallSaysWhatWentWhereAndFindsTheOrphansAgain)
{
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        // The expected sentences below come in English and Spanish; the look's language chooses
        // which.
        const bool spanish = look.language == AppLanguage::es;
        WarningCollector warnings;
        const UninstallerScanResult first = sampleResult();
        // The Flatpak application's folder is there, as it is before its uninstall.
        ASSERT_TRUE(QDir().mkpath(first.apps[1].url.toLocalFile()));
        // Notes's container leftover; unticking it below keeps it on disk so the later scan can
        // list it as an orphan.
        const AppLeftover container = first.apps[0].leftovers[2];
        // Scanned again, Notes is gone and its container has no application.
        UninstallerScanResult later = first;
        later.apps.removeFirst();
        later.orphans.append(orphan(container.url.toLocalFile(), container.size, LeftoverKind::container));
        // The counter is shared through a pointer because the view model keeps its own copy of the
        // scan: the first call returns first and every later one returns later, so each rescan
        // after a removal sees Notes gone.
        auto scans = std::make_shared<std::atomic<int>>(0);
        UninstallerViewModel::Scan scan = [first, later, scans](const ProgressCallback &) {
            return scans->fetch_add(1) == 0 ? first : later;
        };
        FakeRemover remover;
        UninstallerViewModel vm(UninstallerViewModel::Services{scan, remover.function()});
        scanned(vm);
        Scene scene = show(vm);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        EXPECT_FALSE(find(scene, "doneLine")->isVisible());
        vm.toggleApp(first.apps[0].id.toString());
        vm.toggleLeftover(first.apps[0].id.toString(), container.id.toString());
        vm.removeSelectedApps();
        // Five orphans (the four sample ones plus the container) show that the removal was
        // followed by a rescan.
        ASSERT_TRUE(waitUntil([&] { return !vm.isRemoving() && vm.orphans()->count() == 5; }));
        const QString bytes = Localizer::shared().formatBytes(vm.lastFreed());
        // Notes's bundle 412,000,000 plus its cache 96,000,000, preferences 8,192 and saved state
        // 40,960 bytes; the unticked container's 1,200,000 bytes are not counted.
        EXPECT_EQ(vm.lastFreed(), 412'000'000 + 96'000'000 + 8'192 + 40'960);
        EXPECT_EQ(vm.doneLine(),
                  spanish ? QStringLiteral("Se desinstaló 1 aplicación (%1): Notes. La aplicación y los archivos de soporte "
                                           "eliminados con ella están en la papelera hasta que la vacíes.")
                                .arg(bytes)
                          : QStringLiteral("Uninstalled 1 application (%1): Notes. The application and the support files "
                                           "removed with it are in the Trash until you empty it.")
                                .arg(bytes));
        EXPECT_TRUE(find(scene, "doneLine")->isVisible());
        // Nothing stayed, so there is no failure notice beside the done line.
        EXPECT_TRUE(vm.notice().isEmpty());
        settle();
        grab(scene.window.get(), "uninstaller-done" + look.suffix + ".png");
        // The container is an orphan now.
        bool listed = false;
        // Orphan ids differ between scans, so the container is matched by its URL.
        for (const OrphanItem &o : vm.orphans()->orphans())
            listed = listed || o.url == container.url;
        EXPECT_TRUE(listed);
        vm.setTab(UninstallerViewModel::Tab::orphans);
        settle();
        grab(scene.window.get(), "uninstaller-done-orphans" + look.suffix + ".png");

        // A Flatpak application is uninstalled for good, and orphans removed
        // say so too.
        vm.setTab(UninstallerViewModel::Tab::applications);
        // With Notes removed, later's first application is GIMP; ticking it ticks its container
        // leftover too, which gives the "everything else removed" part of the line.
        vm.toggleApp(later.apps[0].id.toString());
        vm.removeSelectedApps();
        ASSERT_TRUE(waitUntil([&] { return !vm.isRemoving(); }));
        EXPECT_TRUE(vm.doneLine().endsWith(
            spanish ? QStringLiteral("Las aplicaciones Flatpak se desinstalaron definitivamente; todo lo demás que se "
                                     "eliminó está en la papelera hasta que la vacíes.")
                    : QStringLiteral("Flatpak applications were uninstalled for good; everything else removed is in the "
                                     "Trash until you empty it.")))
            << vm.doneLine().toStdString();
        // The removal triggers another rescan; letting it finish and its result be delivered
        // before ticking keeps a late result from replacing the list and dropping the ticks.
        ASSERT_TRUE(waitUntil([&] { return WorkerPools::scans()->activeThreadCount() == 0; }));
        QCoreApplication::processEvents();
        vm.setTab(UninstallerViewModel::Tab::orphans);
        for (const OrphanItem &o : vm.orphans()->orphans())
            vm.toggleOrphan(o.id.toString());
        // Orphans are removed only after being asked about, so the question is raised first and
        // then accepted at once.
        vm.askToRemoveOrphans();
        vm.removeSelectedOrphans();
        ASSERT_TRUE(waitUntil([&] { return !vm.isRemoving(); }));
        // All five ticked orphans go, since the remover keeps none here.
        EXPECT_EQ(vm.doneLine(), spanish ? QStringLiteral("5 elementos huérfanos (%1) se movieron a la papelera.")
                                               .arg(Localizer::shared().formatBytes(vm.lastFreed()))
                                         : QStringLiteral("5 orphaned items (%1) moved to the Trash.")
                                               .arg(Localizer::shared().formatBytes(vm.lastFreed())));
        settle();
        grab(scene.window.get(), "uninstaller-done-removed-orphans" + look.suffix + ".png");
        EXPECT_TRUE(warnings.warnings().isEmpty()) << look.suffix.toStdString() << ": " << warnings.joined().toStdString();
    }
}

} // namespace
} // namespace Nimbral

namespace Nimbral {
namespace {

// From the keys, a card reads its size, its support files with how many are
// ticked, and the screen's hint; Right opens it and says so; Down gives the
// keyboard to a support file, read by its name, its folder (short) and its
// size; Space ticks that row, which keeps the keyboard; Up goes back.
TEST_F(UninstallerScreenTest, ACardAndItsSupportFilesAreHeardFromTheKeys)
{
    // One case per language, with the identifier line, the card's description, the expansion
    // announcement and the support-file row as the screen reader should get them; 123 MB is the
    // application's 120,000,000 bytes plus the 3,000,000-byte leftover.
    const struct {
        AppLanguage language;
        QString identifier;
        QString cardSaid;
        QString opened;
        QString row;
    } cases[] = {
        {AppLanguage::en, QStringLiteral("Support files: 1"),
         QStringLiteral("123 MB, support files: 1, ticked for removal: 0\nTap an application to select it with its "
                        "support files (those found by name alone wait for your tick); open it to choose."),
         QStringLiteral("Obsidian expanded: support files: 1, ticked for removal: 0"),
         QStringLiteral("Preferences in ~/.config, 3 MB")},
        {AppLanguage::es, QStringLiteral("Archivos de soporte: 1"),
         QStringLiteral("123 MB, archivos de soporte: 1, marcados para eliminar: 0\nToca una aplicación para "
                        "seleccionarla con sus archivos (los hallados solo por el nombre esperan tu marca); ábrela "
                        "para elegir."),
         QStringLiteral("Obsidian desplegada: archivos de soporte: 1, marcados para eliminar: 0"),
         QStringLiteral("Preferencias en ~/.config, 3 MB")},
    };
    const QString h = TestEnvironment::home();
    for (const auto &c : cases) {
        // Names the failing case by its language.
        SCOPED_TRACE(toString(c.language).toStdString());
        Localizer::shared().set(c.language);
        WarningCollector warnings;
        AppLeftover settings = leftover(h + "/.config/obsidian", 3'000'000, LeftoverKind::preferences);
        // Found by its name alone: it waits for its own tick.
        settings.isSelected = false;
        UninstallerScanResult result;
        result.apps = {installed("Obsidian", std::nullopt, h + "/Applications/Obsidian-1.4.16.AppImage", 120'000'000,
                                 {settings})};
        auto vm = makeVm(result);
        scanned(*vm);
        // Without a bundle identifier, the identifier line holds only the support-file count.
        EXPECT_EQ(vm->apps()->data(vm->apps()->index(0), UninstallerAppsModel::IdentifierLineRole).toString(),
                  c.identifier);
        Scene scene = show(*vm);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickWindow *w = scene.window.get();
        QAccessible::setActive(true);
        // Focusing the list gives the active focus to its current card, which is the one inspected
        // below.
        find(scene, "appList")->forceActiveFocus(Qt::TabFocusReason);
        QQuickItem *card = w->activeFocusItem();
        ASSERT_TRUE(card);
        QAccessibleInterface *cardIface = QAccessible::queryAccessibleInterface(card);
        ASSERT_TRUE(cardIface);
        EXPECT_EQ(cardIface->text(QAccessible::Name), QStringLiteral("Obsidian"));
        EXPECT_EQ(cardIface->text(QAccessible::Description), c.cardSaid);

        // Right expands the card in the view model and fills its announcement item with the
        // expanded state.
        QTest::keyClick(w, Qt::Key_Right);
        EXPECT_TRUE(vm->apps()->apps().at(0).isExpanded);
        QObject *announcement = card->findChild<QObject *>(QStringLiteral("cardAnnouncement"));
        ASSERT_TRUE(announcement);
        EXPECT_EQ(announcement->property("text").toString(), c.opened);
        EXPECT_TRUE(announcement->property("visible").toBool());

        // Down moves the keyboard into the open card's first support-file row, a checkbox named by
        // the file's last path part with the home folder written as ~.
        QTest::keyClick(w, Qt::Key_Down);
        QQuickItem *row = w->activeFocusItem();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->objectName(), QStringLiteral("leftoverRow"));
        QAccessibleInterface *rowIface = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(rowIface);
        EXPECT_EQ(rowIface->role(), QAccessible::CheckBox);
        EXPECT_EQ(rowIface->text(QAccessible::Name), QStringLiteral("obsidian"));
        EXPECT_EQ(rowIface->text(QAccessible::Description), c.row);
        EXPECT_FALSE(rowIface->state().checked);

        // Space ticks the leftover in the view model, and the accessibility state follows.
        QTest::keyClick(w, Qt::Key_Space);
        EXPECT_TRUE(vm->apps()->apps().at(0).leftovers.at(0).isSelected);
        EXPECT_EQ(w->activeFocusItem(), row) << "the ticked row keeps the keyboard";
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(row)->state().checked);

        QTest::keyClick(w, Qt::Key_Up);
        EXPECT_EQ(w->activeFocusItem(), card);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    // The last case leaves Spanish active; the other tests expect English.
    Localizer::shared().set(AppLanguage::en);
}

} // namespace
} // namespace Nimbral
