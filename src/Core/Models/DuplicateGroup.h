#pragma once

#include "Models/DuplicateFile.h"

#include <QList>
#include <QUuid>

namespace Nimbral {

// The copies of one content, oldest first; `size` is the length of each.
struct DuplicateGroup {
    QUuid id;
    qint64 size = 0;
    QList<DuplicateFile> files;
    bool isExpanded = false;

    // The sizes of the files chosen for removal.
    qint64 selectedBytes() const;
};

} // namespace Nimbral
