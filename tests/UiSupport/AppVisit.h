#pragma once

#include "AppShell.h"
#include "AppState.h"
#include "Models/AppSection.h"
#include "QmlTestHarness.h"
#include "WaitUntil.h"

#include "Support/WorkerPools.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>

namespace Nimbral::Test {

// The app's main window, offscreen, whose sections a test visits as the
// sidebar does: each visit makes the section's screen anew, and the screen
// left fades out before it goes.
class AppVisit {
public:
    AppVisit() : m_window(loadMainWindow(m_engine)) {}
    ~AppVisit()
    {
        // The shell lives for the whole program: leave it as the next test expects.
        AppShell &shell = AppShell::instance();
        shell.state().setSection(AppSection::dashboard);
        shell.windowVisibilityChanged(false);
    }
    AppVisit(const AppVisit &) = delete;
    AppVisit &operator=(const AppVisit &) = delete;

    QQuickWindow *window() const { return m_window; }

    // The screen of the section shown now.
    QQuickItem *screen() const
    {
        QQuickItem *detail = m_window ? findNamed(m_window->contentItem(), QStringLiteral("detail")) : nullptr;
        return detail ? detail->property("item").value<QQuickItem *>() : nullptr;
    }
    // Its view model, when it is a `ViewModel`.
    template <typename ViewModel>
    ViewModel *viewModel() const
    {
        QQuickItem *shown = screen();
        return shown ? qobject_cast<ViewModel *>(shown->property("vm").value<QObject *>()) : nullptr;
    }

    // Chooses `section` as a click in the sidebar does; true once the screen
    // left before is gone with its view model.
    bool go(AppSection section)
    {
        QPointer<QObject> left = screen();
        AppShell::instance().state().go(section);
        return waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return left.isNull();
            },
            20'000);
    }

    // Chooses `section` in the last moment of the removal `run` of the
    // screen shown: its worker is done, its outcome not yet told. True once
    // the outcome was told and the screen left is gone. The outcome reaches
    // the main thread by events of its own: on a slow machine the screen can
    // be gone first.
    template <typename Run>
    bool goAsTheRunEnds(AppSection section, const Run *run)
    {
        if (!WorkerPools::cleans()->waitForDone(60'000))
            return false;
        return go(section) && waitUntil([run] { return !run->isRunning(); }, 60'000);
    }

private:
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window;
};

} // namespace Nimbral::Test
