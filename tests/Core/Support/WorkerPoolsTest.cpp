#include "Support/WorkerPools.h"

#include "FreshProcess.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <thread>

using namespace Nimbral;
using Nimbral::Test::TestEnvironment;

namespace {

struct PoolCase {
    const char *name;
    QThreadPool *(*pool)();
    // Qt waits for its global pool itself, and so does the test program
    // before its end.
    bool ours = true;
};

QThreadPool *globalPool()
{
    return QThreadPool::globalInstance();
}

const PoolCase kPools[] = {
    {"scans", &WorkerPools::scans},
    {"duplicate scans", &WorkerPools::duplicateScans},
    {"cleans", &WorkerPools::cleans},
    {"Qt's global pool", &globalPool, false},
};

} // namespace

// The wait at the end of the app sees a job of every pool the app runs
// jobs on, and ends as soon as the last one does.
TEST(WorkerPoolsTest, TheWaitForWorkersSeesEveryPool)
{
    for (const PoolCase &pool : kPools) {
        SCOPED_TRACE(pool.name);
        QSemaphore started;
        QSemaphore release;
        auto job = QtConcurrent::run(pool.pool(), [&] {
            started.release();
            release.acquire();
        });
        started.acquire();
        EXPECT_FALSE(WorkerPools::waitForWorkers(std::chrono::milliseconds(20)));
        release.release();
        EXPECT_TRUE(WorkerPools::waitForWorkers(std::chrono::minutes(5)));
        job.waitForFinished();
    }
}

// A job still running as the application object goes is waited for before
// the process tears down what jobs read: here, one that goes on only once
// the application is going leaves its mark before the process ends. Run in
// a process of its own, whose end is the point.
TEST(WorkerPoolsTest, AJobRunningAtTheEndIsWaitedForBeforeTheProcessEnds)
{
    static const char *const kMarkVariable = "NIMBRAL_TEST_WORKER_MARK";
    for (const PoolCase &pool : kPools) {
        if (!pool.ours)
            continue;
        SCOPED_TRACE(pool.name);
        if (qEnvironmentVariableIsSet("NIMBRAL_FRESH_PROCESS")) {
            // Only the child's own case runs here; the parent runs them in turn.
            if (qEnvironmentVariable("NIMBRAL_TEST_WORKER_POOL") != QLatin1String(pool.name))
                continue;
            const QString mark = qEnvironmentVariable(kMarkVariable);
            QThreadPool *const jobs = pool.pool();
            // Called as the application object goes, before what the pools
            // registered earlier (the routines run last added first).
            static QSemaphore going;
            qAddPostRoutine([] { going.release(); });
            (void)QtConcurrent::run(jobs, [mark] {
                going.acquire();
                // Past the point where nothing waited for it before.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                QFile file(mark);
                if (file.open(QIODevice::WriteOnly))
                    file.write("done");
            });
            return;
        }
        const QString mark = TestEnvironment::root() + QStringLiteral("/mark-") + QString::number(&pool - kPools);
        qputenv(kMarkVariable, QFile::encodeName(mark));
        qputenv("NIMBRAL_TEST_WORKER_POOL", pool.name);
        ASSERT_TRUE(Nimbral::Test::rerunInFreshProcess());
        EXPECT_TRUE(QFile::exists(mark));
        qunsetenv(kMarkVariable);
        qunsetenv("NIMBRAL_TEST_WORKER_POOL");
    }
}
