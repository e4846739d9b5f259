#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace Nimbral::Test {

// The bound of a wait for something that is bound to happen: it only guards
// against a hang, so it holds on a machine loaded to several runnable threads
// a core, where a window, a dialog or a worker can take many times as long
// as on an idle one.
constexpr int kHangGuardMs = 120'000;

// Runs the event loop until `done` holds or the time is up; returns `done()`.
// It sleeps between events instead of spinning: on a two-core machine a
// spinning test thread starves the very worker it is waiting for. A short
// repeating timer wakes it to look again when a condition changes without
// an event (a worker thread setting a flag).
template <typename Pred>
bool waitUntil(Pred done, int ms = kHangGuardMs)
{
    QDeadlineTimer deadline(ms);
    QTimer tick;
    tick.start(5);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace Nimbral::Test
