#include "Platform/VolumeCapacity.h"

#include <QFile>

#include <sys/statvfs.h>

namespace Nimbral {

VolumeCapacity::VolumeCapacity(QString path)
    : m_path(QFile::encodeName(path))
{
}

std::optional<VolumeCapacity::Reading> VolumeCapacity::read() const
{
    struct statvfs info {};
    if (::statvfs(m_path.constData(), &info) != 0)
        return std::nullopt;
    return fromStatvfs(info);
}

VolumeCapacity::Reading VolumeCapacity::fromStatvfs(const struct statvfs &info)
{
    const quint64 unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    // A user may write f_bavail of the f_bfree free blocks; the rest is kept
    // for the administrator.
    const quint64 reserved = info.f_bfree > info.f_bavail ? quint64(info.f_bfree - info.f_bavail) : 0;
    return Reading{quint64(info.f_blocks) * unit, quint64(info.f_bavail) * unit, reserved * unit};
}

} // namespace Nimbral
