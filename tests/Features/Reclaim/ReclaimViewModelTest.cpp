/*
 * Drives ReclaimViewModel through its phases with a scripted feature and a scripted cleaner. A
 * scan starts with scan(), gets progress through the feature's captured callbacks and ends with
 * finish(index, sections). A clean hands its items to a call that the cleaner records, and the
 * test then completes that call with a CleanResult. The tests call pickUpProgress() before they
 * read progress, which moves the reported value into the view model. A QAbstractItemModelTester
 * watches the flat rows() model for the whole test. Later tests cover stale answers, destruction
 * mid-work, picking the feature by id and percent rounding.
 */
#include "ReclaimViewModel.h"

#include "FakeReclaim.h"
#include "Platform/UserLocations.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSet>
#include <QSignalSpy>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// Collects section titles in their order, so one list comparison checks both which sections are
// left and how they are sorted.
QStringList titles(const QList<ReclaimSection> &sections)
{
    QStringList list;
    for (const ReclaimSection &s : sections)
        list.append(s.title);
    return list;
}

// Members are initialised in declaration order: feature and cleaner exist before vm is built from
// them, and vm exists before the tester watches its rows.
class ReclaimViewModelTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeFeature> feature = std::make_shared<FakeFeature>();
    FakeCleaner cleaner;
    ReclaimViewModel vm{feature, cleaner.function()};
    // In fatal mode any inconsistent insert, remove or dataChanged emission from the rows model
    // aborts the test, so every test here also checks the model's bookkeeping.
    QAbstractItemModelTester tester{vm.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal};

    // Scans and finishes with the given sections.
    void scanWith(const QList<ReclaimSection> &sections)
    {
        // The feature's promises list grows by one per scan, so its size before scan() is the
        // index of the promise this scan creates. Finishing by that index stops a second scanWith
        // in one test from answering an older scan.
        const qsizetype index = feature->promises.size();
        vm.scan();
        feature->finish(index, sections);
        // An ASSERT inside a helper returns only from the helper, but gtest still records the
        // failure for the test.
        ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
    }
};

} // namespace

TEST_F(ReclaimViewModelTest, ScanShowsProgressThenStoresNonEmptySectionsLargestFirst)
{
    EXPECT_EQ(vm.phase(), ReclaimViewModel::Phase::idle);
    vm.scan();
    EXPECT_EQ(vm.phase(), ReclaimViewModel::Phase::scanning);
    // Before any progress arrives the status is a fixed word ending in the single ellipsis
    // character U+2026, not three dots.
    EXPECT_EQ(vm.statusText(), QStringLiteral("Preparing") + QChar(0x2026));
    EXPECT_EQ(vm.progress(), 0.0);

    // callbacks.at(0) is the progress sink handed to the first scan, and calling it acts as the
    // feature reporting halfway.
    feature->callbacks.at(0)({0.5, QStringLiteral("Scanning half")});
    vm.pickUpProgress();
    EXPECT_EQ(vm.progress(), 0.5);
    EXPECT_EQ(vm.statusText(), QStringLiteral("Scanning half"));
    // percent() is the whole percent of progress: 0.5 gives 50.
    EXPECT_EQ(vm.percent(), 50);

    feature->callbacks.at(0)({1.0, QStringLiteral("Done")});
    // Sizes: A is 20 + 10 = 30, B is 10, Empty is 0 and C is 30. The empty section is dropped. A
    // and C tie at 30 and keep their input order, and B comes last, which gives A, C, B.
    feature->finish(0, {fakeSection("A", {fakeItem("a1", 20), fakeItem("a2", 10)}), fakeSection("B", {fakeItem("b", 10)}),
                        fakeSection("Empty", {}), fakeSection("C", {fakeItem("c", 30)})});
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
    EXPECT_EQ(titles(vm.sections()), QStringList({"A", "C", "B"}));
    EXPECT_EQ(vm.statusText(), QString());
    EXPECT_EQ(vm.progress(), 1.0);
    // 30 + 10 + 30 = 70. Every item here is selected, so the selected size equals the total and
    // the selected count is all 4 items.
    EXPECT_EQ(vm.totalSize(), 70);
    EXPECT_EQ(vm.selectedSize(), 70);
    EXPECT_EQ(vm.selectedCount(), 4);
    EXPECT_EQ(vm.sectionCount(), 3);
    // A collapsed section shows a single row, so three sections give three rows.
    EXPECT_EQ(vm.rows()->rowCount(), 3);
}

TEST_F(ReclaimViewModelTest, NothingFoundEndsInEmptyResults)
{
    // A scan whose only section is empty still reaches results, with no sections and every sum at
    // zero.
    scanWith({fakeSection("Empty", {})});
    EXPECT_TRUE(vm.sections().isEmpty());
    EXPECT_EQ(vm.totalSize(), 0);
    EXPECT_EQ(vm.selectedSize(), 0);
    EXPECT_EQ(vm.selectedCount(), 0);
}

TEST_F(ReclaimViewModelTest, SelectionTogglesFollowTheSectionState)
{
    scanWith({fakeSection("A", {fakeItem("a1", 1), fakeItem("a2", 2, false), fakeItem("a3", 4)}),
              fakeSection("B", {fakeItem("b1", 8)})});
    const QUuid a = vm.sections().at(1).id; // B (8) sorts before A (7)
    ASSERT_EQ(vm.sections().at(1).title, "A");
    const QUuid b = vm.sections().at(0).id;
    // foreignItem belongs to B, so toggling it under A's id must change nothing.
    const QUuid foreignItem = vm.sections().at(0).items.at(0).id;

    struct Step {
        std::function<void()> act;
        SelectionState state;
        qint64 selected;
    };
    // Start: in A, a1 (1) and a3 (4) are selected and a2 (2) is not, so A is partial, and B (8) is
    // selected. Toggling A from partial selects all: 8 + 7 = 15. Toggling again clears A: 8.
    // Ticking a2 alone gives 8 + 2 = 10, partial. An item id not in A and an unknown section id
    // are ignored. Toggling A from partial selects all again: 15.
    const QList<Step> steps{
        {[&] { vm.toggleSection(a); }, SelectionState::all, 15},
        {[&] { vm.toggleSection(a); }, SelectionState::none, 8},
        {[&] { vm.toggleItem(a, vm.sections().at(1).items.at(1).id); }, SelectionState::partial, 10},
        {[&] { vm.toggleItem(a, foreignItem); }, SelectionState::partial, 10},
        {[&] { vm.toggleSection(QUuid::createUuid()); }, SelectionState::partial, 10},
        {[&] { vm.toggleSection(a); }, SelectionState::all, 15},
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        steps.at(i).act();
        EXPECT_EQ(vm.sections().at(1).selectionState(), steps.at(i).state) << "step " << i;
        EXPECT_EQ(vm.selectedSize(), steps.at(i).selected) << "step " << i;
    }
    // Selection changes never reorder the sections, so B stays first.
    EXPECT_EQ(vm.sections().at(0).id, b);
}

TEST_F(ReclaimViewModelTest, EveryRowOfACardIsToldWhenItsGroupsSelectionChanges)
{
    // Each row draws its slice of the card's outline from the group's
    // selection: all of them must hear of a change, the other card's none.
    scanWith({fakeSection("A", {fakeItem("a1", 8), fakeItem("a2", 8), fakeItem("a3", 8)}),
              fakeSection("B", {fakeItem("b1", 1), fakeItem("b2", 1)})});
    ASSERT_EQ(vm.sections().at(0).title, "A");
    const QUuid a = vm.sections().at(0).id;
    vm.toggleExpanded(a);
    vm.toggleExpanded(vm.sections().at(1).id);
    ReclaimRowsModel *rows = vm.rows();
    // A gives a header and three item rows (rows 0 to 3), and B gives a header and two item rows
    // (rows 4 to 6).
    ASSERT_EQ(rows->rowCount(), 4 + 3);
    const struct {
        const char *name;
        std::function<void()> act;
        const char *selection;
    } cases[] = {
        {"an item unticked", [&] { vm.toggleItem(a, vm.sections().at(0).items.at(1).id); }, "partial"},
        {"the item ticked again", [&] { vm.toggleItem(a, vm.sections().at(0).items.at(1).id); }, "all"},
        {"the whole group unticked", [&] { vm.toggleSection(a); }, "none"},
        {"the last item ticked", [&] { vm.toggleItem(a, vm.sections().at(0).items.at(2).id); }, "partial"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSet<int> told;
        const auto connection = QObject::connect(
            rows, &QAbstractItemModel::dataChanged, rows,
            [&](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                // An empty roles list means every role changed, so it counts as a selection change
                // too.
                if (roles.isEmpty() || roles.contains(ReclaimRowsModel::SelectionRole))
                    for (int r = from.row(); r <= to.row(); ++r)
                        told.insert(r);
            });
        c.act();
        // Disconnecting before the checks keeps each case's set of told rows separate from the
        // next case.
        QObject::disconnect(connection);
        for (int r = 0; r < 4; ++r) {
            EXPECT_TRUE(told.contains(r)) << "row " << r;
            // SelectionRole gives the group's state as text, and it must read the same on every
            // row of the card.
            EXPECT_EQ(rows->data(rows->index(r), ReclaimRowsModel::SelectionRole).toString(), c.selection)
                << "row " << r;
        }
        for (int r = 4; r < rows->rowCount(); ++r)
            EXPECT_FALSE(told.contains(r)) << "row " << r << " of the other card";
    }
}

TEST_F(ReclaimViewModelTest, ExpandingShowsRowsUpToTheCapAndAClosingLine)
{
    // 81 items is one more than the 80 rows an expanded card shows; the second section has exactly
    // 80.
    QList<ReclaimItem> many;
    for (int i = 0; i < 81; ++i)
        many.append(fakeItem(QStringLiteral("item%1").arg(i), 1));
    QList<ReclaimItem> exact;
    for (int i = 0; i < 80; ++i)
        exact.append(fakeItem(QStringLiteral("e%1").arg(i), 1));
    scanWith({fakeSection("Many", many), fakeSection("Exact", exact)});
    ReclaimRowsModel *rows = vm.rows();
    vm.toggleExpanded(vm.sections().at(0).id);
    // With Many expanded: its header, 80 item rows and a more row for the one left over, then the
    // collapsed Exact header, 83 rows in all.
    EXPECT_EQ(rows->rowCount(), 1 + 80 + 1 + 1);
    const QModelIndex more = rows->index(81);
    EXPECT_EQ(rows->data(more, ReclaimRowsModel::KindRole).toString(), "more");
    // MoreCountRole counts the hidden items, 81 - 80 = 1, and the more row closes Many's card, so
    // LastRole is true on it.
    EXPECT_EQ(rows->data(more, ReclaimRowsModel::MoreCountRole).toInt(), 1);
    EXPECT_TRUE(rows->data(more, ReclaimRowsModel::LastRole).toBool());
    vm.toggleExpanded(vm.sections().at(1).id);
    // Many's 82 rows, then Exact's header and its 80 items. Nothing of Exact is hidden, so it gets
    // no more row and the final row is an item.
    EXPECT_EQ(rows->rowCount(), 82 + 1 + 80);
    EXPECT_EQ(rows->data(rows->index(rows->rowCount() - 1), ReclaimRowsModel::KindRole).toString(), "item");
    vm.toggleExpanded(vm.sections().at(0).id);
    // Collapsing Many leaves only its header, which then is the last row of its card.
    EXPECT_EQ(rows->rowCount(), 1 + 1 + 80);
    EXPECT_TRUE(rows->data(rows->index(0), ReclaimRowsModel::LastRole).toBool());
}

// Items that read alike (one title, one detail) carry the folder they lie
// in, home written "~"; items told apart by their detail carry none.
TEST_F(ReclaimViewModelTest, ItemsThatReadAlikeCarryWhereTheyLie)
{
    // Places inside home are written with ~, so the expected paths are built from the real home
    // folder.
    const QString home = UserLocations::shared().home;
    const auto at = [](const QString &path, const QString &title, const QString &detail) {
        ReclaimItem item = fakeItem(title, 10, true, detail);
        item.url = QUrl::fromLocalFile(path);
        return item;
    };
    // Each section holds one item of each pair. The pairs that match on title and detail across
    // sections get a place. The Cookies items differ in detail, so they get none.
    const QList<ReclaimItem> messages{at(home + "/.config/Signal/Cache/data_0", "data_0", "Cache"),
                                      at("/srv/one/x", "x", "Cache"),
                                      at(home + "/.config/google-chrome/Default/Cookies", "Cookies", "google-chrome")};
    const QList<ReclaimItem> more{at(home + "/.config/Slack/Cache/data_0", "data_0", "Cache"),
                                  at("/opt/two/x", "x", "Cache"),
                                  at(home + "/.config/chromium/Default/Cookies", "Cookies", "chromium")};
    scanWith({fakeSection("Messages", messages), fakeSection("More", more)});
    ReclaimRowsModel *rows = vm.rows();
    for (const ReclaimSection &section : vm.sections())
        vm.toggleExpanded(section.id);
    QSet<QString> places;
    for (int r = 0; r < rows->rowCount(); ++r) {
        const QModelIndex row = rows->index(r);
        if (rows->data(row, ReclaimRowsModel::KindRole).toString() == QLatin1String("item"))
            places.insert(rows->data(row, ReclaimRowsModel::TitleRole).toString() + "@"
                              + rows->data(row, ReclaimRowsModel::DetailRole).toString() + "@"
                              + rows->data(row, ReclaimRowsModel::PlaceRole).toString());
    }
    // The third part is PlaceRole, the item's containing folder with home shortened to ~. It is
    // empty where no place is given.
    const QStringList expected{"data_0@Cache@~/.config/Signal/Cache", "data_0@Cache@~/.config/Slack/Cache",
                               "x@Cache@/srv/one", "x@Cache@/opt/two", "Cookies@google-chrome@",
                               "Cookies@chromium@"};
    for (const QString &e : expected)
        EXPECT_TRUE(places.contains(e)) << e.toStdString() << " among " << places.values().join(" | ").toStdString();

    // Once one of a pair is gone, the other reads alone.
    scanWith({fakeSection("Messages", messages)});
    vm.toggleExpanded(vm.sections().at(0).id);
    for (int r = 0; r < rows->rowCount(); ++r)
        EXPECT_TRUE(rows->data(rows->index(r), ReclaimRowsModel::PlaceRole).toString().isEmpty()) << r;
}

TEST_F(ReclaimViewModelTest, CleanKeepsWhatFailedOrWasRefusedAndCountsOnlyTheRemoved)
{
    ReclaimItem db = fakeItem("History.db", 300);
    db.companions = {QUrl::fromLocalFile("/fixture/History.db-wal")};
    // A holds 100 + 50 + 20 selected plus 5 unselected, 175 in all. B holds 300 + 7 = 307. C holds
    // 1.
    scanWith({fakeSection("A", {fakeItem("ok", 100), fakeItem("fails", 50), fakeItem("refused", 20), fakeItem("kept", 5, false)}),
              fakeSection("B", {db, fakeItem("gone", 7)}), fakeSection("C", {fakeItem("all-ok", 1)})});
    vm.clean();
    EXPECT_EQ(vm.phase(), ReclaimViewModel::Phase::cleaning);
    ASSERT_EQ(cleaner.calls->size(), 1);
    const FakeCleaner::Call &call = cleaner.calls->at(0);
    QStringList names;
    for (const CleanableItem &item : call.items)
        names.append(item.name);
    // Sections sorted: B (307), A (175), C (1); a database's companion follows it.
    EXPECT_EQ(names, QStringList({"History.db", "History.db-wal", "gone", "ok", "fails", "refused", "all-ok"}));
    EXPECT_EQ(call.items.at(0).size, 300);
    // The companion goes to the cleaner with size 0, while the database entry carries the full
    // 300.
    EXPECT_EQ(call.items.at(1).size, 0);
    // gate answers per URL whether removal may go ahead: here it admits ok and refuses refused.
    EXPECT_TRUE(call.gate(QUrl::fromLocalFile("/fixture/ok")));
    EXPECT_FALSE(call.gate(QUrl::fromLocalFile("/fixture/refused")));

    call.onProgress(0.5, "ok");
    vm.pickUpProgress();
    // During cleaning the status reads "Removing" followed by the name that the progress reported.
    EXPECT_EQ(vm.statusText(), "Removing ok");

    CleanResult result;
    // 100 (ok) + 300 (History.db) + 1 (all-ok) = 401, as the cleaner reports it.
    result.freedBytes = 100 + 300 + 1;
    result.deletedCount = 4;
    result.failed = {QUrl::fromLocalFile("/fixture/fails")};
    result.rejected = {QUrl::fromLocalFile("/fixture/refused")};
    cleaner.finish(0, result);
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
    EXPECT_EQ(vm.lastFreed(), 401);
    // failedCount counts both the failed and the rejected URLs: 1 + 1 = 2.
    EXPECT_EQ(vm.failedCount(), 2);
    // B and C lost every item and are dropped. A keeps what failed, what was refused and what was
    // never selected.
    ASSERT_EQ(titles(vm.sections()), QStringList({"A"}));
    QStringList left;
    for (const ReclaimItem &item : vm.sections().at(0).items) {
        left.append(item.title);
        // Items kept after a clean come back unselected.
        EXPECT_FALSE(item.isSelected);
    }
    EXPECT_EQ(left, QStringList({"fails", "refused", "kept"}));
    // 50 + 20 + 5 = 75.
    EXPECT_EQ(vm.totalSize(), 75);
    EXPECT_EQ(vm.statusText(), QString());

    // reset() returns to idle and clears the sections, the freed bytes and the failed count.
    vm.reset();
    EXPECT_EQ(vm.phase(), ReclaimViewModel::Phase::idle);
    EXPECT_TRUE(vm.sections().isEmpty());
    EXPECT_EQ(vm.lastFreed(), 0);
    EXPECT_EQ(vm.failedCount(), 0);
}

TEST_F(ReclaimViewModelTest, AnItemWhoseCompanionStayedOnDiskStaysListedWithWhyAndCanBeShownAgain)
{
    // The same rule is checked for each of the three companion suffixes.
    for (const char *companion : {"-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(companion);
        ReclaimItem db = fakeItem("Cookies", 216);
        const QUrl left = QUrl::fromLocalFile(QStringLiteral("/fixture/Cookies") + QLatin1String(companion));
        db.companions = {left};
        scanWith({fakeSection("Chrome", {db, fakeItem("cache", 40)})});
        // The cleaner's call list persists across passes of the loop, so its size before clean()
        // is the index of this pass's call.
        const qsizetype call = cleaner.calls->size();
        vm.clean();
        CleanResult result;
        result.freedBytes = 216 + 40; // the cleaner counts the item once its own file went
        result.deletedCount = 2;
        // Only the companion is reported as failed, not the database file itself.
        result.failed = {left};
        cleaner.finish(call, result);
        ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
        ASSERT_EQ(titles(vm.sections()), QStringList({"Chrome"}));
        // The cache item went, so only the database entry is left.
        ASSERT_EQ(vm.sections().at(0).items.size(), 1);
        const ReclaimItem kept = vm.sections().at(0).items.at(0);
        // Still the store, under its own name and place, with what stayed of it.
        EXPECT_EQ(kept.title, QStringLiteral("Cookies"));
        EXPECT_EQ(kept.url, db.url);
        EXPECT_EQ(kept.detail, db.detail);
        EXPECT_EQ(kept.companions, QList<QUrl>{left});
        EXPECT_EQ(vm.failedCount(), 1);
        // The fixture paths do not exist: nothing of the item is on disk, so
        // all of it counts as freed, and none of it twice.
        EXPECT_EQ(vm.lastFreed() + vm.totalSize(), 256);
        EXPECT_FALSE(vm.doneDetail().isEmpty()) << "something went to the Trash";

        // The row says why it stayed.
        if (!vm.sections().at(0).isExpanded)
            vm.toggleExpanded(vm.sections().at(0).id);
        QStringList reasons;
        for (int row = 0; row < vm.rows()->rowCount(); ++row) {
            const QModelIndex index = vm.rows()->index(row);
            if (index.data(ReclaimRowsModel::KindRole).toString() != QStringLiteral("item"))
                continue;
            EXPECT_TRUE(index.data(ReclaimRowsModel::FailedRole).toBool());
            reasons.append(index.data(ReclaimRowsModel::FailureRole).toString());
        }
        // FailureRole carries the reason text shown for an item that was only partly removed.
        EXPECT_EQ(reasons, QStringList{QStringLiteral("Only part of it was removed; the rest is still on disk")});

        // showRemaining() leaves done for results so the kept item can be cleaned again, and
        // reset() clears everything before the next suffix.
        vm.showRemaining();
        EXPECT_EQ(vm.phase(), ReclaimViewModel::Phase::results);
        vm.reset();
    }
}

TEST_F(ReclaimViewModelTest, TheTrashNoteOnlyWhenSomethingWentThere)
{
    scanWith({fakeSection("A", {fakeItem("fails", 50)})});
    vm.clean();
    CleanResult result;
    result.failed = {QUrl::fromLocalFile("/fixture/fails")};
    cleaner.finish(0, result);
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
    EXPECT_EQ(vm.lastFreed(), 0);
    // Nothing was freed, so doneDetail stays empty.
    EXPECT_EQ(vm.doneDetail(), QString());
    vm.showRemaining();
    EXPECT_EQ(vm.phase(), ReclaimViewModel::Phase::results) << "the item that failed can be tried again";
    // Kept items come back unselected, so the section is toggled on again before the second clean.
    vm.toggleSection(vm.sections().at(0).id);
    vm.clean();
    ASSERT_EQ(cleaner.calls->size(), 2);
    EXPECT_EQ(cleaner.calls->at(1).items.at(0).name, QStringLiteral("fails"));
}

TEST_F(ReclaimViewModelTest, CleanWithNothingSelectedChangesNothing)
{
    scanWith({fakeSection("A", {fakeItem("a", 10, false)})});
    QSignalSpy phases(&vm, &ReclaimViewModel::phaseChanged);
    QSignalSpy progress(&vm, &ReclaimViewModel::progressChanged);
    // With nothing selected, clean() does nothing: no cleaner call and no phase or progress
    // signal.
    vm.clean();
    EXPECT_TRUE(cleaner.calls->isEmpty());
    EXPECT_EQ(vm.phase(), ReclaimViewModel::Phase::results);
    EXPECT_EQ(phases.count(), 0);
    EXPECT_EQ(progress.count(), 0);
}

TEST_F(ReclaimViewModelTest, ANewerScanWinsWhicheverFinishesFirst)
{
    // Both orders are checked: the older scan answers last, or it answers first while the newer
    // scan is still running.
    for (bool olderFinishesLast : {true, false}) {
        const qsizetype first = feature->promises.size();
        vm.scan();
        vm.scan();
        // first is the older scan's promise index and first + 1 is the newer scan's.
        const auto older = [&] { feature->finish(first, {fakeSection("Old", {fakeItem("o", 1)})}); };
        const auto newer = [&] { feature->finish(first + 1, {fakeSection("New", {fakeItem("n", 1)})}); };
        if (olderFinishesLast) {
            newer();
            older();
        } else {
            older();
            // After the older scan answers, the view model must still be scanning, and progress
            // from the older scan's callback must not show.
            settleFor(30);
            EXPECT_EQ(vm.phase(), ReclaimViewModel::Phase::scanning);
            feature->callbacks.at(first)({0.9, QStringLiteral("stale")});
            vm.pickUpProgress();
            EXPECT_NE(vm.statusText(), QStringLiteral("stale"));
            newer();
        }
        settleFor(50);
        EXPECT_EQ(vm.phase(), ReclaimViewModel::Phase::results);
        EXPECT_EQ(titles(vm.sections()), QStringList({"New"}));
    }
}

TEST_F(ReclaimViewModelTest, ResetVoidsARunningClean)
{
    scanWith({fakeSection("A", {fakeItem("a", 10)})});
    vm.clean();
    // reset() during cleaning voids that clean: its later result changes neither the phase nor the
    // freed bytes.
    vm.reset();
    CleanResult result;
    result.freedBytes = 10;
    cleaner.finish(0, result);
    settleFor(50);
    EXPECT_EQ(vm.phase(), ReclaimViewModel::Phase::idle);
    EXPECT_EQ(vm.lastFreed(), 0);
}

TEST(ReclaimViewModelLifetimeTest, AViewModelDestroyedMidScanOrMidCleanIsNeverTouched)
{
    auto feature = std::make_shared<FakeFeature>();
    FakeCleaner cleaner;
    {
        // This view model is destroyed while its scan is pending, and the late progress and finish
        // below must not reach it.
        auto vm = std::make_unique<ReclaimViewModel>(feature, cleaner.function());
        vm->scan();
    }
    feature->callbacks.at(0)({0.5, QStringLiteral("late")});
    feature->finish(0, {fakeSection("Late", {fakeItem("l", 1)})});
    settleFor(50);

    {
        // The second view model is destroyed mid-clean, and the cleaner's late progress and result
        // must not reach it.
        auto vm = std::make_unique<ReclaimViewModel>(feature, cleaner.function());
        vm->scan();
        feature->finish(1, {fakeSection("A", {fakeItem("a", 1)})});
        ASSERT_TRUE(settle([&] { return vm->phase() == ReclaimViewModel::Phase::results; }));
        vm->clean();
    }
    cleaner.calls->at(0).onProgress(1.0, "a");
    cleaner.finish(0, CleanResult{1, 1, {}, {}, 1});
    settleFor(50);
    // The test passes if nothing crashed; SUCCEED records that explicitly.
    SUCCEED();
}

TEST(ReclaimViewModelFeatureTest, QmlFeatureIdPicksTheSectionsFeature)
{
    // A default-built view model has no feature until setFeatureId() picks one, and that feature
    // supplies the icon name, the verb and the title.
    ReclaimViewModel vm;
    EXPECT_EQ(vm.featureId(), QString());
    vm.setFeatureId(QStringLiteral("browser"));
    EXPECT_EQ(vm.featureId(), QStringLiteral("browser"));
    EXPECT_EQ(vm.systemImage(), QStringLiteral("safari.fill"));
    EXPECT_EQ(vm.cleanVerb(), QStringLiteral("Clean"));
    EXPECT_FALSE(vm.title().isEmpty());
    EXPECT_EQ(vm.phase(), ReclaimViewModel::Phase::idle);
}

TEST(ReclaimProgressTest, WholePercentIsCutTowardZeroAndNeverUndefined)
{
    struct Case {
        double fraction;
        int percent;
    };
    // Fractions are cut toward zero (0.427 gives 42, 0.999 gives 99) and held to 0..100, so 1.5
    // gives 100 and -0.2 gives 0. NaN and either infinity give 0.
    const QList<Case> cases{{0.0, 0},     {0.427, 42}, {0.999, 99}, {1.0, 100}, {1.5, 100},
                            {-0.2, 0},    {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 0},
                            {-std::numeric_limits<double>::infinity(), 0}};
    for (const Case &c : cases)
        EXPECT_EQ(ProgressRelay::wholePercent(c.fraction), c.percent) << c.fraction;
}
