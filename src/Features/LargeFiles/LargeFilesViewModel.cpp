/*
 * Runs the large-files screen: a walk on the scan pool with its own stop flag and counters,
 * sampled by a timer into progress and status text, and a removal of the ticked files to the
 * Trash. Each walk gets a generation number, and its result is dropped unless that number is still
 * the latest and its stop flag is unset. A removal is handed to a KeptRun together with the list
 * it started from; its outcome is computed in a continuation that captures only values. The run
 * then calls followRemoval and showRemovalOutcome on whichever view model follows it. Selection
 * sums are recomputed whenever the list model reports a change.
 */
#include "LargeFilesViewModel.h"

#include "Safety/PathSafety.h"
#include "Scanning/FileCleaner.h"
#include "Support/Localizer.h"
#include "Support/SizeThreshold.h"
#include "Support/WorkerPools.h"
#include "WhenDone.h"
#include "Support/MainThreadFuture.h"

#include <QDir>
#include <QtConcurrent>

namespace Nimbral {

LargeFilesViewModel::Services LargeFilesViewModel::defaultServices()
{
    Services services;
    services.root = QDir::homePath();
    services.search = &LargeFileSearch::run;
    // Each call makes a fresh FileCleaner that moves to the Trash and consults the user-content
    // gate for every item.
    services.clean = [](const QList<CleanableItem> &items) {
        return FileCleaner().clean(items, DeletionMethod::trash, &PathSafety::isUserContentDeletable);
    };
    return services;
}

namespace {

// What a removal leaves: the list without what went, and what it did.
struct LargeFilesOutcome {
    QList<CleanableItem> items;
    CleanResult result;
    int notRemoved = 0;
};

} // namespace

// The shared run named "largeFiles" lets a screen made later find a removal an earlier one
// started; the other constructor, given no run, makes a private one owned by this object.
LargeFilesViewModel::LargeFilesViewModel(QObject *parent)
    : LargeFilesViewModel(defaultServices(), parent, KeptRun::of(QStringLiteral("largeFiles")))
{
}

LargeFilesViewModel::LargeFilesViewModel(Services services, QObject *parent, KeptRun *kept)
    : QObject(parent), m_services(std::move(services)), m_kept(kept ? kept : new KeptRun(this))
{
    m_sampler.setInterval(m_services.sampleMs);
    connect(&m_sampler, &QTimer::timeout, this, &LargeFilesViewModel::sample);
    // Ticks, row counts and resets all re-emit selectionChanged, so QML rereads selectedSize,
    // selectedCount and totalSize.
    connect(&m_files, &QAbstractItemModel::dataChanged, this, &LargeFilesViewModel::selectionChanged);
    connect(&m_files, &LargeFilesListModel::countChanged, this, &LargeFilesViewModel::selectionChanged);
    connect(&m_files, &QAbstractItemModel::modelReset, this, &LargeFilesViewModel::selectionChanged);
    // A removal goes on when the screen is left; a screen made meanwhile
    // shows it, and whichever screen is there when it ends its outcome.
    m_kept->follow(this, m_followsRemoval, &LargeFilesViewModel::followRemoval,
                   &LargeFilesViewModel::showRemovalOutcome);
}

void LargeFilesViewModel::sectionLeft()
{
    // Remembered so showRemovalOutcome can tell showOn whether this screen is still on display.
    m_left = true;
    m_kept->leftBy(this);
}

LargeFilesViewModel::~LargeFilesViewModel()
{
    // Nothing will show the walk's result any more.
    stopWalk();
}

void LargeFilesViewModel::setMinSizeMB(double value)
{
    // Exact comparison: setting the same value emits nothing.
    if (value == m_minSizeMB)
        return;
    m_minSizeMB = value;
    emit minSizeMBChanged();
}

qint64 LargeFilesViewModel::selectedSize() const
{
    QList<CleanableItem> chosen;
    for (const CleanableItem &item : m_files.items()) {
        if (item.isSelected)
            chosen.append(item);
    }
    return FS::freedTogether(chosen);
}

int LargeFilesViewModel::selectedCount() const
{
    int count = 0;
    for (const CleanableItem &item : m_files.items())
        count += item.isSelected ? 1 : 0;
    return count;
}

qint64 LargeFilesViewModel::totalSize() const
{
    return FS::freedTogether(m_files.items());
}

qint64 LargeFilesViewModel::thresholdBytes(double megabytes)
{
    return SizeThreshold::fromMegabytes(megabytes);
}

QString LargeFilesViewModel::scanningText(qint64 visited, const QString &name)
{
    return QStringLiteral("Scanning… ") + Localizer::shared().formatCount(visited) + QStringLiteral(" files · ") + name;
}

void LargeFilesViewModel::setScanning(bool value)
{
    if (m_isScanning == value)
        return;
    m_isScanning = value;
    emit isScanningChanged();
}

void LargeFilesViewModel::setProgress(double value)
{
    if (m_progress == value)
        return;
    m_progress = value;
    emit progressChanged();
}

void LargeFilesViewModel::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

void LargeFilesViewModel::setNotRemovedCount(int count)
{
    if (m_notRemovedCount == count)
        return;
    m_notRemovedCount = count;
    emit notRemovedCountChanged();
}

void LargeFilesViewModel::setDoneLine(const QString &text)
{
    if (m_doneLine == text)
        return;
    m_doneLine = text;
    emit doneLineChanged();
}

void LargeFilesViewModel::stopWalk()
{
    // The worker keeps its own share of the flag and counters; dropping this side's pointers makes
    // finish ignore the result and sample return early.
    if (m_stop)
        m_stop->store(true);
    m_stop.reset();
    m_counters.reset();
    m_sampler.stop();
}

void LargeFilesViewModel::scan()
{
    // A new walk drops any removal this screen was following; showRemovalOutcome then returns
    // early for it.
    m_kept->dismiss();
    m_followsRemoval = false;
    stopWalk();
    // Captured by the completion callback; only the latest walk's number matches m_generation in
    // finish.
    const quint64 generation = ++m_generation;
    setScanning(true);
    setProgress(0);
    setStatusText(QStringLiteral("Preparing…"));
    m_files.setItems({});
    setNotRemovedCount(0);
    setDoneLine(QString());

    LargeFileSearch::Request request;
    request.root = m_services.root;
    request.minBytes = thresholdBytes(m_minSizeMB);
    request.cap = LargeFileSearch::defaultCap;
    request.gate = &PathSafety::isUserContentDeletable;

    // Fresh per walk, so an older worker still sees its own flag set and never the new one.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto counters = std::make_shared<LargeFileSearch::Counters>();
    m_stop = stop;
    m_counters = counters;
    m_sampler.start();

    // The worker holds only values and shared counters, never this object.
    const Search search = m_services.search;
    whenDone(this, QtConcurrent::run(WorkerPools::scans(), [search, request, counters, stop] {
        return search(request, *counters, *stop);
    }), [this, generation](QList<CleanableItem> items) { finish(generation, std::move(items)); });
}

void LargeFilesViewModel::sample()
{
    if (!m_counters || !m_isScanning)
        return;
    const qint64 visited = m_counters->visited.load(std::memory_order_relaxed);
    // Until the first file is counted, "Preparing…" stays.
    if (visited == 0)
        return;
    // The name taken is the one shown; wantsName is raised after it for the next tick.
    const QString name = m_counters->takeName();
    m_counters->wantsName.store(true, std::memory_order_relaxed);
    // An estimate, not a fraction of known work: 10,000 files give 0.5, and 19,000 or more stop at
    // 0.95. Only finish sets 1.0.
    setProgress(std::min(double(visited) / 20000.0, 0.95));
    setStatusText(scanningText(visited, name));
}

void LargeFilesViewModel::finish(quint64 generation, QList<CleanableItem> items)
{
    // A walk that a newer one replaced, or that a removal stopped, shows nothing.
    if (generation != m_generation || !m_stop || m_stop->load())
        return;
    // Stops the sampler too, so a late tick cannot overwrite the final status.
    stopWalk();
    m_files.setItems(std::move(items));
    setProgress(1.0);
    setScanning(false);
    if (!m_didScan) {
        m_didScan = true;
        emit didScanChanged();
    }
    if (m_files.count() == 0)
        setStatusText(QStringLiteral("No large files found"));
    else
        setStatusText(Localizer::shared().formatCount(m_files.count()) + QStringLiteral(" large files · ")
                      + formatBytes(totalSize()));
}

void LargeFilesViewModel::toggle(const QString &id)
{
    // An id matching no row leaves the list unchanged.
    m_files.toggle(QUuid::fromString(id));
}

void LargeFilesViewModel::deleteSelected()
{
    QList<CleanableItem> ticked;
    for (const CleanableItem &item : m_files.items()) {
        if (item.isSelected)
            ticked.append(item);
    }
    // With nothing ticked, no removal starts and a running walk goes on.
    if (ticked.isEmpty())
        return;
    // Sets the walk's stop flag, so its result is discarded by finish.
    stopWalk();
    setDoneLine(QString());
    m_followsRemoval = true;
    KeptRun *kept = m_kept;
    // The full list is the run's input; a screen made while the removal runs lists it through
    // followRemoval.
    const quint64 ticket = kept->begin(m_files.items());
    m_isRemoving = true;
    emit isRemovingChanged();
    // The outcome is worked out on the list as it was, and kept by the
    // long-lived run, not by this view model, which may be gone.
    kept->finishWhenDone(
        ticket, onMainThread(m_services.clean(ticked)).then([listed = m_files.items(), ticked](const CleanResult &result) {
            // What failed or was refused is still on disk: it stays listed and ticked.
            QSet<QUrl> stayed;
            for (const QUrl &url : result.failed)
                stayed.insert(url);
            for (const QUrl &url : result.rejected)
                stayed.insert(url);
            QSet<QUuid> gone;
            LargeFilesOutcome outcome{{}, result, 0};
            // Cancelled while it waited: nothing was touched, every file stays ticked.
            if (result.cancelled) {
                outcome.items = listed;
                return outcome;
            }
            // Example: listed A, B, C with A and B ticked and B failed gives notRemoved 1, gone
            // {A} and a remaining list B, C in the original order.
            for (const CleanableItem &item : ticked) {
                if (stayed.contains(item.url))
                    ++outcome.notRemoved;
                else
                    gone.insert(item.id);
            }
            for (const CleanableItem &item : listed) {
                if (!gone.contains(item.id))
                    outcome.items.append(item);
            }
            return outcome;
        }));
}

void LargeFilesViewModel::followRemoval()
{
    if (!m_followsRemoval || !m_kept->isRunning())
        return;
    // A screen made while it goes lists what it works on.
    if (m_files.count() == 0) {
        // Null when the input holds another type; the list then stays empty.
        if (const auto *listed = std::any_cast<QList<CleanableItem>>(&m_kept->input()))
            m_files.setItems(*listed);
        if (!m_didScan) {
            m_didScan = true;
            emit didScanChanged();
        }
    }
    if (!m_isRemoving) {
        m_isRemoving = true;
        emit isRemovingChanged();
    }
}

void LargeFilesViewModel::showRemovalOutcome()
{
    // A removal this view model left for a walk is shown nowhere.
    if (!m_followsRemoval)
        return;
    // No LargeFilesOutcome in what showOn returns means nothing to show yet, and the following
    // state stays as it was.
    const std::any taken = m_kept->showOn(this, !m_left);
    const auto *outcome = std::any_cast<LargeFilesOutcome>(&taken);
    if (!outcome)
        return;
    m_followsRemoval = false;
    m_isRemoving = false;
    emit isRemovingChanged();
    // A screen that was empty takes the outcome's list whole; a screen that still lists rows only
    // loses those missing from it.
    if (m_files.count() == 0) {
        m_files.setItems(outcome->items);
    } else {
        // Rows go one by one where they are listed: the keys stay on a live row.
        QSet<QUuid> staying;
        for (const CleanableItem &item : outcome->items)
            staying.insert(item.id);
        QSet<QUuid> gone;
        for (const CleanableItem &item : m_files.items()) {
            if (!staying.contains(item.id))
                gone.insert(item.id);
        }
        m_files.remove(gone);
    }
    if (!m_didScan) {
        m_didScan = true;
        emit didScanChanged();
    }
    const CleanResult &result = outcome->result;
    // A cancelled removal leaves the not-removed count and the status text as they were.
    if (result.cancelled) {
        setDoneLine(L(QStringLiteral("clean.cancelled")));
        return;
    }
    const int notRemoved = outcome->notRemoved;
    setNotRemovedCount(notRemoved);
    const qint64 removedCount = result.deletedCount;
    const Localizer &l = Localizer::shared();
    // The line stays empty when nothing was removed or no bytes were freed.
    setDoneLine(removedCount < 1 || result.freedBytes < 1
                    ? QString()
                    : l.format(l.countedKey(QStringLiteral("large.done"), removedCount),
                               QList<FormatArg>{removedCount, removedHeadline(result.freedBytes, result.trashedBytes,
                                                                              QStringLiteral("menu.deletedForGood"))}));
    QString status;
    if (m_files.count() == 0)
        status = QStringLiteral("Selected files moved to Trash");
    else
        status = Localizer::shared().formatCount(m_files.count()) + QStringLiteral(" large files remaining");
    // Appended to either status, e.g. "3 large files remaining · 1 could not be moved to Trash".
    if (notRemoved > 0)
        status += QStringLiteral(" · ") + Localizer::shared().formatCount(notRemoved)
            + QStringLiteral(" could not be moved to Trash");
    setStatusText(status);
}

} // namespace Nimbral
