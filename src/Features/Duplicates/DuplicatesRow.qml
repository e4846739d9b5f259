import QtQuick
import QtQuick.Controls.Basic
import Nimbral

// One row of a duplicate group's card in the long list: the group's header
// (badge, first name, copies, reclaimable size, chevron) or one copy (mark,
// keep pill, folder, reveal). Each row draws its own slice of the card, so a
// card of any length costs only the rows on screen.
Item {
    id: row
    // The model's row: a delegate passes its `model`.
    property var entry: null
    property color tint: Theme.teal
    readonly property string kind: entry && entry.kind !== undefined ? entry.kind : ""
    readonly property string groupId: entry && entry.groupId !== undefined ? entry.groupId : ""
    readonly property string fileId: entry && entry.fileId !== undefined ? entry.fileId : ""
    readonly property string title: entry && entry.title !== undefined ? entry.title : ""
    readonly property string caption: entry && entry.caption !== undefined ? entry.caption : ""
    readonly property string wastedText: entry && entry.wastedText !== undefined ? entry.wastedText : ""
    readonly property string folder: entry && entry.folder !== undefined ? entry.folder : ""
    readonly property string spoken: entry && entry.spoken !== undefined ? entry.spoken : ""
    readonly property url fileUrl: entry && entry.url !== undefined ? entry.url : ""
    readonly property bool selected: entry && entry.selected !== undefined ? entry.selected : false
    readonly property bool keep: entry && entry.keep !== undefined ? entry.keep : false
    readonly property bool failed: entry && entry.failed !== undefined ? entry.failed : false
    readonly property string failure: entry && entry.failure !== undefined ? entry.failure : ""
    readonly property bool expanded: entry && entry.expanded !== undefined ? entry.expanded : false
    readonly property bool last: entry && entry.last !== undefined ? entry.last : false

    signal toggleExpanded(string groupId)
    signal toggleFile(string groupId, string fileId)

    readonly property bool isHeader: kind === "header"
    readonly property bool isFile: kind === "file"
    readonly property real gap: 14
    readonly property real fileLineHeight: 22
    readonly property real cardHeight: isHeader ? 20 + 40 + (expanded ? 25 : 20)
                                                : 3 + fileLineHeight + 3 + (last ? 20 : 8)

    width: ListView.view ? ListView.view.width : 600
    height: cardHeight + (last ? gap : 0)

    // From the keyboard, while this is the list's current row: Space picks
    // a copy, Right/Left open and close a group, Enter opens a group or
    // shows a copy in the file manager.
    function keyOpen(open) {
        if (isHeader && expanded !== open)
            toggleExpanded(groupId)
    }
    Keys.onSpacePressed: event => {
        event.accepted = isFile
        if (isFile)
            toggleFile(groupId, fileId)
    }
    Keys.onRightPressed: event => { event.accepted = isHeader; keyOpen(true) }
    Keys.onLeftPressed: event => { event.accepted = isHeader; keyOpen(false) }
    Keys.onReturnPressed: keyEnter()
    Keys.onEnterPressed: keyEnter()
    function keyEnter() {
        if (isHeader)
            keyOpen(!expanded)
        else if (isFile)
            FileManager.reveal(fileUrl)
    }

    Accessible.role: Accessible.ListItem
    // A copy by its name, where it lies and whether it goes.
    Accessible.name: title
    Accessible.description: isHeader ? caption + ", " + wastedText
                                     : spoken + (failure.length > 0 ? "\n" + failure : "")
    Accessible.checkable: isFile
    Accessible.checked: isFile && selected
    Accessible.focusable: true
    Accessible.onToggleAction: {
        if (row.isFile)
            row.toggleFile(row.groupId, row.fileId)
    }

    FocusRing {
        anchors.fill: undefined
        x: 4
        y: row.isHeader ? 4 : 0
        width: parent.width - 8
        height: row.cardHeight - (row.isHeader ? 4 : 0) - (row.last ? 4 : 0)
        radius: 14
        target: row.ListView.view
        when: row.ListView.isCurrentItem && (row.ListView.view as KeyboardListView)?.rowsFocused === true
    }

    // The card's surface and outline, cut to this row's slice.
    Item {
        width: parent.width
        height: row.cardHeight
        clip: true
        Rectangle {
            readonly property real over: 40
            y: row.isHeader ? 0 : -over
            width: parent.width
            height: row.cardHeight + (row.isHeader ? 0 : over) + (row.last ? 0 : over)
            radius: 18
            color: Theme.current.dark ? Theme.blended(Theme.current.bgBottom, 0.09, "white") : Qt.rgba(1, 1, 1, 0.72)
            border.width: 1
            border.color: Theme.current.cardStroke
        }
    }

    // Header: a tap anywhere on it opens or closes the group.
    Item {
        objectName: "groupHeader"
        visible: row.isHeader
        x: 20
        y: 20
        width: parent.width - 40
        height: 40

        // Everything left of the chevron, which answers taps itself.
        Item {
            width: chevron.x
            height: parent.height
            TapHandler {
                enabled: row.isHeader
                onTapped: row.toggleExpanded(row.groupId)
            }
        }
        Rectangle {
            id: badge
            width: 40
            height: 40
            radius: 10
            color: Theme.withAlpha(row.tint, 0.18)
            Icon {
                anchors.centerIn: parent
                name: "doc.on.doc.fill"
                size: 17
                color: row.tint
            }
        }
        Column {
            x: badge.width + 14
            width: wasted.x - x - 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: row.isHeader ? row.title : ""
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            Text {
                width: parent.width
                text: row.caption
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.caption
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Column {
            id: wasted
            anchors.right: chevron.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                anchors.right: parent.right
                text: row.wastedText
                textFormat: Text.PlainText
                color: Theme.readableColor(row.tint)
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
            }
            Text {
                anchors.right: parent.right
                text: Localizer.L("dup.reclaimable")
                textFormat: Text.PlainText
                color: Theme.current.textTertiary
                font.pixelSize: Theme.caption2
            }
        }
        DisclosureChevron {
            id: chevron
            objectName: "groupChevron"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            isExpanded: row.expanded
            label: row.title
            onToggle: row.toggleExpanded(row.groupId)
        }
        Rectangle {
            visible: row.expanded
            y: parent.height + 12
            width: parent.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.06)
        }
    }

    // One copy: a tap anywhere on it selects or unselects it.
    Item {
        objectName: "fileRow"
        visible: row.isFile
        x: 20
        y: 3
        width: parent.width - 40
        height: row.fileLineHeight

        TapHandler {
            enabled: row.isFile
            onTapped: row.toggleFile(row.groupId, row.fileId)
        }
        Row {
            id: lead
            height: parent.height
            spacing: 12
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: row.selected ? "checkmark.circle.fill" : "circle"
                size: 16
                color: row.selected ? row.tint : Theme.current.textTertiary
            }
            Pill {
                visible: row.keep
                anchors.verticalCenter: parent.verticalCenter
                text: Localizer.L("dup.keep")
                color: Theme.success
            }
            Icon {
                visible: row.failed
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle.fill"
                size: Theme.callout
                color: Theme.warning
            }
            // Why this copy is still here.
            Text {
                id: failureText
                objectName: "failureText"
                visible: row.failed && row.failure.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, row.width * 0.4)
                text: row.failure
                textFormat: Text.PlainText
                color: Theme.readableColor(Theme.warning)
                font.pixelSize: Theme.caption
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                HoverHandler { id: failureHover }
                ToolTip.visible: failureHover.hovered && failureText.truncated
                ToolTip.text: row.failure
            }
        }
        Text {
            x: lead.width + 12
            width: reveal.x - x - 12
            anchors.verticalCenter: parent.verticalCenter
            text: row.isFile ? row.folder : ""
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.pixelSize: Theme.caption
            elide: Text.ElideLeft
            maximumLineCount: 1
        }
        AbstractButton {
            id: reveal
            objectName: "revealButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 26
            implicitHeight: 22
            // The row answers Enter; the button stays out of the Tab order.
            focusPolicy: Qt.NoFocus
            Accessible.name: Localizer.L("a11y.reveal")
            Accessible.description: Localizer.format("a11y.fileIn", [row.title, row.folder])
            contentItem: Icon {
                name: "magnifyingglass"
                size: 14
                color: Theme.current.textTertiary
            }
            onClicked: FileManager.reveal(row.fileUrl)
        }
    }
}
