import QtQuick
import Nimbral

// Centred icon, title and message where a list has nothing to show.
Item {
    id: root
    property string systemImage
    property string title
    property string message

    implicitHeight: column.implicitHeight + 120
    width: parent ? parent.width : implicitWidth

    Column {
        id: column
        y: 60
        width: root.width
        spacing: 14

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.systemImage
            size: 46
            gradient: [Theme.current.accent, Theme.current.magenta, Theme.current.accent2]
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            color: Theme.current.textPrimary
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.title3
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.pixelSize: Theme.callout
            wrapMode: Text.Wrap
        }
    }
}
