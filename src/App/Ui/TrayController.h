#pragma once

#include "Models/SystemSnapshot.h"
#include "PanelPlacement.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace Nimbral {

class TrayItemAdaptor;

// The tray icon standing in for the menu-bar extra: the rendered brand mark,
// a click opens the small dark panel, the context menu opens the window,
// the help section, or quits.
class TrayController : public QObject {
    Q_OBJECT

public:
    explicit TrayController(QQmlEngine *engine, QObject *parent = nullptr);

    // The tray icon's picture: the installed icon by its theme name, else the
    // brand mark drawn at 16, 22, 32 and 48 px, else the "sparkles" glyph.
    static QIcon icon();
    // The tool tip's title ("Nimbral") and body: the disk and memory
    // figures the panel shows.
    static QString toolTipTitle();
    static QString toolTipBody(const SystemSnapshot &snapshot);

    const QMenu &menu() const { return m_menu; }

    // What holds the activation once the panel lost it.
    enum class Holder {
        // Off X11, or a window manager that does not say.
        unknown,
        // No window: the window manager parked the focus on nothing or on
        // a window of its own (a frame, the root).
        nothing,
        // The window manager still names the panel.
        panel,
        // Another window of the app (the main window).
        ownWindow,
        // Another program's window.
        otherProgram,
    };
    // Whether a loss of activation while the panel is shown is the user's
    // choice of another window, which puts the panel away. Any other window
    // is, the app's own included: the keys typed there must never act in
    // the panel. Not when no window holds the activation or the window
    // manager still names the panel, nor when another program's window took
    // it while the window manager was still letting go of a window of the
    // app (`handingOver`): then the window manager moved the focus, not the
    // user.
    static bool closesOnDeactivation(Holder holder, bool handingOver);

private:
    void togglePanel();
    void panelActivationChanged();
    // The menu's texts in the current language.
    void retitle();
    void placePanel();
    void showFigures(const SystemSnapshot &snapshot);

    QQmlEngine *m_engine;
    QSystemTrayIcon m_tray;
    // The status-notifier item's interface, where a host shows the icon.
    QPointer<TrayItemAdaptor> m_item;
    QMenu m_menu;
    QAction *m_open = nullptr;
    QAction *m_help = nullptr;
    QAction *m_quit = nullptr;
    QPointer<QQuickWindow> m_panel;
    PanelPlacement m_placement;
    // Another window of the app was still being taken away by the window
    // manager when the panel opened: the focus it moves then is not the user's.
    bool m_handingOver = false;
};

} // namespace Nimbral
