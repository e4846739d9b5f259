#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace Nimbral {

// One file or folder a scan found. `size` is the allocated size at scan time.
struct CleanableItem {
    QUuid id;
    QUrl url;
    QString name;
    qint64 size = 0;
    bool isSelected = true;

    // Every field counts, the selection flag included.
    friend bool operator==(const CleanableItem &, const CleanableItem &) = default;
};

inline size_t qHash(const CleanableItem &item, size_t seed = 0) noexcept
{
    return qHashMulti(seed, item.id, item.url, item.name, item.size, item.isSelected);
}

} // namespace Nimbral
