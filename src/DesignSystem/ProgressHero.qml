import QtQuick
import Nimbral

// The centred progress of a running scan or clean: a ring with the whole
// percent inside, a title and one status line that keeps its height.
Item {
    id: root
    property real progress: 0
    // Whole percent, worked out by the caller (cut toward zero, never NaN).
    property int percent: 0
    property string title
    property string status
    property real ringSize: 210
    property real percentSize: 44
    property var colors: [Theme.current.accent, Theme.current.accent2]
    property real spacing: 26

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 460)
        spacing: root.spacing

        Item {
            objectName: "progressFigure"
            width: root.ringSize
            height: root.ringSize
            anchors.horizontalCenter: parent.horizontalCenter
            // Read by screen readers as a progress bar from 0 to 100.
            readonly property int value: root.percent
            readonly property int from: 0
            readonly property int to: 100
            Accessible.role: Accessible.ProgressBar
            Accessible.name: root.title
            Accessible.description: root.percent + "%"
            ProgressRing {
                objectName: "progressRing"
                anchors.fill: parent
                progress: root.progress
                followsTask: true
                // Close behind the figure.
                motionDuration: 250
                lineWidth: 16
                colors: root.colors
                trackOpacity: 0.08
            }
            RollingText {
                anchors.centerIn: parent
                text: root.percent + "%"
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: root.percentSize
                font.bold: true
            }
        }
        Column {
            width: parent.width
            spacing: 6
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.status.length > 0 ? root.status : " "
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.callout
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
        }
    }
}
