#include "Scanning/SecureEraser.h"
#include "Support/FS.h"
#include "FixtureTree.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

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
