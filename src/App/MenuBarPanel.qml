import QtQuick
import QtQuick.Window
import Nimbral

// The small dark window the tray icon opens.
Window {
    id: panel
    objectName: "menuBarPanel"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: 320
    height: view.implicitHeight
    color: "#1e1f24"

    onVisibleChanged: if (visible) MetricsCenter.start()
    onActiveChanged: if (!active && visible) hide()

    MenuBarView {
        id: view
        width: panel.width
        onOpenApp: {
            panel.hide()
            Shell.openMainWindow()
        }
        onQuit: Shell.quit()
    }
}
