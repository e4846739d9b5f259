#pragma once

#include <QString>

#include <optional>

struct statvfs;

namespace Nimbral {

// Capacity of the volume holding a path, from statvfs. Linux has no
// purgeable space, so there is no "available for important use" figure.
class VolumeCapacity final {
public:
    struct Reading {
        quint64 total = 0;     // all blocks
        quint64 available = 0; // blocks an unprivileged user may still write
        quint64 reserved = 0;  // free blocks only the administrator may write
    };

    explicit VolumeCapacity(QString path = QStringLiteral("/"));

    std::optional<Reading> read() const;
    // The reading of one statvfs answer, in bytes.
    static Reading fromStatvfs(const struct statvfs &info);

private:
    QByteArray m_path;
};

} // namespace Nimbral
