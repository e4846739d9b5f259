/*
 * Tests LargeFilesViewModel and the static text helpers of LargeFilesListModel without a screen.
 * Fakes stand in for the view model's services: FixedSearch answers with a set list and records
 * each request under a shared mutex, and fakeClean sorts the items it is handed into failed,
 * refused and removed. Each test scans, turns the event loop with waitUntil, then checks status
 * text, progress, the file list, selection totals or signals. Semaphores hold walks open to show
 * that a newer scan wins over an older one and that destroying the view model stops its walk.
 * SetUp resets the sandbox environment, and TearDown waits for the scan and clean pools to drain.
 */
#include "LargeFilesViewModel.h"

#include "Support/Localizer.h"
#include "Support/WorkerPools.h"

#include "FixtureTree.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtConcurrent>

#include <cmath>
#include <limits>
#include <mutex>
#include <semaphore>

namespace Nimbral {
namespace {

using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;
using Nimbral::Test::waitUntil;

// A fake result in the sandbox home's Documents folder with a fresh uuid; tests toggle it by that
// id.
CleanableItem item(const QString &name, qint64 size)
{
    return CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(TestEnvironment::home() + "/Documents/" + name),
                         name, size, false};
}

// The file names in the list model's current order.
QStringList namesOf(LargeFilesViewModel &vm)
{
    QStringList names;
    for (const CleanableItem &i : vm.files()->items())
        names.append(i.name);
    return names;
}

// A search that answers with a fixed list and remembers what it was asked.
struct FixedSearch {
    QList<CleanableItem> answer;
    // asked and mutex are shared pointers, so the function made below and the test see the same
    // request list even after copies. The mutex guards appends from walks running at the same
    // time.
    std::shared_ptr<QList<LargeFileSearch::Request>> asked = std::make_shared<QList<LargeFileSearch::Request>>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();

    // The answer is copied when the function is made, so later changes to answer do not reach it.
    LargeFilesViewModel::Search function() const
    {
        return [answer = answer, asked = asked, mutex = mutex](const LargeFileSearch::Request &request,
                                                               LargeFileSearch::Counters &, const std::atomic<bool> &) {
            std::lock_guard lock(*mutex);
            asked->append(request);
            return answer;
        };
    }
};

// A cleaner that reports the given outcome for the items it is handed.
LargeFilesViewModel::Clean fakeClean(QList<QUrl> failed, QList<QUrl> rejected,
                                     std::shared_ptr<QList<CleanableItem>> received = {})
{
    // A url in both lists counts as failed, because failed is checked first. Every other item
    // counts as deleted with its size freed. When given, received gets a copy of the items handed
    // in.
    return [=](const QList<CleanableItem> &items) {
        if (received)
            *received = items;
        CleanResult result;
        for (const CleanableItem &i : items) {
            if (failed.contains(i.url))
                result.failed.append(i.url);
            else if (rejected.contains(i.url))
                result.rejected.append(i.url);
            else {
                result.freedBytes += i.size;
                ++result.deletedCount;
            }
        }
        return QtFuture::makeReadyFuture(result);
    };
}

// Starts from the default services. An empty clean keeps the default cleaner; only search is
// always replaced.
LargeFilesViewModel::Services services(LargeFilesViewModel::Search search, LargeFilesViewModel::Clean clean = {})
{
    LargeFilesViewModel::Services s = LargeFilesViewModel::defaultServices();
    s.search = std::move(search);
    if (clean)
        s.clean = std::move(clean);
    return s;
}

class LargeFilesViewModelTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
    void TearDown() override
    {
        EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
        EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
    }
};

TEST_F(LargeFilesViewModelTest, StartsReadyAndDoesNoWorkUntilAsked)
{
    FixedSearch search;
    LargeFilesViewModel vm(services(search.function()));
    EXPECT_FALSE(vm.isScanning());
    EXPECT_FALSE(vm.didScan());
    EXPECT_EQ(vm.minSizeMB(), 100.0);
    EXPECT_EQ(vm.scanRoot(), QDir::homePath());
    EXPECT_EQ(vm.files()->count(), 0);
    // Gives any queued start a chance to run; the search must still never have been asked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(search.asked->isEmpty());
}

TEST_F(LargeFilesViewModelTest, ThresholdIsDecimalMegabytesWithOddValuesMadeSafe)
{
    // Megabytes are decimal, so 100 MB is 100,000,000 bytes. 0.0000015 MB is 1.5 bytes and gives
    // 1, not 2. Zero, negatives, NaN and minus infinity give 0. Infinity and 1e300 give qint64's
    // maximum.
    const struct {
        double mb;
        qint64 bytes;
    } cases[] = {
        {100, 100'000'000},
        {50, 50'000'000},
        {0.0000015, 1},
        {0, 0},
        {-3, 0},
        {std::nan(""), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<qint64>::max()},
        {1e300, std::numeric_limits<qint64>::max()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LargeFilesViewModel::thresholdBytes(c.mb), c.bytes) << c.mb;
}

TEST_F(LargeFilesViewModelTest, ScanPublishesPreparingThenTheResult)
{
    FixedSearch search;
    search.answer = {item("a.mkv", 3'000'000'000), item("b.zip", 250'000'000)};
    LargeFilesViewModel vm(services(search.function()));
    vm.setMinSizeMB(250);
    vm.scan();
    // Checked before the event loop runs, so the view model still shows its starting state:
    // scanning, progress 0 and Preparing….
    EXPECT_TRUE(vm.isScanning());
    EXPECT_EQ(vm.progress(), 0.0);
    EXPECT_EQ(vm.statusText(), QStringLiteral("Preparing…"));
    ASSERT_TRUE(waitUntil([&] { return !vm.isScanning(); }));
    EXPECT_TRUE(vm.didScan());
    EXPECT_EQ(vm.progress(), 1.0);
    EXPECT_EQ(namesOf(vm), (QStringList{"a.mkv", "b.zip"}));
    // 3,000,000,000 + 250,000,000 = 3,250,000,000 bytes, shown as 3.25 GB.
    EXPECT_EQ(vm.statusText(), QStringLiteral("2 large files · 3.25 GB"));
    EXPECT_EQ(vm.totalSize(), 3'250'000'000);
    ASSERT_EQ(search.asked->size(), 1);
    EXPECT_EQ(search.asked->first().minBytes, 250'000'000);
    EXPECT_EQ(search.asked->first().root, QDir::homePath());
    // The search is asked once, with 250 MB given in bytes, the home root, and a cap of 300
    // results.
    EXPECT_EQ(search.asked->first().cap, 300);
}

TEST_F(LargeFilesViewModelTest, EmptyResultSaysSo)
{
    FixedSearch search;
    LargeFilesViewModel vm(services(search.function()));
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
    EXPECT_EQ(vm.statusText(), QStringLiteral("No large files found"));
    EXPECT_EQ(vm.progress(), 1.0);
}

TEST_F(LargeFilesViewModelTest, RunningWalkIsShownBySampledCounters)
{
    std::binary_semaphore release(0);
    // Counts 30,000 visits, sets lastName only when the reader has raised wantsName and then
    // clears the flag, and waits on release so the test can read the final progress line while the
    // walk still runs.
    auto search = [&](const LargeFileSearch::Request &, LargeFileSearch::Counters &counters,
                      const std::atomic<bool> &) {
        for (int i = 0; i < 30000; ++i) {
            counters.visited.fetch_add(1);
            if (counters.wantsName.load()) {
                std::lock_guard lock(counters.mutex);
                counters.lastName = QStringLiteral("file%1.bin").arg(i);
                counters.wantsName.store(false);
            }
        }
        release.acquire();
        return QList<CleanableItem>{};
    };
    LargeFilesViewModel::Services s = services(search);
    s.sampleMs = 20;
    LargeFilesViewModel vm(s);
    QList<QString> statuses;
    QList<double> fractions;
    QObject::connect(&vm, &LargeFilesViewModel::statusTextChanged, [&] { statuses.append(vm.statusText()); });
    QObject::connect(&vm, &LargeFilesViewModel::progressChanged, [&] { fractions.append(vm.progress()); });
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return vm.statusText().startsWith(QStringLiteral("Scanning… 30,000 files · ")); }))
        << vm.statusText().toStdString();
    // While the walk runs, progress stops at 0.95 and reaches 1.0 only once the result is in.
    EXPECT_EQ(vm.progress(), 0.95);
    release.release();
    ASSERT_TRUE(waitUntil([&] { return !vm.isScanning(); }));
    EXPECT_EQ(statuses.first(), QStringLiteral("Preparing…"));
    // The first line is Preparing… and the last is the result, so only the lines in between must
    // be scanning lines with a count and a file name.
    for (const QString &status : statuses.mid(1, statuses.size() - 2))
        EXPECT_TRUE(status.contains(QRegularExpression(QStringLiteral("^Scanning… [\\d,]+ files · file\\d+\\.bin$"))))
            << status.toStdString();
    for (double f : fractions.mid(0, fractions.size() - 1))
        EXPECT_LE(f, 0.95);
    EXPECT_EQ(fractions.last(), 1.0);
    // Counters are sampled, not pushed per file.
    EXPECT_LT(statuses.size(), 50);
    // The count is not made singular: 1 gives "1 files".
    EXPECT_EQ(LargeFilesViewModel::scanningText(1, QStringLiteral("a")), QStringLiteral("Scanning… 1 files · a"));
}

TEST_F(LargeFilesViewModelTest, StatusLinesStayEnglishWithCountsGroupedAsTheInterfaceLanguageWritesThem)
{
    // 20,001 files of 1,000 bytes each make 20,001,000 bytes, shown as 20 MB.
    QList<CleanableItem> many;
    for (int i = 0; i < 20001; ++i)
        many.append(item(QStringLiteral("f%1.bin").arg(i), 1000));
    const struct {
        AppLanguage language;
        const char *preparing, *walking, *found, *remaining, *stuck, *none;
    } cases[] = {
        {AppLanguage::en, "Preparing…", "Scanning… 100,000 files · a.bin", "20,001 large files · 20 MB",
         "20,000 large files remaining", "20,001 large files remaining · 1 could not be moved to Trash",
         "No large files found"},
        {AppLanguage::es, "Preparing…", "Scanning… 100.000 files · a.bin", "20.001 large files · 20 MB",
         "20.000 large files remaining", "20.001 large files remaining · 1 could not be moved to Trash",
         "No large files found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preparing);
        Localizer::shared().set(c.language);
        EXPECT_EQ(LargeFilesViewModel::scanningText(100000, QStringLiteral("a.bin")), QString::fromUtf8(c.walking));

        FixedSearch search;
        search.answer = many;
        LargeFilesViewModel vm(services(search.function(), fakeClean({}, {})));
        // The walk may end before scan() returns: the first line shown is read.
        QStringList shown;
        // Every status change is recorded, so the first line is read even if the walk finishes at
        // once.
        QObject::connect(&vm, &LargeFilesViewModel::statusTextChanged, [&] { shown.append(vm.statusText()); });
        vm.scan();
        ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first(), QString::fromUtf8(c.preparing));
        EXPECT_EQ(vm.statusText(), QString::fromUtf8(c.found));
        // Removing one of 20,001 leaves 20,000.
        vm.toggle(many.first().id.toString());
        vm.deleteSelected();
        ASSERT_TRUE(waitUntil([&] { return !vm.isRemoving(); }));
        EXPECT_EQ(vm.statusText(), QString::fromUtf8(c.remaining));
        // A file that stays is named in the same language.
        LargeFilesViewModel stuck(services(search.function(), fakeClean({many.first().url}, {})));
        stuck.scan();
        ASSERT_TRUE(waitUntil([&] { return stuck.didScan(); }));
        stuck.toggle(many.first().id.toString());
        stuck.deleteSelected();
        ASSERT_TRUE(waitUntil([&] { return !stuck.isRemoving(); }));
        EXPECT_EQ(stuck.statusText(), QString::fromUtf8(c.stuck));

        FixedSearch nothing;
        LargeFilesViewModel empty(services(nothing.function()));
        empty.scan();
        ASSERT_TRUE(waitUntil([&] { return empty.didScan(); }));
        EXPECT_EQ(empty.statusText(), QString::fromUtf8(c.none));
    }
    // The fixture does not reset the language, so this test puts English back itself.
    Localizer::shared().set(AppLanguage::en);
}

TEST_F(LargeFilesViewModelTest, NewerScanVoidsTheOlderOne)
{
    std::binary_semaphore firstMayEnd(0);
    std::atomic<int> calls{0};
    std::atomic<bool> firstSawStop{false};
    // The first call waits on firstMayEnd and then records whether its stop flag was already
    // raised; later calls answer at once.
    auto search = [&](const LargeFileSearch::Request &, LargeFileSearch::Counters &, const std::atomic<bool> &stop) {
        if (calls.fetch_add(1) == 0) {
            firstMayEnd.acquire();
            firstSawStop = stop.load();
            return QList<CleanableItem>{item("old.bin", 9)};
        }
        return QList<CleanableItem>{item("new.bin", 5)};
    };
    LargeFilesViewModel vm(services(search));
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
    // A second scan while the first walk is held must raise the first walk's stop flag, and only
    // the second walk's result may be shown.
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return !vm.isScanning(); }));
    EXPECT_EQ(namesOf(vm), QStringList{"new.bin"});
    firstMayEnd.release();
    // The older walk is released and the pool drains. After twenty event-loop passes its late
    // result must still not have replaced new.bin.
    EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
    ASSERT_TRUE(waitUntil([&] { return firstSawStop.load(); }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(namesOf(vm), QStringList{"new.bin"});
    EXPECT_FALSE(vm.isScanning());
}

TEST_F(LargeFilesViewModelTest, AnOlderWalkEndingWhileANewerOneRunsIsNeverShown)
{
    std::binary_semaphore newerMayEnd(0);
    std::atomic<int> calls{0};
    std::atomic<bool> olderEnded{false};
    std::binary_semaphore olderMayEnd(0);
    auto search = [&](const LargeFileSearch::Request &, LargeFileSearch::Counters &, const std::atomic<bool> &) {
        if (calls.fetch_add(1) == 0) {
            olderMayEnd.acquire();
            olderEnded = true;
            return QList<CleanableItem>{item("old.bin", 9)};
        }
        newerMayEnd.acquire();
        return QList<CleanableItem>{item("new.bin", 5)};
    };
    LargeFilesViewModel vm(services(search));
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 2; }));
    // The older walk ends first, while the newer one still runs.
    olderMayEnd.release();
    ASSERT_TRUE(waitUntil([&] { return olderEnded.load(); }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(vm.isScanning());
    EXPECT_TRUE(namesOf(vm).isEmpty());
    newerMayEnd.release();
    ASSERT_TRUE(waitUntil([&] { return !vm.isScanning(); }));
    EXPECT_EQ(namesOf(vm), QStringList{"new.bin"});
}

TEST_F(LargeFilesViewModelTest, ViewModelGoneMidScanStopsTheWalkSafely)
{
    std::atomic<bool> started{false}, sawStop{false};
    auto search = [&](const LargeFileSearch::Request &, LargeFileSearch::Counters &counters,
                      const std::atomic<bool> &stop) {
        // Spins until stop is raised, giving up after 5 seconds, then still returns a result.
        started = true;
        QDeadlineTimer deadline(5000);
        while (!stop.load() && !deadline.hasExpired())
            counters.visited.fetch_add(1);
        sawStop = stop.load();
        return QList<CleanableItem>{item("late.bin", 1)};
    };
    auto vm = std::make_unique<LargeFilesViewModel>(services(search));
    vm->scan();
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    // Destroying the view model must raise stop for the running walk. The event-loop passes after
    // that deliver anything the walk queued, with no view model left to receive it.
    vm.reset();
    ASSERT_TRUE(waitUntil([&] { return sawStop.load(); }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

TEST_F(LargeFilesViewModelTest, RemovalDropsOnlyWhatLeftTheDisk)
{
    const QList<CleanableItem> found = {item("moved.bin", 40), item("failed.bin", 30), item("refused.bin", 20),
                                        item("kept.bin", 10)};
    const struct {
        QStringList ticked;
        QStringList failed, refused;
        QStringList remaining;
        QString status;
        int notRemoved;
    } cases[] = {
        {{"moved.bin"}, {}, {}, {"failed.bin", "refused.bin", "kept.bin"}, "3 large files remaining", 0},
        {{"moved.bin", "failed.bin", "refused.bin", "kept.bin"}, {}, {}, {}, "Selected files moved to Trash", 0},
        {{"moved.bin", "failed.bin", "refused.bin"},
         {"failed.bin"},
         {"refused.bin"},
         {"failed.bin", "refused.bin", "kept.bin"},
         "3 large files remaining · 2 could not be moved to Trash",
         2},
        {{"failed.bin"}, {"failed.bin"}, {}, {"moved.bin", "failed.bin", "refused.bin", "kept.bin"},
         "4 large files remaining · 1 could not be moved to Trash", 1},
    };
    for (const auto &c : cases) {
        // Maps names to the urls of the matching found items, in found's order.
        auto urlsOf = [&](const QStringList &names) {
            QList<QUrl> urls;
            for (const CleanableItem &i : found) {
                if (names.contains(i.name))
                    urls.append(i.url);
            }
            return urls;
        };
        FixedSearch search;
        search.answer = found;
        auto received = std::make_shared<QList<CleanableItem>>();
        LargeFilesViewModel vm(services(search.function(), fakeClean(urlsOf(c.failed), urlsOf(c.refused), received)));
        vm.scan();
        ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
        for (const CleanableItem &i : found) {
            if (c.ticked.contains(i.name))
                vm.toggle(i.id.toString());
        }
        EXPECT_EQ(vm.selectedCount(), c.ticked.size());
        vm.deleteSelected();
        ASSERT_TRUE(waitUntil([&] { return !vm.isRemoving(); }));
        // The cleaner is handed exactly the ticked items.
        EXPECT_EQ(received->size(), c.ticked.size());
        EXPECT_EQ(namesOf(vm), c.remaining);
        EXPECT_EQ(vm.statusText(), c.status);
        EXPECT_EQ(vm.notRemovedCount(), c.notRemoved);
        // What could not be removed stays ticked.
        for (const CleanableItem &i : vm.files()->items())
            EXPECT_EQ(i.isSelected, c.failed.contains(i.name) || c.refused.contains(i.name)) << i.name.toStdString();
    }
}

TEST_F(LargeFilesViewModelTest, RemovingNothingChangesNothing)
{
    FixedSearch search;
    search.answer = {item("a.bin", 5)};
    bool cleaned = false;
    LargeFilesViewModel vm(services(search.function(), [&](const QList<CleanableItem> &) {
        cleaned = true;
        return QtFuture::makeReadyFuture(CleanResult{});
    }));
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
    const QString status = vm.statusText();
    // With nothing ticked, the cleaner is never called, and the status and list stay as they were.
    vm.deleteSelected();
    QCoreApplication::processEvents();
    EXPECT_FALSE(cleaned);
    EXPECT_EQ(vm.statusText(), status);
    EXPECT_EQ(vm.files()->count(), 1);
    // An id that matches no row selects nothing.
    vm.toggle(QStringLiteral("not-an-id"));
    EXPECT_EQ(vm.selectedCount(), 0);
}

TEST_F(LargeFilesViewModelTest, ToggleTouchesOneRowAndTheTotals)
{
    FixedSearch search;
    search.answer = {item("a.bin", 5), item("b.bin", 7)};
    LargeFilesViewModel vm(services(search.function()));
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
    QSignalSpy changed(vm.files(), &QAbstractItemModel::dataChanged);
    QSignalSpy totals(&vm, &LargeFilesViewModel::selectionChanged);
    vm.toggle(vm.files()->items()[1].id.toString());
    // A single dataChanged that covers row 1 only, and a single selectionChanged; the totals then
    // hold b.bin's 7 bytes.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(totals.size(), 1);
    EXPECT_EQ(vm.selectedSize(), 7);
    EXPECT_EQ(vm.selectedCount(), 1);
}

TEST_F(LargeFilesViewModelTest, RowsCarryIconFolderAndPathTexts)
{
    const QString home = QStringLiteral("/home/ana");
    const struct {
        const char *path;
        const char *icon, *tone, *folder;
    } cases[] = {
        {"/home/ana/Videos/movie.MKV", "film", "accent2", "~/Videos"},
        {"/home/ana/Docs/report.PDF", "doc.richtext", "secondary", "~/Docs"},
        {"/home/ana/x/noext", "doc", "secondary", "~/x"},
        {"/home/ana/a.tar.gz", "archivebox", "warning", "Home"},
        {"/home/ana2/song.flac", "music.note", "success", "/home/ana2"},
        {"/srv/pic.heic", "photo", "accent", "/srv"},
        {"/home/ana/t/sheet.csv", "tablecells", "secondary", "~/t"},
        {"/home/ana/t/deck.key", "rectangle.on.rectangle", "secondary", "~/t"},
    };
    for (const auto &c : cases) {
        const QUrl url = QUrl::fromLocalFile(QString::fromUtf8(c.path));
        EXPECT_EQ(LargeFilesListModel::iconName(url.fileName()), QString::fromUtf8(c.icon)) << c.path;
        EXPECT_EQ(LargeFilesListModel::iconTone(url.fileName()), QString::fromUtf8(c.tone)) << c.path;
        EXPECT_EQ(LargeFilesListModel::folderText(url, home), QString::fromUtf8(c.folder)) << c.path;
    }
}

// The real walk and the real cleaner inside the sandbox home.
TEST_F(LargeFilesViewModelTest, RealWalkAndTrashInTheSandbox)
{
    // Files are written under the sandbox home. With 0.2 MB, that is 200,000 bytes, as the
    // threshold, big.bin at 300,000 bytes qualifies and small.bin at 1,000 does not. The Library
    // file of the same size is left out by the walk.
    FixtureTree home(TestEnvironment::home());
    home.file("Videos/big.bin", 300'000);
    home.file("Videos/small.bin", 1'000);
    home.file("Library/hidden-by-rule.bin", 300'000);
    // Default services, so the real search and the real cleaner run.
    LargeFilesViewModel vm;
    vm.setMinSizeMB(0.2);
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
    ASSERT_EQ(namesOf(vm), QStringList{"big.bin"});
    vm.toggle(vm.files()->items()[0].id.toString());
    vm.deleteSelected();
    ASSERT_TRUE(waitUntil([&] { return !vm.isRemoving(); }));
    EXPECT_EQ(vm.statusText(), QStringLiteral("Selected files moved to Trash"));
    EXPECT_FALSE(home.exists("Videos/big.bin"));
    // The file lands in the freedesktop trash under the sandbox home, in .local/share/Trash/files.
    EXPECT_TRUE(QFile::exists(TestEnvironment::home() + "/.local/share/Trash/files/big.bin"));
    EXPECT_TRUE(home.exists("Videos/small.bin"));
}

} // namespace
} // namespace Nimbral
