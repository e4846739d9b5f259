/*
 * Animations tick from a QBasicTimer whose interval pace() switches between frameMs and unseenMs,
 * following anyWindowSeen(). Three things call pace(): a change of the focused window, each tick,
 * and the static windowsChanged(), which reaches the live pacer through a global pointer. start()
 * and stop() run and end the timer alongside the driver's own state.
 */
#include "AnimationPacer.h"

#include "UnseenWindowFilter.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimerEvent>
#include <QWindow>

#include <algorithm>

namespace Nimbral {

namespace {
// The last pacer constructed; a QPointer clears itself when that pacer is destroyed, so
// windowsChanged() then does nothing.
QPointer<AnimationPacer> g_pacer;
} // namespace

AnimationPacer::AnimationPacer(QObject *parent) : QAnimationDriver(parent)
{
    g_pacer = this;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusWindowChanged, this, &AnimationPacer::pace);
}

AnimationPacer::~AnimationPacer() = default;

bool AnimationPacer::anyWindowSeen()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QWindow *window) {
        return window->isVisible() && window->isExposed() && !UnseenWindowFilter::isUnseen(window);
    });
}

void AnimationPacer::windowsChanged()
{
    if (g_pacer)
        g_pacer->pace();
}

void AnimationPacer::pace()
{
    const int wanted = anyWindowSeen() ? frameMs : unseenMs;
    // An unchanged interval leaves the timer alone, so calling pace() on every tick never resets
    // its phase.
    if (wanted == m_interval)
        return;
    m_interval = wanted;
    // While stopped, only the interval is recorded; start() works it out again anyway.
    if (m_timer.isActive()) {
        m_timer.start(m_interval, Qt::PreciseTimer, this);
        // Catch up at once when a window shows again.
        if (m_interval == frameMs)
            advance();
    }
}

void AnimationPacer::start()
{
    QAnimationDriver::start();
    m_interval = anyWindowSeen() ? frameMs : unseenMs;
    m_timer.start(m_interval, Qt::PreciseTimer, this);
}

void AnimationPacer::stop()
{
    m_timer.stop();
    QAnimationDriver::stop();
}

void AnimationPacer::timerEvent(QTimerEvent *event)
{
    // Timers other than the pacer's own go to the base driver.
    if (event->timerId() != m_timer.timerId())
        return QAnimationDriver::timerEvent(event);
    advance();
    // Checked after each tick: a window minimised while ticking every 16 ms moves the next tick to
    // 500 ms.
    pace();
}

} // namespace Nimbral
