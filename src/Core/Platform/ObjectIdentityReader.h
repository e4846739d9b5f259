#pragma once

#include "Models/ObjectIdentity.h"

#include <QByteArray>

#include <optional>
#include <sys/stat.h>

// Reads an ObjectIdentity without following a link, and tells whether an
// object is still the one recorded.
namespace Nimbral::ObjectIdentityReader {

// The entry `name` of the open folder `dirFd`, not followed; "" for the
// folder itself. Empty when it cannot be read. `allocatedBytes`, when
// given, gets the blocks the entry itself takes, and `links` its names on
// the disk, from the same look.
std::optional<ObjectIdentity> at(int dirFd, const char *name, qint64 *allocatedBytes = nullptr,
                                 quint64 *links = nullptr);

// The identity of an entry looked at already (its stat, mount and birth, as
// SafeRemover's one look tells them).
ObjectIdentity fromLook(const struct stat &st, quint64 mountId, qint64 bornNs);

// The entry at an absolute, clean path, reached from "/" without following
// a link anywhere along it (the entry itself included). Empty when a piece
// is missing, is a link or cannot be read.
std::optional<ObjectIdentity> ofPath(const QByteArray &absolutePath);

// The same object as recorded, whatever was written to it since: device,
// inode, type, birth time (where the file system reports it) and the mount
// where both are known.
bool isSameNode(const ObjectIdentity &recorded, const ObjectIdentity &now);

// The same object, unchanged: isSameNode and, for a regular file, its size
// and modification time.
bool isSameObject(const ObjectIdentity &recorded, const ObjectIdentity &now);

} // namespace Nimbral::ObjectIdentityReader
