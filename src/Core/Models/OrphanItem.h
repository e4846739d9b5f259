#pragma once

#include "Models/FoundObject.h"
#include "Support/FS.h"
#include "Models/LeftoverKind.h"

#include <QString>
#include <QUrl>
#include <QUuid>

namespace Nimbral {

// A support item whose application is no longer installed.
struct OrphanItem {
    QUuid id;
    QString name;
    QUrl url;
    LeftoverKind kind = LeftoverKind::other;
    qint64 size = 0;
    bool isSelected = false;
    FoundObject found{}; // as the scan found it
    // Files it holds only some names of (see FS::Footprint); `size` is what
    // leaves the disk with it alone.
    QList<FS::SharedFile> shared{};
};

} // namespace Nimbral
