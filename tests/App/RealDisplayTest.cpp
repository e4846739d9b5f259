// Checks that need a real X server with a window manager on it: focus that
// goes to another program, and minimising as the window manager does it.
// Each test starts an Xvfb and openbox of its own, then runs again in a
// fresh process drawing there.
#include "AppShell.h"
#include "AppState.h"
#include "ChildProcess.h"
#include "FreshProcess.h"
#include "MetricsCenter.h"
#include "QmlTestHarness.h"
#include "RealDisplay.h"
#include "SceneBackend.h"
#include "ScopedEnv.h"
#include "Support/SettingsStore.h"
#include "TestEnvironment.h"
#include "UnseenWindowFilter.h"
#include "WaitUntil.h"
#include "WindowOnServer.h"
#include "X11Connection.h"

#include <gtest/gtest.h>

#include <QAtomicInt>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>


namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Whether the window manager has iconified `window` all the way. It writes
// WM_STATE and flushes it before it unmaps the window; showing the window
// again in between maps a window that is still mapped, which asks nothing of
// the window manager, and its unmap then hides the window for good.
bool iconified(QWindow *window)
{
    if (X11::windowManagerState(window) != 3u)
        return false;
    xcb_connection_t *connection = X11::connection();
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb_window_t(window->winId())), nullptr);
    const bool unmapped = attributes && attributes->map_state == XCB_MAP_STATE_UNMAPPED;
    std::free(attributes);
    return unmapped;
}

TEST(RealDisplayTest, FiguresAreSampledWhileTheWindowCanBeSeenWhateverHasTheFocus)
{
    if (const auto tool = missingDisplayTool())
        GTEST_SKIP() << tool->toStdString() << " is not installed (scripts/setup.sh installs it)";
    if (rerunOnRealDisplay())
        return;
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    SettingsStore::shared().setAlertsEnabled(false);
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine);
    ASSERT_TRUE(window);
    window->setPosition(0, 0);
    window->show();
    window->requestActivate();
    MetricsCenter *metrics = AppShell::instance().state().metrics();
    ASSERT_TRUE(waitUntil([&] { return metrics->isRunning(); }, Nimbral::Test::kHangGuardMs));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 60'000));

    // Another program's window, beside this one, takes the keyboard.
    ChildProcess other;
    other.process.start(QStringLiteral("xmessage"),
                        {QStringLiteral("-geometry"), QStringLiteral("+1350+850"), QStringLiteral("elsewhere")});
    ASSERT_TRUE(other.process.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 60'000))
        << "the other window took the focus";
    QSignalSpy samples(metrics, &MetricsCenter::sampleTaken);
    EXPECT_TRUE(waitUntil([&] { return samples.count() >= 2; }, 60'000))
        << "a window that can be seen goes on showing live figures";
    EXPECT_TRUE(metrics->isRunning());

    // Minimised, and no alert wants samples: nothing is read.
    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return bool(window->windowStates() & Qt::WindowMinimized); }, 60'000));
    // Qt takes it as done at once; showing it again below must not race the iconify.
    ASSERT_TRUE(waitUntil([&] { return iconified(window); }, 60'000)) << "the window manager iconified it";
    EXPECT_TRUE(waitUntil([&] { return !metrics->isRunning(); }, 60'000)) << "no one sees the figures";

    // The alerts read every sample, seen or not.
    SettingsStore::shared().setAlertsEnabled(true);
    EXPECT_TRUE(waitUntil([&] { return metrics->isRunning(); }, 60'000)) << "the alerts are on";
    SettingsStore::shared().setAlertsEnabled(false);
    EXPECT_TRUE(waitUntil([&] { return !metrics->isRunning(); }, 60'000)) << "and off again";

    // Shown again: sampling again.
    window->showNormal();
    EXPECT_TRUE(waitUntil([&] { return metrics->isRunning(); }, 60'000)) << "the window can be seen again";
}

void setHiddenMark(QWindow *window, bool hidden)
{
    QProcess xprop;
    const QString id = QString::number(window->winId());
    if (hidden)
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("-f"), QStringLiteral("_NET_WM_STATE"),
                                             QStringLiteral("32a"), QStringLiteral("-set"), QStringLiteral("_NET_WM_STATE"),
                                             QStringLiteral("_NET_WM_STATE_HIDDEN")});
    else
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("-remove"), QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished();
}

TEST(RealDisplayTest, AWindowNoOneCanSeeDrawsNothingUntilItShowsAgain)
{
    if (const auto tool = missingDisplayTool())
        GTEST_SKIP() << tool->toStdString() << " is not installed (scripts/setup.sh installs it)";
    if (rerunOnRealDisplay())
        return;
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const struct {
        const char *name;
        void (*hide)(QWindow *);
        // The hiding is done where it is done, so showing again cannot race it.
        bool (*hidden)(QWindow *);
        void (*show)(QWindow *);
    } cases[] = {
        // Asked of the window manager, as the title bar's button does; Qt
        // takes it as done at once, the window manager iconifies later.
        {"minimised by the window manager", [](QWindow *w) { w->showMinimized(); },
         [](QWindow *w) { return iconified(w); }, [](QWindow *w) { w->showNormal(); }},
        // As compositing managers do: marked hidden, left mapped. The mark
        // is on the window once xprop has ended.
        {"marked hidden and left mapped", [](QWindow *w) { setHiddenMark(w, true); },
         [](QWindow *) { return true; }, [](QWindow *w) { setHiddenMark(w, false); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WarningCollector warnings;
        Scene scene = showSnippet(QStringLiteral("Rectangle { width: 200; height: 120; color: 'red' }"), 200, 120);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickWindow *window = scene.window.get();
        auto *filter = new UnseenWindowFilter(window);
        QAtomicInt frames = 0;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { frames.fetchAndAddOrdered(1); },
                         Qt::DirectConnection);
        ASSERT_TRUE(waitUntil([&] { return window->isExposed() && frames.loadAcquire() > 0; }, 60'000))
            << windowOnServer(window).toStdString();

        c.hide(window);
        ASSERT_TRUE(waitUntil([&] { return c.hidden(window); }, 60'000)) << "the window manager hid the window";
        ASSERT_TRUE(waitUntil([&] { return filter->unseen(); }, 60'000)) << "the window is known unseen";
        // Whatever was asked for before is drawn by now.
        ASSERT_TRUE(waitUntilStill(window));
        frames = 0;
        UpdateRequests asked(window);
        scene.root->setProperty("color", QColor(Qt::blue));
        // The window asked for the frame of that change: it would be drawn now.
        ASSERT_TRUE(waitUntil([&] { return asked.count() > 0; }, 60'000));
        EXPECT_EQ(frames.loadAcquire(), 0) << "a change no one can see is not drawn";

        c.show(window);
        EXPECT_TRUE(waitUntil([&] { return !filter->unseen() && frames.loadAcquire() > 0; }, 60'000))
            << "it is once the window shows again; " << (filter->unseen() ? "still taken as unseen" : "taken as seen")
            << ", exposed " << window->isExposed() << ", " << windowOnServer(window).toStdString();
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

TEST(RealDisplayTest, TheSoftwareRendererChosenIsTheOneWindowsDrawWith)
{
    if (const auto tool = missingDisplayTool())
        GTEST_SKIP() << tool->toStdString() << " is not installed (scripts/setup.sh installs it)";
    // OpenGL works on this display: the choice must be what keeps it away.
    if (rerunOnRealDisplay(false))
        return;
    const QString devices = TestEnvironment::outside() + QStringLiteral("/no-gpu");
    ASSERT_TRUE(QDir().mkpath(devices));
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
    ASSERT_EQ(SceneBackend::applyAtStart(env, devices), SceneBackend::Choice::Software);
    QQuickWindow window;
    window.resize(40, 30);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }, 60'000));
    window.grabWindow();
    ASSERT_TRUE(window.rendererInterface());
    EXPECT_EQ(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
}

} // namespace
} // namespace Nimbral
