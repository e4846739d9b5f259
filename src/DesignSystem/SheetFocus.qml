import QtQuick
import QtQuick.Templates as T

// A sheet's keyboard manners: it takes the focus when it opens (its own
// item with `focus: true` gets it, and Tab stays inside), and gives the
// focus back to the control that had it when it closes.
Item {
    id: keeper
    property T.Popup popup: null
    property Item opener: null

    visible: false

    Connections {
        target: keeper.popup
        function onAboutToShow() {
            keeper.opener = keeper.Window.activeFocusItem
            keeper.popup.forceActiveFocus(Qt.PopupFocusReason)
        }
        // The popup hands the focus to the window's content as it closes;
        // the opener takes it back once that is done.
        function onClosed() { giveBack.restart() }
    }
    Timer {
        id: giveBack
        interval: 0
        onTriggered: {
            const opener = keeper.opener
            keeper.opener = null
            if (opener && opener.visible && opener.enabled)
                opener.forceActiveFocus(Qt.PopupFocusReason)
        }
    }
}
