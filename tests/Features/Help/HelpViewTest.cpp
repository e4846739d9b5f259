#include "QmlTestHarness.h"
#include "TestEnvironment.h"
#include "Theme.h"

#include "Support/Localizer.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

QList<QQuickItem *> namedWithPrefix(QQuickItem *root, const QString &prefix)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName().startsWith(prefix))
            found.append(item);
        pending.append(item->childItems());
    }
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    return found;
}

class HelpViewTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Theme::setCurrent(AppPalette::aqua());
        Localizer::shared().set(AppLanguage::en);
    }
};

TEST_F(HelpViewTest, GuideListsEverySectionButHelpInItsGroup)
{
    WarningCollector warnings;
    Scene scene = showScreen(QStringLiteral("HelpView.qml"), {}, 900, 2600);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QStringList groups;
    for (QQuickItem *item : namedWithPrefix(scene.root, QStringLiteral("helpGroup-")))
        groups.append(item->objectName().mid(10));
    EXPECT_EQ(groups, (QStringList{"group.overview", "group.cleanup", "group.applications", "group.system",
                                   "group.general"}));
    QStringList rows;
    for (QQuickItem *item : namedWithPrefix(scene.root, QStringLiteral("helpRow-")))
        rows.append(item->objectName().mid(8));
    EXPECT_EQ(rows, (QStringList{"dashboard", "aiAdvisor", "cleanup", "browser", "mail", "photos", "privacy",
                                 "duplicates", "largeFiles", "diskMap", "adware", "uninstaller", "startup",
                                 "performance", "diagnostics", "maintenance", "shredder", "settings"}));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(HelpViewTest, ScreenshotsInEveryLook)
{
    WarningCollector warnings;
    struct Look {
        const AppPalette &palette;
        AppLanguage language;
        const char *suffix;
    };
    for (const Look &look : {Look{AppPalette::aqua(), AppLanguage::en, ""},
                             Look{AppPalette::light(), AppLanguage::en, "-light"},
                             Look{AppPalette::mint(), AppLanguage::es, "-es"}}) {
        Theme::setCurrent(look.palette);
        Localizer::shared().set(look.language);
        Scene scene = showScreen(QStringLiteral("HelpView.qml"), {}, 900, 2000);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        grab(scene.window.get(), QStringLiteral("help%1.png").arg(QLatin1String(look.suffix)));
        // Every key of the page has a text in this language.
        for (QQuickItem *row : namedWithPrefix(scene.root, QStringLiteral("helpRow-"))) {
            const QString key = QStringLiteral("help.f.") + row->objectName().mid(8);
            EXPECT_NE(Localizer::shared().L(key), key);
        }
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
