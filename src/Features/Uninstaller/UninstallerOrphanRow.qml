import QtQuick
import Nimbral

// One orphaned support item: tick, kind badge, name and kind, size and a
// button that shows it in the file manager. A click anywhere else flips the
// tick.
Item {
    id: row
    property string title
    property url fileUrl
    property string kindText
    property string kindSymbol: "doc.fill"
    property double bytes: 0
    // What choosing it frees, in words.
    property string bytesText
    property bool selected: false
    property color tint: Theme.current.magenta
    signal toggled()

    implicitHeight: 8 + 6 + 32 + 6 + 8

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: row.selected ? Theme.withAlpha(row.tint, 0.10)
                            : hover.hovered ? Qt.rgba(1, 1, 1, 0.04) : "transparent"
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }
    CardBackground {
        anchors.fill: parent
        padding: 8
        cornerRadius: 18
    }
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: "transparent"
        border.width: 1.5
        border.color: row.selected ? Theme.withAlpha(row.tint, 0.9) : "transparent"
        Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }
    HoverHandler { id: hover }

    // From the keyboard, while this is the list's current row: Space ticks
    // it, Enter shows it in the file manager.
    Keys.onSpacePressed: row.toggled()
    Keys.onReturnPressed: FileManager.reveal(row.fileUrl)
    Keys.onEnterPressed: FileManager.reveal(row.fileUrl)
    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.description: Localizer.format("a11y.figure", [kindText, bytesText])
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.focusable: true
    Accessible.onToggleAction: row.toggled()
    FocusRing {
        target: row.ListView.view
        when: row.ListView.isCurrentItem
        radius: 16
    }

    // Everything but the reveal button selects.
    Item {
        width: row.width - 16 - 26
        height: row.height
        TapHandler { onTapped: row.toggled() }
    }

    Row {
        x: 16
        y: 14
        width: row.width - 32
        height: 32
        spacing: 12
        SelectionCircle {
            anchors.verticalCenter: parent.verticalCenter
            selection: row.selected ? "all" : "none"
            color: row.tint
            size: 20
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            radius: 8
            color: Theme.withAlpha(row.tint, 0.16)
            Icon {
                anchors.centerIn: parent
                name: row.kindSymbol
                size: 13
                color: row.tint
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 32 - 20 - 32 - sizeText.implicitWidth - reveal.width - 5 * 12
            spacing: 2
            Text {
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                color: Theme.current.textPrimary
                font.pixelSize: Theme.callout
                font.weight: Font.Medium
            }
            Text {
                width: parent.width
                text: row.kindText
                textFormat: Text.PlainText
                color: Theme.current.textTertiary
                font.pixelSize: Theme.caption
            }
        }
        Text {
            id: sizeText
            anchors.verticalCenter: parent.verticalCenter
            text: row.bytesText
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.pixelSize: Theme.callout
            font.weight: Font.DemiBold
        }
        Item {
            id: reveal
            objectName: "revealButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 26
            height: 26
            Icon {
                anchors.centerIn: parent
                name: "magnifyingglass"
                size: 14
                color: revealHover.hovered ? Theme.current.textSecondary : Theme.current.textTertiary
            }
            HoverHandler { id: revealHover }
            TapHandler { onTapped: FileManager.reveal(row.fileUrl) }
            Accessible.role: Accessible.Button
            Accessible.name: Localizer.L("a11y.reveal")
            Accessible.description: Localizer.format("a11y.figure", [row.title, row.kindText])
            Accessible.onPressAction: FileManager.reveal(row.fileUrl)
        }
    }
}
