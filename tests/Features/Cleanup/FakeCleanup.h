/*
 * Supplies a controllable clean-up scanner and fixture builders for clean-up tests. Each scan call
 * gets a started promise, and its promise, progress callback and requested kinds are stored at the
 * same index of three lists. A test later calls finish with that index to deliver the categories.
 * The free helpers build items and categories with fresh random ids.
 */
#pragma once

#include "../Reclaim/FakeReclaim.h"

#include "Models/CleanupCategory.h"
#include "Scanning/DiskScanning.h"

#include <QPromise>

#include <memory>

namespace Nimbral::Test {

// A clean-up scanner whose scans finish when the test says so.
class FakeScanner final : public DiskScanning {
public:
    using Promise = QPromise<QList<CleanupCategory>>;

    QFuture<QList<CleanupCategory>> scan(const QList<CleanupKind> &kinds, ProgressCallback onProgress) override
    {
        // Shared ownership keeps the promise alive in the list after the returned future is handed
        // out; starting it makes the future report running until finish.
        auto promise = std::make_shared<Promise>();
        promise->start();
        promises.append(promise);
        callbacks.append(std::move(onProgress));
        askedKinds.append(kinds);
        return promise->future();
    }

    // The scan argument is the call's position in order: the first scan is 0, the second 1.
    void finish(qsizetype scan, const QList<CleanupCategory> &categories) const
    {
        promises.at(scan)->addResult(categories);
        promises.at(scan)->finish();
    }

    QList<std::shared_ptr<Promise>> promises;
    QList<ProgressCallback> callbacks;
    QList<QList<CleanupKind>> askedKinds;
};

inline CleanableItem cleanable(const QString &name, qint64 size, bool selected = true)
{
    // Each item gets a new random id and a local-file URL under /fixture/, so two items with the
    // same name still differ by id.
    return {QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/fixture/") + name), name, size, selected};
}

inline CleanupCategory category(CleanupKind kind, QList<CleanableItem> items)
{
    // Every category gets a fresh id, and its last field is always false.
    return {QUuid::createUuid(), kind, std::move(items), false};
}

} // namespace Nimbral::Test
