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
    // the file, Delete removes it, as the two buttons do, which Tab reaches
    // from the card.
    Keys.onReturnPressed: card.reveal()
    Keys.onEnterPressed: card.reveal()
    Keys.onDeletePressed: card.remove()
    readonly property bool current: ListView.isCurrentItem
    Accessible.role: Accessible.ListItem
    Accessible.name: label
    Accessible.description: Localizer.format("startup.card.a11y", [detail])
    Accessible.focusable: true
    FocusRing {
        // On the card itself, not among its padded content.
        parent: card
        target: card.ListView.view
        // The card's own ring, not while one of its buttons has the keys.
        when: card.current && !revealButton.activeFocus && !removeButton.activeFocus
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
            // Only the current card's buttons are in the Tab order, right
            // after it; a click leaves the keys where they are.
            focusPolicy: card.current || activeFocus ? Qt.TabFocus : Qt.NoFocus
            // Shift+Tab goes back to its card, not past the list around it.
            Keys.onPressed: event => {
                const back = event.key === Qt.Key_Backtab
                             || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier))
                if (!back)
                    return
                card.forceActiveFocus(Qt.BacktabFocusReason)
                event.accepted = true
            }
            Accessible.name: Localizer.L("a11y.reveal")
            Accessible.description: card.label
            contentItem: Icon {
                name: "magnifyingglass"
                size: Theme.body + 3
                color: Theme.current.textTertiary
                opacity: revealButton.hovered || revealButton.activeFocus ? 1 : 0.8
            }
            FocusRing {
                target: revealButton
                radius: 8
            }
            onClicked: card.reveal()
        }
        SecondaryButton {
            id: removeButton
            objectName: "removeButton"
            Layout.alignment: Qt.AlignVCenter
            text: Localizer.L("startup.remove")
            // What it removes, and where it goes.
            Accessible.description: Localizer.format("startup.remove.spoken", [card.label])
            focusPolicy: card.current || activeFocus ? Qt.TabFocus : Qt.NoFocus
            onClicked: card.remove()
        }
    }
}
