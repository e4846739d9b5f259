#pragma once

#include "Models/FoundObject.h"
#include "Models/ItemUrl.h"
#include "Support/FS.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

namespace Nimbral {

// One file or folder a scan found. `size` is what leaves the disk with it
// alone at scan time (FS::footprint), `shared` the files it holds only some
// names of;
// `found` is where and what it was then (empty for items no scan recorded).
// `url` reads as a QUrl; a folder's listing holds it as a name under the
// folder (see ItemUrl).
struct CleanableItem {
    QUuid id;
    ItemUrl url;
    QString name;
    qint64 size = 0;
    bool isSelected = true;
    FoundObject found{};
    // A duplicate's copies that stay: it goes only while one of them is
    // still the object, and of the size, the scan found. Empty for others.
    QList<FoundObject> keptCopies{};
    QList<FS::SharedFile> shared{};

    // Every field counts, the selection flag included.
    friend bool operator==(const CleanableItem &, const CleanableItem &) = default;
};

inline size_t qHash(const CleanableItem &item, size_t seed = 0) noexcept
{
    return qHashMulti(seed, item.id, item.url, item.name, item.size, item.isSelected);
}

} // namespace Nimbral
