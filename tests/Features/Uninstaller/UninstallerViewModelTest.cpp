/*
 * Unit tests of UninstallerViewModel and UninstallerAppsModel, without a window: scans run on the
 * shared scan pool and are awaited with waitUntil, and removals go through a FakeRemover whose
 * calls and staying set are inspected. They cover the phase and progress of a scan, a newer scan
 * winning over an older one, selection totals and how application ticks carry to leftovers,
 * removal with shared leftovers and partial failure, the done line and notice texts, the
 * confirmation needed before orphans go, and the identifier and icon-name helpers. The fixture's
 * gate can hold a scan; TearDown releases it and waits for the pool so no scan outlives its test.
 */
#include "UninstallerViewModel.h"

#include "Support/Localizer.h"
#include "Support/WorkerPools.h"

#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "UninstallerFakes.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QThreadPool>

#include <semaphore>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

class UninstallerViewModelTest : public ::testing::Test {
protected:
    // The expected texts are English; a test that switches language sets English back itself.
    void SetUp() override { Localizer::shared().set(AppLanguage::en); }
    void TearDown() override
    {
        // Eight permits cover every scan a test may have left waiting on the gate.
        gate.release(8);
        EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
    }

    // Notes has a shared leftover with its second copy; Tool has none.
    UninstallerScanResult sample()
    {
        const QString h = TestEnvironment::home();
        // Both Notes copies carry this leftover by value, so the two entries share one path and
        // size.
        shared = leftover(h + "/Library/Caches/com.acme.notes", 300);
        UninstallerScanResult r;
        r.apps = {installed("Notes", QStringLiteral("com.acme.notes"), "/Applications/Notes.app", 1000,
                            {shared, leftover(h + "/Library/Preferences/com.acme.notes.plist", 20, LeftoverKind::preferences)}),
                  installed("Notes", QStringLiteral("com.acme.notes"), h + "/Applications/Notes.app", 900, {shared}),
                  installed("Tool", std::nullopt, h + "/Applications/Tool.AppImage", 500)};
        // The second copy's leftover gets its own id while keeping the same URL, so a toggle by id
        // touches only one copy and the removal sees the path twice.
        r.apps[1].leftovers[0].id = QUuid::createUuid();
        // 70 + 30 = 100 bytes of orphans in total.
        r.orphans = {orphan(h + "/Library/Preferences/com.gone.a.plist", 70),
                     orphan(h + "/.config/com.gone.b.conf", 30)};
        return r;
    }

    // fixedScan returns result on every call; the helper waits for the results phase before
    // handing the view model over.
    std::unique_ptr<UninstallerViewModel> scanned(UninstallerScanResult result, FakeRemover remover = {})
    {
        auto vm = std::make_unique<UninstallerViewModel>(UninstallerViewModel::Services{fixedScan(result), remover.function()});
        vm->scan();
        EXPECT_TRUE(waitUntil([&] { return vm->phase() == UninstallerViewModel::Phase::results; }));
        return vm;
    }

    static QString idOf(const InstalledApp &app) { return app.id.toString(); }

    // Filled by sample(); holds the leftover the two Notes copies share.
    AppLeftover shared;
    // Starts at zero: a scan that acquires it waits until the test releases it.
    std::counting_semaphore<8> gate{0};
};

TEST_F(UninstallerViewModelTest, ScanGoesThroughItsPhasesAndKeepsTheLastProgress)
{
    // The scan is held until its first phase has been read: one that ends at
    // once would otherwise be over before scan() returns.
    auto *gatePtr = &gate;
    // The scan acquires the gate before producing its result, so the scanning phase is still
    // current when the checks right after scan() run.
    UninstallerViewModel vm(UninstallerViewModel::Services{
        [gatePtr, scan = fixedScan(sample())](const ProgressCallback &onProgress) {
            gatePtr->acquire();
            return scan(onProgress);
        },
        FakeRemover().function()});
    // Fatal mode aborts at the first model notification that breaks Qt's item-model rules,
    // including those sent when the results replace the rows.
    QAbstractItemModelTester appsTester(vm.apps(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester orphansTester(vm.orphans(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(vm.phase(), UninstallerViewModel::Phase::idle);
    EXPECT_EQ(vm.tab(), UninstallerViewModel::Tab::applications);
    vm.scan();
    EXPECT_EQ(vm.phase(), UninstallerViewModel::Phase::scanning);
    // A scan starts from the Preparing… status and zero progress before any report arrives.
    EXPECT_EQ(vm.statusText(), QStringLiteral("Preparing…"));
    EXPECT_EQ(vm.progress(), 0.0);
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == UninstallerViewModel::Phase::results; }));
    // Finishing sets progress to 1.0 and clears the status text.
    EXPECT_EQ(vm.progress(), 1.0);
    EXPECT_EQ(vm.percent(), 100);
    EXPECT_TRUE(vm.statusText().isEmpty());
    EXPECT_EQ(vm.apps()->count(), 3);
    EXPECT_EQ(vm.orphans()->count(), 2);
    // Orphans wait for the user's tick; nothing is selected.
    EXPECT_FALSE(vm.hasSelectedApp());
    EXPECT_FALSE(vm.hasSelectedOrphan());
    EXPECT_EQ(vm.selectedAppsBytes(), 0);
    // The orphan total counts every orphan, ticked or not: 70 + 30.
    EXPECT_EQ(vm.orphanTotalBytes(), 100);
    EXPECT_EQ(UninstallerViewModel::toString(UninstallerViewModel::Tab::orphans), QStringLiteral("Orphaned Files"));
}

TEST_F(UninstallerViewModelTest, ANewerScanSupersedesAnOlderOne)
{
    // The older scan returns a single application, the newer one three, so the count shows which
    // result was applied.
    UninstallerScanResult old = sample();
    old.apps.resize(1);
    UninstallerScanResult fresh = sample();
    std::atomic<int> calls{0};
    auto *gatePtr = &gate;
    UninstallerViewModel vm(UninstallerViewModel::Services{
        [&, old, fresh, gatePtr](const ProgressCallback &onProgress) {
            // Only the first call reports progress and blocks; the second returns fresh at once.
            if (calls.fetch_add(1) == 0) {
                onProgress({0.42, QStringLiteral("old scan")});
                gatePtr->acquire();
                return old;
            }
            return fresh;
        },
        FakeRemover().function()});
    vm.scan();
    // The second scan starts only after the first is running and blocked on the gate.
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == UninstallerViewModel::Phase::results; }));
    EXPECT_EQ(vm.apps()->count(), 3);
    // Releasing the gate lets the old scan finish after the new result is already shown.
    gate.release();
    EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
    // Two rounds of events deliver anything the old scan still had queued; none of it may change
    // the list, status or progress.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(vm.apps()->count(), 3);
    EXPECT_NE(vm.statusText(), QStringLiteral("old scan"));
    EXPECT_NE(vm.progress(), 0.42);
}

TEST_F(UninstallerViewModelTest, SelectionTotals)
{
    auto vm = scanned(sample());
    const QList<InstalledApp> apps = vm->apps()->apps();
    // Leftovers of an application that is not selected count for nothing.
    vm->toggleLeftover(idOf(apps[0]), apps[0].leftovers[1].id.toString());
    EXPECT_EQ(vm->selectedAppsBytes(), 0);
    EXPECT_FALSE(vm->hasSelectedApp());

    // Ticking the application ticks all its leftovers, including the one flipped above: 1000 + 300
    // + 20 = 1320.
    vm->toggleApp(idOf(apps[0]));
    EXPECT_TRUE(vm->apps()->apps()[0].isSelected);
    for (const AppLeftover &l : vm->apps()->apps()[0].leftovers)
        EXPECT_TRUE(l.isSelected);
    EXPECT_EQ(vm->selectedAppsBytes(), 1000 + 300 + 20);

    // A leftover flips alone; the application keeps its own tick.
    vm->toggleLeftover(idOf(apps[0]), apps[0].leftovers[0].id.toString());
    EXPECT_TRUE(vm->apps()->apps()[0].isSelected);
    EXPECT_EQ(vm->selectedAppsBytes(), 1000 + 20);

    vm->toggleApp(idOf(apps[0]));
    EXPECT_FALSE(vm->apps()->apps()[0].isSelected);
    for (const AppLeftover &l : vm->apps()->apps()[0].leftovers)
        EXPECT_FALSE(l.isSelected);

    // Unknown ids change nothing.
    QSignalSpy changed(vm.get(), &UninstallerViewModel::selectionChanged);
    // An unknown UUID, a string that is no UUID, and an unknown leftover id of a known application
    // each leave the selection and its signal alone.
    vm->toggleApp(QUuid::createUuid().toString());
    vm->toggleOrphan(QStringLiteral("not an id"));
    vm->toggleLeftover(idOf(apps[0]), QUuid::createUuid().toString());
    EXPECT_EQ(changed.count(), 0);

    vm->toggleOrphan(vm->orphans()->orphans()[1].id.toString());
    EXPECT_EQ(vm->selectedOrphanBytes(), 30);
    // Expanding works on an application with no leftovers as well.
    vm->toggleExpanded(idOf(apps[2]));
    EXPECT_TRUE(vm->apps()->apps()[2].isExpanded);
}

TEST_F(UninstallerViewModelTest, TickingAnApplicationLeavesWhatMatchedByNameAloneToTheUser)
{
    const QString h = TestEnvironment::home();
    UninstallerScanResult r = sample();
    // A leftover that comes from the scan unticked is treated as found by name alone.
    AppLeftover byName = leftover(h + "/.config/tool", 40, LeftoverKind::preferences);
    byName.isSelected = false;
    r.apps[2].leftovers = {byName, leftover(h + "/.cache/com.acme.tool", 10)};
    auto vm = scanned(r);
    const QString tool = idOf(r.apps[2]);
    const auto ticks = [&] {
        QList<bool> out;
        for (const AppLeftover &l : vm->apps()->apps()[2].leftovers)
            out.append(l.isSelected);
        return out;
    };

    // Ticking Tool ticks only the cache: 500 + 10 = 510.
    vm->toggleApp(tool);
    EXPECT_EQ(ticks(), QList<bool>({false, true}));
    EXPECT_EQ(vm->selectedAppsBytes(), 500 + 10);
    // Ticking the by-name file by hand adds its 40 bytes: 550.
    vm->toggleLeftover(tool, byName.id.toString());
    EXPECT_EQ(vm->selectedAppsBytes(), 500 + 40 + 10);
    // Unticking the application clears both ticks; ticking it again restores only the cache, not
    // the hand-made tick.
    vm->toggleApp(tool);
    EXPECT_EQ(ticks(), QList<bool>({false, false}));
    vm->toggleApp(tool);
    EXPECT_EQ(ticks(), QList<bool>({false, true}));
}

TEST_F(UninstallerViewModelTest, RemovingApplicationsPrunesSharedLeftoversAndCountsWhatStayed)
{
    FakeRemover remover;
    const UninstallerScanResult r = sample();
    // The second copy's bundle stays, and so does the first copy's preferences file.
    remover.staying = {r.apps[1].url.toLocalFile(), r.apps[0].leftovers[1].url.toLocalFile()};
    auto vm = scanned(r, remover);

    // With nothing ticked, the remover is not called and no notice is set.
    vm->removeSelectedApps(); // nothing selected: no call at all
    EXPECT_TRUE(remover.calls->isEmpty());
    EXPECT_TRUE(vm->notice().isEmpty());

    vm->toggleApp(idOf(r.apps[0]));
    vm->toggleApp(idOf(r.apps[1]));
    vm->removeSelectedApps();
    ASSERT_TRUE(waitUntil([&] { return !vm->isRemoving(); }));
    ASSERT_EQ(remover.calls->size(), 1);
    QStringList asked;
    // section('/', -2) keeps the last two path parts, enough to tell the items apart.
    for (const AppRemover::Item &i : remover.calls->first())
        asked.append(i.url.toLocalFile().section(QLatin1Char('/'), -2));
    // One call holds each application followed by its ticked leftovers, in list order; the shared
    // cache appears once for each copy.
    EXPECT_EQ(asked, QStringList({"Applications/Notes.app", "Caches/com.acme.notes", "Preferences/com.acme.notes.plist",
                                  "Applications/Notes.app", "Caches/com.acme.notes"}));

    // Removed: the first bundle (1000) and the shared cache (300); the preferences file (20) and
    // the second bundle (900) stayed.
    EXPECT_EQ(vm->lastFreed(), 1000 + 300);
    ASSERT_EQ(vm->apps()->count(), 2);
    const InstalledApp &left = vm->apps()->apps()[0];
    EXPECT_EQ(left.url, r.apps[1].url);
    EXPECT_TRUE(left.isSelected);         // still listed and ticked, to try again
    EXPECT_TRUE(left.leftovers.isEmpty()); // its shared leftover went with the other copy
    // One application stayed, and one ticked leftover of the removed one.
    EXPECT_EQ(vm->notice(), QStringLiteral("Could not remove 1 of the selected applications; nothing else of them "
                                           "was touched. Support files of removed applications still in place: 1."));
    vm->clearNotice();
    EXPECT_TRUE(vm->notice().isEmpty());
}

// The done line names support files only when some went with the
// application, and the Trash only when something went there.
TEST_F(UninstallerViewModelTest, TheDoneLineNamesOnlyWhatWent)
{
    const QString h = TestEnvironment::home();
    // GIMP's Flatpak folder is created before the cases run.
    ASSERT_TRUE(QDir().mkpath(h + "/.local/share/flatpak/app/org.gimp.GIMP"));
    struct Case {
        const char *what;
        InstalledApp app;
        bool untickLeftovers;
        bool leftoversStay;
        QString tail;
    };
    const InstalledApp notes = installed("Notes", QStringLiteral("com.acme.notes"), "/Applications/Notes.app", 1000,
                                         {leftover(h + "/Library/Caches/com.acme.notes", 300)});
    const InstalledApp gimp = installed("GIMP", QStringLiteral("org.gimp.GIMP"), h + "/.local/share/flatpak/app/org.gimp.GIMP",
                                        1000, {leftover(h + "/.var/app/org.gimp.GIMP", 300, LeftoverKind::container)});
    const QString withFiles = QStringLiteral("The application and the support files removed with it are in the Trash until you empty it.");
    const QString alone = QStringLiteral("The application is in the Trash until you empty it.");
    // Each case removes one application; the tail varies with whether leftovers were ticked,
    // whether they went, and whether it is a Flatpak.
    const QList<Case> cases{
        {"without leftovers", installed("Tool", std::nullopt, h + "/Applications/Tool.AppImage", 500), false, false, alone},
        {"with its leftovers", notes, false, false, withFiles},
        {"its leftovers unticked", notes, true, false, alone},
        {"its leftovers stayed", notes, false, true, alone},
        {"a Flatpak with its leftovers", gimp, false, false,
         QStringLiteral("Flatpak applications were uninstalled for good; everything else removed is in the Trash until you empty it.")},
        {"a Flatpak alone", gimp, true, false, QStringLiteral("Flatpak applications were uninstalled for good.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UninstallerScanResult r;
        r.apps = {c.app};
        FakeRemover remover;
        if (c.leftoversStay) {
            for (const AppLeftover &l : c.app.leftovers)
                remover.staying.insert(l.url.toLocalFile());
        }
        auto vm = scanned(r, remover);
        vm->toggleApp(idOf(c.app));
        // Toggling each leftover after the application tick unticks it, so the application goes
        // alone.
        if (c.untickLeftovers) {
            for (const AppLeftover &l : c.app.leftovers)
                vm->toggleLeftover(idOf(c.app), l.id.toString());
        }
        vm->removeSelectedApps();
        ASSERT_TRUE(waitUntil([&] { return !vm->isRemoving(); }));
        EXPECT_TRUE(vm->doneLine().startsWith(QStringLiteral("Uninstalled 1 application (")))
            << vm->doneLine().toStdString();
        EXPECT_TRUE(vm->doneLine().endsWith(QStringLiteral("): ") + c.app.name + QStringLiteral(". ") + c.tail))
            << vm->doneLine().toStdString();
    }
}

TEST_F(UninstallerViewModelTest, OrphansGoOnlyAfterTheUserConfirmedCountAndSize)
{
    FakeRemover remover;
    const UninstallerScanResult r = sample();
    // The second orphan (30 bytes) stays in place.
    remover.staying = {r.orphans[1].url.toLocalFile()};
    auto vm = scanned(r, remover);

    vm->askToRemoveOrphans(); // nothing ticked: nothing to ask
    EXPECT_FALSE(vm->isConfirmingOrphans());
    for (const OrphanItem &o : r.orphans)
        vm->toggleOrphan(o.id.toString());

    vm->removeSelectedOrphans(); // not asked yet
    EXPECT_TRUE(remover.calls->isEmpty());

    QSignalSpy asked(vm.get(), &UninstallerViewModel::confirmationChanged);
    vm->askToRemoveOrphans();
    EXPECT_TRUE(vm->isConfirmingOrphans());
    // Two ticked orphans totalling 70 + 30 = 100 bytes.
    EXPECT_EQ(vm->confirmCount(), 2);
    EXPECT_EQ(vm->confirmBytesNumber(), 100.0);
    vm->cancelOrphanRemoval();
    EXPECT_FALSE(vm->isConfirmingOrphans());
    // After a cancel the earlier question no longer counts: removing does nothing.
    vm->removeSelectedOrphans();
    EXPECT_TRUE(remover.calls->isEmpty());

    vm->askToRemoveOrphans();
    vm->removeSelectedOrphans();
    EXPECT_FALSE(vm->isConfirmingOrphans());
    ASSERT_TRUE(waitUntil([&] { return !vm->isRemoving(); }));
    ASSERT_EQ(remover.calls->size(), 1);
    EXPECT_EQ(remover.calls->first().size(), 2);
    // Only the 70-byte orphan went; the one that stayed is still listed and ticked for another
    // try.
    EXPECT_EQ(vm->lastFreed(), 70);
    ASSERT_EQ(vm->orphans()->count(), 1);
    EXPECT_EQ(vm->orphans()->orphans()[0].url, r.orphans[1].url);
    EXPECT_TRUE(vm->orphans()->orphans()[0].isSelected);
    EXPECT_EQ(vm->notice(), QStringLiteral("Could not remove 1 of the selected items; they are still listed."));
    // Asking, cancelling, asking again and removing each change the confirmation state, so at
    // least four signals.
    EXPECT_GE(asked.count(), 4);
}

// The question names what it moves: the first five orphans asked about, in
// the list's order and each on one line, then how many more, in the
// interface's language; orphans left unticked are not named.
TEST_F(UninstallerViewModelTest, TheQuestionNamesTheOrphansItMoves)
{
    const QString h = TestEnvironment::home();
    const struct {
        const char *name;
        AppLanguage language;
        int count;
        QStringList names;
        QString more;
    } cases[] = {
        {"one", AppLanguage::en, 1, {"gone-1.conf"}, {}},
        {"five", AppLanguage::en, 5, {"gone-1.conf", "gone-2.conf", "gone-3.conf", "gone-4.conf", "gone-5.conf"}, {}},
        {"six", AppLanguage::en, 6, {"gone-1.conf", "gone-2.conf", "gone-3.conf", "gone-4.conf", "gone-5.conf"},
         QStringLiteral("and 1 more")},
        {"nine in Spanish", AppLanguage::es, 9,
         {"gone-1.conf", "gone-2.conf", "gone-3.conf", "gone-4.conf", "gone-5.conf"}, QStringLiteral("y 4 más")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Localizer::shared().set(c.language);
        UninstallerScanResult r;
        // Orphan i gets 1000 - i bytes, e.g. gone-1 has 999 and gone-9 has 991.
        for (int i = 1; i <= c.count; ++i)
            r.orphans.append(orphan(h + QStringLiteral("/.config/gone-%1.conf").arg(i), 1000 - i));
        // One more that is not ticked.
        r.orphans.append(orphan(h + QStringLiteral("/.config/kept.conf"), 1));
        auto vm = scanned(r);
        // Only the first count orphans are ticked; kept.conf never is.
        for (int i = 0; i < c.count; ++i)
            vm->toggleOrphan(vm->orphans()->orphans()[i].id.toString());
        vm->askToRemoveOrphans();
        ASSERT_TRUE(vm->isConfirmingOrphans());
        EXPECT_EQ(vm->confirmNames(), c.names);
        // More than five names leaves the rest as a count: six gives "and 1 more", nine in Spanish
        // "y 4 más"; five or fewer give an empty string.
        EXPECT_EQ(vm->confirmMore(), c.more);
    }
    Localizer::shared().set(AppLanguage::en);

    // A line break in a name does not pass for a second name.
    UninstallerScanResult odd;
    odd.orphans = {orphan(h + QStringLiteral("/.config/two\nlines.conf"), 10)};
    auto vm = scanned(odd);
    vm->toggleOrphan(vm->orphans()->orphans()[0].id.toString());
    vm->askToRemoveOrphans();
    // The line break in the file name is shown as U+FFFD, so the name stays one entry.
    EXPECT_EQ(vm->confirmNames(), QStringList{QStringLiteral("two\uFFFDlines.conf")});
}

TEST_F(UninstallerViewModelTest, AScanWhileAskingDropsTheQuestion)
{
    auto vm = scanned(sample());
    vm->toggleOrphan(vm->orphans()->orphans()[0].id.toString());
    vm->askToRemoveOrphans();
    ASSERT_TRUE(vm->isConfirmingOrphans());
    // Rescanning while the question is open drops it, so the remove call after it does nothing and
    // both orphans remain.
    vm->scan();
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == UninstallerViewModel::Phase::results; }));
    EXPECT_FALSE(vm->isConfirmingOrphans());
    vm->removeSelectedOrphans();
    EXPECT_EQ(vm->orphans()->count(), 2);
}

TEST_F(UninstallerViewModelTest, IdentifierLines)
{
    const QString h = TestEnvironment::home();
    const QList<AppLeftover> three{leftover(h + "/a", 1), leftover(h + "/b", 1), leftover(h + "/c", 1)};
    // The bundle identifier alone, "Application" when there is neither identifier nor leftover,
    // the support-file count alone, or both joined with " · ".
    EXPECT_EQ(UninstallerAppsModel::identifierLine(installed("A", QStringLiteral("com.a.b"), "/x.app", 1)), "com.a.b");
    EXPECT_EQ(UninstallerAppsModel::identifierLine(installed("A", std::nullopt, "/x.app", 1)), "Application");
    EXPECT_EQ(UninstallerAppsModel::identifierLine(installed("A", std::nullopt, "/x.app", 1, three)), "Support files: 3");
    EXPECT_EQ(UninstallerAppsModel::identifierLine(installed("A", QStringLiteral("com.a.b"), "/x.app", 1, three)),
              "Support files: 3 · com.a.b");
    const QString flatpak = h + "/.local/share/flatpak/app/org.gimp.GIMP";
    // A Flatpak application gets its bundle identifier as icon theme name; an .app bundle with an
    // identifier gets an empty one.
    EXPECT_EQ(UninstallerAppsModel::iconThemeName(installed("GIMP", QStringLiteral("org.gimp.GIMP"), flatpak, 1)),
              "org.gimp.GIMP");
    EXPECT_EQ(UninstallerAppsModel::iconThemeName(installed("N", QStringLiteral("com.a.b"), "/Applications/N.app", 1)),
              "");
}

} // namespace
} // namespace Nimbral
