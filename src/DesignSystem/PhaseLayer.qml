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

    // The phase before took the focused control with it (the scan button
    // of a finished scan): the keyboard goes on from this phase's first
    // control instead of starting over at the top of the window.
    function keepKeyboardFocus() {
        const focused = Window.activeFocusItem
        if (!shown || !InputModality.keyboard || (focused !== null && focused.visible && focused !== Window.contentItem))
            return
        const next = layer.nextItemInFocusChain(true)
        let item = next
        while (item !== null && item !== layer)
            item = item.parent
        if (item === layer)
            next.forceActiveFocus(Qt.TabFocusReason)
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
