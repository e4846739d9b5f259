#pragma once

#include "Models/AppLeftover.h"
#include "Models/FoundObject.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace Nimbral {

// An application bundle with its support items.
struct InstalledApp {
    QUuid id;
    QString name;
    std::optional<QString> bundleID;
    QUrl url;
    qint64 appSize = 0;
    QList<AppLeftover> leftovers;
    bool isSelected = false;
    bool isExpanded = false;
    FoundObject found{}; // the bundle as the scan found it

    // The bundle and every leftover.
    qint64 totalSize() const;
    // The bundle (always) and the selected leftovers.
    qint64 removableSize() const;
};

} // namespace Nimbral
