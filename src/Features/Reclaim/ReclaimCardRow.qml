import QtQuick
import Nimbral

// One row of a group's card in a long list: the header (selection mark, tile,
// title, count, size, chevron), an item, or the closing "n more" line. Each
// row draws its own slice of the card, so a card of any length is as cheap
// as the rows on screen.
Item {
    id: row
    // The model's row: a delegate passes its `model`.
    property var entry: null
    readonly property string kind: entry && entry.kind !== undefined ? entry.kind : ""
    readonly property string groupId: entry && entry.groupId !== undefined ? entry.groupId : ""
    readonly property string itemId: entry && entry.itemId !== undefined ? entry.itemId : ""
    readonly property string title: entry && entry.title !== undefined ? entry.title : ""
    readonly property string detail: entry && entry.detail !== undefined ? entry.detail : ""
    readonly property string sizeText: entry && entry.sizeText !== undefined ? entry.sizeText : ""
    readonly property bool selected: entry && entry.selected !== undefined ? entry.selected : false
    readonly property string selection: entry && entry.selection !== undefined ? entry.selection : ""
    readonly property string symbol: entry && entry.symbol !== undefined ? entry.symbol : ""
    readonly property color tint: entry && entry.tint !== undefined ? entry.tint : "transparent"
    readonly property string caption: entry && entry.caption !== undefined ? entry.caption : ""
    readonly property bool expanded: entry && entry.expanded !== undefined ? entry.expanded : false
    readonly property bool hasItems: entry && entry.hasItems !== undefined ? entry.hasItems : false
    readonly property bool failed: entry && entry.failed !== undefined ? entry.failed : false
    readonly property string failure: entry && entry.failure !== undefined ? entry.failure : ""
    readonly property bool last: entry && entry.last !== undefined ? entry.last : false
    readonly property string place: entry && entry.place !== undefined ? entry.place : ""
    // The size of an item's selection mark (15 in the reclaim screen).
    property real markSize: 15
    // Hover fill of the header: the reclaim screen uses white at 3 %.
    property color hoverColor: Qt.rgba(1, 1, 1, 0.03)

    signal toggleGroup(string groupId)
    signal toggleExpanded(string groupId)
    signal toggleItem(string groupId, string itemId)

    readonly property bool isHeader: kind === "header"
    readonly property bool isItem: kind === "item"
    readonly property real gap: 14
    readonly property real cardHeight: {
        if (isHeader)
            return 20 + 40 + (expanded && hasItems ? 25 : 20)
        if (isItem)
            return itemBody.implicitHeight + 6 + (last ? 20 : 8)
        return moreText.implicitHeight + 2 + (last ? 20 : 8)
    }

    width: ListView.view ? ListView.view.width : 600

    // From the keyboard, while this is the list's current row.
    function keySelect() {
        if (isHeader)
            toggleGroup(groupId)
        else if (isItem)
            toggleItem(groupId, itemId)
    }
    function keyOpen(open) {
        if (isHeader && hasItems && expanded !== open)
            toggleExpanded(groupId)
    }
    Keys.onSpacePressed: keySelect()
    Keys.onRightPressed: event => { event.accepted = isHeader; keyOpen(true) }
    Keys.onLeftPressed: event => { event.accepted = isHeader; keyOpen(false) }
    Keys.onReturnPressed: event => { event.accepted = isHeader; keyOpen(!expanded) }
    Keys.onEnterPressed: event => { event.accepted = isHeader; keyOpen(!expanded) }

    Accessible.role: Accessible.ListItem
    Accessible.name: kind === "more" ? caption : title
    // Items may share a name ("Cookies" of two browsers): their path, shown
    // under the name, tells them apart; where it does not, where they lie.
    // An item a clean left says why with the rest of it.
    Accessible.description: isHeader ? caption + ", " + sizeText
                                     : (isItem ? sizeText + (detail.length > 0 ? ", " + detail : "")
                                                 + (place.length > 0 ? ", " + place : "")
                                                 + (failed && failure.length > 0 ? ", " + failure : "") : "")
    Accessible.checkable: isHeader || isItem
    Accessible.checked: isHeader ? selection === "all" : selected
    Accessible.checkStateMixed: isHeader && selection === "partial"
    Accessible.focusable: true
    Accessible.onToggleAction: keySelect()
    Accessible.onPressAction: keySelect()
    height: cardHeight + (last ? gap : 0)

    // The card's surface and outline, cut to this row's slice.
    Item {
        id: slice
        width: parent.width
        height: row.cardHeight
        clip: true
        Rectangle {
            readonly property real over: 40
            y: row.isHeader ? 0 : -over
            width: parent.width
            height: slice.height + (row.isHeader ? 0 : over) + (row.last ? 0 : over)
            radius: 18
            color: Theme.current.dark ? Theme.blended(Theme.current.bgBottom, 0.09, "white") : Qt.rgba(1, 1, 1, 0.72)
            border.width: row.selection === "all" ? 1.5 : 1
            border.color: row.selection === "all" ? Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.7)
                                                  : Theme.current.cardStroke
            Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
        }
    }

    FocusRing {
        anchors.fill: undefined
        x: 4
        y: row.isHeader ? 4 : 0
        width: parent.width - 8
        height: row.cardHeight - (row.isHeader ? 4 : 0) - (row.last ? 4 : 0)
        radius: 14
        target: row.ListView.view
        when: row.ListView.isCurrentItem
    }

    // Header.
    Item {
        id: header
        visible: row.isHeader
        x: 20
        y: 20
        width: parent.width - 40
        height: 40

        Rectangle {
            anchors.fill: parent
            anchors.margins: -6
            radius: 10
            color: headerHover.hovered ? row.hoverColor : "transparent"
        }
        SelectionCircle {
            id: mark
            anchors.verticalCenter: parent.verticalCenter
            selection: row.selection
            color: row.tint
            size: 22
        }
        Rectangle {
            id: tile
            x: mark.width + 14
            width: 40
            height: 40
            radius: 10
            color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.18)
            Icon {
                anchors.centerIn: parent
                name: row.symbol
                size: 18
                color: row.tint
            }
        }
        Column {
            x: tile.x + tile.width + 14
            width: sizeLabel.x - x - 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
                elide: Text.ElideMiddle
            }
            Text {
                width: parent.width
                text: row.caption
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.caption
                elide: Text.ElideRight
            }
        }
        Text {
            id: sizeLabel
            anchors.right: chevron.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: row.isHeader ? row.sizeText : ""
            textFormat: Text.PlainText
            color: Theme.current.textPrimary
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.body
            font.weight: Font.DemiBold
        }
        HoverHandler { id: headerHover }
        // Everything left of the chevron selects; the chevron only opens.
        Item {
            objectName: "headerTapArea"
            anchors.left: parent.left
            anchors.right: chevron.left
            height: parent.height
            TapHandler { onTapped: row.toggleGroup(row.groupId) }
        }
        DisclosureChevron {
            id: chevron
            objectName: "groupChevron"
            label: row.title
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            isExpanded: row.expanded
            disabled: !row.hasItems
            onToggle: row.toggleExpanded(row.groupId)
        }
        Rectangle {
            visible: row.expanded && row.hasItems
            y: parent.height + 12
            width: parent.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.06)
        }
    }

    // Item.
    Item {
        id: itemBody
        visible: row.isItem
        x: 20
        y: 3
        width: parent.width - 40
        implicitHeight: texts.implicitHeight
        height: implicitHeight

        Icon {
            id: itemMark
            anchors.verticalCenter: parent.verticalCenter
            name: row.selected ? "checkmark.circle.fill" : "circle"
            size: row.markSize
            color: row.selected ? row.tint : Theme.current.textTertiary
        }
        Column {
            id: texts
            x: itemMark.width + 12
            width: itemSize.x - x - 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Row {
                width: parent.width
                spacing: 6
                Icon {
                    id: failedMark
                    visible: row.failed
                    name: "exclamationmark.triangle.fill"
                    size: Theme.callout
                    color: Theme.warning
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    width: parent.width - (row.failed ? failedMark.width + 6 : 0)
                    text: row.title
                    textFormat: Text.PlainText
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.callout
                    elide: Text.ElideMiddle
                }
            }
            Text {
                width: parent.width
                visible: row.detail.length > 0
                text: row.detail
                textFormat: Text.PlainText
                color: Theme.current.textTertiary
                font.pixelSize: Theme.caption2
                elide: Text.ElideMiddle
            }
            Text {
                objectName: "failureReason"
                width: parent.width
                visible: row.failed && row.failure.length > 0
                text: row.failure
                textFormat: Text.PlainText
                color: Theme.warningText
                font.pixelSize: Theme.caption2
                elide: Text.ElideRight
            }
        }
        Text {
            id: itemSize
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.isItem ? row.sizeText : ""
            textFormat: Text.PlainText
            color: Theme.current.textTertiary
            font.pixelSize: Theme.caption
            font.weight: Font.Medium
        }
        TapHandler {
            enabled: row.isItem
            onTapped: row.toggleItem(row.groupId, row.itemId)
        }
    }

    // The closing line of a long card.
    Text {
        id: moreText
        visible: row.kind === "more"
        x: 20
        y: 2
        width: parent.width - 40
        text: visible ? row.caption : ""
        textFormat: Text.PlainText
        color: Theme.current.textTertiary
        font.pixelSize: Theme.caption
    }
}
