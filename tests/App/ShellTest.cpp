/*
 * Tests the application shell: the main window loaded from the app's QML resources, its sidebar
 * rows and detail screen, rebuilds on theme and language changes, the navigation animation, when
 * metrics sampling starts, and the start-up steps run each time the window appears. It also runs
 * the real executable end to end, for launch sections and command-line handling. MainWindow builds
 * one engine per test against the program-wide AppShell, registers its window there, and on
 * destruction frees the engine and reports the window hidden. Items are found by objectName
 * through walks of the item tree. launch() starts the executable offscreen with
 * NIMBRAL_LAUNCH_PROBE set to quit and reads back the row named on the "selected=" line of its
 * standard error.
 */
#include "AppShell.h"
#include "FixtureTree.h"
#include "FreshProcess.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "Models/CleanSchedule.h"
#include "AppState.h"
#include "LaunchProbe.h"
#include "QmlTestHarness.h"
#include "Support/Localizer.h"
#include "Support/SettingsStore.h"
#include "Theme.h"
#include "TrayController.h"
#include "WaitUntil.h"

#include <QQmlComponent>
#include <QScopeGuard>
#include <private/qabstractanimation_p.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QPalette>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Depth-first search from root, root included, returning the first item whose objectName matches,
// or nullptr. Because takeLast pops the most recently pushed child, later siblings are searched
// first: with children A then B both named "x", B is returned.
QQuickItem *childNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        if (item->objectName() == name)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

// The main window as the app loads it.
struct MainWindow {
    // Held by pointer so the destructor can free the engine, and with it the window, before
    // telling the shell the window is hidden.
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    MainWindow()
    {
        // Creates the shell if no earlier test has, so it exists before Main.qml is loaded.
        AppShell::instance();
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->load(QUrl(QStringLiteral("qrc:/Nimbral/Main.qml")));
        // window stays null when loading failed or the root object is not a QQuickWindow; every
        // test asserts on it before going on.
        if (!engine->rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        if (window)
            AppShell::instance().setMainWindow(window);
    }
    // The shell lives for the whole program: the next test's window must
    // count as a new appearance.
    ~MainWindow()
    {
        // Freed first, so the window is gone by the time the shell is told it is no longer
        // visible.
        engine.reset();
        AppShell::instance().windowVisibilityChanged(false);
    }
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    // Needs a loaded window: it dereferences window without a check.
    QQuickItem *find(const QString &name) const { return childNamed(window->contentItem(), name); }

    // Collects every item named "sidebarRow-<id>" breadth-first, then orders them by their scene
    // y, so the list follows the screen from top to bottom rather than the item tree.
    QStringList rowsInOrder() const
    {
        QList<QQuickItem *> rows;
        QList<QQuickItem *> pending{window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->objectName().startsWith(QStringLiteral("sidebarRow-")))
                rows.append(item);
            pending.append(item->childItems());
        }
        // std::sort is not stable: two rows at the same y could come out in either order.
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        QStringList ids;
        for (QQuickItem *row : rows)
            ids.append(row->objectName().mid(11));
        return ids;
    }
};

TEST(ShellTest, MainWindowOpensAtItsSizesWithoutWarnings)
{
    WarningCollector warnings;
    MainWindow main;
    ASSERT_TRUE(main.window);
    EXPECT_EQ(main.window->title(), QStringLiteral("Nimbral"));
    EXPECT_EQ(main.window->size(), QSize(1180, 780));
    EXPECT_EQ(main.window->minimumSize(), QSize(1040, 680));
    // The window's background colour must be the current theme's bgBottom.
    EXPECT_EQ(main.window->color(), Theme::current().bgBottom);
    grab(main.window);
    // Sampling starts asynchronously after the window appears, so the check polls for up to 60
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return AppShell::instance().state().metrics()->isRunning(); }, 60'000))
        << "sampling starts when the window appears";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST(ShellTest, SidebarListsTheNineteenSectionsInGroupOrder)
{
    MainWindow main;
    ASSERT_TRUE(main.window);
    grab(main.window);
    // All nineteen ids, in the sidebar's order from top to bottom.
    EXPECT_EQ(main.rowsInOrder(),
              (QStringList{"dashboard", "aiAdvisor", "cleanup", "browser", "mail", "photos", "privacy", "duplicates",
                           "largeFiles", "diskMap", "adware", "uninstaller", "startup", "performance",
                           "diagnostics", "maintenance", "shredder", "settings", "help"}));
    EXPECT_EQ(LaunchProbe::selectedRow(main.window), QStringLiteral("dashboard"));
}

TEST(ShellTest, ClickingARowShowsItsScreenAndEveryScreenLoads)
{
    WarningCollector warnings;
    MainWindow main;
    ASSERT_TRUE(main.window);
    grab(main.window);
    AppState &state = AppShell::instance().state();
    bool lastChangeAnimated = false;
    // The state outlives this test; the watcher must not (it writes into
    // this frame).
    QObject watching;
    // The lambda records, on each section change, whether that change was flagged as animated.
    QObject::connect(&state, &AppState::sectionChanged, &watching,
                     [&] { lastChangeAnimated = state.sectionChangeAnimated(); });
    for (const QString &id : main.rowsInOrder()) {
        QQuickItem *row = main.find(QStringLiteral("sidebarRow-") + id);
        ASSERT_TRUE(row);
        const QString previous = state.sectionId();
        // Cleared before each activation, so a true left by the previous row cannot satisfy this
        // row's check.
        lastChangeAnimated = false;
        // Emits the row's activated signal, as a click on it would.
        QMetaObject::invokeMethod(row, "activated");
        EXPECT_EQ(state.sectionId(), id);
        // The first row may already be the current section; no change happens then, so the
        // animation flag is checked only when the id differs.
        if (previous != id) {
            EXPECT_TRUE(lastChangeAnimated) << "rows navigate with the animated change";
        }
        grab(main.window);
        EXPECT_EQ(LaunchProbe::selectedRow(main.window), id);
        QQuickItem *detail = main.find(QStringLiteral("detail"));
        ASSERT_TRUE(detail);
        // The detail's "item" property holds the loaded screen; a null one means the screen for
        // that id failed to load.
        EXPECT_TRUE(detail->property("item").value<QQuickItem *>()) << id.toStdString();
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST(ShellTest, ThemeAndLanguageChangesRebuildTheContentAndKeepTheSection)
{
    WarningCollector warnings;
    MainWindow main;
    ASSERT_TRUE(main.window);
    AppShell::instance().state().setSectionId(QStringLiteral("dashboard"));
    grab(main.window, QStringLiteral("main-aqua.png"));
    // A QPointer turns null once the item is deleted, which is how the rebuild is detected.
    QPointer<QQuickItem> before = main.find(QStringLiteral("rootView"));
    ASSERT_TRUE(before);

    for (const char *theme : {"ocean", "mint", "light", "purple"}) {
        SettingsStore::shared().setColorThemeRaw(QString::fromLatin1(theme));
        EXPECT_EQ(Theme::current().id, QString::fromLatin1(theme));
        grab(main.window, QStringLiteral("main-%1.png").arg(QString::fromLatin1(theme)));
        // Runs pending deleteLater calls, so the old content is really destroyed before the
        // pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(before) << "the old content is gone after " << theme;
        // Takes the rebuilt content, so the next theme's check looks for the deletion of this one.
        before = main.find(QStringLiteral("rootView"));
        EXPECT_EQ(LaunchProbe::selectedRow(main.window), QStringLiteral("dashboard"));
        // The built-in controls inside read the new theme's colours.
        const QPalette expected = Theme::controlPalette(Theme::current());
        auto *inherited = main.find(QStringLiteral("rootView"))->property("palette").value<QObject *>();
        ASSERT_TRUE(inherited);
        const std::pair<const char *, QPalette::ColorRole> roles[] = {
            {"base", QPalette::Base},       {"text", QPalette::Text},           {"window", QPalette::Window},
            {"button", QPalette::Button},   {"toolTipBase", QPalette::ToolTipBase}, {"highlight", QPalette::Highlight}};
        // Each palette role the inherited QML palette exposes must equal the colour that
        // Theme::controlPalette gives for the current theme.
        for (const auto &[name, role] : roles)
            EXPECT_EQ(inherited->property(name).value<QColor>(), expected.color(role)) << theme << " " << name;
    }
    // The window's own colour is the one read at launch.
    EXPECT_EQ(main.window->color(), AppPalette::aqua().bgBottom);

    // Back to aqua, so the language check below starts from the default theme.
    SettingsStore::shared().setColorThemeRaw(QStringLiteral("aqua"));
    AppShell::instance().state().setSectionId(QStringLiteral("settings"));
    // A language change must rebuild the content too: checked by the deletion test that follows.
    Localizer::shared().set(AppLanguage::es);
    grab(main.window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(before);
    EXPECT_EQ(LaunchProbe::selectedRow(main.window), QStringLiteral("settings"));
    QQuickItem *settingsRow = main.find(QStringLiteral("sidebarRow-settings"));
    ASSERT_TRUE(settingsRow);
    // The row's last child item is its label; it must show the Spanish translation.
    EXPECT_EQ(settingsRow->childItems().last()->property("text").toString(), L(QStringLiteral("section.settings")));
    // Guards against a vacuous pass: the label check above proves nothing if the Spanish text
    // equals the English one.
    EXPECT_NE(L(QStringLiteral("section.settings")), QStringLiteral("Settings"));
    AppShell::instance().state().setSectionId(QStringLiteral("dashboard"));
    grab(main.window, QStringLiteral("main-aqua-es.png"));

    // An unknown theme word falls back to the aqua palette.
    SettingsStore::shared().setColorThemeRaw(QStringLiteral("Neon"));
    EXPECT_EQ(Theme::current().id, QStringLiteral("aqua"));
    // Restores English, since the localizer is shared with later tests.
    Localizer::shared().set(AppLanguage::en);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST(ShellTest, OneScreenIsShownAfterStartAndAfterEachChange)
{
    WarningCollector warnings;
    // Counts visible items whose class name begins with type; startsWith is used because QML types
    // report class names with extra suffixes.
    const auto screensOf = [](QQuickWindow *window, const char *type) {
        int found = 0;
        QList<QQuickItem *> pending{window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (QByteArray(item->metaObject()->className()).startsWith(type) && item->isVisible())
                ++found;
            pending.append(item->childItems());
        }
        return found;
    };
    // Set before the window exists, so the window opens straight onto the disk map.
    AppShell::instance().state().setSectionId(QStringLiteral("diskMap"));
    MainWindow main;
    ASSERT_TRUE(main.window);
    grab(main.window);
    // Waits for the change to settle and flushes deletions, so a fading or pending-delete screen
    // is not counted.
    ASSERT_TRUE(waitForAnimations());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screensOf(main.window, "DiskMapView"), 1) << "at start";
    // Two changes back to back, away and back again, to catch a second disk map screen left
    // behind.
    AppShell::instance().state().go(AppSection::help);
    AppShell::instance().state().go(AppSection::diskMap);
    ASSERT_TRUE(waitForAnimations());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screensOf(main.window, "DiskMapView"), 1) << "after going away and back";
    EXPECT_EQ(screensOf(main.window, "HelpView"), 0);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST(ShellTest, NavigatingEasesTheRowAndTheScreenAndNothingElseAnimates)
{
    WarningCollector warnings;
    MainWindow main;
    ASSERT_TRUE(main.window);
    AppState &state = AppShell::instance().state();
    state.setSectionId(QStringLiteral("dashboard"));
    grab(main.window);
    QQuickItem *detail = main.find(QStringLiteral("detail"));
    QQuickItem *from = main.find(QStringLiteral("sidebarRow-dashboard"));
    QQuickItem *to = main.find(QStringLiteral("sidebarRow-help"));
    ASSERT_TRUE(detail && from && to);
    const auto part = [](QQuickItem *row, const char *name) { return childNamed(row, QString::fromLatin1(name)); };
    QPointer<QQuickItem> oldScreen = detail->property("item").value<QQuickItem *>();
    ASSERT_TRUE(oldScreen);

    // Every tick moves the animations on by one frame's time, however late
    // it comes: a loaded machine sees the change pass through its middle
    // as an idle one does.
    QUnifiedTimer::instance()->setConsistentTiming(true);
    // Restores wall-clock timing even when an ASSERT ends the test early, since the timer is
    // global.
    const auto wallClock = qScopeGuard([] { QUnifiedTimer::instance()->setConsistentTiming(false); });
    QMetaObject::invokeMethod(to, "activated");
    // The new screen is in place as soon as the row is activated, before any animation has run.
    QQuickItem *newScreen = detail->property("item").value<QQuickItem *>();
    ASSERT_TRUE(newScreen);
    EXPECT_NE(newScreen, oldScreen.data());
    // Sample the change while it runs: every part passes through values
    // between its two ends.
    const QColor primary = Theme::current().textPrimary;
    bool barBetween = false, oldBarBetween = false, iconBetween = false, titleBetween = false,
         screenBetween = false, oldScreenShown = false;
    // Strictly inside 0.02 to 0.98, so values at or near either end do not count as in between.
    const auto between = [](qreal v) { return v > 0.02 && v < 0.98; };
    // Each flag is OR-accumulated: one sample caught mid-change is enough for it to hold.
    const auto sample = [&] {
        barBetween |= between(part(to, "selectionBar")->opacity());
        oldBarBetween |= between(part(from, "selectionBar")->opacity());
        iconBetween |= between(part(to, "selectedIcon")->opacity());
        const QColor title = part(to, "title")->property("color").value<QColor>();
        // A title colour equal to neither end colour means it was caught mid-blend.
        titleBetween |= title != primary && title != Theme::current().textSecondary;
        screenBetween |= between(newScreen->parentItem()->opacity());
        // oldScreen is a QPointer and may already be deleted; it is checked before use.
        oldScreenShown |= oldScreen && oldScreen->isVisible() && between(oldScreen->parentItem()->opacity());
    };
    // Looked at after every event, until the change is over.
    QCoreApplication::processEvents();
    // waitUntil calls its predicate repeatedly, so every pass also samples the animation's current
    // values.
    ASSERT_TRUE(waitUntil([&] {
        sample();
        return noAnimationRunning();
    }));
    EXPECT_TRUE(barBetween);
    EXPECT_TRUE(oldBarBetween);
    EXPECT_TRUE(iconBetween);
    EXPECT_TRUE(titleBetween);
    EXPECT_TRUE(screenBetween);
    EXPECT_TRUE(oldScreenShown) << "the old screen fades out rather than vanishing";
    // At the end: the new look in full, the old screen gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(oldScreen);
    EXPECT_EQ(part(to, "selectionBar")->opacity(), 1);
    EXPECT_EQ(part(from, "selectionBar")->opacity(), 0);
    EXPECT_EQ(part(to, "title")->property("color").value<QColor>(), primary);
    EXPECT_EQ(newScreen->parentItem()->opacity(), 1);
    // The animated flag must be cleared after the change ends, so a later change does not animate
    // unless it is navigation.
    EXPECT_FALSE(state.sectionChangeAnimated()) << "nothing that follows animates";

    // A change that is not navigation shows at once.
    QPointer<QQuickItem> helpScreen = newScreen;
    // setSectionId is not navigation: the checks below read the final values right away, with no
    // wait for animations.
    state.setSectionId(QStringLiteral("settings"));
    QQuickItem *settingsRow = main.find(QStringLiteral("sidebarRow-settings"));
    EXPECT_EQ(part(settingsRow, "selectionBar")->opacity(), 1);
    EXPECT_EQ(part(settingsRow, "selectedIcon")->opacity(), 1);
    EXPECT_EQ(part(to, "selectionBar")->opacity(), 0);
    EXPECT_EQ(detail->property("item").value<QQuickItem *>()->parentItem()->opacity(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(helpScreen);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST(ShellTest, HelpCommandShowsTheHelpSection)
{
    MainWindow main;
    ASSERT_TRUE(main.window);
    // Hidden first, so the test shows that openHelp both brings the window back and selects Help.
    main.window->hide();
    AppShell::instance().openHelp();
    EXPECT_TRUE(main.window->isVisible());
    EXPECT_EQ(AppShell::instance().state().sectionId(), QStringLiteral("help"));
}

TEST(ShellTest, NothingIsSampledBeforeTheFirstFrame)
{
    MetricsCenter *metrics = AppShell::instance().state().metrics();
    metrics->stop(); // an earlier window of this program may have started it
    QSignalSpy samples(metrics, &MetricsCenter::sampleTaken);
    // -1 marks that sampling never started. Both counters are atomic because frameSwapped can be
    // emitted on the render thread.
    QAtomicInt framesWhenStarted = -1;
    QAtomicInt frames = 0;
    MainWindow main;
    ASSERT_TRUE(main.window);
    // A direct connection counts each frame on the thread that emits the signal.
    QObject::connect(main.window, &QQuickWindow::frameSwapped, main.window, [&] { frames.fetchAndAddOrdered(1); },
                     Qt::DirectConnection);
    // With the window as context: the centre outlives this test.
    QObject::connect(metrics, &MetricsCenter::runningChanged, main.window,
                     [&] { framesWhenStarted = frames.loadAcquire(); });
    // Checked straight after construction, before any event has been processed.
    EXPECT_EQ(samples.count(), 0) << "the window appeared, but nothing was read yet";
    EXPECT_FALSE(metrics->isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return metrics->isRunning(); }, 60'000));
    // The frame count taken at the moment running became true must be above zero.
    EXPECT_GT(framesWhenStarted.loadAcquire(), 0) << "sampling starts once a frame is on screen";
    EXPECT_EQ(samples.count(), 1);
}

TEST(ShellTest, ReopeningTheWindowRunsTheStartUpStepsAgainWithoutASecondTimer)
{
    MainWindow main;
    ASSERT_TRUE(main.window);
    MetricsCenter *metrics = AppShell::instance().state().metrics();
    ASSERT_TRUE(QTest::qWaitFor([&] { return metrics->isRunning(); }, 60'000)) << "sampling after the first frame";
    // The spies are attached only after the first start, so they count just what reopening does.
    QSignalSpy appeared(&AppShell::instance(), &AppShell::appeared);
    QSignalSpy samples(metrics, &MetricsCenter::sampleTaken);
    main.window->hide();
    QCoreApplication::processEvents();
    AppShell::instance().openMainWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(main.window->isVisible());
    EXPECT_EQ(appeared.count(), 1);
    EXPECT_TRUE(metrics->isRunning());
    // No sample within the reopening shows the sampler was not started a second time.
    EXPECT_EQ(samples.count(), 0) << "a running sampler is not started again";
}

TEST(ShellTest, StartUpStepsRunOncePerAppearance)
{
    // Attached before the window is built, so the first appearance is counted too.
    QSignalSpy appeared(&AppShell::instance(), &AppShell::appeared);
    MainWindow main;
    ASSERT_TRUE(main.window);
    QCoreApplication::processEvents();
    EXPECT_EQ(appeared.count(), 1) << "one launch, one appearance";
    // Each round hides the window, then opens it twice; only one appearance may be added, so the
    // total equals the round number (2, then 3).
    for (int round = 2; round <= 3; ++round) {
        main.window->hide();
        QCoreApplication::processEvents();
        AppShell::instance().openMainWindow();
        AppShell::instance().openMainWindow();
        QCoreApplication::processEvents();
        EXPECT_EQ(appeared.count(), round);
    }
}

TEST(ShellTest, DueAutoCleanRunsWhenTheWindowAppearsAndOnlyOnce)
{
    // The run's summary is posted on the session bus: a private one, in a
    // process of its own, so no notification server is started for it.
    if (rerunInFreshProcess())
        return;
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // Points this process at the private bus, so the run's summary is posted there.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    FixtureTree home(TestEnvironment::home());
    // A 64 KiB file in the trash, with its trashinfo below, gives the auto-clean something to
    // free.
    const QString junk = home.file(QStringLiteral(".local/share/Trash/files/old.bin"), 64 * 1024);
    home.fileWithContent(QStringLiteral(".local/share/Trash/info/old.bin.trashinfo"),
                         "[Trash Info]\nPath=/x/old.bin\nDeletionDate=2026-01-01T00:00:00\n");
    SettingsStore &settings = SettingsStore::shared();
    // A daily schedule makes an auto-clean due, which the assertion checks before the window
    // appears.
    settings.setSchedule(CleanSchedule::daily);
    ASSERT_TRUE(settings.isAutoCleanDue());

    MainWindow main;
    ASSERT_TRUE(main.window);
    // The stamp is written at once as the window appears, before the clean has finished.
    ASSERT_TRUE(settings.lastAutoClean().has_value()) << "the run is stamped as the window appears";
    // The total freed rises above zero only once the run has removed something.
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.totalFreedAllTime() > 0; }, Nimbral::Test::kHangGuardMs));
    EXPECT_FALSE(home.exists(QStringLiteral(".local/share/Trash/files/old.bin"))) << junk.toStdString();

    const QDateTime stamped = *settings.lastAutoClean();
    main.window->hide();
    QCoreApplication::processEvents();
    AppShell::instance().openMainWindow();
    QCoreApplication::processEvents();
    // The stamp taken after the first run must be unchanged after the window is reopened.
    EXPECT_EQ(*settings.lastAutoClean(), stamped) << "reopening does not repeat a run that is not due";
}

// The real executable, offscreen, reporting its first frame.
QString launch(const QStringList &arguments, const QString &environmentSection, int *exitCode = nullptr,
               bool fatalWarnings = false)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With QT_FATAL_WARNINGS set, Qt aborts at the first warning; the run then ends abnormally and
    // exitCode reads -1.
    if (fatalWarnings)
        env.insert(QStringLiteral("QT_FATAL_WARNINGS"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("NIMBRAL_LAUNCH_PROBE"), QStringLiteral("quit"));
    // No session bus: on the suite's shared one the app would hand over to
    // another test's running copy instead of starting.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + TestEnvironment::runtime() + QStringLiteral("/no-bus"));
    // A null section removes any NIMBRAL_SECTION inherited from the test's own environment; an
    // empty but non-null string is set as empty.
    if (environmentSection.isNull())
        env.remove(QStringLiteral("NIMBRAL_SECTION"));
    else
        env.insert(QStringLiteral("NIMBRAL_SECTION"), environmentSection);
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(NIMBRAL_APP_PATH), arguments);
    // A run that hangs is killed and reported by a marker string that no expected section can
    // equal.
    if (!app.waitForFinished(Nimbral::Test::kHangGuardMs)) {
        app.kill();
        app.waitForFinished();
        return QStringLiteral("(did not finish)");
    }
    const QString output = QString::fromUtf8(app.readAllStandardError());
    if (exitCode)
        *exitCode = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    // Takes the text after "selected=" (9 characters) up to the end of that line:
    // "selected=diskMap\n..." gives "diskMap".
    const qsizetype at = output.indexOf(QStringLiteral("selected="));
    // Without a probe line, the whole standard error is returned behind a prefix, so refusal
    // messages can be checked and shown.
    return at < 0 ? QStringLiteral("(no probe line) ") + output
                  : output.mid(at + 9).section(u'\n', 0, 0).trimmed();
}

TEST(ShellTest, LaunchSectionSelectsItsRowEndToEnd)
{
    const struct {
        QStringList arguments;
        QString environment;
        // Cases: an argument alone; the variable alone; an unknown variable falling back to the
        // dashboard; an unknown argument refused despite a valid variable; an argument winning
        // over the variable; and the "--section=help" form refused.
        const char *expected; // null: the start is refused, whatever the variable says
    } cases[] = {
        {{"--section", "diskMap"}, QString(), "diskMap"},
        {{}, QStringLiteral("privacy"), "privacy"},
        {{}, QStringLiteral("nothing"), "dashboard"},
        {{"--section", "nothing"}, QStringLiteral("privacy"), nullptr},
        {{"--section", "duplicates"}, QStringLiteral("settings"), "duplicates"},
        {{"--section=help"}, QString(), nullptr},
    };
    for (const auto &c : cases) {
        const std::string what = c.arguments.join(u' ').toStdString() + " / " + c.environment.toStdString();
        // -2 is a marker that launch() never set the code, since it leaves it untouched when the
        // run times out.
        int exitCode = -2;
        const QString shown = launch(c.arguments, c.environment, &exitCode);
        if (c.expected) {
            EXPECT_EQ(shown, QString::fromLatin1(c.expected)) << what;
        } else {
            // A refused start prints a line beginning "nimbral: " instead of the probe line, and
            // must end with a non-zero code.
            EXPECT_TRUE(shown.startsWith(QStringLiteral("(no probe line) nimbral: "))) << what << ": " << shown.toStdString();
            EXPECT_NE(exitCode, 0) << what;
        }
    }
}

// From start to quitting, the app says nothing it should not: any warning
// (a timer stopped after its event loop went, a QML binding) ends it.
TEST(ShellTest, TheRealAppStartsAndQuitsWithoutAWarning)
{
    int exitCode = -2;
    EXPECT_EQ(launch({QStringLiteral("--section"), QStringLiteral("dashboard")}, QString(), &exitCode, true),
              QStringLiteral("dashboard"));
    // Only a normal exit with code zero passes; an abort caused by a fatal warning reads -1.
    EXPECT_EQ(exitCode, 0);
}

} // namespace
} // namespace Nimbral

namespace Nimbral {
namespace {

TEST(TrayPanelTest, PanelLoadsAndStartsSamplingWhenShown)
{
    Nimbral::Test::WarningCollector warnings;
    auto engine = Nimbral::Test::makeEngine();
    MetricsCenter *metrics = AppShell::instance().state().metrics();
    // Stopped first, so running afterwards can only come from showing the panel.
    metrics->stop();
    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Nimbral/MenuBarPanel.qml")));
    // The created window is owned here and freed at the end of the test.
    std::unique_ptr<QQuickWindow> panel(qobject_cast<QQuickWindow *>(component.create()));
    ASSERT_TRUE(panel) << component.errorString().toStdString();
    EXPECT_FALSE(metrics->isRunning());
    panel->show();
    Nimbral::Test::grab(panel.get(), QStringLiteral("tray-panel.png"));
    // Must be running once the panel has been shown and grabbed.
    EXPECT_TRUE(metrics->isRunning());
    EXPECT_GT(panel->height(), 100);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST(TrayPanelTest, TrayIconHasAPicture)
{
    const QIcon icon = TrayController::icon();
    EXPECT_FALSE(icon.isNull());
    // The icon must give a non-null 18 by 18 pixmap, not only a non-null QIcon.
    EXPECT_FALSE(icon.pixmap(18, 18).toImage().isNull());
}

} // namespace
} // namespace Nimbral

// From a terminal, --help and --version print and end without a window: no
// display is reachable, so starting the app would fail instead.
// Help and the version print on standard output and end well; a section
// name or an option the app does not know is told on standard error with the
// valid choices, and ends with a failing status. All before a display is
// needed.
TEST(ShellTest, HelpVersionAndMistakesPrintAndEndWithoutADisplay)
{
    const struct {
        QStringList arguments;
        bool fails;
        // holds is a substring checked in the same stream; an empty one, as for --version, always
        // matches.
        const char *startsWith; // of standard output, or of standard error when it fails
        const char *holds;
    } cases[] = {
        {{"--help"}, false, "Usage: nimbral", "Sections:"},
        {{"--version"}, false, "Nimbral " NIMBRAL_VERSION "\n", ""},
        {{"--section", "bogus"}, true, "nimbral: no section is called \"bogus\"\n", " cleanup "},
        {{"--bogus"}, true, "nimbral: unknown option \"--bogus\"\n", "--section NAME"},
    };
    for (const auto &c : cases) {
        const std::string what = c.arguments.join(u' ').toStdString();
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without DISPLAY or WAYLAND_DISPLAY and with the xcb platform forced, any attempt to open
        // a display fails, so a passing case shows its output came before one was needed.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + Nimbral::Test::TestEnvironment::runtime() + QStringLiteral("/no-bus"));
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(NIMBRAL_APP_PATH), c.arguments);
        // Waits up to 120 seconds; a run still going after that fails the test.
        ASSERT_TRUE(app.waitForFinished(120'000)) << what;
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << what;
        const QString out = QString::fromUtf8(app.readAllStandardOutput());
        const QString err = QString::fromUtf8(app.readAllStandardError());
        // The stream the message is expected on: standard error for failing cases, standard output
        // otherwise.
        const QString told = c.fails ? err : out;
        EXPECT_EQ(app.exitCode() != 0, c.fails) << what << ": " << app.exitCode();
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(c.startsWith))) << what << ": " << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.holds))) << what << ": " << told.toStdString();
        // The other stream must stay empty, so nothing is printed to both.
        EXPECT_TRUE((c.fails ? out : err).isEmpty()) << what << ": " << (c.fails ? out : err).toStdString();
    }
}

// A NIMBRAL_SECTION that names no section is told on standard error before
// anything needs a display, with the choices; the start goes on (here it then
// finds no display).
TEST(ShellTest, AnUnknownSectionInTheEnvironmentIsToldAndTheStartGoesOn)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // An unknown section given through the environment rather than on the command line.
    env.insert(QStringLiteral("NIMBRAL_SECTION"), QStringLiteral("bogus"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + Nimbral::Test::TestEnvironment::runtime() + QStringLiteral("/no-bus"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(NIMBRAL_APP_PATH), {});
    ASSERT_TRUE(app.waitForFinished(120'000));
    const QString err = QString::fromUtf8(app.readAllStandardError());
    // The message must come first, naming the bad value and the dashboard fallback, then the list
    // of sections.
    EXPECT_TRUE(err.startsWith(
        QStringLiteral("nimbral: NIMBRAL_SECTION names no section (\"bogus\"); opening the dashboard\nSections:\n")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral(" cleanup "))) << err.toStdString();
    // Not refused like a mistake on the line: the start went on to the display.
    EXPECT_FALSE(err.contains(QStringLiteral("Try \"nimbral --help\""))) << err.toStdString();
    // A mention of the display shows the start went on until it failed to reach one.
    EXPECT_TRUE(err.contains(QStringLiteral("display"), Qt::CaseInsensitive)) << err.toStdString();
}
