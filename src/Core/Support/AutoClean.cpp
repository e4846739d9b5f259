#include "Support/AutoClean.h"

#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"
#include "Support/Localizer.h"
#include "Support/NotificationManager.h"
#include "Support/SettingsStore.h"
#include "Support/MainThreadFuture.h"

namespace Nimbral::AutoClean {

const QList<CleanupKind> &kinds()
{
    static const QList<CleanupKind> list{CleanupKind::userCaches, CleanupKind::systemLogs, CleanupKind::trash,
                                         CleanupKind::tempFiles};
    return list;
}

QString title() { return L(QStringLiteral("autoClean.title")); }

QString summary(const CleanResult &result)
{
    const Localizer &l = Localizer::shared();
    // Bytes moved to the Trash are not freed until it is emptied.
    const qint64 deleted = result.freedFromDisk();
    const qint64 trashed = result.freedBytes - deleted;
    if (deleted < 1)
        return l.format(QStringLiteral("autoClean.trashed"), QList<FormatArg>{l.formatBytes(trashed)});
    if (trashed < 1)
        return l.format(QStringLiteral("autoClean.deleted"), QList<FormatArg>{l.formatBytes(deleted)});
    return l.format(QStringLiteral("autoClean.deletedAndTrashed"),
                    QList<FormatArg>{l.formatBytes(deleted), l.formatBytes(trashed)});
}

QFuture<void> runIfDue() { return runIfDue(SettingsStore::shared(), NotificationManager::shared()); }

QFuture<void> runIfDue(SettingsStore &settings, NotificationManager &notifications)
{
    if (!settings.isAutoCleanDue())
        return QtFuture::makeReadyFuture();
    // Counted before anything is scanned: a run that later finds nothing has
    // still happened, and a second call while this one is busy is not due.
    settings.markAutoCleanRun();

    return onMainThread(DiskScanner().scan(kinds(), {}))
        .then([](const QList<CleanupCategory> &categories) {
            // Everything found, whatever its selection.
            const QList<CleanableItem> items = allItems(categories);
            if (items.isEmpty())
                return QtFuture::makeReadyFuture(CleanResult{});
            // The cleaner's own pool; its default gate is the smart-cleanup rule.
            return onMainThread(FileCleaner().clean(items, DeletionMethod::trash));
        })
        .unwrap()
        .then(&settings, [&settings, &notifications](const CleanResult &result) {
            // The total counts only what left the disk; the summary also
            // tells what moved to the Trash.
            settings.recordFreed(result.freedFromDisk());
            if (result.freedBytes < 1)
                return;
            // Posted whatever the alert settings say.
            notifications.notify(QStringLiteral("auto-clean"), title(), summary(result), 0);
        });
}

} // namespace Nimbral::AutoClean
