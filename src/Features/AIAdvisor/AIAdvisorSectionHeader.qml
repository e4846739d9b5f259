import QtQuick
import Nimbral

// The small heading above a list of the advisor's report.
Item {
    id: root
    property string title
    property string symbol
    property color tint: Theme.current.accent2

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth + 2
    implicitHeight: row.implicitHeight + 6

    Row {
        id: row
        x: 2
        y: 6
        spacing: 8
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.symbol
            size: 13
            color: root.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.pixelSize: 13
            font.bold: true
            font.letterSpacing: 0.5
        }
    }
}
