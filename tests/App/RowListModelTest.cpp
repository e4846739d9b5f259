/*
 * Tests RowListModel through setRows, where each case loads one listing, starts a ModelChanges
 * recorder, loads a second listing and compares the reported changes and the rows read back with
 * get(). Changes are written as "row:role" for one changed role, "insert first-last" and "remove
 * first-last" for ranges of rows, and "move first-last to place" for moved rows. A model given a
 * key role matches rows by that key, holdRow marks a row as under the keys or releases it, and
 * setLeftValues supplies what a row kept after its key left shows instead. countChanged,
 * listedCount and listedCountChanged are checked alongside, and reads outside the rows must come
 * back empty.
 */
#include "LiveChanges.h"
#include "QtPrinters.h"
#include "RowListModel.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QSignalSpy>

namespace Nimbral {
namespace {

// Colour defaults to green, so a case differs from another only where it sets a colour.
QVariantMap row(const QString &name, double fraction, const QColor &color = Qt::green)
{
    return {{"name", name}, {"fraction", fraction}, {"color", color}};
}

TEST(RowListModelTest, MergesRowsInPlaceAnnouncingOnlyWhatChanged)
{
    const QVariantList three{row("a", 0.1), row("b", 0.2), row("c", 0.3)};
    const struct {
        const char *name;
        QVariantList before;
        QVariantList after;
        // Expected notifications of the second setRows alone; an empty list means nothing is
        // announced.
        QStringList changes;
    } cases[] = {
        {"the same rows again", three, three, {}},
        {"one role of one row", three, {row("a", 0.1), row("b", 0.25), row("c", 0.3)}, {"1:fraction"}},
        {"two roles of two rows",
         three,
         {row("a", 0.1, Qt::red), row("b", 0.2), row("C", 0.35)},
         {"0:color", "2:fraction", "2:name"}},
        {"a row more at the end", three, three + QVariantList{row("d", 0.4)}, {"insert 3-3"}},
        {"rows fewer, and a change", three, {row("x", 0.1)}, {"0:name", "remove 1-2"}},
        {"from none", {}, three, {"insert 0-2"}},
        {"to none", three, {}, {"remove 0-2"}},
        {"keys that are no roles", three,
         {row("a", 0.1), row("b", 0.2), QVariantMap{{"name", "c"}, {"fraction", 0.3}, {"color", QColor(Qt::green)},
                                                    {"other", 1}}},
         {}},
        {"a role missing from a row", three, {row("a", 0.1), row("b", 0.2), QVariantMap{{"name", "c"}, {"fraction", 0.3}}},
         {"2:color"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case; the before rows go in before the recorder exists, so only
        // the second listing is recorded.
        RowListModel model({"name", "fraction", "color"});
        model.setRows(c.before);
        Nimbral::Test::ModelChanges changes(&model);
        QSignalSpy count(&model, &RowListModel::countChanged);
        // The returned flag must be true exactly when some change was announced.
        const bool changed = model.setRows(c.after);
        EXPECT_EQ(changes.take(), c.changes);
        EXPECT_EQ(changed, !c.changes.isEmpty());
        // countChanged fires once only when the row count differs, e.g. 3 to 4 rows for "a row
        // more at the end", and not at all for 3 to 3 rows, even when roles change.
        EXPECT_EQ(count.count(), c.before.size() == c.after.size() ? 0 : 1);
        ASSERT_EQ(model.count(), c.after.size());
        for (int i = 0; i < model.count(); ++i) {
            const QVariantMap expected = c.after[i].toMap();
            // For "a role missing from a row", expected.value("color") is an invalid QVariant, so
            // row 2 must hold an empty colour rather than keep its earlier green.
            for (const char *role : {"name", "fraction", "color"})
                EXPECT_EQ(model.get(i)[role], expected.value(role)) << i << role;
        }
    }
}

// One row of a keyed list: a string id and an int value.
QVariantMap keyed(const char *id, int value) { return {{"id", QString::fromLatin1(id)}, {"value", value}}; }

// A keyed list: each key's row is moved where it now ranks, a row whose key
// left is given to a key that came, and only spare rows go; the row the keys
// are on, and a row they left, keep their key and are never what goes.
TEST(RowListModelTest, AKeyedListMovesRowsAndNeverDropsOneUnderTheKeys)
{
    const QVariantList abc{keyed("a", 1), keyed("b", 2), keyed("c", 3)};
    // away holds no row; onB holds row 1 (key b) while the next listing comes; leftB holds it and
    // releases it before that listing.
    enum Keys { away, onB, leftB };
    const struct {
        const char *name;
        Keys keys;
        QVariantList after;
        QStringList changes;
        QStringList ids; // the keys of the rows after
        // c.next is mostly empty: only a row the keys left is dropped on the repeat, as "remove
        // 2-2".
        QStringList next; // and the changes of the same listing once more
    } cases[] = {
        {"re-ranked", away, {keyed("c", 3), keyed("a", 1), keyed("b", 2)}, {"move 2-2 to 0"}, {"c", "a", "b"}, {}},
        {"new figures as it moves", away, {keyed("b", 5), keyed("a", 1), keyed("c", 3)},
         {"0:value", "move 1-1 to 0"}, {"b", "a", "c"}, {}},
        {"a key leaves as one comes: its row is given to the new one", away,
         {keyed("a", 1), keyed("d", 4), keyed("c", 3)}, {"1:id", "1:value"}, {"a", "d", "c"}, {}},
        {"a key leaves", away, {keyed("a", 1), keyed("c", 3)}, {"remove 1-1"}, {"a", "c"}, {}},
        {"a key comes", away, {keyed("d", 4), keyed("a", 1), keyed("b", 2), keyed("c", 3)}, {"insert 0-0"},
         {"d", "a", "b", "c"}, {}},
        {"none left", away, {}, {"remove 0-2"}, {}, {}},
        {"the key under the keys leaves: its row stays, last", onB, {keyed("a", 1), keyed("c", 3)},
         {"move 2-2 to 1"}, {"a", "c", "b"}, {}},
        {"the key under the keys moves down", onB, {keyed("a", 1), keyed("c", 3), keyed("b", 2)},
         {"move 2-2 to 1"}, {"a", "c", "b"}, {}},
        {"all leave under the keys", onB, {}, {"remove 0-0", "remove 2-2"}, {"b"}, {}},
        {"the row the keys left stays through one listing", leftB, {keyed("a", 1), keyed("c", 3)},
         {"move 2-2 to 1"}, {"a", "c", "b"}, {"remove 2-2"}},
        {"the row the keys left is not given to a new key", leftB, {keyed("d", 4), keyed("a", 1)},
         {"0:id", "0:value", "move 2-2 to 0"}, {"d", "a", "b"}, {"remove 2-2"}},
        {"a key given twice", away, {keyed("a", 1), keyed("a", 1)}, {"remove 2-2", "1:id", "1:value"},
         {"a", "a"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument names id as the key role that rows are matched by.
        RowListModel model({"id", "value"}, "id");
        model.setRows(abc);
        model.setRows(abc); // a listing since the rows came: none was under the keys
        // Row 1 is the row with key b, since abc lists a, b, c.
        if (c.keys != away)
            model.holdRow(1, true);
        if (c.keys == leftB)
            model.holdRow(1, false);
        Nimbral::Test::ModelChanges changes(&model);
        model.setRows(c.after);
        QStringList expected = c.changes;
        // Only the expected list is sorted, so a case may list its changes in any order; in "a key
        // given twice" the second a is given row 1 ("1:id", "1:value") and c's row 2 goes.
        expected.sort();
        EXPECT_EQ(changes.take(), expected);
        QStringList ids;
        for (int i = 0; i < model.count(); ++i)
            ids << model.get(i)["id"].toString();
        EXPECT_EQ(ids, c.ids);
        // The same listing again: a held or moved row must not be announced twice.
        model.setRows(c.after);
        EXPECT_EQ(changes.take(), c.next);
    }
}

// A row kept after its key left never goes on showing its last figures, and
// is not counted among the rows listed.
TEST(RowListModelTest, ARowKeptAfterItsKeyLeftSaysSoAndIsNotListed)
{
    // Each row carries left as false, so only a kept row can show true.
    const auto valued = [](const QString &id, int value) { return QVariantMap{{"id", id}, {"value", value}, {"left", false}}; };
    const QVariantList abc{valued("a", 1), valued("b", 2), valued("c", 3)};
    enum Keys { away, onB, leftB };
    const struct {
        const char *name;
        Keys keys;
        QList<QVariantList> listings;
        QStringList rows; // id:value:left after the last listing
        int listed;
    } cases[] = {
        {"the key under the keys leaves", onB, {{valued("a", 1), valued("c", 3)}}, {"a:1:0", "c:3:0", "b:-1:1"}, 2},
        {"the key the keys just left leaves", leftB, {{valued("a", 1), valued("c", 3)}}, {"a:1:0", "c:3:0", "b:-1:1"}, 2},
        {"then it is gone", leftB, {{valued("a", 1)}, {valued("a", 1)}}, {"a:1:0"}, 1},
        {"it stays left through listings while the keys stay", onB,
         {{valued("a", 1)}, {valued("a", 4)}}, {"a:4:0", "b:-1:1"}, 1},
        {"its key comes back with new figures", onB, {{valued("a", 1)}, {valued("b", 7), valued("a", 1)}},
         {"b:7:0", "a:1:0"}, 2},
        {"every key leaves", onB, {{}}, {"b:-1:1"}, 0},
        {"a key leaves away from the keys", away, {{valued("a", 1), valued("b", 2)}}, {"a:1:0", "b:2:0"}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RowListModel model({"id", "value", "left"}, "id");
        model.setLeftValues([](const QVariantMap &row) {
            // The replacement is only ever asked for row b here; the id it returns is not taken,
            // as the rows keep "b" in "b:-1:1".
            EXPECT_EQ(row["id"], QStringLiteral("b"));
            return QVariantMap{{"value", -1}, {"left", true}, {"id", "never a key"}};
        });
        model.setRows(abc);
        model.setRows(abc);
        // After two listings all three rows count as listed.
        EXPECT_EQ(model.listedCount(), 3);
        if (c.keys != away)
            model.holdRow(1, true);
        if (c.keys == leftB)
            model.holdRow(1, false);
        // The spy starts after holding, so it sees only the effect of the listings; every case
        // ends below 3 listed rows, so each expects the signal.
        QSignalSpy listed(&model, &RowListModel::listedCountChanged);
        for (const QVariantList &listing : c.listings)
            model.setRows(listing);
        QStringList rows;
        for (int i = 0; i < model.count(); ++i) {
            const QVariantMap values = model.get(i);
            // Encodes each row as id:value:left, e.g. "b:-1:1" for b kept after its key left.
            rows << values["id"].toString() + ":" + values["value"].toString() + ":" + (values["left"].toBool() ? "1" : "0");
        }
        EXPECT_EQ(rows, c.rows);
        // A kept row is not counted: in "every key leaves" row b remains but listedCount is 0.
        EXPECT_EQ(model.listedCount(), c.listed);
        EXPECT_EQ(listed.isEmpty(), c.listed == 3);
    }
}

TEST(RowListModelTest, ReadsByRoleAndAnswersNothingOutsideTheRows)
{
    RowListModel model({"name", "fraction"});
    model.setRows({row("a", 0.5)});
    const QHash<int, QByteArray> roles = model.roleNames();
    // roleNames holds just the two roles given, so roles.key finds the number of each.
    ASSERT_EQ(roles.size(), 2);
    EXPECT_EQ(model.data(model.index(0), roles.key("name")).toString(), QStringLiteral("a"));
    EXPECT_EQ(model.data(model.index(0), roles.key("fraction")).toDouble(), 0.5);
    // DisplayRole is not one of the model's roles, so it reads nothing.
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
    // Index 1 lies past the single row, as do -1 and 1 for get below.
    EXPECT_FALSE(model.data(model.index(1), roles.key("name")).isValid());
    EXPECT_TRUE(model.get(-1).isEmpty());
    EXPECT_TRUE(model.get(1).isEmpty());
}

} // namespace
} // namespace Nimbral
