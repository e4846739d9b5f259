#include "Scanning/SecureEraser.h"
#include "Platform/SafeRemover.h"
#include "Safety/PathSafety.h"
#include "Support/FS.h"
#include "Support/FileSystemKind.h"
#include "FixtureTree.h"
#include "FolderReports.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WorkShare.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/poll.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// Keeps a file's content reachable after its name is removed, so a test can
// read what the eraser left on the device. It holds the file by a path-only
// descriptor, which is no open file: the eraser's write lease is still
// granted, as it is when no other program has the file open.
class Witness {
public:
    explicit Witness(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC)),
          m_original(read())
    {
    }
    ~Witness()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    QByteArray read() const
    {
        struct stat st;
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
            return {};
        const int reader = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(m_fd)).constData(),
                                  O_RDONLY | O_CLOEXEC);
        if (reader < 0)
            return {};
        QByteArray bytes(st.st_size, Qt::Uninitialized);
        const bool whole = ::pread(reader, bytes.data(), size_t(bytes.size()), 0) == bytes.size();
        ::close(reader);
        return whole ? bytes : QByteArray();
    }
    const QByteArray &original() const { return m_original; }
    int descriptor() const { return m_fd; }
    // No 4 KiB block still holds what it held or is left blank, and the
    // length is unchanged.
    bool wasOverwritten() const
    {
        const QByteArray now = read();
        if (now.size() != m_original.size() || now.isEmpty())
            return false;
        for (qsizetype at = 0; at < now.size(); at += 4096) {
            const QByteArray block = now.mid(at, 4096);
            if (block == m_original.mid(at, 4096) || block == QByteArray(block.size(), '\0'))
                return false;
        }
        return true;
    }

private:
    int m_fd;
    QByteArray m_original;
};

QUrl url(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

const SecureEraser::Gate allowAll = [](const QUrl &) { return true; };

} // namespace

class SecureEraserTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
    FixtureTree tree{TestEnvironment::home()};
};

TEST_F(SecureEraserTest, EmptyListDoesNothing)
{
    int reports = 0;
    const SecureEraser::Result r =
        SecureEraser::performShred(QList<QUrl>{}, allowAll, [&](double, const QString &) { ++reports; });
    EXPECT_EQ(r.shredded, 0);
    EXPECT_EQ(r.freedBytes, 0);
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_EQ(reports, 0);
}

TEST_F(SecureEraserTest, FileIsOverwrittenInPlaceFlushedAndRemoved)
{
    // 2.5 MiB: two full blocks and a half one.
    const QString path = tree.fileWithContent(QStringLiteral("secret.bin"), randomBytes(2'621'440, 1));
    const qint64 allocated = FS::size(url(path));
    ASSERT_GT(allocated, 0);
    Witness witness(path);
    const SecureEraser::Result r = SecureEraser::performShred({url(path)}, allowAll);
    EXPECT_EQ(r.shredded, 1);
    EXPECT_EQ(r.freedBytes, allocated);
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_FALSE(tree.exists(QStringLiteral("secret.bin")));
    EXPECT_TRUE(witness.wasOverwritten());
}

TEST_F(SecureEraserTest, RefusedItemsAreLeftAlone)
{
    const QString target = tree.fileWithContent(QStringLiteral("target"), randomBytes(5000, 2));
    const QString link = tree.symlink(QStringLiteral("link"), target);
    const QString refused = tree.fileWithContent(QStringLiteral("refused"), randomBytes(5000, 3));
    const QString missing = tree.path(QStringLiteral("gone"));
    const QStringList before = snapshotTree(tree.base());

    QList<QUrl> asked;
    const SecureEraser::Gate gate = [&](const QUrl &u) {
        asked << u;
        return u != url(refused);
    };
    const QList<QUrl> items{url(link), url(refused), url(missing), QUrl(QStringLiteral("https://x/y"))};
    const SecureEraser::Result r = SecureEraser::performShred(items, gate);
    EXPECT_EQ(r.shredded, 0);
    EXPECT_EQ(r.freedBytes, 0);
    EXPECT_EQ(r.failed, items);
    // Never asked about the link; the gate comes before the existence test.
    EXPECT_EQ(asked, (QList<QUrl>{url(refused), url(missing)}));
    EXPECT_EQ(snapshotTree(tree.base()), before);
}

TEST_F(SecureEraserTest, EmptyFileIsRemovedAndCounts)
{
    const QString path = tree.file(QStringLiteral("empty"));
    const SecureEraser::Result r = SecureEraser::performShred({url(path)}, allowAll);
    EXPECT_EQ(r.shredded, 1);
    EXPECT_EQ(r.freedBytes, 0);
    EXPECT_FALSE(tree.exists(QStringLiteral("empty")));
}

// A file that could not be overwritten must not be reported as shredded,
// and stays where it is so the user can see it and try again.
TEST_F(SecureEraserTest, FileThatCannotBeOverwrittenIsReportedFailed)
{
    if (!TestEnvironment::permissionsEnforced())
        GTEST_SKIP() << "permissions are not enforced for this user";
    const QString path = tree.fileWithContent(QStringLiteral("readonly"), randomBytes(10'000, 4));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    Witness witness(path);
    const SecureEraser::Result r = SecureEraser::performShred({url(path)}, allowAll);
    EXPECT_EQ(r.shredded, 0);
    EXPECT_EQ(r.freedBytes, 0);
    EXPECT_EQ(r.failed, QList<QUrl>{url(path)});
    EXPECT_TRUE(tree.exists(QStringLiteral("readonly")));
    EXPECT_EQ(witness.read(), witness.original());
}

// Overwriting a file with another name would destroy that name's content too.
TEST_F(SecureEraserTest, FileWithOtherNamesIsNotOverwritten)
{
    const QByteArray content = randomBytes(20'000, 5);
    const QString elsewhere = TestEnvironment::outside() + QStringLiteral("/kept");
    FixtureTree outside(TestEnvironment::outside());
    outside.fileWithContent(QStringLiteral("kept"), content);
    const QString name = tree.path(QStringLiteral("linked"));
    ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(name).constData()), 0);
    tree.fileWithContent(QStringLiteral("folder/own"), randomBytes(100, 6));
    const QString inFolder = tree.path(QStringLiteral("folder/linked"));
    ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(inFolder).constData()), 0);

    const QList<QUrl> items{url(name), url(tree.path(QStringLiteral("folder")))};
    const SecureEraser::Result r = SecureEraser::performShred(items, allowAll);
    EXPECT_EQ(r.shredded, 0);
    EXPECT_EQ(r.failed, items);
    QFile kept(elsewhere);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), content);
    // Both names stay, so the user can see what was not shredded.
    EXPECT_TRUE(tree.exists(QStringLiteral("linked")));
    EXPECT_TRUE(tree.exists(QStringLiteral("folder/linked")));
}

TEST_F(SecureEraserTest, FolderWithHiddenFilesPackagesAndLinks)
{
    const QString outsideTarget = TestEnvironment::outside() + QStringLiteral("/target");
    FixtureTree(TestEnvironment::outside()).fileWithContent(QStringLiteral("target"), randomBytes(8192, 7));
    const QByteArray targetBefore = Witness(outsideTarget).original();
    const QStringList files{"box/.hidden", "box/Tool.app/Contents/MacOS/tool", "box/Tool.app/Contents/Info.plist",
                            "box/deep/er/file.txt"};
    std::vector<std::unique_ptr<Witness>> witnesses;
    quint32 seed = 10;
    for (const QString &file : files) {
        witnesses.push_back(std::make_unique<Witness>(tree.fileWithContent(file, randomBytes(9000 + seed, seed))));
        ++seed;
    }
    tree.symlink(QStringLiteral("box/link"), outsideTarget);
    tree.file(QStringLiteral("box/empty"));
    const QString box = tree.path(QStringLiteral("box"));
    const qint64 size = FS::size(url(box));

    const SecureEraser::Result r = SecureEraser::performShred({url(box)}, allowAll);
    EXPECT_EQ(r.shredded, 1);
    EXPECT_EQ(r.freedBytes, size);
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_FALSE(tree.exists(QStringLiteral("box")));
    for (size_t i = 0; i < witnesses.size(); ++i)
        EXPECT_TRUE(witnesses[i]->wasOverwritten()) << files[qsizetype(i)].toStdString();
    EXPECT_EQ(Witness(outsideTarget).original(), targetBefore);
}

TEST_F(SecureEraserTest, FolderWithAnUnreadablePartIsNotShredded)
{
    if (!TestEnvironment::permissionsEnforced())
        GTEST_SKIP() << "permissions are not enforced for this user";
    tree.fileWithContent(QStringLiteral("box/open"), randomBytes(100, 20));
    tree.fileWithContent(QStringLiteral("box/closed/inside"), randomBytes(100, 21));
    tree.unreadableDir(QStringLiteral("box/closed"));
    const QUrl box = url(tree.path(QStringLiteral("box")));
    const SecureEraser::Result r = SecureEraser::performShred({box}, allowAll);
    EXPECT_EQ(r.shredded, 0);
    EXPECT_EQ(r.failed, QList<QUrl>{box});
}

TEST_F(SecureEraserTest, ProgressAfterEveryItem)
{
    const QList<QUrl> items{url(tree.file(QStringLiteral("a"), 10)), url(tree.path(QStringLiteral("missing"))),
                            url(tree.file(QStringLiteral("dir/b"), 10).section(QLatin1Char('/'), 0, -2) + "/"),
                            url(tree.file(QStringLiteral("c"), 0))};
    QList<std::pair<double, QString>> reports;
    const SecureEraser::Result r = SecureEraser::performShred(
        items, allowAll, [&](double f, const QString &name) { reports.append({f, name}); });
    EXPECT_EQ(r.shredded, 3);
    EXPECT_EQ(r.failed, QList<QUrl>{items[1]});
    // Inside the folder, as its file is taken on, too. Each weighs its work:
    // a file, an item that is not there, a folder (its file and itself), a file.
    const QList<std::pair<double, QString>> expected{
        {0.2, "a"}, {0.4, "missing"}, {0.4, "b"}, {0.8, "dir"}, {1.0, "c"}};
    ASSERT_EQ(reports.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(reports[i].first, expected[i].first, 1e-4) << i;
        EXPECT_EQ(reports[i].second, expected[i].second) << i;
    }
}

// A folder of many files moves the progress as they go, not only when it is done.
TEST_F(SecureEraserTest, AFolderReportsAsItsFilesGo)
{
    const QString single = tree.file(QStringLiteral("single"), 10);
    for (int i = 0; i < 300; ++i)
        tree.file(QStringLiteral("box/sub%1/f%2").arg(i % 3).arg(i), 10);
    QList<std::pair<double, QString>> reports;
    const SecureEraser::Result r = SecureEraser::performShred(
        {url(single), url(tree.path(QStringLiteral("box")))}, allowAll,
        [&](double f, const QString &name) { reports.append({f, name}); });
    EXPECT_EQ(r.shredded, 2);
    // Each weighs its files (and bytes, a few here): one, then 300 and their folder.
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.first().second, "single");
    EXPECT_NEAR(reports.first().first, 1.0 / 302.0, 1e-4);
    expectFolderReports(reports.mid(1), reports.first().first, 1.0, QStringLiteral("box"),
                        QRegularExpression(QStringLiteral("^f\\d+$")));
}

// Nine small files and a folder of many among them: the figure is the share
// of the files shredded (their bytes alike here), checked inside every report.
TEST_F(SecureEraserTest, ProgressFollowsTheFilesOfAMixedSelection)
{
    QList<QUrl> items;
    for (int i = 0; i < 4; ++i)
        items.append(url(tree.file(QStringLiteral("shred/small-%1").arg(i), 100)));
    for (int i = 0; i < 1500; ++i)
        tree.file(QStringLiteral("shred/large/sub%1/f%2").arg(i % 5).arg(i), 100);
    items.append(url(tree.path(QStringLiteral("shred/large"))));
    for (int i = 4; i < 9; ++i)
        items.append(url(tree.file(QStringLiteral("shred/small-%1").arg(i), 100)));
    const auto share = std::make_shared<const WorkShare>(QStringList{tree.path(QStringLiteral("shred"))}, QStringList{});
    const WorkShareHold check(share, false);
    const SecureEraser::Result r = SecureEraser::performShred(items, allowAll, check.wrap({}));
    EXPECT_EQ(r.shredded, 10);
    EXPECT_LE(check.worstGap(), 0.03) << check.worst().toStdString();
    EXPECT_GE(check.midwayReports(), 3);
    EXPECT_DOUBLE_EQ(share->done(), 1.0);
}

TEST_F(SecureEraserTest, AsynchronousShredRunsOnAWorker)
{
    const QString path = tree.fileWithContent(QStringLiteral("a"), randomBytes(3000, 30));
    QThread *main = QThread::currentThread();
    std::atomic<bool> gateOnMain = false;
    QFuture<SecureEraser::Result> future = SecureEraser::shred({url(path)}, [&](const QUrl &) {
        gateOnMain = QThread::currentThread() == main;
        return true;
    });
    // Waited for without waitForFinished, which runs a task that has not
    // started yet on the waiting thread itself.
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }, 60'000));
    const SecureEraser::Result r = future.result();
    EXPECT_EQ(r.shredded, 1);
    EXPECT_FALSE(gateOnMain);
    EXPECT_FALSE(tree.exists(QStringLiteral("a")));
}

// Every byte of the data is written, the last one included, whatever the
// length against the write blocks. A random byte equals the old one now and
// then, so each length is shredded in six copies and every position must
// have changed in at least one of them.
TEST_F(SecureEraserTest, EveryByteIsOverwrittenUpToTheLast)
{
    for (const qint64 size : {qint64(1), qint64(2), qint64(4097), qint64(1 << 20) + 1, qint64(3 << 20) + 1}) {
        std::vector<std::unique_ptr<Witness>> copies;
        QList<QUrl> items;
        for (quint32 copy = 0; copy < 6; ++copy) {
            const QString path = tree.fileWithContent(QStringLiteral("bytes/%1-%2").arg(size).arg(copy),
                                                      randomBytes(size, 40 + copy));
            copies.push_back(std::make_unique<Witness>(path));
            items.append(url(path));
        }
        const SecureEraser::Result r = SecureEraser::performShred(items, allowAll);
        EXPECT_EQ(r.shredded, 6) << size;
        std::vector<QByteArray> now;
        for (const auto &copy : copies) {
            now.push_back(copy->read());
            ASSERT_EQ(now.back().size(), size) << "the length changed";
        }
        qint64 untouchedAt = -1;
        for (qint64 at = 0; at < size && untouchedAt < 0; ++at) {
            bool changed = false;
            for (size_t i = 0; i < copies.size() && !changed; ++i)
                changed = now[i].at(at) != copies[i]->original().at(at);
            if (!changed)
                untouchedAt = at;
        }
        EXPECT_EQ(untouchedAt, -1) << "byte " << untouchedAt << " of " << size << " was never written";
    }
}

// Each file ends one of three ways, and the report says which: shredded
// (overwritten and removed), overwritten but still there (and where), or
// untouched (and why). A folder counts its files by those ends.
TEST_F(SecureEraserTest, ReportsWhatBecameOfEveryFile)
{
    if (!TestEnvironment::permissionsEnforced())
        GTEST_SKIP() << "file permissions are not enforced for this user";
    using U = SecureEraser::Untouched;
    FixtureTree outside(TestEnvironment::outside());
    const QString elsewhere = outside.fileWithContent(QStringLiteral("other-name"), randomBytes(100, 50));
    const auto hardLink = [&](const QString &relative) {
        ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(tree.path(relative)).constData()), 0);
    };
    // A file whose folder does not let it go.
    const QString kept = tree.fileWithContent(QStringLiteral("locked/kept.txt"), randomBytes(5000, 51));
    // A file that cannot be written.
    const QString readOnly = tree.fileWithContent(QStringLiteral("read-only.txt"), randomBytes(5000, 52));
    ::chmod(QFile::encodeName(readOnly).constData(), 0400);
    hardLink(QStringLiteral("two-names.txt"));
    // A folder: two files go, one has another name, one sits in a locked folder.
    tree.fileWithContent(QStringLiteral("box/a"), randomBytes(100, 53));
    tree.fileWithContent(QStringLiteral("box/sub/b"), randomBytes(100, 54));
    hardLink(QStringLiteral("box/two-names"));
    tree.fileWithContent(QStringLiteral("box/locked/c"), randomBytes(100, 55));
    // A folder whose every file goes, but which itself cannot.
    tree.fileWithContent(QStringLiteral("stays/inside/d"), randomBytes(100, 56));
    const QString link = tree.symlink(QStringLiteral("link"), elsewhere);
    for (const char *folder : {"locked", "box/locked", "stays"})
        ::chmod(QFile::encodeName(tree.path(QString::fromLatin1(folder))).constData(), 0500);

    const struct {
        QString path;
        int shredded, overwritten, untouched;
        bool removed;
        U reason;
        QString keptPath;
        QString untouchedPath = {}; // which file was left as it was
    } cases[] = {
        {kept, 0, 1, 0, false, U::none, kept},
        {readOnly, 0, 0, 1, false, U::notWritable, {}, readOnly},
        {tree.path(QStringLiteral("two-names.txt")), 0, 0, 1, false, U::otherNames, {},
         tree.path(QStringLiteral("two-names.txt"))},
        {tree.path(QStringLiteral("box")), 2, 1, 1, false, U::otherNames, tree.path(QStringLiteral("box/locked/c")),
         tree.path(QStringLiteral("box/two-names"))},
        {tree.path(QStringLiteral("stays/inside")), 1, 0, 0, false, U::none, {}},
        {tree.path(QStringLiteral("missing")), 0, 0, 0, false, U::missing, {}},
        {link, 0, 0, 1, false, U::refused, {}},
    };
    QList<QUrl> items;
    for (const auto &c : cases)
        items.append(url(c.path));
    const SecureEraser::Result r = SecureEraser::performShred(items, allowAll);
    for (const char *folder : {"locked", "box/locked", "stays"})
        ::chmod(QFile::encodeName(tree.path(QString::fromLatin1(folder))).constData(), 0700);
    ASSERT_EQ(r.items.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        const SecureEraser::ItemReport &report = r.items[qsizetype(i)];
        const std::string label = c.path.toStdString();
        EXPECT_EQ(report.url, url(c.path)) << label;
        EXPECT_EQ(report.shreddedFiles, c.shredded) << label;
        EXPECT_EQ(report.overwrittenFiles, c.overwritten) << label;
        EXPECT_EQ(report.untouchedFiles, c.untouched) << label;
        EXPECT_EQ(report.removed, c.removed) << label;
        EXPECT_EQ(report.reason, c.reason) << label;
        EXPECT_EQ(report.keptPath, c.keptPath) << label;
        EXPECT_EQ(report.untouchedPath, c.untouchedPath) << label;
    }
    // Nothing went as a whole, so nothing counts as shredded.
    EXPECT_EQ(r.shredded, 0);
    EXPECT_EQ(r.failed, items);
    // What was kept whole is as it was; what was overwritten is not.
    QFile other(elsewhere);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), randomBytes(100, 50));
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_NE(keptFile.readAll(), randomBytes(5000, 51));
}

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool existsNoFollow(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Waits on another thread for the first write to a file in `folder`, then
// does `act` with the name written to: a change made while the eraser is in
// the middle of an overwrite.
class OnFirstWrite {
public:
    OnFirstWrite(const QString &folder, std::function<void(const QString &name)> act) : m_act(std::move(act))
    {
        m_inotify = ::inotify_init1(IN_CLOEXEC);
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        ::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), IN_MODIFY);
        m_thread = std::thread([this] {
            // Until the first write or the end of the test, whichever comes
            // first: a shred that writes nothing must not leave it waiting.
            struct pollfd waits[2] = {{m_inotify, POLLIN, 0}, {m_stop, POLLIN, 0}};
            while (::poll(waits, 2, -1) < 0 && errno == EINTR) {
            }
            if (!(waits[0].revents & POLLIN))
                return;
            alignas(struct inotify_event) char buffer[4096];
            const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
            if (n <= 0)
                return;
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer);
            m_act(QFile::decodeName(event->len ? event->name : ""));
            m_done = true;
        });
    }
    ~OnFirstWrite()
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_stop, &one, sizeof one);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_inotify);
        ::close(m_stop);
    }
    bool done() const { return m_done; }

private:
    std::function<void(const QString &)> m_act;
    int m_inotify = -1;
    int m_stop = -1; // written when the test is done waiting
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

} // namespace

// A pick is held by the folder it was picked in and by what it was then. At
// shred time the eraser acts only if that folder is still reached at its
// path without a link and the name still holds the object picked; otherwise
// the pick is left untouched and says why, and nothing it was never given is
// touched.
TEST_F(SecureEraserTest, APickIsErasedOnlyWhereAndAsItWasPicked)
{
    using U = SecureEraser::Untouched;
    const QByteArray mine = randomBytes(6000, 60);
    const QByteArray theirs = randomBytes(7000, 61);
    const auto rename = [&](const char *from, const char *to) {
        ASSERT_EQ(::rename(QFile::encodeName(tree.path(QString::fromUtf8(from))).constData(),
                           QFile::encodeName(tree.path(QString::fromUtf8(to))).constData()),
                  0);
    };
    const struct Case {
        const char *name;
        std::function<void()> lay; // the tree as it was picked
        const char *picked;        // the path the user picked
        std::function<void()> change; // what happens between the pick and the shred
        U reason;                  // none: shredded
        const char *intact;        // must keep its content
        const char *alsoIntact;
        const char *gone;          // must be gone
    } cases[] = {
        {"a folder above swapped for a link",
         [&] {
             tree.fileWithContent(QStringLiteral("Documents/Project/notes.txt"), mine);
             tree.fileWithContent(QStringLiteral("Documents/Shared/notes.txt"), theirs);
         },
         "Documents/Project/notes.txt",
         [&] {
             rename("Documents/Project", "Documents/Project-old");
             tree.symlink(QStringLiteral("Documents/Project"), tree.path(QStringLiteral("Documents/Shared")));
         },
         U::changedSincePicked, "Documents/Shared/notes.txt", "Documents/Project-old/notes.txt", ""},
        {"the file replaced by another of its name",
         [&] { tree.fileWithContent(QStringLiteral("Documents/r/notes.txt"), mine); },
         "Documents/r/notes.txt",
         [&] {
             rename("Documents/r/notes.txt", "Documents/r/notes-old.txt");
             tree.fileWithContent(QStringLiteral("Documents/r/notes.txt"), theirs);
         },
         U::changedSincePicked, "Documents/r/notes.txt", "Documents/r/notes-old.txt", ""},
        {"the file written to since",
         [&] { tree.fileWithContent(QStringLiteral("Documents/w/notes.txt"), mine); },
         "Documents/w/notes.txt",
         [&] { tree.fileWithContent(QStringLiteral("Documents/w/notes.txt"), mine + theirs); },
         U::changedSincePicked, "Documents/w/notes.txt", "", ""},
        {"a picked folder swapped for a folder of its name",
         [&] {
             tree.fileWithContent(QStringLiteral("Documents/box/notes.txt"), mine);
             tree.fileWithContent(QStringLiteral("Documents/other/notes.txt"), theirs);
         },
         "Documents/box",
         [&] {
             rename("Documents/box", "Documents/box-old");
             rename("Documents/other", "Documents/box");
         },
         U::changedSincePicked, "Documents/box/notes.txt", "Documents/box-old/notes.txt", ""},
        {"picked through a link that moved on",
         [&] {
             tree.fileWithContent(QStringLiteral("Documents/2025-01/notes.txt"), mine);
             tree.fileWithContent(QStringLiteral("Documents/2025-02/notes.txt"), theirs);
             tree.symlink(QStringLiteral("Documents/latest"), tree.path(QStringLiteral("Documents/2025-01")));
         },
         "Documents/latest/notes.txt",
         [&] {
             ::unlink(QFile::encodeName(tree.path(QStringLiteral("Documents/latest"))).constData());
             tree.symlink(QStringLiteral("Documents/latest"), tree.path(QStringLiteral("Documents/2025-02")));
         },
         U::none, "Documents/2025-02/notes.txt", "", "Documents/2025-01/notes.txt"},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        c.lay();
        const QUrl picked = url(tree.path(QString::fromUtf8(c.picked)));
        const QList<SecureEraser::Pick> picks{SecureEraser::pick(picked)};
        c.change();
        const QByteArray intact = contentOf(tree.path(QString::fromUtf8(c.intact)));
        const QByteArray alsoIntact = *c.alsoIntact ? contentOf(tree.path(QString::fromUtf8(c.alsoIntact))) : "";
        const SecureEraser::Result r = SecureEraser::performShred(picks, allowAll);
        ASSERT_EQ(r.items.size(), 1) << c.name;
        const SecureEraser::ItemReport &report = r.items[0];
        EXPECT_EQ(report.url, picked) << c.name;
        EXPECT_EQ(report.reason, c.reason) << c.name;
        EXPECT_EQ(report.isShredded(), c.reason == U::none) << c.name;
        EXPECT_EQ(r.shredded, c.reason == U::none ? 1 : 0) << c.name;
        EXPECT_EQ(contentOf(tree.path(QString::fromUtf8(c.intact))), intact) << c.name;
        if (*c.alsoIntact) {
            EXPECT_EQ(contentOf(tree.path(QString::fromUtf8(c.alsoIntact))), alsoIntact) << c.name;
        }
        if (*c.gone) {
            EXPECT_FALSE(existsNoFollow(tree.path(QString::fromUtf8(c.gone)))) << c.name;
        }
    }
}

// Picks from one folder share one descriptor of it, so a long pick costs
// one descriptor per folder, not per file.
TEST_F(SecureEraserTest, PicksFromOneFolderShareItsDescriptor)
{
    QList<SecureEraser::Pick> picks;
    for (int i = 0; i < 3; ++i)
        picks.append(SecureEraser::pick(url(tree.file(QStringLiteral("Documents/f%1").arg(i), 10)), picks));
    picks.append(SecureEraser::pick(url(tree.file(QStringLiteral("Other/g"), 10)), picks));
    ASSERT_TRUE(picks[0].parent);
    EXPECT_EQ(picks[1].parent, picks[0].parent);
    EXPECT_EQ(picks[2].parent, picks[0].parent);
    EXPECT_NE(picks[3].parent, picks[0].parent);
    EXPECT_EQ(SecureEraser::performShred(picks, allowAll).shredded, 4);
}

// A name made for a file while it is overwritten holds the same content:
// the file is not then removed as if shredded, and the report says that
// another name appeared and where.
TEST_F(SecureEraserTest, ANameMadeWhileAFileIsOverwrittenIsReported)
{
    const QString file = tree.fileWithContent(QStringLiteral("Documents/big.bin"), randomBytes(48 << 20, 62));
    const QString other = tree.path(QStringLiteral("Documents/second-name.bin"));
    OnFirstWrite linker(tree.path(QStringLiteral("Documents")), [&](const QString &) {
        ::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData());
    });
    const SecureEraser::Result r = SecureEraser::performShred({url(file)}, allowAll);
    ASSERT_TRUE(linker.done());
    ASSERT_EQ(r.items.size(), 1);
    const SecureEraser::ItemReport &report = r.items[0];
    EXPECT_FALSE(report.isShredded());
    EXPECT_EQ(r.shredded, 0);
    EXPECT_TRUE(report.nameAppeared);
    EXPECT_EQ(report.appearedPath, other);
    EXPECT_EQ(report.overwrittenFiles, 1);
    EXPECT_EQ(report.keptPath, file);
    // Both names hold what was written over the content.
    EXPECT_TRUE(existsNoFollow(file));
    EXPECT_NE(contentOf(other).left(4096), randomBytes(48 << 20, 62).left(4096));
}

// While a folder is shredded, two of its files trade names as soon as the
// first one is being overwritten: the name then leads to a file that was
// never overwritten, which must not be removed by it, and the report says
// which file was left.
TEST_F(SecureEraserTest, NamesTradedInsideAShreddedFolderNeverRemoveAFileUnwritten)
{
    const QString box = tree.dir(QStringLiteral("Documents/box"));
    const QByteArray first = randomBytes(24 << 20, 63);
    const QByteArray second = randomBytes(24 << 20, 64);
    tree.fileWithContent(QStringLiteral("Documents/box/a"), first);
    tree.fileWithContent(QStringLiteral("Documents/box/b"), second);
    Witness a(box + "/a");
    Witness b(box + "/b");
    OnFirstWrite trader(box, [&](const QString &name) {
        const QByteArray one = QFile::encodeName(box + "/" + name);
        const QByteArray two = QFile::encodeName(box + (name == "a" ? "/b" : "/a"));
        ::renameat2(AT_FDCWD, one.constData(), AT_FDCWD, two.constData(), RENAME_EXCHANGE);
    });
    const SecureEraser::Result r = SecureEraser::performShred({url(box)}, allowAll);
    ASSERT_TRUE(trader.done());
    ASSERT_EQ(r.items.size(), 1);
    const SecureEraser::ItemReport &report = r.items[0];
    // Every file that is gone was overwritten first.
    for (const Witness *w : {&a, &b}) {
        struct stat st;
        ASSERT_EQ(::fstat(w->descriptor(), &st), 0);
        if (st.st_nlink == 0) {
            EXPECT_TRUE(w->wasOverwritten()) << "a file was removed without being overwritten";
        }
    }
    // Whatever is left is named, and nothing left is called shredded.
    const bool anyLeft = QDir(box).exists() && !QDir(box).isEmpty();
    EXPECT_EQ(report.isShredded(), !anyLeft);
    if (anyLeft) {
        EXPECT_FALSE(report.removed);
        EXPECT_FALSE(report.untouchedPath.isEmpty() && report.keptPath.isEmpty());
        for (const QString &left : QDir(box).entryList(QDir::Files | QDir::Hidden)) {
            const QString path = box + "/" + left;
            EXPECT_TRUE(path == report.untouchedPath || path == report.keptPath) << left.toStdString();
        }
    }
}

// Only file systems known to write a file's new data over its old blocks
// are trusted with an overwrite; copy-on-write ones only for files marked
// no-copy-on-write, and anything unknown not at all.
TEST_F(SecureEraserTest, OnlyFileSystemsKnownToOverwriteInPlaceAreTrusted)
{
    const struct {
        const char *name;
        unsigned long type;
        bool noCopyOnWrite;
        bool trusted;
    } cases[] = {
        {"ext4", 0xef53, false, true},       {"xfs", 0x58465342, false, true},
        {"tmpfs", 0x01021994, false, true},  {"vfat", 0x4d44, false, true},
        {"btrfs", 0x9123683e, false, false}, {"btrfs, no copy-on-write", 0x9123683e, true, true},
        {"zfs", 0x2fc12fc1, false, false},   {"zfs, flag asked anyway", 0x2fc12fc1, true, false},
        {"overlay", 0x794c7630, false, false}, {"fuse", 0x65735546, false, false},
        {"nfs", 0x6969, false, false},       {"cifs", 0xff534d42, false, false},
        {"smb2", 0xfe534d42, false, false},  {"9p", 0x01021997, false, false},
        {"f2fs", 0xf2f52010, false, false},  {"unknown", 0x12345678, false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileSystemKind::overwritesInPlace(c.type, c.noCopyOnWrite), c.trusted) << c.name;
}

// The parts of a sparse file that hold data are all overwritten, the last
// as well as the first, and its holes stay holes.
TEST_F(SecureEraserTest, EveryDataRegionOfASparseFileIsOverwritten)
{
    const QString file = tree.path(QStringLiteral("Documents/sparse.img"));
    QDir().mkpath(tree.path(QStringLiteral("Documents")));
    const qint64 regions[] = {0, 3 << 20, 7 << 20, (9 << 20) + 8192};
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    QList<QByteArray> written;
    for (const qint64 at : regions) {
        written.append(randomBytes(65536, quint32(at)));
        ASSERT_EQ(::pwrite(fd, written.last().constData(), 65536, at), 65536);
    }
    ASSERT_EQ(::ftruncate(fd, 12 << 20), 0);
    ::close(fd);
    const int probe = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    const bool keepsHoles = ::lseek(probe, 65536, SEEK_HOLE) == 65536;
    ::close(probe);
    if (!keepsHoles)
        GTEST_SKIP() << "this file system does not keep holes";
    // Held by a path only while it is shredded: an open file would keep the
    // eraser from its lease.
    const int held = ::open(QFile::encodeName(file).constData(), O_PATH | O_CLOEXEC);
    const SecureEraser::Result r = SecureEraser::performShred({url(file)}, allowAll);
    EXPECT_EQ(r.shredded, 1);
    const int keep = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(held)).constData(), O_RDONLY | O_CLOEXEC);
    ::close(held);
    for (qsizetype i = 0; i < qsizetype(std::size(regions)); ++i) {
        QByteArray now(65536, '\0');
        ASSERT_EQ(::pread(keep, now.data(), 65536, regions[i]), 65536);
        for (qsizetype at = 0; at < now.size(); at += 4096)
            EXPECT_NE(now.mid(at, 4096), written[i].mid(at, 4096)) << "region at " << regions[i] << ", block " << at;
    }
    EXPECT_EQ(::lseek(keep, 65536, SEEK_HOLE), 65536) << "a hole was filled";
    ::close(keep);
}

// File systems of their own need root (CI runs as root); a private mount
// namespace keeps every mount to this process.
class SecureEraserMountTest : public SecureEraserTest {
protected:
    void SetUp() override
    {
        SecureEraserTest::SetUp();
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "cannot make a private mount namespace here (" << std::strerror(errno)
                         << "): these cases need root or CAP_SYS_ADMIN";
    }
    void TearDown() override
    {
        for (auto it = m_mounts.crbegin(); it != m_mounts.crend(); ++it)
            ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
        m_mounts.clear();
        for (const QString &loop : std::as_const(m_loops))
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), loop});
        m_loops.clear();
    }

    // Runs a program to its end; the reason when it is missing or fails.
    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        // The test's own folder may be gone by now; some tools cannot bear that.
        process.setWorkingDirectory(QStringLiteral("/"));
        process.start(program, arguments);
        if (!process.waitForFinished(180'000) || process.exitStatus() != QProcess::NormalExit)
            return program + QStringLiteral(" did not run (scripts/setup.sh installs it)");
        if (process.exitCode() != 0)
            return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }

    // A fresh file system of `type` in a sparse image (named after the type
    // unless `name` is given), mounted at `at`; the reason when it cannot be
    // had here.
    QString imageAt(const QString &at, const QString &type, const QStringList &options, qint64 size,
                    const QString &name = {})
    {
        const QString image = imageFile(name.isEmpty() ? type : name);
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            return QStringLiteral("cannot make an image");
        file.close();
        if (QString why = run(QStringLiteral("mkfs.") + type, options + QStringList{image}); !why.isEmpty())
            return why;
        QDir().mkpath(at);
        if (QString why = run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, at});
            !why.isEmpty())
            return QStringLiteral("cannot mount a loop image here: ") + why;
        m_mounts << at;
        return {};
    }

    static QString imageFile(const QString &name)
    {
        return TestEnvironment::outside() + QStringLiteral("/%1.img").arg(name);
    }

    // Takes the file system mounted at `at` away, with its loop device.
    QString unmount(const QString &at, const QString &image)
    {
        if (::umount2(QFile::encodeName(at).constData(), 0) != 0)
            return QStringLiteral("cannot unmount %1: %2").arg(at, QString::fromLocal8Bit(std::strerror(errno)));
        m_mounts.removeAll(at);
        // The loop device lets go of the image once nothing holds it.
        const bool released = waitUntil(
            [&] {
                QProcess losetup;
                losetup.start(QStringLiteral("losetup"), {QStringLiteral("-j"), image});
                return losetup.waitForFinished(60'000) && losetup.readAllStandardOutput().trimmed().isEmpty();
            },
            120'000);
        return released ? QString() : QStringLiteral("the loop device kept the image");
    }

    // Mounts `image` at `at` again under a device number other than
    // `before`, as a disk plugged in again finds its old one taken: loop
    // devices and anonymous device numbers are taken by others first, more
    // of them while the old number comes back (other mounts come and go).
    QString mountAgain(const QString &at, const QString &image, dev_t before)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QString placeholder = imageFile(QStringLiteral("placeholder-%1").arg(m_loops.size()));
            QFile file(placeholder);
            if (!file.open(QIODevice::WriteOnly) || !file.resize(1 << 20))
                return QStringLiteral("cannot make an image");
            file.close();
            QProcess losetup;
            losetup.start(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), placeholder});
            if (!losetup.waitForFinished(60'000) || losetup.exitCode() != 0)
                return QStringLiteral("losetup did not run (scripts/setup.sh installs it)");
            m_loops << QString::fromLocal8Bit(losetup.readAllStandardOutput().trimmed());
            if (QString why = mountAt(TestEnvironment::outside() + QStringLiteral("/taken-%1").arg(m_loops.size()),
                                      "tmpfs", "size=1m");
                !why.isEmpty())
                return why;
            if (QString why = run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, at});
                !why.isEmpty())
                return why;
            m_mounts << at;
            struct stat st {};
            ::stat(QFile::encodeName(at).constData(), &st);
            if (st.st_dev != before)
                return {};
            if (QString why = unmount(at, image); !why.isEmpty())
                return why;
        }
        return QStringLiteral("mounted again under the same device number every time");
    }

    QString fuseAt(const QString &at, const QString &source)
    {
        QDir().mkpath(at);
        if (QString why = run(QStringLiteral("bindfs"), {source, at}); !why.isEmpty())
            return why;
        m_mounts << at;
        return {};
    }

    // A fresh file system of `type`, or with none, `source` bound there.
    QString mountAt(const QString &at, const char *type, const char *options, const QString &source = {})
    {
        QDir().mkpath(at);
        const QByteArray from = type ? QByteArray(type) : QFile::encodeName(source);
        if (::mount(from.constData(), QFile::encodeName(at).constData(), type, type ? 0 : MS_BIND, options) != 0)
            return QStringLiteral("cannot mount %1 here: %2")
                .arg(QString::fromLocal8Bit(from), QString::fromLocal8Bit(std::strerror(errno)));
        m_mounts << at;
        return {};
    }

private:
    QStringList m_mounts;
    QStringList m_loops;
};

// Where an overwrite in place cannot be known to reach the stored data, the
// file is left untouched and says why: copy-on-write Btrfs files (those
// marked no-copy-on-write are overwritten), files sharing blocks with a
// reflinked copy, and files behind a FUSE mount, whatever lies beneath it.
TEST_F(SecureEraserMountTest, FilesWhoseOverwriteMightNotReachTheirDataAreLeftUntouched)
{
    using U = SecureEraser::Untouched;
    const QString btrfs = tree.path(QStringLiteral("Documents/btrfs"));
    const QString xfs = tree.path(QStringLiteral("Documents/xfs"));
    const QString fuse = tree.path(QStringLiteral("Documents/fuse"));
    const QString beneath = TestEnvironment::outside() + QStringLiteral("/beneath");
    const QString btrfsWhy = imageAt(btrfs, QStringLiteral("btrfs"), {QStringLiteral("-q")}, 256LL << 20);
    const QString xfsWhy = imageAt(xfs, QStringLiteral("xfs"), {QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("reflink=1")}, 320LL << 20);
    QDir().mkpath(beneath);
    const QString fuseWhy = fuseAt(fuse, beneath);
    const QByteArray content = randomBytes(1 << 20, 70);
    const auto write = [&](const QString &path, bool noCopyOnWrite, const QByteArray &bytes = {}) {
        const QByteArray &data = bytes.isEmpty() ? content : bytes;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (noCopyOnWrite) {
            int flags = 0;
            ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
            flags |= FS_NOCOW_FL;
            EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
        }
        EXPECT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
        ::fsync(fd);
        ::close(fd);
        return path;
    };
    const auto reflink = [&](const QString &from, const QString &to) {
        const int source = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
        const int target = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::ioctl(target, FICLONE, source), 0) << std::strerror(errno);
        ::close(source);
        ::close(target);
    };
    const struct Case {
        const char *name;
        const QString &unavailable;
        std::function<QString()> lay; // the item to shred
        U reason;                     // none: shredded
        QString witness = {};         // another name of the data, which must stay whole
    } cases[] = {
        {"btrfs, copy-on-write", btrfsWhy, [&] { return write(btrfs + "/cow.bin", false); }, U::notInPlace},
        {"btrfs, no copy-on-write", btrfsWhy, [&] { return write(btrfs + "/nocow.bin", true); }, U::none},
        {"xfs, a reflinked copy", xfsWhy,
         [&] {
             write(xfs + "/original.bin", false);
             reflink(xfs + "/original.bin", xfs + "/copy.bin");
             return xfs + "/original.bin";
         },
         U::sharedData, xfs + "/copy.bin"},
        {"xfs, only a later part shared", xfsWhy,
         [&] {
             // Two mebibytes, the second of which another file shares: the
             // first extent is the file's own, a later one is not.
             write(xfs + "/partly.bin", false, content + randomBytes(1 << 20, 73));
             const int source = ::open(QFile::encodeName(xfs + "/partly.bin").constData(), O_RDONLY | O_CLOEXEC);
             const int target = ::open(QFile::encodeName(xfs + "/part.bin").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
             struct file_clone_range range {};
             range.src_fd = source;
             range.src_offset = 1 << 20;
             range.src_length = 1 << 20;
             EXPECT_EQ(::ioctl(target, FICLONERANGE, &range), 0) << std::strerror(errno);
             ::close(source);
             ::close(target);
             return xfs + "/partly.bin";
         },
         U::sharedData, xfs + "/part.bin"},
        {"xfs, blocks of its own", xfsWhy, [&] { return write(xfs + "/own.bin", false); }, U::none},
        {"FUSE", fuseWhy,
         [&] {
             write(beneath + "/file.bin", false);
             return fuse + "/file.bin";
         },
         U::notInPlace, beneath + "/file.bin"},
        {"a folder on FUSE", fuseWhy,
         [&] {
             QDir().mkpath(beneath + "/box");
             write(beneath + "/box/file.bin", false);
             return fuse + "/box";
         },
         U::notInPlace, beneath + "/box/file.bin"},
    };
    QStringList skipped;
    for (const Case &c : cases) {
        if (!c.unavailable.isEmpty()) {
            skipped << QString::fromUtf8(c.name) + QStringLiteral(": ") + c.unavailable;
            continue;
        }
        const QString item = c.lay();
        const bool folder = QFileInfo(item).isDir();
        const QString file = folder ? item + "/file.bin" : item;
        Witness witness(file);
        const QByteArray before = witness.original();
        ASSERT_FALSE(before.isEmpty()) << c.name;
        const QByteArray other = c.witness.isEmpty() ? QByteArray() : contentOf(c.witness);
        const SecureEraser::Result r = SecureEraser::performShred({url(item)}, allowAll);
        ASSERT_EQ(r.items.size(), 1) << c.name;
        const SecureEraser::ItemReport &report = r.items[0];
        EXPECT_EQ(report.reason, c.reason) << c.name;
        if (c.reason == U::none) {
            EXPECT_TRUE(report.isShredded()) << c.name;
            EXPECT_TRUE(witness.wasOverwritten()) << c.name;
            continue;
        }
        EXPECT_FALSE(report.isShredded()) << c.name;
        EXPECT_EQ(report.untouchedFiles, 1) << c.name;
        EXPECT_EQ(report.shreddedFiles + report.overwrittenFiles, 0) << c.name;
        EXPECT_EQ(witness.read(), before) << c.name;
        EXPECT_EQ(contentOf(file), before) << c.name;
        if (!c.witness.isEmpty()) {
            EXPECT_EQ(contentOf(c.witness), other) << c.name;
        }
    }
    for (const QString &why : std::as_const(skipped))
        std::fprintf(stderr, "not tried here: %s\n", qPrintable(why));
    if (skipped.size() == qsizetype(std::size(cases)))
        GTEST_SKIP() << "no case could be set up here";
}

// Overwriting must not fill what the disk does not have: where the data to
// write takes more than the file holds and free space cannot cover it (a
// sparse file on ramfs, where no hole can be told from data and no space is
// reported free), nothing is written and the file says why.
TEST_F(SecureEraserMountTest, AnOverwriteNeedingSpaceTheDiskLacksIsNotStarted)
{
    const QString volume = tree.path(QStringLiteral("Documents/ram"));
    if (const QString why = mountAt(volume, "ramfs", "mode=0700"); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString file = volume + "/sparse.img";
    const QByteArray data = randomBytes(4096, 71);
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, data.constData(), 4096, 0), 4096);
    ASSERT_EQ(::ftruncate(fd, 256LL << 20), 0);
    ::close(fd);
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    const SecureEraser::Result r = SecureEraser::performShred({url(file)}, allowAll);
    ASSERT_EQ(r.items.size(), 1);
    EXPECT_EQ(r.items[0].reason, SecureEraser::Untouched::noSpace);
    EXPECT_EQ(r.items[0].untouchedFiles, 1);
    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_blocks, before.st_blocks) << "the holes were filled";
    EXPECT_EQ(contentOf(file).left(4096), data);
}

// A mount inside a shredded folder (a file system of its own, or a folder
// bound from elsewhere) stays whole, and the folder says it was left because
// something in it is mounted from another place, not because it could not
// be read; the files beside it go.
TEST_F(SecureEraserMountTest, AMountInsideAShreddedFolderSaysItIsMounted)
{
    for (const bool bind : {false, true}) {
        TestEnvironment::reset();
        const QString data = FixtureTree(TestEnvironment::outside()).dir(QStringLiteral("data"));
        const QString box = tree.dir(QStringLiteral("Documents/box"));
        tree.fileWithContent(QStringLiteral("Documents/box/own.txt"), randomBytes(3000, 72));
        const QString at = tree.dir(QStringLiteral("Documents/box/deep/mnt"));
        const QString why = bind ? mountAt(at, nullptr, nullptr, data) : mountAt(at, "tmpfs", "size=1m");
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        FixtureTree(at).fileWithContent(QStringLiteral("kept"), "precious");
        const SecureEraser::Result r = SecureEraser::performShred({url(box)}, allowAll);
        ASSERT_EQ(r.items.size(), 1);
        EXPECT_EQ(r.items[0].reason, SecureEraser::Untouched::otherMount) << (bind ? "bind" : "tmpfs");
        EXPECT_EQ(r.items[0].shreddedFiles, 1);
        EXPECT_FALSE(r.items[0].removed);
        EXPECT_FALSE(QFile::exists(box + "/own.txt"));
        EXPECT_EQ(contentOf(at + "/kept"), "precious");
        TearDown();
    }
}

namespace {

using Step = SafeRemover::AsideStep;

const char *nameOf(Step step)
{
    switch (step) {
    case Step::recorded: return "noted";
    case Step::movedAside: return "moved aside";
    case Step::checked: return "looked at";
    case Step::settled: return "settled";
    }
    return "?";
}

// Acts at the steps of moving a name aside for as long as it lives.
class AtAsideStep {
public:
    explicit AtAsideStep(std::function<void(Step, int dirFd, const char *name)> act)
    {
        SafeRemover::setAsideStepHook(std::move(act));
    }
    ~AtAsideStep() { SafeRemover::setAsideStepHook({}); }
    AtAsideStep(const AtAsideStep &) = delete;
    AtAsideStep &operator=(const AtAsideStep &) = delete;
};

// The private names a shred moves files to, left in `folder`.
QStringList privateNamesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".shredding-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

// Another program writes to a picked file after its overwrite was flushed,
// at every step before and after its name goes: what it wrote is overwritten
// too, yet the file, open elsewhere all along, is never called shredded.
TEST_F(SecureEraserTest, BytesWrittenAfterTheOverwriteAreOverwrittenToo)
{
    for (const Step at : {Step::recorded, Step::movedAside, Step::checked, Step::settled}) {
        TestEnvironment::reset();
        const QString path = tree.fileWithContent(QStringLiteral("Documents/log.txt"), randomBytes(10'000, 80));
        Witness witness(path);
        const QByteArray appended = randomBytes(40'960, 81);
        const int appender = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(appender, 0);
        bool wrote = false;
        SecureEraser::Result r;
        {
            const AtAsideStep hook([&](Step step, int, const char *) {
                if (step == at && !wrote)
                    wrote = ::write(appender, appended.constData(), size_t(appended.size())) == appended.size();
            });
            r = SecureEraser::performShred({url(path)}, allowAll);
        }
        ::close(appender);
        ASSERT_TRUE(wrote) << nameOf(at);
        ASSERT_EQ(r.items.size(), 1);
        const QByteArray now = witness.read();
        ASSERT_EQ(now.size(), 10'000 + appended.size()) << nameOf(at);
        qsizetype leftAt = -1;
        for (qsizetype block = 0; block < appended.size() && leftAt < 0; block += 4096) {
            if (now.mid(10'000 + block, 4096) == appended.mid(block, 4096))
                leftAt = block;
        }
        EXPECT_EQ(leftAt, -1) << nameOf(at) << ": what was appended is still there at " << leftAt;
        EXPECT_FALSE(r.items[0].isShredded()) << nameOf(at);
        EXPECT_EQ(r.items[0].partlyErasedFiles, 1) << nameOf(at);
        EXPECT_EQ(r.items[0].partlyErasedWhy, SecureEraser::NotFullyErased::openElsewhere) << nameOf(at);
        EXPECT_FALSE(existsNoFollow(path)) << nameOf(at);
    }
}

// An empty file is removed without being opened for writing; one that got
// data after it was looked at is removed too, but is never called shredded:
// the report says what was written to it may remain.
TEST_F(SecureEraserTest, AFileWrittenToWhereItCannotBeOverwrittenAgainIsNotCalledShredded)
{
    const QString path = tree.file(QStringLiteral("Documents/empty.txt"));
    const int appender = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appender, 0);
    bool wrote = false;
    SecureEraser::Result r;
    {
        const AtAsideStep hook([&](Step step, int, const char *) {
            if (step == Step::movedAside && !wrote)
                wrote = ::write(appender, "late data", 9) == 9;
        });
        r = SecureEraser::performShred({url(path)}, allowAll);
    }
    ::close(appender);
    ASSERT_TRUE(wrote);
    ASSERT_EQ(r.items.size(), 1);
    const SecureEraser::ItemReport &report = r.items[0];
    EXPECT_FALSE(report.isShredded());
    EXPECT_EQ(r.shredded, 0);
    EXPECT_EQ(r.failed, QList<QUrl>{url(path)});
    EXPECT_TRUE(report.removed);
    EXPECT_EQ(report.partlyErasedFiles, 1);
    EXPECT_EQ(report.partlyErasedPath, path);
}

// Where no lease can be had (the file is another user's and this thread
// lacks CAP_LEASE), whether another program had the file open cannot be
// told: it is overwritten and removed, but never called securely erased, and
// says why.
TEST_F(SecureEraserTest, AFileNoLeaseCanBeHadForIsNotCalledErasedAndSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const QString path = tree.fileWithContent(QStringLiteral("Documents/theirs.txt"), randomBytes(9000, 70));
    // Theirs, yet open to everyone for writing.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    Witness witness(path);
    bool dropped = false;
    SecureEraser::Result r;
    std::thread([&] {
        // Capabilities are a thread's own: the test's other threads keep theirs.
        __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2] {};
        if (::syscall(SYS_capget, &header, caps) != 0)
            return;
        caps[CAP_LEASE / 32].effective &= ~(1u << (CAP_LEASE % 32));
        dropped = ::syscall(SYS_capset, &header, caps) == 0;
        if (dropped)
            r = SecureEraser::performShred({url(path)}, allowAll);
    }).join();
    ASSERT_TRUE(dropped) << std::strerror(errno);
    ASSERT_EQ(r.items.size(), 1);
    const SecureEraser::ItemReport &report = r.items[0];
    EXPECT_EQ(report.reason, SecureEraser::Untouched::none);
    EXPECT_TRUE(witness.wasOverwritten());
    EXPECT_TRUE(report.removed);
    EXPECT_FALSE(existsNoFollow(path));
    EXPECT_FALSE(report.isShredded());
    EXPECT_EQ(report.partlyErasedFiles, 1);
    EXPECT_EQ(report.partlyErasedWhy, SecureEraser::NotFullyErased::unwatched);
    EXPECT_EQ(report.partlyErasedBy, QString());
}

// The owner takes away the folder's write or search permission while one of
// its files is under the private name: the file still gets its name back,
// overwritten, and the folder keeps the permissions it was given.
TEST_F(SecureEraserTest, AFolderLockedMidShredStillGivesTheNameBack)
{
    if (!TestEnvironment::permissionsEnforced())
        GTEST_SKIP() << "permissions are not enforced for this user";
    for (const Step at : {Step::movedAside, Step::checked}) {
        for (const mode_t mode : {mode_t(0500), mode_t(0600), mode_t(0400), mode_t(0100)}) {
            TestEnvironment::reset();
            const QString box = tree.dir(QStringLiteral("Documents/box"));
            const QString file = tree.fileWithContent(QStringLiteral("Documents/box/notes.txt"), randomBytes(9000, 82));
            tree.fileWithContent(QStringLiteral("Documents/box/other.txt"), randomBytes(900, 83));
            Witness witness(file);
            SecureEraser::Result r;
            {
                const AtAsideStep hook([&](Step step, int dirFd, const char *) {
                    if (step == at)
                        ::chmod(("/proc/self/fd/" + std::to_string(dirFd)).c_str(), mode);
                });
                r = SecureEraser::performShred({url(file)}, allowAll);
            }
            const mode_t after = modeOf(box);
            ::chmod(QFile::encodeName(box).constData(), 0700);
            const std::string label = std::string(nameOf(at)) + ", mode " + std::to_string(mode);
            EXPECT_EQ(after, mode) << label;
            EXPECT_EQ(privateNamesIn(box), QStringList()) << label;
            EXPECT_TRUE(existsNoFollow(file)) << label;
            EXPECT_TRUE(witness.wasOverwritten()) << label;
            ASSERT_EQ(r.items.size(), 1);
            EXPECT_FALSE(r.items[0].isShredded()) << label;
            EXPECT_EQ(r.items[0].overwrittenFiles, 1) << label;
            EXPECT_EQ(r.items[0].keptPath, file) << label;
            EXPECT_TRUE(r.items[0].leftAside.isEmpty()) << label;
        }
    }
}

// A never-picked sibling takes the picked file's name just before it goes
// aside: the sibling is never removed and never left under the private
// name; it gets that name back, or, when another file took it meanwhile, a
// visible name that says it was put back.
TEST_F(SecureEraserTest, ASiblingThatTradedNamesGetsAVisibleNameBack)
{
    const struct {
        const char *label;
        QStringList takenMeanwhile; // made while the sibling is under the private name
        const char *expected;       // where the sibling ends
    } cases[] = {
        {"the name is free", {}, "a.txt"},
        {"the name is taken", {"a.txt"}, "a.txt (restored by Nimbral)"},
        {"the restored name is taken too", {"a.txt", "a.txt (restored by Nimbral)"}, "a.txt (restored by Nimbral, 2)"},
    };
    for (const auto &c : cases) {
        TestEnvironment::reset();
        const QString box = tree.dir(QStringLiteral("Documents/box"));
        const QString mine = tree.fileWithContent(QStringLiteral("Documents/box/a.txt"), randomBytes(9000, 84));
        const QByteArray theirs = randomBytes(7000, 85);
        tree.fileWithContent(QStringLiteral("Documents/box/b.txt"), theirs);
        Witness witness(mine);
        SecureEraser::Result r;
        {
            const AtAsideStep hook([&](Step step, int dirFd, const char *) {
                if (step == Step::recorded) {
                    ::renameat(dirFd, "a.txt", dirFd, "a-old.txt");
                    ::renameat(dirFd, "b.txt", dirFd, "a.txt");
                } else if (step == Step::movedAside) {
                    for (const QString &name : c.takenMeanwhile)
                        tree.fileWithContent(QStringLiteral("Documents/box/") + name, "new");
                }
            });
            r = SecureEraser::performShred({url(mine)}, allowAll);
        }
        EXPECT_EQ(privateNamesIn(box), QStringList()) << c.label;
        const QString sibling = box + "/" + QString::fromUtf8(c.expected);
        EXPECT_EQ(contentOf(sibling), theirs) << c.label;
        EXPECT_TRUE(witness.wasOverwritten()) << c.label;
        EXPECT_TRUE(existsNoFollow(box + "/a-old.txt")) << c.label;
        ASSERT_EQ(r.items.size(), 1);
        EXPECT_FALSE(r.items[0].isShredded()) << c.label;
        EXPECT_EQ(r.items[0].untouchedPath, sibling) << c.label;
        EXPECT_EQ(r.items[0].keptPath, box + "/a-old.txt") << c.label;
    }
}

// A shred killed between any two steps of moving a name aside leaves a note
// of it. The next shred, or the next start, finishes what it left: the
// overwritten file is removed, a sibling that traded names under it gets a
// name back, and no file stays under the private name.
TEST_F(SecureEraserTest, AShredKilledMidStepIsFinishedNextTime)
{
    for (const bool traded : {false, true}) {
        for (const Step at : {Step::recorded, Step::movedAside, Step::checked, Step::settled}) {
            for (const bool atStart : {false, true}) {
                TestEnvironment::reset();
                const std::string label = std::string(traded ? "traded, " : "") + "killed when " + nameOf(at)
                    + (atStart ? ", finished at start" : ", finished by the next shred");
                const QString box = tree.dir(QStringLiteral("Documents/box"));
                const QString mine = tree.fileWithContent(QStringLiteral("Documents/box/a.txt"), randomBytes(9000, 86));
                const QByteArray theirs = randomBytes(9000, 87);
                tree.fileWithContent(QStringLiteral("Documents/box/b.txt"), theirs);
                Witness witness(mine);
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    SafeRemover::setAsideStepHook([&](Step step, int dirFd, const char *) {
                        if (traded && step == Step::recorded) {
                            // Of the same size and time as the file overwritten: only
                            // what it is tells them apart.
                            struct stat written;
                            ::fstatat(dirFd, "a.txt", &written, 0);
                            const struct timespec times[2] = {written.st_atim, written.st_mtim};
                            ::utimensat(dirFd, "b.txt", times, 0);
                            ::renameat(dirFd, "a.txt", dirFd, "a-old.txt");
                            ::renameat(dirFd, "b.txt", dirFd, "a.txt");
                        }
                        if (step == at)
                            ::raise(SIGKILL);
                    });
                    SecureEraser::performShred({url(mine)}, allowAll);
                    ::_exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << label;

                QList<SecureEraser::LeftAside> left;
                if (atStart) {
                    left = SecureEraser::finishInterrupted(&PathSafety::isUserContentDeletable);
                } else {
                    const QString next = tree.fileWithContent(QStringLiteral("Documents/box/next.txt"), "next");
                    const SecureEraser::Result r =
                        SecureEraser::performShred({url(next)}, &PathSafety::isUserContentDeletable);
                    EXPECT_EQ(r.shredded, 1) << label;
                    left = r.leftBefore;
                }
                EXPECT_TRUE(left.isEmpty()) << label;
                EXPECT_EQ(privateNamesIn(box), QStringList()) << label;
                EXPECT_EQ(contentOf(box + (traded ? "/a.txt" : "/b.txt")), theirs) << label;
                EXPECT_TRUE(witness.wasOverwritten()) << label;
                struct stat st;
                ASSERT_EQ(::fstat(witness.descriptor(), &st), 0);
                if (traded)
                    EXPECT_TRUE(existsNoFollow(box + "/a-old.txt")) << label;
                else if (at == Step::recorded)
                    EXPECT_TRUE(existsNoFollow(mine)) << label; // never moved: still under its name
                else
                    EXPECT_EQ(st.st_nlink, 0u) << label;
                // Nothing is left to do the time after.
                EXPECT_TRUE(SecureEraser::finishInterrupted(allowAll).isEmpty()) << label;
            }
        }
    }
}

// A file that can get no name back (its folder made immutable while it is
// under the private name) is named in the report with the name it had, and
// is put right once the folder allows it again.
TEST_F(SecureEraserTest, AFileThatCannotGetItsNameBackIsNamedAndPutRightLater)
{
    const QString box = tree.dir(QStringLiteral("Documents/box"));
    const QString file = tree.fileWithContent(QStringLiteral("Documents/box/a.txt"), randomBytes(9000, 88));
    Witness witness(file);
    const auto setImmutable = [&](bool on) {
        const int fd = ::open(QFile::encodeName(box).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
    };
    if (!setImmutable(true))
        GTEST_SKIP() << "cannot make a folder immutable here (" << std::strerror(errno) << "): needs root";
    ASSERT_TRUE(setImmutable(false));
    SecureEraser::Result r;
    {
        const AtAsideStep hook([&](Step step, int, const char *) {
            if (step == Step::movedAside)
                setImmutable(true);
        });
        r = SecureEraser::performShred({url(file)}, allowAll);
    }
    const QStringList aside = privateNamesIn(box);
    ASSERT_TRUE(setImmutable(false));
    ASSERT_EQ(aside.size(), 1);
    ASSERT_EQ(r.items.size(), 1);
    EXPECT_FALSE(r.items[0].isShredded());
    const QList<SecureEraser::LeftAside> expected{{box + "/" + aside[0], QStringLiteral("a.txt")}};
    EXPECT_EQ(r.items[0].leftAside, expected);
    // The next start finds it overwritten and unchanged: it goes.
    EXPECT_TRUE(SecureEraser::finishInterrupted(allowAll).isEmpty());
    EXPECT_EQ(privateNamesIn(box), QStringList());
    EXPECT_FALSE(existsNoFollow(file));
    EXPECT_TRUE(witness.wasOverwritten());
}

// What the record notes never makes a shred act outside what its gate
// allows, nor on a name that is not a private one: a forged note of a file
// elsewhere is dropped and the file left as it is.
TEST_F(SecureEraserTest, ANoteOfAFileElsewhereIsNeverActedOn)
{
    FixtureTree outside(TestEnvironment::outside());
    const QString precious = outside.fileWithContent(QStringLiteral(".shredding-0123456789abcdef01234567"), "precious");
    const QString plain = outside.fileWithContent(QStringLiteral("plain.txt"), "plain");
    struct stat folder, file, other;
    ASSERT_EQ(::stat(QFile::encodeName(TestEnvironment::outside()).constData(), &folder), 0);
    ASSERT_EQ(::stat(QFile::encodeName(precious).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(plain).constData(), &other), 0);
    const auto note = [&](const QByteArray &aside, const struct stat &st) {
        return "aside " + aside + ' ' + QByteArray::number(quint64(folder.st_dev)) + ' '
            + QByteArray::number(quint64(folder.st_ino)) + ' ' + QFile::encodeName(TestEnvironment::outside()).toHex()
            + ' ' + QByteArray("x").toHex() + ' ' + QByteArray::number(quint64(st.st_dev)) + ' '
            + QByteArray::number(quint64(st.st_ino)) + ' ' + QByteArray::number(qint64(st.st_size)) + ' '
            + QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_nsec))
            + '\n';
    };
    QDir().mkpath(QFileInfo(SecureEraser::standardRecordPath()).path());
    QFile record(SecureEraser::standardRecordPath());
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(note(".shredding-0123456789abcdef01234567", file));
    record.write(note("plain.txt", other));
    record.close();
    const SecureEraser::Result r = SecureEraser::performShred(QList<QUrl>{}, &PathSafety::isUserContentDeletable);
    EXPECT_TRUE(r.leftBefore.isEmpty());
    EXPECT_EQ(contentOf(precious), "precious");
    EXPECT_EQ(contentOf(plain), "plain");
    EXPECT_FALSE(existsNoFollow(TestEnvironment::outside() + "/x"));
}

// An ordinary file is overwritten over the blocks it already has and needs
// no free space: on a disk filled to the last block it is still shredded.
TEST_F(SecureEraserMountTest, AFileOnAFullDiskIsOverwrittenInPlace)
{
    const QString volume = tree.path(QStringLiteral("Documents/full"));
    if (const QString why = mountAt(volume, "tmpfs", "size=2m,mode=0700"); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString file = FixtureTree(volume).fileWithContent(QStringLiteral("secret.bin"), randomBytes(512 * 1024, 74));
    // Fill what is left, to the last block.
    const int filler = ::open(QFile::encodeName(volume + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0);
    const QByteArray block(4096, 'f');
    while (::write(filler, block.constData(), size_t(block.size())) > 0) {
    }
    ::close(filler);
    struct statvfs vfs;
    ASSERT_EQ(::statvfs(QFile::encodeName(volume).constData(), &vfs), 0);
    ASSERT_LT(qint64(vfs.f_bavail) * qint64(vfs.f_frsize), 512 * 1024) << "the disk is not full";
    Witness witness(file);
    const SecureEraser::Result r = SecureEraser::performShred({url(file)}, allowAll);
    ASSERT_EQ(r.items.size(), 1);
    EXPECT_EQ(r.items[0].reason, SecureEraser::Untouched::none);
    EXPECT_TRUE(r.items[0].isShredded());
    EXPECT_TRUE(witness.wasOverwritten());
}

// A file left under the private name by a killed shred that was written to
// since its overwrite holds data no overwrite reached: it is not removed
// next time but gets its name back, or a restored name when that is taken.
TEST_F(SecureEraserTest, AFileWrittenToAfterAKilledShredGetsItsNameBackInsteadOfGoing)
{
    for (const bool taken : {false, true}) {
        TestEnvironment::reset();
        const QString box = tree.dir(QStringLiteral("Documents/box"));
        const QString mine = tree.fileWithContent(QStringLiteral("Documents/box/a.txt"), randomBytes(9000, 89));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SafeRemover::setAsideStepHook([&](Step step, int, const char *) {
                if (step == Step::movedAside)
                    ::raise(SIGKILL);
            });
            SecureEraser::performShred({url(mine)}, allowAll);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const QStringList aside = privateNamesIn(box);
        ASSERT_EQ(aside.size(), 1);
        QFile file(box + "/" + aside[0]);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("written since");
        file.close();
        if (taken)
            tree.fileWithContent(QStringLiteral("Documents/box/a.txt"), "new");
        EXPECT_TRUE(SecureEraser::finishInterrupted(allowAll).isEmpty()) << taken;
        EXPECT_EQ(privateNamesIn(box), QStringList()) << taken;
        const QString back = taken ? box + "/a.txt (restored by Nimbral)" : mine;
        EXPECT_TRUE(contentOf(back).endsWith("written since")) << taken;
        if (taken) {
            EXPECT_EQ(contentOf(mine), "new");
        }
    }
}

namespace {

// Acts after each system call of the eraser for as long as it lives.
class AfterEachCall {
public:
    explicit AfterEachCall(std::function<void(const char *call, int fd)> act)
    {
        SafeRemover::setCallHook(std::move(act));
    }
    ~AfterEachCall() { SafeRemover::setCallHook({}); }
    AfterEachCall(const AfterEachCall &) = delete;
    AfterEachCall &operator=(const AfterEachCall &) = delete;
};

// Empties a mounted volume but for what its file system keeps there.
void emptyVolume(const QString &volume)
{
    for (const QFileInfo &entry : QDir(volume).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == QStringLiteral("lost+found"))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

// Fills the volume to its last block, then `folder` until it has no room
// for one more name as long as a private name: moving a file of it to such
// a name then fails for want of space. The error of the last name tried.
int fillUp(const QString &volume, const QString &folder)
{
    const int filler = ::open(QFile::encodeName(volume + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const QByteArray block(1024, 'f');
    while (::write(filler, block.constData(), size_t(block.size())) > 0) {
    }
    ::close(filler);
    for (int i = 0;; ++i) {
        const QByteArray name = QFile::encodeName(folder) + '/' + QByteArray::number(i).rightJustified(35, '0');
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        ::close(fd);
    }
}

} // namespace

// On a disk too full to give the picked file a private name first (a longer
// name needs room in its folder), another program moves a file of its own
// onto the picked name after each system call of the eraser in turn: that
// file is never removed, and the picked file is never called shredded. With
// no one racing, the picked file stays under its name, overwritten, and the
// report says why it stayed.
TEST_F(SecureEraserMountTest, OnAFullDiskAFileMovedOntoThePickedNameIsNeverRemoved)
{
    const QString volume = tree.path(QStringLiteral("Documents/full"));
    if (const QString why = imageAt(volume, QStringLiteral("ext4"),
                                    {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("1024"),
                                     QStringLiteral("-m"), QStringLiteral("0")},
                                    8LL << 20);
        !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QByteArray secret = randomBytes(64 * 1024, 90);
    const QByteArray theirs = randomBytes(5000, 91);
    const QString picked = volume + "/box/secret.bin";
    const QString elsewhere = volume + "/elsewhere/theirs.bin";
    bool moved = true;
    for (int at = 0; moved; ++at) {
        emptyVolume(volume);
        FixtureTree(volume).fileWithContent(QStringLiteral("box/secret.bin"), secret);
        FixtureTree(volume).fileWithContent(QStringLiteral("elsewhere/theirs.bin"), theirs);
        ::sync();
        ASSERT_EQ(fillUp(volume, volume + "/box"), ENOSPC);
        int calls = 0;
        moved = false;
        SecureEraser::Result r;
        {
            const AfterEachCall racer([&](const char *, int) {
                if (calls++ == at)
                    moved = ::rename(QFile::encodeName(elsewhere).constData(), QFile::encodeName(picked).constData()) == 0;
            });
            r = SecureEraser::performShred({url(picked)}, allowAll);
        }
        ASSERT_EQ(r.items.size(), 1);
        const SecureEraser::ItemReport &report = r.items[0];
        EXPECT_FALSE(report.isShredded()) << "after call " << at;
        EXPECT_EQ(r.shredded, 0) << "after call " << at;
        if (moved) {
            EXPECT_EQ(contentOf(picked), theirs) << "the file moved onto the name after call " << at << " is lost";
            continue;
        }
        // Nothing raced: overwritten, still there, and why.
        const QByteArray now = contentOf(picked);
        ASSERT_EQ(now.size(), secret.size());
        for (qsizetype block = 0; block < now.size(); block += 4096)
            EXPECT_NE(now.mid(block, 4096), secret.mid(block, 4096)) << "block " << block;
        EXPECT_EQ(report.overwrittenFiles, 1);
        EXPECT_EQ(report.keptPath, picked);
        EXPECT_EQ(report.keptBecause, SecureEraser::KeptBecause::noSpace);
        EXPECT_TRUE(privateNamesIn(volume + "/box").isEmpty());
    }
}

namespace {

// A second program's writer on its own thread, with a descriptor of its
// own: each turn appends a block and writes another over the start of the
// file, each block of bytes no one else writes.
class SecondWriter {
public:
    SecondWriter(QString path, bool openNow) : m_path(std::move(path))
    {
        if (openNow)
            m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }
    ~SecondWriter()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // After one of the eraser's writes to `fd`: one turn, waited for unless
    // the writer is held opening the file (the eraser's lease lets it in
    // after its next write).
    void turn(int fd)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_done == m_posted; });
        ++m_posted;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return m_done == m_posted; });
        while (m_done != m_posted) {
            const bool held = m_opening && ::fcntl(fd, F_GETLEASE) != F_WRLCK;
            if (held)
                return;
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
        }
    }
    // The blocks it wrote, in 1 KiB pieces.
    std::vector<QByteArray> pieces() const
    {
        std::vector<QByteArray> all;
        for (const QByteArray &block : m_written)
            for (qsizetype at = 0; at < block.size(); at += 1024)
                all.push_back(block.mid(at, 1024));
        return all;
    }
    int turns() const { return m_done; }
    bool failed() const { return m_failed; }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stop || m_done < m_posted; });
            if (m_done >= m_posted)
                return;
            if (m_fd < 0) {
                m_opening = true;
                lock.unlock();
                const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CLOEXEC);
                lock.lock();
                m_fd = fd;
                m_opening = false;
            }
            const QByteArray appended = randomBytes(4096, 1000 + 2 * quint32(m_done));
            const QByteArray inPlace = randomBytes(4096, 1001 + 2 * quint32(m_done));
            struct stat st {};
            if (m_fd < 0 || ::fstat(m_fd, &st) != 0
                || ::pwrite(m_fd, appended.constData(), 4096, st.st_size) != 4096
                || ::pwrite(m_fd, inPlace.constData(), 4096, 0) != 4096)
                m_failed = true;
            m_written.push_back(appended);
            m_written.push_back(inPlace);
            ++m_done;
            m_changed.notify_all();
        }
    }

    QString m_path;
    int m_fd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_posted = 0;
    std::atomic<int> m_done = 0;
    bool m_opening = false;
    bool m_stop = false;
    std::atomic<bool> m_failed = false;
    std::vector<QByteArray> m_written;
};

} // namespace

// Another program writes to the picked file through a descriptor of its own
// after each of the eraser's writes: it appends, and writes over a part
// already overwritten. Searched afterwards, the device holds none of its
// bytes, or the report says the file was not fully erased: open elsewhere
// while it was shredded, it is said to be not fully erased.
TEST_F(SecureEraserMountTest, BytesAnotherProgramWritesDuringTheOverwriteAreNeverLeftBehindUnsaid)
{
    const QString volume = tree.path(QStringLiteral("Documents/ext4"));
    const auto freshVolume = [&] { return imageAt(volume, QStringLiteral("ext4"), {QStringLiteral("-q")}, 32LL << 20); };
    if (const QString why = freshVolume(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString image = TestEnvironment::outside() + QStringLiteral("/ext4.img");
    const struct Case {
        const char *name;
        bool openBefore;   // the other program has the file open before the shred
        bool afterTheName; // it goes on writing once the name is gone
        bool shredded;     // what the report must say
    } cases[] = {
        {"open before the shred, writing while the file has its name", true, false, false},
        {"opened during the shred, writing while the file has its name", false, false, false},
        {"open before the shred, writing after every write", true, true, false},
    };
    for (const Case &c : cases) {
        // A device of its own each time, blank where no file was.
        if (std::strcmp(c.name, cases[0].name) != 0) {
            ASSERT_EQ(freshVolume(), QString()) << c.name;
        }
        const QString path = FixtureTree(volume).fileWithContent(QStringLiteral("log.bin"), randomBytes(4 << 20, 92));
        ::sync();
        std::vector<QByteArray> pieces;
        SecureEraser::Result r;
        int turns = 0;
        {
            SecondWriter writer(path, c.openBefore);
            {
                const AfterEachCall racer([&](const char *call, int fd) {
                    struct stat st {};
                    if (std::strcmp(call, "pwrite") == 0 && ::fstat(fd, &st) == 0 && (st.st_nlink > 0 || c.afterTheName))
                        writer.turn(fd);
                });
                r = SecureEraser::performShred({url(path)}, allowAll);
            }
            ASSERT_FALSE(writer.failed()) << c.name;
            turns = writer.turns();
            pieces = writer.pieces();
        }
        ASSERT_GE(turns, 4) << c.name;
        ASSERT_EQ(r.items.size(), 1);
        const SecureEraser::ItemReport &report = r.items[0];
        EXPECT_TRUE(report.removed) << c.name;
        EXPECT_FALSE(existsNoFollow(path)) << c.name;
        EXPECT_EQ(report.isShredded(), c.shredded) << c.name;
        EXPECT_EQ(report.partlyErasedFiles, c.shredded ? 0 : 1) << c.name;
        // Everything on the device, as the file system left it.
        ASSERT_EQ(::umount2(QFile::encodeName(volume).constData(), 0), 0) << std::strerror(errno);
        QFile raw(image);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray device = raw.readAll();
        std::set<QByteArray> theirs(pieces.begin(), pieces.end());
        qint64 found = 0;
        for (qsizetype at = 0; at + 1024 <= device.size(); at += 1024)
            found += theirs.count(device.mid(at, 1024));
        if (report.isShredded()) {
            EXPECT_EQ(found, 0) << c.name << ": the other program's bytes are still on the device";
        }
    }
}

// A folder that lets no name in it go (append-only) keeps its file under
// its name: overwritten, and said to be kept because its folder does not
// allow it to be moved aside.
TEST_F(SecureEraserMountTest, AFileItsFolderWillNotLetGoStaysOverwrittenAndSaysWhy)
{
    const QString volume = tree.path(QStringLiteral("Documents/tmp"));
    if (const QString why = mountAt(volume, "tmpfs", "size=4m,mode=0700"); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString box = FixtureTree(volume).dir(QStringLiteral("box"));
    const QString path = FixtureTree(volume).fileWithContent(QStringLiteral("box/secret.bin"), randomBytes(20'000, 93));
    const int folder = ::open(QFile::encodeName(box).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    int flags = 0;
    if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0 || (flags |= FS_APPEND_FL, ::ioctl(folder, FS_IOC_SETFLAGS, &flags) != 0)) {
        ::close(folder);
        GTEST_SKIP() << "no append-only folders here: " << std::strerror(errno);
    }
    Witness witness(path);
    const SecureEraser::Result r = SecureEraser::performShred({url(path)}, allowAll);
    flags &= ~FS_APPEND_FL;
    ::ioctl(folder, FS_IOC_SETFLAGS, &flags);
    ::close(folder);
    ASSERT_EQ(r.items.size(), 1);
    const SecureEraser::ItemReport &report = r.items[0];
    EXPECT_FALSE(report.isShredded());
    EXPECT_FALSE(report.removed);
    EXPECT_EQ(report.overwrittenFiles, 1);
    EXPECT_EQ(report.keptPath, path);
    EXPECT_EQ(report.keptBecause, SecureEraser::KeptBecause::notAllowed);
    EXPECT_TRUE(witness.wasOverwritten());
    EXPECT_TRUE(existsNoFollow(path));
    EXPECT_TRUE(privateNamesIn(box).isEmpty());
}

namespace {

// Runs a shred of `picks` in a child process whose step hook `act` may end
// it with SIGKILL; true when it was killed.
bool shredKilled(const QList<QUrl> &picks, std::function<void(Step, int dirFd, const char *name)> act)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        SafeRemover::setAsideStepHook(std::move(act));
        SecureEraser::performShred(picks, allowAll);
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// A shred killed after any step, whose folder then went elsewhere: the next
// start finds the folder where it was picked, renamed in place (or with a
// folder above it renamed), or back from where it went, and finishes the
// file. A folder not found is named and its note kept until it is back.
TEST_F(SecureEraserTest, AShredKilledMidStepIsFinishedWhereverItsFolderWent)
{
    enum class Move { renamed, aboveRenamed, awayAndBackMidShred, outAndBack };
    const struct {
        const char *label;
        Move move;
        const char *foundAt; // where the folder is at the next start but one
    } cases[] = {
        {"the folder renamed after the kill", Move::renamed, "Documents/outer/box renamed"},
        {"a folder above it renamed after the kill", Move::aboveRenamed, "Documents/outer renamed/box"},
        {"the folder moved away and back during the shred", Move::awayAndBackMidShred, "Documents/outer/box"},
        {"the folder moved out of home, then back", Move::outAndBack, "Documents/outer/box"},
    };
    for (const auto &c : cases) {
        for (const Step at : {Step::recorded, Step::movedAside, Step::checked, Step::settled}) {
            TestEnvironment::reset();
            const std::string label = std::string(c.label) + ", killed when " + nameOf(at);
            const QString box = tree.dir(QStringLiteral("Documents/outer/box"));
            const QString away = box + QStringLiteral(" away");
            tree.fileWithContent(QStringLiteral("Documents/outer/box/a.txt"), randomBytes(9000, 90));
            tree.fileWithContent(QStringLiteral("Documents/outer/box/b.txt"), randomBytes(9000, 91));
            // Killed at a step of the second file; in between, the folder is
            // away while that file is noted.
            int settled = 0;
            ASSERT_TRUE(shredKilled({url(box)}, [&](Step step, int, const char *) {
                if (c.move == Move::awayAndBackMidShred && step == Step::settled && settled == 0)
                    ::rename(QFile::encodeName(box).constData(), QFile::encodeName(away).constData());
                if (c.move == Move::awayAndBackMidShred && step == Step::recorded && settled == 1)
                    ::rename(QFile::encodeName(away).constData(), QFile::encodeName(box).constData());
                if (settled == 1 && step == at)
                    ::raise(SIGKILL);
                if (step == Step::settled)
                    ++settled;
            })) << label;
            ASSERT_TRUE(QFileInfo(box).isDir()) << label;

            const QString found = tree.path(QString::fromUtf8(c.foundAt));
            if (c.move == Move::renamed) {
                ASSERT_TRUE(QDir().rename(box, found)) << label;
            } else if (c.move == Move::aboveRenamed) {
                ASSERT_TRUE(QDir().rename(tree.path(QStringLiteral("Documents/outer")),
                                          tree.path(QStringLiteral("Documents/outer renamed"))))
                    << label;
            } else if (c.move == Move::outAndBack) {
                const QString out = TestEnvironment::outside() + QStringLiteral("/box");
                ASSERT_TRUE(QDir().rename(box, out)) << label;
                const QList<SecureEraser::LeftAside> left =
                    SecureEraser::finishInterrupted(&PathSafety::isUserContentDeletable);
                ASSERT_EQ(left.size(), 1) << label;
                EXPECT_TRUE(left[0].folderMissing) << label;
                EXPECT_TRUE(left[0].path.startsWith(box + QStringLiteral("/.shredding-"))) << label;
                EXPECT_TRUE(left[0].name == QStringLiteral("a.txt") || left[0].name == QStringLiteral("b.txt")) << label;
                ASSERT_TRUE(QDir().rename(out, box)) << label;
            }
            EXPECT_TRUE(SecureEraser::finishInterrupted(&PathSafety::isUserContentDeletable).isEmpty()) << label;
            EXPECT_EQ(privateNamesIn(found), QStringList()) << label;
            // The second file never moved when killed once noted; otherwise it is gone.
            const QStringList rest = entriesOf(found);
            EXPECT_EQ(rest.size(), at == Step::recorded ? 1 : 0) << label << ": " << rest.join(", ").toStdString();
            EXPECT_TRUE(SecureEraser::finishInterrupted(allowAll).isEmpty()) << label;
        }
    }
}

// A shred killed after any step on a disk that is then unmounted: while the
// disk is away a start names the file and keeps its note; once the disk is
// mounted again, under another device number (a disk plugged in again; every
// Btrfs mount), the file is finished. A file system without birth times is
// known again by its own id.
TEST_F(SecureEraserMountTest, AShredKilledOnADiskMountedAgainIsFinished)
{
    const struct {
        const char *label;
        QString type;
        QStringList options;
        qint64 size;
    } disks[] = {
        {"ext4", QStringLiteral("ext4"), {QStringLiteral("-q"), QStringLiteral("-I"), QStringLiteral("256")}, 64LL << 20},
        {"ext4 without birth times", QStringLiteral("ext4"), {QStringLiteral("-q"), QStringLiteral("-I"), QStringLiteral("128")},
         64LL << 20},
        {"btrfs", QStringLiteral("btrfs"), {QStringLiteral("-q")}, 256LL << 20},
    };
    QStringList unavailable;
    int ran = 0;
    for (const auto &d : disks) {
        const QString name = QString::fromUtf8(d.label).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString disk = tree.path(QStringLiteral("Documents/") + name);
        const QString image = imageFile(name);
        if (const QString why = imageAt(disk, d.type, d.options, d.size, name); !why.isEmpty()) {
            unavailable << QString::fromUtf8(d.label) + QStringLiteral(": ") + why;
            continue;
        }
        ++ran;
        for (const bool absentOnce : {false, true}) {
            for (const Step at : {Step::recorded, Step::movedAside, Step::checked, Step::settled}) {
                const std::string label = std::string(d.label) + (absentOnce ? ", absent at one start" : "")
                    + ", killed when " + nameOf(at);
                const QString box = disk + QStringLiteral("/box");
                removeTree(box);
                QDir().mkpath(box);
                const QString file = box + QStringLiteral("/a.txt");
                {
                    // Copy-on-write Btrfs files are never overwritten: this one is not.
                    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                    ASSERT_GE(fd, 0) << label;
                    int flags = 0;
                    if (d.type == QStringLiteral("btrfs") && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                        flags |= FS_NOCOW_FL;
                        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
                    }
                    const QByteArray bytes = randomBytes(20'000, 92);
                    EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
                    ::close(fd);
                }
                ASSERT_TRUE(shredKilled({url(file)}, [&](Step step, int, const char *) {
                    if (step == at)
                        ::raise(SIGKILL);
                })) << label;
                ASSERT_EQ(privateNamesIn(box).size(), at == Step::movedAside || at == Step::checked ? 1 : 0) << label;
                struct stat mounted {};
                ASSERT_EQ(::stat(QFile::encodeName(disk).constData(), &mounted), 0);
                ASSERT_EQ(unmount(disk, image), QString()) << label;
                if (absentOnce) {
                    const QList<SecureEraser::LeftAside> left =
                        SecureEraser::finishInterrupted(&PathSafety::isUserContentDeletable);
                    ASSERT_EQ(left.size(), 1) << label;
                    EXPECT_TRUE(left[0].folderMissing) << label;
                    EXPECT_EQ(left[0].name, QStringLiteral("a.txt")) << label;
                }
                ASSERT_EQ(mountAgain(disk, image, mounted.st_dev), QString()) << label;
                EXPECT_TRUE(SecureEraser::finishInterrupted(&PathSafety::isUserContentDeletable).isEmpty()) << label;
                EXPECT_EQ(privateNamesIn(box), QStringList()) << label;
                EXPECT_EQ(existsNoFollow(file), at == Step::recorded) << label;
                EXPECT_TRUE(SecureEraser::finishInterrupted(allowAll).isEmpty()) << label;
            }
        }
        ASSERT_EQ(unmount(disk, image), QString()) << d.label;
    }
    if (ran == 0)
        GTEST_SKIP() << unavailable.join(QStringLiteral("; ")).toStdString();
    for (const QString &why : std::as_const(unavailable))
        ADD_FAILURE() << why.toStdString();
}

// A shred whose record of files moved aside cannot be written does not
// start: nothing is overwritten or removed, whatever lies in the record's
// place is left as it is, and the result says where and why.
TEST_F(SecureEraserTest, AShredWhoseRecordCannotBeWrittenDoesNotStart)
{
    const QString record = SecureEraser::standardRecordPath();
    const QString folder = QFileInfo(record).path();
    const QString target = TestEnvironment::outside() + QStringLiteral("/target");
    const struct {
        const char *label;
        std::function<void()> lay;
        int error;
    } cases[] = {
        {"a folder in its place", [&] { QDir().mkpath(record); }, EISDIR},
        {"a link to a file in its place",
         [&] {
             FixtureTree(TestEnvironment::outside()).fileWithContent(QStringLiteral("target"), "target");
             QDir().mkpath(folder);
             QFile::link(target, record);
         },
         ELOOP},
        {"a link to nothing in its place",
         [&] {
             QDir().mkpath(folder);
             QFile::link(target, record);
         },
         ELOOP},
        {"a file in the place of its folder",
         [&] {
             QDir().mkpath(QFileInfo(folder).path());
             FixtureTree(QFileInfo(folder).path()).fileWithContent(QFileInfo(folder).fileName(), "state");
         },
         ENOTDIR},
    };
    for (const auto &c : cases) {
        TestEnvironment::reset();
        c.lay();
        const QByteArray original = randomBytes(9000, 93);
        const QString file = tree.fileWithContent(QStringLiteral("Documents/secret.txt"), original);
        const QString box = tree.dir(QStringLiteral("Documents/box"));
        tree.fileWithContent(QStringLiteral("Documents/box/inner.txt"), original);
        const QStringList before = snapshotTree(TestEnvironment::root());
        const SecureEraser::Result r = SecureEraser::performShred({url(file), url(box)}, allowAll);
        EXPECT_EQ(r.recordError, c.error) << c.label << ": " << std::strerror(r.recordError);
        EXPECT_EQ(r.recordPath, record) << c.label;
        EXPECT_EQ(r.shredded, 0) << c.label;
        EXPECT_EQ(r.failed, (QList<QUrl>{url(file), url(box)})) << c.label;
        ASSERT_EQ(r.items.size(), 2) << c.label;
        for (const SecureEraser::ItemReport &item : r.items) {
            EXPECT_EQ(item.reason, SecureEraser::Untouched::noRecord) << c.label;
            EXPECT_FALSE(item.removed) << c.label;
        }
        EXPECT_EQ(snapshotTree(TestEnvironment::root()), before) << c.label;
        EXPECT_EQ(contentOf(file), original) << c.label;
    }
}

// A note the record could not take mid-shred (its disk full) keeps the file
// under its own name: overwritten, never moved aside without a note.
TEST_F(SecureEraserMountTest, AFileWhoseNoteCannotBeWrittenStaysUnderItsName)
{
    const QString folder = QFileInfo(SecureEraser::standardRecordPath()).path();
    if (const QString why = mountAt(folder, "tmpfs", "size=64k,mode=0700"); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const int filler = ::open(QFile::encodeName(folder + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0);
    const QByteArray block(4096, 'f');
    while (::write(filler, block.constData(), size_t(block.size())) > 0) {
    }
    ::close(filler);
    const QString file = tree.fileWithContent(QStringLiteral("Documents/box/a.txt"), randomBytes(9000, 94));
    Witness witness(file);
    const SecureEraser::Result r = SecureEraser::performShred({url(file)}, allowAll);
    ASSERT_EQ(r.items.size(), 1);
    EXPECT_FALSE(r.items[0].isShredded());
    EXPECT_EQ(r.items[0].overwrittenFiles, 1);
    EXPECT_EQ(r.items[0].keptPath, file);
    EXPECT_TRUE(existsNoFollow(file));
    EXPECT_TRUE(witness.wasOverwritten());
    EXPECT_EQ(privateNamesIn(tree.path(QStringLiteral("Documents/box"))), QStringList());
}

// A note in the form earlier versions wrote (a user upgrading while a file
// is still aside) is still finished.
TEST_F(SecureEraserTest, ANoteInTheEarlierFormIsStillFinished)
{
    const QString box = tree.dir(QStringLiteral("Documents/box"));
    const QString file = tree.fileWithContent(QStringLiteral("Documents/box/a.txt"), randomBytes(9000, 95));
    Witness witness(file);
    ASSERT_TRUE(shredKilled({url(file)}, [](Step step, int, const char *) {
        if (step == Step::checked)
            ::raise(SIGKILL);
    }));
    const QStringList aside = privateNamesIn(box);
    ASSERT_EQ(aside.size(), 1);
    struct stat folder, st;
    ASSERT_EQ(::stat(QFile::encodeName(box).constData(), &folder), 0);
    ASSERT_EQ(::stat(QFile::encodeName(box + "/" + aside[0]).constData(), &st), 0);
    QFile record(SecureEraser::standardRecordPath());
    ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
    record.write("aside " + aside[0].toLatin1() + ' ' + QByteArray::number(quint64(folder.st_dev)) + ' '
                 + QByteArray::number(quint64(folder.st_ino)) + ' ' + QFile::encodeName(box).toHex() + ' '
                 + QByteArray("a.txt").toHex() + ' ' + QByteArray::number(quint64(st.st_dev)) + ' '
                 + QByteArray::number(quint64(st.st_ino)) + ' ' + QByteArray::number(qint64(st.st_size)) + ' '
                 + QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_nsec))
                 + '\n');
    record.close();
    EXPECT_TRUE(SecureEraser::finishInterrupted(&PathSafety::isUserContentDeletable).isEmpty());
    EXPECT_EQ(entriesOf(box), QStringList());
    EXPECT_TRUE(witness.wasOverwritten());
    EXPECT_TRUE(SecureEraser::finishInterrupted(allowAll).isEmpty());
}

namespace {

// Lines no other file holds, each found on a device on its own.
QList<QByteArray> documentLines(int count, const char *words)
{
    QList<QByteArray> lines;
    for (int i = 0; i < count; ++i)
        lines.append((QByteArray(words) + ' ' + QByteArray::number(i).rightJustified(6, '0') + ' ').leftJustified(63, '.')
                     + '\n');
    return lines;
}

// How many of `lines` the image file holds, searched over its data (its
// holes read as zeros), as the file system left them.
int linesIn(const QString &image, const QList<QByteArray> &lines)
{
    const QSet<QByteArray> wanted(lines.cbegin(), lines.cend());
    const QByteArray start = lines.first().left(lines.first().indexOf(' ') + 1);
    QSet<QByteArray> found;
    const int fd = ::open(QFile::encodeName(image).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    ::fstat(fd, &st);
    const qint64 line = lines.first().size();
    constexpr qint64 chunk = 16 << 20;
    QByteArray bytes;
    for (qint64 at = 0; at < st.st_size;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0)
            break;
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0)
            hole = st.st_size;
        // Overlapping by a line, so none is missed where two chunks meet.
        for (qint64 from = data; from < hole; from += chunk) {
            const qint64 length = std::min<qint64>(chunk + line, st.st_size - from);
            bytes.resize(length);
            if (::pread(fd, bytes.data(), size_t(length), from) != length) {
                ::close(fd);
                return -1;
            }
            for (qsizetype i = bytes.indexOf(start); i >= 0 && i + line <= bytes.size(); i = bytes.indexOf(start, i + 1)) {
                const QByteArray candidate = bytes.mid(i, line);
                if (wanted.contains(candidate))
                    found.insert(candidate);
            }
        }
        at = hole;
    }
    ::close(fd);
    return int(found.size());
}

// Another program, in a process of its own, that acts on a document once
// when told: it saves it in place as an editor does (opens it cut short,
// writes, flushes), writes lines of it over its start, or adds lines at its
// end, each flushed. It may hold the document open from the start, as an
// editor showing it does.
class OtherProgram {
public:
    enum class Act { saveInPlace, writeOverStart, append };
    static constexpr const char *name = "scribe";

    OtherProgram(const QString &path, bool holdOpen, Act act, const QByteArray &bytes)
    {
        const QByteArray file = QFile::encodeName(path);
        int go[2];
        int done[2];
        if (::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only calls safe after a fork in a process with threads.
            ::close(go[1]);
            ::close(done[0]);
            ::prctl(PR_SET_NAME, name);
            const int held = holdOpen ? ::open(file.constData(), O_RDWR | O_CLOEXEC) : -1;
            char c = holdOpen && held < 0 ? 'x' : 'r';
            if (::write(done[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1)
                ::_exit(0);
            bool ok = false;
            struct stat st;
            switch (act) {
            case Act::saveInPlace: {
                const int saved = ::open(file.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                ok = saved >= 0 && ::write(saved, bytes.constData(), size_t(bytes.size())) == bytes.size()
                    && ::fsync(saved) == 0;
                if (saved >= 0)
                    ::close(saved);
                break;
            }
            case Act::writeOverStart:
                ok = ::pwrite(held, bytes.constData(), size_t(bytes.size()), 0) == bytes.size() && ::fsync(held) == 0;
                break;
            case Act::append:
                ok = ::fstat(held, &st) == 0
                    && ::pwrite(held, bytes.constData(), size_t(bytes.size()), st.st_size) == bytes.size()
                    && ::fsync(held) == 0;
                break;
            }
            c = ok ? 'd' : 'x';
            [[maybe_unused]] const ssize_t n = ::write(done[1], &c, 1);
            // Until told to end, still holding what it holds.
            [[maybe_unused]] const ssize_t m = ::read(go[0], &c, 1);
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(done[1]);
        m_go = go[1];
        m_done = done[0];
        m_ready = m_pid > 0 && answer() == 'r';
    }
    ~OtherProgram() { end(); }
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    bool ready() const { return m_ready; }
    void act()
    {
        [[maybe_unused]] const ssize_t n = ::write(m_go, "g", 1);
    }
    // 'd' once it has acted, 'x' when it failed, 0 when it never said.
    char answer()
    {
        struct pollfd wait = {m_done, POLLIN, 0};
        char c = 0;
        while (::poll(&wait, 1, 120'000) < 0 && errno == EINTR) {
        }
        if ((wait.revents & (POLLIN | POLLHUP)) && ::read(m_done, &c, 1) != 1)
            c = 0;
        return c;
    }
    // Ends it, letting go of all it holds.
    void end()
    {
        if (m_go >= 0)
            ::close(m_go);
        m_go = -1;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        if (m_done >= 0)
            ::close(m_done);
        m_done = -1;
    }

private:
    pid_t m_pid = -1;
    int m_go = -1;
    int m_done = -1;
    bool m_ready = false;
};

} // namespace

// A document of known lines on ext4 and on XFS, shredded while another
// program acts on it: it saves it in place after the eraser's lease was
// taken (its open waits for the lease, then cuts the file short, freeing
// blocks not yet overwritten), or, holding it open all along so no lease is
// granted, saves it in place, writes lines over a part the eraser already
// read back, or adds lines while it reads back. Searched after unmounting,
// the device holds none of the document's lines, or the report says the file
// was not fully erased because another program had it open, naming it when
// it held the file all along. With no other program, the file is securely
// erased and no line is left.
TEST_F(SecureEraserMountTest, ADocumentAnotherProgramHasOpenIsNeverCalledErasedWhileItsLinesRemain)
{
    using Act = OtherProgram::Act;
    const struct FileSystem {
        const char *type;
        QStringList options;
        qint64 size;
    } fileSystems[] = {
        {"ext4", {QStringLiteral("-q")}, 64LL << 20},
        {"xfs", {QStringLiteral("-q"), QStringLiteral("-f")}, 320LL << 20},
    };
    const struct Case {
        const char *name;
        bool program;  // another program acts at all
        bool holdOpen; // it has the document open before the shred
        Act act;
        const char *call; // after the eraser's nth call of this name on the document
        int nth;
    } cases[] = {
        {"no other program", false, false, Act::saveInPlace, "", 0},
        {"saved in place once the lease is taken", true, false, Act::saveInPlace, "fcntl", 1},
        {"saved in place in the middle of the pass", true, false, Act::saveInPlace, "pwrite", 1},
        {"held open, saved in place before the pass", true, true, Act::saveInPlace, "fcntl", 1},
        {"held open, saved in place in the middle of the pass", true, true, Act::saveInPlace, "pwrite", 1},
        {"held open, lines written over a part already read back", true, true, Act::writeOverStart, "pread", 2},
        {"held open, lines added while it is read back", true, true, Act::append, "pread", 1},
    };
    // 3 MiB of distinct lines: more than one block of the eraser's writes.
    const QList<QByteArray> lines = documentLines(3 << 14, "doc-line");
    const QByteArray document = lines.join();
    const QByteArray theirLines = lines.mid(0, 1024).join();
    const QByteArray saved = documentLines(128, "saved-line").join();
    QStringList unavailable;
    for (const FileSystem &fs : fileSystems) {
        const QString volume = tree.path(QStringLiteral("Documents/%1").arg(QLatin1String(fs.type)));
        const QString image = imageFile(QLatin1String(fs.type));
        for (const Case &c : cases) {
            const std::string label = std::string(fs.type) + ", " + c.name;
            if (const QString why = imageAt(volume, QLatin1String(fs.type), fs.options, fs.size); !why.isEmpty()) {
                unavailable << why;
                break;
            }
            const QString path = FixtureTree(volume).fileWithContent(QStringLiteral("letter.txt"), document);
            ::sync();
            struct stat doc {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &doc), 0) << label;
            std::unique_ptr<OtherProgram> other;
            if (c.program) {
                other = std::make_unique<OtherProgram>(path, c.holdOpen, c.act,
                                                       c.act == Act::saveInPlace ? saved : theirLines);
                ASSERT_TRUE(other->ready()) << label;
            }
            int calls = 0;
            bool told = false;
            char answer = 0;
            SecureEraser::Result r;
            {
                const AfterEachCall racer([&](const char *call, int fd) {
                    struct stat st {};
                    if (!other || told || std::strcmp(call, c.call) != 0 || ::fstat(fd, &st) != 0
                        || st.st_ino != doc.st_ino || st.st_dev != doc.st_dev || ++calls != c.nth)
                        return;
                    told = true;
                    other->act();
                    if (c.holdOpen) {
                        answer = other->answer();
                        return;
                    }
                    // Its open waits for the lease; on once the lease is breaking.
                    for (int waited = 0; waited < 120'000 && ::fcntl(fd, F_GETLEASE) == F_WRLCK; ++waited)
                        ::usleep(1000);
                });
                r = SecureEraser::performShred({url(path)}, allowAll);
            }
            if (other && !c.holdOpen)
                answer = other->answer();
            if (other)
                other->end();
            ASSERT_EQ(told, c.program) << label;
            ASSERT_EQ(answer, c.program ? 'd' : 0) << label;
            ASSERT_EQ(r.items.size(), 1) << label;
            const SecureEraser::ItemReport &report = r.items[0];
            EXPECT_TRUE(report.removed) << label;
            ASSERT_EQ(unmount(volume, image), QString()) << label;
            const int found = linesIn(image, lines);
            ASSERT_GE(found, 0) << label;
            std::printf("%s: %d of %lld lines on the device, %s\n", label.c_str(), found, qlonglong(lines.size()),
                        report.isShredded() ? "securely erased" : "not fully erased");
            EXPECT_TRUE(found == 0 || !report.isShredded())
                << label << ": called securely erased, yet " << found << " of its lines are on the device";
            if (!c.program) {
                EXPECT_TRUE(report.isShredded()) << label;
                EXPECT_EQ(found, 0) << label;
                continue;
            }
            if (!report.isShredded()) {
                EXPECT_EQ(report.partlyErasedFiles, 1) << label;
                EXPECT_EQ(report.partlyErasedPath, path) << label;
                EXPECT_EQ(report.partlyErasedWhy, SecureEraser::NotFullyErased::openElsewhere) << label;
            }
            if (c.holdOpen) {
                EXPECT_EQ(report.partlyErasedBy, QLatin1String(OtherProgram::name)) << label;
            }
        }
    }
    if (!unavailable.isEmpty())
        GTEST_SKIP() << unavailable.join(QStringLiteral("; ")).toStdString();
}
