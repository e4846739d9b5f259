#include "DiskMapModel.h"

#include "Support/Localizer.h"
#include "Support/WorkerPools.h"

#include "FixtureTree.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <mutex>
#include <chrono>
#include <semaphore>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral {
namespace {

using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;
using Nimbral::Test::waitUntil;

QStringList namesOf(const DiskMapModel &vm)
{
    QStringList names;
    for (const DiskNode &node : vm.nodes())
        names.append(node.name);
    return names;
}

void scanAndWait(DiskMapModel &vm)
{
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }, Nimbral::Test::kHangGuardMs));
}

// A listing of made-up children; folders are sized by `sizes` by name.
struct FakeTree {
    QList<DiskMapSizing::Child> children;
    QHash<QString, qint64> sizes;
    std::shared_ptr<QStringList> listed = std::make_shared<QStringList>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();

    void file(const QString &name, qint64 size) { children.append({name, "/fake/" + name, false, size}); }
    void folder(const QString &name, qint64 size)
    {
        children.append({name, "/fake/" + name, true, 0});
        sizes.insert("/fake/" + name, size);
    }

    DiskMapModel::Services services() const
    {
        DiskMapModel::Services s = DiskMapModel::defaultServices();
        s.list = [children = children, listed = listed, mutex = mutex](const QString &folder) {
            std::lock_guard lock(*mutex);
            listed->append(folder);
            return children;
        };
        s.sizeFolder = [sizes = sizes](const QString &path, const std::atomic<bool> &) { return sizes.value(path); };
        return s;
    }
};

class DiskMapModelTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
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
    QCoreApplication::processEvents();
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
    home.symlink("Map/link-to-video", home.path("Map/video.mkv"));
    home.symlink("Map/link-to-projects", home.path("Map/Projects"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.path("Map/pipe")).constData(), 0600), 0);
    // A deep chain of folders ends in one file.
    QString deep = "Map/Deep";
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
    home.file("Map/caf\u00e9 ok.bin", 10'000);
    const QByteArray oddTop = QFile::encodeName(home.path("Map")) + "/top\xff.bin";
    {
        const int fd = ::open(oddTop.constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "0123456789", 10), 10);
        ::close(fd);
    }

    DiskMapModel vm;
    vm.setRoot(QUrl::fromLocalFile(home.path("Map")));
    EXPECT_FALSE(vm.isAtHome());
    scanAndWait(vm);

    auto blocks = [](const QString &path) {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : 0;
    };
    const qint64 projects = blocks(home.path("Map/Projects/src/main.cpp"))
        + blocks(home.path("Map/Projects/assets/big.bin")) + [&] {
              struct stat st;
              return ::lstat(odd.constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : 0;
          }();
    QHash<QString, qint64> expected{
        {"Projects", projects},
        {"video.mkv", blocks(home.path("Map/video.mkv"))},
        {"Tool.app", blocks(home.path("Map/Tool.app/Contents/MacOS/tool"))},
        {".cache", blocks(home.path("Map/.cache/blob"))},
        {"Deep", blocks(home.path(deep + "/leaf.bin"))},
        {"caf\u00e9 ok.bin", blocks(home.path("Map/caf\u00e9 ok.bin"))},
    };
    QStringList names = namesOf(vm);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), QSet<QString>(expected.keyBegin(), expected.keyEnd()));
    qint64 previous = std::numeric_limits<qint64>::max();
    for (const DiskNode &node : vm.nodes()) {
        EXPECT_EQ(node.size, expected.value(node.name)) << node.name.toStdString();
        EXPECT_LE(node.size, previous);
        EXPECT_GE(node.size, 1);
        previous = node.size;
        EXPECT_EQ(node.url, QUrl::fromLocalFile(home.path("Map/" + node.name)));
        EXPECT_EQ(node.isDirectory, node.name == "Projects" || node.name == "Tool.app" || node.name == ".cache"
                                        || node.name == "Deep");
    }
    EXPECT_EQ(vm.nodes().first().name, QStringLiteral("Projects"));
    qint64 sum = 0;
    for (const qint64 size : expected)
        sum += size;
    EXPECT_EQ(vm.total(), sum);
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
    for (const QString &folder : folders) {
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
    EXPECT_EQ(namesOf(vm), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(vm.total(), 8192 + 3 * 4096);
    ASSERT_EQ(vm.rows().size(), 4);
    const QVariantMap first = vm.rows().first().toMap();
    EXPECT_EQ(first.value("name").toString(), QStringLiteral("a"));
    EXPECT_DOUBLE_EQ(first.value("share").toDouble(), 8192.0 / (8192 + 3 * 4096));
    EXPECT_TRUE(first.value("isDirectory").toBool());
}

TEST_F(DiskMapModelTest, RowsStopAtFortyAndSegmentsAtTwelveWhileTheTotalCoversAll)
{
    FakeTree tree;
    for (int i = 0; i < 55; ++i)
        tree.folder(QStringLiteral("f%1").arg(i), 1000 + i);
    DiskMapModel vm(tree.services());
    scanAndWait(vm);
    EXPECT_EQ(vm.nodeCount(), 55);
    EXPECT_EQ(vm.rows().size(), 40);
    // Twelve children and one block for the other 43.
    ASSERT_EQ(vm.segments().size(), 13);
    EXPECT_TRUE(vm.segments().last().toMap().value("other").toBool());
    qint64 sum = 0;
    for (int i = 0; i < 55; ++i)
        sum += 1000 + i;
    EXPECT_EQ(vm.total(), sum);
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
    for (const int children : {50, 12}) {
        SCOPED_TRACE(children);
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        QList<qint64> sizes;
        for (int i = 1; i <= children; ++i) {
            // Folders and files, each a different number of blocks.
            const QString name = i % 2 ? QStringLiteral("Many/f%1.bin").arg(i) : QStringLiteral("Many/d%1/x.bin").arg(i);
            sizes.append(blocks(home.file(name, i * 8192)));
        }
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
            pastRows += i >= 40 ? sizes.at(i) : 0;
            pastSegments += i >= 12 ? sizes.at(i) : 0;
        }
        EXPECT_EQ(vm.leftOutCount(), std::max(children - 40, 0));
        EXPECT_EQ(vm.leftOutBytes(), pastRows);
        const QVariantList segments = vm.segments();
        ASSERT_EQ(segments.size(), children > 12 ? 13 : children);
        double shares = 0;
        for (const QVariant &segment : segments)
            shares += segment.toMap().value("share").toDouble();
        EXPECT_NEAR(shares, 1.0, 1e-9);
        if (children > 12) {
            const QVariantMap other = segments.last().toMap();
            EXPECT_TRUE(other.value("other").toBool());
            EXPECT_EQ(other.value("index").toInt(), -1);
            EXPECT_EQ(qint64(other.value("size").toDouble()), pastSegments);
            EXPECT_EQ(other.value("sizeText").toString(), formatBytes(pastSegments));
        }
        for (const QVariant &segment : segments.mid(0, 12))
            EXPECT_FALSE(segment.toMap().value("other").toBool());
    }
}

TEST_F(DiskMapModelTest, RescanKeepsTheOldResultUntilTheNewOneWithNewIds)
{
    std::binary_semaphore release(0);
    std::binary_semaphore releaseListing(0);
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
    EXPECT_TRUE(vm.isScanning());
    EXPECT_FALSE(vm.didScan());
    EXPECT_EQ(vm.progress(), 0.0);
    EXPECT_EQ(vm.nodes().size(), before.size());
    releaseListing.release();
    // The file is known from the listing; the folder is still being sized.
    ASSERT_TRUE(waitUntil([&] { return vm.progress() == 0.5; }));
    EXPECT_EQ(vm.statusText(), QStringLiteral("b"));
    release.release();
    ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
    ASSERT_EQ(vm.nodes().size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_EQ(vm.nodes().at(i).name, before.at(i).name);
        EXPECT_NE(vm.nodes().at(i).id, before.at(i).id);
    }
}

TEST_F(DiskMapModelTest, ASlowOlderScanNeverReplacesANewerOne)
{
    std::binary_semaphore release(0);
    std::atomic<bool> oldStarted{false};
    std::atomic<bool> oldStopped{false};
    DiskMapModel::Services s = DiskMapModel::defaultServices();
    s.list = [](const QString &folder) {
        return QList<DiskMapSizing::Child>{{"child", folder + "/child", true, 0}};
    };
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
    vm.setRoot(QUrl::fromLocalFile("/new"));
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
    release.release();
    EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(oldStopped.load());
    ASSERT_EQ(vm.nodes().size(), 1);
    EXPECT_EQ(vm.nodes().first().url, QUrl::fromLocalFile("/new/child"));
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
        release.acquire();
        return qint64(8192);
    };
    DiskMapModel vm(s);
    vm.scan();
    vm.setRoot(QUrl::fromLocalFile(TestEnvironment::home() + "/Elsewhere"));
    EXPECT_FALSE(vm.isScanning());
    release.release();
    EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
    s.sizeFolder = [&](const QString &, const std::atomic<bool> &stop) {
        started = true;
        for (int i = 0; i < 2500 && !stop.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sawStop = stop.load();
        return qint64(8192);
    };
    {
        DiskMapModel vm(s);
        vm.scan();
        ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    }
    EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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

    vm.enter(1); // a file
    vm.enter(7); // no such row
    vm.enter(-1);
    EXPECT_EQ(root.size(), 0);
    EXPECT_FALSE(vm.isScanning());

    vm.enter(0);
    EXPECT_EQ(vm.rootPath(), QStringLiteral("/fake/Sub"));
    EXPECT_FALSE(vm.isAtHome());
    ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
    EXPECT_EQ(tree.listed->last(), QStringLiteral("/fake/Sub"));

    vm.setRoot(QUrl::fromLocalFile(QStringLiteral("/")));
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
    vm.setRoot(QUrl::fromLocalFile(QDir::homePath() + "/"));
    EXPECT_TRUE(vm.isAtHome());
    // Going up from home leaves it.
    vm.goUp();
    EXPECT_FALSE(vm.isAtHome());
    // Not a local folder: ignored.
    const QUrl before = vm.root();
    vm.setRoot(QUrl(QStringLiteral("smb://server/share")));
    EXPECT_EQ(vm.root(), before);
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
    EXPECT_EQ(DiskMapSizing::folderSize(real, [&](const QString &path) { return path != real; }), 0);
    EXPECT_GE(DiskMapSizing::folderSize(real, &FileSystemKind::holdsLocalFiles), 400'000);

    // A child swapped for a link after the listing is not followed.
    const QList<DiskMapSizing::Child> listed = DiskMapSizing::listChildren(home.path("Map"));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed.first().isDirectory);
    Nimbral::Test::removeTree(real);
    home.symlink("Map/Real", outside.path("Secret"));
    EXPECT_EQ(DiskMapSizing::folderSize(listed.first().path, &FileSystemKind::holdsLocalFiles), 0);
    EXPECT_TRUE(DiskMapSizing::listChildren(home.path("Map")).isEmpty());
}

} // namespace
} // namespace Nimbral
