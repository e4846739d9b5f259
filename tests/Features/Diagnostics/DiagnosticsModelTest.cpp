/*
 * Checks the diagnostics model's disk-card and battery-row builders, how its loads are ordered and
 * applied, and the screen built on it. PendingReads stands in for the disk reader with futures the
 * test finishes by hand and in any order. This lets a test start several loads and decide which
 * read lands first, while the battery reader answers at once. Change recorders and signal spies
 * confirm that only the newest load applies, that a reload touches only rows whose shown values
 * differ, and that a read finishing after the model is gone does no harm. The screen tests load
 * DiagnosticsView.qml in each look, checking for warnings, Tab stops, spoken text and the refresh
 * announcement.
 */
#include "DiagnosticsModel.h"
#include "LiveChanges.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"
#include "Support/Localizer.h"
#include "GroupedCounts.h"
#include "QtPrinters.h"
#include "Theme.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFutureInterface>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace Nimbral {
namespace {

// Each call makes a fresh identifier, so two disks built alike differ only by it; the device name
// is fixed.
DiskHealth disk(const QString &name, const QString &status, qint64 bytes, bool internal)
{
    return DiskHealth{QUuid::createUuid(), name, QStringLiteral("nvme0n1"), status, bytes, internal};
}

// A present battery with only its charge set; every other field keeps its default.
BatteryInfo battery(int charge)
{
    BatteryInfo b;
    b.isPresent = true;
    b.chargePercent = charge;
    return b;
}

// Disk reads the test finishes by hand, in any order.
struct PendingReads {
    // One pending read per load, in call order, so index i is the i-th load's disk read.
    QList<QFutureInterface<QList<DiskHealth>>> reads;
    DiagnosticsModel::Readers readers(std::optional<BatteryInfo> b = std::nullopt)
    {
        // Captures this, so the PendingReads must outlive any read the model may still hold.
        return {[this] {
                    reads.append(QFutureInterface<QList<DiskHealth>>());
                    reads.last().reportStarted();
                    return reads.last().future();
                },
                [b] { return b; }};
    }
    void finish(int i, const QList<DiskHealth> &disks)
    {
        // The list is copied because its contents are moved into the future; finishing afterwards
        // wakes whatever waits on it.
        reads[i].reportAndMoveResult(QList<DiskHealth>(disks));
        reads[i].reportFinished();
    }
};

class DiagnosticsModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Localizer::shared().set(AppLanguage::en);
        Theme::setCurrent(AppPalette::aqua());
    }
};

// By these cases, a status holding "verified" in any case is healthy even when it also says
// failing, one holding "failed" or "Failing" is danger, and anything else, empty included, is
// warning. The badge reads "Healthy" only for healthy disks and otherwise repeats the status.
TEST_F(DiagnosticsModelTest, StatusColourAndBadge)
{
    const struct {
        const char *status;
        QColor color;
        bool healthy;
    } cases[] = {{"Verified", Theme::successText(), true},
                 {"VERIFIED", Theme::successText(), true},
                 {"verified, failing soon", Theme::successText(), true},
                 {"Failing", Theme::dangerText(), false},
                 {"SMART test FAILED", Theme::dangerText(), false},
                 {"Not Supported", Theme::warningText(), false},
                 {"", Theme::warningText(), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        const QVariantMap card = DiagnosticsModel::diskCard(disk("Disk", QString::fromLatin1(c.status), 1, true));
        EXPECT_EQ(card["color"].value<QColor>(), c.color);
        EXPECT_EQ(card["healthy"].toBool(), c.healthy);
        EXPECT_EQ(card["badge"].toString(), c.healthy ? QStringLiteral("Healthy") : QString::fromLatin1(c.status));
        EXPECT_EQ(card["status"].toString(), QString::fromLatin1(c.status));
    }
    // Size uses decimal units with two decimals (512,110,190,592 bytes is 512.11 GB), and
    // "Internal" is appended only for internal disks.
    EXPECT_EQ(DiagnosticsModel::diskCard(disk("Disk", "Verified", 512'110'190'592, true))["detail"].toString(),
              QStringLiteral("nvme0n1 \u00B7 512.11 GB \u00B7 Internal"));
    EXPECT_EQ(DiagnosticsModel::diskCard(disk("Disk", "Verified", 512'110'190'592, false))["detail"].toString(),
              QStringLiteral("nvme0n1 \u00B7 512.11 GB"));
}

// The reader's not-reported marker is translated into the interface language, while a status the
// disk reports is shown verbatim. The test sets English back at the end, because the screen tests
// below do not reset the language.
TEST_F(DiagnosticsModelTest, TheReadersNoStatusWordIsShownInTheInterfaceLanguage)
{
    Localizer::shared().set(AppLanguage::es);
    const QVariantMap card = DiagnosticsModel::diskCard(disk("USB", DiskHealth::notReported(), 1, false));
    EXPECT_EQ(card["status"].toString(), QStringLiteral("No compatible"));
    EXPECT_EQ(card["badge"].toString(), QStringLiteral("No compatible"));
    // A status the disk itself reports is shown as it came.
    EXPECT_EQ(DiagnosticsModel::diskCard(disk("USB", "Failing", 1, false))["status"].toString(), QStringLiteral("Failing"));
    Localizer::shared().set(AppLanguage::en);
}

// By the table, a charge above 40 is success, 16 to 40 warning, and 15 or less danger. A bare
// battery gives exactly two rows: charge, and power reading "Battery". A full one gives charge,
// health, cycles, condition, temperature and power in that order. Health 59 is danger, a condition
// other than "Normal" is warning, and 31.46 °C is rounded to one decimal.
TEST_F(DiagnosticsModelTest, BatteryRowsAndColours)
{
    const struct {
        int charge;
        QColor color;
    } charges[] = {{41, Theme::success()}, {100, Theme::success()}, {40, Theme::warning()}, {16, Theme::warning()},
                   {15, Theme::danger()},  {0, Theme::danger()}};
    for (const auto &c : charges) {
        const QVariantList rows = DiagnosticsModel::batteryRows(battery(c.charge));
        ASSERT_EQ(rows.size(), 2) << "charge and power only";
        EXPECT_EQ(rows[0].toMap()["value"].toString(), QString::number(c.charge) + u'%');
        EXPECT_EQ(rows[0].toMap()["color"].value<QColor>(), c.color) << c.charge;
        EXPECT_EQ(rows[1].toMap()["value"].toString(), QStringLiteral("Battery"));
    }
    BatteryInfo b = battery(80);
    b.isPluggedIn = true;
    b.healthPercent = 59;
    b.cycleCount = 412;
    b.condition = QStringLiteral("Service Recommended");
    b.temperatureC = 31.46;
    QStringList values;
    for (const QVariant &v : DiagnosticsModel::batteryRows(b))
        values << v.toMap()["value"].toString();
    EXPECT_EQ(values, (QStringList{"80%", "59%", "412", "Service Recommended", "31.5 \u00B0C", "Power adapter"}));
    const QVariantList rows = DiagnosticsModel::batteryRows(b);
    EXPECT_EQ(rows[1].toMap()["color"].value<QColor>(), Theme::danger());
    EXPECT_EQ(rows[3].toMap()["color"].value<QColor>(), Theme::warning());
    EXPECT_EQ(rows[5].toMap()["color"].value<QColor>(), Theme::success());
    b.condition = QStringLiteral("Normal");
    EXPECT_EQ(DiagnosticsModel::batteryRows(b)[3].toMap()["color"].value<QColor>(), Theme::success());
    b.isPresent = false;
    // No rows at all for a battery that is not present or not reported.
    EXPECT_TRUE(DiagnosticsModel::batteryRows(b).isEmpty());
    EXPECT_TRUE(DiagnosticsModel::batteryRows(std::nullopt).isEmpty());
}

// With only cycles added, the rows are charge, cycles and power, and the cycle count must be
// digit-grouped the way each language writes it.
TEST_F(DiagnosticsModelTest, BatteryCyclesAreGroupedAsTheLanguageWritesThem)
{
    for (const Nimbral::Test::GroupedCount &c : Nimbral::Test::groupedCounts()) {
        SCOPED_TRACE(c.text);
        Localizer::shared().set(c.language);
        BatteryInfo b = battery(80);
        b.cycleCount = int(c.count);
        const QVariantList rows = DiagnosticsModel::batteryRows(b);
        ASSERT_EQ(rows.size(), 3) << "charge, cycles and power";
        EXPECT_EQ(rows[1].toMap()["value"].toString(), QString::fromLatin1(c.text));
    }
    Localizer::shared().set(AppLanguage::en);
}

// Two loads are started and the second read is finished first. Its result applies and ends
// loading; the first read, finished afterwards, must be dropped. The battery rows appear at the
// first load, before any disk read ends.
TEST_F(DiagnosticsModelTest, ANewerLoadVoidsAnOlderOne)
{
    PendingReads pending;
    DiagnosticsModel model(pending.readers(battery(50)));
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.didLoad());
    model.load();
    EXPECT_TRUE(model.isLoading());
    EXPECT_EQ(model.batteryRows()->count(), 2) << "the battery is read at once";
    model.load();
    // The spy is made after the second load, so it catches only the change that applying the
    // second read causes.
    QSignalSpy applied(&model, &DiagnosticsModel::loadingChanged);
    pending.finish(1, {disk("New", "Verified", 2, true), disk("Second", "Failing", 1, false)});
    ASSERT_TRUE(applied.wait(20000));
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.didLoad());
    pending.finish(0, {disk("Old", "Verified", 1, true)});
    // What finishing the older read set off here has been handled.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(model.diskList().size(), 2) << "the older read came last and is dropped";
    EXPECT_EQ(model.diskList()[0].name, QStringLiteral("New"));
    EXPECT_EQ(model.disks()->get(1)["name"].toString(), QStringLiteral("Second"));
}

// Changes are recorded as "row:role" or insert/remove ranges. Disks carry new identifiers on every
// read but count as unchanged when what they show is the same.
TEST_F(DiagnosticsModelTest, AReloadChangesOnlyTheRowsThatChanged)
{
    PendingReads pending;
    auto charge = std::make_shared<int>(80);
    DiagnosticsModel::Readers readers = pending.readers();
    // The charge lives in a shared int, so each step can change what the battery reader returns.
    readers.battery = [charge] { return std::optional<BatteryInfo>(battery(*charge)); };
    DiagnosticsModel model(readers);
    Nimbral::Test::ModelChanges disks(model.disks());
    Nimbral::Test::ModelChanges batteryRows(model.batteryRows());
    const QList<DiskHealth> two{disk("First", "Verified", 2, true), disk("Second", "Verified", 1, false)};
    QList<DiskHealth> failing = two;
    failing[1].smartStatus = QStringLiteral("Failing");
    const struct {
        const char *name;
        QList<DiskHealth> disks;
        int charge;
        QStringList diskChanges;
        QStringList batteryChanges;
    } steps[] = {
        {"the first load", two, 80, {"insert 0-1"}, {"insert 0-1"}},
        // Fresh identifiers every read: a disk is the same by what it shows.
        {"the same disks read again", {disk("First", "Verified", 2, true), disk("Second", "Verified", 1, false)}, 80,
         {}, {}},
        {"a disk starts failing", failing, 80, {"1:badge", "1:color", "1:healthy", "1:status"}, {}},
        {"the battery charges", failing, 81, {}, {"0:value"}},
        {"a disk is gone", failing.mid(0, 1), 81, {"remove 1-1"}, {}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        *charge = step.charge;
        model.load();
        // Finishes the newest read, the one this step's load started.
        pending.finish(int(pending.reads.size()) - 1, step.disks);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, Nimbral::Test::kHangGuardMs));
        EXPECT_EQ(disks.take(), step.diskChanges);
        EXPECT_EQ(batteryRows.take(), step.batteryChanges);
    }
}

// The model is destroyed while its read is pending; finishing the read and delivering posted
// events afterwards must not crash, and reaching SUCCEED is the check.
TEST_F(DiagnosticsModelTest, ALoadStillRunningWhenTheModelGoesIsHarmless)
{
    PendingReads pending;
    {
        DiagnosticsModel model(pending.readers());
        model.load();
    }
    pending.finish(0, {disk("Late", "Verified", 1, true)});
    QCoreApplication::sendPostedEvents();
    SUCCEED();
}

// In each look and each state the screen must load without warnings. Appearing must start exactly
// one load, and the refresh button must start a second. The "loaded" state includes a failing
// disk, an unsupported disk and a name with angle brackets.
TEST(DiagnosticsScreenTest, EveryStateLoadsWithoutWarningsInEveryLook)
{
    BatteryInfo full = battery(76);
    full.isPluggedIn = true;
    full.healthPercent = 88;
    full.cycleCount = 312;
    full.condition = QStringLiteral("Normal");
    full.temperatureC = 31.46;
    const QList<DiskHealth> disks = {
        disk("Samsung SSD 980 PRO 1TB", "Verified", 1'000'204'886'016, true),
        disk("<b>WDC WD40EFRX</b>", "Failing", 4'000'787'030'016, false),
        disk("SanDisk Ultra USB 3.0", "Not Supported", 30'752'000'000, false),
    };
    const struct {
        const char *name;
        QList<DiskHealth> disks;
        std::optional<BatteryInfo> battery;
        bool finish;
    } states[] = {
        {"loading", {}, std::nullopt, false},
        {"loaded", disks, full, true},
        {"nodisk", {}, std::nullopt, true},
    };
    for (const auto &look : Nimbral::Test::screenLooks()) {
        look.apply();
        for (const auto &state : states) {
            SCOPED_TRACE(std::string(state.name) + look.suffix.toStdString());
            PendingReads pending;
            Nimbral::Test::WarningCollector warnings;
            auto *vm = new DiagnosticsModel(pending.readers(state.battery));
            Nimbral::Test::Scene scene = Nimbral::Test::showScreen(
                QStringLiteral("DiagnosticsView.qml"), {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 800);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            // Parenting the model to the scene root means disposing the scene deletes it.
            vm->setParent(scene.root);
            ASSERT_EQ(pending.reads.size(), 1) << "appearing starts one load";
            if (state.finish) {
                QSignalSpy applied(vm, &DiagnosticsModel::loadingChanged);
                pending.finish(0, state.disks);
                ASSERT_TRUE(applied.wait(20000));
                // Loaded: nothing turns any more once the rows are in.
                ASSERT_TRUE(Nimbral::Test::waitUntilStill(scene.window.get()));
            }
            Nimbral::Test::grab(scene.window.get(),
                                QStringLiteral("diagnostics-%1%2.png").arg(state.name, look.suffix));
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
            auto *refresh = scene.root->findChild<QObject *>(QStringLiteral("refreshButton"));
            ASSERT_TRUE(refresh);
            QMetaObject::invokeMethod(refresh, "clicked");
            EXPECT_EQ(pending.reads.size(), 2) << "refresh starts another load";
            // Finishes every read still pending, starting at 1 when the first one was already
            // finished, before the scene is disposed.
            for (qsizetype i = state.finish ? 1 : 0; i < pending.reads.size(); ++i)
                pending.finish(int(i), {});
            Nimbral::Test::dispose(scene);
        }
    }
    // Sets the first look back for any test that runs after this one.
    Nimbral::Test::screenLooks().first().apply();
}

// Diagnostics by keys: each disk and the battery are Tab stops that read
// their figures, and Refresh, which changes them away from the keys, says
// once that they were read again, when they are in (not as it starts).
TEST(DiagnosticsScreenTest, DisksAndBatteryAreTabStopsAndARefreshIsSaidOnceItsFiguresAreIn)
{
    // Turns accessibility on so that items have interfaces whose name and description can be read.
    QAccessible::setActive(true);
    BatteryInfo full = battery(76);
    full.healthPercent = 88;
    full.cycleCount = 312;
    const QList<DiskHealth> disks = {
        disk("Samsung SSD 980 PRO 1TB", "Verified", 1'000'204'886'016, true),
        disk("WDC WD40EFRX", "Failing", 4'000'787'030'016, false),
    };
    PendingReads pending;
    Nimbral::Test::WarningCollector warnings;
    auto *vm = new DiagnosticsModel(pending.readers(full));
    Nimbral::Test::Scene scene = Nimbral::Test::showScreen(
        QStringLiteral("DiagnosticsView.qml"), {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 800);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    vm->setParent(scene.root);
    QSignalSpy applied(vm, &DiagnosticsModel::loadingChanged);
    pending.finish(0, disks);
    ASSERT_TRUE(applied.wait(Nimbral::Test::kHangGuardMs));

    // Spoken text is the accessible name and description joined by a newline; it is empty when the
    // item has no interface.
    const auto said = [](QQuickItem *item) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        return iface ? iface->text(QAccessible::Name) + QLatin1Char('\n') + iface->text(QAccessible::Description)
                     : QString();
    };
    // Each card of a disk: its name, size and kind, badge and status.
    QList<QQuickItem *> diskCards;
    // Walks the whole item tree; a visible item that has both a detail and a badge property is
    // taken to be a disk card.
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->property("detail").isValid() && item->property("badge").isValid() && item->isVisible())
            diskCards << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(scene.root);
    ASSERT_EQ(diskCards.size(), disks.size());
    for (QQuickItem *card : diskCards) {
        SCOPED_TRACE(card->property("name").toString().toStdString());
        EXPECT_TRUE(card->activeFocusOnTab()) << "a disk Tab passes by";
        const QString heard = said(card);
        for (const char *field : {"name", "detail", "badge", "status"})
            EXPECT_TRUE(heard.contains(card->property(field).toString())) << field << ": " << heard.toStdString();
    }
    auto *batteryCard = scene.root->findChild<QQuickItem *>(QStringLiteral("batteryCard"));
    ASSERT_TRUE(batteryCard);
    EXPECT_TRUE(batteryCard->activeFocusOnTab()) << "the battery Tab passes by";
    const QVariantList rows = DiagnosticsModel::batteryRows(full);
    ASSERT_FALSE(rows.isEmpty());
    // Every battery row value the model builds must be found in the battery card's spoken text.
    for (const QVariant &row : rows) {
        const QString value = row.toMap().value(QStringLiteral("value")).toString();
        EXPECT_TRUE(said(batteryCard).contains(value)) << value.toStdString() << " in " << said(batteryCard).toStdString();
    }

    // A refresh is said once, as its figures are in.
    auto *announcement = scene.root->findChild<QQuickItem *>(QStringLiteral("diagnosticsRefreshed"));
    ASSERT_TRUE(announcement);
    QStringList notes;
    // Records the text each time the announcement becomes visible, so both a premature note and a
    // repeated note would be caught.
    QObject::connect(announcement, &QQuickItem::visibleChanged, scene.root, [&] {
        if (announcement->isVisible())
            notes << announcement->property("text").toString();
    });
    auto *refresh = scene.root->findChild<QObject *>(QStringLiteral("refreshButton"));
    ASSERT_TRUE(refresh);
    QMetaObject::invokeMethod(refresh, "clicked");
    ASSERT_EQ(pending.reads.size(), 2);
    // Lets any announcement made as the refresh starts come through before checking that none was
    // made.
    QCoreApplication::processEvents();
    EXPECT_TRUE(notes.isEmpty()) << "said before the figures are in: " << notes.join('|').toStdString();
    pending.finish(1, disks);
    // The note must arrive once the read ends, and after the window settles there must be exactly
    // one note, the localized "diag.refreshed" text.
    ASSERT_TRUE(Nimbral::Test::waitUntil([&] { return !notes.isEmpty(); }, Nimbral::Test::kHangGuardMs));
    ASSERT_TRUE(Nimbral::Test::waitUntilStill(scene.window.get()));
    EXPECT_EQ(notes, QStringList{Localizer::shared().L(QStringLiteral("diag.refreshed"))});
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    Nimbral::Test::dispose(scene);
}

} // namespace
} // namespace Nimbral
