import QtQuick
import Nimbral

// A small capsule badge; the text is shown as given.
Item {
    id: root
    property string text
    property color color: Theme.current.accent
    // The fill: the tint, faint.
    readonly property real fillAlpha: 0.16

    implicitWidth: label.implicitWidth + 18
    implicitHeight: label.implicitHeight + 8

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.fillAlpha)
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        // The tint as text dark or light enough to read on its own fill.
        color: Theme.readableOnTintColor(root.color, root.fillAlpha)
        font.family: Theme.roundedFamily
        font.pixelSize: Theme.caption
        font.weight: Font.DemiBold
    }
}
