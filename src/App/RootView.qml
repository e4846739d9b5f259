import QtQuick
import Nimbral

// The painted background, the sidebar, a hairline and the current screen.
Item {
    id: root
    objectName: "rootView"
    implicitWidth: 1040
    implicitHeight: 680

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
        x: hairline.x + 1
        width: parent.width - x
        height: parent.height
    }
}
