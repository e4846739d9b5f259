import QtQuick
import Nimbral

// The painted background, the sidebar, a hairline and the current screen.
Item {
    id: root
    objectName: "rootView"
    implicitWidth: 1040
    implicitHeight: 680

    // Made anew (a language or a theme chosen) while the keys were on a
    // control of the content before: they go on at the same control here,
    // else at the screen's first, once the section is said.
    function takeKeys(place) {
        detail.sayOpened()
        keysBack.place = place
        keysBack.restart()
    }
    // Once the old content is gone: a screen reader is told of the new
    // control only after it heard of every old one going.
    Timer {
        id: keysBack
        property var place
        interval: 0
        onTriggered: {
            const control = FocusChain.itemAt(root, place)
            if (control !== null)
                control.forceActiveFocus(Qt.TabFocusReason)
            else
                detail.enter()
        }
    }

    WindowBackground {
        anchors.fill: parent
    }

    SidebarView {
        id: sidebar
        width: 246
        height: parent.height
    }
    Rectangle {
        id: hairline
        x: sidebar.width
        width: 1
        height: parent.height
        color: Theme.current.hairline
    }
    DetailView {
        id: detail
        x: hairline.x + 1
        width: parent.width - x
        height: parent.height
    }
    // Over whatever screen is shown: any removal may be the one waiting.
    StateFolderWaitBanner {
        x: detail.x + 20
        y: 16
        width: detail.width - 40
        z: 2
    }
}
