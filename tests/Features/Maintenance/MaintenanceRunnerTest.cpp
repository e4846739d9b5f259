/*
 * Tests planning and running of maintenance tasks against a fake machine: a folder of shell
 * scripts that log their name and arguments, plus a fake system root whose folders stand for
 * running services. The planning tests turn a table of installed programs and folders into the
 * exact command lines each task key must produce, while the run tests cover failure ordering,
 * output floods, time limits, vanished programs and thumbnail cache removal through symlinks. The
 * model tests drive MaintenanceModel over the same runner: row order and availability, Idle to
 * Running to an outcome, kept runs that outlive a destroyed model, and ignored rows. Each fixture
 * resets TestEnvironment first, and the model fixture waits for the cleans worker pool afterwards
 * so a background run cannot spill into the next test.
 */
#include "FixtureTree.h"
#include "KeptRun.h"
#include "MaintenanceModel.h"
#include "MaintenanceRunner.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

#include "Support/WorkerPools.h"
#include "WaitUntil.h"

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// A folder of fake programs and a fake system root; the runner looks programs
// up only there, so no real administrator command can ever run.
class FakeMachine {
public:
    // Every path sits under TestEnvironment::outside(), so the loops that reset the environment
    // before each new FakeMachine start each case from its own bin, root and log.
    FakeMachine()
        : m_bin(TestEnvironment::outside() + QStringLiteral("/bin")),
          m_root(TestEnvironment::outside() + QStringLiteral("/root")),
          m_log(TestEnvironment::outside() + QStringLiteral("/calls.log"))
    {
        QDir().mkpath(m_bin);
        QDir().mkpath(m_root);
    }

    // A program that logs its name and arguments, then runs `body`.
    void program(const QString &name, const QString &body = QStringLiteral("exit 0"))
    {
        // Truncate lets a later call replace a program's body, which the rerun test relies on to
        // turn a failing resolvectl into a succeeding one.
        const QString path = m_bin + QLatin1Char('/') + name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The echo uses $*, so a program called with no arguments logs its name with a trailing
        // space, as in the expected "sync " lines. The log path is single-quoted inside the
        // script.
        file.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n%3\n").arg(name, m_log, body).toUtf8());
        file.close();
        // Only the owner may read, write and execute, which is enough for the runner in the same
        // process to start the script.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // pkexec that runs what it was given, as polkit would after a password.
    void grantingPkexec() { program(QStringLiteral("pkexec"), QStringLiteral("exec \"$@\"")); }
    // The absolute path is joined under the fake root, e.g. "/run/systemd/resolve" becomes root +
    // "/run/systemd/resolve"; the DNS cases show this folder decides between resolvectl and nscd.
    void systemFolder(const QString &absolute) { QDir().mkpath(m_root + absolute); }

    QString bin(const QString &name) const { return m_bin + QLatin1Char('/') + name; }
    QString root() const { return m_root; }
    // A missing log means no program ran and yields an empty list; empty lines are skipped, so the
    // trailing newline adds no entry.
    QStringList calls() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A zero timeout is the default, yet the planning test still expects every step to carry a
    // positive limit. The runner sees only this bin folder as its search path.
    MaintenanceRunner runner(int timeoutMs = 0) const
    {
        MaintenanceRunner::Environment environment;
        environment.searchPaths = {m_bin};
        environment.systemRoot = m_root;
        // The thumbnails folder is the generic cache location's "thumbnails", the same path the
        // thumbnail tests build their fixture trees in.
        environment.thumbnailsFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/thumbnails");
        environment.timeoutMs = timeoutMs;
        return MaintenanceRunner(environment);
    }

private:
    QString m_bin;
    QString m_root;
    QString m_log;
};

class MaintenanceRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
};

// Reduces a step to a command line of the program's file name followed by its arguments, e.g.
// {"pkexec", bin + "/nscd", "--invalidate=hosts"}, so the table can name the first word without
// its folder.
QStringList argv(const MaintenanceStep &step)
{
    return QStringList{QFileInfo(step.program).fileName()} + step.arguments;
}

TEST_F(MaintenanceRunnerTest, PlansFollowTheToolsOfTheMachine)
{
    struct Case {
        const char *name;
        QStringList programs;
        QStringList systemFolders;
        const char *key;
        bool available;
        bool admin;
        QList<QStringList> steps; // program name, then arguments; "@x" is the fake path of x
    };
    // Notable rows: resolvectl without the resolve folder falls back to nscd through pkexec;
    // updatedb through pkexec is chosen over tracker3 when both exist; maint.finder stays
    // unavailable even with killall and nautilus installed. "%" marks a path under the fake root.
    const QList<Case> cases{
        {"resolved running", {"resolvectl", "nscd", "pkexec"}, {"/run/systemd/resolve"}, "maint.dns", true, false,
         {{"resolvectl", "flush-caches"}}},
        {"resolvectl without resolved: nscd", {"resolvectl", "nscd", "pkexec"}, {}, "maint.dns", true, true,
         {{"pkexec", "@nscd", "--invalidate=hosts"}}},
        {"nscd without pkexec", {"nscd"}, {}, "maint.dns", false, false, {}},
        {"purge", {"sync", "sysctl", "pkexec"}, {}, "maint.purge", true, true,
         {{"sync"}, {"pkexec", "@sysctl", "-w", "vm.drop_caches=3"}}},
        {"purge without pkexec", {"sync", "sysctl"}, {}, "maint.purge", false, false, {}},
        {"index with updatedb", {"updatedb", "tracker3", "pkexec"}, {}, "maint.spotlight", true, true,
         {{"pkexec", "@updatedb"}}},
        {"index with tracker", {"tracker3", "balooctl"}, {}, "maint.spotlight", true, false,
         {{"tracker3", "reset", "--filesystem"}}},
        {"index with baloo", {"balooctl"}, {}, "maint.spotlight", true, false, {{"balooctl", "purge"}}},
        {"no indexer", {"pkexec"}, {}, "maint.spotlight", false, false, {}},
        {"periodic folders that exist", {"run-parts", "pkexec"}, {"/etc/cron.daily", "/etc/cron.monthly"},
         "maint.periodic", true, true, {{"pkexec", "@run-parts", "%/etc/cron.daily"}, {"pkexec", "@run-parts", "%/etc/cron.monthly"}}},
        {"no cron folders", {"run-parts", "pkexec"}, {}, "maint.periodic", false, false, {}},
        {"file manager never", {"killall", "nautilus", "pkexec"}, {}, "maint.finder", false, false, {}},
        {"unknown key", {"pkexec"}, {}, "maint.nothing", false, false, {}},
    };
    for (const Case &c : cases) {
        // Each case needs its own empty bin and root, or programs from earlier rows would change
        // later plans.
        TestEnvironment::reset();
        FakeMachine machine;
        for (const QString &p : c.programs)
            machine.program(p);
        for (const QString &f : c.systemFolders)
            machine.systemFolder(f);
        const MaintenancePlan plan = machine.runner().plan(QLatin1String(c.key));
        EXPECT_EQ(plan.available, c.available) << c.name;
        EXPECT_EQ(plan.needsAdmin, c.admin) << c.name;
        QList<QStringList> expected;
        // The step is copied by value, so rewriting its words leaves the table untouched for later
        // cases.
        for (QStringList step : c.steps) {
            for (QString &word : step) {
                // "@sysctl" becomes bin + "/sysctl" and "%/etc/cron.daily" becomes root +
                // "/etc/cron.daily", matching how the runner reports program paths and folder
                // arguments.
                if (word.startsWith(QLatin1Char('@')))
                    word = machine.bin(word.mid(1));
                else if (word.startsWith(QLatin1Char('%')))
                    word = machine.root() + word.mid(1);
            }
            expected.append(step);
        }
        QList<QStringList> actual;
        for (const MaintenanceStep &step : plan.steps) {
            actual.append(argv(step));
            // Programs must come back as absolute paths found in the search path, not bare names
            // left for a shell lookup.
            EXPECT_TRUE(QFileInfo(step.program).isAbsolute()) << c.name;
            EXPECT_GT(step.timeoutMs, 0) << c.name;
        }
        EXPECT_EQ(actual, expected) << c.name;
    }
}

TEST_F(MaintenanceRunnerTest, ThumbnailResetIsAlwaysAvailableAndRunsNoProgram)
{
    FakeMachine machine;
    // maint.quicklook needs no installed tool at all: it is marked to clear thumbnails and plans
    // no program step.
    const MaintenancePlan plan = machine.runner().plan(QStringLiteral("maint.quicklook"));
    EXPECT_TRUE(plan.available);
    EXPECT_FALSE(plan.needsAdmin);
    EXPECT_TRUE(plan.clearsThumbnails);
    EXPECT_TRUE(plan.steps.isEmpty());
}

TEST_F(MaintenanceRunnerTest, EveryStepMustSucceedAndAFailureStopsTheRest)
{
    struct Case {
        const char *name;
        QString syncBody;
        QString pkexecBody;
        bool succeeds;
        QStringList calls;
    };
    // The purge plan is sync then pkexec sysctl. Exit codes 126 and 127 from pkexec stand for a
    // dismissed prompt and a refusal; in both, sysctl never logs. A shell killed by signal 9 after
    // logging still counts as a failure and stops before pkexec.
    const QList<Case> cases{
        {"both succeed", "exit 0", "exec \"$@\"", true, {"sync ", "pkexec %sysctl -w vm.drop_caches=3",
                                                        "sysctl -w vm.drop_caches=3"}},
        {"first step fails", "exit 1", "exec \"$@\"", false, {"sync "}},
        {"prompt dismissed", "exit 0", "exit 126", false, {"sync ", "pkexec %sysctl -w vm.drop_caches=3"}},
        {"not authorised", "exit 0", "exit 127", false, {"sync ", "pkexec %sysctl -w vm.drop_caches=3"}},
        {"killed by a signal", "kill -9 $$", "exec \"$@\"", false, {"sync "}},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        FakeMachine machine;
        machine.program(QStringLiteral("sync"), c.syncBody);
        machine.program(QStringLiteral("sysctl"));
        machine.program(QStringLiteral("pkexec"), c.pkexecBody);
        const MaintenanceRunner runner = machine.runner();
        EXPECT_EQ(runner.run(runner.plan(QStringLiteral("maint.purge"))), c.succeeds) << c.name;
        QStringList expected;
        for (const QString &call : c.calls)
            expected.append(QString(call).replace(QLatin1Char('%'), machine.bin(QString())));
        // The exact call list proves both the order of the steps and that nothing after a failure
        // was started.
        EXPECT_EQ(machine.calls(), expected) << c.name;
    }
}

TEST_F(MaintenanceRunnerTest, FloodingOutputNeitherBlocksNorFails)
{
    FakeMachine machine;
    // Far more than a pipe holds, on both outputs.
    machine.program(QStringLiteral("resolvectl"),
                    QStringLiteral("head -c 8000000 /dev/zero; head -c 8000000 /dev/zero >&2; exit 0"));
    machine.systemFolder(QStringLiteral("/run/systemd/resolve"));
    const MaintenanceRunner runner = machine.runner(20000);
    EXPECT_TRUE(runner.run(runner.plan(QStringLiteral("maint.dns"))));
}

TEST_F(MaintenanceRunnerTest, AStepPastItsLimitIsEndedAndFails)
{
    FakeMachine machine;
    // Ended long before, it never gets to say it ran to its end.
    machine.program(QStringLiteral("tracker3"), QStringLiteral("sleep 30\necho \"tracker3 ran to its end\" >> \"$0.log\""));
    const MaintenanceRunner runner = machine.runner(400);
    EXPECT_FALSE(runner.run(runner.plan(QStringLiteral("maint.spotlight"))));
    EXPECT_FALSE(QFileInfo::exists(machine.bin(QStringLiteral("tracker3")) + QStringLiteral(".log")))
        << "a step past its limit is ended";
}

TEST_F(MaintenanceRunnerTest, AProgramThatVanishedOrAnUnavailablePlanFailsWithoutRunning)
{
    FakeMachine machine;
    machine.program(QStringLiteral("balooctl"));
    const MaintenanceRunner runner = machine.runner();
    // The plan is made while balooctl exists; deleting it afterwards checks that run looks again
    // instead of trusting the stale plan.
    const MaintenancePlan plan = runner.plan(QStringLiteral("maint.spotlight"));
    ASSERT_TRUE(plan.available);
    ASSERT_TRUE(QFile::remove(machine.bin(QStringLiteral("balooctl"))));
    EXPECT_FALSE(runner.run(plan));

    machine.program(QStringLiteral("killall"));
    // maint.finder is unavailable, so run must refuse it; the empty call log proves neither this
    // nor the vanished balooctl was started.
    EXPECT_FALSE(runner.run(runner.plan(QStringLiteral("maint.finder"))));
    EXPECT_TRUE(machine.calls().isEmpty());
}

TEST_F(MaintenanceRunnerTest, ThumbnailResetRemovesTheCacheContentOnly)
{
    FakeMachine machine;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    FixtureTree tree(cache);
    tree.file(QStringLiteral("thumbnails/normal/a.png"), 100);
    tree.file(QStringLiteral("thumbnails/large/b.png"), 100);
    // Files at several depths, including a nested fail folder, check that removal reaches every
    // level.
    tree.file(QStringLiteral("thumbnails/fail/gnome-thumbnail-factory/c.png"), 10);
    FixtureTree outside(TestEnvironment::outside());
    const QString precious = outside.file(QStringLiteral("precious.txt"), 10);
    // A link inside the cache points at a file outside; removing the cache content may remove the
    // link but must leave its target.
    tree.symlink(QStringLiteral("thumbnails/link"), precious);
    tree.file(QStringLiteral("other/keep.bin"), 10);

    const MaintenanceRunner runner = machine.runner();
    EXPECT_TRUE(runner.run(runner.plan(QStringLiteral("maint.quicklook"))));
    // The thumbnails folder itself is kept; only what it holds is removed, and the sibling "other"
    // folder is untouched.
    EXPECT_TRUE(tree.exists(QStringLiteral("thumbnails")));
    EXPECT_FALSE(tree.exists(QStringLiteral("thumbnails/normal")));
    EXPECT_FALSE(tree.exists(QStringLiteral("thumbnails/large")));
    EXPECT_FALSE(tree.exists(QStringLiteral("thumbnails/fail")));
    EXPECT_TRUE(QFile::exists(precious));
    EXPECT_TRUE(tree.exists(QStringLiteral("other/keep.bin")));
    EXPECT_TRUE(machine.calls().isEmpty());
}

TEST_F(MaintenanceRunnerTest, ThumbnailResetNeverFollowsACacheFolderSwappedForALink)
{
    FakeMachine machine;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    FixtureTree home(TestEnvironment::home());
    home.file(QStringLiteral("Documents/thesis.odt"), 100);
    // The thumbnails folder itself is replaced by a link into the user's Documents; the reset must
    // fail rather than empty the folder it points at.
    FixtureTree(cache).symlink(QStringLiteral("thumbnails"), home.path(QStringLiteral("Documents")));
    const MaintenanceRunner runner = machine.runner();
    EXPECT_FALSE(runner.run(runner.plan(QStringLiteral("maint.quicklook"))));
    EXPECT_TRUE(home.exists(QStringLiteral("Documents/thesis.odt")));

    // No cache at all: nothing to reset, and that is not a failure.
    ASSERT_TRUE(QFile::remove(cache + QStringLiteral("/thumbnails")));
    EXPECT_TRUE(runner.run(runner.plan(QStringLiteral("maint.quicklook"))));
}

// The model over a fake machine.
class MaintenanceModelTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
    // Sixty seconds bounds the wait for any run still on the cleans pool, so it finishes before
    // the next test resets the environment.
    void TearDown() override { EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000)); }

    // Linear search by key; -1 when no task has it, which run treats as an ignored row.
    static int row(const MaintenanceModel &model, const char *key)
    {
        for (int i = 0; i < model.rowCount(); ++i) {
            if (model.tasks()[i].key == QLatin1String(key))
                return i;
        }
        return -1;
    }
};

TEST_F(MaintenanceModelTest, SixTasksInOrderAllIdleWithTheirAvailability)
{
    FakeMachine machine;
    machine.program(QStringLiteral("sync"));
    machine.program(QStringLiteral("sysctl"));
    machine.program(QStringLiteral("pkexec"));
    // Only sync, sysctl and pkexec exist, so purge is available and needs admin, quicklook is
    // always available, and every other task is not.
    MaintenanceModel model(std::make_shared<MaintenanceRunner>(machine.runner()));
    const QStringList keys{"maint.dns", "maint.purge", "maint.spotlight", "maint.quicklook", "maint.finder",
                           "maint.periodic"};
    const QStringList symbols{"network", "memorychip.fill", "magnifyingglass.circle.fill", "eye.fill", "macwindow",
                              "calendar.badge.clock"};
    ASSERT_EQ(model.rowCount(), 6);
    QSet<QUuid> ids;
    for (int i = 0; i < 6; ++i) {
        const QModelIndex index = model.taskList()->index(i);
        EXPECT_EQ(index.data(MaintenanceTaskList::KeyRole).toString(), keys[i]);
        EXPECT_EQ(index.data(MaintenanceTaskList::SystemImageRole).toString(), symbols[i]);
        EXPECT_EQ(model.state(i), MaintenanceModel::State::Idle);
        ids.insert(model.tasks()[i].id);
    }
    // Six distinct ids show each task gets its own identity even within one model.
    EXPECT_EQ(ids.size(), 6);
    const QList<bool> available{false, true, false, true, false, false};
    const QList<bool> admin{false, true, false, false, false, false};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(model.taskList()->index(i).data(MaintenanceTaskList::AvailableRole).toBool(), available[i]) << i;
        EXPECT_EQ(model.taskList()->index(i).data(MaintenanceTaskList::NeedsAdminRole).toBool(), admin[i]) << i;
    }
}

TEST_F(MaintenanceModelTest, RunShowsRunningThenTheOutcomeAndRunsAgain)
{
    FakeMachine machine;
    // Each command takes a moment, so a loaded machine cannot finish one
    // before the model has even shown it running.
    machine.program(QStringLiteral("resolvectl"), QStringLiteral("sleep 0.3; exit 3"));
    machine.systemFolder(QStringLiteral("/run/systemd/resolve"));
    machine.program(QStringLiteral("tracker3"), QStringLiteral("sleep 0.3"));
    // A 10-second limit keeps the 0.3-second commands well inside their time.
    MaintenanceModel model(std::make_shared<MaintenanceRunner>(machine.runner(10000)));
    const int dns = row(model, "maint.dns");
    const int index = row(model, "maint.spotlight");

    model.run(dns);
    model.run(index);
    // Running is set before run returns, not when the background step starts.
    EXPECT_EQ(model.state(dns), MaintenanceModel::State::Running);
    EXPECT_EQ(model.state(index), MaintenanceModel::State::Running);
    // resolvectl exits 3, so the DNS task ends Failed, while tracker3 exits 0 and the index task
    // ends Success.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.state(dns) == MaintenanceModel::State::Failed; }, Nimbral::Test::kHangGuardMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.state(index) == MaintenanceModel::State::Success; }, Nimbral::Test::kHangGuardMs));

    machine.program(QStringLiteral("resolvectl"), QStringLiteral("sleep 0.3; exit 0"));
    // A task that ended Failed can be started again; the rewritten script now exits 0.
    model.run(dns);
    EXPECT_EQ(model.state(dns), MaintenanceModel::State::Running);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.state(dns) == MaintenanceModel::State::Success; }, Nimbral::Test::kHangGuardMs));
}

// A chore goes on when its screen is left: the next screen shows it running
// and then its outcome, whether the user comes back before it ends or after.
TEST_F(MaintenanceModelTest, AChoreLeftRunningIsShownOnReturn)
{
    for (const bool backAfterTheEnd : {false, true}) {
        SCOPED_TRACE(backAfterTheEnd);
        // Clears kept runs from the previous iteration so the new model cannot pick up the old
        // outcome.
        KeptRun::forgetAll();
        FakeMachine machine;
        const QString gate = TestEnvironment::outside() + QStringLiteral("/gate-%1").arg(backAfterTheEnd);
        machine.program(QStringLiteral("resolvectl"),
                        QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; exit 0").arg(gate));
        machine.systemFolder(QStringLiteral("/run/systemd/resolve"));
        const auto runner = std::make_shared<MaintenanceRunner>(machine.runner(kHangGuardMs));
        const QString keptAs = QStringLiteral("maintenance-left");
        // keptAs names where the run is kept; a later model built with the same name finds the
        // same run.
        auto model = std::make_unique<MaintenanceModel>(runner, nullptr, keptAs);
        const int dns = row(*model, "maint.dns");
        model->run(dns);
        ASSERT_EQ(model->state(dns), MaintenanceModel::State::Running);
        // The screen is left and the model destroyed while the command still waits for its gate.
        model->sectionLeft();
        model.reset();

        if (!backAfterTheEnd) {
            // Built before the gate opens, the new model must show the still-running chore.
            model = std::make_unique<MaintenanceModel>(runner, nullptr, keptAs);
            EXPECT_EQ(model->state(dns), MaintenanceModel::State::Running);
        }
        ASSERT_TRUE(QFile(gate).open(QIODevice::WriteOnly));
        if (backAfterTheEnd) {
            ASSERT_TRUE(WorkerPools::cleans()->waitForDone(kHangGuardMs));
            // The kept run's name is keptAs plus "." plus the task key; waiting until it stops
            // ensures the new model is built only after the outcome is recorded.
            ASSERT_TRUE(waitUntil([&] { return !KeptRun::of(keptAs + QStringLiteral(".maint.dns"))->isRunning(); }));
            model = std::make_unique<MaintenanceModel>(runner, nullptr, keptAs);
        }
        ASSERT_TRUE(waitUntil([&] { return model->state(dns) == MaintenanceModel::State::Success; }));
    }
}

TEST_F(MaintenanceModelTest, UnavailableTaskIsNeverStarted)
{
    FakeMachine machine;
    MaintenanceModel model(std::make_shared<MaintenanceRunner>(machine.runner()));
    const int finder = row(model, "maint.finder");
    // finder is unavailable and -1 and 99 are out of range; every call must be ignored.
    model.run(finder);
    model.run(-1);
    model.run(99);
    EXPECT_EQ(model.state(finder), MaintenanceModel::State::Idle);
    // Delivers any queued event, so a state change posted by a wrongly started run would show up
    // in the second check.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(model.state(finder), MaintenanceModel::State::Idle);
}

TEST_F(MaintenanceModelTest, AModelGoneMidRunIsLeftAlone)
{
    FakeMachine machine;
    machine.program(QStringLiteral("balooctl"), QStringLiteral("sleep 0.2"));
    auto model = std::make_unique<MaintenanceModel>(std::make_shared<MaintenanceRunner>(machine.runner(10000)));
    model->run(row(*model, "maint.spotlight"));
    // The model is destroyed right after the run starts, while balooctl sleeps.
    model.reset();
    EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
    QCoreApplication::processEvents();
    // The command still runs to its end after its model is gone, and processing its queued result
    // afterwards must not touch the destroyed model.
    EXPECT_EQ(machine.calls(), QStringList{QStringLiteral("balooctl purge")});
}

} // namespace
} // namespace Nimbral
