/*
 * Loads the diagnostics section. load fills the battery rows at once from the battery reader, and
 * starts the disk reader's future, whose watcher turns each DiskHealth into a card when it
 * finishes. A generation counter ties each watcher to its load, so only the newest load writes the
 * disk list and rows and ends the loading state. The static helpers map readings into rows whose
 * keys match the RowListModels' roles; Readers lets other sources replace the default readers.
 */
#include "DiagnosticsModel.h"

#include "Metrics/BatteryReader.h"
#include "Metrics/DiagnosticsReader.h"
#include "MonitorFigures.h"
#include "Support/Localizer.h"
#include "Theme.h"

#include <QFutureWatcher>

namespace Nimbral {

namespace {
const QString kSeparator = QStringLiteral(" \u00B7 ");

// Healthy means the status contains "verified" in any letter case, anywhere in the text.
bool isVerified(const QString &status) { return status.toLower().contains(QStringLiteral("verified")); }
} // namespace

DiagnosticsModel::DiagnosticsModel(QObject *parent)
    : DiagnosticsModel(Readers{[] { return DiagnosticsReader().readDisks(); }, [] { return BatteryReader().read(); }},
                       parent)
{
}

DiagnosticsModel::DiagnosticsModel(Readers readers, QObject *parent) : QObject(parent), m_readers(std::move(readers))
{
}

void DiagnosticsModel::load()
{
    // loadingChanged fires only on the switch into loading, so a load started while one runs does
    // not re-announce.
    if (!m_isLoading) {
        m_isLoading = true;
        emit loadingChanged();
    }
    // The battery comes from a few small sysfs files: read at once.
    m_batteryRows.setRows(batteryRows(m_readers.battery ? m_readers.battery() : std::nullopt));

    // Each load takes the next generation; an older watcher that finishes later sees the mismatch
    // and drops its disks.
    const quint64 generation = ++m_generation;
    auto *watcher = new QFutureWatcher<QList<DiskHealth>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Every watcher is released, newest or stale, once it has finished.
        watcher->deleteLater();
        // Only the newest load may show its disks.
        if (generation != m_generation)
            return;
        // A future with no result leaves an empty disk list instead of reading a result that is
        // not there.
        m_disks = watcher->future().isValid() && watcher->future().resultCount() > 0 ? watcher->result()
                                                                                      : QList<DiskHealth>{};
        QVariantList cards;
        for (const DiskHealth &d : std::as_const(m_disks))
            cards.append(diskCard(d));
        m_diskRows.setRows(cards);
        m_isLoading = false;
        m_didLoad = true;
        emit loadingChanged();
    });
    // Without a disk reader, an already finished empty future still runs the finished handler, so
    // the load ends with no disks.
    watcher->setFuture(m_readers.disks ? m_readers.disks() : QtFuture::makeReadyFuture(QList<DiskHealth>{}));
}

// The checks run in order: a status containing both words counts as verified, and anything else,
// including no status, is drawn as a warning.
QColor DiagnosticsModel::statusColor(const QString &smartStatus)
{
    const QString status = smartStatus.toLower();
    // The status is drawn as text on the card.
    if (status.contains(QStringLiteral("verified")))
        return Theme::successText();
    if (status.contains(QStringLiteral("fail")))
        return Theme::dangerText();
    return Theme::warningText();
}

QVariantMap DiagnosticsModel::diskCard(const DiskHealth &d)
{
    QString detail = d.device + kSeparator + formatBytes(d.totalBytes);
    if (d.isInternal)
        detail += kSeparator + L(QStringLiteral("diag.internal"));
    // Health is judged on the reader's raw status, before it is replaced by the localized wording.
    const bool healthy = isVerified(d.smartStatus);
    // The reader's own word for "no status" is shown in the interface language.
    const QString status = d.smartStatus == DiskHealth::notReported() ? L(QStringLiteral("diag.notSupported")) : d.smartStatus;
    return {{"name", d.name},
            {"detail", detail},
            {"status", status},
            {"color", statusColor(d.smartStatus)},
            {"healthy", healthy},
            {"badge", healthy ? L(QStringLiteral("diag.healthy")) : status}};
}

// Rows come in a fixed order: charge first, then only the readings the battery reports, and the
// power source last.
QVariantList DiagnosticsModel::batteryRows(const std::optional<BatteryInfo> &battery)
{
    if (!battery || !battery->isPresent)
        return {};
    const BatteryInfo &b = *battery;
    const QColor primary = Theme::current().textPrimary;
    const auto row = [](const char *key, const QString &value, const QColor &color) {
        return QVariantMap{{"title", L(QString::fromLatin1(key))}, {"value", value}, {"color", color}};
    };
    QVariantList rows{row("diag.bat.charge", QString::number(b.chargePercent) + u'%',
                          MonitorFigures::loadColor(1.0 - b.chargePercent / 100.0))};
    if (b.healthPercent)
        rows.append(row("diag.bat.maxCapacity", QString::number(*b.healthPercent) + u'%',
                        MonitorFigures::healthColor(*b.healthPercent)));
    if (b.cycleCount)
        rows.append(row("diag.bat.cycles", Localizer::shared().formatCount(*b.cycleCount), primary));
    if (b.condition)
        rows.append(row("diag.bat.condition", *b.condition,
                        b.condition->toLower().contains(QStringLiteral("normal")) ? Theme::success() : Theme::warning()));
    if (b.temperatureC)
        rows.append(row("diag.bat.temp", MonitorFigures::temperatureText(*b.temperatureC), primary));
    rows.append(row("diag.bat.power", L(b.isPluggedIn ? QStringLiteral("diag.bat.ac") : QStringLiteral("diag.bat.onBattery")),
                    b.isPluggedIn ? Theme::success() : primary));
    return rows;
}

} // namespace Nimbral
