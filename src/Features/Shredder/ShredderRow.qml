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
    property bool itemIsFolder: false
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
            objectName: "kindIcon"
            Layout.preferredWidth: 24
            name: row.failureText.length > 0 ? "exclamationmark.triangle.fill" : row.itemIsFolder ? "folder.fill" : "doc.fill"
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
            // The row answers Delete; the button stays out of the Tab order.
            focusPolicy: Qt.NoFocus
            Accessible.name: Localizer.L("a11y.removeFromList")
            Accessible.description: row.itemDetail.length > 0 ? Localizer.format("a11y.fileIn", [row.itemTitle, row.itemDetail]) : row.itemTitle
            onClicked: row.removeRequested()
            contentItem: Icon {
                name: "xmark.circle.fill"
                size: 16
                color: Theme.current.textTertiary
            }
            background: Item {}
        }
    }

    // From the keyboard, while this is the list's current row.
    Keys.onDeletePressed: row.removeRequested()
    Accessible.role: Accessible.ListItem
    Accessible.name: itemTitle
    Accessible.description: failureText.length > 0 ? failureText : sizeText
    Accessible.focusable: true
    FocusRing {
        // On the card itself, not among its padded content.
        parent: row
        target: row.ListView.view
        when: row.ListView.isCurrentItem && (row.ListView.view as KeyboardListView)?.rowsFocused === true
        radius: 20
    }
}
