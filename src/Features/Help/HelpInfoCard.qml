import QtQuick
import Nimbral

// A titled block of help text with its symbol.
CardBackground {
    id: card
    property string symbol
    property color tint
    property string title
    property string body

    height: column.implicitHeight + 40
    // A Tab stop, so the keyboard reaches (and scrolls to) every card.
    activeFocusOnTab: true
    Accessible.role: Accessible.Grouping
    Accessible.name: title
    FocusRing {
        // On the card itself: its content area sizes the card.
        parent: card
        target: card
        gap: -3
        radius: card.cornerRadius - 3
    }

    Column {
        id: column
        width: parent.width
        spacing: 8
        Row {
            spacing: 8
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: card.symbol
                size: 14
                color: card.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: card.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
        Text {
            width: parent.width
            text: card.body
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.pixelSize: Theme.callout
            wrapMode: Text.Wrap
        }
    }
}
