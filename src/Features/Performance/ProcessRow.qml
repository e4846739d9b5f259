import QtQuick
import QtQuick.Layouts
import Nimbral

// One of the busiest processes: rank, name cut in the middle, a CPU bar with
// its whole percent, and resident memory; once it ended, only that.
RowLayout {
    id: root
    property int rank
    property string name
    property real cpuFraction
    property color cpuColor
    property string cpuText
    property string memoryText
    property bool ended

    spacing: 10
    height: Math.max(34, implicitHeight)

    Text {
        Layout.preferredWidth: 22
        text: String(root.rank)
        textFormat: Text.PlainText
        color: Theme.current.textTertiary
        font.family: Theme.monoFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
    Text {
        Layout.fillWidth: true
        Layout.minimumWidth: 40
        text: root.name
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        maximumLineCount: 1
        color: Theme.current.textPrimary
        font.pixelSize: 13
        font.weight: Font.Medium
    }
    Item { Layout.preferredWidth: 8 }
    Text {
        objectName: "endedText"
        visible: root.ended
        Layout.preferredWidth: 200
        horizontalAlignment: Text.AlignRight
        text: Localizer.L("perf.process.ended")
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.current.textSecondary
        font.pixelSize: 12
    }
    Row {
        visible: !root.ended
        Layout.preferredWidth: 120
        spacing: 8
        UsageBar {
            anchors.verticalCenter: parent.verticalCenter
            width: 64
            fraction: root.cpuFraction
            color: root.cpuColor
            barHeight: 6
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            horizontalAlignment: Text.AlignRight
            text: root.cpuText
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.family: Theme.monoFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }
    Text {
        visible: !root.ended
        Layout.preferredWidth: 70
        horizontalAlignment: Text.AlignRight
        text: root.memoryText
        textFormat: Text.PlainText
        color: Theme.current.textSecondary
        font.family: Theme.monoFamily
        font.pixelSize: 12
    }
}
