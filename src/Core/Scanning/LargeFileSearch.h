#pragma once

#include "Models/CleanableItem.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

namespace Nimbral {

// The walk behind the large-files screen: regular files of at least a minimum
// allocated size that a gate lets the user delete, largest first, capped.
// Hidden entries, every folder named "Library" and application, photo
// library, bundle and framework packages are left out with their contents;
// the walk stays on the file system of its root.
namespace LargeFileSearch {

constexpr int defaultCap = 300;

// Counters the walk raises as it goes; another thread samples them.
struct Counters {
    std::atomic<qint64> visited{0};
    // The sampler asks for the current name; the walk answers once.
    std::atomic<bool> wantsName{true};
    mutable QMutex mutex;
    QString lastName;

    QString takeName() const
    {
        QMutexLocker lock(&mutex);
        return lastName;
    }
};

struct Request {
    QString root;
    qint64 minBytes = 0;
    int cap = defaultCap;
    std::function<bool(const QUrl &)> gate;
};

// True for a folder the walk never enters (by name alone).
bool skipsFolder(const char *name);

// Runs on the calling thread. Returns the kept files, largest first (files of
// equal size in the order found), at most `cap`; an empty list when stopped.
// A hard-linked file is listed once; names that are not exact text are left
// out (their entries still count as visited).
QList<CleanableItem> run(const Request &request, Counters &counters, const std::atomic<bool> &stop);

// Stable sort by size, larger first, then cut to `cap`.
void sortAndCap(QList<CleanableItem> &items, int cap);

} // namespace LargeFileSearch

} // namespace Nimbral
