/*
 * Keeps run state per screen name for the life of the process, and tracks how long each screen
 * showing an outcome had the user's attention. begin issues a new ticket, report and finish act
 * only under that ticket, and finish keeps the outcome. showOn records a screen displaying it,
 * attend adds up its attended time, and leftBy or dismiss clears the outcome once it counts as
 * seen. The clock, run registry, set of live runs and attention table are shared statics.
 */
#include "KeptRun.h"

#include "Support/Localizer.h"
#include "Support/WorkerPools.h"

#include <QElapsedTimer>
#include <QSet>

namespace Nimbral {

namespace {

KeptRun::Clock &clock()
{
    // Empty by default, which makes now fall back to the elapsed timer.
    static KeptRun::Clock steady;
    return steady;
}

} // namespace

void KeptRun::setClock(Clock clock_) { clock() = std::move(clock_); }

qint64 KeptRun::now()
{
    if (clock())
        return clock()();
    // The timer starts on the first call without a test clock; only differences between readings
    // are used.
    static QElapsedTimer steady = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return steady.elapsed();
}

KeptRun *KeptRun::cleanup() { return of(QStringLiteral("cleanup")); }

KeptRun *KeptRun::shredder() { return of(QStringLiteral("shredder")); }

namespace {

QHash<QString, KeptRun *> &processRuns()
{
    static QHash<QString, KeptRun *> runs;
    return runs;
}

} // namespace

KeptRun *KeptRun::of(const QString &screen)
{
    // The reference into the hash creates and stores a missing run in one lookup; of never deletes
    // a run it made.
    KeptRun *&run = processRuns()[screen];
    if (!run)
        run = new KeptRun;
    return run;
}

void KeptRun::forgetAll()
{
    for (KeptRun *run : std::as_const(processRuns())) {
        // Raising the ticket makes any report or finish still carrying the old ticket fail its
        // check.
        ++run->m_ticket;
        run->m_relay.voidAll();
        run->m_running = false;
        run->m_fraction = 0;
        run->m_message.clear();
        run->m_waitingKey.clear();
        run->m_input.reset();
        run->m_outcome.reset();
        run->m_leftOver.reset();
        run->forgetScreens();
    }
}

namespace {

// Every run, whoever made it, for a screen's attention to reach.
QSet<KeptRun *> &everyRun()
{
    static QSet<KeptRun *> runs;
    return runs;
}

// The screens whose attention was told, as it stands.
QHash<const QObject *, bool> &attention()
{
    static QHash<const QObject *, bool> screens;
    return screens;
}

} // namespace

KeptRun::KeptRun(QObject *parent)
    : QObject(parent), m_relay([this](double fraction, const QString &message) { report(m_ticket, fraction, message); })
{
    everyRun().insert(this);
}

KeptRun::~KeptRun() { everyRun().remove(this); }

void KeptRun::attend(const QObject *screen, bool attended)
{
    if (!screen)
        return;
    auto told = attention().find(screen);
    if (told == attention().end()) {
        // A screen seen for the first time is stored with the opposite value, so the change below
        // applies; the destroyed hook removes its entry.
        told = attention().insert(screen, !attended);
        QObject::connect(screen, &QObject::destroyed, [screen] { attention().remove(screen); });
    }
    if (*told == attended)
        return;
    *told = attended;
    const qint64 moment = now();
    // Only runs showing on this screen change. Gaining attention opens a span and losing it banks
    // the span: attended at 1000 and left at 1800 adds 800 ms.
    for (KeptRun *run : std::as_const(everyRun())) {
        const auto shown = run->m_shownOn.find(screen);
        if (shown == run->m_shownOn.end())
            continue;
        if (attended) {
            if (shown->since < 0)
                shown->since = moment;
        } else if (shown->since >= 0) {
            shown->attendedMs += moment - shown->since;
            shown->since = -1;
        }
    }
}

void KeptRun::heardOn(const QObject *screen)
{
    for (KeptRun *run : std::as_const(everyRun())) {
        const auto shown = run->m_shownOn.find(screen);
        if (shown != run->m_shownOn.end())
            shown->heard = true;
    }
}

quint64 KeptRun::begin(std::any input)
{
    m_relay.begin();
    // The new ticket drops reports and finishes of any earlier run still on their way.
    ++m_ticket;
    m_running = true;
    m_fraction = 0;
    m_message.clear();
    m_waitingKey.clear();
    m_input = std::move(input);
    m_outcome.reset();
    forgetScreens();
    m_leftOver.reset();
    emit reported();
    return m_ticket;
}

void KeptRun::report(quint64 ticket, double fraction, const QString &message)
{
    if (ticket != m_ticket || !m_running)
        return;
    // A waiting report keeps the last fraction and message and sets only the key, which
    // shownProgress then shows.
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
    forgetScreens();
    emit finished();
}

std::pair<double, QString> KeptRun::shownProgress(double progress, const QString &status) const
{
    if (!m_waitingKey.isEmpty())
        return {progress, L(m_waitingKey)};
    return {m_fraction, m_message.isEmpty() ? status : m_message};
}

std::any KeptRun::showOn(const QObject *screen, bool inView)
{
    if (inView && m_outcome.has_value() && screen && !m_shownOn.contains(screen)) {
        // The span opens now unless the screen was last told it is unattended.
        m_shownOn.insert(screen, Shown{0, attention().value(screen, true) ? now() : -1, false});
        // A screen dropped without being told it was left (the window's
        // content made anew) is left all the same.
        connect(screen, &QObject::destroyed, this, [this, screen] { leftBy(screen); });
    }
    return m_outcome;
}

void KeptRun::leftBy(const QObject *screen)
{
    const auto shown = m_shownOn.constFind(screen);
    if (shown == m_shownOn.cend())
        return;
    // An open span is closed at the current time: 400 ms banked plus 700 running gives 1100, past
    // seenAfterMs.
    const qint64 attendedMs = shown->attendedMs + (shown->since >= 0 ? now() - shown->since : 0);
    const bool seen = shown->heard || attendedMs >= seenAfterMs;
    m_shownOn.erase(shown);
    // The hook goes so the screen keeps no connection to this run.
    disconnect(screen, &QObject::destroyed, this, nullptr);
    if (seen)
        dismiss();
}

void KeptRun::dismiss()
{
    // Nothing is cleared while a run is under way.
    if (m_running)
        return;
    m_outcome.reset();
    forgetScreens();
}

void KeptRun::forgetScreens()
{
    // Each destroyed hook is disconnected before the table is cleared, so no later destruction
    // calls leftBy.
    for (auto shown = m_shownOn.cbegin(); shown != m_shownOn.cend(); ++shown)
        disconnect(shown.key(), &QObject::destroyed, this, nullptr);
    m_shownOn.clear();
}

} // namespace Nimbral
