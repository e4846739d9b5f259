import QtQuick
import Nimbral

// The list's header component reaches the screen by its id, which the linter
// cannot follow into components that the list instantiates.
// qmllint disable unqualified

// Files of identical content under one folder: choose the folder and the
// minimum size, scan, keep one copy of each set and move the others to the
// Trash. The results are one long list of group cards, so only the rows on
// screen exist.
Item {
    id: screen
    property DuplicatesViewModel vm: DuplicatesViewModel {}
    property color tint: Theme.teal

    readonly property var grad: [Theme.teal, Theme.current.accent2]

    PhaseLayer {
        objectName: "idleLayer"
        shown: screen.vm.phaseName === "idle"
        fadeMs: 250
        DuplicatesIntro {
            id: intro
            anchors.fill: parent
            folderPath: screen.vm.scanRootPath
            folderNote: screen.vm.chooserNote
            minSizeMB: screen.vm.minSizeMB
            tint: screen.tint
            onChangeFolder: opener => folderChooser.open(opener)
            onMinSizeMoved: value => screen.vm.minSizeMB = value
            onScanRequested: screen.vm.scan()
        }
    }

    PhaseLayer {
        objectName: "progressLayer"
        shown: screen.vm.phaseName === "scanning" || screen.vm.phaseName === "cleaning"
        fadeMs: 0
        ProgressHero {
            anchors.fill: parent
            progress: screen.vm.progress
            percent: screen.vm.percent
            title: Localizer.L(screen.vm.phaseName === "cleaning" ? "dup.cleaning" : "dup.scanning")
            status: screen.vm.statusText
            ringSize: 200
            percentSize: 42
            spacing: 24
            colors: screen.grad
        }
    }

    PhaseLayer {
        objectName: "doneLayer"
        shown: screen.vm.phaseName === "done"
        DoneHero {
            anchors.fill: parent
            headline: screen.vm.doneHeadline
            detail: screen.vm.removalNote
            failureText: screen.vm.notRemovedCount > 0
                         ? Localizer.format(Localizer.countedKey("dup.done.notRemoved", screen.vm.notRemovedCount), [screen.vm.notRemovedCount]) : ""
            reviewText: screen.vm.notRemovedCount > 0 && screen.vm.groupCount > 0 ? Localizer.L("dup.done.review") : ""
            buttonText: Localizer.L("reclaim.scanAgain")
            symbolSize: 92
            spacing: 22
            onAgain: screen.vm.reset()
            onReview: screen.vm.showRemaining()
        }
    }

    PhaseLayer {
        objectName: "resultsLayer"
        shown: screen.vm.phaseName === "results"
        fadeMs: 300

        ScreenHeader {
            id: resultsHeader
            width: parent.width
            height: implicitHeight
            title: Localizer.L("dup.title")
            subtitle: screen.vm.groupCount === 0
                      ? Localizer.L("dup.subtitle.none")
                      : Localizer.format(Localizer.countedKey("dup.subtitle", screen.vm.groupCount), [Localizer.formatBytes(screen.vm.totalWasted), screen.vm.groupCount])
            trailingContent: PrimaryButton {
                objectName: "removeButton"
                text: Localizer.format("dup.remove", [Localizer.formatBytes(screen.vm.selectedBytes)])
                // Where the copies go, heard before the choice each time.
                Accessible.description: Localizer.L("dup.remove.spoken")
                symbol: "trash"
                gradientColors: screen.grad
                glow: Theme.teal
                enabled: screen.vm.selectedBytes > 0
                opacity: enabled ? 1 : 0.5
                onClicked: screen.vm.clean()
            }
        }

        EmptyStateView {
            objectName: "emptyState"
            anchors.top: resultsHeader.bottom
            x: 32
            width: parent.width - 64
            visible: screen.vm.groupCount === 0
            systemImage: "checkmark.seal.fill"
            title: Localizer.L("dup.empty.title")
            message: Localizer.format("dup.empty.message", [screen.vm.scanRootName])
        }

        KeyboardListView {
            id: list
            objectName: "groupList"
            accessibleName: Localizer.L("section.duplicates")
            anchors.top: resultsHeader.bottom
            anchors.bottom: parent.bottom
            x: 32
            width: parent.width - 64
            visible: screen.vm.groupCount > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            bottomMargin: 36
            model: screen.vm.rows
            header: Item {
                width: list.width
                height: summary.height + 14 + (cappedNote.visible ? cappedNote.height + 12 : 0)
                CardBackground {
                    id: summary
                    objectName: "summaryCard"
                    width: parent.width
                    height: 20 + Math.max(selectedColumn.implicitHeight, keepOne.implicitHeight) + 20
                    Column {
                        id: selectedColumn
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Accessible.role: Accessible.StaticText
                        Accessible.name: Localizer.format("a11y.figure", [Localizer.L("reclaim.selected"),
                                                                          Localizer.formatBytes(screen.vm.selectedBytes)])
                        Text {
                            text: Localizer.L("reclaim.selected")
                            textFormat: Text.PlainText
                            color: Theme.current.textSecondary
                            font.pixelSize: Theme.caption
                        }
                        Text {
                            objectName: "selectedBytesText"
                            text: Localizer.formatBytes(screen.vm.selectedBytes)
                            textFormat: Text.PlainText
                            color: Theme.current.textPrimary
                            font.family: Theme.roundedFamily
                            font.pixelSize: 28
                            font.bold: true
                        }
                    }
                    SecondaryButton {
                        id: keepOne
                        objectName: "keepOneButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: Localizer.L("dup.keepOne")
                        onClicked: screen.vm.autoSelectKeepingOne()
                    }
                }
                // The list holds the largest groups only: say how many
                // there are, and their waste, in all.
                Text {
                    id: cappedNote
                    objectName: "cappedNote"
                    anchors.top: summary.bottom
                    anchors.topMargin: 12
                    x: 4
                    width: parent.width - 8
                    visible: screen.vm.foundGroupCount > screen.vm.groupCount
                    text: visible ? Localizer.format("dup.capped", [screen.vm.groupCount, screen.vm.foundGroupCount,
                                                                    Localizer.formatBytes(screen.vm.foundWasted)]) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.callout
                }
            }
            delegate: DuplicatesRow {
                required property var model
                entry: model
                tint: screen.tint
                onToggleExpanded: groupId => screen.vm.toggleExpanded(groupId)
                onToggleFile: (groupId, fileId) => screen.vm.toggleFile(groupId, fileId)
            }
        }
    }

    FileChooser {
        id: folderChooser
        folders: true
        title: Localizer.L("dup.chooseFolder.title")
        acceptLabel: Localizer.L("dup.chooser.choose")
        currentFolder: screen.vm.scanRoot
        // An answer that has gone since the chooser listed it is refused,
        // and the folder shown before stays.
        onAccepted: urls => {
            if (!screen.vm.chooseScanRoot(urls[0]))
                intro.sayFolderNote()
        }
    }
}
