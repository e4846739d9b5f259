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
    const quint64 unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return Reading{quint64(info.f_blocks) * unit, quint64(info.f_bavail) * unit};
}

} // namespace Nimbral
