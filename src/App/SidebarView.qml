pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// The brand, the five groups of sections and the live footer.
Rectangle {
    id: sidebar
    objectName: "sidebar"
    color: Theme.current.sidebarFill

    readonly property var groups: SectionCatalog.groups()
    // The sections top to bottom, for the keyboard.
    readonly property var order: groups.reduce((ids, group) => ids.concat(group.sections.map(s => s.id)), [])

    Row {
        id: header
        x: 18
        y: 38
        spacing: 11
        AppLogo {
            size: 34
            glow: Theme.brandGlow
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: "Nimbral"
            textFormat: Text.PlainText
            color: Theme.current.textPrimary
            font.family: Theme.roundedFamily
            font.pixelSize: 22
            font.bold: true
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Flickable {
        id: list
        anchors.top: header.bottom
        anchors.topMargin: 22 + 4
        anchors.bottom: footer.top
        anchors.bottomMargin: 8 + 4
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentHeight: rows.height

        // One focus stop: the arrows move a cursor over the rows, Enter or
        // Space opens the section under it, as in a list.
        objectName: "sidebarList"
        activeFocusOnTab: true
        property string cursor: AppState.section
        onActiveFocusChanged: {
            if (activeFocus)
                cursor = AppState.section
        }
        // A section opened some other way (a click, a shortcut) moves it too.
        Connections {
            target: AppState
            function onSectionChanged() { list.cursor = AppState.section }
        }
        function moveCursor(index) {
            cursor = sidebar.order[Math.max(0, Math.min(sidebar.order.length - 1, index))]
        }
        Keys.onUpPressed: moveCursor(sidebar.order.indexOf(cursor) - 1)
        Keys.onDownPressed: moveCursor(sidebar.order.indexOf(cursor) + 1)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Home)
                moveCursor(0)
            else if (event.key === Qt.Key_End)
                moveCursor(sidebar.order.length - 1)
            else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)
                AppState.go(cursor)
            else
                return
            event.accepted = true
        }
        Accessible.role: Accessible.List
        Accessible.name: Localizer.L("a11y.sections")

        Column {
            id: rows
            width: list.width
            spacing: 2

            Repeater {
                model: sidebar.groups
                delegate: Column {
                    id: group
                    required property var modelData
                    width: rows.width
                    spacing: 2

                    Item {
                        width: group.width
                        height: groupTitle.height + 14 + 4
                        Text {
                            id: groupTitle
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                            x: 24
                            y: 14
                            width: parent.width - 48
                            text: Localizer.L(group.modelData.titleKey).toUpperCase()
                            textFormat: Text.PlainText
                            color: Theme.current.textTertiary
                            font.pixelSize: 10
                            font.bold: true
                            font.letterSpacing: 1.1
                        }
                    }
                    Repeater {
                        model: group.modelData.sections
                        delegate: SidebarRow {
                            required property var modelData
                            width: group.width
                            sectionId: modelData.id
                            symbol: modelData.symbol
                            tint: modelData.tint
                            isSelected: AppState.section === modelData.id
                            isCursor: list.activeFocus && list.cursor === modelData.id
                            onIsCursorChanged: {
                                // Keeps the row under the cursor in view.
                                if (isCursor) {
                                    const top = mapToItem(rows, 0, 0).y
                                    if (top < list.contentY)
                                        list.contentY = top
                                    else if (top + height > list.contentY + list.height)
                                        list.contentY = top + height - list.height
                                }
                            }
                            onActivated: AppState.go(modelData.id)
                        }
                    }
                }
            }
        }
    }

    SidebarFooter {
        id: footer
        x: 14
        width: parent.width - 28
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
    }
}
