/*
 * Checks how a ReclaimSection derives its selection state and selected and total sizes from its
 * items, how ReclaimItem equality treats id and selection, and which ReclaimFeature texts follow
 * the shared Localizer language. The item helper and MinimalFeature supply just enough data and
 * overrides to reach the inherited defaults. The last test switches the process-wide Localizer and
 * sets it back to English before it ends.
 */
#include "Reclaim/ReclaimFeature.h"
#include "Reclaim/ReclaimSection.h"
#include "Support/Localizer.h"

#include <gtest/gtest.h>

using namespace Nimbral;

namespace {

// Each call gets a fresh QUuid, so two items built here never compare equal, even with the same
// size and selection.
ReclaimItem item(qint64 size, bool selected)
{
    return {QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/x")), QStringLiteral("x"), {}, size, selected, {}};
}

// Gives every pure override a trivial body; only title() returns translated text, so the base
// class defaults can be compared with it.
class MinimalFeature final : public ReclaimFeature {
public:
    MinimalFeature() : ReclaimFeature(QStringLiteral("t"), QStringLiteral("globe"), QStringLiteral("teal")) {}
    QString title() const override { return L(QStringLiteral("feat.browser.title")); }
    QString subtitle() const override { return {}; }
    QString scanCTA() const override { return {}; }
    DeletionGate gate() const override { return [](const QUrl &) { return false; }; }
    QFuture<QList<ReclaimSection>> scan(ProgressCallback) const override { return {}; }
};

} // namespace

TEST(ReclaimSectionTest, SelectionStateAndSizesFollowTheItems)
{
    struct Case {
        QList<bool> selected;
        SelectionState state;
        qint64 selectedSize;
    };
    // Sizes are 1, 10, 100 in order.
    const QList<Case> cases{
        {{}, SelectionState::none, 0},
        {{false, false, false}, SelectionState::none, 0},
        {{false, true, false}, SelectionState::partial, 10},
        {{true, true, true}, SelectionState::all, 111},
    };
    for (const Case &c : cases) {
        ReclaimSection section{QUuid::createUuid(), QStringLiteral("s"), QStringLiteral("globe"), {}, false};
        qint64 size = 1;
        for (bool selected : c.selected) {
            section.items.append(item(size, selected));
            // Growing tenfold per item makes every selection pattern sum to a distinct size: only
            // the middle item gives 10, all three give 1 + 10 + 100 = 111.
            size *= 10;
        }
        EXPECT_EQ(section.selectionState(), c.state);
        EXPECT_EQ(section.selectedSize(), c.selectedSize);
    }
}

TEST(ReclaimSectionTest, SetAllSelectedTurnsEveryItem)
{
    // A default-constructed section has no items, so selecting all still reports none rather than
    // all.
    ReclaimSection empty;
    empty.setAllSelected(true);
    EXPECT_EQ(empty.selectionState(), SelectionState::none);

    ReclaimSection section{QUuid::createUuid(), {}, {}, {item(5, true), item(6, false), item(7, false)}, false};
    EXPECT_EQ(section.selectionState(), SelectionState::partial);
    section.setAllSelected(true);
    EXPECT_EQ(section.selectionState(), SelectionState::all);
    // 5 + 6 + 7 = 18 once every item is selected.
    EXPECT_EQ(section.selectedSize(), 18);
    section.setAllSelected(false);
    EXPECT_EQ(section.selectionState(), SelectionState::none);
    // The total counts every item whether or not it is selected, so it keeps 18 after deselecting.
    EXPECT_EQ(section.totalSize(), 18);
}

TEST(ReclaimItemTest, EqualityCoversIdentityAndSelection)
{
    const ReclaimItem a = item(3, true);
    ReclaimItem flipped = a;
    flipped.isSelected = false;
    EXPECT_NE(a, flipped);
    ReclaimItem sameFileOtherScan = a;
    sameFileOtherScan.id = QUuid::createUuid();
    EXPECT_NE(a, sameFileOtherScan);
    EXPECT_EQ(a, ReclaimItem(a));
}

TEST(ReclaimFeatureTest, DefaultsAndTextsFollowTheLanguage)
{
    Localizer::shared().set(AppLanguage::en);
    const MinimalFeature feature;
    EXPECT_EQ(feature.cleanVerb(), QStringLiteral("Clean"));
    EXPECT_EQ(feature.emptyTitle(), L(QStringLiteral("reclaim.empty.title")));
    // Proves the key was resolved to text rather than echoed back.
    EXPECT_NE(feature.emptyTitle(), QStringLiteral("reclaim.empty.title"));
    const QString english = feature.title();
    Localizer::shared().set(AppLanguage::es);
    // The title is looked up at each call, so switching to Spanish changes it on the same object.
    EXPECT_NE(feature.title(), english);
    EXPECT_EQ(feature.cleanVerb(), QStringLiteral("Clean"));
    EXPECT_EQ(feature.emptyMessage(), L(QStringLiteral("reclaim.empty.message")));
    // Restores English so later tests that share the Localizer see the language they expect.
    Localizer::shared().set(AppLanguage::en);
}
