/*
 * Test doubles for the reclaim screen whose results arrive only when the test says so. Each `scan`
 * starts a fresh promise, stores it with its progress callback in call order, and returns that
 * promise's future. The cleaner function likewise records every call with its items, gate,
 * callback and promise. A test later resolves scan or call n with `finish(n, …)`. `settle` and
 * `settleFor` pump the event loop so the continuations those results queue can run.
 */
#pragma once

#include "Models/CleanResult.h"
#include "Models/CleanableItem.h"
#include "Reclaim/ReclaimFeature.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPromise>

#include <memory>

namespace Nimbral::Test {

// A feature whose scans finish when the test says so, each with its own promise.
class FakeFeature final : public ReclaimFeature {
public:
    using Promise = QPromise<QList<ReclaimSection>>;

    explicit FakeFeature(QString tint = QStringLiteral("orange"))
        : ReclaimFeature(QStringLiteral("fake"), QStringLiteral("envelope.fill"), std::move(tint))
    {
    }
    QString title() const override { return QStringLiteral("Fake Feature"); }
    QString subtitle() const override { return QStringLiteral("Finds what the test gives it."); }
    QString scanCTA() const override { return QStringLiteral("Scan Fake"); }
    DeletionGate gate() const override
    {
        // Refuses any URL whose path contains "refused" and lets every other path be deleted.
        return [](const QUrl &url) { return !url.path().contains(QLatin1String("refused")); };
    }
    QFuture<QList<ReclaimSection>> scan(ProgressCallback onProgress) const override
    {
        // The promise is started before its future is returned, so the future stays running until
        // the test calls `finish`.
        auto promise = std::make_shared<Promise>();
        promise->start();
        promises.append(promise);
        callbacks.append(std::move(onProgress));
        return promise->future();
    }

    // `scan` counts scans from 0 in the order they were made, and it must name a scan already
    // made. The sections are added as that scan's single result before it finishes.
    void finish(qsizetype scan, const QList<ReclaimSection> &sections) const
    {
        promises.at(scan)->addResult(sections);
        promises.at(scan)->finish();
    }

    // Mutable because `scan` is a const override but must still record each promise and callback.
    mutable QList<std::shared_ptr<Promise>> promises;
    mutable QList<ProgressCallback> callbacks;
};

// A cleaner that records what it was asked and answers when the test says so.
struct FakeCleaner {
    struct Call {
        QList<CleanableItem> items;
        DeletionGate gate;
        CleanProgressCallback onProgress;
        std::shared_ptr<QPromise<CleanResult>> promise;
    };
    // Shared so that the lambda from `function()` and every copy of this cleaner append to and
    // finish the same list.
    std::shared_ptr<QList<Call>> calls = std::make_shared<QList<Call>>();

    auto function() const
    {
        // Captures the shared pointer by value, so the returned function keeps the call list alive
        // even after this `FakeCleaner` is gone.
        return [calls = calls](const QList<CleanableItem> &items, const DeletionGate &gate,
                               CleanProgressCallback onProgress) {
            auto promise = std::make_shared<QPromise<CleanResult>>();
            promise->start();
            calls->append({items, gate, std::move(onProgress), promise});
            return promise->future();
        };
    }
    void finish(qsizetype call, const CleanResult &result) const
    {
        calls->at(call).promise->addResult(result);
        calls->at(call).promise->finish();
    }
};

// Each item gets a fresh id and a local URL under /fixture/ named after it, with its last field
// left empty.
inline ReclaimItem fakeItem(const QString &name, qint64 size, bool selected = true, QString detail = {})
{
    return {QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/fixture/") + name), name, std::move(detail), size,
            selected, {}};
}

inline ReclaimSection fakeSection(const QString &title, QList<ReclaimItem> items, QString symbol = QStringLiteral("globe"))
{
    return {QUuid::createUuid(), title, std::move(symbol), std::move(items), false};
}

// Lets queued continuations run until `done` holds (the bound only guards a hang).
template <typename Predicate>
bool settle(Predicate done)
{
    return Nimbral::Test::waitUntil(std::move(done));
}

// A clean of 14.4 MB and 1.1 MB (15.5 MB in all) whose bytes went to the
// Trash, for good, or both, and the headline each should get.
struct HeadlineSplitCase {
    const char *state;
    int trashedItems;
    qint64 trashedBytes;
    const char *english;
    const char *spanish;

    // Every case frees 15.5 MB over 2 items, and only the trashed share varies. For done-mixed, 1
    // item of 14.4 MB went to the Trash, leaving 15,500,000 − 14,400,000 = 1.1 MB deleted for
    // good.
    CleanResult result() const { return CleanResult{15'500'000, 2, {}, {}, trashedItems, trashedBytes}; }
};

inline QList<HeadlineSplitCase> headlineSplitCases()
{
    return {
        {"done-trashed", 2, 15'500'000, "15.5 MB moved to the Trash", "15,5 MB movidos a la papelera"},
        {"done-mixed", 1, 14'400'000, "1.1 MB deleted for good, 14.4 MB moved to the Trash",
         "1,1 MB borrados definitivamente, 14,4 MB movidos a la papelera"},
        {"done-deleted", 0, 0, "15.5 MB freed", "15,5 MB liberados"},
    };
}

inline void settleFor(int ms)
{
    // Unlike `settle`, this waits for no condition. It keeps processing events in 5 ms slices
    // until `ms` has passed.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace Nimbral::Test
