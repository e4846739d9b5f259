import QtQuick
import Nimbral

// One phase's layout of a screen: shown alone, faded in over `fadeMs` when it
// appears (0: at once).
Item {
    id: layer
    property bool shown: false
    property int fadeMs: 300

    anchors.fill: parent
    visible: shown
    onShownChanged: {
        if (shown && fadeMs > 0)
            fadeIn.restart()
        if (shown)
            focusSoon.restart()
    }
    // After the phase's own bindings have settled.
    Timer {
        id: focusSoon
        interval: 0
        onTriggered: layer.keepKeyboardFocus()
    }

    // A control of this phase that had the keyboard went (the button of an
    // app just uninstalled) or was disabled while it works: the keyboard
    // goes on here too, once things have settled.
    readonly property Item focusedItem: Window.activeFocusItem
    readonly property bool windowActive: Window.active
    onWindowActiveChanged: {
        if (windowActive && shown && InputModality.keyboard && focusLost(focusedItem))
            focusSoon.restart()
    }
    // A window that lost the keys to another one has none to move: it gets
    // its own back as they were, and what the phase said is not said again.
    onFocusedItemChanged: {
        if (shown && InputModality.keyboard && Window.active && focusLost(focusedItem))
            focusSoon.restart()
    }

    // Nothing shown has the keyboard: the window, or a scope around the
    // screen (the section's loader) took it back from a control that went.
    function focusLost(focused) {
        if (focused === null || !focused.visible || !focused.enabled || focused === Window.contentItem)
            return true
        for (let item = layer; item !== null; item = item.parent)
            if (item === focused)
                return true
        return false
    }

    // The phase before took the focused control with it (the scan button
    // of a finished scan, the clean button of a finished clean): the
    // keyboard goes on from this phase's first control instead of starting
    // over at the top of the window.
    function keepKeyboardFocus() {
        if (!shown || !InputModality.keyboard || !Window.active || !focusLost(Window.activeFocusItem))
            return
        const next = layer.nextItemInFocusChain(true)
        let item = next
        while (item !== null && item !== layer)
            item = item.parent
        if (item === layer) {
            // What the phase says (a clean's result) is heard with the
            // control the keyboard lands on.
            ScreenReader.handOn(layer, next)
            next.forceActiveFocus(Qt.TabFocusReason)
        }
    }
    NumberAnimation {
        id: fadeIn
        target: layer
        property: "opacity"
        from: 0
        to: 1
        duration: layer.fadeMs
        easing.type: Easing.InOutQuad
    }
}
