#include "Scanning/SecureEraser.h"
#include "Support/FS.h"
#include "FixtureTree.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <iterator>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// Keeps a file's content reachable after its name is removed, so a test can
// read what the eraser left on the device.
class Witness {
public:
    explicit Witness(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)),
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
        QByteArray bytes(st.st_size, Qt::Uninitialized);
        if (::pread(m_fd, bytes.data(), size_t(bytes.size()), 0) != bytes.size())
            return {};
        return bytes;
    }
    const QByteArray &original() const { return m_original; }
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
        SecureEraser::performShred({}, allowAll, [&](double, const QString &) { ++reports; });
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
    const QList<std::pair<double, QString>> expected{
        {0.25, "a"}, {0.5, "missing"}, {0.75, "dir"}, {1.0, "c"}};
    EXPECT_EQ(reports, expected);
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
    } cases[] = {
        {kept, 0, 1, 0, false, U::none, kept},
        {readOnly, 0, 0, 1, false, U::notWritable, {}},
        {tree.path(QStringLiteral("two-names.txt")), 0, 0, 1, false, U::otherNames, {}},
        {tree.path(QStringLiteral("box")), 2, 1, 1, false, U::otherNames, tree.path(QStringLiteral("box/locked/c"))},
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
