/*
 * Turns each MetricsCenter snapshot into the rows and scalar properties the performance screen
 * binds to. setAppState picks the metrics source and wires sampleTaken to refresh and
 * processesChanged to refreshProcesses, so system figures and the process list refresh on separate
 * signals. refresh rebuilds every row model but emits a scalar's change signal only when
 * replaceIfChanged reports a new value. The static row builders read only their arguments, never
 * member state, and pass every double through MonitorFigures::finite or clamped first.
 */
#include "PerformanceViewModel.h"

#include "AppShell.h"
#include "MonitorFigures.h"
#include "Support/LocalizedNames.h"
#include "Support/Localizer.h"
#include "Theme.h"

#include <algorithm>

namespace Nimbral {

namespace {
// Non-finite values become 0 and the rest are pinned to 0..1, so 1.3 draws full and -0.2 empty.
double clamped(double value) { return std::clamp(MonitorFigures::finite(value), 0.0, 1.0); }

QString percentText(qint64 number) { return QString::number(number) + u'%'; }
} // namespace

PerformanceViewModel::PerformanceViewModel(QObject *parent) : QObject(parent)
{
    // A row kept under the keys after its process ended says so, and shows
    // none of its last figures; one that is only no longer among the
    // busiest is left as it was.
    m_processes.setLeftValues([this](const QVariantMap &row) {
        // Without a metrics centre the process cannot be looked up, so every left row is marked
        // ended.
        if (m_metrics && m_metrics->ran(row["pid"].toInt(), row["startTime"].toULongLong()))
            return QVariantMap();
        return QVariantMap{{"ended", true}, {"cpuFraction", 0.0}, {"cpuText", QString()}, {"memoryText", QString()}};
    });
    // The shell's state always differs from the initial null, so this runs a first refresh and
    // refreshProcesses and the models hold rows before QML reads them.
    setAppState(&AppShell::instance().state());
}

void PerformanceViewModel::setAppState(AppState *state)
{
    // Setting the same state again keeps the connections and emits nothing.
    if (state == m_state)
        return;
    // Old connections go first, so a previous metrics centre no longer drives either refresh.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_state = state;
    // A null state leaves m_metrics null, and both refreshes then build from empty data.
    m_metrics = state ? state->metrics() : nullptr;
    if (m_metrics) {
        m_connections.append(connect(m_metrics, &MetricsCenter::sampleTaken, this, &PerformanceViewModel::refresh));
        m_connections.append(
            connect(m_metrics, &MetricsCenter::processesChanged, this, &PerformanceViewModel::refreshProcesses));
    }
    refresh();
    refreshProcesses();
    emit appStateChanged();
}

void PerformanceViewModel::refresh()
{
    // Without a metrics centre a default snapshot is used, so every figure comes from its default
    // field values.
    const SystemSnapshot s = m_metrics ? m_metrics->snapshot() : SystemSnapshot{};
    m_gauges.setRows(gauges(s));
    m_perCore.setRows(perCore(s));
    m_loads.setRows(loads(s));
    m_memorySegments.setRows(memorySegments(s.memory));
    m_batteryRows.setRows(batteryRows(s.battery));
    // Every scalar follows one pattern: the new value is built and its signal is emitted only when
    // replaceIfChanged reports a difference. With cpuUsage 0.456, roundedPercent gives 46 and the
    // text "46%".
    if (replaceIfChanged(m_cpuTrailing, percentText(MonitorFigures::roundedPercent(s.cpuUsage))))
        emit cpuTrailingChanged();
    if (replaceIfChanged(m_cpuHistory, cpuHistory(m_metrics ? m_metrics->cpuHistory() : QList<double>{})))
        emit cpuHistoryChanged();
    if (replaceIfChanged(m_memoryUsed,
                         MonitorFigures::format(QStringLiteral("perf.mem.used"), {formatBytes(s.memory.used)})))
        emit memoryUsedChanged();
    if (replaceIfChanged(m_pressureText, percentText(MonitorFigures::roundedPercent(s.memoryPressure))))
        emit pressureTextChanged();
    if (replaceIfChanged(m_pressureColor, MonitorFigures::loadColor(s.memoryPressure)))
        emit pressureColorChanged();
    if (replaceIfChanged(m_pressureFraction, MonitorFigures::finite(s.memoryPressure)))
        emit pressureFractionChanged();
    // thermalText and thermalColor both come from m_thermal, so both share thermalChanged.
    if (replaceIfChanged(m_thermal, s.thermal))
        emit thermalChanged();
    if (replaceIfChanged(m_uptimeText, formattedUptime(MonitorFigures::finite(s.uptime))))
        emit uptimeTextChanged();
}

void PerformanceViewModel::refreshProcesses()
{
    // hasProcesses is read from the model's count, so it is sampled before and after setRows to
    // catch a change between empty and non-empty.
    const bool had = hasProcesses();
    m_processes.setRows(processRows(m_metrics ? m_metrics->processes() : QList<ProcessSample>{}));
    if (hasProcesses() != had)
        emit hasProcessesChanged();
}

QVariantList PerformanceViewModel::processRows(const QList<ProcessSample> &processes)
{
    QVariantList rows;
    for (qsizetype i = 0; i < processes.size(); ++i) {
        const ProcessSample &p = processes[i];
        const double cpu = MonitorFigures::finite(p.cpuPercent);
        // The key joins pid and start time, so a reused pid makes a different key: pid 501 started
        // at 1000 gives "501/1000".
        rows.append(QVariantMap{{"process", QStringLiteral("%1/%2").arg(p.pid).arg(p.startTime)},
                                {"pid", p.pid},
                                {"startTime", p.startTime},
                                {"name", p.name},
                                {"cpuFraction", clamped(cpu / 100.0)},
                                {"cpuColor", MonitorFigures::loadColor(cpu / 100.0)},
                                {"cpuText", percentText(MonitorFigures::rounded(cpu))},
                                {"memoryText", formatBytes(p.memoryBytes)},
                                {"ended", false}});
    }
    return rows;
}

QString PerformanceViewModel::diskCaption(const SystemSnapshot &s)
{
    return MonitorFigures::format(QStringLiteral("perf.disk.caption"), {formatBytes(s.diskFree), formatBytes(s.diskTotal)})
        + MonitorFigures::purgeableClause(s);
}

QVariantList PerformanceViewModel::gauges(const SystemSnapshot &s)
{
    const auto gauge = [](const QString &title, double fraction, const QString &caption, const char *symbol) {
        // The percent, colour and bar all come from this one clamped value, so a usage of 1.2
        // reads 100 in danger colour.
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

QVariantList PerformanceViewModel::cpuHistory(const QList<double> &history)
{
    if (history.isEmpty())
        return {0.0, 0.0};
    QVariantList values;
    for (double v : history)
        values.append(MonitorFigures::finite(v));
    return values;
}

QVariantList PerformanceViewModel::perCore(const SystemSnapshot &s)
{
    QVariantList bars;
    for (double u : s.perCoreUsage) {
        const double f = clamped(u);
        bars.append(QVariantMap{{"fraction", f}, {"color", MonitorFigures::loadColor(f)}});
    }
    return bars;
}

QVariantList PerformanceViewModel::loads(const SystemSnapshot &s)
{
    const char *labels[] = {"1m", "5m", "15m"};
    QVariantList items;
    // Indices 0, 1 and 2 of loadAverage match the labels in order, each with two decimals: 1.5
    // reads "1.50" where the point is the decimal mark.
    for (int i = 0; i < 3; ++i)
        items.append(QVariantMap{{"label", QString::fromLatin1(labels[i])},
                                 {"value", Localizer::shared().formatDecimal(MonitorFigures::finite(s.loadAverage[i]), 2)}});
    return items;
}

QVariantList PerformanceViewModel::memorySegments(const MemoryBreakdown &m)
{
    // Negative counts count as 0 for the shares but are still formatted as given in the bytes
    // text.
    const qint64 parts[] = {m.app, m.wired, m.compressed, m.free};
    double sum = 0;
    for (qint64 p : parts)
        sum += double(std::max<qint64>(p, 0));
    // The floor of 1 avoids dividing by zero when every part is 0 or negative, and every share is
    // then 0. With 4, 2, 1 and 1 GiB the shares are 0.5, 0.25, 0.125 and 0.125.
    const double denominator = std::max(sum, 1.0);
    // The colours, keys and parts line up by index (app, wired, compressed, free), and free takes
    // the translucent overlay.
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

QString PerformanceViewModel::thermalText() const { return localized(m_thermal); }

QColor PerformanceViewModel::thermalColor(ThermalLevel level)
{
    // critical, and any value no case matches, fall through to danger.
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

QColor PerformanceViewModel::chargeColor(const BatteryInfo &b)
{
    // Power comes before charge level, so plugged in at 5% is still success. On battery, 14 and
    // below is danger, 15 to 34 is warning and 35 up is the primary text colour.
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
    // No battery, or one reported absent, leaves the model empty.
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
    // The charge row always comes first, with a bolt symbol while charging and plug set from
    // isPluggedIn. Optional rows follow only when present, in the order health, cycles,
    // temperature, condition.
    QVariantList rows{row("perf.battery", b.isCharging ? "battery.100.bolt" : "battery.75",
                          percentText(b.chargePercent), chargeColor(b), b.isPluggedIn)};
    if (b.healthPercent)
        rows.append(row("perf.battery.health", "heart.text.square", percentText(*b.healthPercent),
                        MonitorFigures::healthColor(*b.healthPercent)));
    if (b.cycleCount)
        rows.append(row("perf.battery.cycles", "arrow.triangle.2.circlepath", Localizer::shared().formatCount(*b.cycleCount), primary));
    if (b.temperatureC)
        rows.append(row("perf.battery.temp", "thermometer.low", MonitorFigures::temperatureText(*b.temperatureC), primary));
    // A condition that is present but empty is treated as missing.
    if (b.condition && !b.condition->isEmpty())
        rows.append(row("perf.battery.condition", "checkmark.seal", *b.condition, primary));
    return rows;
}

} // namespace Nimbral
