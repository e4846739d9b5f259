import QtQuick
import Nimbral

// A card's symbol and title.
Row {
    property string symbol
    property string title
    property color tint
    spacing: 8
    Icon {
        anchors.verticalCenter: parent.verticalCenter
        name: parent.symbol
        size: 14
        color: parent.tint
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: parent.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
        textFormat: Text.PlainText
        color: Theme.current.textPrimary
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
}
