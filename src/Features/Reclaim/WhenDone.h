#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <type_traits>
#include <utility>

namespace Nimbral {

// Calls `f` with the result of `future` on the thread of `receiver` once the
// future is done, while `receiver` lives; nothing when it is gone first, or
// when the future was cancelled or failed. A future already done is answered
// at once, as then(receiver, …) does.
//
// Qt 6.4's then(receiver, …) looks from the worker that ends the future
// whether the receiver still lives and then posts to it: a receiver destroyed
// on its own thread between the look and the post (a screen left just then)
// is sent an event after its death. A watcher that the receiver owns is
// unhooked from the future under the future's own lock when it goes.
template <typename T, typename F>
void whenDone(QObject *receiver, QFuture<T> future, F &&f)
{
    const auto answer = [](const QFuture<T> &done, auto &call) {
        if (done.isCanceled())
            return;
        if constexpr (std::is_void_v<T>) {
            call();
        } else if (done.resultCount() > 0) {
            call(done.result());
        }
    };
    if (future.isFinished()) {
        answer(future, f);
        return;
    }
    auto *watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, answer, call = std::forward<F>(f)]() mutable {
                         watcher->deleteLater();
                         answer(watcher->future(), call);
                     });
    watcher->setFuture(std::move(future));
}

} // namespace Nimbral
