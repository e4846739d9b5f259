#include "ReclaimViewModel.h"

#include "Reclaim/ReclaimFeatures.h"
#include "ReclaimCleanPlan.h"
#include "RemovalProgress.h"
#include "Support/Localizer.h"
#include "ThemeColorName.h"
#include "WhenDone.h"

#include <algorithm>

namespace Nimbral {

ReclaimViewModel::ReclaimViewModel(QObject *parent) : ReclaimViewModel(nullptr, {}, parent) {}

ReclaimViewModel::ReclaimViewModel(std::shared_ptr<ReclaimFeature> feature, Cleaner cleaner, QObject *parent)
    : QObject(parent), m_feature(std::move(feature)),
      m_cleaner(cleaner ? std::move(cleaner) : ReclaimCleanPlan::trashCleaner()), m_rows(new ReclaimRowsModel(this)),
      // A removal that waits keeps its progress and says what it waits for.
      m_runs([this](double fraction, const QString &message) {
          setProgress(WorkerPools::isWaitingReport(fraction) ? m_progress : fraction, shownStatus(fraction, message));
      })
{
    connect(m_rows, &ReclaimRowsModel::contentsChanged, this, &ReclaimViewModel::contentsChanged);
    connect(this, &ReclaimViewModel::contentsChanged, this, &ReclaimViewModel::cleanTitleChanged);
    connect(this, &ReclaimViewModel::featureChanged, this, &ReclaimViewModel::cleanTitleChanged);
    connect(&Localizer::shared(), &Localizer::languageChanged, this, &ReclaimViewModel::cleanTitleChanged);
    configureRows();
}

ReclaimViewModel::~ReclaimViewModel() = default;

void ReclaimViewModel::configureRows()
{
    const QString tintName = m_feature ? m_feature->tint() : QString();
    ReclaimRowsModel::Options options;
    options.rowCap = 80;
    options.caption = [](const ReclaimSection &s) {
        const Localizer &texts = Localizer::shared();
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

void ReclaimViewModel::pickUpProgress() { m_runs.pickUp(); }

void ReclaimViewModel::scan()
{
    const quint64 ticket = m_runs.begin();
    setPhase(Phase::scanning);
    setProgress(0.0, L(QStringLiteral("scan.preparing")));
    m_rows->setFailed({});
    m_rows->setSections({});
    if (!m_feature) {
        m_runs.end();
        setPhase(Phase::results);
        return;
    }
    whenDone(this, m_feature->scan([post = m_runs.poster()](const ScanProgress &p) { post(p.fraction, p.message); }),
             [this, ticket](QList<ReclaimSection> found) {
            if (!m_runs.isCurrent(ticket))
                return;
            m_runs.end();
            found.removeIf([](const ReclaimSection &s) { return s.items.isEmpty(); });
            std::stable_sort(found.begin(), found.end(), [](const ReclaimSection &a, const ReclaimSection &b) {
                return a.totalSize() > b.totalSize();
            });
            m_rows->setSections(std::move(found));
            setPhase(Phase::results);
            setProgress(m_progress, QString());
        });
}

void ReclaimViewModel::clean()
{
    const QList<CleanableItem> items = ReclaimCleanPlan::selectedItems(m_rows->sections());
    if (items.isEmpty() || !m_feature)
        return;
    const quint64 ticket = m_runs.begin();
    setPhase(Phase::cleaning);
    setProgress(0.0, m_statusText);
    whenDone(this, m_cleaner(items, m_feature->gate(),
              [post = m_runs.poster()](double fraction, const QString &name) {
                  post(fraction, removingText(fraction, name));
              }),
             [this, ticket](const CleanResult &result) {
            if (!m_runs.isCurrent(ticket))
                return;
            m_runs.end();
            // Cancelled while it waited: nothing was touched, the lists stay.
            if (result.cancelled) {
                setPhase(Phase::results);
                setProgress(0.0, QString());
                return;
            }
            QList<ReclaimSection> sections = m_rows->sections();
            QList<ReclaimItem> cleared;
            for (const ReclaimSection &section : sections)
                for (const ReclaimItem &item : section.items)
                    if (item.isSelected)
                        cleared.append(item);
            const ReclaimCleanPlan::Outcome outcome = ReclaimCleanPlan::applyOutcome(sections, result);
            cleared.removeIf([&outcome](const ReclaimItem &item) { return outcome.stayed.contains(item.id); });
            CleanResult honest = result;
            honest.freedBytes = outcome.freed;
            honest.trashedBytes = outcome.trashed;
            m_lastFreed = outcome.freed;
            m_lastClean.emplace(std::move(cleared), honest);
            m_rows->setSections(std::move(sections));
            m_rows->setFailed(outcome.stayed);
            emit resultChanged();
            setPhase(Phase::done);
            setProgress(m_progress, QString());
        });
}

void ReclaimViewModel::reset()
{
    m_runs.voidAll();
    m_rows->setFailed({});
    m_rows->setSections({});
    m_lastFreed = 0;
    m_lastClean.reset();
    emit resultChanged();
    setPhase(Phase::idle);
    setProgress(0.0, m_statusText);
}

void ReclaimViewModel::showRemaining()
{
    if (m_phase == Phase::done && !m_rows->sections().isEmpty()) {
        m_rows->expandFailed();
        setPhase(Phase::results);
    }
}

void ReclaimViewModel::toggleExpanded(const QUuid &sectionId) { m_rows->toggleExpanded(sectionId); }
void ReclaimViewModel::toggleSection(const QUuid &sectionId) { m_rows->toggleSection(sectionId); }
void ReclaimViewModel::toggleItem(const QUuid &sectionId, const QUuid &itemId) { m_rows->toggleItem(sectionId, itemId); }

} // namespace Nimbral
