/*
 * Drives the duplicate finder's view model through whole scan-and-remove runs and checks what it
 * reports. Each test builds a DuplicatesViewModel from a Services bundle whose scan and clean
 * functions are either fakes or the real defaults on a sandboxed home. A typical run calls scan()
 * and waits for the results phase, toggles selection or expansion, then calls clean() and waits
 * for done, checking groups, byte figures, counts and the row model. Fakes record their input
 * through shared pointers, so the test can still read it after the view model has copied the
 * lambdas. Tests that hold a worker on a semaphore check what shows mid-run and that late results
 * from replaced or destroyed runs are dropped.
 */
#include "DuplicatesViewModel.h"

#include "Scanning/DuplicateScanner.h"
#include "Support/WorkerPools.h"

#include "FixtureTree.h"
#include "QtPrinters.h"
#include "Support/FS.h"
#include "Support/Localizer.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtConcurrent>

#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <semaphore>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral {
namespace {

using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;
using Nimbral::Test::waitUntil;

// Joins the relative path to the sandbox home with one slash, so "a/x" becomes <home>/a/x;
// pathsOf() strips the same prefix back off.
QUrl homeFile(const QString &relative)
{
    return QUrl::fromLocalFile(TestEnvironment::home() + "/" + relative);
}

// One group as the scanner hands it over: the first copy unselected, the
// others selected, all of `size` bytes.
DuplicateGroup group(qint64 size, const QStringList &paths)
{
    // Group and file identifiers are fresh on every call, so describe() can tell a group handed
    // over untouched from one rebuilt with new ids.
    DuplicateGroup g{QUuid::createUuid(), size, {}, false};
    for (const QString &path : paths) {
        const QUrl url = homeFile(path);
        // `!g.files.isEmpty()` is false only for the first file appended, so three paths come out
        // unselected, selected, selected. The name is the URL's last segment ("Documents/a.mov"
        // gives "a.mov") and the modified time stays null.
        g.files.append({QUuid::createUuid(), url, url.fileName(), size, QDateTime(), !g.files.isEmpty()});
    }
    return g;
}

// What a fake scanner was asked.
struct ScanCall {
    QUrl root;
    // Zero until a scan call records the bytes it was given.
    qint64 minBytes = 0;
};

// A scanner that answers with fixed groups after optional progress reports.
struct FixedScanner {
    QList<DuplicateGroup> answer;
    QList<ScanProgress> reports;
    // Shared so that every copy of the lambda and the test's own FixedScanner append to and read
    // one list.
    std::shared_ptr<QList<ScanCall>> calls = std::make_shared<QList<ScanCall>>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();

    DuplicatesViewModel::Scan function() const
    {
        // answer and reports are copied in when function() is called, so editing them afterwards
        // does not reach a view model already built. The call is recorded synchronously, before
        // any worker starts, so the list is complete as soon as scan() returns.
        return [answer = answer, reports = reports, calls = calls, mutex = mutex](const QUrl &root, qint64 minBytes,
                                                                                   ProgressCallback onProgress) {
            {
                std::lock_guard lock(*mutex);
                calls->append({root, minBytes});
            }
            // Runs on the scans pool, which TearDown drains. onProgress is called from that worker
            // thread, once per report in order, before the groups are returned.
            return QtConcurrent::run(WorkerPools::scans(), [answer, reports, onProgress] {
                for (const ScanProgress &p : reports)
                    onProgress(p);
                return DuplicateScanResult{.groups = answer};
            });
        };
    }
};

// A cleaner that reports the given outcome for what it is handed: listed
// failures fail, listed refusals are refused, listed vanished files are passed
// over, and everything else is freed.
struct FakeCleaner {
    QList<QUrl> failing;
    QList<QUrl> refusing;
    QList<QUrl> vanished;
    // Overwritten on each clean call, so it holds only the items of the latest removal.
    std::shared_ptr<QList<CleanableItem>> received = std::make_shared<QList<CleanableItem>>();

    DuplicatesViewModel::Clean function() const
    {
        // Copies the cleaner; only the shared `received` list is written through, so the test's
        // FakeCleaner sees what was handed over.
        return [*this](const QList<CleanableItem> &items, CleanProgressCallback onProgress) {
            *received = items;
            CleanResult result;
            for (qsizetype i = 0; i < items.size(); ++i) {
                const CleanableItem &item = items.at(i);
                // Checked in this order, so a URL listed as both failing and refusing counts only
                // as failed. A vanished URL lands in no list and frees nothing.
                if (failing.contains(item.url))
                    result.failed.append(item.url);
                else if (refusing.contains(item.url))
                    result.rejected.append(item.url);
                else if (!vanished.contains(item.url)) {
                    result.freedBytes += item.size;
                    ++result.deletedCount;
                }
                // Reports the fraction done after each item, e.g. 0.25, 0.5, 0.75 and 1.0 for four
                // items. It is skipped when no callback was passed.
                if (onProgress)
                    onProgress(double(i + 1) / double(items.size()), item.name);
            }
            // Already finished, so the clean completes without a worker thread; the view model
            // still gets the result through a future.
            return QtFuture::makeReadyFuture(result);
        };
    }
};

// Starts from the defaults so any member not replaced keeps its real behaviour. clean is replaced
// only when non-empty, so tests that pass just a scan keep the default cleaner. Every bundle built
// here sets pickUpMs to 5.
DuplicatesViewModel::Services services(DuplicatesViewModel::Scan scan, DuplicatesViewModel::Clean clean = {})
{
    DuplicatesViewModel::Services s = DuplicatesViewModel::defaultServices();
    s.scan = std::move(scan);
    if (clean)
        s.clean = std::move(clean);
    s.pickUpMs = 5;
    return s;
}

QStringList pathsOf(const DuplicateGroup &g)
{
    QStringList paths;
    for (const DuplicateFile &f : g.files)
        paths.append(f.url.toLocalFile().mid(TestEnvironment::home().size() + 1));
    return paths;
}

// Groups compared by identity, order and copies with their selection.
QStringList describe(const QList<DuplicateGroup> &groups)
{
    QStringList lines;
    for (const DuplicateGroup &g : groups) {
        // One line per group: id, size, then each file's id, URL and "+" or "-" for selection,
        // plus " open" when expanded. Two lists therefore compare equal only when ids, order,
        // URLs, selection and expansion all match.
        QString line = g.id.toString() + QLatin1Char(' ') + QString::number(g.size);
        for (const DuplicateFile &f : g.files)
            line += QLatin1Char(' ') + f.id.toString() + f.url.toString() + (f.isSelected ? "+" : "-");
        lines.append(line + (g.isExpanded ? " open" : ""));
    }
    return lines;
}

// Selection flags in file order, e.g. {false, true, true} for a group as the scanner hands it
// over.
QList<bool> selectionOf(const DuplicateGroup &g)
{
    QList<bool> flags;
    for (const DuplicateFile &f : g.files)
        flags.append(f.isSelected);
    return flags;
}

void scanAndWait(DuplicatesViewModel &vm)
{
    vm.scan();
    // An ASSERT inside a void helper returns only from the helper, so on a timeout the failure is
    // recorded but the calling test runs on.
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == DuplicatesViewModel::Phase::results; }));
}

void cleanAndWait(DuplicatesViewModel &vm)
{
    vm.clean();
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == DuplicatesViewModel::Phase::done; }));
}

class DuplicatesViewModelTest : public ::testing::Test {
protected:
    // Gives every test an empty sandbox home, so files from one test are never scanned in the
    // next.
    void SetUp() override { TestEnvironment::reset(); }
    void TearDown() override
    {
        // Waits up to 60 s for each pool, so no task started by one test is still running when the
        // next begins.
        EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
        EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
    }
};

// A real scan of more groups than the list holds: the list keeps the
// largest, and the view model still knows how many groups were found and
// what they waste in all, also after a removal from the list. At the limit
// exactly nothing is left out.
TEST_F(DuplicatesViewModelTest, AScanOfMoreGroupsThanItListsCountsThemAll)
{
    const int limit = DuplicateScanner::maxGroups;
    // Two rounds: three groups over the limit, then exactly at it.
    for (const int groups : {limit + 3, limit}) {
        SCOPED_TRACE(groups);
        // Reset per round so the first round's files are not scanned again in the second.
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        // Group k: two copies of k bytes, so each wastes what a copy holds
        // on the disk.
        qint64 wasted = 0;
        for (int k = 1; k <= groups; ++k) {
            // Group k is two copies of k bytes of one letter, so every group has a different size
            // and no two groups match. For example, k = 27 gives 27 bytes of 'b'.
            const QByteArray content(k, char('a' + k % 26));
            home.fileWithContent(QStringLiteral("Dups/a%1.bin").arg(k), content);
            // Only the b copy is added, because keeping one copy of a pair leaves exactly one as
            // waste.
            wasted += FS::size(
                QUrl::fromLocalFile(home.fileWithContent(QStringLiteral("Dups/b%1.bin").arg(k), content)));
        }
        FakeCleaner cleaner;
        // Real default scanner, fake cleaner: the cleaner reports every selected copy freed
        // without deleting anything on the disk.
        DuplicatesViewModel vm(services(DuplicatesViewModel::defaultServices().scan, cleaner.function()));
        vm.setScanRoot(homeFile(QStringLiteral("Dups")));
        // Zero so that even the one-byte group is scanned.
        vm.setMinSizeMB(0);
        scanAndWait(vm);
        ASSERT_EQ(vm.groupCount(), limit);
        EXPECT_EQ(vm.foundGroupCount(), groups);
        EXPECT_EQ(vm.foundWasted(), wasted);
        // The list's figure is what its own groups waste; the rest is left out.
        qint64 listed = 0;
        for (const DuplicateGroup &group : vm.groups())
            listed += group.wastedBytes();
        EXPECT_EQ(vm.totalWasted(), listed);
        // With limit + 3 groups the three smallest are left off the list, so its total is below
        // the found total. At exactly the limit the two are equal.
        EXPECT_EQ(listed == wasted, groups == limit);
        // The list's first group is the largest, so its waste is what the single removal below
        // should take off the found total.
        const qint64 firstWaste = vm.groups().first().wastedBytes();

        // Only the largest group's copy goes: it leaves the list and the count.
        for (const DuplicateGroup &group : vm.groups()) {
            for (const DuplicateFile &file : group.files) {
                // The scanner selects the second copy of each group, so deselecting every selected
                // copy outside the first group leaves just one copy selected.
                if (file.isSelected && group.id != vm.groups().first().id)
                    vm.toggleFile(group.id.toString(), file.id.toString());
            }
        }
        cleanAndWait(vm);
        // The first group falls to one copy and drops off the list, so the list, the found count
        // and the found waste each lose exactly that group.
        EXPECT_EQ(vm.groupCount(), limit - 1);
        EXPECT_EQ(vm.foundGroupCount(), groups - 1);
        EXPECT_EQ(vm.foundWasted(), wasted - firstWaste);
        // reset() clears the found figures as well as the list.
        vm.reset();
        EXPECT_EQ(vm.foundGroupCount(), 0);
        EXPECT_EQ(vm.foundWasted(), 0);
    }
}

TEST_F(DuplicatesViewModelTest, StartsIdleAtHomeWithOneMegabyteAndScansNothing)
{
    FixedScanner scanner;
    DuplicatesViewModel vm(services(scanner.function()));
    EXPECT_EQ(vm.phase(), DuplicatesViewModel::Phase::idle);
    EXPECT_EQ(vm.minSizeMB(), 1.0);
    EXPECT_EQ(vm.scanRoot(), QUrl::fromLocalFile(QDir::homePath()));
    // Read as every other place reads a path in the home folder.
    EXPECT_EQ(vm.scanRootPath(), QStringLiteral("~"));
    EXPECT_EQ(vm.groupCount(), 0);
    EXPECT_EQ(vm.totalWasted(), 0);
    EXPECT_EQ(vm.selectedBytes(), 0);
    EXPECT_EQ(vm.lastFreed(), 0);
    // Gives any queued work a chance to run; calls staying empty shows that building the view
    // model does not start a scan.
    QCoreApplication::processEvents();
    EXPECT_TRUE(scanner.calls->isEmpty());
}

TEST_F(DuplicatesViewModelTest, MinimumSizeReachesTheScannerAsDecimalBytesWithOddValuesMadeSafe)
{
    // Megabytes are decimal, so 37.9 becomes 37'900'000 bytes. Negative values, NaN and negative
    // infinity become 0, and positive infinity becomes qint64's maximum.
    const struct {
        double mb;
        qint64 bytes;
    } cases[] = {
        {1, 1'000'000},
        {500, 500'000'000},
        {37.9, 37'900'000},
        {-3, 0},
        {std::nan(""), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        // Nothing is that large: the scan finds nothing.
        {std::numeric_limits<double>::infinity(), std::numeric_limits<qint64>::max()},
    };
    for (const auto &c : cases) {
        // A fresh scanner and view model per case, so `calls` holds only this case's scan.
        FixedScanner scanner;
        DuplicatesViewModel vm(services(scanner.function()));
        vm.setMinSizeMB(c.mb);
        scanAndWait(vm);
        ASSERT_EQ(scanner.calls->size(), 1);
        EXPECT_EQ(scanner.calls->first().minBytes, c.bytes) << c.mb;
        EXPECT_EQ(scanner.calls->first().root, vm.scanRoot());
    }
}

TEST_F(DuplicatesViewModelTest, ScanShowsPreparingThenTheScannersWordsThenItsGroupsUntouched)
{
    FixedScanner scanner;
    scanner.answer = {group(5'000'000, {"Documents/a.mov", "Movies/a.mov", "Desktop/old/a.mov"}),
                      group(2'000'000, {"Documents/b.pdf", "Downloads/b.pdf"})};
    // `release` holds the worker after it reports; `reported` tells the test the report has been
    // sent.
    std::binary_semaphore release(0);
    std::binary_semaphore reported(0);
    // Captures the scanner by reference, so the groups it returns are the ones describe() compares
    // against below.
    DuplicatesViewModel::Scan scan = [&](const QUrl &, qint64, ProgressCallback onProgress) {
        return QtConcurrent::run(WorkerPools::scans(), [&, onProgress] {
            onProgress({0.3, QStringLiteral("Comparing files…")});
            reported.release();
            release.acquire();
            return DuplicateScanResult{.groups = scanner.answer};
        });
    };
    DuplicatesViewModel vm(services(scan));
    QList<QString> phases;
    QObject::connect(&vm, &DuplicatesViewModel::phaseChanged, [&] { phases.append(vm.phaseName()); });
    vm.scan();
    // Right after scan() returns, before the worker reports anything, the phase is already
    // scanning and the status shows "Preparing…".
    EXPECT_EQ(vm.phase(), DuplicatesViewModel::Phase::scanning);
    EXPECT_EQ(vm.progress(), 0.0);
    EXPECT_EQ(vm.statusText(), QStringLiteral("Preparing…"));
    EXPECT_EQ(vm.groupCount(), 0);
    // Blocks until onProgress has run on the worker; the view model may show the new text slightly
    // later, so the status is polled.
    reported.acquire();
    ASSERT_TRUE(waitUntil([&] { return vm.statusText() == QStringLiteral("Comparing files…"); }));
    EXPECT_EQ(vm.progress(), 0.3);
    // percent is the progress as a whole number: 0.3 gives 30.
    EXPECT_EQ(vm.percent(), 30);
    release.release();
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == DuplicatesViewModel::Phase::results; }));
    // The spy connected before scan() sees exactly two phase changes: into scanning and into
    // results.
    EXPECT_EQ(phases, (QList<QString>{"scanning", "results"}));
    EXPECT_EQ(vm.statusText(), QString());
    ASSERT_EQ(describe(vm.groups()), describe(scanner.answer));
    // The 5 MB group has three copies, so it wastes 2 × 5'000'000; the 2 MB group wastes one copy.
    // Every non-first copy is selected, so selected equals wasted.
    EXPECT_EQ(vm.totalWasted(), 2 * 5'000'000 + 2'000'000);
    EXPECT_EQ(vm.selectedBytes(), vm.totalWasted());
}

TEST_F(DuplicatesViewModelTest, FolderWithoutDuplicatesEndsInResultsWithNothing)
{
    FixedScanner scanner;
    DuplicatesViewModel vm(services(scanner.function()));
    // Not created in the sandbox; the fixed scanner answers with no groups anyway.
    vm.setScanRoot(QUrl::fromLocalFile(TestEnvironment::home() + "/gone"));
    scanAndWait(vm);
    EXPECT_EQ(vm.groupCount(), 0);
    EXPECT_EQ(vm.totalWasted(), 0);
    EXPECT_EQ(vm.selectedBytes(), 0);
    // The folder's name is the last segment of its path, even though the folder does not exist.
    EXPECT_EQ(vm.scanRootName(), QStringLiteral("gone"));
}

TEST_F(DuplicatesViewModelTest, TogglesAndKeepOneRestoreTheScannersSelection)
{
    FixedScanner scanner;
    scanner.answer = {group(3'000'000, {"a/x", "b/x", "c/x"}), group(1'000'000, {"a/y", "b/y"})};
    DuplicatesViewModel vm(services(scanner.function()));
    scanAndWait(vm);
    const DuplicateGroup first = vm.groups().at(0);
    const DuplicateGroup second = vm.groups().at(1);
    QSignalSpy contents(&vm, &DuplicatesViewModel::contentsChanged);

    // The first group starts -,+,+. Toggling copy 1 gives -,-,+, and toggling copy 0 gives +,-,+.
    // The second group goes from -,+ to -,-. That leaves 2 × 3'000'000 selected, with one
    // contentsChanged per toggle.
    vm.toggleFile(first.id.toString(), first.files.at(1).id.toString());
    vm.toggleFile(first.id.toString(), first.files.at(0).id.toString());
    vm.toggleFile(second.id.toString(), second.files.at(1).id.toString());
    EXPECT_EQ(selectionOf(vm.groups().at(0)), (QList<bool>{true, false, true}));
    EXPECT_EQ(selectionOf(vm.groups().at(1)), (QList<bool>{false, false}));
    EXPECT_EQ(vm.selectedBytes(), 6'000'000);
    EXPECT_EQ(contents.size(), 3);

    // Unknown identifiers, or a file asked for under another group, change nothing.
    vm.toggleFile(QUuid::createUuid().toString(), first.files.at(1).id.toString());
    vm.toggleFile(second.id.toString(), first.files.at(1).id.toString());
    vm.toggleExpanded(QUuid::createUuid().toString());
    vm.toggleFile(QStringLiteral("not an id"), QStringLiteral(".."));
    EXPECT_EQ(selectionOf(vm.groups().at(0)), (QList<bool>{true, false, true}));

    vm.toggleExpanded(second.id.toString());
    EXPECT_TRUE(vm.groups().at(1).isExpanded);
    // Keep-one resets each group to its first copy unselected and the rest selected, whatever was
    // toggled before.
    vm.autoSelectKeepingOne();
    EXPECT_EQ(selectionOf(vm.groups().at(0)), (QList<bool>{false, true, true}));
    EXPECT_EQ(selectionOf(vm.groups().at(1)), (QList<bool>{false, true}));
    EXPECT_EQ(vm.selectedBytes(), vm.totalWasted());
    // Keep-one neither opens nor closes groups.
    EXPECT_FALSE(vm.groups().at(0).isExpanded);
    EXPECT_TRUE(vm.groups().at(1).isExpanded);
}

TEST_F(DuplicatesViewModelTest, CleanWithNothingSelectedStartsNothing)
{
    FixedScanner scanner;
    scanner.answer = {group(1'000'000, {"a/y", "b/y"})};
    FakeCleaner cleaner;
    bool called = false;
    // Wraps the fake cleaner only to note whether any clean was started.
    auto clean = [&](const QList<CleanableItem> &items, CleanProgressCallback p) {
        called = true;
        return cleaner.function()(items, p);
    };
    DuplicatesViewModel vm(services(scanner.function(), clean));
    scanAndWait(vm);
    const DuplicateGroup g = vm.groups().first();
    // Deselects the group's only selected copy, so nothing is left to remove.
    vm.toggleFile(g.id.toString(), g.files.at(1).id.toString());
    vm.clean();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_EQ(vm.phase(), DuplicatesViewModel::Phase::results);
}

TEST_F(DuplicatesViewModelTest, RemovalTakesOutTheRemovedCopiesAndGroupsLeftSingle)
{
    FixedScanner scanner;
    scanner.answer = {group(3'000'000, {"a/x", "b/x", "c/x"}), group(1'000'000, {"a/y", "b/y"}),
                      group(2'000'000, {"a/z", "b/z", "c/z"})};
    FakeCleaner cleaner;
    DuplicatesViewModel vm(services(scanner.function(), cleaner.function()));
    scanAndWait(vm);
    // Group x: only the last copy goes. Group y: its one copy goes. Group z:
    // the user also selected the kept copy, so all of its selected go.
    const DuplicateGroup x = vm.groups().at(0);
    const DuplicateGroup z = vm.groups().at(2);
    // x goes from -,+,+ to -,-,+, leaving only c/x. z starts -,+,+; toggling copy 0 gives +,+,+
    // and toggling copy 2 gives +,+,-, so a/z and b/z go and c/z stays. y keeps b/y selected. The
    // cleaner receives four items, c/x first.
    vm.toggleFile(x.id.toString(), x.files.at(1).id.toString());
    vm.toggleFile(z.id.toString(), z.files.at(0).id.toString());
    vm.toggleFile(z.id.toString(), z.files.at(2).id.toString());
    cleanAndWait(vm);

    ASSERT_EQ(cleaner.received->size(), 4);
    const CleanableItem &item = cleaner.received->first();
    EXPECT_EQ(item.url, homeFile("c/x"));
    EXPECT_EQ(item.name, QStringLiteral("x"));
    EXPECT_EQ(item.size, 3'000'000);
    EXPECT_TRUE(item.isSelected);
    // The item handed to the cleaner carries an id different from the file's own id.
    EXPECT_NE(item.id, x.files.at(2).id);

    // x keeps a/x and b/x. y is left with a/y alone and z with c/z alone, so both leave the list.
    // Freed is 3M for c/x, 1M for b/y and 2 × 2M for a/z and b/z.
    ASSERT_EQ(vm.groupCount(), 1);
    EXPECT_EQ(pathsOf(vm.groups().first()), (QStringList{"a/x", "b/x"}));
    EXPECT_EQ(vm.lastFreed(), 3'000'000 + 1'000'000 + 2 * 2'000'000);
    EXPECT_EQ(vm.removedCount(), 4);
    EXPECT_EQ(vm.notRemovedCount(), 0);
    EXPECT_EQ(vm.statusText(), QString());
    EXPECT_TRUE(vm.rows()->failed().isEmpty());
}

// A copy the Trash refused stays selected for another try; one the gate
// refused (it lies directly in home) would be refused every time, so it comes
// back unticked. Each says why, and Show Remaining opens their groups.
TEST_F(DuplicatesViewModelTest, CopiesThatStayedSayWhyAndOnlyThoseWorthRetryingStaySelected)
{
    FixedScanner scanner;
    scanner.answer = {group(3'000'000, {"a/x", "b/x", "c/x"}), group(1'000'000, {"a/y", "y"}),
                      group(2'000'000, {"a/z", "b/z"})};
    FakeCleaner cleaner;
    cleaner.failing = {homeFile("c/x")};
    cleaner.refusing = {homeFile("y")}; // directly in home: the gate refuses it
    cleaner.vanished = {homeFile("b/z")};
    DuplicatesViewModel vm(services(scanner.function(), cleaner.function()));
    scanAndWait(vm);
    cleanAndWait(vm);

    // b/x is freed (3M) and c/x fails, so x keeps a/x and c/x. y keeps both copies because "y" was
    // refused. b/z vanished, which leaves a/z alone, so z leaves the list and counts in neither
    // figure.
    ASSERT_EQ(vm.groupCount(), 2);
    EXPECT_EQ(pathsOf(vm.groups().at(0)), (QStringList{"a/x", "c/x"}));
    EXPECT_EQ(selectionOf(vm.groups().at(0)), (QList<bool>{false, true}));
    EXPECT_EQ(pathsOf(vm.groups().at(1)), (QStringList{"a/y", "y"}));
    EXPECT_EQ(selectionOf(vm.groups().at(1)), (QList<bool>{false, false})) << "a retry would be refused again";
    // A copy already gone is gone from the list as well.
    EXPECT_EQ(vm.lastFreed(), 3'000'000);
    EXPECT_EQ(vm.removedCount(), 1);
    EXPECT_EQ(vm.notRemovedCount(), 2);
    // The rows model marks exactly the two copies that stayed: c/x and y.
    const QSet<QUuid> marked{vm.groups().at(0).files.at(1).id, vm.groups().at(1).files.at(1).id};
    EXPECT_EQ(vm.rows()->failed(), marked);
    // What is still selected is what a retry may remove.
    EXPECT_EQ(vm.selectedBytes(), 3'000'000);

    // Show Remaining keeps the phase at results and opens the groups, so file rows appear in the
    // walk below.
    vm.showRemaining();
    EXPECT_EQ(vm.phase(), DuplicatesViewModel::Phase::results);
    // Both groups are open, and each copy that stayed says why.
    QMap<QString, QString> why;
    DuplicatesRowsModel *rows = vm.rows();
    // Collects the failure text of every marked row, keyed by local path, so the check below
    // covers all of them at once.
    for (int r = 0; r < rows->rowCount(); ++r) {
        const QModelIndex index = rows->index(r);
        if (rows->data(index, DuplicatesRowsModel::FailedRole).toBool())
            why.insert(rows->data(index, DuplicatesRowsModel::UrlRole).toUrl().toLocalFile(),
                       rows->data(index, DuplicatesRowsModel::FailureRole).toString());
    }
    const QMap<QString, QString> expected{
        {homeFile("c/x").toLocalFile(), QStringLiteral("Could not be moved to the Trash")},
        {homeFile("y").toLocalFile(), QStringLiteral("Skipped: the safety check refused it")},
    };
    EXPECT_EQ(why, expected);
}

TEST_F(DuplicatesViewModelTest, NothingFreedAtAllStillReportsEveryCopyLeft)
{
    FixedScanner scanner;
    scanner.answer = {group(3'000'000, {"a/x", "b/x", "c/x"})};
    FakeCleaner cleaner;
    // Both selected copies are refused, so nothing is freed and the group keeps all three copies.
    cleaner.refusing = {homeFile("b/x"), homeFile("c/x")};
    DuplicatesViewModel vm(services(scanner.function(), cleaner.function()));
    scanAndWait(vm);
    cleanAndWait(vm);
    EXPECT_EQ(vm.lastFreed(), 0);
    EXPECT_EQ(vm.removedCount(), 0);
    EXPECT_EQ(vm.notRemovedCount(), 2);
    ASSERT_EQ(vm.groupCount(), 1);
    EXPECT_EQ(vm.groups().first().files.size(), 3);
}

TEST_F(DuplicatesViewModelTest, LastCopyLeftByAFailedRemovalLeavesTheListButIsCounted)
{
    FixedScanner scanner;
    scanner.answer = {group(1'000'000, {"a/y", "b/y"})};
    FakeCleaner cleaner;
    cleaner.refusing = {homeFile("b/y")};
    DuplicatesViewModel vm(services(scanner.function(), cleaner.function()));
    scanAndWait(vm);
    const DuplicateGroup g = vm.groups().first();
    // Selecting the first copy as well puts both copies forward; a/y is freed and b/y is refused.
    vm.toggleFile(g.id.toString(), g.files.at(0).id.toString());
    cleanAndWait(vm);
    // The refused copy is now the only one: never offered for removal again.
    EXPECT_EQ(vm.groupCount(), 0);
    EXPECT_EQ(vm.selectedBytes(), 0);
    EXPECT_EQ(vm.notRemovedCount(), 1);
    EXPECT_EQ(vm.lastFreed(), 1'000'000);
}

TEST_F(DuplicatesViewModelTest, RemovalProgressNamesTheFileAndResetKeepsFolderAndSize)
{
    FixedScanner scanner;
    scanner.answer = {group(1'000'000, {"a/y", "b/y"})};
    std::binary_semaphore release(0);
    std::binary_semaphore reported(0);
    DuplicatesViewModel::Clean clean = [&](const QList<CleanableItem> &items, CleanProgressCallback onProgress) {
        return QtConcurrent::run(WorkerPools::cleans(), [&, items, onProgress] {
            // Reports halfway with the first item's name; the status should read "Removing y".
            onProgress(0.5, items.first().name);
            reported.release();
            release.acquire();
            return CleanResult{items.first().size, 1, {}, {}, 1};
        });
    };
    DuplicatesViewModel vm(services(scanner.function(), clean));
    const QUrl folder = QUrl::fromLocalFile(TestEnvironment::home() + "/Music");
    vm.setScanRoot(folder);
    vm.setMinSizeMB(42);
    scanAndWait(vm);
    vm.clean();
    EXPECT_EQ(vm.phase(), DuplicatesViewModel::Phase::cleaning);
    EXPECT_EQ(vm.progress(), 0.0);
    reported.acquire();
    // The status text reaches the view model after onProgress returns, so it is polled.
    ASSERT_TRUE(waitUntil([&] { return vm.statusText() == QStringLiteral("Removing y"); }));
    EXPECT_EQ(vm.progress(), 0.5);
    release.release();
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == DuplicatesViewModel::Phase::done; }));
    EXPECT_EQ(vm.lastFreed(), 1'000'000);

    // reset() drops results, progress and freed bytes but keeps the chosen folder and minimum
    // size.
    vm.reset();
    EXPECT_EQ(vm.phase(), DuplicatesViewModel::Phase::idle);
    EXPECT_EQ(vm.groupCount(), 0);
    EXPECT_EQ(vm.progress(), 0.0);
    EXPECT_EQ(vm.lastFreed(), 0);
    EXPECT_EQ(vm.scanRoot(), folder);
    EXPECT_EQ(vm.minSizeMB(), 42.0);
}

TEST_F(DuplicatesViewModelTest, ChoosingAFolderChangesOnlyTheFolder)
{
    FixedScanner scanner;
    DuplicatesViewModel vm(services(scanner.function()));
    QSignalSpy phase(&vm, &DuplicatesViewModel::phaseChanged);
    QSignalSpy root(&vm, &DuplicatesViewModel::scanRootChanged);
    // Non-ASCII characters check that the name is decoded from the URL, not left percent-encoded.
    const QUrl folder = QUrl::fromLocalFile(TestEnvironment::home() + "/Pictures/Ünïcode folder");
    vm.setScanRoot(folder);
    EXPECT_EQ(vm.scanRoot(), folder);
    EXPECT_EQ(vm.scanRootName(), QStringLiteral("Ünïcode folder"));
    EXPECT_EQ(root.size(), 1);
    // Not a local folder: ignored.
    vm.setScanRoot(QUrl(QStringLiteral("https://example.com/share")));
    vm.setScanRoot(QUrl());
    EXPECT_EQ(vm.scanRoot(), folder);
    vm.setScanRoot(QUrl::fromLocalFile(QStringLiteral("/")));
    // The root folder has no last segment, so its name is "/" itself.
    EXPECT_EQ(vm.scanRootName(), QStringLiteral("/"));
    // Choosing folders while idle never changes the phase.
    EXPECT_EQ(phase.size(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(scanner.calls->isEmpty());
}

TEST_F(DuplicatesViewModelTest, SlowOlderScanOvertakenByANewerOneIsDropped)
{
    std::binary_semaphore releaseOld(0);
    std::atomic<int> started{0};
    const DuplicateGroup oldGroup = group(9'000'000, {"old/a", "old/b"});
    const DuplicateGroup newGroup = group(1'000'000, {"new/a", "new/b"});
    DuplicatesViewModel::Scan scan = [&](const QUrl &, qint64, ProgressCallback onProgress) {
        // fetch_add returns the count before the increment, so only the first scan sees 0 and
        // blocks; the second returns its group at once.
        const int n = started.fetch_add(1);
        return QtConcurrent::run(WorkerPools::scans(), [&, n, onProgress] {
            if (n == 0) {
                releaseOld.acquire();
                onProgress({0.99, QStringLiteral("old report")});
                return DuplicateScanResult{.groups = QList<DuplicateGroup>{oldGroup}};
            }
            return DuplicateScanResult{.groups = QList<DuplicateGroup>{newGroup}};
        });
    };
    DuplicatesViewModel vm(services(scan));
    vm.scan();
    // The second scan starts while the first is still held, so it replaces it.
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == DuplicatesViewModel::Phase::results; }));
    ASSERT_EQ(describe(vm.groups()), describe({newGroup}));
    // Lets the old worker send a late progress report and its group after the newer results are
    // shown.
    releaseOld.release();
    EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
    // Pumps events in twenty short slices so any queued delivery from the old scan would run
    // before the checks.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(describe(vm.groups()), describe({newGroup}));
    EXPECT_EQ(vm.statusText(), QString());
    EXPECT_EQ(vm.phase(), DuplicatesViewModel::Phase::results);
}

TEST_F(DuplicatesViewModelTest, AnotherFolderChosenDuringAScanVoidsIt)
{
    std::binary_semaphore release(0);
    DuplicatesViewModel::Scan scan = [&](const QUrl &, qint64, ProgressCallback) {
        return QtConcurrent::run(WorkerPools::scans(), [&] {
            release.acquire();
            return DuplicateScanResult{.groups = QList<DuplicateGroup>{group(1'000'000, {"a/y", "b/y"})}};
        });
    };
    DuplicatesViewModel vm(services(scan));
    vm.scan();
    // A new folder ends the running scan right away, returning the view model to idle.
    vm.setScanRoot(QUrl::fromLocalFile(TestEnvironment::home() + "/Other"));
    EXPECT_EQ(vm.phase(), DuplicatesViewModel::Phase::idle);
    release.release();
    EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The held scan's group, delivered after the folder change, is ignored.
    EXPECT_EQ(vm.phase(), DuplicatesViewModel::Phase::idle);
    EXPECT_EQ(vm.groupCount(), 0);
}

TEST_F(DuplicatesViewModelTest, ViewModelDestroyedMidScanOrMidRemovalIsLeftAlone)
{
    std::binary_semaphore releaseScan(0);
    std::binary_semaphore releaseClean(0);
    DuplicatesViewModel::Scan scan = [&](const QUrl &, qint64, ProgressCallback onProgress) {
        return QtConcurrent::run(WorkerPools::scans(), [&, onProgress] {
            releaseScan.acquire();
            onProgress({0.5, QStringLiteral("late")});
            return DuplicateScanResult{.groups = QList<DuplicateGroup>{group(1'000'000, {"a/y", "b/y"})}};
        });
    };
    DuplicatesViewModel::Clean clean = [&](const QList<CleanableItem> &items, CleanProgressCallback onProgress) {
        return QtConcurrent::run(WorkerPools::cleans(), [&, items, onProgress] {
            releaseClean.acquire();
            onProgress(1.0, items.first().name);
            return CleanResult{items.first().size, 1, {}, {}, 1};
        });
    };
    {
        auto vm = std::make_unique<DuplicatesViewModel>(services(scan, clean));
        vm->scan();
        // Destroys the view model while its scan worker is still held on the semaphore.
        vm.reset();
    }
    // The worker now reports progress and returns a result for a view model that no longer exists.
    releaseScan.release();
    EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
    {
        FixedScanner scanner;
        scanner.answer = {group(1'000'000, {"a/y", "b/y"})};
        auto vm = std::make_unique<DuplicatesViewModel>(services(scanner.function(), clean));
        scanAndWait(*vm);
        vm->clean();
        // The same for a removal: the view model is gone before the cleaner reports.
        vm.reset();
    }
    releaseClean.release();
    EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Reaching this line without a crash is the check.
    SUCCEED();
}

TEST_F(DuplicatesViewModelTest, RowsFollowExpansionAndSelectionOneRowAtATime)
{
    FixedScanner scanner;
    scanner.answer = {group(3'000'000, {"a/x", "b/x", "c/x"}), group(1'000'000, {"a/y", "b/y"})};
    DuplicatesViewModel vm(services(scanner.function()));
    // Fatal mode aborts as soon as any signal the rows model emits disagrees with its row counts
    // or indexes.
    QAbstractItemModelTester tester(vm.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    scanAndWait(vm);
    DuplicatesRowsModel &rows = *vm.rows();
    auto at = [&](int row, DuplicatesRowsModel::Role role) { return rows.data(rows.index(row), role); };
    // Collapsed, each group shows only its header row.
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(at(0, DuplicatesRowsModel::KindRole).toString(), QStringLiteral("header"));
    EXPECT_EQ(at(0, DuplicatesRowsModel::TitleRole).toString(), QStringLiteral("x"));
    // Each copy is 3 MB and the caption counts all three; the wasted text is the two copies beyond
    // the first, 6 MB.
    EXPECT_EQ(at(0, DuplicatesRowsModel::CaptionRole).toString(), QStringLiteral("3 copies · 3 MB each"));
    EXPECT_EQ(at(0, DuplicatesRowsModel::WastedTextRole).toString(), QStringLiteral("6 MB"));
    // LastRole marks the final row of a group's block, which is the header while the group is
    // collapsed.
    EXPECT_TRUE(at(0, DuplicatesRowsModel::LastRole).toBool());

    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    const DuplicateGroup x = vm.groups().first();
    vm.toggleExpanded(x.id.toString());
    ASSERT_EQ(rows.rowCount(), 5);
    // Expanding inserts the three copy rows, 1 to 3, in one rowsInserted signal.
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.first().at(1).toInt(), 1);
    EXPECT_EQ(inserted.first().at(2).toInt(), 3);
    EXPECT_FALSE(at(0, DuplicatesRowsModel::LastRole).toBool());
    EXPECT_TRUE(at(3, DuplicatesRowsModel::LastRole).toBool());
    // The keep marker sits on the first copy; later copies do not carry it.
    EXPECT_TRUE(at(1, DuplicatesRowsModel::KeepRole).toBool());
    EXPECT_FALSE(at(2, DuplicatesRowsModel::KeepRole).toBool());
    // FolderRole is the directory holding the copy, not the file path.
    EXPECT_EQ(at(2, DuplicatesRowsModel::FolderRole).toString(), TestEnvironment::home() + "/b");
    EXPECT_EQ(at(3, DuplicatesRowsModel::UrlRole).toUrl(), homeFile("c/x"));

    changed.clear();
    vm.toggleFile(x.id.toString(), x.files.at(0).id.toString());
    // A toggle emits one dataChanged for just that copy's row, not a reset.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.first().at(1).toModelIndex().row(), 1);
    EXPECT_TRUE(at(1, DuplicatesRowsModel::SelectedRole).toBool());
    // The keep pill stays on the first copy after it is selected.
    EXPECT_TRUE(at(1, DuplicatesRowsModel::KeepRole).toBool());

    vm.toggleExpanded(x.id.toString());
    EXPECT_EQ(rows.rowCount(), 2);
}

TEST_F(DuplicatesViewModelTest, GroupWithoutFilesCountsNothing)
{
    FixedScanner scanner;
    // A group with a size but no files.
    DuplicateGroup empty{QUuid::createUuid(), 7'000'000, {}, false};
    scanner.answer = {empty};
    DuplicatesViewModel vm(services(scanner.function()));
    scanAndWait(vm);
    EXPECT_EQ(vm.totalWasted(), 0);
    EXPECT_EQ(vm.rows()->data(vm.rows()->index(0), DuplicatesRowsModel::TitleRole).toString(),
              QStringLiteral("Duplicate"));
    EXPECT_EQ(vm.rows()->data(vm.rows()->index(0), DuplicatesRowsModel::WastedTextRole).toString(),
              formatBytes(0));
}

// The real scanner and cleaner on a fixture home: the copies go to the
// sandbox's Trash, the one the gate refuses stays, and a copy swapped for a
// link to a file outside home after the scan is refused, never followed.
TEST_F(DuplicatesViewModelTest, RealScanAndRemovalInAFixtureHome)
{
    FixtureTree home(TestEnvironment::home());
    const QByteArray content = Nimbral::Test::randomBytes(1'200'000, 7);
    const QDateTime oldest = QDateTime::currentDateTime().addDays(-30);
    home.fileWithContent("Documents/report.bin", content, oldest);
    home.fileWithContent("Documents/backup/report.bin", content, oldest.addDays(1));
    home.fileWithContent("Music/report copy.bin", content, oldest.addDays(2));
    // Four copies with staggered times, oldest first; the last lies directly in home, where the
    // removal check refuses it.
    home.fileWithContent("report.bin", content, oldest.addDays(3));
    // What a copy gives back: the blocks it holds.
    const qint64 copyBlocks = FS::size(QUrl::fromLocalFile(home.path("report.bin")));
    const QByteArray other = Nimbral::Test::randomBytes(1'500'000, 9);
    home.fileWithContent("Pictures/a.raw", other, oldest);
    home.fileWithContent("Pictures/b.raw", other, oldest.addDays(1));
    FixtureTree outside(TestEnvironment::outside());
    // Same content as the pictures, so a link from Pictures/b.raw to it still has matching bytes.
    outside.fileWithContent("victim.raw", other);

    DuplicatesViewModel::Services s = DuplicatesViewModel::defaultServices();
    s.pickUpMs = 5;
    DuplicatesViewModel vm(s);
    vm.scan();
    // The real scanner reads every file, so the longer hang guard is used.
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == DuplicatesViewModel::Phase::results; }, Nimbral::Test::kHangGuardMs));
    ASSERT_EQ(vm.groupCount(), 2);
    EXPECT_EQ(pathsOf(vm.groups().at(0)),
              (QStringList{"Documents/report.bin", "Documents/backup/report.bin", "Music/report copy.bin", "report.bin"}));
    EXPECT_EQ(pathsOf(vm.groups().at(1)), (QStringList{"Pictures/a.raw", "Pictures/b.raw"}));

    // Swap the second picture for a link to the file outside home.
    Nimbral::Test::removeTree(home.path("Pictures/b.raw"));
    home.symlink("Pictures/b.raw", outside.path("victim.raw"));

    vm.clean();
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == DuplicatesViewModel::Phase::done; }, Nimbral::Test::kHangGuardMs));
    EXPECT_FALSE(home.exists("Documents/backup/report.bin"));
    EXPECT_FALSE(home.exists("Music/report copy.bin"));
    EXPECT_TRUE(home.exists("Documents/report.bin"));
    EXPECT_TRUE(home.exists("report.bin"));
    EXPECT_TRUE(home.exists("Pictures/b.raw"));
    QFile victim(outside.path("victim.raw"));
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    // The file outside home still holds its bytes: the link was not followed.
    EXPECT_EQ(victim.readAll(), other);
    // Only the backup and Music copies go; report.bin in home and the linked b.raw are not
    // removed.
    EXPECT_EQ(vm.lastFreed(), 2 * copyBlocks);
    EXPECT_EQ(vm.notRemovedCount(), 2);
    ASSERT_EQ(vm.groupCount(), 2);
    EXPECT_EQ(pathsOf(vm.groups().at(0)), (QStringList{"Documents/report.bin", "report.bin"}));
    EXPECT_EQ(pathsOf(vm.groups().at(1)), (QStringList{"Pictures/a.raw", "Pictures/b.raw"}));
    // The sandbox home's Trash, which should hold exactly the two removed copies.
    const QString trash = QDir(TestEnvironment::home()).filePath(".local/share/Trash/files");
    EXPECT_EQ(QDir(trash).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 2);
}

// After the scan, a removed copy's folder becomes a link to a folder with a
// unique file of that name, or the copy to keep is edited: nothing goes
// that is not what the scan compared, and nothing leaves a content with no
// copy as it was.
// Writes `content` over a file through its own inode and puts its times
// back to the nanosecond, as a sync client or an editor that keeps times does.
void rewriteInPlace(const QString &path, const QByteArray &content)
{
    // Uses lstat before and after, and O_NOFOLLOW on open, so a link at `path` is never followed.
    // O_TRUNC and the write keep the same inode, and `content` must match the old length or the
    // size check fails.
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    ASSERT_EQ(::lstat(name.constData(), &before), 0);
    const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    // futimens takes access time first, then modification time.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    struct stat after {};
    ASSERT_EQ(::lstat(name.constData(), &after), 0);
    // The same inode, size and nanosecond time leave only the bytes changed.
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(DuplicatesViewModelTest, ChangesSinceTheScanStopTheRemovalOfThatCopy)
{
    struct Case {
        const char *what;
        std::function<void(FixtureTree &)> change;
        const char *intact; // a file whose content must survive, with it
        QByteArray content;
        const char *why; // the reason the copy's row gives
    };
    const QByteArray same = Nimbral::Test::randomBytes(1'200'000, 11);
    const QByteArray unique = Nimbral::Test::randomBytes(1'200'000, 12);
    // Both contents are 1'200'000 bytes, so rewriteInPlace keeps the size.
    const Case cases[] = {
        {"the copy's folder turned into a link",
         [&](FixtureTree &h) {
             // Moves the scanned folder aside and puts a link in its place to a folder whose
             // report.bin has unique content.
             ASSERT_TRUE(QDir().rename(h.path("Documents/backup"), h.path("Documents/backup.old")));
             h.fileWithContent("Documents/unique/report.bin", unique);
             h.symlink("Documents/backup", h.path("Documents/unique"));
         },
         "Documents/unique/report.bin", unique, "dup.why.changed"},
        {"the kept copy edited",
         [&](FixtureTree &h) { h.fileWithContent("Documents/report.bin", unique, QDateTime::currentDateTime()); },
         "Documents/backup/report.bin", same, "dup.why.keptChanged"},
        // Same inode, size and time: only the bytes tell.
        {"the kept copy rewritten in place, its time put back",
         [&](FixtureTree &h) { rewriteInPlace(h.path("Documents/report.bin"), unique); },
         "Documents/backup/report.bin", same, "dup.why.keptChanged"},
        {"the copy to remove rewritten in place, its time put back",
         [&](FixtureTree &h) { rewriteInPlace(h.path("Documents/backup/report.bin"), unique); },
         "Documents/backup/report.bin", unique, "dup.why.keptChanged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty home with the same two copies.
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        const QDateTime oldest = QDateTime::currentDateTime().addDays(-30);
        // The older copy is kept, so only the backup copy is selected for removal.
        home.fileWithContent("Documents/report.bin", same, oldest);
        home.fileWithContent("Documents/backup/report.bin", same, oldest.addDays(1));

        DuplicatesViewModel::Services s = DuplicatesViewModel::defaultServices();
        s.pickUpMs = 5;
        DuplicatesViewModel vm(s);
        vm.scan();
        ASSERT_TRUE(waitUntil([&] { return vm.phase() == DuplicatesViewModel::Phase::results; }, Nimbral::Test::kHangGuardMs));
        ASSERT_EQ(vm.groupCount(), 1);
        // Applied after the scan compared the files and before the removal.
        c.change(home);

        vm.clean();
        ASSERT_TRUE(waitUntil([&] { return vm.phase() == DuplicatesViewModel::Phase::done; }, Nimbral::Test::kHangGuardMs));
        QFile intact(home.path(c.intact));
        ASSERT_TRUE(intact.open(QIODevice::ReadOnly));
        EXPECT_EQ(intact.readAll(), c.content);
        // Nothing is freed and the Trash stays empty; the copy is counted as not removed.
        EXPECT_EQ(vm.lastFreed(), 0);
        EXPECT_EQ(vm.notRemovedCount(), 1);
        ASSERT_EQ(vm.groupCount(), 1);
        EXPECT_EQ(pathsOf(vm.groups().at(0)), (QStringList{"Documents/report.bin", "Documents/backup/report.bin"}));
        const QString trash = QDir(TestEnvironment::home()).filePath(".local/share/Trash/files");
        EXPECT_TRUE(QDir(trash).isEmpty());
        // The copy stays listed, marked, saying why.
        vm.toggleExpanded(vm.groups().at(0).id.toString());
        const DuplicatesRowsModel &rows = *vm.rows();
        ASSERT_EQ(rows.rowCount(), 3);
        EXPECT_TRUE(rows.data(rows.index(2), DuplicatesRowsModel::FailedRole).toBool());
        EXPECT_EQ(rows.data(rows.index(2), DuplicatesRowsModel::FailureRole).toString(),
                  Localizer::shared().L(QString::fromLatin1(c.why)));
        EXPECT_TRUE(rows.data(rows.index(1), DuplicatesRowsModel::FailureRole).toString().isEmpty());
    }
}

} // namespace
} // namespace Nimbral

namespace Nimbral {
namespace {

// What a file holds on the disk.
qint64 blocksOf(const QString &path)
{
    struct stat st {};
    // st_blocks counts 512-byte units, so this is the space held on the disk; lstat measures a
    // link itself, and failure gives -1.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// Every figure Duplicates shows says what the copies hold on the disk, never
// their length: the group's caption and reclaimable figure, the screen's
// total, the Remove button, the found total and the done line; a copy whose
// other name stays outside frees nothing, yet holds its blocks.
TEST_F(DuplicatesViewModelTest, EveryFigureIsWhatTheCopiesHoldOnTheDisk)
{
    // The length each copy reports; the space it holds is far smaller.
    constexpr qint64 length = 3'000'000;
    const struct {
        const char *name;
        bool otherNamesOutside; // each copy has a second name outside the folder scanned
    } cases[] = {
        {"sparse copies", false},
        {"sparse copies whose other names lie outside", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        const QString folder = home.dir("Documents/Copies");
        QStringList copies;
        const QDateTime oldest = QDateTime::currentDateTime().addDays(-30);
        for (int i = 0; i < 3; ++i) {
            // A long file holding one written block at its end.
            const QString path = home.file(QStringLiteral("Documents/Copies/copy%1.img").arg(i), 0);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(length) && file.seek(length - 1)
                        && file.write("x", 1) == 1);
            file.close();
            // Staggered times make copy0 the oldest and so the copy kept.
            home.setModified(QStringLiteral("Documents/Copies/copy%1.img").arg(i), oldest.addDays(i));
            if (c.otherNamesOutside) {
                home.dir("Elsewhere");
                // A hard link outside the scanned folder: removing the scanned name leaves the
                // blocks held by the other name.
                ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                                 QFile::encodeName(home.path(QStringLiteral("Elsewhere/copy%1.img").arg(i))).constData()),
                          0);
            }
            copies << path;
        }
        const qint64 held = blocksOf(copies.first());
        // Confirms the filesystem actually made the file sparse; otherwise the test could not tell
        // held bytes from length.
        ASSERT_LT(held, length);
        // Two copies go beyond the kept one. With outside names nothing is freed, although each
        // copy still holds `held`.
        const qint64 freed = c.otherNamesOutside ? 0 : 2 * held;

        DuplicatesViewModel::Services s = DuplicatesViewModel::defaultServices();
        s.pickUpMs = 5;
        DuplicatesViewModel vm(s);
        vm.setScanRoot(QUrl::fromLocalFile(folder));
        vm.scan();
        ASSERT_TRUE(waitUntil([&] { return vm.phase() == DuplicatesViewModel::Phase::results; },
                              Nimbral::Test::kHangGuardMs));
        ASSERT_EQ(vm.groupCount(), 1);
        const DuplicatesRowsModel &rows = *vm.rows();
        EXPECT_EQ(rows.data(rows.index(0), DuplicatesRowsModel::CaptionRole).toString(),
                  Localizer::shared().format(QStringLiteral("dup.copies"), QList<FormatArg>{qint64(3), formatBytes(held)}));
        EXPECT_EQ(rows.data(rows.index(0), DuplicatesRowsModel::WastedTextRole).toString(), formatBytes(freed));
        EXPECT_EQ(vm.totalWasted(), freed);
        EXPECT_EQ(vm.selectedBytes(), freed);
        EXPECT_EQ(vm.foundWasted(), freed);
        // Removal runs only when it would free something, and must free exactly the figure shown.
        if (freed > 0) {
            vm.clean();
            ASSERT_TRUE(waitUntil([&] { return vm.phase() == DuplicatesViewModel::Phase::done; },
                                  Nimbral::Test::kHangGuardMs));
            EXPECT_EQ(vm.lastFreed(), freed);
        }
    }
}

} // namespace
} // namespace Nimbral
