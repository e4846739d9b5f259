pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// One vertical bar per processor core, coloured by its load; an idle core
// still shows a sliver.
Item {
    id: root
    // Rows { fraction, color }
    property alias model: bars.model

    implicitHeight: 40
    height: 40

    Row {
        anchors.fill: parent
        spacing: 4
        Repeater {
            id: bars
            Item {
                id: bar
                required property int index
                required property real fraction
                required property color color
                // Whole numbers: a JavaScript sum or Math.round arrives as a
                // double, which "%lld" does not take.
                readonly property int number: index + 1
                readonly property int percent: Math.round(fraction * 100)
                objectName: "core-" + index
                Accessible.role: Accessible.StaticText
                Accessible.name: Localizer.format("a11y.core", [number, percent])
                width: bars.count > 0 ? (root.width - 4 * (bars.count - 1)) / bars.count : 0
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
                    readonly property int drawnHeight: Math.round(Math.max(bar.height * bar.fraction, 2))
                    height: drawnHeight
                    color: bar.color
                    Behavior on height { NumberAnimation { duration: 500; easing: Motion.stepped(Easing.InOutQuad, 500) } }
                }
            }
        }
    }
}
