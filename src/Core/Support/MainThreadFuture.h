#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <exception>
#include <memory>
#include <type_traits>

namespace Nimbral {

// The same outcome as `future` (its results, its cancellation or its
// exception), reported on the main thread, once that thread's event loop
// takes it in; call from the main thread.
//
// Qt 6.4's then() is unsafe on a future that a worker may be finishing at
// that very moment: when it finds the future finished it runs the
// continuation at once and then stores it back, where the worker, not yet
// past its own call, finds it and runs it a second time, with the promise
// the first run took (a crash). A continuation attached on the main thread
// to a future that only the main thread finishes never meets that worker.
// A watcher takes the worker's end under the future's own lock.
template <typename T>
QFuture<T> onMainThread(QFuture<T> future)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> relayed = promise->future();
    promise->start();
    auto *watcher = new QFutureWatcher<T>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, promise] {
        watcher->deleteLater();
        QFuture<T> done = watcher->future();
        try {
            done.waitForFinished();
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
            return;
        }
        if (done.isCanceled()) {
            promise->future().cancel();
        } else if constexpr (!std::is_void_v<T>) {
            for (int i = 0; i < done.resultCount(); ++i)
                promise->addResult(done.resultAt(i));
        }
        promise->finish();
    });
    watcher->setFuture(std::move(future));
    return relayed;
}

} // namespace Nimbral
