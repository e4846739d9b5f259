/*
 * Drives the settings screen from QML through a SettingsViewModel backed by a temporary settings
 * file and an in-memory secret backend. Each test builds a model with makeModel, passes it to
 * showScreen as "vm", acts on items found by name with findNamed, and then reads the
 * SettingsStore, the backend or the items' properties. The theme and the localizer are
 * process-wide, so tests change them freely and TearDown puts them back. Every test also collects
 * QML warnings and expects none.
 */
#include "QmlTestHarness.h"
#include "SettingsViewModel.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "Theme.h"

#include "../../Core/AI/InMemorySecretBackend.h"

#include "AI/AIProvider.h"
#include "Support/Localizer.h"
#include "Support/SettingsStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Raises the item's clicked signal directly instead of sending a mouse event. A null item fails
// the assertion, which returns from this helper only, so the test itself goes on.
void click(QQuickItem *button)
{
    ASSERT_TRUE(button);
    QMetaObject::invokeMethod(button, "clicked");
}

// The toggle's inner control is the child named "switch". toggle changes its checked state, and
// toggled is then raised by hand so the handlers that react to a user's flip run too.
void flip(QQuickItem *toggle)
{
    ASSERT_TRUE(toggle);
    QQuickItem *control = findNamed(toggle, QStringLiteral("switch"));
    ASSERT_TRUE(control);
    QMetaObject::invokeMethod(control, "toggle");
    QMetaObject::invokeMethod(control, "toggled");
}

class SettingsViewTest : public ::testing::Test {
protected:
    // Each test gets a fresh environment, backend and store, so nothing one test saves reaches
    // another.
    void SetUp() override
    {
        TestEnvironment::reset();
        backend = std::make_shared<InMemorySecretBackend>();
        settings = std::make_unique<SettingsStore>(TestEnvironment::tmp() + QStringLiteral("/settings.json"));
    }
    // Restores the aqua palette and English, because tests change these shared singletons and the
    // next test must not start in another look or language.
    void TearDown() override
    {
        Theme::setCurrent(AppPalette::aqua());
        Localizer::shared().set(AppLanguage::en);
    }

    // The key is stored under the account "apiKey" in the shared backend, which is why the tests
    // look it up in backend->items by that account. The model gets an English locale and the real
    // clock.
    std::unique_ptr<SettingsViewModel> makeModel()
    {
        return std::make_unique<SettingsViewModel>(settings.get(), KeychainStore(QStringLiteral("apiKey"), backend),
                                                   QLocale(QLocale::English), [] { return QDateTime::currentDateTime(); });
    }

    // Shared with the KeychainStore so the test can read and seed the stored keys directly.
    std::shared_ptr<InMemorySecretBackend> backend;
    std::unique_ptr<SettingsStore> settings;
};

TEST_F(SettingsViewTest, EveryCardWritesItsSetting)
{
    WarningCollector warnings;
    const auto model = makeModel();
    Scene scene = showScreen(QStringLiteral("SettingsView.qml"), {{QStringLiteral("vm"), QVariant::fromValue(model.get())}},
                             900, 1500);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickItem *root = scene.root;

    click(findNamed(root, QStringLiteral("swatch-light")));
    EXPECT_EQ(settings->colorThemeRaw(), QStringLiteral("light"));
    EXPECT_TRUE(findNamed(root, QStringLiteral("swatch-light"))->property("selected").toBool());
    EXPECT_FALSE(findNamed(root, QStringLiteral("swatch-aqua"))->property("selected").toBool());

    // The schedule note is hidden while the schedule is off. Picking weekly shows it, and picking
    // off again hides it.
    QQuickItem *note = findNamed(root, QStringLiteral("scheduleNote"));
    EXPECT_FALSE(note->isVisible());
    click(findNamed(findNamed(root, QStringLiteral("schedulePicker")), QStringLiteral("segment-weekly")));
    EXPECT_EQ(settings->scheduleRaw(), QStringLiteral("weekly"));
    EXPECT_TRUE(note->isVisible());
    click(findNamed(findNamed(root, QStringLiteral("schedulePicker")), QStringLiteral("segment-off")));
    EXPECT_EQ(settings->scheduleRaw(), QStringLiteral("off"));
    EXPECT_FALSE(note->isVisible());

    QQuickItem *slider = findNamed(root, QStringLiteral("thresholdSlider"));
    ASSERT_TRUE(slider);
    EXPECT_EQ(findNamed(root, QStringLiteral("thresholdText"))->property("text").toString(), QStringLiteral("90% full"));
    // Sets the slider's value and raises moved, as a drag would. The stored threshold then reads
    // back as 58 percent, and the label follows with "58% full".
    slider->setProperty("value", 0.58);
    QMetaObject::invokeMethod(slider, "moved");
    EXPECT_EQ(SettingsViewModel::thresholdPercent(settings->diskAlertThreshold()), 58);
    EXPECT_EQ(findNamed(root, QStringLiteral("thresholdText"))->property("text").toString(), QStringLiteral("58% full"));

    flip(findNamed(root, QStringLiteral("memoryToggle")));
    EXPECT_FALSE(settings->memoryAlertEnabled());
    // Turning notifications off hides the memory toggle and the disk warning, but the threshold
    // stays at 58.
    flip(findNamed(root, QStringLiteral("notificationsToggle")));
    EXPECT_FALSE(settings->alertsEnabled());
    EXPECT_FALSE(findNamed(root, QStringLiteral("memoryToggle"))->isVisible());
    EXPECT_FALSE(findNamed(root, QStringLiteral("diskWarning"))->isVisible());
    EXPECT_EQ(SettingsViewModel::thresholdPercent(settings->diskAlertThreshold()), 58);

    // AI card: hidden options until it is switched on.
    EXPECT_FALSE(findNamed(root, QStringLiteral("aiOptions"))->isVisible());
    flip(findNamed(root, QStringLiteral("aiToggle")));
    EXPECT_TRUE(settings->aiEnabled());
    EXPECT_TRUE(findNamed(root, QStringLiteral("aiOptions"))->isVisible());
    EXPECT_FALSE(findNamed(root, QStringLiteral("baseURLBlock"))->isVisible());
    // This build has no cloud address: Cloud is shown, disabled, with why,
    // and choosing it changes nothing.
    QQuickItem *cloud = findNamed(findNamed(root, QStringLiteral("providerPicker")), QStringLiteral("segment-nimbralCloud"));
    ASSERT_TRUE(cloud);
    EXPECT_FALSE(cloud->isEnabled());
    QQuickItem *why = findNamed(root, QStringLiteral("unavailableNote-nimbralCloud"));
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->isVisible());
    EXPECT_EQ(why->property("text").toString(),
              QStringLiteral("Cloud is not available in this build: it has no address for Nimbral's cloud service."));
    // The disabled Cloud segment still receives the click here, yet the provider stays anthropic
    // and no cloud note appears.
    click(cloud);
    EXPECT_EQ(settings->aiProviderRaw(), QStringLiteral("anthropic"));
    EXPECT_FALSE(findNamed(root, QStringLiteral("cloudNote"))->isVisible());
    EXPECT_TRUE(findNamed(root, QStringLiteral("keyBlock"))->isVisible());
    click(findNamed(findNamed(root, QStringLiteral("providerPicker")), QStringLiteral("segment-openai")));
    EXPECT_EQ(settings->aiProviderRaw(), QStringLiteral("openai"));
    // The model is set to gpt-4o first, so clicking the chip is a real change to gpt-4o-mini.
    settings->setAiModel(QStringLiteral("gpt-4o"));
    click(findNamed(root, QStringLiteral("chip-gpt-4o-mini")));
    EXPECT_EQ(settings->aiModel(), QStringLiteral("gpt-4o-mini"));
    flip(findNamed(root, QStringLiteral("consentToggle")));
    EXPECT_TRUE(settings->aiConsent());
    flip(findNamed(root, QStringLiteral("redactToggle")));
    EXPECT_FALSE(settings->aiRedactSensitive());

    // The key field: stored badge only while the draft is empty; never shows the key.
    QQuickItem *keyField = findNamed(root, QStringLiteral("keyField"));
    // The draft has spaces around it, and the backend receives it trimmed as "sk-live", under the
    // OpenAI provider's service. textEdited is raised by hand as typing would.
    keyField->setProperty("text", QStringLiteral(" sk-live "));
    QMetaObject::invokeMethod(keyField, "textEdited");
    click(findNamed(root, QStringLiteral("saveKeyButton")));
    EXPECT_EQ(backend->items.value({keychainService(AIProvider::openai), QStringLiteral("apiKey")}), QByteArray("sk-live"));
    // The keyring answers later; the badge shows when it does.
    EXPECT_TRUE(waitUntil([&] { return findNamed(root, QStringLiteral("storedBadge"))->isVisible(); }));
    EXPECT_EQ(keyField->property("text").toString(), QString());
    EXPECT_EQ(keyField->property("echoMode").toInt(), 2); // TextInput.Password

    // English is set first, so the click on the Spanish segment is a real change of language.
    Localizer::shared().set(AppLanguage::en);
    click(findNamed(findNamed(root, QStringLiteral("languagePicker")), QStringLiteral("segment-es")));
    EXPECT_EQ(Localizer::shared().language(), AppLanguage::es);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(SettingsViewTest, AChangeThatCannotBeSavedIsShownAsAFailure)
{
    // A plain file takes the place of the settings file's folder, so every save to a path under it
    // fails.
    const QString blocker = TestEnvironment::outside() + QStringLiteral("/not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    settings = std::make_unique<SettingsStore>(blocker + QStringLiteral("/Nimbral.conf"));
    for (AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
        Localizer::shared().set(language);
        WarningCollector warnings;
        auto model = makeModel();
        Scene scene = showScreen(QStringLiteral("SettingsView.qml"), {{QStringLiteral("vm"), QVariant::fromValue(model.get())}},
                                 900, 700);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickItem *notice = findNamed(scene.root, QStringLiteral("notSavedNotice"));
        ASSERT_TRUE(notice);
        if (language == AppLanguage::en) {
            EXPECT_FALSE(notice->isVisible()) << "nothing failed yet";
        }
        flip(findNamed(scene.root, QStringLiteral("notificationsToggle")));
        EXPECT_TRUE(notice->isVisible());
        // Saves one screenshot per language, named by the resolved language code.
        grab(scene.window.get(), QStringLiteral("settings-not-saved-%1.png").arg(Localizer::shared().resolvedCode()));
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// Only the scheduled auto-clean and a confirmed advisor clean-up add to the
// all-time total; the other screens' removals do not, so the total says so
// rather than claiming every removal.
TEST_F(SettingsViewTest, TheTotalSaysWhichCleansItCounts)
{
    WarningCollector warnings;
    // Each language is paired with the caption it must show. A fresh model and screen are made per
    // language, so the caption comes from the language set before they are built.
    for (const auto &[language, caption] :
         {std::pair{AppLanguage::en, QStringLiteral("Reclaimed by auto-clean and AI")},
          std::pair{AppLanguage::es, QStringLiteral("Recuperado por limpieza automática e IA")}}) {
        Localizer::shared().set(language);
        const auto model = makeModel();
        Scene scene = showScreen(QStringLiteral("SettingsView.qml"),
                                 {{QStringLiteral("vm"), QVariant::fromValue(model.get())}}, 900, 1500);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        EXPECT_EQ(findNamed(scene.root, QStringLiteral("statTotal"))->property("caption").toString(), caption);
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// The last clean's time reads in the language of the screen, as the app
// makes the screen's model (the language's own figures), and follows a
// change of language made on the screen itself.
TEST_F(SettingsViewTest, TheLastCleanIsToldInTheLanguageOfTheScreen)
{
    WarningCollector warnings;
    // Records a run at the current time. The model's clock then answers 125 seconds later, which
    // is shown as "2 min. ago" in English and "hace 2 min" in Spanish.
    settings->markAutoCleanRun();
    const QDateTime ran = settings->lastAutoClean().value();
    // With no locale given, the model formats times in the localizer's language, which is why the
    // text follows the language picker.
    const auto model = std::make_unique<SettingsViewModel>(settings.get(), KeychainStore(QStringLiteral("apiKey"), backend),
                                                           std::nullopt, [ran] { return ran.addSecs(125); });
    Localizer::shared().set(AppLanguage::en);
    Scene scene = showScreen(QStringLiteral("SettingsView.qml"), {{QStringLiteral("vm"), QVariant::fromValue(model.get())}},
                             900, 1500);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickItem *last = findNamed(scene.root, QStringLiteral("statLast"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->property("value").toString(), QStringLiteral("2 min. ago"));
    click(findNamed(findNamed(scene.root, QStringLiteral("languagePicker")), QStringLiteral("segment-es")));
    ASSERT_EQ(Localizer::shared().language(), AppLanguage::es);
    EXPECT_EQ(last->property("value").toString(), QStringLiteral("hace 2 min"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(SettingsViewTest, ScreenshotsInEveryLook)
{
    WarningCollector warnings;
    // 48.7 GB freed and twelve runs give the statistics cards something to show in the
    // screenshots.
    settings->recordFreed(48'700'000'000);
    for (int i = 0; i < 12; ++i)
        settings->markAutoCleanRun();
    struct Look {
        // Held by reference; each palette comes from a static accessor, so it outlives the loop.
        const AppPalette &palette;
        AppLanguage language;
        const char *suffix;
    };
    for (const Look &look : {Look{AppPalette::aqua(), AppLanguage::en, ""},
                             Look{AppPalette::light(), AppLanguage::en, "-light"},
                             Look{AppPalette::ocean(), AppLanguage::es, "-es"}}) {
        Theme::setCurrent(look.palette);
        Localizer::shared().set(look.language);
        settings->setColorThemeRaw(look.palette.id);
        settings->setAiEnabled(false);
        settings->setAlertsEnabled(true);
        settings->setSchedule(CleanSchedule::weekly);
        {
            const auto model = makeModel();
            Scene scene = showScreen(QStringLiteral("SettingsView.qml"),
                                     {{QStringLiteral("vm"), QVariant::fromValue(model.get())}}, 900, 1500);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            grab(scene.window.get(), QStringLiteral("settings-default%1.png").arg(QLatin1String(look.suffix)));
        }
        // AI on, the compatible server with a refused address and a stored key.
        settings->setAiEnabled(true);
        settings->setAiProviderRaw(QStringLiteral("openAICompatible"));
        // The key is inserted before the model is made, so the stored badge can appear once the
        // keyring answers.
        backend->items.insert({keychainService(AIProvider::openAICompatible), QStringLiteral("apiKey")}, "k");
        const auto model = makeModel();
        // A base URL on a private network address, which the screen shows as refused.
        model->setBaseURLText(QStringLiteral("http://192.168.1.20:11434/v1"));
        Scene scene = showScreen(QStringLiteral("SettingsView.qml"),
                                 {{QStringLiteral("vm"), QVariant::fromValue(model.get())}}, 900, 1500);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        EXPECT_TRUE(findNamed(scene.root, QStringLiteral("baseURLRefused"))->isVisible());
        EXPECT_TRUE(waitUntil([&] { return findNamed(scene.root, QStringLiteral("storedBadge"))->isVisible(); }));
        // Scroll to the AI card.
        QQuickItem *ai = findNamed(scene.root, QStringLiteral("aiCard"));
        // Walks up the parents to the first item with a contentY property, the scrolling view. Its
        // contentY is then set to the AI card's position within the content item, which brings the
        // card to the top.
        QQuickItem *flick = ai;
        while (flick && flick->metaObject()->indexOfProperty("contentY") < 0)
            flick = flick->parentItem();
        ASSERT_TRUE(flick);
        flick->setProperty("contentY", ai->mapToItem(flick->property("contentItem").value<QQuickItem *>(), {0, 0}).y());
        grab(scene.window.get(), QStringLiteral("settings-ai%1.png").arg(QLatin1String(look.suffix)));
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
