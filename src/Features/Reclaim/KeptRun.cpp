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
    m_leftOver.reset();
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
    // Screens of sections left a moment ago may still be there, connected
    // first: one that does not follow the run must not take the outcome
    // from the one that does, so each follower gets its copy, and only a
    // screen still in view uses it up.
    m_taken = false;
    m_telling = true;
    emit finished();
    m_telling = false;
    if (m_taken)
        m_outcome.reset();
}

std::any KeptRun::takeOutcome(bool shown)
{
    if (m_telling || !shown) {
        m_taken = m_taken || shown;
        return m_outcome;
    }
    return std::exchange(m_outcome, {});
}

} // namespace Nimbral
