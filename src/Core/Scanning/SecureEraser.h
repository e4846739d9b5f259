#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace Nimbral {

// Destroys the content of files and folders, then deletes them outright:
// every regular file is overwritten once over its whole length with random
// bytes and flushed to the device before the item is removed.
namespace SecureEraser {

struct Result {
    // Items whose every regular file was overwritten and flushed, and which
    // were then removed.
    int shredded = 0;
    // The sizes of those items, measured just before they were erased.
    qint64 freedBytes = 0;
    // Every other item, exactly as given, in input order.
    QList<QUrl> failed;
};

// Must allow an item before it is erased; asked once per item, never about a link.
using Gate = std::function<bool(const QUrl &)>;
// After every item: the fraction done and the item's name.
using Progress = std::function<void(double fraction, const QString &name)>;

// Runs `performShred` on a worker; the gate and progress are called there.
QFuture<Result> shred(QList<QUrl> items, Gate gate, Progress onProgress = {});

// The whole job on the calling thread, items one after another.
Result performShred(const QList<QUrl> &items, const Gate &gate, const Progress &onProgress = {});

} // namespace SecureEraser

} // namespace Nimbral
