#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace Nimbral {

// SMART verdicts of the machine's drives from UDisks2, keyed by block device
// name ("sda", "nvme0n1"): "Verified" or "Failing". A drive whose SMART data
// is unsupported, switched off or never read is not in the table; so is
// everything when UDisks2 does not answer within the time limit.
class UDisksSmart final {
public:
    using ManagedObjects = QMap<QDBusObjectPath, QMap<QString, QVariantMap>>;

    explicit UDisksSmart(QDBusConnection bus = QDBusConnection::systemBus(), int timeoutMs = 2000);

    QHash<QString, QString> statusByDevice() const;

    // The verdicts from one GetManagedObjects answer.
    static QHash<QString, QString> fromManagedObjects(const ManagedObjects &objects);

private:
    QDBusConnection m_bus;
    int m_timeoutMs;
};

} // namespace Nimbral
