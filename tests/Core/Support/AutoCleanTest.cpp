#include "Support/AutoClean.h"
#include "Support/ByteFormatter.h"
#include "Support/Localizer.h"
#include "Support/NotificationManager.h"
#include "Support/SettingsStore.h"

#include "FakeNotificationService.h"
#include "FixtureTree.h"
#include "PrivateBus.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFutureWatcher>
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace Nimbral;
using Nimbral::Test::FakeNotificationService;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::PrivateBus;
using Nimbral::Test::TestEnvironment;

namespace {

class AutoCleanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        TestEnvironment::reset();
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(service.registerOn(bus.connect(QStringLiteral("service"))));
    }

    // A store with the given schedule and last run (seconds ago; none when absent).
    std::unique_ptr<SettingsStore> store(const char *schedule, std::optional<qint64> lastRunSecondsAgo)
    {
        const QString path = TestEnvironment::outside() + QStringLiteral("/settings-%1.conf").arg(++serial);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\ncleanSchedule=" + QByteArray(schedule) + "\nautoCleanCount=3\n");
        if (lastRunSecondsAgo) {
            const double last = QDateTime::currentDateTime().addSecs(-*lastRunSecondsAgo).toMSecsSinceEpoch() / 1000.0;
            file.write("lastAutoClean=" + QByteArray::number(last, 'f', 3) + "\n");
        }
        file.close();
        return std::make_unique<SettingsStore>(path);
    }

    // Runs the auto-clean and waits for it to end, bookkeeping included.
    void run(SettingsStore &settings) { wait(AutoClean::runIfDue(settings, notifications)); }

    // The run ends on the main thread, so this waits in the event loop.
    static void wait(const QFuture<void> &done)
    {
        QFutureWatcher<void> watcher;
        QSignalSpy finished(&watcher, &QFutureWatcher<void>::finished);
        watcher.setFuture(done);
        if (!watcher.isFinished()) {
            ASSERT_TRUE(finished.wait(60'000));
        }
    }

    // "<title> | <body>" of what was posted since the last call.
    QStringList posted()
    {
        notifications.notify(QStringLiteral("marker"), FakeNotificationService::markerSummary(), QString(), 0);
        QStringList result;
        for (const Nimbral::Test::ReceivedNotification &n : service.collect())
            result << n.summary + QStringLiteral(" | ") + n.body;
        return result;
    }

    PrivateBus bus;
    FakeNotificationService service;
    NotificationManager notifications{bus.connect(QStringLiteral("client"))};
    FixtureTree home{TestEnvironment::home()};
    FixtureTree tmp{TestEnvironment::tmp()};
    int serial = 0;
};

} // namespace

TEST_F(AutoCleanTest, RunsOnlyWhenDue)
{
    struct Case {
        const char *schedule;
        std::optional<qint64> lastRunSecondsAgo;
        bool runs;
    };
    const Case cases[] = {
        {"off", std::nullopt, false},
        {"off", 400 * 86'400, false},
        {"daily", std::nullopt, true},
        {"daily", 86'000, false},
        {"daily", 86'400, true},
        {"weekly", 6 * 86'400, false},
        {"monthly", 31 * 86'400, true},
    };
    for (const Case &c : cases) {
        home.file(QStringLiteral(".cache/app/blob"), 10'000);
        const std::unique_ptr<SettingsStore> settings = store(c.schedule, c.lastRunSecondsAgo);
        const std::optional<QDateTime> lastBefore = settings->lastAutoClean();
        run(*settings);
        EXPECT_EQ(settings->autoCleanCount(), c.runs ? 4 : 3) << c.schedule;
        EXPECT_EQ(home.exists(QStringLiteral(".cache/app/blob")), !c.runs) << c.schedule;
        if (c.runs) {
            ASSERT_TRUE(settings->lastAutoClean().has_value());
            EXPECT_LE(settings->lastAutoClean()->secsTo(QDateTime::currentDateTime()), 60);
        } else {
            EXPECT_EQ(settings->lastAutoClean(), lastBefore) << c.schedule;
            EXPECT_EQ(settings->totalFreedAllTime(), 0);
        }
        EXPECT_EQ(posted().size(), c.runs ? 1 : 0) << c.schedule;
        TestEnvironment::reset();
    }
}

// A run that finds nothing is still counted and stamped, so the next waits
// for the full interval, but it records and announces nothing.
TEST_F(AutoCleanTest, NothingFoundIsCountedButSilent)
{
    const std::unique_ptr<SettingsStore> settings = store("daily", std::nullopt);
    run(*settings);
    EXPECT_EQ(settings->autoCleanCount(), 4);
    EXPECT_TRUE(settings->lastAutoClean().has_value());
    EXPECT_FALSE(settings->isAutoCleanDue());
    EXPECT_EQ(settings->totalFreedAllTime(), 0);
    EXPECT_EQ(posted(), QStringList());
}

// Only the four safe kinds are cleaned, everything they found, selected or
// not; the freed total is recorded and announced once per run, never throttled.
TEST_F(AutoCleanTest, CleansTheFourKindsRecordsAndNotifies)
{
    home.file(QStringLiteral(".cache/some-app/data.bin"), 40'000);
    home.file(QStringLiteral("Library/Caches/com.example.app/cache.db"), 20'000);
    home.file(QStringLiteral(".local/share/Trash/files/old-report.pdf"), 30'000);
    home.fileWithContent(QStringLiteral(".local/share/Trash/info/old-report.pdf.trashinfo"),
                         "[Trash Info]\nPath=/somewhere/old-report.pdf\nDeletionDate=2020-01-01T00:00:00\n");
    tmp.file(QStringLiteral("scratch.tmp"), 5'000);
    // Never auto-cleaned, however old or large.
    const QDateTime longAgo = QDateTime::currentDateTime().addYears(-3);
    home.file(QStringLiteral("Downloads/installer.iso"), 50'000, longAgo);
    home.file(QStringLiteral(".cache/google-chrome/Default/Cache/entry"), 25'000);
    home.file(QStringLiteral("Library/Developer/Xcode/DerivedData/App-x/build.o"), 25'000);

    const std::unique_ptr<SettingsStore> settings = store("weekly", std::nullopt);
    run(*settings);

    for (const char *gone : {".cache/some-app", "Library/Caches/com.example.app", ".local/share/Trash/files/old-report.pdf",
                             ".local/share/Trash/info/old-report.pdf.trashinfo"})
        EXPECT_FALSE(home.exists(QString::fromLatin1(gone))) << gone;
    EXPECT_FALSE(tmp.exists(QStringLiteral("scratch.tmp")));
    for (const char *kept : {"Downloads/installer.iso", ".cache/google-chrome/Default/Cache/entry",
                             "Library/Developer/Xcode/DerivedData/App-x/build.o"})
        EXPECT_TRUE(home.exists(QString::fromLatin1(kept))) << kept;

    // Allocated sizes: at least the bytes written. The report already in the
    // Trash left the disk; the 60 KB of caches only moved to the Trash and
    // are not counted as reclaimed.
    const qint64 freed = settings->totalFreedAllTime();
    EXPECT_GE(freed, 30'000);
    EXPECT_LT(freed, 60'000);
    EXPECT_EQ(settings->autoCleanCount(), 4);
    // The report already in the Trash went for good; the caches only moved there.
    const QStringList notes = posted();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith(QStringLiteral("Nimbral cleaned your computer | Deleted ")));
    EXPECT_TRUE(notes[0].contains(QStringLiteral(" for good automatically (items already in the Trash) and moved ")));
    EXPECT_TRUE(notes[0].endsWith(QStringLiteral(" to the Trash.")));
    EXPECT_FALSE(notes[0].contains(QStringLiteral("Freed")));

    // The next due run posts again: the summary is never throttled.
    home.file(QStringLiteral(".cache/other-app/data.bin"), 8'000);
    const std::unique_ptr<SettingsStore> again = store("weekly", 8 * 86'400);
    run(*again);
    EXPECT_EQ(posted().size(), 1);
    EXPECT_FALSE(home.exists(QStringLiteral(".cache/other-app")));
}

// A second appearance of the window while a run is busy starts nothing:
// the first run has stamped itself before scanning.
TEST_F(AutoCleanTest, ARunInFlightBlocksASecond)
{
    home.file(QStringLiteral(".cache/some-app/data.bin"), 4'000);
    const std::unique_ptr<SettingsStore> settings = store("daily", std::nullopt);
    const QFuture<void> first = AutoClean::runIfDue(*settings, notifications);
    run(*settings);
    wait(first);
    EXPECT_EQ(settings->autoCleanCount(), 4);
    EXPECT_EQ(posted().size(), 1);
}

// The notification says what went where: bytes moved to the Trash are not
// called freed. Title and body are in the interface language.
TEST_F(AutoCleanTest, SummarySaysWhatWasDeletedForGoodAndWhatMovedToTheTrash)
{
    struct Case {
        AppLanguage language;
        qint64 freed;
        qint64 trashed;
        QString body;
    };
    const Case cases[] = {
        {AppLanguage::en, 5'000'000, 5'000'000, QStringLiteral("Moved 5 MB to the Trash automatically.")},
        {AppLanguage::en, 3'000'000, 0, QStringLiteral("Deleted 3 MB for good automatically (items already in the Trash).")},
        {AppLanguage::en, 8'000'000, 5'000'000,
         QStringLiteral("Deleted 3 MB for good automatically (items already in the Trash) and moved 5 MB to the Trash.")},
        {AppLanguage::es, 5'500'000, 5'500'000, QStringLiteral("Se han movido 5,5 MB a la papelera de forma automática.")},
        {AppLanguage::es, 3'000'000, 0,
         QStringLiteral("Se han borrado definitivamente 3 MB de forma automática (elementos que ya estaban en la papelera).")},
        {AppLanguage::es, 8'000'000, 5'000'000,
         QStringLiteral("Se han borrado definitivamente 3 MB de forma automática (elementos que ya estaban en la papelera) "
                        "y se han movido 5 MB a la papelera.")},
    };
    // Later cases of this program read the language this one found.
    const auto restore = qScopeGuard([was = Localizer::shared().language()] { Localizer::shared().set(was); });
    for (const Case &c : cases) {
        Localizer::shared().set(c.language);
        CleanResult result;
        result.freedBytes = c.freed;
        result.trashedBytes = c.trashed;
        EXPECT_EQ(AutoClean::summary(result), c.body);
        EXPECT_EQ(AutoClean::title(), c.language == AppLanguage::es ? QStringLiteral("Nimbral ha limpiado tu equipo")
                                                                      : QStringLiteral("Nimbral cleaned your computer"));
    }
}
