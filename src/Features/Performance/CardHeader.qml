import QtQuick
import QtQuick.Layouts
import Nimbral

// The title line of a card: symbol, title and an optional figure at the right.
RowLayout {
    id: root
    property string title
    property string systemImage
    property string trailing

    spacing: 8
    Icon {
        Layout.alignment: Qt.AlignVCenter
        name: root.systemImage
        size: 13
        color: Theme.current.accent
    }
    Text {
        Layout.alignment: Qt.AlignVCenter
        text: root.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
        textFormat: Text.PlainText
        color: Theme.current.textPrimary
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
    Item { Layout.fillWidth: true }
    RollingText {
        Layout.alignment: Qt.AlignVCenter
        visible: root.trailing.length > 0
        text: root.trailing
        color: Theme.current.textSecondary
        font.family: Theme.monoFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
}
