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

    Loader {
        id: body
        anchors.fill: parent
        sourceComponent: {
            switch (screen.vm.phaseName) {
            case "scanning":
            case "cleaning": return progressHero
            case "results": return results
            case "done": return doneHero
            }
            return idleHero
        }
        onLoaded: {
            fade.duration = screen.vm.phaseName === "idle" ? 250 : 300
            if (screen.vm.phaseName === "scanning" || screen.vm.phaseName === "cleaning")
                item.opacity = 1
            else
                fade.restart()
        }
        NumberAnimation {
            id: fade
            target: body.item
            property: "opacity"
            from: 0
            to: 1
            easing.type: Easing.InOutQuad
        }
    }

    Component {
        id: idleHero
        Item {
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
    }

    Component {
        id: progressHero
        ProgressHero {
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

    Component {
        id: doneHero
        DoneHero {
            headline: screen.vm.lastFreed >= 1
                      ? Localizer.format("reclaim.done.freed", [Localizer.formatBytes(screen.vm.lastFreed)])
                      : Localizer.L(screen.vm.failedCount > 0 ? "reclaim.done.nothingFreed" : "reclaim.done.allClean")
            detail: Localizer.L("reclaim.done.detail")
            failureText: screen.vm.failedCount > 0 ? Localizer.format("reclaim.done.failed", [screen.vm.failedCount]) : ""
            buttonText: Localizer.L("reclaim.scanAgain")
            symbolSize: 92
            spacing: 22
            onAgain: screen.vm.reset()
        }
    }

    Component {
        id: results
        ListScreenScaffold {
            title: screen.vm.title
            subtitle: screen.vm.sectionCount === 0
                      ? Localizer.L("reclaim.nothingFound")
                      : Localizer.format("reclaim.found", [Localizer.formatBytes(screen.vm.totalSize), screen.vm.sectionCount])
            trailing: Component {
                PrimaryButton {
                    objectName: "cleanButton"
                    text: screen.vm.cleanVerb + " " + Localizer.formatBytes(screen.vm.selectedSize)
                    symbol: "trash"
                    gradientColors: screen.grad
                    glow: screen.vm.tint
                    enabled: screen.vm.selectedSize > 0
                    opacity: enabled ? 1 : 0.5
                    onClicked: screen.vm.clean()
                }
            }
            model: screen.vm.rows
            header: Column {
                width: ListView.view ? ListView.view.width : 0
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
                            Text {
                                text: Localizer.formatBytes(screen.vm.selectedSize)
                                textFormat: Text.PlainText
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
            delegate: ReclaimCardRow {
                onToggleGroup: id => screen.vm.toggleSection(id)
                onToggleExpanded: id => screen.vm.toggleExpanded(id)
                onToggleItem: (groupId, itemId) => screen.vm.toggleItem(groupId, itemId)
            }
        }
    }
}
