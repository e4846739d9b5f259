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

    // Opens a section from its row; the keyboard stays on the row. The
    // detail view says each section that opens; the one open already is
    // said here.
    function open(section) {
        if (AppState.section === section)
            again.say(Localizer.L("section." + section))
        else
            AppState.go(section)
    }
    Announcement {
        id: again
        objectName: "sectionOpenAgain"
    }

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
        // The selected section's row, kept in view whatever the window's height.
        property Item selectedRow: null
        function showRow(row) {
            if (!row)
                return
            const top = row.mapToItem(rows, 0, 0).y
            if (top < list.contentY)
                list.contentY = top
            else if (top + row.height > list.contentY + list.height)
                list.contentY = Math.min(top + row.height - list.height, Math.max(0, list.contentHeight - list.height))
        }
        onHeightChanged: list.showRow(list.selectedRow)
        onContentHeightChanged: list.showRow(list.selectedRow)
        anchors.top: header.bottom
        anchors.topMargin: 22 + 4
        anchors.bottom: footer.top
        anchors.bottomMargin: 8 + 4
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentHeight: rows.height

        // One focus stop, on the open section's row: the arrows move the
        // focus over the rows, so a screen reader reads each one; Enter or
        // Space opens the section under it, as in a list. Tab leaves from
        // any row.
        objectName: "sidebarList"
        activeFocusOnTab: true
        property string cursor: AppState.section
        // The list or one of its rows has the keyboard.
        readonly property bool holdsKeys: activeFocus || (Window.activeFocusItem !== null
                                                          && Window.activeFocusItem.objectName.startsWith("sidebarRow-"))
        // Tab lands on the open section's row, so it is what a screen
        // reader names first.
        onActiveFocusChanged: {
            if (activeFocus)
                moveCursor(sidebar.order.indexOf(AppState.section))
        }
        // A section opened some other way (a click, a shortcut) moves it too.
        Connections {
            target: AppState
            function onSectionChanged() { list.cursor = AppState.section }
        }
        signal cursorMoved(string section)
        function moveCursor(index) {
            cursor = sidebar.order[Math.max(0, Math.min(sidebar.order.length - 1, index))]
            cursorMoved(cursor)
        }
        Keys.onUpPressed: moveCursor(sidebar.order.indexOf(cursor) - 1)
        Keys.onDownPressed: moveCursor(sidebar.order.indexOf(cursor) + 1)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Home)
                moveCursor(0)
            else if (event.key === Qt.Key_End)
                moveCursor(sidebar.order.length - 1)
            else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)
                sidebar.open(cursor)
            else if ((event.key === Qt.Key_Backtab
                      || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier))) && !list.activeFocus) {
                // From a row, Shift+Tab leaves the list instead of landing on it.
                const before = list.nextItemInFocusChain(false)
                if (before)
                    before.forceActiveFocus(Qt.BacktabFocusReason)
            } else if (event.key === Qt.Key_Tab && !list.activeFocus) {
                // And Tab goes on past the list, never back to it.
                const after = list.nextItemInFocusChain(true)
                if (after && after !== list)
                    after.forceActiveFocus(Qt.TabFocusReason)
            } else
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
                            id: sectionRow
                            required property var modelData
                            width: group.width
                            sectionId: modelData.id
                            symbol: modelData.symbol
                            tint: modelData.tint
                            isSelected: AppState.section === modelData.id
                            isCursor: list.holdsKeys && list.cursor === modelData.id
                            onIsCursorChanged: {
                                // Keeps the row under the cursor in view.
                                if (isCursor)
                                    list.showRow(sectionRow)
                            }
                            Connections {
                                target: list
                                function onCursorMoved(section) {
                                    if (section === sectionRow.modelData.id)
                                        sectionRow.forceActiveFocus(Qt.OtherFocusReason)
                                }
                            }
                            onActivated: sidebar.open(modelData.id)
                            onIsSelectedChanged: sectionRow.follow()
                            Component.onCompleted: sectionRow.follow()
                            function follow() {
                                if (!sectionRow.isSelected)
                                    return
                                list.selectedRow = sectionRow
                                list.showRow(sectionRow)
                            }
                        }
                    }
                }
            }
        }
    }

    SidebarFooter {
        id: footer
        objectName: "sidebarFooter"
        x: 14
        width: parent.width - 28
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
    }
}
