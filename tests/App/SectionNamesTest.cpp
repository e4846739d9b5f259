#include "AppVisit.h"
#include "QmlTestHarness.h"
#include "Support/LocalizedNames.h"
#include "Support/Localizer.h"
#include "TestEnvironment.h"
#include "TrayController.h"

#include <QAction>
#include <QMenu>
#include <QQuickItem>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// The titles of every screen header a screen holds, in each of its phases.
void collectHeaderTitles(QQuickItem *item, QStringList &titles)
{
    if (QByteArray(item->metaObject()->className()).startsWith("ScreenHeader"))
        titles.append(item->property("title").toString());
    for (QQuickItem *child : item->childItems())
        collectHeaderTitles(child, titles);
}

// Each section has one name wherever it shows: every title of its screen
// holds the name its sidebar row gives it (a screen whose phases have no
// header shows that name in its text), and the tray's menu names Help as
// the sidebar does; in both languages, for all nineteen sections.
TEST(SectionNamesTest, EachSectionIsCalledByOneNameWhereverItShows)
{
    const auto restore = qScopeGuard([] { Localizer::shared().set(AppLanguage::en); });
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
        TestEnvironment::reset();
        Localizer::shared().set(language);
        WarningCollector warnings;
        AppVisit app;
        ASSERT_TRUE(app.window());
        for (const AppSection section : allAppSections()) {
            SCOPED_TRACE(toString(section).toStdString() + " in " + toString(language).toStdString());
            const QString name = L(localizationKey(section));
            if (AppShell::instance().state().section() != section) {
                ASSERT_TRUE(app.go(section));
            }
            QQuickItem *screen = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (screen = app.screen()) != nullptr; }));
            QStringList titles;
            collectHeaderTitles(screen, titles);
            for (const QString &title : std::as_const(titles))
                EXPECT_TRUE(title.contains(name, Qt::CaseInsensitive))
                    << "the screen is titled \"" << title.toStdString() << "\" where the sidebar says \""
                    << name.toStdString() << "\"";
            if (titles.isEmpty()) {
                const QStringList texts = shownTexts(screen);
                EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(),
                                        [&](const QString &t) { return t.contains(name, Qt::CaseInsensitive); }))
                    << texts.join(u'|').toStdString();
            }
        }
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        // The offscreen platform has no tray: its warning is not the app's.
        auto engine = makeEngine();
        TrayController tray(engine.get());
        QStringList menu;
        for (QAction *action : tray.menu().actions())
            menu.append(action->text());
        const QString help = L(localizationKey(AppSection::help));
        EXPECT_TRUE(std::any_of(menu.cbegin(), menu.cend(), [&](const QString &t) { return t.contains(help); }))
            << menu.join(u'|').toStdString();
    }
}

} // namespace
} // namespace Nimbral
