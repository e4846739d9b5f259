/*
 * Converts AI provider choices to and from their raw names, which the settings store keeps. It
 * also derives each choice's key-store service name.
 */
#include "AI/AIProvider.h"

namespace Nimbral {

QString toString(AIProvider provider)
{
    switch (provider) {
    case AIProvider::nimbralCloud: return QStringLiteral("nimbralCloud");
    case AIProvider::anthropic: return QStringLiteral("anthropic");
    case AIProvider::openai: return QStringLiteral("openai");
    case AIProvider::gemini: return QStringLiteral("gemini");
    case AIProvider::openAICompatible: return QStringLiteral("openAICompatible");
    }
    // Reached only for a value outside the enum.
    return {};
}

// Matches only against the offered list, so a raw value of a choice not in availableAIProviders
// would never parse.
std::optional<AIProvider> aiProviderFromString(const QString &raw)
{
    for (AIProvider provider : availableAIProviders()) {
        if (toString(provider) == raw)
            return provider;
    }
    return std::nullopt;
}

QString keychainService(AIProvider provider)
{
    // For example, openai gives "com.nimbral.ai.openai".
    return QStringLiteral("com.nimbral.ai.") + toString(provider);
}

const QList<AIProvider> &availableAIProviders()
{
    // Built once on first call; the function-local static makes that initialisation thread-safe.
    static const QList<AIProvider> providers{AIProvider::nimbralCloud, AIProvider::anthropic, AIProvider::openai,
                                             AIProvider::gemini, AIProvider::openAICompatible};
    return providers;
}

} // namespace Nimbral
