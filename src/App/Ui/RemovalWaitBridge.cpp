#include "RemovalWaitBridge.h"

#include "Support/Localizer.h"

#include <QQmlEngine>

namespace Nimbral {

RemovalWaitBridge &RemovalWaitBridge::instance()
{
    static auto *bridge = new RemovalWaitBridge;
    return *bridge;
}

RemovalWaitBridge *RemovalWaitBridge::create(QQmlEngine *, QJSEngine *)
{
    RemovalWaitBridge *bridge = &instance();
    QQmlEngine::setObjectOwnership(bridge, QQmlEngine::CppOwnership);
    return bridge;
}

RemovalWaitBridge::RemovalWaitBridge()
{
    // Told on the waiting worker; taken in on the main thread. The bridge
    // lives as long as the process.
    WorkerPools::setPlaceWaitWatcher([this](std::optional<WorkerPools::Removal> why, quint64 wait) {
        QMetaObject::invokeMethod(this, [this, why, wait] { set(why, wait); }, Qt::QueuedConnection);
    });
    connect(&Localizer::shared(), &Localizer::textsChanged, this, &RemovalWaitBridge::changed);
}

QString RemovalWaitBridge::text() const
{
    if (m_why)
        return WorkerPools::waitingText(WorkerPools::waitingKey(*m_why));
    return m_cancelled ? L(QStringLiteral("clean.cancelled")) : QString();
}

void RemovalWaitBridge::cancel()
{
    if (!m_why)
        return;
    // Said at once: the waiting worker tells its end a moment later. A wait
    // that was over already (its removal went on) is not said cancelled.
    m_cancelled = WorkerPools::cancelWaiting(m_wait);
    m_why.reset();
    emit changed();
}

void RemovalWaitBridge::dismiss()
{
    if (!m_cancelled)
        return;
    m_cancelled = false;
    emit changed();
}

void RemovalWaitBridge::set(std::optional<WorkerPools::Removal> why, quint64 wait)
{
    // The end of a wait not shown (cancelled already, or overtaken by the
    // next one's start) changes nothing shown.
    if (!why && wait != m_wait)
        return;
    if (why == m_why && wait == m_wait)
        return;
    m_wait = wait;
    m_why = why;
    if (why)
        m_cancelled = false;
    emit changed();
}

} // namespace Nimbral
