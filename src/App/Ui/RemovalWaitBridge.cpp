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
    WorkerPools::setPlaceWaitWatcher([this](std::optional<WorkerPools::Removal> why) {
        QMetaObject::invokeMethod(this, [this, why] { set(why); }, Qt::QueuedConnection);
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
    WorkerPools::cancelWaiting();
    // Said at once: the waiting worker tells its end a moment later.
    m_why.reset();
    m_cancelled = true;
    emit changed();
}

void RemovalWaitBridge::dismiss()
{
    if (!m_cancelled)
        return;
    m_cancelled = false;
    emit changed();
}

void RemovalWaitBridge::set(std::optional<WorkerPools::Removal> why)
{
    // The end of a wait already cancelled changes nothing shown.
    if (why == m_why)
        return;
    m_why = why;
    if (why)
        m_cancelled = false;
    emit changed();
}

} // namespace Nimbral
