import QtQuick
import Nimbral

// A label, its value and a thin usage bar.
Column {
    id: stat
    property string label
    property string value
    property real fraction: 0
    property color color: Theme.success

    spacing: 5

    Accessible.role: Accessible.StaticText
    Accessible.name: Localizer.format("a11y.figure", [label, value])

    Item {
        width: stat.width
        height: Math.max(labelText.implicitHeight, valueText.implicitHeight)
        Text {
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            text: stat.label
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.pixelSize: Theme.caption2
        }
        Text {
            id: valueText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: stat.value
            textFormat: Text.PlainText
            color: Theme.current.textPrimary
            font.pixelSize: Theme.caption
            font.weight: Font.DemiBold
        }
    }
    UsageBar {
        width: stat.width
        fraction: stat.fraction
        color: stat.color
        barHeight: 5
    }
}
