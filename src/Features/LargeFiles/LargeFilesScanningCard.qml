import QtQuick
import Nimbral

// The ring, the percentage and the walk's status line.
CardBackground {
    id: root
    property double progress
    property string statusText

    padding: 32
    height: column.implicitHeight + 2 * padding + 96

    Column {
        id: column
        y: 48
        width: parent.width
        spacing: 22

        Item {
            width: 150
            height: 150
            anchors.horizontalCenter: parent.horizontalCenter
            ProgressRing {
                anchors.fill: parent
                progress: root.progress
                lineWidth: 12
                colors: [Theme.current.accent, Theme.current.accent2]
                trackOpacity: 0.08
            }
            Column {
                anchors.centerIn: parent
                spacing: 2
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Math.trunc(root.progress * 100) + "%"
                    textFormat: Text.PlainText
                    color: Theme.current.textPrimary
                    font.family: Theme.roundedFamily
                    font.pixelSize: 26
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Localizer.L("large.scanning")
                    textFormat: Text.PlainText
                    color: Theme.current.textTertiary
                    font.pixelSize: Theme.caption
                }
            }
        }
        Text {
            objectName: "statusLine"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(440, parent.width)
            horizontalAlignment: Text.AlignHCenter
            text: root.statusText.length > 0 ? root.statusText : " "
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.pixelSize: Theme.callout
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
    }
}
