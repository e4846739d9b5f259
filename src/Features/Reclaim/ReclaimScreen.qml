pragma ComponentBehavior: Bound

import QtQuick
import Nimbral
import Qt5Compat.GraphicalEffects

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
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 80, 480)
            spacing: 24

            Item {
                width: 210
                height: 210
                anchors.horizontalCenter: parent.horizontalCenter
                RadialGradient {
                    anchors.fill: parent
                    horizontalRadius: 120
                    verticalRadius: 120
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(screen.vm.tint.r, screen.vm.tint.g, screen.vm.tint.b, 0.28) }
                        GradientStop { position: 1; color: "transparent" }
                    }
                }
                Icon {
                    anchors.centerIn: parent
                    name: screen.vm.systemImage
                    size: 60
                    gradient: screen.grad
                }
            }
            Column {
                width: parent.width
                spacing: 8
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.vm.title
                    textFormat: Text.PlainText
                    color: Theme.current.textPrimary
                    font.family: Theme.roundedFamily
                    font.pixelSize: 30
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.vm.subtitle
                    textFormat: Text.PlainText
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.callout
                    wrapMode: Text.Wrap
                }
            }
            PrimaryButton {
                objectName: "scanButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: screen.vm.scanCTA
                symbol: "magnifyingglass"
                gradientColors: screen.grad
                glow: screen.vm.tint
                onClicked: screen.vm.scan()
            }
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
            headline: screen.vm.lastFreed >= 1
                      ? Localizer.format("reclaim.done.freed", [Localizer.formatBytes(screen.vm.lastFreed)])
                      : Localizer.L(screen.vm.failedCount > 0 ? "reclaim.done.nothingFreed" : "reclaim.done.allClean")
            detail: screen.vm.doneDetail
            failureText: screen.vm.failedCount > 0 ? Localizer.format("reclaim.done.failed", [screen.vm.failedCount]) : ""
            buttonText: Localizer.L("reclaim.scanAgain")
            symbolSize: 92
            spacing: 22
            onAgain: screen.vm.reset()
        }
    }

    // The results: the list itself is the body, so only the rows on screen exist.
    PhaseLayer {
        shown: screen.vm.phaseName === "results"
        ScreenHeader {
            id: resultsHeader
            width: parent.width
            height: implicitHeight
            title: screen.vm.title
            subtitle: screen.vm.sectionCount === 0
                      ? Localizer.L("reclaim.nothingFound")
                      : Localizer.format("reclaim.found", [Localizer.formatBytes(screen.vm.totalSize), screen.vm.sectionCount])
            trailingContent: PrimaryButton {
                objectName: "cleanButton"
                text: screen.vm.cleanVerb + " " + Localizer.formatBytes(screen.vm.selectedSize)
                symbol: "trash"
                gradientColors: screen.grad
                glow: screen.vm.tint
                enabled: screen.vm.selectedCount > 0
                opacity: enabled ? 1 : 0.5
                onClicked: screen.vm.clean()
            }
        }
        // The banner, the summary or the empty state stay above the rows.
        Column {
            id: listTop
            anchors.top: resultsHeader.bottom
            x: 32
            width: parent.width - 64
            spacing: 14
            bottomPadding: 14
            AccessNoticeBanner {
                width: parent.width
                visible: !FullDiskAccess.isGranted
            }
            EmptyStateView {
                width: parent.width
                visible: screen.vm.sectionCount === 0
                systemImage: "checkmark.seal.fill"
                title: screen.vm.emptyTitle
                message: screen.vm.emptyMessage
            }
            CardBackground {
                objectName: "summaryCard"
                visible: screen.vm.sectionCount > 0
                width: parent.width
                height: 20 + summaryRow.height + 20
                Item {
                    id: summaryRow
                    width: parent.width
                    height: selectedColumn.implicitHeight
                    Column {
                        id: selectedColumn
                        spacing: 2
                        Text {
                            text: Localizer.L("reclaim.selected")
                            textFormat: Text.PlainText
                            color: Theme.current.textSecondary
                            font.pixelSize: Theme.caption
                        }
                        RollingText {
                            text: Localizer.formatBytes(screen.vm.selectedSize)
                            color: Theme.current.textPrimary
                            font.family: Theme.roundedFamily
                            font.pixelSize: 28
                            font.bold: true
                        }
                    }
                    Text {
                        anchors.right: parent.right
                        text: Localizer.format("reclaim.ofTotal",
                                               [screen.vm.selectedCount, Localizer.formatBytes(screen.vm.totalSize)])
                        textFormat: Text.PlainText
                        color: Theme.current.textTertiary
                        font.pixelSize: Theme.callout
                    }
                }
            }
        }
        ListView {
            id: list
            anchors.top: listTop.bottom
            anchors.bottom: parent.bottom
            x: 32
            width: parent.width - 64
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            bottomMargin: 36
            model: screen.vm.rows
            delegate: ReclaimCardRow {
                required property var model
                entry: model
                onToggleGroup: groupId => screen.vm.toggleSection(groupId)
                onToggleExpanded: groupId => screen.vm.toggleExpanded(groupId)
                onToggleItem: (groupId, itemId) => screen.vm.toggleItem(groupId, itemId)
            }
        }
    }
}
