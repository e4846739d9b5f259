pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// One application: tick, icon, name with its identifier line, total size and
// a chevron that opens its leftovers, each with its own tick. The card
// changes nothing itself; every click is a signal to the screen.
Item {
    id: card
    property string title
    property string identifierText
    // What a screen reader hears besides the name: size, support files and
    // how many are ticked.
    property string spokenText
    property double bytes: 0
    property bool selected: false
    property bool expanded: false
    // [{ leftoverId, kindKey, symbol, fileName, size, isSelected, spoken }]
    property var leftoverRows: []
    property string iconFile
    property string iconTheme
    property color tint: Theme.current.magenta
    signal toggled()
    signal expandToggled()
    signal leftoverToggled(string leftoverId)

    readonly property var blankRow: ({ leftoverId: "", kindKey: "leftover.other", symbol: "doc", fileName: "",
                                       size: 0, isSelected: false, spoken: "" })
    readonly property bool showsLeftovers: expanded && leftoverRows.length > 0

    // From the keyboard, while this is the list's current card: a cursor
    // over the header (-1) and the open leftovers. Up/Down move it inside the
    // card before the list moves on; Space ticks what it is on; Right/Left
    // open and close the leftovers.
    // The row under the cursor takes the keyboard, so a screen reader
    // follows it and hears its tick change; keys it leaves come back here.
    property int keyCursor: -1
    readonly property bool keyFocused: ListView.isCurrentItem && ListView.view !== null && ListView.view.activeFocus
    onKeyFocusedChanged: keyCursor = -1
    onShowsLeftoversChanged: {
        if (!showsLeftovers)
            keyCursor = -1
    }
    onKeyCursorChanged: {
        if (!keyFocused)
            return
        const row = keyCursor >= 0 ? leftoverRepeater.itemAt(keyCursor) : null
        if (row)
            row.forceActiveFocus(Qt.TabFocusReason)
        else
            card.forceActiveFocus(Qt.TabFocusReason)
    }
    // Opened or closed from the keyboard: said where the keys stay.
    onExpandedChanged: {
        if (!keyFocused)
            return
        const ticked = leftoverRows.filter(row => row.isSelected).length
        opened.say(expanded ? Localizer.format("uninst.card.opened", [title, leftoverRows.length, ticked])
                            : Localizer.format("uninst.card.closed", [title]))
    }
    Announcement {
        id: opened
        objectName: "cardAnnouncement"
    }
    // A tick of the application sets its support rows too: what it changed
    // besides the application's own tick is said.
    function tick() {
        const before = leftoverRows.map(row => row.isSelected)
        card.toggled()
        const changed = leftoverRows.filter((row, i) => i < before.length && row.isSelected !== before[i])
        const ticked = changed.filter(row => row.isSelected).length
        const unticked = changed.length - ticked
        const said = []
        if (ticked > 0)
            said.push(Localizer.format(Localizer.countedKey("uninst.tick.alsoTicked", ticked), [ticked]))
        if (unticked > 0)
            said.push(Localizer.format(Localizer.countedKey("uninst.tick.alsoUnticked", unticked), [unticked]))
        if (said.length > 0)
            opened.say(said.join(". "))
    }
    Keys.onUpPressed: event => {
        event.accepted = keyCursor >= 0
        if (event.accepted)
            keyCursor -= 1
    }
    Keys.onDownPressed: event => {
        event.accepted = showsLeftovers && keyCursor < leftoverRows.length - 1
        if (event.accepted)
            keyCursor += 1
    }
    Keys.onSpacePressed: {
        if (keyCursor < 0)
            card.tick()
        else
            card.leftoverToggled(leftoverRows[keyCursor].leftoverId)
    }
    Keys.onRightPressed: {
        if (!expanded && leftoverRows.length > 0)
            card.expandToggled()
    }
    Keys.onLeftPressed: {
        if (expanded)
            card.expandToggled()
    }
    Keys.onReturnPressed: {
        if (leftoverRows.length > 0)
            card.expandToggled()
    }

    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.description: spokenText + "\n" + Localizer.L("uninst.hint")
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.focusable: true
    Accessible.onToggleAction: card.tick()

    FocusRing {
        target: card.ListView.view
        when: card.ListView.isCurrentItem && card.keyCursor < 0
        radius: 20
    }

    implicitHeight: 20 + header.height + (showsLeftovers ? 25 + leftoverColumn.height : 0) + 20

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: card.selected ? Theme.withAlpha(card.tint, 0.10)
                             : hover.hovered ? Qt.rgba(1, 1, 1, 0.04) : "transparent"
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }
    CardBackground {
        anchors.fill: parent
        padding: 20
        cornerRadius: 18
    }
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: "transparent"
        border.width: 1.5
        border.color: card.selected ? Theme.withAlpha(card.tint, 0.9) : "transparent"
        Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }
    HoverHandler { id: hover }

    Item {
        id: header
        objectName: "appCardHeader"
        x: 20
        y: 20
        width: card.width - 40
        height: 40
        // Everything but the chevron selects.
        Item {
            width: parent.width - 30
            height: parent.height
            TapHandler { onTapped: card.tick() }
        }

        Row {
            anchors.fill: parent
            spacing: 14
            SelectionCircle {
                anchors.verticalCenter: parent.verticalCenter
                selection: card.selected ? "all" : "none"
                color: card.tint
                size: 22
            }
            Item {
                width: 40
                height: 40
                AppIcon {
                    id: icon
                    anchors.fill: parent
                    path: card.iconFile
                    themeName: card.iconTheme
                }
                Icon {
                    anchors.centerIn: parent
                    visible: !icon.hasImage
                    name: "app"
                    size: 32
                    color: Theme.current.textSecondary
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: header.width - 22 - 40 - sizeText.implicitWidth - 30 - 5 * 14
                spacing: 2
                Text {
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.current.textPrimary
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    text: card.identifierText
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.caption
                }
            }
            Text {
                id: sizeText
                anchors.verticalCenter: parent.verticalCenter
                text: Localizer.formatBytes(card.bytes)
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
            }
            DisclosureChevron {
                objectName: "appCardChevron"
                anchors.verticalCenter: parent.verticalCenter
                isExpanded: card.expanded
                disabled: card.leftoverRows.length === 0
                label: card.title
                onToggle: card.expandToggled()
            }
        }
    }

    Rectangle {
        visible: card.showsLeftovers
        x: 20
        y: header.y + header.height + 12
        width: card.width - 40
        height: 1
        color: Qt.rgba(1, 1, 1, 0.06)
    }
    Column {
        id: leftoverColumn
        visible: card.showsLeftovers
        x: 20
        y: header.y + header.height + 25
        width: card.width - 40
        spacing: 8
        // By count, so a tick changes a row in place rather than making
        // new ones (the one with the keys stays).
        Repeater {
            id: leftoverRepeater
            model: card.showsLeftovers ? card.leftoverRows.length : 0
            delegate: Item {
                id: leftoverRow
                // A row can outlive its entry for a moment when the list shrinks.
                readonly property var modelData: card.leftoverRows[leftoverRow.index] ?? card.blankRow
                objectName: "leftoverRow"
                width: leftoverColumn.width
                height: 20
                required property int index
                Accessible.role: Accessible.ListItem
                Accessible.name: leftoverRow.modelData.fileName
                Accessible.description: leftoverRow.modelData.spoken
                Accessible.checkable: true
                Accessible.checked: leftoverRow.modelData.isSelected
                Accessible.focusable: true
                Accessible.onToggleAction: card.leftoverToggled(leftoverRow.modelData.leftoverId)
                FocusRing {
                    target: card.ListView.view
                    when: card.keyFocused && card.keyCursor === leftoverRow.index
                    gap: 2
                    radius: 6
                }
                TapHandler { onTapped: card.leftoverToggled(leftoverRow.modelData.leftoverId) }
                Row {
                    anchors.fill: parent
                    spacing: 12
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: leftoverRow.modelData.isSelected ? "checkmark.circle.fill" : "circle"
                        size: 15
                        color: leftoverRow.modelData.isSelected ? card.tint : Theme.current.textTertiary
                    }
                    Item {
                        width: 18
                        height: parent.height
                        Icon {
                            anchors.centerIn: parent
                            name: leftoverRow.modelData.symbol
                            size: 12
                            color: Theme.current.textSecondary
                        }
                    }
                    Text {
                        id: kindText
                        anchors.verticalCenter: parent.verticalCenter
                        text: Localizer.L(leftoverRow.modelData.kindKey)
                        textFormat: Text.PlainText
                        color: Theme.current.textSecondary
                        font.pixelSize: Theme.caption
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: leftoverRow.width - 15 - 18 - kindText.implicitWidth - leftoverSize.implicitWidth - 4 * 12 - 12
                        text: leftoverRow.modelData.fileName
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        color: Theme.current.textTertiary
                        font.pixelSize: Theme.caption
                    }
                    Text {
                        id: leftoverSize
                        anchors.verticalCenter: parent.verticalCenter
                        text: leftoverRow.modelData.sizeText
                        textFormat: Text.PlainText
                        color: Theme.current.textTertiary
                        font.pixelSize: Theme.caption
                        font.weight: Font.Medium
                    }
                }
            }
        }
    }
}
