#pragma once

#include "KeptRun.h"
#include "Models/CleanResult.h"
#include "Models/CleanableItem.h"
#include "ProgressRelay.h"
#include "Reclaim/ReclaimFeature.h"
#include "ReclaimCleanPlan.h"
#include "ReclaimRowsModel.h"
#include "RunTracker.h"

#include <QColor>
#include <QFuture>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Nimbral {

// The state behind the one reclaim screen: runs a feature's scan, keeps its
// sections and the selection, and cleans the selection to the Trash through
// the feature's own gate. Knows nothing of any particular feature. A clean
// outlives the view model: the next screen of the feature shows it and its
// outcome. Main thread only; a newer scan, clean or reset makes an older
// one's results void.
class ReclaimViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The section id whose feature this runs ("browser"); set once by the screen.
    Q_PROPERTY(QString featureId READ featureId WRITE setFeatureId NOTIFY featureChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int percent READ percent NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY progressChanged)
    Q_PROPERTY(double lastFreed READ qmlLastFreed NOTIFY resultChanged)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY resultChanged)
    // What the last clean freed and what it only moved to the Trash.
    Q_PROPERTY(QString doneHeadline READ doneHeadline NOTIFY resultChanged)
    Q_PROPERTY(QString doneDetail READ doneDetail NOTIFY resultChanged)
    Q_PROPERTY(double totalSize READ qmlTotalSize NOTIFY contentsChanged)
    Q_PROPERTY(double selectedSize READ qmlSelectedSize NOTIFY contentsChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY contentsChanged)
    Q_PROPERTY(int sectionCount READ sectionCount NOTIFY contentsChanged)
    Q_PROPERTY(Nimbral::ReclaimRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY featureChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY featureChanged)
    Q_PROPERTY(QString systemImage READ systemImage NOTIFY featureChanged)
    Q_PROPERTY(QColor tint READ tint NOTIFY featureChanged)
    Q_PROPERTY(QString scanCTA READ scanCTA NOTIFY featureChanged)
    Q_PROPERTY(QString cleanVerb READ cleanVerb NOTIFY featureChanged)
    // The clean button's text, the selected size in it.
    Q_PROPERTY(QString cleanTitle READ cleanTitle NOTIFY cleanTitleChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY featureChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY featureChanged)

public:
    enum class Phase { idle, scanning, results, cleaning, done };
    Q_ENUM(Phase)

    using Cleaner = ReclaimCleanPlan::Cleaner;

    // For QML: the feature comes from `featureId`, its cleans are the
    // feature's kept run.
    explicit ReclaimViewModel(QObject *parent = nullptr);
    // Without a kept run the view model keeps its clean to itself.
    ReclaimViewModel(std::shared_ptr<ReclaimFeature> feature, Cleaner cleaner = {}, QObject *parent = nullptr,
                     KeptRun *kept = nullptr);
    ~ReclaimViewModel() override;

    QString featureId() const;
    void setFeatureId(const QString &id);
    const ReclaimFeature *feature() const { return m_feature.get(); }

    Phase phase() const { return m_phase; }
    QString phaseName() const;
    double progress() const { return m_progress; }
    int percent() const { return ProgressRelay::wholePercent(m_progress); }
    QString statusText() const { return m_statusText; }
    qint64 lastFreed() const { return m_lastFreed; }
    // Selected items of the last clean that are still there (failed or refused).
    int failedCount() const { return int(m_rows->failed().size()); }
    QString doneHeadline() const;
    // The feature's line under the done headline, for the last clean; empty before one.
    QString doneDetail() const;

    const QList<ReclaimSection> &sections() const { return m_rows->sections(); }
    qint64 totalSize() const { return m_rows->totalSize(); }
    qint64 selectedSize() const { return m_rows->selectedSize(); }
    int selectedCount() const { return m_rows->selectedCount(); }
    int sectionCount() const { return int(m_rows->sections().size()); }
    ReclaimRowsModel *rows() const { return m_rows; }

    QString title() const;
    QString subtitle() const;
    QString systemImage() const;
    QColor tint() const;
    QString scanCTA() const;
    QString cleanVerb() const;
    QString cleanTitle() const;
    QString emptyTitle() const;
    QString emptyMessage() const;

    Q_INVOKABLE void scan();
    Q_INVOKABLE void clean();
    Q_INVOKABLE void reset();
    // Back from the done state to what the last clean left listed.
    Q_INVOKABLE void showRemaining();
    // The user chose another section: this screen is on its way out, and a
    // clean that ends now, or whose outcome it showed only a moment, is
    // shown by the feature's next screen too.
    Q_INVOKABLE void sectionLeft();

    void toggleExpanded(const QUuid &sectionId);
    void toggleSection(const QUuid &sectionId);
    void toggleItem(const QUuid &sectionId, const QUuid &itemId);
    Q_INVOKABLE void toggleExpanded(const QString &sectionId) { toggleExpanded(QUuid::fromString(sectionId)); }
    Q_INVOKABLE void toggleSection(const QString &sectionId) { toggleSection(QUuid::fromString(sectionId)); }
    Q_INVOKABLE void toggleItem(const QString &sectionId, const QString &itemId)
    {
        toggleItem(QUuid::fromString(sectionId), QUuid::fromString(itemId));
    }

    // Applies a pending progress report now (the screen's timer does this).
    void pickUpProgress();

signals:
    void featureChanged();
    void phaseChanged();
    void progressChanged();
    void resultChanged();
    void contentsChanged();
    void cleanTitleChanged();

private:
    // Byte counts as QML numbers.
    double qmlLastFreed() const { return double(lastFreed()); }
    double qmlTotalSize() const { return double(totalSize()); }
    double qmlSelectedSize() const { return double(selectedSize()); }
    void setPhase(Phase phase);
    void setProgress(double progress, const QString &status);
    void configureRows();
    // Follows `kept`: the clean under way as it has it, its outcome once it ended.
    void attach(KeptRun *kept);
    void followClean();
    void showCleanOutcome();

    std::shared_ptr<ReclaimFeature> m_feature;
    Cleaner m_cleaner;
    ReclaimRowsModel *m_rows;
    Phase m_phase = Phase::idle;
    double m_progress = 0.0;
    QString m_statusText;
    qint64 m_lastFreed = 0;
    // What the last clean took off the list, and what the cleaner said.
    std::optional<std::pair<QList<ReclaimItem>, CleanResult>> m_lastClean;
    // The clean, which outlives this view model; whether this one shows it.
    KeptRun *m_kept = nullptr;
    bool m_keptByFeature = false;
    bool m_followsClean = false;
    bool m_left = false;
    // Scans.
    RunTracker m_runs;
};

} // namespace Nimbral
