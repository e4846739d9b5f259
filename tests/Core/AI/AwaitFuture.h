#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>

namespace Nimbral::Test {

// Runs the main event loop until the future is done (the AI engine's futures
// finish on the main thread), then hands it back for result() or exceptions.
template <typename T>
QFuture<T> settle(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return future;
}

template <typename T>
T await(QFuture<T> future)
{
    return settle(std::move(future)).result();
}

} // namespace Nimbral::Test
