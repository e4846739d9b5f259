pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// The make-up of memory as one bar of four segments: app, wired,
// compressed and free, each as wide as its share.
Item {
    id: root
    // Rows { color, share }
    property alias model: segments.model

    implicitHeight: 16
    height: 16

    Item {
        id: track
        anchors.fill: parent
        clip: true
        Row {
            spacing: 2
            height: parent.height
            Repeater {
                id: segments
                Rectangle {
                    required property real share
                    required color
                    height: track.height
                    radius: 3
                    // Whole pixels: a change of less than one starts no animation.
                    readonly property int drawnWidth: Math.round(Math.max(0, share * (track.width - 2 * Math.max(0, segments.count - 1))))
                    width: drawnWidth
                    Behavior on width { NumberAnimation { duration: 500; easing: Motion.stepped(Easing.InOutQuad, 500) } }
                }
            }
        }
    }
}
