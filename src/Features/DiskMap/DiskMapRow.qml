import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nimbral

// One child of the mapped folder: its colour, kind, name and size, a way
// into it when it is a folder and a way to show it in the file manager.
CardBackground {
    id: row
    property string name
    property url itemUrl
    property string sizeText
    property bool isDirectory
    property color swatch: Theme.current.accent
    property color tint: Theme.lime
    // The list's current row: its buttons are in the Tab order, after it.
    property bool isCurrent: false
    signal enterRequested()

    Accessible.role: Accessible.ListItem
    Accessible.name: name
    Accessible.description: sizeText
    Accessible.focusable: true
    FocusRing {
        // On the card itself, not among its padded content.
        parent: row
        target: row
        gap: 1
        radius: 8
    }

    padding: 12
    height: line.implicitHeight + 2 * padding

    RowLayout {
        id: line
        width: row.width - 2 * row.padding
        spacing: 12

        Rectangle {
            width: 12
            height: 12
            radius: 4
            color: row.swatch
        }
        Icon {
            Layout.preferredWidth: 20
            name: row.isDirectory ? "folder.fill" : "doc.fill"
            size: Theme.body
            color: Theme.current.textSecondary
        }
        Text {
            Layout.fillWidth: true
            text: row.name
            textFormat: Text.PlainText
            color: Theme.current.textPrimary
            font.pixelSize: Theme.callout
            font.weight: Font.Medium
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        Text {
            text: row.sizeText
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.pixelSize: Theme.callout
            font.weight: Font.DemiBold
        }
        AbstractButton {
            id: enterButton
            objectName: "enterButton"
            visible: row.isDirectory
            // Only the current row's buttons are in the Tab order, right
            // after it; a click leaves the keys where they are.
            focusPolicy: row.isCurrent || activeFocus ? Qt.TabFocus : Qt.NoFocus
            Accessible.name: Localizer.L("a11y.openFolder")
            Accessible.description: row.name
            implicitWidth: 26
            implicitHeight: 26
            contentItem: Icon {
                name: "arrow.right.circle"
                size: Theme.body + 2
                color: row.tint
            }
            FocusRing {
                target: enterButton
                radius: 13
            }
            onClicked: row.enterRequested()
        }
        AbstractButton {
            id: revealButton
            objectName: "revealButton"
            focusPolicy: row.isCurrent || activeFocus ? Qt.TabFocus : Qt.NoFocus
            Accessible.name: Localizer.L("a11y.reveal")
            Accessible.description: row.name
            implicitWidth: 26
            implicitHeight: 26
            contentItem: Icon {
                name: "magnifyingglass"
                size: Theme.body
                color: Theme.current.textTertiary
            }
            FocusRing {
                target: revealButton
                radius: 13
            }
            onClicked: FileManager.reveal(row.itemUrl)
        }
    }
}
