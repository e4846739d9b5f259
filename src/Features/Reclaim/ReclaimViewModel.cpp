/*
 * Runs a reclaim feature's scan and clean for one screen, through the phases idle, scanning,
 * results, cleaning and done. Scans run in m_runs, which reports through setProgress and drops
 * stale results by ticket. Cleans run in a KeptRun that can outlive this view model; it carries an
 * outcome worked out on a copy of the lists. When the clean ends, showCleanOutcome takes that
 * outcome and hands the new lists and the reasons for what stayed to the ReclaimRowsModel, which
 * owns the groups and the selection. scan and reset stop following any clean and void the scan
 * runs; clean voids them too.
 */
#include "ReclaimViewModel.h"

#include "Reclaim/ReclaimFeatures.h"
#include "ReclaimCleanPlan.h"
#include "RemovalProgress.h"
#include "Support/Localizer.h"
#include "ThemeColorName.h"
#include "WhenDone.h"
#include "Support/MainThreadFuture.h"

#include <algorithm>

namespace Nimbral {

namespace {

// What a clean leaves: the lists without what went, and what it did.
struct ReclaimOutcome {
    QList<ReclaimSection> sections;
    ReclaimCleanPlan::Outcome applied;
    // What the clean took off the list, and what the cleaner said.
    QList<ReclaimItem> cleared;
    CleanResult result;
};

} // namespace

ReclaimViewModel::ReclaimViewModel(QObject *parent) : ReclaimViewModel(nullptr, {}, parent)
{
    // Made from QML with no feature yet. setFeatureId later moves it to the run KeptRun::of gives
    // for that feature.
    m_keptByFeature = true;
}

// With no cleaner given it cleans to the Trash; with no kept run given, it makes one owned by this
// object.
ReclaimViewModel::ReclaimViewModel(std::shared_ptr<ReclaimFeature> feature, Cleaner cleaner, QObject *parent,
                                   KeptRun *kept)
    : QObject(parent), m_feature(std::move(feature)),
      m_cleaner(cleaner ? std::move(cleaner) : ReclaimCleanPlan::trashCleaner()), m_rows(new ReclaimRowsModel(this)),
      // A removal that waits keeps its progress and says what it waits for.
      m_runs([this](double fraction, const QString &message) {
          // For a report marked waiting, m_progress is passed back unchanged, so only the status
          // text moves.
          setProgress(WorkerPools::isWaitingReport(fraction) ? m_progress : fraction, shownStatus(fraction, message));
      })
{
    connect(m_rows, &ReclaimRowsModel::contentsChanged, this, &ReclaimViewModel::contentsChanged);
    // cleanTitle depends on the selected size, the feature and the language, so a change in any of
    // them re-emits cleanTitleChanged.
    connect(this, &ReclaimViewModel::contentsChanged, this, &ReclaimViewModel::cleanTitleChanged);
    connect(this, &ReclaimViewModel::featureChanged, this, &ReclaimViewModel::cleanTitleChanged);
    connect(&Localizer::shared(), &Localizer::languageChanged, this, &ReclaimViewModel::cleanTitleChanged);
    configureRows();
    attach(kept ? kept : new KeptRun(this));
}

void ReclaimViewModel::attach(KeptRun *kept)
{
    if (m_kept == kept)
        return;
    // The old run's signals to this object are cut first, so a run it no longer follows cannot
    // drive it.
    if (m_kept)
        disconnect(m_kept, nullptr, this, nullptr);
    m_kept = kept;
    // A clean goes on when the screen is left; a screen made meanwhile
    // shows it, and whichever screen is there when it ends its outcome.
    m_kept->follow(this, m_followsClean, &ReclaimViewModel::followClean, &ReclaimViewModel::showCleanOutcome);
}

void ReclaimViewModel::sectionLeft()
{
    // Remembered so that a later outcome is taken with showOn told the screen is out of view.
    m_left = true;
    m_kept->leftBy(this);
}

ReclaimViewModel::~ReclaimViewModel() = default;

void ReclaimViewModel::configureRows()
{
    // The tint is captured by name and resolved with themeColor on each call.
    const QString tintName = m_feature ? m_feature->tint() : QString();
    ReclaimRowsModel::Options options;
    options.rowCap = 80;
    options.caption = [](const ReclaimSection &s) {
        const Localizer &texts = Localizer::shared();
        // The key is chosen by count, so the caption can use the right plural form.
        return texts.format(texts.countedKey(QStringLiteral("reclaim.items"), s.items.size()),
                            QList<FormatArg>{s.items.size()});
    };
    options.tint = [tintName](const ReclaimSection &) { return themeColor(tintName); };
    m_rows->setOptions(std::move(options));
}

QString ReclaimViewModel::featureId() const { return m_feature ? m_feature->id() : QString(); }

void ReclaimViewModel::setFeatureId(const QString &id)
{
    if (id == featureId())
        return;
    m_feature = makeReclaimFeature(id);
    configureRows();
    emit featureChanged();
    // Only a view model made from QML switches runs. One built with a feature keeps the run it was
    // given.
    if (m_keptByFeature && m_feature)
        attach(KeptRun::of(QStringLiteral("reclaim.") + m_feature->id()));
}

QString ReclaimViewModel::phaseName() const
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

QString ReclaimViewModel::title() const { return m_feature ? m_feature->title() : QString(); }
QString ReclaimViewModel::subtitle() const { return m_feature ? m_feature->subtitle() : QString(); }
QString ReclaimViewModel::systemImage() const { return m_feature ? m_feature->systemImage() : QString(); }
QColor ReclaimViewModel::tint() const { return themeColor(m_feature ? m_feature->tint() : QString()); }
QString ReclaimViewModel::scanCTA() const { return m_feature ? m_feature->scanCTA() : QString(); }
QString ReclaimViewModel::cleanVerb() const { return m_feature ? m_feature->cleanVerb() : QStringLiteral("Clean"); }
QString ReclaimViewModel::cleanTitle() const
{
    const QString size = formatBytes(selectedSize());
    return m_feature ? m_feature->cleanTitle(size) : cleanVerb() + QLatin1Char(' ') + size;
}
QString ReclaimViewModel::emptyTitle() const { return m_feature ? m_feature->emptyTitle() : QString(); }
QString ReclaimViewModel::emptyMessage() const { return m_feature ? m_feature->emptyMessage() : QString(); }

QString ReclaimViewModel::doneHeadline() const
{
    // Less than one byte freed: the headline says nothing was freed if failedCount() is above
    // zero, otherwise that all is clean.
    if (m_lastFreed < 1)
        return L(failedCount() > 0 ? QStringLiteral("reclaim.done.nothingFreed") : QStringLiteral("reclaim.done.allClean"));
    return removedHeadline(m_lastFreed, m_lastClean ? m_lastClean->second.trashedBytes : 0,
                           QStringLiteral("reclaim.done.freed"));
}

QString ReclaimViewModel::doneDetail() const
{
    // Read afresh, so it follows the interface language.
    return m_feature && m_lastClean ? m_feature->doneDetail(m_lastClean->first, m_lastClean->second) : QString();
}

void ReclaimViewModel::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void ReclaimViewModel::setProgress(double progress, const QString &status)
{
    m_progress = progress;
    m_statusText = status;
    emit progressChanged();
}

void ReclaimViewModel::pickUpProgress()
{
    // Both the scan's relay and the kept clean's reports are read on the same tick.
    m_runs.pickUp();
    m_kept->pickUp();
}

void ReclaimViewModel::scan()
{
    // Any clean outcome still waiting is let go; this view model no longer shows it.
    m_kept->dismiss();
    m_followsClean = false;
    const quint64 ticket = m_runs.begin();
    setPhase(Phase::scanning);
    setProgress(0.0, L(QStringLiteral("scan.preparing")));
    m_rows->setFailed({});
    m_rows->setSections({});
    if (!m_feature) {
        // Without a feature there is nothing to scan; the run ends and the results are empty.
        m_runs.end();
        setPhase(Phase::results);
        return;
    }
    whenDone(this, m_feature->scan([post = m_runs.poster()](const ScanProgress &p) { post(p.fraction, p.message); }),
             [this, ticket](QList<ReclaimSection> found) {
            // A scan that was voided or replaced in the meantime leaves the lists alone.
            if (!m_runs.isCurrent(ticket))
                return;
            m_runs.end();
            found.removeIf([](const ReclaimSection &s) { return s.items.isEmpty(); });
            // Largest groups first. The sort is stable, so groups of equal size keep the order the
            // scan gave.
            std::stable_sort(found.begin(), found.end(), [](const ReclaimSection &a, const ReclaimSection &b) {
                return a.totalSize() > b.totalSize();
            });
            m_rows->setSections(std::move(found));
            setPhase(Phase::results);
            // The bar keeps its last value; only the status text is cleared.
            setProgress(m_progress, QString());
        });
}

void ReclaimViewModel::clean()
{
    const QList<CleanableItem> items = ReclaimCleanPlan::selectedItems(m_rows->sections());
    // With nothing selected, or no feature, a clean does nothing and the phase stays.
    if (items.isEmpty() || !m_feature)
        return;
    // A scan still under way is superseded.
    m_runs.voidAll();
    m_followsClean = true;
    KeptRun *kept = m_kept;
    // Taken from the local kept pointer, so this clean stays with that run even if attach changes
    // m_kept later.
    const quint64 ticket = kept->begin({});
    setPhase(Phase::cleaning);
    setProgress(0.0, m_statusText);
    // The outcome is worked out on the lists as they were cleaned, and kept
    // by the long-lived run, not by this view model, which may be gone.
    kept->finishWhenDone(
        ticket, onMainThread(m_cleaner(items, m_feature->gate(),
                                       [post = kept->poster()](double fraction, const QString &name) {
                                           post(fraction, removingText(fraction, name));
                                       }))
                    .then([sections = m_rows->sections()](const CleanResult &result) {
                        ReclaimOutcome outcome{sections, {}, {}, result};
                        // Cancelled while it waited: nothing was touched, the lists stay.
                        if (result.cancelled)
                            return outcome;
                        // First every selected item; those that stayed are removed after
                        // applyOutcome.
                        for (const ReclaimSection &section : sections)
                            for (const ReclaimItem &item : section.items)
                                if (item.isSelected)
                                    outcome.cleared.append(item);
                        outcome.applied = ReclaimCleanPlan::applyOutcome(outcome.sections, result);
                        outcome.cleared.removeIf(
                            [&outcome](const ReclaimItem &item) { return outcome.applied.stayed.contains(item.id); });
                        // From here the result carries applyOutcome's corrected byte counts, not
                        // the cleaner's own.
                        outcome.result.freedBytes = outcome.applied.freed;
                        outcome.result.trashedBytes = outcome.applied.trashed;
                        return outcome;
                    }));
}

void ReclaimViewModel::followClean()
{
    // Only while this view model follows a clean that is still running.
    if (!m_followsClean || !m_kept->isRunning())
        return;
    setPhase(Phase::cleaning);
    const auto [progress, status] = m_kept->shownProgress(m_progress, m_statusText);
    setProgress(progress, status);
}

void ReclaimViewModel::showCleanOutcome()
{
    // A clean this view model left for a scan or a reset is shown nowhere.
    if (!m_followsClean)
        return;
    const std::any taken = m_kept->showOn(this, !m_left);
    const auto *outcome = std::any_cast<ReclaimOutcome>(&taken);
    // The run holds no ReclaimOutcome, so this view model keeps following.
    if (!outcome)
        return;
    m_followsClean = false;
    m_runs.voidAll();
    // A cancelled clean brings back the lists as they were, selection included, and returns to
    // results.
    if (outcome->result.cancelled) {
        m_rows->setSections(outcome->sections);
        setPhase(Phase::results);
        setProgress(0.0, QString());
        return;
    }
    m_lastFreed = outcome->applied.freed;
    // Kept for doneHeadline and doneDetail, which read it again whenever they are asked.
    m_lastClean.emplace(outcome->cleared, outcome->result);
    m_rows->setSections(outcome->sections);
    // The items that stayed are marked in the rows with the reason key for each.
    m_rows->setFailed(outcome->applied.stayed);
    emit resultChanged();
    setPhase(Phase::done);
    setProgress(m_progress, QString());
}

void ReclaimViewModel::reset()
{
    m_kept->dismiss();
    m_followsClean = false;
    m_runs.voidAll();
    m_rows->setFailed({});
    m_rows->setSections({});
    m_lastFreed = 0;
    m_lastClean.reset();
    emit resultChanged();
    setPhase(Phase::idle);
    // Keeps the last status text while the bar returns to zero.
    setProgress(0.0, m_statusText);
}

void ReclaimViewModel::showRemaining()
{
    // Only from done, with something left; the groups holding failed items open so those items are
    // in view.
    if (m_phase == Phase::done && !m_rows->sections().isEmpty()) {
        m_kept->dismiss();
        m_rows->expandFailed();
        setPhase(Phase::results);
    }
}

void ReclaimViewModel::toggleExpanded(const QUuid &sectionId) { m_rows->toggleExpanded(sectionId); }
void ReclaimViewModel::toggleSection(const QUuid &sectionId) { m_rows->toggleSection(sectionId); }
void ReclaimViewModel::toggleItem(const QUuid &sectionId, const QUuid &itemId) { m_rows->toggleItem(sectionId, itemId); }

} // namespace Nimbral
