/*
 * Drives the tray's quick clean through the phases idle, scanning, results, cleaning and done,
 * using injected Scan and Clean functions that return futures. Each scan(), clean() or reset()
 * bumps m_generation; finish handlers and progress reports carry the generation they began with
 * and are dropped once it no longer matches, so an older worker cannot overwrite newer state.
 * progressRelay brings worker reports to the main thread and tells waiting reports from fractions.
 * A scan fills m_items and the figures; a clean keeps only the items that failed or were refused.
 */
#include "QuickCleanModel.h"

#include "Scanning/DiskScanner.h"
#include "Support/Localizer.h"
#include "Support/WorkerPools.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QSet>

#include <cmath>

namespace Nimbral {

// A fresh scanner and cleaner are made per call; the clean moves items to the Trash through the
// default gate.
QuickCleanModel::QuickCleanModel(QObject *parent)
    : QuickCleanModel(
          [](const QList<CleanupKind> &kinds, ProgressCallback onProgress) {
              return DiskScanner().scan(kinds, std::move(onProgress));
          },
          [](const QList<CleanableItem> &items, CleanProgressCallback onProgress) {
              return FileCleaner().clean(items, DeletionMethod::trash, &FileCleaner::defaultGate,
                                         std::move(onProgress));
          },
          parent)
{
}

QuickCleanModel::QuickCleanModel(Scan scan, Clean clean, QObject *parent)
    : QObject(parent), m_scan(std::move(scan)), m_clean(std::move(clean))
{
    // The notes are texts of the current language.
    connect(&Localizer::shared(), &Localizer::languageChanged, this, &QuickCleanModel::figuresChanged);
    // The texts follow the language, so a change re-emits both signals and QML rereads the notes,
    // the headline and the waiting text.
    connect(&Localizer::shared(), &Localizer::languageChanged, this, &QuickCleanModel::progressChanged);
}

const QList<CleanupKind> &QuickCleanModel::kinds()
{
    static const QList<CleanupKind> list{CleanupKind::userCaches, CleanupKind::systemLogs, CleanupKind::trash,
                                         CleanupKind::tempFiles};
    return list;
}

void QuickCleanModel::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void QuickCleanModel::setProgress(double progress)
{
    // NaN or infinity becomes 0, anything else is clamped: 1.4 gives 1.0, -0.2 gives 0. An
    // unchanged value emits nothing.
    const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    if (p == m_progress)
        return;
    m_progress = p;
    emit progressChanged();
}

void QuickCleanModel::setWaiting(const QString &key)
{
    // waitingText is notified through progressChanged, so the waiting key shares that signal.
    if (key == m_waitingKey)
        return;
    m_waitingKey = key;
    emit progressChanged();
}

QString QuickCleanModel::waitingText() const
{
    return m_waitingKey.isEmpty() ? QString() : WorkerPools::waitingText(m_waitingKey);
}

std::function<void(double, const QString &)> QuickCleanModel::progressRelay(quint64 generation)
{
    // The model may be gone when a report lands; the QPointer is checked on the main thread.
    QPointer<QuickCleanModel> self(this);
    return [self, generation](double fraction, const QString &message) {
        // Queued onto the application object, so the setters run on the main thread whatever
        // thread the worker reports from.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, fraction, message] {
                if (!self || self->m_generation != generation)
                    return;
                // For a waiting report the message is the key of what is waited for, and the
                // fraction is left as it is; any other report clears the waiting text and sets the
                // fraction.
                if (WorkerPools::isWaitingReport(fraction)) {
                    self->setWaiting(message);
                    return;
                }
                self->setWaiting({});
                self->setProgress(fraction);
            },
            Qt::QueuedConnection);
    };
}

void QuickCleanModel::scan()
{
    // The generation is bumped first so reports and results of any earlier operation are ignored
    // from here on.
    const quint64 generation = ++m_generation;
    setPhase(Phase::scanning);
    setProgress(0);
    setWaiting({});
    // Cleared at once, so clean() while scanning finds no items and does nothing.
    m_items.clear();
    auto relay = progressRelay(generation);
    auto *watcher = new QFutureWatcher<QList<CleanupCategory>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        // A future that ends without a result is taken as having found nothing.
        const QList<CleanupCategory> categories =
            watcher->future().resultCount() > 0 ? watcher->result() : QList<CleanupCategory>{};
        m_items.clear();
        m_inTrashCount = 0;
        for (const CleanupCategory &category : categories)
            for (const CleanableItem &item : category.items) {
                m_items.append(item);
                // With three cache items and two Trash items, itemCount is 5 and inTrashCount is
                // 2.
                if (category.kind == CleanupKind::trash)
                    ++m_inTrashCount;
            }
        m_reclaimable = FS::freedTogether(m_items);
        m_itemCount = int(m_items.size());
        emit figuresChanged();
        setPhase(Phase::results);
    });
    // Scan reports pass only their fraction, with an empty message.
    watcher->setFuture(m_scan(kinds(), [relay](const ScanProgress &p) { relay(p.fraction, {}); }));
}

void QuickCleanModel::clean()
{
    // The phase stays as it is when there is nothing to clean.
    if (m_items.isEmpty())
        return;
    const quint64 generation = ++m_generation;
    setPhase(Phase::cleaning);
    setProgress(0);
    setWaiting({});
    auto relay = progressRelay(generation);
    // The list sent to the cleaner is captured, so the finish handler filters exactly what was
    // cleaned.
    const QList<CleanableItem> items = m_items;
    auto *watcher = new QFutureWatcher<CleanResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, items] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        // A missing result counts as a default CleanResult.
        const CleanResult result = watcher->future().resultCount() > 0 ? watcher->result() : CleanResult{};
        // Cancelled while it waited: nothing was touched, the found items stay.
        if (result.cancelled) {
            setWaiting({});
            setProgress(0);
            setPhase(Phase::results);
            return;
        }
        // What could not be removed is kept for the next clean and counted.
        QSet<QUrl> left(result.failed.cbegin(), result.failed.cend());
        for (const QUrl &url : result.rejected)
            left.insert(url);
        m_items.clear();
        for (const CleanableItem &item : items)
            if (left.contains(item.url))
                m_items.append(item);
        m_lastFreed = result.freedBytes;
        // Trashed bytes are kept within 0 and the bytes freed: 500 freed with 700 reported trashed
        // gives 500.
        m_lastTrashed = std::clamp<qint64>(result.trashedBytes, 0, m_lastFreed);
        m_failedCount = int(m_items.size());
        emit figuresChanged();
        setWaiting({});
        setPhase(Phase::done);
    });
    watcher->setFuture(m_clean(items, std::move(relay)));
}

void QuickCleanModel::reset()
{
    // Bumping the generation makes a scan or clean still under way finish into nothing; m_items is
    // left as it is.
    ++m_generation;
    setWaiting({});
    setPhase(Phase::idle);
    m_reclaimable = 0;
    m_itemCount = 0;
    m_lastFreed = 0;
    m_lastTrashed = 0;
    m_failedCount = 0;
    m_inTrashCount = 0;
    emit figuresChanged();
    setProgress(0);
}

QString QuickCleanModel::foundNote() const
{
    // The note appears only when at least one found item already lies in the Trash.
    if (m_inTrashCount < 1)
        return {};
    const Localizer &l = Localizer::shared();
    return l.format(l.countedKey(QStringLiteral("menu.found.inTrash"), m_inTrashCount), QList<FormatArg>{qint64(m_inTrashCount)});
}

QString QuickCleanModel::doneHeadline() const
{
    const Localizer &l = Localizer::shared();
    // Nothing freed gives "notFreed" when items remained and "allClean" otherwise; any freed bytes
    // give a headline built from the freed and trashed counts.
    if (m_lastFreed < 1)
        return l.L(m_failedCount > 0 ? QStringLiteral("menu.notFreed") : QStringLiteral("menu.allClean"));
    return removedHeadline(m_lastFreed, m_lastTrashed, QStringLiteral("menu.deletedForGood"));
}

} // namespace Nimbral
