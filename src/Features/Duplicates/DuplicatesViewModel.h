#pragma once

#include "DuplicatesRowsModel.h"
#include "KeptRun.h"
#include "Models/CleanResult.h"
#include "Models/CleanableItem.h"
#include "Models/DuplicateGroup.h"
#include "Models/ScanProgress.h"
#include "RunTracker.h"
#include "Scanning/DuplicateScanner.h"
#include "Scanning/FileCleaner.h"

#include <QFuture>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace Nimbral {

// The duplicates screen: finds files of identical content below a chosen
// folder, keeps the groups with the user's selection, and moves the selected
// copies to the Trash through the user-content gate. Copies the Trash refused
// stay listed, still selected. A removal outlives the view model: the next
// screen shows it and its outcome. Main thread only; a newer scan, removal
// or reset makes an older one's progress and result void.
class DuplicatesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(Nimbral::DuplicatesRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int percent READ percent NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY progressChanged)
    Q_PROPERTY(double minSizeMB READ minSizeMB WRITE setMinSizeMB NOTIFY minSizeMBChanged)
    Q_PROPERTY(QUrl scanRoot READ scanRoot WRITE setScanRoot NOTIFY scanRootChanged)
    Q_PROPERTY(QString scanRootPath READ scanRootPath NOTIFY scanRootChanged)
    Q_PROPERTY(QString scanRootName READ scanRootName NOTIFY scanRootChanged)
    // Why the chooser's last answer was not taken; empty when it was.
    Q_PROPERTY(QString chooserNote READ chooserNote NOTIFY chooserNoteChanged)
    // Byte counts reach QML as numbers (exact up to 2^53 bytes).
    Q_PROPERTY(double lastFreed READ lastFreedNumber NOTIFY resultChanged)
    Q_PROPERTY(int removedCount READ removedCount NOTIFY resultChanged)
    // What the last removal freed and what it only moved to the Trash, and
    // where the removed copies went.
    Q_PROPERTY(QString doneHeadline READ doneHeadline NOTIFY resultChanged)
    Q_PROPERTY(QString removalNote READ removalNote NOTIFY resultChanged)
    Q_PROPERTY(int notRemovedCount READ notRemovedCount NOTIFY resultChanged)
    Q_PROPERTY(double totalWasted READ totalWastedNumber NOTIFY contentsChanged)
    Q_PROPERTY(double selectedBytes READ selectedBytesNumber NOTIFY contentsChanged)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY contentsChanged)
    // The scan's finds in all, the groups it did not hand over included.
    Q_PROPERTY(int foundGroupCount READ foundGroupCount NOTIFY contentsChanged)
    Q_PROPERTY(double foundWasted READ foundWastedNumber NOTIFY contentsChanged)

public:
    enum class Phase { idle, scanning, results, cleaning, done };
    Q_ENUM(Phase)

    using Scan = std::function<QFuture<DuplicateScanResult>(const QUrl &root, qint64 minSizeBytes,
                                                            ProgressCallback onProgress)>;
    using Clean = std::function<QFuture<CleanResult>(const QList<CleanableItem> &items,
                                                     CleanProgressCallback onProgress)>;

    struct Services {
        QUrl home;          // the first folder searched
        Scan scan;          // the duplicate scanner, on the scan pool
        Clean clean;        // moves items to the Trash through the user-content gate
        int pickUpMs = 50;  // how often a running job's latest progress is shown
    };
    static Services defaultServices();

    explicit DuplicatesViewModel(QObject *parent = nullptr);
    // Without a kept run the view model keeps its removal to itself.
    DuplicatesViewModel(Services services, QObject *parent = nullptr, KeptRun *kept = nullptr);
    ~DuplicatesViewModel() override;

    Phase phase() const { return m_phase; }
    QString phaseName() const;
    DuplicatesRowsModel *rows() { return &m_rows; }
    const QList<DuplicateGroup> &groups() const { return m_rows.groups(); }
    double progress() const { return m_progress; }
    int percent() const { return ProgressRelay::wholePercent(m_progress); }
    QString statusText() const { return m_statusText; }
    double minSizeMB() const { return m_minSizeMB; }
    void setMinSizeMB(double value);
    QUrl scanRoot() const { return m_scanRoot; }
    void setScanRoot(const QUrl &folder);
    QString scanRootPath() const;
    QString scanRootName() const;
    QString chooserNote() const { return m_chooserNote; }
    // The chooser's answer becomes the folder to search, unless it is no
    // longer there: then the folder stays and the note says why. True when taken.
    Q_INVOKABLE bool chooseScanRoot(const QUrl &folder);
    qint64 lastFreed() const { return m_last.freedBytes; }
    double lastFreedNumber() const { return double(m_last.freedBytes); }
    int removedCount() const { return m_last.deletedCount; }
    QString doneHeadline() const;
    QString removalNote() const;
    int notRemovedCount() const { return m_notRemovedCount; }
    qint64 totalWasted() const { return m_rows.totalWasted(); }
    qint64 selectedBytes() const { return m_rows.selectedBytes(); }
    double totalWastedNumber() const { return double(totalWasted()); }
    double selectedBytesNumber() const { return double(selectedBytes()); }
    int groupCount() const { return int(m_rows.groups().size()); }
    int foundGroupCount() const { return groupCount() + int(m_leftOutGroups); }
    qint64 foundWasted() const { return totalWasted() + m_leftOutWasted; }
    double foundWastedNumber() const { return double(foundWasted()); }

    Q_INVOKABLE void scan();
    Q_INVOKABLE void autoSelectKeepingOne();
    Q_INVOKABLE void toggleExpanded(const QString &groupId);
    Q_INVOKABLE void toggleFile(const QString &groupId, const QString &fileId);
    Q_INVOKABLE void clean();
    Q_INVOKABLE void reset();
    // Back from the done page to the copies a removal left on disk.
    Q_INVOKABLE void showRemaining();
    // The user chose another section: this screen is on its way out, and a
    // removal that ends now, or whose outcome it showed only a moment, is
    // shown by the next duplicates screen too.
    Q_INVOKABLE void sectionLeft();

signals:
    void phaseChanged();
    void progressChanged();
    void minSizeMBChanged();
    void scanRootChanged();
    void chooserNoteChanged();
    void resultChanged();
    void contentsChanged();

private:
    void setPhase(Phase phase);
    void setProgress(double progress, const QString &status);
    void setResult(const CleanResult &result, int notRemoved);
    // The removal under way, as the kept run has it; its outcome once it ended.
    void followClean();
    void showCleanOutcome();

    Services m_services;
    DuplicatesRowsModel m_rows;
    Phase m_phase = Phase::idle;
    double m_progress = 0;
    QString m_statusText;
    double m_minSizeMB = 1.0;
    QUrl m_scanRoot;
    QString m_chooserNote;
    CleanResult m_last;
    int m_notRemovedCount = 0;
    // What the last scan found beyond the groups it handed over.
    qsizetype m_leftOutGroups = 0;
    qint64 m_leftOutWasted = 0;

    // The removal, which outlives this view model; whether this one shows it.
    KeptRun *m_kept;
    bool m_followsClean = false;
    bool m_left = false;
    // Scans.
    RunTracker m_runs;
};

} // namespace Nimbral
