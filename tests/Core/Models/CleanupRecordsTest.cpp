/*
 * Tests for the cleanup kinds and cleanup categories. They check raw-string round trips and
 * case-sensitive parsing. For categories they check the derived selection state and selected size,
 * and that bulk selection changes only the flags. They also show that an item's selection flag
 * takes part in equality and hashing.
 */
#include "Models/CleanupCategory.h"
#include "Models/CleanupKind.h"

#include <gtest/gtest.h>

using namespace Nimbral;

namespace {

CleanableItem item(qint64 size, bool selected)
{
    // The item's name is its size as text, and its path includes the size.
    return CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/x/%1").arg(size)),
                         QString::number(size), size, selected};
}

CleanupCategory category(std::initializer_list<std::pair<qint64, bool>> items)
{
    // Every test category has kind trash and starts empty; the items are appended afterwards in
    // the order given.
    CleanupCategory c{QUuid::createUuid(), CleanupKind::trash, {}, false};
    for (auto [size, selected] : items)
        c.items.append(item(size, selected));
    return c;
}

} // namespace

TEST(CleanupKindTest, RawValuesRoundTripAndParseCaseSensitively)
{
    // The list order must match allCleanupKinds.
    const QStringList raws{"userCaches", "developerJunk", "browserData", "systemLogs",
                           "trash", "tempFiles", "downloads"};
    ASSERT_EQ(allCleanupKinds().size(), raws.size());
    for (int i = 0; i < raws.size(); ++i) {
        EXPECT_EQ(toString(allCleanupKinds()[i]), raws[i]);
        EXPECT_EQ(cleanupKindFromString(raws[i]), allCleanupKinds()[i]);
    }
    // Parsing is case-sensitive and does no trimming, so "Trash" and " trash" are rejected.
    for (const char *bad : {"UserCaches", "usercaches", "", " trash", "trash ", "Trash"})
        EXPECT_FALSE(cleanupKindFromString(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_EQ(qHash(CleanupKind::trash, 7), qHash(QStringLiteral("trash"), 7));
}

TEST(CleanupCategoryTest, SelectionStateAndSelectedSize)
{
    struct Case {
        CleanupCategory category;
        SelectionState state;
        qint64 selectedSize;
    };
    // An empty category reports none, not all. Mixed flags report partial, and the size counts
    // only selected items, for example 10 of 10 + 20.
    const Case cases[] = {
        {category({}), SelectionState::none, 0},
        {category({{10, true}, {20, true}}), SelectionState::all, 30},
        {category({{10, true}, {20, false}}), SelectionState::partial, 10},
        {category({{10, false}, {20, false}}), SelectionState::none, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.category.selectionState(), c.state);
        EXPECT_EQ(c.category.selectedSize(), c.selectedSize);
    }
}

TEST(CleanupCategoryTest, SetAllSelectedKeepsOrderAndIdentity)
{
    // Selecting all must keep each item's id, size and position and change only the flags: 5 + 7 +
    // 11 = 23 bytes selected. Selecting all in an empty category adds nothing, and its state stays
    // none.
    CleanupCategory c = category({{5, true}, {7, false}, {11, false}});
    const auto before = c.items;
    c.setAllSelected(true);
    EXPECT_EQ(c.selectionState(), SelectionState::all);
    EXPECT_EQ(c.selectedSize(), 23);
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_EQ(c.items[i].id, before[i].id);
        EXPECT_EQ(c.items[i].size, before[i].size);
    }
    c.setAllSelected(false);
    EXPECT_EQ(c.selectionState(), SelectionState::none);
    EXPECT_EQ(c.selectedSize(), 0);

    CleanupCategory empty = category({});
    empty.setAllSelected(true);
    EXPECT_TRUE(empty.items.isEmpty());
    EXPECT_EQ(empty.selectionState(), SelectionState::none);
}

TEST(CleanableItemTest, EqualityAndHashCoverTheSelectionFlag)
{
    const CleanableItem a = item(42, true);
    CleanableItem b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.isSelected = false;
    EXPECT_NE(a, b);
    // The id stays the same, yet equality and hash both change, so the selection flag is part of
    // both.
    EXPECT_EQ(a.id, b.id);
    EXPECT_NE(qHash(a), qHash(b));
}
