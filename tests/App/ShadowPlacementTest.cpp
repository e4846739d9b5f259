// The main window under the software renderer, the one the app uses without
// a GPU: whatever changes size, every shadow stays under its item and none
// is left at the window's corner.
#include "AppShell.h"
#include "AppState.h"
#include "FixtureTree.h"
#include "FreshProcess.h"
#include "QmlTestHarness.h"
#include "ScopedEnv.h"
#include "SoftShadow.h"
#include "Support/SettingsStore.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <functional>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

bool inFreshProcess() { return qgetenv("NIMBRAL_FRESH_PROCESS") == "1"; }

QList<QQuickItem *> shadows(QQuickItem *root)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        if (qobject_cast<SoftShadow *>(item))
            found.append(item);
        pending.append(item->childItems());
    }
    return found;
}

// The window once every change is drawn and nothing moves any more.
QImage frame(QQuickWindow *window)
{
    EXPECT_TRUE(waitUntilStill(window));
    return window->grabWindow().convertToFormat(QImage::Format_RGB32);
}

bool within(QQuickItem *item, QQuickItem *ancestor);

// The same frame with the screen's shadows hidden (the sidebar's own stay):
// what the window shows where none of them belongs.
QImage frameWithoutShadows(QQuickWindow *window)
{
    QQuickItem *sidebar = findNamed(window->contentItem(), QStringLiteral("sidebar"));
    QList<QQuickItem *> all = shadows(window->contentItem());
    all.removeIf([sidebar](QQuickItem *shadow) { return within(shadow, sidebar); });
    QList<bool> shown;
    for (QQuickItem *shadow : all) {
        shown.append(shadow->isVisible());
        shadow->setVisible(false);
    }
    const QImage image = frame(window);
    for (qsizetype i = 0; i < all.size(); ++i)
        all.at(i)->setVisible(shown.at(i));
    frame(window);
    return image;
}

::testing::AssertionResult sameArea(const QImage &a, const QImage &b, const QRect &area)
{
    const QRect inside = area.intersected(a.rect()).intersected(b.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return ::testing::AssertionFailure() << "first at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

int difference(const QImage &a, const QImage &b, QPoint at)
{
    const QRgb p = a.pixel(at);
    const QRgb q = b.pixel(at);
    return std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
}

bool within(QQuickItem *item, QQuickItem *ancestor)
{
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (up == ancestor)
            return true;
    return false;
}

bool shownOnScreen(QQuickItem *item)
{
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (!up->isVisible() || up->opacity() == 0)
            return false;
    return item->width() > 0 && item->height() > 0;
}

// The first item of the screen (outside the sidebar) on show with a shadow
// under it, of that name when one is given.
QQuickItem *shadowed(QQuickWindow *window, const QString &shadowName = {})
{
    QQuickItem *sidebar = findNamed(window->contentItem(), QStringLiteral("sidebar"));
    for (QQuickItem *shadow : shadows(window->contentItem())) {
        QQuickItem *item = shadow->parentItem();
        if ((shadowName.isEmpty() || shadow->objectName() == shadowName) && shownOnScreen(shadow)
            && !within(shadow, sidebar) && item
            && QRectF(0, 0, window->width(), window->height() - 6)
                   .contains(item->mapToScene(QPointF(item->width() / 2, item->height() + 5))))
            return item;
    }
    return nullptr;
}

// The view model of the screen on show.
QObject *screenModel(QQuickWindow *window)
{
    QQuickItem *detail = findNamed(window->contentItem(), QStringLiteral("detail"));
    auto *screen = detail ? detail->property("item").value<QQuickItem *>() : nullptr;
    return screen ? screen->property("vm").value<QObject *>() : nullptr;
}

// Scrolls the screen until the item's top is near the top of the view.
void scrollTo(QQuickItem *item)
{
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable"))
            continue;
        auto *content = up->property("contentItem").value<QQuickItem *>();
        up->setProperty("contentY", std::max(0.0, item->mapToItem(content, QPointF(0, 0)).y() - 20));
        return;
    }
}

// Reruns the test in a fresh process drawing with the software renderer.
bool rerunWithSoftwareRenderer(const char *section)
{
    if (inFreshProcess())
        return false;
    ScopedEnv backend("QT_QUICK_BACKEND", "software");
    ScopedEnv launch("NIMBRAL_SECTION", section);
    rerunInFreshProcess();
    return true;
}

struct Window {
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    QQuickItem *sidebar = nullptr;

    bool load()
    {
        window = loadMainWindow(engine);
        if (!window)
            return false;
        window->show();
        sidebar = findNamed(window->contentItem(), QStringLiteral("sidebar"));
        return sidebar && waitUntil([&] { return window->isExposed(); });
    }
    // The sidebar down to its footer, which moves with the window's height.
    QRect sidebarArea() const
    {
        QQuickItem *footer = findNamed(sidebar, QStringLiteral("sidebarFooter"));
        const double bottom = footer ? footer->mapToScene(QPointF(0, 0)).y() : sidebar->height();
        return QRect(0, 0, int(sidebar->width()), int(bottom) - 1);
    }
};

TEST(ShadowPlacementTest, ShadowsStayUnderTheirItemWhateverChangesSize)
{
    if (rerunWithSoftwareRenderer("dashboard"))
        return;
    WarningCollector warnings;
    Window main;
    ASSERT_TRUE(main.load());
    ASSERT_EQ(main.window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    QQuickWindow *window = main.window;
    AppState &state = AppShell::instance().state();

    // Folders to enter in the disk map, apps and leftovers for the uninstaller.
    FixtureTree home(TestEnvironment::home());
    for (const char *path : {"Pictures/a/photo.jpg", "Documents/notes.txt", ".config/com.gone.tool.conf",
                             "Applications/Foo-1.0.AppImage", ".local/share/Foo/db"})
        home.file(QString::fromLatin1(path), 20'000);
    // The AI card shows its server address field for a server of one's own.
    SettingsStore::shared().setAiEnabled(true);
    SettingsStore::shared().setAiProviderRaw(QStringLiteral("openAICompatible"));

    const auto scanned = [](QQuickWindow *w, const std::function<bool(QObject *)> &done) {
        QObject *vm = nullptr;
        return waitUntil([&] { return (vm = screenModel(w)) != nullptr; }) && QMetaObject::invokeMethod(vm, "scan")
            && waitUntil([&] { return done(vm); }, Nimbral::Test::kHangGuardMs);
    };
    const struct {
        const char *name;
        const char *section;
        const char *shadow; // the shadow that must be under its item afterwards
        std::function<void(QQuickWindow *)> change;
        // Brings the screen to the state the change starts from.
        std::function<bool(QQuickWindow *)> setup = [](QQuickWindow *) { return true; };
        // The item whose shadow is looked for, when not the first on show.
        const char *item = nullptr;
    } cases[] = {
        {"window resizes", "dashboard", "cardShadow",
         [](QQuickWindow *w) { w->resize(w->width() + 180, w->height() + 60); }},
        {"card grows", "dashboard", "cardShadow",
         [](QQuickWindow *w) {
             QQuickItem *card = shadowed(w, QStringLiteral("cardShadow"));
             card->setHeight(card->height() + 40);
         }},
        {"button label widens", "cleanup", "buttonGlow",
         [](QQuickWindow *w) {
             QQuickItem *glow = shadowed(w, QStringLiteral("buttonGlow"));
             QQuickItem *button = glow->parentItem();
             button->setProperty("text", button->property("text").toString() + QStringLiteral(" and a longer label"));
         }},
        {"path bar grows", "diskMap", "cardShadow",
         [](QQuickWindow *w) {
             QObject *vm = screenModel(w);
             const QVariantList rows = vm->property("rows").toList();
             for (int i = 0; i < rows.size(); ++i)
                 if (rows.at(i).toMap().value(QStringLiteral("isDirectory")).toBool()) {
                     QMetaObject::invokeMethod(vm, "enter", Q_ARG(int, i));
                     break;
                 }
             waitUntil([&] { return !vm->property("isAtHome").toBool() && !vm->property("isScanning").toBool(); }, Nimbral::Test::kHangGuardMs);
         },
         [&](QQuickWindow *w) {
             return scanned(w, [](QObject *vm) { return vm->property("didScan").toBool() && !vm->property("isScanning").toBool(); });
         }, "pathBar"},
        {"tab switch", "uninstaller", "cardShadow",
         [](QQuickWindow *w) {
             QQuickItem *tabs = findNamed(w->contentItem(), QStringLiteral("tabSwitch"));
             QMetaObject::invokeMethod(findNamed(tabs, QStringLiteral("segment-1")), "clicked");
             waitUntil([&] { return screenModel(w)->property("tab").toInt() == 1; });
         },
         [&](QQuickWindow *w) {
             return scanned(w, [](QObject *vm) { return vm->property("phaseName").toString() == QLatin1String("results"); });
         }},
        {"AI card grows", "settings", "cardShadow",
         [](QQuickWindow *w) {
             // An address refused for plain http adds its note under the field.
             screenModel(w)->setProperty("baseURLText", QStringLiteral("http://example.com"));
         },
         [](QQuickWindow *w) {
             QQuickItem *card = findNamed(w->contentItem(), QStringLiteral("aiCard"));
             if (!card || !findNamed(card, QStringLiteral("baseURLField")))
                 return false;
             scrollTo(card);
             return true;
         },
         "aiCard"},
        {"screen switch", "performance", "", [](QQuickWindow *) {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        state.go(QString::fromLatin1(c.section));
        // The sidebar's selection eases to its row first.
        ASSERT_TRUE(waitUntilStill(window));
        ASSERT_TRUE(c.setup(window));
        const QImage before = frame(window);
        ASSERT_TRUE(waitUntil([&] { return shadowed(window, QString::fromLatin1(c.shadow)); }));
        c.change(window);
        const QImage after = frame(window);
        grab(window, QStringLiteral("software-after-%1.png").arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
        const QImage clean = frameWithoutShadows(window);
        const QRect sidebar = main.sidebarArea();
        // The window's background follows its size; otherwise the sidebar
        // stays as it was.
        if (window->size() == before.size()) {
            EXPECT_TRUE(sameArea(before, after, sidebar)) << "the sidebar is drawn as before";
        }
        EXPECT_TRUE(sameArea(after, clean, sidebar)) << "no shadow of the screen is drawn over the sidebar";
        QQuickItem *item = c.item ? findNamed(window->contentItem(), QString::fromLatin1(c.item))
                                  : shadowed(window, QString::fromLatin1(c.shadow));
        ASSERT_TRUE(item);
        const QPoint below = item->mapToScene(QPointF(item->width() / 2, item->height() + 5)).toPoint();
        EXPECT_GT(difference(after, clean, below), 0) << "the shadow is under its item";
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST(ShadowPlacementTest, LaunchingStraightIntoAScreenLeavesNoShadowAtTheCorner)
{
    if (rerunWithSoftwareRenderer("performance"))
        return;
    WarningCollector warnings;
    Window main;
    ASSERT_TRUE(main.load());
    ASSERT_EQ(AppShell::instance().state().sectionId(), QStringLiteral("performance"));
    // The first look, as it is shown, and one once the screen's cards have
    // taken their size (they do over the first frames).
    const QImage shown = main.window->grabWindow().convertToFormat(QImage::Format_RGB32);
    const QImage later = frame(main.window);
    const QImage clean = frameWithoutShadows(main.window);
    EXPECT_TRUE(sameArea(later, clean, main.sidebarArea())) << "no shadow of the screen over the sidebar";
    EXPECT_TRUE(sameArea(shown, later, main.sidebarArea()));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
