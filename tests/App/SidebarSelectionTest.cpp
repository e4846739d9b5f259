/*
 * Loads the full application window at two sizes and visits each section in turn. After each visit
 * it waits for the window to settle, then requires the sidebar list to end above the footer card
 * and the selected section's row to lie wholly inside the list.
 */
#include "AppShell.h"
#include "AppState.h"
#include "QmlTestHarness.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Maps the item's own bounds into scene coordinates, so that items under different parents can be
// compared.
QRectF sceneRect(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

TEST(SidebarSelectionTest, TheSelectedRowIsAlwaysInViewAndNoRowIsUnderTheFooter)
{
    WarningCollector warnings;
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine);
    ASSERT_TRUE(window);
    for (const QSize &size : {QSize(1180, 780), QSize(1040, 680)}) {
        window->resize(size);
        // Startup comes first and last, so the list must bring that row back into view after the
        // other sections were selected.
        for (const char *section : {"startup", "settings", "help", "dashboard", "uninstaller", "startup"}) {
            SCOPED_TRACE(std::to_string(size.height()) + " " + section);
            AppShell::instance().state().go(QString::fromLatin1(section));
            ASSERT_TRUE(waitUntilStill(window));
            QQuickItem *list = findNamed(window->contentItem(), QStringLiteral("sidebarList"));
            QQuickItem *footer = findNamed(window->contentItem(), QStringLiteral("sidebarFooter"));
            QQuickItem *row = findNamed(window->contentItem(), QStringLiteral("sidebarRow-") + QLatin1String(section));
            ASSERT_TRUE(list && footer && row);
            const QRectF shown = sceneRect(list);
            EXPECT_LE(shown.bottom(), sceneRect(footer).top()) << "the rows end above the footer card";
            EXPECT_TRUE(shown.contains(sceneRect(row)))
                << "row " << sceneRect(row).top() << ".." << sceneRect(row).bottom() << " list " << shown.top() << ".."
                << shown.bottom();
        }
        grab(window, QStringLiteral("sidebar-startup-%1.png").arg(size.height()));
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
