#pragma once

#include "Models/FoundObject.h"
#include "Support/FS.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace Nimbral {

// One file or folder a reclaim feature offers. `companions` are files that
// only make sense together with `url` (a database's -wal, -shm or -journal):
// they are removed with it and never offered on their own; `size` covers all
// (what leaves the disk with them, FS::footprint), `shared` the files they
// hold only some names of.
struct ReclaimItem {
    QUuid id;
    QUrl url;
    QString title;
    QString detail; // empty: the row shows one line
    qint64 size = 0;
    bool isSelected = true;
    QList<QUrl> companions;
    // The item and its companions (in the same order) as the scan found them.
    FoundObject found{};
    QList<FoundObject> companionsFound{};
    QList<FS::SharedFile> shared{};

    // Every field counts, the selection flag included.
    friend bool operator==(const ReclaimItem &, const ReclaimItem &) = default;
};

inline size_t qHash(const ReclaimItem &item, size_t seed = 0) noexcept
{
    return qHashMulti(seed, item.id, item.url, item.title, item.detail, item.size, item.isSelected);
}

} // namespace Nimbral
