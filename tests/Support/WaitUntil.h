#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace Nimbral::Test {

// Runs the event loop until `done` holds or the time is up; returns `done()`.
// It sleeps between events instead of spinning: on a two-core machine a
// spinning test thread starves the very worker it is waiting for. A short
// repeating timer wakes it to look again when a condition changes without
// an event (a worker thread setting a flag).
template <typename Pred>
bool waitUntil(Pred done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    QTimer tick;
    tick.start(5);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace Nimbral::Test
