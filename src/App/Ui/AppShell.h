#pragma once

#include "Models/AppSection.h"
#include "QuickCleanModel.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace Nimbral {

class AppState;
class QuickCleanModel;

// The top of the object graph: owns the application state for the process
// lifetime, keeps the palette in step with the settings, and runs the
// window's start-up steps and the scene-phase rule. QML sees it as `Shell`.
class AppShell : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Shell)
    QML_SINGLETON
    // The tray panel's quick clean, one for the life of the process.
    Q_PROPERTY(Nimbral::QuickCleanModel *quickClean READ quickClean CONSTANT)

public:
    static AppShell &instance();
    static AppShell *create(QQmlEngine *, QJSEngine *);

    AppState &state() { return *m_state; }
    QuickCleanModel *quickClean() const { return m_quickClean; }

    // Told each time the main window is shown or hidden; the start-up steps
    // run once per appearance, however often the window reports it.
    Q_INVOKABLE void windowVisibilityChanged(bool visible);
    // The help command: the main window, the help section, to the front.
    Q_INVOKABLE void openHelp();
    // Shows the main window and brings it to the front.
    Q_INVOKABLE void openMainWindow();
    // Another launch asked for the app: the window, raised, on its section.
    void activate(std::optional<AppSection> section);
    Q_INVOKABLE void quit();

    // The main window, once loaded.
    void setMainWindow(QQuickWindow *window);
    QQuickWindow *mainWindow() const { return m_window; }

signals:
    // Emitted when the start-up steps ran (for the launch probe).
    void appeared();
    // Emitted when another launch brought the window forward (for the probe).
    void activated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppShell();
    // Sampling runs while a window of the app can be seen, focused or not,
    // or while the alerts are on (they read every sample); it stops
    // otherwise.
    bool samplingWanted() const;
    void updateSampling();
    void updateSamplingSoon();

    void windowAppeared();
    // Starts the metrics centre, after the main window's first frame.
    void startSampling();
    void startPendingSampling();

    AppState *m_state = nullptr;
    QuickCleanModel *m_quickClean = nullptr;
    // Dropped by itself when the window goes before the shell does.
    QPointer<QQuickWindow> m_window;
    bool m_windowShown = false;
    bool m_firstFrameDrawn = false;
    bool m_samplingPending = false;
    bool m_samplingUpdateQueued = false;
    // Voids the fallback of an earlier wait.
    quint64 m_samplingWait = 0;
};

} // namespace Nimbral
