/*
 * Maps each LeftoverKind to two strings: an English display name, which is also the raw value
 * parsed back, and the case-name key. Parsing walks the fixed list of all kinds and compares
 * against the display name, so the list and both switches must name the same eight kinds.
 */
#include "Models/LeftoverKind.h"

namespace Nimbral {

QString toString(LeftoverKind kind)
{
    switch (kind) {
    case LeftoverKind::cache: return QStringLiteral("Cache");
    case LeftoverKind::appSupport: return QStringLiteral("Application Support");
    case LeftoverKind::preferences: return QStringLiteral("Preferences");
    case LeftoverKind::logs: return QStringLiteral("Logs");
    case LeftoverKind::container: return QStringLiteral("Container");
    case LeftoverKind::savedState: return QStringLiteral("Saved State");
    case LeftoverKind::webData: return QStringLiteral("Web Data");
    case LeftoverKind::other: return QStringLiteral("Support File");
    }
    // Reached only for a value outside the enum; the empty string matches no listed kind when
    // parsed back.
    return {};
}

QString caseName(LeftoverKind kind)
{
    switch (kind) {
    case LeftoverKind::cache: return QStringLiteral("cache");
    case LeftoverKind::appSupport: return QStringLiteral("appSupport");
    case LeftoverKind::preferences: return QStringLiteral("preferences");
    case LeftoverKind::logs: return QStringLiteral("logs");
    case LeftoverKind::container: return QStringLiteral("container");
    case LeftoverKind::savedState: return QStringLiteral("savedState");
    case LeftoverKind::webData: return QStringLiteral("webData");
    case LeftoverKind::other: return QStringLiteral("other");
    }
    return {};
}

// Linear, case-sensitive search: "Cache" gives cache, but "cache" (the case name) or an empty
// string gives nullopt.
std::optional<LeftoverKind> leftoverKindFromString(const QString &raw)
{
    for (LeftoverKind kind : allLeftoverKinds()) {
        if (toString(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

const QList<LeftoverKind> &allLeftoverKinds()
{
    // Built once on first call and shared by every caller; its order is the declaration order.
    static const QList<LeftoverKind> kinds{
        LeftoverKind::cache,     LeftoverKind::appSupport, LeftoverKind::preferences, LeftoverKind::logs,
        LeftoverKind::container, LeftoverKind::savedState, LeftoverKind::webData,     LeftoverKind::other,
    };
    return kinds;
}

} // namespace Nimbral
