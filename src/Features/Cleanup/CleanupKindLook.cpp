/*
 * Maps each of the seven clean-up kinds to a symbol name and a theme colour name, and turns that
 * name into a colour through themeColor each time it is asked. Both switches list every kind, so
 * the empty string after each switch is returned only for a value outside the enum.
 */
#include "CleanupKindLook.h"

#include "ThemeColorName.h"

namespace Nimbral {

QString cleanupKindSymbol(CleanupKind kind)
{
    switch (kind) {
    case CleanupKind::userCaches: return QStringLiteral("tray.full.fill");
    case CleanupKind::developerJunk: return QStringLiteral("hammer.fill");
    case CleanupKind::browserData: return QStringLiteral("safari.fill");
    case CleanupKind::systemLogs: return QStringLiteral("doc.text.fill");
    case CleanupKind::trash: return QStringLiteral("trash.fill");
    case CleanupKind::tempFiles: return QStringLiteral("clock.arrow.circlepath");
    case CleanupKind::downloads: return QStringLiteral("arrow.down.circle.fill");
    }
    return {};
}

QString cleanupKindTintName(CleanupKind kind)
{
    switch (kind) {
    case CleanupKind::userCaches: return QStringLiteral("accent");
    case CleanupKind::developerJunk: return QStringLiteral("orange");
    case CleanupKind::browserData: return QStringLiteral("accent2");
    case CleanupKind::systemLogs: return QStringLiteral("lime");
    case CleanupKind::trash: return QStringLiteral("magenta");
    case CleanupKind::tempFiles: return QStringLiteral("teal");
    case CleanupKind::downloads: return QStringLiteral("warning");
    }
    return {};
}

// The colour is looked up anew on every call.
QColor cleanupKindColor(CleanupKind kind) { return themeColor(cleanupKindTintName(kind)); }

} // namespace Nimbral
