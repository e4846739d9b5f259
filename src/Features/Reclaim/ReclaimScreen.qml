pragma ComponentBehavior: Bound

import QtQuick
import Nimbral

// The one screen of every reclaim feature (browser, mail, photos, privacy,
// adware): idle hero, progress, results as one long list of section cards,
// and what the clean achieved. Everything it shows comes from the view model
// and the feature it runs.
Item {
    id: screen
    // The section id whose feature the screen runs.
    property string feature
    property ReclaimViewModel vm: ReclaimViewModel { featureId: screen.feature }

    readonly property var grad: [Theme.blended(vm.tint, 0.15, "white"), Theme.blended(vm.tint, 0.10, "black")]

    PhaseLayer {
        shown: screen.vm.phaseName === "idle"
        fadeMs: 250
        IdleHero {
            anchors.fill: parent
            textWidth: 480
            spacing: 24
            symbol: screen.vm.systemImage
            symbolSize: 60
            symbolGradient: screen.grad
            haloColor: screen.vm.tint
            haloOpacity: 0.28
            title: screen.vm.title
            detail: screen.vm.subtitle
            buttonText: screen.vm.scanCTA
            buttonGradient: screen.grad
            glow: screen.vm.tint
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
            title: Localizer.L(screen.vm.phaseName === "cleaning" ? "reclaim.cleaning" : "reclaim.scanning")
            status: screen.vm.statusText
            ringSize: 200
            percentSize: 42
            spacing: 24
            colors: [screen.vm.tint, Theme.blended(screen.vm.tint, 0.25, "white")]
        }
    }

    PhaseLayer {
        shown: screen.vm.phaseName === "done"
        DoneHero {
            anchors.fill: parent
            headline: screen.vm.doneHeadline
            detail: screen.vm.doneDetail
            failureText: screen.vm.failedCount > 0 ? Localizer.format(Localizer.countedKey("reclaim.done.failed", screen.vm.failedCount), [screen.vm.failedCount]) : ""
            reviewText: screen.vm.failedCount > 0 && screen.vm.sectionCount > 0 ? Localizer.L("reclaim.done.review") : ""
            buttonText: Localizer.L("reclaim.scanAgain")
            symbolSize: 92
            spacing: 22
            onAgain: screen.vm.reset()
            onReview: screen.vm.showRemaining()
        }
    }

    PhaseLayer {
        shown: screen.vm.phaseName === "results"
        ReclaimResultsList {
            anchors.fill: parent
            title: screen.vm.title
            subtitle: screen.vm.sectionCount === 0
                      ? Localizer.L("reclaim.nothingFound")
                      : Localizer.format(Localizer.countedKey("reclaim.found", screen.vm.sectionCount),
                                         [Localizer.formatBytes(screen.vm.totalSize), screen.vm.sectionCount])
            model: screen.vm.rows
            empty: screen.vm.sectionCount === 0
            emptyTitle: screen.vm.emptyTitle
            emptyMessage: screen.vm.emptyMessage
            againText: Localizer.L("reclaim.scanAgain")
            onAgain: screen.vm.scan()
            onToggleGroup: groupId => screen.vm.toggleSection(groupId)
            onToggleExpanded: groupId => screen.vm.toggleExpanded(groupId)
            onToggleItem: (groupId, itemId) => screen.vm.toggleItem(groupId, itemId)
            trailingContent: PrimaryButton {
                objectName: "cleanButton"
                text: screen.vm.cleanTitle
                symbol: "trash"
                gradientColors: screen.grad
                glow: screen.vm.tint
                enabled: screen.vm.selectedCount > 0
                opacity: enabled ? 1 : 0.5
                onClicked: screen.vm.clean()
                // Where the selection goes, heard before the clean.
                Accessible.description: Localizer.L("clean.toTrash.spoken")
            }

            CardBackground {
                objectName: "summaryCard"
                width: parent.width
                height: 20 + summaryRow.height + 20
                Item {
                    id: summaryRow
                    width: parent.width
                    height: selectedColumn.implicitHeight
                    Column {
                        id: selectedColumn
                        spacing: 2
                        Accessible.role: Accessible.StaticText
                        Accessible.name: Localizer.format("a11y.figure", [Localizer.L("reclaim.selected"),
                                                                          Localizer.formatBytes(screen.vm.selectedSize)])
                        // Read once, as the figure above, never half by half.
                        Text {
                            Accessible.ignored: true
                            text: Localizer.L("reclaim.selected")
                            textFormat: Text.PlainText
                            color: Theme.current.textSecondary
                            font.pixelSize: Theme.caption
                        }
                        RollingText {
                            Accessible.ignored: true
                            text: Localizer.formatBytes(screen.vm.selectedSize)
                            color: Theme.current.textPrimary
                            font.family: Theme.roundedFamily
                            font.pixelSize: 28
                            font.bold: true
                        }
                    }
                    Text {
                        anchors.right: parent.right
                        text: Localizer.format(Localizer.countedKey("reclaim.ofTotal", screen.vm.selectedCount),
                                               [screen.vm.selectedCount, Localizer.formatBytes(screen.vm.totalSize)])
                        textFormat: Text.PlainText
                        color: Theme.current.textTertiary
                        font.pixelSize: Theme.callout
                    }
                }
            }
        }
    }
}
