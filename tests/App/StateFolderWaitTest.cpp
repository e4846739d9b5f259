// A removal started on a screen while the app's state folder cannot be used
// waits under a strip that names the folder and what is wrong with it;
// Escape (or its Cancel) ends the removal before anything is touched, and
// the screen is back where it was, never showing it done or failed.
#include "AppVisit.h"
#include "CleanupViewModel.h"
#include "FixtureTree.h"
#include "MaintenanceModel.h"
#include "QmlTestHarness.h"
#include "QuickCleanModel.h"
#include "RemovalWaitBridge.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include "AccessibleItems.h"
#include "Support/Localizer.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <memory>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

struct Road {
    const char *name;
    AppSection section;
    // Starts the screen's removal; returns whether the screen is back where
    // it was before it (called until it is).
    std::function<std::function<bool()>(AppVisit &app)> start;
};

TEST(StateFolderWaitTest, EveryScreenWaitingForTheStateFolderSaysWhyAndEndsOnEscape)
{
    Localizer::shared().set(AppLanguage::en);
    const QList<Road> roads{
        {"Smart Cleanup", AppSection::cleanup,
         [](AppVisit &app) -> std::function<bool()> {
             auto *vm = app.viewModel<CleanupViewModel>();
             if (!vm)
                 return {};
             vm->scan();
             if (!waitUntil([&] { return vm->phase() == CleanupViewModel::Phase::results; }))
                 return {};
             vm->clean();
             return [vm] { return vm->phase() == CleanupViewModel::Phase::results; };
         }},
        {"Maintenance's thumbnail reset", AppSection::maintenance,
         [](AppVisit &app) -> std::function<bool()> {
             auto *vm = app.viewModel<MaintenanceModel>();
             if (!vm)
                 return {};
             int row = -1;
             for (int i = 0; i < vm->taskList()->rowCount(); ++i) {
                 if (vm->taskList()->data(vm->taskList()->index(i), MaintenanceTaskList::KeyRole).toString()
                     == QLatin1String("maint.quicklook"))
                     row = i;
             }
             if (row < 0)
                 return {};
             vm->run(row);
             return [vm, row] { return vm->state(row) == MaintenanceModel::State::Idle; };
         }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        home.file(QStringLiteral(".cache/app-one/blob"), 40'000);
        home.file(QStringLiteral(".cache/thumbnails/normal/a.png"), 4000);
        // The state folder a link, as dotfile managers make it.
        const QString elsewhere = TestEnvironment::outside() + QStringLiteral("/elsewhere");
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral(".local/state"))));
        ASSERT_TRUE(QFile::link(elsewhere, home.path(QStringLiteral(".local/state/Nimbral"))));

        WarningCollector warnings;
        AppVisit app;
        ASSERT_TRUE(app.window());
        ASSERT_TRUE(app.go(road.section));
        const std::function<bool()> backWhereItWas = road.start(app);
        ASSERT_TRUE(backWhereItWas);
        const QStringList before = snapshotTree(TestEnvironment::home());

        RemovalWaitBridge &wait = RemovalWaitBridge::instance();
        ASSERT_TRUE(waitUntil([&] { return wait.waiting(); }));
        QQuickItem *strip = findNamed(app.window()->contentItem(), QStringLiteral("stateFolderWait"));
        ASSERT_TRUE(strip);
        // A chore under way keeps its spinner turning: the strip is waited for itself.
        EXPECT_TRUE(waitUntil([&] { return strip->isVisible(); }));
        const QString said = QStringLiteral("Waiting: ~/.local/state/Nimbral is a link.");
        const QStringList shown = shownTexts(strip);
        EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [&](const QString &t) { return t.startsWith(said); }))
            << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Cancel"))) << shown.join(QLatin1Char('|')).toStdString();
        if (road.section == AppSection::cleanup)
            grab(app.window(), QStringLiteral("state-folder-wait.png"));

        QTest::keyClick(app.window(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil(backWhereItWas));
        EXPECT_TRUE(waitUntil([&] { return !wait.waiting(); }));
        EXPECT_TRUE(wait.cancelled());
        EXPECT_EQ(wait.text(), QStringLiteral("Cancelled. Nothing was removed."));
        EXPECT_EQ(snapshotTree(TestEnvironment::home()), before);
        // Put away, as its Close does.
        QTest::keyClick(app.window(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !wait.cancelled(); }));
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// The home's state folder a link, as dotfile managers make it.
void linkStateFolder(FixtureTree &home)
{
    const QString elsewhere = TestEnvironment::outside() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral(".local/state"))));
    ASSERT_TRUE(QFile::link(elsewhere, home.path(QStringLiteral(".local/state/Nimbral"))));
}

QString description(QQuickItem *item)
{
    QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(QAccessible::Description) : QString();
}

// Space on the button named `name` once it shows, as the keys press it.
bool pressed(QQuickWindow *window, const QString &name)
{
    QQuickItem *button = nullptr;
    if (!waitUntil([&] {
            button = findNamed(window->contentItem(), name);
            return button && button->isVisible() && button->isEnabled();
        }, kHangGuardMs))
        return false;
    button->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    return true;
}

// The wait is heard where the keys are not: as it begins, the folder and what
// is wrong with it; Cancel says what it ends, with the folder; the outcome,
// once, whether Cancel or Escape ended it; in the main window and in the
// tray panel, in both languages.
TEST(StateFolderWaitTest, TheWaitAndItsCancellationAreHeardOnce)
{
    // What a case shows: the app's main window, or the tray panel on an engine
    // of its own (the panel goes before its engine).
    struct Held {
        std::unique_ptr<AppVisit> app;
        std::unique_ptr<QQmlEngine> engine;
        std::unique_ptr<QQuickWindow> panel;
    };
    struct Window {
        const char *name;
        const char *shot;
        // Shows the window and starts a removal in it: the window.
        std::function<QQuickWindow *(Held &)> start;
    };
    const Window windows[] = {
        {"the main window", "main",
         [](Held &held) -> QQuickWindow * {
             auto &app = held.app;
             app = std::make_unique<AppVisit>();
             if (!app->window() || !app->go(AppSection::cleanup))
                 return nullptr;
             app->window()->requestActivate();
             auto *vm = app->viewModel<CleanupViewModel>();
             if (!QTest::qWaitForWindowActive(app->window(), kHangGuardMs) || !vm)
                 return nullptr;
             vm->scan();
             if (!waitUntil([&] { return vm->phase() == CleanupViewModel::Phase::results; }, kHangGuardMs))
                 return nullptr;
             // Cleaned by keys: Space on the button.
             return pressed(app->window(), QStringLiteral("cleanButton")) ? app->window() : nullptr;
         }},
        {"the tray panel", "panel",
         [](Held &held) -> QQuickWindow * {
             auto &panel = held.panel;
             held.engine = makeEngine();
             QQmlComponent component(held.engine.get(), QUrl(QStringLiteral("qrc:/Nimbral/MenuBarPanel.qml")));
             panel.reset(qobject_cast<QQuickWindow *>(component.create()));
             QuickCleanModel *quick = AppShell::instance().quickClean();
             if (!panel || !quick)
                 return nullptr;
             panel->show();
             panel->requestActivate();
             if (!QTest::qWaitForWindowActive(panel.get(), kHangGuardMs))
                 return nullptr;
             quick->scan();
             if (!waitUntil([&] { return quick->phase() == QuickCleanModel::Phase::results; }, kHangGuardMs))
                 return nullptr;
             return pressed(panel.get(), QStringLiteral("quickCleanButton")) ? panel.get() : nullptr;
         }},
    };
    const struct {
        const char *name;
        AppLanguage language;
        const char *shot;
    } languages[] = {{"English", AppLanguage::en, "en"}, {"Spanish", AppLanguage::es, "es"}};
    const struct {
        const char *name;
        bool escape;
    } ways[] = {{"by Cancel", false}, {"by Escape", true}};
    const auto reset = qScopeGuard([] {
        Localizer::shared().set(AppLanguage::en);
        AppShell::instance().quickClean()->reset();
    });
    QAccessible::setActive(true);
    for (const Window &w : windows) {
        for (const auto &language : languages) {
            for (const auto &way : ways) {
                SCOPED_TRACE(std::string(w.name) + ", " + language.name + ", " + way.name);
                TestEnvironment::reset();
                Localizer::shared().set(language.language);
                AppShell::instance().quickClean()->reset();
                FixtureTree home(TestEnvironment::home());
                home.file(QStringLiteral(".cache/app-one/blob"), 40'000);
                linkStateFolder(home);
                WarningCollector warnings;
                Held held;
                QQuickWindow *window = w.start(held);
                ASSERT_TRUE(window);
                RemovalWaitBridge &wait = RemovalWaitBridge::instance();
                ASSERT_TRUE(waitUntil([&] { return wait.waiting(); }, kHangGuardMs));
                QQuickItem *strip = findNamed(window->contentItem(), QStringLiteral("stateFolderWait"));
                ASSERT_TRUE(strip);
                // What the strip told a reader: each time its announcement showed, its words.
                QStringList heard;
                QQuickItem *announcement = findNamed(strip, QStringLiteral("stateFolderWaitSaid"));
                ASSERT_TRUE(announcement);
                if (announcement->isVisible())
                    heard << AccessibleItems::shownText(announcement);
                // Let go before `heard` goes: the window's teardown hides the announcement.
                const auto listening =
                    QObject::connect(announcement, &QQuickItem::visibleChanged, announcement, [&] {
                        if (announcement->isVisible())
                            heard << AccessibleItems::shownText(announcement);
                    });
                const auto stopListening = qScopeGuard([listening] { QObject::disconnect(listening); });
                const QString why = wait.text();
                ASSERT_TRUE(why.contains(QLatin1String("~/.local/state/Nimbral"))) << why.toStdString();
                EXPECT_TRUE(waitUntil([&] { return heard.contains(why); })) << heard.join('|').toStdString();
                grab(window, QStringLiteral("state-folder-wait-%1-%2.png")
                                 .arg(QLatin1String(w.shot), QLatin1String(language.shot)));

                QQuickItem *cancel = findNamed(strip, QStringLiteral("stateFolderWaitCancel"));
                ASSERT_TRUE(cancel);
                const QString ends = description(cancel);
                EXPECT_TRUE(ends.contains(L(QStringLiteral("clean.waiting.cancel.spoken"))) && ends.contains(why))
                    << ends.toStdString();

                if (way.escape) {
                    QTest::keyClick(window, Qt::Key_Escape);
                } else {
                    // Reached by Tab from where the clean left the keys, each
                    // step on a control a reader names.
                    for (int i = 0; i < 12 && !cancel->hasActiveFocus(); ++i) {
                        QTest::keyClick(window, Qt::Key_Tab);
                        QQuickItem *focused = window->activeFocusItem();
                        QAccessibleInterface *iface = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
                        EXPECT_TRUE(iface && !iface->text(QAccessible::Name).isEmpty())
                            << "Tab " << i + 1 << " reached a silent item";
                    }
                    ASSERT_TRUE(cancel->hasActiveFocus()) << "Tab never reached Cancel";
                    QTest::keyClick(window, Qt::Key_Space);
                }
                const QString outcome = L(QStringLiteral("clean.cancelled"));
                ASSERT_TRUE(waitUntil([&] { return wait.cancelled(); }, kHangGuardMs));
                EXPECT_TRUE(waitUntil([&] { return heard.contains(outcome); })) << heard.join('|').toStdString();
                // The worker tells its end after the cancel: nothing more is said.
                ASSERT_TRUE(WorkerPools::cleans()->waitForDone(kHangGuardMs));
                QCoreApplication::processEvents();
                EXPECT_EQ(heard.count(why), 1) << heard.join('|').toStdString();
                EXPECT_EQ(heard.count(outcome), 1) << heard.join('|').toStdString();
                // Said once: the button it leaves behind does not read it again.
                EXPECT_FALSE(description(cancel).contains(outcome)) << description(cancel).toStdString();
                wait.dismiss();
                EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
            }
        }
    }
}

} // namespace
} // namespace Nimbral
