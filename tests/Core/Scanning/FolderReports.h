#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <utility>

namespace Nimbral::Test {

// The progress a removal reported for a folder, the item whose share of the
// work lies between `from` and `to`: reports as its files were taken on,
// each naming a file as `fileName` matches, within the item's bounds, never
// going back and moving; then the item's own report (its share done, its name).
inline void expectFolderReports(const QList<std::pair<double, QString>> &reports, double from, double to,
                                const QString &itemName, const QRegularExpression &fileName)
{
    ASSERT_GE(reports.size(), 3) << "reports as the folder's files go";
    EXPECT_DOUBLE_EQ(reports.last().first, to) << "the item's own report";
    EXPECT_EQ(reports.last().second, itemName);
    const QList<std::pair<double, QString>> inside = reports.first(reports.size() - 1);
    EXPECT_NEAR(inside.first().first, from, 1e-9) << "the first file, taken on";
    for (qsizetype i = 0; i < inside.size(); ++i) {
        EXPECT_TRUE(fileName.match(inside[i].second).hasMatch()) << inside[i].second.toStdString();
        EXPECT_GE(inside[i].first, from);
        EXPECT_LT(inside[i].first, to);
        if (i > 0) {
            EXPECT_LE(inside[i - 1].first, inside[i].first) << "never back";
        }
    }
    EXPECT_GT(inside.last().first, from) << "it moves";
}

} // namespace Nimbral::Test
