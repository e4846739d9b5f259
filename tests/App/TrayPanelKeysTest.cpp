// The tray panel as a user opens it: a click on the icon in a real system
// tray, then keys typed through the X server, with a window manager deciding
// which window gets them.
#include "AppShell.h"
#include "AppState.h"
#include "ChildProcess.h"
#include "InputModality.h"
#include "QmlTestHarness.h"
#include "QuickCleanModel.h"
#include "RealDisplay.h"
#include "Support/SettingsStore.h"
#include "TrayController.h"
#include "WaitUntil.h"
#include "X11Connection.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <optional>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

bool xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(60'000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The icon the tray shows: the app's only small window.
QWindow *trayIconWindow()
{
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (window->isVisible() && !qobject_cast<QQuickWindow *>(window) && window->width() <= 64
            && window->height() <= 64)
            return window;
    }
    return nullptr;
}

QQuickWindow *panelWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("menuBarPanel"))
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

QImage onScreen(QQuickWindow *window)
{
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

bool near(QRgb a, const QColor &b)
{
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue()) < 60;
}

// Pixels of the band round `item` where its ring stands that took the ring's
// colour between `before` and `after` (the button's own fill and glow have
// it too).
int ringDrawn(const QImage &before, const QImage &after, QQuickItem *item, const QColor &ring)
{
    const QRect box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    const QRect outer = box.adjusted(-6, -6, 6, 6).intersected(after.rect()).intersected(before.rect());
    const QRect inner = box.adjusted(2, 2, -2, -2);
    int count = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (!inner.contains(x, y) && near(after.pixel(x, y), ring) && !near(before.pixel(x, y), ring))
                ++count;
        }
    }
    return count;
}

// A tray host on the display, the main window shown and active as the app
// starts, the tray controller, and its icon shown in the tray.
struct TrayScene {
    ChildProcess tray;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    std::unique_ptr<TrayController> controller;
    QWindow *icon = nullptr;
    // The panel goes (later, as its owner has it) before the engine it was made by.
    ~TrayScene()
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void startTray(TrayScene &scene)
{
    scene.tray.process.start(QStringLiteral("trayer"),
                             {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                              QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                              QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(scene.tray.process.waitForStarted());
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 60'000)) << "no system tray";
    scene.window = loadMainWindow(scene.engine);
    ASSERT_TRUE(scene.window);
    scene.window->show();
    scene.window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return scene.window->isActive(); }, 60'000));
    scene.controller = std::make_unique<TrayController>(&scene.engine);
    // Each click on the icon is a click of its own, never the second half of
    // a double click, however soon it follows the one before.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    ASSERT_TRUE(waitUntil([&] { return (scene.icon = trayIconWindow()) != nullptr && scene.icon->isExposed(); },
                          60'000))
        << "the icon never showed in the tray";
}

// Closed to the tray: hidden, and gone from the screen once the window
// manager let it go (it moves the focus once more when it does).
void closeMainWindow(QQuickWindow *window)
{
    window->hide();
    ASSERT_TRUE(waitUntil([&] { return !X11::isManaged(window); }, 60'000))
        << "the window manager never let the main window go";
}

void clickIcon(QWindow *icon)
{
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(icon->winId()),
                         QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")}));
}

// Opened by a click on the icon, the panel has the keyboard, as the window
// manager hands it over.
QQuickWindow *openPanel(QWindow *icon)
{
    clickIcon(icon);
    QQuickWindow *panel = nullptr;
    waitUntil([&] { return (panel = panelWindow()) && panel->isVisible() && panel->isExposed() && panel->isActive(); },
              60'000);
    return panel && panel->isVisible() && panel->isActive() ? panel : nullptr;
}

// A display tool, the tray or the key sender these checks need, if one is missing.
std::optional<QString> missingTrayTool()
{
    if (const auto tool = missingDisplayTool())
        return tool;
    for (const char *tool : {"trayer", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    }
    return std::nullopt;
}

// Each key press and release the app's windows were sent, with the window.
class KeyLog : public QObject {
public:
    struct Key {
        QPointer<QWindow> window;
        QEvent::Type type;
    };
    QList<Key> keys;

    KeyLog() { QCoreApplication::instance()->installEventFilter(this); }
    ~KeyLog() override { QCoreApplication::instance()->removeEventFilter(this); }
    KeyLog(const KeyLog &) = delete;
    KeyLog &operator=(const KeyLog &) = delete;

    qsizetype releasesSince(qsizetype from) const
    {
        return std::count_if(keys.cbegin() + from, keys.cend(),
                             [](const Key &key) { return key.type == QEvent::KeyRelease; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
            keys.append({window, event->type()});
        return false;
    }
};

// Open by a click on the tray icon, the panel's first Tab puts the focus on
// its first control and draws the ring round it, each time the panel opens,
// in a dark and the light theme, with the main window shown or closed.
TEST(TrayPanelKeysTest, TheFirstTabInThePanelTheIconOpensShowsTheRingOnItsFirstControl)
{
    if (const auto tool = missingTrayTool())
        GTEST_SKIP() << tool->toStdString() << " is not installed (scripts/setup.sh installs it)";
    if (rerunOnRealDisplay())
        return;
    TrayScene scene;
    startTray(scene);
    if (HasFatalFailure())
        return;
    QQuickWindow *window = scene.window;
    QWindow *icon = scene.icon;

    // Opened again in the same look, the panel's content is the one used
    // before; with the window closed to the tray, the panel is all there is.
    const struct {
        const char *theme;
        bool mainShown;
        const char *shot;
    } openings[] = {{"aqua", true, "tray-first-tab-aqua.png"},
                    {"aqua", true, nullptr},
                    {"light", false, "tray-first-tab-light.png"}};
    for (const auto &[theme, mainShown, shotName] : openings) {
        SCOPED_TRACE(std::string(theme) + (mainShown ? ", window shown" : ", window closed"));
        SettingsStore::shared().setColorThemeRaw(QString::fromLatin1(theme));
        if (!mainShown) {
            closeMainWindow(window);
            if (HasFatalFailure())
                return;
        }
        clickIcon(icon);
        if (HasFatalFailure())
            return;
        QQuickWindow *panel = nullptr;
        // The window manager hands it the keyboard, as a user sees it.
        ASSERT_TRUE(waitUntil([&] { return (panel = panelWindow()) && panel->isVisible() && panel->isExposed()
                                           && panel->isActive() && !InputModality::instance().keyboard(); },
                              20'000))
            << "the click on the icon opened no panel that has the keyboard";
        QQuickItem *first = panel->contentItem()->nextItemInFocusChain(true);
        ASSERT_TRUE(first);
        QQuickItem *ring = findNamed(first, QStringLiteral("focusRing"));
        ASSERT_TRUE(ring) << first->objectName().toStdString();
        // Drawn: the button stands out of the window's plain colour.
        QImage before;
        const QPoint middle = first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint();
        ASSERT_TRUE(waitUntil([&] {
            before = onScreen(panel);
            return before.rect().contains(middle) && !near(before.pixel(middle), panel->color());
        }, Nimbral::Test::kHangGuardMs)) << "the panel was never drawn";

        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
        ASSERT_TRUE(waitUntil([] { return InputModality::instance().keyboard(); }, Nimbral::Test::kHangGuardMs)) << "the Tab never arrived";
        EXPECT_TRUE(waitUntil([&] { return panel->activeFocusItem() == first; }, Nimbral::Test::kHangGuardMs))
            << "the first Tab left the focus on "
            << (panel->activeFocusItem() ? panel->activeFocusItem()->objectName().toStdString() : "nothing")
            << "; the panel is " << (panel->isActive() ? "" : "not ") << "active";
        EXPECT_TRUE(waitUntil([&] { return ring->isVisible(); }, Nimbral::Test::kHangGuardMs)) << "no ring on the first control";
        const QColor color = ring->property("border").value<QObject *>()->property("color").value<QColor>();
        // The pixels on the X server, not the scene: what the user sees.
        QImage after;
        waitUntil([&] {
            after = onScreen(panel);
            return ringDrawn(before, after, first, color) > 40;
        }, Nimbral::Test::kHangGuardMs);
        if (shotName)
            after.save(QStringLiteral(NIMBRAL_SCREENSHOT_DIR "/") + QLatin1String(shotName));
        EXPECT_GT(ringDrawn(before, after, first, color), 40) << "ring drawn round " << first->objectName().toStdString();

        // Put away the way a user does, for the next opening.
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }, Nimbral::Test::kHangGuardMs));
    }
    SettingsStore::shared().setColorThemeRaw(QStringLiteral("aqua"));
}

// A loss of activation puts the panel away when another window took it, the
// app's own main window included; never when the window manager dropped the
// focus or still names the panel, nor when another program's window took it
// while the window manager was still letting go of another window of the app.
TEST(TrayPanelKeysTest, OnlyAnotherWindowTakingTheActivationPutsThePanelAway)
{
    using Holder = TrayController::Holder;
    const struct {
        const char *name;
        Holder holder;
        bool handingOver;
        bool closes;
    } cases[] = {
        {"another program's window took it", Holder::otherProgram, false, true},
        {"the app's main window took it", Holder::ownWindow, false, true},
        {"no window holds it", Holder::nothing, false, false},
        {"the window manager still names the panel", Holder::panel, false, false},
        {"the window manager says nothing (no X11)", Holder::unknown, false, true},
        {"another window took it while the main window was going", Holder::otherProgram, true, false},
        {"the app's main window took it while another was going", Holder::ownWindow, true, true},
        {"no window holds it while the main window was going", Holder::nothing, true, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrayController::closesOnDeactivation(c.holder, c.handingOver), c.closes) << c.name;
}

// With the main window closed, the panel a click opened stays open while the
// window manager moves the focus on its own, and goes when the user clicks
// another program's window.
TEST(TrayPanelKeysTest, ThePanelStaysOpenUntilTheUserClicksElsewhere)
{
    if (const auto tool = missingTrayTool())
        GTEST_SKIP() << tool->toStdString() << " is not installed (scripts/setup.sh installs it)";
    if (rerunOnRealDisplay())
        return;
    TrayScene scene;
    startTray(scene);
    if (HasFatalFailure())
        return;

    // Closed, then at once the icon, as a user on a slow machine does: the
    // window manager may still be taking the window away when the panel
    // opens, and then moves the focus once more on its own.
    scene.window->hide();
    QQuickWindow *panel = openPanel(scene.icon);
    ASSERT_TRUE(panel) << "the click on the icon opened no panel that has the keyboard";
    ASSERT_TRUE(waitUntil([&] { return !X11::isManaged(scene.window); }, 60'000));
    // Once the window manager is done, the panel is open and has the keyboard.
    EXPECT_TRUE(waitUntil([&] {
        return panel->isVisible() && panel->isActive() && X11::activeWindow() == xcb_window_t(panel->winId());
    }, 60'000)) << "the panel " << (panel->isVisible() ? "is open without the keyboard" : "went on its own");

    // Another program's window, clicked: the user chose it.
    ChildProcess other;
    other.process.start(QStringLiteral("xmessage"),
                        {QStringLiteral("-geometry"), QStringLiteral("+80+600"), QStringLiteral("elsewhere")});
    ASSERT_TRUE(other.process.waitForStarted());
    const auto shown = [] {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                      QStringLiteral("Xmessage")});
        return search.waitForFinished(60'000) && !search.readAllStandardOutput().trimmed().isEmpty();
    };
    ASSERT_TRUE(waitUntil(shown, 60'000)) << "the other program's window never showed";
    // A window manager that gives the new window the focus put the panel
    // away: it is opened again for the click.
    if (!panel->isVisible()) {
        panel = openPanel(scene.icon);
        ASSERT_TRUE(panel);
    }
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("620")}));
    ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(100, 620); }, 60'000)) << "the pointer never got there";
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }, 60'000)) << "a click elsewhere puts the panel away";
}

// With the panel open, a click on a sidebar row of the main window is the
// user's choice of the main window: the panel goes, and the keys typed next
// act there, never in the panel, whose quick clean would scan and then delete
// what lies in the Trash for good. Twice, as a user clicks on in the window.
TEST(TrayPanelKeysTest, KeysTypedAfterAClickInTheMainWindowNeverActInThePanel)
{
    if (const auto tool = missingTrayTool())
        GTEST_SKIP() << tool->toStdString() << " is not installed (scripts/setup.sh installs it)";
    if (rerunOnRealDisplay())
        return;
    // In the sandbox home's Trash: what the panel's clean deletes for good.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    ASSERT_TRUE(QDir().mkpath(trash + "/files") && QDir().mkpath(trash + "/info"));
    QFile item(trash + "/files/old-disk.iso");
    ASSERT_TRUE(item.open(QIODevice::WriteOnly) && item.write(QByteArray(300'000, 'x')) == 300'000);
    item.close();
    QFile info(trash + "/info/old-disk.iso.trashinfo");
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("[Trash Info]\nPath=/home/someone/old-disk.iso\nDeletionDate=2026-01-01T10:00:00\n");
    info.close();

    TrayScene scene;
    startTray(scene);
    if (HasFatalFailure())
        return;
    QuickCleanModel *quick = AppShell::instance().quickClean();
    QSignalSpy phases(quick, &QuickCleanModel::phaseChanged);
    KeyLog log;

    const struct {
        const char *section;
        QStringList keys;
    } rounds[] = {{"cleanup", {QStringLiteral("Down"), QStringLiteral("space")}},
                  {"aiAdvisor", {QStringLiteral("space")}}};
    for (const auto &[section, keys] : rounds) {
        SCOPED_TRACE(section);
        QQuickWindow *panel = panelWindow();
        if (!panel || !panel->isVisible())
            panel = openPanel(scene.icon);
        ASSERT_TRUE(panel) << "the click on the icon opened no panel that has the keyboard";

        QQuickItem *row = findNamed(scene.window->contentItem(), QStringLiteral("sidebarRow-") + section);
        ASSERT_TRUE(row);
        const QPoint at = row->mapToGlobal(QPointF(row->width() / 2, row->height() / 2)).toPoint();
        ASSERT_TRUE(scene.window->geometry().contains(at)) << "the row is off the window";
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        ASSERT_TRUE(waitUntil([&] { return QCursor::pos() == at; }, 60'000)) << "the pointer never got there";
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(waitUntil([&] { return AppShell::instance().state().sectionId() == QLatin1String(section); },
                              60'000))
            << "the click on the row never opened its section";

        const qsizetype from = log.keys.size();
        for (const QString &key : keys)
            ASSERT_TRUE(xdotool({QStringLiteral("key"), key}));
        ASSERT_TRUE(waitUntil([&] { return log.releasesSince(from) >= keys.size(); }, 60'000))
            << "the keys never reached the app";
        // Whatever the keys started is over before it is looked at.
        ASSERT_TRUE(waitUntil([&] {
            return quick->phase() != QuickCleanModel::Phase::scanning && quick->phase() != QuickCleanModel::Phase::cleaning;
        }, 60'000));

        EXPECT_FALSE(panel->isVisible()) << "the panel stayed open over the window the user clicked";
        for (qsizetype i = from; i < log.keys.size(); ++i)
            EXPECT_TRUE(log.keys.at(i).window == scene.window)
                << "key event " << i - from << " went to " << (log.keys.at(i).window == panel ? "the panel" : "another window");
    }
    EXPECT_EQ(phases.count(), 0) << "the panel's quick clean ran; it ended "
                                 << QMetaEnum::fromType<QuickCleanModel::Phase>().valueToKey(int(quick->phase()));
    EXPECT_TRUE(QFileInfo::exists(trash + "/files/old-disk.iso")) << "the Trash item was deleted";
}

} // namespace
} // namespace Nimbral
