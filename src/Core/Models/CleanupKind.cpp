/*
 * Converts CleanupKind to and from its raw name, and lists the kinds in declaration order.
 */
#include "Models/CleanupKind.h"

namespace Nimbral {

QString toString(CleanupKind kind)
{
    switch (kind) {
    case CleanupKind::userCaches: return QStringLiteral("userCaches");
    case CleanupKind::developerJunk: return QStringLiteral("developerJunk");
    case CleanupKind::browserData: return QStringLiteral("browserData");
    case CleanupKind::systemLogs: return QStringLiteral("systemLogs");
    case CleanupKind::trash: return QStringLiteral("trash");
    case CleanupKind::tempFiles: return QStringLiteral("tempFiles");
    case CleanupKind::downloads: return QStringLiteral("downloads");
    }
    // This point is reached only for a value outside the enum, which gives an empty string.
    return {};
}

std::optional<CleanupKind> cleanupKindFromString(const QString &raw)
{
    // Parsing tries each listed kind, so a kind missing from the list could never be read back.
    for (CleanupKind kind : allCleanupKinds()) {
        if (toString(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

const QList<CleanupKind> &allCleanupKinds()
{
    // This list must name every case, in declaration order.
    static const QList<CleanupKind> kinds{
        CleanupKind::userCaches, CleanupKind::developerJunk, CleanupKind::browserData,
        CleanupKind::systemLogs, CleanupKind::trash, CleanupKind::tempFiles,
        CleanupKind::downloads,
    };
    return kinds;
}

} // namespace Nimbral
