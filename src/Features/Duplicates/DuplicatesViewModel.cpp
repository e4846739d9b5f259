#include "DuplicatesViewModel.h"

#include "ChosenFolder.h"
#include "RemovalProgress.h"
#include "Platform/UserLocations.h"
#include "Safety/PathSafety.h"
#include "Scanning/DuplicateScanner.h"
#include "Support/Localizer.h"
#include "Support/SizeThreshold.h"
#include "WhenDone.h"
#include "Support/MainThreadFuture.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace Nimbral {

DuplicatesViewModel::Services DuplicatesViewModel::defaultServices()
{
    Services services;
    services.home = QUrl::fromLocalFile(QDir::homePath());
    services.scan = [](const QUrl &root, qint64 minSizeBytes, ProgressCallback onProgress) {
        return DuplicateScanner().scan(root, minSizeBytes, std::move(onProgress));
    };
    services.clean = [](const QList<CleanableItem> &items, CleanProgressCallback onProgress) {
        return FileCleaner().clean(items, DeletionMethod::trash, &PathSafety::isUserContentDeletable,
                                   std::move(onProgress));
    };
    return services;
}

namespace {

// What a removal leaves: the groups without what went, why the rest stayed,
// and where it was made.
struct DuplicatesOutcome {
    QList<DuplicateGroup> groups;
    QHash<QUuid, QString> failed;
    CleanResult result;
    int notRemoved = 0;
    QUrl scanRoot;
    double minSizeMB = 0;
};

DuplicatesOutcome outcomeOf(QList<DuplicateGroup> groups, const QList<CleanableItem> &items,
                            const CleanResult &result)
{
    // What failed or was refused is still on disk: it stays listed with why.
    // A failed copy stays selected for another try; one the gate refused
    // would be refused again, so it is left unticked.
    QHash<QUrl, QString> kept;
    for (const QUrl &url : result.failed)
        kept.insert(url, QStringLiteral("reclaim.why.failed"));
    for (const QUrl &url : result.rejected)
        kept.insert(url, QStringLiteral("reclaim.why.refused"));
    QSet<QUrl> gone;
    QSet<QUrl> stayed;
    for (const CleanableItem &item : items)
        (kept.contains(item.url) ? stayed : gone).insert(item.url);

    // Copies left because they, or every copy kept, changed since the scan.
    QHash<QUrl, QString> why;
    for (const QUrl &url : result.changed)
        why.insert(url, QStringLiteral("dup.why.changed"));
    for (const QUrl &url : result.keptCopyChanged)
        why.insert(url, QStringLiteral("dup.why.keptChanged"));

    DuplicatesOutcome outcome;
    // Cancelled while it waited: nothing was touched, the groups stay as they were.
    if (result.cancelled) {
        outcome.groups = std::move(groups);
        outcome.result = result;
        return outcome;
    }
    for (DuplicateGroup &group : groups) {
        group.files.removeIf([&](const DuplicateFile &file) { return gone.contains(file.url); });
        for (DuplicateFile &file : group.files) {
            if (!stayed.contains(file.url))
                continue;
            const QString reason = why.value(file.url, kept.value(file.url));
            outcome.failed.insert(file.id, reason);
            if (reason != QLatin1String("reclaim.why.failed"))
                file.isSelected = false;
        }
    }
    // A copy left alone is no longer a duplicate: listing it, still selected,
    // would invite removing the last copy of its content.
    groups.removeIf([](const DuplicateGroup &group) { return group.files.size() < 2; });
    outcome.groups = std::move(groups);
    outcome.result = result;
    outcome.notRemoved = int(stayed.size());
    return outcome;
}

} // namespace

DuplicatesViewModel::DuplicatesViewModel(QObject *parent)
    : DuplicatesViewModel(defaultServices(), parent, KeptRun::of(QStringLiteral("duplicates")))
{
}

DuplicatesViewModel::DuplicatesViewModel(Services services, QObject *parent, KeptRun *kept)
    : QObject(parent), m_services(std::move(services)), m_scanRoot(m_services.home),
      m_kept(kept ? kept : new KeptRun(this)),
      // A removal that waits keeps its progress and says what it waits for.
      m_runs([this](double fraction, const QString &message) {
          setProgress(WorkerPools::isWaitingReport(fraction) ? m_progress : fraction, shownStatus(fraction, message));
      }, m_services.pickUpMs)
{
    connect(&m_rows, &DuplicatesRowsModel::contentsChanged, this, &DuplicatesViewModel::contentsChanged);
    // A removal goes on when the screen is left; a screen made meanwhile
    // shows it, and whichever screen is there when it ends its outcome.
    m_kept->follow(this, m_followsClean, &DuplicatesViewModel::followClean, &DuplicatesViewModel::showCleanOutcome);
}

void DuplicatesViewModel::sectionLeft()
{
    m_left = true;
    m_kept->leftBy(this);
}

DuplicatesViewModel::~DuplicatesViewModel() = default;

QString DuplicatesViewModel::phaseName() const
{
    switch (m_phase) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::scanning: return QStringLiteral("scanning");
    case Phase::results: return QStringLiteral("results");
    case Phase::cleaning: return QStringLiteral("cleaning");
    case Phase::done: return QStringLiteral("done");
    }
    return QStringLiteral("idle");
}

void DuplicatesViewModel::setMinSizeMB(double value)
{
    if (value == m_minSizeMB)
        return;
    m_minSizeMB = value;
    emit minSizeMBChanged();
}

void DuplicatesViewModel::setScanRoot(const QUrl &folder)
{
    if (folder == m_scanRoot || !folder.isLocalFile())
        return;
    m_scanRoot = folder;
    // A running scan searches the folder it was started on: its result would
    // be shown under another folder's name.
    if (m_phase == Phase::scanning) {
        m_runs.voidAll();
        setPhase(Phase::idle);
        setProgress(0.0, m_statusText);
    }
    emit scanRootChanged();
}

bool DuplicatesViewModel::chooseScanRoot(const QUrl &folder)
{
    const QString note = goneFolderNote(folder);
    if (note != m_chooserNote) {
        m_chooserNote = note;
        emit chooserNoteChanged();
    }
    if (!note.isEmpty())
        return false;
    setScanRoot(folder);
    return true;
}

QString DuplicatesViewModel::scanRootPath() const
{
    return UserLocations::shared().withTilde(m_scanRoot.toLocalFile());
}

QString DuplicatesViewModel::scanRootName() const
{
    const QString name = m_scanRoot.adjusted(QUrl::StripTrailingSlash).fileName();
    return name.isEmpty() ? m_scanRoot.toLocalFile() : name;
}

void DuplicatesViewModel::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void DuplicatesViewModel::setProgress(double progress, const QString &status)
{
    if (m_progress == progress && m_statusText == status)
        return;
    m_progress = progress;
    m_statusText = status;
    emit progressChanged();
}

void DuplicatesViewModel::setResult(const CleanResult &result, int notRemoved)
{
    m_last = result;
    m_notRemovedCount = notRemoved;
    emit resultChanged();
}

QString DuplicatesViewModel::doneHeadline() const
{
    if (m_last.freedBytes < 1)
        return L(m_notRemovedCount > 0 ? QStringLiteral("dup.done.nothingRemoved") : QStringLiteral("dup.done.allDone"));
    return removedHeadline(m_last.freedBytes, m_last.trashedBytes, QStringLiteral("dup.done.freed"));
}

QString DuplicatesViewModel::removalNote() const { return Nimbral::removalNote(m_last, QStringLiteral("dup.done.detail")); }

void DuplicatesViewModel::scan()
{
    m_kept->dismiss();
    m_followsClean = false;
    const quint64 ticket = m_runs.begin();
    setPhase(Phase::scanning);
    setProgress(0.0, L(QStringLiteral("scan.preparing")));
    m_leftOutGroups = 0;
    m_leftOutWasted = 0;
    m_rows.setGroups({});
    CleanResult kept = m_last;
    kept.deletedCount = 0;
    setResult(kept, 0);

    const qint64 minBytes = SizeThreshold::fromMegabytes(m_minSizeMB);
    // The worker holds only the run's relay, never this object.
    whenDone(this,
             m_services.scan(m_scanRoot, minBytes,
                             [post = m_runs.poster()](const ScanProgress &p) { post(p.fraction, p.message); }),
             [this, ticket](DuplicateScanResult found) {
            if (!m_runs.isCurrent(ticket))
                return;
            m_runs.end();
            m_leftOutGroups = std::max<qsizetype>(found.groupsFound - found.groups.size(), 0);
            m_rows.setGroups(std::move(found.groups));
            m_leftOutWasted = std::max<qint64>(found.wastedFound - m_rows.totalWasted(), 0);
            emit contentsChanged();
            setPhase(Phase::results);
            setProgress(m_progress, QString());
        });
}

void DuplicatesViewModel::autoSelectKeepingOne()
{
    m_rows.selectAllButFirst();
}

void DuplicatesViewModel::toggleExpanded(const QString &groupId)
{
    m_rows.toggleExpanded(QUuid::fromString(groupId));
}

void DuplicatesViewModel::toggleFile(const QString &groupId, const QString &fileId)
{
    m_rows.toggleFile(QUuid::fromString(groupId), QUuid::fromString(fileId));
}

void DuplicatesViewModel::clean()
{
    QList<CleanableItem> items;
    for (const DuplicateGroup &group : m_rows.groups()) {
        QList<FoundObject> kept;
        for (const DuplicateFile &file : group.files) {
            if (!file.isSelected && file.found.isValid())
                kept.append(file.found);
        }
        for (const DuplicateFile &file : group.files) {
            if (file.isSelected)
                items.append(
                    {QUuid::createUuid(), file.url, file.url.fileName(), file.size, true, file.found, kept, file.shared});
        }
    }
    if (items.isEmpty())
        return;
    // A scan still under way is superseded.
    m_runs.voidAll();
    m_followsClean = true;
    KeptRun *kept = m_kept;
    const quint64 ticket = kept->begin({});
    setPhase(Phase::cleaning);
    setProgress(0.0, m_statusText);
    // The outcome is worked out on the groups as they were cleaned, and kept
    // by the long-lived run, not by this view model, which may be gone.
    kept->finishWhenDone(
        ticket, onMainThread(m_services.clean(items,
                                              [post = kept->poster()](double fraction, const QString &name) {
                                                  post(fraction, removingText(fraction, name));
                                              }))
                    .then([groups = m_rows.groups(), items, root = m_scanRoot,
                           minSize = m_minSizeMB](const CleanResult &result) {
                        DuplicatesOutcome outcome = outcomeOf(groups, items, result);
                        outcome.scanRoot = root;
                        outcome.minSizeMB = minSize;
                        return outcome;
                    }));
}

void DuplicatesViewModel::followClean()
{
    if (!m_followsClean || !m_kept->isRunning())
        return;
    setPhase(Phase::cleaning);
    const auto [progress, status] = m_kept->shownProgress(m_progress, m_statusText);
    setProgress(progress, status);
}

void DuplicatesViewModel::showCleanOutcome()
{
    // A removal this view model left for a scan or a reset is shown nowhere.
    if (!m_followsClean)
        return;
    const std::any taken = m_kept->showOn(this, !m_left);
    const auto *outcome = std::any_cast<DuplicatesOutcome>(&taken);
    if (!outcome)
        return;
    m_followsClean = false;
    m_runs.voidAll();
    if (outcome->scanRoot.isValid() && outcome->scanRoot != m_scanRoot) {
        m_scanRoot = outcome->scanRoot;
        emit scanRootChanged();
    }
    setMinSizeMB(outcome->minSizeMB > 0 ? outcome->minSizeMB : m_minSizeMB);
    m_rows.setGroups(outcome->groups);
    if (outcome->result.cancelled) {
        setPhase(Phase::results);
        setProgress(0.0, QString());
        return;
    }
    m_rows.setFailed(outcome->failed);
    setResult(outcome->result, outcome->notRemoved);
    setPhase(Phase::done);
    setProgress(m_progress, QString());
}

void DuplicatesViewModel::reset()
{
    m_kept->dismiss();
    m_followsClean = false;
    m_runs.voidAll();
    m_leftOutGroups = 0;
    m_leftOutWasted = 0;
    m_rows.setGroups({});
    setResult({}, 0);
    setPhase(Phase::idle);
    setProgress(0.0, m_statusText);
}

void DuplicatesViewModel::showRemaining()
{
    if (m_phase == Phase::done && !m_rows.groups().isEmpty()) {
        m_kept->dismiss();
        m_rows.expandFailed();
        setPhase(Phase::results);
    }
}

} // namespace Nimbral
