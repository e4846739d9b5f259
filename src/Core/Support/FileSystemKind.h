#pragma once

#include <QString>

#include <functional>

namespace Nimbral::FileSystemKind {

// False for kernel pseudo file systems (proc, sysfs, devices, cgroups and the
// like) and for network or user-space mounts, whose walk would read the
// kernel's own tables or another machine instead of this disk; true for
// everything else, also when the type cannot be read.
bool holdsLocalFiles(const QString &path);

// True only for file systems known to write new data over the old blocks of
// a file, so an overwrite reaches what is stored: ext2/3/4, XFS, tmpfs, FAT
// and the like, and Btrfs for files marked no-copy-on-write. Everything else
// (copy-on-write and log-structured file systems, overlays, FUSE, network
// mounts, anything unknown) may keep the old data elsewhere. Shared blocks
// (a reflinked copy) are the caller's to check.
bool overwritesInPlace(unsigned long statfsType, bool noCopyOnWrite);

// The check a walker uses; tests hand in their own.
using Check = std::function<bool(const QString &path)>;

} // namespace Nimbral::FileSystemKind
