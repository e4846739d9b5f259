import QtQuick
import QtQuick.Window
import Nimbral

// The small window the tray icon opens. Its content is rebuilt when the
// language or the colour theme changes, like the main window's.
Window {
    id: panel
    objectName: "menuBarPanel"
    // What a screen reader calls the window.
    title: Localizer.L("a11y.trayPanel")
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: 320
    height: content.implicitHeight > 0 ? content.implicitHeight : 200
    color: "#0b1014"

    readonly property string identity: Localizer.language + "-" + SettingsStore.colorThemeRaw
    onIdentityChanged: {
        // Off the old content before it goes, as in the main window.
        content.forceActiveFocus()
        content.active = false
        content.active = true
    }

    // A click elsewhere puts it away too: the tray controller judges each
    // loss of activation (the window manager moves the focus on its own at times).
    onVisibleChanged: if (visible) MetricsCenter.start()

    Loader {
        id: content
        width: panel.width
        sourceComponent: MenuBarView {}
    }
    StateFolderWaitBanner {
        x: 8
        y: 8
        width: panel.width - 16
        z: 2
        escapeCancels: false
    }
    // Escape ends a removal waiting for the state folder; otherwise it puts
    // the panel away, as a click outside does.
    Shortcut {
        sequence: "Escape"
        onActivated: {
            if (RemovalWait.waiting)
                RemovalWait.cancel()
            else if (RemovalWait.cancelled)
                RemovalWait.dismiss()
            else
                panel.hide()
        }
    }
    Connections {
        target: content.item
        function onOpenApp() {
            panel.hide()
            Shell.openMainWindow()
        }
        function onQuit() { Shell.quit() }
    }
}
