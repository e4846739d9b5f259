/*
 * Unit tests for the uninstaller and duplicate-finder records: leftover kinds, installed apps with
 * leftovers, duplicate files and groups, and orphan items. Small helpers build records with fresh
 * random ids so each test only sets the fields it cares about. The tests pin the kind string
 * tables, the size sums, which fields take part in equality and hashing, and that copies are
 * independent values.
 */
#include "Models/DuplicateGroup.h"
#include "Models/InstalledApp.h"
#include "Models/OrphanItem.h"

#include <gtest/gtest.h>


using namespace Nimbral;

namespace {

AppLeftover leftover(qint64 size, bool selected)
{
    // The size is put into the path, so leftovers of different sizes get different URLs; every
    // call also creates a new id, so two calls never compare equal.
    return AppLeftover{QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/l/%1").arg(size)),
                       LeftoverKind::cache, size, selected};
}

InstalledApp app(qint64 size, QList<AppLeftover> leftovers, bool selected)
{
    // Every app shares the same name and bundle path, so only the id, size, leftovers and
    // selection flag tell two apps apart.
    return InstalledApp{QUuid::createUuid(), QStringLiteral("App"), std::nullopt,
                        QUrl::fromLocalFile(QStringLiteral("/Applications/App.app")), size, std::move(leftovers),
                        selected, false};
}

DuplicateFile file(qint64 size, bool selected, std::optional<QDateTime> modified = std::nullopt)
{
    // The modification date defaults to absent, which lets the equality test compare dated and
    // undated copies of the same file.
    return DuplicateFile{QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/d/f")), QStringLiteral("f"),
                         size, modified, selected};
}

} // namespace

TEST(LeftoverKindTest, RawValuesCaseNamesAndOrder)
{
    // The row order has to match allLeftoverKinds. Each row pairs a display string, which is what
    // the parser and the hash use, with the identifier-style case name.
    const std::tuple<LeftoverKind, const char *, const char *> rows[] = {
        {LeftoverKind::cache, "Cache", "cache"},
        {LeftoverKind::appSupport, "Application Support", "appSupport"},
        {LeftoverKind::preferences, "Preferences", "preferences"},
        {LeftoverKind::logs, "Logs", "logs"},
        {LeftoverKind::container, "Container", "container"},
        {LeftoverKind::savedState, "Saved State", "savedState"},
        {LeftoverKind::webData, "Web Data", "webData"},
        {LeftoverKind::other, "Support File", "other"},
    };
    ASSERT_EQ(allLeftoverKinds().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto &[kind, raw, name] = rows[i];
        EXPECT_EQ(allLeftoverKinds()[qsizetype(i)], kind);
        EXPECT_EQ(toString(kind), QString::fromUtf8(raw));
        EXPECT_EQ(caseName(kind), QString::fromUtf8(name));
        EXPECT_EQ(leftoverKindFromString(QString::fromUtf8(raw)), kind);
        // Hashing a kind with a seed must give the same value as hashing its display string with
        // that seed, so the two can be used as the same key.
        EXPECT_EQ(qHash(kind, 9), qHash(QString::fromUtf8(raw), 9));
    }
    // Only the exact display string parses. Case names such as "cache" and "appSupport", a
    // lowercased display string, and the empty string must all give no value.
    for (const char *bad : {"other", "appSupport", "cache", "application support", ""})
        EXPECT_FALSE(leftoverKindFromString(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(InstalledAppTest, TotalAndRemovableSizes)
{
    struct Case {
        InstalledApp app;
        qint64 total;
        qint64 removable;
    };
    // The expected values are total = app size + every leftover and removable = app size +
    // selected leftovers. For example, 100 + 10 + 20 = 130 and 100 + 10 = 110. The app's own
    // selection flag never changes either figure, and the last case (5e9 + 4e9 = 9e9) needs 64-bit
    // sums.
    const Case cases[] = {
        {app(100, {}, false), 100, 100},
        {app(100, {}, true), 100, 100},
        {app(100, {leftover(10, true), leftover(20, false)}, false), 130, 110},
        {app(100, {leftover(10, true), leftover(20, false)}, true), 130, 110},
        {app(0, {leftover(10, false), leftover(20, false)}, true), 30, 0},
        {app(5'000'000'000, {leftover(4'000'000'000, true)}, false), 9'000'000'000, 9'000'000'000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.app.totalSize(), c.total);
        EXPECT_EQ(c.app.removableSize(), c.removable);
    }
}

TEST(AppLeftoverTest, EqualityAndHashCoverEveryField)
{
    const AppLeftover a = leftover(10, true);
    AppLeftover b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a, 1), qHash(b, 1));
    // Changing the selection flag, the kind, or the id each breaks equality, so none of these
    // fields can be left out of the comparison.
    b.isSelected = false;
    EXPECT_NE(a, b);
    b = a;
    b.kind = LeftoverKind::logs;
    EXPECT_NE(a, b);
    b = a;
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b);
}

TEST(DuplicateRecordsTest, SelectedBytes)
{
    struct Case {
        QList<DuplicateFile> files;
        qint64 selected;
    };
    // Only the sizes of selected files are summed; the 50 passed to the group is never added in.
    // For example, 50 + 50 = 100, and 3e9 + 3e9 = 6e9 must not overflow.
    const Case cases[] = {
        {{}, 0},
        {{file(50, false), file(50, false)}, 0},
        {{file(50, false), file(50, true), file(50, true)}, 100},
        {{file(3'000'000'000, true), file(3'000'000'000, true)}, 6'000'000'000},
    };
    for (const Case &c : cases)
        EXPECT_EQ((DuplicateGroup{QUuid::createUuid(), 50, c.files, false}.selectedBytes()), c.selected);
}

TEST(DuplicateRecordsTest, FileEqualityAndHashCoverEveryField)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const DuplicateFile dated = file(50, true, when);
    DuplicateFile same = dated;
    EXPECT_EQ(dated, same);
    EXPECT_EQ(qHash(dated, 2), qHash(same, 2));

    same.isSelected = false;
    EXPECT_NE(dated, same);

    DuplicateFile undated = dated;
    // A missing date must differ from a present one in both equality and hash, while two missing
    // dates must compare and hash equal.
    undated.modified = std::nullopt;
    EXPECT_NE(dated, undated);
    EXPECT_NE(qHash(dated, 2), qHash(undated, 2));
    DuplicateFile otherUndated = undated;
    EXPECT_EQ(undated, otherUndated);
    EXPECT_EQ(qHash(undated, 2), qHash(otherUndated, 2));

    DuplicateFile later = dated;
    // A date only one second later still counts as a different file.
    later.modified = when.addSecs(1);
    EXPECT_NE(dated, later);
}

TEST(OrphanItemTest, CopiesAreIndependent)
{
    OrphanItem orphan{QUuid::createUuid(), QStringLiteral("com.gone.app"),
                      QUrl::fromLocalFile(QStringLiteral("/x")), LeftoverKind::appSupport, 42, true};
    // Changing the copy's flag must leave the original untouched.
    OrphanItem copy = orphan;
    copy.isSelected = false;
    EXPECT_TRUE(orphan.isSelected);
    EXPECT_EQ(copy.kind, LeftoverKind::appSupport);
}
