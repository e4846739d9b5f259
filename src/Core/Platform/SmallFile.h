#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Nimbral::SmallFile {

// Reads a small regular file without following a link at its own name and
// without blocking on a FIFO or device left under that name. Nothing when
// it is not a regular file, cannot be read, or is larger than `limit`.
std::optional<QByteArray> read(const QString &path, qint64 limit);

// The same for `name` inside an open folder.
std::optional<QByteArray> readAt(int dirFd, const char *name, qint64 limit);

// Writes all of `bytes` to `fd` at its offset, again after an interruption
// or a short write; false when it could not.
bool writeAll(int fd, const QByteArray &bytes);

} // namespace Nimbral::SmallFile
