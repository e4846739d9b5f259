#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace Nimbral::Test {

// Runs the event loop until `done` holds or the time is up; returns `done()`.
template <typename Pred>
bool waitUntil(Pred done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace Nimbral::Test
