import QtQuick
import QtQuick.Layouts
import Nimbral

// One chore: icon tile, title with the administrator pill, description, and
// the trailing element of its state.
CardBackground {
    id: card
    property string taskKey
    property string symbol
    property color tintColor
    property bool admin
    property bool runnable
    property int taskState: MaintenanceModel.Idle
    signal runRequested()

    padding: 20
    cornerRadius: 18
    height: row.implicitHeight + 2 * padding

    readonly property string title: Localizer.L(card.taskKey + ".title")
    readonly property string detail: Localizer.L(card.taskKey + ".detail")
    // A task that cannot run is still reached by Tab, with why it cannot.
    activeFocusOnTab: !card.runnable
    Accessible.role: Accessible.Grouping
    Accessible.name: card.title
    Accessible.description: card.runnable ? card.detail
                                          : card.detail + " " + unavailableLine.text
    FocusRing {
        // On the card itself: its content area sizes the card.
        parent: card
        target: card
        gap: -3
        radius: card.cornerRadius - 3
    }

    // The run button goes while its task runs: the keys wait on the card,
    // go back to the button when it is done, and the outcome is said.
    function run() {
        if (runButton.activeFocus)
            card.forceActiveFocus(Qt.OtherFocusReason)
        card.runRequested()
    }
    onTaskStateChanged: finished.restart()
    Timer {
        id: finished
        interval: 0
        onTriggered: {
            if (card.taskState !== MaintenanceModel.Success && card.taskState !== MaintenanceModel.Failed)
                return
            if (card.activeFocus)
                runButton.forceActiveFocus(Qt.OtherFocusReason)
            // Keys elsewhere hear it as they come back.
            if (!ScreenReader.keysAway(card))
                outcomeSaid.say(card.outcome)
        }
    }
    readonly property string outcome: card.taskState === MaintenanceModel.Success
                                      || card.taskState === MaintenanceModel.Failed
                                      ? Localizer.format(card.taskState === MaintenanceModel.Success
                                                         ? "maint.result.done" : "maint.result.failed", [card.title])
                                      : ""
    OutcomeHeard {
        words: card.outcome
    }
    Announcement {
        id: outcomeSaid
        objectName: "outcomeSaid"
    }

    RowLayout {
        id: row
        width: parent.width
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Layout.alignment: Qt.AlignVCenter
            radius: 10
            color: Qt.rgba(card.tintColor.r, card.tintColor.g, card.tintColor.b, 0.18)
            Icon {
                anchors.centerIn: parent
                name: card.symbol
                size: 18
                color: card.tintColor
            }
        }

        // A plain column: its wrapped lines give it its height, which a
        // layout would take from the unwrapped text and let lines overlap.
        Column {
            id: texts
            Layout.fillWidth: true
            Layout.preferredHeight: texts.implicitHeight
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Row {
                spacing: 6
                Text {
                    objectName: "titleLine"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, texts.width - (adminPill.visible ? adminPill.width + 6 : 0))
                    elide: Text.ElideRight
                    text: card.title
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    textFormat: Text.PlainText
                    color: Theme.current.textPrimary
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                }
                Pill {
                    id: adminPill
                    objectName: "adminPill"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.admin
                    text: Localizer.L("maint.admin")
                    color: Theme.warning
                }
            }
            Text {
                objectName: "detailLine"
                width: texts.width
                text: card.detail
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.caption
                wrapMode: Text.Wrap
            }
            Text {
                id: unavailableLine
                objectName: "unavailableLine"
                width: texts.width
                visible: !card.runnable
                // A chore left out on purpose says why; otherwise its tools are missing.
                text: card.taskKey === "maint.finder" ? Localizer.L("maint.finder.unavailable")
                                                      : Localizer.L("maint.unavailable")
                textFormat: Text.PlainText
                color: Theme.current.textTertiary
                font.pixelSize: Theme.caption
                font.italic: true
                wrapMode: Text.Wrap
            }
        }

        Item {
            Layout.preferredWidth: 12
            Layout.minimumWidth: 12
        }

        Item {
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: trailing.implicitWidth
            implicitHeight: trailing.implicitHeight

            RowLayout {
                id: trailing
                spacing: 6

                Icon {
                    objectName: "spinner"
                    visible: card.taskState === MaintenanceModel.Running
                    name: "arrow.triangle.2.circlepath"
                    size: 20
                    color: Theme.current.textSecondary
                    RotationAnimator on rotation {
                        running: card.taskState === MaintenanceModel.Running
                        from: 0
                        to: 360
                        duration: 1100
                        loops: Animation.Infinite
                    }
                }
                Icon {
                    objectName: "outcomeMark"
                    visible: card.taskState === MaintenanceModel.Success
                             || card.taskState === MaintenanceModel.Failed
                    name: card.taskState === MaintenanceModel.Success ? "checkmark.circle.fill" : "xmark.circle.fill"
                    color: card.taskState === MaintenanceModel.Success ? Theme.success : Theme.danger
                    size: Theme.body + 4
                }
                SecondaryButton {
                    id: runButton
                    objectName: "runButton"
                    visible: card.taskState !== MaintenanceModel.Running
                    enabled: card.runnable
                    opacity: enabled ? 1 : 0.5
                    text: card.taskState === MaintenanceModel.Success ? Localizer.L("maint.runAgain")
                        : card.taskState === MaintenanceModel.Failed ? Localizer.L("maint.retry")
                        : Localizer.L("maint.run")
                    // Six cards have this button: each says which task it runs,
                    // without repeating a verb the task's own title starts with.
                    Accessible.name: {
                        const verb = Localizer.L("maint.run")
                        const title = card.title
                        const task = title.toLowerCase().startsWith(verb.toLowerCase() + " ")
                            ? title.slice(verb.length + 1) : title
                        return Localizer.format("a11y.action", [text, task])
                    }
                    // What it does, as its label does not say.
                    Accessible.description: card.detail
                    onClicked: card.run()
                }
            }
        }
    }
}
