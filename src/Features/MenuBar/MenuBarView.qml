pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nimbral

// The tray panel's content, 320 wide and dark in every theme: the brand, the
// disk, memory and CPU figures, the quick clean in its five states, and the
// buttons that open the window or quit.
Item {
    id: view
    objectName: "menuBarView"
    property QuickCleanModel quick: Shell.quickClean
    property MenuBarViewModel vm: MenuBarViewModel {}
    readonly property var pal: vm.palette
    signal openApp()
    signal quit()

    width: 320
    implicitHeight: column.implicitHeight


    component PanelButton: Button {
        id: panelButton
        property string symbol
        property color tone: "white"
        property int textSize: Theme.callout + 1
        flat: true
        padding: 0
        Accessible.name: text
        background: Item {}
        contentItem: Row {
            spacing: 6
            Icon {
                visible: panelButton.symbol.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: panelButton.symbol
                size: panelButton.textSize
                color: panelButton.tone
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: panelButton.text
                textFormat: Text.PlainText
                color: panelButton.tone
                opacity: panelButton.down ? 0.7 : 1
                font.pixelSize: panelButton.textSize
                font.weight: Font.Medium
            }
        }
        FocusRing {
            target: panelButton
            radius: 6
            border.color: view.pal.focusRing
        }
    }

    GradientFill {
        anchors.fill: parent
        colors: [view.pal.bgTop, view.pal.bgBottom]
        start: Qt.point(0, 0)
        end: Qt.point(1, 1)
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 10
            AppLogo {
                size: 28
                glow: Theme.brandGlow
            }
            Text {
                text: "Nimbral"
                textFormat: Text.PlainText
                color: "white"
                font.family: Theme.roundedFamily
                font.pixelSize: 17
                font.bold: true
            }
            Item { Layout.fillWidth: true }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.08) }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 12
            Repeater {
                model: view.vm.stats
                ColumnLayout {
                    id: miniStat
                    required property int index
                    required property string label
                    required property string value
                    required property real fraction
                    required property color color
                    objectName: "stat-" + index
                    Accessible.role: Accessible.StaticText
                    Accessible.name: Localizer.format("a11y.figure", [label, value])
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 6
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: miniStat.value
                        textFormat: Text.PlainText
                        color: "white"
                        font.family: Theme.roundedFamily
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Text {
                        objectName: "miniStatLabel"
                        Layout.alignment: Qt.AlignHCenter
                        text: miniStat.label
                        textFormat: Text.PlainText
                        color: view.pal.textTertiary
                        font.pixelSize: 10
                    }
                    UsageBar {
                        Layout.fillWidth: true
                        fraction: miniStat.fraction
                        color: miniStat.color
                        barHeight: 4
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.08) }

        Item {
            id: card
            Layout.fillWidth: true
            Layout.margins: 14
            implicitHeight: states.implicitHeight
            readonly property int phase: view.quick ? view.quick.phase : 0

            // A state that took the control with the keys away (a scan or a
            // clean run in the open panel): once the panel has settled, the
            // keys go on at `control`, which reads `source` first.
            function handOnSoon(source, control) {
                if (!view.Window.active)
                    return
                handOnTimer.source = source
                handOnTimer.control = control
                handOnTimer.restart()
            }
            // A scan or a clean under way shows no control: the keys left on
            // the hidden button are held by the card, so that Tab goes on
            // from here to the next live control (from a hidden one, Qt
            // stops on the nearest shown item, which says nothing).
            Timer {
                id: holdTimer
                // Once the state before has hidden.
                interval: 0
                onTriggered: {
                    const focused = view.Window.activeFocusItem
                    if (focused !== null && !focused.visible)
                        card.forceActiveFocus(Qt.OtherFocusReason)
                }
            }
            Timer {
                id: handOnTimer
                property Item source
                property Item control
                interval: 0
                onTriggered: {
                    const focused = view.Window.activeFocusItem
                    if (!source || !source.visible || !control || !InputModality.keyboard
                            || (focused !== null && focused.visible && focused.enabled && focused !== view.Window.contentItem
                                && focused !== card))
                        return
                    ScreenReader.handOn(source, control)
                    control.forceActiveFocus(Qt.TabFocusReason)
                }
            }

            // Only the current state shows, at its own height: a StackLayout
            // would stretch every state to the tallest one.
            Item {
                id: states
                width: parent.width
                implicitHeight: children[card.phase] ? children[card.phase].implicitHeight : 0

                // idle
                PrimaryButton {
                    width: states.width
                    visible: card.phase === 0
                    objectName: "quickScanButton"
                    symbol: "bolt.fill"
                    text: Localizer.L("menu.quickScan")
                    gradientColors: [view.pal.accent, view.pal.magenta, view.pal.accent2]
                    glow: view.pal.accent
                    focusRingColor: view.pal.focusRing
                    onClicked: view.quick.scan()
                }
                // scanning
                ColumnLayout {
                    width: states.width
                    visible: card.phase === 1
                    spacing: 8
                    onVisibleChanged: if (visible) holdTimer.restart()
                    UsageBar {
                        objectName: "scanProgress"
                        Layout.fillWidth: true
                        fraction: view.quick ? view.quick.progress : 0
                        color: view.pal.accent
                        barHeight: 4
                        progressName: Localizer.L("menu.scanning")
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: Localizer.L("menu.scanning")
                        textFormat: Text.PlainText
                        color: view.pal.textSecondary
                        font.pixelSize: Theme.caption
                    }
                }
                // results
                ColumnLayout {
                    id: results
                    width: states.width
                    visible: card.phase === 2
                    spacing: 10
                    // The scan button went with the scan: the keys go on at
                    // Clean (or at Open when there is nothing to clean), which
                    // reads what was found first.
                    onVisibleChanged: if (visible) card.handOnSoon(found, cleanButton.enabled ? cleanButton : openButton)
                    ColumnLayout {
                        id: found
                        Layout.fillWidth: true
                        spacing: 1
                        Text {
                            objectName: "foundBytes"
                            text: Localizer.formatBytes(view.quick ? view.quick.reclaimable : 0)
                            textFormat: Text.PlainText
                            color: "white"
                            font.family: Theme.roundedFamily
                            font.pixelSize: 22
                            font.bold: true
                        }
                        Text {
                            text: Localizer.format("menu.found", [view.quick ? view.quick.itemCount : 0])
                            textFormat: Text.PlainText
                            color: view.pal.textSecondary
                            font.pixelSize: Theme.caption
                        }
                        Text {
                            objectName: "foundInTrash"
                            visible: text.length > 0
                            Layout.fillWidth: true
                            text: view.quick ? view.quick.foundNote : ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: view.pal.textSecondary
                            font.pixelSize: Theme.caption
                        }
                    }
                    PrimaryButton {
                        id: cleanButton
                        objectName: "quickCleanButton"
                        readonly property real amount: view.quick ? view.quick.reclaimable : 0
                        Layout.fillWidth: true
                        symbol: "trash"
                        text: amount < 1 ? Localizer.L("menu.nothing")
                                         : Localizer.format("menu.clean", [Localizer.formatBytes(amount)])
                        enabled: amount !== 0
                        opacity: enabled ? 1 : 0.5
                        gradientColors: [view.pal.accent, view.pal.magenta, view.pal.accent2]
                        glow: view.pal.accent
                        focusRingColor: view.pal.focusRing
                        onClicked: view.quick.clean()
                        // What goes for good is heard before the choice, at every
                        // visit; else that it goes to the Trash.
                        Accessible.description: (view.quick ? view.quick.foundNote : "")
                                                || Localizer.L("clean.toTrash.spoken")
                    }
                }
                // cleaning
                ColumnLayout {
                    width: states.width
                    visible: card.phase === 3
                    spacing: 8
                    onVisibleChanged: if (visible) holdTimer.restart()
                    UsageBar {
                        objectName: "cleanProgress"
                        Layout.fillWidth: true
                        fraction: view.quick ? view.quick.progress : 0
                        color: view.pal.accent
                        barHeight: 4
                        progressName: Localizer.L("menu.cleaning")
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        objectName: "cleaningText"
                        // What the clean waits for, while another removal goes.
                        text: view.quick && view.quick.waitingText !== "" ? view.quick.waitingText
                                                                          : Localizer.L("menu.cleaning")
                        textFormat: Text.PlainText
                        color: view.pal.textSecondary
                        font.pixelSize: Theme.caption
                    }
                }
                // done
                ColumnLayout {
                    width: states.width
                    visible: card.phase === 4
                    id: done
                    readonly property int failed: view.quick ? view.quick.failedCount : 0
                    spacing: 8
                    // The clean button went with a clean run in the open
                    // panel: the keys go on at Scan Again, which reads the
                    // result first (a panel opened on its result starts as
                    // any opening does).
                    onVisibleChanged: if (visible) card.handOnSoon(done, scanAgain)
                    Icon {
                        Layout.alignment: Qt.AlignHCenter
                        name: done.failed > 0 ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                        size: 34
                        color: done.failed > 0 ? Theme.warning : Theme.success
                    }
                    Text {
                        objectName: "doneHeadline"
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: view.quick ? view.quick.doneHeadline : ""
                        textFormat: Text.PlainText
                        color: "white"
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.headline
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "doneFailures"
                        visible: done.failed > 0
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: Localizer.format("menu.notRemoved", [done.failed])
                        textFormat: Text.PlainText
                        color: Theme.warning
                        font.pixelSize: Theme.caption
                    }
                    Button {
                        id: scanAgain
                        objectName: "scanAgainButton"
                        Layout.alignment: Qt.AlignHCenter
                        leftPadding: 20
                        rightPadding: 20
                        topPadding: 9
                        bottomPadding: 9
                        text: Localizer.L("menu.scanAgain")
                        Accessible.name: text
                        onClicked: view.quick.reset()
                        contentItem: Text {
                            text: scanAgain.text
                            textFormat: Text.PlainText
                            color: "white"
                            font.family: Theme.roundedFamily
                            font.pixelSize: Theme.body
                            font.weight: Font.Medium
                        }
                        background: Rectangle {
                            radius: height / 2
                            color: Qt.rgba(1, 1, 1, scanAgain.down ? 0.06 : 0.10)
                            border.color: Qt.rgba(1, 1, 1, 0.14)
                        }
                        FocusRing {
                            target: scanAgain
                            radius: height / 2
                            border.color: view.pal.focusRing
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 20
            color: Qt.rgba(0, 0, 0, 0.2)
            RowLayout {
                id: footer
                x: 14
                y: 10
                width: parent.width - 28
                spacing: 8
                PanelButton {
                    id: openButton
                    objectName: "openButton"
                    symbol: "macwindow"
                    text: Localizer.L("menu.open")
                    tone: view.pal.accent2
                    onClicked: view.openApp()
                }
                Item { Layout.fillWidth: true }
                PanelButton {
                    objectName: "quitButton"
                    text: Localizer.L("menu.quit")
                    tone: view.pal.textSecondary
                    onClicked: view.quit()
                }
            }
        }
    }
}
