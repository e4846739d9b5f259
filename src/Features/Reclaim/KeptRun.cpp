#include "KeptRun.h"

#include "Support/WorkerPools.h"

namespace Nimbral {

KeptRun *KeptRun::cleanup()
{
    static auto *run = new KeptRun;
    return run;
}

KeptRun *KeptRun::shredder()
{
    static auto *run = new KeptRun;
    return run;
}

KeptRun::KeptRun(QObject *parent)
    : QObject(parent), m_relay([this](double fraction, const QString &message) { report(m_ticket, fraction, message); })
{
}

quint64 KeptRun::begin(std::any input)
{
    m_relay.begin();
    ++m_ticket;
    m_running = true;
    m_fraction = 0;
    m_message.clear();
    m_waitingKey.clear();
    m_input = std::move(input);
    m_outcome.reset();
    emit reported();
    return m_ticket;
}

void KeptRun::report(quint64 ticket, double fraction, const QString &message)
{
    if (ticket != m_ticket || !m_running)
        return;
    if (WorkerPools::isWaitingReport(fraction)) {
        m_waitingKey = message;
    } else {
        m_waitingKey.clear();
        m_fraction = fraction;
        m_message = message;
    }
    emit reported();
}

void KeptRun::finish(quint64 ticket, std::any outcome)
{
    if (ticket != m_ticket || !m_running)
        return;
    // Reports of the run that were not picked up yet come first.
    m_relay.end();
    m_running = false;
    m_waitingKey.clear();
    m_outcome = std::move(outcome);
    emit finished();
}

std::any KeptRun::takeOutcome()
{
    return std::exchange(m_outcome, {});
}

} // namespace Nimbral
