#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace Nimbral {

// Who wrote a conversation message; the raw value is the role text on the wire.
enum class LLMRole { user, assistant };

inline QString toString(LLMRole role)
{
    return role == LLMRole::user ? QStringLiteral("user") : QStringLiteral("assistant");
}

// Exactly "user" or "assistant"; any other text gives no role.
inline std::optional<LLMRole> llmRoleFromString(const QString &raw)
{
    if (raw == QLatin1String("user"))
        return LLMRole::user;
    if (raw == QLatin1String("assistant"))
        return LLMRole::assistant;
    return std::nullopt;
}

inline size_t qHash(LLMRole role, size_t seed = 0) noexcept
{
    return ::qHash(toString(role), seed);
}

} // namespace Nimbral
