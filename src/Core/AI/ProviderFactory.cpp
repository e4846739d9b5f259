#include "AI/ProviderFactory.h"

#include "AI/AIError.h"
#include "AI/AnthropicProvider.h"
#include "AI/OpenAICompatibleProvider.h"
#include "Support/SettingsStore.h"

#include <QHostAddress>
#include <QUrl>

namespace Nimbral::ProviderFactory {

AIProvider choice(const SettingsStore &settings)
{
    return aiProviderFromString(settings.aiProviderRaw()).value_or(AIProvider::anthropic);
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
    if (text.isEmpty())
        return true;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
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
    return settings.aiBaseURL().isEmpty() ? defaultBaseURL(AIProvider::openAICompatible) : settings.aiBaseURL();
}
} // namespace

std::shared_ptr<LLMProvider> make(const SettingsStore &settings, const KeychainStore &keychain,
                                  const QString &cloudAPIBase)
{
    const AIProvider provider = choice(settings);
    const QString key = keychain.apiKey(keychainService(provider)).value_or(QString());
    // Settings texts are used as typed, without trimming.
    const QString model = settings.aiModel().isEmpty() ? defaultModel(provider) : settings.aiModel();

    switch (provider) {
    case AIProvider::nimbralCloud:
        // The cloud reads its own credential at every send.
        return std::make_shared<NimbralCloudProvider>(cloudAPIBase, keychain);
    case AIProvider::anthropic:
        if (key.isEmpty())
            throw AIError::noAPIKey();
        return std::make_shared<AnthropicProvider>(key, model, defaultBaseURL(provider));
    case AIProvider::openai:
    case AIProvider::gemini:
        if (key.isEmpty())
            throw AIError::noAPIKey();
        return std::make_shared<OpenAICompatibleProvider>(key, model, defaultBaseURL(provider));
    case AIProvider::openAICompatible: {
        const QString base = compatibleBase(settings);
        if (base.isEmpty() || !isAcceptableBaseURL(base))
            throw AIError::notConfigured();
        // A local server may need no key: then no Authorization is sent.
        return std::make_shared<OpenAICompatibleProvider>(key, model, base);
    }
    }
    throw AIError::notConfigured();
}

bool isConfigured(const SettingsStore &settings, const KeychainStore &keychain, const QString &cloudAPIBase)
{
    const AIProvider provider = choice(settings);
    switch (provider) {
    case AIProvider::nimbralCloud:
        return !cloudAPIBase.isEmpty() && keychain.hasKey(NimbralCloudProvider::credentialService());
    case AIProvider::anthropic:
    case AIProvider::openai:
    case AIProvider::gemini: return keychain.hasKey(keychainService(provider));
    case AIProvider::openAICompatible: return isAcceptableBaseURL(compatibleBase(settings));
    }
    return false;
}

} // namespace Nimbral::ProviderFactory
