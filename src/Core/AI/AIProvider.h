#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// The AI provider choices the user can pick from; the raw value is the case
// name and is what the settings store keeps.
enum class AIProvider { nimbralCloud, anthropic, openai, gemini, openAICompatible };

QString toString(AIProvider provider);
// Exact, case-sensitive match of a raw value.
std::optional<AIProvider> aiProviderFromString(const QString &raw);
// The key-store service of the choice: "com.nimbral.ai." + raw value.
QString keychainService(AIProvider provider);
// The choices offered to the user, cloud first.
const QList<AIProvider> &availableAIProviders();

inline size_t qHash(AIProvider provider, size_t seed = 0) noexcept
{
    return ::qHash(toString(provider), seed);
}

} // namespace Nimbral
