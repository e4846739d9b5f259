/*
 * Runs the uninstaller screen: a scan, the two result lists, the user's ticks and removals. scan
 * runs the scan service in the worker pool, and a 50 ms timer moves progress from a shared
 * ProgressRelay into the properties; finishScan fills both models, and m_generation makes it drop
 * the result of any scan a newer one has replaced. Each removal runs on a KeptRun per tab that can
 * outlive this object: startRemoval stores a snapshot of the lists in a Removal, and the run's
 * reported and finished signals lead to followRemoval and showRemovalOutcome, which bring back
 * those lists and apply the result. m_follows records, for each tab, whether this object still
 * shows that tab's removal. Orphans are removed in two steps: askToRemoveOrphans records a
 * confirmation, and removeSelectedOrphans acts on it.
 */
#include "UninstallerViewModel.h"

#include "Safety/PathSafety.h"
#include "Support/Localizer.h"
#include "Support/ShownNames.h"
#include "Support/WorkerPools.h"
#include "WhenDone.h"
#include "Support/MainThreadFuture.h"

#include <QtConcurrent>

namespace Nimbral {

// The scan covers the standard uninstaller places, and removal goes to AppRemover::recycleAsync
// with PathSafety::isUninstallTarget as its path check.
UninstallerViewModel::Services UninstallerViewModel::defaultServices()
{
    Services services;
    services.scan = [places = UninstallerPlaces::standard()](const ProgressCallback &onProgress) {
        return AppUninstaller::performScan(places, onProgress);
    };
    services.remove = [](const QList<AppRemover::Item> &items) {
        return AppRemover::recycleAsync(items, &PathSafety::isUninstallTarget);
    };
    return services;
}

UninstallerViewModel::UninstallerViewModel(QObject *parent)
    : UninstallerViewModel(defaultServices(), parent, KeptRun::of(QStringLiteral("uninstaller.apps")),
                           KeptRun::of(QStringLiteral("uninstaller.orphans")))
{
}

// A null run is replaced by a KeptRun parented to this object, so that run ends when this object
// is destroyed.
UninstallerViewModel::UninstallerViewModel(Services services, QObject *parent, KeptRun *appsRun, KeptRun *orphansRun)
    : QObject(parent), m_services(std::move(services)), m_appsKept(appsRun ? appsRun : new KeptRun(this)),
      m_orphansKept(orphansRun ? orphansRun : new KeptRun(this))
{
    m_progressTimer.setInterval(50);
    connect(&m_progressTimer, &QTimer::timeout, this, &UninstallerViewModel::pickUpProgress);
    // Any change, reset or removal of rows in either model emits selectionChanged, so QML rereads
    // the selected sums and flags below.
    for (QAbstractItemModel *model : {static_cast<QAbstractItemModel *>(&m_apps),
                                      static_cast<QAbstractItemModel *>(&m_orphans)}) {
        connect(model, &QAbstractItemModel::dataChanged, this, &UninstallerViewModel::selectionChanged);
        connect(model, &QAbstractItemModel::modelReset, this, &UninstallerViewModel::selectionChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &UninstallerViewModel::selectionChanged);
    }
    // A removal goes on when the screen is left; a screen made meanwhile
    // shows it, and whichever screen is there when it ends its outcome.
    for (const Tab tab : {Tab::applications, Tab::orphans}) {
        KeptRun *kept = keptOf(tab);
        connect(kept, &KeptRun::reported, this, [this, tab] { followRemoval(tab); });
        connect(kept, &KeptRun::finished, this, [this, tab] { showRemovalOutcome(tab); });
        // A new screen takes over a removal that is still running or has an outcome waiting, and
        // shows it straight away.
        m_follows[int(tab)] = kept->isRunning() || kept->hasOutcome();
        if (kept->isRunning())
            followRemoval(tab);
        else if (kept->hasOutcome())
            showRemovalOutcome(tab);
    }
}

void UninstallerViewModel::sectionLeft()
{
    m_left = true;
    // m_left later decides the second argument that showRemovalOutcome passes to showOn.
    m_appsKept->leftBy(this);
    m_orphansKept->leftBy(this);
}

UninstallerViewModel::~UninstallerViewModel() = default;

QString UninstallerViewModel::toString(Tab tab)
{
    return tab == Tab::applications ? QStringLiteral("Applications") : QStringLiteral("Orphaned Files");
}

QString UninstallerViewModel::phaseName() const
{
    switch (m_phase) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::scanning: return QStringLiteral("scanning");
    case Phase::results: return QStringLiteral("results");
    }
    return {};
}

void UninstallerViewModel::setTab(Tab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

void UninstallerViewModel::setTabIndex(int index)
{
    // Any index other than the orphans tab's own index selects the applications tab.
    setTab(index == int(Tab::orphans) ? Tab::orphans : Tab::applications);
}

qint64 UninstallerViewModel::selectedAppsBytes() const
{
    qint64 sum = 0;
    for (const InstalledApp &app : m_apps.apps())
        sum += app.isSelected ? app.removableSize() : 0;
    return sum;
}

qint64 UninstallerViewModel::selectedOrphanBytes() const
{
    // Only the ticked orphans are copied out, so FS::freedTogether measures just them, the same
    // way orphanTotalBytes measures all of them.
    QList<OrphanItem> chosen;
    for (const OrphanItem &orphan : m_orphans.orphans()) {
        if (orphan.isSelected)
            chosen.append(orphan);
    }
    return FS::freedTogether(chosen);
}

qint64 UninstallerViewModel::orphanTotalBytes() const
{
    return FS::freedTogether(m_orphans.orphans());
}

bool UninstallerViewModel::hasSelectedApp() const
{
    const QList<InstalledApp> &apps = m_apps.apps();
    return std::any_of(apps.cbegin(), apps.cend(), [](const InstalledApp &a) { return a.isSelected; });
}

bool UninstallerViewModel::hasSelectedOrphan() const
{
    const QList<OrphanItem> &orphans = m_orphans.orphans();
    return std::any_of(orphans.cbegin(), orphans.cend(), [](const OrphanItem &o) { return o.isSelected; });
}

void UninstallerViewModel::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void UninstallerViewModel::setProgress(double value)
{
    if (m_progress == value)
        return;
    m_progress = value;
    emit progressChanged();
}

void UninstallerViewModel::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

void UninstallerViewModel::setNotice(const QString &text)
{
    if (m_notice == text)
        return;
    m_notice = text;
    emit noticeChanged();
}

void UninstallerViewModel::setDoneLine(const QString &text)
{
    if (m_doneLine == text)
        return;
    m_doneLine = text;
    emit doneLineChanged();
}

void UninstallerViewModel::setLastFreed(qint64 bytes)
{
    if (m_lastFreed == bytes)
        return;
    m_lastFreed = bytes;
    emit lastFreedChanged();
}

void UninstallerViewModel::scan()
{
    // A removal under way still shows its outcome; an ended one is done with.
    for (const Tab tab : {Tab::applications, Tab::orphans}) {
        if (!keptOf(tab)->isRunning()) {
            keptOf(tab)->dismiss();
            m_follows[int(tab)] = false;
        }
    }
    // Each scan gets a new number; finishScan ignores any result whose number is no longer
    // current.
    const quint64 generation = ++m_generation;
    setDoneLine(QString());
    setPhase(Phase::scanning);
    setProgress(0);
    setStatusText(L(QStringLiteral("scan.preparing")));
    // The worker posts into the relay and the timer takes from it; both hold the same shared
    // relay, so it stays alive while either one still uses it.
    auto relay = std::make_shared<ProgressRelay>();
    m_relay = relay;
    m_progressTimer.start();
    // The worker gets its own copy of the scan function and does not reach into m_services.
    const Scan run = m_services.scan;
    whenDone(this, QtConcurrent::run(WorkerPools::scans(), [run, relay] {
        return run([relay](const ScanProgress &p) { relay->post(p.fraction, p.message); });
    }), [this, generation](UninstallerScanResult result) { finishScan(generation, std::move(result)); });
}

void UninstallerViewModel::pickUpProgress()
{
    if (!m_relay)
        return;
    // take returns nothing when no new report has come, and the last progress and text then stay
    // as they are.
    if (const std::optional<ProgressRelay::Report> report = m_relay->take()) {
        setProgress(report->fraction);
        setStatusText(report->message);
    }
}

void UninstallerViewModel::finishScan(quint64 generation, UninstallerScanResult result)
{
    // A scan that a newer one replaced shows nothing.
    if (generation != m_generation)
        return;
    // The last report is taken before the timer stops, so the final status is not lost.
    pickUpProgress();
    m_progressTimer.stop();
    m_relay.reset();
    // A pending orphan confirmation refers to rows of the list being replaced, so it is dropped.
    if (m_confirming) {
        m_confirming = false;
        m_confirmIDs.clear();
        emit confirmationChanged();
    }
    m_apps.setApps(std::move(result.apps));
    m_orphans.setOrphans(std::move(result.orphans));
    setPhase(Phase::results);
    setStatusText(QString());
}

void UninstallerViewModel::toggleExpanded(const QString &appID)
{
    // The model's false return, when no application has the id, is ignored.
    m_apps.toggleExpanded(QUuid::fromString(appID));
}

void UninstallerViewModel::toggleApp(const QString &appID)
{
    m_apps.toggleApp(QUuid::fromString(appID));
}

void UninstallerViewModel::toggleLeftover(const QString &appID, const QString &leftoverID)
{
    m_apps.toggleLeftover(QUuid::fromString(appID), QUuid::fromString(leftoverID));
}

void UninstallerViewModel::toggleOrphan(const QString &orphanID)
{
    m_orphans.toggle(QUuid::fromString(orphanID));
}

QString UninstallerViewModel::noticeText(int failed, int leftoversStayed)
{
    QStringList parts;
    // For example, failed 2 and stayed 0 gives only the "couldn't remove" sentence; when both are
    // 0 the result is empty.
    if (failed > 0)
        parts.append(Localizer::shared().format(QStringLiteral("uninst.couldntRemove"), QList<FormatArg>{failed}));
    if (leftoversStayed > 0)
        parts.append(Localizer::shared().format(QStringLiteral("uninst.leftoversStayed"), QList<FormatArg>{leftoversStayed}));
    return parts.join(QLatin1Char(' '));
}

void UninstallerViewModel::startRemoval(const QList<AppRemover::Item> &items, Removal removal)
{
    // Snapshots of both lists travel with the removal, so any screen that shows it later can bring
    // back the lists as they were.
    removal.apps = m_apps.apps();
    removal.orphans = m_orphans.orphans();
    KeptRun *kept = keptOf(removal.tab);
    // The ticket ties the finishing future to this begin call on the run.
    const quint64 ticket = kept->begin(removal);
    m_follows[int(removal.tab)] = true;
    updateRemoving();
    // Kept by the long-lived run, not by this view model, which may be gone.
    kept->finishWhenDone(ticket, onMainThread(m_services.remove(items)).then([removal](const AppRemover::Result &result) {
        Removal ended = removal;
        ended.result = result;
        return ended;
    }));
}

void UninstallerViewModel::updateRemoving()
{
    // A tab counts as removing only while this object follows it and its run is still going.
    const bool removing = (m_follows[0] && m_appsKept->isRunning()) || (m_follows[1] && m_orphansKept->isRunning());
    if (removing == m_removing)
        return;
    m_removing = removing;
    emit isRemovingChanged();
}

void UninstallerViewModel::showListsOf(const Removal &removal)
{
    // Lists that are already on show are left alone; only a screen without results takes the
    // snapshot.
    if (m_phase == Phase::results)
        return;
    m_apps.setApps(removal.apps);
    m_orphans.setOrphans(removal.orphans);
    setTab(removal.tab);
    setPhase(Phase::results);
}

void UninstallerViewModel::followRemoval(Tab tab)
{
    KeptRun *kept = keptOf(tab);
    if (!m_follows[int(tab)] || !kept->isRunning())
        return;
    // input() is a std::any; the cast gives null when it holds no Removal, and then the lists are
    // left alone.
    if (const auto *removal = std::any_cast<Removal>(&kept->input()))
        showListsOf(*removal);
    updateRemoving();
}

void UninstallerViewModel::showRemovalOutcome(Tab tab)
{
    // A removal this view model left for a scan is shown nowhere.
    if (!m_follows[int(tab)])
        return;
    // The outcome is empty, and nothing is shown, when showOn hands nothing to this object.
    const std::any taken = keptOf(tab)->showOn(this, !m_left);
    const auto *removal = std::any_cast<Removal>(&taken);
    if (!removal)
        return;
    // Following stops before the result is applied, so updateRemoving no longer counts this tab.
    m_follows[int(tab)] = false;
    showListsOf(*removal);
    // Cancelled while it waited: nothing was touched, every card stays as it was.
    if (removal->result.cancelled) {
        setNotice(L(QStringLiteral("clean.cancelled")));
        updateRemoving();
        return;
    }
    if (tab == Tab::applications)
        applyAppsRemoval(*removal);
    else
        applyOrphansRemoval(*removal);
    updateRemoving();
}

void UninstallerViewModel::removeSelectedApps()
{
    QList<InstalledApp> selected;
    for (const InstalledApp &app : m_apps.apps()) {
        if (app.isSelected)
            selected.append(app);
    }
    if (selected.isEmpty())
        return;
    setNotice(QString());
    setDoneLine(QString());
    QList<AppRemover::Item> items;
    for (const InstalledApp &app : selected) {
        // Each item carries its URL, its size, the owning application's URL (empty for the
        // application itself) and the found value; each application is followed by its ticked
        // leftovers.
        items.append({app.url, app.appSize, {}, app.found});
        for (const AppLeftover &leftover : app.leftovers) {
            if (leftover.isSelected)
                items.append({leftover.url, leftover.size, app.url, leftover.found});
        }
    }
    // Told apart while they are there: the flatpak command uninstalls for
    // good, so nothing of those is in the Trash.
    QSet<QUuid> flatpaks;
    // The installations come from default-constructed AppRemoverOptions.
    const QList<Flatpak::Installation> installations = AppRemoverOptions{}.flatpakInstallations;
    for (const InstalledApp &app : selected) {
        if (AppRemover::flatpakArguments(app.url.toLocalFile(), installations))
            flatpaks.insert(app.id);
    }
    Removal removal;
    removal.tab = Tab::applications;
    removal.selectedApps = selected;
    removal.flatpaks = flatpaks;
    startRemoval(items, std::move(removal));
}

void UninstallerViewModel::applyAppsRemoval(const Removal &removal)
{
    const QList<InstalledApp> &selected = removal.selectedApps;
    const QSet<QUuid> &flatpaks = removal.flatpaks;
    const AppRemover::Result &result = removal.result;
    setLastFreed(result.freed);
    QSet<QUuid> removed;
    QSet<QString> stayed; // ticked leftovers of removed applications still in place
    bool leftoversGone = false;
    for (const InstalledApp &app : selected) {
        // An application counts as removed only when its own path was trashed; the leftovers of
        // applications that stayed are not looked at.
        if (!result.trashed.contains(app.url.toLocalFile()))
            continue;
        removed.insert(app.id);
        for (const AppLeftover &leftover : app.leftovers) {
            const QString path = leftover.url.toLocalFile();
            if (!leftover.isSelected)
                continue;
            if (result.trashed.contains(path))
                leftoversGone = true;
            else
                stayed.insert(path);
        }
    }
    m_apps.removeApps(removed);
    // Each trashed path is removed from the leftovers of every remaining application, not only
    // those of removed applications.
    m_apps.removeLeftovers(result.trashed);
    // For example, 3 selected with 2 removed gives 1, and the "apps stayed" sentence comes before
    // the leftover sentence.
    const int stayedApps = int(selected.size() - removed.size());
    QString notice = noticeText(0, int(stayed.size()));
    if (stayedApps > 0) {
        // Their support items were not touched: the cards keep them as they were.
        const QString apps = Localizer::shared().format(QStringLiteral("uninst.appsStayed"),
                                                        QList<FormatArg>{stayedApps});
        notice = notice.isEmpty() ? apps : apps + QLatin1Char(' ') + notice;
    }
    setNotice(notice);
    setDoneLine(appsDoneLine(selected, removed, flatpaks, leftoversGone, result.freed));
    // The orphan list is scanned again only when at least one application actually went.
    if (!removed.isEmpty())
        refreshOrphans();
}

QString UninstallerViewModel::appsDoneLine(const QList<InstalledApp> &selected, const QSet<QUuid> &removed,
                                           const QSet<QUuid> &flatpaks, bool leftoversGone, qint64 bytes)
{
    const Localizer &l = Localizer::shared();
    QStringList names;
    bool anyFlatpak = false;
    bool anyTrashed = leftoversGone;
    for (const InstalledApp &app : selected) {
        if (!removed.contains(app.id))
            continue;
        names.append(app.name);
        const bool flatpak = flatpaks.contains(app.id);
        anyFlatpak = anyFlatpak || flatpak;
        // Something went to the Trash when a removed application was not a Flatpak or when a
        // ticked leftover was trashed.
        anyTrashed = anyTrashed || !flatpak;
    }
    if (names.isEmpty())
        return {};
    const qint64 count = names.size();
    const QString what = l.format(l.countedKey(QStringLiteral("uninst.done.apps"), count),
                                  QList<FormatArg>{count, l.formatBytes(bytes), names.join(QStringLiteral(", "))});
    // Only what really went is named: support files only when some went with them.
    QString where;
    // When a Flatpak went, the key depends on whether anything was also trashed; otherwise the
    // counted Trash key depends on whether any leftovers went along.
    if (anyFlatpak)
        where = l.L(anyTrashed ? QStringLiteral("uninst.done.flatpak") : QStringLiteral("uninst.done.flatpakAlone"));
    else
        where = l.L(l.countedKey(leftoversGone ? QStringLiteral("uninst.done.inTrash") : QStringLiteral("uninst.done.inTrashAlone"),
                                 count));
    return what + QLatin1Char(' ') + where;
}

void UninstallerViewModel::refreshOrphans()
{
    // The scan generation is captured without being bumped, while a new orphan-run number makes
    // any older refresh out of date.
    const quint64 generation = m_generation;
    const quint64 run = ++m_orphansRun;
    const Scan scan = m_services.scan;
    whenDone(this, QtConcurrent::run(WorkerPools::scans(), [scan] { return scan([](const ScanProgress &) {}); }),
             [this, generation, run](UninstallerScanResult result) {
            // A scan started meanwhile brings its own list; an orphan removal
            // started meanwhile makes this one out of date.
            if (generation != m_generation || run != m_orphansRun || m_phase != Phase::results)
                return;
            if (m_confirming) {
                m_confirming = false;
                m_confirmIDs.clear();
                emit confirmationChanged();
            }
            m_orphans.setOrphans(std::move(result.orphans));
        });
}

void UninstallerViewModel::askToRemoveOrphans()
{
    QSet<QUuid> ids;
    QStringList names;
    for (const OrphanItem &orphan : m_orphans.orphans()) {
        if (orphan.isSelected) {
            ids.insert(orphan.id);
            names.append(orphan.name);
        }
    }
    // Computed before the empty check; when nothing is ticked the value is not used.
    const qint64 bytes = selectedOrphanBytes();
    if (ids.isEmpty())
        return;
    // ShownNames gives the names to list and how many more there are beyond them, which fills the
    // "more" line.
    const ShownNames shown = ShownNames::of(names);
    m_confirming = true;
    m_confirmIDs = ids;
    m_confirmCount = int(ids.size());
    m_confirmBytes = bytes;
    m_confirmNames = shown.names;
    m_confirmMore = shown.more > 0 ? Localizer::shared().format(QStringLiteral("uninst.confirm.more"),
                                                                QList<FormatArg>{shown.more})
                                   : QString();
    emit confirmationChanged();
}

void UninstallerViewModel::cancelOrphanRemoval()
{
    if (!m_confirming)
        return;
    m_confirming = false;
    m_confirmIDs.clear();
    emit confirmationChanged();
}

void UninstallerViewModel::removeSelectedOrphans()
{
    if (!m_confirming)
        return;
    // The confirmed ids are taken and cleared at once, so a second call returns at the
    // m_confirming check.
    const QSet<QUuid> asked = std::exchange(m_confirmIDs, {});
    m_confirming = false;
    emit confirmationChanged();
    // What the user was asked about and still has ticked.
    QList<OrphanItem> selected;
    for (const OrphanItem &orphan : m_orphans.orphans()) {
        // Orphans unticked after the question, or ticked after it, are left out.
        if (orphan.isSelected && asked.contains(orphan.id))
            selected.append(orphan);
    }
    if (selected.isEmpty())
        return;
    setNotice(QString());
    setDoneLine(QString());
    // Bumping the run number makes any refreshOrphans still pending discard its result.
    ++m_orphansRun;
    QList<AppRemover::Item> items;
    for (const OrphanItem &orphan : selected)
        items.append({orphan.url, orphan.size, {}, orphan.found});
    Removal removal;
    removal.tab = Tab::orphans;
    removal.selectedOrphans = selected;
    startRemoval(items, std::move(removal));
}

void UninstallerViewModel::applyOrphansRemoval(const Removal &removal)
{
    const QList<OrphanItem> &selected = removal.selectedOrphans;
    const AppRemover::Result &result = removal.result;
    setLastFreed(result.freed);
    m_orphans.removePaths(result.trashed);
    int failed = 0;
    for (const OrphanItem &orphan : selected)
        failed += result.trashed.contains(orphan.url.toLocalFile()) ? 0 : 1;
    setNotice(noticeText(failed, 0));
    // For example, 5 selected with 2 failed gives 3; with none gone, the done line is empty.
    const qint64 gone = qint64(selected.size()) - failed;
    setDoneLine(gone < 1 ? QString()
                         : Localizer::shared().format(
                               Localizer::shared().countedKey(QStringLiteral("uninst.done.orphans"), gone),
                               QList<FormatArg>{gone, Localizer::shared().formatBytes(result.freed)}));
}

void UninstallerViewModel::clearNotice()
{
    // Both runs' kept outcomes are dismissed along with the notice, so a new screen does not show
    // them again.
    m_appsKept->dismiss();
    m_orphansKept->dismiss();
    setNotice(QString());
}

} // namespace Nimbral
