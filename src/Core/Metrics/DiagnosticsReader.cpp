/*
 * Lists physical disks by running lsblk as a child process, parsing its JSON, and then filling in
 * each disk's SMART text from a lookup keyed by device name. read() picks the first executable
 * lsblk, runs it with the timeout and parses the output with an empty status table. It asks for
 * SMART only when a disk remains. parseLsblk is static, so tests can feed it fixed output.
 * readDisks copies the Sources into the worker task, so the reader can be destroyed before the
 * future finishes. Any failure along the way gives an empty list.
 */
#include "Metrics/DiagnosticsReader.h"

#include "Platform/ChildProcess.h"
#include "Platform/UDisksSmart.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace Nimbral {

namespace {

// The status given to any disk that the lookup has no entry for.
const QString notSupported = DiskHealth::notReported();

QString text(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().trimmed() : QString();
}

// lsblk versions differ: sizes come as numbers or as digit strings.
qint64 bytes(const QJsonValue &value)
{
    // A double is accepted only as a finite whole number from 1 up to just below 2^63, so the
    // qint64 cast cannot overflow; 1.5, NaN and 0 all give 0.
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || d < 1 || d >= 9.2e18 || d != std::floor(d))
            return 0;
        return qint64(d);
    }
    if (value.isString()) {
        bool ok = false;
        // Text that does not parse gives 0, and the caller skips any size of 0 or less, negative
        // ones included.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

// ... and flags as booleans, 0/1 numbers or "0"/"1" strings.
bool flag(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    // Any nonzero number is true; among strings, only "1" and "true" in any letter case are.
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString s = value.toString().trimmed();
        return s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

// Memory-backed devices are no physical disks.
bool isVirtualMemoryDevice(const QString &name)
{
    // This is a prefix match, so every name starting with ram, zram or loop is skipped.
    return name.startsWith(QLatin1String("zram")) || name.startsWith(QLatin1String("ram"))
        || name.startsWith(QLatin1String("loop"));
}

} // namespace

DiagnosticsReader::DiagnosticsReader()
    : DiagnosticsReader(Sources())
{
}

DiagnosticsReader::DiagnosticsReader(Sources sources)
    : m_sources(std::move(sources))
{
    // An empty callback is replaced by the UDisks2 query, so read() can call smartStatuses without
    // checking it first.
    if (!m_sources.smartStatuses)
        m_sources.smartStatuses = [] { return UDisksSmart().statusByDevice(); };
}

QFuture<QList<DiskHealth>> DiagnosticsReader::readDisks() const
{
    return QtConcurrent::run([sources = m_sources] { return read(sources); });
}

QList<DiskHealth> DiagnosticsReader::readDisksBlocking() const
{
    return read(m_sources);
}

QStringList DiagnosticsReader::lsblkArguments()
{
    return {QStringLiteral("--json"), QStringLiteral("--bytes"), QStringLiteral("--nodeps"), QStringLiteral("--output"),
            QStringLiteral("NAME,KNAME,TYPE,SIZE,MODEL,RM,HOTPLUG,TRAN")};
}

QList<DiskHealth> DiagnosticsReader::read(const Sources &sources)
{
    // Only whether the path is executable is checked, and the first match in list order is run.
    const auto program = std::find_if(sources.lsblkPrograms.cbegin(), sources.lsblkPrograms.cend(),
                                      [](const QString &path) { return QFileInfo(path).isExecutable(); });
    if (program == sources.lsblkPrograms.cend())
        return {};
    const auto result = ChildProcess::run(*program, lsblkArguments(), sources.timeoutMs);
    // No result, an abnormal exit or a nonzero exit code all give an empty list, never partial
    // output.
    if (!result || !result->exitedNormally || result->exitCode != 0)
        return {};
    // Ask for SMART only when there is a disk to ask about.
    QList<DiskHealth> disks = parseLsblk(result->standardOutput, {});
    if (disks.isEmpty())
        return disks;
    // Statuses are matched by the lsblk name; a device the lookup does not report gets the
    // not-reported text.
    const QHash<QString, QString> smart = sources.smartStatuses();
    for (DiskHealth &disk : disks)
        disk.smartStatus = smart.value(disk.device, notSupported);
    return disks;
}

QList<DiskHealth> DiagnosticsReader::parseLsblk(const QByteArray &json, const QHash<QString, QString> &smartStatuses)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonValue devices = document.object().value(QLatin1String("blockdevices"));
    // Malformed JSON or a missing blockdevices array gives no disks.
    if (!devices.isArray())
        return {};

    QList<DiskHealth> disks;
    for (const QJsonValue &entry : devices.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject d = entry.toObject();
        const QString device = text(d, "name");
        if (device.isEmpty() || isVirtualMemoryDevice(device))
            continue;
        // Partitions, optical drives and device-mapper volumes are no whole disks.
        if (const QJsonValue type = d.value(QLatin1String("type")); type.isString() && type.toString() != QLatin1String("disk"))
            continue;
        const qint64 size = bytes(d.value(QLatin1String("size")));
        if (size <= 0)
            continue; // an empty card-reader slot, for instance

        QString name = text(d, "model");
        if (name.isEmpty())
            name = text(d, "kname");
        if (name.isEmpty())
            name = device;
        // A disk counts as internal only when it is neither removable nor hot-pluggable and its
        // transport is not USB. A missing flag reads as false, so a disk that lsblk says nothing
        // about counts as internal.
        const bool internal = !flag(d.value(QLatin1String("rm"))) && !flag(d.value(QLatin1String("hotplug")))
            && text(d, "tran").compare(QLatin1String("usb"), Qt::CaseInsensitive) != 0;
        // A fresh id is created on every parse, so ids do not carry over from one read to the
        // next.
        disks.append(DiskHealth{QUuid::createUuid(), name, device, smartStatuses.value(device, notSupported), size, internal});
    }
    // Internal disks come first, then larger disks before smaller; the sort is stable, so equal
    // sizes keep lsblk's order. For example, external 2 TB, internal 256 GB and internal 1 TB
    // become internal 1 TB, internal 256 GB, external 2 TB.
    std::stable_sort(disks.begin(), disks.end(), [](const DiskHealth &a, const DiskHealth &b) {
        if (a.isInternal != b.isInternal)
            return a.isInternal;
        return a.totalBytes > b.totalBytes;
    });
    return disks;
}

} // namespace Nimbral
