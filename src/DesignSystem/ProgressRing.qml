import QtQuick
import Nimbral

// A circular gauge: a faint track and a gradient arc from 12 o'clock,
// clockwise; hidden at zero so no round cap shows.
Item {
    id: root
    property real progress: 0
    property real lineWidth: 10
    property var colors: []
    property real trackOpacity: 0.1

    RingArc {
        anchors.fill: parent
        lineWidth: root.lineWidth
        colors: root.colors
        trackOpacity: root.trackOpacity
        arcVisible: root.progress > 0
        progress: root.progress
        Behavior on progress { NumberAnimation { duration: 700; easing.type: Easing.InOutQuad } }
    }
}
