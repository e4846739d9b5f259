import QtQuick
import QtQuick.Layouts
import Nimbral

// The accessory component reaches the screen by its id, which the linter
// cannot follow into components that the header instantiates.
// qmllint disable unqualified

// Which of a folder's direct children take its space: a path bar with the way
// up, then one proportional bar of the largest children and a row for each of
// the first forty. Reads only; nothing here deletes.
ScreenScaffold {
    id: screen
    property DiskMapModel vm: DiskMapModel {}
    property color tint: Theme.lime
    // Taken from the palette in force when the screen is made.
    readonly property var swatches: [Theme.current.accent, Theme.current.accent2, Theme.current.magenta,
                                    Theme.lime, Theme.orange, Theme.teal, Theme.indigo, Theme.warning]

    title: Localizer.L("map.title")
    subtitle: vm.didScan
              ? Localizer.format(Localizer.countedKey("map.subtitle.scanned", vm.nodeCount), [Localizer.formatBytes(vm.total), vm.nodeCount, vm.rootName])
              : Localizer.L("map.subtitle")
    trailing: chooseButton

    Component {
        id: chooseButton
        SecondaryButton {
            id: chooseFolderButton
            objectName: "chooseFolderButton"
            text: Localizer.L("map.chooseFolder")
            symbol: "folder"
            onClicked: folderChooser.open(chooseFolderButton)
        }
    }

    // A finished map is said once. Keys that wait on the list, or were on a
    // control the map took away (the scan button, Up at home), go on at its
    // first row, which reads the map as they arrive (a separate notification
    // would race the row's focus in a screen reader); keys on a control that
    // stays (Up, the folder button after a choice) hear it where they are.
    subtitleHeard: vm.didScan && vm.nodeCount > 0
    // Where the keys were as the map finished: they follow it to its rows.
    property bool keysFollow: false
    // The first row told the map before the keys reach it (the list may
    // step onto it before the map is said).
    property Item toldRow: null
    Announcement {
        id: mapSaid
        objectName: "mapSaid"
    }
    Connections {
        target: screen.vm
        function onIsScanningChanged() {
            if (screen.vm.isScanning) {
                mapRows.currentIndex = 0
                return
            }
            screen.backAtLeftFolder()
            screen.toldRow = null
            // The scan button shows again for a moment, until the map does.
            screen.keysFollow = mapRows.activeFocus || mapRows.rowsFocused
                                || (InputModality.keyboard && (scanButton.activeFocus || !ScreenReader.liveKeys(screen)))
            sayMap.restart()
        }
    }
    function tellRow(index, row) {
        if (screen.keysFollow && index === mapRows.currentIndex) {
            // The screen's headings before its first row: the map.
            ScreenReader.handOn(screen, row)
            screen.toldRow = row
        }
    }
    Timer {
        id: sayMap
        interval: 0
        onTriggered: {
            const follow = screen.keysFollow
            screen.keysFollow = false
            if (!screen.vm.didScan || screen.vm.isScanning)
                return
            const empty = screen.vm.nodeCount === 0
            const next = !follow ? null : !empty ? mapRepeater.itemAt(mapRows.currentIndex)
                                                 : upButton.visible ? upButton : screen.trailingItem
            if (next) {
                if (next !== screen.toldRow)
                    ScreenReader.handOn(empty ? emptyState : screen, next)
                next.forceActiveFocus(Qt.TabFocusReason)
                return
            }
            mapSaid.say(!empty ? screen.subtitle : Localizer.L("map.empty.title") + ". " + Localizer.L("map.empty.message"))
        }
    }
    // The rows go while the next folder is mapped: the keys wait on the list
    // itself, never on a row that went, and go on at the new rows.
    function openFolder(nodeIndex) {
        if (mapRows.rowsFocused)
            mapRows.forceActiveFocus(Qt.OtherFocusReason)
        screen.vm.enter(nodeIndex)
    }
    // The folder Up left: its row is the current one of the map above, as
    // a file manager puts the cursor back on the folder just left.
    property string leftFolder
    function backAtLeftFolder() {
        const left = screen.leftFolder
        screen.leftFolder = ""
        const rows = screen.vm.rows
        for (let i = 0; left.length > 0 && i < rows.length; ++i) {
            if (rows[i].url.toString().replace(/\/+$/, "") !== left)
                continue
            if (i !== mapRows.currentIndex) {
                // A row told the map before it was current reads it no more.
                const told = mapRepeater.itemAt(mapRows.currentIndex)
                if (told)
                    ScreenReader.letGo(told)
                mapRows.currentIndex = i
            }
            return
        }
    }
    function goUp() {
        screen.leftFolder = String(screen.vm.root).replace(/\/+$/, "")
        const hadKeys = upButton.activeFocus || mapRows.rowsFocused
        if (mapRows.rowsFocused)
            mapRows.forceActiveFocus(Qt.OtherFocusReason)
        screen.vm.goUp()
        // Home has no way up: the keys go on at the list.
        if (hadKeys && !upButton.visible)
            mapRows.forceActiveFocus(Qt.OtherFocusReason)
    }

    Column {
        width: parent.width
        spacing: 16

        CardBackground {
            id: pathBar
            objectName: "pathBar"
            width: parent.width
            padding: 12
            // As tall at home as with "Up": nothing below moves on the
            // first step into a folder.
            height: Math.max(pathRow.implicitHeight, upButton.implicitHeight) + 2 * padding
            RowLayout {
                id: pathRow
                width: pathBar.width - 2 * pathBar.padding
                height: pathBar.height - 2 * pathBar.padding
                spacing: 8
                Icon {
                    name: "folder.fill"
                    size: Theme.body
                    color: screen.tint
                }
                Text {
                    objectName: "rootPath"
                    Layout.fillWidth: true
                    text: screen.vm.rootPath
                    textFormat: Text.PlainText
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.callout
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
                SecondaryButton {
                    id: upButton
                    objectName: "upButton"
                    visible: !screen.vm.isAtHome
                    text: Localizer.L("map.up")
                    symbol: "arrow.up"
                    onClicked: screen.goUp()
                }
            }
        }

        // Why the chooser's last answer was not taken.
        Text {
            id: chooserNote
            objectName: "chooserNote"
            visible: text !== ""
            width: parent.width
            text: screen.vm.chooserNote
            textFormat: Text.PlainText
            color: Theme.warningText
            font.pixelSize: Theme.callout
            wrapMode: Text.Wrap
        }

        // Scanning.
        CardBackground {
            objectName: "scanningCard"
            visible: screen.vm.isScanning
            width: parent.width
            padding: 20
            height: scanningColumn.implicitHeight + 2 * padding + 60
            Column {
                id: scanningColumn
                y: 30
                width: parent.width
                spacing: 12
                ProgressRing {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 120
                    height: 120
                    progress: screen.vm.progress
                    lineWidth: 12
                    colors: [screen.tint, Theme.teal]
                    trackOpacity: 0.08
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.vm.statusText
                    textFormat: Text.PlainText
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.caption
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
            }
        }

        // Not scanned yet.
        Column {
            objectName: "intro"
            visible: !screen.vm.isScanning && !screen.vm.didScan
            width: parent.width
            spacing: 16
            EmptyStateView {
                systemImage: "chart.pie.fill"
                title: Localizer.L("map.intro.title")
                message: Localizer.L("map.intro.message")
            }
            PrimaryButton {
                id: scanButton
                objectName: "scanButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: Localizer.format("map.scan", [screen.vm.rootName])
                symbol: "magnifyingglass"
                gradientColors: [Theme.lime, Theme.teal]
                glow: screen.tint
                onClicked: screen.vm.scan()
            }
        }

        EmptyStateView {
            id: emptyState
            objectName: "emptyState"
            heard: true
            visible: !screen.vm.isScanning && screen.vm.didScan && screen.vm.nodeCount === 0
            systemImage: "questionmark.folder"
            title: Localizer.L("map.empty.title")
            message: Localizer.L("map.empty.message")
        }

        DiskMapBar {
            objectName: "mapBar"
            visible: !screen.vm.isScanning && screen.vm.didScan && screen.vm.nodeCount > 0
            width: parent.width
            segments: visible ? screen.vm.segments : []
            colors: screen.swatches
            onEnterRequested: index => screen.vm.enter(index)
        }

        // The rows stop at forty: say what the list leaves out.
        Text {
            objectName: "cappedNote"
            visible: !screen.vm.isScanning && screen.vm.didScan && screen.vm.leftOutCount > 0
            width: parent.width
            text: visible ? Localizer.format(Localizer.countedKey("map.capped", screen.vm.leftOutCount),
                                             [screen.vm.rows.length, screen.vm.nodeCount, screen.vm.leftOutCount,
                                              Localizer.formatBytes(screen.vm.leftOutBytes)]) : ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.current.textSecondary
            font.pixelSize: Theme.callout
        }

        // Enter or Right opens a folder (Left goes up), Enter on a file
        // shows it in the file manager.
        KeyboardColumn {
            id: mapRows
            objectName: "mapRows"
            width: parent.width
            spacing: 16
            accessibleName: Localizer.L("map.title")
            count: mapRepeater.count
            rows: mapRepeater
            onActivateRequested: index => {
                const row = screen.vm.rows[index]
                if (row.isDirectory)
                    screen.openFolder(row.index)
                else
                    FileManager.reveal(row.url)
            }
            onOpenRequested: (index, open) => {
                if (open && screen.vm.rows[index].isDirectory)
                    screen.openFolder(screen.vm.rows[index].index)
                else if (!open && !screen.vm.isAtHome)
                    screen.goUp()
            }
            Repeater {
                id: mapRepeater
                model: !screen.vm.isScanning && screen.vm.didScan ? screen.vm.rows : []
                onItemAdded: (index, item) => screen.tellRow(index, item)
                delegate: DiskMapRow {
                    required property var modelData
                    required property int index
                    objectName: "mapRow"
                    isCurrent: index === mapRows.currentIndex
                    width: screen.width - 64
                    name: modelData.name
                    itemUrl: modelData.url
                    sizeText: modelData.sizeText
                    isDirectory: modelData.isDirectory
                    swatch: screen.swatches[modelData.index % screen.swatches.length]
                    tint: screen.tint
                    onEnterRequested: screen.openFolder(modelData.index)
                }
            }
        }
    }

    FileChooser {
        id: folderChooser
        folders: true
        title: Localizer.L("map.chooseFolder.title")
        acceptLabel: Localizer.L("map.chooser.choose")
        currentFolder: screen.vm.root
        // A cancelled choice maps the same folder again; so does an answer
        // that has gone since the chooser listed it, which is refused.
        onAccepted: urls => {
            const taken = screen.vm.chooseRoot(urls[0])
            screen.vm.scan()
            if (!taken)
                ScreenReader.handOn(chooserNote, screen.trailingItem)
        }
        onRejected: screen.vm.scan()
    }
}
