import QtQuick
import QtQuick.Controls.Basic
import Nimbral

// The list headers and delegates reach the screen by its id, which the
// linter cannot follow into components that another item instantiates.
// qmllint disable unqualified

// Applications with their leftovers, and orphaned support items: scan, tick,
// and move to the Trash. Orphans go only after the user confirmed how many
// and how much. The lists are the body themselves, so only the cards on
// screen exist.
Item {
    id: screen
    property UninstallerViewModel vm: UninstallerViewModel {}
    property color tint: Theme.current.magenta

    readonly property var grad: [Theme.current.magenta, Theme.current.accent]
    readonly property bool onApps: vm.tab === 0

    PhaseLayer {
        shown: screen.vm.phaseName === "idle"
        fadeMs: 0
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 80, 480)
            spacing: 24

            Item {
                width: 210
                height: 210
                anchors.horizontalCenter: parent.horizontalCenter
                Halo {
                    anchors.fill: parent
                    radius: 120
                    color: Theme.withAlpha(screen.tint, 0.28)
                }
                Icon {
                    anchors.centerIn: parent
                    name: "xmark.app.fill"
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
                    text: Localizer.L("uninst.hero.title")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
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
                    text: Localizer.L("uninst.hero.subtitle")
                    textFormat: Text.PlainText
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.callout
                    wrapMode: Text.Wrap
                }
            }
            PrimaryButton {
                objectName: "scanButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: Localizer.L("uninst.cta")
                symbol: "magnifyingglass"
                gradientColors: screen.grad
                glow: Theme.current.magenta
                onClicked: screen.vm.scan()
            }
        }
    }

    PhaseLayer {
        shown: screen.vm.phaseName === "scanning"
        fadeMs: 0
        ProgressHero {
            anchors.fill: parent
            progress: screen.vm.progress
            percent: screen.vm.percent
            title: Localizer.L("uninst.scanning")
            status: screen.vm.statusText
            ringSize: 200
            percentSize: 42
            spacing: 24
            colors: [Theme.current.magenta, Theme.current.accent]
        }
    }

    PhaseLayer {
        id: results
        shown: screen.vm.phaseName === "results"
        ScreenHeader {
            id: resultsHeader
            width: parent.width
            height: implicitHeight
            title: Localizer.L("uninst.title")
            subtitle: Localizer.format("uninst.subtitle", [screen.vm.apps.count, screen.vm.orphans.count])
            trailingContent: PrimaryButton {
                objectName: "actionButton"
                text: screen.onApps
                      ? Localizer.format("uninst.uninstall", [Localizer.formatBytes(screen.vm.selectedAppsBytes)])
                      : Localizer.format("uninst.remove", [Localizer.formatBytes(screen.vm.selectedOrphanBytes)])
                symbol: "trash"
                gradientColors: screen.grad
                glow: Theme.current.magenta
                enabled: (screen.onApps ? screen.vm.hasSelectedApp : screen.vm.hasSelectedOrphan)
                         && !screen.vm.isRemoving
                opacity: enabled ? 1 : 0.5
                onClicked: screen.onApps ? screen.vm.removeSelectedApps() : screen.vm.askToRemoveOrphans()
                // Where they go, heard before the choice each time.
                Accessible.description: Localizer.L(screen.onApps ? "uninst.uninstall.spoken" : "uninst.remove.spoken")
            }
        }
        // The notice and the tab switch stay above the list.
        Column {
            id: listTop
            anchors.top: resultsHeader.bottom
            x: 32
            width: parent.width - 64
            spacing: 16
            bottomPadding: 16

            DoneLine {
                objectName: "doneLine"
                width: parent.width
                height: implicitHeight
                text: screen.vm.doneLine
                // The action button has nothing left to act on: the keys go
                // on at the rows left.
                keysTo: screen.onApps ? appList : orphanList
            }
            Rectangle {
                id: noticeBanner
                objectName: "noticeBanner"
                visible: screen.vm.notice.length > 0
                // What could not be removed is heard as it appears, once the
                // keys have settled after the removal: with the control that
                // has them, or on its own where they stay on a live one.
                property bool unheard: false
                readonly property string words: screen.vm.notice
                onWordsChanged: {
                    unheard = words.length > 0
                    noticeSettle.restart()
                }
                Timer {
                    id: noticeSettle
                    interval: 0
                    onTriggered: {
                        if (!noticeBanner.unheard || !noticeBanner.visible)
                            return
                        noticeBanner.unheard = false
                        // Keys elsewhere hear it as they come back.
                        if (ScreenReader.keysAway(noticeBanner))
                            return
                        if (ScreenReader.liveKeys(noticeBanner)
                                || !ScreenReader.handOnToKeys(noticeBanner, screen.onApps ? appList : orphanList))
                            noticeSaid.say(noticeBanner.words)
                    }
                }
                Connections {
                    target: noticeBanner.Window.window
                    function onActiveFocusItemChanged() {
                        if (noticeBanner.unheard)
                            noticeSettle.restart()
                    }
                }
                Announcement {
                    id: noticeSaid
                    objectName: "noticeSaid"
                }
                OutcomeHeard {
                    words: noticeBanner.visible ? noticeBanner.words : ""
                }
                width: parent.width
                height: visible ? Math.max(noticeText.implicitHeight, 20) + 24 : 0
                radius: 12
                color: Theme.withAlpha(Theme.warning, 0.12)
                Icon {
                    id: noticeIcon
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.triangle.fill"
                    size: 15
                    color: Theme.warning
                }
                Text {
                    id: noticeText
                    x: 12 + 15 + 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x - 8 - closeNotice.width - 12
                    text: screen.vm.notice
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.current.textPrimary
                    font.pixelSize: Theme.caption
                }
                Item {
                    id: closeNotice
                    objectName: "closeNotice"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    activeFocusOnTab: true
                    Keys.onSpacePressed: screen.vm.clearNotice()
                    Keys.onReturnPressed: screen.vm.clearNotice()
                    Accessible.role: Accessible.Button
                    Accessible.name: Localizer.L("a11y.close")
                    Accessible.onPressAction: screen.vm.clearNotice()
                    FocusRing { radius: 12 }
                    Icon {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: 12
                        color: Theme.current.textTertiary
                    }
                    TapHandler { onTapped: screen.vm.clearNotice() }
                }
            }

            SettingsSegments {
                objectName: "tabSwitch"
                width: parent.width
                tint: screen.tint
                radioGroupName: Localizer.L("uninst.tabs")
                radioGroupDescription: Localizer.L("uninst.tabs.detail")
                options: [{ value: "0", label: Localizer.L("uninst.tab.apps") },
                          { value: "1", label: Localizer.L("uninst.tab.orphans") }]
                current: String(screen.vm.tab)
                onChosen: value => screen.vm.tab = Number(value)
            }

            EmptyStateView {
                objectName: "noAppsState"
                width: parent.width
                visible: screen.onApps && screen.vm.apps.count === 0
                systemImage: "app.dashed"
                title: Localizer.L("uninst.noApps.title")
                message: Localizer.L("uninst.noApps.message")
            }
            EmptyStateView {
                objectName: "noOrphansState"
                width: parent.width
                visible: !screen.onApps && screen.vm.orphans.count === 0
                systemImage: "checkmark.seal.fill"
                title: Localizer.L("uninst.noOrphans.title")
                message: Localizer.L("uninst.noOrphans.message")
            }
        }

        KeyboardListView {
            id: appList
            objectName: "appList"
            accessibleName: Localizer.L("uninst.tab.apps")
            anchors.top: listTop.bottom
            anchors.bottom: parent.bottom
            x: 32
            width: parent.width - 64
            visible: screen.onApps && screen.vm.apps.count > 0
            clip: true
            spacing: 16
            boundsBehavior: Flickable.StopAtBounds
            model: visible ? screen.vm.apps : null
            header: Item {
                width: appList.width
                height: 16 + 16
                Row {
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "hand.tap.fill"
                        size: 11
                        color: Theme.current.textTertiary
                    }
                    Text {
                        text: Localizer.L("uninst.hint")
                        textFormat: Text.PlainText
                        color: Theme.current.textTertiary
                        font.pixelSize: Theme.caption
                    }
                }
            }
            delegate: UninstallerAppCard {
                required property string appId
                required property string name
                required property string identifierLine
                required property string spoken
                required property double totalSize
                required property bool isSelected
                required property bool isExpanded
                required property var leftovers
                required property string iconPath
                required property string iconThemeName
                width: appList.width
                height: implicitHeight
                title: name
                identifierText: identifierLine
                spokenText: spoken
                bytes: totalSize
                leftoverRows: leftovers
                iconFile: iconPath
                iconTheme: iconThemeName
                selected: isSelected
                expanded: isExpanded
                tint: screen.tint
                onToggled: screen.vm.toggleApp(appId)
                onExpandToggled: screen.vm.toggleExpanded(appId)
                onLeftoverToggled: leftoverId => screen.vm.toggleLeftover(appId, leftoverId)
            }
            footer: Item { height: 36 }
        }

        KeyboardListView {
            id: orphanList
            objectName: "orphanList"
            accessibleName: Localizer.L("uninst.tab.orphans")
            anchors.top: listTop.bottom
            anchors.bottom: parent.bottom
            x: 32
            width: parent.width - 64
            visible: !screen.onApps && screen.vm.orphans.count > 0
            clip: true
            spacing: 10
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            model: visible ? screen.vm.orphans : null
            header: Item {
                width: orphanList.width
                height: 16 + 10
                Text {
                    text: Localizer.L("uninst.orphans.header")
                    textFormat: Text.PlainText
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.caption
                }
                Text {
                    anchors.right: parent.right
                    text: Localizer.format("uninst.orphans.total", [Localizer.formatBytes(screen.vm.orphanTotalBytes)])
                    textFormat: Text.PlainText
                    color: Theme.current.textTertiary
                    font.pixelSize: Theme.caption
                }
            }
            delegate: UninstallerOrphanRow {
                required property string orphanId
                required property string name
                required property url url
                required property string kindKey
                required property string symbol
                required property double size
                required property string sizeText
                required property bool isSelected
                width: orphanList.width
                height: implicitHeight
                title: name
                kindText: Localizer.L(kindKey)
                kindSymbol: symbol
                bytes: size
                bytesText: sizeText
                fileUrl: url
                selected: isSelected
                tint: screen.tint
                onToggled: screen.vm.toggleOrphan(orphanId)
            }
            footer: Item { height: 36 }
        }
    }

    // The question follows the view model; closing it by Escape cancels.
    Connections {
        target: screen.vm
        function onConfirmationChanged() {
            if (screen.vm.isConfirmingOrphans)
                confirmDialog.open()
            else
                confirmDialog.close()
        }
    }
    Dialog {
        id: confirmDialog
        objectName: "confirmDialog"
        width: Math.min(440, screen.width - 64)
        x: (screen.width - width) / 2
        y: Math.max(24, (screen.height - height) / 2)
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        onClosed: screen.vm.cancelOrphanRemoval()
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
                text: Localizer.format("uninst.confirm.title",
                                       [screen.vm.confirmCount, Localizer.formatBytes(screen.vm.confirmBytes)])
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.pixelSize: Theme.headline + 2
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            // What will go, by name.
            Column {
                objectName: "confirmNames"
                width: confirmDialog.availableWidth
                spacing: 2
                Repeater {
                    model: screen.vm.confirmNames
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
                    text: screen.vm.confirmMore
                    textFormat: Text.PlainText
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.callout
                }
            }
            Text {
                width: confirmDialog.availableWidth
                text: Localizer.L("uninst.confirm.message")
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.callout
                wrapMode: Text.Wrap
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                SecondaryButton {
                    objectName: "cancelRemoval"
                    focus: true
                    text: Localizer.L("action.cancel")
                    onClicked: screen.vm.cancelOrphanRemoval()
                }
                PrimaryButton {
                    objectName: "confirmRemoval"
                    text: Localizer.L("uninst.confirm.button")
                    symbol: "trash"
                    gradientColors: screen.grad
                    glow: Theme.current.magenta
                    onClicked: screen.vm.removeSelectedOrphans()
                }
            }
        }
    }
    SheetFocus { popup: confirmDialog }
}
