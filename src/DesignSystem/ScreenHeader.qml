import QtQuick
import Nimbral
import QtQuick.Layouts

// The header of a screen: a large title with an optional subtitle and an
// optional accessory at the right.
Item {
    id: root
    property string title
    // Absent (undefined or null) draws no subtitle line.
    property var subtitle
    property Component trailing

    height: 34 + headerRow.implicitHeight + 20

    RowLayout {
        id: headerRow
        x: 32
        y: 34
        width: parent.width - 64

        Column {
            spacing: 4
            Layout.alignment: Qt.AlignVCenter
            Text {
                text: root.title
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: 30
                font.bold: true
            }
            Text {
                visible: root.subtitle !== undefined && root.subtitle !== null
                text: visible ? String(root.subtitle) : ""
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.callout
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 16
        }
        Loader {
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: root.trailing
        }
    }
}
