/*
 * Builds the dashboard's figures from an AppState and that state's MetricsCenter. setAppState
 * connects refresh to the state's reclaimable-total signal and the centre's sample signal. Each
 * refresh takes one snapshot, hands it with the reclaimable total to
 * RecommendationEngine::evaluate, and rebuilds both row models from the result. The static helpers
 * are pure: they turn a snapshot, histories or recommendations into QVariantMap rows whose keys
 * match the row models' roles. Score, level and summary are stored, and their signals fire only
 * when replaceIfChanged reports a new value; with no state or centre, refresh still runs on an
 * empty snapshot and a zero total.
 */
#include "DashboardViewModel.h"

#include "Advisor/RecommendationEngine.h"
#include "AppShell.h"
#include "MonitorFigures.h"
#include "Support/LocalizedNames.h"
#include "Support/Localizer.h"
#include "Theme.h"

namespace Nimbral {

namespace {
// The value shown on the battery card when there is no battery to report.
const QString kDash = QString(QChar(0x2014));

// Each history value is passed through MonitorFigures::finite before it goes to QML, so the
// sparkline gets the same numbers the figures use.
QVariantList toVariants(const QList<double> &values)
{
    QVariantList list;
    list.reserve(values.size());
    for (double v : values)
        list.append(MonitorFigures::finite(v));
    return list;
}

// Critical and warning take their theme colours; info, and any value outside the enum, falls
// through to the theme's second accent.
QColor severityColor(Severity severity)
{
    switch (severity) {
    case Severity::critical:
        return Theme::danger();
    case Severity::warning:
        return Theme::warning();
    case Severity::info:
        break;
    }
    return Theme::current().accent2;
}
} // namespace

DashboardViewModel::DashboardViewModel(QObject *parent) : QObject(parent)
{
    // A card kept under the keys after what it was about went says so, and
    // shows none of its figures.
    m_recommendations.setLeftValues([gone = QVariantMap{{"title", L(QStringLiteral("dash.rec.gone.title"))},
                                                        {"detail", L(QStringLiteral("dash.rec.gone.detail"))}}](
                                        const QVariantMap &) { return gone; });
    // Binding to the application's own state runs a first refresh at once, so the cards are filled
    // before QML first reads them.
    setAppState(&AppShell::instance().state());
}

// Setting the same state again returns early, so QML rebinding neither reconnects nor
// re-announces.
void DashboardViewModel::setAppState(AppState *state)
{
    if (state == m_state)
        return;
    // The old connections go first, so a former state or centre no longer drives refresh once
    // another is set.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_state = state;
    // The centre always comes from the state: a null state gives a null centre, no connections,
    // and a refresh over an empty snapshot.
    m_metrics = state ? state->metrics() : nullptr;
    if (m_state)
        m_connections.append(connect(m_state, &AppState::lastReclaimableChanged, this, &DashboardViewModel::refresh));
    if (m_metrics)
        m_connections.append(connect(m_metrics, &MetricsCenter::sampleTaken, this, &DashboardViewModel::refresh));
    refresh();
    emit appStateChanged();
}

void DashboardViewModel::go(const QString &sectionId)
{
    // Without a state the request is dropped.
    if (m_state)
        m_state->go(sectionId);
}

QString DashboardViewModel::levelText() const { return localized(m_level).toUpper(); }

QColor DashboardViewModel::levelColor() const { return levelColor(m_level); }

// Excellent and good share the success colour, fair is a warning, and poor or any out-of-range
// level gets danger.
QColor DashboardViewModel::levelColor(HealthLevel level)
{
    switch (level) {
    case HealthLevel::excellent:
    case HealthLevel::good:
        return Theme::success();
    case HealthLevel::fair:
        return Theme::warning();
    case HealthLevel::poor:
        break;
    }
    return Theme::danger();
}

QString DashboardViewModel::headline() const
{
    switch (m_level) {
    case HealthLevel::excellent:
        return L(QStringLiteral("dash.headline.excellent"));
    case HealthLevel::good:
        return L(QStringLiteral("dash.headline.good"));
    case HealthLevel::fair:
        return L(QStringLiteral("dash.headline.fair"));
    case HealthLevel::poor:
        break;
    }
    return L(QStringLiteral("dash.headline.poor"));
}

// A total below one byte, zero or negative, picks the text without space: 3 recommendations and 0
// bytes fill only the count, while 3 and a positive total also fill the formatted size.
QString DashboardViewModel::summary(int count, qint64 reclaimable)
{
    const Localizer &l = Localizer::shared();
    if (reclaimable < 1)
        return MonitorFigures::format(QStringLiteral("dash.summary.recs"), {qint64(count)});
    return MonitorFigures::format(QStringLiteral("dash.summary.recsAndSpace"), {qint64(count), l.formatBytes(reclaimable)});
}

// Non-finite input goes through finite first; zero or less shows "0%", and anything above 1 is
// clamped, so 1.7 is rounded as a full share.
QString DashboardViewModel::percent(double fraction)
{
    const double x = MonitorFigures::finite(fraction);
    const qint64 number = x <= 0 ? 0 : MonitorFigures::roundedPercent(std::min(x, 1.0));
    return QString::number(number) + u'%';
}

QString DashboardViewModel::diskSubtitle(const SystemSnapshot &s)
{
    const Localizer &l = Localizer::shared();
    return MonitorFigures::format(QStringLiteral("dash.stat.disk.sub"), {l.formatBytes(s.diskTotal)})
        + MonitorFigures::purgeableClause(s);
}

QVariantMap DashboardViewModel::batteryCard(const std::optional<BatteryInfo> &battery)
{
    // The no-battery card is built first and returned unchanged when no battery is reported or it
    // is not present; only a present battery overwrites its fields.
    QVariantMap card{{"icon", QStringLiteral("battery.slash")},
                     {"title", L(QStringLiteral("dash.stat.battery"))},
                     {"value", kDash},
                     {"subtitle", L(QStringLiteral("dash.stat.battery.none"))},
                     {"fraction", 0.0},
                     {"tint", Theme::current().textTertiary},
                     {"detail", QStringLiteral("none")},
                     {"values", QVariantList()},
                     {"accessory", QString()}};
    if (!battery || !battery->isPresent)
        return card;
    const int c = battery->chargePercent;
    const bool powered = battery->isCharging || battery->isPluggedIn;
    QColor tint = Theme::current().accent;
    // Being on power wins over the charge level: unpowered below 16% is danger, 16 to 30% a
    // warning, above that the accent. For example, 20% unplugged is a warning, while 10% charging
    // is success.
    if (powered)
        tint = Theme::success();
    else if (c < 16)
        tint = Theme::danger();
    else if (c <= 30)
        tint = Theme::warning();
    QString subtitle;
    // A health reading takes the subtitle; without one it says whether the battery is charging.
    if (battery->healthPercent)
        subtitle = MonitorFigures::format(QStringLiteral("dash.stat.battery.health"), {*battery->healthPercent});
    else
        subtitle = L(battery->isCharging ? QStringLiteral("dash.stat.battery.charging")
                                         : QStringLiteral("dash.stat.battery.onBattery"));
    card["icon"] = QStringLiteral("battery.100");
    card["value"] = QString::number(c) + u'%';
    card["subtitle"] = subtitle;
    // The bar fraction is the charge on a 0 to 1 scale: 45% gives 0.45.
    card["fraction"] = c / 100.0;
    card["tint"] = tint;
    card["detail"] = QStringLiteral("usageBar");
    card["accessory"] = powered ? QStringLiteral("bolt.fill") : QString();
    return card;
}

// Cards come in a fixed order: disk, memory, CPU, battery.
QVariantList DashboardViewModel::statCards(const SystemSnapshot &s, const QList<double> &cpuHistory,
                                           const QList<double> &memHistory)
{
    const Localizer &l = Localizer::shared();
    // The used share, which sets the disk card's tint; the bar itself shows the free share.
    const double d = MonitorFigures::diskFraction(s);
    const double pressure = MonitorFigures::finite(s.memoryPressure);
    const double cpu = MonitorFigures::finite(s.cpuUsage);
    // Memory is tinted by its pressure, while the CPU card keeps one colour whatever its load.
    const QColor memColor = MonitorFigures::loadColor(pressure);
    const QColor cpuColor = Theme::current().accent2;
    return {
        QVariantMap{{"icon", QStringLiteral("internaldrive")},
                    {"title", l.L(QStringLiteral("dash.stat.disk"))},
                    {"value", l.formatBytes(s.diskFree)},
                    {"subtitle", diskSubtitle(s)},
                    // The free share, as the figure above the bar; the colour
                    // warns by the share used.
                    {"fraction", MonitorFigures::diskFreeFraction(s)},
                    {"tint", MonitorFigures::loadColor(d)},
                    {"detail", QStringLiteral("usageBar")},
                    {"values", QVariantList()},
                    {"accessory", QString()}},
        QVariantMap{{"icon", QStringLiteral("memorychip")},
                    {"title", l.L(QStringLiteral("dash.stat.memory"))},
                    {"value", percent(pressure)},
                    {"subtitle", MonitorFigures::format(QStringLiteral("dash.stat.memory.sub"), {l.formatBytes(s.memory.used)})},
                    {"fraction", pressure},
                    {"tint", memColor},
                    {"detail", QStringLiteral("sparkline")},
                    {"values", toVariants(memHistory)},
                    {"accessory", QString()}},
        QVariantMap{{"icon", QStringLiteral("cpu")},
                    {"title", l.L(QStringLiteral("dash.stat.cpu"))},
                    {"value", percent(cpu)},
                    {"subtitle", MonitorFigures::format(QStringLiteral("dash.stat.cpu.sub"), {qint64(s.perCoreUsage.size())})},
                    {"fraction", cpu},
                    {"tint", cpuColor},
                    {"detail", QStringLiteral("sparkline")},
                    {"values", toVariants(cpuHistory)},
                    {"accessory", QString()}},
        batteryCard(s.battery),
    };
}

QVariantList DashboardViewModel::recommendationCards(const QList<Recommendation> &recommendations)
{
    QVariantList cards;
    for (const Recommendation &r : recommendations) {
        // A card gets an action title and section only when an action section exists; a missing
        // title then falls back to the generic open text.
        const bool hasAction = r.actionSection.has_value();
        // A card's milder and graver forms share their symbol's stem.
        const QString topic = r.systemImage.section(u'.', 0, 0);
        cards.append(QVariantMap{
            {"topic", topic},
            {"title", r.title},
            {"detail", r.detail},
            {"systemImage", r.systemImage},
            {"tone", severityColor(r.severity)},
            {"actionTitle", hasAction ? r.actionTitle.value_or(L(QStringLiteral("dash.action.open"))) : QString()},
            {"actionSection", hasAction ? toString(*r.actionSection) : QString()},
        });
    }
    return cards;
}

void DashboardViewModel::refresh()
{
    // One snapshot feeds both the evaluation and the stat cards, so the score and the cards
    // describe the same sample.
    const SystemSnapshot snapshot = m_metrics ? m_metrics->snapshot() : SystemSnapshot{};
    // A missing or negative total counts as zero for the report and the summary.
    const qint64 reclaimable = m_state ? std::max<qint64>(m_state->lastReclaimable().value_or(0), 0) : 0;
    const HealthReport report = RecommendationEngine::evaluate(snapshot, reclaimable);
    m_statCards.setRows(statCards(snapshot, m_metrics ? m_metrics->cpuHistory() : QList<double>{},
                                  m_metrics ? m_metrics->memHistory() : QList<double>{}));
    m_recommendations.setRows(recommendationCards(report.recommendations));
    // The rows are always reset, but each scalar signal fires only when its value actually
    // changed.
    if (replaceIfChanged(m_score, report.score))
        emit scoreChanged();
    if (replaceIfChanged(m_level, report.level))
        emit levelChanged();
    if (replaceIfChanged(m_summary, summary(int(report.recommendations.size()), reclaimable)))
        emit summaryChanged();
}

} // namespace Nimbral
