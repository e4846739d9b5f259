/*
 * Turns the stored AI settings and keyring contents into a concrete LLMProvider, with a blocking
 * path (make, isConfigured) and a callback path (makeLater, isConfiguredLater). Both building
 * paths first freeze the settings into a Choice through choiceOf, then fetch the key for that
 * choice's keychain service, and hand both to build. build picks the provider class and enforces
 * the key and base-URL rules. The cloud choice skips the key lookup in makeLater because its
 * provider reads its own credential when it sends. The configured checks use requiredKeyService to
 * choose between a keyring presence test and a settings-only test.
 */
#include "AI/ProviderFactory.h"

#include "AI/AIError.h"
#include "AI/AnthropicProvider.h"
#include "AI/OpenAICompatibleProvider.h"
#include "Support/SettingsStore.h"

#include <QHostAddress>
#include <QUrl>

namespace Nimbral::ProviderFactory {

bool isAvailable(AIProvider provider, const QString &cloudAPIBase)
{
    // Only the cloud choice depends on the build: with an empty cloud base it is unavailable,
    // while every other choice is always available.
    return provider != AIProvider::nimbralCloud || !cloudAPIBase.isEmpty();
}

AIProvider choice(const SettingsStore &settings, const QString &cloudAPIBase)
{
    const AIProvider stored = aiProviderFromString(settings.aiProviderRaw()).value_or(AIProvider::anthropic);
    // Unknown text becomes Anthropic through value_or, and a stored cloud choice in a build
    // without a cloud base falls back to Anthropic here too.
    return isAvailable(stored, cloudAPIBase) ? stored : AIProvider::anthropic;
}

QString defaultModel(AIProvider provider)
{
    switch (provider) {
    case AIProvider::nimbralCloud: return QString();
    case AIProvider::anthropic: return QStringLiteral("claude-sonnet-4-6");
    case AIProvider::openai: return QStringLiteral("gpt-4o");
    case AIProvider::gemini: return QStringLiteral("gemini-2.5-flash");
    case AIProvider::openAICompatible: return QStringLiteral("llama3.1");
    }
    // Reached only for a value outside the listed cases, which gives an empty model.
    return {};
}

QString defaultBaseURL(AIProvider provider)
{
    switch (provider) {
    case AIProvider::nimbralCloud: return QString();
    case AIProvider::anthropic: return AnthropicProvider::defaultBaseURL().toString();
    case AIProvider::openai: return QStringLiteral("https://api.openai.com/v1");
    case AIProvider::gemini: return QStringLiteral("https://generativelanguage.googleapis.com/v1beta/openai");
    case AIProvider::openAICompatible: return QStringLiteral("http://localhost:11434/v1");
    }
    return {};
}

bool isAcceptableBaseURL(const QString &text)
{
    // Empty text is accepted because compatibleBase substitutes the local default for an empty
    // setting.
    if (text.isEmpty())
        return true;
    // In StrictMode malformed text is reported invalid instead of being corrected, and a URL
    // without a host, such as a bare path, is refused.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // Any other scheme, such as ftp or file, is refused.
    if (scheme != QLatin1String("http"))
        return false;
    // Plain http only where the key cannot leave this computer.
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

namespace {
QString compatibleBase(const SettingsStore &settings)
{
    // The setting is returned untrimmed and unchecked; callers apply isAcceptableBaseURL
    // themselves.
    return settings.aiBaseURL().isEmpty() ? defaultBaseURL(AIProvider::openAICompatible) : settings.aiBaseURL();
}
} // namespace

namespace {

// What a provider is built from, taken from the settings at one moment.
struct Choice {
    AIProvider provider;
    QString model;
    QString compatibleBase;
};

// make and makeLater both read the settings through this, so makeLater holds the choice made
// before the keyring answers, and later settings edits do not change that build.
Choice choiceOf(const SettingsStore &settings, const QString &cloudAPIBase)
{
    const AIProvider provider = choice(settings, cloudAPIBase);
    // Settings texts are used as typed, without trimming.
    return {provider, settings.aiModel().isEmpty() ? defaultModel(provider) : settings.aiModel(),
            compatibleBase(settings)};
}

// The three hosted choices always use their fixed default base, so "aiBaseURL" matters only for
// the compatible choice.
std::shared_ptr<LLMProvider> build(const Choice &chosen, const QString &key, const KeychainStore &keychain,
                                   const QString &cloudAPIBase)
{
    switch (chosen.provider) {
    case AIProvider::nimbralCloud:
        // The cloud reads its own credential at every send.
        return std::make_shared<NimbralCloudProvider>(cloudAPIBase, keychain);
    case AIProvider::anthropic:
        if (key.isEmpty())
            throw AIError::noAPIKey();
        return std::make_shared<AnthropicProvider>(key, chosen.model, defaultBaseURL(chosen.provider));
    case AIProvider::openai:
    case AIProvider::gemini:
        if (key.isEmpty())
            throw AIError::noAPIKey();
        return std::make_shared<OpenAICompatibleProvider>(key, chosen.model, defaultBaseURL(chosen.provider));
    case AIProvider::openAICompatible:
        if (chosen.compatibleBase.isEmpty() || !isAcceptableBaseURL(chosen.compatibleBase))
            throw AIError::notConfigured();
        // A local server may need no key: then no Authorization is sent.
        return std::make_shared<OpenAICompatibleProvider>(key, chosen.model, chosen.compatibleBase);
    }
    // Reached only for a value outside the listed cases.
    throw AIError::notConfigured();
}

// The service whose item tells whether the choice is usable; none when no
// key is needed.
std::optional<QString> requiredKeyService(AIProvider provider, const QString &cloudAPIBase)
{
    // When this gives none, the callers fall back to configuredWithoutKey, which answers false for
    // every choice but the compatible one.
    switch (provider) {
    case AIProvider::nimbralCloud:
        return cloudAPIBase.isEmpty() ? std::nullopt : std::optional<QString>(NimbralCloudProvider::credentialService());
    case AIProvider::anthropic:
    case AIProvider::openai:
    case AIProvider::gemini: return keychainService(provider);
    case AIProvider::openAICompatible: return std::nullopt;
    }
    return std::nullopt;
}

bool configuredWithoutKey(const SettingsStore &settings, AIProvider provider)
{
    // An empty "aiBaseURL" is judged through the local default base.
    return provider == AIProvider::openAICompatible && isAcceptableBaseURL(compatibleBase(settings));
}

} // namespace

std::shared_ptr<LLMProvider> make(const SettingsStore &settings, const KeychainStore &keychain,
                                  const QString &cloudAPIBase)
{
    const Choice chosen = choiceOf(settings, cloudAPIBase);
    // A missing key becomes empty text, which build turns into noAPIKey for the hosted choices.
    // The key is read even for the cloud choice, whose build ignores it.
    const QString key = keychain.apiKey(keychainService(chosen.provider)).value_or(QString());
    return build(chosen, key, keychain, cloudAPIBase);
}

void makeLater(const SettingsStore &settings, const KeychainStore &keychain, QObject *context, MadeProvider done,
               const QString &cloudAPIBase)
{
    const Choice chosen = choiceOf(settings, cloudAPIBase);
    // Everything is captured by value, so the callback stays usable after makeLater returns. An
    // exception from build goes to done as an exception_ptr instead of escaping into the event
    // loop.
    const auto finish = [chosen, keychain, cloudAPIBase, done = std::move(done)](const QString &key) {
        std::shared_ptr<LLMProvider> provider;
        try {
            provider = build(chosen, key, keychain, cloudAPIBase);
        } catch (...) {
            done(nullptr, std::current_exception());
            return;
        }
        done(std::move(provider), nullptr);
    };
    // The cloud reads its credential itself when it sends.
    if (chosen.provider == AIProvider::nimbralCloud) {
        // Here done runs synchronously, before makeLater returns.
        finish(QString());
        return;
    }
    keychain.apiKeyLater(keychainService(chosen.provider), context,
                         [finish](const std::optional<QString> &key) { finish(key.value_or(QString())); });
}

void isConfiguredLater(const SettingsStore &settings, const KeychainStore &keychain, QObject *context,
                       std::function<void(bool)> done, const QString &cloudAPIBase)
{
    const AIProvider provider = choice(settings, cloudAPIBase);
    const std::optional<QString> service = requiredKeyService(provider, cloudAPIBase);
    if (!service) {
        // No keyring access is needed, so done runs synchronously.
        done(configuredWithoutKey(settings, provider));
        return;
    }
    keychain.hasKeyLater(*service, context, std::move(done));
}

bool isConfigured(const SettingsStore &settings, const KeychainStore &keychain, const QString &cloudAPIBase)
{
    const AIProvider provider = choice(settings, cloudAPIBase);
    const std::optional<QString> service = requiredKeyService(provider, cloudAPIBase);
    return service ? keychain.hasKey(*service) : configuredWithoutKey(settings, provider);
}

} // namespace Nimbral::ProviderFactory
