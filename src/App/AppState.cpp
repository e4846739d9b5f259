/*
 * Holds the shown section, the published reclaimable total and the metrics centre, and brings that
 * total back in line with the disk after removals. Section changes go through change, which
 * brackets sectionChanged with the animation flag. Totals land through numbered runs, so only the
 * latest run may publish. removalEnded remeasures with m_measure, one measure at a time, and
 * followRemovals hooks it to the worker pools' turn-end watcher on the application's thread.
 */
#include "AppState.h"

#include "LaunchSection.h"
#include "Scanning/DiskScanner.h"
#include "Support/FS.h"
#include "Support/MainThreadFuture.h"
#include "Support/WorkerPools.h"

#include <QCoreApplication>
#include <QPointer>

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
    // From here the state owns the centre, through Qt's parent-child deletion.
    m_metrics->setParent(this);
    // The default measure starts the scan through onMainThread, then merges and sums its
    // categories on the scan pool.
    m_measure = [] {
        // Off the main thread: every found item is looked at on the disk.
        return onMainThread(DiskScanner().scan(allCleanupKinds(), {}))
            .then(WorkerPools::scans(), [](const QList<CleanupCategory> &categories) {
            // Everything cleaned at once: names of one file count together.
            QList<CleanableItem> all;
            for (const CleanupCategory &category : categories)
                all += category.items;
            return FS::freedTogether(all);
        });
    };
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
    // Choosing the section already shown emits nothing, not even the animation flag.
    if (section == m_section)
        return;
    m_section = section;
    // The flag is true only while sectionChanged is delivered and falls back straight after, so a
    // view sees true during that one change and false at any other time.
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

// Each start bumps the counter, and a run publishes only if no run began after it; if run 3
// finishes after run 4 has started, its bytes are dropped.
void AppState::reclaimableRunFinished(quint64 run, qint64 bytes)
{
    if (run == m_reclaimableRun)
        setLastReclaimable(bytes);
}

void AppState::setMeasure(Measure measure) { m_measure = std::move(measure); }

void AppState::removalEnded()
{
    // With no published total there is nothing to correct, and with no measure there is nothing to
    // run.
    if (!m_lastReclaimable || !m_measure)
        return;
    if (m_measuring) {
        // A removal that ends mid-measure only sets a mark; the pending callback sees it and
        // starts the next measure instead of publishing.
        m_measureAgain = true;
        return;
    }
    m_measuring = true;
    m_measureAgain = false;
    // A newer scan or clean of Smart Cleanup's still wins over this one.
    const quint64 run = reclaimableRunStarted();
    onMainThread(m_measure()).then(this, [this, run](qint64 bytes) {
        m_measuring = false;
        if (m_measureAgain) {
            // Measured partly before the last removal ended: again.
            removalEnded();
            return;
        }
        reclaimableRunFinished(run, bytes);
    });
}

void AppState::followRemovals()
{
    const QPointer<AppState> self(this);
    // The watcher may fire on any thread, so the call is queued to the application object's
    // thread, and the QPointer drops it if this state has already been destroyed.
    WorkerPools::setTurnEndWatcher([self] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->removalEnded();
            },
            Qt::QueuedConnection);
    });
}

QVariant AppState::lastReclaimableValue() const
{
    return m_lastReclaimable ? QVariant::fromValue(*m_lastReclaimable) : QVariant();
}

void AppState::setLastReclaimableValue(const QVariant &bytes)
{
    bool ok = false;
    const qint64 value = bytes.toLongLong(&ok);
    // An invalid, null or non-numeric value clears the total, which then reads back as an invalid
    // QVariant.
    setLastReclaimable(bytes.isValid() && !bytes.isNull() && ok ? std::optional<qint64>(value) : std::nullopt);
}

} // namespace Nimbral
