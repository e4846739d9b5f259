import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nimbral

// One launch item: its label, the program it starts (or its file's name),
// a button that shows the file and one that removes it. A removal that left
// the file in place is said under the program.
CardBackground {
    id: card
    property string label
    property string detail
    property bool failed: false
    property color tint: Theme.warning
    signal reveal()
    signal remove()

    padding: 20
    cornerRadius: 18
    height: 20 + content.implicitHeight + 20

    // From the keyboard, while this is the list's current card: Enter shows
    // the file, Delete removes it, as the two buttons do.
    Keys.onReturnPressed: card.reveal()
    Keys.onEnterPressed: card.reveal()
    Keys.onDeletePressed: card.remove()
    Accessible.role: Accessible.ListItem
    Accessible.name: label
    Accessible.description: detail
    Accessible.focusable: true
    FocusRing {
        // On the card itself, not among its padded content.
        parent: card
        target: card.ListView.view
        when: card.ListView.isCurrentItem
        radius: 20
    }

    RowLayout {
        id: content
        width: parent.width
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 38
            Layout.preferredHeight: 38
            Layout.alignment: Qt.AlignVCenter
            radius: 10
            color: Theme.withAlpha(card.tint, 0.18)
            Icon {
                anchors.centerIn: parent
                name: "bolt.horizontal.fill"
                size: Theme.body + 3
                color: card.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                objectName: "itemLabel"
                Layout.fillWidth: true
                text: card.label
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "itemDetail"
                Layout.fillWidth: true
                text: card.detail
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideMiddle
                color: Theme.current.textTertiary
                font.pixelSize: Theme.caption
            }
            RowLayout {
                objectName: "failedNote"
                visible: card.failed
                Layout.fillWidth: true
                spacing: 6
                Icon {
                    name: "exclamationmark.triangle.fill"
                    size: Theme.caption
                    color: Theme.warning
                }
                Text {
                    Layout.fillWidth: true
                    text: Localizer.L("startup.removeFailed")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.warningText
                    font.pixelSize: Theme.caption
                    font.weight: Font.Medium
                }
            }
        }
        AbstractButton {
            id: revealButton
            objectName: "revealButton"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 30
            implicitHeight: 30
            hoverEnabled: true
            // The card answers Enter; its buttons stay out of the Tab order.
            focusPolicy: Qt.NoFocus
            Accessible.name: Localizer.L("a11y.reveal")
            Accessible.description: card.label
            contentItem: Icon {
                name: "magnifyingglass"
                size: Theme.body + 3
                color: Theme.current.textTertiary
                opacity: revealButton.hovered ? 1 : 0.8
            }
            onClicked: card.reveal()
        }
        SecondaryButton {
            objectName: "removeButton"
            Layout.alignment: Qt.AlignVCenter
            text: Localizer.L("startup.remove")
            focusPolicy: Qt.NoFocus
            onClicked: card.remove()
        }
    }
}
