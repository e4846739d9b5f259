import QtQuick
import QtQuick.Window
import Nimbral

// The main window. Its whole content is rebuilt when the language or the
// colour theme changes, so every screen starts afresh; the section lives in
// AppState and survives.
Window {
    id: window
    objectName: "mainWindow"
    title: "Nimbral"
    width: 1180
    height: 780
    minimumWidth: 1040
    minimumHeight: 680
    visible: true
    // Read once at launch; the root view paints its own background on top.
    color: Theme.current.bgBottom

    readonly property string identity: Localizer.language + "-" + SettingsStore.colorThemeRaw
    onIdentityChanged: {
        // The control that had the keys goes with the content: the keys go
        // on at its counterpart in the new one.
        const place = FocusChain.placeOf(content.item as Item, window.activeFocusItem)
        ScreenReader.silence(content.item as Item)
        // Off the old content before it goes: a control torn down with the
        // keys hands them to its dying ancestors, and a screen reader follows
        // them there.
        content.forceActiveFocus()
        content.active = false
        content.active = true
        const root = content.item as RootView
        if (root !== null && place.signature !== undefined)
            root.takeKeys(place)
    }

    // Both may report the first showing; the shell counts appearances.
    onVisibleChanged: Shell.windowVisibilityChanged(visible)
    Component.onCompleted: Shell.windowVisibilityChanged(visible)

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: RootView {}
    }

    // Quits as the tray's quit does; closing the window leaves the app in
    // the tray, as the window's close button does.
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Shell.quit()
    }
    Shortcut {
        sequence: "Ctrl+W"
        onActivated: window.close()
    }
    Shortcut {
        sequences: ["Ctrl+?", "Ctrl+Shift+/", "F1"]
        context: Qt.ApplicationShortcut
        onActivated: Shell.openHelp()
    }
}
