#pragma once

#include <QString>

namespace Nimbral {

// Whether the program may read the folders the system's privacy protection
// guards. Where no such protection exists the probe folders are absent and
// the answer is true.
namespace FullDiskAccess {

// Decided once per process, on first use.
bool isGranted();
// The same test for a given home folder, without the cache: the first probe
// folder that exists decides, and it must be listable.
bool probe(const QString &home);
// Opens the system settings' page for the grant; nothing to open here.
void openSettings();

} // namespace FullDiskAccess

} // namespace Nimbral
