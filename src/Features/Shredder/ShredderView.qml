import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbral

// The list's header and rows reach the screen by its id, which the linter
// cannot follow into components that the list instantiates.
// qmllint disable unqualified

// Pick files and folders, confirm, and watch them being overwritten and
// deleted; whatever could not be shredded stays listed with the reason. The
// body is the list itself, so only the rows on screen exist.
Item {
    id: screen
    property ShredderModel vm: ShredderModel {}
    property color tint: Theme.danger
    property bool confirming: false
    readonly property bool listed: !vm.isShredding && vm.count > 0
    readonly property real rowWidth: list.width - 64

    // A chooser that took the keys hands the note on to the opener, which
    // gets them back; one that answered without them (a desktop's chooser
    // with no window of its own) leaves nothing to read it with: it is said.
    function added(note, opener, chooser) {
        if (chooser.tookKeys)
            ScreenReader.handOn(note, opener)
        else
            sayAdded.restart()
    }
    // Once the picks are in the list and its note is written.
    Timer {
        id: sayAdded
        interval: 0
        onTriggered: if (screen.vm.addNote !== "") addedSaid.say(screen.vm.addNote)
    }
    Announcement {
        id: addedSaid
        objectName: "addedSaid"
    }

    ScreenHeader {
        id: header
        width: screen.width
        title: Localizer.L("shred.title")
        subtitle: Localizer.L("shred.subtitle")
    }

    // The shred button sits in the title row, over the header. It is a plain
    // item here rather than the header's trailing component, so it stays
    // bound to this screen; declared before the list, so Tab meets it first.
    PrimaryButton {
        id: shredButton
        objectName: "shredButton"
        x: screen.width - 32 - width
        y: 38
        symbol: "flame.fill"
        text: Localizer.format("shred.cta", [Localizer.formatBytes(screen.vm.totalSize)])
        gradientColors: [Theme.danger, Theme.orange]
        glow: Theme.danger
        // Rows kept only to tell how their shred ended are not picks.
        enabled: screen.vm.pickCount > 0 && !screen.vm.isShredding
        opacity: screen.vm.pickCount === 0 ? 0.5 : 1
        onClicked: screen.confirming = true
    }

    KeyboardListView {
        id: list
        objectName: "shredList"
        accessibleName: Localizer.L("section.shredder")
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        spacing: 14
        model: screen.listed ? screen.vm.fileList : null
        header: Column {
            id: top
            x: 32
            width: screen.rowWidth
            spacing: 14
            bottomPadding: screen.listed ? 14 : 0

            // A shred confirmed from the keys took the shred button (and the
            // keys) away: they go on at Add Files, which reads what the shred
            // did first.
            Connections {
                target: screen.vm
                function onShreddingChanged() {
                    if (!screen.vm.isShredding)
                        handOnSoon.restart()
                }
            }
            Timer {
                id: handOnSoon
                interval: 0
                onTriggered: {
                    const focused = top.Window.activeFocusItem
                    if (!screen.vm.didShred || !InputModality.keyboard || (focused !== null && focused.visible && focused.enabled
                                                    && focused !== top.Window.contentItem))
                        return
                    ScreenReader.handOn(doneState.visible ? doneState : failureBanner, addFilesButton)
                    addFilesButton.forceActiveFocus(Qt.TabFocusReason)
                }
            }

            // The standing warning.
            Rectangle {
                width: parent.width
                height: warningRow.implicitHeight + 28
                radius: 14
                color: Theme.withAlpha(Theme.danger, 0.1)
                border.color: Theme.withAlpha(Theme.danger, 0.3)
                border.width: 1
                RowLayout {
                    id: warningRow
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 12
                    Icon {
                        name: "exclamationmark.triangle.fill"
                        size: 18
                        color: Theme.danger
                    }
                    Text {
                        Layout.fillWidth: true
                        text: Localizer.L("shred.warning")
                        textFormat: Text.PlainText
                        color: Theme.current.textSecondary
                        font.pixelSize: Theme.caption
                        wrapMode: Text.Wrap
                    }
                }
            }

            RowLayout {
                width: parent.width
                SecondaryButton {
                    id: addFilesButton
                    objectName: "addFilesButton"
                    symbol: "plus"
                    text: Localizer.L("shred.addFiles")
                    enabled: !screen.vm.isShredding
                    onClicked: fileChooser.open(addFilesButton)
                }
                SecondaryButton {
                    id: addFolderButton
                    objectName: "addFolderButton"
                    symbol: "folder.fill"
                    text: Localizer.L("shred.addFolder")
                    enabled: !screen.vm.isShredding
                    onClicked: folderChooser.open(addFolderButton)
                }
                Item { Layout.fillWidth: true }
                SecondaryButton {
                    objectName: "clearButton"
                    visible: screen.vm.count > 0
                    text: Localizer.L("shred.clear")
                    enabled: !screen.vm.isShredding
                    onClicked: screen.vm.clear()
                }
            }

            // What a pick added, and why some of it was left out or took the
            // place of listed items.
            Item {
                id: addNoteBox
                visible: addNote.text !== "" && !screen.vm.isShredding
                width: parent.width
                height: addNote.implicitHeight
                Text {
                    id: addNote
                    objectName: "addNote"
                    width: parent.width
                    text: screen.vm.addNote
                    textFormat: Text.PlainText
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.caption
                    wrapMode: Text.Wrap
                }
                // The keyboard goes back to the button that opened the chooser,
                // which reads what was added first. A chooser that never took
                // the keys from this window (a desktop's chooser answering
                // without one) gives the button no focus to read it with:
                // then it is said.
                Connections {
                    target: fileChooser
                    function onAccepted() { screen.added(addNoteBox, addFilesButton, fileChooser) }
                }
                Connections {
                    target: folderChooser
                    function onAccepted() { screen.added(addNoteBox, addFolderButton, folderChooser) }
                }
            }

            // Files an earlier shred left aside that still have no name back.
            Text {
                objectName: "leftBeforeNote"
                visible: text !== "" && !screen.vm.isShredding
                width: parent.width
                text: screen.vm.leftBeforeNote
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.pixelSize: Theme.caption
                wrapMode: Text.Wrap
            }

            // What some items of the last shred could not do.
            Rectangle {
                id: failureBanner
                objectName: "failureBanner"
                visible: screen.vm.didShred && screen.vm.lastFailedCount > 0 && !screen.vm.isShredding
                width: parent.width
                height: visible ? failureText.implicitHeight + 24 : 0
                radius: 14
                color: Theme.withAlpha(Theme.warning, 0.12)
                border.color: Theme.withAlpha(Theme.warning, 0.35)
                Column {
                    id: failureText
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 2
                    Text {
                        objectName: "failureSummary"
                        width: parent.width
                        text: screen.vm.lastFailedText
                        textFormat: Text.PlainText
                        color: Theme.current.textPrimary
                        font.pixelSize: Theme.callout
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "fileTotals"
                        width: parent.width
                        text: screen.vm.lastFilesText
                        textFormat: Text.PlainText
                        color: Theme.current.textSecondary
                        font.pixelSize: Theme.caption
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "stillListed"
                        visible: screen.vm.count > 0
                        width: parent.width
                        text: Localizer.L(Localizer.countedKey("shred.result.listed", screen.vm.count))
                        textFormat: Text.PlainText
                        color: Theme.current.textSecondary
                        font.pixelSize: Theme.caption
                        wrapMode: Text.Wrap
                    }
                    Text {
                        visible: screen.vm.lastShredded > 0
                        width: parent.width
                        text: Localizer.format("shred.result.freed", [Localizer.formatBytes(screen.vm.lastShredded)])
                        textFormat: Text.PlainText
                        color: Theme.current.textSecondary
                        font.pixelSize: Theme.caption
                        wrapMode: Text.Wrap
                    }
                }
            }

            CardBackground {
                width: parent.width
                visible: screen.vm.isShredding
                objectName: "progressCard"
                height: 130 + 14 + statusLine.implicitHeight + 60 + 40
                Column {
                    y: 30
                    width: parent.width
                    spacing: 14
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 130
                        height: 130
                        ProgressRing {
                            anchors.fill: parent
                            progress: screen.vm.progress
                            lineWidth: 12
                            colors: [Theme.danger, Theme.orange]
                            trackOpacity: 0.08
                        }
                        RollingText {
                            objectName: "percentText"
                            anchors.centerIn: parent
                            text: Math.floor(screen.vm.progress * 100) + "%"
                            color: Theme.current.textPrimary
                            font.family: Theme.roundedFamily
                            font.pixelSize: 22
                            font.bold: true
                        }
                    }
                    Text {
                        id: statusLine
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: screen.vm.statusText
                        textFormat: Text.PlainText
                        color: Theme.current.textSecondary
                        font.pixelSize: Theme.callout
                        elide: Text.ElideMiddle
                    }
                }
            }
            OutcomeHeard {
                // Outside the column: it takes no place in it.
                parent: screen
                words: doneState.visible ? doneState.title + "\n" + doneState.message
                       : failureBanner.visible ? screen.vm.lastFailedText : ""
            }
            EmptyStateView {
                id: doneState
                width: parent.width
                visible: !screen.vm.isShredding && screen.vm.count === 0 && screen.vm.didShred
                objectName: "doneState"
                // All clean only when every item went; otherwise what became of the files.
                readonly property bool allShredded: screen.vm.lastFailedCount === 0
                systemImage: allShredded ? "checkmark.shield.fill" : "exclamationmark.triangle.fill"
                title: Localizer.L(allShredded ? "shred.done.title" : "shred.done.partialTitle")
                message: !allShredded
                         ? screen.vm.lastFilesText
                         : screen.vm.lastShredded >= 1
                           ? Localizer.format("shred.done.message", [Localizer.formatBytes(screen.vm.lastShredded)])
                           : Localizer.L("shred.done.generic")
            }
            EmptyStateView {
                width: parent.width
                visible: !screen.vm.isShredding && screen.vm.count === 0 && !screen.vm.didShred
                objectName: "emptyState"
                systemImage: "flame"
                title: Localizer.L("shred.empty.title")
                message: Localizer.L("shred.empty.message")
            }
        }
        delegate: ShredderRow {
            required property int index
            required property string title
            required property string detail
            required property string sizeShown
            required property string outcomeText
            required property bool isFolder
            x: 32
            width: screen.rowWidth
            itemTitle: title
            itemDetail: detail
            sizeText: sizeShown
            failureText: outcomeText
            itemIsFolder: isFolder
            tint: screen.tint
            onRemoveRequested: screen.vm.remove(index)
        }
        footer: Item { width: 1; height: 36 }
    }

    FileChooser {
        id: fileChooser
        multiple: true
        title: Localizer.L("shred.addFiles.title")
        acceptLabel: Localizer.L("shred.chooser.add")
        currentFolder: screen.vm.pickerFolder
        onAccepted: urls => screen.vm.addUrls(urls)
    }

    FileChooser {
        id: folderChooser
        folders: true
        title: Localizer.L("shred.addFolder.title")
        acceptLabel: Localizer.L("shred.chooser.add")
        currentFolder: screen.vm.pickerFolder
        onAccepted: urls => screen.vm.addUrls(urls)
    }

    Dialog {
        id: confirmDialog
        objectName: "confirmDialog"
        width: Math.min(420, screen.width - 64)
        x: (screen.width - width) / 2
        y: Math.max(24, (screen.height - height) / 2)
        modal: true
        focus: true
        visible: screen.confirming
        onClosed: screen.confirming = false
        padding: 22
        background: Rectangle {
            radius: 16
            color: Theme.blended(Theme.current.bgBottom, 0.12, "white")
            border.color: Theme.current.cardStroke
        }
        contentItem: Column {
            spacing: 12
            Text {
                objectName: "confirmQuestion"
                width: confirmDialog.availableWidth
                Accessible.role: Accessible.Heading
                Accessible.name: text
                text: Localizer.format(Localizer.countedKey("shred.confirm.title", screen.vm.pickCount), [screen.vm.pickCount])
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.pixelSize: Theme.headline + 2
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            // What will be destroyed, by name.
            Column {
                objectName: "confirmNames"
                width: confirmDialog.availableWidth
                spacing: 2
                Repeater {
                    model: screen.vm.shredNames
                    Text {
                        required property string modelData
                        width: confirmDialog.availableWidth
                        text: modelData
                        textFormat: Text.PlainText
                        color: Theme.current.textPrimary
                        font.pixelSize: Theme.callout
                        font.weight: Font.Medium
                        elide: Text.ElideMiddle
                    }
                }
                Text {
                    visible: text !== ""
                    width: confirmDialog.availableWidth
                    text: screen.vm.shredMore
                    textFormat: Text.PlainText
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.callout
                }
            }
            Text {
                width: confirmDialog.availableWidth
                text: Localizer.L("shred.confirm.message")
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.callout
                wrapMode: Text.Wrap
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                SecondaryButton {
                    objectName: "cancelShred"
                    // Set again at every opening: the dialog would otherwise
                    // start on whichever button had the keyboard last.
                    focus: screen.confirming
                    text: Localizer.L("action.cancel")
                    onClicked: confirmDialog.close()
                }
                PrimaryButton {
                    objectName: "confirmShred"
                    text: Localizer.L("shred.confirm.button")
                    gradientColors: [Theme.danger, Theme.orange]
                    glow: Theme.danger
                    onClicked: {
                        confirmDialog.close()
                        screen.vm.shred()
                    }
                }
            }
        }
    }
    SheetFocus { popup: confirmDialog }
}
