#pragma once

#include "Models/ScanProgress.h"
#include "Models/ThreatFinding.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Nimbral {

// Looks for adware in the user's account: known family names among the
// immediate children of the support, cache, preference and launch-item
// folders, and launch items that run from temporary or hidden places or
// download and run scripts. Reads only; deletes nothing.
class AdwareScanner final {
public:
    // Runs performScan on a low-priority worker. Progress arrives on that worker.
    QFuture<QList<ThreatFinding>> scanFindings(ProgressCallback onProgress = {}) const;

    // The whole scan, blocking: signature findings root by root, then the
    // launch items that look suspicious. No path is reported twice.
    static QList<ThreatFinding> performScan(const ProgressCallback &onProgress = {});

    // What the scan may report and the removal may take: inside a support
    // base or a launch-item folder, never a link, and a launch item only
    // while the session starts it at login.
    static bool isRemovable(const QUrl &url);

    // The known adware family fragments, lower case, in the order they are tried.
    static const QStringList &signatures();
    // The first signature occurring in `text` (compared lower-cased).
    static std::optional<QString> signatureMatch(const QString &text);
    // The reasons a launch item looks suspicious, joined with "; "; absent when none.
    static std::optional<QString> threatReason(const QString &program, const QStringList &args);
    // A program under a temporary or shared folder, or with a hidden piece in its path.
    static bool isSuspiciousPath(const QString &path);
};

} // namespace Nimbral
