import QtQuick
import Nimbral

// The three-state selection mark: "none", "partial" (a bar) or "all" (a tick).
Item {
    id: root
    property string selection: "none"
    property color color: Theme.current.accent
    property real size: 20
    // Set where the mark stands alone; inside a row the row carries the state.
    property string label

    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selection === "all"
    Accessible.checkStateMixed: selection === "partial"
    Accessible.ignored: label.length === 0

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.selection === "none" ? "transparent" : root.color
        border.width: 2
        // The empty ring in the theme's text colour, so it shows on light
        // surfaces too (white in the dark themes).
        border.color: root.selection === "none" ? Theme.withAlpha(Theme.current.textPrimary, 0.3) : root.color
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
        Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }
    Rectangle {
        anchors.centerIn: parent
        width: root.size * 0.42
        height: 2.5
        radius: 1
        color: "white"
        opacity: root.selection === "partial" ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }
    Icon {
        anchors.centerIn: parent
        name: "checkmark"
        size: root.size * 0.5
        color: "white"
        opacity: root.selection === "all" ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }
}
