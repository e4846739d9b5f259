#pragma once

#include "Models/FoundObject.h"

#include <QString>
#include <QUrl>

// Records what a scan found, and tells at act time whether it is still there.
namespace Nimbral::FoundObjectReader {

// The object named by `path` (or a local file URL): the folders above it
// resolved now, the entry itself not followed. Empty when it cannot be read.
FoundObject read(const QString &path);
FoundObject read(const QUrl &url);

// The recorded path still leads, with no link above the entry, to the very
// object recorded.
bool isUnchanged(const FoundObject &found);

} // namespace Nimbral::FoundObjectReader
