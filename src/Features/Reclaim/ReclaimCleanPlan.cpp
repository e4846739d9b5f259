#include "ReclaimCleanPlan.h"

namespace Nimbral::ReclaimCleanPlan {

Cleaner trashCleaner()
{
    return [](const QList<CleanableItem> &items, const DeletionGate &gate, CleanProgressCallback onProgress) {
        return FileCleaner().clean(items, DeletionMethod::trash, gate, std::move(onProgress));
    };
}

QList<CleanableItem> selectedItems(const QList<ReclaimSection> &sections)
{
    QList<CleanableItem> items;
    for (const ReclaimSection &section : sections) {
        for (const ReclaimItem &item : section.items) {
            if (!item.isSelected)
                continue;
            items.append({QUuid::createUuid(), item.url, item.url.fileName(), item.size, true});
            for (const QUrl &companion : item.companions)
                items.append({QUuid::createUuid(), companion, companion.fileName(), 0, true});
        }
    }
    return items;
}

QSet<QUuid> applyOutcome(QList<ReclaimSection> &sections, const CleanResult &result)
{
    QSet<QUrl> stayed(result.failed.cbegin(), result.failed.cend());
    for (const QUrl &url : result.rejected)
        stayed.insert(url);
    QSet<QUuid> kept;
    for (ReclaimSection &section : sections) {
        QList<ReclaimItem> left;
        left.reserve(section.items.size());
        for (ReclaimItem &item : section.items) {
            if (!item.isSelected) {
                left.append(std::move(item));
                continue;
            }
            bool stays = stayed.contains(item.url);
            for (const QUrl &companion : item.companions)
                stays = stays || stayed.contains(companion);
            if (!stays)
                continue;
            item.isSelected = false;
            kept.insert(item.id);
            left.append(std::move(item));
        }
        section.items = std::move(left);
    }
    sections.removeIf([](const ReclaimSection &section) { return section.items.isEmpty(); });
    return kept;
}

qint64 remainingSize(const QList<ReclaimSection> &sections)
{
    qint64 sum = 0;
    for (const ReclaimSection &section : sections)
        sum += section.totalSize();
    return sum;
}

} // namespace Nimbral::ReclaimCleanPlan
