#pragma once

#include "KeptRun.h"
#include "LargeFilesListModel.h"
#include "Models/CleanResult.h"
#include "Scanning/LargeFileSearch.h"

#include <QFuture>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>

namespace Nimbral {

// The large-files screen: walks the home folder for the largest files the
// user may delete, lets the user tick them and moves the ticked ones to the
// Trash. A newer walk stops and voids an older one. A removal outlives the
// view model: the next screen shows it and its outcome.
class LargeFilesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Nimbral::LargeFilesListModel *files READ files CONSTANT)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(double minSizeMB READ minSizeMB WRITE setMinSizeMB NOTIFY minSizeMBChanged)
    Q_PROPERTY(bool didScan READ didScan NOTIFY didScanChanged)
    // Byte sums reach QML as numbers (exact up to 2^53 bytes).
    Q_PROPERTY(double selectedSize READ selectedSizeNumber NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(double totalSize READ totalSizeNumber NOTIFY selectionChanged)
    Q_PROPERTY(bool isRemoving READ isRemoving NOTIFY isRemovingChanged)
    Q_PROPERTY(int notRemovedCount READ notRemovedCount NOTIFY notRemovedCountChanged)
    // What the last removal took away and where it went; empty before one.
    Q_PROPERTY(QString doneLine READ doneLine NOTIFY doneLineChanged)

public:
    using Search = std::function<QList<CleanableItem>(const LargeFileSearch::Request &, LargeFileSearch::Counters &,
                                                      const std::atomic<bool> &stop)>;
    using Clean = std::function<QFuture<CleanResult>(const QList<CleanableItem> &items)>;

    struct Services {
        QString root;        // where every walk starts; the home folder by default
        Search search;       // the walk, run on the scan pool
        Clean clean;         // moves items to the Trash through the user-content gate
        int sampleMs = 100;  // how often the running walk's counters are shown
    };
    static Services defaultServices();

    explicit LargeFilesViewModel(QObject *parent = nullptr);
    // Without a kept run the view model keeps its removal to itself.
    LargeFilesViewModel(Services services, QObject *parent = nullptr, KeptRun *kept = nullptr);
    ~LargeFilesViewModel() override;

    LargeFilesListModel *files() { return &m_files; }
    bool isScanning() const { return m_isScanning; }
    double progress() const { return m_progress; }
    QString statusText() const { return m_statusText; }
    double minSizeMB() const { return m_minSizeMB; }
    void setMinSizeMB(double value);
    bool didScan() const { return m_didScan; }
    qint64 selectedSize() const;
    int selectedCount() const;
    qint64 totalSize() const;
    double selectedSizeNumber() const { return double(selectedSize()); }
    double totalSizeNumber() const { return double(totalSize()); }
    bool isRemoving() const { return m_isRemoving; }
    int notRemovedCount() const { return m_notRemovedCount; }
    QString doneLine() const { return m_doneLine; }
    QString scanRoot() const { return m_services.root; }

    // Megabytes are decimal; below 0 or not a number counts as 0, infinity
    // as a threshold no file reaches.
    static qint64 thresholdBytes(double megabytes);
    // "Scanning… 12 files · name"
    static QString scanningText(qint64 visited, const QString &name);

    Q_INVOKABLE void scan();
    Q_INVOKABLE void toggle(const QString &id);
    Q_INVOKABLE void deleteSelected();
    // The user chose another section: this screen is on its way out, and a
    // removal that ends now, or whose outcome it showed only a moment, is
    // shown by the next large-files screen too.
    Q_INVOKABLE void sectionLeft();

signals:
    void isScanningChanged();
    void progressChanged();
    void statusTextChanged();
    void minSizeMBChanged();
    void didScanChanged();
    void selectionChanged();
    void isRemovingChanged();
    void notRemovedCountChanged();
    void doneLineChanged();

private:
    void setScanning(bool value);
    void setProgress(double value);
    void setStatusText(const QString &text);
    void setNotRemovedCount(int count);
    void setDoneLine(const QString &text);
    void sample();
    void finish(quint64 generation, QList<CleanableItem> items);
    void stopWalk();
    // The removal under way, as the kept run has it; its outcome once it ended.
    void followRemoval();
    void showRemovalOutcome();

    Services m_services;
    LargeFilesListModel m_files;
    bool m_isScanning = false;
    double m_progress = 0;
    QString m_statusText;
    double m_minSizeMB = 100.0;
    bool m_didScan = false;
    bool m_isRemoving = false;
    int m_notRemovedCount = 0;
    QString m_doneLine;

    quint64 m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::shared_ptr<LargeFileSearch::Counters> m_counters;
    QTimer m_sampler;

    // The removal, which outlives this view model; whether this one shows it.
    KeptRun *m_kept;
    bool m_followsRemoval = false;
    bool m_left = false;
};

} // namespace Nimbral
