/*
 * Builds each store over its own throwaway file, sometimes hand-written first, then checks what
 * the store reads back, what it writes to disk, which signals it sends and in what order, and when
 * an automatic clean falls due. freshPath hands out a new path from one counter shared by every
 * test in the program, and writeDefaults fills such a path before a store is built on it, since
 * each store here reads its file when constructed. fileText and fileHasLine read the file
 * directly, so a passing check means the value really reached disk. CleanSchedule's word and
 * interval table is checked first, because the due-time cases rely on it.
 */
#include "Models/CleanSchedule.h"
#include "Support/SettingsStore.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

#include <functional>
#include <limits>

using namespace Nimbral;
using Nimbral::Test::TestEnvironment;

namespace {

// A new defaults file for every store a test builds, so no case sees another's values.
QString freshPath()
{
    // Shared by every test in the program, so the first call gives Nimbral-1.conf, the next
    // Nimbral-2.conf, and no two stores in one run share a file.
    static int serial = 0;
    const QString dir = TestEnvironment::outside() + QStringLiteral("/defaults");
    // Made before the path is handed out, so a store that writes finds its folder; the result is
    // not checked.
    QDir().mkpath(dir);
    return dir + QStringLiteral("/Nimbral-%1.conf").arg(++serial);
}

// Writes a defaults file by hand, the way a user or an older build might have left it.
QString writeDefaults(const QStringList &lines)
{
    const QString path = freshPath();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Every file begins with a [General] header, so writeDefaults({"aiModel=42"}) leaves exactly
    // two lines: "[General]" and "aiModel=42".
    file.write("[General]\n");
    for (const QString &line : lines)
        file.write(line.toUtf8() + '\n');
    // QFile closes when it goes out of scope on return, so the text is flushed before the caller
    // builds a store on the path.
    return path;
}

// What is on disk, read past any in-process cache.
QString fileText(const QString &path)
{
    QFile file(path);
    // A missing file reads as empty text, so fileHasLine is false for a store that has written
    // nothing, rather than the test failing here.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool fileHasLine(const QString &path, const QString &line)
{
    // Whole-line match only: "aiModel=m" does not match a line "aiModel=mm", nor one ending in a
    // carriage return.
    return fileText(path).split(QLatin1Char('\n')).contains(line);
}

} // namespace

TEST(CleanScheduleTest, RawValuesAndIntervals)
{
    struct Case {
        CleanSchedule schedule;
        const char *raw;
        std::optional<qint64> interval;
    };
    // The rows must follow allCleanSchedules' order. The intervals are in seconds: 86,400 is 24 ×
    // 3,600, 604,800 is 7 × 86,400, and monthly is a fixed 30 × 86,400 = 2,592,000. Off has no
    // interval at all.
    const Case cases[] = {
        {CleanSchedule::off, "off", std::nullopt},
        {CleanSchedule::daily, "daily", 86'400},
        {CleanSchedule::weekly, "weekly", 604'800},
        {CleanSchedule::monthly, "monthly", 2'592'000},
    };
    // Checked first, and as an assertion, so the indexed reads in the loop cannot run past either
    // list.
    ASSERT_EQ(allCleanSchedules().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(allCleanSchedules()[qsizetype(i)], c.schedule);
        EXPECT_EQ(toString(c.schedule), QLatin1String(c.raw));
        EXPECT_EQ(cleanScheduleFromString(QLatin1String(c.raw)), c.schedule);
        EXPECT_EQ(intervalSeconds(c.schedule), c.interval) << c.raw;
    }
    // Parsing is exact: a different case, a leading space, the empty word or a mere prefix all
    // give no schedule.
    for (const char *bad : {"Daily", "OFF", " weekly", "", "month"})
        EXPECT_FALSE(cleanScheduleFromString(QLatin1String(bad)).has_value()) << bad;
}

TEST(SettingsStoreTest, EmptyStoreGivesEveryDefault)
{
    const QString path = freshPath();
    // The path does not exist yet, so every getter below falls back to its default.
    const SettingsStore store(path);
    EXPECT_TRUE(store.alertsEnabled());
    EXPECT_DOUBLE_EQ(store.diskAlertThreshold(), 0.9);
    EXPECT_TRUE(store.memoryAlertEnabled());
    EXPECT_EQ(store.schedule(), CleanSchedule::off);
    EXPECT_EQ(store.scheduleRaw(), QStringLiteral("off"));
    EXPECT_FALSE(store.lastAutoClean().has_value());
    EXPECT_FALSE(store.lastAutoCleanMoment().isValid());
    EXPECT_EQ(store.totalFreedAllTime(), 0);
    EXPECT_EQ(store.autoCleanCount(), 0);
    EXPECT_FALSE(store.aiEnabled());
    EXPECT_FALSE(store.aiConsent());
    EXPECT_TRUE(store.aiRedactSensitive());
    EXPECT_EQ(store.aiProviderRaw(), QStringLiteral("anthropic"));
    EXPECT_EQ(store.aiModel(), QString());
    EXPECT_EQ(store.aiBaseURL(), QString());
    EXPECT_EQ(store.colorThemeRaw(), QStringLiteral("aqua"));
    // Not due, because the default schedule is off even though no run was ever stamped.
    EXPECT_FALSE(store.isAutoCleanDue());
    // Reading alone writes nothing.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(SettingsStoreTest, SharedStoreLivesInTheUsersConfigFolder)
{
    SettingsStore &store = SettingsStore::shared();
    // shared() returns the same object on every call, and its file sits under the sandbox home, so
    // writing through it here touches nothing of the real user's.
    EXPECT_EQ(&store, &SettingsStore::shared());
    EXPECT_EQ(store.defaultsFilePath(), TestEnvironment::home() + QStringLiteral("/.config/Nimbral/Nimbral.conf"));
    store.setAiModel(QStringLiteral("m"));
    EXPECT_TRUE(fileHasLine(store.defaultsFilePath(), QStringLiteral("aiModel=m")));
}

// A stored value of the wrong kind reads as the default, never as a
// coerced value (any non-empty word would otherwise switch a setting on).
TEST(SettingsStoreTest, StoredValuesAreReadStrictlyByKind)
{
    struct Case {
        const char *line;
        std::function<bool(const SettingsStore &)> check;
    };
    // Converts milliseconds to the optional date the getter returns; "1700000000.25" seconds is
    // 1,700,000,000,250 ms.
    const auto date = [](qint64 ms) { return std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(ms)); };
    // Booleans accept only true/false words ("1" and "yes" fall back), yet "False" with a capital
    // reads as false, while "Weekly" falls back to off. Numbers: 12.9 truncates to 12, 1.5e+12
    // becomes 1,500,000,000,000, and 1e300 or nan fall back. A lastAutoClean of 0 or below is no
    // run.
    const Case cases[] = {
        {"alertsEnabled=false", [](auto &s) { return !s.alertsEnabled(); }},
        {"alertsEnabled=abc", [](auto &s) { return s.alertsEnabled(); }},
        {"alertsEnabled=", [](auto &s) { return s.alertsEnabled(); }},
        {"aiEnabled=abc", [](auto &s) { return !s.aiEnabled(); }},
        {"aiEnabled=1", [](auto &s) { return !s.aiEnabled(); }},
        {"aiEnabled=true", [](auto &s) { return s.aiEnabled(); }},
        {"aiConsent=yes", [](auto &s) { return !s.aiConsent(); }},
        {"aiRedactSensitive=False", [](auto &s) { return !s.aiRedactSensitive(); }},
        {"memoryAlertEnabled=0.5", [](auto &s) { return s.memoryAlertEnabled(); }},
        {"diskAlertThreshold=0.75", [](auto &s) { return s.diskAlertThreshold() == 0.75; }},
        {"diskAlertThreshold=abc", [](auto &s) { return s.diskAlertThreshold() == 0.9; }},
        {"diskAlertThreshold=nan", [](auto &s) { return s.diskAlertThreshold() == 0.9; }},
        {"diskAlertThreshold=inf", [](auto &s) { return s.diskAlertThreshold() == 0.9; }},
        {"diskAlertThreshold=true", [](auto &s) { return s.diskAlertThreshold() == 0.9; }},
        {"cleanSchedule=weekly", [](auto &s) { return s.schedule() == CleanSchedule::weekly; }},
        {"cleanSchedule=Weekly", [](auto &s) { return s.schedule() == CleanSchedule::off; }},
        {"cleanSchedule=hourly", [](auto &s) { return s.schedule() == CleanSchedule::off; }},
        {"lastAutoClean=0", [](auto &s) { return !s.lastAutoClean(); }},
        {"lastAutoClean=-5", [](auto &s) { return !s.lastAutoClean(); }},
        {"lastAutoClean=abc", [](auto &s) { return !s.lastAutoClean(); }},
        {"lastAutoClean=1e300", [](auto &s) { return !s.lastAutoClean(); }},
        {"lastAutoClean=1700000000.25", [&](auto &s) { return s.lastAutoClean() == date(1'700'000'000'250); }},
        {"totalFreedAllTime=1.5e+12", [](auto &s) { return s.totalFreedAllTime() == 1'500'000'000'000; }},
        {"totalFreedAllTime=12.9", [](auto &s) { return s.totalFreedAllTime() == 12; }},
        {"totalFreedAllTime=1e300", [](auto &s) { return s.totalFreedAllTime() == 0; }},
        {"totalFreedAllTime=abc", [](auto &s) { return s.totalFreedAllTime() == 0; }},
        {"autoCleanCount=3", [](auto &s) { return s.autoCleanCount() == 3; }},
        {"autoCleanCount=many", [](auto &s) { return s.autoCleanCount() == 0; }},
        {"aiProvider=openai", [](auto &s) { return s.aiProviderRaw() == QStringLiteral("openai"); }},
        {"aiModel=42", [](auto &s) { return s.aiModel() == QStringLiteral("42"); }},
        {"colorTheme=nosuchtheme", [](auto &s) { return s.colorThemeRaw() == QStringLiteral("nosuchtheme"); }},
    };
    for (const Case &c : cases) {
        // Each line gets its own new file, so no earlier case's value can make a later one pass.
        const SettingsStore store(writeDefaults({QString::fromLatin1(c.line)}));
        EXPECT_TRUE(c.check(store)) << c.line;
    }
}

// Each set is on disk when it returns, under the fixed key and in the stored
// form, and a store opened later reads the same value back.
TEST(SettingsStoreTest, EverySetIsWrittenThroughAndRoundTrips)
{
    struct Case {
        std::function<void(SettingsStore &)> set;
        const char *storedLine;
        std::function<bool(const SettingsStore &)> reread;
    };
    // Each row holds a setter, the exact line it must leave in the file, and a getter check that
    // must hold both in the same store and in one opened afterwards.
    const Case cases[] = {
        {[](auto &s) { s.setAlertsEnabled(false); }, "alertsEnabled=false", [](auto &s) { return !s.alertsEnabled(); }},
        {[](auto &s) { s.setDiskAlertThreshold(0.85); }, "diskAlertThreshold=0.85",
         [](auto &s) { return s.diskAlertThreshold() == 0.85; }},
        {[](auto &s) { s.setMemoryAlertEnabled(false); }, "memoryAlertEnabled=false",
         [](auto &s) { return !s.memoryAlertEnabled(); }},
        {[](auto &s) { s.setSchedule(CleanSchedule::daily); }, "cleanSchedule=daily",
         [](auto &s) { return s.schedule() == CleanSchedule::daily; }},
        {[](auto &s) { s.setScheduleRaw(QStringLiteral("monthly")); }, "cleanSchedule=monthly",
         [](auto &s) { return s.schedule() == CleanSchedule::monthly; }},
        {[](auto &s) { s.setAiEnabled(true); }, "aiEnabled=true", [](auto &s) { return s.aiEnabled(); }},
        {[](auto &s) { s.setAiConsent(true); }, "aiConsent=true", [](auto &s) { return s.aiConsent(); }},
        {[](auto &s) { s.setAiRedactSensitive(false); }, "aiRedactSensitive=false",
         [](auto &s) { return !s.aiRedactSensitive(); }},
        {[](auto &s) { s.setAiProviderRaw(QStringLiteral("gemini")); }, "aiProvider=gemini",
         [](auto &s) { return s.aiProviderRaw() == QStringLiteral("gemini"); }},
        {[](auto &s) { s.setAiModel(QStringLiteral("claude-x")); }, "aiModel=claude-x",
         [](auto &s) { return s.aiModel() == QStringLiteral("claude-x"); }},
        {[](auto &s) { s.setAiBaseURL(QStringLiteral("http://127.0.0.1:8080/v1")); }, "aiBaseURL=http://127.0.0.1:8080/v1",
         [](auto &s) { return s.aiBaseURL() == QStringLiteral("http://127.0.0.1:8080/v1"); }},
        // Text that looks like another kind stays text.
        {[](auto &s) { s.setAiModel(QStringLiteral("true")); }, "aiModel=true",
         [](auto &s) { return s.aiModel() == QStringLiteral("true"); }},
        {[](auto &s) { s.setColorThemeRaw(QStringLiteral("mint")); }, "colorTheme=mint",
         [](auto &s) { return s.colorThemeRaw() == QStringLiteral("mint"); }},
        // The store does not validate: an unknown theme word is kept.
        {[](auto &s) { s.setColorThemeRaw(QStringLiteral("sepia")); }, "colorTheme=sepia",
         [](auto &s) { return s.colorThemeRaw() == QStringLiteral("sepia"); }},
        // A value equal to the default is still written.
        {[](auto &s) { s.setAlertsEnabled(true); }, "alertsEnabled=true", [](auto &s) { return s.alertsEnabled(); }},
    };
    for (const Case &c : cases) {
        const QString path = freshPath();
        {
            SettingsStore store(path);
            c.set(store);
            // Checked while the store is still alive, so the line must be written by the setter
            // itself, not when the store is destroyed.
            EXPECT_TRUE(fileHasLine(path, QString::fromLatin1(c.storedLine))) << c.storedLine << "\n" << fileText(path).toStdString();
            EXPECT_TRUE(c.reread(store)) << c.storedLine;
        }
        // The inner scope has already destroyed the first store, so this reread comes from disk
        // alone.
        const SettingsStore reopened(path);
        EXPECT_TRUE(c.reread(reopened)) << c.storedLine;
    }
}

TEST(SettingsStoreTest, UnknownScheduleWordIsIgnored)
{
    const QString path = freshPath();
    SettingsStore store(path);
    store.setSchedule(CleanSchedule::weekly);
    // "hourly" is not a schedule word, so the call changes neither the value in memory nor the
    // file.
    store.setScheduleRaw(QStringLiteral("hourly"));
    EXPECT_EQ(store.schedule(), CleanSchedule::weekly);
    EXPECT_TRUE(fileHasLine(path, QStringLiteral("cleanSchedule=weekly")));
}

TEST(SettingsStoreTest, ObserversAreToldOnlyOfRealChanges)
{
    SettingsStore store(freshPath());
    QSignalSpy alerts(&store, &SettingsStore::alertsEnabledChanged);
    QSignalSpy model(&store, &SettingsStore::aiModelChanged);
    // Equal to the default of an empty store, so no signal fires, although the round-trip test
    // shows such a set is still written to disk.
    store.setAlertsEnabled(true); // the default
    store.setAiModel(QString());
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_EQ(model.count(), 0);
    store.setAlertsEnabled(false);
    store.setAiModel(QStringLiteral("m"));
    EXPECT_EQ(alerts.count(), 1);
    // One signal each, since both values now differ from the old ones.
    EXPECT_EQ(model.count(), 1);
}

// The theme follows `colorThemeSelected`; it must arrive before the property's
// own change signal so nothing redraws with the old palette. It fires on every
// set, unknown words included (they mean the default palette).
TEST(SettingsStoreTest, ThemeSelectionIsAnnouncedBeforeTheSettingChanges)
{
    const QString path = freshPath();
    SettingsStore store(path);
    QStringList events;
    QObject::connect(&store, &SettingsStore::colorThemeSelected,
                     [&](const QString &raw) { events << QStringLiteral("selected:") + raw; });
    QObject::connect(&store, &SettingsStore::colorThemeRawChanged, [&] {
        // The file already holds the new word when observers hear of it.
        events << QStringLiteral("changed:") + store.colorThemeRaw()
                      + (fileHasLine(path, QStringLiteral("colorTheme=") + store.colorThemeRaw())
                             ? QStringLiteral(":written")
                             : QStringLiteral(":unwritten"));
    });
    // Expected: selected then changed. The repeat gives only "selected:mint", because the value is
    // unchanged, and "nonsense" gives both again.
    store.setColorThemeRaw(QStringLiteral("mint"));
    store.setColorThemeRaw(QStringLiteral("mint"));
    store.setColorThemeRaw(QStringLiteral("nonsense"));
    EXPECT_EQ(events, (QStringList{"selected:mint", "changed:mint:written", "selected:mint", "selected:nonsense",
                                   "changed:nonsense:written"}));
}

TEST(SettingsStoreTest, AutoCleanIsDueOnceTheIntervalHasFullyPassed)
{
    // The stored last run, 1,700,000,000,000 ms after the epoch; each case's "now" is this plus
    // elapsedMs.
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    struct Case {
        const char *schedule;
        std::optional<double> lastSeconds; // stored "lastAutoClean"
        qint64 elapsedMs;                  // now - last
        bool due;
    };
    const double lastSeconds = 1'700'000'000.0;
    const Case cases[] = {
        {"off", std::nullopt, 0, false},
        {"off", lastSeconds, qint64(400) * 86'400'000, false},
        {"daily", std::nullopt, 0, true},
        {"monthly", std::nullopt, 0, true},
        {"daily", lastSeconds, 86'399'000, false},
        {"daily", lastSeconds, 86'399'999, false},
        {"daily", lastSeconds, 86'400'000, true},
        {"weekly", lastSeconds, 604'799'000, false},
        {"weekly", lastSeconds, 604'800'000, true},
        {"monthly", lastSeconds, 2'591'999'000, false},
        {"monthly", lastSeconds, 2'592'000'000, true},
        // A last run in the future (clock set back) is not due.
        {"daily", lastSeconds, -10'000, false},
        // A stored 0 is no run at all.
        {"weekly", 0.0, 0, true},
    };
    for (const Case &c : cases) {
        QStringList lines{QStringLiteral("cleanSchedule=") + QLatin1String(c.schedule)};
        if (c.lastSeconds)
            lines << QStringLiteral("lastAutoClean=") + QString::number(*c.lastSeconds, 'f', 3);
        const SettingsStore store(writeDefaults(lines));
        // The boundary counts as due: for daily, 86,399,999 ms is 1 ms short of 86,400 s and is
        // not due, while 86,400,000 is. With no stored run, any schedule but off is due at once.
        EXPECT_EQ(store.isAutoCleanDueAt(last.addMSecs(c.elapsedMs)), c.due)
            << c.schedule << " elapsed ms " << c.elapsedMs;
    }
}

TEST(SettingsStoreTest, MarkingARunStampsAndCountsIt)
{
    // A daily schedule with no last run, so the store starts out due, with a count of 4 that two
    // marks must raise to 6.
    const QString path = writeDefaults({QStringLiteral("cleanSchedule=daily"), QStringLiteral("autoCleanCount=4"),
                                        QStringLiteral("totalFreedAllTime=77")});
    SettingsStore store(path);
    EXPECT_TRUE(store.isAutoCleanDue());
    QSignalSpy count(&store, &SettingsStore::autoCleanCountChanged);
    QSignalSpy stamp(&store, &SettingsStore::lastAutoCleanChanged);

    store.markAutoCleanRun();
    const QDateTime firstStamp = *store.lastAutoClean();
    // The second mark falls between these two clock readings, which bounds the stamp it leaves.
    const QDateTime before = QDateTime::currentDateTime();
    store.markAutoCleanRun();
    const QDateTime after = QDateTime::currentDateTime();

    EXPECT_EQ(store.autoCleanCount(), 6);
    EXPECT_EQ(count.count(), 2);
    EXPECT_EQ(stamp.count(), 2);
    ASSERT_TRUE(store.lastAutoClean().has_value());
    EXPECT_LE(firstStamp, *store.lastAutoClean());
    EXPECT_LE(before, *store.lastAutoClean());
    EXPECT_GE(after, *store.lastAutoClean());
    // Just stamped, and daily needs a full 86,400 s before the next run.
    EXPECT_FALSE(store.isAutoCleanDue());
    // Marking a run counts and stamps it but leaves the freed total at 77.
    EXPECT_EQ(store.totalFreedAllTime(), 77);
    EXPECT_TRUE(fileHasLine(path, QStringLiteral("autoCleanCount=6")));

    const SettingsStore reopened(path);
    EXPECT_EQ(reopened.autoCleanCount(), 6);
    // Equal to the millisecond, so the stored stamp keeps the fraction of a second.
    EXPECT_EQ(reopened.lastAutoClean(), store.lastAutoClean()); // fractions of a second kept
}

TEST(SettingsStoreTest, RecordFreedAddsOnlyPositiveAmounts)
{
    struct Case {
        qint64 start;
        qint64 bytes;
        qint64 total;
        bool written;
    };
    // Zero, negative and the smallest qint64 are all ignored, with no signal and no write; only
    // positive amounts add, e.g. 100 + 1 = 101.
    const Case cases[] = {
        {100, 0, 100, false},
        {100, -5, 100, false},
        {100, std::numeric_limits<qint64>::min(), 100, false},
        {100, 1, 101, true},
        {0, 4'096, 4'096, true},
    };
    for (const Case &c : cases) {
        const QString path = freshPath();
        SettingsStore store(path);
        // With start 0 nothing is recorded first, so the file is still absent and `before` is
        // empty text.
        if (c.start > 0)
            store.recordFreed(c.start);
        const QString before = fileText(path);
        QSignalSpy spy(&store, &SettingsStore::totalFreedAllTimeChanged);
        store.recordFreed(c.bytes);
        EXPECT_EQ(store.totalFreedAllTime(), c.total) << c.bytes;
        EXPECT_EQ(spy.count(), c.written ? 1 : 0) << c.bytes;
        // The file changes exactly when an amount was added.
        EXPECT_EQ(fileText(path) != before, c.written) << c.bytes;
        EXPECT_EQ(SettingsStore(path).totalFreedAllTime(), c.total) << c.bytes;
        // recordFreed touches neither the run count nor the last-run stamp.
        EXPECT_EQ(store.autoCleanCount(), 0);
        EXPECT_FALSE(store.lastAutoClean().has_value());
    }
}

TEST(SettingsStoreTest, AllTimeTotalSaturatesInsteadOfWrapping)
{
    SettingsStore store(freshPath());
    const qint64 max = std::numeric_limits<qint64>::max();
    store.recordFreed(max - 10);
    // (max − 10) + 100 would overflow qint64; the total stops at max instead of wrapping to a
    // negative number.
    store.recordFreed(100);
    EXPECT_EQ(store.totalFreedAllTime(), max);
}

TEST(SettingsStoreTest, AChangeThatCannotBeWrittenSaysSo)
{
    // Resets the sandbox so the blocker below starts with nothing in its way.
    TestEnvironment::reset();
    // A file where the settings folder should be: no write can reach it,
    // whoever runs the test (the superuser included).
    const QString blocker = TestEnvironment::outside() + QStringLiteral("/not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The store's folder is an existing plain file, so the folder can never be made and every
    // write fails.
    SettingsStore blocked(blocker + QStringLiteral("/Nimbral.conf"));
    QSignalSpy saved(&blocked, &SettingsStore::savedChanged);
    EXPECT_TRUE(blocked.isSaved()) << "nothing was asked yet";
    blocked.setAlertsEnabled(false);
    // The failed write turns isSaved false, yet the getter below still returns the new value.
    EXPECT_FALSE(blocked.isSaved());
    EXPECT_FALSE(blocked.alertsEnabled()) << "the change holds for this run";
    EXPECT_EQ(saved.count(), 1);
    blocked.setColorThemeRaw(QStringLiteral("mint"));
    EXPECT_EQ(saved.count(), 1) << "said once, not on every change";

    // Even when the folder can be made later, the changes that were not
    // written are not on disk, so the store keeps saying so.
    ASSERT_TRUE(QFile::remove(blocker));
    // A real folder now exists where the file was, so later writes could succeed.
    ASSERT_TRUE(QDir().mkpath(blocker));
    blocked.setMemoryAlertEnabled(false);
    // Still unsaved: the earlier changes never reached disk, so one later success does not clear
    // the flag.
    EXPECT_FALSE(blocked.isSaved());

    SettingsStore fine(freshPath());
    // A store on an ordinary fresh path stays saved after a write.
    fine.setAlertsEnabled(false);
    EXPECT_TRUE(fine.isSaved());
}
