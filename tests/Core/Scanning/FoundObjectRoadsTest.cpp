// What a scan found is what a clean acts on: a folder on the way turned into
// a link, or another object put under the item's name after the scan, is
// left alone and reported as changed, while the object that was found still
// goes.
#include "Platform/FoundObjectReader.h"
#include "Safety/PathSafety.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"
#include "Scanning/LargeFileSearch.h"

#include "FixtureTree.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Moves aside into a folder made as needed.
void rename(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0)
        << from.toStdString();
}

const CleanableItem *itemNamed(const QList<CleanableItem> &items, const QString &path)
{
    for (const CleanableItem &item : items) {
        if (item.url.toLocalFile() == path)
            return &item;
    }
    return nullptr;
}

QList<CleanableItem> scanned(CleanupKind kind)
{
    QList<CleanableItem> items;
    for (const CleanupCategory &category : DiskScanner::performScan({kind}, {}))
        items += category.items;
    return items;
}

class FoundObjectRoadsTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
    FixtureTree home{TestEnvironment::home()};
};

} // namespace

// Every item the scan offers carries where and what it was: the link-free
// path (a linked base resolved once, at the scan) and the object's identity.
TEST_F(FoundObjectRoadsTest, ScannedItemsCarryTheObjectTheyNamed)
{
    const QString cache = home.file(".cache/app/blob", 5000);
    const QDateTime old = QDateTime::currentDateTime().addDays(-200);
    const QString iso = home.file("Downloads/installer.iso", 5000, old);
    const QList<CleanableItem> caches = scanned(CleanupKind::userCaches);
    const QList<CleanableItem> downloads = scanned(CleanupKind::downloads);
    const CleanableItem *c = itemNamed(caches, home.path(".cache/app"));
    const CleanableItem *d = itemNamed(downloads, iso);
    ASSERT_TRUE(c && d);
    for (const CleanableItem *item : {c, d}) {
        ASSERT_TRUE(item->found.isValid());
        EXPECT_EQ(item->found, FoundObjectReader::read(item->url));
        EXPECT_TRUE(FoundObjectReader::isUnchanged(item->found));
    }
    EXPECT_EQ(c->found.identity.type, quint32(S_IFDIR));
    EXPECT_EQ(d->found.identity.type, quint32(S_IFREG));
    EXPECT_EQ(d->found.identity.size, 5000);
    (void)cache;
}

// Between the scan and the clean, the place an item was found changes; the
// clean leaves what is there now, says the item changed, and the object the
// scan found (moved aside) is untouched too.
TEST_F(FoundObjectRoadsTest, WhatChangedSinceTheScanStaysAndIsReportedAsChanged)
{
    struct Case {
        const char *what;
        CleanupKind kind;
        const char *item; // relative to the sandbox root
        std::function<void(FixtureTree &)> change;
        const char *survivor; // the object that must stay, relative to the sandbox root
    };
    const QDateTime old = QDateTime::currentDateTime().addDays(-200);
    const Case cases[] = {
        {"Downloads turned into a link to a project", CleanupKind::downloads, "home/Downloads/installer.iso",
         [&](FixtureTree &r) {
             rename(r.path("home/Downloads"), r.path("home/Downloads.moved"));
             r.fileWithContent("home/Projects/app/installer.iso", "the project's image", old);
             r.symlink("home/Downloads", r.path("home/Projects/app"));
         },
         "home/Projects/app/installer.iso"},
        {"a cache folder replaced by another folder", CleanupKind::userCaches, "home/.cache/app",
         [&](FixtureTree &r) {
             rename(r.path("home/.cache/app"), r.path("home/Documents/app-kept"));
             r.fileWithContent("home/.cache/app/precious", "not what was scanned");
         },
         "home/.cache/app/precious"},
        {"a cache folder replaced by a file", CleanupKind::userCaches, "home/.cache/app",
         [&](FixtureTree &r) {
             rename(r.path("home/.cache/app"), r.path("home/Documents/app-kept"));
             r.fileWithContent("home/.cache/app", "a file now");
         },
         "home/.cache/app"},
        {"a temporary file rewritten", CleanupKind::tempFiles, "tmp/session.log",
         [&](FixtureTree &r) { r.fileWithContent("tmp/session.log", "rewritten after the scan, longer"); },
         "tmp/session.log"},
        {"the temporary folder's subfolder turned into a link", CleanupKind::tempFiles, "tmp/work",
         [&](FixtureTree &r) {
             rename(r.path("tmp/work"), r.path("tmp/work.moved"));
             r.fileWithContent("tmp/elsewhere/notes", "never scanned");
             r.symlink("tmp/work", r.path("tmp/elsewhere"));
         },
         "tmp/elsewhere/notes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestEnvironment::reset();
        FixtureTree root(TestEnvironment::root());
        root.file("home/Downloads/installer.iso", 4000, old);
        root.file("home/.cache/app/blob", 4000);
        root.fileWithContent("tmp/session.log", "as scanned");
        root.fileWithContent("tmp/work/part", "as scanned");
        const QList<CleanableItem> items = scanned(c.kind);
        const CleanableItem *item = itemNamed(items, root.path(c.item));
        ASSERT_NE(item, nullptr);
        c.change(root);
        const QString survivor = root.path(c.survivor);
        const QByteArray before = contentOf(survivor);

        const CleanResult r = FileCleaner::performClean({*item}, DeletionMethod::trash);
        EXPECT_EQ(r.deletedCount, 0);
        EXPECT_EQ(r.changed, QList<QUrl>{item->url});
        EXPECT_EQ(r.rejected, QList<QUrl>{item->url});
        EXPECT_TRUE(r.failed.isEmpty());
        EXPECT_EQ(contentOf(survivor), before);
        EXPECT_TRUE(QDir(TestEnvironment::home() + "/.local/share/Trash/files").isEmpty());
    }
}

// A found item whose folder becomes a link at the very last check, after
// the gate's word, is not moved and reads as changed since the scan, not as
// an item that could not be moved; neither the object found nor what the
// link leads to is touched.
TEST_F(FoundObjectRoadsTest, AFolderThatBecomesALinkAtTheLastCheckReadsAsChanged)
{
    const QDateTime old = QDateTime::currentDateTime().addDays(-200);
    for (const DeletionMethod method : {DeletionMethod::trash, DeletionMethod::deletePermanently}) {
        SCOPED_TRACE(method == DeletionMethod::trash ? "to the Trash" : "for good");
        TestEnvironment::reset();
        home.file("Downloads/installer.iso", 4000, old);
        home.fileWithContent("Projects/app/installer.iso", "the project's image", old);
        const QList<CleanableItem> items = scanned(CleanupKind::downloads);
        const CleanableItem *item = itemNamed(items, home.path("Downloads/installer.iso"));
        ASSERT_NE(item, nullptr);
        int calls = 0;
        const DeletionGate swapAtTheLastWord = [&](const QUrl &u) {
            const bool allowed = FileCleaner::defaultGate(u);
            if (++calls == 2) {
                rename(home.path("Downloads"), home.path("Downloads.moved"));
                home.symlink("Downloads", home.path("Projects/app"));
            }
            return allowed;
        };
        const CleanResult r = FileCleaner::performClean({*item}, method, swapAtTheLastWord);
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(r.deletedCount, 0);
        EXPECT_EQ(r.changed, QList<QUrl>{item->url});
        EXPECT_TRUE(r.failed.isEmpty());
        EXPECT_EQ(QFileInfo(home.path("Downloads.moved/installer.iso")).size(), 4000);
        EXPECT_EQ(contentOf(home.path("Projects/app/installer.iso")), "the project's image");
    }
}

// Left as the scan found it, an item still goes, and one removed meanwhile
// is simply gone: neither is a change.
TEST_F(FoundObjectRoadsTest, UnchangedItemsGoAndVanishedOnesAreNoChange)
{
    home.file(".cache/app/blob", 4000);
    home.file(".cache/gone/blob", 4000);
    const QList<CleanableItem> items = scanned(CleanupKind::userCaches);
    ASSERT_EQ(items.size(), 2);
    Nimbral::Test::removeTree(home.path(".cache/gone"));
    const CleanResult r = FileCleaner::performClean(items, DeletionMethod::trash);
    EXPECT_EQ(r.deletedCount, 1);
    EXPECT_TRUE(r.rejected.isEmpty());
    EXPECT_TRUE(r.changed.isEmpty());
    EXPECT_FALSE(home.exists(".cache/app"));
}

// The large-file list records each file; one replaced by another file of
// the same name after the search is not moved.
TEST_F(FoundObjectRoadsTest, ALargeFileReplacedAfterTheSearchStays)
{
    home.fileWithContent("Documents/Videos/video.mkv", QByteArray(3 * 1024 * 1024, 'v'));
    LargeFileSearch::Request request;
    request.root = home.path("Documents");
    request.minBytes = 1024 * 1024;
    request.cap = 10;
    request.gate = &PathSafety::isUserContentDeletable;
    LargeFileSearch::Counters counters;
    const std::atomic<bool> stop = false;
    const QList<CleanableItem> found = LargeFileSearch::run(request, counters, stop);
    ASSERT_EQ(found.size(), 1);
    ASSERT_TRUE(found.first().found.isValid());
    // The folder it was found in becomes a link to another with a file of that name.
    rename(home.path("Documents/Videos"), home.path("Documents/Videos.moved"));
    home.fileWithContent("Documents/Projects/video.mkv", QByteArray(3 * 1024 * 1024, 'p'));
    home.symlink("Documents/Videos", home.path("Documents/Projects"));
    const CleanResult r = FileCleaner::performClean(found, DeletionMethod::trash, &PathSafety::isUserContentDeletable);
    EXPECT_EQ(r.changed, QList<QUrl>{found.first().url});
    EXPECT_EQ(contentOf(home.path("Documents/Projects/video.mkv")), QByteArray(3 * 1024 * 1024, 'p'));
    EXPECT_TRUE(home.exists("Documents/Videos.moved/video.mkv"));
}

// A duplicate goes only while a copy that stays is still the file that was
// compared; otherwise it may now be the last copy of that content.
TEST_F(FoundObjectRoadsTest, ADuplicateStaysWhenNoKeptCopyIsAsFound)
{
    const QString kept = home.fileWithContent("Documents/a.txt", "same content");
    const QString copy = home.fileWithContent("Documents/b.txt", "same content");
    CleanableItem item{QUuid::createUuid(), QUrl::fromLocalFile(copy), "b.txt", 12, true,
                       FoundObjectReader::read(copy), {FoundObjectReader::read(kept)}};
    home.fileWithContent("Documents/a.txt", "edited since the scan");
    CleanResult r = FileCleaner::performClean({item}, DeletionMethod::trash, &PathSafety::isUserContentDeletable);
    EXPECT_EQ(r.keptCopyChanged, QList<QUrl>{item.url});
    EXPECT_EQ(r.rejected, QList<QUrl>{item.url});
    EXPECT_TRUE(home.exists("Documents/b.txt"));

    // With one of two kept copies still as found, it goes.
    const QString third = home.fileWithContent("Documents/c.txt", "same content");
    item.keptCopies.append(FoundObjectReader::read(third));
    r = FileCleaner::performClean({item}, DeletionMethod::trash, &PathSafety::isUserContentDeletable);
    EXPECT_EQ(r.deletedCount, 1);
    EXPECT_FALSE(home.exists("Documents/b.txt"));
}
