// A removal for good acts on the entry it looked at, never on a name: after
// each file-system call of a clean, another program moves the item aside and
// puts a file of its own under the item's name. That file survives and is
// never reported removed.
#include "Platform/SafeRemover.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"
#include "Scanning/SecureEraser.h"

#include "FixtureTree.h"
#include "QtPrinters.h"
#include "SystemCallRacer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <functional>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::SystemCallRacer;
using Nimbral::Test::TestEnvironment;

namespace {

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// What a file holds, or for a folder what its file "inside" holds.
QByteArray contentOf(const QString &path)
{
    struct stat st;
    const bool folder = ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    QFile f(folder ? path + "/inside" : path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void make(const QString &path, bool folder, const QByteArray &content)
{
    FixtureTree tree(TestEnvironment::root());
    const QString relative = path.mid(TestEnvironment::root().size() + 1);
    tree.fileWithContent(folder ? relative + "/inside" : relative, content);
}

QStringList privateNamesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".removing-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

TEST(RemovalRacesTest, AFileMovedOntoTheNameAfterAnyCallSurvives)
{
    struct Case {
        const char *what;
        CleanupKind kind;
        const char *folder; // relative to the sandbox root
        bool isFolder;
        DeletionMethod method;
    };
    const Case cases[] = {
        {"a file emptied from the Trash", CleanupKind::trash, "home/.local/share/Trash/files", false,
         DeletionMethod::trash},
        {"a folder emptied from the Trash", CleanupKind::trash, "home/.local/share/Trash/files", true,
         DeletionMethod::trash},
        {"a temporary file removed for good", CleanupKind::tempFiles, "tmp", false, DeletionMethod::deletePermanently},
        {"a cache folder removed for good", CleanupKind::userCaches, "home/.cache", true,
         DeletionMethod::deletePermanently},
    };
    for (const Case &c : cases) {
        for (int at = 0; at < 1000; ++at) {
            SCOPED_TRACE(std::string(c.what) + ", after call " + std::to_string(at));
            TestEnvironment::reset();
            const QString folder = TestEnvironment::root() + "/" + c.folder;
            const QString entry = folder + "/entry";
            const QString record = TestEnvironment::home() + "/.local/share/Trash/info/entry.trashinfo";
            const QString keeper = TestEnvironment::outside() + "/moved-aside";
            const QString intruder = TestEnvironment::outside() + "/intruder";
            make(entry, c.isFolder, "scanned");
            make(intruder, c.isFolder, "another program's");
            const bool inTrash = c.kind == CleanupKind::trash;
            if (inTrash)
                FixtureTree(TestEnvironment::home()).fileWithContent(".local/share/Trash/info/entry.trashinfo", "[Trash Info]\n");
            QList<CleanableItem> items;
            for (const CleanupCategory &category : DiskScanner::performScan({c.kind}, {}))
                items += category.items;
            ASSERT_EQ(items.size(), 1);
            ASSERT_EQ(items[0].url.toLocalFile(), entry);

            bool fired = false;
            CleanResult r;
            {
                const SystemCallRacer racer([&](int call) {
                    if (call != at)
                        return;
                    fired = true;
                    std::rename(QFile::encodeName(entry).constData(), QFile::encodeName(keeper).constData());
                    std::rename(QFile::encodeName(intruder).constData(), QFile::encodeName(entry).constData());
                });
                r = FileCleaner::performClean(items, c.method);
            }
            EXPECT_EQ(privateNamesIn(folder), QStringList());
            if (!fired) {
                // Past the last call: the item went as asked, with its record.
                EXPECT_EQ(r.deletedCount, 1);
                EXPECT_FALSE(exists(entry));
                EXPECT_FALSE(exists(record));
                break;
            }
            // The other program's file is whole, under the name or one that says it was put back.
            const QString restored = folder + "/" + QFile::decodeName(SafeRemover::restoredName("entry", 1));
            EXPECT_TRUE(contentOf(entry) == "another program's" || contentOf(restored) == "another program's");
            if (exists(keeper)) {
                // The item had left its place: nothing was removed, nothing is said to be.
                EXPECT_EQ(r.deletedCount, 0);
                EXPECT_EQ(contentOf(keeper), "scanned");
                if (inTrash) {
                    EXPECT_TRUE(exists(record));
                }
            } else {
                EXPECT_EQ(r.deletedCount, 1);
            }
            if (::testing::Test::HasFailure())
                break;
        }
    }
}

namespace {

// The names of `folder` in the order its listing gives them.
QList<QByteArray> listingOf(const QString &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
            names << e->d_name;
    }
    ::closedir(dir);
    return names;
}

} // namespace

// Inside a folder being shredded or removed for good, after each
// file-system call, another program moves a file of its own (never listed by
// the removal) onto the name of an entry that is not a regular file. That
// file is never removed without being overwritten: it stays, whole, and the
// folder is not called shredded (or removed); or, met by a shred before the
// listing, it is overwritten and counted.
TEST(RemovalRacesTest, AFileMovedOntoAnyNameInsideARemovedFolderIsNeverRemovedUnwritten)
{
    struct Kind {
        const char *what;
        std::function<int(const QByteArray &path)> make; // 0, or an errno
    };
    const QByteArray documents = QFile::encodeName(TestEnvironment::home() + "/Documents");
    const Kind kinds[] = {
        {"a link to a file", [&](const QByteArray &p) { return ::symlink((documents + "/kept.txt").constData(), p.constData()) ? errno : 0; }},
        {"a link to a folder", [&](const QByteArray &p) { return ::symlink(documents.constData(), p.constData()) ? errno : 0; }},
        {"a dangling link", [](const QByteArray &p) { return ::symlink("nowhere", p.constData()) ? errno : 0; }},
        {"a pipe", [](const QByteArray &p) { return ::mkfifo(p.constData(), 0600) ? errno : 0; }},
        {"a socket", [](const QByteArray &p) { return ::mknod(p.constData(), S_IFSOCK | 0600, 0) ? errno : 0; }},
        {"a device node", [](const QByteArray &p) { return ::mknod(p.constData(), S_IFCHR | 0600, makedev(1, 3)) ? errno : 0; }},
        {"an empty folder", [](const QByteArray &p) { return ::mkdir(p.constData(), 0700) ? errno : 0; }},
    };
    const QByteArray theirs = Nimbral::Test::randomBytes(8192, 5);
    for (const bool shred : {true, false}) {
        for (const Kind &c : kinds) {
            for (int at = 0; at < 2000; ++at) {
                SCOPED_TRACE(std::string(shred ? "shredded, " : "removed for good, ") + c.what + ", after call "
                             + std::to_string(at));
                TestEnvironment::reset();
                FixtureTree tree(TestEnvironment::home());
                tree.fileWithContent("Documents/kept.txt", "not picked");
                const QString parent = TestEnvironment::home() + (shred ? "/Documents" : "/.cache");
                const QString box = tree.dir(shred ? "Documents/box" : ".cache/box");
                const int made = c.make(QFile::encodeName(box + "/entry"));
                if (made == EPERM) {
                    std::printf("%s: cannot be made here (%s)\n", c.what, std::strerror(made));
                    break;
                }
                ASSERT_EQ(made, 0) << std::strerror(made);
                // Files of the folder listed before the entry, so that calls
                // come between the listing and the entry's turn.
                int files = 0;
                while (files < 64 && (files == 0 || listingOf(box).first() == "entry"))
                    tree.fileWithContent(QStringLiteral("%1/file%2").arg(box.mid(TestEnvironment::home().size() + 1)).arg(files++),
                                         "remove me");
                const QString first = QFile::decodeName(listingOf(box).first());
                ASSERT_NE(first, "entry");
                const QString intruder = FixtureTree(TestEnvironment::outside()).fileWithContent("theirs", theirs);
                // Held by a path only: an open descriptor would rightly keep a
                // shred from calling the file erased.
                const int theirsFd = ::open(QFile::encodeName(intruder).constData(), O_PATH | O_CLOEXEC);
                ASSERT_GE(theirsFd, 0);

                bool reached = false;
                bool afterListing = false; // the folder's first listed file was already gone
                SecureEraser::Result shredded;
                CleanResult cleaned;
                {
                    const SystemCallRacer racer([&](int call) {
                        if (call != at)
                            return;
                        reached = true;
                        // Wherever the folder is now: a removal for good
                        // moves it to a private name first.
                        QString now = box;
                        if (!exists(box)) {
                            const QStringList aside = QDir(parent).entryList({".removing-*"}, QDir::Dirs | QDir::Hidden);
                            if (aside.size() == 1)
                                now = parent + "/" + aside.first();
                        }
                        afterListing = !exists(now + "/" + first);
                        // Refused where the name holds a folder.
                        std::rename(QFile::encodeName(intruder).constData(), QFile::encodeName(now + "/entry").constData());
                    });
                    if (shred) {
                        shredded = SecureEraser::performShred({QUrl::fromLocalFile(box)}, [](const QUrl &) { return true; });
                    } else {
                        const CleanableItem item{QUuid::createUuid(), QUrl::fromLocalFile(box), "box", 1, true};
                        cleaned = FileCleaner::performClean({item}, DeletionMethod::deletePermanently);
                    }
                }
                struct stat st {};
                ASSERT_EQ(::fstat(theirsFd, &st), 0);
                QByteArray now(st.st_size, Qt::Uninitialized);
                const int readFd = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(theirsFd)).constData(),
                                          O_RDONLY | O_CLOEXEC);
                const bool read = readFd >= 0 && ::pread(readFd, now.data(), size_t(now.size()), 0) == now.size();
                if (readFd >= 0)
                    ::close(readFd);
                ::close(theirsFd);
                if (st.st_nlink == 0 && shred) {
                    // Listed as a file of the folder: overwritten, and counted.
                    EXPECT_TRUE(read && now.size() == theirs.size() && now.left(4096) != theirs.left(4096)
                                && now.mid(4096) != theirs.mid(4096))
                        << "the other program's file was removed without being overwritten";
                    EXPECT_EQ(shredded.items.value(0).shreddedFiles, files + 1);
                } else if (st.st_nlink == 0) {
                    EXPECT_FALSE(afterListing) << "the other program's file, moved in after the listing, was removed";
                } else {
                    EXPECT_TRUE(read && now == theirs) << "the other program's file was changed";
                    if (exists(box) && shred) {
                        EXPECT_FALSE(shredded.items.value(0).isShredded()) << "a folder still holding a file was called shredded";
                    } else if (exists(box)) {
                        EXPECT_EQ(cleaned.deletedCount, 0) << "a folder still holding a file was called removed";
                    }
                }
                if (exists(box)) {
                    EXPECT_EQ(QDir(box).entryList({".shredding-*", ".removing-*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
                              QStringList());
                }
                EXPECT_EQ(QDir(parent).entryList({".shredding-*", ".removing-*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
                          QStringList());
                if (!reached) {
                    // Past the last call: the folder went whole.
                    if (shred) {
                        EXPECT_TRUE(shredded.items.value(0).isShredded());
                    } else {
                        EXPECT_EQ(cleaned.deletedCount, 1);
                    }
                    EXPECT_FALSE(exists(box));
                    break;
                }
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}
