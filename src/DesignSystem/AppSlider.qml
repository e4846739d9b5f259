import QtQuick
import Nimbral
import QtQuick.Controls.Basic

// A slider in the app's look: a thin track filled with the tint up to a
// round white knob.
Slider {
    id: root
    property color tint: Theme.current.accent
    // What it sets and its value as read aloud, e.g. "Minimum size", "100 MB".
    property string label
    property string valueText

    Accessible.name: label
    Accessible.description: valueText

    implicitHeight: 24
    opacity: enabled ? 1 : 0.5

    background: Rectangle {
        x: root.leftPadding
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: root.availableWidth
        height: 4
        radius: 2
        color: Theme.current.overlayStrong
        Rectangle {
            width: root.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: root.tint
        }
    }
    handle: Rectangle {
        x: root.leftPadding + root.visualPosition * (root.availableWidth - width)
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: 18
        height: 18
        radius: 9
        color: "white"
        border.color: Qt.rgba(0, 0, 0, 0.15)
        FocusRing {
            target: root
            radius: width / 2 + 3
        }
    }
}
