#include "SidebarFooterModel.h"

#include "AppShell.h"
#include "AppState.h"
#include "MetricsCenter.h"
#include "MonitorFigures.h"
#include "Support/Localizer.h"
#include "Theme.h"

namespace Nimbral {

namespace {
const QString kDash = QString(QChar(0x2014));
}

SidebarFooterModel::SidebarFooterModel(QObject *parent)
    : QObject(parent), m_metrics(AppShell::instance().state().metrics())
{
    connect(m_metrics, &MetricsCenter::snapshotChanged, this, &SidebarFooterModel::refresh);
    refresh();
}

QColor SidebarFooterModel::statusColor(double fraction) { return MonitorFigures::loadColor(fraction); }

SidebarFooterModel::Figures SidebarFooterModel::figures(const SystemSnapshot &s)
{
    Figures f;
    f.disk.value = s.diskTotal > 0 ? formatBytes(s.diskFree) : kDash;
    f.disk.fraction = MonitorFigures::diskFraction(s);
    f.disk.color = statusColor(f.disk.fraction);

    f.memory.value = s.memory.total > 0 ? QString::number(MonitorFigures::truncatedPercent(s.memoryPressure)) + u'%' : kDash;
    f.memory.fraction = s.memoryPressure;
    f.memory.color = statusColor(f.memory.fraction);
    return f;
}

void SidebarFooterModel::refresh()
{
    if (!m_metrics)
        return;
    // A sample that changes no figure changes nothing on screen.
    Figures next = figures(m_metrics->snapshot());
    if (next == m_figures)
        return;
    m_figures = std::move(next);
    emit changed();
}

} // namespace Nimbral
