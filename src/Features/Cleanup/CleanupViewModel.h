#pragma once

#include "AppState.h"
#include "KeptRun.h"
#include "Models/CleanupCategory.h"
#include "ReclaimCleanPlan.h"
#include "ReclaimRowsModel.h"
#include "RunTracker.h"
#include "Scanning/DiskScanning.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace Nimbral {

// The state behind Smart Cleanup: one scan of all seven kinds, the selection
// of categories and items, one clean of the selection to the Trash, and what
// it freed. Categories are kept as the rows of one list model (a card per
// category), so a result of any size costs only the rows on screen. The
// reclaimable total goes to the application state after every scan and
// clean. A clean outlives the view model: a new one shows it and its
// outcome. Main thread only; a newer scan, clean or reset voids an older one.
class CleanupViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int percent READ percent NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY progressChanged)
    Q_PROPERTY(double lastFreed READ qmlLastFreed NOTIFY resultChanged)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY resultChanged)
    Q_PROPERTY(int removedCount READ removedCount NOTIFY resultChanged)
    // What the last clean freed and what it only moved to the Trash.
    Q_PROPERTY(QString doneHeadline READ doneHeadline NOTIFY resultChanged)
    // Where the removed items went: the Trash, or away for good.
    Q_PROPERTY(QString removalNote READ removalNote NOTIFY resultChanged)
    Q_PROPERTY(double totalReclaimable READ qmlTotalReclaimable NOTIFY contentsChanged)
    Q_PROPERTY(double selectedReclaimable READ qmlSelectedReclaimable NOTIFY contentsChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY contentsChanged)
    Q_PROPERTY(int categoryCount READ categoryCount NOTIFY contentsChanged)
    // How much of the selection a clean deletes for good (what already lies
    // in the Trash); empty when none of it does.
    Q_PROPERTY(QString forGoodNote READ forGoodNote NOTIFY contentsChanged)
    // The proportion bar: per category, in list order, {color, fraction, selected}.
    Q_PROPERTY(QVariantList segments READ segments NOTIFY contentsChanged)
    Q_PROPERTY(Nimbral::ReclaimRowsModel *rows READ rows CONSTANT)
    // Set by the screen each time it is shown; never kept alive by us.
    Q_PROPERTY(Nimbral::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)

public:
    enum class Phase { idle, scanning, results, cleaning, done };
    Q_ENUM(Phase)

    using Cleaner = ReclaimCleanPlan::Cleaner;

    // The real scanner and the file cleaner.
    explicit CleanupViewModel(QObject *parent = nullptr);
    // Without a kept run the view model keeps its clean to itself.
    CleanupViewModel(std::shared_ptr<DiskScanning> scanner, Cleaner cleaner, KeptRun *kept = nullptr,
                     QObject *parent = nullptr);
    ~CleanupViewModel() override;

    Phase phase() const { return m_phase; }
    QString phaseName() const;
    double progress() const { return m_progress; }
    int percent() const { return ProgressRelay::wholePercent(m_progress); }
    // While a clean waits for another removal, what it waits for.
    QString statusText() const;
    qint64 lastFreed() const { return m_lastFreed; }
    // Selected items of the last clean that are still there (failed or refused).
    int failedCount() const { return int(m_rows->failed().size()); }
    // Items the last clean removed, to the Trash or for good.
    int removedCount() const { return m_lastRemoved; }
    QString doneHeadline() const;
    QString removalNote() const;

    // The categories in display order, with the selection as it stands.
    QList<CleanupCategory> categories() const;
    qint64 totalReclaimable() const { return m_rows->totalSize(); }
    qint64 selectedReclaimable() const { return m_rows->selectedSize(); }
    int selectedCount() const { return m_rows->selectedCount(); }
    int categoryCount() const { return int(m_rows->sections().size()); }
    QString forGoodNote() const;
    // A category's share of the total: 0 when the total is not positive.
    double proportion(const QUuid &categoryId) const;
    QVariantList segments() const;
    ReclaimRowsModel *rows() const { return m_rows; }

    AppState *appState() const { return m_appState; }
    void setAppState(AppState *state);

    Q_INVOKABLE void scan();
    Q_INVOKABLE void clean();
    Q_INVOKABLE void reset();
    // Back from the done state to what the last clean left listed.
    Q_INVOKABLE void showRemaining();
    // The user chose another section: this screen is on its way out, and a
    // clean that ends now, or whose outcome it showed only a moment, is
    // shown by the next Smart Cleanup screen too.
    Q_INVOKABLE void sectionLeft()
    {
        m_left = true;
        m_kept->leftBy(this);
    }

    void toggleExpanded(const QUuid &categoryId);
    void toggleCategory(const QUuid &categoryId);
    void toggleItem(const QUuid &categoryId, const QUuid &itemId);
    Q_INVOKABLE void toggleExpanded(const QString &categoryId) { toggleExpanded(QUuid::fromString(categoryId)); }
    Q_INVOKABLE void toggleCategory(const QString &categoryId) { toggleCategory(QUuid::fromString(categoryId)); }
    Q_INVOKABLE void toggleItem(const QString &categoryId, const QString &itemId)
    {
        toggleItem(QUuid::fromString(categoryId), QUuid::fromString(itemId));
    }

    // Applies a pending progress report now (a timer does this while a run goes).
    void pickUpProgress()
    {
        m_runs.pickUp();
        m_kept->pickUp();
    }

signals:
    void phaseChanged();
    void progressChanged();
    void resultChanged();
    void contentsChanged();
    void appStateChanged();

private:
    // Byte counts as QML numbers.
    double qmlLastFreed() const { return double(lastFreed()); }
    double qmlTotalReclaimable() const { return double(totalReclaimable()); }
    double qmlSelectedReclaimable() const { return double(selectedReclaimable()); }
    void setPhase(Phase phase);
    void setProgress(double progress, const QString &status);
    void setCategories(const QList<CleanupCategory> &categories);
    // The clean under way, as the kept run has it; its outcome once it ended.
    void followClean();
    void showCleanOutcome();
    // Hands the total of a run to the application state, which applies it
    // on its own when the run ends; returns the run's result for us.
    template <typename T, typename Total>
    QFuture<T> bookReclaimable(QFuture<T> run, Total total);

    std::shared_ptr<DiskScanning> m_scanner;
    Cleaner m_cleaner;
    ReclaimRowsModel *m_rows;
    QHash<QUuid, CleanupKind> m_kinds;
    Phase m_phase = Phase::idle;
    double m_progress = 0.0;
    QString m_statusText;
    QString m_waitingKey;
    qint64 m_lastFreed = 0;
    qint64 m_lastTrashedBytes = 0;
    int m_lastTrashed = 0;
    int m_lastRemoved = 0;
    QPointer<AppState> m_appState;
    // The clean, which outlives this view model.
    KeptRun *m_kept;
    // Whether this view model shows that clean (no scan or reset since).
    bool m_followsClean = false;
    bool m_left = false;
    // Scans.
    RunTracker m_runs;
};

} // namespace Nimbral
