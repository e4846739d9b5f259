/*
 * Keeps one run current at a time: begin voids older runs and makes a fresh relay, the worker
 * posts into it, and pickUp hands each report to the apply callback.
 */
#include "RunTracker.h"

namespace Nimbral {

RunTracker::RunTracker(Apply apply, int pickUpMs) : m_apply(std::move(apply))
{
    m_timer.setInterval(pickUpMs);
    // The timer is the connection's context, so the lambda dies with the tracker that owns it.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { pickUp(); });
}

quint64 RunTracker::begin()
{
    voidAll();
    m_relay = std::make_shared<ProgressRelay>();
    m_timer.start();
    return m_ticket;
}

void RunTracker::voidAll()
{
    ++m_ticket;
    m_timer.stop();
    m_relay.reset();
}

void RunTracker::end()
{
    // Picks up first so the run's last report reaches apply before the relay is dropped.
    pickUp();
    m_timer.stop();
    m_relay.reset();
}

std::function<void(double, const QString &)> RunTracker::poster() const
{
    return [relay = m_relay](double fraction, const QString &message) {
        if (relay)
            relay->post(fraction, message);
    };
}

void RunTracker::pickUp()
{
    if (!m_relay)
        return;
    if (auto report = m_relay->take())
        m_apply(report->fraction, report->message);
}

} // namespace Nimbral
