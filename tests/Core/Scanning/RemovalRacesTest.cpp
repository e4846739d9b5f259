// A removal for good acts on the entry it looked at, never on a name: after
// each file-system call of a clean, another program moves the item aside and
// puts a file of its own under the item's name. That file survives and is
// never reported removed.
#include "Platform/SafeRemover.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"

#include "FixtureTree.h"
#include "QtPrinters.h"
#include "SystemCallRacer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdio>
#include <sys/stat.h>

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
