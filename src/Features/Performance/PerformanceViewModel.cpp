#include "PerformanceViewModel.h"

#include "AppShell.h"
#include "MonitorFigures.h"
#include "Support/LocalizedNames.h"
#include "Support/Localizer.h"
#include "Theme.h"

#include <algorithm>

namespace Nimbral {

namespace {
double clamped(double value) { return std::clamp(MonitorFigures::finite(value), 0.0, 1.0); }

QString percentText(qint64 number) { return QString::number(number) + u'%'; }
} // namespace

QVariant PerformanceProcessModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const ProcessSample &p = m_rows[index.row()];
    const double cpu = MonitorFigures::finite(p.cpuPercent);
    switch (role) {
    case rank:
        return index.row() + 1;
    case name:
        return p.name;
    case cpuFraction:
        return clamped(cpu / 100.0);
    case cpuColor:
        return MonitorFigures::loadColor(cpu / 100.0);
    case cpuText:
        return percentText(MonitorFigures::rounded(cpu));
    case memoryText:
        return formatBytes(p.memoryBytes);
    default:
        return {};
    }
}

QHash<int, QByteArray> PerformanceProcessModel::roleNames() const
{
    return {{rank, "rank"},         {name, "name"},         {cpuFraction, "cpuFraction"},
            {cpuColor, "cpuColor"}, {cpuText, "cpuText"}, {memoryText, "memoryText"}};
}

void PerformanceProcessModel::setProcesses(const QList<ProcessSample> &processes)
{
    if (processes.size() == m_rows.size()) {
        // Same number of rows: the figures change in place, so rows are not recreated.
        m_rows = processes;
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = processes;
    endResetModel();
}

PerformanceViewModel::PerformanceViewModel(QObject *parent) : QObject(parent)
{
    setAppState(&AppShell::instance().state());
}

void PerformanceViewModel::setAppState(AppState *state)
{
    if (state == m_state)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_state = state;
    m_metrics = state ? state->metrics() : nullptr;
    if (m_metrics) {
        m_connections.append(connect(m_metrics, &MetricsCenter::snapshotChanged, this, &PerformanceViewModel::refresh));
        m_connections.append(connect(m_metrics, &MetricsCenter::cpuHistoryChanged, this, &PerformanceViewModel::refresh));
        m_connections.append(
            connect(m_metrics, &MetricsCenter::processesChanged, this, &PerformanceViewModel::refreshProcesses));
    }
    refresh();
    refreshProcesses();
    emit appStateChanged();
}

void PerformanceViewModel::refresh()
{
    m_snapshot = m_metrics ? m_metrics->snapshot() : SystemSnapshot{};
    m_history = m_metrics ? m_metrics->cpuHistory() : QList<double>{};
    m_gauges = gauges(m_snapshot);
    emit changed();
}

void PerformanceViewModel::refreshProcesses()
{
    m_processes.setProcesses(m_metrics ? m_metrics->processes() : QList<ProcessSample>{});
    emit processesChanged();
}

QString PerformanceViewModel::diskCaption(const SystemSnapshot &s)
{
    return MonitorFigures::format(QStringLiteral("perf.disk.caption"), {formatBytes(s.diskFree), formatBytes(s.diskTotal)})
        + MonitorFigures::purgeableClause(s);
}

QVariantList PerformanceViewModel::gauges(const SystemSnapshot &s)
{
    const auto gauge = [](const QString &title, double fraction, const QString &caption, const char *symbol) {
        const double f = clamped(fraction);
        return QVariantMap{{"title", title},
                           {"fraction", f},
                           {"percent", QString::number(MonitorFigures::roundedPercent(f))},
                           {"color", MonitorFigures::loadColor(f)},
                           {"caption", caption},
                           {"systemImage", QString::fromLatin1(symbol)}};
    };
    return {
        gauge(L(QStringLiteral("perf.cpu")), s.cpuUsage,
              MonitorFigures::format(QStringLiteral("dash.stat.cpu.sub"), {qint64(s.perCoreUsage.size())}), "cpu"),
        gauge(L(QStringLiteral("perf.memory")), s.memoryPressure,
              MonitorFigures::format(QStringLiteral("dash.stat.memory.sub"), {formatBytes(s.memory.used)}),
              "memorychip"),
        gauge(L(QStringLiteral("perf.disk")), MonitorFigures::diskFraction(s), diskCaption(s), "internaldrive"),
    };
}

QString PerformanceViewModel::cpuTrailing() const
{
    return percentText(MonitorFigures::roundedPercent(m_snapshot.cpuUsage));
}

QVariantList PerformanceViewModel::cpuHistory() const
{
    if (m_history.isEmpty())
        return {0.0, 0.0};
    QVariantList values;
    for (double v : m_history)
        values.append(MonitorFigures::finite(v));
    return values;
}

QVariantList PerformanceViewModel::perCore() const
{
    QVariantList bars;
    for (double u : m_snapshot.perCoreUsage) {
        const double f = clamped(u);
        bars.append(QVariantMap{{"fraction", f}, {"color", MonitorFigures::loadColor(f)}});
    }
    return bars;
}

QVariantList PerformanceViewModel::loads() const
{
    const char *labels[] = {"1m", "5m", "15m"};
    QVariantList items;
    for (int i = 0; i < 3; ++i)
        items.append(QVariantMap{{"label", QString::fromLatin1(labels[i])},
                                 {"value", QString::asprintf("%.2f", MonitorFigures::finite(m_snapshot.loadAverage[i]))}});
    return items;
}

QString PerformanceViewModel::memoryUsed() const
{
    return MonitorFigures::format(QStringLiteral("perf.mem.used"), {formatBytes(m_snapshot.memory.used)});
}

QVariantList PerformanceViewModel::memorySegments(const MemoryBreakdown &m)
{
    const qint64 parts[] = {m.app, m.wired, m.compressed, m.free};
    double sum = 0;
    for (qint64 p : parts)
        sum += double(std::max<qint64>(p, 0));
    const double denominator = std::max(sum, 1.0);
    const QColor colors[] = {Theme::current().accent, Theme::current().accent2, Theme::warning(),
                             MonitorFigures::overlay(0.18)};
    const char *keys[] = {"perf.mem.app", "perf.mem.wired", "perf.mem.compressed", "perf.mem.free"};
    QVariantList segments;
    for (int i = 0; i < 4; ++i)
        segments.append(QVariantMap{{"label", L(QString::fromLatin1(keys[i]))},
                                    {"bytes", formatBytes(parts[i])},
                                    {"color", colors[i]},
                                    {"share", std::max<qint64>(parts[i], 0) / denominator}});
    return segments;
}

QString PerformanceViewModel::pressureText() const
{
    return percentText(MonitorFigures::roundedPercent(m_snapshot.memoryPressure));
}

QColor PerformanceViewModel::pressureColor() const { return MonitorFigures::loadColor(m_snapshot.memoryPressure); }

double PerformanceViewModel::pressureFraction() const { return MonitorFigures::finite(m_snapshot.memoryPressure); }

QString PerformanceViewModel::thermalText() const { return localized(m_snapshot.thermal); }

QColor PerformanceViewModel::thermalColor(ThermalLevel level)
{
    switch (level) {
    case ThermalLevel::nominal:
        return Theme::success();
    case ThermalLevel::fair:
        return Theme::lime();
    case ThermalLevel::serious:
        return Theme::warning();
    case ThermalLevel::critical:
        break;
    }
    return Theme::danger();
}

QString PerformanceViewModel::uptimeText() const { return formattedUptime(MonitorFigures::finite(m_snapshot.uptime)); }

QColor PerformanceViewModel::chargeColor(const BatteryInfo &b)
{
    if (b.isPluggedIn || b.isCharging)
        return Theme::success();
    if (b.chargePercent <= 14)
        return Theme::danger();
    if (b.chargePercent <= 34)
        return Theme::warning();
    return Theme::current().textPrimary;
}

QVariantList PerformanceViewModel::batteryRows(const std::optional<BatteryInfo> &battery)
{
    if (!battery || !battery->isPresent)
        return {};
    const BatteryInfo &b = *battery;
    const QColor primary = Theme::current().textPrimary;
    const auto row = [](const char *key, const char *symbol, const QString &value, const QColor &color,
                        bool plug = false) {
        return QVariantMap{{"title", L(QString::fromLatin1(key))},
                           {"systemImage", QString::fromLatin1(symbol)},
                           {"value", value},
                           {"color", color},
                           {"plug", plug}};
    };
    QVariantList rows{row("perf.battery", b.isCharging ? "battery.100.bolt" : "battery.75",
                          percentText(b.chargePercent), chargeColor(b), b.isPluggedIn)};
    if (b.healthPercent)
        rows.append(row("perf.battery.health", "heart.text.square", percentText(*b.healthPercent),
                        MonitorFigures::healthColor(*b.healthPercent)));
    if (b.cycleCount)
        rows.append(row("perf.battery.cycles", "arrow.triangle.2.circlepath", QString::number(*b.cycleCount), primary));
    if (b.temperatureC)
        rows.append(row("perf.battery.temp", "thermometer.low",
                        QString::asprintf("%.1f \u00B0C", MonitorFigures::finite(*b.temperatureC)), primary));
    if (b.condition && !b.condition->isEmpty())
        rows.append(row("perf.battery.condition", "checkmark.seal", *b.condition, primary));
    return rows;
}

} // namespace Nimbral
