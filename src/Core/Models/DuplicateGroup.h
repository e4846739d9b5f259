#pragma once

#include "Models/DuplicateFile.h"

#include <QList>
#include <QUuid>

namespace Nimbral {

// The copies of one content, oldest first; `size` is the length of each.
// What a copy holds on the disk, and frees, is its file's own `size`.
struct DuplicateGroup {
    QUuid id;
    qint64 size = 0;
    QList<DuplicateFile> files;
    bool isExpanded = false;

    // What leaves the disk when the files chosen for removal go.
    qint64 selectedBytes() const;
    // What leaves the disk when every copy but the first (the oldest) goes.
    qint64 wastedBytes() const;
};

} // namespace Nimbral
