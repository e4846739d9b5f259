#include "MenuBarViewModel.h"

#include "AppShell.h"
#include "MonitorFigures.h"
#include "Support/Localizer.h"
#include "Theme.h"

#include <optional>

namespace Nimbral {

namespace {
const QString kDash = QString(QChar(0x2014));

// `load` picks the colour: the same share as the bar, or for the disk the
// share used under a bar of the free share.
QVariantMap stat(const QString &label, const QString &value, double fraction, std::optional<double> load = {})
{
    const double f = MonitorFigures::finite(fraction);
    return {{"label", label},
            {"value", value},
            {"fraction", f},
            {"color", MonitorFigures::loadColor(load ? MonitorFigures::finite(*load) : f)}};
}
} // namespace

MenuBarViewModel::MenuBarViewModel(QObject *parent) : QObject(parent)
{
    setAppState(&AppShell::instance().state());
}

const AppPalette &MenuBarViewModel::currentPalette() { return Theme::current(); }

void MenuBarViewModel::setAppState(AppState *state)
{
    if (state == m_state)
        return;
    disconnect(m_connection);
    m_state = state;
    m_metrics = state ? state->metrics() : nullptr;
    if (m_metrics)
        m_connection = connect(m_metrics, &MetricsCenter::sampleTaken, this, &MenuBarViewModel::refresh);
    refresh();
    emit appStateChanged();
}

void MenuBarViewModel::startSampling()
{
    if (m_metrics)
        m_metrics->start();
}

void MenuBarViewModel::refresh()
{
    m_stats.setRows(stats(m_metrics ? m_metrics->snapshot() : SystemSnapshot{}));
}

QVariantList MenuBarViewModel::stats(const SystemSnapshot &s)
{
    const QString percent = QStringLiteral("%1%");
    return {
        // The free space, said as such: the panel and the tray's tooltip show
        // it, over a bar of the free share.
        stat(L(QStringLiteral("footer.diskFree")), s.diskTotal < 1 ? kDash : formatBytes(s.diskFree),
             MonitorFigures::diskFreeFraction(s), MonitorFigures::diskFraction(s)),
        stat(L(QStringLiteral("perf.memory")), s.memory.total < 1 ? kDash : percent.arg(MonitorFigures::truncatedPercent(s.memoryPressure)),
             s.memoryPressure),
        stat(L(QStringLiteral("perf.cpu")), percent.arg(MonitorFigures::truncatedPercent(s.cpuUsage)), s.cpuUsage),
    };
}

AppPalette MenuBarViewModel::panelPalette(const AppPalette &current)
{
    if (current.isDark())
        return current;
    // Dark text colours and background from the default dark theme, the
    // accents from the theme in force.
    AppPalette panel = AppPalette::aqua();
    panel.id = current.id;
    panel.accent = current.accent;
    panel.accent2 = current.accent2;
    panel.magenta = current.magenta;
    return panel;
}

} // namespace Nimbral
