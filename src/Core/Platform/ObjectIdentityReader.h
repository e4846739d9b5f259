#pragma once

#include "Models/ObjectIdentity.h"

#include <QByteArray>

#include <optional>

// Reads an ObjectIdentity without following a link, and tells whether an
// object is still the one recorded.
namespace Nimbral::ObjectIdentityReader {

// The entry `name` of the open folder `dirFd`, not followed; "" for the
// folder itself. Empty when it cannot be read.
std::optional<ObjectIdentity> at(int dirFd, const char *name);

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
