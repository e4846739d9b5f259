import QtQuick
import Nimbral

// Hands the keyboard on when the control that had it went with the state it
// belonged to (a scan button once its results show): after `handOn()`, once
// the screen has settled, `target` takes the focus unless a control that is
// shown already has it.
Item {
    id: root
    // Where the keyboard goes on (a list hands it to its current row).
    property Item target: null

    function handOn() {
        settle.restart()
    }

    width: 0
    height: 0
    Timer {
        id: settle
        interval: 0
        onTriggered: {
            const focused = root.Window.activeFocusItem
            if (!InputModality.keyboard || root.target === null || !root.target.visible)
                return
            if (focused !== null && focused.visible && focused !== root.Window.contentItem)
                return
            if (typeof root.target.enter === "function")
                root.target.enter()
            else
                root.target.forceActiveFocus(Qt.TabFocusReason)
        }
    }
}
