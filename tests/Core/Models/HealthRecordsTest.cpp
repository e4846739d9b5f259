/*
 * Checks the health-report model types. Severity must convert to and from integers and order from
 * least to most urgent. HealthLevel must parse only its exact display text and hash the same as
 * that text. A HealthReport must keep its recommendation cards in the given order and hold its own
 * copies of them. Each test builds its values inline and shares no state.
 */
#include "Models/HealthReport.h"

#include <gtest/gtest.h>

using namespace Nimbral;

TEST(SeverityTest, FromIntegerAndOrder)
{
    // Only 0, 1 and 2 map to a severity; negative or larger values give nullopt. For each mapped
    // case, rawValue must return the same integer, so the conversion round-trips.
    const std::pair<int, std::optional<Severity>> cases[] = {
        {0, Severity::info}, {1, Severity::warning}, {2, Severity::critical},
        {3, std::nullopt},   {-1, std::nullopt},    {100, std::nullopt},
    };
    for (const auto &[raw, expected] : cases) {
        EXPECT_EQ(severityFromInt(raw), expected) << raw;
        if (expected) {
            EXPECT_EQ(rawValue(*expected), raw);
        }
    }
    EXPECT_LT(Severity::info, Severity::warning);
    EXPECT_LT(Severity::warning, Severity::critical);
    EXPECT_GT(Severity::critical, Severity::info);
    EXPECT_LE(Severity::warning, Severity::warning);
    EXPECT_GE(Severity::warning, Severity::info);

    // Cards sort most urgent first.
    QList<Severity> cards{Severity::warning, Severity::info, Severity::critical, Severity::warning};
    // std::greater with a stable sort relies on info < warning < critical. It puts critical first
    // and keeps the two warnings in their original relative order.
    std::stable_sort(cards.begin(), cards.end(), std::greater<>());
    EXPECT_EQ(cards, (QList<Severity>{Severity::critical, Severity::warning, Severity::warning, Severity::info}));
}

TEST(HealthLevelTest, RawValuesParseExactly)
{
    // Parsing matches exact text only: lower case, a trailing space and the empty string all fail.
    // The poor level's text is "Needs Attention", not "Poor".
    const std::pair<const char *, std::optional<HealthLevel>> cases[] = {
        {"Excellent", HealthLevel::excellent},
        {"Good", HealthLevel::good},
        {"Fair", HealthLevel::fair},
        {"Needs Attention", HealthLevel::poor},
        {"needs attention", std::nullopt},
        {"poor", std::nullopt},
        {"Poor", std::nullopt},
        {"excellent", std::nullopt},
        {"Good ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[raw, expected] : cases)
        EXPECT_EQ(healthLevelFromString(QString::fromUtf8(raw)), expected) << raw;
    ASSERT_EQ(allHealthLevels().size(), 4);
    for (HealthLevel level : allHealthLevels()) {
        EXPECT_EQ(healthLevelFromString(toString(level)), level);
        // With the same seed, 5 here, a level's hash must equal the hash of its text.
        EXPECT_EQ(qHash(level, 5), qHash(toString(level), 5));
    }
}

TEST(HealthReportTest, CarriesCardsInOrder)
{
    const Recommendation withButton{QUuid::createUuid(), Severity::critical, QStringLiteral("Disk almost full"),
                                    QStringLiteral("Free some space"), QStringLiteral("internaldrive"),
                                    QStringLiteral("Clean up"), AppSection::cleanup};
    Recommendation plain{QUuid::createUuid(), Severity::info, QStringLiteral("All good"), QString(),
                         QStringLiteral("checkmark"), std::nullopt, std::nullopt};
    // Score 72, level good, two cards. The first card has an action title and section; the second
    // has neither.
    const HealthReport report{72, HealthLevel::good, {withButton, plain}};
    ASSERT_EQ(report.recommendations.size(), 2);
    EXPECT_EQ(report.recommendations[0].id, withButton.id);
    EXPECT_EQ(report.recommendations[0].actionSection, AppSection::cleanup);
    EXPECT_FALSE(report.recommendations[1].actionTitle.has_value());

    // A copy is independent of the original.
    HealthReport copy = report;
    copy.recommendations[0].actionTitle = std::nullopt;
    EXPECT_TRUE(report.recommendations[0].actionTitle.has_value());
    // Changing plain after the report was built must not reach the report's second card, so the
    // report stores each card by value.
    plain.actionSection = AppSection::help;
    EXPECT_FALSE(report.recommendations[1].actionSection.has_value());
}
