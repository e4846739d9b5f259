/*
 * Checks SettingsViewModel against an in-memory secret backend and a SettingsStore kept in a
 * temporary file. Each model gets the store, a keychain store over the backend, a locale (or none,
 * to follow the interface language) and a clock that reads the fixture's now. Keyring reads and
 * saves answer later, so tests step the event loop with keyringAnswers() before checking key
 * state. The tests cover threshold percents, localized figures, base URL rules, provider
 * switching, stale keyring answers, statistics, relative dates, cloud availability and a
 * last-clean text that updates by itself.
 */
#include "SettingsViewModel.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include "../../Core/AI/InMemorySecretBackend.h"

#include "AI/AIProvider.h"
#include "AI/NimbralCloudProvider.h"
#include "Support/Localizer.h"
#include "Platform/UserDefaults.h"
#include "Support/SettingsStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

class SettingsViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment is reset first, then the language is set to English, so every test
        // starts from the same state and language.
        TestEnvironment::reset();
        Localizer::shared().set(AppLanguage::en);
        backend = std::make_shared<InMemorySecretBackend>();
        settingsFile = TestEnvironment::tmp() + QStringLiteral("/settings.json");
        settings = std::make_unique<SettingsStore>(settingsFile);
    }

    std::unique_ptr<SettingsViewModel> makeModel(const QLocale &locale = QLocale(QLocale::English))
    {
        // The clock lambda reads now on every call, so a test can move time by assigning now after
        // the model exists.
        return std::make_unique<SettingsViewModel>(settings.get(), KeychainStore(QStringLiteral("apiKey"), backend),
                                                   locale, [this] { return now; });
    }

    // The stand-in keyring answers on the next turns of the event loop.
    static void keyringAnswers()
    {
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }

    QByteArray settingsText() const
    {
        QFile file(settingsFile);
        // A missing or unreadable file reads as empty, so the contains() checks on it find
        // nothing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::shared_ptr<InMemorySecretBackend> backend;
    QString settingsFile;
    std::unique_ptr<SettingsStore> settings;
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
};

TEST_F(SettingsViewModelTest, ThresholdTextShowsTheWholePercentChosen)
{
    const auto model = makeModel();
    const struct {
        double threshold;
        int percent;
    } cases[] = {{0.50, 50}, {0.58, 58}, {0.57, 57}, {0.29 + 0.29, 58}, {0.98, 98}, {0.9, 90},
                 {0.579, 57}, {0.5799, 57}, {1.0, 100}, {0.0, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(SettingsViewModel::thresholdPercent(c.threshold), c.percent) << c.threshold;
        EXPECT_EQ(model->thresholdText(c.threshold), QStringLiteral("%1% full").arg(c.percent)) << c.threshold;
    }
    // Every step the slider can take shows its own percent.
    for (int step = 50; step <= 98; ++step) {
        // Each step from 50% to 98% in 0.01 increments; the built-up floating error must not show
        // a step as one lower.
        const double value = 0.5 + (step - 50) * 0.01;
        EXPECT_EQ(SettingsViewModel::thresholdPercent(value), step) << value;
    }
}

TEST_F(SettingsViewModelTest, FiguresFollowTheInterfaceLanguageUnlessALocaleIsGiven)
{
    // std::nullopt as the locale makes the model follow the Localizer's language instead of a
    // fixed locale.
    const auto following = std::make_unique<SettingsViewModel>(
        settings.get(), KeychainStore(QStringLiteral("apiKey"), backend), std::nullopt, [this] { return now; });
    EXPECT_EQ(following->totalFreedText(), QStringLiteral("Zero KB"));
    Localizer::shared().set(AppLanguage::es);
    EXPECT_EQ(following->totalFreedText(), QStringLiteral("Cero KB"));
    // 1,500,000 bytes shows as 1.5 MB, written with a decimal comma under Spanish.
    settings->recordFreed(1'500'000);
    EXPECT_EQ(following->totalFreedText(), QStringLiteral("1,5 MB"));
    EXPECT_EQ(makeModel()->totalFreedText(), QStringLiteral("1.5 MB")) << "a given locale holds";
    // The compatible endpoint's label is a word, so it is translated; brand names are not.
    QStringList labels;
    for (const QVariant &provider : following->providers())
        labels.append(provider.toMap()["label"].toString());
    EXPECT_EQ(labels, (QStringList{"Cloud", "Claude", "OpenAI", "Gemini", "Personalizado"}));
    // The language is set back to English for whatever runs after this test.
    Localizer::shared().set(AppLanguage::en);
}

TEST_F(SettingsViewModelTest, BaseURLPlainHttpOnlyToThisComputer)
{
    const struct {
        const char *url;
        bool acceptable;
    } cases[] = {
        {"", true},
        {"https://api.example.com/v1", true},
        {"HTTPS://Example.com", true},
        {"http://localhost:11434/v1", true},
        {"http://LOCALHOST:8080", true},
        {"http://127.0.0.1:11434/v1", true},
        {"http://127.1.2.3/v1", true},
        {"http://[::1]:11434/v1", true},
        {"http://example.com/v1", false},
        {"http://192.168.1.20:11434/v1", false},
        {"http://localhost.example.com/v1", false},
        {"http://127.0.0.1.nip.io/v1", false},
        {"http://[::2]/v1", false},
        {"http://localhost@example.com/v1", false},
        {"ftp://localhost/v1", false},
        {"https://", false},
        {"localhost:11434/v1", false},
        {"file:///etc/passwd", false},
        {"h", false},
    };
    // Accepted: empty text, any https host, and plain http only to localhost, 127.x.x.x or [::1].
    // Refused: hosts that only begin like localhost or a loopback address, a localhost user part
    // before another host, other schemes, a missing host and text with no scheme.
    for (const auto &c : cases)
        EXPECT_EQ(SettingsViewModel::isAcceptableBaseURL(QString::fromUtf8(c.url)), c.acceptable) << c.url;
}

TEST_F(SettingsViewModelTest, RefusedBaseURLIsNeverStored)
{
    const auto model = makeModel();
    model->setBaseURLText(QStringLiteral("https://ai.example.com/v1"));
    EXPECT_EQ(settings->aiBaseURL(), QStringLiteral("https://ai.example.com/v1"));
    EXPECT_FALSE(model->baseURLRefused());

    // A refused URL sets baseURLRefused and leaves both the stored value and the settings file as
    // they were.
    model->setBaseURLText(QStringLiteral("http://ai.example.com/v1"));
    EXPECT_TRUE(model->baseURLRefused());
    EXPECT_EQ(settings->aiBaseURL(), QStringLiteral("https://ai.example.com/v1"));
    EXPECT_FALSE(settingsText().contains("http://ai.example.com"));

    // Empty text is accepted and clears the stored value.
    model->setBaseURLText(QString());
    EXPECT_FALSE(model->baseURLRefused());
    EXPECT_EQ(settings->aiBaseURL(), QString());
}

TEST_F(SettingsViewModelTest, ProviderSwitchKeepsModelAndBaseURLAndReadsEachKeyState)
{
    backend->items.insert({keychainService(AIProvider::openai), QStringLiteral("apiKey")}, "sk-openai");
    settings->setAiProviderRaw(QStringLiteral("something-else"));
    settings->setAiModel(QStringLiteral("my-model"));
    settings->setAiBaseURL(QStringLiteral("http://localhost:1234/v1"));
    const auto model = makeModel();

    // Unknown text reads as Anthropic and stays stored until a choice is made.
    EXPECT_EQ(model->provider(), QStringLiteral("anthropic"));
    // The first suggested model chip belongs to the provider that the unknown text reads as.
    EXPECT_EQ(model->providerInfo().value(QStringLiteral("chips")).toStringList().first(),
              QStringLiteral("claude-sonnet-4-6"));
    model->loadKeyState();
    keyringAnswers();
    EXPECT_FALSE(model->hasStoredKey());
    EXPECT_EQ(settings->aiProviderRaw(), QStringLiteral("something-else"));

    // The draft typed here is dropped when the provider changes.
    model->setApiKeyDraft(QStringLiteral("typed"));
    model->chooseProvider(QStringLiteral("openai"));
    EXPECT_EQ(settings->aiProviderRaw(), QStringLiteral("openai"));
    keyringAnswers();
    EXPECT_TRUE(model->hasStoredKey());
    EXPECT_EQ(model->apiKeyDraft(), QString());
    EXPECT_EQ(settings->aiModel(), QStringLiteral("my-model"));
    EXPECT_EQ(settings->aiBaseURL(), QStringLiteral("http://localhost:1234/v1"));
    // The settings file holds the choice as a key=value line.
    EXPECT_TRUE(settingsText().contains("aiProvider=openai"));

    model->chooseProvider(QStringLiteral("gemini"));
    keyringAnswers();
    EXPECT_FALSE(model->hasStoredKey());
    // An unknown id is ignored, so the previous choice stays stored.
    model->chooseProvider(QStringLiteral("nonsense"));
    EXPECT_EQ(settings->aiProviderRaw(), QStringLiteral("gemini"));

    const QStringList labels{"Cloud", "Claude", "OpenAI", "Gemini", "Custom"};
    QStringList actual;
    for (const QVariant &row : model->providers())
        actual.append(row.toMap().value(QStringLiteral("label")).toString());
    EXPECT_EQ(actual, labels);
    // The compatible endpoint offers a base URL field with a local address as its placeholder.
    model->chooseProvider(QStringLiteral("openAICompatible"));
    EXPECT_TRUE(model->providerInfo().value(QStringLiteral("baseURL")).toBool());
    EXPECT_EQ(model->providerInfo().value(QStringLiteral("baseURLPlaceholder")).toString(),
              QStringLiteral("http://localhost:11434/v1"));
}

TEST_F(SettingsViewModelTest, KeySaveTrimsStoresOnceAndNeverShowsTheKey)
{
    const auto model = makeModel();
    model->loadKeyState();
    keyringAnswers();
    const QString service = keychainService(AIProvider::anthropic);

    const struct {
        const char *draft;
        bool canSave;
    } drafts[] = {{"", false}, {"   ", false}, {"\t ", false}, {"\n", true}, {" \n ", true}, {"k", true}};
    for (const auto &d : drafts) {
        model->setApiKeyDraft(QString::fromUtf8(d.draft));
        EXPECT_EQ(model->canSaveKey(), d.canSave) << d.draft;
    }
    // Line breaks alone enable the button but save nothing.
    model->setApiKeyDraft(QStringLiteral("\n\n"));
    model->saveKey();
    keyringAnswers();
    EXPECT_TRUE(backend->items.isEmpty());
    // Nothing was stored, so the draft is kept.
    EXPECT_EQ(model->apiKeyDraft(), QStringLiteral("\n\n"));

    // Surrounding spaces and the line break are trimmed before storing, so the backend holds the
    // bare key.
    model->setApiKeyDraft(QStringLiteral("  sk-secret-1 \n"));
    model->saveKey();
    EXPECT_FALSE(model->canSaveKey()) << "one save at a time";
    keyringAnswers();
    EXPECT_EQ(backend->items.value({service, QStringLiteral("apiKey")}), QByteArray("sk-secret-1"));
    EXPECT_TRUE(model->hasStoredKey());
    EXPECT_FALSE(model->keySaveFailed());
    EXPECT_EQ(model->apiKeyDraft(), QString());
    EXPECT_FALSE(settingsText().contains("sk-secret"));

    // A failing keyring keeps the draft, reports it, and writes the key nowhere else.
    backend->failWrites = true;
    model->setApiKeyDraft(QStringLiteral("sk-secret-2"));
    model->saveKey();
    keyringAnswers();
    EXPECT_FALSE(model->hasStoredKey());
    EXPECT_TRUE(model->keySaveFailed());
    EXPECT_EQ(model->apiKeyDraft(), QStringLiteral("sk-secret-2"));
    EXPECT_EQ(backend->items.value({service, QStringLiteral("apiKey")}), QByteArray("sk-secret-1"));
    EXPECT_FALSE(settingsText().contains("sk-secret"));

    // The earlier key survived the failed replacement.
    model->loadKeyState();
    keyringAnswers();
    EXPECT_TRUE(model->hasStoredKey());
    EXPECT_FALSE(model->keySaveFailed());
}

TEST_F(SettingsViewModelTest, KeyReachesTheThrowAwayKeyring)
{
    // Runs only against a throw-away Secret Service set up by the test script; everywhere else it
    // is skipped.
    if (qEnvironmentVariable("NIMBRAL_THROWAWAY_KEYRING") != QLatin1String("1"))
        GTEST_SKIP() << "no throw-away Secret Service (run through scripts/test.sh)";
    settings->setAiProviderRaw(QStringLiteral("gemini"));
    KeychainStore keyring;
    const QString service = keychainService(AIProvider::gemini);
    // Starts from no stored key for this provider.
    keyring.remove(service);
    SettingsViewModel model(settings.get(), keyring, QLocale(QLocale::English), [this] { return now; });
    QSignalSpy changes(&model, &SettingsViewModel::keyStateChanged);
    model.loadKeyState();
    // Asking returns at once; the answer comes from the keyring later.
    EXPECT_TRUE(waitUntil([&] { return changes.count() >= 2; }, Nimbral::Test::kHangGuardMs));
    EXPECT_FALSE(model.hasStoredKey());
    model.setApiKeyDraft(QStringLiteral(" gm-key-of-test "));
    model.saveKey();
    EXPECT_TRUE(waitUntil([&] { return model.hasStoredKey(); }, Nimbral::Test::kHangGuardMs));
    EXPECT_EQ(keyring.apiKey(service), std::optional<QString>(QStringLiteral("gm-key-of-test")));
    model.setApiKeyDraft(QStringLiteral("gm-second"));
    model.saveKey();
    // A second save replaces the first, and the cleared draft shows that its answer came in.
    EXPECT_TRUE(waitUntil([&] { return model.apiKeyDraft().isEmpty(); }, Nimbral::Test::kHangGuardMs));
    EXPECT_EQ(keyring.apiKey(service), std::optional<QString>(QStringLiteral("gm-second")));
    EXPECT_TRUE(keyring.remove(service));
}

TEST_F(SettingsViewModelTest, AnAnswerForAnEarlierRequestIsDropped)
{
    backend->items.insert({keychainService(AIProvider::anthropic), QStringLiteral("apiKey")}, "sk-anthropic");
    const auto model = makeModel();

    // A save in flight when the provider changes reports for no one.
    model->setApiKeyDraft(QStringLiteral("sk-openai"));
    model->chooseProvider(QStringLiteral("openai"));
    // The draft typed before the switch was dropped, so it is typed again and saved for the new
    // provider.
    model->setApiKeyDraft(QStringLiteral("sk-openai"));
    model->saveKey();
    // Switching again before the save answers: that answer belongs to the earlier provider and
    // must not set this provider's key state or failure flag.
    model->chooseProvider(QStringLiteral("gemini"));
    keyringAnswers();
    EXPECT_FALSE(model->hasStoredKey()) << "the stored OpenAI key is not Gemini's";
    EXPECT_FALSE(model->keySaveFailed());
    // Either the draft is still there to save again, or it was cleared.
    EXPECT_TRUE(model->canSaveKey() || model->apiKeyDraft().isEmpty());

    // Reads answered out of order: only the last provider's answer counts.
    model->chooseProvider(QStringLiteral("anthropic"));
    // Two reads are in flight. Only the latest one counts, and that provider has no key, even
    // though the earlier one has.
    model->chooseProvider(QStringLiteral("gemini"));
    keyringAnswers();
    EXPECT_FALSE(model->hasStoredKey());
    model->chooseProvider(QStringLiteral("anthropic"));
    keyringAnswers();
    EXPECT_TRUE(model->hasStoredKey());
}

TEST_F(SettingsViewModelTest, TheScreenMayGoBeforeTheKeyringAnswers)
{
    auto model = makeModel();
    model->loadKeyState();
    model->setApiKeyDraft(QStringLiteral("sk-late"));
    model->saveKey();
    // The model is freed while a read and a save are still pending.
    model.reset();
    keyringAnswers();
    // Nothing answered into the freed view model; the write itself was not
    // taken back.
    EXPECT_EQ(backend->items.value({keychainService(AIProvider::anthropic), QStringLiteral("apiKey")}),
              QByteArray("sk-late"));
}

TEST_F(SettingsViewModelTest, StatisticsTexts)
{
    const auto model = makeModel();
    EXPECT_EQ(model->totalFreedText(), QStringLiteral("Zero KB"));
    EXPECT_EQ(model->autoCleanCountText(), QStringLiteral("0"));
    EXPECT_EQ(model->lastCleanText(), QStringLiteral("Never"));

    QSignalSpy changed(model.get(), &SettingsViewModel::statisticsChanged);
    // 1,234,000,000 bytes shows as 1.23 GB.
    settings->recordFreed(1'234'000'000);
    settings->markAutoCleanRun();
    // At least one statisticsChanged for each of the two updates.
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(model->totalFreedText(), QStringLiteral("1.23 GB"));
    EXPECT_EQ(model->autoCleanCountText(), QStringLiteral("1"));
    EXPECT_FALSE(model->lastCleanText().isEmpty());
    EXPECT_NE(model->lastCleanText(), QStringLiteral("Never"));

    // Counts are written without grouping.
    {
        // Written straight through UserDefaults in its own scope, which ends before a new
        // SettingsStore reads the file.
        UserDefaults defaults(settingsFile);
        defaults.setInteger(QStringLiteral("autoCleanCount"), 12345);
    }
    settings = std::make_unique<SettingsStore>(settingsFile);
    // 12345 shows without a thousands separator.
    EXPECT_EQ(makeModel()->autoCleanCountText(), QStringLiteral("12345"));

    const auto spanish = makeModel(QLocale(QLocale::Spanish, QLocale::Spain));
    EXPECT_EQ(spanish->totalFreedText(), QStringLiteral("1,23 GB"));
}

TEST_F(SettingsViewModelTest, RelativeDateIsAbbreviatedInTheSystemLanguage)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    const struct {
        qint64 secondsAgo;
        const char *english;
        const char *spanish;
    } cases[] = {
        {0, "0 sec. ago", "hace 0 s"},
        {45, "45 sec. ago", "hace 45 s"},
        {5 * 60, "5 min. ago", "hace 5 min"},
        {3 * 3600 + 59, "3 hr. ago", "hace 3 h"},
        {86400, "1 day ago", "hace 1 día"},
        {3 * 86400, "3 days ago", "hace 3 días"},
        {14 * 86400, "2 wk. ago", "hace 2 sem."},
        {65 * 86400, "2 mo. ago", "hace 2 m."},
        {800 * 86400, "2 yr. ago", "hace 2 a."},
        {-2 * 3600, "in 2 hr.", "dentro de 2 h"},
    };
    // 3 h 59 s shows as 3 hr., 65 days as 2 mo. and 800 days as 2 yr., and a negative age reads as
    // a time in the future.
    for (const auto &c : cases) {
        const QDateTime then = now.addSecs(-c.secondsAgo);
        EXPECT_EQ(SettingsViewModel::relativeDate(then, now, QLocale(QLocale::English)), QString::fromUtf8(c.english));
        EXPECT_EQ(SettingsViewModel::relativeDate(then, now, QLocale(QLocale::Spanish)), QString::fromUtf8(c.spanish));
    }
}

} // namespace
} // namespace Nimbral

namespace Nimbral {
namespace {

// Cloud needs the product's service address. Without one (the default
// build) it is listed but not available, with why, cannot be chosen, and a
// stored cloud choice reads as Claude; with one it is an ordinary choice.
TEST_F(SettingsViewModelTest, CloudIsOfferedOnlyWhereTheBuildHasItsAddress)
{
    struct Case {
        const char *name;
        QString base;
        bool available;
    };
    const Case cases[] = {
        {"the default build", NimbralCloudProvider::productAPIBase(), false},
        {"a build with the address", QStringLiteral("https://cloud.example/api"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings->setAiProviderRaw(QStringLiteral("nimbralCloud"));
        const auto model = makeModel();
        model->setCloudAPIBase(c.base);
        // The cloud row comes first in the provider list.
        const QVariantMap cloud = model->providers().first().toMap();
        EXPECT_EQ(cloud.value(QStringLiteral("raw")).toString(), QStringLiteral("nimbralCloud"));
        EXPECT_EQ(cloud.value(QStringLiteral("available")).toBool(), c.available);
        EXPECT_EQ(cloud.value(QStringLiteral("unavailableReason")).toString(),
                  c.available ? QString()
                              : QStringLiteral("Cloud is not available in this build: it has no address for "
                                               "Nimbral's cloud service."));
        for (const QVariant &row : model->providers().mid(1))
            EXPECT_TRUE(row.toMap().value(QStringLiteral("available")).toBool());
        // Without an address, a stored cloud choice reads as the default provider.
        EXPECT_EQ(model->provider(), c.available ? QStringLiteral("nimbralCloud") : QStringLiteral("anthropic"));
        model->chooseProvider(QStringLiteral("gemini"));
        // Choosing cloud while it is unavailable is ignored, so the previous choice stays stored.
        model->chooseProvider(QStringLiteral("nimbralCloud"));
        EXPECT_EQ(settings->aiProviderRaw(), c.available ? QStringLiteral("nimbralCloud") : QStringLiteral("gemini"));
    }
}

// "5 sec. ago" does not stay on screen: the text is announced again when
// its count moves on, second by second in the first minute.
TEST_F(SettingsViewModelTest, TheLastCleanTextMovesOnByItself)
{
    settings->markAutoCleanRun();
    const QDateTime ran = settings->lastAutoClean().value();
    // The clock starts at the moment of the run, so the text reads 0 sec. ago.
    now = ran;
    const auto model = makeModel();
    EXPECT_EQ(model->lastCleanText(), QStringLiteral("0 sec. ago"));
    QSignalSpy changed(model.get(), &SettingsViewModel::statisticsChanged);
    // Only the clock moves, so the model must notice by itself within the hang guard.
    now = ran.addSecs(7);
    ASSERT_TRUE(changed.wait(Nimbral::Test::kHangGuardMs)) << "nothing told the screen the text moved on";
    EXPECT_EQ(model->lastCleanText(), QStringLiteral("7 sec. ago"));
}

} // namespace
} // namespace Nimbral
