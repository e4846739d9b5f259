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
    // The progress of a scan or removal: a new one starts at 0 at once
    // instead of sweeping back from the last one's end.
    property bool followsTask: false
    property int motionDuration: 700

    RingArc {
        id: arc
        anchors.fill: parent
        lineWidth: root.lineWidth
        colors: root.colors
        trackOpacity: root.trackOpacity
        arcVisible: root.progress > 0
        progress: root.progress
        Behavior on progress {
            // A change that moves the arc's end by less than a pixel is drawn
            // at once: it starts no animation; so is a step back where the
            // ring follows a task's progress. The behaviour announces its new
            // target before it decides.
            enabled: (root.followsTask ? Number(targetValue) - arc.progress
                                       : Math.abs(Number(targetValue) - arc.progress))
                     * Math.PI * Math.max(root.width, root.height) >= 1
            NumberAnimation {
                objectName: "ringMotion"
                duration: root.motionDuration
                easing: Motion.stepped(Easing.InOutQuad, root.motionDuration)
            }
        }
    }
}
