#include "LiveChanges.h"
#include "QtPrinters.h"
#include "RowListModel.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QSignalSpy>

namespace Nimbral {
namespace {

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
        RowListModel model({"name", "fraction", "color"});
        model.setRows(c.before);
        Nimbral::Test::ModelChanges changes(&model);
        QSignalSpy count(&model, &RowListModel::countChanged);
        const bool changed = model.setRows(c.after);
        EXPECT_EQ(changes.take(), c.changes);
        EXPECT_EQ(changed, !c.changes.isEmpty());
        EXPECT_EQ(count.count(), c.before.size() == c.after.size() ? 0 : 1);
        ASSERT_EQ(model.count(), c.after.size());
        for (int i = 0; i < model.count(); ++i) {
            const QVariantMap expected = c.after[i].toMap();
            for (const char *role : {"name", "fraction", "color"})
                EXPECT_EQ(model.get(i)[role], expected.value(role)) << i << role;
        }
    }
}

TEST(RowListModelTest, ReadsByRoleAndAnswersNothingOutsideTheRows)
{
    RowListModel model({"name", "fraction"});
    model.setRows({row("a", 0.5)});
    const QHash<int, QByteArray> roles = model.roleNames();
    ASSERT_EQ(roles.size(), 2);
    EXPECT_EQ(model.data(model.index(0), roles.key("name")).toString(), QStringLiteral("a"));
    EXPECT_EQ(model.data(model.index(0), roles.key("fraction")).toDouble(), 0.5);
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(model.index(1), roles.key("name")).isValid());
    EXPECT_TRUE(model.get(-1).isEmpty());
    EXPECT_TRUE(model.get(1).isEmpty());
}

} // namespace
} // namespace Nimbral
