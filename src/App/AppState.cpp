#include "AppState.h"

#include "LaunchSection.h"

namespace Nimbral {

AppState::AppState(QObject *parent)
    : AppState(LaunchSection::forCurrentProcess(), new MetricsCenter(), parent)
{
}

AppState::AppState(std::optional<AppSection> launchSection, MetricsCenter *metrics, QObject *parent)
    : QObject(parent)
    , m_section(launchSection.value_or(AppSection::dashboard))
    , m_metrics(metrics)
{
    m_metrics->setParent(this);
}

void AppState::setSection(AppSection section) { change(section, false); }

void AppState::go(AppSection section) { change(section, true); }

void AppState::go(const QString &sectionId)
{
    if (const std::optional<AppSection> section = appSectionFromString(sectionId))
        go(*section);
}

void AppState::setSectionId(const QString &sectionId)
{
    if (const std::optional<AppSection> section = appSectionFromString(sectionId))
        setSection(*section);
}

void AppState::change(AppSection section, bool animated)
{
    if (section == m_section)
        return;
    m_section = section;
    if (animated) {
        m_animated = true;
        emit sectionChangeAnimatedChanged();
    }
    emit sectionChanged();
    if (m_animated) {
        m_animated = false;
        emit sectionChangeAnimatedChanged();
    }
}

void AppState::setLastReclaimable(std::optional<qint64> bytes)
{
    if (bytes == m_lastReclaimable)
        return;
    m_lastReclaimable = bytes;
    emit lastReclaimableChanged();
}

quint64 AppState::reclaimableRunStarted() { return ++m_reclaimableRun; }

void AppState::reclaimableRunFinished(quint64 run, qint64 bytes)
{
    if (run == m_reclaimableRun)
        setLastReclaimable(bytes);
}

QVariant AppState::lastReclaimableValue() const
{
    return m_lastReclaimable ? QVariant::fromValue(*m_lastReclaimable) : QVariant();
}

void AppState::setLastReclaimableValue(const QVariant &bytes)
{
    bool ok = false;
    const qint64 value = bytes.toLongLong(&ok);
    setLastReclaimable(bytes.isValid() && !bytes.isNull() && ok ? std::optional<qint64>(value) : std::nullopt);
}

} // namespace Nimbral
