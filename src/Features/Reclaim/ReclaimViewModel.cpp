#include "ReclaimViewModel.h"

#include "Reclaim/ReclaimFeatures.h"
#include "ReclaimCleanPlan.h"
#include "Scanning/FileCleaner.h"
#include "Support/Localizer.h"
#include "ThemeColorName.h"

#include <algorithm>

namespace Nimbral {

namespace {
constexpr int kProgressPickUpMs = 50;

ReclaimViewModel::Cleaner fileCleaner()
{
    return [](const QList<CleanableItem> &items, const DeletionGate &gate, CleanProgressCallback onProgress) {
        return FileCleaner().clean(items, DeletionMethod::trash, gate, std::move(onProgress));
    };
}
} // namespace

ReclaimViewModel::ReclaimViewModel(QObject *parent) : ReclaimViewModel(nullptr, {}, parent) {}

ReclaimViewModel::ReclaimViewModel(std::shared_ptr<ReclaimFeature> feature, Cleaner cleaner, QObject *parent)
    : QObject(parent), m_feature(std::move(feature)), m_cleaner(cleaner ? std::move(cleaner) : fileCleaner()),
      m_rows(new ReclaimRowsModel(this)), m_pickUp(kProgressPickUpMs)
{
    connect(&m_pickUp, &ProgressPickUp::picked, this, &ReclaimViewModel::setProgress);
    connect(m_rows, &ReclaimRowsModel::contentsChanged, this, &ReclaimViewModel::contentsChanged);
    configureRows();
}

ReclaimViewModel::~ReclaimViewModel() = default;

void ReclaimViewModel::configureRows()
{
    const QString tintName = m_feature ? m_feature->tint() : QString();
    ReclaimRowsModel::Options options;
    options.rowCap = 80;
    options.caption = [](const ReclaimSection &s) {
        return Localizer::shared().format(QStringLiteral("reclaim.items"), QList<FormatArg>{s.items.size()});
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
QString ReclaimViewModel::emptyTitle() const { return m_feature ? m_feature->emptyTitle() : QString(); }
QString ReclaimViewModel::emptyMessage() const { return m_feature ? m_feature->emptyMessage() : QString(); }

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

void ReclaimViewModel::scan()
{
    const quint64 generation = ++m_generation;
    m_pickUp.finish();
    setPhase(Phase::scanning);
    setProgress(0.0, QStringLiteral("Preparing") + QChar(0x2026));
    m_rows->setFailed({});
    m_rows->setSections({});
    if (!m_feature) {
        setPhase(Phase::results);
        return;
    }
    const std::shared_ptr<ProgressRelay> relay = m_pickUp.start();
    m_feature->scan([relay](const ScanProgress &p) { relay->post(p.fraction, p.message); })
        .then(this, [this, generation](QList<ReclaimSection> found) {
            if (generation != m_generation)
                return;
            m_pickUp.finish();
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
    const quint64 generation = ++m_generation;
    m_pickUp.finish();
    setPhase(Phase::cleaning);
    setProgress(0.0, m_statusText);
    const std::shared_ptr<ProgressRelay> relay = m_pickUp.start();
    m_cleaner(items, m_feature->gate(),
              [relay](double fraction, const QString &name) { relay->post(fraction, QStringLiteral("Removing ") + name); })
        .then(this, [this, generation](const CleanResult &result) {
            if (generation != m_generation)
                return;
            m_pickUp.finish();
            m_lastFreed = result.freedBytes;
            QList<ReclaimSection> sections = m_rows->sections();
            const QSet<QUuid> kept = ReclaimCleanPlan::applyOutcome(sections, result);
            m_rows->setSections(std::move(sections));
            m_rows->setFailed(kept);
            emit resultChanged();
            setPhase(Phase::done);
            setProgress(m_progress, QString());
        });
}

void ReclaimViewModel::reset()
{
    ++m_generation;
    m_pickUp.finish();
    m_rows->setFailed({});
    m_rows->setSections({});
    m_lastFreed = 0;
    emit resultChanged();
    setPhase(Phase::idle);
    setProgress(0.0, m_statusText);
}

void ReclaimViewModel::toggleExpanded(const QUuid &sectionId) { m_rows->toggleExpanded(sectionId); }
void ReclaimViewModel::toggleSection(const QUuid &sectionId) { m_rows->toggleSection(sectionId); }
void ReclaimViewModel::toggleItem(const QUuid &sectionId, const QUuid &itemId) { m_rows->toggleItem(sectionId, itemId); }

} // namespace Nimbral
