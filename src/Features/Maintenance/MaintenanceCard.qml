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
                    text: Localizer.L(card.taskKey + ".title")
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
                text: Localizer.L(card.taskKey + ".detail")
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.caption
                wrapMode: Text.Wrap
            }
            Text {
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
                        const title = Localizer.L(card.taskKey + ".title")
                        const task = title.toLowerCase().startsWith(verb.toLowerCase() + " ")
                            ? title.slice(verb.length + 1) : title
                        return Localizer.format("a11y.action", [text, task])
                    }
                    onClicked: card.runRequested()
                }
            }
        }
    }
}
