import QtQuick
import Nimbral

// Centred icon, title and message where a list has nothing to show.
Item {
    id: root
    property string systemImage
    property string title
    property string message
    // A result the keys land beside: its title and message are what a
    // screen reader hears first with the control that takes the keys.
    property bool heard: false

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
            Accessible.role: root.heard ? Accessible.Heading : Accessible.StaticText
            Accessible.name: root.heard && root.message.length > 0 ? root.title + "\n" + root.message : text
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
