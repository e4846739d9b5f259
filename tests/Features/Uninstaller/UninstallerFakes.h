/*
 * Provides test doubles and small factories for the uninstaller view model's services. The
 * factories build leftovers, installed apps and orphans, each with a fresh random id, so two items
 * made from the same path stay distinct. FakeRemover stands in for the removal service and
 * fixedScan for the scan service. Both answer on the caller's thread.
 */
#pragma once

#include "UninstallerViewModel.h"

#include <QtConcurrent>

#include <memory>
#include <mutex>
#include <semaphore>

namespace Nimbral::Test {

inline AppLeftover leftover(const QString &path, qint64 size, LeftoverKind kind = LeftoverKind::cache)
{
    return {QUuid::createUuid(), QUrl::fromLocalFile(path), kind, size, true};
}

inline InstalledApp installed(const QString &name, const std::optional<QString> &id, const QString &path, qint64 size,
                              QList<AppLeftover> leftovers = {})
{
    InstalledApp app;
    app.id = QUuid::createUuid();
    app.name = name;
    app.bundleID = id;
    app.url = QUrl::fromLocalFile(path);
    app.appSize = size;
    app.leftovers = std::move(leftovers);
    return app;
}

inline OrphanItem orphan(const QString &path, qint64 size, LeftoverKind kind = LeftoverKind::preferences)
{
    // The name is the text after the last slash, so "/h/.config/x.conf" gives "x.conf"; with no
    // slash, lastIndexOf gives -1 and the whole path becomes the name.
    return {QUuid::createUuid(), path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), QUrl::fromLocalFile(path), kind,
            size, false};
}

// A remover that answers at once: every path is gone except `staying`, and
// it remembers what it was asked.
struct FakeRemover {
    QSet<QString> staying;
    // Copies of the returned function share this log through the pointer, but staying is copied
    // when function() runs, so later edits to it miss an already built remover.
    std::shared_ptr<QList<QList<AppRemover::Item>>> calls = std::make_shared<QList<QList<AppRemover::Item>>>();

    UninstallerViewModel::Remove function() const
    {
        return [staying = staying, calls = calls](const QList<AppRemover::Item> &items) {
            calls->append(items);
            AppRemover::Result result;
            for (const AppRemover::Item &item : items) {
                const QString path = item.url.toLocalFile();
                // A repeated path is trashed and counted once: items of 10 and 20 at one path plus
                // 5 elsewhere free 15.
                if (!staying.contains(path) && !result.trashed.contains(path)) {
                    result.trashed.insert(path);
                    result.freed += item.size;
                }
            }
            return QtFuture::makeReadyFuture(result);
        };
    }
};

// A scan that reports two steps and answers with a fixed result.
inline UninstallerViewModel::Scan fixedScan(UninstallerScanResult result)
{
    return [result](const ProgressCallback &onProgress) {
        onProgress({0.3, QStringLiteral("Inspecting Notes…")});
        onProgress({1.0, QStringLiteral("Done")});
        return result;
    };
}

} // namespace Nimbral::Test
