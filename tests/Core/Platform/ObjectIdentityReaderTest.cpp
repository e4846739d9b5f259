// An identity recorded at pick time tells the object from anything that
// later takes its name or its place.
#include "Platform/ObjectIdentityReader.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;

namespace {

std::optional<ObjectIdentity> identityOf(const QString &path)
{
    return ObjectIdentityReader::ofPath(QFile::encodeName(path));
}

} // namespace

TEST(ObjectIdentityReaderTest, TellsTheRecordedObjectFromWhatTookItsNameOrPlace)
{
    TestEnvironment::reset();
    FixtureTree tree(TestEnvironment::home());
    tree.file("Project/notes.txt", 4096);
    tree.file("Shared/notes.txt", 4096);
    const auto recordedFile = identityOf(tree.path("Project/notes.txt"));
    const auto recordedFolder = identityOf(tree.path("Project"));
    ASSERT_TRUE(recordedFile && recordedFolder);
    EXPECT_TRUE(ObjectIdentityReader::isSameObject(*recordedFile, *recordedFile));

    // The folder above becomes a link: the path no longer reaches anything.
    ASSERT_EQ(::rename(QFile::encodeName(tree.path("Project")), QFile::encodeName(tree.path("Old"))), 0);
    tree.symlink("Project", tree.path("Shared"));
    EXPECT_FALSE(identityOf(tree.path("Project/notes.txt")));
    const auto link = identityOf(tree.path("Project"));
    ASSERT_TRUE(link);
    EXPECT_FALSE(ObjectIdentityReader::isSameObject(*recordedFolder, *link));

    // Another folder under the old name is another object.
    ASSERT_EQ(::unlink(QFile::encodeName(tree.path("Project"))), 0);
    tree.dir("Project");
    tree.file("Project/notes.txt", 4096);
    const auto otherFolder = identityOf(tree.path("Project"));
    const auto otherFile = identityOf(tree.path("Project/notes.txt"));
    ASSERT_TRUE(otherFolder && otherFile);
    EXPECT_FALSE(ObjectIdentityReader::isSameObject(*recordedFolder, *otherFolder));
    EXPECT_FALSE(ObjectIdentityReader::isSameObject(*recordedFile, *otherFile));

    // The moved folder and file are still what was recorded.
    const auto movedFolder = identityOf(tree.path("Old"));
    const auto movedFile = identityOf(tree.path("Old/notes.txt"));
    ASSERT_TRUE(movedFolder && movedFile);
    EXPECT_TRUE(ObjectIdentityReader::isSameObject(*recordedFolder, *movedFolder));
    EXPECT_TRUE(ObjectIdentityReader::isSameObject(*recordedFile, *movedFile));
}

TEST(ObjectIdentityReaderTest, AFileWhoseContentChangedIsNotTheRecordedOne)
{
    TestEnvironment::reset();
    FixtureTree tree(TestEnvironment::home());
    const QString path = tree.file("keep.bin", 1000);
    const auto recorded = identityOf(path);
    ASSERT_TRUE(recorded);

    // Grown in place: same inode, other size.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("y");
    f.close();
    EXPECT_FALSE(ObjectIdentityReader::isSameObject(*recorded, *identityOf(path)));

    // Same size, other time.
    ASSERT_TRUE(f.resize(1000));
    tree.setModified("keep.bin", QDateTime::currentDateTimeUtc().addSecs(-3600));
    EXPECT_FALSE(ObjectIdentityReader::isSameObject(*recorded, *identityOf(path)));
}

TEST(ObjectIdentityReaderTest, RefusesPathsThatAreNotCleanOrEndInALink)
{
    TestEnvironment::reset();
    FixtureTree tree(TestEnvironment::home());
    tree.file("a/b.txt", 10);
    tree.symlink("link", tree.path("a/b.txt"));
    for (const QString &path : {tree.path("a/../a/b.txt"), tree.path("a//b.txt"), QString("a/b.txt"),
                                tree.path("a/b.txt/"), tree.path("missing")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(identityOf(path));
    }
    // A link is itself an object: it is read, never followed.
    const auto link = identityOf(tree.path("link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->type, quint32(S_IFLNK));
}
