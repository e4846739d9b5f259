pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// The AI advisor: a structured report of the computer or a chat with the
// model, behind a mode picker. Every state shown is read from the view
// model and every button calls one of its operations.
Item {
    id: root
    property AIAdvisorViewModel vm: AIAdvisorViewModel {}
    property color tint: Theme.current.accent2

    Component.onCompleted: root.vm.onAppear(AppState)

    Item {
        id: header
        width: root.width
        height: 34 + headerRow.height + 20

        Item {
            id: headerRow
            x: 32
            y: 34
            width: parent.width - 64
            height: Math.max(titles.implicitHeight, picker.height)

            Column {
                id: titles
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - picker.width - 16
                spacing: 4
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    text: Localizer.L("section.aiAdvisor")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    textFormat: Text.PlainText
                    color: Theme.current.textPrimary
                    font.family: Theme.roundedFamily
                    font.pixelSize: 30
                    font.bold: true
                }
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    text: Localizer.L("ai.subtitle")
                    textFormat: Text.PlainText
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.callout
                }
            }
            AIAdvisorModePicker {
                id: picker
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                mode: root.vm.mode
                onPicked: name => root.vm.mode = name
            }
        }
    }

    Item {
        id: body
        objectName: "advisorBody"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        readonly property string shown: {
            if (root.vm.mode === "chat")
                return "chat"
            switch (root.vm.phase) {
            case "needsSetup": return "needsSetup"
            case "gathering":
            case "analyzing": return "progress"
            case "results": return "results"
            case "error": return "error"
            }
            return "idle"
        }
        // The report arriving and the reset are the two animated changes.
        property string previous: ""
        onShownChanged: {
            if (shown === "results")
                fade.duration = 300
            else if (previous === "results" && (shown === "idle" || shown === "needsSetup"))
                fade.duration = 250
            else
                fade.duration = 0
            previous = shown
            if (fade.duration > 0)
                fade.restart()
            settleKeys.restart()
        }
        // The report's button went with the phase it belonged to (Analyze,
        // then Cancel): the keys go on at what took its place, and the
        // outcome is heard with it. With the keys elsewhere, it is said.
        Timer {
            id: settleKeys
            interval: 0
            onTriggered: {
                const shown = body.shown
                if (shown !== "progress" && shown !== "results" && shown !== "error")
                    return
                const focused = root.Window.activeFocusItem
                const lost = focused === null || !focused.visible || !focused.enabled || focused === root.Window.contentItem
                if (!lost || !InputModality.keyboard) {
                    if (shown === "results")
                        outcomeSaid.say(Localizer.format("a11y.figure", [Localizer.L("ai.summary"), results.summaryShown]))
                    else if (shown === "error")
                        outcomeSaid.say(Localizer.format("a11y.figure", [Localizer.L("ai.error.title"), root.vm.errorText]))
                } else if (shown === "progress") {
                    cancelButton.forceActiveFocus(Qt.TabFocusReason)
                } else if (shown === "results") {
                    results.takeKeys()
                } else {
                    ScreenReader.handOn(errorFrame, retryButton)
                    retryButton.forceActiveFocus(Qt.TabFocusReason)
                }
            }
        }
        Announcement {
            id: outcomeSaid
            objectName: "outcomeSaid"
        }
        NumberAnimation on opacity {
            id: fade
            running: false
            from: 0
            to: 1
            easing.type: Easing.InOutQuad
        }

        AIAdvisorHeroFrame {
            anchors.fill: parent
            visible: body.shown === "idle"
            spacing: 26
            AIAdvisorHeroIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                symbol: "sparkles"
                tint: root.tint
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Localizer.L("ai.hero.title")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    textFormat: Text.PlainText
                    color: Theme.current.textPrimary
                    font.family: Theme.roundedFamily
                    font.pixelSize: 28
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(460, root.width - 80)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: Localizer.L("ai.hero.detail")
                    textFormat: Text.PlainText
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.callout
                }
            }
            PrimaryButton {
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "analyze"
                text: Localizer.L("ai.analyze")
                symbol: "wand.and.stars"
                gradientColors: [Theme.blended(root.tint, 0.15, "white"), Theme.blended(root.tint, 0.1, "black")]
                glow: root.tint
                onClicked: root.vm.analyze()
            }
        }

        AIAdvisorHeroFrame {
            anchors.fill: parent
            visible: body.shown === "needsSetup"
            AIAdvisorSetupHero {
                width: parent.width
                vm: root.vm
                tint: root.tint
            }
        }

        AIAdvisorHeroFrame {
            anchors.fill: parent
            visible: body.shown === "progress"
            spacing: 24
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 170
                height: 170
                ProgressRing {
                    anchors.fill: parent
                    objectName: "progressRing"
                    opacity: 0.9
                    progress: root.vm.phase === "analyzing" ? 0.7 : 0.3
                    lineWidth: 14
                    colors: [root.tint, Theme.current.accent]
                    trackOpacity: 0.08
                }
                Icon {
                    anchors.centerIn: parent
                    name: "brain.head.profile"
                    size: 52
                    gradient: [Theme.blended(root.tint, 0.2, "white"), Theme.current.accent]
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "statusLine"
                width: Math.min(implicitWidth, root.width - 80)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.vm.statusText.length > 0 ? root.vm.statusText : Localizer.L("ai.analyzing")
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.title3
                font.weight: Font.DemiBold
            }
            SecondaryButton {
                id: cancelButton
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "cancelReport"
                text: Localizer.L("action.cancel")
                onClicked: root.vm.cancelReport()
            }
        }

        AIAdvisorHeroFrame {
            id: errorFrame
            anchors.fill: parent
            visible: body.shown === "error"
            spacing: 18
            AIAdvisorHeroIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                symbol: "exclamationmark.triangle.fill"
                tint: root.tint
                colors: [Theme.warning, Theme.danger]
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Localizer.L("ai.error.title")
                Accessible.role: Accessible.Heading
                Accessible.name: text
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: 24
                font.bold: true
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "errorText"
                width: Math.min(480, root.width - 80)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.vm.errorText
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.callout
            }
            SecondaryButton {
                id: retryButton
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "retry"
                text: Localizer.L("ai.reanalyze")
                // Why it is there, whenever the keys reach it.
                Accessible.description: root.vm.errorText
                symbol: "arrow.clockwise"
                onClicked: root.vm.analyze()
            }
        }

        AIAdvisorResults {
            id: results
            anchors.fill: parent
            visible: body.shown === "results"
            vm: root.vm
            tint: root.tint
        }

        AIAdvisorChat {
            anchors.fill: parent
            visible: body.shown === "chat"
            vm: root.vm
            tint: root.tint
        }
    }

    AIAdvisorProposalSheet {
        id: sheet
        vm: root.vm
    }
    SheetFocus { popup: sheet }
}
