pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// The make-up of memory as one bar of four segments: app, wired,
// compressed and free, each as wide as its share.
Item {
    id: root
    // [{ color, share }] x 4
    property var segments: []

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
                model: 4
                Rectangle {
                    required property int index
                    readonly property var segment: root.segments[index] || ({ color: "transparent", share: 0 })
                    height: track.height
                    radius: 3
                    color: segment.color
                    // Whole pixels: a change of less than one starts no animation.
                    readonly property int drawnWidth: Math.round(Math.max(0, segment.share * (track.width - 6)))
                    width: drawnWidth
                    Behavior on width { NumberAnimation { duration: 500; easing: Motion.stepped(Easing.InOutQuad, 500) } }
                }
            }
        }
    }
}
