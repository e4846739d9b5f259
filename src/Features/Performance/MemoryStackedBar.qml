pragma ComponentBehavior: Bound
import QtQuick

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
                    width: Math.max(0, share * (track.width - 2 * Math.max(0, segments.count - 1)))
                    Behavior on width { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }
                }
            }
        }
    }
}
