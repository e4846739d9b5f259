import QtQuick
import Nimbral

// One large file: tick, icon, name and folder, size and a reveal button. A
// tap anywhere on the row flips the tick.
Item {
    id: row
    property string fileName
    property url fileUrl
    property string folder
    property double bytes
    // What choosing it frees, in words.
    property string bytesText
    property bool selected
    property string symbol: "doc"
    property string tone
    property bool showsDivider: true
    signal toggled()

    readonly property color iconColor: {
        switch (tone) {
        case "accent": return Theme.current.accent
        case "accent2": return Theme.current.accent2
        case "success": return Theme.success
        case "warning": return Theme.warning
        default: return Theme.current.textSecondary
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: 1
        radius: 8
        color: row.selected ? Theme.withAlpha(Theme.current.accent, 0.10)
                              : hover.hovered ? Theme.current.overlayWeak : "transparent"
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
    HoverHandler { id: hover }
    TapHandler {
        onTapped: row.toggled()
    }

    // From the keyboard, while this is the list's current row: Space picks
    // the file, Enter shows it in the file manager.
    Keys.onSpacePressed: row.toggled()
    Keys.onReturnPressed: FileManager.reveal(row.fileUrl)
    Keys.onEnterPressed: FileManager.reveal(row.fileUrl)
    Accessible.role: Accessible.ListItem
    Accessible.name: fileName
    // Enter is said, as the row's Show button is out of the Tab order.
    Accessible.description: Localizer.format("large.row.a11y", [bytesText, folder])
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.focusable: true
    Accessible.onToggleAction: row.toggled()
    FocusRing {
        target: row.ListView.view
        when: row.ListView.isCurrentItem && (row.ListView.view as KeyboardListView)?.rowsFocused === true
        gap: 0
        radius: 8
    }

    Row {
        x: 6
        width: row.width - 12
        height: row.height - 1
        spacing: 12

        SelectionCircle {
            anchors.verticalCenter: parent.verticalCenter
            selection: row.selected ? "all" : "none"
            color: Theme.current.accent
            size: 20
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            radius: 8
            color: Theme.withAlpha(row.iconColor, 0.16)
            Icon {
                anchors.centerIn: parent
                name: row.symbol
                size: 14
                color: row.iconColor
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 12 - 20 - 32 - sizeText.implicitWidth - reveal.implicitWidth - 4 * 12 - 12
            spacing: 2
            Text {
                width: parent.width
                text: row.fileName
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.callout
                font.weight: Font.Medium
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            Text {
                width: parent.width
                text: row.folder
                textFormat: Text.PlainText
                color: Theme.current.textTertiary
                font.pixelSize: Theme.caption
                elide: Text.ElideLeft
                maximumLineCount: 1
            }
        }
        Text {
            id: sizeText
            anchors.verticalCenter: parent.verticalCenter
            text: row.bytesText
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.callout
            font.weight: Font.DemiBold
        }
        SecondaryButton {
            id: reveal
            anchors.verticalCenter: parent.verticalCenter
            text: Localizer.L("large.reveal")
            Accessible.description: Localizer.format("a11y.fileIn", [row.fileName, row.folder])
            symbol: "magnifyingglass"
            opacity: hover.hovered ? 1 : 0.55
            // The row answers Enter; the button stays out of the Tab order.
            focusPolicy: Qt.NoFocus
            onClicked: FileManager.reveal(row.fileUrl)
        }
    }
    Rectangle {
        visible: row.showsDivider
        x: 44
        width: row.width - 44
        y: row.height - 1
        height: 1
        color: Qt.rgba(1, 1, 1, 0.04)
    }
}
