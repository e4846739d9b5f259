/*
 * Tests BatteryReader, which builds a charge, charging and health picture from power-source
 * dictionaries, from battery property maps and from a sysfs-style power_supply tree. The static
 * powerSourceFrom and smartBatteryFrom are fed QVariantMaps made with map and internal, so
 * rounding, clamping, fallbacks and mistyped values can be checked case by case.
 * PowerSupplyFixture writes one file per attribute under a temporary sys folder and reads it
 * through a BatteryReader over a PowerSupplySource rooted there. One case also checks that
 * SystemMetrics, given the same sysRoot, reports no battery. The last test reads the real machine
 * and checks only bounds.
 */
#include "Metrics/BatteryReader.h"
#include "Metrics/SystemMetrics.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;

namespace {

// Turns Latin-1 key literals into a QVariantMap; a repeated key keeps its last value, as
// QVariantMap::insert replaces.
QVariantMap map(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    QVariantMap m;
    for (const auto &[key, value] : entries)
        m.insert(QString::fromLatin1(key), value);
    return m;
}

// An internal battery source with both capacities set and no other keys.
QVariantMap internal(qint64 current, qint64 maximum)
{
    return map({{"Type", QStringLiteral("InternalBattery")}, {"Current Capacity", current}, {"Max Capacity", maximum}});
}

} // namespace

TEST(BatteryPowerSourceTest, ChargePercentRoundsHalfAwayAndClamps)
{
    const struct {
        qint64 current, maximum;
        int percent;
    } cases[] = {
        {45, 50, 90}, {1, 8, 13}, {120, 100, 100}, {50, 0, 0}, {50, -5, 0}, {-10, 100, 0}, {3, 200, 2}, {0, 100, 0},
    };
    for (const auto &c : cases) {
        const auto state = BatteryReader::powerSourceFrom({internal(c.current, c.maximum)});
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state->chargePercent, c.percent) << c.current << "/" << c.maximum;
        // Without an "Is Present" key the battery counts as present.
        EXPECT_TRUE(state->isPresent);
    }
    // Missing or mistyped capacities: current 0, maximum 100.
    EXPECT_EQ(BatteryReader::powerSourceFrom({map({{"Current Capacity", QStringLiteral("70")}})})->chargePercent, 0);
    // A boolean maximum counts as missing, so 100 is used and 70/100 gives 70.
    EXPECT_EQ(BatteryReader::powerSourceFrom({map({{"Current Capacity", 70}, {"Max Capacity", true}})})->chargePercent, 70);
}

TEST(BatteryPowerSourceTest, ChargingAndPluggedIn)
{
    const struct {
        const char *what;
        QVariantMap source;
        bool charging, pluggedIn;
    } cases[] = {
        {"on battery", map({{"Is Charging", false}, {"Power Source State", QStringLiteral("Battery Power")}}), false, false},
        {"on AC, full", map({{"Is Charging", false}, {"Power Source State", QStringLiteral("AC Power")}}), false, true},
        {"charging without AC state", map({{"Is Charging", true}, {"Power Source State", QStringLiteral("Battery Power")}}), true, true},
        {"charging as text is not a flag", map({{"Is Charging", QStringLiteral("true")}}), false, false},
        {"state not a text", map({{"Power Source State", 1}}), false, false},
        {"nothing said", map({}), false, false},
    };
    for (const auto &c : cases) {
        const auto state = BatteryReader::powerSourceFrom({c.source});
        ASSERT_TRUE(state.has_value()) << c.what;
        EXPECT_EQ(state->isCharging, c.charging) << c.what;
        EXPECT_EQ(state->isPluggedIn, c.pluggedIn) << c.what;
    }
}

TEST(BatteryPowerSourceTest, WalkPicksFirstUsableInternalBattery)
{
    // The UPS and the battery marked not present are skipped; the untyped source and the one with
    // a numeric Type and a text presence are not.
    const QVariantMap ups = map({{"Type", QStringLiteral("UPS")}, {"Current Capacity", 10}});
    const QVariantMap absent = map({{"Type", QStringLiteral("InternalBattery")}, {"Is Present", false}, {"Current Capacity", 20}});
    const QVariantMap untyped = map({{"Current Capacity", 30}});
    const QVariantMap oddType = map({{"Type", 5}, {"Current Capacity", 40}, {"Is Present", QStringLiteral("no")}});
    const QVariantMap battery = internal(50, 100);

    const struct {
        const char *what;
        QList<QVariantMap> sources;
        std::optional<int> percent;
    } cases[] = {
        {"no sources", {}, std::nullopt},
        {"only other kinds", {ups}, std::nullopt},
        {"only an absent battery", {absent}, std::nullopt},
        {"external unit first", {ups, battery}, 50},
        {"absent first", {absent, battery}, 50},
        {"a source without Type is taken", {untyped, battery}, 30},
        {"a non-text Type and non-flag presence do not skip", {oddType, battery}, 40},
    };
    for (const auto &c : cases) {
        const auto state = BatteryReader::powerSourceFrom(c.sources);
        ASSERT_EQ(state.has_value(), c.percent.has_value()) << c.what;
        if (state) {
            EXPECT_EQ(state->chargePercent, *c.percent) << c.what;
        }
    }
}

TEST(BatterySmartStateTest, HealthPercentRules)
{
    const struct {
        const char *what;
        QVariantMap properties;
        std::optional<int> health;
    } cases[] = {
        {"raw of design", map({{"AppleRawMaxCapacity", 4200}, {"DesignCapacity", 5000}}), 84},
        {"raw above design", map({{"AppleRawMaxCapacity", 5100}, {"DesignCapacity", 5000}}), 100},
        {"raw before nominal", map({{"AppleRawMaxCapacity", 2500}, {"NominalChargeCapacity", 4000}, {"DesignCapacity", 5000}}), 50},
        {"nominal when raw is 0", map({{"AppleRawMaxCapacity", 0}, {"NominalChargeCapacity", 4000}, {"DesignCapacity", 5000}}), 80},
        {"half rounds away from zero", map({{"NominalChargeCapacity", 1}, {"DesignCapacity", 8}}), 13},
        {"percentage only", map({{"MaxCapacity", 100}}), 100},
        {"percentage out of range", map({{"MaxCapacity", 4800}}), std::nullopt},
        {"percentage zero", map({{"MaxCapacity", 0}}), std::nullopt},
        {"design 0 falls to percentage", map({{"AppleRawMaxCapacity", 4200}, {"DesignCapacity", 0}, {"MaxCapacity", 91}}), 91},
        {"no design falls to nothing", map({{"NominalChargeCapacity", 4000}}), std::nullopt},
        {"mistyped values count as missing", map({{"AppleRawMaxCapacity", QStringLiteral("4200")}, {"DesignCapacity", 5000}}), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BatteryReader::smartBatteryFrom(c.properties).healthPercent, c.health) << c.what;
}

TEST(BatterySmartStateTest, ConditionCyclesAndTemperature)
{
    const struct {
        const char *what;
        QVariantMap properties;
        std::optional<QString> condition;
    } cases[] = {
        {"health text", map({{"BatteryHealth", QStringLiteral("Overheat")}, {"PermanentFailureStatus", 0}}), QStringLiteral("Overheat")},
        {"empty text, no failure", map({{"BatteryHealth", QString()}, {"PermanentFailureStatus", 0}}), QStringLiteral("Normal")},
        {"empty text, failure", map({{"BatteryHealth", QString()}, {"PermanentFailureStatus", 1}}), QStringLiteral("Service Recommended")},
        {"neither key", map({}), std::nullopt},
        {"failure status not an integer", map({{"PermanentFailureStatus", QStringLiteral("0")}}), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BatteryReader::smartBatteryFrom(c.properties).condition, c.condition) << c.what;

    // Temperature is in hundredths of a degree: 3050 gives 30.5 °C.
    const auto state = BatteryReader::smartBatteryFrom(map({{"CycleCount", 321}, {"Temperature", 3050}}));
    EXPECT_EQ(state.cycleCount, 321);
    EXPECT_DOUBLE_EQ(*state.temperatureC, 30.5);

    // Without properties every optional field stays empty.
    const auto none = BatteryReader::smartBatteryFrom(std::nullopt);
    EXPECT_FALSE(none.cycleCount || none.healthPercent || none.condition || none.temperatureC);
}

// ---- sysfs layouts ----

namespace {

using Attributes = QList<std::pair<const char *, const char *>>;

class PowerSupplyFixture : public ::testing::Test {
protected:
    // Every test builds its own tree, also when one process runs them all.
    void SetUp() override { TestEnvironment::reset(); }

    FixtureTree tree{TestEnvironment::tmp()};

    // Writes each attribute as its own file under sys/class/power_supply/<name>/, ending in a
    // newline as the kernel's files do.
    void supply(const QString &name, const Attributes &attributes)
    {
        for (const auto &[file, value] : attributes)
            tree.fileWithContent(QStringLiteral("sys/class/power_supply/%1/%2").arg(name, QLatin1String(file)),
                                 QByteArray(value) + '\n');
    }
    // Each call builds a new reader over the fixture's sys folder, so it sees the files as they
    // are at that moment.
    std::optional<BatteryInfo> read() const { return BatteryReader(PowerSupplySource(tree.path(QStringLiteral("sys")))).read(); }
};

} // namespace

TEST_F(PowerSupplyFixture, LaptopDischarging)
{
    supply(QStringLiteral("AC"), {{"type", "Mains"}, {"online", "0"}});
    supply(QStringLiteral("BAT0"), {{"type", "Battery"}, {"present", "1"}, {"status", "Discharging"}, {"capacity", "57"},
                                    {"energy_now", "24000000"}, {"energy_full", "42000000"},
                                    {"energy_full_design", "50000000"}, {"cycle_count", "123"},
                                    {"health", "Good"}, {"technology", "Li-ion"}});
    const auto battery = read();
    ASSERT_TRUE(battery.has_value());
    EXPECT_TRUE(battery->isPresent);
    EXPECT_FALSE(battery->isCharging);
    EXPECT_FALSE(battery->isPluggedIn);
    // Health is energy_full over energy_full_design: 42000000/50000000 gives 84; the "Good" health
    // text is reported as Normal.
    EXPECT_EQ(battery->chargePercent, 57); // capacity wins over the energy ratio
    EXPECT_EQ(battery->cycleCount, 123);
    EXPECT_EQ(battery->healthPercent, 84);
    EXPECT_EQ(battery->condition, QStringLiteral("Normal"));
    EXPECT_FALSE(battery->temperatureC.has_value());
}

TEST_F(PowerSupplyFixture, ChargingOnAcWithChargeFiles)
{
    supply(QStringLiteral("ADP1"), {{"type", "Mains"}, {"online", "1"}});
    supply(QStringLiteral("BAT1"), {{"type", "Battery"}, {"present", "1"}, {"status", "Charging"},
                                    {"charge_now", "1000000"}, {"charge_full", "8000000"},
                                    {"charge_full_design", "10000000"}, {"temp", "305"}, {"health", "Overheat"}});
    const auto battery = read();
    ASSERT_TRUE(battery.has_value());
    EXPECT_TRUE(battery->isCharging);
    EXPECT_TRUE(battery->isPluggedIn);
    EXPECT_EQ(battery->chargePercent, 13); // 12.5 away from zero
    EXPECT_EQ(battery->healthPercent, 80);
    EXPECT_DOUBLE_EQ(*battery->temperatureC, 30.5);
    EXPECT_EQ(battery->condition, QStringLiteral("Overheat"));
    EXPECT_FALSE(battery->cycleCount.has_value());
}

TEST_F(PowerSupplyFixture, EnergyFilesOnFullBatteryOnUsbPower)
{
    // An online USB supply counts as plugged in; a Full status is not charging.
    supply(QStringLiteral("ucsi-source-psy-USBC000:001"), {{"type", "USB"}, {"online", "1"}});
    supply(QStringLiteral("BAT0"), {{"type", "Battery"}, {"status", "Full"}, {"energy_now", "45"}, {"energy_full", "50"},
                                    {"health", "Unknown"}});
    const auto battery = read();
    ASSERT_TRUE(battery.has_value());
    EXPECT_FALSE(battery->isCharging);
    EXPECT_TRUE(battery->isPluggedIn);
    // 45/50 gives 90, and the battery is read even without a "present" file.
    EXPECT_EQ(battery->chargePercent, 90);
    EXPECT_FALSE(battery->healthPercent.has_value()); // no design figure
    EXPECT_FALSE(battery->condition.has_value());     // "Unknown" says nothing
}

TEST_F(PowerSupplyFixture, NoUsableInternalBattery)
{
    const struct {
        const char *what;
        QList<std::pair<const char *, Attributes>> supplies;
    } cases[] = {
        {"no power_supply folder", {}},
        {"mains only", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}},
        {"peripheral battery only",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "30"}, {"status", "Discharging"}}},
          {"AC", {{"type", "Mains"}, {"online", "1"}}}}},
        {"bay empty plus a peripheral",
         {{"BAT0", {{"type", "Battery"}, {"present", "0"}}},
          {"hid-00:11:22:33:44:55-battery", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "80"}}}}},
    };
    for (const auto &c : cases) {
        // The tree is shared by the loop, so each case first removes the previous case's supplies.
        QDir(tree.path(QStringLiteral("sys"))).removeRecursively();
        for (const auto &[name, attributes] : c.supplies)
            supply(QString::fromLatin1(name), attributes);
        EXPECT_FALSE(read().has_value()) << c.what;
        // The sampler reports the same: no battery at all.
        SystemMetrics::Sources sources;
        sources.sysRoot = tree.path(QStringLiteral("sys"));
        // The metrics sampler, given the same sysRoot, must report no battery either.
        EXPECT_FALSE(SystemMetrics(sources).snapshot().battery.has_value()) << c.what;
    }
}

TEST_F(PowerSupplyFixture, PeripheralBeforeTheLaptopBatteryIsSkipped)
{
    // "0-…" sorts before "BAT0", so the walk meets the peripheral first.
    supply(QStringLiteral("0-mouse-battery"), {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "11"}, {"cycle_count", "9"}});
    supply(QStringLiteral("BAT0"), {{"type", "Battery"}, {"capacity", "66"}, {"cycle_count", "2"}});
    const auto battery = read();
    ASSERT_TRUE(battery.has_value());
    EXPECT_EQ(battery->chargePercent, 66);
    // The cycle count also comes from BAT0; nothing of the peripheral's values (11, 9) leaks in.
    EXPECT_EQ(battery->cycleCount, 2);
}

TEST(BatteryMachineTest, ThisMachineReadsWithoutFailing)
{
    // Whatever this machine has, a battery read is either absent or sane.
    const auto battery = BatteryReader().read();
    if (battery) {
        EXPECT_TRUE(battery->isPresent);
        EXPECT_GE(battery->chargePercent, 0);
        EXPECT_LE(battery->chargePercent, 100);
    }
}
