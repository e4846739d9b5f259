pragma ComponentBehavior: Bound

import QtQuick
import Nimbral

// Smart Cleanup: the invitation to scan, the progress of a scan or clean,
// the found junk as one card per category under a summary with the
// proportion bar, and what the clean freed. All state is the view model's.
Item {
    id: screen
    objectName: "cleanupView"
    property CleanupViewModel vm: CleanupViewModel {}

    readonly property var grad: [Theme.current.accent, Theme.current.magenta, Theme.current.accent2]

    // The totals go to the application state from now on.
    Component.onCompleted: screen.vm.appState = AppState

    PhaseLayer {
        shown: screen.vm.phaseName === "idle"
        fadeMs: 250
        IdleHero {
            anchors.fill: parent
            ring: true
            symbol: "sparkles"
            title: Localizer.L("cleanup.hero.title")
            detail: Localizer.L("cleanup.hero.detail")
            buttonText: Localizer.L("dash.smartScan")
            onStart: screen.vm.scan()
        }
    }

    PhaseLayer {
        shown: screen.vm.phaseName === "scanning" || screen.vm.phaseName === "cleaning"
        fadeMs: 0
        ProgressHero {
            anchors.fill: parent
            progress: screen.vm.progress
            percent: screen.vm.percent
            title: Localizer.L(screen.vm.phaseName === "cleaning" ? "cleanup.cleaning" : "cleanup.scanning")
            status: screen.vm.statusText
        }
    }

    PhaseLayer {
        shown: screen.vm.phaseName === "done"
        DoneHero {
            anchors.fill: parent
            headline: screen.vm.doneHeadline
            // Where the removed items went: the Trash, or away for good.
            detail: screen.vm.removalNote
            failureText: screen.vm.failedCount > 0
                         ? Localizer.format(Localizer.countedKey("cleanup.done.failed", screen.vm.failedCount),
                                            [screen.vm.failedCount])
                         : ""
            reviewText: screen.vm.failedCount > 0 && screen.vm.categoryCount > 0 ? Localizer.L("reclaim.done.review") : ""
            buttonText: Localizer.L("cleanup.scanAgain")
            onAgain: screen.vm.reset()
            onReview: screen.vm.showRemaining()
        }
    }

    PhaseLayer {
        shown: screen.vm.phaseName === "results"
        ReclaimResultsList {
            anchors.fill: parent
            title: Localizer.L("cleanup.title")
            subtitle: Localizer.format(Localizer.countedKey("cleanup.subtitle", screen.vm.categoryCount),
                                       [Localizer.formatBytes(screen.vm.totalReclaimable), screen.vm.categoryCount])
            model: screen.vm.rows
            empty: screen.vm.categoryCount === 0
            emptyTitle: Localizer.L("cleanup.empty.title")
            emptyMessage: Localizer.L("cleanup.empty.message")
            markSize: 16
            hoverColor: Theme.current.overlayWeak
            onToggleGroup: groupId => screen.vm.toggleCategory(groupId)
            onToggleExpanded: groupId => screen.vm.toggleExpanded(groupId)
            onToggleItem: (groupId, itemId) => screen.vm.toggleItem(groupId, itemId)
            trailingContent: PrimaryButton {
                objectName: "cleanButton"
                text: Localizer.format("cleanup.clean", [Localizer.formatBytes(screen.vm.selectedReclaimable)])
                symbol: "trash"
                // Heard before the clean: what of it goes for good, else
                // that it goes to the Trash.
                Accessible.description: screen.vm.forGoodNote || Localizer.L("clean.toTrash.spoken")
                enabled: screen.vm.selectedReclaimable > 0
                opacity: enabled ? 1 : 0.5
                onClicked: screen.vm.clean()
            }

            CardBackground {
                objectName: "summaryCard"
                width: parent.width
                height: 20 + summary.height + 20
                Column {
                    id: summary
                    width: parent.width
                    spacing: 16
                    Item {
                        width: parent.width
                        height: Math.max(selectedColumn.implicitHeight, countColumn.implicitHeight)
                        Column {
                            id: selectedColumn
                            spacing: 2
                            Accessible.role: Accessible.StaticText
                            Accessible.name: Localizer.format("a11y.figure", [Localizer.L("cleanup.selected"),
                                                                              Localizer.formatBytes(screen.vm.selectedReclaimable)])
                            Text {
                                text: Localizer.L("cleanup.selected")
                                textFormat: Text.PlainText
                                color: Theme.current.textSecondary
                                font.pixelSize: Theme.caption
                            }
                            RollingText {
                                objectName: "selectedBytes"
                                text: Localizer.formatBytes(screen.vm.selectedReclaimable)
                                color: Theme.current.textPrimary
                                font.family: Theme.roundedFamily
                                font.pixelSize: 30
                                font.bold: true
                            }
                        }
                        Column {
                            id: countColumn
                            anchors.right: parent.right
                            spacing: 2
                            Text {
                                anchors.right: parent.right
                                text: Localizer.format(Localizer.countedKey("cleanup.items", screen.vm.selectedCount), [screen.vm.selectedCount])
                                textFormat: Text.PlainText
                                color: Theme.current.textSecondary
                                font.pixelSize: Theme.caption
                            }
                            Text {
                                anchors.right: parent.right
                                text: Localizer.format("cleanup.of", [Localizer.formatBytes(screen.vm.totalReclaimable)])
                                textFormat: Text.PlainText
                                color: Theme.current.textTertiary
                                font.pixelSize: Theme.callout
                            }
                        }
                    }
                    // Each category's share of the total in its kind's colour,
                    // faint while none of it is selected.
                    ProportionBar {
                        objectName: "proportionBar"
                        width: parent.width
                        height: 10
                        segments: screen.vm.segments
                    }
                    Row {
                        objectName: "forGoodNote"
                        visible: screen.vm.forGoodNote.length > 0
                        width: parent.width
                        spacing: 6
                        Icon {
                            id: forGoodMark
                            name: "exclamationmark.triangle.fill"
                            size: Theme.caption
                            color: Theme.warning
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            width: parent.width - forGoodMark.width - 6
                            text: screen.vm.forGoodNote
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.warningText
                            font.pixelSize: Theme.caption
                        }
                    }
                }
            }
        }
    }
}
