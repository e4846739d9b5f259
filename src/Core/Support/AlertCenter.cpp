/*
 * Applies the disk and memory rules to one snapshot, each posting a fixed English notification
 * under its own identifier and passing that rule's interval, and does nothing while alerts are
 * turned off. The one-argument evaluate forwards to the shared settings store and notification
 * manager, and sectionFor maps the identifiers posted here, plus the auto-clean's, back to a
 * section.
 */
#include "Support/AlertCenter.h"

#include "Support/ByteFormatter.h"
#include "Support/NotificationManager.h"
#include "Support/SettingsStore.h"

#include <QLocale>

#include <algorithm>

namespace Nimbral::AlertCenter {

void evaluate(const SystemSnapshot &snapshot)
{
    evaluate(snapshot, SettingsStore::shared(), NotificationManager::shared());
}

void evaluate(const SystemSnapshot &snapshot, const SettingsStore &settings, NotificationManager &notifications)
{
    if (!settings.alertsEnabled())
        return;

    // No volume figures: no disk rule rather than a division by zero.
    if (snapshot.diskTotal >= 1) {
        // The used fraction is compared against the user's threshold; reaching it exactly also
        // fires.
        if (diskUsedFraction(snapshot) >= settings.diskAlertThreshold()) {
            notifications.notify(QStringLiteral("disk-full"), QStringLiteral("Your disk is almost full"),
                                 QStringLiteral("Only ") + ByteFormatter::format(snapshot.diskFree, QLocale())
                                     + QStringLiteral(" free. Open Nimbral to reclaim space."),
                                 diskFullInterval);
        }
    }

    // Needs its own setting on as well as alerts: a pressure of 0.8 fires, 0.79 does not.
    if (settings.memoryAlertEnabled() && snapshot.memoryPressure >= memPressureLevel) {
        notifications.notify(QStringLiteral("mem-pressure"), QStringLiteral("Your computer is under memory pressure"),
                             QStringLiteral("Closing some apps or running maintenance may help."), memPressureInterval);
    }
}

std::optional<AppSection> sectionFor(const QString &notificationId)
{
    if (notificationId == QLatin1String("disk-full") || notificationId == QLatin1String("auto-clean"))
        return AppSection::cleanup;
    if (notificationId == QLatin1String("mem-pressure"))
        return AppSection::performance;
    return std::nullopt;
}

} // namespace Nimbral::AlertCenter
