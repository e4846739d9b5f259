#pragma once

#include "Models/FoundObject.h"
#include "Models/ThreatKind.h"
#include "Support/FS.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace Nimbral {

// One adware finding. It has no identifier: its path is its key (the threat
// analyser's verdicts are keyed by it).
struct ThreatFinding {
    QUrl url;          // the matched item, or the launch item's file
    QString title;     // the item's file name, or the launch item's label
    ThreatKind kind = ThreatKind::knownAdware;
    QString reason;    // why it was reported, in fixed English
    QString program;   // launch items only
    QStringList args;  // launch items only
    qint64 size = 0;   // what leaves the disk with it alone (FS::footprint)
    FoundObject found{}; // the item as the scan found it
    QList<FS::SharedFile> shared{}; // files it holds only some names of

    friend bool operator==(const ThreatFinding &, const ThreatFinding &) = default;
};

} // namespace Nimbral
