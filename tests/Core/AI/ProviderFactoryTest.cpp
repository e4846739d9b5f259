/*
 * Checks how ProviderFactory turns the stored AI choice, model and base URL from a SettingsStore,
 * plus a key from a KeychainStore, into an Anthropic, OpenAI-compatible or cloud provider. Every
 * case builds a fresh FactoryFixture, so the settings file and the in-memory secret backend start
 * empty, and keys are planted straight into the backend under the service name keychainService
 * gives. The tests cover default models and bases for each choice, which choices throw
 * AIError::noAPIKey without a key, and which compatible base URLs are refused. They also check
 * that isConfigured and the asynchronous makeLater and isConfiguredLater give the same answers,
 * and that the asynchronous calls stay silent once their context object is gone.
 */
#include "AI/AIError.h"
#include "AI/AnthropicProvider.h"
#include "AI/NimbralCloudProvider.h"
#include "AI/OpenAICompatibleProvider.h"
#include "AI/ProviderFactory.h"
#include "Support/SettingsStore.h"

#include "AITestSupport.h"
#include "InMemorySecretBackend.h"
#include "LoopbackHttpServer.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// The same key is planted for every service, so later tests can look for it as a Bearer header on
// the wire.
const QString kKey = QStringLiteral("test-factory-key-0005");
// Passed explicitly wherever the cloud must be offered, because the default build has no cloud
// address; the cloud endpoint is expected to be this base plus "/cloud-ai".
const QString kCloudBase = QStringLiteral("https://cloud.example/api");

// One fixture per case, so no stored choice, setting or key carries over from one case to the
// next.
struct FactoryFixture {
    // Shared with the keychain below, so entries inserted into items are exactly what the keychain
    // later reads.
    std::shared_ptr<InMemorySecretBackend> backend = std::make_shared<InMemorySecretBackend>();
    // The account name must match the "apiKey" that storeKey inserts under, or the planted keys
    // would not be found.
    KeychainStore keychain{QStringLiteral("apiKey"), backend};
    // A UUID in the file name gives each fixture its own settings file in the shared temporary
    // directory.
    SettingsStore settings{TestEnvironment::tmp() + QStringLiteral("/defaults-%1.conf")
                                                        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))};

    void storeKey(const QString &service, const QString &key = kKey)
    {
        // Items are keyed by the (service, account) pair and hold the key as UTF-8 bytes, matching
        // how the keychain is expected to decode them.
        backend->items.insert({service, QStringLiteral("apiKey")}, key.toUtf8());
    }
};

} // namespace

TEST(AIProvider, CatalogueAndKeychainServices)
{
    // The order matters: EXPECT_EQ compares whole lists, so availableAIProviders must return
    // exactly this sequence.
    const QList<AIProvider> expected{AIProvider::nimbralCloud, AIProvider::anthropic, AIProvider::openai,
                                     AIProvider::gemini, AIProvider::openAICompatible};
    EXPECT_EQ(availableAIProviders(), expected);
    for (AIProvider provider : expected) {
        // Each provider's string form must parse back to the same provider.
        EXPECT_EQ(aiProviderFromString(toString(provider)), provider);
        // Each service name is "com.nimbral.ai." followed by the provider's string form.
        EXPECT_EQ(keychainService(provider), QStringLiteral("com.nimbral.ai.") + toString(provider));
    }
    // Parsing is case-sensitive, and the empty string maps to no provider.
    EXPECT_FALSE(aiProviderFromString("OpenAI").has_value());
    EXPECT_FALSE(aiProviderFromString("").has_value());
}

TEST(ProviderFactory, BuildsEachChoiceWithItsDefaults)
{
    struct Case {
        QString raw;
        const char *kind; // which provider class
        QString model;
        QString base;
    };
    // The wrong-case "Anthropic", the empty string and the unknown "mistral" all fall back to
    // Anthropic with its defaults; gemini is served by the OpenAI-compatible class with its own
    // default base.
    const Case cases[] = {
        {"anthropic", "anthropic", "claude-sonnet-4-6", "https://api.anthropic.com"},
        {"openai", "openai", "gpt-4o", "https://api.openai.com/v1"},
        {"gemini", "openai", "gemini-2.5-flash", "https://generativelanguage.googleapis.com/v1beta/openai"},
        {"openAICompatible", "openai", "llama3.1", "http://localhost:11434/v1"},
        {"nimbralCloud", "cloud", "", ""},
        {"Anthropic", "anthropic", "claude-sonnet-4-6", "https://api.anthropic.com"},
        {"", "anthropic", "claude-sonnet-4-6", "https://api.anthropic.com"},
        {"mistral", "anthropic", "claude-sonnet-4-6", "https://api.anthropic.com"},
    };
    for (const Case &c : cases) {
        FactoryFixture fixture;
        fixture.settings.setAiProviderRaw(c.raw);
        // A key is stored for every provider, so no case can throw noAPIKey and the outcome
        // depends on the choice alone.
        for (AIProvider provider : availableAIProviders())
            fixture.storeKey(keychainService(provider));
        const std::shared_ptr<LLMProvider> built = ProviderFactory::make(fixture.settings, fixture.keychain, kCloudBase);
        // ASSERT stops the whole test on the first choice that builds nothing; the raw value names
        // the failing case.
        ASSERT_TRUE(built) << c.raw.toStdString();
        const std::string what = c.raw.toStdString();
        if (QLatin1String(c.kind) == QLatin1String("anthropic")) {
            auto *anthropic = dynamic_cast<AnthropicProvider *>(built.get());
            ASSERT_NE(anthropic, nullptr) << what;
            EXPECT_EQ(anthropic->model(), c.model) << what;
            EXPECT_EQ(anthropic->baseURL().toString(), c.base) << what;
            EXPECT_TRUE(anthropic->hasAPIKey()) << what;
        } else if (QLatin1String(c.kind) == QLatin1String("openai")) {
            auto *openai = dynamic_cast<OpenAICompatibleProvider *>(built.get());
            ASSERT_NE(openai, nullptr) << what;
            EXPECT_EQ(openai->model(), c.model) << what;
            EXPECT_EQ(openai->baseURL(), c.base) << what;
            EXPECT_TRUE(openai->hasAPIKey()) << what;
        } else {
            auto *cloud = dynamic_cast<NimbralCloudProvider *>(built.get());
            ASSERT_NE(cloud, nullptr) << what;
            EXPECT_EQ(cloud->endpoint(), QUrl(kCloudBase + QStringLiteral("/cloud-ai"))) << what;
        }
    }
}

// Walks every provider with an empty keychain and expects noAPIKey only from the three that need a
// key.
TEST(ProviderFactory, MissingKeysFailOnlyWhereAKeyIsRequired)
{
    for (AIProvider provider : availableAIProviders()) {
        FactoryFixture fixture;
        fixture.settings.setAiProviderRaw(toString(provider));
        // The local OpenAI-compatible server and the cloud both build without a stored key.
        const bool keyRequired =
            provider == AIProvider::anthropic || provider == AIProvider::openai || provider == AIProvider::gemini;
        try {
            const auto built = ProviderFactory::make(fixture.settings, fixture.keychain, kCloudBase);
            EXPECT_FALSE(keyRequired) << toString(provider).toStdString();
            EXPECT_TRUE(built);
        } catch (const AIError &error) {
            EXPECT_TRUE(keyRequired) << toString(provider).toStdString();
            EXPECT_EQ(error, AIError::noAPIKey());
        }
    }

    // A key stored for another choice does not count.
    FactoryFixture fixture;
    // A gemini choice with only openai's key still throws, because lookup uses the chosen
    // provider's service only.
    fixture.settings.setAiProviderRaw("gemini");
    fixture.storeKey(keychainService(AIProvider::openai));
    // No cloud base is passed here, so the factory's default argument is used.
    EXPECT_THROW(ProviderFactory::make(fixture.settings, fixture.keychain), AIError);
    // An item that is not UTF-8 is no key.
    fixture.backend->items.insert({keychainService(AIProvider::gemini), QStringLiteral("apiKey")}, "\xff\xfe");
    // The gemini service now has an entry, but its bytes are still not accepted as a key.
    EXPECT_THROW(ProviderFactory::make(fixture.settings, fixture.keychain), AIError);
}

TEST(ProviderFactory, ModelAndBaseSettings)
{
    {
        FactoryFixture fixture;
        fixture.settings.setAiProviderRaw("gemini");
        fixture.settings.setAiModel(" gemini-exp ");
        fixture.settings.setAiBaseURL("http://127.0.0.1:1/v1");
        fixture.storeKey(keychainService(AIProvider::gemini));
        const auto built = ProviderFactory::make(fixture.settings, fixture.keychain);
        auto *openai = dynamic_cast<OpenAICompatibleProvider *>(built.get());
        ASSERT_NE(openai, nullptr);
        EXPECT_EQ(openai->model(), QStringLiteral(" gemini-exp "));
        // The base setting is only for the OpenAI-compatible choice.
        EXPECT_EQ(openai->baseURL(), QStringLiteral("https://generativelanguage.googleapis.com/v1beta/openai"));
    }
    {
        FactoryFixture fixture;
        fixture.settings.setAiProviderRaw("openai");
        // The openai choice also ignores the base setting and keeps its own default.
        fixture.settings.setAiBaseURL("http://127.0.0.1:1/v1");
        fixture.storeKey(keychainService(AIProvider::openai));
        // Kept alive while the raw pointer is used.
        const auto built = ProviderFactory::make(fixture.settings, fixture.keychain);
        auto *openai = dynamic_cast<OpenAICompatibleProvider *>(built.get());
        ASSERT_NE(openai, nullptr);
        EXPECT_EQ(openai->baseURL(), QStringLiteral("https://api.openai.com/v1"));
    }
    {
        FactoryFixture fixture;
        fixture.settings.setAiProviderRaw("anthropic");
        // The model setting overrides Anthropic's default as well.
        fixture.settings.setAiModel("claude-other");
        fixture.storeKey(keychainService(AIProvider::anthropic));
        const auto built = ProviderFactory::make(fixture.settings, fixture.keychain);
        auto *anthropic = dynamic_cast<AnthropicProvider *>(built.get());
        ASSERT_NE(anthropic, nullptr);
        EXPECT_EQ(anthropic->model(), QStringLiteral("claude-other"));
    }
}

TEST(ProviderFactory, CompatibleServerGetsTheStoredKeyOrNone)
{
    // Runs once without a stored key and once with one, against a fresh server each time.
    for (bool withKey : {false, true}) {
        FactoryFixture fixture;
        LoopbackHttpServer server;
        fixture.settings.setAiProviderRaw("openAICompatible");
        // The trailing slash in "/v1/" must not produce a double slash: the expected target is
        // "/v1/chat/completions".
        fixture.settings.setAiBaseURL(server.baseURL() + QStringLiteral("/v1/"));
        if (withKey)
            fixture.storeKey(keychainService(AIProvider::openAICompatible));
        const auto provider = ProviderFactory::make(fixture.settings, fixture.keychain);
        LLMRequest request;
        request.messages = {{LLMRole::user, {ContentBlock::text("hi")}}};
        // Only what reaches the server is checked, so the send's outcome is ignored.
        awaitSend(provider->send(request));
        ASSERT_EQ(server.requests().size(), 1);
        const RecordedRequest &wire = server.requests().first();
        EXPECT_EQ(wire.target, "/v1/chat/completions");
        // The Authorization header appears only when a key is stored, as "Bearer " plus the key.
        EXPECT_EQ(wire.hasHeader("Authorization"), withKey);
        if (withKey) {
            EXPECT_TRUE(wire.header("Authorization") == "Bearer " + kKey.toUtf8());
        }
        // No model is set, so the compatible choice's default "llama3.1" goes into the request
        // body.
        EXPECT_EQ(wire.jsonBody().toObject().value("model").toString(), QStringLiteral("llama3.1"));
    }
}

TEST(ProviderFactory, CompatibleServerBaseMustKeepTheKeyOffTheNetwork)
{
    // The settings card refuses such bases, but the file can be edited by
    // hand: the factory holds the same rule.
    const struct {
        const char *base;
        bool acceptable;
    } cases[] = {
        {"", true}, // the local default
        {"https://llm.example.com/v1", true},
        {"http://localhost:11434/v1", true},
        {"http://127.0.0.1:11434/v1", true},
        {"http://127.9.9.9/v1", true},
        {"http://[::1]:8080/v1", true},
        {"http://192.168.1.20:11434/v1", false},
        {"http://llm.example.com/v1", false},
        {"http://localhost.example.com/v1", false},
        {"http://127.0.0.1.nip.io/v1", false},
        {"http://localhost@example.com/v1", false},
        {"http://[::ffff:10.0.0.1]/v1", false},
        {"ftp://localhost/v1", false},
        {"file:///run/user/socket", false},
        {"localhost:11434", false},
        {" https://llm.example.com/v1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(ProviderFactory::isAcceptableBaseURL(QString::fromUtf8(c.base)), c.acceptable);
        // Whether a key is stored never changes the verdict on a base.
        for (bool withKey : {false, true}) {
            FactoryFixture fixture;
            fixture.settings.setAiProviderRaw("openAICompatible");
            fixture.settings.setAiBaseURL(QString::fromUtf8(c.base));
            if (withKey)
                fixture.storeKey(keychainService(AIProvider::openAICompatible));
            // An acceptable base counts as configured even without a key; a refused one counts as
            // unconfigured even with a key.
            EXPECT_EQ(ProviderFactory::isConfigured(fixture.settings, fixture.keychain), c.acceptable);
            if (c.acceptable) {
                EXPECT_NE(ProviderFactory::make(fixture.settings, fixture.keychain), nullptr);
            } else {
                try {
                    ProviderFactory::make(fixture.settings, fixture.keychain);
                    ADD_FAILURE() << "built a provider for a refused base";
                } catch (const AIError &error) {
                    // A refused base is reported as notConfigured, not as noAPIKey, even when no
                    // key is stored.
                    EXPECT_EQ(error, AIError::notConfigured());
                }
            }
        }
    }
}

TEST(ProviderFactory, IsConfiguredPerChoice)
{
    struct Case {
        QString raw;
        QString storedService; // empty: nothing stored
        QString cloudBase;
        bool configured;
    };
    // The cloud's credential service is separate from keychainService(nimbralCloud): a key under
    // the latter leaves the cloud unconfigured.
    const QString cloudService = NimbralCloudProvider::credentialService();
    const Case cases[] = {
        {"anthropic", "", kCloudBase, false},
        {"anthropic", keychainService(AIProvider::anthropic), kCloudBase, true},
        {"openai", keychainService(AIProvider::anthropic), kCloudBase, false},
        {"openai", keychainService(AIProvider::openai), kCloudBase, true},
        {"gemini", keychainService(AIProvider::gemini), kCloudBase, true},
        {"unknown", keychainService(AIProvider::anthropic), kCloudBase, true},
        {"openAICompatible", "", "", true},
        {"nimbralCloud", "", kCloudBase, false},
        {"nimbralCloud", keychainService(AIProvider::nimbralCloud), kCloudBase, false},
        {"nimbralCloud", cloudService, kCloudBase, true},
        {"nimbralCloud", cloudService, "", false},
    };
    for (const Case &c : cases) {
        FactoryFixture fixture;
        fixture.settings.setAiProviderRaw(c.raw);
        if (!c.storedService.isEmpty())
            fixture.storeKey(c.storedService);
        // The message names choice, stored service and cloud base, since several cases share the
        // same raw choice.
        EXPECT_EQ(ProviderFactory::isConfigured(fixture.settings, fixture.keychain, c.cloudBase), c.configured)
            << c.raw.toStdString() << " / " << c.storedService.toStdString() << " / " << c.cloudBase.toStdString();
        // The answer without waiting is the same one.
        QObject context;
        // Empty until the callback runs, so the wait can tell "not answered yet" apart from an
        // answer of false.
        std::optional<bool> later;
        // The context object ties the callback's life to the caller; here it lives through the
        // whole wait.
        ProviderFactory::isConfiguredLater(fixture.settings, fixture.keychain, &context,
                                           [&](bool configured) { later = configured; }, c.cloudBase);
        ASSERT_TRUE(waitUntil([&] { return later.has_value(); })) << c.raw.toStdString();
        EXPECT_EQ(*later, c.configured) << c.raw.toStdString() << " / " << c.storedService.toStdString();
    }
}

TEST(ProviderFactory, BuildsLaterLikeAtOnceAndTellsNobodyGone)
{
    struct Case {
        QString raw;
        QString baseURL;
        bool storeKey;
        // The expected AIError, if any, is compared exactly once the exception_ptr is rethrown.
        std::optional<AIError> error; // none: a provider is built
    };
    const Case cases[] = {
        {"anthropic", "", true, std::nullopt},
        {"anthropic", "", false, AIError::noAPIKey()},
        {"gemini", "", false, AIError::noAPIKey()},
        {"openAICompatible", "", false, std::nullopt},
        {"openAICompatible", "http://llm.example.com/v1", true, AIError::notConfigured()},
        // This build has no cloud address: the stored cloud choice counts as Claude.
        {"nimbralCloud", "", false, AIError::noAPIKey()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw.toStdString() + " " + c.baseURL.toStdString());
        FactoryFixture fixture;
        fixture.settings.setAiProviderRaw(c.raw);
        // An empty base leaves the choice's default in place.
        fixture.settings.setAiBaseURL(c.baseURL);
        if (c.storeKey)
            fixture.storeKey(keychainService(ProviderFactory::choice(fixture.settings)));
        QObject context;
        bool answered = false;
        std::shared_ptr<LLMProvider> built;
        std::exception_ptr failure;
        ProviderFactory::makeLater(fixture.settings, fixture.keychain, &context,
                                   [&](std::shared_ptr<LLMProvider> provider, std::exception_ptr error) {
                                       answered = true;
                                       built = std::move(provider);
                                       failure = error;
                                   });
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        if (!c.error) {
            EXPECT_TRUE(built);
            EXPECT_FALSE(failure);
            continue;
        }
        EXPECT_FALSE(built);
        ASSERT_TRUE(failure);
        // An exception that is not an AIError escapes this catch and fails the test.
        try {
            std::rethrow_exception(failure);
        } catch (const AIError &error) {
            EXPECT_EQ(error, *c.error);
        }
    }

    // The caller went before the keyring answered: nothing is called.
    FactoryFixture fixture;
    fixture.settings.setAiProviderRaw("openai");
    fixture.storeKey(keychainService(AIProvider::openai));
    // Kept on the heap so it can be destroyed before any answer arrives.
    auto context = std::make_unique<QObject>();
    bool called = false;
    ProviderFactory::makeLater(fixture.settings, fixture.keychain, context.get(),
                               [&](std::shared_ptr<LLMProvider>, std::exception_ptr) { called = true; });
    ProviderFactory::isConfiguredLater(fixture.settings, fixture.keychain, context.get(),
                                       [&](bool) { called = true; });
    // Destroyed straight after both calls, before the event loop has turned.
    context.reset();
    QObject probe;
    bool turned = false;
    // A zero-delay timer fires on a later turn of the event loop, which gives already queued
    // answers a chance to run first.
    QTimer::singleShot(0, &probe, [&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }));
    EXPECT_FALSE(called);
}

TEST(ProviderFactory, CloudBuildsWithoutCredentialButIsNotConfigured)
{
    FactoryFixture fixture;
    fixture.settings.setAiProviderRaw("nimbralCloud");
    const auto built = ProviderFactory::make(fixture.settings, fixture.keychain, kCloudBase);
    ASSERT_NE(dynamic_cast<NimbralCloudProvider *>(built.get()), nullptr);
    // The cloud provider reports no tool support.
    EXPECT_FALSE(built->supportsTools());
    // It builds without a credential but still is not configured.
    EXPECT_FALSE(ProviderFactory::isConfigured(fixture.settings, fixture.keychain, kCloudBase));
}

// A build without the cloud's address cannot offer it: the choice is not
// available, and a stored cloud choice counts as Claude, whose key can be
// entered, instead of a provider that can never answer.
TEST(ProviderFactory, WithoutACloudAddressTheCloudIsNeverChosen)
{
    // Everything below depends on the test build having no cloud address.
    EXPECT_TRUE(NimbralCloudProvider::productAPIBase().isEmpty()) << "the default build has no cloud address";
    const QString base; // the default build's
    {
        EXPECT_FALSE(ProviderFactory::isAvailable(AIProvider::nimbralCloud, base));
        for (AIProvider provider : availableAIProviders()) {
            if (provider != AIProvider::nimbralCloud) {
                EXPECT_TRUE(ProviderFactory::isAvailable(provider, base)) << toString(provider).toStdString();
            }
        }
        FactoryFixture fixture;
        fixture.settings.setAiProviderRaw("nimbralCloud");
        // The stored cloud choice resolves to Anthropic when the base is empty.
        EXPECT_EQ(ProviderFactory::choice(fixture.settings, base), AIProvider::anthropic);
        fixture.storeKey(NimbralCloudProvider::credentialService());
        EXPECT_FALSE(ProviderFactory::isConfigured(fixture.settings, fixture.keychain, base));
        fixture.storeKey(keychainService(AIProvider::anthropic));
        EXPECT_TRUE(ProviderFactory::isConfigured(fixture.settings, fixture.keychain, base));
        const auto built = ProviderFactory::make(fixture.settings, fixture.keychain, base);
        EXPECT_NE(dynamic_cast<AnthropicProvider *>(built.get()), nullptr);
    }
    // Given a base, the cloud becomes available again.
    EXPECT_TRUE(ProviderFactory::isAvailable(AIProvider::nimbralCloud, kCloudBase));
}
