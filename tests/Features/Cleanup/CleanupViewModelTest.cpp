/*
 * Tests the cleanup view model end to end against fakes: a scan fills categories, toggles change
 * the selection, expanding a card adds item rows, and a clean removes what went and keeps what
 * stayed. It also checks the kind look (symbol and colour) and that a run's totals reach the
 * application state after the view model is gone. The fixture wires a fresh AppState, a shared
 * FakeScanner and a FakeCleaner into the view model, and watches its row model with a fatal
 * QAbstractItemModelTester. Tests finish work by calling finish on a fake with the index of its
 * promise or call, then wait with settle until the phase changes. Reported progress only shows
 * once pickUpProgress is called.
 */
#include "CleanupKindLook.h"
#include "CleanupViewModel.h"
#include "Scanning/FileCleaner.h"
#include "Support/LocalizedNames.h"
#include "Support/Localizer.h"
#include "Theme.h"

#include "FakeCleanup.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// Keeps the categories' order, so sorting can be compared as a list of kinds.
QList<CleanupKind> kinds(const QList<CleanupCategory> &categories)
{
    QList<CleanupKind> list;
    for (const CleanupCategory &c : categories)
        list.append(c.kind);
    return list;
}

// Marks unselected items with "(off)", so one list checks both which items remain and their
// selection.
QStringList names(const CleanupCategory &category)
{
    QStringList list;
    for (const CleanableItem &item : category.items)
        list.append(item.name + (item.isSelected ? "" : "(off)"));
    return list;
}

// The caller owns the returned state; the fixture and the lifetime test hold it in a unique_ptr.
AppState *newAppState()
{
    return new AppState(std::nullopt, new MetricsCenter());
}

class CleanupViewModelTest : public ::testing::Test {
protected:
    // Without this the view model has no state to publish totals into, and every lastReclaimable
    // check would see an empty optional.
    CleanupViewModelTest() { vm.setAppState(state.get()); }

    // Scans and finishes with the given categories.
    void scanWith(const QList<CleanupCategory> &categories)
    {
        // The scanner's promise count before scan() is the index of the promise this scan creates;
        // it is not zero when a test scans more than once.
        const qsizetype index = scanner->promises.size();
        vm.scan();
        scanner->finish(index, categories);
        ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::results; }));
    }

    // The usual result: caches all selected, downloads all not, logs partly.
    void scanSample()
    {
        // Totals: caches 500 all selected, logs 100 with 80 selected, downloads 1500 none
        // selected; so 2100 in all, 580 selected over 3 items, sorted downloads, caches, logs.
        scanWith({category(CleanupKind::userCaches, {cleanable("c1", 300), cleanable("c2", 200)}),
                  category(CleanupKind::systemLogs, {cleanable("l1", 80), cleanable("l2", 20, false)}),
                  category(CleanupKind::downloads, {cleanable("d1", 1000, false), cleanable("d2", 500, false)})});
    }

    // vm.categories() is copied into a member so the returned reference outlives this call; it
    // stays valid until the next call to of. A missing kind records a failure and returns a static
    // empty category, so callers need no null check.
    const CleanupCategory &of(CleanupKind kind)
    {
        m_categories = vm.categories();
        for (const CleanupCategory &c : m_categories) {
            if (c.kind == kind)
                return c;
        }
        ADD_FAILURE() << "no category " << toString(kind).toStdString();
        static const CleanupCategory none;
        return none;
    }

    // Members are built in declaration order: the view model needs scanner and cleaner already
    // built, and the tester needs the view model's row model.
    std::unique_ptr<AppState> state{newAppState()};
    std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>();
    FakeCleaner cleaner;
    CleanupViewModel vm{scanner, cleaner.function()};
    QAbstractItemModelTester tester{vm.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal};

private:
    // Backing store for the reference of() returns; each call replaces it.
    QList<CleanupCategory> m_categories;
};

} // namespace

// Equal totals keep the scanner's order, and the sort uses the full total, selected or not.
TEST_F(CleanupViewModelTest, ScanAsksForEveryKindShowsProgressAndSortsByFullTotal)
{
    EXPECT_EQ(vm.phase(), CleanupViewModel::Phase::idle);
    EXPECT_FALSE(state->lastReclaimable().has_value());
    vm.scan();
    EXPECT_EQ(vm.phase(), CleanupViewModel::Phase::scanning);
    EXPECT_EQ(vm.phaseName(), QStringLiteral("scanning"));
    EXPECT_EQ(vm.progress(), 0.0);
    // QChar(0x2026) is the Unicode ellipsis, so the expected text is "Preparing" followed by one
    // ellipsis character.
    EXPECT_EQ(vm.statusText(), QStringLiteral("Preparing") + QChar(0x2026));
    // One scan asks the scanner once, for every kind at the same time.
    ASSERT_EQ(scanner->askedKinds.size(), 1);
    EXPECT_EQ(scanner->askedKinds.at(0), allCleanupKinds());

    // The callback only records the progress; the view model's values change at pickUpProgress.
    scanner->callbacks.at(0)({3.0 / 7.0, QStringLiteral("Scanning Logs") + QChar(0x2026)});
    vm.pickUpProgress();
    EXPECT_DOUBLE_EQ(vm.progress(), 3.0 / 7.0);
    // 3/7 is 42.86 percent, and 42 is expected, so percent truncates rather than rounds.
    EXPECT_EQ(vm.percent(), 42);
    EXPECT_EQ(vm.statusText(), QStringLiteral("Scanning Logs") + QChar(0x2026));

    // Equal totals keep the scanner's order; unselected items count in the total.
    scanner->callbacks.at(0)({1.0, QStringLiteral("Scan complete")});
    scanner->finish(0, {category(CleanupKind::userCaches, {cleanable("c", 100)}),
                        category(CleanupKind::developerJunk, {cleanable("j", 50)}),
                        category(CleanupKind::systemLogs, {cleanable("l", 60), cleanable("l2", 40)}),
                        category(CleanupKind::downloads, {cleanable("d", 400, false)})});
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::results; }));
    // Downloads 400 leads though unselected; caches and logs both total 100 and stay in the
    // scanner's order; junk 50 is last.
    EXPECT_EQ(kinds(vm.categories()), QList<CleanupKind>({CleanupKind::downloads, CleanupKind::userCaches,
                                                          CleanupKind::systemLogs, CleanupKind::developerJunk}));
    EXPECT_EQ(vm.progress(), 1.0);
    EXPECT_EQ(vm.statusText(), QString());
    // 100 + 50 + 60 + 40 + 400 = 650 found; the selected 250 leaves out the 400 of downloads, and
    // the selected count of 4 leaves out d.
    EXPECT_EQ(vm.totalReclaimable(), 650);
    EXPECT_EQ(vm.selectedReclaimable(), 250);
    EXPECT_EQ(vm.selectedCount(), 4);
    EXPECT_EQ(vm.categoryCount(), 4);
    // The published figure is the full total, not the selected part.
    EXPECT_EQ(state->lastReclaimable(), 650);
    EXPECT_EQ(vm.rows()->rowCount(), 4);
}

TEST_F(CleanupViewModelTest, AScanThatFindsNothingStillPublishesZero)
{
    // An empty result must still publish 0, so lastReclaimable holds a value instead of staying
    // empty.
    scanWith({});
    EXPECT_TRUE(vm.categories().isEmpty());
    EXPECT_EQ(vm.totalReclaimable(), 0);
    EXPECT_EQ(vm.selectedCount(), 0);
    EXPECT_EQ(vm.statusText(), QString());
    EXPECT_EQ(state->lastReclaimable(), 0);
    EXPECT_TRUE(vm.segments().isEmpty());
}

TEST_F(CleanupViewModelTest, WithoutAnApplicationStateNothingIsPublished)
{
    // With no state attached, a finished scan publishes nowhere.
    vm.setAppState(nullptr);
    scanSample();
    EXPECT_FALSE(state->lastReclaimable().has_value());
    vm.setAppState(state.get());
    // Destroying the state must clear the view model's pointer to it; a clean that finishes
    // afterwards must still reach done without touching it.
    state.reset();
    EXPECT_EQ(vm.appState(), nullptr);
    vm.clean();
    // The fields are freed bytes, deleted count, failed, rejected and, as the done-note test uses
    // it, the count moved to the Trash.
    cleaner.finish(0, CleanResult{580, 3, {}, {}, 3});
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::done; }));
}

TEST_F(CleanupViewModelTest, SelectionTogglesFollowTheCategoryState)
{
    scanSample();
    // From the sample: caches 500 plus log l1 80 gives 580 over 3 items.
    EXPECT_EQ(vm.selectedReclaimable(), 580);
    EXPECT_EQ(vm.selectedCount(), 3);
    const QUuid downloads = of(CleanupKind::downloads).id;
    const QUuid logs = of(CleanupKind::systemLogs).id;

    // Each step acts once, then states the selected bytes and count expected after it; the steps
    // run in order, so each starts where the last ended.
    struct Step {
        const char *what;
        std::function<void()> act;
        qint64 selectedBytes;
        int selectedCount;
    };
    // Trace: downloads 1500 on gives 2080 and 5; off again gives 580 and 3; logs go from partial
    // to all, adding l2's 20, so 600 and 4; l1 off gives 520 and 3; unknown ids and an item named
    // under the wrong category change nothing; downloads on by its text id gives 2020 and 5.
    const QList<Step> steps{
        {"downloads none -> all", [&] { vm.toggleCategory(downloads); }, 2080, 5},
        {"downloads all -> none", [&] { vm.toggleCategory(downloads); }, 580, 3},
        {"logs partial -> all", [&] { vm.toggleCategory(logs); }, 600, 4},
        {"one log item off", [&] { vm.toggleItem(logs, of(CleanupKind::systemLogs).items.at(0).id); }, 520, 3},
        {"unknown category", [&] { vm.toggleCategory(QUuid::createUuid()); }, 520, 3},
        {"unknown item", [&] { vm.toggleItem(logs, QUuid::createUuid()); }, 520, 3},
        {"item of another category", [&] { vm.toggleItem(downloads, of(CleanupKind::systemLogs).items.at(0).id); },
         520, 3},
        {"by text id from the screen", [&] { vm.toggleCategory(downloads.toString(QUuid::WithoutBraces)); }, 2020, 5},
        {"a malformed text id", [&] { vm.toggleCategory(QStringLiteral("not-an-id")); }, 2020, 5},
    };
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(vm.selectedReclaimable(), step.selectedBytes) << step.what;
        EXPECT_EQ(vm.selectedCount(), step.selectedCount) << step.what;
    }
    // The steps leave l1 off and l2 on; toggling never changes the total found.
    EXPECT_EQ(names(of(CleanupKind::systemLogs)), QStringList({"l1(off)", "l2"}));
    EXPECT_EQ(vm.totalReclaimable(), 2100);
}

TEST_F(CleanupViewModelTest, CardsOpenToSixtyRowsAndACountOfTheRest)
{
    // 60 is the cap exactly, 61 is one past it, and 20,000 checks that the counts are grouped with
    // thousands separators.
    for (const int count : {60, 61, 20'000}) {
        QList<CleanableItem> items;
        for (int i = 0; i < count; ++i)
            items.append(cleanable(QStringLiteral("f%1").arg(i), 1));
        scanWith({category(CleanupKind::userCaches, items)});
        const QUuid id = vm.categories().at(0).id;
        EXPECT_EQ(vm.rows()->rowCount(), 1);
        vm.toggleExpanded(id);
        EXPECT_TRUE(vm.categories().at(0).isExpanded);
        // One header row, then at most 60 item rows, plus a "more" row when items remain: 61, 62
        // and 62 rows.
        const int expected = 1 + std::min(count, 60) + (count > 60 ? 1 : 0);
        ASSERT_EQ(vm.rows()->rowCount(), expected) << count;
        const QModelIndex last = vm.rows()->index(expected - 1);
        if (count > 60) {
            EXPECT_EQ(last.data(ReclaimRowsModel::KindRole), QStringLiteral("more"));
            // Counts of five digits are grouped.
            EXPECT_EQ(last.data(ReclaimRowsModel::CaptionRole), QStringLiteral("and %1 more").arg(QLocale(QLocale::English).toString(count - 60)));
        } else {
            EXPECT_EQ(last.data(ReclaimRowsModel::KindRole), QStringLiteral("item"));
        }
        // The expansion leaves the selection alone; the header counts every item.
        EXPECT_EQ(vm.selectedCount(), count);
        EXPECT_EQ(vm.rows()->index(0).data(ReclaimRowsModel::CaptionRole).toString(),
                  QStringLiteral("%1 items · Temporary data apps keep to open faster").arg(QLocale(QLocale::English).toString(count)));
        // Toggling again collapses the card to its header, and an unknown id changes nothing.
        vm.toggleExpanded(id);
        EXPECT_EQ(vm.rows()->rowCount(), 1);
        vm.toggleExpanded(QUuid::createUuid());
        EXPECT_EQ(vm.rows()->rowCount(), 1);
    }
}

TEST_F(CleanupViewModelTest, CleanWithNothingSelectedChangesNothing)
{
    scanWith({category(CleanupKind::downloads, {cleanable("d", 10, false)})});
    // The spies are attached after the scan, so they count only what clean() emits.
    QSignalSpy phases(&vm, &CleanupViewModel::phaseChanged);
    QSignalSpy progress(&vm, &CleanupViewModel::progressChanged);
    vm.clean();
    // With nothing selected the cleaner is never called and the phase stays at results.
    EXPECT_TRUE(cleaner.calls->isEmpty());
    EXPECT_EQ(vm.phase(), CleanupViewModel::Phase::results);
    EXPECT_EQ(phases.count(), 0);
    EXPECT_EQ(progress.count(), 0);
}

TEST_F(CleanupViewModelTest, CleanRemovesOnlyWhatWentAndKeepsFailuresListedAndCounted)
{
    scanSample();
    vm.clean();
    EXPECT_EQ(vm.phase(), CleanupViewModel::Phase::cleaning);
    EXPECT_EQ(vm.progress(), 0.0);
    EXPECT_EQ(vm.statusText(), QStringLiteral("Starting") + QChar(0x2026));
    ASSERT_EQ(cleaner.calls->size(), 1);
    const auto &call = cleaner.calls->at(0);
    QStringList asked;
    for (const CleanableItem &item : call.items)
        asked.append(item.name);
    // Only selected items are sent, in category order; downloads comes first but has none
    // selected.
    EXPECT_EQ(asked, QStringList({"c1", "c2", "l1"}));
    // The smart-cleanup gate: nothing outside the allowed places.
    EXPECT_FALSE(call.gate(QUrl::fromLocalFile(QStringLiteral("/etc/passwd"))));
    EXPECT_FALSE(call.gate(QUrl::fromLocalFile(QDir::homePath())));

    // The cleaner reports a fraction and the item's name; the status becomes "Removing" plus that
    // name, and 2/3 truncates to 66.
    call.onProgress(2.0 / 3.0, QStringLiteral("c2"));
    vm.pickUpProgress();
    EXPECT_EQ(vm.statusText(), QStringLiteral("Removing c2"));
    EXPECT_EQ(vm.percent(), 66);

    // c1 went, c2 failed, l1 was refused by the gate.
    const QList<CleanupCategory> before = vm.categories();
    CleanResult result;
    result.freedBytes = 300;
    result.deletedCount = 1;
    result.failed = {before.at(1).items.at(1).url};
    result.rejected = {before.at(2).items.at(0).url};
    ASSERT_EQ(before.at(1).kind, CleanupKind::userCaches);
    ASSERT_EQ(before.at(2).kind, CleanupKind::systemLogs);
    // c1 went, c2 failed and l1 was refused; what stays is kept but switched off, and failedCount
    // counts failures and refusals together.
    cleaner.finish(0, result);
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::done; }));
    EXPECT_EQ(vm.lastFreed(), 300);
    EXPECT_EQ(vm.failedCount(), 2);
    EXPECT_EQ(vm.statusText(), QString());
    EXPECT_EQ(names(of(CleanupKind::userCaches)), QStringList({"c2(off)"}));
    EXPECT_EQ(names(of(CleanupKind::systemLogs)), QStringList({"l1(off)", "l2(off)"}));
    EXPECT_EQ(names(of(CleanupKind::downloads)), QStringList({"d1(off)", "d2(off)"}));
    // What is still on disk, the failures included.
    EXPECT_EQ(vm.totalReclaimable(), 1800);
    EXPECT_EQ(state->lastReclaimable(), 1800);

    // The failed rows are marked as such.
    vm.toggleExpanded(of(CleanupKind::userCaches).id);
    bool sawFailed = false;
    for (int row = 0; row < vm.rows()->rowCount(); ++row)
        sawFailed = sawFailed || vm.rows()->index(row).data(ReclaimRowsModel::FailedRole).toBool();
    EXPECT_TRUE(sawFailed);

    // Reset returns to the start and leaves the published total alone.
    vm.reset();
    EXPECT_EQ(vm.phase(), CleanupViewModel::Phase::idle);
    EXPECT_TRUE(vm.categories().isEmpty());
    EXPECT_EQ(vm.lastFreed(), 0);
    EXPECT_EQ(vm.failedCount(), 0);
    EXPECT_EQ(vm.progress(), 0.0);
    EXPECT_EQ(state->lastReclaimable(), 1800);
}

TEST_F(CleanupViewModelTest, ACleanThatFreesEverythingDropsTheEmptiedCategories)
{
    scanSample();
    // Logs go from partial to all, so the clean takes 600 bytes over 4 items and empties caches
    // and logs.
    vm.toggleCategory(of(CleanupKind::systemLogs).id);
    vm.clean();
    cleaner.finish(0, CleanResult{600, 4, {}, {}, 4});
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::done; }));
    EXPECT_EQ(kinds(vm.categories()), QList<CleanupKind>({CleanupKind::downloads}));
    EXPECT_EQ(vm.failedCount(), 0);
    // Only downloads, 1500, is left to publish.
    EXPECT_EQ(state->lastReclaimable(), 1500);

    // A later scan keeps the last freed amount.
    scanWith({});
    EXPECT_EQ(vm.lastFreed(), 600);
}

// The line under the done headline follows where the items went: emptying
// the Trash is never described as moving things to it.
TEST_F(CleanupViewModelTest, TheDoneNoteSaysWhereTheRemovedItemsWent)
{
    // The note depends on how many of the removed items went to the Trash: all, none, some, or
    // nothing removed at all.
    const struct {
        int removed;
        int trashed;
        const char *note;
    } cases[] = {
        {4, 4, "Removed items are in the Trash until you empty it."},
        {4, 0, "Items that were already in the Trash were deleted for good."},
        {4, 1, "Items that were already in the Trash were deleted for good; the others are in the Trash until you "
               "empty it."},
        {0, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.note);
        scanSample();
        vm.clean();
        // Each pass adds one cleaner call, so the last call is the one this pass started.
        cleaner.finish(cleaner.calls->size() - 1, CleanResult{c.removed ? 600 : 0, c.removed, {}, {}, c.trashed});
        ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::done; }));
        EXPECT_EQ(vm.removalNote(), QString::fromUtf8(c.note));
    }
    vm.reset();
    // reset clears the note.
    EXPECT_EQ(vm.removalNote(), QString());
}

// What already lies in the Trash is deleted for good by a clean, not moved:
// the selection says how much of it does, and the Trash's card says so, in
// both languages, before anything is cleaned.
TEST_F(CleanupViewModelTest, WhatACleanDeletesForGoodIsSaidBeforeIt)
{
    // The localizer is shared, so English is restored even when an assertion ends the test early.
    const auto restore = qScopeGuard([] { Localizer::shared().set(AppLanguage::en); });
    // The Trash holds 2 MB and 1 MB: all selected says 3 MB, the second item off says 2 MB, the
    // Trash off or absent says nothing. The 5 MB of caches never counts in the note.
    const struct {
        const char *name;
        bool withTrash;
        bool secondOff;
        bool trashOff;
        const char *english, *spanish;
    } cases[] = {
        {"all of the Trash selected", true, false, false, "Includes 3 MB already in the Trash, deleted for good",
         "Incluye 3 MB que ya están en la papelera y se borrarán definitivamente"},
        {"part of it", true, true, false, "Includes 2 MB already in the Trash, deleted for good",
         "Incluye 2 MB que ya están en la papelera y se borrarán definitivamente"},
        {"none of it", true, false, true, "", ""},
        {"no Trash found", false, false, false, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
            Localizer::shared().set(language);
            QList<CleanupCategory> found{category(CleanupKind::userCaches, {cleanable("c1", 5'000'000)})};
            if (c.withTrash)
                found.append(category(CleanupKind::trash, {cleanable("t1", 2'000'000), cleanable("t2", 1'000'000)}));
            scanWith(found);
            // Copies: a toggle replaces the categories these would refer into.
            if (c.secondOff) {
                const QUuid section = of(CleanupKind::trash).id;
                const QUuid item = of(CleanupKind::trash).items.at(1).id;
                vm.toggleItem(section, item);
            }
            if (c.trashOff) {
                const QUuid section = of(CleanupKind::trash).id;
                vm.toggleCategory(section);
            }
            // Sizes are shown in decimal units: 2,000,000 bytes read as 2 MB.
            EXPECT_EQ(vm.forGoodNote(), QString::fromUtf8(language == AppLanguage::es ? c.spanish : c.english));
            // Each card's line: only the Trash's says it goes for good.
            QStringList captions;
            for (int row = 0; row < vm.rows()->rowCount(); ++row) {
                const QModelIndex index = vm.rows()->index(row);
                // Only header rows carry the card's caption; item rows are skipped.
                if (index.data(ReclaimRowsModel::KindRole).toString() == QLatin1String("header"))
                    captions << index.data(ReclaimRowsModel::CaptionRole).toString();
            }
            // The caches caption is only a count and a subtitle; the Trash's caption adds that its
            // items are deleted for good.
            QStringList expected{language == AppLanguage::es ? QStringLiteral("1 elemento · %1").arg(localizedSubtitle(CleanupKind::userCaches))
                                                             : QStringLiteral("1 item · %1").arg(localizedSubtitle(CleanupKind::userCaches))};
            if (c.withTrash)
                expected << (language == AppLanguage::es
                                 ? QStringLiteral("2 elementos · Elementos que ya esperan en la papelera · se borran definitivamente al limpiar")
                                 : QStringLiteral("2 items · Items already waiting in the Trash · deleted for good when cleaned"));
            EXPECT_EQ(captions, expected);
        }
    }
}

TEST_F(CleanupViewModelTest, ACleanWhereEverythingFailsFreesNothingAndKeepsEveryItem)
{
    scanWith({category(CleanupKind::trash, {cleanable("t1", 10), cleanable("t2", 20)})});
    const QList<CleanupCategory> before = vm.categories();
    vm.clean();
    CleanResult result;
    // Both items fail, so nothing is freed and both stay, switched off, still counted in the
    // published 30.
    result.failed = {before.at(0).items.at(0).url, before.at(0).items.at(1).url};
    cleaner.finish(0, result);
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::done; }));
    EXPECT_EQ(vm.lastFreed(), 0);
    EXPECT_EQ(vm.failedCount(), 2);
    EXPECT_EQ(names(of(CleanupKind::trash)), QStringList({"t1(off)", "t2(off)"}));
    EXPECT_EQ(state->lastReclaimable(), 30);
}

TEST_F(CleanupViewModelTest, WhatStayedIsListedWithWhyAndCanBeShownAndTriedAgain)
{
    // The same item, c2, stays for one of two reasons; each reason has its own text on the row.
    const struct {
        const char *name;
        bool failed; // else refused
        int removed;
        const char *why;
    } cases[] = {{"the file system refused", true, 1, "Could not be moved to the Trash"},
                 {"the safety check refused", false, 0, "Skipped: the safety check refused it"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        scanWith({category(CleanupKind::userCaches, {cleanable("c1", 300), cleanable("c2", 200)})});
        const QList<CleanupCategory> before = vm.categories();
        const qsizetype call = cleaner.calls->size();
        vm.clean();
        CleanResult result;
        const QUrl stuck = before.at(0).items.at(1).url;
        (c.failed ? result.failed : result.rejected) = {stuck};
        result.deletedCount = c.removed;
        result.freedBytes = c.removed ? 300 : 0;
        // In the refused case c1 is refused as well, so nothing is removed.
        if (!c.removed)
            result.rejected.append(before.at(0).items.at(0).url);
        cleaner.finish(call, result);
        ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::done; }));
        EXPECT_EQ(vm.removedCount(), c.removed);
        EXPECT_EQ(vm.lastFreed(), c.removed ? 300 : 0);
        // toggleExpanded flips the state, so it is called only while the card is collapsed.
        if (!vm.categories().at(0).isExpanded)
            vm.toggleExpanded(vm.categories().at(0).id);
        QStringList reasons;
        for (int row = 0; row < vm.rows()->rowCount(); ++row) {
            const QModelIndex index = vm.rows()->index(row);
            if (index.data(ReclaimRowsModel::KindRole).toString() == QStringLiteral("item")
                && index.data(ReclaimRowsModel::TitleRole).toString() == QStringLiteral("c2"))
                reasons.append(index.data(ReclaimRowsModel::FailureRole).toString());
        }
        EXPECT_EQ(reasons, QStringList{QString::fromUtf8(c.why)});

        // showRemaining returns to results with the kept items; after switching c2 back on, the
        // second clean must send c2 again.
        vm.showRemaining();
        EXPECT_EQ(vm.phase(), CleanupViewModel::Phase::results);
        vm.toggleItem(vm.categories().at(0).id, vm.categories().at(0).items.last().id);
        vm.clean();
        ASSERT_EQ(cleaner.calls->size(), call + 2);
        EXPECT_EQ(cleaner.calls->at(call + 1).items.at(0).url, stuck) << "tried again";
        cleaner.finish(call + 1, CleanResult{200, 1, {}, {}, 1});
        ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::done; }));
        vm.reset();
    }
}

TEST_F(CleanupViewModelTest, ANewerRunVoidsAnOlderOneWhicheverFinishesFirst)
{
    // Both orders must give the same outcome: only the newer scan's result counts.
    for (const bool olderFinishesLast : {true, false}) {
        // The loop runs twice on one scanner, so the promise index is taken before each pair of
        // scans.
        const qsizetype first = scanner->promises.size();
        vm.scan();
        vm.scan();
        const auto older = [&] { scanner->finish(first, {category(CleanupKind::trash, {cleanable("old", 7)})}); };
        const auto newer = [&] { scanner->finish(first + 1, {category(CleanupKind::tempFiles, {cleanable("new", 5)})}); };
        if (olderFinishesLast) {
            newer();
            older();
        } else {
            older();
            // Time to handle the older result, which must not leave scanning.
            settleFor(30);
            EXPECT_EQ(vm.phase(), CleanupViewModel::Phase::scanning);
            // The older scan's progress also goes stale: after pickUpProgress its status must not
            // show.
            scanner->callbacks.at(first)({0.9, QStringLiteral("stale")});
            vm.pickUpProgress();
            EXPECT_NE(vm.statusText(), QStringLiteral("stale"));
            newer();
        }
        settleFor(50);
        EXPECT_EQ(vm.phase(), CleanupViewModel::Phase::results);
        EXPECT_EQ(kinds(vm.categories()), QList<CleanupKind>({CleanupKind::tempFiles}));
        EXPECT_EQ(state->lastReclaimable(), 5);
    }

    // A scan started while a clean runs wins over the clean, in the view
    // model and in the application state.
    vm.clean();
    const qsizetype next = scanner->promises.size();
    vm.scan();
    scanner->finish(next, {category(CleanupKind::userCaches, {cleanable("fresh", 9)})});
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::results; }));
    // The clean finishes after the newer scan, so its 5 bytes are ignored: lastFreed stays 0 and 9
    // stays published.
    cleaner.finish(0, CleanResult{5, 1, {}, {}, 1});
    settleFor(50);
    EXPECT_EQ(vm.phase(), CleanupViewModel::Phase::results);
    EXPECT_EQ(vm.lastFreed(), 0);
    EXPECT_EQ(kinds(vm.categories()), QList<CleanupKind>({CleanupKind::userCaches}));
    EXPECT_EQ(state->lastReclaimable(), 9);
}

TEST_F(CleanupViewModelTest, ProportionsAndSegmentsFollowTheTotalsAndSelection)
{
    scanSample();
    const QVariantList segments = vm.segments();
    ASSERT_EQ(segments.size(), 3);
    const QList<CleanupCategory> order = vm.categories();
    // Segments follow the category order: downloads 1500, caches 500 and logs 100, each as a share
    // of 2100.
    const QList<double> fractions{1500.0 / 2100.0, 500.0 / 2100.0, 100.0 / 2100.0};
    // A segment counts as selected when any of its items is: logs has only l1 on and is selected,
    // downloads has none and is not.
    const QList<bool> selected{false, true, true};
    for (qsizetype i = 0; i < 3; ++i) {
        const QVariantMap segment = segments.at(i).toMap();
        EXPECT_DOUBLE_EQ(segment.value("fraction").toDouble(), fractions.at(i)) << i;
        EXPECT_DOUBLE_EQ(vm.proportion(order.at(i).id), fractions.at(i)) << i;
        EXPECT_EQ(segment.value("selected").toBool(), selected.at(i)) << i;
        EXPECT_EQ(segment.value("color").value<QColor>(), cleanupKindColor(order.at(i).kind)) << i;
    }
    // An unknown id has a proportion of 0.
    EXPECT_EQ(vm.proportion(QUuid::createUuid()), 0.0);

    // Items of no size: every share is 0, never a division by zero.
    scanWith({category(CleanupKind::userCaches, {cleanable("empty", 0)}),
              category(CleanupKind::trash, {cleanable("empty too", 0)})});
    for (const QVariant &segment : vm.segments()) {
        const double fraction = segment.toMap().value("fraction").toDouble();
        EXPECT_EQ(fraction, 0.0);
    }
}

TEST(CleanupKindLookTest, EachKindHasItsSymbolAndColourAndOnlyThreeFollowThePalette)
{
    struct Case {
        CleanupKind kind;
        const char *symbol;
        bool followsPalette;
    };
    // Only caches, browser data and the Trash differ between the aqua and light palettes; the
    // other kinds keep one colour.
    const QList<Case> cases{
        {CleanupKind::userCaches, "tray.full.fill", true},       {CleanupKind::developerJunk, "hammer.fill", false},
        {CleanupKind::browserData, "safari.fill", true},         {CleanupKind::systemLogs, "doc.text.fill", false},
        {CleanupKind::trash, "trash.fill", true},                {CleanupKind::tempFiles, "clock.arrow.circlepath", false},
        {CleanupKind::downloads, "arrow.down.circle.fill", false},
    };
    // Fails if a kind is added without a row here.
    ASSERT_EQ(cases.size(), allCleanupKinds().size());
    for (const Case &c : cases) {
        EXPECT_EQ(cleanupKindSymbol(c.kind), QLatin1String(c.symbol));
        // Each kind's colour is read under both palettes and the two compared.
        Theme::setCurrent(AppPalette::aqua());
        const QColor inAqua = cleanupKindColor(c.kind);
        Theme::setCurrent(AppPalette::light());
        const QColor inLight = cleanupKindColor(c.kind);
        EXPECT_EQ(inAqua != inLight, c.followsPalette) << toString(c.kind).toStdString();
    }
    // Aqua is set again so the exact colour checks below, and later tests, see it.
    Theme::setCurrent(AppPalette::aqua());
    EXPECT_EQ(cleanupKindColor(CleanupKind::userCaches), AppPalette::aqua().accent);
    EXPECT_EQ(cleanupKindColor(CleanupKind::browserData), AppPalette::aqua().accent2);
    EXPECT_EQ(cleanupKindColor(CleanupKind::trash), AppPalette::aqua().magenta);
    EXPECT_EQ(cleanupKindColor(CleanupKind::developerJunk), Theme::orange());
    EXPECT_EQ(cleanupKindColor(CleanupKind::systemLogs), Theme::lime());
    EXPECT_EQ(cleanupKindColor(CleanupKind::tempFiles), Theme::teal());
    EXPECT_EQ(cleanupKindColor(CleanupKind::downloads), Theme::warning());
}

TEST(CleanupViewModelLifetimeTest, TotalsOfARunLandInTheApplicationStateAfterTheScreenHasGone)
{
    std::unique_ptr<AppState> state(newAppState());
    auto scanner = std::make_shared<FakeScanner>();
    FakeCleaner cleaner;
    {
        // The view model is destroyed right after scan(), before any progress or result arrives.
        auto vm = std::make_unique<CleanupViewModel>(scanner, cleaner.function());
        vm->setAppState(state.get());
        vm->scan();
    }
    // The late progress and result must do no harm, and the result is still published: 40 + 2 =
    // 42.
    scanner->callbacks.at(0)({0.5, QStringLiteral("late")});
    scanner->finish(0, {category(CleanupKind::userCaches, {cleanable("a", 40), cleanable("b", 2)})});
    ASSERT_TRUE(settle([&] { return state->lastReclaimable() == 42; }));

    {
        auto vm = std::make_unique<CleanupViewModel>(scanner, cleaner.function());
        vm->setAppState(state.get());
        vm->scan();
        // Second scan on the same scanner, hence promise index 1.
        scanner->finish(1, {category(CleanupKind::userCaches, {cleanable("a", 40), cleanable("b", 2)})});
        ASSERT_TRUE(settle([&] { return vm->phase() == CleanupViewModel::Phase::results; }));
        vm->clean();
    }
    // Copied before the cleaner's record is used, once the view model is gone.
    const QList<CleanableItem> asked = cleaner.calls->at(0).items;
    cleaner.calls->at(0).onProgress(1.0, QStringLiteral("b"));
    CleanResult result;
    result.freedBytes = 40;
    result.failed = {asked.at(1).url};
    // a (40 bytes) is freed and b failed, so the published total becomes 2.
    cleaner.finish(0, result);
    ASSERT_TRUE(settle([&] { return state->lastReclaimable() == 2; }));
}

// Items that are names of files with other names: each row says what it frees
// alone, and every total counts a file once, only when all its names are
// chosen; toggling a name moves the totals with it.
TEST_F(CleanupViewModelTest, NamesOfOneFileCountOnlyTogether)
{
    const auto restore = qScopeGuard([] { Localizer::shared().set(AppLanguage::en); });
    // Builds an item of size 0 with one shared entry holding the inode, the file's bytes and its
    // link count.
    const auto named = [](const QString &name, quint64 inode, qint64 bytes, quint64 links) {
        CleanableItem item = cleanable(name, 0);
        item.shared = {{1, inode, bytes, links, 1}};
        return item;
    };
    // "pair1" and "pair2" are the two names of one 3 MB file; "alias" is one
    // name of a 2 MB file whose other name stays outside.
    const QList<CleanupCategory> found{
        category(CleanupKind::trash, {named("pair1", 7, 3'000'000, 2), named("pair2", 7, 3'000'000, 2),
                                      named("alias", 9, 2'000'000, 2), cleanable("own", 1'000'000)})};
    // Found: the pair's 3 MB counts once and own adds 1 MB; alias never counts, its other name
    // being outside. Removing pair2 breaks the pair, leaving own's 1 MB; removing own too leaves
    // zero.
    const struct {
        const char *name;
        QStringList off;
        qint64 selected;
        const char *note;
    } cases[] = {
        {"every name chosen", {}, 4'000'000, "Includes 4 MB already in the Trash, deleted for good"},
        {"one name of the pair left", {"pair2"}, 1'000'000, "Includes 1 MB already in the Trash, deleted for good"},
        {"only the names whose file stays", {"pair2", "own"}, 0, "Includes Zero KB already in the Trash, deleted for good"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        scanWith(found);
        for (const QString &name : c.off) {
            // The reference points into the fixture's copy, which toggleItem does not change, so
            // the loop may keep reading it.
            const CleanupCategory &trash = of(CleanupKind::trash);
            for (const CleanableItem &item : trash.items) {
                if (item.name == name)
                    vm.toggleItem(trash.id, item.id);
            }
        }
        // The total found is 4 MB whatever is switched off.
        EXPECT_EQ(vm.totalReclaimable(), 4'000'000);
        EXPECT_EQ(vm.selectedReclaimable(), c.selected);
        EXPECT_EQ(vm.forGoodNote(), QString::fromUtf8(c.note));
        vm.toggleExpanded(of(CleanupKind::trash).id);
        for (AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
            Localizer::shared().set(language);
            // Every name shared with another file shows this text instead of a size, even when all
            // of its names are selected.
            const QString kept = language == AppLanguage::es ? QStringLiteral("Otro nombre lo conserva")
                                                             : QStringLiteral("Kept by another name");
            QStringList sizes;
            for (int row = 0; row < vm.rows()->rowCount(); ++row) {
                const QModelIndex index = vm.rows()->index(row);
                if (index.data(ReclaimRowsModel::KindRole).toString() == QLatin1String("item"))
                    sizes << index.data(ReclaimRowsModel::TitleRole).toString() + ": "
                                 + index.data(ReclaimRowsModel::SizeTextRole).toString();
            }
            // Sorted, so the check does not depend on the order of the rows.
            sizes.sort();
            EXPECT_EQ(sizes, (QStringList{"alias: " + kept, QStringLiteral("own: 1 MB"), "pair1: " + kept,
                                          "pair2: " + kept}));
        }
        // Back to English for the next case's note check.
        Localizer::shared().set(AppLanguage::en);
    }
}
