/*
 * Turns each metrics sample into the footer's disk and memory figures and stores them. figures is
 * a pure mapping from a snapshot, and refresh compares each figure with the stored one and
 * announces only a figure that differs.
 */
#include "SidebarFooterModel.h"

#include "AppShell.h"
#include "AppState.h"
#include "MetricsCenter.h"
#include "MonitorFigures.h"
#include "RowListModel.h"
#include "Support/Localizer.h"
#include "Theme.h"

namespace Nimbral {

namespace {
// Shown in place of a figure whose total the snapshot reports as zero.
const QString kDash = QString(QChar(0x2014));
}

SidebarFooterModel::SidebarFooterModel(QObject *parent)
    : SidebarFooterModel(AppShell::instance().state().metrics(), parent)
{
}

SidebarFooterModel::SidebarFooterModel(MetricsCenter *metrics, QObject *parent) : QObject(parent), m_metrics(metrics)
{
    connect(m_metrics, &MetricsCenter::sampleTaken, this, &SidebarFooterModel::refresh);
    // Called once here so the figures hold values before the first sample arrives.
    refresh();
}

QColor SidebarFooterModel::statusColor(double fraction) { return MonitorFigures::loadColor(fraction); }

SidebarFooterModel::Figures SidebarFooterModel::figures(const SystemSnapshot &s)
{
    Figures f;
    // Only the text falls back to the dash; fraction and colour are still worked out from the
    // snapshot.
    f.disk.value = s.diskTotal > 0 ? formatBytes(s.diskFree) : kDash;
    // The bar fills with the free share the figure names; its colour warns
    // by the share used.
    f.disk.fraction = MonitorFigures::diskFreeFraction(s);
    f.disk.color = statusColor(MonitorFigures::diskFraction(s));

    // The text needs a known memory total, while the fraction only needs pressure to be a finite
    // number.
    f.memory.value = s.memory.total > 0 ? QString::number(MonitorFigures::truncatedPercent(s.memoryPressure)) + u'%' : kDash;
    f.memory.fraction = MonitorFigures::finite(s.memoryPressure);
    f.memory.color = statusColor(f.memory.fraction);
    return f;
}

void SidebarFooterModel::refresh()
{
    // m_metrics is a QPointer, so it turns null once the metrics centre is destroyed; the last
    // figures then stay as they were.
    if (!m_metrics)
        return;
    const Figures next = figures(m_metrics->snapshot());
    // Figure's defaulted comparison tests text, fraction and colour together, so any of them
    // differing counts as a change.
    if (replaceIfChanged(m_figures.disk, next.disk))
        emit diskChanged();
    if (replaceIfChanged(m_figures.memory, next.memory))
        emit memoryChanged();
}

} // namespace Nimbral
