import QtQuick
import Nimbral

// A capsule filled to a fraction (clamped to 0...1) of the width it is given.
Item {
    id: root
    property real fraction: 0
    property color color: Theme.current.accent
    property real barHeight: 5

    implicitHeight: barHeight
    height: barHeight

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        // The theme's text colour (white in the dark themes), so the track
        // shows on light surfaces too.
        color: Theme.withAlpha(Theme.current.textPrimary, 0.08)
    }
    Rectangle {
        height: parent.height
        radius: height / 2
        color: root.color
        // Whole pixels, so changes too small to see do not start an animation.
        width: Math.round(parent.width * Math.max(0, Math.min(1, root.fraction)))
        visible: width > 0
        Behavior on width { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }
    }
}
