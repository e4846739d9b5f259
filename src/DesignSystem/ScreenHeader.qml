import QtQuick
import Nimbral
import QtQuick.Layouts

// The title row of a screen: a large title with an optional subtitle and an
// optional accessory at the right.
Item {
    id: root
    property string title
    // Absent (undefined or null) draws no subtitle line.
    property var subtitle
    // The subtitle states a result (a folder's map): it heads the screen's
    // content, and a control the keys go on to can read it first.
    property bool subtitleHeard: false
    property Component trailing
    // The accessory made from `trailing`, for the screen to connect to.
    readonly property alias trailingItem: trailingLoader.item
    // Or the accessory as an item the screen makes itself.
    property alias trailingContent: trailingSlot.data

    implicitHeight: 34 + headerRow.implicitHeight + 20

    RowLayout {
        id: headerRow
        x: 32
        y: 34
        width: parent.width - 64

        // A title too long for the row elides; the accessory keeps its
        // size and its 16-point gap.
        ColumnLayout {
            spacing: 4
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Text {
                objectName: "screenTitle"
                Accessible.role: Accessible.Heading
                Accessible.name: text
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: 30
                font.bold: true
            }
            Text {
                objectName: "screenSubtitle"
                Accessible.role: root.subtitleHeard ? Accessible.Heading : Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                visible: root.subtitle !== undefined && root.subtitle !== null
                text: visible ? String(root.subtitle) : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.current.textSecondary
                font.pixelSize: Theme.callout
            }
        }
        Item {
            Layout.minimumWidth: 16
            Layout.preferredWidth: 16
        }
        Loader {
            id: trailingLoader
            objectName: "screenAccessory"
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            sourceComponent: root.trailing
        }
        Item {
            id: trailingSlot
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
