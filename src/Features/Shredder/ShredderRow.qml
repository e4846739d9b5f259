import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbral

// One picked item: name, folder, size, and why it is still here after a shred.
CardBackground {
    id: row
    property string itemTitle
    property string itemDetail
    property string sizeText
    property string failureText
    property color tint
    signal removeRequested()

    padding: 12
    cornerRadius: 18
    height: content.implicitHeight + 24

    RowLayout {
        id: content
        width: parent.width
        spacing: 12
        Icon {
            Layout.preferredWidth: 24
            name: row.failureText.length > 0 ? "exclamationmark.triangle.fill" : "doc.fill"
            color: row.failureText.length > 0 ? Theme.warning : row.tint
            size: 16
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text {
                Layout.fillWidth: true
                text: row.itemTitle
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.pixelSize: Theme.callout
                font.weight: Font.Medium
                elide: Text.ElideMiddle
            }
            Text {
                Layout.fillWidth: true
                text: row.itemDetail
                textFormat: Text.PlainText
                color: Theme.current.textTertiary
                font.pixelSize: Theme.caption2
                elide: Text.ElideLeft
            }
            Text {
                objectName: "failureLine"
                Layout.fillWidth: true
                visible: row.failureText.length > 0
                text: row.failureText
                textFormat: Text.PlainText
                color: Theme.warningText
                font.pixelSize: Theme.caption
                wrapMode: Text.Wrap
            }
        }
        Text {
            text: row.sizeText
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.pixelSize: Theme.caption
            font.weight: Font.Medium
        }
        AbstractButton {
            objectName: "removeButton"
            implicitWidth: 22
            implicitHeight: 22
            onClicked: row.removeRequested()
            contentItem: Icon {
                name: "xmark.circle.fill"
                size: 16
                color: Theme.current.textTertiary
            }
            background: Item {}
        }
    }
}
