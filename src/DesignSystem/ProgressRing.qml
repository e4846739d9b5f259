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
    // The progress to whole pixels of the arc's length, so a change too small
    // to see starts no animation; any progress above zero shows.
    readonly property real drawnProgress: {
        const length = Math.max(1, Math.PI * Math.max(width, height))
        return progress > 0 ? Math.min(1, Math.max(1, Math.round(progress * length)) / length) : 0
    }

    RingArc {
        anchors.fill: parent
        lineWidth: root.lineWidth
        colors: root.colors
        trackOpacity: root.trackOpacity
        arcVisible: root.progress > 0
        progress: root.drawnProgress
        Behavior on progress {
            NumberAnimation { objectName: "ringMotion"; duration: 700; easing: Motion.stepped(Easing.InOutQuad, 700) }
        }
    }
}
