/*
 * Tests DiskMapModel, which scans a chosen root folder on worker threads and exposes its children
 * largest first, along with the DiskMapSizing helpers that list a folder and size it. Most tests
 * inject fake Services (list, sizeFolder, pool) so listings and sizes are fixed, and use
 * semaphores to hold a scan partway and watch its progress, cancellation and stale results. Other
 * tests build real trees under the test home and check sizes against st_blocks or against du.
 * Every fixture resets the environment in SetUp and waits for the shared scans pool in TearDown,
 * so no worker outlives its test. The mount fixture uses a private mount namespace to check that
 * hard links, sparse files and bind mounts are each counted once.
 */
#include "DiskMapModel.h"

#include "Support/Localizer.h"
#include "Support/WorkerPools.h"

#include "FixtureTree.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <mutex>
#include <chrono>
#include <semaphore>
#include <thread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral {
namespace {

using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;
using Nimbral::Test::waitUntil;

// Keeps the model's own order, so tests can check ordering as well as membership.
QStringList namesOf(const DiskMapModel &vm)
{
    QStringList names;
    for (const DiskNode &node : vm.nodes())
        names.append(node.name);
    return names;
}

// Starts a scan and waits for didScan until the hang guard runs out; an ASSERT failure inside this
// void helper returns only from the helper.
void scanAndWait(DiskMapModel &vm)
{
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }, Nimbral::Test::kHangGuardMs));
}

// A listing of made-up children; folders are sized by `sizes` by name.
struct FakeTree {
    // Returned unchanged for every folder listed, so entering a child lists these same children
    // again.
    QList<DiskMapSizing::Child> children;
    // Keyed by full fake path, because sizeFolder receives paths rather than names; a path missing
    // here sizes to 0 through QHash::value.
    QHash<QString, qint64> sizes;
    // Shared so the copy captured in the list lambda and this FakeTree record the same listings;
    // tests read it to see which folders were listed and in what order.
    std::shared_ptr<QStringList> listed = std::make_shared<QStringList>();
    // Guards `listed`, because list may be called from worker threads while the test reads the
    // record.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();

    // A file carries its size in the listing itself, while a folder is listed with 0 and gets its
    // size later from sizeFolder.
    void file(const QString &name, qint64 size) { children.append({name, "/fake/" + name, false, size}); }
    void folder(const QString &name, qint64 size)
    {
        children.append({name, "/fake/" + name, true, 0});
        sizes.insert("/fake/" + name, size);
    }

    // Starts from the default services and replaces only list and sizeFolder. children and sizes
    // are copied by value here, so file or folder calls made afterwards do not reach a model that
    // is already built.
    DiskMapModel::Services services() const
    {
        DiskMapModel::Services s = DiskMapModel::defaultServices();
        s.list = [children = children, listed = listed, mutex = mutex](const QString &folder) {
            std::lock_guard lock(*mutex);
            listed->append(folder);
            return children;
        };
        // Ignores the stop flag and answers at once.
        s.sizeFolder = [sizes = sizes](const QString &path, const std::atomic<bool> &) { return sizes.value(path); };
        return s;
    }
};

class DiskMapModelTest : public ::testing::Test {
protected:
    // Every test starts from a fresh environment before any model is built.
    void SetUp() override { TestEnvironment::reset(); }
    // Waits up to a minute for the shared scans pool, so a scan left running by one test cannot
    // finish during the next.
    void TearDown() override { EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000)); }
};

TEST_F(DiskMapModelTest, StartsAtHomeUnscannedAndDoesNothingUntilAsked)
{
    FakeTree tree;
    tree.file("a", 4096);
    DiskMapModel vm(tree.services());
    EXPECT_EQ(vm.root(), QUrl::fromLocalFile(QDir::homePath()));
    EXPECT_TRUE(vm.isAtHome());
    EXPECT_FALSE(vm.isScanning());
    EXPECT_FALSE(vm.didScan());
    EXPECT_EQ(vm.total(), 0);
    EXPECT_EQ(vm.progress(), 0.0);
    // Runs any queued work, so a scan started by construction alone would have listed something by
    // now.
    QCoreApplication::processEvents();
    // Nothing was listed, so the model does not scan until scan() is called.
    EXPECT_TRUE(tree.listed->isEmpty());
}

TEST_F(DiskMapModelTest, SizesTheChildrenOfARealFolderOnDiskLargestFirst)
{
    FixtureTree home(TestEnvironment::home());
    home.file("Map/video.mkv", 300'000);
    home.file("Map/Projects/src/main.cpp", 40'000);
    home.file("Map/Projects/assets/big.bin", 500'000);
    home.file("Map/.cache/blob", 120'000);
    home.file("Map/Tool.app/Contents/MacOS/tool", 200'000);
    home.file("Map/empty.txt", 0);
    home.dir("Map/Empty folder");
    // Neither link appears in `expected`, so links must be neither listed nor followed into their
    // targets.
    home.symlink("Map/link-to-video", home.path("Map/video.mkv"));
    home.symlink("Map/link-to-projects", home.path("Map/Projects"));
    // A FIFO among the children; it has no entry in `expected`, so it must be left out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.path("Map/pipe")).constData(), 0600), 0);
    // A deep chain of folders ends in one file.
    QString deep = "Map/Deep";
    // Three hundred nested folders check that deep recursion still reaches the leaf and counts it
    // under Deep.
    for (int i = 0; i < 300; ++i)
        deep += "/d";
    home.file(deep + "/leaf.bin", 64'000);
    // A name that is not text is left out of the list but counted where it lies.
    const QByteArray odd = QFile::encodeName(home.path("Map/Projects")) + "/caf\xe9.bin";
    QFile oddFile(QString::fromLatin1(odd));
    {
        const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray bytes(100'000, 'x');
        ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
        ::close(fd);
    }
    // A non-ASCII name that is valid text stays a listed child.
    home.file("Map/caf\u00e9 ok.bin", 10'000);
    // A top-level child with a byte name that is not text; it is absent from `expected`, so both
    // its row and its bytes must be missing from the total.
    const QByteArray oddTop = QFile::encodeName(home.path("Map")) + "/top\xff.bin";
    {
        const int fd = ::open(oddTop.constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "0123456789", 10), 10);
        ::close(fd);
    }

    // Default services, so the real listing and sizing run on the shared scans pool.
    DiskMapModel vm;
    vm.setRoot(QUrl::fromLocalFile(home.path("Map")));
    EXPECT_FALSE(vm.isAtHome());
    scanAndWait(vm);

    // Allocated size, st_blocks times 512, measured with lstat so a link is measured as itself; a
    // path that cannot be read gives 0.
    auto blocks = [](const QString &path) {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : 0;
    };
    // Projects is its two named files plus the raw-named file, which is measured through its byte
    // path because it has no usable QString path.
    const qint64 projects = blocks(home.path("Map/Projects/src/main.cpp"))
        + blocks(home.path("Map/Projects/assets/big.bin")) + [&] {
              struct stat st;
              return ::lstat(odd.constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : 0;
          }();
    // A folder holds its own blocks too, as du counts them.
    const auto folders = [&](const QString &top) {
        // Sums the blocks of `top` and of every folder below it, hidden ones included, because
        // each folder's own blocks count toward its size.
        qint64 sum = blocks(top);
        QDirIterator it(top, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            sum += blocks(it.next());
        return sum;
    };
    QHash<QString, qint64> expected{
        {"Projects", projects + folders(home.path("Map/Projects"))},
        {"video.mkv", blocks(home.path("Map/video.mkv"))},
        {"Tool.app", blocks(home.path("Map/Tool.app/Contents/MacOS/tool")) + folders(home.path("Map/Tool.app"))},
        {".cache", blocks(home.path("Map/.cache/blob")) + folders(home.path("Map/.cache"))},
        {"Deep", blocks(home.path(deep + "/leaf.bin")) + folders(home.path("Map/Deep"))},
        {"caf\u00e9 ok.bin", blocks(home.path("Map/caf\u00e9 ok.bin"))},
    };
    // An empty folder appears only if its own blocks are nonzero, since children of size zero are
    // left out; this depends on the file system.
    if (folders(home.path("Map/Empty folder")) > 0)
        expected.insert("Empty folder", folders(home.path("Map/Empty folder")));
    QStringList names = namesOf(vm);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), QSet<QString>(expected.keyBegin(), expected.keyEnd()));
    // Starting at the maximum lets the first node pass, after which sizes must never increase.
    qint64 previous = std::numeric_limits<qint64>::max();
    for (const DiskNode &node : vm.nodes()) {
        EXPECT_EQ(node.size, expected.value(node.name)) << node.name.toStdString();
        EXPECT_LE(node.size, previous);
        EXPECT_GE(node.size, 1);
        previous = node.size;
        // Each node's url is the root plus the child's name.
        EXPECT_EQ(node.url, QUrl::fromLocalFile(home.path("Map/" + node.name)));
        EXPECT_EQ(node.isDirectory, node.name == "Projects" || node.name == "Tool.app" || node.name == ".cache"
                                        || node.name == "Deep" || node.name == "Empty folder");
    }
    ASSERT_FALSE(vm.nodes().isEmpty());
    // The first row holds the largest expected size.
    EXPECT_EQ(vm.nodes().first().size, *std::max_element(expected.cbegin(), expected.cend()));
    qint64 sum = 0;
    for (const qint64 size : expected)
        sum += size;
    // The total is exactly the sum of the shown children, so the skipped byte-named file, the FIFO
    // and the links add nothing.
    EXPECT_EQ(vm.total(), sum);
    // A finished scan reads progress 1 and an empty status.
    EXPECT_EQ(vm.progress(), 1.0);
    EXPECT_EQ(vm.statusText(), QString());
    EXPECT_FALSE(vm.isScanning());
}

TEST_F(DiskMapModelTest, EmptyUnreadableAndMissingFoldersEndEmpty)
{
    FixtureTree home(TestEnvironment::home());
    home.dir("Empty");
    home.file("Locked/inside.bin", 8192);
    home.unreadableDir("Locked");
    const QStringList folders{home.path("Empty"), home.path("Missing"), home.path("Locked")};
    // Each root gets its own model. An empty, missing or unreadable root must all end with no
    // nodes, progress 0 rather than 1, an empty status and a zero total.
    for (const QString &folder : folders) {
        // Without enforced permissions the locked folder could be read, so the case would prove
        // nothing.
        if (folder.endsWith("Locked") && !TestEnvironment::permissionsEnforced())
            continue;
        DiskMapModel vm;
        vm.setRoot(QUrl::fromLocalFile(folder));
        scanAndWait(vm);
        EXPECT_TRUE(vm.nodes().isEmpty()) << folder.toStdString();
        EXPECT_EQ(vm.progress(), 0.0);
        EXPECT_EQ(vm.statusText(), QString());
        EXPECT_EQ(vm.total(), 0);
    }
}

TEST_F(DiskMapModelTest, EqualSizesKeepTheListingOrderAndZeroSizesAreLeftOut)
{
    FakeTree tree;
    tree.file("b", 4096);
    tree.folder("a", 8192);
    tree.file("c", 4096);
    tree.folder("empty", 0);
    tree.file("zero", 0);
    tree.folder("d", 4096);
    DiskMapModel vm(tree.services());
    scanAndWait(vm);
    // b, c and d all weigh 4096 and keep listing order after a (8192), so the sort is stable. The
    // zero-sized folder and file are dropped.
    EXPECT_EQ(namesOf(vm), (QStringList{"a", "b", "c", "d"}));
    // The total is 8192 + 3*4096 = 20480; the zero entries add nothing.
    EXPECT_EQ(vm.total(), 8192 + 3 * 4096);
    ASSERT_EQ(vm.rows().size(), 4);
    const QVariantMap first = vm.rows().first().toMap();
    EXPECT_EQ(first.value("name").toString(), QStringLiteral("a"));
    // share is size over total: 8192 / 20480 = 0.4.
    EXPECT_DOUBLE_EQ(first.value("share").toDouble(), 8192.0 / (8192 + 3 * 4096));
    EXPECT_TRUE(first.value("isDirectory").toBool());
}

TEST_F(DiskMapModelTest, RowsStopAtFortyAndSegmentsAtTwelveWhileTheTotalCoversAll)
{
    FakeTree tree;
    // Folders f0..f54 sized 1000..1054, so each size differs and the order is fixed.
    for (int i = 0; i < 55; ++i)
        tree.folder(QStringLiteral("f%1").arg(i), 1000 + i);
    DiskMapModel vm(tree.services());
    scanAndWait(vm);
    // nodeCount covers all 55 children, while rows are capped at 40.
    EXPECT_EQ(vm.nodeCount(), 55);
    EXPECT_EQ(vm.rows().size(), 40);
    // Twelve children and one block for the other 43.
    ASSERT_EQ(vm.segments().size(), 13);
    EXPECT_TRUE(vm.segments().last().toMap().value("other").toBool());
    // Expected total: 55*1000 + (0+1+...+54) = 55000 + 1485 = 56485, which covers the rows and
    // segments left out.
    qint64 sum = 0;
    for (int i = 0; i < 55; ++i)
        sum += 1000 + i;
    EXPECT_EQ(vm.total(), sum);
    // A row's index field is its position in nodes(), checked here at row 8.
    EXPECT_EQ(vm.rows().at(8).toMap().value("index").toInt(), 8);
}

// A real folder of more children than the screen lists: the children past
// the first forty are counted with their bytes, and the bar's last block
// holds everything past the twelfth, so the blocks together cover the
// folder. A folder of twelve or fewer has no such block and leaves nothing out.
TEST_F(DiskMapModelTest, WhatTheRowsAndTheBarLeaveOutIsCountedFromARealFolder)
{
    auto blocks = [](const QString &path) {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : 0;
    };
    // With 50 children both caps apply; with 12 there are exactly as many segments as the cap, so
    // no "other" block appears.
    for (const int children : {50, 12}) {
        SCOPED_TRACE(children);
        // Reset inside the loop so the second pass starts from an empty home.
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        QList<qint64> sizes;
        for (int i = 1; i <= children; ++i) {
            // Folders and files, each a different number of blocks; a folder
            // holds its own blocks too.
            const QString name = i % 2 ? QStringLiteral("Many/f%1.bin").arg(i) : QStringLiteral("Many/d%1/x.bin").arg(i);
            const QString file = home.file(name, i * 8192);
            // A folder child also counts its own blocks, taken from the file's parent path.
            sizes.append(blocks(file) + (i % 2 ? 0 : blocks(QFileInfo(file).path())));
        }
        // Descending, to match the model's largest-first order.
        std::sort(sizes.begin(), sizes.end(), std::greater<>());
        DiskMapModel vm;
        vm.setRoot(QUrl::fromLocalFile(home.path("Many")));
        scanAndWait(vm);
        ASSERT_EQ(vm.nodeCount(), children);
        EXPECT_EQ(vm.rows().size(), std::min(children, 40));
        qint64 pastRows = 0;
        qint64 pastSegments = 0;
        for (int i = 0; i < children; ++i) {
            EXPECT_EQ(vm.nodes().at(i).size, sizes.at(i)) << i;
            // pastRows sums the entries from index 40 on and pastSegments those from index 12 on;
            // for 12 children both stay 0.
            pastRows += i >= 40 ? sizes.at(i) : 0;
            pastSegments += i >= 12 ? sizes.at(i) : 0;
        }
        // 50 children leave out 10 rows; 12 children leave out none.
        EXPECT_EQ(vm.leftOutCount(), std::max(children - 40, 0));
        EXPECT_EQ(vm.leftOutBytes(), pastRows);
        const QVariantList segments = vm.segments();
        // 50 children give 12 segments plus the "other" block; 12 children give 12 plain segments.
        ASSERT_EQ(segments.size(), children > 12 ? 13 : children);
        double shares = 0;
        for (const QVariant &segment : segments)
            shares += segment.toMap().value("share").toDouble();
        // The shares cover the whole folder, "other" block included, so they add to 1 within
        // rounding.
        EXPECT_NEAR(shares, 1.0, 1e-9);
        if (children > 12) {
            const QVariantMap other = segments.last().toMap();
            EXPECT_TRUE(other.value("other").toBool());
            // Index -1 marks the "other" block as a segment that matches no row.
            EXPECT_EQ(other.value("index").toInt(), -1);
            // The size travels as a double in the variant map, so it is converted back before
            // comparing.
            EXPECT_EQ(qint64(other.value("size").toDouble()), pastSegments);
            EXPECT_EQ(other.value("sizeText").toString(), formatBytes(pastSegments));
        }
        for (const QVariant &segment : segments.mid(0, 12))
            EXPECT_FALSE(segment.toMap().value("other").toBool());
    }
}

TEST_F(DiskMapModelTest, RescanKeepsTheOldResultUntilTheNewOneWithNewIds)
{
    // Holds sizeFolder for the rescan, while releaseListing below holds list.
    std::binary_semaphore release(0);
    std::binary_semaphore releaseListing(0);
    // Both hooks block only once this is set, so the first scan runs freely.
    std::atomic<bool> blocks{false};
    FakeTree tree;
    tree.folder("a", 8192);
    tree.file("b", 4096);
    DiskMapModel::Services s = tree.services();
    // Held, so the rescan is seen before its listing is back.
    s.list = [&, list = s.list](const QString &folder) {
        if (blocks.load())
            releaseListing.acquire();
        return list(folder);
    };
    s.sizeFolder = [&](const QString &, const std::atomic<bool> &) {
        if (blocks.load())
            release.acquire();
        return qint64(8192);
    };
    DiskMapModel vm(s);
    scanAndWait(vm);
    const QList<DiskNode> before = vm.nodes();
    blocks = true;
    vm.scan();
    // scan() flips the state at once: scanning, not yet scanned, progress back to 0, yet the old
    // nodes stay visible.
    EXPECT_TRUE(vm.isScanning());
    EXPECT_FALSE(vm.didScan());
    EXPECT_EQ(vm.progress(), 0.0);
    EXPECT_EQ(vm.nodes().size(), before.size());
    // Lets the listing return while sizing of folder a stays blocked.
    releaseListing.release();
    // The file is known from the listing; the folder is still being sized.
    ASSERT_TRUE(waitUntil([&] { return vm.progress() == 0.5; }));
    EXPECT_EQ(vm.statusText(), QStringLiteral("b"));
    release.release();
    ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
    ASSERT_EQ(vm.nodes().size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_EQ(vm.nodes().at(i).name, before.at(i).name);
        // A new scan gives fresh ids even for the same names, so views can tell the new result
        // from the old.
        EXPECT_NE(vm.nodes().at(i).id, before.at(i).id);
    }
}

TEST_F(DiskMapModelTest, ASlowOlderScanNeverReplacesANewerOne)
{
    std::binary_semaphore release(0);
    std::atomic<bool> oldStarted{false};
    std::atomic<bool> oldStopped{false};
    DiskMapModel::Services s = DiskMapModel::defaultServices();
    // Every folder lists one child folder named child, so results from the old root and the new
    // root differ only by path.
    s.list = [](const QString &folder) {
        return QList<DiskMapSizing::Child>{{"child", folder + "/child", true, 0}};
    };
    // Sizing under /old blocks until released, then records whether stop was set by then; paths
    // under the new root size at once.
    s.sizeFolder = [&](const QString &path, const std::atomic<bool> &stop) {
        if (path.startsWith("/old")) {
            oldStarted = true;
            release.acquire();
            oldStopped = stop.load();
            return qint64(999'999);
        }
        return qint64(4096);
    };
    DiskMapModel vm(s);
    vm.setRoot(QUrl::fromLocalFile("/old"));
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return oldStarted.load(); }));
    // A second root and scan while the old worker is still blocked.
    vm.setRoot(QUrl::fromLocalFile("/new"));
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
    // The old worker is released only after the new scan is done, so its 999999 would arrive last.
    release.release();
    EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
    // Lets any result queued from the old worker be delivered, so an overwrite would show below.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Starting a newer scan set the stop flag of the older one.
    EXPECT_TRUE(oldStopped.load());
    ASSERT_EQ(vm.nodes().size(), 1);
    EXPECT_EQ(vm.nodes().first().url, QUrl::fromLocalFile("/new/child"));
    // Only the new child's 4096 counts; the old 999999 is discarded.
    EXPECT_EQ(vm.total(), 4096);
    EXPECT_EQ(vm.rootPath(), QStringLiteral("/new"));
}

TEST_F(DiskMapModelTest, ChangingTheFolderDuringAScanVoidsIt)
{
    std::binary_semaphore release(0);
    FakeTree tree;
    tree.folder("a", 8192);
    DiskMapModel::Services s = tree.services();
    s.sizeFolder = [&](const QString &, const std::atomic<bool> &) {
        // Keeps the scan of the home folder held until the root has been changed.
        release.acquire();
        return qint64(8192);
    };
    DiskMapModel vm(s);
    vm.scan();
    // Changing the root mid-scan ends the scan at once, before its worker returns.
    vm.setRoot(QUrl::fromLocalFile(TestEnvironment::home() + "/Elsewhere"));
    EXPECT_FALSE(vm.isScanning());
    release.release();
    EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Once the worker finishes and events are drained, its result is dropped: the model shows no
    // scan and no nodes.
    EXPECT_FALSE(vm.didScan());
    EXPECT_TRUE(vm.nodes().isEmpty());
}

TEST_F(DiskMapModelTest, DestroyedMidScanStopsItsWorkers)
{
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    FakeTree tree;
    tree.folder("a", 8192);
    DiskMapModel::Services s = tree.services();
    // Polls the stop flag every 2 ms and gives up only at the hang guard.
    s.sizeFolder = [&](const QString &, const std::atomic<bool> &stop) {
        started = true;
        // Only a hang guard: the model going away must stop it long before.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Nimbral::Test::kHangGuardMs);
        while (!stop.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sawStop = stop.load();
        return qint64(8192);
    };
    {
        // The model is destroyed at the closing brace while its worker is still sizing.
        DiskMapModel vm(s);
        vm.scan();
        ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    }
    EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Destroying the model raised the stop flag its worker was polling.
    EXPECT_TRUE(sawStop.load());
}

TEST_F(DiskMapModelTest, ParentOfAPath)
{
    const struct {
        const char *path;
        const char *parent;
    } cases[] = {
        {"/", "/"},          {"//", "/"},     {"/a", "/"},         {"/a/b", "/a"},
        {"/a/b/", "/a"},     {"/a/./b/..", "/"}, {"/home/user/x y", "/home/user"},
    };
    // "/" is its own parent, a doubled or trailing slash collapses, "." and ".." resolve before
    // the parent is taken, and spaces stay as they are.
    for (const auto &c : cases)
        EXPECT_EQ(DiskMapModel::parentPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.parent)) << c.path;
}

TEST_F(DiskMapModelTest, UpStaysAtTheTopAndEnterTakesOnlyFolders)
{
    FakeTree tree;
    tree.folder("Sub", 8192);
    tree.file("file.bin", 4096);
    DiskMapModel vm(tree.services());
    QSignalSpy root(&vm, &DiskMapModel::rootChanged);
    scanAndWait(vm);
    EXPECT_EQ(namesOf(vm), (QStringList{"Sub", "file.bin"}));

    // Files, rows past the end and negative rows are all ignored: the root is unchanged and no
    // scan starts.
    vm.enter(1); // a file
    vm.enter(7); // no such row
    vm.enter(-1);
    EXPECT_EQ(root.size(), 0);
    EXPECT_FALSE(vm.isScanning());

    // Entering a folder row sets the root to that child's path and scans it, as the last listing
    // confirms.
    vm.enter(0);
    EXPECT_EQ(vm.rootPath(), QStringLiteral("/fake/Sub"));
    EXPECT_FALSE(vm.isAtHome());
    ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
    EXPECT_EQ(tree.listed->last(), QStringLiteral("/fake/Sub"));

    vm.setRoot(QUrl::fromLocalFile(QStringLiteral("/")));
    // Going up from "/" leaves the root at "/"; a scan of "/" still follows.
    vm.goUp();
    EXPECT_EQ(vm.rootPath(), QStringLiteral("/"));
    ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
    EXPECT_EQ(tree.listed->last(), QStringLiteral("/"));

    // Home is reached by going up from a child of it, or by choosing it with a
    // trailing slash: either way it is home.
    vm.setRoot(QUrl::fromLocalFile(QDir::homePath() + "/Documents"));
    EXPECT_FALSE(vm.isAtHome());
    vm.goUp();
    EXPECT_TRUE(vm.isAtHome());
    vm.setRoot(QUrl::fromLocalFile(QDir::homePath() + "/Documents"));
    // The trailing slash is normalized away, so this still counts as home.
    vm.setRoot(QUrl::fromLocalFile(QDir::homePath() + "/"));
    EXPECT_TRUE(vm.isAtHome());
    // Going up from home leaves it.
    vm.goUp();
    EXPECT_FALSE(vm.isAtHome());
    // Not a local folder: ignored.
    const QUrl before = vm.root();
    // Only local file URLs are taken; anything else leaves the root as it was.
    vm.setRoot(QUrl(QStringLiteral("smb://server/share")));
    EXPECT_EQ(vm.root(), before);
    // Waits for the scans started by goUp above before the test ends.
    EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
}

TEST_F(DiskMapModelTest, PseudoFileSystemsAndLinksAreNeverWalked)
{
    // The kernel's own tables are not this disk.
    EXPECT_EQ(DiskMapSizing::folderSize(QStringLiteral("/proc"), &FileSystemKind::holdsLocalFiles), 0);
    EXPECT_EQ(DiskMapSizing::folderSize(QStringLiteral("/sys"), &FileSystemKind::holdsLocalFiles), 0);

    FixtureTree home(TestEnvironment::home());
    home.file("Map/Real/big.bin", 400'000);
    FixtureTree outside(TestEnvironment::outside());
    outside.file("Secret/huge.bin", 900'000);
    // A folder the check says is a mount of another kind counts nothing.
    const QString real = home.path("Map/Real");
    // The predicate is asked about the folder itself; when it returns false for the root, nothing
    // is counted.
    EXPECT_EQ(DiskMapSizing::folderSize(real, [&](const QString &path) { return path != real; }), 0);
    // At least the file's length, since allocation rounds up to whole blocks.
    EXPECT_GE(DiskMapSizing::folderSize(real, &FileSystemKind::holdsLocalFiles), 400'000);

    // A child swapped for a link after the listing is not followed.
    const QList<DiskMapSizing::Child> listed = DiskMapSizing::listChildren(home.path("Map"));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed.first().isDirectory);
    Nimbral::Test::removeTree(real);
    // Real is replaced by a link pointing outside; sizing the stale entry must give 0, not the
    // outside 900000.
    home.symlink("Map/Real", outside.path("Secret"));
    EXPECT_EQ(DiskMapSizing::folderSize(listed.first().path, &FileSystemKind::holdsLocalFiles), 0);
    // A fresh listing drops the link entirely.
    EXPECT_TRUE(DiskMapSizing::listChildren(home.path("Map")).isEmpty());
}

// What `du` says, in bytes, for each line it prints (by path).
QHash<QString, qint64> duLines(const QStringList &arguments)
{
    // -B1 makes du print sizes in bytes.
    QProcess du;
    du.start(QStringLiteral("du"), QStringList{QStringLiteral("-B1")} + arguments);
    QHash<QString, qint64> figures;
    // A timed-out du gives an empty map, which callers treat as failure or 0.
    if (!du.waitForFinished(Nimbral::Test::kHangGuardMs))
        return figures;
    for (const QByteArray &line : du.readAllStandardOutput().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        // Each line is split at its first tab into size and path; the path is decoded from the
        // local encoding, and only the first figure printed for a path is kept.
        if (tab > 0 && !figures.contains(QFile::decodeName(line.mid(tab + 1))))
            figures.insert(QFile::decodeName(line.mid(tab + 1)), line.left(tab).toLongLong());
    }
    return figures;
}

// Bind mounts need a private mount namespace, which root can make here. The
// folder mapped lies on a file system of its own.
class DiskMapMountTest : public DiskMapModelTest {
protected:
    void SetUp() override
    {
        DiskMapModelTest::SetUp();
        // Expected sizes come from du, so without it there is nothing to compare with.
        if (QStandardPaths::findExecutable(QStringLiteral("du")).isEmpty())
            GTEST_SKIP() << "no du here to compare with";
        // Only this thread moves, and the threads it starts from now on.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "cannot make a private mount namespace here (" << std::strerror(errno)
                         << "): bind mounts need root or CAP_SYS_ADMIN";
    }
    void TearDown() override
    {
        // Mounts come off before the base TearDown waits on the shared pool.
        unmountAll();
        DiskMapModelTest::TearDown();
    }
    void unmountAll()
    {
        // Reverse order, so a bind inside the tmpfs comes off before the tmpfs under it;
        // MNT_DETACH detaches even a busy mount.
        for (auto it = m_mounts.crbegin(); it != m_mounts.crend(); ++it)
            ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
        m_mounts.clear();
    }
    // Records the target only when the mount succeeds, so unmountAll touches only this fixture's
    // mounts.
    bool mount(const QString &source, const QString &target, const char *type, unsigned long flags,
               const char *options = nullptr)
    {
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), type, flags, options)
            != 0)
            return false;
        m_mounts << target;
        return true;
    }

private:
    QStringList m_mounts;
};

TEST_F(DiskMapMountTest, EveryFileCountsOnceAsDuCountsIt)
{
    const QString disk = TestEnvironment::outside() + "/disk";
    ASSERT_TRUE(QDir().mkpath(disk));
    // A tmpfs of its own gives each case a separate file system, away from the host disk.
    if (!mount(QStringLiteral("tmpfs"), disk, "tmpfs", 0, "size=64m"))
        GTEST_SKIP() << "cannot mount a file system for the fixture (" << std::strerror(errno) << ")";
    const QString map = disk + "/Map";
    // Makes a hard link inside the disk and returns true on success.
    const auto link = [&](const char *from, const char *to) {
        return ::link(QFile::encodeName(disk + "/" + from).constData(), QFile::encodeName(disk + "/" + to).constData())
            == 0;
    };
    // The file is 40,000,000 bytes long with only 9000 bytes written at offset 20,000,000, so its
    // allocated blocks are far fewer than its length, and both du and the model count blocks.
    const auto sparse = [&](const char *at) {
        QFile file(disk + "/" + at);
        return file.open(QIODevice::WriteOnly) && file.resize(40'000'000) && file.seek(20'000'000)
            && file.write(QByteArray(9000, 's')) == 9000;
    };
    struct Bind {
        const char *source; // relative to the disk: "" is the disk itself
        const char *target;
    };
    const struct Case {
        const char *name;
        std::function<bool(FixtureTree &)> build; // under the disk: Map/..., Elsewhere/...
        QList<Bind> binds;
    } cases[] = {
        {"a second name in the same child",
         [&](FixtureTree &t) { t.file("Map/A/x.bin", 300'000); t.dir("Map/A/sub"); return link("Map/A/x.bin", "Map/A/sub/x2.bin"); },
         {}},
        {"a second name in another child",
         [&](FixtureTree &t) {
             t.file("Map/A/y.bin", 300'000);
             t.file("Map/B/own.bin", 20'000);
             return link("Map/A/y.bin", "Map/B/y2.bin");
         },
         {}},
        {"a second name in the folder mapped itself",
         [&](FixtureTree &t) { t.file("Map/top.bin", 200'000); t.dir("Map/C/deep"); return link("Map/top.bin", "Map/C/deep/top2.bin"); },
         {}},
        {"a second name outside the folder mapped",
         [&](FixtureTree &t) { t.file("Map/A/z.bin", 250'000); t.dir("Elsewhere"); return link("Map/A/z.bin", "Elsewhere/z2.bin"); },
         {}},
        {"a sparse file", [&](FixtureTree &t) { t.dir("Map/S"); t.file("Map/S/plain.bin", 5000); return sparse("Map/S/holes.img"); }, {}},
        {"a bind mount of a sibling folder",
         [&](FixtureTree &t) { t.file("Map/A/a.bin", 400'000); t.file("Map/A/in/b.bin", 90'000); t.dir("Map/Mirror"); return true; },
         {{"Map/A", "Map/Mirror"}}},
        {"a bind mount of a sibling, deep in another child",
         [&](FixtureTree &t) { t.file("Map/A/a.bin", 400'000); t.file("Map/B/own.bin", 8000); t.dir("Map/B/deep/mirror"); return true; },
         {{"Map/A", "Map/B/deep/mirror"}}},
        {"a bind mount of a folder outside",
         [&](FixtureTree &t) { t.file("Map/A/a.bin", 30'000); t.file("Elsewhere/Data/e.bin", 500'000); t.dir("Map/Ext"); return true; },
         {{"Elsewhere/Data", "Map/Ext"}}},
        {"two bind mounts of one folder outside",
         [&](FixtureTree &t) { t.file("Elsewhere/Data/e.bin", 500'000); t.dir("Map/E1"); t.dir("Map/B/E2"); return true; },
         {{"Elsewhere/Data", "Map/E1"}, {"Elsewhere/Data", "Map/B/E2"}}},
        {"a bind mount of the folder mapped, inside it",
         [&](FixtureTree &t) { t.file("Map/A/a.bin", 70'000); t.dir("Map/A/loop"); return true; },
         {{"Map", "Map/A/loop"}}},
        // A file bound over a name has one name: only the mount table tells its source.
        {"a file bound over a name in another child",
         [&](FixtureTree &t) { t.file("Map/A/f.bin", 300'000); t.file("Map/B/own.bin", 8000); t.file("Map/B/f-bound.bin"); return true; },
         {{"Map/A/f.bin", "Map/B/f-bound.bin"}}},
        {"a file bound over a name in the same child",
         [&](FixtureTree &t) { t.file("Map/A/f.bin", 300'000); t.file("Map/A/deep/f-bound.bin"); return true; },
         {{"Map/A/f.bin", "Map/A/deep/f-bound.bin"}}},
        {"a file bound over a child of the folder mapped",
         [&](FixtureTree &t) { t.file("Map/A/f.bin", 300'000); t.file("Map/f-bound.bin"); return true; },
         {{"Map/A/f.bin", "Map/f-bound.bin"}}},
        {"a file outside bound over a name inside",
         [&](FixtureTree &t) { t.file("Map/A/a.bin", 30'000); t.file("Elsewhere/e.bin", 200'000); t.file("Map/B/e-bound.bin"); return true; },
         {{"Elsewhere/e.bin", "Map/B/e-bound.bin"}}},
        {"a bind mount of the whole disk, inside the folder mapped",
         [&](FixtureTree &t) { t.file("Map/A/a.bin", 70'000); t.file("Elsewhere/e.bin", 60'000); t.dir("Map/A/up"); return true; },
         {{"", "Map/A/up"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree(disk);
        ASSERT_TRUE(c.build(tree));
        // Map and Elsewhere exist in every case, even when build made neither.
        tree.dir("Map");
        tree.dir("Elsewhere");

        // Before the mounts, du itself is the measure, each child as it meets
        // it in its walk of the folder; a mount then adds what it shows from
        // outside the folder, and nothing it shows from inside.
        QHash<QString, qint64> expected;
        // du -a -d1 lists each entry of the map to depth one. du counts each hard-linked file once
        // across its walk, so the second name adds nothing to the child du meets later.
        const QHash<QString, qint64> before = duLines({QStringLiteral("-a"), QStringLiteral("-d1"), map});
        ASSERT_FALSE(before.isEmpty());
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // Keys become names relative to the map, and zero entries are dropped because the
            // model leaves them out.
            if (it.key() != map && it.value() > 0)
                expected.insert(it.key().mid(map.size() + 1), it.value());
        }
        // One folder outside shown twice adds once, at the first child in
        // the folder's listing.
        const QStringList listing = QDir(map).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                        QDir::Unsorted);
        QList<Bind> binds = c.binds;
        // The child a target lies in: "Map/B/deep/mirror" gives "B".
        const auto childOf = [](const Bind &b) { return QString::fromLatin1(b.target).section(u'/', 1, 1); };
        // Stable, so two binds under the same child keep their declared order.
        std::stable_sort(binds.begin(), binds.end(),
                         [&](const Bind &a, const Bind &b) { return listing.indexOf(childOf(a)) < listing.indexOf(childOf(b)); });
        QStringList added;
        for (const Bind &b : binds) {
            // An empty source means the whole disk.
            const QString source = QString::fromLatin1(b.source).isEmpty() ? disk : disk + "/" + b.source;
            ASSERT_TRUE(mount(source, disk + "/" + b.target, nullptr, MS_BIND)) << std::strerror(errno);
            // Sources inside the map are already counted, and a source bound twice adds only once.
            // --exclude=map keeps a whole-disk bind from counting the map again.
            if (source != map && !source.startsWith(map + "/") && !added.contains(source)) {
                added.append(source);
                expected[childOf(b)] += duLines({QStringLiteral("-s"), QStringLiteral("--exclude=") + map, source}).value(source);
            }
        }

        QThreadPool pool; // its threads start here, where the mounts are seen
        DiskMapModel::Services services = DiskMapModel::defaultServices();
        // The model's workers run on this local pool instead of the shared one.
        services.pool = &pool;
        DiskMapModel vm(services);
        vm.setRoot(QUrl::fromLocalFile(map));
        scanAndWait(vm);
        QHash<QString, qint64> shown;
        for (const DiskNode &node : vm.nodes())
            shown.insert(node.name, node.size);
        EXPECT_EQ(shown, expected);
        // The whole is each file once, as du counts it when told to count
        // each one once (two operands), the folder's own blocks aside.
        struct stat own;
        ASSERT_EQ(::stat(QFile::encodeName(map).constData(), &own), 0);
        // The model's total leaves out the root folder's own blocks, so they are added back before
        // comparing with du.
        EXPECT_EQ(vm.total() + qint64(own.st_blocks) * 512, duLines({QStringLiteral("-s"), map, map}).value(map));
        // Waits for the workers before unmounting, so none is still reading the disk.
        EXPECT_TRUE(pool.waitForDone(Nimbral::Test::kHangGuardMs));
        // A fresh disk for the next case.
        unmountAll();
        // unmountAll also removed the tmpfs, because it was recorded in m_mounts, so a new one is
        // mounted for the next case.
        ASSERT_TRUE(mount(QStringLiteral("tmpfs"), disk, "tmpfs", 0, "size=64m"));
    }
}

} // namespace
} // namespace Nimbral
