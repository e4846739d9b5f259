#pragma once

#include <QString>

#include <functional>

namespace Nimbral::FileSystemKind {

// False for kernel pseudo file systems (proc, sysfs, devices, cgroups and the
// like) and for network or user-space mounts, whose walk would read the
// kernel's own tables or another machine instead of this disk; true for
// everything else, also when the type cannot be read.
bool holdsLocalFiles(const QString &path);

// The check a walker uses; tests hand in their own.
using Check = std::function<bool(const QString &path)>;

} // namespace Nimbral::FileSystemKind
