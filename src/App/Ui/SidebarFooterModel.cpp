#include "SidebarFooterModel.h"

#include "AppShell.h"
#include "AppState.h"
#include "MetricsCenter.h"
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

QColor SidebarFooterModel::statusColor(double fraction)
{
    if (fraction < 0.6)
        return Theme::success();
    if (fraction < 0.85)
        return Theme::warning();
    return Theme::danger();
}

SidebarFooterModel::Figures SidebarFooterModel::figures(const SystemSnapshot &s)
{
    Figures f;
    if (s.diskTotal > 0) {
        f.disk.value = formatBytes(s.diskFree);
        f.disk.fraction = double(std::max<qint64>(s.diskTotal - s.diskFree, 0)) / double(s.diskTotal);
    } else {
        f.disk.value = kDash;
        f.disk.fraction = 0;
    }
    f.disk.color = statusColor(f.disk.fraction);

    f.memory.value = s.memory.total > 0 ? QString::number(qint64(s.memoryPressure * 100)) + u'%' : kDash;
    f.memory.fraction = s.memoryPressure;
    f.memory.color = statusColor(f.memory.fraction);
    return f;
}

void SidebarFooterModel::refresh()
{
    if (!m_metrics)
        return;
    m_figures = figures(m_metrics->snapshot());
    emit changed();
}

} // namespace Nimbral
