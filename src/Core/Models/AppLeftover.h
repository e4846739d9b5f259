#pragma once

#include "Models/FoundObject.h"
#include "Support/FS.h"
#include "Models/LeftoverKind.h"

#include <QHashFunctions>
#include <QUrl>
#include <QUuid>

namespace Nimbral {

// One support file or folder of an application.
struct AppLeftover {
    QUuid id;
    QUrl url;
    LeftoverKind kind = LeftoverKind::other;
    qint64 size = 0;
    bool isSelected = false;
    FoundObject found{}; // as the scan found it
    // Files it holds only some names of (see FS::Footprint); `size` is what
    // leaves the disk with it alone.
    QList<FS::SharedFile> shared{};

    // Every field counts, the selection flag included.
    friend bool operator==(const AppLeftover &, const AppLeftover &) = default;
};

inline size_t qHash(const AppLeftover &leftover, size_t seed = 0) noexcept
{
    return qHashMulti(seed, leftover.id, leftover.url, leftover.kind, leftover.size, leftover.isSelected);
}

} // namespace Nimbral
