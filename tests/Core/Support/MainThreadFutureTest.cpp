#include "Support/MainThreadFuture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <stdexcept>

using namespace Nimbral;

namespace {

bool settle(const std::function<bool()> &done)
{
    // Bounded by turns of the event loop, not by time: only a hang ends it.
    for (int turn = 0; turn < 10'000'000 && !done(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

// Many tiny jobs each get a continuation as they end: every one runs once,
// on the main thread. Plain then() on these futures crashes now and then
// (a continuation run twice with the promise the first run took).
TEST(MainThreadFuture, AContinuationOnAFutureEndingAsItIsAttachedRunsOnceOnTheMainThread)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    QObject context;
    const auto *main = QThread::currentThread();
    constexpr int jobs = 100'000;
    int ran = 0;
    int elsewhere = 0;
    for (int i = 0; i < jobs; ++i) {
        QFuture<int> job = QtConcurrent::run(&pool, [] { return 1; });
        // A little wait of varying length, so some jobs end just as the
        // continuation is attached.
        std::atomic<int> spin{0};
        while (spin.load(std::memory_order_relaxed) < i % 200)
            spin.fetch_add(1, std::memory_order_relaxed);
        onMainThread(job).then(&context, [&](int one) {
            ran += one;
            if (QThread::currentThread() != main)
                ++elsewhere;
        });
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    pool.waitForDone();
    ASSERT_TRUE(settle([&] { return ran >= jobs; }));
    EXPECT_EQ(ran, jobs);
    EXPECT_EQ(elsewhere, 0);
}

struct RelayCase {
    const char *name;
    std::function<QFuture<int>(QThreadPool *)> make;
    bool canceled;
    bool failed;
    QList<int> results;
};

class MainThreadFutureRelay : public ::testing::TestWithParam<RelayCase> {};

// Whatever the worker's future ended with reaches the relayed one: its
// results, a cancellation, an exception; a future already done too.
TEST_P(MainThreadFutureRelay, TheRelayedFutureEndsAsTheWorkersDid)
{
    const RelayCase &c = GetParam();
    QThreadPool pool;
    QFuture<int> relayed = onMainThread(c.make(&pool));
    ASSERT_TRUE(settle([&] { return relayed.isFinished(); }));
    EXPECT_EQ(relayed.isCanceled(), c.canceled || c.failed);
    bool threw = false;
    try {
        relayed.waitForFinished();
    } catch (const std::exception &) {
        threw = true;
    }
    EXPECT_EQ(threw, c.failed);
    if (!c.canceled && !c.failed) {
        EXPECT_EQ(relayed.results(), c.results);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, MainThreadFutureRelay,
    ::testing::Values(
        RelayCase{"result", [](QThreadPool *pool) { return QtConcurrent::run(pool, [] { return 7; }); }, false,
                  false, {7}},
        RelayCase{"alreadyDone", [](QThreadPool *) { return QtFuture::makeReadyFuture(3); }, false, false, {3}},
        RelayCase{"exception",
                  [](QThreadPool *pool) {
                      return QtConcurrent::run(pool, []() -> int { throw std::runtime_error("no"); });
                  },
                  false, true, {}},
        RelayCase{"canceled",
                  [](QThreadPool *) {
                      QFutureInterface<int> never;
                      never.reportStarted();
                      never.cancel();
                      never.reportFinished();
                      return never.future();
                  },
                  true, false, {}},
        RelayCase{"severalResults",
                  [](QThreadPool *) {
                      const QList<int> three{1, 2, 3};
                      return QtFuture::makeReadyFuture(three);
                  },
                  false, false,
                  {1, 2, 3}}),
    [](const ::testing::TestParamInfo<RelayCase> &param) { return std::string(param.param.name); });

// The relay ends cancelled, never hangs, when the application's loop is
// left before the worker ends (its watcher goes with the application).
TEST(MainThreadFuture, ARelayWhoseWatcherGoesEndsCancelled)
{
    QFutureInterface<int> pending;
    pending.reportStarted();
    QFuture<int> relayed = onMainThread(pending.future());
    // The watcher is a child of the application object: find and drop it.
    const auto watchers = QCoreApplication::instance()->findChildren<QFutureWatcher<int> *>();
    ASSERT_FALSE(watchers.isEmpty());
    delete watchers.last();
    EXPECT_TRUE(relayed.isFinished());
    EXPECT_TRUE(relayed.isCanceled());
    pending.reportFinished();
}
