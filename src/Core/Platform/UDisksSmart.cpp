/*
 * Builds a table of SMART verdicts keyed by block device name from one UDisks2 object-manager
 * snapshot. statusByDevice makes a blocking GetManagedObjects call with the configured timeout and
 * passes the reply to fromManagedObjects. fromManagedObjects can also be fed a map directly. It
 * walks every object with a Block interface, follows its Drive path to the drive object in the
 * same snapshot, and asks verdict for Failing or Verified.
 */
#include "Platform/UDisksSmart.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>

namespace Nimbral {

namespace {

const QString service = QStringLiteral("org.freedesktop.UDisks2");
const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString ataInterface = QStringLiteral("org.freedesktop.UDisks2.Drive.Ata");
const QString nvmeInterface = QStringLiteral("org.freedesktop.UDisks2.NVMe.Controller");

void registerTypes()
{
    // The static initialiser runs once, so the marshalling types are registered before the first
    // reply is decoded and never again.
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
        qDBusRegisterMetaType<UDisksSmart::ManagedObjects>();
        return true;
    }();
    Q_UNUSED(registered);
}

// "/dev/sda\0" (a byte array on the bus) -> "sda".
QString deviceName(const QVariant &device)
{
    QByteArray bytes = device.toByteArray();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString path = QString::fromLocal8Bit(bytes);
    // Anything not under /dev/ gives an empty name, which the caller skips.
    return path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : QString();
}

std::optional<QString> verdict(const QMap<QString, QVariantMap> &drive)
{
    // The ATA interface is checked first, so a drive object that offers both interfaces is judged
    // by its ATA properties.
    if (const auto ata = drive.constFind(ataInterface); ata != drive.cend()) {
        const QVariantMap &p = *ata;
        if (!p.value(QStringLiteral("SmartSupported")).toBool() || !p.value(QStringLiteral("SmartEnabled")).toBool()
            || p.value(QStringLiteral("SmartUpdated")).toULongLong() == 0)
            return std::nullopt;
        return p.value(QStringLiteral("SmartFailing")).toBool() ? QStringLiteral("Failing") : QStringLiteral("Verified");
    }
    if (const auto nvme = drive.constFind(nvmeInterface); nvme != drive.cend()) {
        const QVariantMap &p = *nvme;
        if (p.value(QStringLiteral("SmartUpdated")).toULongLong() == 0)
            return std::nullopt;
        // SmartCriticalWarning is read as a list of strings, and any entry at all counts as
        // failing.
        return p.value(QStringLiteral("SmartCriticalWarning")).toStringList().isEmpty() ? QStringLiteral("Verified")
                                                                                        : QStringLiteral("Failing");
    }
    return std::nullopt;
}

} // namespace

UDisksSmart::UDisksSmart(QDBusConnection bus, int timeoutMs)
    : m_bus(std::move(bus))
    , m_timeoutMs(timeoutMs)
{
}

QHash<QString, QString> UDisksSmart::statusByDevice() const
{
    if (!m_bus.isConnected())
        return {};
    registerTypes();
    const QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/UDisks2"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
        QStringLiteral("GetManagedObjects"));
    const QDBusReply<ManagedObjects> reply = m_bus.call(call, QDBus::Block, m_timeoutMs);
    if (!reply.isValid())
        return {};
    return fromManagedObjects(reply.value());
}

QHash<QString, QString> UDisksSmart::fromManagedObjects(const ManagedObjects &objects)
{
    QHash<QString, QString> result;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const auto block = it->constFind(blockInterface);
        if (block == it->cend())
            continue;
        const QString name = deviceName(block->value(QStringLiteral("Device")));
        const QDBusObjectPath drivePath = block->value(QStringLiteral("Drive")).value<QDBusObjectPath>();
        // An empty name, an empty Drive path or the root path "/" mean the block has no drive to
        // judge.
        if (name.isEmpty() || drivePath.path().isEmpty() || drivePath.path() == QLatin1String("/"))
            continue;
        const auto drive = objects.constFind(drivePath);
        if (drive == objects.cend())
            continue;
        // Every block object that points at the same drive gets its own entry with that drive's
        // verdict, so several names can share one.
        if (const auto status = verdict(*drive))
            result.insert(name, *status);
    }
    return result;
}

} // namespace Nimbral
