/*
 * Runs a timer that takes the relay's latest report and emits it as picked. start hands out a
 * fresh relay and starts the timer. stop drops the relay. finish reads once more before stopping.
 */
#include "ProgressPickUp.h"

namespace Nimbral {

ProgressPickUp::ProgressPickUp(int intervalMs, QObject *parent) : QObject(parent)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ProgressPickUp::pickUp);
}

std::shared_ptr<ProgressRelay> ProgressPickUp::start()
{
    m_relay = std::make_shared<ProgressRelay>();
    m_timer.start();
    return m_relay;
}

void ProgressPickUp::stop()
{
    m_timer.stop();
    // Dropping the pointer makes pickUp ignore this relay from now on. A worker still holding it
    // can post, but nothing reads it.
    m_relay.reset();
}

void ProgressPickUp::finish()
{
    pickUp();
    stop();
}

void ProgressPickUp::pickUp()
{
    if (!m_relay)
        return;
    if (auto report = m_relay->take())
        emit picked(report->fraction, report->message);
}

} // namespace Nimbral
