#pragma once

#include "Models/CleanResult.h"
#include "Models/CleanableItem.h"
#include "Models/CleanupCategory.h"
#include "Models/CleanupKind.h"
#include "Models/ScanProgress.h"
#include "Scanning/FileCleaner.h"

#include <QFuture>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Nimbral {

// The tray panel's one-button clean: scans four safe kinds, shows what they
// hold, and moves everything found to the Trash through the clean-up gate.
// One instance lives as long as the process, so a scan or clean always
// completes into it. Items that could not be removed stay for the next clean
// and are counted in the done state. What already lies in the Trash is
// deleted for good, and both states say so.
class QuickCleanModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell owns the one quick clean")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // Byte counts reach QML as numbers.
    Q_PROPERTY(double reclaimable READ reclaimableNumber NOTIFY figuresChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY figuresChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // While the clean waits for another removal to end, what it waits for.
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY progressChanged)
    Q_PROPERTY(double lastFreed READ lastFreedNumber NOTIFY figuresChanged)
    // Items of the last clean that failed or that the gate refused.
    Q_PROPERTY(int failedCount READ failedCount NOTIFY figuresChanged)
    // Of the items found, those already in the Trash: a clean deletes them for good.
    Q_PROPERTY(int inTrashCount READ inTrashCount NOTIFY figuresChanged)
    // Of the last clean's bytes, those only moved to the Trash.
    Q_PROPERTY(double lastTrashed READ lastTrashedNumber NOTIFY figuresChanged)
    // The results' note on the Trash ("" when nothing found lies there) and
    // the done state's headline, which says where the removed bytes went.
    Q_PROPERTY(QString foundNote READ foundNote NOTIFY figuresChanged)
    Q_PROPERTY(QString doneHeadline READ doneHeadline NOTIFY figuresChanged)

public:
    enum class Phase { idle, scanning, results, cleaning, done };
    Q_ENUM(Phase)

    using Scan = std::function<QFuture<QList<CleanupCategory>>(const QList<CleanupKind> &, ProgressCallback)>;
    using Clean = std::function<QFuture<CleanResult>(const QList<CleanableItem> &, CleanProgressCallback)>;

    // The machine's scanner and cleaner.
    explicit QuickCleanModel(QObject *parent = nullptr);
    QuickCleanModel(Scan scan, Clean clean, QObject *parent = nullptr);

    // userCaches, systemLogs, trash, tempFiles.
    static const QList<CleanupKind> &kinds();

    Phase phase() const { return m_phase; }
    qint64 reclaimable() const { return m_reclaimable; }
    int itemCount() const { return m_itemCount; }
    double progress() const { return m_progress; }
    QString waitingText() const;
    qint64 lastFreed() const { return m_lastFreed; }
    double reclaimableNumber() const { return double(m_reclaimable); }
    double lastFreedNumber() const { return double(m_lastFreed); }
    int failedCount() const { return m_failedCount; }
    int inTrashCount() const { return m_inTrashCount; }
    qint64 lastTrashed() const { return m_lastTrashed; }
    double lastTrashedNumber() const { return double(m_lastTrashed); }
    QString foundNote() const;
    QString doneHeadline() const;
    QList<CleanableItem> items() const { return m_items; }

    Q_INVOKABLE void scan();
    // Nothing happens when the last scan found nothing.
    Q_INVOKABLE void clean();
    Q_INVOKABLE void reset();

signals:
    void phaseChanged();
    void figuresChanged();
    void progressChanged();

private:
    void setPhase(Phase phase);
    void setProgress(double progress);
    void setWaiting(const QString &key);
    // A progress callback for workers: hops to the main thread and is
    // dropped once a newer operation started.
    std::function<void(double, const QString &)> progressRelay(quint64 generation);

    Scan m_scan;
    Clean m_clean;
    Phase m_phase = Phase::idle;
    qint64 m_reclaimable = 0;
    int m_itemCount = 0;
    double m_progress = 0;
    QString m_waitingKey;
    qint64 m_lastFreed = 0;
    int m_failedCount = 0;
    int m_inTrashCount = 0;
    qint64 m_lastTrashed = 0;
    QList<CleanableItem> m_items;
    quint64 m_generation = 0;
};

} // namespace Nimbral
