#include "AppShell.h"

#include "AccessibleItems.h"
#include "AppFonts.h"
#include "AppPalette.h"
#include "AppState.h"
#include "LaunchSection.h"
#include "Metrics/ProcessMonitor.h"
#include "Metrics/SystemMetrics.h"
#include "MetricsCenter.h"
#include "QtTranslations.h"
#include "Support/AlertCenter.h"
#include "Support/AutoClean.h"
#include "Support/Localizer.h"
#include "Support/NotificationManager.h"
#include "Support/SettingsStore.h"
#include "Theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include <memory>

namespace Nimbral {

AppShell &AppShell::instance()
{
    static AppShell *shell = new AppShell;
    return *shell;
}

AppShell *AppShell::create(QQmlEngine *, QJSEngine *)
{
    AppShell *shell = &instance();
    QQmlEngine::setObjectOwnership(shell, QQmlEngine::CppOwnership);
    return shell;
}

AppShell::AppShell()
{
    // The palette follows the stored theme before anything is drawn, and is
    // switched before the views that observe the setting rebuild.
    SettingsStore &settings = SettingsStore::shared();
    Theme::setCurrent(AppPalette::with(settings.colorThemeRaw()));
    // The rounded face is registered before any text exists: registering it
    // while the first screen is made would lay out all its text twice. The
    // symbols are drawn from the icon font's own copy, outside the database.
    AppFonts::rounded();
    // Before any item exists, so screen readers meet every item with it.
    AccessibleItems::install();
    // Qt's own labels (the pickers' buttons) follow the interface language.
    auto *qtTexts = new QtTranslations(this);
    Localizer &texts = Localizer::shared();
    qtTexts->apply(texts.resolvedCode());
    connect(&texts, &Localizer::languageChanged, qtTexts, [qtTexts, &texts] { qtTexts->apply(texts.resolvedCode()); });
    connect(&settings, &SettingsStore::colorThemeSelected, this, [this](const QString &raw) {
        Theme::setCurrent(AppPalette::with(raw));
        Theme::applyControlPalette(m_window, Theme::current());
    });

    auto *metrics = new MetricsCenter(std::make_unique<SystemMetrics>(), std::make_shared<ProcessMonitor>(),
                                      [](const SystemSnapshot &snapshot) { AlertCenter::evaluate(snapshot); });
    m_state = new AppState(LaunchSection::forCurrentProcess(), metrics, this);
    // Every road that removes, from every screen, the tray and the schedule.
    m_state->followRemovals();
    m_quickClean = new QuickCleanModel(this);

    // Whether a window can be seen changes with its showing, hiding,
    // minimising and exposure, told to the window as events; the focus
    // going elsewhere changes nothing.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    connect(&settings, &SettingsStore::alertsEnabledChanged, this, &AppShell::updateSampling);
}

bool AppShell::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Expose:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (watched->isWindowType())
            updateSamplingSoon();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool AppShell::samplingWanted() const
{
    if (SettingsStore::shared().alertsEnabled())
        return true;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow *window) {
        return window->isVisible() && window->isExposed() && !(window->windowStates() & Qt::WindowMinimized);
    });
}

void AppShell::updateSamplingSoon()
{
    // Once for a burst of window events, after they are all handled.
    if (m_samplingUpdateQueued)
        return;
    m_samplingUpdateQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_samplingUpdateQueued = false;
        updateSampling();
    });
}

void AppShell::updateSampling()
{
    if (samplingWanted()) {
        startSampling();
    } else {
        m_samplingPending = false;
        m_state->metrics()->stop();
    }
}

void AppShell::windowVisibilityChanged(bool visible)
{
    if (visible == m_windowShown)
        return;
    m_windowShown = visible;
    if (visible)
        windowAppeared();
}

void AppShell::windowAppeared()
{
    startSampling();
    NotificationManager::shared().requestAuthorizationIfNeeded();
    // Stamps at once when due, so reopening the window never repeats a run.
    AutoClean::runIfDue();
    emit appeared();
}

void AppShell::startSampling()
{
    MetricsCenter *metrics = m_state->metrics();
    if (metrics->isRunning() || (m_window && m_firstFrameDrawn)) {
        metrics->start();
        return;
    }
    // A sample reads the system on this thread: the first one waits for the
    // window's first frame, or one interval when none comes (a window
    // covered from the start still samples, for the tray and the alerts).
    if (m_samplingPending)
        return;
    m_samplingPending = true;
    const quint64 wait = ++m_samplingWait;
    QTimer::singleShot(MetricsCenter::intervalMs, this, [this, wait] {
        if (wait == m_samplingWait)
            startPendingSampling();
    });
}

void AppShell::startPendingSampling()
{
    if (!m_samplingPending)
        return;
    m_samplingPending = false;
    m_state->metrics()->start();
}

void AppShell::setMainWindow(QQuickWindow *window)
{
    m_window = window;
    m_firstFrameDrawn = false;
    if (m_samplingPending) {
        // The wait starts again with this window.
        m_samplingPending = false;
        startSampling();
    }
    if (window) {
        // Swapped on the render thread; handled here, once.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(window, &QQuickWindow::frameSwapped, this, [this, connection] {
            disconnect(*connection);
            m_firstFrameDrawn = true;
            startPendingSampling();
        }, Qt::QueuedConnection);
    }
    // The tray panel keeps its own dark colours; only the main window's
    // controls follow the theme.
    Theme::applyControlPalette(m_window, Theme::current());
}

void AppShell::openMainWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void AppShell::activate(std::optional<AppSection> section)
{
    if (m_window && (m_window->windowStates() & Qt::WindowMinimized))
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    openMainWindow();
    if (section)
        m_state->go(*section);
    emit activated();
}

void AppShell::openHelp()
{
    if (m_window) {
        m_window->show();
        m_window->raise();
    }
    m_state->go(AppSection::help);
    if (m_window)
        m_window->requestActivate();
}

void AppShell::quit() { QCoreApplication::quit(); }

} // namespace Nimbral
