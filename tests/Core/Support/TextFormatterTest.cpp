#include "Support/TextFormatter.h"

#include <gtest/gtest.h>

using namespace Nimbral;

namespace {

struct Case {
    const char *format;
    QList<FormatArg> args;
    const char *expected;
};

template <size_t N>
void check(const Case (&cases)[N])
{
    for (const Case &c : cases)
        EXPECT_EQ(TextFormatter::format(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected))
            << c.format;
}

} // namespace

TEST(TextFormatterTest, FillsTypedSpecifiers)
{
    const Case cases[] = {
        {"Freed %@", {QStringLiteral("42 MB")}, "Freed 42 MB"},
        {"%lld items", {qint64(1234567890123)}, "1234567890123 items"},
        {"%d left", {3}, "3 left"},
        {"%i, %u, %ld", {-4, 5, 6L}, "-4, 5, 6"},
        {"%.1f%%", {42.25}, "42.2%"},
        {"%.1f%%", {0.05}, "0.1%"},
        {"%.0f", {2.5}, "2"},
        {"%f", {1.5}, "1.500000"},
        {"%.2f GB", {qint64(3)}, "3.00 GB"}, // an integer may fill a number
        {"100%%", {}, "100%"},
        {"%2$@ of %1$@", {QStringLiteral("A"), QStringLiteral("B")}, "B of A"},
        {"%1$@ and %1$@", {QStringLiteral("x")}, "x and x"},
        {"%1$lld files, %2$@", {qint64(7), QStringLiteral("9 KB")}, "7 files, 9 KB"},
        {"%@ · %@", {QStringLiteral("ñandú"), QStringLiteral("€")}, "ñandú · €"},
        {"no specifiers", {QStringLiteral("extra")}, "no specifiers"},
        // A value that contains a specifier is not read again.
        {"%@ and %@", {QStringLiteral("%@"), QStringLiteral("b")}, "%@ and b"},
    };
    check(cases);
}

TEST(TextFormatterTest, MismatchedSpecifiersStayLiteral)
{
    const Case cases[] = {
        {"%lld items", {}, "%lld items"},                              // missing value
        {"%lld items", {QStringLiteral("3")}, "%lld items"},           // text for an integer
        {"%@ freed", {qint64(3)}, "%@ freed"},                         // integer for a text
        {"%d", {2.5}, "%d"},                                           // number for an integer
        {"%.1f", {QStringLiteral("x")}, "%.1f"},                       // text for a number
        {"%3$@", {QStringLiteral("a"), QStringLiteral("b")}, "%3$@"}, // position beyond the values
        {"%0$@", {QStringLiteral("a")}, "%0$@"},                       // no position 0
        {"%s and %x", {QStringLiteral("a"), 1}, "%s and %x"},          // unknown conversions
        {"50%", {}, "50%"},                                            // lone percent at the end
        {"50% off %@", {QStringLiteral("x")}, "50% off x"},            // lone percent before a space
        {"%lllld", {1}, "%lllld"},
        {"%.1@", {QStringLiteral("a")}, "%.1@"},
        // A sequential specifier that cannot use its value still takes it.
        {"%d %@", {QStringLiteral("a"), QStringLiteral("b")}, "%d b"},
    };
    check(cases);
}

TEST(TextFormatterTest, ValuesFromQml)
{
    const QVariantList values{QStringLiteral("3 GB"), QVariant(qint64(12)), QVariant(2.0), QVariant(int(4)),
                              QVariant(QStringList{QStringLiteral("list")}), QVariant()};
    EXPECT_EQ(TextFormatter::format(QStringLiteral("%@|%lld|%.1f|%d|%@|%@"), values),
              QStringLiteral("3 GB|12|2.0|4|%@|%@"));
    EXPECT_EQ(TextFormatter::format(QStringLiteral("%d"), QVariantList{QVariant(true)}), QStringLiteral("%d"));
    EXPECT_EQ(TextFormatter::format(QStringLiteral("%d"), QVariantList{QVariant(quint64(1) << 63)}),
              QStringLiteral("%d"));
}
