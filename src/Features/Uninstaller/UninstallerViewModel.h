#pragma once

#include "Apps/AppRemover.h"
#include "Apps/AppUninstaller.h"
#include "KeptRun.h"
#include "ProgressRelay.h"
#include "UninstallerAppsModel.h"
#include "UninstallerOrphansModel.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace Nimbral {

// The uninstaller screen: scans for applications and orphaned support items,
// keeps the user's ticks, and removes what is ticked. Orphans are removed
// only after the user confirmed their count and size. A newer scan voids an
// older one; removals run off the main thread and outlive the view model:
// the next screen shows them and their outcome.
class UninstallerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(int tab READ tabIndex WRITE setTabIndex NOTIFY tabChanged)
    Q_PROPERTY(Nimbral::UninstallerAppsModel *apps READ apps CONSTANT)
    Q_PROPERTY(Nimbral::UninstallerOrphansModel *orphans READ orphans CONSTANT)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int percent READ percent NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(double lastFreed READ lastFreedNumber NOTIFY lastFreedChanged)
    // Empty while there is no notice; the screen clears it with clearNotice().
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // What the last removal took away and where it went; empty before one.
    Q_PROPERTY(QString doneLine READ doneLine NOTIFY doneLineChanged)
    Q_PROPERTY(bool isRemoving READ isRemoving NOTIFY isRemovingChanged)
    // Byte sums reach QML as numbers (exact up to 2^53 bytes).
    Q_PROPERTY(double selectedAppsBytes READ selectedAppsBytesNumber NOTIFY selectionChanged)
    Q_PROPERTY(double selectedOrphanBytes READ selectedOrphanBytesNumber NOTIFY selectionChanged)
    Q_PROPERTY(double orphanTotalBytes READ orphanTotalBytesNumber NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelectedApp READ hasSelectedApp NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelectedOrphan READ hasSelectedOrphan NOTIFY selectionChanged)
    Q_PROPERTY(bool isConfirmingOrphans READ isConfirmingOrphans NOTIFY confirmationChanged)
    Q_PROPERTY(int confirmCount READ confirmCount NOTIFY confirmationChanged)
    Q_PROPERTY(double confirmBytes READ confirmBytesNumber NOTIFY confirmationChanged)
    // What the question names: the first orphans asked about, and "and N more".
    Q_PROPERTY(QStringList confirmNames READ confirmNames NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmMore READ confirmMore NOTIFY confirmationChanged)

public:
    enum class Phase { idle, scanning, results };
    Q_ENUM(Phase)
    enum class Tab { applications, orphans };
    Q_ENUM(Tab)

    using Scan = std::function<UninstallerScanResult(const ProgressCallback &)>;
    using Remove = std::function<QFuture<AppRemover::Result>(const QList<AppRemover::Item> &)>;
    struct Services {
        Scan scan;     // blocking; run on the scan pool
        Remove remove; // asynchronous, through the uninstall gate
    };
    static Services defaultServices();

    explicit UninstallerViewModel(QObject *parent = nullptr);
    // Without kept runs the view model keeps its removals to itself.
    UninstallerViewModel(Services services, QObject *parent = nullptr, KeptRun *appsRun = nullptr,
                         KeptRun *orphansRun = nullptr);
    ~UninstallerViewModel() override;

    // "Applications" or "Orphaned Files".
    static QString toString(Tab tab);

    Phase phase() const { return m_phase; }
    QString phaseName() const;
    Tab tab() const { return m_tab; }
    int tabIndex() const { return int(m_tab); }
    void setTab(Tab tab);
    void setTabIndex(int index);
    UninstallerAppsModel *apps() { return &m_apps; }
    UninstallerOrphansModel *orphans() { return &m_orphans; }
    double progress() const { return m_progress; }
    int percent() const { return ProgressRelay::wholePercent(m_progress); }
    QString statusText() const { return m_statusText; }
    qint64 lastFreed() const { return m_lastFreed; }
    double lastFreedNumber() const { return double(m_lastFreed); }
    QString notice() const { return m_notice; }
    QString doneLine() const { return m_doneLine; }
    bool isRemoving() const { return m_removing; }

    qint64 selectedAppsBytes() const;
    qint64 selectedOrphanBytes() const;
    qint64 orphanTotalBytes() const;
    double selectedAppsBytesNumber() const { return double(selectedAppsBytes()); }
    double selectedOrphanBytesNumber() const { return double(selectedOrphanBytes()); }
    double orphanTotalBytesNumber() const { return double(orphanTotalBytes()); }
    bool hasSelectedApp() const;
    bool hasSelectedOrphan() const;
    bool isConfirmingOrphans() const { return m_confirming; }
    int confirmCount() const { return m_confirmCount; }
    double confirmBytesNumber() const { return double(m_confirmBytes); }
    QStringList confirmNames() const { return m_confirmNames; }
    QString confirmMore() const { return m_confirmMore; }

    Q_INVOKABLE void scan();
    Q_INVOKABLE void toggleExpanded(const QString &appID);
    Q_INVOKABLE void toggleApp(const QString &appID);
    Q_INVOKABLE void toggleLeftover(const QString &appID, const QString &leftoverID);
    Q_INVOKABLE void toggleOrphan(const QString &orphanID);
    Q_INVOKABLE void removeSelectedApps();
    // Asks first: states how many orphans and how many bytes would go.
    Q_INVOKABLE void askToRemoveOrphans();
    Q_INVOKABLE void cancelOrphanRemoval();
    // Removes the ticked orphans; does nothing unless the user was asked.
    Q_INVOKABLE void removeSelectedOrphans();
    Q_INVOKABLE void clearNotice();
    // The user chose another section: this screen is on its way out, and a
    // removal that ends now, or whose outcome it showed only a moment, is
    // shown by the next uninstaller screen too.
    Q_INVOKABLE void sectionLeft();

signals:
    void phaseChanged();
    void tabChanged();
    void progressChanged();
    void statusTextChanged();
    void lastFreedChanged();
    void noticeChanged();
    void doneLineChanged();
    void isRemovingChanged();
    void selectionChanged();
    void confirmationChanged();

private:
    void setPhase(Phase phase);
    void setProgress(double value);
    void setStatusText(const QString &text);
    void setNotice(const QString &text);
    void setDoneLine(const QString &text);
    // Finds the orphans again: support files of an application just removed
    // have no application any more. The applications' list stays as it is.
    void refreshOrphans();
    void setLastFreed(qint64 bytes);
    void pickUpProgress();
    void finishScan(quint64 generation, UninstallerScanResult result);
    // What a removal began with (the lists and what was picked from them),
    // and, once it ended, what the remover did.
    struct Removal {
        Tab tab = Tab::applications;
        QList<InstalledApp> apps;
        QList<OrphanItem> orphans;
        QList<InstalledApp> selectedApps;
        QSet<QUuid> flatpaks;
        QList<OrphanItem> selectedOrphans;
        AppRemover::Result result;
    };
    KeptRun *keptOf(Tab tab) const { return tab == Tab::applications ? m_appsKept : m_orphansKept; }
    void startRemoval(const QList<AppRemover::Item> &items, Removal removal);
    // The removal of `tab` under way, as its kept run has it; its outcome once it ended.
    void followRemoval(Tab tab);
    void showRemovalOutcome(Tab tab);
    // A screen made after the removal began lists what it began with.
    void showListsOf(const Removal &removal);
    void applyAppsRemoval(const Removal &removal);
    void applyOrphansRemoval(const Removal &removal);
    void updateRemoving();
    static QString noticeText(int failed, int leftoversStayed);
    static QString appsDoneLine(const QList<InstalledApp> &selected, const QSet<QUuid> &removed,
                                const QSet<QUuid> &flatpaks, bool leftoversGone, qint64 bytes);

    Services m_services;
    UninstallerAppsModel m_apps;
    UninstallerOrphansModel m_orphans;
    Phase m_phase = Phase::idle;
    Tab m_tab = Tab::applications;
    double m_progress = 0;
    QString m_statusText;
    qint64 m_lastFreed = 0;
    QString m_notice;
    QString m_doneLine;
    // The removals, which outlive this view model; which of them this one shows.
    KeptRun *m_appsKept;
    KeptRun *m_orphansKept;
    bool m_follows[2] = {false, false};
    bool m_removing = false;
    bool m_left = false;
    bool m_confirming = false;
    int m_confirmCount = 0;
    qint64 m_confirmBytes = 0;
    QSet<QUuid> m_confirmIDs; // the orphans the user was asked about
    QStringList m_confirmNames;
    QString m_confirmMore;

    quint64 m_generation = 0;
    quint64 m_orphansRun = 0; // voids a refresh of the orphans an orphan removal overtook
    std::shared_ptr<ProgressRelay> m_relay;
    QTimer m_progressTimer;
};

} // namespace Nimbral
