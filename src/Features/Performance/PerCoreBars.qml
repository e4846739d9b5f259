pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// One vertical bar per processor core, coloured by its load; an idle core
// still shows a sliver.
Item {
    id: root
    // [{ fraction, color }]
    property var usages: []

    implicitHeight: 40
    height: 40

    Row {
        anchors.fill: parent
        spacing: 4
        Repeater {
            model: root.usages.length
            Item {
                id: bar
                required property int index
                readonly property var usage: root.usages[index] || ({ fraction: 0, color: Theme.success })
                width: root.usages.length > 0 ? (root.width - 4 * (root.usages.length - 1)) / root.usages.length : 0
                height: root.height
                Rectangle {
                    anchors.fill: parent
                    radius: Math.min(width / 2, 4)
                    color: Theme.current.dark ? Qt.rgba(1, 1, 1, 0.07) : Qt.rgba(0, 0, 0, 0.07)
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    radius: Math.min(width / 2, 4)
                    // Whole pixels: a change of less than one starts no animation.
                    readonly property int drawnHeight: Math.round(Math.max(bar.height * bar.usage.fraction, 2))
                    height: drawnHeight
                    color: bar.usage.color
                    Behavior on height { NumberAnimation { duration: 500; easing: Motion.stepped(Easing.InOutQuad, 500) } }
                }
            }
        }
    }
}
