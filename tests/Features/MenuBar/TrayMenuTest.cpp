/*
 * Checks that the tray menu's titles follow the shared Localizer after it is built: the menu is
 * made in English, the language is switched to Spanish, and the same menu is read again.
 */
#include "QmlTestHarness.h"
#include "Support/Localizer.h"
#include "TrayController.h"

#include <gtest/gtest.h>

namespace Nimbral {
namespace {

// Separators have no text, so only real entries are kept, in menu order.
QStringList titles(const QMenu &menu)
{
    QStringList list;
    for (QAction *action : menu.actions())
        if (!action->isSeparator())
            list << action->text();
    return list;
}

TEST(TrayMenuTest, MenuTextsFollowALaterChangeOfLanguage)
{
    Localizer::shared().set(AppLanguage::en);
    auto engine = Nimbral::Test::makeEngine();
    TrayController tray(engine.get());
    EXPECT_EQ(titles(tray.menu()), (QStringList{"Open Nimbral", "Nimbral Help", "Quit Nimbral"}));
    Localizer::shared().set(AppLanguage::es);
    EXPECT_EQ(titles(tray.menu()), (QStringList{L(QStringLiteral("menu.open")), L(QStringLiteral("help.menu.item")),
                                                QStringLiteral("Salir de Nimbral")}));
    EXPECT_EQ(titles(tray.menu())[0], QStringLiteral("Abrir Nimbral"));
    // The language is process-wide, so English is restored for the tests that follow.
    Localizer::shared().set(AppLanguage::en);
}

} // namespace
} // namespace Nimbral
