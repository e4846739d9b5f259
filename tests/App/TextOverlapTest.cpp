/*
 * Loads the main window in Spanish at 1040×680, visits each listed section, and checks that no two
 * shown text areas inside the "detail" item overlap by more than a pixel in both directions. Live
 * metric sampling is stopped first, so changing figures never leave old and new text on screen
 * together. Each section is also saved as a screenshot.
 */
#include "AppShell.h"
#include "AppState.h"
#include "MetricsCenter.h"
#include "QmlTestHarness.h"
#include "Support/Localizer.h"

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

TEST(TextOverlapTest, NoTwoTextsOfAScreenOverlapInSpanishAtTheSmallestWindow)
{
    Localizer::shared().set(AppLanguage::es);
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine);
    ASSERT_TRUE(window);
    window->resize(1040, 680);
    // Live samples would roll figures mid-check (old and new text both shown
    // for a moment); the layout is what is judged here.
    AppShell::instance().state().metrics()->stop();
    for (const char *section : {"dashboard", "cleanup", "browser", "mail", "photos", "privacy", "duplicates", "largeFiles",
                                "diskMap", "adware", "uninstaller", "startup", "performance", "diagnostics",
                                "maintenance", "shredder", "aiAdvisor", "settings", "help"}) {
        SCOPED_TRACE(section);
        AppShell::instance().state().go(QString::fromLatin1(section));
        ASSERT_TRUE(waitUntilStill(window));
        QQuickItem *detail = findNamed(window->contentItem(), QStringLiteral("detail"));
        ASSERT_TRUE(detail);
        const QList<std::pair<QString, QRectF>> texts = shownTextAreas(detail);
        // The detail's own box in scene coordinates, the same space as the text areas.
        const QRectF shown = detail->mapRectToScene(QRectF(0, 0, detail->width(), detail->height()));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // Only texts meeting the detail's box start a pair, but each is still compared with
            // every later text.
            if (!shown.intersects(texts[i].second))
                continue;
            for (qsizetype j = i + 1; j < texts.size(); ++j) {
                const QRectF both = texts[i].second.intersected(texts[j].second);
                // Areas sharing just an edge pass, as does a 3×1 intersection; a 2×2 one fails.
                EXPECT_FALSE(both.width() > 1 && both.height() > 1)
                    << texts[i].first.toStdString() << " / " << texts[j].first.toStdString();
            }
        }
        grab(window, QStringLiteral("overlap-%1-es.png").arg(QLatin1String(section)));
    }
    // Set back to English for the tests that follow.
    Localizer::shared().set(AppLanguage::en);
}

} // namespace
} // namespace Nimbral
