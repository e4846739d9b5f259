#pragma once

#include "Models/ScanProgress.h"
#include "Reclaim/ReclaimSection.h"

#include <QFutureWatcher>
#include <QList>
#include <QStringList>

namespace Nimbral::Test {

// What a feature's scan reported, in order.
struct Reports {
    QList<double> fractions;
    QStringList messages;
    ProgressCallback callback()
    {
        return [this](const ScanProgress &p) {
            fractions.append(p.fraction);
            messages.append(p.message);
        };
    }
};

inline QStringList titles(const QList<ReclaimSection> &sections)
{
    QStringList list;
    for (const ReclaimSection &s : sections)
        list.append(s.title);
    return list;
}

inline QStringList itemTitles(const ReclaimSection &section)
{
    QStringList list;
    for (const ReclaimItem &item : section.items)
        list.append(item.title);
    return list;
}

inline QStringList itemDetails(const ReclaimSection &section)
{
    QStringList list;
    for (const ReclaimItem &item : section.items)
        list.append(item.detail);
    return list;
}

inline const ReclaimSection *sectionTitled(const QList<ReclaimSection> &sections, const QString &title)
{
    for (const ReclaimSection &s : sections) {
        if (s.title == title)
            return &s;
    }
    return nullptr;
}

} // namespace Nimbral::Test
