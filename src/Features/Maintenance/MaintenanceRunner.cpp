/*
 * Works out, for each chore key, which programs of this machine can do it, and runs the result.
 * plan() finds tools only in absolute search folders through locate(), checks system folders under
 * systemRoot with systemPath() and isFolder(), and builds each step with step(), which lets
 * Environment.timeoutMs override a step's own limit. run() executes a plan on the calling thread:
 * first the in-process thumbnail clear, then each step in order, stopping at the first failure.
 * The Environment is fixed at construction and read by all these helpers.
 */
#include "MaintenanceRunner.h"

#include "Models/CleanableItem.h"
#include "Platform/CanonicalPath.h"
#include "Platform/ChildProcess.h"
#include "Safety/PathSafety.h"
#include "Scanning/FileCleaner.h"
#include "Support/FS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>

namespace Nimbral {

namespace {

// Limits are in milliseconds: a quick step gets 120000, an administrator step 300000 and a long
// step 1800000.
constexpr int kSecond = 1000;
constexpr int kMinute = 60 * kSecond;
// Administrator steps include the time the password prompt stays open.
constexpr int kQuickStep = 2 * kMinute;
constexpr int kAdminStep = 5 * kMinute;
constexpr int kLongStep = 30 * kMinute;

// lstat does not follow links, so a link to a folder is not a folder here; any lstat error, a
// missing path included, also gives false.
bool isFolder(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// PATH entries keep their order and empty entries are skipped; the five administrator folders are
// appended only when absent, so "/usr/bin:/bin" gives /usr/bin, /bin, /usr/local/sbin, /usr/sbin,
// /sbin. An empty cache location leaves thumbnailsFolder empty, which makes "maint.quicklook"
// unavailable.
MaintenanceRunner::Environment MaintenanceRunner::systemEnvironment()
{
    Environment environment;
    const QString path = qEnvironmentVariable("PATH");
    for (const QString &folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        environment.searchPaths.append(folder);
    for (const char *folder : {"/usr/local/sbin", "/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
        if (!environment.searchPaths.contains(QLatin1String(folder)))
            environment.searchPaths.append(QLatin1String(folder));
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    environment.thumbnailsFolder = cache.isEmpty() ? QString() : cache + QStringLiteral("/thumbnails");
    return environment;
}

MaintenanceRunner::MaintenanceRunner(Environment environment) : m_environment(std::move(environment)) {}

QString MaintenanceRunner::locate(const QString &program) const
{
    // Only absolute folders: a relative entry would depend on where the app was started.
    QStringList folders;
    for (const QString &folder : m_environment.searchPaths) {
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    }
    // findExecutable falls back to the process PATH when given no folders, so with no absolute
    // folder nothing is looked up at all.
    return folders.isEmpty() ? QString() : QStandardPaths::findExecutable(program, folders);
}

QString MaintenanceRunner::systemPath(const QString &absolute) const
{
    // Trailing slashes are chopped so the default "/" becomes "" and "/run/systemd/resolve" stays
    // as it is, while "/tmp/root/" gives "/tmp/root/run/systemd/resolve".
    QString root = m_environment.systemRoot;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + absolute;
}

MaintenanceStep MaintenanceRunner::step(QString program, QStringList arguments, int ownTimeoutMs) const
{
    // Only a positive environment limit overrides: with 5000 an administrator step gets 5000
    // instead of 300000; with 0 or less it keeps its own.
    return {std::move(program), std::move(arguments),
            m_environment.timeoutMs > 0 ? m_environment.timeoutMs : ownTimeoutMs};
}

MaintenancePlan MaintenanceRunner::plan(const QString &key) const
{
    MaintenancePlan plan;
    // Located once for every chore; when it is empty, no administrator step can be planned.
    const QString pkexec = locate(QStringLiteral("pkexec"));

    if (key == QLatin1String("maint.dns")) {
        const QString resolvectl = locate(QStringLiteral("resolvectl"));
        const QString nscd = locate(QStringLiteral("nscd"));
        // resolvectl is used only when the resolver's runtime folder exists as a real folder;
        // otherwise nscd is tried, and it needs pkexec.
        if (!resolvectl.isEmpty() && isFolder(systemPath(QStringLiteral("/run/systemd/resolve")))) {
            plan.steps = {step(resolvectl, {QStringLiteral("flush-caches")}, kQuickStep)};
        } else if (!nscd.isEmpty() && !pkexec.isEmpty()) {
            plan.needsAdmin = true;
            plan.steps = {step(pkexec, {nscd, QStringLiteral("--invalidate=hosts")}, kAdminStep)};
        }
    } else if (key == QLatin1String("maint.purge")) {
        const QString sync = locate(QStringLiteral("sync"));
        const QString sysctl = locate(QStringLiteral("sysctl"));
        if (!sync.isEmpty() && !sysctl.isEmpty() && !pkexec.isEmpty()) {
            plan.needsAdmin = true;
            // sync runs without administrator rights before the cache drop; if it fails, run()
            // stops and the privileged step never starts.
            plan.steps = {step(sync, {}, kQuickStep),
                          step(pkexec, {sysctl, QStringLiteral("-w"), QStringLiteral("vm.drop_caches=3")}, kAdminStep)};
        }
    } else if (key == QLatin1String("maint.spotlight")) {
        const QString updatedb = locate(QStringLiteral("updatedb"));
        const QString tracker = locate(QStringLiteral("tracker3"));
        const QString baloo = locate(QStringLiteral("balooctl"));
        // The first tool found wins, in the order updatedb (through pkexec, long limit), tracker3,
        // balooctl.
        if (!updatedb.isEmpty() && !pkexec.isEmpty()) {
            plan.needsAdmin = true;
            plan.steps = {step(pkexec, {updatedb}, kLongStep)};
        } else if (!tracker.isEmpty()) {
            plan.steps = {step(tracker, {QStringLiteral("reset"), QStringLiteral("--filesystem")}, kQuickStep)};
        } else if (!baloo.isEmpty()) {
            plan.steps = {step(baloo, {QStringLiteral("purge")}, kQuickStep)};
        }
    } else if (key == QLatin1String("maint.quicklook")) {
        // This chore has no program steps; it is available only when a thumbnail folder is known.
        plan.clearsThumbnails = !m_environment.thumbnailsFolder.isEmpty();
    } else if (key == QLatin1String("maint.periodic")) {
        const QString runParts = locate(QStringLiteral("run-parts"));
        if (!runParts.isEmpty() && !pkexec.isEmpty()) {
            plan.needsAdmin = true;
            // needsAdmin is set before any cron folder is known to exist; each period's folder
            // adds one step only if it is a real folder.
            for (const char *period : {"daily", "weekly", "monthly"}) {
                const QString folder = systemPath(QStringLiteral("/etc/cron.") + QLatin1String(period));
                if (isFolder(folder))
                    plan.steps.append(step(pkexec, {runParts, folder}, kLongStep));
            }
        }
    }
    // "maint.finder" stays unavailable: ending the desktop shell can end the session.
    plan.available = plan.clearsThumbnails || !plan.steps.isEmpty();
    // An unavailable plan never claims to need administrator rights, e.g. run-parts and pkexec
    // found but no cron folder.
    if (!plan.available)
        plan.needsAdmin = false;
    return plan;
}

bool MaintenanceRunner::run(const MaintenancePlan &plan, bool *cancelled) const
{
    // Reset first so an early false return never leaves the caller's flag from an earlier run.
    if (cancelled)
        *cancelled = false;
    if (!plan.available)
        return false;
    // The thumbnail clear comes before any step, and its failure skips every step.
    if (plan.clearsThumbnails && !clearThumbnails(cancelled))
        return false;
    for (const MaintenanceStep &s : plan.steps) {
        const auto result = ChildProcess::run(s.program, s.arguments, s.timeoutMs, ChildProcess::Output::discard);
        // A missing program, a crash, an overrun limit, a cancelled prompt
        // (pkexec exits 126 or 127) and any other status all fail the chore,
        // and the steps after it are not run.
        if (!result || !result->exitedNormally || result->exitCode != 0)
            return false;
    }
    // A plan with no steps that cleared thumbnails ends here as success.
    return true;
}

bool MaintenanceRunner::clearThumbnails(bool *cancelled) const
{
    const QString folder = m_environment.thumbnailsFolder;
    struct stat st;
    // ENOENT means the cache was never made and counts as cleared; any other lstat error fails the
    // chore.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return errno == ENOENT; // no cache yet: nothing to clear
    // A link in place of the cache folder is never followed.
    if (!S_ISDIR(st.st_mode))
        return false;
    // The folder's canonical form is taken once; the gate below refuses any child whose canonical
    // path resolves outside it.
    const QString canonicalFolder = canonicalPath(folder);
    if (canonicalFolder.isEmpty())
        return false;
    QList<CleanableItem> items;
    // Each direct child of the folder becomes one item; nothing deeper is listed here.
    for (const QUrl &child : FS::children(QUrl::fromLocalFile(folder)))
        items.append({QUuid::createUuid(), child, child.fileName(), 0, true});
    const DeletionGate gate = [canonicalFolder](const QUrl &url) {
        return PathSafety::isDeletable(url) && isInsidePath(canonicalPath(localPathOf(url)), canonicalFolder);
    };
    // Children are deleted for good, not moved to the Trash, and only those the gate lets through.
    const CleanResult result = FileCleaner::performClean(items, DeletionMethod::deletePermanently, gate);
    if (cancelled)
        *cancelled = result.cancelled;
    // Success needs no cancellation, no failed item and no rejected item; the cancelled flag is
    // copied out before this verdict.
    return !result.cancelled && result.failed.isEmpty() && result.rejected.isEmpty();
}

} // namespace Nimbral
