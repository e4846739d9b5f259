/*
 * Checks how ReclaimCleanPlan::applyOutcome turns a cleaner's CleanResult into what the reclaim
 * screen keeps. It rewrites the scanned sections in place: items whose files all went are dropped,
 * and an item with any file left stays listed, unselected, sized by what is still on disk, with a
 * reason key in outcome.stayed. outcome.freed is worked out again from what really left the disk
 * rather than taken from the cleaner's own count. The size of what stays comes from an injected
 * function or, when none is passed, from the real file system. The last test runs selectedItems
 * and FileCleaner::performClean first, so files replaced after the scan come back as changed and
 * are left alone.
 */
#include "ReclaimCleanPlan.h"

#include "Reclaim/ReclaimPlaces.h"

#include "FakeReclaim.h"
#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// Every failed or refused URL below is built here from a bare file name, so the size lambda can
// key on url.fileName() alone.
QUrl at(const QString &name) { return QUrl::fromLocalFile(QStringLiteral("/fixture/") + name); }

// What every outcome below starts from: a database of 216 bytes (its file
// 111, its journal 105) and a plain cache file of 40.
struct Start {
    // The database item carries its journal as a companion, so one row stands for two files that
    // can fail separately.
    ReclaimItem cookies = [] {
        ReclaimItem item = fakeItem(QStringLiteral("Cookies"), 216);
        item.companions = {at(QStringLiteral("Cookies-journal"))};
        return item;
    }();
    ReclaimItem cache = fakeItem(QStringLiteral("cache"), 40);
    // Cookies comes first, so while it stays it is items.at(0) of the only section.
    QList<ReclaimSection> sections{fakeSection(QStringLiteral("Chrome"), {cookies, cache})};
};

} // namespace

TEST(ReclaimCleanPlanTest, AnItemIsEitherFreedOrListedWithWhatIsStillOnDisk)
{
    // Sizes still on disk after the clean, as the file system would answer.
    const QHash<QString, qint64> onDisk{{QStringLiteral("Cookies"), 111}, {QStringLiteral("Cookies-journal"), 105}};
    // A name missing from the hash reads as 0, so the cache always measures as gone.
    const auto sizeOnDisk = [&](const QUrl &url) { return onDisk.value(url.fileName()); };
    const struct {
        const char *name;
        QStringList failed, refused;
        // The cleaner's own count: the item's whole size when its file went.
        qint64 cleanerFreed;
        // Example, journal failed: the cleaner counted 216 + 40 = 256, but the journal's 105 never
        // left, so the expected freed is 256 - 105 = 151.
        qint64 freed;
        // Bytes the Cookies row should still show, e.g. 111 + 105 = 216 when both parts stayed.
        qint64 listedCookies; // -1: not listed
        // The reason key expected in outcome.stayed; empty where nothing stays.
        const char *why;
    } cases[] = {
        {"everything went", {}, {}, 216 + 40, 256, -1, ""},
        {"the journal failed after its database went", {"Cookies-journal"}, {}, 216 + 40, 111 + 40, 105,
         "reclaim.why.partly"},
        {"the journal was refused after its database went", {}, {"Cookies-journal"}, 216 + 40, 111 + 40, 105,
         "reclaim.why.partly"},
        {"the database failed but its journal went", {"Cookies"}, {}, 40, 105 + 40, 111, "reclaim.why.partly"},
        {"both parts failed", {"Cookies", "Cookies-journal"}, {}, 40, 40, 216, "reclaim.why.failed"},
        {"both parts were refused", {}, {"Cookies", "Cookies-journal"}, 40, 40, 216, "reclaim.why.refused"},
        {"the database was refused but its journal went", {}, {"Cookies"}, 40, 105 + 40, 111, "reclaim.why.partly"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Start for each case, since applyOutcome edits the sections it is given.
        Start start;
        CleanResult result;
        result.freedBytes = c.cleanerFreed;
        for (const QString &name : c.failed)
            result.failed.append(at(name));
        for (const QString &name : c.refused)
            result.rejected.append(at(name));
        const ReclaimCleanPlan::Outcome outcome = ReclaimCleanPlan::applyOutcome(start.sections, result, sizeOnDisk);
        EXPECT_EQ(outcome.freed, c.freed);
        // Reads the first row's size, or -1 when the section or its items were removed.
        const qint64 listed = start.sections.isEmpty() || start.sections.at(0).items.isEmpty()
                                  ? -1
                                  : start.sections.at(0).items.at(0).size;
        EXPECT_EQ(listed, c.listedCookies);
        // Never counted twice: what is freed and what is listed add up to at most the start.
        EXPECT_LE(outcome.freed + std::max<qint64>(listed, 0), 216 + 40);
        if (c.listedCookies < 0) {
            EXPECT_TRUE(outcome.stayed.isEmpty());
            continue;
        }
        // Only Cookies was kept back in these cases, so the cache row must be gone and one row
        // left.
        ASSERT_EQ(start.sections.at(0).items.size(), 1) << "the cache went";
        const ReclaimItem &kept = start.sections.at(0).items.at(0);
        // A kept row comes back unselected.
        EXPECT_FALSE(kept.isSelected);
        // Reasons are looked up by the item's id, not its URL.
        EXPECT_EQ(outcome.stayed.value(kept.id), QString::fromLatin1(c.why));
    }
}

TEST(ReclaimCleanPlanTest, ARefusedItemSaysTheSafetyCheckKeptIt)
{
    Start start;
    CleanResult result;
    result.rejected = {at(QStringLiteral("cache"))};
    result.freedBytes = 216;
    const ReclaimCleanPlan::Outcome outcome =
        ReclaimCleanPlan::applyOutcome(start.sections, result, [](const QUrl &) { return qint64(0); });
    ASSERT_EQ(start.sections.at(0).items.size(), 1);
    EXPECT_EQ(outcome.stayed.value(start.cache.id), QStringLiteral("reclaim.why.refused"));
    EXPECT_EQ(start.sections.at(0).items.at(0).size, 40) << "nothing of it went, so its size stands";
    // Nothing of the refused item went and nothing was counted for it, so the cleaner's 216
    // stands.
    EXPECT_EQ(outcome.freed, 216);
}

// Left in place because its disk has no Trash the desktop shows: the row
// says that, not that the move failed.
TEST(ReclaimCleanPlanTest, AnItemNoTrashCouldTakeSaysSo)
{
    Start start;
    CleanResult result;
    result.failed = {at(QStringLiteral("cache"))};
    // The cache is listed both as failed and as having no Trash; the noTrash reason wins over the
    // plain failure.
    result.noTrash = {at(QStringLiteral("cache"))};
    result.freedBytes = 216;
    const ReclaimCleanPlan::Outcome outcome =
        ReclaimCleanPlan::applyOutcome(start.sections, result, [](const QUrl &) { return qint64(0); });
    ASSERT_EQ(start.sections.at(0).items.size(), 1);
    EXPECT_EQ(outcome.stayed.value(start.cache.id), QStringLiteral("reclaim.why.noTrash"));
    EXPECT_EQ(outcome.freed, 216);
}

TEST(ReclaimCleanPlanTest, WhatStaysIsMeasuredOnTheRealDisk)
{
    TestEnvironment::reset();
    FixtureTree home(TestEnvironment::home());
    const QString journal = home.file(QStringLiteral(".config/google-chrome/Default/Cookies-journal"), 5000);
    // The database file at this URL is never written, only its journal, so after the clean the
    // journal is all that can be measured.
    ReclaimItem cookies{QUuid::createUuid(), QUrl::fromLocalFile(home.path(QStringLiteral(".config/google-chrome/Default/Cookies"))),
                        QStringLiteral("Cookies"), {}, 9000, true, {QUrl::fromLocalFile(journal)}};
    QList<ReclaimSection> sections{fakeSection(QStringLiteral("Chrome"), {cookies})};
    CleanResult result;
    result.freedBytes = 9000;
    result.failed = {QUrl::fromLocalFile(journal)};
    // No size function: what stays is measured on the real disk.
    const ReclaimCleanPlan::Outcome outcome = ReclaimCleanPlan::applyOutcome(sections, result);
    ASSERT_EQ(sections.size(), 1);
    const qint64 left = sections.at(0).items.at(0).size;
    // The journal holds 5000 bytes, and its allocated size is at least that.
    EXPECT_GE(left, 5000) << "the journal's allocated size";
    // Example: with left at 8192, freed would be 9000 - 8192 = 808.
    EXPECT_EQ(outcome.freed, 9000 - left);
}

// A database replaced after the scan (its journal with it) stays listed and
// says it changed; the files now under its names are left as they are.
TEST(ReclaimCleanPlanTest, AnItemReplacedSinceTheScanStaysListedAndSaysItChanged)
{
    TestEnvironment::reset();
    FixtureTree home(TestEnvironment::home());
    const QString folder = home.dir(QStringLiteral(".config/google-chrome/Default"));
    const QString cookies = home.file(QStringLiteral(".config/google-chrome/Default/Cookies"), 9000);
    const QString journal = home.file(QStringLiteral(".config/google-chrome/Default/Cookies-journal"), 5000);
    // Only files under the Chrome profile folder may be deleted.
    const DeletionGate gate = [folder](const QUrl &url) { return url.toLocalFile().startsWith(folder + '/'); };
    // wholeItem builds the item from the real files, recording what it found for the database and
    // its journal.
    std::optional<ReclaimItem> item = ReclaimPlaces::wholeItem(cookies, gate, QStringLiteral("Cookies"), {}, true);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->companions.size(), 1);
    QList<ReclaimSection> sections{fakeSection(QStringLiteral("Chrome"), {*item})};
    // selectedItems expands the one row into two cleanable files, the database and then its
    // companion, each with the found record taken at scan.
    const QList<CleanableItem> items = ReclaimCleanPlan::selectedItems(sections);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).found, item->found);
    EXPECT_EQ(items.at(1).found, item->companionsFound.value(0));
    EXPECT_TRUE(items.at(1).found.isValid());

    // Each original is moved aside and a new file written under its old name, so the name matches
    // but the file is no longer the one found at scan.
    home.dir(QStringLiteral("aside"));
    for (const QString &path : {cookies, journal}) {
        ASSERT_TRUE(QFile::rename(path, home.path(QStringLiteral("aside/")) + QFileInfo(path).fileName()));
        home.fileWithContent(QDir(home.path(QString())).relativeFilePath(path), "written after the scan");
    }
    // The cleaner compares each file with what was found and reports both as changed instead of
    // moving them.
    const CleanResult result = FileCleaner::performClean(items, DeletionMethod::trash, gate);
    EXPECT_EQ(result.changed.size(), 2);
    const ReclaimCleanPlan::Outcome outcome = ReclaimCleanPlan::applyOutcome(sections, result);
    ASSERT_EQ(sections.size(), 1);
    ASSERT_EQ(sections.at(0).items.size(), 1);
    EXPECT_EQ(outcome.stayed.value(item->id), QStringLiteral("reclaim.why.changed"));
    // Nothing was moved, so nothing counts as freed.
    EXPECT_EQ(outcome.freed, 0);
    // The files written after the scan still hold their own content.
    for (const QString &path : {cookies, journal}) {
        QFile now(path);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_EQ(now.readAll(), QByteArray("written after the scan"));
    }
}
