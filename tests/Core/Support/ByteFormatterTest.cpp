/*
 * Checks ByteFormatter::format against a table of byte counts written in US English and Spain
 * Spanish, then checks that German output keeps its decimal comma but carries no thousands
 * separator.
 */
#include "Support/ByteFormatter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Nimbral;

TEST(ByteFormatterTest, FileStyleInEnglishAndSpanish)
{
    struct Case {
        qint64 bytes;
        const char *english;
        const char *spanish;
    };
    // Worked cases: below 1000 the count is written in bytes, singular only at 1 and -1, and zero
    // is spelled out; 999'999 rounds up to 1000 KB and so is written as 1 MB; both ends of qint64
    // must format, including min, which has no positive counterpart.
    const Case cases[] = {
        {0, "Zero KB", "Cero KB"},
        {1, "1 byte", "1 byte"},
        {2, "2 bytes", "2 bytes"},
        {999, "999 bytes", "999 bytes"},
        {1000, "1 KB", "1 KB"},
        {1499, "1 KB", "1 KB"},
        {1501, "2 KB", "2 KB"},
        {999'499, "999 KB", "999 KB"},
        {999'999, "1 MB", "1 MB"}, // rounds into the next unit
        {1'000'000, "1 MB", "1 MB"},
        {1'550'000, "1.6 MB", "1,6 MB"},
        {42'000'000, "42 MB", "42 MB"},
        {52'428'800, "52.4 MB", "52,4 MB"},
        {999'960'000, "1 GB", "1 GB"},
        {1'234'567'890, "1.23 GB", "1,23 GB"},
        {245'300'000'000, "245.3 GB", "245,3 GB"},
        {2'000'000'000'000, "2 TB", "2 TB"},
        {1'500'000'000'000'000, "1.5 PB", "1,5 PB"},
        {std::numeric_limits<qint64>::max(), "9.22 EB", "9,22 EB"},
        {-1500, "-2 KB", "-2 KB"},
        {-1, "-1 byte", "-1 byte"},
        {std::numeric_limits<qint64>::min(), "-9.22 EB", "-9,22 EB"},
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    // Each count is formatted in both locales, and the count is streamed on failure so the failing
    // row can be found.
    for (const Case &c : cases) {
        EXPECT_EQ(ByteFormatter::format(c.bytes, english), QString::fromUtf8(c.english)) << c.bytes;
        EXPECT_EQ(ByteFormatter::format(c.bytes, spanish), QString::fromUtf8(c.spanish)) << c.bytes;
    }
}

TEST(ByteFormatterTest, NoGroupSeparatorEvenWhereTheLocaleUsesOne)
{
    // German groups thousands with "." and uses "," for decimals.
    EXPECT_EQ(ByteFormatter::format(245'300'000'000, QLocale(QLocale::German)), QStringLiteral("245,3 GB"));
    EXPECT_EQ(ByteFormatter::format(999, QLocale(QLocale::German)), QStringLiteral("999 bytes"));
}
