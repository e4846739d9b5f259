#pragma once

#include "AI/AIProvider.h"
#include "AI/KeychainStore.h"
#include "AI/LLMProvider.h"
#include "AI/NimbralCloudProvider.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace Nimbral {

class SettingsStore;

// Turns the AI settings and the stored keys into a ready provider. The only
// place that knows each choice's default model and endpoint.
namespace ProviderFactory {

// Whether this build can offer the choice: the cloud needs the product's
// service address, which a build may leave empty.
bool isAvailable(AIProvider provider, const QString &cloudAPIBase = NimbralCloudProvider::productAPIBase());

// The choice the settings name; unknown or empty text, or a choice this build
// cannot offer, counts as Anthropic.
AIProvider choice(const SettingsStore &settings, const QString &cloudAPIBase = NimbralCloudProvider::productAPIBase());
// The model used when the "aiModel" setting is empty.
QString defaultModel(AIProvider provider);
// The fixed service base of a choice (for the OpenAI-compatible choice, the
// local server used when "aiBaseURL" is empty; none for the cloud).
QString defaultBaseURL(AIProvider provider);

// Whether a server base may carry the key: https, or plain http only to this
// computer (localhost, 127.0.0.0/8, ::1). Empty text stands for the default.
bool isAcceptableBaseURL(const QString &text);

// Builds the provider of the current settings, reading the key anew. Throws
// AIError::noAPIKey when Anthropic, OpenAI or Gemini has no stored key, and
// AIError::notConfigured when the server base is not acceptable (the
// settings file may have been edited by hand).
// `cloudAPIBase` is the product base the cloud choice talks to.
std::shared_ptr<LLMProvider> make(const SettingsStore &settings, const KeychainStore &keychain,
                                  const QString &cloudAPIBase = NimbralCloudProvider::productAPIBase());

// Whether a request can be offered with the current settings and keys.
bool isConfigured(const SettingsStore &settings, const KeychainStore &keychain,
                  const QString &cloudAPIBase = NimbralCloudProvider::productAPIBase());

// The same two without waiting for the keyring: the settings are read now,
// and `done` runs on the event loop while `context` lives (at once when no
// key is needed). A failed build hands over the AIError instead of a provider.
using MadeProvider = std::function<void(std::shared_ptr<LLMProvider>, std::exception_ptr)>;
void makeLater(const SettingsStore &settings, const KeychainStore &keychain, QObject *context, MadeProvider done,
               const QString &cloudAPIBase = NimbralCloudProvider::productAPIBase());
void isConfiguredLater(const SettingsStore &settings, const KeychainStore &keychain, QObject *context,
                       std::function<void(bool)> done,
                       const QString &cloudAPIBase = NimbralCloudProvider::productAPIBase());

} // namespace ProviderFactory

} // namespace Nimbral
