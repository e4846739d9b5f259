import QtQuick
import Nimbral

// A capsule filled to a fraction (clamped to 0...1) of the width it is given.
Item {
    id: root
    property real fraction: 0
    property color color: Theme.current.accent
    property real barHeight: 5
    // Named, the bar shows a task's progress and reads as a progress bar
    // from 0 to 100; unnamed, it is drawn only (a figure beside it says it).
    property string progressName
    readonly property int value: Math.round(Math.max(0, Math.min(1, fraction)) * 100)
    readonly property int from: 0
    readonly property int to: 100
    Accessible.role: progressName.length > 0 ? Accessible.ProgressBar : Accessible.NoRole
    Accessible.name: progressName
    Accessible.description: progressName.length > 0 ? value + "%" : ""
    Accessible.ignored: progressName.length === 0

    // Whole pixels, and only a change of them moves the bar: a value that
    // changes less than a pixel starts no animation.
    readonly property int fillWidth: Math.round(width * Math.max(0, Math.min(1, fraction)))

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
        objectName: "usageFill"
        height: parent.height
        radius: height / 2
        color: root.color
        width: root.fillWidth
        visible: width > 0
        Behavior on width {
            NumberAnimation { objectName: "usageMotion"; duration: 500; easing: Motion.stepped(Easing.InOutQuad, 500) }
        }
    }
}
